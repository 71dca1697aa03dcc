/*
 * Calls the editing, transport, playback and export tools on a small fixture song and checks both
 * the reply text and what the engine or the disk holds afterwards. Most tests walk a table of
 * cases: put the song back with SetUp, call one tool, compare the reply, then compare the song as
 * short text. Refusals come back as text starting with "error: " and must leave the song as it
 * was. The export tests share a second fixture that writes real files to a scratch folder, and
 * external command line programs read some of them back.
 */
#include "McpEditTestSupport.h"

namespace velmora::mcp::test
{
namespace
{
juce::String trackText (const Track& t)
{
    juce::StringArray sends;
    for (const auto& s : t.sends)
        sends.add (juce::String (s.slot) + ":" + juce::String (s.level) + (s.bypassed ? "b" : ""));
    return t.name + " " + juce::String (t.gainDb) + " " + juce::String (t.pan) + (t.muted ? " M" : "") + (t.solo ? " S" : "")
         + " [" + sends.joinIntoString (" ") + "]";
}

// Puts a clip on one line: "200 t2 p7 @6.5 +0.25 Verse" is clip 200 on track 2, playing pattern 7
// from beat 6.5 for 0.25 beats, labelled Verse.
juce::String clipText (const Clip& c)
{
    return juce::String (c.id) + " t" + juce::String (c.trackIndex) + " p" + juce::String (c.patternId) + " @"
         + juce::String (c.startBeat) + " +" + juce::String (c.lengthBeats) + " " + c.label;
}

// Gives back what the program printed for the file. If it cannot be started the text is empty, so
// the caller's contains checks fail instead of passing unnoticed. The path goes in as its own
// argument, so spaces in it do no harm.
juce::String run (const char* tool, const juce::File& file)
{
    juce::ChildProcess process;
    if (! process.start (juce::StringArray { tool, file.getFullPathName() }, juce::ChildProcess::wantStdOut))
        return {};
    return process.readAllProcessOutput();
}
} // namespace

class McpEditArrangement : public McpEditTest
{
};

TEST_F (McpEditArrangement, AddTrackOfEachType)
{
    struct Case
    {
        const char* arguments;
        const char* reply;
        // Compared as a prefix, so a row may state just the first fields. An empty text means that
        // no track may be added.
        const char* added; // "name type midiInstrument colour audio"
    };
    // "MIDI 5 5 0 4 0" reads as name "MIDI 5", type 5, instrument 0, colour 4, not audio: without
    // a name the track is called after its type and its one-based position. The type is matched
    // with its case, so "Audio" is unknown, and an empty type counts as a missing one.
    const std::vector<Case> cases = {
        { R"({"type": "tracker"})", R"({"track_index": 4})", "Track 5 0 0 4 0" },
        { R"({"type": "tracker", "name": "Drums"})", R"({"track_index": 4})", "Drums 0 0 4 0" },
        { R"({"type": "midi"})", R"({"track_index": 4})", "MIDI 5 5 0 4 0" },
        { R"({"type": "audio"})", R"({"track_index": 4})", "Audio" },
        { R"({"type": "group", "name": "Bus"})", R"({"track_index": 4})", "Bus 2" },
        { R"({"type": "Audio"})", "error: Unknown track type: Audio", "" },
        { R"({"type": ""})", "error: Missing required argument: type", "" },
    };
    for (const auto& c : cases)
    {
        // GoogleTest runs SetUp once per test, not per row. Calling it again gives each row the
        // four-track song, which is why the new track has index 4 in every successful case.
        SetUp();
        EXPECT_EQ (call (toolAddTrack, c.arguments), c.reply) << c.arguments;
        const auto after = song();
        // Has to be an assertion that stops the test, as tracks[4] is read below.
        ASSERT_EQ (after.tracks.size(), juce::String (c.added).isEmpty() ? 4u : 5u) << c.arguments;
        if (after.tracks.size() < 5)
            continue;
        const auto& t = after.tracks[4];
        const auto text = t.name + " " + juce::String (t.trackType) + " " + juce::String (t.midiInstrument) + " "
                        + juce::String (t.colorIndex) + " " + juce::String ((int) t.isAudio);
        EXPECT_TRUE (text.startsWith (c.added)) << c.arguments << " gave " << text;
        // The live scenes must grow along with the tracks: at least eight scenes, each with a slot
        // for all five tracks.
        EXPECT_GE (after.liveSceneSlots.size(), 8u) << c.arguments;
        for (const auto& scene : after.liveSceneSlots)
            EXPECT_EQ (scene.size(), 5u) << c.arguments;
    }

    // A MIDI track of a song without instruments plays none.
    SetUp();
    engine.mutateProject ([] (Project& p) { p.instruments.clear(); });
    EXPECT_EQ (call (toolAddTrack, R"({"type": "midi"})"), R"({"track_index": 4})");
    EXPECT_EQ (song().tracks[4].midiInstrument, -1);

    // At 32 tracks every type is refused and nothing is added.
    engine.mutateProject ([] (Project& p) { p.tracks.resize ((size_t) kMaxTracks); });
    // Read after the resize, so that a difference further down can come only from the refused
    // calls.
    const auto generation = engine.getEditGeneration();
    for (const auto* type : { "tracker", "midi", "audio", "group" })
        EXPECT_EQ (call (toolAddTrack, R"({"type": ")" + juce::String (type) + "\"}"),
                   "error: The song already holds the most tracks it can (32)")
            << type;
    EXPECT_EQ (song().tracks.size(), (size_t) kMaxTracks);
    EXPECT_EQ (engine.getEditGeneration(), generation);
}

