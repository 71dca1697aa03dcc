/*
 * Checks the program's texts in three ways: by comparing the glyphs laid out for a dock title with
 * the title itself, by examining the pixels of alert boxes that the command-line tool has painted,
 * and by measuring contrast in snapshots of the main window. The alert test takes the background
 * and text colour from the picture and uses offTheBlend to tell text from anything else. The
 * window test gathers text areas with collectTexts and measures each of them in a snapshot taken
 * in the same state.
 */
#include "app/DockLayout.h"
#include "app/DockWorkspace.h"
#include "app/MainComponent.h"
#include "document/DemoProject.h"
#include "app/TransportBar.h"
#include "support/TestSupport.h"
#include "support/TextContrast.h"
#include "ui/XErrorHandlers.h"

#include <juce_graphics/juce_graphics.h>

using namespace velmora;
using namespace velmora::ui;

// Texts that were cut short or painted over: panel titles in their headers
// and the headings of alert boxes beside their icons.
namespace
{
// Joins the characters that were really laid out, so a title shortened to fit its header comes
// back different from the original.
juce::String drawnText (juce::GlyphArrangement glyphs)
{
    juce::String text;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        text += juce::String::charToString (glyphs.getGlyph (i).getCharacter());
    return text;
}

// The largest distance of a pixel from the blend between two colours that
// antialiased text of one colour on the other gives.
int offTheBlend (juce::Colour pixel, juce::Colour background, juce::Colour text)
{
    // Tries 65 blends, takes the largest channel difference for each and keeps the smallest of
    // these. With white text on black, mid grey gives about 0, while pure red gives about 128,
    // since no grey is near it in all three channels.
    int best = 255;
    for (int step = 0; step <= 64; ++step)
    {
        const auto blend = background.interpolatedWith (text, (float) step / 64.0f);
        best = std::min (best, std::max ({ std::abs (pixel.getRed() - blend.getRed()),
                                           std::abs (pixel.getGreen() - blend.getGreen()),
                                           std::abs (pixel.getBlue() - blend.getBlue()) }));
    }
    return best;
}

// The tests set up JUCE themselves, because the alert test leaves the painting to another process
// and needs no window of its own.
class PanelText : public test::TempHomeTest
{
};

// Where the standard widgets under the component write their text.
void collectTexts (const juce::Component& root, const juce::Component& c,
                   std::vector<std::pair<juce::String, juce::Rectangle<int>>>& out)
{
    // Walks the tree depth first and adds each area in root's coordinates. A hidden or empty child
    // is skipped together with all that is inside it, and disabled widgets add no text, though
    // their children are still visited.
    for (auto* child : c.getChildren())
    {
        if (! child->isVisible() || child->getWidth() <= 0 || child->getHeight() <= 0)
            continue;
        const auto bounds = root.getLocalArea (child->getParentComponent(), child->getBounds());
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            if (label->getText().isNotEmpty() && label->isEnabled())
                out.push_back ({ label->getText(), label->getBorderSize().subtractedFrom (bounds) });
        }
        else if (auto* toggle = dynamic_cast<juce::ToggleButton*> (child))
        {
            // The text starts right of the tick box, which is taken to be as wide as the button is
            // high.
            if (toggle->getButtonText().isNotEmpty() && toggle->isEnabled())
                out.push_back ({ toggle->getButtonText(), bounds.withTrimmedLeft (toggle->getHeight()) });
        }
        else if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            if (button->getButtonText().isNotEmpty() && button->isEnabled())
                out.push_back ({ button->getButtonText(), bounds.reduced (4, 3) });
        }
        collectTexts (root, *child, out);
    }
}
} // namespace

TEST_F (PanelText, PanelTitlesAreDrawnWholeAtTheDefaultWidth)
{
    installXErrorHandlers();
    const juce::ScopedJuceInitialiser_GUI gui;
    MainComponent main (MainComponent::AudioDevice::none, juce::File());
    main.setSize (MainComponent::kDefaultWidth, MainComponent::kDefaultHeight);
    auto& dock = main.getDockWorkspace();
    for (int preset : { -1, 0 }) // as the program starts, and "Default Studio"
    {
        if (preset >= 0)
            dock.applyLayoutPreset (preset);
        for (const auto& info : dock.panelInfos())
        {
            const auto* panel = dock.findPanel (info.id);
            // Hidden panels and those without width have no title to compare.
            if (! panel->isVisible() || panel->getWidth() <= 0)
                continue;
            EXPECT_EQ (drawnText (dockTitleGlyphs (panel->title, panel->getWidth())), panel->title)
                << "preset " << preset << ", " << panel->getWidth() << " px wide";
        }
    }
}

