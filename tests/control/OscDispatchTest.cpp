/*
 * Checks how OSC messages turn into engine actions. For each address, one engine receives the
 * message through an OscController while a twin over the same song gets the direct engine call,
 * and text snapshots of both must agree. A snapshot also renders a block of audio, so both engines
 * have to be put through the same number of them. The remaining tests cover nested bundles and the
 * reading of a number from an argument, on which the value commands rest.
 */
#include "control/OscTestSupport.h"
#include "engine/AudioEngine.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velmora;
using sync::OscController;

namespace
{
// One MIDI output that keeps what it is sent, so the notes a command plays
// can be read back after a render.
struct CapturingPorts final : public MidiPortSystem
{
    // Shared because the engine takes over the port system and the opened output, while the test
    // goes on reading the list.
    std::shared_ptr<std::vector<juce::MidiMessage>> sent = std::make_shared<std::vector<juce::MidiMessage>>();

    struct Output final : public MidiOutputPort
    {
        explicit Output (std::shared_ptr<std::vector<juce::MidiMessage>> s) : sink (std::move (s)) {}
        void sendNow (const juce::MidiMessage& m) override { sink->push_back (m); }
        std::shared_ptr<std::vector<juce::MidiMessage>> sink;
    };

    juce::Array<MidiPortInfo> inputs() override { return {}; }
    juce::Array<MidiPortInfo> outputs() override { return { MidiPortInfo { "Out", "out" } }; }
    // The identifier is ignored, as there is just one output. Each opened port writes to the same
    // list.
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String&) override { return std::make_unique<Output> (sent); }
    // There are no inputs to open, so notes reach the engine only through its own calls.
    bool enableInput (const juce::String&, juce::MidiInputCallback*) override { return false; }
    void disableInput (const juce::String&, juce::MidiInputCallback*) override {}
};

// Three tracks playing one MIDI-out instrument, and the engine's eight live
// scenes: scene 1 has a clip on track 1, scene 2 one on track 3.
Project liveSong()
{
    // The song is built by hand so that each part of it is known: whatever patterns, clips and
    // scenes a new project brings are cleared before the two used here go in.
    Project song;
    song.tracks.assign (3, Track {});
    for (int i = 0; i < 3; ++i)
        song.tracks[(size_t) i].id = i + 1;
    Instrument out;
    out.kind = InstrumentKind::MidiOut;
    out.midiChannel = 1;
    song.instruments = { out };
    song.patterns.clear();
    song.clips.clear();
    song.liveSceneNames.clear();
    song.liveSceneSlots.clear();
    song.ensureLiveScenes (2);
    for (int scene = 0; scene < 2; ++scene)
    {
        auto* pattern = song.addPattern ("Live " + juce::String (scene + 1), 4, 4, 1, 0);
        // The scenes play different notes, 60 and 61, so the captured MIDI tells which of them is
        // running.
        pattern->rows[0].notes[0].note = (int16_t) (60 + scene);
        // The row is cut to the three tracks with -1 for an empty slot, then one slot gets the
        // pattern: column 0 for the first scene, column 2 for the second.
        song.liveSceneSlots[(size_t) scene].assign (3, -1);
        song.liveSceneSlots[(size_t) scene][(size_t) (scene == 0 ? 0 : 2)] = pattern->id;
    }
    return song;
}

struct Rig
{
    Rig()
    {
        // The list has to be picked up before the ports are moved into the engine. The ports in
        // turn must be in place before the default output is opened, or the notes would not arrive
        // in the list.
        auto owned = std::make_unique<CapturingPorts>();
        sent = owned->sent;
        engine.setMidiPortSystem (std::move (owned));
        engine.prepare (48000.0, 512);
        engine.openDefaultMidiOutput();
        reset();
    }

    // A fresh start over the song, cheaper than a new engine for every case.
    void reset()
    {
        // Playback is stopped and the play mode put back before the song is replaced, so neither
        // carries over from the case before.
        engine.stopAndRewind();
        engine.setPlayMode (0);
        engine.loadProject (liveSong());
        // Called for its side effects: the rendered block sends what is still queued, and the
        // captured MIDI is dropped.
        state();
    }

