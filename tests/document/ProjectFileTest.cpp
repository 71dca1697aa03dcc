/*
 * Checks how songs become JSON text and files through ProjectSerializer, and how text and files
 * become songs again. Most tests feed a short JSON literal to load or loadTrack, which expect the
 * read to succeed, and compare the resulting Project with literal values. Tests of refusals call
 * projectFromJson, saveToFile or loadFromFile directly, so that they can look at the error and at
 * what was left untouched. makeFullProject is the common sample for round trips, failed loads and
 * damaged text. The disk tests work in a scratch folder that their fixture creates before the test
 * body runs.
 */
#include "document/JsonText.h"
#include "document/ProjectSerializer.h"
#include "support/TestSupport.h"

#include <limits>

#include <sys/stat.h>

using namespace velmora;

namespace
{
// A failed parse is recorded with EXPECT because GoogleTest's ASSERT macros return void and so
// cannot stand in a function that returns a value. The caller then goes on with whatever value
// holds.
juce::var parseJson (const juce::String& text)
{
    juce::var value;
    juce::String error;
    EXPECT_TRUE (json::parse (text, value, error)) << error;
    return value;
}

// Reads text that must be accepted. On failure the test goes on with the song as it stands, and
// the message shows the reader's reason and then the document itself.
Project load (const juce::String& text)
{
    Project p;
    juce::String error;
    EXPECT_TRUE (ProjectSerializer::projectFromJson (text, p, &error)) << error << "\n" << text;
    return p;
}

// Wraps one track object into a song, so "{}" becomes {"tracks": [{}]}. Two objects joined by a
// comma would give two tracks.
Project loadTrack (const juce::String& trackObject)
{
    return load (R"({"tracks": [)" + trackObject + "]}");
}

// A song that sets every stored field away from its default.
Project makeFullProject()
{
    // Values here must also be ones the reader leaves as they are. Anything it would clamp, sort
    // or renumber would make the song differ after a round trip.
    Project p;
    // The quotes need escaping in JSON, and the two bytes after them are one non-ASCII character
    // in UTF-8. The space that follows also ends the second hex escape.
    p.name = "Full \"quoted\" \xc3\xa9 song";
    p.bpm = 133.25;
    // Tempo points stand in beat order because the reader sorts them; in another order the loaded
    // lane would not compare equal.
    p.tempoLane = { { 0.0, 120.0 }, { 16.5, 140.75 } };
    p.beatsPerBlock = 4;
    p.loopStartBeat = 4.0;
    p.loopEndBeat = 20.5;
    p.loopEnabled = false;
    // This has no exact binary form, so it shows whether a float keeps its exact value when
    // written as decimal text and read again.
    p.masterGainDb = -3.3f;
    p.masterEq.enabled = false;
    // All three numbers lie inside the reader's limits: 20 to 20000 for the frequency, -18 to 18
    // for the gain and 0.25 to 12 for q.
    p.masterEq.bands[2] = { 2, false, 1234.5f, -4.4f, 0.33f };
    p.masterInserts.push_back ({ 500, "velmora.fx.comp", "Comp", true, 0.4f, 1, 1.0f, "QUJD" });
    p.globalFx[3] = { 501, "velmora.fx.delay", "Delay", true, 1.0f, -1, 1.7f, "REVG" };

    Instrument sampler;
    sampler.name = "Kit";
    sampler.kind = InstrumentKind::Sampler;
    // A sampler does not need a synth preset, but the field is stored whatever the kind, so it is
    // set here too.
    sampler.synthPreset = 2;
    sampler.sampleSlot = 3;
    // An absolute path outside the scratch folder is written unchanged, so saving this song to
    // disk gives the same path text wherever the song file stands.
    sampler.sampleFilePath = "/elsewhere/one.wav";
    sampler.sampleLoopMode = 2;
    sampler.sampleLoopStart = 10;
    sampler.sampleLoopEnd = 900;
    sampler.sampleRootNote = 50;
    sampler.sampleOneShot = false;
    sampler.sampleFineCents = -12.5f;
    sampler.samplerPadLayout = 3;
    sampler.samplerBaseNote = 40;
    sampler.arpGate.arpOn = true;
    sampler.arpGate.rate = 4;
    sampler.arpGate.mode = 3;
    sampler.arpGate.octaves = 2;
    sampler.arpGate.legato = false;
    sampler.arpGate.length = 0.5f;
    sampler.arpGate.gateOn = true;
    sampler.arpGate.gateSteps = 7;
    sampler.arpGate.gate[5] = 0.25f;

    SamplerPad pad;
    pad.padIndex = 9;
    pad.name = "Snare";
    pad.sampleFilePath = "/elsewhere/snare.wav";
    pad.cleared = true;
    pad.loopMode = 1;
    pad.loopStart = 5;
    pad.loopEnd = 50;
    pad.rootNote = 62;
    pad.isOneShot = false;
    pad.params.colorIndex = 3;
    pad.params.reverse = true;
    pad.params.startNorm = 0.1f;
    pad.params.highCutHz = 8000.0f;
    pad.params.stereoWidth = 1.5f;
    pad.params.lfo2.shape = 2;
    pad.params.lfo2.toPan = 0.5f;
    pad.velInterp = true;
    PadVelocityZone zone;
    zone.velLo = 20;
    zone.velHi = 90;
    zone.params.gainDb = -6.0f;
    zone.params.lfo1.rateHz = 2.5f;
    pad.velZones.push_back (zone);
    pad.layers.push_back ({ "Soft", "/elsewhere/soft.wav", 1, 60, -3.0f, 0.5f });
    pad.mainVelLo = 61;
    pad.mainVelHi = 120;
    pad.rrMode = 1;
    sampler.samplerPads.push_back (pad);
    p.instruments.push_back (sampler);

    Instrument sf;
    sf.name = "Strings";
    sf.kind = InstrumentKind::SoundFont;
    sf.sf2FilePath = "/elsewhere/strings.sf2";
    // Filled by position, as are the zone overrides below. A field inserted in the middle of
    // either struct would shift the values after it to other fields.
    sf.sf2Modifiers = { -2.0f, 0.5f, 3, 12.0f, 0.5f, 5000.0f, 0.3f, true, 0.01f, 0.5f, 0.7f, 0.3f, 2, 16 };
    sf.sf2ZoneOverrides.push_back ({ 1, 2, 3, 40, 80, 10, 100, 60, 1, 100, 2000, 1.5f, -0.5f, -3.0f, 3000.0f,
                                     2.0f, 0.01f, 0.5f, 0.6f, 0.4f, true });
    sf.midiChannel = 7;
    sf.bankIndex = 2;
    sf.programIndex = 5;
    sf.bankName = "Bank";
    sf.presetName = "Preset";
    sf.pluginId = "vst3:abc";
    sf.pluginName = "Plug";
    sf.pluginStateBase64 = "U1RBVEU=";
    p.instruments.push_back (sf);

    Track t;
    t.id = 150;
    t.name = "Bass";
    t.colorIndex = 5;
    t.trackType = TrackType::MidiTrack;
    // This is the id of the audio track added further down, not its position in the list.
    // midiInstrument below is the opposite: an index, here the second instrument.
    t.outputTargetId = 151;
    t.gainDb = -2.5f;
    t.pan = 0.3f;
    t.muted = true;
    t.solo = true;
    t.audioInputChannel = 2;
    t.audioInputStereo = true;
    // Sends are in slot order, because the reader returns them sorted by slot.
    t.sends = { { 1, 0.5f, true }, { 4, 0.25f, false } };
    t.midiInstrument = 1;
    t.midiDeviceId = "dev-1";
    t.midiDeviceName = "Keys";
    t.midiChannel = 9;
    t.eq.bands[1].gainDb = 3.0f;
    t.inserts.push_back ({ 502, "velmora.fx.eq", "EQ", false, 0.75f, 0, 1.0f, "" });
    AutomationLane lane;
    lane.id = 503;
    lane.targetKind = 1;
    lane.slotOrInstIdx = 2;
    lane.paramIdx = 7;
    lane.paramName = "Cutoff";
    lane.stepCount = 4;
    // Blend mode 2 survives on this lane, which is not discrete. The discrete lane in the
    // automation test comes back with blend mode 0.
    lane.isDiscrete = false;
    lane.blendMode = 2;
    lane.expanded = true;
    lane.muted = true;
    lane.points = { { 0.0, 0.25f, 0.1f }, { 8.5, 0.75f, -0.5f } };
    t.automationLanes.push_back (lane);
    p.tracks.push_back (t);

    Track audio;
    audio.id = 151;
    audio.name = "Audio";
    audio.trackType = TrackType::AudioTrack;
    // The flag has to agree with the track type, since the reader sets it from the type when the
    // file gives both.
    audio.isAudio = true;
    p.tracks.push_back (audio);

    Pattern pattern;
    pattern.id = 160;
    pattern.name = "Verse";
    pattern.colorIndex = 6;
    // The shape must be set before the cells: 4 beats of 4 steps give 16 rows, with 3 note columns
    // and 2 effect columns. The cells filled below reach row 9, note column 2 and effect column 1.
    pattern.reshape (4, 4, 3, 2);
    pattern.fxDefs[1] = { 2, true };
    pattern.rows[0].notes[0] = { 60, 1, 100, 64, 0 };
    pattern.rows[5].notes[2] = { NoteCell::kNoteOff, -1, -1, -1, 0 };
    // Only the delay is set, the rest of the cell keeps its defaults. A writer that skipped cells
    // without a note would lose it.
    pattern.rows[7].notes[1].delay = 200;
    pattern.rows[9].fx[1] = { '3', 0x80 };
    // The reader takes a pattern as frozen from its pass length, so this flag survives only
    // together with the positive freezePassSamples below.
    pattern.frozen = true;
    pattern.freezeFile = "/elsewhere/freeze.wav";
    pattern.freezeBpm = 133.25;
    pattern.freezeSampleRate = 48000.0;
    pattern.freezePassSamples = 123456;
    pattern.freezeTotalSamples = 234567;
    pattern.freezeTrackId = 150;
    p.patterns.push_back (pattern);

    // The clip refers to its pattern by id, 160, while its track is given by position in the track
    // list.
    p.clips.push_back ({ 170, 0, 160, 4.0, 12.0, "Verse" });
    AudioClip clip;
    clip.id = 171;
    clip.trackIndex = 1;
    clip.label = "Take";
    clip.filePath = "/elsewhere/take.wav";
    clip.sourceSampleRate = 48000.0;
    // 2 to the power of 40 does not fit in 32 bits, so a length that passed through an int on the
    // way would come back changed.
    clip.sourceTotalSamples = (int64_t) 1 << 40;
    clip.sourceStartSample = 100;
    clip.sourceEndSample = 90000;
    clip.sourceBPM = 97.5;
    clip.syncToProjectBPM = true;
    clip.stretchMode = 2;
    clip.startBeat = 8.0;
    clip.lengthBeats = 16.0;
    clip.loopEnabled = true;
    clip.gainDb = -1.25f;
    clip.fadeInBeats = 0.5;
    clip.fadeOutBeats = 1.5;
    p.audioClips.push_back (clip);

    // Nine scenes are one more than the eight a loaded song has at least, so the ninth must come
    // from the text. The tracks are already in place, and a scene's slots are counted by track,
    // hence the two entries below.
    p.ensureLiveScenes (9);
    p.liveSceneNames[0] = "Intro";
    p.liveSceneSlots[0] = { 160, -1 };
    // The counter stands above 503, the highest id used here. A lower one would be raised on
    // loading and the round trip would no longer match.
    p.nextIdCounter = 600;
    return p;
}
} // namespace

