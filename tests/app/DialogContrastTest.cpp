/*
 * Runs vtool once for each pairing of skin and dialog, which writes a PNG and prints JSON saying
 * where the texts are. The test then measures the contrast in each reported area of the picture.
 * The fixture prepares the scratch folder and the demo project that every run is given.
 */
#include "document/DemoProject.h"
#include "support/TestSupport.h"
#include "support/TextContrast.h"

#include <juce_graphics/juce_graphics.h>

using namespace velmora;

// Every dialog and alert box the program opens, painted by vtool in every
// built-in skin: each text must stand out from what is behind it by the
// contrast ratio that readable text needs (4.5:1), measured on the painted
// pixels.
namespace
{
class DialogContrast : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        test::TempHomeTest::SetUp();
        // Skipping or failing an assertion in SetUp keeps the test body from running.
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "the dialogs lay themselves out on a display";
        ASSERT_TRUE (scratch().createDirectory());
        writeDemoProjectFile (scratch(), &song);
    }

    juce::String song;
};
} // namespace

TEST_F (DialogContrast, EveryDialogTextReadsInEverySkin)
{
    const juce::StringArray skins { "velmora_slate_blue", "velmora", "velmora_dull_red",
                                    "obsidian_studio",    "retro_cyber", "tungsten_light" };
    // The first word is the dialog's name for vtool, the rest are options for it.
    const std::vector<juce::StringArray> dialogs { { "mixdown-dialog" }, { "freeze-dialog" },  { "split-dialog" },
                                                   { "import-mode" },    { "osc-settings" },   { "audio-settings" },
                                                   { "alert", "--icon", "warning" },       { "alert", "--icon", "info" },
                                                   { "alert", "--icon", "question" },      { "alert", "--icon", "unsaved" } };
    for (const auto& skin : skins)
        for (const auto& dialog : dialogs)
        {
            const auto png = scratch().getChildFile (dialog.joinIntoString ("-") + "-" + skin + ".png");
            juce::StringArray args { "snapshot", dialog[0], song, png.getFullPathName(), "--skin", skin };
            // Starts at index 1 because dialog[0] is already in place: the warning alert ends in
            // "--skin velmora --icon warning".
            args.addArray (dialog, 1);
            juce::String out, err;
            ASSERT_EQ (test::runVtool (args, &out, &err), 0) << err;
            const auto result = juce::JSON::parse (out);
            const auto image = juce::ImageFileFormat::loadFrom (png);
            ASSERT_TRUE (image.isValid()) << png.getFullPathName();

            // Points into result and is null when "texts" is not an array.
            const auto* texts = result["texts"].getArray();
            ASSERT_NE (texts, nullptr) << out;
            // Guards against passing with nothing measured.
            EXPECT_GE (texts->size(), 2) << dialog[0] << " names where its texts are";
            for (const auto& text : *texts)
            {
                // The area is x, y, width and height in the picture's pixels.
                const auto& a = *text["area"].getArray();
                const juce::Rectangle<int> area ((int) a[0], (int) a[1], (int) a[2], (int) a[3]);
                const auto m = test::measureTextContrast (image, area);
                // An expectation, not an assertion, so one run lists all texts that are too faint.
                EXPECT_GE (m.ratio, 4.5) << dialog.joinIntoString (" ") << " in " << skin << ": \""
                                         << text["text"].toString() << "\" at " << area.toString() << " is "
                                         << m.describe();
            }
        }
}