TEST_F (McpEditArrangement, SetTrackStoresFieldsAndKeepsSendsSortedBySlot)
{
    struct Case
    {
        const char* arguments;
        const char* reply;
        const char* track; // track 1 afterwards ("Bass 0 0 [0:0.5 5:0.7]" before)
    };
    // Numbers out of range are pulled to the nearest limit: gain 40 becomes 12 and -500 becomes
    // -100, pan -3 becomes -1, send level 2 becomes 1. Slots are refused instead, and 5.0 passes
    // as an integer where 5.9 does not. A slot without a send gets a new one, at level 0 if none
    // is given, while naming an existing slot alone changes nothing. remove_send wins over a level
    // in the same call.
    const std::vector<Case> cases = {
        { R"({"track": 1, "gain_db": 40, "pan": -3})", R"({"ok": true})", "Bass 12 -1 [0:0.5 5:0.7]" },
        { R"({"track": 1, "gain_db": -500, "pan": 0.25, "muted": true, "solo": true})", R"({"ok": true})",
          "Bass -100 0.25 M S [0:0.5 5:0.7]" },
        { R"({"track": 1, "name": ""})", R"({"ok": true})", " 0 0 [0:0.5 5:0.7]" },
        { R"({"track": 1, "send": 2})", R"({"ok": true})", "Bass 0 0 [0:0.5 2:0 5:0.7]" },
        { R"({"track": 1, "send": 2, "send_level": 0.5})", R"({"ok": true})", "Bass 0 0 [0:0.5 2:0.5 5:0.7]" },
        { R"({"track": 1, "send": 15, "send_level": 0.3, "send_bypassed": true})", R"({"ok": true})",
          "Bass 0 0 [0:0.5 5:0.7 15:0.3b]" },
        { R"({"track": 1, "send": 5.0, "send_level": 2})", R"({"ok": true})", "Bass 0 0 [0:0.5 5:1]" },
        { R"({"track": 1, "send": 5.9, "send_level": 2})", "error: send must be a Global FX slot 0-15", "Bass 0 0 [0:0.5 5:0.7]" },
        { R"({"track": 1, "send": 5})", R"({"ok": true})", "Bass 0 0 [0:0.5 5:0.7]" },
        { R"({"track": 1, "send": 0, "send_level": 0})", R"({"ok": true})", "Bass 0 0 [0:0 5:0.7]" },
        { R"({"track": 1, "send": 0, "send_bypassed": true})", R"({"ok": true})", "Bass 0 0 [0:0.5b 5:0.7]" },
        { R"({"track": 1, "send": 0, "remove_send": true, "send_level": 1})", R"({"ok": true})", "Bass 0 0 [5:0.7]" },
        { R"({"track": 1, "send": 16})", "error: send must be a Global FX slot 0-15", "Bass 0 0 [0:0.5 5:0.7]" },
        { R"({"track": 1, "send": -1, "send_level": 1})", "error: send must be a Global FX slot 0-15", "Bass 0 0 [0:0.5 5:0.7]" },
        { R"({"track": 1, "send_level": 0.3})", "error: send_level / send_bypassed / remove_send need a send slot",
          "Bass 0 0 [0:0.5 5:0.7]" },
        // Every field is checked before the first is stored.
        { R"({"track": 1, "name": "Sub", "send_level": 0.3})",
          "error: send_level / send_bypassed / remove_send need a send slot", "Bass 0 0 [0:0.5 5:0.7]" },
        { R"({"track": 1, "muted": true, "send": 99})", "error: send must be a Global FX slot 0-15", "Bass 0 0 [0:0.5 5:0.7]" },
        { R"({"track": 1, "name": "Sub", "send": 2, "send_level": "loud"})", "error: send_level must be a number",
          "Bass 0 0 [0:0.5 5:0.7]" },
        { R"({"track": 1, "name": "Sub", "gain_db": [3]})", "error: gain_db must be a number", "Bass 0 0 [0:0.5 5:0.7]" },
        { R"({"track": "Bass", "name": "Sub"})", "error: track must be an integer", "Bass 0 0 [0:0.5 5:0.7]" },
        { R"({"track": 4, "name": "x"})", "error: No such track", "Bass 0 0 [0:0.5 5:0.7]" },
        { R"({"name": "x"})", "error: Missing required argument: track", "Bass 0 0 [0:0.5 5:0.7]" },
    };
    for (const auto& c : cases)
    {
        SetUp();
        // Slots 0 and 5 leave a gap, so a new send to slot 2 has to go between them and one to
        // slot 15 after them.
        engine.mutateProject ([] (Project& p) { p.tracks[1].sends = { TrackSend { 0, 0.5f, false }, TrackSend { 5, 0.7f, false } }; });
        const auto generation = engine.getEditGeneration();
        const auto reply = call (toolSetTrack, c.arguments);
        EXPECT_EQ (reply, c.reply) << c.arguments;
        EXPECT_EQ (trackText (song().tracks[1]), c.track) << c.arguments;
        // The edit generation must move exactly when the call succeeds. That includes the row with
        // send 5 alone, which succeeds although the track looks the same afterwards.
        EXPECT_EQ (engine.getEditGeneration() != generation, ! reply.startsWith ("error: ")) << c.arguments;
    }

    // A NUL would cut the name short in memory; it is read as U+FFFD instead.
    SetUp();
    EXPECT_EQ (call (toolSetTrack, R"({"track": 1, "name": "Sub\u0000Bass"})"), R"({"ok": true})");
    EXPECT_EQ (song().tracks[1].name, "Sub" + juce::String::charToString (0xFFFD) + "Bass");
}