TEST (ProjectFile, EveryFieldSurvivesARoundTripAndTheTextIsStable)
{
    const auto original = makeFullProject();
    const auto text = ProjectSerializer::projectToJson (original);

    // Strictness is checked by a separate helper, so the text is not judged only by the reader
    // that belongs to the same program.
    juce::String reason;
    EXPECT_TRUE (test::isStrictJson (text, &reason)) << reason;
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto back = load (text);
    auto expected = original;
    // The path of a song comes from loadFromFile and is not part of the text, so a song read from
    // text has none.
    expected.filePath = {};
    EXPECT_TRUE (back == expected);
    // The comparison of whole songs says only that something differs. These repeat it part by
    // part, so that a failure points at the part.
    EXPECT_EQ (back.instruments, expected.instruments);
    EXPECT_EQ (back.tracks, expected.tracks);
    EXPECT_EQ (back.patterns, expected.patterns);
    EXPECT_EQ (back.audioClips, expected.audioClips);
    EXPECT_EQ (back.globalFx, expected.globalFx);
    // Writing the loaded song must give the same characters, which also fixes the number format
    // and the order of list entries, not just the values.
    EXPECT_EQ (ProjectSerializer::projectToJson (back), text);
}

TEST (ProjectFile, LayoutIsOneLineInTheFixedKeyOrder)
{
    Project p;
    // A set identifier makes the start of the text predictable.
    p.projectUuid = "abc";
    const auto text = ProjectSerializer::projectToJson (p);
    // Doubles with a whole value keep a decimal, as in 128.0, while integers such as 8 are written
    // without one.
    EXPECT_TRUE (text.startsWith (R"({"format": "velmora-project-v2", "name": "Untitled Velmora", "projectUuid": "abc", "bpm": 128.0, "beatsPerBlock": 8, )")) << text;
    EXPECT_TRUE (text.endsWith (R"("clips": [], "audioClips": [], "liveScenes": []})")) << text;
    // An empty tempo lane is left out altogether, unlike the other empty lists, which are written
    // as []. That is why the key is also missing from the expected list below.
    EXPECT_FALSE (text.contains ("tempoLane"));
    EXPECT_TRUE (text.contains (R"("globalFx": [], "nextIdCounter": 100, )"));

    const auto doc = parseJson (text);
    const juce::StringArray expectedKeys { "format", "name", "projectUuid", "bpm", "beatsPerBlock", "loopStartBeat",
                                           "loopEndBeat", "loopEnabled", "masterGainDb", "masterEq", "masterInserts",
                                           "globalFx", "nextIdCounter", "instruments", "tracks", "patterns", "clips",
                                           "audioClips", "liveScenes" };
    juce::StringArray keys;
    // JUCE keeps the properties of an object in the order they were added, so this walk sees the
    // keys in document order.
    for (const auto& prop : doc.getDynamicObject()->getProperties())
        keys.add (prop.name.toString());
    EXPECT_EQ (keys, expectedKeys);

    p.tempoLane = { { 0.0, 120.0 }, { 4.0, 90.0 } };
    EXPECT_TRUE (ProjectSerializer::projectToJson (p).contains (R"("bpm": 128.0, "tempoLane": [{"beat": 0.0, "bpm": 120.0}, {"beat": 4.0, "bpm": 90.0}], "beatsPerBlock")"));

    // A float written widened reads back as the same float.
    const auto eq = parseJson (ProjectSerializer::projectToJson (p))["masterEq"]["bands"][0]["q"];
    EXPECT_EQ ((float) (double) eq, 0.707f);
}

TEST (ProjectFile, AnEmptyObjectLoadsAsABlankSongWithAFallbackInstrument)
{
    // No key is required. What is missing gets a default, and a song with neither instruments nor
    // tracks is given one synth to play.
    const auto p = load ("{}");
    EXPECT_EQ (p.name, "Untitled Velmora");
    ASSERT_EQ (p.instruments.size(), 1u);
    EXPECT_EQ (p.instruments[0].name, "Poly Saw");
    EXPECT_EQ (p.instruments[0].kind, InstrumentKind::Synth);
    EXPECT_EQ (p.instruments[0].synthPreset, 1);
    EXPECT_TRUE (p.tracks.empty() && p.patterns.empty());
    ASSERT_EQ (p.liveSceneNames.size(), 8u);
    EXPECT_EQ (p.liveSceneNames[7], "Scene 8");
    // A scene has one slot per track, so without tracks the eight scenes have none.
    EXPECT_TRUE (p.liveSceneSlots[0].empty());
    // The document names no identifier, so only the length of the one the song ends up with can be
    // known.
    EXPECT_EQ (p.projectUuid.length(), 32);
}

