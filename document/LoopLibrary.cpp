/*
 * Supplies the loops a user can pick from: a built-in set compiled from text tables, and user
 * loops kept as JSON files in a folder. getFactoryLoops parses the tables on its first call and
 * hands out the same list afterwards. A user loop goes out through loopToJson and saveUserLoop,
 * and comes back through scanUserLoops, which feeds each parsed file to loopFromJson and leaves
 * out what that refuses. Both kinds end up as LoopDefinition values, with drum notes holding a
 * lane index and melodic notes a semitone offset from the root. The lane and category tables link
 * those numbers to the names used in files.
 */
#include "document/LoopLibrary.h"

#include "document/FolderSettings.h"
#include "document/JsonFields.h"
#include "document/JsonText.h"
#include "document/PatternBundle.h"

#include <algorithm>
#include <array>

namespace velmora
{
namespace
{
// Factory loop tables. Melodic note text: step:length:semitones[,semitones...][:velocity[:tier[:first column]]].
// Drum note text: lane=steps, one character per step (X x o g, anything else silent).
struct MelodicRow { const char* id; const char* name; int category; const char* style; int bpmLow, bpmHigh, beats, root, swing; const char* notes; int stepsPerBeat; };
// Has no category and no root, unlike MelodicRow: buildFactoryLoops sets Drums and 36 for each of
// these rows.
struct DrumRow { const char* id; const char* name; const char* style; int bpmLow, bpmHigh, beats, swing; const char* notes; int stepsPerBeat; };

// In "2:2:12:88:2" a note starts at step 2, lasts 2 steps, sits 12 semitones above the root, has
// velocity 88 and belongs to tier 2; with root 36 it plays 48. Nothing checks these rows when they
// are loaded, so steps must stay below beats times stepsPerBeat: 16 beats of 4 steps allow 0..63,
// and 4 beats of 3 steps allow 0..11.
constexpr MelodicRow kMelodicRows[] = {
    { "bass.root-eighths", "Root eighths", 0, "rock pop punk house", 100, 140, 4, 36, 0,
      "0:2:0:104:1 2:2:0:88:2 4:2:0:100:1 6:2:0:88:2 8:2:0:104:1 10:2:0:88:2 12:2:0:100:1 14:2:0:88:2", 4 },
    { "bass.offbeat-eighths", "Offbeat eighths", 0, "house techno trance", 118, 132, 4, 36, 0,
      "2:2:0:104:1 6:2:0:100:1 10:2:0:104:1 14:2:0:100:1", 4 },
    { "bass.octave-pump", "Octave pump", 0, "house disco electro", 115, 130, 4, 36, 0,
      "0:2:0:104:1 2:2:12:88:2 4:2:0:104:1 6:2:12:88:2 8:2:0:104:1 10:2:12:88:2 12:2:0:104:1 14:2:12:88:2", 4 },
    { "bass.disco-octaves", "Disco octaves", 0, "disco funk nu-disco", 110, 128, 8, 36, 0,
      "0:1:0:104:1 2:1:12:90:2 4:1:0:104:1 6:1:12:90:2 8:1:0:104:1 10:1:12:90:2 12:1:0:104:1 14:1:12:90:2 16:1:5:104:1 18:1:17:90:2 20:1:5:104:1 22:1:17:90:2 24:1:7:104:1 26:1:19:90:2 28:1:7:104:1 30:1:19:90:2", 4 },
    { "bass.follow-kick", "Follow the kick", 0, "hip-hop trap pop", 80, 100, 4, 36, 0,
      "0:3:0:110:1 7:1:0:80:3 8:2:0:100:1 11:2:3:90:2 14:2:-2:90:2", 4 },
    { "bass.root-fifth", "Root and fifth", 0, "country rock pop", 90, 140, 4, 36, 0,
      "0:4:0:100:1 4:4:7:90:1 8:4:0:100:1 12:4:7:90:1", 4 },
    { "bass.pop-progression", "Pop progression", 0, "pop rock", 90, 130, 16, 36, 0,
      "0:4:0:104:1 4:4:0:90:2 8:4:0:96:1 12:4:0:90:2 16:4:7:104:1 20:4:7:90:2 24:4:7:96:1 28:4:7:90:2 32:4:9:104:1 36:4:9:90:2 40:4:9:96:1 44:4:9:90:2 48:4:5:104:1 52:4:5:90:2 56:4:5:96:1 60:4:5:90:2", 4 },
    { "bass.tresillo", "Tresillo", 0, "reggaeton latin afrobeat", 88, 110, 4, 36, 0,
      "0:3:0:110:1 6:3:0:96:1 12:4:0:100:1", 4 },
    { "bass.trance-gallop", "Trance gallop", 0, "trance hard-dance", 130, 145, 4, 36, 0,
      "2:1:0:104:1 3:1:0:88:2 6:1:0:104:1 7:1:0:88:2 10:1:0:104:1 11:1:0:88:2 14:1:0:104:1 15:1:0:88:2", 4 },
    { "bass.dotted-eighths", "Dotted eighths", 0, "synthwave pop edm", 100, 125, 4, 36, 0,
      "0:3:0:104:1 3:3:0:90:1 6:3:0:96:1 9:3:0:90:2 12:4:0:100:1", 4 },
    { "bass.funk-on-the-one", "Funk on the one", 0, "funk soul disco", 95, 115, 4, 36, 25,
      "0:2:0:115:1 3:1:12:80:3 4:1:0:90:2 6:2:10:96:1 8:1:0:100:1 10:1:7:90:2 11:1:0:80:3 12:2:3:96:1 14:2:5:90:2", 4 },
    { "bass.long-sub", "Long sub notes", 0, "trap drill ambient", 70, 150, 8, 36, 0,
      "0:14:0:110:1 16:10:-2:104:1 26:6:3:100:2", 4 },
    { "bass.reggae-one-drop", "Reggae one drop", 0, "reggae dub", 70, 90, 4, 36, 30,
      "2:2:0:100:1 4:2:0:90:2 8:4:7:100:1 12:2:5:96:1 14:2:3:90:2", 4 },
    { "bass.boogie", "Boogie", 0, "blues rock-and-roll swing", 110, 160, 4, 36, 0,
      "0:2:0:104:1 2:1:0:80:3 3:2:4:96:1 5:1:4:80:3 6:2:7:100:1 8:1:7:80:3 9:2:9:96:1 11:1:7:80:3", 3 },
    { "bass.walking-quarters", "Walking quarters", 0, "jazz swing blues", 100, 180, 16, 36, 0,
      "0:4:0:100:1 4:4:2:90:2 8:4:4:94:1 12:4:5:90:2 16:4:7:100:1 20:4:9:90:2 24:4:10:94:1 28:4:11:90:2 32:4:12:100:1 36:4:10:90:2 40:4:9:94:1 44:4:7:90:2 48:4:5:100:1 52:4:4:90:2 56:4:2:94:1 60:4:-1:90:2", 4 },
    { "bass.half-time-sub", "Half-time sub", 0, "dubstep trap dnb", 70, 90, 8, 36, 0,
      "0:6:0:112:1 6:2:0:90:2 16:4:3:104:1 22:2:-2:96:2 24:8:-5:100:1", 4 },
    { "lead.minor-pent-riff", "Minor pentatonic riff", 1, "rock blues funk", 90, 130, 4, 60, 0,
      "0:2:0:100:1 2:2:3:90:1 4:2:5:100:1 6:1:7:90:2 7:1:10:80:3 8:3:7:100:1 11:1:5:80:3 12:2:3:96:1 14:2:0:90:2", 4 },
    { "lead.arp-up", "Arp up", 1, "trance edm synthwave", 120, 140, 4, 60, 0,
      "0:1:0:100:1 1:1:4:84:2 2:1:7:92:1 3:1:12:84:2 4:1:0:100:1 5:1:4:84:2 6:1:7:92:1 7:1:12:84:2 8:1:0:100:1 9:1:4:84:2 10:1:7:92:1 11:1:12:84:2 12:1:0:100:1 13:1:4:84:2 14:1:7:92:1 15:1:12:84:2", 4 },
    { "lead.arp-up-down", "Arp up and down", 1, "trance edm", 120, 140, 4, 60, 0,
      "0:1:0:100:1 1:1:4:84:2 2:1:7:92:1 3:1:12:84:2 4:1:16:100:1 5:1:12:84:2 6:1:7:92:1 7:1:4:84:2 8:1:0:100:1 9:1:4:84:2 10:1:7:92:1 11:1:12:84:2 12:1:16:100:1 13:1:12:84:2 14:1:7:92:1 15:1:4:84:2", 4 },
    { "lead.arp-progression", "Arp progression", 1, "trance edm pop", 120, 140, 16, 60, 0,
      "0:1:0:100:1 1:1:3:84:2 2:1:7:92:1 3:1:12:84:2 4:1:0:100:1 5:1:3:84:2 6:1:7:92:1 7:1:12:84:2 8:1:0:100:1 9:1:3:84:2 10:1:7:92:1 11:1:12:84:2 12:1:0:100:1 13:1:3:84:2 14:1:7:92:1 15:1:12:84:2 16:1:-4:100:1 17:1:0:84:2 18:1:3:92:1 19:1:8:84:2 20:1:-4:100:1 21:1:0:84:2 22:1:3:92:1 23:1:8:84:2 24:1:-4:100:1 25:1:0:84:2 26:1:3:92:1 27:1:8:84:2 28:1:-4:100:1 29:1:0:84:2 30:1:3:92:1 31:1:8:84:2 32:1:3:100:1 33:1:7:84:2 34:1:10:92:1 35:1:15:84:2 36:1:3:100:1 37:1:7:84:2 38:1:10:92:1 39:1:15:84:2 40:1:3:100:1 41:1:7:84:2 42:1:10:92:1 43:1:15:84:2 44:1:3:100:1 45:1:7:84:2 46:1:10:92:1 47:1:15:84:2 48:1:-2:100:1 49:1:2:84:2 50:1:5:92:1 51:1:10:84:2 52:1:-2:100:1 53:1:2:84:2 54:1:5:92:1 55:1:10:84:2 56:1:-2:100:1 57:1:2:84:2 58:1:5:92:1 59:1:10:84:2 60:1:-2:100:1 61:1:2:84:2 62:1:5:92:1 63:1:10:84:2", 4 },
    { "lead.call-response", "Call and response", 1, "pop funk soul", 90, 120, 8, 60, 0,
      "0:2:7:100:1 2:2:10:96:1 4:4:12:104:1 10:2:10:90:2 12:4:7:96:1 16:2:5:96:1 18:2:3:90:2 20:4:0:100:1 26:2:3:86:2 28:4:-2:92:1", 4 },
    { "lead.tresillo-hook", "Tresillo hook", 1, "reggaeton latin pop", 90, 105, 4, 60, 0,
      "0:3:7:104:1 3:3:5:96:1 6:2:3:100:1 8:2:0:90:2 10:2:3:96:1 12:4:5:100:1", 4 },
    { "lead.octave-pluck", "Octave pluck", 1, "house edm pop", 118, 128, 4, 60, 0,
      "0:1:0:100:1 2:1:12:90:1 3:1:0:80:3 6:1:12:96:1 8:1:0:100:1 10:1:12:90:1 12:1:10:96:2 14:1:12:90:1", 4 },
    { "lead.blues-lick", "Blues lick", 1, "blues rock jazz", 80, 130, 8, 60, 0,
      "0:2:12:100:1 2:1:10:80:2 3:2:7:96:1 5:1:6:80:3 6:2:5:96:1 8:1:3:86:2 9:3:0:100:1 12:6:3:90:1 18:3:0:96:1 21:3:-2:86:2", 3 },
    { "lead.rising-hook", "Rising hook", 1, "pop edm house", 100, 128, 8, 60, 0,
      "0:2:0:100:1 2:2:2:92:2 4:2:3:100:1 6:2:5:92:2 8:4:7:104:1 12:4:5:90:2 16:2:3:100:1 18:2:5:92:2 20:2:7:100:1 22:2:8:92:2 24:8:12:110:1", 4 },
    { "chords.pop-axis", "I V vi IV (pop)", 2, "pop rock country", 80, 130, 16, 48, 0,
      "0:16:0,4,7:90:1 16:16:-1,2,7:90:1 32:16:0,4,9:90:1 48:16:0,5,9:90:1", 4 },
    { "chords.major-progression", "Major progression (I IV V I)", 2, "pop ballad", 70, 120, 16, 48, 0,
      "0:16:0,4,7:90:1 16:16:0,5,9:90:1 32:16:2,7,11:90:1 48:16:0,4,7:90:1", 4 },
    { "chords.fifties", "Fifties (I vi IV V)", 2, "doo-wop pop soul", 70, 120, 16, 48, 0,
      "0:16:0,4,7:88:1 16:16:0,4,9:88:1 32:16:0,5,9:88:1 48:16:2,7,11:88:1", 4 },
    { "chords.one-four-five", "I IV V", 2, "rock blues country", 90, 140, 16, 48, 0,
      "0:16:0,4,7:90:1 16:16:0,5,9:90:1 32:32:2,7,11:90:1", 4 },
    { "chords.canon", "Canon progression", 2, "classical pop ballad", 60, 100, 16, 48, 0,
      "0:8:0,4,7:86:1 8:8:-1,2,7:86:1 16:8:0,4,9:86:1 24:8:-1,4,7:86:1 32:8:0,5,9:86:1 40:8:0,4,7:86:1 48:8:0,5,9:86:1 56:8:2,7,11:86:1", 4 },
    { "chords.minor-progression", "Minor progression (i VI III VII)", 2, "pop edm trance", 90, 140, 16, 48, 0,
      "0:16:0,3,7:90:1 16:16:0,3,8:90:1 32:16:-2,3,7:90:1 48:16:-2,2,5:90:1", 4 },
    { "chords.minor-i-iv-v", "Minor i iv v", 2, "rock metal cinematic", 80, 140, 16, 48, 0,
      "0:16:0,3,7:90:1 16:16:0,5,8:90:1 32:16:2,7,10:90:1 48:16:0,3,7:90:1", 4 },
    { "chords.andalusian", "Andalusian cadence", 2, "flamenco latin rock", 80, 130, 16, 48, 0,
      "0:16:0,3,7:90:1 16:16:-2,2,7:90:1 32:16:-4,0,5:90:1 48:16:-5,-1,2:90:1", 4 },
    { "chords.two-five-one", "ii V I", 2, "jazz soul lounge", 80, 160, 16, 48, 0,
      "0:16:2,5,9,12:86:1 16:16:2,5,7,11:86:1 32:32:0,4,7,11:86:1", 4 },
    { "chords.twelve-bar-blues", "Twelve-bar blues", 2, "blues rock jazz", 80, 140, 48, 48, 0,
      "0:16:0,4,7,10:88:1 16:16:0,4,7,10:88:1 32:16:0,4,7,10:88:1 48:16:0,4,7,10:88:1 64:16:0,3,5,9:88:1 80:16:0,3,5,9:88:1 96:16:0,4,7,10:88:1 112:16:0,4,7,10:88:1 128:16:-1,2,5,7:88:1 144:16:0,3,5,9:88:1 160:16:0,4,7,10:88:1 176:16:-1,2,5,7:88:1", 4 },
    { "chords.house-stabs", "House stabs", 2, "house deep-house garage", 118, 128, 4, 48, 0,
      "2:1:0,3,7,10:100:1 6:1:0,3,7,10:90:2 10:1:0,3,7,10:100:1 13:1:0,3,7,10:80:3", 4 },
    { "chords.offbeat-stabs", "Offbeat stabs", 2, "ska reggae house", 100, 140, 4, 48, 0,
      "2:2:0,4,7:96:1 6:2:0,4,7:96:1 10:2:0,4,7:96:1 14:2:0,4,7:96:1", 4 },
    { "chords.reggae-skank", "Reggae skank", 2, "reggae dub ska", 70, 90, 4, 48, 30,
      "4:1:0,4,7:100:1 12:1:0,4,7:100:1 14:1:0,4,7:70:3", 4 },
    { "chords.pumping-eighths", "Pumping eighths", 2, "pop rock edm", 100, 140, 8, 48, 0,
      "0:2:0,4,7:100:1 2:2:0,4,7:84:2 4:2:0,4,7:100:1 6:2:0,4,7:84:2 8:2:0,4,7:100:1 10:2:0,4,7:84:2 12:2:0,4,7:100:1 14:2:0,4,7:84:2 16:2:0,5,9:100:1 18:2:0,5,9:84:2 20:2:0,5,9:100:1 22:2:0,5,9:84:2 24:2:0,5,9:100:1 26:2:0,5,9:84:2 28:2:0,5,9:100:1 30:2:0,5,9:84:2", 4 },
    { "chords.sustained-triads", "Sustained triads", 2, "ambient cinematic pop", 60, 110, 16, 48, 0,
      "0:16:0,4,7:80:1 16:16:-1,4,7:80:1 32:16:0,5,9:80:1 48:16:0,5,8:80:1", 4 },
};

// A character's position is its step, so 4 beats of 4 steps need 16 characters per lane and 4
// beats of 3 steps need 12. Blanks separate lanes and therefore cannot stand for silence inside
// one. A lane name has to match kDrumLanes exactly, or the parser skips that lane without an
// error.
constexpr DrumRow kDrumRows[] = {
    { "drums.rock-beat", "Basic rock beat", "rock pop punk", 90, 150, 4, 0,
      "kick=x.......x.x..... snare=....X.......X... hatC=x.x.x.x.x.x.x.x.", 4 },
    { "drums.four-on-the-floor", "Four on the floor", "house techno disco", 118, 130, 4, 0,
      "kick=X...X...X...X... clap=....x.......x... hatO=..x...x...x...x. hatC=g...g...g...g...", 4 },
    { "drums.disco", "Disco", "disco funk nu-disco", 110, 125, 4, 0,
      "kick=X...X...X...X... snare=....x.......x... hatC=xg.gxg.gxg.gxg.g hatO=..x...x...x...x.", 4 },
    { "drums.techno", "Techno", "techno industrial", 125, 140, 4, 0,
      "kick=X...X...X...X... hatO=..x...x...x...x. hatC=g.g.g.g.g.g.g.g. rim=...o.....o....o. clap=....x.......x...", 4 },
    { "drums.boom-bap", "Boom bap", "hip-hop boom-bap", 85, 98, 4, 55,
      "kick=X......x..X..... snare=....X.......X... hatC=x.x.x.x.x.x.x.xo", 4 },
    { "drums.hip-hop-groove", "Hip-hop groove", "hip-hop r-and-b", 80, 100, 8, 60,
      "kick=X.....x...x.....X..x......x.x... snare=....X.......X.......X.......X..g hatC=x.x.x.x.x.x.x.x.x.x.x.x.x.x.xoxo", 4 },
    { "drums.trap-hats", "Trap hats", "trap hip-hop", 130, 150, 4, 0,
      "kick=X.........x..... snare=........X....... clap=........x....... hatC=xgxgxgxxxgxgxxxx", 4 },
    { "drums.drill", "Drill", "drill uk-drill trap", 138, 145, 8, 0,
      "kick=X.......x.x.....X.........x..... snare=........X...............X.....o. hatC=x..x..x.x..x..x.x..x..x.x..x.xx. sub=X.........................x.....", 4 },
    { "drums.dembow", "Dembow", "reggaeton dembow latin", 88, 100, 4, 0,
      "kick=X...X...X...X... snare=...x..x....x..x. hatC=x.x.x.x.x.x.x.x.", 4 },
    { "drums.half-time", "Half-time", "dubstep trap rock", 70, 90, 8, 0,
      "kick=X.........x.....X.....x......... snare=........X...............X....... hatC=x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.", 4 },
    { "drums.dnb-two-step", "Drum and bass two-step", "dnb jungle", 165, 178, 4, 0,
      "kick=X.........X..... snare=....X..g....X..g hatC=x.x.x.x.x.x.x.x.", 4 },
    { "drums.breakbeat", "Breakbeat", "breakbeat big-beat funk", 100, 135, 8, 0,
      "kick=X.x.......X.....X.x....x..X..... snare=....X..g.g..X.......X..g....X..g hatC=x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.x.", 4 },
    { "drums.uk-garage", "UK garage", "uk-garage 2-step", 128, 138, 4, 50,
      "kick=X......x..X..... snare=....X.......X... hatC=..x...x...x...x. shk=xgxgxgxgxgxgxgxg", 4 },
    { "drums.synthwave", "Synthwave", "synthwave retro pop", 80, 118, 4, 0,
      "kick=X.......X....... snare=....X.......X... clap=....x.......x... hatC=x.x.x.x.x.x.x.x.", 4 },
    { "drums.funk-ghost", "Funk ghost notes", "funk soul", 90, 110, 4, 25,
      "kick=X.x.......x..x.. snare=..g.X.g..g.gX.g. hatC=xoxoxoxoxoxoxoxo", 4 },
    { "drums.jersey-club", "Jersey club", "jersey-club club", 130, 145, 4, 0,
      "kick=X..x..x...x.x... clap=....X.......X... hatC=x.x.x.x.x.x.x.x. perc1=..o.......o.....", 4 },
    { "drums.bossa-nova", "Bossa nova", "bossa-nova latin jazz", 110, 140, 8, 0,
      "kick=X..xX..xX..xX..xX..xX..xX..xX..x rim=X..x..x...x..x....x..x..x..x.... shk=xgxgxgxgxgxgxgxgxgxgxgxgxgxgxgxg", 4 },
    { "drums.shuffle", "Shuffle", "blues rock shuffle", 90, 130, 4, 0,
      "kick=X.....X..... snare=...X.....X.. hatC=x.xx.xx.xx.x", 3 },
    { "drums.jazz-swing", "Jazz swing", "jazz swing bebop", 100, 220, 4, 0,
      "ride=x..x.xx..x.x hatC=...x.....x.. kick=g..g..g..g..", 3 },
    { "drums.fill-snare-roll", "Snare roll fill", "rock pop edm", 90, 150, 4, 0,
      "kick=X............... snare=x.x.x.x.xxxxXXXX", 4 },
    { "drums.fill-tom-cascade", "Tom cascade fill", "rock pop metal", 90, 160, 4, 0,
      "snare=X.x............. tomH=....X.x.x....... tomL=..........X.x.X. kick=X.......x.....X.", 4 },
};

struct DrumLane
{
    const char* name;
    int gmNote;
};

// The position in this table is the lane number held in LoopNote::n, and it also decides the pitch
// where a mapping plays lane + 36: hatC is lane 3, so it plays 39 there but 42 under General MIDI.
// Reordering entries therefore changes what existing loops play. The names are written into loop
// files, so a renamed lane makes loopFromJson drop its notes from files saved earlier.
constexpr std::array<DrumLane, kNumDrumLanes> kDrumLanes { {
    { "kick", 36 }, { "snare", 38 }, { "clap", 39 }, { "hatC", 42 }, { "hatO", 46 }, { "tomL", 45 },
    { "tomH", 50 }, { "rim", 37 }, { "cow", 56 }, { "shk", 70 }, { "perc1", 63 }, { "perc2", 64 },
    { "ride", 51 }, { "crash", 49 }, { "sub", 35 }, { "fx", 76 },
} };

// Indexed by category number, in the same order as kCategoryFileNames: 0 is bass, 1 lead, 2 chords
// and 3 drums. The numbers in kMelodicRows rely on this order.
constexpr const char* kCategoryNames[] = { "Bass", "Lead", "Chords", "Drums" };
// These spellings are stored in loop files and compared exactly on reading, so changing one makes
// earlier files of that category unreadable.
constexpr const char* kCategoryFileNames[] = { "bass", "lead", "chords", "drums" };

// Limits the column count of a loop, not its note list: the text parsers keep a note in a higher
// column, and loopToPattern passes over it because the pattern has no such column.
constexpr int kMaxLoopColumns = 8;
// Loop files are a few kilobytes; a far larger one is not a loop.
constexpr juce::int64 kMaxLoopFileBytes = 4 * 1024 * 1024;

juce::StringArray splitStyle (const juce::String& text)
{
    juce::StringArray style;
    // A blank is the only separator, so a tag such as "hip-hop" stays whole.
    style.addTokens (text, " ", {});
    style.removeEmptyStrings();
    return style;
}

// The comparison is case-sensitive: "drums" gives 3, "Drums" gives -1, and loopFromJson refuses a
// loop whose category comes back as -1.
int categoryFromFileName (const juce::String& text)
{
    for (int c = 0; c < 4; ++c)
        if (text == kCategoryFileNames[c])
            return c;
    return -1;
}
} // namespace

// A number outside 0..3 gives an empty string, so a caller may pass an unchecked category.
juce::String getLoopCategoryName (int category)
{
    return category >= 0 && category < 4 ? juce::String (kCategoryNames[category]) : juce::String();
}

juce::String getLoopCategoryFileName (int category)
{
    return category >= 0 && category < 4 ? juce::String (kCategoryFileNames[category]) : juce::String();
}

// Clamps instead of failing: a negative lane gives "kick" and one past the end gives the last
// entry. A caller that must tell a bad lane from a good one has to check the range first.
juce::String getDrumLaneName (int lane)
{
    return kDrumLanes[(size_t) std::clamp (lane, 0, kNumDrumLanes - 1)].name;
}

// Matches the exact spelling, so "hatC" gives 3 and "hatc" gives -1. Both callers treat -1 as a
// reason to skip the notes concerned.
int getDrumLaneIndex (const juce::String& name)
{
    for (int lane = 0; lane < kNumDrumLanes; ++lane)
        if (name == kDrumLanes[(size_t) lane].name)
            return lane;
    return -1;
}

// Clamps like getDrumLaneName, so a bad lane still yields a note. drumLaneNote checks the range
// before it calls this.
int getDrumLaneGmNote (int lane)
{
    return kDrumLanes[(size_t) std::clamp (lane, 0, kNumDrumLanes - 1)].gmNote;
}

// Appends to `notes` without clearing it, but overwrites `columns`. Each token becomes one note
// per listed semitone, in neighbouring columns: "0:16:0,4,7:90:1" gives three notes at step 0 with
// length 16, in columns 0, 1 and 2. Tokens are independent, so a malformed one costs its own notes
// and no others.
void parseMelodicNoteText (const juce::String& text, std::vector<LoopNote>& notes, int32_t& columns)
{
    juce::StringArray tokens;
    tokens.addTokens (text, " ", {});
    // Starts at -1 so that text without a usable note leads to one column at the end, not zero.
    int highestColumn = -1;
    for (const auto& token : tokens)
    {
        if (token.isEmpty())
            continue;

        juce::StringArray fields;
        fields.addTokens (token, ":", {});
        // Step, length and semitones are required; the fields after them have defaults.
        if (fields.size() < 3 || fields[2].isEmpty())
            continue;

        // getIntValue reads text without a leading number as 0, so a mistyped field gives a wrong
        // note rather than an error.
        const int step = fields[0].getIntValue();
        const int length = fields[1].getIntValue();
        const int velocity = fields.size() >= 4 ? fields[3].getIntValue() : 100;
        const int tier = fields.size() >= 5 ? fields[4].getIntValue() : 1;
        const int firstColumn = fields.size() >= 6 ? fields[5].getIntValue() : 0;

        juce::StringArray semitones;
        semitones.addTokens (fields[2], ",", {});
        // Empty entries go before columns are handed out, so "0,,7" fills columns 0 and 1 without
        // a gap.
        semitones.removeEmptyStrings();
        for (int k = 0; k < semitones.size(); ++k)
        {
            LoopNote note;
            note.step = step;
            note.col = firstColumn + k;
            // Zero and negative lengths become 1, so a note-off cannot fall on the note's own row
            // or before it.
            note.len = length < 2 ? 1 : length;
            note.n = semitones[k].getIntValue();
            note.vel = velocity;
            note.tier = tier;
            notes.push_back (note);
            highestColumn = std::max (highestColumn, note.col);
        }
    }
    // The highest column is a zero-based index, hence the + 1: a four-note chord from column 0
    // reaches column 3 and needs 4 columns.
    columns = std::clamp (highestColumn + 1, 1, kMaxLoopColumns);
}

// Gives each lane a column of its own, in the order the lanes first appear, so hits on the same
// step do not overwrite each other in the pattern. With "kick=X... snare=..x." the kick goes to
// column 0 and the snare to column 1, and the snare's hit becomes step 2 with velocity 96. Like
// the melodic parser, it appends to `notes` and overwrites `columns`.
void parseDrumNoteText (const juce::String& text, std::vector<LoopNote>& notes, int32_t& columns)
{
    juce::StringArray tokens;
    tokens.addTokens (text, " ", {});
    std::vector<int> laneColumns; // lanes in order of first appearance
    for (const auto& token : tokens)
    {
        if (! token.containsChar ('='))
            continue;

        const int lane = getDrumLaneIndex (token.upToFirstOccurrenceOf ("=", false, false));
        // Leaves before a column is assigned, so an unknown lane name does not leave an empty
        // column behind.
        if (lane < 0)
            continue;

        // A lane listed a second time goes back to its first column. After an insertion `found` is
        // the iterator that insert returns, because the old one may be invalid once the vector has
        // grown.
        auto found = std::find (laneColumns.begin(), laneColumns.end(), lane);
        if (found == laneColumns.end())
            found = laneColumns.insert (laneColumns.end(), lane);
        const int column = (int) std::distance (laneColumns.begin(), found);

        const auto steps = token.fromFirstOccurrenceOf ("=", false, false);
        for (int i = 0; i < steps.length(); ++i)
        {
            int velocity = 0, tier = 1;
            // Quieter marks get higher tiers, and loopToPattern skips tiers above the density
            // option. At density 1 the X and x hits remain, density 2 adds o, and density 3 adds
            // g.
            switch (steps[i])
            {
                case 'X': velocity = 112; tier = 1; break;
                case 'x': velocity = 96; tier = 1; break;
                case 'o': velocity = 78; tier = 2; break;
                case 'g': velocity = 54; tier = 3; break;
                // This continues the loop over the steps, not just the switch, so a silent step
                // reaches no push_back.
                default: continue;
            }
            // The values follow the member order of LoopNote: step, col, len, n, vel, tier.
            // Reordering those members would mix the values up here without a compile error, since
            // they are whole numbers alike.
            notes.push_back ({ i, column, 1, lane, velocity, tier });
        }
    }
    columns = std::clamp ((int) laneColumns.size(), 1, kMaxLoopColumns);
}

// Keeps the table order, melodic loops first and drums after them. The loops are built straight
// from the rows, without the clamping that loopFromJson applies to files.
std::vector<LoopDefinition> buildFactoryLoops()
{
    std::vector<LoopDefinition> loops;
    for (const auto& row : kMelodicRows)
    {
        LoopDefinition loop;
        loop.id = row.id;
        loop.name = row.name;
        loop.category = row.category;
        loop.style = splitStyle (row.style);
        loop.bpmLow = row.bpmLow;
        loop.bpmHigh = row.bpmHigh;
        loop.beats = row.beats;
        loop.stepsPerBeat = row.stepsPerBeat;
        loop.root = row.root;
        loop.swing = row.swing;
        loop.builtIn = true;
        parseMelodicNoteText (row.notes, loop.notes, loop.columns);
        loops.push_back (std::move (loop));
    }
    for (const auto& row : kDrumRows)
    {
        LoopDefinition loop;
        loop.id = row.id;
        loop.name = row.name;
        loop.category = LoopCategory::Drums;
        loop.style = splitStyle (row.style);
        loop.bpmLow = row.bpmLow;
        loop.bpmHigh = row.bpmHigh;
        loop.beats = row.beats;
        loop.stepsPerBeat = row.stepsPerBeat;
        // Does not affect drum pitches, which loopToPattern takes from the target's mapping.
        // makeUserLoopFromPattern sets the same value for drum loops.
        loop.root = 36;
        loop.swing = row.swing;
        loop.builtIn = true;
        parseDrumNoteText (row.notes, loop.notes, loop.columns);
        loops.push_back (std::move (loop));
    }
    return loops;
}

const std::vector<LoopDefinition>& getFactoryLoops()
{
    // A function-local static is built once, on the first call, and C++ makes that safe when
    // several threads arrive together. The returned reference stays valid until the program shuts
    // down.
    static const std::vector<LoopDefinition> loops = buildFactoryLoops();
    return loops;
}

// "My Loop" becomes "user.my-loop" where legalFileName leaves the name as it is. Names that differ
// only in case, or in a blank against a hyphen, therefore share an id.
juce::String makeUserLoopId (const juce::String& name)
{
    return "user." + legalFileName (name).toLowerCase().replace (" ", "-");
}

// Fills a local loop and moves it to `out` at the very end, so a false return leaves `out` as it
// was. A wrong format, version, name or category, or a missing note list, refuses the whole loop.
// Numbers out of range are mostly clamped, and single notes that cannot be placed are dropped
// while the rest load.
bool loopFromJson (const juce::var& value, LoopDefinition& out)
{
    const jsonfields::Fields f (value);
    if (! f.isObject())
        return false;

    // The type is tested first because toString would turn other kinds of value into text as well.
    const auto format = f["format"];
    if (! format.isString() || format.toString() != "velmora-loop")
        return false;
    // Exactly version 1 is accepted, so raising the number in loopToJson means extending this
    // check too.
    if (jsonfields::toInt64 (f["version"]) != 1)
        return false;

    LoopDefinition loop;
    loop.id = f.get<juce::String> ("id");
    loop.name = f.get<juce::String> ("name");
    // The name has to be present because a missing id is made from it further down.
    if (loop.name.isEmpty())
        return false;

    const auto category = f["category"];
    loop.category = category.isString() ? categoryFromFileName (category.toString()) : -1;
    if (loop.category < 0)
        return false;

    if (const auto* style = f["style"].getArray())
        for (const auto& tag : *style)
            if (tag.isString())
                loop.style.add (tag.toString());

    // The tempo range is taken when there are exactly two entries; otherwise the defaults of
    // LoopDefinition stay. The two values are not clamped or put in order.
    if (const auto* bpm = f["bpm"].getArray(); bpm != nullptr && bpm->size() == 2)
    {
        loop.bpmLow = jsonfields::toInt ((*bpm)[0]);
        loop.bpmHigh = jsonfields::toInt ((*bpm)[1]);
    }

    // Each value is clamped right after reading, before anything depends on it: beats and
    // stepsPerBeat set the step limit below, and columns bounds each note's column. With at most
    // 64 beats of 16 steps the limit is 1024, so the product cannot overflow.
    f.readIfPresent ("beats", loop.beats);
    loop.beats = std::clamp (loop.beats, 1, 64);
    f.readIfPresent ("stepsPerBeat", loop.stepsPerBeat);
    loop.stepsPerBeat = std::clamp (loop.stepsPerBeat, 1, 16);
    f.readIfPresent ("root", loop.root);
    loop.root = std::clamp (loop.root, 0, 127);
    f.readIfPresent ("columns", loop.columns);
    loop.columns = std::clamp (loop.columns, 1, kMaxLoopColumns);
    f.readIfPresent ("swing", loop.swing);
    loop.swing = std::clamp (loop.swing, 0, 100);

    const auto* notes = f["notes"].getArray();
    if (notes == nullptr)
        return false;

    const bool drums = loop.category == LoopCategory::Drums;
    const int steps = loop.beats * loop.stepsPerBeat;
    for (const auto& element : *notes)
    {
        const jsonfields::Fields n (element);
        LoopNote note;
        note.step = n.get<int> ("step");
        // A column out of range is moved, not dropped: column 9 in a 4-column loop becomes 3.
        // Since columns is at least 1, the upper bound is never below the lower one, as std::clamp
        // requires.
        note.col = std::clamp (n.get<int> ("col"), 0, loop.columns - 1);
        // There is no upper limit here: loopToPattern adds the length in 64 bits and writes no
        // note-off when the end lies past the pattern.
        note.len = n.has ("len") ? std::max (1, n.get<int> ("len")) : 1;
        if (drums)
        {
            const auto lane = n["n"];
            // Lanes are accepted by name only; a number gives -1 and the note is skipped.
            note.n = lane.isString() ? getDrumLaneIndex (lane.toString()) : -1;
            if (note.n < 0)
                continue;
        }
        else
        {
            // Stored as read, since the final pitch is clamped to 0..127 in loopToPattern, after
            // the root and transposition are added.
            note.n = n.get<int> ("n");
        }
        note.vel = n.has ("vel") ? std::clamp (n.get<int> ("vel"), 1, 127) : 100;
        note.tier = n.has ("tier") ? std::clamp (n.get<int> ("tier"), 1, 3) : 1;
        // A late step is dropped because loopToPattern would place it in the next repeat: step 16
        // of a 16-step loop would land on that repeat's first row.
        if (note.step < 0 || note.step >= steps)
            continue;
        loop.notes.push_back (note);
    }
    // Also reached when the list had entries but each of them was dropped above.
    if (loop.notes.empty())
        return false;

    if (loop.id.isEmpty())
        loop.id = makeUserLoopId (loop.name);
    loop.builtIn = false;
    out = std::move (loop);
    return true;
}

// The writer keeps properties in the order they are set, so the order of the calls here is the
// layout of the file. builtIn is not written; loopFromJson sets it to false itself.
juce::var loopToJson (const LoopDefinition& loop)
{
    juce::Array<juce::var> style, notes;
    for (const auto& tag : loop.style)
        style.add (tag);

    const bool drums = loop.category == LoopCategory::Drums;
    for (const auto& note : loop.notes)
    {
        jsonfields::ObjectBuilder n;
        n.set ("step", note.step);
        // Column 0 is left out to keep files short. loopFromJson asks for "col" without testing
        // for it, so this relies on a missing field reading as 0.
        if (note.col != 0)
            n.set ("col", note.col);
        n.set ("len", note.len);
        // Lanes are written by name, so a file does not depend on the order of kDrumLanes.
        if (drums)
            n.set ("n", getDrumLaneName (note.n));
        else
            n.set ("n", note.n);
        n.set ("vel", note.vel).set ("tier", note.tier);
        notes.add (n.toVar());
    }

    jsonfields::ObjectBuilder out;
    // These two values must match what loopFromJson tests, or a saved loop is refused when it is
    // read back.
    out.set ("format", juce::String ("velmora-loop"))
        .set ("version", 1)
        .set ("id", loop.id)
        .set ("name", loop.name)
        .set ("category", getLoopCategoryFileName (loop.category))
        .set ("style", style)
        .set ("bpm", juce::Array<juce::var> { loop.bpmLow, loop.bpmHigh })
        .set ("beats", loop.beats)
        .set ("stepsPerBeat", loop.stepsPerBeat)
        .set ("root", loop.root)
        .set ("columns", loop.columns)
        .set ("swing", loop.swing)
        .set ("notes", notes);
    return out.toVar();
}

// Writes to exactly the file given, replacing one that is already there. To keep existing loops,
// take the path from getUserLoopFile first. The result of the file replacement is passed on, so
// the caller has to handle false.
bool saveUserLoop (const LoopDefinition& loop, const juce::File& file)
{
    json::WriteOptions options;
    options.multiLine = true;
    options.newLine = "\r\n";
    // Creates the folder with its parents, then replaces the file whole.
    return replaceFileWithText (file, json::toString (loopToJson (loop), options));
}

// Finds a free path by counting upwards: for "Groove" it tries "Groove", then "Groove 2", then
// "Groove 3". Nothing is created or reserved, so asking twice before saving gives the same path
// both times.
juce::File getUserLoopFile (const juce::File& folder, const juce::String& loopName)
{
    // Trimmed again after legalFileName, since removing characters can leave blanks at the ends. A
    // name with nothing left becomes "Loop".
    auto base = legalFileName (loopName.trim()).trim();
    if (base.isEmpty())
        base = "Loop";

    auto candidate = folder.getChildFile (base + kLoopFileExtension);
    for (int n = 2; candidate.exists(); ++n)
        candidate = folder.getChildFile (base + " " + juce::String (n) + kLoopFileExtension);
    return candidate;
}

// Looks at the folder itself and not at its subfolders. A file that is too large, is not valid
// JSON or is refused by loopFromJson is skipped without a message, so one bad file does not hide
// the others.
std::vector<LoopDefinition> scanUserLoops (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + kLoopFileExtension);
    // The directory search promises no order, so sorting by path without regard to case keeps the
    // list the same from scan to scan.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });

    std::vector<LoopDefinition> loops;
    for (const auto& file : files)
    {
        // Checked before reading, so an oversized file is not loaded into memory at all.
        if (file.getSize() > kMaxLoopFileBytes)
            continue;

        juce::var parsed;
        juce::String parseError;
        if (! json::parse (json::readTextFile (file), parsed, parseError))
            continue;

        LoopDefinition loop;
        if (! loopFromJson (parsed, loop))
            continue;

        loop.builtIn = false;
        // The factory ids start with "bass.", "lead.", "chords." or "drums.", so this prefix keeps
        // a file from taking one of them: a file with the id "bass.tresillo" is listed as
        // "user.bass.tresillo".
        if (! loop.id.startsWith ("user."))
            loop.id = "user." + loop.id;
        loops.push_back (std::move (loop));
    }
    return loops;
}

// Only builds the path. The folder may not exist before the first loop is saved, and saveUserLoop
// creates it then.
juce::File getUserLoopFolder()
{
    return FolderSettings::instance().getFolder (FolderSettings::patternLibrary).getChildFile ("Loops");
}
} // namespace velmora