TEST_F (McpEditArrangement, RemoveTrackTakesItsClipsAndMovesLaterOnes)
{
    // Index 4 is one past the last of the four tracks. The refused calls come first so that the
    // removal below still starts from the full song.
    EXPECT_EQ (call (toolRemoveTrack, R"({"track": 4})"), "error: Could not remove that track");
    EXPECT_EQ (call (toolRemoveTrack, "{}"), "error: Missing required argument: track");
    EXPECT_EQ (call (toolRemoveTrack, R"({"track": 1})"), R"({"removed": true})");
    const auto after = song();
    ASSERT_EQ (after.tracks.size(), 3u);
    EXPECT_EQ (after.tracks[1].name, "Keys");
    juce::StringArray clips;
    for (const auto& c : after.clips)
        clips.add (clipText (c));
    // The clip on track 1 is gone. Clip 103 sat on Keys, which moved from index 2 to 1, so its
    // track index had to follow; otherwise it would play on the wrong track. Ids, beats and the
    // clips on track 0 stay as they were.
    EXPECT_EQ (clips.joinIntoString (", "), "100 t0 p7 @0 +4 Verse, 102 t0 p7 @4 +4 Verse, 103 t1 p7 @8 +4 Verse");

    // The last remaining track cannot be removed, even though its index is valid.
    engine.mutateProject ([] (Project& p) { p.tracks.resize (1); });
    EXPECT_EQ (call (toolRemoveTrack, R"({"track": 0})"), "error: Could not remove that track");
}

