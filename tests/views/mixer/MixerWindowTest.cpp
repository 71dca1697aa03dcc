// The mixer in a real window, driven with xdotool as a user would: a click on
// a strip's mini EQ curve opens the track's EQ window.
#include "MixerTestSupport.h"

#include "document/ProjectSerializer.h"
#include "support/Polling.h"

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
    juce::String last, found;
    const bool steady = test::waitUntil (
        [&] {
            found = runTool ({ "xdotool", "search", "--onlyvisible", "--name", title }).trim().upToFirstOccurrenceOf ("\n", false, false);
            const bool same = found.isNotEmpty() && found == last;
            last = found;
            return same;
        },
        test::kPatientMs, 250);
    return steady ? found : juce::String();
}

// True once the window shows more than one colour: a mapped window is blank
// until JUCE has painted it, and a click before then lands on nothing.
bool painted (const juce::String& window, const juce::File& file)
{
    file.deleteFile();
    runTool ({ "import", "-window", window, file.getFullPathName() });
    const auto image = juce::ImageFileFormat::loadFrom (file);
    if (! image.isValid())
        return false;
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            if (image.getPixelAt (x, y) != image.getPixelAt (0, 0))
                return true;
    return false;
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
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() || ! juce::File ("/usr/bin/xdotool").existsAsFile()
        || ! juce::File ("/usr/bin/import").existsAsFile())
        GTEST_SKIP() << "needs a display, xdotool and ImageMagick";
    ASSERT_TRUE (scratch().createDirectory());
    const auto song = scratch().getChildFile ("mix.velmora");
    ASSERT_TRUE (ProjectSerializer::saveToFile (test::mixerSong(), song));

    ASSERT_TRUE (program.start ({ VELMORA_VTOOL_PATH, "window", "mixer", song.getFullPathName(), "--size", "900x560" }, 0));
    const auto window = waitForWindow ("Velmora - mixer");
    ASSERT_TRUE (window.isNotEmpty()) << "no mixer window appeared";
    EXPECT_TRUE (runTool ({ "xdotool", "search", "--name", "4-Band EQ" }).trim().isEmpty());

    EXPECT_TRUE (test::waitUntil ([&] { return painted (window, scratch().getChildFile ("mixer.png")); }, test::kPatientMs, 100))
        << "the mixer was never painted";

    // The first strip's mini curve: strip at (4, 30), curve 48 pixels down it.
    runTool ({ "xdotool", "mousemove", "--window", window, "66", "97", "click", "1" });
    const auto eq = waitForWindow ("4-Band EQ");
    ASSERT_TRUE (eq.isNotEmpty()) << "no EQ window appeared";
    EXPECT_TRUE (runTool ({ "xdotool", "getwindowname", eq }).startsWith ("Track 1: Track 1"));
}
