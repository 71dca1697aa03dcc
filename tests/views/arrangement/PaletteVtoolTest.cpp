// The palette's harness commands as a reviewer runs them.
#include "ArrangementSongs.h"
#include "document/ProjectSerializer.h"
#include "support/TestSupport.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

using namespace velmora;

class PaletteVtool : public test::TempHomeTest
{
protected:
    // Saves the caller's own song object, so a test can take ids from it beforehand and look for
    // them in the results.
    juce::File saveSong (const Project& song)
    {
        const auto file = scratch().getChildFile ("song.velmora");
        scratch().createDirectory();
        juce::String error;
        EXPECT_TRUE (ProjectSerializer::saveToFile (song, file, &error)) << error;
        return file;
    }

    juce::var run (const juce::StringArray& args) { return test::runVtoolForJson (args); }
};

TEST_F (PaletteVtool, EditsThroughMenusAndPromptsAndSavesTheSong)
{
    const auto song = test::arrangementSong();
    // Taken before any edit: a rename has to keep the id, which is how row 0 and the saved pattern
    // are recognised later.
    const auto hookId = song.patterns[0].id;
    const auto file = saveSong (song);
    const auto out = scratch().getChildFile ("out.velmora");

    // The steps run in order on one palette. Copy and paste add row 1 and new adds row 2; the
    // right click on row 0 opens the menu whose choice 2 brings up the rename prompt. The answer "
    // Verse " is stored trimmed. Rows 0 and 1 are then selected so that the right click on row 2
    // has a selection to replace, and choose:105 leaves that row with colour index 5.
    const auto result = run ({ "palette", file.getFullPathName(), "--out", out.getFullPathName(), "button:copy",
                               "button:paste", "button:new", "click:0,right", "choose:2", "answer:1:name= Verse ",
                               "select:0,1", "click:2,right", "choose:105" });
    const auto& rows = result["rows"];
    ASSERT_EQ (rows.size(), 3);
    EXPECT_EQ (rows[0]["name"].toString(), "Verse");
    EXPECT_EQ ((int) rows[0]["id"], hookId);
    EXPECT_EQ (rows[1]["name"].toString(), "Hook (Paste)");
    EXPECT_EQ (rows[2]["name"].toString(), "Pattern 03");
    EXPECT_EQ ((int) rows[2]["colorIndex"], 5);
    EXPECT_EQ ((int) rows[2]["beats"], 8);
    EXPECT_TRUE ((bool) rows[2]["selected"]) << "a right click on an unselected row selects it alone";
    EXPECT_FALSE ((bool) rows[0]["selected"]);
    EXPECT_TRUE ((bool) result["pasteEnabled"]);
    // The drag text carries the id of the selected row, not its position in the list.
    EXPECT_EQ (result["dragDescription"].toString(), "VELMORA_BLOCK:PALETTE:" + rows[2]["id"].toString());
    EXPECT_EQ (result["alerts"][0]["title"].toString(), "Rename Pattern");
    EXPECT_EQ (result["callbacks"][1]["name"].toString(), "onPatternsChanged");

    Project saved;
    ASSERT_TRUE (ProjectSerializer::loadFromFile (out, saved));
    EXPECT_EQ (saved.findPattern (hookId)->name, "Verse");
    // The clip's label follows the new name, so a rename has to update the clips as well as the
    // pattern.
    EXPECT_EQ (saved.clips[0].label, "Verse");
}

TEST_F (PaletteVtool, RefusesActionsItCannotTakeAndSnapshotsThePanel)
{
    const auto file = saveSong (test::arrangementSong());
    juce::String out, err;
    EXPECT_NE (test::runVtool ({ "palette", file.getFullPathName(), "choose:1" }, &out, &err), 0);
    EXPECT_TRUE (err.contains ("menu")) << err;
    EXPECT_TRUE (err.endsWith ("\n"));
    // The song starts with one pattern, so row 7 is out of range. It must be refused, as must an
    // unknown button name.
    EXPECT_NE (test::runVtool ({ "palette", file.getFullPathName(), "select:7" }, &out, &err), 0);
    EXPECT_NE (test::runVtool ({ "palette", file.getFullPathName(), "button:frobnicate" }, &out, &err), 0);

    const auto png = scratch().getChildFile ("palette.png");
    // No --size is given, so the panel's default of 320 by 720 applies.
    const auto result = run ({ "snapshot", "palette", file.getFullPathName(), png.getFullPathName() });
    EXPECT_EQ ((int) result["width"], 320);
    EXPECT_EQ ((int) result["height"], 720);
    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 320);
}