    // Everything a command can change, as text so that a mismatch shows
    // which part differs. One block is rendered first, so queued notes
    // reach the MIDI output.
    juce::String state()
    {
        // Has to be read before the render, which takes the queued notes away.
        const auto pending = engine.pendingLiveNoteCount();
        juce::AudioBuffer<float> out (2, 512);
        // At 48 kHz the 512 frames move a running song on by about 10.7 ms, so each call changes
        // the beat that the next one reports.
        engine.renderBlock (out);

        juce::String text;
        text << "playing " << (int) engine.isPlaying() << " mode " << engine.getPlayMode() << " beat "
             << juce::String (engine.songPositionBeats(), 4) << " pendingNotes " << pending << "\n";
        engine.readProject ([&] (const Project& p) {
            text << "bpm " << p.bpm << "\n";
            for (const auto& t : p.tracks)
                text << "track gain " << juce::String (t.gainDb, 3) << " pan " << t.pan << " mute " << (int) t.muted
                     << " solo " << (int) t.solo << "\n";
        });
        const auto live = engine.liveLaunchState();
        text << "scene " << live.currentScene << " queued " << live.queuedScene << "\n";
        for (int t = 0; t < 3; ++t)
            text << "slot " << live.slots[(size_t) t].playingPatternId << " " << (int) live.slots[(size_t) t].pending
                 << " " << live.slots[(size_t) t].queuedPatternId << "\n";
        for (const auto& m : *sent)
            text << "midi " << m.getDescription() << "\n";
        // Each snapshot lists only the MIDI sent since the one before.
        sent->clear();
        return text;
    }

    std::shared_ptr<std::vector<juce::MidiMessage>> sent;
    AudioEngine engine { AudioEngine::Role::main };
};

// These three fix the OSC type of an argument, so a case shows whether its value travels as a
// float, an integer or a string.
juce::OSCArgument f (float v) { return juce::OSCArgument (v); }
juce::OSCArgument i (int v) { return juce::OSCArgument ((juce::int32) v); }
juce::OSCArgument s (const char* v) { return juce::OSCArgument (juce::String (v)); }

// Edits through mutateProject. The track index counts from 0, while the OSC addresses count from
// 1.
void setTrack (AudioEngine& e, int track, const std::function<void (Track&)>& edit)
{
    e.mutateProject ([&] (Project& p) { edit (p.tracks[(size_t) track]); });
}

using EngineStep = std::function<void (AudioEngine&)>;
// Also the default for a case's setup, so it has to be defined ahead of the test.
const EngineStep nothing = [] (AudioEngine&) {};
} // namespace

