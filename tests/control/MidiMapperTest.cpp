/*
 * Drives the MIDI controller mapper in two ways: the static helpers are called directly with plain
 * values, and the rest goes through an AudioEngine, the way a port would feed it. In the rig a
 * message enters the engine, the mapper matches it against the profile that serves its port, and
 * the resulting action waits until runQueuedActions() carries it out. The outcome is then read
 * from the project, the transport, the status texts or the saved profile files. Track indices and
 * banks count from 0 in code and from 1 in the texts shown to the user.
 */
#include "control/MidiMapper.h"
#include "engine/AudioEngine.h"
#include "engine/StandInMidiPorts.h"
#include "support/EngineTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;

namespace
{
using juce::MidiMessage;

// Channel 0 matches a message on whichever channel it arrives, while 1 to 16 ties the binding to
// that channel. The index picks the target within an action, such as a strip, and counts from 0.
ControllerBinding bind (int type, int number, int action, int index = 0, int channel = 0, bool relative = false, bool invert = false)
{
    return { { type, number, channel }, action, index, relative, invert };
}

// An engine over twelve tracks with a stand-in port system and a private
// HOME, so profiles are read from and written to a scratch folder.
struct MapperRig : test::TempHomeTest
{
    void SetUp() override
    {
        engine = std::make_unique<AudioEngine> (AudioEngine::Role::main);
        engine->setMidiPortSystem (std::make_unique<StandInMidiPorts>());
        engine->loadProject (test::synthSong (12));
        mapper().onStatus = [this] (const juce::String& s) { statuses.add (s); };
    }

    MidiMapper& mapper() { return engine->getMidiMapper(); }

    // A message from a port, as the MIDI thread hands it over, then the message thread's turn.
    void send (const juce::String& port, const MidiMessage& m, bool runNow = true)
    {
        // The port name fills both text fields, so whichever of them is used to find a profile, it
        // is the name the test passed.
        engine->handleIncomingMidiFrom ({ true, port, port }, m);
        // With runNow false the action stays queued, which lets a test send several messages, or
        // cancel a learn, before the message thread gets its turn.
        if (runNow)
            mapper().runQueuedActions();
    }

    // Copies the track out inside readProject, so the caller holds a plain value and no reference
    // into the engine's project. The index must be 0 to 11.
    Track track (int index) const
    {
        Track t;
        engine->readProject ([&] (const Project& p) { t = p.tracks[(size_t) index]; });
        return t;
    }

    // The profile is in use as soon as it is saved, with no reload. A failed save ends only this
    // helper: ASSERT_TRUE returns from the function it stands in, so the calling test goes on with
    // the failure recorded.
    void saveUserProfile (std::vector<ControllerBinding> bindings, int strips = 8)
    {
        ControllerProfile p;
        p.name = "Desk";
        p.deviceNames = { "Desk" };
        p.strips = strips;
        p.bindings = std::move (bindings);
        ASSERT_TRUE (mapper().saveProfile (p));
    }

    // Declared ahead of the engine, so that JUCE's message loop exists before the engine is made
    // and is still there when the engine is destroyed.
    juce::ScopedJuceInitialiser_GUI gui; // queued actions and notifications go through the message loop
    std::unique_ptr<AudioEngine> engine;
    juce::StringArray statuses;
};
} // namespace

TEST (MidiMapperLaw, FaderLawAndItsInverse)
{
    // The law has two parts that meet at position 0.75, where the gain is 0 dB. Above it the scale
    // is even: 0.875 is half way to the top and gives 3 of the 6 dB. Below it the scale bends:
    // 0.375 is half way down and gives -15 dB, where a straight line to -60 would give -30. Each
    // pair is checked both ways, so the inverse has to follow the same bend.
    struct Case
    {
        float position, gainDb;
    };
    for (const auto& c : std::initializer_list<Case> { { 0.0f, -60.0f }, { 0.75f, 0.0f }, { 1.0f, 6.0f }, { 0.375f, -15.0f },
                                                      { 0.875f, 3.0f } })
    {
        EXPECT_NEAR (MidiMapper::faderToDb (c.position), c.gainDb, 1e-4) << c.position;
        EXPECT_NEAR (MidiMapper::dbToFader (c.gainDb), c.position, 1e-5) << c.gainDb;
    }
    // Outside the range both ends hold.
    EXPECT_FLOAT_EQ (MidiMapper::faderToDb (-1.0f), -60.0f);
    EXPECT_FLOAT_EQ (MidiMapper::faderToDb (2.0f), 6.0f);
    // Gains the fader cannot show, such as -200 dB, still have to give a position within 0 to 1.
    EXPECT_FLOAT_EQ (MidiMapper::dbToFader (-200.0f), 0.0f);
    EXPECT_FLOAT_EQ (MidiMapper::dbToFader (20.0f), 1.0f);
}

