// The tracker in a window of its own under the test's X server: clicked and
// typed at with xdotool, looked at with ImageMagick's import.
#include "tests/views/tracker/TrackerViewRig.h"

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

bool haveTools()
{
    for (const auto* tool : { "xdotool", "import" })
        if (! juce::File ("/usr/bin").getChildFile (tool).existsAsFile())
            return false;
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

class TrackerWindow : public test::TempHomeTest
{
protected:
    juce::Image shot (const juce::String& window)
    {
        const auto file = scratch().getChildFile ("shot.png");
        file.deleteFile();
        runTool ({ "import", "-window", window, file.getFullPathName() });
        return juce::ImageFileFormat::loadFrom (file);
    }

    static bool showsMoreThanOneColour (const juce::Image& image)
    {
        if (! image.isValid())
            return false;
        const auto first = image.getPixelAt (0, 0);
        for (int y = 0; y < image.getHeight(); y += 7)
            for (int x = 0; x < image.getWidth(); x += 7)
                if (image.getPixelAt (x, y) != first)
                    return true;
        return false;
    }

    // Bright pixels where a row's note text is drawn.
    static int inkOfNote (const juce::Image& image, int rowTop)
    {
        int ink = 0;
        for (int y = rowTop + 2; y < rowTop + 20; ++y)
            for (int x = 50; x < 80; ++x)
                ink += image.getPixelAt (x, y).getBrightness() > 0.45f ? 1 : 0;
        return ink;
    }
};
} // namespace

TEST_F (TrackerWindow, AClickFocusesTheGridAndTypedNotesAppear)
{
    if (! haveTools())
        GTEST_SKIP() << "needs a display, xdotool and ImageMagick";

    ASSERT_TRUE (scratch().createDirectory());
    auto song = createUntitledProject();
    auto* p = song.addPattern ("Riff", 4, 4, 2, 0);
    song.clips.push_back ({ song.takeNextId(), 0, p->id, 0.0, 4.0, {} });
    const auto file = scratch().getChildFile ("song.velmora");
    ASSERT_TRUE (ProjectSerializer::saveToFile (song, file));

    juce::ChildProcess program;
    ASSERT_TRUE (program.start (juce::StringArray { VELMORA_VTOOL_PATH, "window", "tracker", file.getFullPathName() }));
    // A click before the grid is drawn would land on nothing: a mapped
    // window shows one colour until JUCE has painted it. The id is looked up
    // each time, as JUCE can make the window anew for its title bar.
    juce::String window;
    const bool painted = test::waitUntil ([&] {
        window = runTool ({ "xdotool", "search", "--onlyvisible", "--name", "Velmora - tracker" }).trim()
                     .upToFirstOccurrenceOf ("\n", false, false);
        return window.isNotEmpty() && showsMoreThanOneColour (shot (window));
    }, test::kPatientMs, 100);
    ASSERT_TRUE (window.isNotEmpty()) << "the window came up";
    EXPECT_TRUE (painted) << "the window was never painted";

    // 1200 x 560: the band of the edited row starts at y 54 + 494 / 2 - 11.
    // The X server keeps the click and the key in order, so the key reaches
    // the grid the click focused.
    constexpr int band = 290, rowHeight = 22;
    runTool ({ "xdotool", "mousemove", "--window", window, "60", juce::String (band + rowHeight + 5), "click", "1" });
    runTool ({ "xdotool", "key", "z" });
    juce::Image after;
    int typedRow = 0, emptyRow = 0;
    test::waitUntil ([&] {
        after = shot (window);
        if (! after.isValid())
            return false;
        typedRow = inkOfNote (after, band - rowHeight);
        emptyRow = inkOfNote (after, band + rowHeight);
        return typedRow > emptyRow + 20;
    }, test::kPatientMs, 100);
    ASSERT_TRUE (after.isValid());
    EXPECT_GT (typedRow, emptyRow + 20) << "C-4 shows on row 1, now one row above the band";
    program.kill();
}
