// The sample editor through vtool, checked by programs of its own: sox makes
// the clicks and reads the committed files, aubio finds the onsets.
#include "tests/support/CraftedAudio.h"
#include "tests/support/TestSupport.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace velmora
{
namespace
{
// Starts a program with its arguments as a list, so no shell quoting is involved, and returns its
// standard output. An empty string also stands for a program that could not start, and exitCode is
// then left as it was.
juce::String run (const juce::StringArray& command, int* exitCode = nullptr)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};
    // Read to the end before waiting: a child whose output fills the pipe would otherwise block,
    // and the wait would last its full 60 s.
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    if (exitCode != nullptr)
        *exitCode = (int) process.getExitCode();
    return output;
}

// Looks in /usr/bin alone; a program installed elsewhere counts as absent, and the tests that need
// it are skipped, not failed.
bool have (const char* program) { return juce::File ("/usr/bin").getChildFile (program).existsAsFile(); }

// Runs vtool on input files made for the test and reads its answers as JSON. A skip in SetUp keeps
// the test body from running. The instrument index is filled in by songWith, so a test has to call
// that before it passes the index on.
class SampleEditorVtool : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        if (! have ("sox") || ! have ("soxi"))
            GTEST_SKIP() << "sox is not installed";
        dir = scratch();
        dir.createDirectory();
    }

    // Checks the exit code, and on success also that the output is strict JSON. Text that does not
    // parse gives a void var, whose members read as 0 or empty text, so callers can index the
    // result without a crash and fail on the value instead.
    juce::var vtool (const juce::StringArray& args, int expectedExit = 0)
    {
        juce::String out, err;
        const auto code = test::runVtool (args, &out, &err);
        EXPECT_EQ (code, expectedExit) << err;
        if (expectedExit == 0)
        {
            juce::String reason;
            EXPECT_TRUE (test::isStrictJson (out, &reason)) << reason;
        }
        return juce::JSON::parse (out);
    }

    // Five noise bursts, 30 ms long, starting every 0.4 s from 0.1 s.
    juce::File clicks()
    {
        const auto file = dir.getChildFile ("clicks.wav");
        // One round is 0.1 + 0.03 + 0.27 = 0.4 s, and repeat 4 adds four more to it: 2.0 s, or
        // 96000 frames. The fade leaves the attack abrupt and lets the burst die away over 28 ms.
        run ({ "sox", "-n", "-r", "48000", "-c", "2", file.getFullPathName(), "synth", "0.03", "whitenoise", "fade", "0", "0.03",
               "0.028", "pad", "0.1", "0.27", "repeat", "4", "vol", "0.8" });
        EXPECT_TRUE (file.existsAsFile());
        return file;
    }

    juce::File songWith (const juce::File& audio)
    {
        vtool ({ "demo", dir.getFullPathName() });
        const auto demo = dir.getChildFile ("Neon Pulse (Demo).velmora");
        const auto song = dir.getChildFile ("song.velmora");
        const auto made = vtool ({ "sample-instrument", demo.getFullPathName(), audio.getFullPathName(), song.getFullPathName() });
        instrument = (int) made["instrument"];
        return song;
    }

    juce::File dir;
    int instrument = -1;
};

TEST_F (SampleEditorVtool, TransientsAgreeWithAubio)
{
    if (! have ("aubioonset"))
        GTEST_SKIP() << "aubio-tools is not installed";
    const auto file = clicks();
    const auto ours = vtool ({ "transients", file.getFullPathName(), "--zero-x", "off" });
    EXPECT_EQ ((int) ours["frames"], 96000);
    EXPECT_EQ ((double) ours["sample_rate"], 48000.0);

    juce::StringArray theirs;
    // aubioonset prints one time in seconds on each line. Its hop of 64 frames is 1.3 ms, fine
    // enough for the 3 ms allowed against it; the known start times are held to 1 ms.
    theirs.addTokens (run ({ "aubioonset", "-H", "64", "-i", file.getFullPathName() }), "\n", "");
    theirs.removeEmptyStrings();
    const auto* markers = ours["markers"].getArray();
    ASSERT_NE (markers, nullptr);
    ASSERT_EQ (markers->size(), 5);
    ASSERT_EQ (theirs.size(), 5);
    for (int i = 0; i < 5; ++i)
    {
        const auto seconds = (double) (*markers)[i]["position"] / 48000.0;
        EXPECT_NEAR (seconds, theirs[i].getDoubleValue(), 0.003) << i;
        EXPECT_NEAR (seconds, 0.1 + 0.4 * i, 0.001) << i;
    }

    const auto grid = vtool ({ "transients", file.getFullPathName(), "--mode", "grid", "--div", "4", "--zero-x", "off" });
    ASSERT_EQ (grid["markers"].size(), 4);
    EXPECT_EQ ((int) grid["markers"][2]["position"], 48000);

    // A sensitivity of 2 is refused with exit code 1, not held to the nearest usable value, and so
    // is a file that is not there.
    vtool ({ "transients", file.getFullPathName(), "--sens", "2" }, 1);
    vtool ({ "transients", dir.getChildFile ("missing.wav").getFullPathName() }, 1);
}

TEST_F (SampleEditorVtool, TransientsOfACutFileReadTheFramesItHolds)
{
    // 1,000 frames of 16-bit mono behind a header that claims 2^28: a
    // gigabyte of floats, padded with silence, if the claim were read.
    const auto file = dir.getChildFile ("cut.wav");
    test::writeRawWav (file, 48000, 1, 1000, 1u << 28);

    const auto result = vtool ({ "transients", file.getFullPathName() });
    EXPECT_EQ ((int) result["frames"], 1000);
}