TEST (MidiMapperMatch, BindingMatchValueAndFire)
{
    using namespace mapperaction;
    ControllerProfile p;
    // Order matters here, because the first live binding that fits a message wins. CC 7 on channel
    // 3 goes to the channel-bound volume binding; on channel 1 that one does not fit, and the pan
    // binding for any channel takes it.
    p.bindings = {
        bind (MidiControl::none, 1, trackVolume),       // never matches
        bind (MidiControl::controller, 1, none),         // never matches
        bind (MidiControl::controller, 7, trackVolume, 2, 3),
        bind (MidiControl::controller, 7, trackPan, 0, 0, false, true),
        bind (MidiControl::note, 40, trackVolume, 1),
        bind (MidiControl::note, 41, play),
        bind (MidiControl::controller, 20, play),
        bind (MidiControl::pitchBend, 0, stop),
        bind (MidiControl::controller, 30, trackPan, 0, 0, true),
        bind (MidiControl::controller, 1, masterVolume), // after the dead bindings of CC 1
    };

    struct Case
    {
        const char* what;
        MidiMessage message;
        bool matches;
        int action;
        float value;
        bool fire;
    };
    // The value runs from 0 to 1 for absolute controls and is a signed step count for relative
    // ones. The fire flag marks a press for button actions: a note-on fires at any velocity above
    // 0, even 5, while a CC needs 64 of 127 and pitch bend 12288 of 16383. A note-off still
    // matches and carries 0, because a continuous action uses the value whether or not the flag is
    // set.
    const std::vector<Case> cases {
        { "channel-bound CC on its channel", MidiMessage::controllerEvent (3, 7, 127), true, trackVolume, 1.0f, true },
        { "same CC elsewhere: the next binding, inverted", MidiMessage::controllerEvent (1, 7, 127), true, trackPan, 0.0f, true },
        { "dead bindings are skipped", MidiMessage::controllerEvent (1, 1, 0), true, masterVolume, 0.0f, true },
        { "note on a continuous action", MidiMessage::noteOn (1, 40, (juce::uint8) 127), true, trackVolume, 1.0f, true },
        { "its note-off drops to 0", MidiMessage::noteOff (1, 40), true, trackVolume, 0.0f, false },
        { "velocity 0 is a note-off", MidiMessage::noteOn (1, 40, (juce::uint8) 0), true, trackVolume, 0.0f, false },
        { "button by note-on", MidiMessage::noteOn (1, 41, (juce::uint8) 5), true, play, 5.0f / 127.0f, true },
        { "button's note-off never fires", MidiMessage::noteOff (1, 41), true, play, 0.0f, false },
        { "button CC 127 fires", MidiMessage::controllerEvent (1, 20, 127), true, play, 1.0f, true },
        { "button CC 63 does not", MidiMessage::controllerEvent (1, 20, 63), true, play, 63.0f / 127.0f, false },
        { "button CC 64 does", MidiMessage::controllerEvent (1, 20, 64), true, play, 64.0f / 127.0f, true },
        { "pitch bend above 12287 fires", MidiMessage::pitchWheel (1, 12288), true, stop, 12288.0f / 16383.0f, true },
        { "pitch bend at 12287 does not", MidiMessage::pitchWheel (1, 12287), true, stop, 12287.0f / 16383.0f, false },
        { "relative up", MidiMessage::controllerEvent (1, 30, 3), true, trackPan, 3.0f, true },
        { "relative down", MidiMessage::controllerEvent (1, 30, 125), true, trackPan, -3.0f, true },
        { "unbound CC", MidiMessage::controllerEvent (1, 99, 10), false, 0, 0.0f, false },
        { "unbound note", MidiMessage::noteOn (1, 60, (juce::uint8) 100), false, 0, 0.0f, false },
    };
    for (const auto& c : cases)
    {
        MidiMapper::Pending out;
        ASSERT_EQ (MidiMapper::matchBinding (p, c.message, out), c.matches) << c.what;
        // Without a match there is no action, value or fire flag to compare.
        if (! c.matches)
            continue;
        EXPECT_EQ (out.action, c.action) << c.what;
        EXPECT_NEAR (out.value, c.value, 1e-6) << c.what;
        EXPECT_EQ (out.fire, c.fire) << c.what;
    }
}