TEST_F (McpEditArrangement, ClipsArePlacedMovedAndRemovedWithinBounds)
{
    struct Case
    {
        const char* tool;
        const char* arguments;
        const char* reply;
        const char* clip; // the new clip (add) or clip 100 (update, remove) afterwards
    };
    // Starts are held to 0 to 100000 beats and lengths to 0.25 to 100000, so -4 becomes 0 and a
    // length of 0.1 or 0 becomes 0.25. A clip added without a length gets 4 beats here. Track 3
    // exists but cannot hold pattern clips, and it gets the same message as the indexes 4 and -1.
    // The update with track 2 and a bad start_beat shows that the valid track is not stored
    // either.
    const std::vector<Case> cases = {
        { "add", R"({"track": 0, "pattern_id": 7})", "error: Missing required argument: start_beat", "" },
        { "add", R"({"track": 0, "pattern_id": 7, "start_beat": 0})", R"({"clip_id": 200})", "200 t0 p7 @0 +4 Verse" },
        { "add", R"({"track": 2, "pattern_id": 7, "start_beat": 6.5, "length_beats": 0.1})", R"({"clip_id": 200})",
          "200 t2 p7 @6.5 +0.25 Verse" },
        { "add", R"({"track": 1, "pattern_id": 8, "start_beat": -4, "length_beats": 12})", R"({"clip_id": 200})",
          "200 t1 p8 @0 +12 Frozen" },
        { "add", R"({"track": 0, "pattern_id": 7, "start_beat": 1e300, "length_beats": 1.7e308})", R"({"clip_id": 200})",
          "200 t0 p7 @100000 +100000 Verse" },
        { "add", R"({"track": 0, "pattern_id": 7, "start_beat": 8})", R"({"clip_id": 200})", "200 t0 p7 @8 +4 Verse" },
        { "add", R"({"track": 0, "pattern_id": 7, "start_beat": "8"})", "error: start_beat must be a number", "" },
        { "add", R"({"track": "Lead", "pattern_id": 7})", "error: track must be an integer", "" },
        { "update", R"({"clip_id": 100, "track": 2, "start_beat": "x"})", "error: start_beat must be a number",
          "100 t0 p7 @0 +4 Verse" },
        { "add", R"({"track": 3, "pattern_id": 7, "start_beat": 0})", "error: track must be a tracker or MIDI track", "" },
        { "add", R"({"track": 4, "pattern_id": 7, "start_beat": 0})", "error: track must be a tracker or MIDI track", "" },
        { "add", R"({"track": -1, "pattern_id": 7, "start_beat": 0})", "error: track must be a tracker or MIDI track", "" },
        { "add", R"({"pattern_id": 7})", "error: Missing required argument: track", "" },
        { "add", R"({"track": 0, "start_beat": 0})", "error: Missing required argument: pattern_id", "" },
        { "add", R"({"track": 0, "pattern_id": 70, "start_beat": 0})", "error: No such pattern", "" },
        { "update", R"({"clip_id": 100, "start_beat": -4})", R"({"ok": true})", "100 t0 p7 @0 +4 Verse" },
        { "update", R"({"clip_id": 100, "track": 2, "start_beat": 3, "length_beats": 0})", R"({"ok": true})",
          "100 t2 p7 @3 +0.25 Verse" },
        { "update", R"({"clip_id": 100, "start_beat": 1e300, "length_beats": 1e300})", R"({"ok": true})",
          "100 t0 p7 @100000 +100000 Verse" },
        { "update", R"({"clip_id": 100, "track": 3, "start_beat": 8})", "error: track must be a tracker or MIDI track",
          "100 t0 p7 @0 +4 Verse" },
        { "update", R"({"clip_id": 999, "start_beat": 8})", "error: No such clip", "100 t0 p7 @0 +4 Verse" },
        { "update", R"({"start_beat": 8})", "error: Missing required argument: clip_id", "100 t0 p7 @0 +4 Verse" },
        { "remove", R"({"clip_id": 100})", R"({"removed": true})", "" },
        { "remove", R"({"clip_id": 999})", "error: No such clip", "100 t0 p7 @0 +4 Verse" },
    };
    for (const auto& c : cases)
    {
        SetUp();
        const juce::String which (c.tool);
        // Any word other than add or update selects the remove tool.
        const auto tool = which == "add" ? toolAddClip : which == "update" ? toolUpdateClip : toolRemoveClip;
        EXPECT_EQ (call (tool, c.arguments), c.reply) << c.arguments;
        const auto after = song();
        juce::String clip;
        // An added clip is looked up by the id 200 that the replies announce, the other tools by
        // clip 100. If it is not found the text stays empty, which is what a refused add and a
        // successful remove expect.
        for (const auto& k : after.clips)
            if (k.id == (which == "add" ? 200 : 100))
                clip = clipText (k);
        EXPECT_EQ (clip, c.clip) << c.arguments;
        // The song starts with four clips: a successful add makes five and a successful remove
        // three. Removing clip 999 is refused, so clip 100 is still found and the count stays at
        // four.
        EXPECT_EQ (after.clips.size(), which == "add" && clip.isNotEmpty() ? 5u : which == "remove" && clip.isEmpty() ? 3u : 4u)
            << c.arguments;
    }

    // Removing twice: the second time there is nothing to remove.
    SetUp();
    EXPECT_EQ (call (toolRemoveClip, R"({"clip_id": 102})"), R"({"removed": true})");
    EXPECT_EQ (call (toolRemoveClip, R"({"clip_id": 102})"), "error: No such clip");
    // Removing a clip must leave the pattern it played in the song, as other clips may use it.
    EXPECT_NE (song().findPattern (7), nullptr);
}

