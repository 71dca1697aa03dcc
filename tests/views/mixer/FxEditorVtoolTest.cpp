/*
 * These tests run the command-line tool with argument lists and check its exit code, its JSON or
 * PNG result and its error text. One case asks for a description of an effect's editor, the other
 * has the editor painted to a file and looks for signs of the tone in it.
 */
#include "support/TestSupport.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

using velmora::test::runVtool;

namespace
{
class FxEditorVtool : public velmora::test::TempHomeTest
{
protected:
    // Test data that the snapshot command takes as its song argument; the pictures go to the
    // scratch directory instead.
    juce::File song() const { return velmora::test::testDataDir().getChildFile ("document/legacy-tracks.velmora"); }
};
} // namespace

TEST_F (FxEditorVtool, EditorReportsItsControlsDisplayAndPresets)
{
    juce::String out, err;
    ASSERT_EQ (runVtool ({ "fx", "editor", "velmora.fx.delay" }, &out, &err), 0) << err;
    // Strictness is checked before parsing, because juce::JSON also accepts text that is not
    // strict JSON.
    ASSERT_TRUE (velmora::test::isStrictJson (out)) << out;
    const auto json = juce::JSON::parse (out);
    EXPECT_EQ (json["display"].toString(), "DelayDisp");
    EXPECT_EQ (json["category"].toString(), "TIME & SPACE PROCESSOR");
    EXPECT_FALSE ((bool) json["spectrum"]);
    EXPECT_FALSE ((bool) json["gainReductionMeter"]);
    // Index 0 pins the order as well as the names: these are the first control of each kind.
    EXPECT_EQ (json["knobs"][0].toString(), "Time L");
    EXPECT_EQ (json["toggles"][0].toString(), "Sync");
    EXPECT_EQ (json["combos"][0].toString(), "Division L");
    EXPECT_EQ (json["presets"][0].toString(), "Default");
    EXPECT_EQ ((int) json["knobColumns"], 4);
    EXPECT_EQ ((int) json["width"], 640);

    // An unknown identifier must fail with a message that repeats it and ends its line.
    ASSERT_NE (runVtool ({ "fx", "editor", "velmora.fx.nothing" }, &out, &err), 0);
    EXPECT_TRUE (err.endsWith ("\n"));
    EXPECT_TRUE (err.contains ("velmora.fx.nothing"));
}

TEST_F (FxEditorVtool, SnapshotPaintsTheEditorAfterATone)
{
    scratch().createDirectory();
    const auto png = scratch().getChildFile ("gate.png");
    juce::String out, err;
    ASSERT_EQ (runVtool ({ "snapshot", "fx-editor", song().getFullPathName(), png.getFullPathName(), "--effect",
                           "velmora.fx.gate" },
                         &out, &err),
               0)
        << err;
    const auto json = juce::JSON::parse (out);
    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    // The size reported in the JSON must be that of the picture actually written.
    EXPECT_EQ (image.getWidth(), (int) json["width"]);
    EXPECT_EQ (image.getHeight(), (int) json["height"]);

    // The input meter (left of the display panel) lit by the tone.
    int lit = 0;
    // Walks down one pixel column through 200 rows. More than 20 bright ones are asked for, so a
    // stray highlight does not pass for a lit meter.
    for (int y = 100; y < 300; ++y)
        if (image.getPixelAt (29, y).getBlue() > 180)
            ++lit;
    EXPECT_GT (lit, 20);

    // The same command without an effect must fail and name the option it lacks.
    EXPECT_NE (runVtool ({ "snapshot", "fx-editor", song().getFullPathName(), png.getFullPathName() }, &out, &err), 0);
    EXPECT_TRUE (err.contains ("--effect"));
    // The effect is valid here, which leaves the skin name as the reason for the failure.
    EXPECT_NE (runVtool ({ "snapshot", "fx-editor", song().getFullPathName(), png.getFullPathName(), "--effect",
                           "velmora.fx.gate", "--skin", "no_such_skin" },
                         &out, &err),
               0);
    EXPECT_TRUE (err.contains ("no_such_skin"));
}