TEST (MidiMapperMatch, RelativeDecoding)
{
    // Seven bits carry a signed step. Values 1 to 63 count up as they are, and 65 to 127 count
    // down as the value minus 128, so 127 is -1 and 100 is -28. By that rule 64 would be -64, but
    // it decodes to 0.
    const std::pair<int, int> cases[] = { { 0, 0 }, { 64, 0 }, { 1, 1 }, { 63, 63 }, { 65, -63 }, { 127, -1 }, { 100, -28 } };
    for (const auto& [v, delta] : cases)
        EXPECT_EQ (MidiMapper::decodeRelative (v), delta) << v;
}

TEST (MidiMapperNames, DescribeControlNamesMiddleCAsC3)
{
    // A channel of 0 leaves the suffix out. Note 60 is C3 here, while noteToText() writes the same
    // note as C-4, so the two spellings must not be mixed.
    EXPECT_EQ (MidiMapper::describeControl ({ MidiControl::controller, 74, 0 }), "CC 74");
    EXPECT_EQ (MidiMapper::describeControl ({ MidiControl::note, 60, 2 }), "Note C3 (ch 2)");
    EXPECT_EQ (MidiMapper::describeControl ({ MidiControl::note, 61, 0 }), "Note C#3");
    EXPECT_EQ (MidiMapper::describeControl ({ MidiControl::pitchBend, 0, 16 }), "Pitch bend (ch 16)");
    EXPECT_EQ (MidiMapper::describeControl ({}), "-");
}

TEST (MidiMapperProfiles, AssignReplacesTheControlsAndTheActionsEarlierBinding)
{
    using namespace mapperaction;
    ControllerProfile p;
    p.assign ({ MidiControl::controller, 10, 0 }, trackVolume, 0);
    p.assign ({ MidiControl::controller, 11, 0 }, trackVolume, 0); // takes "track-volume" 1 over
    p.assign ({ MidiControl::controller, 12, 0 }, play, 5);        // index ignored
    p.assign ({ MidiControl::controller, 13, 0 }, play, 0);        // takes "play" over
    // For track volume the index is part of the target, so CC 14 on index 1 leaves CC 11 on index
    // 0 alone.
    p.assign ({ MidiControl::controller, 14, 0 }, trackVolume, 1);
    p.assign ({ MidiControl::controller, 14, 0 }, none, 0); // clears CC 14
    ASSERT_EQ (p.bindings.size(), 2u);
    EXPECT_EQ (p.bindings[0], bind (MidiControl::controller, 11, trackVolume, 0));
    // Play is keyed by the action alone. Had the 5 given with CC 12 counted as a separate target,
    // CC 12 would have survived beside CC 13 and three bindings would be left.
    EXPECT_EQ (p.bindings[1], bind (MidiControl::controller, 13, play, 0));
}