TEST (ProjectFile, TextThatIsNotAnObjectFailsAndLeavesTheSongAlone)
{
    // The brackets are balanced, so this is well-formed apart from its depth, and its outermost
    // value is an array like the first case.
    const auto deep = juce::String::repeatedString ("[", 100) + juce::String::repeatedString ("]", 100);
    for (const auto& text : juce::StringArray { "[1, 2]", "42", "not json", "{\"name\": ", "", deep })
    {
        // Starting from a full song makes a partial overwrite visible; an empty one could look
        // unchanged after some fields had been reset.
        auto p = makeFullProject();
        const auto before = p;
        juce::String error;
        EXPECT_FALSE (ProjectSerializer::projectFromJson (text, p, &error)) << text;
        EXPECT_FALSE (error.isEmpty());
        EXPECT_TRUE (p == before);
    }
    // The format name is not a condition for loading: a document with a foreign one is read like
    // any other.
    EXPECT_EQ (load (R"({"format": "something-else", "name": "X"})").name, "X");
}

TEST (ProjectFile, ANulInANameIsReplacedNotCut)
{
    // Names end at a NUL in memory; cutting there would drop the rest unseen.
    const auto p = load (R"({"name": "Song\u0000Two", "tracks": [{"name": "Bass\u0000Line"}], "patterns": [{"name": "\u0000A"}]})");
    const auto replaced = [] (const char* before, const char* after)
    {
        // The replacement is U+FFFD. In the JSON above, the raw string leaves the six characters
        // of the escape as they are, so it is the reader that meets the NUL.
        return juce::String (before) + juce::String::charToString (0xFFFD) + after;
    };
    EXPECT_EQ (p.name, replaced ("Song", "Two"));
    ASSERT_EQ (p.tracks.size(), 1u);
    EXPECT_EQ (p.tracks[0].name, replaced ("Bass", "Line"));
    ASSERT_EQ (p.patterns.size(), 1u);
    // With the NUL in front, cutting would have left an empty name.
    EXPECT_EQ (p.patterns[0].name, replaced ("", "A"));
}

TEST (ProjectFile, TemposAreClamped)
{
    // The entry without a tempo reads as 0 and is raised to 30, the 500 is lowered to 300, and the
    // bare 7 is not an object and is dropped. The two that remain come back sorted by beat, so 2
    // stands before 8.
    const auto p = load (R"({"bpm": 500, "tempoLane": [{"beat": 8, "bpm": 500}, {"beat": 2}, 7]})");
    EXPECT_EQ (p.bpm, 300.0);
    ASSERT_EQ (p.tempoLane.size(), 2u);
    EXPECT_EQ (p.tempoLane[0], (TempoPoint { 2.0, 30.0 }));
    EXPECT_EQ (p.tempoLane[1], (TempoPoint { 8.0, 300.0 }));
    EXPECT_EQ (load (R"({"bpm": 1})").bpm, 30.0);
    // 1e999 is beyond a double and still ends at the upper limit, while text in place of a number
    // counts as 0 and ends at the lower one.
    EXPECT_EQ (load (R"({"bpm": 1e999})").bpm, 300.0);
    EXPECT_EQ (load (R"({"bpm": "fast"})").bpm, 30.0);
}

TEST (ProjectFile, GlobalEffectSlots)
{
    const auto p = load (R"({"nextIdCounter": 300, "globalFx": [
        {"slot": 16, "pluginId": "a"}, {"pluginId": "b"}, {"slot": -1, "pluginId": "c"},
        {"slot": 2, "pluginId": "d", "level": 5}, {"slot": 4, "id": 0, "pluginId": "e", "level": -1},
        {"slot": 5, "id": 77, "pluginId": ""}, {"slot": 2, "id": 9, "pluginId": "f"}]})");
    // Two entries claim slot 2 and the later one wins, with its own id 9 and the default level of
    // 1. Entries with slot 16, slot -1 or no slot are dropped, because the slots run from 0 to 15.
    EXPECT_EQ (p.globalFx[2].pluginId, "f");
    EXPECT_EQ (p.globalFx[2].id, 9);
    EXPECT_EQ (p.globalFx[2].level, 1.0f);
    // An id of 0 counts as missing. Entry "d" had already drawn 300 from the counter before "f"
    // replaced it, so "e" gets 301 and the counter ends at 302.
    EXPECT_EQ (p.globalFx[4].id, 301);
    EXPECT_EQ (p.globalFx[4].level, 0.0f);
    // An entry without a plug-in id leaves its slot empty, even though it carries an id of its
    // own.
    EXPECT_TRUE (p.globalFx[5].isEmpty());
    EXPECT_EQ (p.nextIdCounter, 302);
    int used = 0;
    for (const auto& slot : p.globalFx)
        used += slot.isEmpty() ? 0 : 1;
    EXPECT_EQ (used, 2);
}

TEST (ProjectFile, TrackTypesChannelsAndSends)
{
    // The first two cases show that a given trackType decides over isAudio, and that isAudio
    // chooses type 1 when no type is given. The others show the limits: types end at 0 and 5, MIDI
    // channels at 1 and 16.
    struct Case { const char* track; int trackType; bool isAudio; int midiChannel; };
    for (const auto& c : { Case { R"({"trackType": 1, "isAudio": false})", 1, true, 1 },
                           Case { R"({"isAudio": true})", 1, true, 1 },
                           Case { R"({"trackType": 9, "midiChannel": 0})", 5, false, 1 },
                           Case { R"({"trackType": -2, "midiChannel": 40})", 0, false, 16 } })
    {
        const auto p = loadTrack (c.track);
        ASSERT_EQ (p.tracks.size(), 1u);
        EXPECT_EQ (p.tracks[0].trackType, c.trackType) << c.track;
        EXPECT_EQ (p.tracks[0].isAudio, c.isAudio) << c.track;
        EXPECT_EQ (p.tracks[0].midiChannel, c.midiChannel) << c.track;
    }

    // Taken as a copy, because the song returned by loadTrack is gone at the end of this statement
    // and a reference into it would dangle.
    const auto missing = loadTrack ("{}").tracks[0];
    // A track without an id keeps 0; it does not draw one from the counter as effects do.
    EXPECT_EQ (missing.id, 0);
    EXPECT_EQ (missing.name, "");
    EXPECT_EQ (missing.audioInputChannel, -1);
    EXPECT_EQ (missing.outputTargetId, -1);

    // Slot 20 does not exist and is dropped. Slot 9 comes twice and the later entry counts, so its
    // level is 0.25. The result is ordered by slot, not by position in the file.
    const auto sends = loadTrack (R"({"sends": [{"slot": 9, "level": 2}, {"slot": 3, "level": 0.5, "bypassed": true},
                                                 {"slot": 20, "level": 1}, {"slot": 9, "level": 0.25}]})").tracks[0].sends;
    EXPECT_EQ (sends, (std::vector<TrackSend> { { 3, 0.5f, true }, { 9, 0.25f, false } }));
}

