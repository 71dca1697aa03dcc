/*
 * Runs the midi command of the vtool program on a small saved song and a text script, then checks
 * its exit code, its error text or the JSON it prints. A script opens named ports, sends raw MIDI
 * bytes through them, arms learning and waits, so a whole controller session is played through the
 * engine without hardware. One test covers scripts that must be refused, the other a full session
 * whose results are read back from the JSON.
 */
#include "document/JsonText.h"
#include "document/ProjectSerializer.h"
#include "support/EngineTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace
{
struct MidiVtool : test::TempHomeTest
{
    // Returns the parsed output, or a void var when a failure is expected. The checks are EXPECT
    // rather than ASSERT because googletest's fatal assertions only compile in functions that
    // return void.
    juce::var run (const juce::String& script, juce::String* errorText = nullptr, int expectedExit = 0)
    {
        EXPECT_TRUE (scratch().createDirectory());
        auto song = test::synthSong (3);
        song.liveSceneNames.clear();
        song.liveSceneSlots.clear();
        song.ensureLiveScenes (2);
        // -1 marks an empty slot. Emptying each row first leaves the slot set below, scene index 1
        // on track index 2, as the only one that can start a clip.
        for (auto& row : song.liveSceneSlots)
            row.assign (3, -1);
        auto* pattern = song.addPattern ("A", 4, 4, 1, 0);
        song.liveSceneSlots[1][2] = pattern->id;
        patternId = pattern->id;
        const auto songFile = scratch().getChildFile ("song.velmora");
        EXPECT_TRUE (ProjectSerializer::saveToFile (song, songFile, nullptr));
        const auto scriptFile = scratch().getChildFile ("script.txt");
        EXPECT_TRUE (scriptFile.replaceWithText (script));

        juce::String out, err;
        EXPECT_EQ (test::runVtool ({ "midi", songFile.getFullPathName(), scriptFile.getFullPathName() }, &out, &err), expectedExit) << err;
        if (errorText != nullptr)
            *errorText = err;
        juce::var parsed;
        juce::String parseError;
        if (expectedExit == 0)
        {
            EXPECT_TRUE (json::parse (out, parsed, parseError)) << out;
        }
        return parsed;
    }

    int patternId = -1;
};
} // namespace

TEST_F (MidiVtool, BadScriptsFailWithTheLine)
{
    // A debug build of JUCE writes its version line first.
    const auto message = [] (const juce::String& error) { return error.fromFirstOccurrenceOf ("vtool: ", true, false); };
    const struct
    {
        const char* script;
        const char* error;
    } cases[] = {
        { "in \"Keys\"\nsend \"Keys\" 3c 40\n", "line 2: not one MIDI message: 3c 40" },
        { "send \"Nobody\" 90 3c 40\n", "line 1: no open input named \"Nobody\"" },
        { "dance\n", "line 1: unknown step dance" },
        { "select abc\n", "line 1: select needs an instrument number from 0 to 255: abc" },
        { "select -1\n", "line 1: select needs an instrument number from 0 to 255: -1" },
        { "select 2x\n", "line 1: select needs an instrument number from 0 to 255: 2x" },
        { "select 256\n", "line 1: select needs an instrument number from 0 to 255: 256" },
        { "select\n", "line 1: select needs an instrument number from 0 to 255" },
        { "wait -5\n", "line 1: wait needs milliseconds from 0 to 600000: -5" },
        { "wait 1.5\n", "line 1: wait needs milliseconds from 0 to 600000: 1.5" },
        { "# comment\n\nwait\n", "line 3: wait needs milliseconds from 0 to 600000" },
        { "wait 10 20\n", "line 1: unexpected text after the step: 20" },
        { "learn track-mute abc\n", "line 1: learn needs an index from 1 to 9999: abc" },
        { "learn track-mute 0\n", "line 1: learn needs an index from 1 to 9999: 0" },
        { "live on please\n", "line 1: unexpected text after the step: please" },
        { "in\n", "line 1: in needs a port name" },
        { "out \"\"\n", "line 1: out needs a port name" },
        { "unplug \"Keys\" now\n", "line 1: unexpected text after the step: now" },
    };
    for (const auto& c : cases)
    {
        juce::String error;
        run (c.script, &error, 1);
        EXPECT_EQ (message (error), "vtool: " + juce::String (c.error) + "\n") << c.script;
    }
}

TEST_F (MidiVtool, ControllersAndAGridDriveTheRealEngine)
{
    // The literals join into one script. The key 3c is never released, so it is still sounding
    // when the results are written. The first press of 24 is used up by learning, and only the
    // second one mutes.
    const auto result = run ("in \"MiniLab 3 MIDI\"\n"
                             "out \"Launchpad Mini MK3 LPMiniMK3 MIDI\"\n"
                             "in \"Launchpad Mini MK3 LPMiniMK3 MIDI\"\n"
                             "send \"MiniLab 3 MIDI\" b0 53 7f\n"       // fader 2
                             "send \"MiniLab 3 MIDI\" 90 3c 50\n"       // a key: plays
                             "learn track-mute 3\n"
                             "send \"MiniLab 3 MIDI\" 90 24 7f\n"
                             "wait 100\n"
                             "send \"MiniLab 3 MIDI\" 90 24 7f\n"       // now mutes track 3
                             "live on\n"
                             "send \"Launchpad Mini MK3 LPMiniMK3 MIDI\" 90 49 7f\n" // scene 1, track 3
                             "wait 100\n");
    const auto& tracks = *result["tracks"].getArray();
    ASSERT_EQ (tracks.size(), 3);
    EXPECT_NEAR ((double) tracks[1]["gain_db"], 6.0, 1e-4);
    EXPECT_TRUE ((bool) tracks[2]["muted"]);
    EXPECT_EQ (result["learn_status"].toString(), "Learned Track mute 3 = Note C1 (ch 1) on MiniLab 3 MIDI");
    // The later pad press on the Launchpad does not replace this text, because its port bypasses
    // the mapper.
    EXPECT_EQ (result["last_control"].toString(), "MiniLab 3 MIDI: Note 36  (ch 1)");
    const auto& notes = *result["live_notes"].getArray();
    // Only the unbound key counts as a note; both presses of note 36 were consumed by the mapper.
    ASSERT_EQ (notes.size(), 1);
    EXPECT_EQ ((int) notes[0]["note"], 60);
    EXPECT_EQ ((int) notes[0]["velocity"], 80);
    EXPECT_TRUE ((bool) result["playing"]);
    const auto& live = *result["live"].getArray();
    // Either field will do, since the launched clip may have started or may still be queued after
    // 100 ms.
    EXPECT_TRUE ((int) live[2]["playing_pattern"] == patternId || (int) live[2]["queued_pattern"] == patternId);

    const auto& sent = *result["sent"]["Launchpad Mini MK3 LPMiniMK3 MIDI"].getArray();
    ASSERT_GE (sent.size(), 3);
    // The opening and closing messages differ in one byte, 01 against 00, and must stay first and
    // last around the rest.
    EXPECT_EQ (sent.getFirst().toString(), "f0 00 20 29 02 0d 0e 01 f7");
    EXPECT_TRUE (sent[1].toString().startsWith ("f0 00 20 29 02 0d 03 03 "));
    EXPECT_EQ (sent.getLast().toString(), "f0 00 20 29 02 0d 0e 00 f7");
    // Learning on a built-in's port saved a user copy under the built-in's name.
    EXPECT_TRUE (tempHome.home().getChildFile (".config/Velmora/controllers/Compact Keyboard (built-in).json").existsAsFile());
}
