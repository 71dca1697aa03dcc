/*
 * Builds a complete main component for each test and drives it as a user would, through menu
 * commands, key presses, panel focus, opened files and posted messages, then reads the outcome
 * back from the engine, the dock and the views. The fixture's component has no audio device and
 * its home folder is a temporary one. Tests that need a device failure build a second component,
 * and tests that need real windows hand the component to a main window and skip without a display.
 * Alerts are kept off screen so that their number and text can be compared. Waits run the message
 * loop under a deadline.
 */
#include "app/settings/AudioSettingsContent.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/ProgramLoop.h"
#include "document/DemoProject.h"
#include "document/ProjectSerializer.h"
#include "document/RecentProjects.h"
#include "support/Polling.h"
#include "support/TestSupport.h"
#include "ui/XErrorHandlers.h"
#include "views/arrangement/ArrangementView.h"
#include "views/arrangement/LiveView.h"
#include "views/instruments/BrowserPanel.h"
#include "views/mixer/InspectorPanel.h"
#include "views/mixer/MixerView.h"
#include "views/tracker/TrackerView.h"

#include <limits>

using namespace velmora;
using namespace velmora::ui;

namespace
{
// Null from the primary display query means there is no screen, and tests that open real windows
// skip themselves on it.
bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

// The component is built by a member initialiser, so it already exists when SetUp runs, and each
// test gets a fresh one. Tests may replace it, reset it or release it to a window; after a release
// the pointer here is null, and only references taken earlier or the window reach the component.
class MainComponentTest : public test::TempHomeTest
{
protected:
    void SetUp() override { installXErrorHandlers(); }

    // Looks the skin up by id, so the tests don't depend on the order of the skin list. An unknown
    // id gives -1, which the callers pass straight on to setCurrentSkin, so the ids used must
    // exist.
    int skinIndex (const char* id) const
    {
        const auto& list = main->getSkinManager().getSkins();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].id == id)
                return (int) i;
        return -1;
    }

    // Declared before the component because members are built in order and destroyed in reverse:
    // JUCE has to be running before the first component is made and until the last one is gone.
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<MainComponent> main = std::make_unique<MainComponent> (MainComponent::AudioDevice::none, juce::File());
};
} // namespace