TEST_F (PanelText, AlertIconsKeepClearOfTheHeading)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "alert boxes lay themselves out on a display";
    ASSERT_TRUE (scratch().createDirectory());
    juce::String song;
    // Also stores the written song's path in song, which the tool is given below.
    writeDemoProjectFile (scratch(), &song);
    for (const char* skin : { "velmora_slate_blue", "tungsten_light" })
        for (const char* icon : { "warning", "info", "question" })
        {
            const auto png = scratch().getChildFile (juce::String (icon) + ".png");
            juce::String out, err;
            ASSERT_EQ (test::runVtool ({ "snapshot", "alert", song, png.getFullPathName(), "--icon", icon, "--skin", skin },
                                       &out, &err),
                       0)
                << err;
            const auto image = juce::ImageFileFormat::loadFrom (png);
            ASSERT_TRUE (image.isValid());

            // The heading's line, right of the icon column: only the alert's
            // background, its text colour and their blends.
            const juce::Rectangle<int> heading (81, 30, image.getWidth() - 91, 22);
            // The strip's bottom right corner serves as the background, so the heading must not
            // reach that far.
            const auto background = image.getPixelAt (heading.getRight() - 1, heading.getBottom() - 1);
            juce::Colour text = background;
            // The text colour is taken to be the pixel whose brightness differs most from the
            // background, on a scale of 0 to 255. This works for light text on dark and dark text
            // on light alike.
            int strongest = 0;
            for (int y = heading.getY(); y < heading.getBottom(); ++y)
                for (int x = heading.getX(); x < heading.getRight(); ++x)
                    if (const auto p = image.getPixelAt (x, y);
                        std::abs (p.getBrightness() - background.getBrightness()) * 255 > strongest)
                    {
                        strongest = (int) (std::abs (p.getBrightness() - background.getBrightness()) * 255);
                        text = p;
                    }
            // One foreign pixel is enough to fail, as the worst one counts. The tolerance of 24
            // out of 255 leaves room for rounding in the blends.
            int worst = 0;
            for (int y = heading.getY(); y < heading.getBottom(); ++y)
                for (int x = heading.getX(); x < heading.getRight(); ++x)
                    worst = std::max (worst, offTheBlend (image.getPixelAt (x, y), background, text));
            EXPECT_LE (worst, 24) << icon << " in " << skin << ": something else is painted under the heading";

            // And the icon is there, left of the heading.
            int iconPixels = 0;
            // The same measure used the other way round: of the 68 by 40 pixels searched, more
            // than 200 must lie off the text's blend, so an alert painted without its icon fails.
            for (int y = 30; y < 70; ++y)
                for (int x = 10; x < 78; ++x)
                    iconPixels += offTheBlend (image.getPixelAt (x, y), background, text) > 24 ? 1 : 0;
            EXPECT_GT (iconPixels, 200) << icon << " in " << skin;
        }
}

// Every label and button text of the main window, with each tab of the
// workspace shown, in every skin the user switches to.
TEST_F (PanelText, EveryPanelTextReadsInEverySkin)
{
    installXErrorHandlers();
    const juce::ScopedJuceInitialiser_GUI gui;
    MainComponent main (MainComponent::AudioDevice::none, juce::File());
    main.getEngine().loadProject (createDemoProject());
    main.refreshAfterProjectChange();
    main.setSize (MainComponent::kDefaultWidth, MainComponent::kDefaultHeight);
    auto& skins = main.getSkinManager();
    for (const char* tab : { "arrangement", "live", "tracker", "mixer", "palette", "globalfx" })
    {
        main.getDockWorkspace().showPanel (tab);
        for (int i = 0; i < (int) skins.getSkins().size(); ++i)
        {
            // Starts at the second skin and ends with the first: with three skins the order is 1,
            // 2, 0. The next tab therefore begins with a real change of skin again.
            skins.setCurrentSkin ((i + 1) % (int) skins.getSkins().size());
            main.getTransportBar().tick(); // what its timer would have done by now
            // Scale 1 makes one image pixel equal one component unit, so the areas from
            // collectTexts can be used on the image unchanged.
            const auto image = main.createComponentSnapshot (main.getLocalBounds(), true, 1.0f);
            std::vector<std::pair<juce::String, juce::Rectangle<int>>> texts;
            collectTexts (main, main, texts);
            for (const auto& [text, area] : texts)
            {
                // Holds every text to 4.5, whatever its size or weight.
                const auto m = test::measureTextContrast (image, area);
                EXPECT_GE (m.ratio, 4.5) << tab << " shown, " << skins.getCurrentSkin().id << ": \"" << text << "\" at "
                                         << area.toString() << " is " << m.describe();
            }
        }
    }
}
