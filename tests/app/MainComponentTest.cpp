#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "document/DemoProject.h"
#include "document/RecentProjects.h"
#include "support/TestSupport.h"
#include "ui/XErrorHandlers.h"
#include "views/arrangement/ArrangementView.h"
#include "views/arrangement/LiveView.h"
#include "views/instruments/BrowserPanel.h"
#include "views/mixer/InspectorPanel.h"
#include "views/mixer/MixerView.h"
#include "views/tracker/TrackerView.h"

using namespace velmora;
using namespace velmora::ui;

namespace
{
bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

class MainComponentTest : public test::TempHomeTest
{
protected:
    void SetUp() override { installXErrorHandlers(); }

    int skinIndex (const char* id) const
    {
        const auto& list = main->getSkinManager().getSkins();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].id == id)
                return (int) i;
        return -1;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<MainComponent> main = std::make_unique<MainComponent> (MainComponent::AudioDevice::none, juce::File());
};
} // namespace

TEST_F (MainComponentTest, BuildsTheEightPanelsInTheirZonesWithTheFirstTabsShown)
{
    auto& dock = main->getDockWorkspace();
    const auto& skin = main->getSkinManager().getCurrentSkin();
    const std::tuple<const char*, const char*, DockZone, juce::Colour> expected[] = {
        { "browser", "Instruments & Browser", DockZone::Left, skin.accentSuccess },
        { "arrangement", "Arrangement", DockZone::TopCenter, skin.accentPrimary },
        { "live", "Live Grid", DockZone::TopCenter, skin.accentSuccess },
        { "tracker", "Tracker Clip Editor", DockZone::BottomCenter, skin.accentSecondary },
        { "mixer", "Mixer & EQ Routing", DockZone::BottomCenter, skin.trackPalette[1] },
        { "palette", "Pattern Palette", DockZone::Right, skin.accentSecondary },
        { "inspector", "EQ & Track Inspector", DockZone::Right, skin.trackPalette[4] },
        { "globalfx", "Global FX", DockZone::Right, skin.accentSecondary },
    };
    const auto infos = dock.panelInfos();
    ASSERT_EQ (infos.size(), 8u);
    for (size_t i = 0; i < infos.size(); ++i)
    {
        const auto& [id, title, zone, accent] = expected[i];
        EXPECT_EQ (infos[i].id, id);
        EXPECT_EQ (infos[i].title, title);
        EXPECT_EQ (infos[i].zone, zone);
        EXPECT_EQ (infos[i].hidden, infos[i].id == "inspector");
        EXPECT_EQ (dock.findPanel (id)->accent, accent) << id;
    }
    EXPECT_EQ (dock.visiblePanel (DockZone::TopCenter), "arrangement");
    EXPECT_EQ (dock.visiblePanel (DockZone::BottomCenter), "tracker");
    EXPECT_EQ (dock.visiblePanel (DockZone::Right), "palette");
    EXPECT_EQ (dock.getFocusedPanel(), "tracker");
    EXPECT_TRUE (main->getEngine().trackerFocused.load());
    EXPECT_EQ (main->getEngine().getPlayMode(), 0);

    EXPECT_EQ (main->getBounds(), juce::Rectangle<int> (0, 0, 1440, 860));
    EXPECT_EQ (main->getTransportBar().getBounds(), juce::Rectangle<int> (0, 0, 1440, 44));
    EXPECT_EQ (dock.getBounds(), juce::Rectangle<int> (0, 44, 1440, 816));
    main->setSize (1024, 30);
    EXPECT_EQ (main->getTransportBar().getHeight(), 30);
    EXPECT_EQ (dock.getHeight(), 0);

    EXPECT_NE (dynamic_cast<VelmoraLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    main.reset();
    EXPECT_EQ (dynamic_cast<VelmoraLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr)
        << "the default look and feel goes with the main component";
}

TEST_F (MainComponentTest, TheFirstSongIsTheUntitledOneAndViewsFollowASongsFirstClip)
{
    auto& engine = main->getEngine();
    engine.setPositionBeats (12.0);
    main->postShowInit();
    EXPECT_EQ (engine.copyProject().name, "Untitled Velmora");
    EXPECT_EQ (engine.songPositionBeats(), 0.0);
    EXPECT_FALSE (engine.isPlaying());

    auto song = createDemoProject();
    song.clips.clear();
    addDemoClip (song, 3, song.patterns.front().id, 0.0, 8.0, "first");
    addDemoClip (song, 1, song.patterns.front().id, 8.0, 8.0, "second");
    const int firstClip = song.clips.front().id;
    engine.loadProject (song);
    main->getInspectorPanel()->setTrack (5);
    main->refreshAfterProjectChange();
    EXPECT_EQ (main->getArrangementView()->getSelectedClip(), firstClip);
    EXPECT_EQ (main->getArrangementView()->getSelectedTrack(), 3);
    EXPECT_EQ (main->getLiveView()->getSelectedTrack(), 3);
    EXPECT_EQ (main->getTrackerView()->getEditedClip(), firstClip);
    EXPECT_EQ (main->getInspectorPanel()->getTrack(), 0);
    EXPECT_EQ (engine.getSelectedTrack(), 3);

    // A song without clips keeps the selections but refreshes the rest.
    song.clips.clear();
    engine.loadProject (song);
    main->getInspectorPanel()->setTrack (5);
    main->refreshAfterProjectChange();
    EXPECT_EQ (main->getArrangementView()->getSelectedTrack(), 3);
    EXPECT_EQ (main->getTrackerView()->getEditedClip(), firstClip);
    EXPECT_EQ (main->getInspectorPanel()->getTrack(), 0);
    EXPECT_EQ (main->getMixerView()->getStripCount(), (int) song.tracks.size() + 1);
}

TEST_F (MainComponentTest, TabsAndFocusSteerThePlayModeTheTrackerFlagAndTheLaunchpad)
{
    auto& engine = main->getEngine();
    auto& dock = main->getDockWorkspace();
    dock.showPanel ("live");
    EXPECT_EQ (engine.getPlayMode(), 1);
    dock.showPanel ("tracker");
    dock.showPanel ("globalfx");
    EXPECT_EQ (engine.getPlayMode(), 1) << "only the arrangement and the live grid pick the mode";
    dock.showPanel ("arrangement");
    EXPECT_EQ (engine.getPlayMode(), 0);

    EXPECT_EQ (engine.launchpadFocus.load(), (int) AudioEngine::padsOrKeysFocus);
    dock.setFocusedPanel ("mixer");
    EXPECT_FALSE (engine.trackerFocused.load());
    EXPECT_EQ (engine.launchpadFocus.load(), (int) AudioEngine::padsOrKeysFocus) << "other panels leave the Launchpad";
    dock.setFocusedPanel ("live");
    EXPECT_EQ (engine.launchpadFocus.load(), (int) AudioEngine::clipGridFocus);

    engine.onLaunchpadFocus (AudioEngine::padsOrKeysFocus);
    EXPECT_EQ (dock.getFocusedPanel(), "tracker");
    dock.findPanel ("palette")->handleZoneMenuResult (2); // the top zone now shows the palette
    engine.onLaunchpadFocus (AudioEngine::clipGridFocus);
    EXPECT_EQ (dock.getFocusedPanel(), "live");
    EXPECT_EQ (dock.visiblePanel (DockZone::TopCenter), "live");
    dock.showPanel ("arrangement");
    engine.onLaunchpadFocus (AudioEngine::clipGridFocus);
    EXPECT_EQ (dock.getFocusedPanel(), "arrangement");
}

TEST_F (MainComponentTest, TheMasterStripMovesOnlyTheInspector)
{
    auto* mixer = main->getMixerView();
    mixer->onTrackSelected (2);
    EXPECT_EQ (main->getEngine().getSelectedTrack(), 2);
    EXPECT_EQ (main->getArrangementView()->getSelectedTrack(), 2);
    EXPECT_EQ (main->getLiveView()->getSelectedTrack(), 2);
    EXPECT_EQ (main->getBrowserPanel()->previewTrack, 2);
    EXPECT_EQ (main->getInspectorPanel()->getTrack(), 2);

    mixer->onTrackSelected (-1);
    EXPECT_EQ (main->getInspectorPanel()->getTrack(), -1);
    EXPECT_EQ (main->getEngine().getSelectedTrack(), 2);
    EXPECT_EQ (main->getArrangementView()->getSelectedTrack(), 2);
    EXPECT_EQ (main->getBrowserPanel()->previewTrack, 2);
}

TEST_F (MainComponentTest, BackgroundsFollowTheSkin)
{
    auto& skins = main->getSkinManager();
    const auto paintOnly = [] (juce::Component& c, bool withChildren) {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        if (withChildren)
            c.paintEntireComponent (g, false);
        else
            c.paint (g);
        return image;
    };

    // The main component's own background: the gradient for every skin whose
    // id begins "velmora", a flat deep fill otherwise.
    skins.setCurrentSkin (skinIndex ("velmora_dull_red"));
    auto image = paintOnly (*main, false);
    EXPECT_NE (image.getPixelAt (300, 200), image.getPixelAt (1300, 800));
    skins.setCurrentSkin (skinIndex ("obsidian_studio"));
    image = paintOnly (*main, false);
    EXPECT_EQ (image.getPixelAt (300, 200), juce::Colour (0xff101216));
    EXPECT_EQ (image.getPixelAt (1300, 800), juce::Colour (0xff101216));

    // The transport bar's only for "velmora" itself.
    auto& bar = main->getTransportBar();
    skins.setCurrentSkin (skinIndex ("velmora_slate_blue"));
    EXPECT_EQ (paintOnly (bar, false).getPixelAt (700, 3), juce::Colour (0xff181a1f));
    skins.setCurrentSkin (skinIndex ("velmora"));
    EXPECT_NE (paintOnly (bar, false).getPixelAt (700, 3), juce::Colour (0xff181a1f));
    EXPECT_EQ (paintOnly (bar, false).getPixelAt (700, 43), juce::Colour (0xff2b2f37)) << "the bottom line";
}

TEST_F (MainComponentTest, SpaceTogglesPlayOnceWhereverTheFocusIs)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";
    // Without the start-up dialog, which would take the keys first.
    RecentProjects::instance().setShowAtStartup (false);
    auto& engine = main->getEngine();
    MainWindow window (MainWindow::title, main.release());
    auto& content = window.getMainComponent();
    auto& mainEngine = content.getEngine();
    EXPECT_EQ (window.getConstrainer()->getMinimumWidth(), 1024);
    EXPECT_EQ (window.getConstrainer()->getMinimumHeight(), 640);
    EXPECT_EQ (window.getConstrainer()->getMaximumWidth(), 8192);
    EXPECT_EQ (window.getConstrainer()->getMaximumHeight(), 4320);
    EXPECT_EQ (window.getName(), "Velmora Studio - Hybrid Tracker DAW");
    EXPECT_EQ (&engine, &mainEngine);

    EXPECT_NE (engine.copyProject().name, "Untitled Velmora") << "the first song waits for the posted step";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (engine.copyProject().name, "Untitled Velmora");

    // Under a window manager the window is mapped and focused a moment later,
    // and a manager whose focus follows the mouse waits for the pointer; keys
    // sent before that reach no component.
    for (int i = 0; i < 60 && ! window.isActiveWindow(); ++i)
    {
        window.toFront (true);
        juce::Desktop::setMousePosition (window.getScreenBounds().getCentre());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    const auto spaceIn = [&] (juce::Component& focus) {
        focus.grabKeyboardFocus();
        const bool before = engine.isPlaying();
        auto* peer = focus.getPeer();
        EXPECT_NE (peer, nullptr);
        if (peer != nullptr)
            peer->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey, {}, ' '));
        return engine.isPlaying() != before;
    };

    EXPECT_TRUE (spaceIn (content.getBrowserPanel()->libraryList)) << "a panel in the main window";
    EXPECT_TRUE (spaceIn (content.getDockWorkspace().findPanel ("arrangement")->floatButton)) << "a button";
    EXPECT_TRUE (spaceIn (*content.getTrackerView())) << "the tracker leaves it to the main window";

    auto& dock = content.getDockWorkspace();
    dock.floatPanel ("mixer", { -1, -1 });
    ASSERT_NE (dock.floatingWindow ("mixer"), nullptr);
    EXPECT_TRUE (spaceIn (dock.findPanel ("mixer")->zoneButton)) << "a floating window";
    engine.setPlaying (false);

    // Notes from the floating window reach the engine too.
    std::vector<LiveNoteEvent> drained;
    engine.takeQueuedLiveNotes (drained);
    dock.findPanel ("mixer")->zoneButton.grabKeyboardFocus();
    dock.floatingWindow ("mixer")->getPeer()->handleKeyPress (juce::KeyPress ('Z', {}, 'z'));
    drained.clear();
    engine.takeQueuedLiveNotes (drained);
    ASSERT_EQ (drained.size(), 1u);
    EXPECT_EQ (drained[0].note, 48);
    content.getKeyboardController().releaseAll();
}
