// The mixer in a real window, driven with xdotool as a user would: a click on
// a strip's mini EQ curve opens the track's EQ window.
#include "MixerTestSupport.h"

#include "document/ProjectSerializer.h"

using namespace velmora;

namespace
{
juce::String runTool (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};
    auto out = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    return out;
}

// The id of a visible window whose title contains `title`, once it stays the
// same (JUCE makes the window anew when it takes the native title bar).
juce::String waitForWindow (const juce::String& title)
{
    juce::String last;
    for (int tries = 0; tries < 60; ++tries)
    {
        const auto found = runTool ({ "xdotool", "search", "--onlyvisible", "--name", title }).trim().upToFirstOccurrenceOf ("\n", false, false);
        if (found.isNotEmpty() && found == last)
            return found;
        last = found;
        juce::Thread::sleep (250);
    }
    return {};
}

class MixerWindow : public test::TempHomeTest
{
protected:
    void TearDown() override
    {
        if (program.isRunning())
            program.kill();
    }

    juce::ChildProcess program;
};
} // namespace

TEST_F (MixerWindow, AClickOnAMiniCurveOpensTheTracksEqWindow)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() || ! juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "needs a display and xdotool";
    ASSERT_TRUE (scratch().createDirectory());
    const auto song = scratch().getChildFile ("mix.velmora");
    ASSERT_TRUE (ProjectSerializer::saveToFile (test::mixerSong(), song));

    ASSERT_TRUE (program.start ({ VELMORA_VTOOL_PATH, "window", "mixer", song.getFullPathName(), "--size", "900x560" }, 0));
    const auto window = waitForWindow ("Velmora - mixer");
    ASSERT_TRUE (window.isNotEmpty()) << "no mixer window appeared";
    EXPECT_TRUE (runTool ({ "xdotool", "search", "--name", "4-Band EQ" }).trim().isEmpty());

    // The first strip's mini curve: strip at (4, 30), curve 48 pixels down it.
    runTool ({ "xdotool", "mousemove", "--window", window, "66", "97", "click", "1" });
    const auto eq = waitForWindow ("4-Band EQ");
    ASSERT_TRUE (eq.isNotEmpty()) << "no EQ window appeared";
    EXPECT_TRUE (runTool ({ "xdotool", "getwindowname", eq }).startsWith ("Track 1: Track 1"));
}
