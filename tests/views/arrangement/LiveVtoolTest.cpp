// The live grid's harness commands as a reviewer runs them.
#include "document/DemoProject.h"
#include "document/ProjectSerializer.h"
#include "support/TestSupport.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

using namespace velmora;

// Both tests write a fresh demo song to the scratch folder, drive the grid with command words and
// judge it by the JSON that comes back.
class LiveVtool : public test::TempHomeTest
{
protected:
    juce::File demoSong()
    {
        const auto file = scratch().getChildFile ("demo.velmora");
        scratch().createDirectory();
        juce::String error;
        // ASSERT can't be used in a function that returns a value, so a failed save is reported
        // here with its text and the path is returned all the same.
        EXPECT_TRUE (ProjectSerializer::saveToFile (createDemoProject(), file, &error)) << error;
        return file;
    }

    juce::var run (const juce::StringArray& args) { return test::runVtoolForJson (args); }

    // Matches on row and column, so the order of the cells doesn't matter. A missing cell gives a
    // void var, which reads as empty text or 0 and so equals neither a state name nor the -1 of an
    // empty slot.
    static juce::var cellAt (const juce::var& result, int row, int col)
    {
        for (const auto& cell : *result["cells"].getArray())
            if ((int) cell["row"] == row && (int) cell["col"] == col)
                return cell;
        return {};
    }
};

TEST_F (LiveVtool, LaunchesCuesAndPlaysAcrossTheLoopEnd)
{
    const auto song = demoSong();
    const auto out = scratch().getChildFile ("after.velmora");
    // The scene button of row 0 (four tracks: x 618), then the second row's
    // first cell cued behind it.
    const auto cued = run ({ "live", song.getFullPathName(), "press:650,90", "play:3.5", "press:20,134" });
    EXPECT_EQ (cellAt (cued, 0, 0)["state"].toString(), "playing");
    EXPECT_EQ (cellAt (cued, 1, 0)["state"].toString(), "cued");
    EXPECT_TRUE (cellAt (cued, 1, 0)["text"].toString().endsWith ("CUED NEXT LOOP"));
    EXPECT_EQ (cued["scenes"][0]["state"].toString(), "playing");
    EXPECT_EQ (cued["loopText"].toString(), "LOOP 8b  |  4/8");

    // The two plays together cross the loop end, where the cued cell takes over and the first
    // row's goes idle. The right press must precede choose:4, because it opens the menu.
    const auto played = run ({ "live", song.getFullPathName(), "--out", out.getFullPathName(), "press:650,90", "play:3",
                               "press:20,134", "play:6", "press:170,90,right", "choose:4" });
    EXPECT_EQ (cellAt (played, 1, 0)["state"].toString(), "playing");
    EXPECT_EQ (cellAt (played, 0, 0)["state"].toString(), "idle");
    EXPECT_EQ ((int) cellAt (played, 0, 1)["pattern"], -1); // cleared from the menu
    Project saved;
    ASSERT_TRUE (ProjectSerializer::loadFromFile (out, saved, nullptr));
    // Read back from the written file, which shows that the clearing reached the song and not just
    // the grid.
    EXPECT_EQ (saved.liveSceneSlots[0][1], -1);

    juce::String err;
    // With no press before it there is no open menu, so the command must exit non-zero and name
    // the reason.
    EXPECT_NE (test::runVtool ({ "live", song.getFullPathName(), "choose:1" }, nullptr, &err), 0);
    EXPECT_TRUE (err.contains ("menu")) << err;
    EXPECT_TRUE (err.endsWithChar ('\n'));
}

TEST_F (LiveVtool, SnapshotPaintsTheGrid)
{
    const auto png = scratch().getChildFile ("live.png");
    const auto result = run ({ "snapshot", "live", demoSong().getFullPathName(), png.getFullPathName(), "--size", "800x300" });
    EXPECT_EQ ((int) result["width"], 800);
    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getHeight(), 300);
}