TEST_F (McpEditArrangement, TransportAppliesTempoPositionThenAction)
{
    struct Case
    {
        const char* arguments;
        const char* reply;
        double bpm;      // the song's tempo afterwards (120 before)
        double position; // the play position afterwards
    };
    // Tempo has two ranges: values outside 20 to 999 are refused, and accepted ones are then held
    // to 30 to 300, so 500 is stored as 300 and 20 as 30. The position is held to 0 to 100000
    // beats. The last two rows show the order: rewind after position 8 ends at 0, so the action
    // comes after the move, while stop stays at 8. An empty action counts as none.
    const std::vector<Case> cases = {
        { "{}", R"({"playing": false, "bpm": 120})", 120, 0 },
        { R"({"bpm": 500})", R"({"playing": false, "bpm": 300})", 300, 0 },
        { R"({"bpm": 20, "action": "play"})", R"({"playing": true, "bpm": 30})", 30, 0 },
        { R"({"bpm": 999})", R"({"playing": false, "bpm": 300})", 300, 0 },
        { R"({"bpm": 10, "position_beat": 16})", "error: bpm must be between 20 and 999", 120, 0 },
        { R"({"bpm": 1000})", "error: bpm must be between 20 and 999", 120, 0 },
        { R"({"bpm": "fast"})", "error: bpm must be between 20 and 999", 120, 0 },
        // Every argument is checked before the first takes effect.
        { R"({"position_beat": 16, "action": "jump"})", "error: Unknown action: jump", 120, 0 },
        { R"({"bpm": 90, "action": "Play"})", "error: Unknown action: Play", 120, 0 },
        { R"({"bpm": 177, "action": "pause"})", "error: Unknown action: pause", 120, 0 },
        { R"({"bpm": 177, "position_beat": "end"})", "error: position_beat must be a number", 120, 0 },
        { R"({"position_beat": -3, "action": ""})", R"({"playing": false, "bpm": 120})", 120, 0 },
        { R"({"position_beat": 1e300})", R"({"playing": false, "bpm": 120})", 120, 100000 },
        { R"({"position_beat": 8, "action": "rewind"})", R"({"playing": false, "bpm": 120})", 120, 0 },
        { R"({"position_beat": 8, "action": "stop"})", R"({"playing": false, "bpm": 120})", 120, 8 },
    };
    for (const auto& c : cases)
    {
        SetUp();
        // Each row expects a position counted from a stopped transport at beat 0, and the row with
        // play leaves it running.
        engine.stopAndRewind();
        EXPECT_EQ (call (toolTransport, c.arguments), c.reply) << c.arguments;
        // Exact comparison of doubles works here because the expected tempos and positions are
        // whole numbers.
        EXPECT_EQ (song().bpm, c.bpm) << c.arguments;
        EXPECT_EQ (engine.getPublishedPositionBeats(), c.position) << c.arguments;
    }

    SetUp();
    // The stop in the table began with a stopped transport; this one has playback to end.
    call (toolTransport, R"({"action": "play"})");
    EXPECT_EQ (call (toolTransport, R"({"action": "stop"})"), R"({"playing": false, "bpm": 120})");
}