// Each command is compared with the engine operation it should amount to,
// carried out on a twin engine over the same song: commands that must do
// nothing are compared with doing nothing, so any stray change shows.
TEST (OscDispatch, EachAddressDoesWhatItsEngineOperationDoesAndNothingElse)
{
    // Declared before the engines, so that JUCE and the scratch HOME outlive them.
    const juce::ScopedJuceInitialiser_GUI juce;
    const test::ScopedTempHome home;

    struct Case
    {
        const char* name;
        const char* address;
        std::vector<juce::OSCArgument> args;
        // What the twin engine does in place of the message.
        EngineStep expected;
        // Runs on both engines before the message. It is needed where the command would otherwise
        // change nothing: muting first, for example, lets an unmute show.
        EngineStep setup = nothing;
    };

    const auto playing = [] (AudioEngine& e) { e.play(); };
    const auto sceneOneLaunched = [] (AudioEngine& e) { e.launchScene (0); };
    const auto trackThreeMuted = [] (AudioEngine& e) { setTrack (e, 2, [] (Track& t) { t.muted = true; }); };
    // Returns a step for the given gain, so the same helper serves as setup and as expectation.
    // Volume 1 starts from -10 dB, because 0 dB on a track already at 0 would prove nothing.
    const auto gainOfTrackOne = [] (float db) {
        return [db] (AudioEngine& e) { setTrack (e, 0, [db] (Track& t) { t.gainDb = db; }); };
    };
    // readNumber refuses an infinite value, and for a trigger an argument that is not a number
    // counts as a press.
    const float inf = std::numeric_limits<float>::infinity();

    // Triggers act unless their argument reads as zero or very close to it. Volume is a linear
    // factor: 0.5 gives 20 * log10 (0.5) = -6.02 dB, and 4 would give 12.04 but is held at 12.
    // Scene, track and note numbers are rounded with halves away from zero, so scene 1.5 is the
    // second one and note 61.5 is 62. Velocities up to 1 are taken as they are and larger ones
    // divided by 127: 0.5 stays 0.5, 100 becomes 0.787. Tempo outside 20 to 999 is ignored,
    // whereas a beat is clamped to 0 to 100000.
    const std::vector<Case> cases {
        // transport and the trigger rule
        { "play without arguments", "/velmora/transport/play", {}, playing },
        { "play with 0 is no trigger", "/velmora/transport/play", { f (0.0f) }, nothing },
        { "play with a tiny value is no trigger", "/velmora/transport/play", { f (1e-10f) }, nothing },
        { "play with a word is a trigger", "/velmora/transport/play", { s ("go") }, playing },
        { "play with an infinite float is a trigger", "/velmora/transport/play", { f (inf) }, playing },
        { "stop stops where it is", "/velmora/transport/stop", { i (1) }, [] (AudioEngine& e) { e.stop(); }, playing },
        { "rewind", "/velmora/transport/rewind", {}, [] (AudioEngine& e) { e.stopAndRewind(); },
          [] (AudioEngine& e) { e.setPositionBeats (6.0); e.play(); } },
        { "toggle", "/velmora/transport/toggle", {}, [] (AudioEngine& e) { e.togglePlay(); } },
        { "bpm below 20", "/velmora/transport/bpm", { f (19.9f) }, nothing },
        { "bpm above 999", "/velmora/transport/bpm", { f (1000.0f) }, nothing },
        { "bpm 20 goes to the engine's own limit", "/velmora/transport/bpm", { i (20) },
          [] (AudioEngine& e) { e.setBpm (20.0); } },
        { "bpm as text", "/velmora/transport/bpm", { s (" 140.5 ") }, [] (AudioEngine& e) { e.setBpm (140.5); } },
        { "bpm without argument", "/velmora/transport/bpm", {}, nothing },
        { "beat", "/velmora/transport/beat", { f (12.5f) }, [] (AudioEngine& e) { e.setPositionBeats (12.5); } },
        { "a negative beat is 0", "/velmora/transport/beat", { i (-4) }, [] (AudioEngine& e) { e.setPositionBeats (0.0); },
          [] (AudioEngine& e) { e.setPositionBeats (3.0); } },
        { "a beat past the song limit stops there", "/velmora/transport/beat", { f (1e12f) },
          [] (AudioEngine& e) { e.setPositionBeats (100000.0); } },
        { "a beat too large for a number", "/velmora/transport/beat", { s ("1e400") }, nothing },
        { "an unknown transport command", "/velmora/transport/pause", {}, nothing },

        // the prefix and the parts
        { "the prefix is case-sensitive", "/Velmora/transport/play", {}, nothing },
        { "the prefix must end at a slash", "/velmoraX/transport/play", {}, nothing },
        { "too few parts", "/velmora/transport", {}, nothing },
        { "a doubled slash adds a part", "/velmora/transport//play", {}, nothing },
        { "a doubled slash after the prefix", "/velmora//transport/play", {}, nothing },
        { "a wildcard is only a name", "/velmora/transport/*", {}, nothing },

        // tracks
        { "volume 1 is 0 dB", "/velmora/track/1/volume", { f (1.0f) }, gainOfTrackOne (0.0f),
          gainOfTrackOne (-10.0f) },
        { "volume 0 is -100 dB", "/velmora/track/1/volume", { i (0) }, gainOfTrackOne (-100.0f) },
        { "volume just above silence", "/velmora/track/1/volume", { f (0.00002f) },
          gainOfTrackOne ((float) (20.0 * std::log10 ((double) 0.00002f))) },
        { "volume 0.5", "/velmora/track/1/volume", { f (0.5f) }, gainOfTrackOne (-6.0206f) },
        { "volume 4 is at most +12 dB", "/velmora/track/1/volume", { f (4.0f) }, gainOfTrackOne (12.0f) },
        { "volume beyond 4 is clamped", "/velmora/track/1/volume", { f (100.0f) }, gainOfTrackOne (12.0f) },
        { "gain_db is clamped", "/velmora/track/2/gain_db", { f (20.0f) },
          [] (AudioEngine& e) { setTrack (e, 1, [] (Track& t) { t.gainDb = 12.0f; }); } },
        { "gain_db low", "/velmora/track/2/gain_db", { s ("-300") },
          [] (AudioEngine& e) { setTrack (e, 1, [] (Track& t) { t.gainDb = -100.0f; }); } },
        { "a leading zero names the same track", "/velmora/track/01/pan", { f (0.25f) },
          [] (AudioEngine& e) { setTrack (e, 0, [] (Track& t) { t.pan = 0.25f; }); } },
        { "pan is clamped", "/velmora/track/3/pan", { f (-3.0f) },
          [] (AudioEngine& e) { setTrack (e, 2, [] (Track& t) { t.pan = -1.0f; }); } },
        { "mute at 0.49 unmutes", "/velmora/track/3/mute", { f (0.49f) },
          [] (AudioEngine& e) { setTrack (e, 2, [] (Track& t) { t.muted = false; }); }, trackThreeMuted },
        { "mute at 0.5 mutes", "/velmora/track/3/mute", { f (0.5f) }, trackThreeMuted },
        { "solo", "/velmora/track/2/solo", { i (1) },
          [] (AudioEngine& e) { setTrack (e, 1, [] (Track& t) { t.solo = true; }); } },
        { "track 0", "/velmora/track/0/volume", { f (1.0f) }, nothing },
        { "a track number with a letter", "/velmora/track/1a/volume", { f (1.0f) }, nothing },
        { "a negative track number", "/velmora/track/-1/volume", { f (1.0f) }, nothing },
        { "a track number past the song", "/velmora/track/4/volume", { f (1.0f) }, nothing },
        { "a track number past any int", "/velmora/track/99999999999999999999/volume", { f (1.0f) }, nothing },
        { "an empty track number", "/velmora/track//volume", { f (1.0f) }, nothing },
        { "an unknown track parameter", "/velmora/track/1/colour", { f (1.0f) }, nothing },
        { "a track command without a value", "/velmora/track/1/volume", {}, nothing },
        { "a track command with a word", "/velmora/track/1/volume", { s ("loud") }, nothing },
        { "a track command with NaN", "/velmora/track/1/pan", { f (std::nanf ("")) }, nothing },
        { "a track address with a fourth part", "/velmora/track/1/volume/x", { f (1.0f) }, nothing },

        // live launching, 1-based on the wire
        { "scene 1", "/velmora/live/scene", { i (1) }, sceneOneLaunched },
        { "scene 1.5 rounds away from zero", "/velmora/live/scene", { f (1.5f) },
          [] (AudioEngine& e) { e.launchScene (1); } },
        { "scene 0", "/velmora/live/scene", { i (0) }, nothing },
        { "scene -0.5 rounds to -1", "/velmora/live/scene", { f (-0.5f) }, nothing },
        { "a scene past the list", "/velmora/live/scene", { i (9) }, nothing },
        { "a cell", "/velmora/live/cell", { i (2), i (3) }, [] (AudioEngine& e) { e.launchClip (1, 2); } },
        { "a cell past the tracks", "/velmora/live/cell", { i (2), i (4) }, nothing },
        { "a cell past the scenes", "/velmora/live/cell", { i (9), i (1) }, nothing },
        { "a cell with one number", "/velmora/live/cell", { i (2) }, nothing },
        { "live stop", "/velmora/live/stop", {}, [] (AudioEngine& e) { e.stop(); }, sceneOneLaunched },
        { "live stop with 0 is no trigger", "/velmora/live/stop", { i (0) }, nothing, sceneOneLaunched },
        { "stop one track", "/velmora/live/stop_track", { i (1) }, [] (AudioEngine& e) { e.stopTrackClip (0); },
          sceneOneLaunched },
        { "stop a track past the song", "/velmora/live/stop_track", { i (4) }, nothing, sceneOneLaunched },

        // notes, 1-based tracks, MIDI or normalised velocities
        { "a note at MIDI velocity 100", "/velmora/note", { i (1), i (60), i (100) },
          [] (AudioEngine& e) { e.noteOn (0, 60, -1, 100.0f / 127.0f); } },
        { "a normalised velocity", "/velmora/note", { i (3), f (61.5f), f (0.5f) },
          [] (AudioEngine& e) { e.noteOn (2, 62, -1, 0.5f); } },
        { "velocity 1 is full, not 1/127", "/velmora/note", { i (1), i (60), i (1) },
          [] (AudioEngine& e) { e.noteOn (0, 60, -1, 1.0f); } },
        { "velocity 0 releases", "/velmora/note", { i (1), i (60), i (0) },
          [] (AudioEngine& e) { e.noteOff (0, 60, -1); }, [] (AudioEngine& e) { e.noteOn (0, 60, -1, 0.8f); } },
        { "a note with two numbers", "/velmora/note", { i (1), i (60) }, nothing },
        { "a note above 127", "/velmora/note", { i (1), i (128), i (100) }, nothing },
        { "a note below 0", "/velmora/note", { i (1), i (-1), i (100) }, nothing },
        { "a note on track 0", "/velmora/note", { i (0), i (60), i (100) }, nothing },
        { "a note past the tracks", "/velmora/note", { i (4), i (60), i (100) }, nothing },
        { "a note address with a part", "/velmora/note/1", { i (1), i (60), i (100) }, nothing },

        // the tempo-sync link is never available
        { "link enable", "/velmora/link/enable", { i (1) }, nothing },
        { "link start/stop", "/velmora/link/startstop", { i (1) }, nothing },
    };

    // Two engines serve the whole table and are reset for each case, so every case must pass
    // regardless of what ran before it.
    Rig actual, twin;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        actual.reset();
        twin.reset();
        // The setup runs on both sides, so the only difference left is the message against the
        // direct call.
        c.setup (actual.engine);
        c.setup (twin.engine);
        // Sends out the notes the setup caused and empties the capture lists, so the final
        // snapshots show only what the command did. Both engines are rendered to keep their
        // positions equal.
        actual.state();
        twin.state();

        // Created anew for each case, so the controller brings no state along from an earlier
        // message.
        OscController osc (actual.engine);
        osc.handleMessage (test::oscMessage (c.address, c.args));
        c.expected (twin.engine);
        // The float values pass through text here: gains are compared to three decimals, which is
        // why -6.0206 is close enough for volume 0.5.
        EXPECT_EQ (actual.state(), twin.state());
    }
}

