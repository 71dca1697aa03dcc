#include "app/DockWorkspace.h"
#include "app/MainComponent.h"
#include "document/DemoProject.h"
#include "support/TestSupport.h"
#include "support/TextContrast.h"
#include "ui/XErrorHandlers.h"
#include "views/mixer/ChannelStrip.h"
#include "views/mixer/MixerView.h"

using namespace velmora;
using namespace velmora::ui;

// The mixer as the main window shows it: every control of every strip in
// view, at the default window size and the smallest one, in the default
// layout and after the panels floated by a layout come back with "Dock All
// Panels".
namespace
{
class MixerFit : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        test::TempHomeTest::SetUp();
        installXErrorHandlers();
        main = std::make_unique<MainComponent> (MainComponent::AudioDevice::none, juce::File());
        main->getEngine().loadProject (createDemoProject());
        main->refreshAfterProjectChange();
    }

    // What the strips cut off, as "track: controls".
    juce::StringArray clippedStrips (const juce::String& when)
    {
        auto& dock = main->getDockWorkspace();
        dock.showPanel ("mixer");
        auto* mixer = main->getMixerView();
        juce::StringArray cut;
        if (! mixer->isVisible() || mixer->getHeight() <= 0)
            cut.add (when + ": the mixer is not shown");
        for (int i = -1; i < mixer->getStripCount() - 1; ++i)
            if (auto* strip = mixer->getStrip (i))
                if (const auto names = mixer->clippedControls (*strip); ! names.isEmpty())
                    cut.add (when + ", strip " + juce::String (i) + ": " + names.joinIntoString (", "));
        return cut;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<MainComponent> main;
};
} // namespace

TEST_F (MixerFit, EveryStripControlIsInViewInTheDefaultLayouts)
{
    ASSERT_GE (main->getMixerView()->getStripCount(), 3) << "the demo song has tracks";
    for (const auto& [width, height] : { std::pair { 1440, 860 }, std::pair { 1024, 640 } })
    {
        const auto size = juce::String (width) + "x" + juce::String (height);
        main->setSize (width, height);
        main->getDockWorkspace().refreshLayout();
        EXPECT_EQ (clippedStrips (size + " at start"), juce::StringArray());

        main->getDockWorkspace().applyLayoutPreset (0);
        EXPECT_EQ (clippedStrips (size + ", Default Studio"), juce::StringArray());
        main->getDockWorkspace().applyLayoutPreset (2);
        EXPECT_EQ (clippedStrips (size + ", Mix & Arrange"), juce::StringArray());

        // The arrangement above keeps a usable height.
        const auto* arrangement = main->getDockWorkspace().findPanel ("arrangement");
        EXPECT_GE (arrangement->getHeight(), 120) << size;
    }
}

TEST_F (MixerFit, EveryStripControlIsInViewAfterDockAllPanels)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "floating panels open windows";
    for (const auto& [width, height] : { std::pair { 1440, 860 }, std::pair { 1024, 640 } })
    {
        const auto size = juce::String (width) + "x" + juce::String (height);
        main->setSize (width, height);
        auto& dock = main->getDockWorkspace();
        dock.applyLayoutPreset (3); // floats the live grid, the tracker and the mixer
        ASSERT_NE (dock.floatingWindow ("mixer"), nullptr);
        dock.dockAllPanels();
        EXPECT_EQ (clippedStrips (size + ", Multi-Monitor Float then Dock All Panels"), juce::StringArray());
    }
}

// Lower than a strip's controls need, the strips scroll up and down instead
// of losing their faders: a scroll brings the bottom controls into view.
TEST_F (MixerFit, ALowMixerScrollsItsStripsToTheirFaders)
{
    MixerView mixer (main->getEngine(), main->getSkinManager());
    mixer.setSize (900, 200);
    auto* strip = mixer.getStrip (0);
    ASSERT_NE (strip, nullptr);
    EXPECT_TRUE (mixer.clippedControls (*strip).contains ("fader"));
    EXPECT_GE (strip->fader.getHeight(), 40) << "the fader keeps a usable travel";

    auto& viewport = mixer.getViewport();
    viewport.setViewPosition (0, viewport.getViewedComponent()->getHeight());
    const auto cut = mixer.clippedControls (*strip);
    EXPECT_FALSE (cut.contains ("fader")) << cut.joinIntoString (", ");
    EXPECT_FALSE (cut.contains ("dB"));
}

// The user switches skins while the mixer is open: every text of its strips
// reads at 4.5:1 in the new skin ("-> Master" once kept the old skin's deep
// fill, a black bar under the light skin's dark text).
TEST_F (MixerFit, EveryStripTextReadsAfterASkinSwitch)
{
    main->setSize (1440, 860);
    main->getDockWorkspace().showPanel ("mixer");
    auto* mixer = main->getMixerView();
    auto& skins = main->getSkinManager();
    for (int i = 0; i < (int) skins.getSkins().size(); ++i)
    {
        skins.setCurrentSkin ((i + 1) % (int) skins.getSkins().size()); // from the previous skin
        const auto id = skins.getCurrentSkin().id;
        const auto image = mixer->createComponentSnapshot (mixer->getLocalBounds(), true, 1.0f);

        std::vector<std::pair<juce::String, juce::Rectangle<int>>> texts;
        const auto add = [&] (const juce::Component& c, const juce::String& name, int dx, int dy) {
            if (c.isVisible())
                texts.push_back ({ name, mixer->getLocalArea (c.getParentComponent(), c.getBounds()).reduced (dx, dy) });
        };
        for (int t = -1; t < mixer->getStripCount() - 1; ++t)
        {
            const auto& strip = *mixer->getStrip (t);
            const auto where = "strip " + juce::String (t) + " ";
            texts.push_back ({ where + "title", mixer->getLocalArea (&strip, juce::Rectangle<int> (6, 7, strip.getWidth() - 12, 16)) });
            if (t >= 0)
            {
                add (strip.outputButton, where + strip.outputButton.getButtonText(), 4, 3);
                add (strip.addSendButton, where + "+ Send", 0, 0);
                add (strip.muteButton, where + "M", 4, 3);
                add (strip.soloButton, where + "S", 4, 3);
            }
            add (strip.addInsertButton, where + "+ Insert", 0, 0);
            add (strip.clipMonitor, where + "CLIP", 2, 2);
            add (strip.faderLabel, where + "dB", 0, 0);
        }
        for (auto* child : mixer->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                add (*label, "hint", 0, 0);

        for (const auto& [name, area] : texts)
        {
            const auto m = test::measureTextContrast (image, area);
            EXPECT_GE (m.ratio, 4.5) << id << ": " << name << " at " << area.toString() << " is " << m.describe();
        }
    }
}