TEST_F (MapperRig, BuiltInProfilesServeTheirPortsAndDriveTheSong)
{
    // The scratch HOME holds no user profiles yet, so the list is just the two built-ins, in a
    // fixed order.
    const auto profiles = mapper().getProfiles();
    ASSERT_EQ (profiles.size(), 2u);
    EXPECT_EQ (profiles[0].name, "Compact Keyboard (built-in)");
    EXPECT_EQ (profiles[1].name, "49-Key Keyboard (built-in)");
    EXPECT_TRUE (profiles[0].builtIn && profiles[1].builtIn);
    EXPECT_EQ (profiles[0].strips, 4);
    ASSERT_EQ (profiles[0].bindings.size(), 12u);
    EXPECT_EQ (profiles[0].bindings[0], bind (MidiControl::controller, 74, mapperaction::instrumentParam, 0));
    EXPECT_EQ (profiles[0].bindings[11], bind (MidiControl::controller, 17, mapperaction::trackVolume, 3));
    ASSERT_EQ (profiles[1].bindings.size(), 23u);
    EXPECT_EQ (profiles[1].bindings[8], bind (MidiControl::controller, 32, mapperaction::masterVolume));
    EXPECT_EQ (profiles[1].bindings[22], bind (MidiControl::controller, 118, mapperaction::record));

    // Matching ignores case and the blank inside the name: both "MINILAB3" and "minilab 3" find
    // profile 0, and other words around the match do no harm. -1 means that no profile serves the
    // port.
    EXPECT_EQ (mapper().profileIndexForDevice ("Arturia MINILAB3 MIDI 1"), 0);
    EXPECT_EQ (mapper().profileIndexForDevice ("minilab 3 midi"), 0);
    EXPECT_EQ (mapper().profileIndexForDevice ("Oxygen Pro 49 MIDI"), 1);
    EXPECT_EQ (mapper().profileIndexForDevice ("Some Keys"), -1);

    // Fader 2 of the compact keyboard (CC 83) at 3/4 of 127.
    send ("MiniLab 3 MIDI", MidiMessage::controllerEvent (1, 83, 127));
    // Value 127 is position 1.0, the top of the fader law, hence +6 dB.
    EXPECT_NEAR (track (1).gainDb, 6.0f, 1e-4);
    // The 49-key keyboard's play button; nothing consumed for an unbound control.
    send ("Oxygen Pro 49", MidiMessage::controllerEvent (1, 117, 127));
    EXPECT_TRUE (engine->isPlaying());
    // Only the play button left a text; the fader move before it reported nothing.
    EXPECT_EQ (statuses, juce::StringArray ({ "Play" }));
    // False tells the caller that the mapper did not consume the message. The control is
    // remembered for display all the same: a CC with its value, a note without its velocity.
    EXPECT_FALSE (mapper().handleIncoming ("Oxygen Pro 49", MidiMessage::controllerEvent (1, 1, 127)));
    EXPECT_EQ (mapper().getLastControlText(), "Oxygen Pro 49: CC 1 = 127  (ch 1)");
    EXPECT_FALSE (mapper().handleIncoming ("Oxygen Pro 49", MidiMessage::noteOn (2, 60, (juce::uint8) 90)));
    EXPECT_EQ (mapper().getLastControlText(), "Oxygen Pro 49: Note 60  (ch 2)");
}

TEST_F (MapperRig, ThreeRelativeStepsBeforeTheMessageThreadRunsAreOneEdit)
{
    using namespace mapperaction;
    saveUserProfile ({ bind (MidiControl::controller, 10, trackVolume, 0, 0, true),
                       bind (MidiControl::controller, 11, trackVolume, 1, 0, true) });

    // The generation counts edits, so a rise of 1 for three messages shows that waiting steps for
    // one target are added up and applied together.
    const auto before = engine->getEditGeneration();
    for (int i = 0; i < 3; ++i)
        send ("Desk", MidiMessage::controllerEvent (1, 10, 1), false);
    mapper().runQueuedActions();
    EXPECT_EQ (engine->getEditGeneration(), before + 1);
    // The track starts at 0 dB, which is position 0.75. Three steps of 0.01 reach 0.78, and 0.03
    // of the upper 0.25 is worth 0.72 dB.
    EXPECT_NEAR (track (0).gainDb, MidiMapper::faderToDb (0.75f + 0.03f), 1e-4);

    // 65 three times is -189: far below the bottom of the fader.
    for (int i = 0; i < 3; ++i)
        send ("Desk", MidiMessage::controllerEvent (1, 11, 65), false);
    mapper().runQueuedActions();
    // At 0.01 a step, -189 asks for a move of -1.89 from 0.75. The position is held at 0, which is
    // -60 dB.
    EXPECT_FLOAT_EQ (track (1).gainDb, -60.0f);

    // 0 and 64 change nothing.
    send ("Desk", MidiMessage::controllerEvent (1, 10, 0), false);
    send ("Desk", MidiMessage::controllerEvent (1, 10, 64), false);
    mapper().runQueuedActions();
    EXPECT_NEAR (track (0).gainDb, MidiMapper::faderToDb (0.78f), 1e-4);
}