TEST_F (SampleEditorVtool, EditsLandInAProjectCopyThatSoxReads)
{
    const auto source = clicks();
    const auto song = songWith (source);
    ASSERT_GE (instrument, 0);
    const auto out = dir.getChildFile ("edited.velmora");
    // The options run in order and each gives one step, counted from 0. The first trim, of 10
    // frames, is step 1 and is refused without stopping the run; the second is step 3 and the undo
    // step 6.
    const auto result = vtool ({ "sample-edit", song.getFullPathName(), "--instrument", juce::String (instrument),
                                 "--select", "100", "110", "--op", "trim",
                                 "--select", "4800", "52800", "--op", "trim", "--op", "fadein", "--op", "normalize",
                                 "--undo", "--redo", "--loop-mode", "forward", "--root", "C-5", "--fine", "12",
                                 "--save", out.getFullPathName() });
    const auto* steps = result["steps"].getArray();
    ASSERT_NE (steps, nullptr);
    EXPECT_EQ ((*steps)[1]["status"].toString(), "refused: Trim needs at least 16 frames and less than the whole sample");
    EXPECT_EQ ((*steps)[3]["status"].toString(), "Trimmed to selection  |  Saved to project copy");
    EXPECT_EQ ((*steps)[6]["status"].toString(), "Undo  |  Saved to project copy");
    EXPECT_EQ ((int) result["frames"], 48000);
    EXPECT_EQ ((int) result["channels"], 2);
    // Trim, fade and normalise make three entries. The refused trim adds none, the undo and redo
    // cancel out, and the loop and root settings are not counted.
    EXPECT_EQ ((int) result["undo_depth"], 3);
    EXPECT_EQ ((int) result["redo_depth"], 0);
    EXPECT_EQ (result["loop_mode"].toString(), "forward");
    EXPECT_EQ ((int) result["loop_end"], 48000);
    EXPECT_EQ ((int) result["root_note"], 72);

    const juce::File file (result["file"].toString());
    ASSERT_TRUE (file.existsAsFile());
    // The edit goes to a file in a folder named after the saved project, while the source keeps
    // its 96000 frames.
    EXPECT_TRUE (file.isAChildOf (out.getSiblingFile ("edited")));
    EXPECT_EQ (run ({ "soxi", "-s", file.getFullPathName() }).trim(), "48000");
    EXPECT_EQ (run ({ "soxi", "-c", file.getFullPathName() }).trim(), "2");
    EXPECT_EQ (run ({ "soxi", "-s", source.getFullPathName() }).trim(), "96000");

    // Normalised to -0.3 dBFS over the kept audio, which starts with a burst.
    juce::ChildProcess stat;
    // sox writes its stat report to standard error, which run() does not capture, so the process
    // is started by hand.
    ASSERT_TRUE (stat.start (juce::StringArray { "sox", file.getFullPathName(), "-n", "stat" }, juce::ChildProcess::wantStdErr));
    const auto text = stat.readAllProcessOutput();
    stat.waitForProcessToFinish (60000);
    const auto amplitude = [&] (const char* name) {
        return text.fromFirstOccurrenceOf (name, false, false).upToFirstOccurrenceOf ("\n", false, false).trim().getDoubleValue();
    };
    // Noise can peak on either side of zero, so the larger of the two magnitudes counts.
    const auto peak = juce::jmax (std::abs (amplitude ("Maximum amplitude:")), std::abs (amplitude ("Minimum amplitude:")));
    EXPECT_NEAR (peak, 0.966, 0.002) << text;

    // Errors: a bad step, and a target without a sample.
    vtool ({ "sample-edit", song.getFullPathName(), "--instrument", juce::String (instrument), "--op", "bogus" }, 1);
    vtool ({ "sample-edit", song.getFullPathName(), "--instrument", "99", "--op", "trim" }, 1);
    vtool ({ "sample-edit", song.getFullPathName(), "--op", "trim" }, 1);
}

TEST_F (SampleEditorVtool, SliceExportAndSnapshot)
{
    const auto song = songWith (clicks());
    const auto out = dir.getChildFile ("sliced.velmora");
    const auto result = vtool ({ "sample-edit", song.getFullPathName(), "--instrument", juce::String (instrument),
                                 "--export-slices", "--with-pattern", "--save", out.getFullPathName() });
    const auto status = result["steps"][0]["status"].toString();
    EXPECT_TRUE (status.startsWith ("Exported 5 slices to IN ")) << status;
    EXPECT_TRUE (status.endsWith (" + pattern added to the Pattern Palette")) << status;

    // A list given with --markers takes the place of the five detected ones, so three slices come
    // out.
    const auto listed = vtool ({ "sample-edit", song.getFullPathName(), "--instrument", juce::String (instrument),
                                 "--export-slices", "--markers", "0,24000,48000" });
    EXPECT_TRUE (listed["steps"][0]["status"].toString().startsWith ("Exported 3 slices")) << listed["steps"][0]["status"].toString();

    const auto png = dir.getChildFile ("editor.png");
    const auto shot = vtool ({ "snapshot", "sample-editor", song.getFullPathName(), png.getFullPathName(), "--instrument",
                               juce::String (instrument), "--slice", "--size", "1000x560" });
    EXPECT_EQ ((int) shot["width"], 1000);
    EXPECT_EQ ((int) shot["height"], 560);
    // loadFrom gives a null image of width 0 if the file cannot be read, so a missing picture
    // fails the check below without a crash.
    const auto image = juce::ImageFileFormat::loadFrom (png);
    EXPECT_EQ (image.getWidth(), 1000);
    vtool ({ "snapshot", "sample-editor", song.getFullPathName(), png.getFullPathName() }, 1);
}
} // namespace
} // namespace velmora