TEST (OscDispatch, BundlesAreWalkedInOrderAtAnyDepth)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const test::ScopedTempHome home;
    Rig rig;
    OscController osc (rig.engine);

    // 140, then 150 two levels down, then 90 in the outer bundle again: the
    // last one in element order wins.
    juce::OSCBundle inner, middle, outer;
    // Filled from the inside out, because a bundle is copied when it is added as an element;
    // anything put into inner after that would be missing from middle.
    inner.addElement (test::oscMessage ("/velmora/transport/bpm", { juce::OSCArgument (150.0f) }));
    middle.addElement (inner);
    outer.addElement (test::oscMessage ("/velmora/transport/bpm", { juce::OSCArgument (140.0f) }));
    outer.addElement (middle);
    outer.addElement (test::oscMessage ("/velmora/transport/bpm", { juce::OSCArgument (90.0f) }));
    outer.addElement (test::oscMessage ("/elsewhere/transport/bpm", { juce::OSCArgument (200.0f) }));

    int edits = 0;
    // Taken after the rig is set up, so that loading the song is not counted.
    const auto before = rig.engine.getEditGeneration();
    osc.oscBundleReceived (outer);
    edits = (int) (rig.engine.getEditGeneration() - before);
    // 140, 150 and 90 each make an edit. The message for /elsewhere makes none, and were it
    // obeyed, the tempo would end at 200.
    EXPECT_EQ (edits, 3);
    rig.engine.readProject ([] (const Project& p) { EXPECT_EQ (p.bpm, 90.0); });
}