TEST_F (MainComponentTest, BuildsTheEightPanelsInTheirZonesWithTheFirstTabsShown)
{
    auto& dock = main->getDockWorkspace();
    const auto& skin = main->getSkinManager().getCurrentSkin();
    // The rows stand in the order in which the dock reports its panels, since the loop below
    // compares by index. A panel added or moved in the dock needs the same change here.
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
    // This has to stop the test rather than just fail it, because the loop runs over the reported
    // panels and a ninth would read past the end of the table.
    ASSERT_EQ (infos.size(), 8u);
    for (size_t i = 0; i < infos.size(); ++i)
    {
        const auto& [id, title, zone, accent] = expected[i];
        EXPECT_EQ (infos[i].id, id);
        EXPECT_EQ (infos[i].title, title);
        EXPECT_EQ (infos[i].zone, zone);
        // One comparison covers both cases: the inspector must start hidden and the other seven
        // must not.
        EXPECT_EQ (infos[i].hidden, infos[i].id == "inspector");
        EXPECT_EQ (dock.findPanel (id)->accent, accent) << id;
    }
    EXPECT_EQ (dock.visiblePanel (DockZone::TopCenter), "arrangement");
    EXPECT_EQ (dock.visiblePanel (DockZone::BottomCenter), "tracker");
    EXPECT_EQ (dock.visiblePanel (DockZone::Right), "palette");
    EXPECT_EQ (dock.getFocusedPanel(), "tracker");
    // The engine keeps its own copy of the focus as an atomic flag, which must already agree with
    // the dock before any focus change happens.
    EXPECT_TRUE (main->getEngine().trackerFocused.load());
    EXPECT_EQ (main->getEngine().getPlayMode(), 0);

    // The heights add up: the bar takes the top 44 and the dock starts at y 44 with the remaining
    // 816 of 860.
    EXPECT_EQ (main->getBounds(), juce::Rectangle<int> (0, 0, 1440, 860));
    EXPECT_EQ (main->getTransportBar().getBounds(), juce::Rectangle<int> (0, 0, 1440, 44));
    EXPECT_EQ (dock.getBounds(), juce::Rectangle<int> (0, 44, 1440, 816));
    // A height below the bar's usual 44 is the edge case: the bar shrinks to the 30 there is, and
    // the dock gets 0 instead of 30 - 44 = -14.
    main->setSize (1024, 30);
    EXPECT_EQ (main->getTransportBar().getHeight(), 30);
    EXPECT_EQ (dock.getHeight(), 0);

    EXPECT_NE (dynamic_cast<VelmoraLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    // Destroying the component inside the test lets the next line see the default look and feel
    // without it. The fixture's pointer is null from here on.
    main.reset();
    EXPECT_EQ (dynamic_cast<VelmoraLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr)
        << "the default look and feel goes with the main component";
}

TEST_F (MainComponentTest, TheLayoutMenuShowsAndHidesTheInspectorAndPresetsKeepThatChoice)
{
    auto& dock = main->getDockWorkspace();
    auto& bar = main->getTransportBar();
    // Asks for the menu afresh on each call, so the tick shows the present state. The optional
    // keeps two answers apart: no value means the item is not in the menu, while false means it is
    // there without a tick.
    const auto menuTick = [&bar] {
        for (const auto& item : flattenMenu (bar.currentMenu()))
            if (item.id == MenuCommand::toggleInspector)
                return std::optional<bool> (item.ticked);
        return std::optional<bool>();
    };
    const auto inRightZone = [&dock] { return dock.zonePanels (DockZone::Right).contains ("inspector"); };

    ASSERT_EQ (menuTick(), std::optional<bool> (false)) << "the Layout menu offers the hidden inspector";
    EXPECT_FALSE (inRightZone());

    bar.handleMenuResult (MenuCommand::toggleInspector);
    EXPECT_TRUE (inRightZone());
    EXPECT_EQ (dock.visiblePanel (DockZone::Right), "inspector") << "shown, it is the tab in front";
    EXPECT_TRUE (dock.findPanel ("inspector")->isVisible());
    EXPECT_EQ (menuTick(), std::optional<bool> (true));

    // The floating preset needs a screen; the docked ones do not.
    for (int preset = 0; preset < 3; ++preset)
    {
        // Preset commands are consecutive ids, so adding 0, 1 and 2 to the first one picks the
        // three docked layouts.
        bar.handleMenuResult (MenuCommand::layoutPresetFirst + preset);
        EXPECT_TRUE (inRightZone()) << "preset " << preset << " keeps the inspector shown";
    }

    bar.handleMenuResult (MenuCommand::toggleInspector);
    EXPECT_FALSE (inRightZone());
    EXPECT_EQ (menuTick(), std::optional<bool> (false));
    bar.handleMenuResult (MenuCommand::layoutPresetFirst);
    EXPECT_FALSE (inRightZone()) << "and hidden again, a preset keeps it hidden";
    // Hiding the front tab must leave another panel in front, so the visible one has to be among
    // those still in the zone.
    EXPECT_TRUE (dock.zonePanels (DockZone::Right).contains (dock.visiblePanel (DockZone::Right)));
}

TEST_F (MainComponentTest, AnActionThatRunsOutOfIdsIsReportedAndTheProgramGoesOn)
{
    main->keepDialogsOffScreen();
    auto& engine = main->getEngine();
    auto song = createUntitledProject();
    // With the counter at the largest int there is no further id to hand out, so the next edit
    // that needs one is refused. It is set before loading because the engine works on the song it
    // is given.
    song.nextIdCounter = std::numeric_limits<int>::max();
    engine.loadProject (song);
    const auto tracks = engine.copyProject().tracks.size();

    // A program action posted as a menu or a drop would post it, then one more.
    bool laterMessageRan = false;
    // Posted messages run in the order they were posted. The first one fails while the loop
    // dispatches it, so the second can set its flag only if dispatching carried on after the
    // failure.
    juce::MessageManager::callAsync ([&engine] { engine.addAudioTrack ("Vocals"); });
    juce::MessageManager::callAsync ([&laterMessageRan] { laterMessageRan = true; });

    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    // The first function is the loop to run and the second receives the reason for a refusal. The
    // loop's condition lives in variables outside it, so entering it again after a refusal carries
    // on towards the same flag and the same deadline.
    runRefusingEdits (
        [&] {
            while (! laterMessageRan && juce::Time::getMillisecondCounter() < deadline)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        },
        [this] (const juce::String& reason) { main->showEditRefused (reason); });

    EXPECT_TRUE (laterMessageRan) << "the loop goes on after the refused edit";
    ASSERT_EQ (main->getAlerts().size(), 1u);
    EXPECT_EQ (main->getAlerts()[0].title, "Edit Not Made");
    // Only the start is compared, so the alert may add advice after the exception's own words.
    EXPECT_TRUE (main->getAlerts()[0].text.startsWith (IdsExhausted().what())) << main->getAlerts()[0].text;
    // A refused edit must leave nothing half done, so the number of tracks is the one read before
    // it.
    EXPECT_EQ (engine.copyProject().tracks.size(), tracks);
}

TEST_F (MainComponentTest, OpeningASongNamesThePlugInsThatCouldNotBeLoaded)
{
    main->keepDialogsOffScreen();
    ASSERT_TRUE (scratch().createDirectory());
    auto song = createUntitledProject();
    const auto plain = scratch().getChildFile ("plain.velmora");
    ASSERT_TRUE (ProjectSerializer::saveToFile (song, plain));
    // The unchanged song is the control case. As it adds no alert, the single alert expected
    // further down can come only from the second file.
    ASSERT_TRUE (main->openProjectFile (plain));
    EXPECT_TRUE (main->getAlerts().empty()) << "a song whose instruments all load opens without a word";

    // Turns the same song into one with two missing plug-ins, an instrument and a master effect,
    // because the message treats them differently: a missing instrument stays silent, a missing
    // effect is left out.
    song.instruments[0].kind = InstrumentKind::VST3;
    song.instruments[0].name = "Lead";
    song.instruments[0].pluginName = "Kestrin";
    song.instruments[0].pluginId = "VST3-Kestrin-1a2b3c4d-5e6f7a8b";
    InsertSlotConfig reverb;
    reverb.id = 900;
    reverb.pluginId = "VST3-Shimmer Verb-12345678-9abcdef0";
    reverb.pluginName = "Shimmer Verb";
    song.masterInserts.push_back (reverb);
    const auto missing = scratch().getChildFile ("missing.velmora");
    ASSERT_TRUE (ProjectSerializer::saveToFile (song, missing));
    ASSERT_TRUE (main->openProjectFile (missing));
    ASSERT_EQ (main->getAlerts().size(), 1u);
    EXPECT_EQ (main->getAlerts()[0].title, "Missing Plug-ins");
    const auto& text = main->getAlerts()[0].text;
    EXPECT_TRUE (text.contains ("stay silent")) << text;
    // The line breaks at both ends make this match a whole line of the message. Instrument index 0
    // is written as "00", while the master insert at index 0 is counted from one.
    EXPECT_TRUE (text.contains ("\n00 Lead - Kestrin: not found among the scanned plug-ins\n")) << text;
    EXPECT_TRUE (text.contains ("effects are left out")) << text;
    EXPECT_TRUE (text.contains ("\nMaster insert 1 - Shimmer Verb: not found among the scanned plug-ins\n")) << text;
}

TEST_F (MainComponentTest, WithoutAnAudioDeviceTheBarSaysWhyAndPlayTellsOnceInsteadOfStarting)
{
    // Takes the place of the fixture's component with one that behaves as if opening the device
    // had failed, which differs from the fixture's choice of having none. References to the engine
    // and the bar must be taken after this line.
    main = std::make_unique<MainComponent> (MainComponent::AudioDevice::missing, juce::File());
    main->keepDialogsOffScreen();
    auto& engine = main->getEngine();
    auto& bar = main->getTransportBar();
    const auto reason = describeMissingAudioDevice (engine.getDeviceManager());
    ASSERT_TRUE (reason.startsWith ("No audio device could be opened")) << reason;

    // Called by hand because no message loop runs in this test, so no timer would refresh the
    // label.
    bar.tick();
    EXPECT_EQ (bar.cpuLabel.getText(), reason) << "the bar says why there is no sound";

    bar.playButton.onClick();
    ASSERT_EQ (main->getAlerts().size(), 1u) << "Play tells the user";
    EXPECT_EQ (main->getAlerts()[0].title, "No Audio Device");
    EXPECT_TRUE (main->getAlerts()[0].text.startsWith (reason)) << main->getAlerts()[0].text;
    EXPECT_FALSE (engine.isPlaying()) << "and does not pretend to play";

    // Once: the play button and Space, from the window or the note keys, start nothing and say nothing more.
    bar.playButton.onClick();
    // True means the key counts as handled even though nothing starts, so it is not passed on.
    EXPECT_TRUE (main->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    main->getKeyboardController().keyPressed (juce::KeyPress (juce::KeyPress::spaceKey), main.get());
    EXPECT_FALSE (engine.isPlaying());
    EXPECT_EQ (main->getAlerts().size(), 1u);
}

TEST_F (MainComponentTest, SpaceInTheTrackerAsksToPlayAsThePlayButtonDoes)
{
    main = std::make_unique<MainComponent> (MainComponent::AudioDevice::missing, juce::File());
    main->keepDialogsOffScreen();
    auto& engine = main->getEngine();
    // A position other than zero makes a stray stop or rewind visible: the last check expects
    // exactly 4.0 again.
    engine.setPositionBeats (4.0);

    EXPECT_TRUE (main->getTrackerView()->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    ASSERT_EQ (main->getAlerts().size(), 1u) << "Space in the tracker says why nothing plays";
    EXPECT_EQ (main->getAlerts()[0].title, "No Audio Device");
    EXPECT_FALSE (engine.isPlaying()) << "and does not pause a transport that never ran";
    EXPECT_DOUBLE_EQ (engine.positionBeats(), 4.0);
}

TEST_F (MainComponentTest, TheAudioSettingsOpenAtTheirSizeAndListTheDeviceTypesWithoutADevice)
{
    AudioEngine engine { AudioEngine::Role::offline };
    auto& manager = engine.getDeviceManager();
    ASSERT_EQ (manager.getCurrentAudioDevice(), nullptr);
    auto content = createAudioSettingsContent (manager);
    EXPECT_EQ (content->getWidth(), 520);
    EXPECT_EQ (content->getHeight(), 440);

    std::vector<juce::ComboBox*> boxes;
    // Visits a component before its children and the children in order, so the boxes are collected
    // in the order of the component tree and index 0 is the first one. It is a std::function
    // because a lambda held by auto cannot name itself to recurse.
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c) {
        if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
            boxes.push_back (box);
        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (*content);
    const auto& types = manager.getAvailableDeviceTypes();
    ASSERT_FALSE (types.isEmpty());
    // The selector offers a box for the kind of device only when there is more than one kind, so
    // with a single kind there is nothing to compare.
    if (types.size() > 1)
    {
        // The first box of the selector is the kind of device.
        ASSERT_FALSE (boxes.empty());
        EXPECT_EQ (boxes[0]->getNumItems(), types.size());
        EXPECT_EQ (boxes[0]->getText(), types[0]->getTypeName()) << "a kind is chosen, not an empty box";
    }
    EXPECT_GT (boxes.size(), 1u) << "the chosen kind's device and rate boxes are there too";
}

TEST_F (MainComponentTest, WhatAClosedWindowCoveredIsRepaintedWithoutWaitingForTheServer)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";
    // Counts its own paints, which tells whether an area was really drawn again and not merely
    // marked for it.
    struct Probe : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            ++paints;
            g.fillAll (juce::Colours::red);
        }
        int paints = 0;
    };
    // Lives on the stack and is only shown by the component, not owned by it. Being declared
    // before the window, it is destroyed after it.
    Probe probe;
    probe.setInterceptsMouseClicks (false, false);
    main->addAndMakeVisible (probe);
    probe.setBounds (600, 300, 120, 80);
    // The plain pointer is taken first because release empties the fixture's pointer. It is valid
    // as long as the window below holds the component.
    auto* content = main.get();
    MainWindow window ("Velmora - repaint test", main.release());
    // Runs the message loop in slices of 10 ms until the condition holds or 30 seconds have
    // passed. The final call decides the result, so a condition met in the last slice still
    // counts.
    const auto pumpUntil = [] (const std::function<bool()>& done) {
        const auto deadline = juce::Time::getMillisecondCounter() + 30000;
        while (! done() && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return done();
    };
    ASSERT_TRUE (pumpUntil ([&] { return content->isShowing() && probe.paints > 0; }));

    auto cover = std::make_unique<juce::Component> ("cover");
    cover->setOpaque (true);
    // Growing by 20 on each side turns the probe's 120 by 80 into a cover of 160 by 120, so the
    // probe lies wholly beneath it.
    cover->setBounds (probe.getScreenBounds().expanded (20));
    cover->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    cover->setVisible (true);
    // Made while the cover is up, so that it can later notice the cover is missing.
    UncoveredAreaRepainter repainter (*content);
    EXPECT_FALSE (repainter.check()) << "nothing has gone yet";

    // Read before the cover goes, so that any later paint counts as new.
    const auto before = probe.paints;
    cover.reset();
    EXPECT_TRUE (repainter.check()) << "the area it covered is asked to paint on the first look";
    EXPECT_FALSE (repainter.check()) << "once";
    EXPECT_TRUE (pumpUntil ([&] { return probe.paints > before; }));

    // A window that stays up costs no looks of its own: the watch rests, and
    // the window's going still paints what it covered, unasked.
    cover = std::make_unique<juce::Component> ("cover");
    cover->setBounds (probe.getScreenBounds().expanded (20));
    cover->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    cover->setVisible (true);
    EXPECT_TRUE (pumpUntil ([&] { return repainter.getPollingPace().isResting(); })) << "the watch rests with a window up";
    // Read only once the watch rests. No check is called by hand after this, so the repaint has to
    // come from the window's going itself.
    const auto whileUp = probe.paints;
    cover.reset();
    EXPECT_TRUE (pumpUntil ([&] { return probe.paints > whileUp; })) << "and its going is painted";
}

TEST_F (MainComponentTest, TheFirstSongIsTheUntitledOneAndViewsFollowASongsFirstClip)
{
    auto& engine = main->getEngine();
    // Moved away from the start so that the zero expected after the first song is loaded proves a
    // reset.
    engine.setPositionBeats (12.0);
    main->postShowInit();
    EXPECT_EQ (engine.copyProject().name, "Untitled Velmora");
    EXPECT_EQ (engine.songPositionBeats(), 0.0);
    EXPECT_FALSE (engine.isPlaying());

    auto song = createDemoProject();
    song.clips.clear();
    // The first clip sits on track 3 and the second on track 1, so an expected track of 3 can come
    // only from following the first clip, not from picking the lowest track.
    addDemoClip (song, 3, song.patterns.front().id, 0.0, 8.0, "first");
    addDemoClip (song, 1, song.patterns.front().id, 8.0, 8.0, "second");
    const int firstClip = song.clips.front().id;
    engine.loadProject (song);
    // Track 5 belongs to neither clip, so finding 0 afterwards shows that the refresh reset the
    // inspector and did not make it follow the clip.
    main->getInspectorPanel()->setTrack (5);
    main->refreshAfterProjectChange();
    EXPECT_EQ (main->getArrangementView()->getSelectedClip(), firstClip);
    EXPECT_EQ (main->getArrangementView()->getSelectedTrack(), 3);
    EXPECT_EQ (main->getLiveView()->getSelectedTrack(), 3);
    EXPECT_EQ (main->getTrackerView()->getEditedClip(), firstClip);
    EXPECT_EQ (main->getInspectorPanel()->getTrack(), 0);
    EXPECT_EQ (engine.getSelectedTrack(), 3);

    // A song without clips keeps the selected track, and the tracker names
    // none of the clips that went: it shows the song's first pattern.
    song.clips.clear();
    engine.loadProject (song);
    main->getInspectorPanel()->setTrack (5);
    main->refreshAfterProjectChange();
    EXPECT_EQ (main->getArrangementView()->getSelectedTrack(), 3);
    EXPECT_EQ (main->getArrangementView()->getSelectedClip(), -1);
    EXPECT_EQ (main->getTrackerView()->getEditedClip(), -1);
    EXPECT_EQ (main->getTrackerView()->getEditedPattern(), song.patterns.front().id);
    EXPECT_EQ (main->getInspectorPanel()->getTrack(), 0);
    // One strip more than there are tracks, for the master.
    EXPECT_EQ (main->getMixerView()->getStripCount(), (int) song.tracks.size() + 1);
}

TEST_F (MainComponentTest, TabsAndFocusSteerThePlayModeTheTrackerFlagAndTheLaunchpad)
{
    auto& engine = main->getEngine();
    auto& dock = main->getDockWorkspace();
    dock.showPanel ("live");
    EXPECT_EQ (engine.getPlayMode(), 1);
    // Neither of these two panels sits in the top zone, so showing them must leave the mode that
    // the live grid set.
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

    // Calls the engine's callback directly, as a focus change on the device would, to test the way
    // from the Launchpad to the dock. The lines before tested the other way round.
    engine.onLaunchpadFocus (AudioEngine::padsOrKeysFocus);
    EXPECT_EQ (dock.getFocusedPanel(), "tracker");
    dock.findPanel ("palette")->handleZoneMenuResult (2); // the top zone now shows the palette
    engine.onLaunchpadFocus (AudioEngine::clipGridFocus);
    EXPECT_EQ (dock.getFocusedPanel(), "live");
    EXPECT_EQ (dock.visiblePanel (DockZone::TopCenter), "live");
    // Both top panels can answer to the clip grid focus. With the arrangement in front the focus
    // goes there, and only when neither is in front, as above with the palette, is the live grid
    // brought up.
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

    // The index -1 stands for the master strip. It is not a track, so the engine, the arrangement
    // and the browser keep track 2 from the call before.
    mixer->onTrackSelected (-1);
    EXPECT_EQ (main->getInspectorPanel()->getTrack(), -1);
    EXPECT_EQ (main->getEngine().getSelectedTrack(), 2);
    EXPECT_EQ (main->getArrangementView()->getSelectedTrack(), 2);
    EXPECT_EQ (main->getBrowserPanel()->previewTrack, 2);
}

TEST_F (MainComponentTest, BackgroundsFollowTheSkin)
{
    auto& skins = main->getSkinManager();
    // Draws into a fresh transparent image, so no pixel is left from an earlier skin. Without
    // children only the component's own paint runs, which keeps the panels from covering the
    // background being tested.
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
    // Two points far apart differ under a gradient, whereas a flat fill gives both the same
    // colour.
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
    // Row 43 is the last of the bar's 44 rows, counted from 0.
    EXPECT_EQ (paintOnly (bar, false).getPixelAt (700, 43), juce::Colour (0xff2b2f37)) << "the bottom line";
}

TEST_F (MainComponentTest, SpaceTogglesPlayOnceWhereverTheFocusIs)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";
    // Without the start-up dialog, which would take the keys first.
    RecentProjects::instance().setShowAtStartup (false);
    // Taken before the component moves into the window. The comparison with the window's engine
    // shows that it was handed over and not built anew.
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
    ASSERT_TRUE (test::pumpPostedMessages());
    EXPECT_EQ (engine.copyProject().name, "Untitled Velmora");

    // Under a window manager the window is mapped and focused a moment later,
    // and a manager whose focus follows the mouse waits for the pointer; keys
    // sent before that reach no component.
    EXPECT_TRUE (test::pumpUntil (
        [&] {
            if (window.isActiveWindow())
                return true;
            // Asks again on each round, since a single request made before the window is mapped
            // can be lost.
            window.toFront (true);
            juce::Desktop::setMousePosition (window.getScreenBounds().getCentre());
            return false;
        },
        test::kPatientMs, 50))
        << "the window never became the active one";

    // Sends Space through the window that holds the given component and tells whether playing
    // changed. If two handlers took the same key, the state would flip twice, say from stopped to
    // playing to stopped, and the result would be false. Comparing with the state before the key
    // lets the calls follow each other without a stop between them.
    const auto spaceIn = [&] (juce::Component& focus) {
        focus.grabKeyboardFocus();
        const bool before = engine.isPlaying();
        auto* peer = focus.getPeer();
        // The assertion that ends a test cannot be used in a function that returns a value, so the
        // null case is reported here and skipped by the condition below.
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
    // Empties the queue of whatever the earlier keys left, so that the single event expected below
    // belongs to the Z key.
    engine.takeQueuedLiveNotes (drained);
    dock.findPanel ("mixer")->zoneButton.grabKeyboardFocus();
    dock.floatingWindow ("mixer")->getPeer()->handleKeyPress (juce::KeyPress ('Z', {}, 'z'));
    drained.clear();
    engine.takeQueuedLiveNotes (drained);
    ASSERT_EQ (drained.size(), 1u);
    EXPECT_EQ (drained[0].note, 48);
    // The test sends a key press without a release, so the held note is let go by hand.
    content.getKeyboardController().releaseAll();
}