TEST (ProjectFile, OldFixedSendsBringTheOldGlobalEffects)
{
    auto p = loadTrack (R"({"sendReverb": 0.5, "sendDelay": 0.001})");
    // The reverb amount becomes a send to slot 0. A delay amount of 0.001 is too small to become a
    // send at all.
    EXPECT_EQ (p.tracks[0].sends, (std::vector<TrackSend> { { 0, 0.5f, false } }));
    EXPECT_EQ (p.globalFx[0].pluginId, "velmora.fx.shimmer");
    EXPECT_EQ (p.globalFx[0].pluginName, "Velmora Shimmer Reverb");
    EXPECT_EQ (p.globalFx[0].id, 100);
    // The delay effect is still placed in slot 1 and draws an id: 100 for the first effect, 101
    // for this one, which leaves the counter at 102.
    EXPECT_EQ (p.globalFx[1].pluginId, "velmora.fx.delay");
    EXPECT_EQ (p.nextIdCounter, 102);

    // An effect the file itself puts in slot 0 is not replaced by the old default, and the delay
    // amount of 2 is limited to 1.
    p = load (R"({"globalFx": [{"slot": 0, "id": 5, "pluginId": "mine"}], "tracks": [{"sendDelay": 2}]})");
    EXPECT_EQ (p.globalFx[0].pluginId, "mine");
    EXPECT_EQ (p.tracks[0].sends, (std::vector<TrackSend> { { 1, 1.0f, false } }));

    // A track that has a sends array never reads the old keys.
    p = loadTrack (R"({"sends": [], "sendReverb": 0.5})");
    EXPECT_TRUE (p.tracks[0].sends.empty());
    EXPECT_TRUE (p.globalFx[0].isEmpty());
}

TEST (ProjectFile, AutomationLanesAreMigratedSanitisedAndSorted)
{
    const auto p = loadTrack (R"({"automationLanes": [
        {"targetKind": 0, "paramIdx": 3, "blendMode": 1},
        {"targetKind": 9, "isDiscrete": true, "blendMode": 2, "points": [{"b": 4, "v": 1}, 3, {"b": 1, "c": 0.5}]}]})");
    const auto& lanes = p.tracks[0].automationLanes;
    ASSERT_EQ (lanes.size(), 2u);
    // Parameter 3 of a lane of kind 0 moves to 17 on loading. The effect from the old layout is
    // brought in for it as well, although this track has no send amounts.
    EXPECT_EQ (lanes[0].paramIdx, 17);
    EXPECT_EQ (lanes[0].blendMode, 1);
    EXPECT_EQ (p.globalFx[0].pluginId, "velmora.fx.shimmer");
    // Kind 9 is limited to 3, and the blend mode of 2 on this discrete lane falls back to 0.
    EXPECT_EQ (lanes[1].targetKind, 3);
    EXPECT_EQ (lanes[1].blendMode, 0);
    // The bare 3 is dropped, missing values read as 0, and the point at beat 1 moves in front of
    // the one at beat 4.
    EXPECT_EQ (lanes[1].points, (std::vector<AutomationPoint> { { 1.0, 0.0f, 0.5f }, { 4.0, 1.0f, 0.0f } }));
}

TEST (ProjectFile, InstrumentsAreNamedAndMigrated)
{
    // The bare 5 becomes a default instrument instead of being dropped. Tracks and notes refer to
    // instruments by index, so a gap closed here would shift the references to all later ones.
    auto p = load (R"({"instruments": [5, {"name": "", "kind": 4}, {"name": "", "kind": 2, "pluginName": "Dexed"}, {"name": "", "kind": 9}]})");
    ASSERT_EQ (p.instruments.size(), 4u);
    EXPECT_EQ (p.instruments[0].name, "Instrument");
    EXPECT_EQ (p.instruments[0].kind, InstrumentKind::Synth);
    EXPECT_EQ (p.instruments[1].name, "SoundFont");
    // An empty name is filled from the plug-in name if there is one, otherwise from the kind.
    EXPECT_EQ (p.instruments[2].name, "Dexed");
    EXPECT_EQ (p.instruments[3].name, "Sampler");

    // Without an instrument list, the instruments held by the tracks are collected in track order.
    // Each takes its track's name, or "Instrument" if that is empty too. "Plain" holds no
    // instrument and adds none.
    p = load (R"({"tracks": [{"name": "Lead", "midiInstrument": 4, "instrument": {"kind": 1, "synthPreset": 2}},
                             {"name": "", "instrument": {"kind": 0}}, {"name": "Plain"}]})");
    ASSERT_EQ (p.instruments.size(), 2u);
    EXPECT_EQ (p.instruments[0].name, "Lead");
    EXPECT_EQ (p.instruments[0].synthPreset, 2);
    EXPECT_EQ (p.instruments[1].name, "Instrument");
    // The index 4 is kept although the list has two entries. Only a reference to an instrument
    // that was cut for space is reset, as a later test shows.
    EXPECT_EQ (p.tracks[0].midiInstrument, 4);

    // With a pool, the old per-track instruments are ignored.
    p = load (R"({"instruments": [{"name": "A"}], "tracks": [{"instrument": {"name": "B"}}]})");
    EXPECT_EQ (p.instruments.size(), 1u);
}

TEST (ProjectFile, FreezeAndClips)
{
    auto p = load (R"({"patterns": [{"beats": 1, "freeze": {"file": "f.wav", "passSamples": 0, "bpm": 999, "sampleRate": "x"}},
                                    {"beats": 1, "freeze": {"file": "g.wav", "passSamples": 10}}, 3, {"beats": 2}]})");
    ASSERT_EQ (p.patterns.size(), 3u);
    // Whether a pattern is frozen follows from the pass length: 0 samples means no, while the 10
    // of the second pattern means yes. The file name is kept in both cases.
    EXPECT_FALSE (p.patterns[0].frozen);
    EXPECT_EQ (p.patterns[0].freezeFile, "f.wav");
    // Out of range values go to the nearest limit: 999 becomes 300, and a sample rate that is text
    // counts as 0 and becomes 8000.
    EXPECT_EQ (p.patterns[0].freezeBpm, 300.0);
    EXPECT_EQ (p.patterns[0].freezeSampleRate, 8000.0);
    EXPECT_TRUE (p.patterns[1].frozen);
    // A freeze record without a track id reads as track 0. A pattern without any freeze record
    // keeps -1 and the default rate, as the next two lines show.
    EXPECT_EQ (p.patterns[1].freezeTrackId, 0);
    EXPECT_EQ (p.patterns[2].freezeTrackId, -1);
    EXPECT_EQ (p.patterns[2].freezeSampleRate, 44100.0);

    p = load (R"({"clips": [{}], "audioClips": [{"sourceSampleRate": 0, "sourceBPM": -5, "sourceTotalSamples": 1234.9, "stretchMode": 7}]})");
    EXPECT_EQ (p.clips[0], (Clip { 0, 0, 0, 0.0, 0.0, "" }));
    // Rates and tempos that are zero or negative are replaced by the defaults of 44100 and 120,
    // not by a lower limit. The fraction of 1234.9 is cut off, not rounded.
    EXPECT_EQ (p.audioClips[0].sourceSampleRate, 44100.0);
    EXPECT_EQ (p.audioClips[0].sourceBPM, 120.0);
    EXPECT_EQ (p.audioClips[0].sourceTotalSamples, 1234);
    EXPECT_EQ (p.audioClips[0].stretchMode, 2);
}

TEST (ProjectFile, LiveScenesFollowTheTrackCount)
{
    const auto p = load (R"({"tracks": [{}, {}], "liveScenes": [{"name": "A", "slots": [5, 6, 7]}, {"slots": [9]}, "x"]})");
    ASSERT_EQ (p.liveSceneNames.size(), 8u);
    // A scene object without a name gets an empty one. The "x" is no object, so the third scene is
    // one of those added to reach eight and gets the numbered default.
    EXPECT_EQ (p.liveSceneNames[0], "A");
    EXPECT_EQ (p.liveSceneNames[1], "");
    EXPECT_EQ (p.liveSceneNames[2], "Scene 3");
    // With two tracks a scene holds two slots: the third of three is cut, and a single one is
    // filled up with -1.
    EXPECT_EQ (p.liveSceneSlots[0], (std::vector<int> { 5, 6 }));
    EXPECT_EQ (p.liveSceneSlots[1], (std::vector<int> { 9, -1 }));
    EXPECT_EQ (p.liveSceneSlots[7], (std::vector<int> { -1, -1 }));
}