TEST (OscNumbers, ReadNumberTakesFiniteFloatsIntsAndNumericText)
{
    struct Case
    {
        const char* name;
        juce::OSCArgument arg;
        bool readable;
        double value;
    };
    // A number has to be finite and fill the whole text apart from blanks at its ends, so "0.5dB"
    // is refused and not read as 0.5. The length of an exponent does not matter, only its value:
    // the padded one is -1, and 25e-1 is 2.5.
    const std::vector<Case> cases {
        { "float", juce::OSCArgument (0.25f), true, 0.25 },
        { "negative int", juce::OSCArgument ((juce::int32) -7), true, -7.0 },
        { "text, trimmed", juce::OSCArgument (juce::String (" 0.5\t")), true, 0.5 },
        { "text with an exponent", juce::OSCArgument (juce::String ("-1.5E2")), true, -150.0 },
        { "text with a plus", juce::OSCArgument (juce::String ("+3")), true, 3.0 },
        { "infinite float", juce::OSCArgument (std::numeric_limits<float>::infinity()), false, 0.0 },
        { "NaN float", juce::OSCArgument (std::nanf ("")), false, 0.0 },
        { "text too large for a double", juce::OSCArgument (juce::String ("1e400")), false, 0.0 },
        // JUCE's reader overflowed an int on this exponent (found by fuzzing).
        { "text whose exponent is past any int", juce::OSCArgument (juce::String ("5e546108390000594276244")), false, 0.0 },
        { "text with a padded exponent", juce::OSCArgument (juce::String ("25e-000000000000000000001")), true, 2.5 },
        { "text with other characters", juce::OSCArgument (juce::String ("0.5dB")), false, 0.0 },
        { "hexadecimal text", juce::OSCArgument (juce::String ("0x10")), false, 0.0 },
        { "empty text", juce::OSCArgument (juce::String ("  ")), false, 0.0 },
        { "blob", juce::OSCArgument (juce::MemoryBlock ("\x01\x02", 2)), false, 0.0 },
        { "colour", juce::OSCArgument (juce::OSCColour::fromInt32 (0x10203040)), false, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto message = test::oscMessage ("/velmora/x", { c.arg });
        // Starts at a value no case expects, so a call that reports success without writing a
        // result is caught.
        double value = 123.0;
        EXPECT_EQ (OscController::readNumber (message, 0, value), c.readable);
        // After a refusal the test makes no claim about what value holds.
        if (c.readable)
        {
            EXPECT_DOUBLE_EQ (value, c.value);
        }
    }

    // Indices outside the arguments are never read.
    const auto two = test::oscMessage ("/velmora/x", { juce::OSCArgument (1.0f), juce::OSCArgument (2.0f) });
    double value = 0.0;
    EXPECT_TRUE (OscController::readNumber (two, 1, value));
    // Index 2 is the first one past the two arguments, and -1 lies before them; both are refused
    // like an argument of the wrong type.
    EXPECT_FALSE (OscController::readNumber (two, 2, value));
    EXPECT_FALSE (OscController::readNumber (two, -1, value));
}