TEST_F (MapperRig, ActionsOnTracksTransportAndPages)
{
    using namespace mapperaction;
    // Four strips make each bank step move the faders on by four tracks. The rewind action is
    // written with its namespace because the C library declares a function of the same name.
    saveUserProfile ({ bind (MidiControl::note, 36, trackVolume, 0), bind (MidiControl::controller, 1, trackPan, 1),
                       bind (MidiControl::controller, 2, masterVolume, 0, 0, false, true), bind (MidiControl::note, 37, trackMute, 2),
                       bind (MidiControl::note, 38, trackSolo, 2), bind (MidiControl::controller, 20, trackBankNext),
                       bind (MidiControl::controller, 21, trackBankPrev), bind (MidiControl::controller, 22, stop),
                       bind (MidiControl::controller, 23, mapperaction::rewind), bind (MidiControl::controller, 24, togglePlay),
                       bind (MidiControl::controller, 25, paramPageNext) },
                     4);

    send ("Desk", MidiMessage::noteOn (1, 36, (juce::uint8) 127));
    EXPECT_NEAR (track (0).gainDb, 6.0f, 1e-4);
    send ("Desk", MidiMessage::noteOff (1, 36));
    // The note-off does not count as a press, yet volume takes its value of 0 and the fader drops
    // to the bottom.
    EXPECT_FLOAT_EQ (track (0).gainDb, -60.0f);

    send ("Desk", MidiMessage::controllerEvent (1, 1, 0));
    EXPECT_FLOAT_EQ (track (1).pan, -1.0f);
    send ("Desk", MidiMessage::controllerEvent (1, 2, 0)); // inverted: the top of the fader
    engine->readProject ([] (const Project& p) { EXPECT_NEAR (p.masterGainDb, 6.0f, 1e-4); });

    send ("Desk", MidiMessage::noteOn (1, 37, (juce::uint8) 100));
    send ("Desk", MidiMessage::noteOff (1, 37));
    send ("Desk", MidiMessage::noteOn (1, 38, (juce::uint8) 100));
    // The release of note 37 must not toggle as well, or the track would be unmuted again by now.
    EXPECT_TRUE (track (2).muted);
    EXPECT_TRUE (track (2).solo);
    send ("Desk", MidiMessage::noteOn (1, 37, (juce::uint8) 100));
    EXPECT_FALSE (track (2).muted);

    // Two banks on with 4 strips: strip 1 drives track 9.
    send ("Desk", MidiMessage::controllerEvent (1, 20, 127));
    // Value 0 is the button's release and leaves the bank alone. If it counted, the next press
    // would reach bank 3 and strip 1 would point past the song.
    send ("Desk", MidiMessage::controllerEvent (1, 20, 0));
    send ("Desk", MidiMessage::controllerEvent (1, 20, 127));
    send ("Desk", MidiMessage::noteOn (1, 36, (juce::uint8) 127));
    EXPECT_NEAR (track (8).gainDb, 6.0f, 1e-4);
    // Past the last track nothing happens; back down never goes below bank 0.
    send ("Desk", MidiMessage::controllerEvent (1, 20, 127));
    send ("Desk", MidiMessage::noteOn (1, 36, (juce::uint8) 100));
    // Bank 3 starts at index 12, one past the last track, so the velocity of 100 goes nowhere.
    // Index 0 keeps its -60 dB and index 8 its +6 dB from the earlier steps; the others are still
    // at 0 dB.
    for (int t = 0; t < 12; ++t)
        EXPECT_NEAR (track (t).gainDb, t == 0 || t == 8 ? (t == 0 ? -60.0f : 6.0f) : 0.0f, 1e-4) << t;
    for (int i = 0; i < 5; ++i)
        send ("Desk", MidiMessage::controllerEvent (1, 21, 127));
    EXPECT_EQ (mapper().getTrackBank(), 0);

    send ("Desk", MidiMessage::controllerEvent (1, 24, 127));
    EXPECT_TRUE (engine->isPlaying());
    send ("Desk", MidiMessage::controllerEvent (1, 22, 127));
    EXPECT_FALSE (engine->isPlaying());
    send ("Desk", MidiMessage::controllerEvent (1, 23, 127));
    send ("Desk", MidiMessage::controllerEvent (1, 25, 127));
    // A bank press reports even when it cannot go further down: the five presses back give 9, 5,
    // 1, 1 and 1. Mixer changes, button releases and the play toggle add no text. A parameter page
    // holds eight, so the second one starts at 9.
    EXPECT_EQ (statuses, juce::StringArray ({ "Faders: tracks 5+", "Faders: tracks 9+", "Faders: tracks 13+", "Faders: tracks 9+",
                                              "Faders: tracks 5+", "Faders: tracks 1+", "Faders: tracks 1+", "Faders: tracks 1+",
                                              "Stop", "Rewind", "Knobs: parameters 9+" }));
}