TEST (ProjectFile, HostileNumbersAndCountsStayWithinTheTables)
{
    juce::String tracks, instruments;
    for (int i = 0; i < 40; ++i)
        tracks << (i > 0 ? ", " : "") << "{\"id\": " << i << "}";
    for (int i = 0; i < 300; ++i)
        instruments << (i > 0 ? ", " : "") << "{}";
    const auto p = load ("{\"tracks\": [" + tracks + "], \"instruments\": [" + instruments + "]}");
    EXPECT_EQ (p.tracks.size(), 32u);
    // The first 32 tracks are the ones kept, so the last id is 31.
    EXPECT_EQ (p.tracks.back().id, 31);
    EXPECT_EQ (p.instruments.size(), 256u);

    const auto odd = load (R"({"nextIdCounter": 1e300, "masterGainDb": -1e999, "loopEndBeat": 99999999999999999999999,
                               "tracks": [{"id": -1e300, "gainDb": 1e300, "midiChannel": 1e20}]})");
    // Numbers too large for an int stop at the nearest end of its range; a plain conversion would
    // be undefined behaviour in C++.
    EXPECT_EQ (odd.nextIdCounter, std::numeric_limits<int>::max());
    EXPECT_TRUE (std::isfinite (odd.masterGainDb));
    EXPECT_TRUE (std::isfinite (odd.loopEndBeat));
    EXPECT_EQ (odd.tracks[0].id, std::numeric_limits<int>::min());
    EXPECT_TRUE (std::isfinite (odd.tracks[0].gainDb));
    EXPECT_EQ (odd.tracks[0].midiChannel, 16);

    // Tiny objects that each ask for a full-size pattern would need far more
    // memory than the file suggests.
    juce::String patterns;
    // One such pattern has 64 x 16 = 1024 rows of 32 note columns, or 32768 note cells. All 500
    // would need more than 16 million, from about 80 characters of text each.
    for (int i = 0; i < 500; ++i)
        patterns << (i > 0 ? ", " : "") << R"({"beats": 64, "stepsPerBeat": 16, "noteColumns": 32, "effectColumns": 8})";
    Project song;
    juce::String error;
    EXPECT_FALSE (ProjectSerializer::projectFromJson ("{\"patterns\": [" + patterns + "]}", song, &error));
    EXPECT_TRUE (error.contains ("more pattern"));

    // Millions of empty objects are refused before they are parsed.
    const auto manyObjects = "{\"clips\": [" + juce::String::repeatedString ("{},", (int) ProjectSerializer::kMaxContainers) + "{}]}";
    // Cleared so that the message checked below is sure to come from this call and not from the
    // refused patterns.
    error = {};
    EXPECT_FALSE (ProjectSerializer::projectFromJson (manyObjects, song, &error));
    EXPECT_TRUE (error.contains ("more entries")) << error;
    EXPECT_TRUE (song.patterns.empty());
}

TEST (ProjectFile, WhatASongCannotHoldIsLeftOutWholeAndTold)
{
    // 64 tracks, each with one clip of pattern 500; track 3 sends into track
    // 40 and track 0's insert listens to track 50, both of which go.
    juce::String tracks, clips, slots, instruments;
    for (int t = 0; t < 64; ++t)
    {
        // Track t has id 1000 + t, so 1040 and 1050 name tracks that are cut. Instrument 300 and
        // the lane for 257 lie past the 256 instruments kept, while the lane for 1 stays.
        tracks << (t > 0 ? ", " : "") << "{\"id\": " << (1000 + t) << ", \"outputTargetId\": " << (t == 3 ? 1040 : -1)
               << ", \"midiInstrument\": " << (t == 5 ? 300 : 0)
               << (t == 0 ? R"(, "inserts": [{"id": 2000, "pluginId": "velmora.fx.comp", "sidechainTrackId": 1050}])" : "")
               << (t == 1 ? R"(, "automationLanes": [{"id": 2001, "targetKind": 2, "slotOrInstIdx": 257},
                                                     {"id": 2002, "targetKind": 2, "slotOrInstIdx": 1}])" : "")
               << "}";
        // One clip per track gives 64, of which those on tracks 32 to 63 go.
        clips << (t > 0 ? ", " : "") << "{\"id\": " << (3000 + t) << ", \"trackIndex\": " << t << ", \"patternId\": 500}";
        // No pattern has the id 777, and its slot belongs to a track that stays. It shows that an
        // unknown pattern id is left alone.
        slots << (t > 0 ? ", " : "") << (t == 2 ? 777 : 500);
    }
    // With 260 instruments, the last four go.
    for (int i = 0; i < 260; ++i)
        instruments << (i > 0 ? ", " : "") << "{}";
    // Here the freeze record names track 60, one note uses instrument 258, an effect sits in slot
    // 20 and "Long" asks for 128 beats. Each goes past a limit of the song or refers to something
    // that is cut.
    const auto text = "{\"instruments\": [" + instruments + "], \"tracks\": [" + tracks + "], "
                      R"("globalFx": [{"slot": 3, "pluginId": "velmora.fx.delay"}, {"slot": 20, "pluginId": "velmora.fx.delay"}],
                         "patterns": [{"id": 500, "name": "Verse", "beats": 4, "stepsPerBeat": 4, "noteColumns": 1,
                                       "freeze": {"file": "/f.wav", "passSamples": 10, "trackId": 1060},
                                       "rows": [{"r": 0, "nc": [{"n": 60, "i": 258, "v": -1, "p": -1}]},
                                                {"r": 1, "nc": [{"n": 62, "i": 2, "v": -1, "p": -1}]}]},
                                      {"id": 501, "name": "Long", "beats": 128}],
                         "clips": [)" + clips + R"(, {"id": 3100, "trackIndex": 2, "patternId": 999}],
                         "audioClips": [{"id": 4000, "trackIndex": 10}, {"id": 4001, "trackIndex": 45}, {"id": 4002, "trackIndex": -1}],
                         "liveScenes": [{"name": "A", "slots": [)" + slots + "]}]}";

    Project p;
    juce::String error;
    juce::StringArray leftOut;
    ASSERT_TRUE (ProjectSerializer::projectFromJson (text, p, &error, &leftOut)) << error;

    ASSERT_EQ (p.tracks.size(), 32u);
    EXPECT_EQ (p.instruments.size(), 256u);
    // The 32 clips on the tracks that stay, and clip 3100, whose pattern 999 is in no list of the
    // file.
    ASSERT_EQ (p.clips.size(), 33u) << "the clips of the 32 tracks that were left out go with them";
    for (const auto& clip : p.clips)
        EXPECT_LT (clip.trackIndex, 32);
    EXPECT_EQ (p.clips.back().patternId, 999) << "a reference the file got wrong itself is taken as read";
    ASSERT_EQ (p.audioClips.size(), 2u);
    EXPECT_EQ (p.audioClips[0].id, 4000);
    // An audio clip with track index -1 stays: it points at no track, so it is not on one that was
    // cut.
    EXPECT_EQ (p.audioClips[1].id, 4002);
    EXPECT_EQ (p.tracks[3].outputTargetId, -1) << "into a group that is not there: to the master";
    EXPECT_EQ (p.tracks[0].inserts[0].sidechainTrackId, -1);
    EXPECT_EQ (p.tracks[5].midiInstrument, 0);
    ASSERT_EQ (p.tracks[1].automationLanes.size(), 1u);
    EXPECT_EQ (p.tracks[1].automationLanes[0].id, 2002);
    // This reference to a cut track is reset without an entry in the list below. The scene slots
    // of the cut tracks go silently too.
    EXPECT_EQ (p.patterns[0].freezeTrackId, -1);
    EXPECT_TRUE (p.patterns[0].rows[0].notes[0].isEmpty()) << "the note of an instrument that is not there";
    // The neighbouring note uses instrument 2 and stays, so notes are dropped one by one and not
    // by row or pattern.
    EXPECT_EQ (p.patterns[0].rows[1].notes[0].note, 62);
    EXPECT_EQ (p.patterns[1].beats, Pattern::kMaxBeats);
    ASSERT_EQ (p.liveSceneSlots[0].size(), 32u);
    EXPECT_EQ (p.liveSceneSlots[0][2], 777);
    EXPECT_EQ (p.liveSceneSlots[0][1], 500);

    // The order of the entries is fixed, and the wording follows the count, with singular forms
    // for 1.
    const juce::StringArray expected {
        "32 of its 64 tracks (a song holds 32)",
        "32 clips on those tracks",
        "1 audio clip on those tracks",
        "1 track's output into those tracks (now the master)",
        "1 sidechain from those tracks",
        "4 of its 260 instruments (a song holds 256)",
        "1 note of those instruments",
        "1 automation lane of those instruments",
        "1 track's choice of one of those instruments (now the first instrument)",
        "1 global effect in slots past the 16 a song has",
        "the rows and columns of pattern \"Long\" past what a pattern holds (64 beats of 16 steps, 32 note columns, 8 effect columns)",
    };
    EXPECT_EQ (leftOut, expected) << leftOut.joinIntoString ("\n");

    // Saved and read again, the song is whole: nothing more to leave out.
    Project again;
    juce::StringArray leftOutAgain;
    ASSERT_TRUE (ProjectSerializer::projectFromJson (ProjectSerializer::projectToJson (p), again, &error, &leftOutAgain));
    EXPECT_TRUE (leftOutAgain.isEmpty()) << leftOutAgain.joinIntoString ("\n");
    EXPECT_EQ (again.clips.size(), 33u);

    // A song within its limits says nothing.
    ASSERT_TRUE (ProjectSerializer::projectFromJson (ProjectSerializer::projectToJson (makeFullProject()), again, &error, &leftOutAgain));
    EXPECT_TRUE (leftOutAgain.isEmpty()) << leftOutAgain.joinIntoString ("\n");
}

