/*
 * Runs the demo, mixdown, freeze and load commands through runVtool and checks exit codes, JSON
 * replies, error text and the files left on disk. Each test starts from a demo song freshly
 * written to the scratch directory and puts its own output beside it.
 */
#include "document/ProjectSerializer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora::test;

class ExportVtool : public TempHomeTest
{
protected:
    void SetUp() override
    {
        // A failed assertion here makes GoogleTest skip the test body, so no test runs without the
        // demo song.
        ASSERT_TRUE (scratch().createDirectory().wasOk());
        ASSERT_EQ (runVtool ({ "demo", scratch().getFullPathName() }), 0);
        song = scratch().getChildFile ("Neon Pulse (Demo).velmora");
    }

    juce::File song;
};

TEST_F (ExportVtool, MixdownWritesTheDemoSongAndReportsIt)
{
    const auto out = scratch().getChildFile ("demo.wav");
    juce::String json, errors;
    ASSERT_EQ (runVtool ({ "mixdown", song.getFullPathName(), out.getFullPathName(), "--format", "wav24", "--rate", "48000" },
                         &json, &errors), 0) << errors;
    juce::String reason;
    ASSERT_TRUE (isStrictJson (json, &reason)) << reason;
    // 32 * 60 / 126 is 15.238 s, or 731428.57 samples at 48 kHz, which the expected count rounds
    // to 731429.
    const auto result = juce::JSON::parse (json);
    // 32 beats at 126 BPM and 48000 Hz, without a tail.
    EXPECT_EQ ((juce::int64) result["samples"], (juce::int64) 731429);
    EXPECT_EQ (result["format"].toString(), "WAV");

    // soxi reads the count from the written file, independently of the tool's own reply. It must
    // be installed, or the failed start fails the test.
    juce::ChildProcess soxi;
    ASSERT_TRUE (soxi.start (juce::StringArray { "soxi", "-s", out.getFullPathName() }, juce::ChildProcess::wantStdOut));
    EXPECT_EQ (soxi.readAllProcessOutput().trim(), "731429");
}

TEST_F (ExportVtool, BadOptionsFailLoudly)
{
    // All four commands aim at this one path, so the single check after the loop covers every
    // refused run.
    const auto out = scratch().getChildFile ("x.mp3");
    for (const auto& args : { juce::StringArray { "mixdown", song.getFullPathName(), out.getFullPathName(), "--format", "flac" },
                              juce::StringArray { "mixdown", song.getFullPathName(), out.getFullPathName(), "--format", "mp3", "--rate", "96000" },
                              juce::StringArray { "mixdown", song.getFullPathName(), out.getFullPathName(), "--format", "ogg", "--quality", "x" },
                              juce::StringArray { "freeze", song.getFullPathName(), "9999", out.getFullPathName() } })
    {
        juce::String errors;
        EXPECT_NE (runVtool (args, nullptr, &errors), 0) << args.joinIntoString (" ");
        EXPECT_TRUE (errors.isNotEmpty());
    }
    EXPECT_FALSE (out.exists());
}

TEST_F (ExportVtool, FreezeSavesTheSongWithItsFreezeFile)
{
    const auto outSong = scratch().getChildFile ("frozen.velmora");
    juce::String json, errors;
    ASSERT_EQ (runVtool ({ "freeze", song.getFullPathName(), "107", outSong.getFullPathName() }, &json, &errors), 0) << errors;
    const auto result = juce::JSON::parse (json);
    EXPECT_TRUE ((bool) result["frozen"]);
    const juce::File file (result["freezeFile"].toString());
    EXPECT_TRUE (file.existsAsFile());
    // The folder takes its name from the output song: frozen.velmora keeps its freeze file under
    // frozen/Samples.
    EXPECT_EQ (file.getParentDirectory(), scratch().getChildFile ("frozen/Samples"));

    juce::String loaded;
    ASSERT_EQ (runVtool ({ "load", outSong.getFullPathName() }, &loaded), 0);
    // Only the file name is looked for, so this holds whether the song stores a full or a relative
    // path.
    EXPECT_TRUE (outSong.loadFileAsString().contains (file.getFileName()));
}

TEST_F (ExportVtool, FreezeOnAGivenTrackUsesThatTrackOrFails)
{
    // Pattern 107 plays on track 1; asked for track 0, it is frozen there.
    const auto outSong = scratch().getChildFile ("on-drums.velmora");
    juce::String json, errors;
    ASSERT_EQ (runVtool ({ "freeze", song.getFullPathName(), "107", outSong.getFullPathName(), "--track", "0" }, &json,
                         &errors), 0) << errors;
    const auto result = juce::JSON::parse (json);
    EXPECT_EQ ((int) result["track"], 0);
    velmora::Project frozen;
    ASSERT_TRUE (velmora::ProjectSerializer::loadFromFile (outSong, frozen));
    // --track takes an index while freezeTrackId is a track's id, so the saved song is loaded to
    // find the id at index 0.
    EXPECT_EQ ((int) result["freezeTrackId"], frozen.tracks[0].id);

    // A track the song does not have is refused, not swapped for another.
    const auto missing = scratch().getChildFile ("missing.velmora");
    ASSERT_NE (runVtool ({ "freeze", song.getFullPathName(), "107", missing.getFullPathName(), "--track", "9" }, nullptr,
                         &errors), 0);
    EXPECT_TRUE (errors.contains ("Pick a track to freeze the pattern on.")) << errors;
    EXPECT_FALSE (missing.exists());
}