TEST_F (MapperRig, LearnBindsTheNextControlSavesItAndAppliesTheNextMessage)
{
    auto changes = 0;
    mapper().onChange = [&changes] { ++changes; };
    mapper().startLearn (mapperaction::trackVolume, 2);
    EXPECT_EQ (mapper().getLearnStatus(), "Move or press the control on your controller...");
    EXPECT_GE (changes, 1);

    // Pitch bend and note-off leave learn armed and go on to routing.
    EXPECT_FALSE (mapper().handleIncoming ("Studio Keys", MidiMessage::pitchWheel (1, 100)));
    EXPECT_FALSE (mapper().handleIncoming ("Studio Keys", MidiMessage::noteOff (1, 60)));
    EXPECT_TRUE (mapper().isLearnArmed());

    send ("Studio Keys", MidiMessage::controllerEvent (5, 70, 10));
    EXPECT_FALSE (mapper().isLearnArmed());
    EXPECT_EQ (mapper().getLearnStatus(), "Learned Track volume 3 = CC 70 (ch 5) on Studio Keys");
    EXPECT_FLOAT_EQ (track (2).gainDb, 0.0f); // the learned message itself is not applied

    // Reading the file back checks what is on disk, not what the mapper holds in memory.
    const auto file = controllerProfileFolder().getChildFile ("Studio Keys.json");
    ASSERT_TRUE (file.existsAsFile());
    ControllerProfile read;
    juce::String error;
    ASSERT_TRUE (readProfileFile (file, read, error));
    EXPECT_EQ (read.deviceNames, juce::StringArray ({ "Studio Keys" }));
    ASSERT_EQ (read.bindings.size(), 1u);
    // A learned binding is tied to the channel its message came on, here 5. Index 2 is the strip
    // that the status text calls 3.
    EXPECT_EQ (read.bindings[0], bind (MidiControl::controller, 70, mapperaction::trackVolume, 2, 5));

    send ("Studio Keys", MidiMessage::controllerEvent (5, 70, 127));
    EXPECT_NEAR (track (2).gainDb, 6.0f, 1e-4);
    // Another channel is another control.
    send ("Studio Keys", MidiMessage::controllerEvent (6, 70, 0));
    EXPECT_NEAR (track (2).gainDb, 6.0f, 1e-4);

    // Learning on a built-in's port saves a user copy that takes its place.
    mapper().startLearn (mapperaction::play, 0);
    send ("MiniLab3", MidiMessage::noteOn (1, 48, (juce::uint8) 90));
    EXPECT_EQ (mapper().getLearnStatus(), "Learned Play = Note C2 (ch 1) on MiniLab3");
    const auto profiles = mapper().getProfiles();
    // The index is looked up because the list has grown: the Studio Keys profile learned above is
    // in it too.
    const auto index = mapper().profileIndexForDevice ("MiniLab3");
    ASSERT_GE (index, 0);
    EXPECT_FALSE (profiles[(size_t) index].builtIn);
    EXPECT_EQ (profiles[(size_t) index].name, "Compact Keyboard (built-in)");
    // Twelve bindings from the built-in plus the learned one. Without the copied twelve, the
    // keyboard's other controls would go dead once the user profile serves the port.
    EXPECT_EQ (profiles[(size_t) index].bindings.size(), 13u);
}