TEST (ProjectFile, WhatASongWouldHoldIsBudgetedBeforeAnyRecordIsBuilt)
{
    // Each document is a few megabytes of tiny elements that each become a
    // record many times their size.
    const auto many = [] (const char* element, int count)
    {
        // Repeats the element with a comma after it count - 1 times and adds the last without one,
        // since JSON allows no trailing comma. The count must be at least 1.
        return juce::String::repeatedString (juce::String (element) + ",", count - 1) + element;
    };
    const auto tracks = "\"tracks\": [" + many ("{}", 32) + "]";
    const struct
    {
        const char* what;
        juce::String document;
    } refused[] = {
        { "a million empty patterns", "{\"patterns\": [" + many ("{}", 1000000) + "]}" },
        { "narrow patterns of many rows", "{\"patterns\": [" + many (R"({"beats": 64, "stepsPerBeat": 16})", 20000) + "]}" },
        { "clips", "{\"clips\": [" + many ("{}", 3000000) + "]}" },
        { "audio clips", "{\"audioClips\": [" + many ("{}", 1000000) + "]}" },
        { "live scenes over 32 tracks", "{" + tracks + ", \"liveScenes\": [" + many ("{}", 1000000) + "]}" },
        { "sampler pads", "{\"instruments\": [{\"samplerPads\": [" + many ("{}", 1000000) + "]}]}" },
        { "inserts", "{\"tracks\": [{\"inserts\": [" + many ("{}", 3000000) + "]}]}" },
    };
    // Small elements grow in different ways. A pattern of 64 x 16 steps has 1024 rows, so 20000 of
    // them have over 20 million. A million scenes over 32 tracks have 32 million slots, which is
    // 128 million bytes at 4 bytes a slot.
    for (const auto& c : refused)
    {
        auto song = makeFullProject();
        const auto before = song;
        juce::String error;
        EXPECT_FALSE (ProjectSerializer::projectFromJson (c.document, song, &error)) << c.what;
        // The whole message is compared to make sure that the memory budget refused the document
        // and not another limit, such as the count of entries.
        EXPECT_EQ (error, "The project holds more patterns, scenes, clips, tracks and instruments than can be loaded:"
                          " they would take more than 96 MB of memory.") << c.what;
        EXPECT_TRUE (song == before) << c.what;
    }

    // A large song of the usual kind is well within it, and a small pattern
    // keeps no room for the rows of a default one.
    const auto wide = many (R"({"beats": 16, "stepsPerBeat": 16, "noteColumns": 16, "effectColumns": 4})", 300);
    const auto big = load ("{" + tracks + ", \"patterns\": [" + wide + ", {}], \"clips\": [" + many ("{}", 100000) + "]}");
    ASSERT_EQ (big.patterns.size(), 301u);
    // 16 beats of 16 steps.
    EXPECT_EQ (big.patterns[0].rowCount(), 256);
    EXPECT_EQ (big.clips.size(), 100000u);
    // The "{}" at the end of the list gives a pattern of a single row. Capacity is checked, not
    // size, because shrinking a vector does not by itself give back the room of the rows it had.
    EXPECT_EQ (big.patterns.back().rows.capacity(), 1u);
}

// Gives the tests that touch the file system an existing folder to work in. A fatal failure in
// SetUp makes GoogleTest skip the test body, so no test runs without it.
class ProjectFileOnDisk : public test::TempHomeTest
{
protected:
    void SetUp() override { ASSERT_TRUE (scratch().createDirectory()); }
};

TEST (ProjectFile, IdsTakenWhileLoadingStayValidAndStable)
{
    const struct
    {
        const char* counter;
        std::vector<int> ids;
        int after;
    } cases[] = {
        { "-5", { 1, 2 }, 3 },
        { "0", { 1, 2 }, 3 },
        // Two identifiers are left after the two the inserts take: the two
        // that opening the song gives its effects.
        { "2147483643", { 2147483643, 2147483644 }, 2147483645 },
    };
    for (const auto& c : cases)
    {
        const auto p = load (juce::String (R"({"nextIdCounter": )") + c.counter
                             + R"(, "masterInserts": [{"pluginId": "a"}, {"pluginId": "b", "id": -3}]})");
        ASSERT_EQ (p.masterInserts.size(), 2u) << c.counter;
        EXPECT_EQ ((std::vector<int> { p.masterInserts[0].id, p.masterInserts[1].id }), c.ids) << c.counter;
        EXPECT_EQ (p.nextIdCounter, c.after) << c.counter;

        // The text now carries the drawn ids, so reading it again draws none and writes the same
        // text.
        const auto text = ProjectSerializer::projectToJson (p);
        EXPECT_EQ (ProjectSerializer::projectToJson (load (text)), text) << c.counter;
    }

    // Ids are never handed out twice: with none left, the load fails and says
    // why, and so it does with too few left for the effects to be opened.
    for (const auto* counter : { "2147483644", "2147483645", "2147483646", "2147483647" })
    {
        // With 2147483644 the inserts take that id and the next, which leaves one for two effects.
        // The higher counters leave even fewer.
        Project song;
        juce::String error;
        EXPECT_FALSE (ProjectSerializer::projectFromJson (juce::String (R"({"nextIdCounter": )") + counter
                                                              + R"(, "masterInserts": [{"pluginId": "a"}, {"pluginId": "b"}]})",
                                                          song, &error));
        EXPECT_EQ (error, "The song has no identifiers left for new tracks, patterns, clips or effects.") << counter;
    }
}