TEST_F (McpEditArrangement, PlayPatternReportsWhatTheEngineDid)
{
    EXPECT_EQ (call (toolPlayPattern, "{}"), "error: Missing required argument: pattern_id");
    EXPECT_EQ (call (toolPlayPattern, R"({"pattern_id": 70})"), "error: No such pattern");
    // Neither a missing nor an unknown pattern may start the transport on its way to the error.
    EXPECT_FALSE (engine.isPlaying());

    EXPECT_EQ (call (toolPlayPattern, R"({"pattern_id": 7, "track": -5})"), "error: track must be an integer of 0 or more");
    EXPECT_FALSE (engine.isPlaying());
    EXPECT_EQ (call (toolPlayPattern, R"({"pattern_id": 7, "track": 0})"), R"({"playing": true})");
    EXPECT_EQ (engine.getPlayMode(), 2);
    EXPECT_EQ (call (toolPlayPattern, R"({"pattern_id": 8, "track": 1})"), R"({"playing": true})") << "frozen patterns play";

    // Without a track to play on the transport stays stopped, and the reply says so.
    engine.stopAndRewind();
    // The tracks are cleared after the transport has stopped, since the calls above left it
    // playing. Pattern 7 still exists, so the call is no error and the reply has to carry the
    // outcome.
    engine.mutateProject ([] (Project& p) { p.tracks.clear(); });
    EXPECT_EQ (call (toolPlayPattern, R"({"pattern_id": 7})"), R"({"playing": false})");
}

// Exports to real files in the scratch folder, using the same song without the clips of the frozen
// pattern 8.
class McpExport : public McpEditTest
{
protected:
    // The base SetUp must run first, as it provides the song that is then edited.
    void SetUp() override
    {
        McpEditTest::SetUp();
        // The frozen pattern's audio is a stand-in that was never written.
        engine.mutateProject ([] (Project& p) { std::erase_if (p.clips, [] (const Clip& c) { return c.patternId == 8; }); });
        // The dot in the folder name is deliberate: the extension test needs a folder that looks
        // as if it had an extension.
        scratch().getChildFile ("v1.2").createDirectory();
    }

    juce::String exportWith (const juce::String& arguments) { return call (toolExportMixdown, arguments); }
    // Builds an absolute path, as the tool demands. The name may include a subfolder and need not
    // exist yet.
    juce::String path (const char* name) const { return scratch().getChildFile (name).getFullPathName(); }
};

