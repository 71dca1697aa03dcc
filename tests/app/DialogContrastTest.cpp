#include "document/DemoProject.h"
#include "support/TestSupport.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <map>

using namespace velmora;

// Every dialog and alert box the program opens, painted by vtool in every
// built-in skin: each text must stand out from what is behind it by the
// contrast ratio that readable text needs (4.5:1), measured on the painted
// pixels. The background of a text is the colour most of its area shows; the
// text is the pixel that differs most from it.
namespace
{
double luminance (juce::Colour c)
{
    const auto channel = [] (juce::uint8 v) {
        const auto x = v / 255.0;
        return x <= 0.04045 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
}

double ratio (juce::Colour a, juce::Colour b)
{
    const auto la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

struct Measure
{
    juce::Colour background, ink;
    double contrast = 1.0;
};

Measure measureText (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    std::map<juce::uint32, int> counts;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];
    Measure m;
    int most = 0;
    for (const auto& [argb, n] : counts)
        if (n > most)
        {
            most = n;
            m.background = juce::Colour (argb);
        }
    for (const auto& [argb, n] : counts)
        if (const auto r = ratio (m.background, juce::Colour (argb)); r > m.contrast)
        {
            m.contrast = r;
            m.ink = juce::Colour (argb);
        }
    return m;
}

class DialogContrast : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        test::TempHomeTest::SetUp();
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
    const std::vector<juce::StringArray> dialogs { { "mixdown-dialog" }, { "freeze-dialog" },  { "split-dialog" },
                                                   { "import-mode" },    { "osc-settings" },   { "audio-settings" },
                                                   { "alert", "--icon", "warning" },       { "alert", "--icon", "info" },
                                                   { "alert", "--icon", "question" } };
    for (const auto& skin : skins)
        for (const auto& dialog : dialogs)
        {
            const auto png = scratch().getChildFile (dialog.joinIntoString ("-") + "-" + skin + ".png");
            juce::StringArray args { "snapshot", dialog[0], song, png.getFullPathName(), "--skin", skin };
            args.addArray (dialog, 1);
            juce::String out, err;
            ASSERT_EQ (test::runVtool (args, &out, &err), 0) << err;
            const auto result = juce::JSON::parse (out);
            const auto image = juce::ImageFileFormat::loadFrom (png);
            ASSERT_TRUE (image.isValid()) << png.getFullPathName();

            const auto* texts = result["texts"].getArray();
            ASSERT_NE (texts, nullptr) << out;
            EXPECT_GE (texts->size(), 2) << dialog[0] << " names where its texts are";
            for (const auto& text : *texts)
            {
                const auto& a = *text["area"].getArray();
                const juce::Rectangle<int> area ((int) a[0], (int) a[1], (int) a[2], (int) a[3]);
                const auto m = measureText (image, area);
                EXPECT_GE (m.contrast, 4.5) << dialog.joinIntoString (" ") << " in " << skin << ": \""
                                            << text["text"].toString() << "\" at " << area.toString() << " is "
                                            << m.ink.toDisplayString (false) << " on "
                                            << m.background.toDisplayString (false);
            }
        }
}