TEST (ProjectFile, TheIdCounterEndsAboveEveryIdOfTheSong)
{
    // Ids an element draws while loading never collide with the id a later
    // element carries, wherever in the document that element stands.
    const auto p = load (R"({"nextIdCounter": 106, "globalFx": [{"slot": 0, "pluginId": "a"}],
        "tracks": [{"id": 101, "inserts": [{"pluginId": "x", "id": 140}], "automationLanes": [{"id": 150}]}],
        "patterns": [{"id": 106}], "clips": [{"id": 120}], "audioClips": [{"id": 130}], "masterInserts": [{"id": 107, "pluginId": "m"}]})");
    // The highest id in the document is 150, on an automation lane that stands after the effect.
    // Drawing starts at 151, so all ids must be known before the first is drawn.
    EXPECT_EQ (p.globalFx[0].id, 151);
    EXPECT_EQ (p.nextIdCounter, 152);
    EXPECT_EQ (p.highestId(), 151);

    // A counter from the file below the ids in it is raised, so a pattern
    // added next (as a bundle import adds them) gets an id of its own.
    auto song = load (R"({"nextIdCounter": 1, "patterns": [{"id": 106}, {"id": 7}]})");
    EXPECT_EQ (song.nextIdCounter, 107);
    EXPECT_EQ (song.takeNextId(), 107);

    // An id as large as the file's numbers go leaves the counter at the end
    // of the range rather than past it.
    const auto huge = load (R"({"patterns": [{"id": 9223372036854775807}]})");
    // The song still loads, as it has no effects that need an id.
    EXPECT_EQ (huge.nextIdCounter, std::numeric_limits<int>::max());

    // The largest int is never handed out: a counter that has reached it means that no ids are
    // left. The last id is therefore one below.
    song.nextIdCounter = std::numeric_limits<int>::max() - 1;
    EXPECT_EQ (song.takeNextId(), std::numeric_limits<int>::max() - 1);
    EXPECT_THROW (song.takeNextId(), IdsExhausted);
    // The second call shows that a failed one leaves the counter at its end, so that it does not
    // wrap round to ids already in use.
    EXPECT_THROW (song.takeNextId(), IdsExhausted);
}

TEST (ProjectFile, LevelsAreClampedToWhatTheEditorsAllow)
{
    // 1e308 is a finite double but too large for a float, so these fields would not stay finite if
    // they were narrowed before they are limited.
    const auto p = load (R"({"masterGainDb": 1e308,
        "masterEq": {"bands": [{"type": 9, "freqHz": 1e308, "gainDb": 1e308, "q": 1e308}, {"type": -4, "freqHz": -5, "gainDb": -1e308, "q": 0}]},
        "tracks": [{"id": 1, "gainDb": 1e308, "pan": -7, "eq": {"bands": [{"gainDb": 40}]}}, {"id": 2, "gainDb": -1e308, "pan": 3}],
        "audioClips": [{"id": 3, "gainDb": 1e308}, {"id": 4, "gainDb": -1e308}]})");
    EXPECT_EQ (p.masterGainDb, 12.0f);
    const auto& loud = p.masterEq.bands[0];
    // Upper limits of a band in the order frequency, gain, q; the second band below shows the
    // lower ones.
    EXPECT_EQ ((std::vector<float> { loud.freqHz, loud.gainDb, loud.q }), (std::vector<float> { 20000, 18, 12 }));
    const auto& quiet = p.masterEq.bands[1];
    EXPECT_EQ ((std::vector<float> { quiet.freqHz, quiet.gainDb, quiet.q }), (std::vector<float> { 20, -18, 0.25f }));
    EXPECT_EQ (p.tracks[0].gainDb, 12.0f);
    EXPECT_EQ (p.tracks[0].pan, -1.0f);
    EXPECT_EQ (p.tracks[0].eq.bands[0].gainDb, 18.0f);
    EXPECT_EQ (p.tracks[1].gainDb, -60.0f);
    EXPECT_EQ (p.tracks[1].pan, 1.0f);
    // Audio clips have a wider range than tracks, -100 to 24 against -60 to 12.
    EXPECT_EQ (p.audioClips[0].gainDb, 24.0f);
    EXPECT_EQ (p.audioClips[1].gainDb, -100.0f);
}

TEST_F (ProjectFileOnDisk, PathsInsideTheFolderAreStoredRelative)
{
    const auto folder = scratch().getChildFile ("songs");
    ASSERT_TRUE (folder.createDirectory());
    // Neither sample is ever created. Paths are rewritten as text, and loading does not need the
    // files to exist.
    const auto inside = folder.getChildFile ("song/Samples/kick.wav").getFullPathName();
    const auto outside = scratch().getChildFile ("other/snare.wav").getFullPathName();

    Project p;
    Instrument inst;
    inst.sampleFilePath = inside;
    inst.sf2FilePath = outside;
    p.instruments.push_back (inst);
    const auto target = folder.getChildFile ("song.velmora");
    ASSERT_TRUE (ProjectSerializer::saveToFile (p, target));
    // Saving makes the path relative in the file only; the song in memory keeps its absolute path.
    EXPECT_EQ (p.instruments[0].sampleFilePath, inside);

    const auto doc = parseJson (target.loadFileAsString());
    EXPECT_EQ (doc["instruments"][0]["sampleFilePath"].toString(), "song/Samples/kick.wav");
    EXPECT_EQ (doc["instruments"][0]["sf2FilePath"].toString(), outside);

    // Moved elsewhere, the relative path follows the file.
    const auto moved = scratch().getChildFile ("moved/song.velmora");
    ASSERT_TRUE (moved.getParentDirectory().createDirectory());
    ASSERT_TRUE (target.copyFileTo (moved));
    Project back;
    juce::String error;
    ASSERT_TRUE (ProjectSerializer::loadFromFile (moved, back, &error)) << error;
    EXPECT_EQ (back.instruments[0].sampleFilePath, moved.getParentDirectory().getChildFile ("song/Samples/kick.wav").getFullPathName());
    EXPECT_EQ (back.instruments[0].sf2FilePath, outside);
    // The song takes the path it was read from, not the one it was first saved to.
    EXPECT_EQ (back.filePath, moved.getFullPathName());

    // Backslashes count as separators and ".." is resolved, so a\..\b/c.wav becomes b/c.wav inside
    // the folder.
    EXPECT_EQ (ProjectSerializer::makeAbsolute ("a\\..\\b/c.wav", folder), folder.getChildFile ("b/c.wav").getFullPathName());
    // A drive letter marks a path as absolute even on a system without drives, so it is not joined
    // to the folder.
    EXPECT_EQ (ProjectSerializer::makeAbsolute ("C:\\x.wav", folder), "C:\\x.wav");
    // An empty path means no file and must stay empty; turned into a relative path it could come
    // to name the folder itself.
    EXPECT_EQ (ProjectSerializer::makeRelative ("", folder), "");
}

TEST_F (ProjectFileOnDisk, SaveLoadSaveGivesTheSameFile)
{
    const auto a = scratch().getChildFile ("a.velmora");
    const auto b = scratch().getChildFile ("b.velmora");
    ASSERT_TRUE (ProjectSerializer::saveToFile (makeFullProject(), a));
    Project loaded;
    ASSERT_TRUE (ProjectSerializer::loadFromFile (a, loaded));
    ASSERT_TRUE (ProjectSerializer::saveToFile (loaded, b));

    juce::MemoryBlock bytesA, bytesB;
    ASSERT_TRUE (a.loadFileAsData (bytesA) && b.loadFileAsData (bytesB));
    EXPECT_EQ (bytesA, bytesB);
    // The cast matters: where char is signed, a byte of 0xef is negative and would never equal the
    // plain int 0xef.
    EXPECT_NE (bytesA[0], (char) 0xef); // no byte-order mark
    EXPECT_NE (bytesA[bytesA.getSize() - 1], '\n');
}