TEST_F (McpExport, SettingsAndPathAreCheckedInOrder)
{
    struct Case
    {
        // These are juce::String and not const char* because some rows are put together at run
        // time; a pointer into such a temporary would dangle once the table is built.
        juce::String arguments;
        juce::String reply;
    };
    // Gives the path member without braces, so that a row can wrap it in an object of its own.
    const auto in = [this] (const char* name) { return R"("path": ")" + path (name) + "\""; };
    // Several rows hold more than one mistake, and the reply names the first in checking order:
    // format, sample rate, bit depth, MP3 bitrate, OGG quality, then path. The format defaults to
    // WAV. Settings of another format are checked too, so a WAV export with mp3_bitrate 100 is
    // refused. A rate depends on the format: 32000 fails for WAV and OGG but passes for MP3, where
    // 96000 fails. Drive letters and backslash paths do not count as absolute.
    const std::vector<Case> cases = {
        { R"({"format": "flac", "sample_rate": 1, "path": "x"})", "error: format must be wav, ogg or mp3" },
        { R"({"format": "MP3", "sample_rate": 96000, "bit_depth": 1})", "error: Unsupported sample rate for MP3" },
        { R"({"sample_rate": 32000})", "error: Unsupported sample rate for WAV" },
        { R"({"format": "ogg", "sample_rate": 32000})", "error: Unsupported sample rate for OGG Vorbis" },
        { R"({"format": "mp3", "sample_rate": 32000, "bit_depth": 20, "mp3_bitrate": 100})", "error: bit_depth must be 16, 24 or 32" },
        { R"({"format": "wav", "mp3_bitrate": 100, "path": "x"})",
          "error: mp3_bitrate must be 0 (VBR) or one of 96, 128, 160, 192, 224, 256, 320" },
        { R"({"ogg_quality": 99})", "error: ogg_quality must be an integer from 0 to 10" },
        { R"({"ogg_quality": 9, "range": "song", "tail": false})", "error: Missing required argument: path" },
        { R"({"path": ""})", "error: Missing required argument: path" },
        { R"({"path": "mix.wav"})", "error: path must be absolute" },
        { R"({"path": "C:\\mix.wav"})", "error: path must be absolute" },
        { R"({"path": "\\\\server\\mix.wav"})", "error: path must be absolute" },
        { R"({"path": "/tmp/../mix.wav"})", "error: path must not contain . or .. segments or control characters" },
        { R"({"path": "/tmp/./mix.wav"})", "error: path must not contain . or .. segments or control characters" },
        { R"({"path": "/tmp/mix\u0001.wav"})", "error: path must not contain . or .. segments or control characters" },
        { R"({"path": "/tmp/mix\n.wav"})", "error: path must not contain . or .. segments or control characters" },
        { "{" + in ("none/mix.wav") + "}", "error: The folder does not exist: " + path ("none") },
        { "{" + in ("Edit.velmora/mix") + "}", "error: The folder does not exist: " + path ("Edit.velmora") },
    };
    for (const auto& c : cases)
        EXPECT_EQ (exportWith (c.arguments), c.reply) << c.arguments;
    // Looks through subfolders as well. One check after the loop is enough because no row is meant
    // to write.
    EXPECT_EQ (scratch().findChildFiles (juce::File::findFiles, true, "*.wav").size(), 0) << "nothing was written";
}

TEST_F (McpExport, TheFormatsExtensionReplacesOnlyTheFileNamesOwn)
{
    struct Case
    {
        const char* format;
        const char* given;
        const char* written;
    };
    // The last extension is replaced when it differs, so mix.final.wav becomes mix.final.mp3. One
    // that already matches stays as typed, even in capitals. The dot in v1.2 belongs to the
    // folder, and .mix is a whole name without an extension, so both get .wav added at the end.
    const std::vector<Case> cases = {
        { "ogg", "mix.flac", "mix.ogg" },   { "wav", "MIX.WAV", "MIX.WAV" },   { "wav", "v1.2/mix", "v1.2/mix.wav" },
        { "mp3", "v1.2/mix.final.wav", "v1.2/mix.final.mp3" }, { "wav", ".mix", ".mix.wav" },
    };
    // The rows share one scratch folder without a new SetUp, so the written names must all differ;
    // otherwise a file left by an earlier row could satisfy the existence check.
    for (const auto& c : cases)
    {
        const auto reply = args (exportWith (R"({"format": ")" + juce::String (c.format) + R"(", "tail": false, "path": ")"
                                             + path (c.given) + "\"}"));
        EXPECT_EQ (reply["file"].toString(), path (c.written)) << c.given;
        EXPECT_TRUE (juce::File (path (c.written)).existsAsFile()) << c.given;
    }
}