TEST_F (MapperRig, ACancelledLearnBindsNothingEvenWhenItsControlIsAlreadyOnItsWay)
{
    // Armed, or caught by the MIDI thread with the message thread's turn to come.
    for (const auto caught : { false, true })
    {
        mapper().startLearn (mapperaction::stop, 0);
        if (caught)
            send ("Pads", MidiMessage::controllerEvent (1, 9, 127), false);
        // In the second round the MIDI thread has already caught the control and its binding waits
        // in the queue. Cancelling has to withdraw that as well, or runQueuedActions() would go on
        // to store it.
        mapper().cancelLearn();
        mapper().runQueuedActions();
        EXPECT_FALSE (mapper().isLearnArmed());
        EXPECT_EQ (mapper().getLearnStatus(), "") << caught;
        // The same control is sent again to prove that it stayed unbound: no Stop is reported, and
        // no profile was written.
        send ("Pads", MidiMessage::controllerEvent (1, 9, 127));
        EXPECT_FALSE (controllerProfileFolder().exists()) << caught;
        EXPECT_TRUE (statuses.isEmpty());
    }
    // With nothing waiting, the last learn's outcome stays on show.
    mapper().startLearn (mapperaction::stop, 0);
    // This learn is finished inside send(), so the cancel that follows has nothing left to
    // withdraw.
    send ("Pads", MidiMessage::controllerEvent (1, 9, 127));
    mapper().cancelLearn();
    EXPECT_EQ (mapper().getLearnStatus(), "Learned Stop = CC 9 (ch 1) on Pads");
}

TEST_F (MapperRig, LearnThatCannotSaveSaysSoAndKeepsNothingOnDisk)
{
    // A file where the profile folder should be.
    const auto folder = controllerProfileFolder();
    // The new HOME has no parent folder yet, and the blocking file cannot be written without it.
    ASSERT_TRUE (folder.getParentDirectory().createDirectory());
    ASSERT_TRUE (folder.replaceWithText ("not a folder"));
    mapper().startLearn (mapperaction::stop, 0);
    send ("Pads", MidiMessage::controllerEvent (1, 9, 127));
    EXPECT_EQ (mapper().getLearnStatus(), "Learned (could not save the file) Stop = CC 9 (ch 1) on Pads");
    EXPECT_EQ (folder.loadFileAsString(), "not a folder");
    // Until the next reload the binding works from memory.
    send ("Pads", MidiMessage::controllerEvent (1, 9, 127));
    EXPECT_EQ (statuses, juce::StringArray ({ "Stop" }));
    mapper().reloadProfiles();
    send ("Pads", MidiMessage::controllerEvent (1, 9, 127));
    // The list still holds its single Stop: the reload read the profiles from disk, where the
    // binding never arrived.
    EXPECT_EQ (statuses, juce::StringArray ({ "Stop" }));
}

TEST_F (MapperRig, LaunchpadPortsAndStepAdvanceLearningBypassTheMapper)
{
    saveUserProfile ({ bind (MidiControl::controller, 1, mapperaction::play) });
    ControllerProfile grid;
    grid.name = "Grid";
    grid.deviceNames = { "Launchpad" };
    grid.bindings = { bind (MidiControl::controller, 104, mapperaction::play) };
    // This profile fits both the port and the control, so play would start if the Launchpad's
    // message reached its binding.
    ASSERT_TRUE (mapper().saveProfile (grid));

    send ("Launchpad Mini", MidiMessage::controllerEvent (1, 104, 127));
    EXPECT_FALSE (engine->isPlaying());
    engine->armAdvanceTriggerLearn (true);
    send ("Desk", MidiMessage::controllerEvent (1, 1, 127));
    EXPECT_FALSE (engine->isPlaying());
    engine->armAdvanceTriggerLearn (false);
    // The same message starts play once learning is off, which shows that the binding was good and
    // that only the armed learning held it back.
    send ("Desk", MidiMessage::controllerEvent (1, 1, 127));
    EXPECT_TRUE (engine->isPlaying());
}