TEST_F (ProjectFileOnDisk, FailedLoadsAndSavesChangeNothing)
{
    auto song = makeFullProject();
    const auto before = song;
    juce::String error;

    EXPECT_FALSE (ProjectSerializer::loadFromFile (scratch().getChildFile ("missing.velmora"), song, &error));
    EXPECT_TRUE (error.contains ("does not exist"));
    // A folder in place of a file.
    EXPECT_FALSE (ProjectSerializer::loadFromFile (scratch(), song, &error));
    const auto broken = scratch().getChildFile ("broken.velmora");
    // Valid JSON but not an object, so this load fails after the file has been read.
    ASSERT_TRUE (broken.replaceWithText ("[]"));
    EXPECT_FALSE (ProjectSerializer::loadFromFile (broken, song, &error));
    EXPECT_TRUE (song == before);

    // Saving does not create missing parent folders.
    EXPECT_FALSE (ProjectSerializer::saveToFile (song, scratch().getChildFile ("no/such/folder/x.velmora"), &error));

    // A target that cannot be replaced (here a folder with content) stays as it was.
    const auto occupied = scratch().getChildFile ("occupied.velmora");
    // Creating the inner file also creates its parents, which makes occupied.velmora a folder that
    // is not empty.
    ASSERT_TRUE (occupied.getChildFile ("inner.txt").create().wasOk());
    EXPECT_FALSE (ProjectSerializer::saveToFile (song, occupied, &error));
    EXPECT_TRUE (occupied.getChildFile ("inner.txt").existsAsFile());

    const auto folder = scratch().getChildFile ("locked");
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("song.velmora");
    ASSERT_TRUE (target.replaceWithText ("old"));
    // Without write permission on the folder no file in it can be created or replaced, although
    // song.velmora itself could still be written to.
    ASSERT_EQ (chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);
    if (! folder.getChildFile ("probe").create().wasOk()) // running as root ignores the mode
    {
        EXPECT_FALSE (ProjectSerializer::saveToFile (song, target, &error));
        EXPECT_EQ (target.loadFileAsString(), "old");
    }
    // Restored so that the scratch folder can be deleted afterwards. The checks above are EXPECTs,
    // which do not leave the test, so this line is reached when they fail.
    chmod (folder.getFullPathName().toRawUTF8(), 0755);
}

TEST_F (ProjectFileOnDisk, WhatIsSavedCanBeOpenedAgain)
{
    // Plug-in states that carry audio make real songs far larger than their patterns.
    Project big;
    InsertSlotConfig insert;
    insert.id = 200;
    insert.pluginId = "vst3:recorder";
    // Four characters repeated 17 x 1024 x 1024 times make 68 MiB, past the 64 MiB checked below.
    insert.stateBase64 = juce::String::repeatedString ("QUJD", 17 * 1024 * 1024);
    big.masterInserts.push_back (insert);
    const auto file = scratch().getChildFile ("big.velmora");
    juce::String error;
    ASSERT_TRUE (ProjectSerializer::saveToFile (big, file, &error)) << error;
    ASSERT_GT (file.getSize(), 64 * 1024 * 1024);
    Project loaded;
    ASSERT_TRUE (ProjectSerializer::loadFromFile (file, loaded, &error)) << error;
    ASSERT_EQ (loaded.masterInserts.size(), 1u);
    EXPECT_EQ (loaded.masterInserts[0].stateBase64, insert.stateBase64);

    // A song the reader would refuse is not written, and the old file stays.
    Project huge;
    // A scene loads with one slot per track, so 600000 scenes over the 32 tracks a song can hold
    // come to 19.2 million slots.
    huge.tracks.resize (40);
    huge.liveSceneNames.resize (600000);
    // Known content, to show that the refusal comes before anything is written over the file.
    ASSERT_TRUE (file.replaceWithText ("old"));
    error = {};
    EXPECT_FALSE (ProjectSerializer::saveToFile (huge, file, &error));
    EXPECT_EQ (error, "The project holds more data than Velmora can open again, so it was not saved.");
    EXPECT_EQ (file.loadFileAsString(), "old");
    // saveRefusal gives the same reason without writing, and an empty string if the song may be
    // saved.
    EXPECT_EQ (ProjectSerializer::saveRefusal (huge), error);

    // Nor is a song with fewer ids left than opening it gives its effects.
    Project spent;
    spent.masterInserts = { insert, insert };
    // The states are emptied so that size cannot be the reason for the refusal, and the two
    // inserts get ids of their own.
    spent.masterInserts[0].stateBase64 = spent.masterInserts[1].stateBase64 = {};
    spent.masterInserts[1].id = 201;
    // One id is left here, but opening the song needs one for each of the two effects. One step
    // lower leaves two, and the same song is saved and opened.
    spent.nextIdCounter = std::numeric_limits<int>::max() - 1;
    EXPECT_FALSE (ProjectSerializer::saveToFile (spent, file, &error));
    EXPECT_EQ (error, "The song has no identifiers left for new tracks, patterns, clips or effects.");
    EXPECT_EQ (file.loadFileAsString(), "old");
    spent.nextIdCounter -= 1;
    EXPECT_EQ (ProjectSerializer::saveRefusal (spent), "");
    EXPECT_TRUE (ProjectSerializer::saveToFile (spent, file, &error)) << error;
    EXPECT_TRUE (ProjectSerializer::loadFromFile (file, loaded, &error)) << error;
}

TEST (ProjectFileFixtures, AnOlderSongIsMigrated)
{
    const auto file = test::testDataDir().getChildFile ("document/legacy-tracks.velmora");
    Project p;
    juce::String error;
    ASSERT_TRUE (ProjectSerializer::loadFromFile (file, p, &error)) << error;

    ASSERT_EQ (p.instruments.size(), 2u);
    EXPECT_EQ (p.instruments[0].name, "Lead"); // empty names in the old objects keep the track's
    // The path in the file is relative and is resolved against the folder of the song file.
    EXPECT_EQ (p.instruments[0].sampleFilePath, file.getParentDirectory().getChildFile ("Samples/lead.wav").getFullPathName());
    EXPECT_EQ (p.instruments[1].synthPreset, 4);
    EXPECT_EQ (p.tracks[0].sends, (std::vector<TrackSend> { { 0, 0.4f, false }, { 1, 0.2f, false } }));
    EXPECT_EQ (p.tracks[0].automationLanes[0].paramIdx, 16);
    EXPECT_EQ (p.tracks[0].automationLanes[0].points[0].b, 0.0);
    EXPECT_TRUE (p.tracks[1].isAudio);
    // The file's counter (104) stands below an automation lane id it holds (200):
    // the ids drawn while loading start above every id of the file.
    EXPECT_EQ (p.globalFx[0].id, 201);
    // Two effects come in with the old sends and draw 201 and 202, which leaves the counter at
    // 203.
    EXPECT_EQ (p.globalFx[1].id, 202);
    EXPECT_EQ (p.nextIdCounter, 203);
    EXPECT_EQ (p.patterns[0].rows[0].fx[0], (FxCell { 'C', 0x10 }));
    EXPECT_EQ (p.liveSceneSlots.size(), 8u);
    EXPECT_EQ (p.liveSceneSlots[0].size(), 2u);
}

TEST (ProjectFileFixtures, DamagedCopiesOfASongNeverCrashTheReader)
{
    const auto text = ProjectSerializer::projectToJson (makeFullProject());
    const char replacements[] = { '{', '}', '[', ']', '"', ',', ':', '-', '9', 'e', ' ', '\\' };
    // A fixed seed makes the same damage on each run, so a failing round can be repeated.
    juce::Random random (1234);

    for (int round = 0; round < 300; ++round)
    {
        auto damaged = text;
        // JUCE leaves out the end of the range, so a round makes 1 to 5 edits.
        for (int edit = random.nextInt ({ 1, 6 }); --edit >= 0;)
        {
            // The position needs a text that is not empty. Five cuts of at most 39 characters
            // remove 195, far less than the full song has.
            const auto at = random.nextInt (damaged.length());
            const auto c = juce::String::charToString ((juce::juce_wchar) replacements[random.nextInt ((int) sizeof (replacements))]);
            // Half of the edits overwrite one character, the others cut 0 to 39 characters from
            // that place on.
            damaged = random.nextBool() ? damaged.replaceSection (at, 1, c) : damaged.substring (0, at) + damaged.substring (at + random.nextInt (40));
        }

        Project p;
        juce::String error;
        // Damage may leave a readable song, so both results are accepted. A song that loads must
        // keep the limits other code relies on, and a refusal must give a reason.
        if (ProjectSerializer::projectFromJson (damaged, p, &error))
        {
            EXPECT_LE (p.tracks.size(), (size_t) kMaxTracks);
            EXPECT_EQ (p.globalFx.size(), (size_t) kNumGlobalFxSlots);
            EXPECT_GE (p.liveSceneNames.size(), 8u);
            for (const auto& pattern : p.patterns)
                EXPECT_EQ (pattern.rowCount(), pattern.beats * pattern.stepsPerBeat);
        }
        else
        {
            EXPECT_FALSE (error.isEmpty());
        }
    }
}