TEST_F (McpExport, OneRealFilePerFormat)
{
    // Clips end at beat 12: six seconds at 120 BPM, without a tail.
    const auto wav = args (exportWith (R"({"sample_rate": 48000, "bit_depth": 16, "tail": false, "path": ")" + path ("song") + "\"}"));
    // A refused export is not a JSON object, so the test stops here and prints the reply.
    ASSERT_TRUE (wav.isObject()) << toReplyText (wav);
    const juce::File wavFile (wav["file"].toString());
    EXPECT_EQ (wavFile.getFullPathName(), path ("song.wav"));
    EXPECT_NEAR ((double) wav["seconds"], 6.0, 0.01);
    // A peak above 0.01 shows that the song was really heard and not rendered as silence; 1.0 is
    // the most the reply may state.
    EXPECT_GT ((double) wav["peak"], 0.01);
    EXPECT_LE ((double) wav["peak"], 1.0);
    EXPECT_EQ ((juce::int64) wav["bytes"], wavFile.getSize());
    juce::ChildProcess soxi;
    // Needs soxi on the machine. Stopping here tells a program that did not start apart from a
    // file with the wrong format.
    ASSERT_TRUE (soxi.start (juce::StringArray { "soxi", wavFile.getFullPathName() }, juce::ChildProcess::wantStdOut));
    const auto info = soxi.readAllProcessOutput();
    // The spaces before the colon are part of soxi's column layout and must match exactly.
    EXPECT_TRUE (info.contains ("Sample Rate    : 48000")) << info;
    EXPECT_TRUE (info.contains ("Precision      : 16-bit")) << info;
    EXPECT_TRUE (info.contains ("Channels       : 2")) << info;

    // Neither sample_rate nor tail is given, so this also covers the defaults: 44100 Hz, and a
    // tail that makes the file longer than the six seconds of clips.
    const auto ogg = args (exportWith (R"({"format": "ogg", "ogg_quality": 3, "path": ")" + path ("song.ogg") + "\"}"));
    ASSERT_TRUE (ogg.isObject()) << toReplyText (ogg);
    EXPECT_GT ((double) ogg["seconds"], 6.0) << "the tail rings on by default";
    const auto oggInfo = run ("ogginfo", juce::File (ogg["file"].toString()));
    EXPECT_TRUE (oggInfo.contains ("Rate: 44100")) << oggInfo;
    EXPECT_TRUE (oggInfo.contains ("Channels: 2")) << oggInfo;

    // Uses 32000 Hz, a rate that MP3 takes and the other two formats refuse. The bitrate is given
    // in kbit/s, while ffprobe reports bits per second, hence 128000 below.
    const auto mp3 = args (exportWith (R"({"format": "mp3", "sample_rate": 32000, "mp3_bitrate": 128, "tail": false, "path": ")"
                                       + path ("song.mp3") + "\"}"));
    ASSERT_TRUE (mp3.isObject()) << toReplyText (mp3);
    juce::ChildProcess ffprobe;
    // The output options leave plain key=value lines without section headers, which the checks
    // below search for.
    ASSERT_TRUE (ffprobe.start (juce::StringArray { "ffprobe", "-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels,bit_rate",
                                                    "-of", "default=noprint_wrappers=1", mp3["file"].toString() },
                                juce::ChildProcess::wantStdOut));
    const auto probe = ffprobe.readAllProcessOutput();
    EXPECT_TRUE (probe.contains ("codec_name=mp3")) << probe;
    EXPECT_TRUE (probe.contains ("sample_rate=32000")) << probe;
    EXPECT_TRUE (probe.contains ("channels=2")) << probe;
    EXPECT_TRUE (probe.contains ("bit_rate=128000")) << probe;
}

TEST_F (McpExport, TheRenderedRangeAndTheEnginesOwnFailures)
{
    // A loop region that ends before it starts renders the whole song.
    engine.mutateProject ([] (Project& p) {
        p.loopEnabled = true;
        p.loopStartBeat = 8.0;
        p.loopEndBeat = 4.0;
    });
    EXPECT_NEAR ((double) args (exportWith (R"({"range": "loop", "tail": false, "path": ")" + path ("a.wav") + "\"}"))["seconds"], 6.0, 0.01);
    // With the end moved behind the start, the loop runs from beat 8 to 10: two beats at 120 BPM
    // last one second, against six for the whole song.
    engine.mutateProject ([] (Project& p) { p.loopEndBeat = 10.0; });
    EXPECT_NEAR ((double) args (exportWith (R"({"range": "loop", "tail": false, "path": ")" + path ("b.wav") + "\"}"))["seconds"], 1.0, 0.01);

    engine.mutateProject ([] (Project& p) { p.clips.clear(); });
    // This refusal comes from the engine after the settings and the path have passed, and the tool
    // hands its text on behind the usual prefix.
    EXPECT_EQ (exportWith (R"({"path": ")" + path ("c.wav") + "\"}"), "error: The arrangement is empty: there is nothing to export.");
    // A failed export must not leave an empty or partial file at the target path.
    EXPECT_FALSE (juce::File (path ("c.wav")).exists());
}
} // namespace velmora::mcp::test
