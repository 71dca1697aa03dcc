// The views' timers in the program's own window over an engine without a
// device: which of them run, how a still program lets them rest, and that a
// resting view still follows the song and the mouse.
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/TransportBar.h"
#include "document/RecentProjects.h"
#include "support/Polling.h"
#include "support/TestSupport.h"
#include "ui/XErrorHandlers.h"
#include "views/arrangement/ArrangementView.h"
#include "views/arrangement/LiveView.h"
#include "views/mixer/GlobalFxPanel.h"
#include "views/mixer/MixerView.h"
#include "views/tracker/TrackerView.h"

#include <gtest/gtest.h>

#include <optional>

using namespace velmora;
using namespace velmora::ui;

namespace
{
// What polls now, by panel: its own timer or the clock of resting views.
struct Polling
{
    // The expected values in the tab test are filled in by position, so this order, the one in
    // polling() and the tables have to change together.
    bool arrangement, live, tracker, mixer, globalFx;
    bool operator== (const Polling&) const = default;
};

// Google Test prints a failed comparison through this operator; without it the message would show
// bare bytes instead of panel names.
std::ostream& operator<< (std::ostream& out, const Polling& p)
{
    return out << "arrangement " << p.arrangement << ", live " << p.live << ", tracker " << p.tracker << ", mixer "
               << p.mixer << ", global fx " << p.globalFx;
}

// Puts a MainComponent into a real MainWindow, since the tests depend on what is actually showing.
// The window owns the content and main merely points to it, so main must not be used once the
// window is gone.
class ViewTimersTest : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        // A skip here leaves out the test body, but TearDown() still runs; resetting the empty
        // window pointer then does nothing.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "needs a display";
        installXErrorHandlers();
        // Without the start-up dialog, which would hold the mouse.
        RecentProjects::instance().setShowAtStartup (false);
        auto content = std::make_unique<MainComponent> (MainComponent::AudioDevice::none, juce::File());
        // The pointer is kept before release() hands the content over to the window.
        main = content.get();
        window = std::make_unique<MainWindow> ("Velmora - timer test", content.release());
        // Showing a window is not finished when its constructor returns, so messages are pumped
        // until the content is on screen.
        ASSERT_TRUE (test::pumpUntil ([this] { return main->isShowing(); }));
    }

    void TearDown() override { window.reset(); }

    // True for a view that ticks at its own rate and also for one that rests on the shared clock;
    // false means that the panel is not polled.
    Polling polling() const
    {
        return { main->getArrangementView()->getPollingPace().isPolling(), main->getLiveView()->getPollingPace().isPolling(),
                 main->getTrackerView()->getPollingPace().isPolling(), main->getMixerView()->getPollingPace().isPolling(),
                 main->getGlobalFxPanel()->getPollingPace().isPolling() };
    }

    juce::ScopedJuceInitialiser_GUI gui;
    MainComponent* main = nullptr;
    std::unique_ptr<MainWindow> window;
};
} // namespace

TEST_F (ViewTimersTest, OnlyTheTabsOnScreenPoll)
{
    auto& dock = main->getDockWorkspace();
    // The rows build on each other and cannot be reordered. Showing "live" turns the arrangement
    // off but leaves the tracker on; "mixer" then replaces the tracker while live stays;
    // "globalfx" comes on beside both and remains on to the end.
    const struct
    {
        const char* shown;
        Polling expected;
    } cases[] = {
        // The first tabs: arrangement, tracker and the palette.
        { nullptr, { true, false, true, false, false } },
        { "live", { false, true, true, false, false } },
        { "mixer", { false, true, false, true, false } },
        { "globalfx", { false, true, false, true, true } },
        { "arrangement", { true, false, false, true, true } },
        { "tracker", { true, false, true, false, true } },
    };
    for (const auto& c : cases)
    {
        // The first row has no panel to show and checks the layout as the window opened.
        if (c.shown != nullptr)
            dock.showPanel (c.shown);
        // Read without pumping messages: a panel's polling must have changed by the time
        // showPanel() returns.
        EXPECT_EQ (polling(), c.expected) << (c.shown != nullptr ? c.shown : "at start");
    }

    // A floating panel polls in its own window, and stops when it docks
    // back behind another tab.
    dock.floatPanel ("live", { -1, -1 });
    // The floating window needs messages to come up, so this is waited for, unlike the tab changes
    // above.
    ASSERT_TRUE (test::pumpUntil ([this] { return main->getLiveView()->getPollingPace().isPolling(); }));
    dock.dockPanel ("live", DockZone::TopCenter);
    // Shown after the docking, so that live ends up behind the arrangement whichever tab docking
    // leaves in front.
    dock.showPanel ("arrangement");
    EXPECT_FALSE (main->getLiveView()->getPollingPace().isPolling());
}

TEST_F (ViewTimersTest, AStillProgramRestsAndAnEditOrAPressWakesTheView)
{
    auto* arrangement = main->getArrangementView();
    auto* tracker = main->getTrackerView();
    auto& transport = main->getTransportBar();
    // Rest comes by itself after a while without changes. The steps below start from it, so a
    // timeout ends the test.
    ASSERT_TRUE (test::pumpUntil ([&] {
        return arrangement->getPollingPace().isResting() && tracker->getPollingPace().isResting()
               && transport.getPollingPace().isResting();
    })) << "nothing moves, so every view on screen rests";
    // A resting view still counts as polling, yet its own timer has stopped.
    EXPECT_FALSE (arrangement->isTimerRunning()) << "the shared clock ticks it instead";

    // Resting ticks of a still song ask for no paint and keep the rest.
    std::vector<juce::Rectangle<int>> asked;
    arrangement->onTimerRepaint = [&] (juce::Rectangle<int> area) { asked.push_back (area); };
    tracker->onTimerRepaint = [&] (juce::Rectangle<int> area) { asked.push_back (area); };
    // The ticks are called directly with no messages pumped between them, so the result does not
    // depend on how fast real timers run.
    for (int i = 0; i < 40; ++i)
    {
        arrangement->runTimerStep (true);
        tracker->tick();
    }
    EXPECT_TRUE (asked.empty());
    EXPECT_TRUE (arrangement->getPollingPace().isResting());
    EXPECT_TRUE (tracker->getPollingPace().isResting());

    // An edit from elsewhere still reaches both views, and brings their
    // own rate back.
    auto& engine = main->getEngine();
    // Made through the engine and not through a view, so the views can learn of it only by polling
    // while they rest.
    engine.mutateProject ([] (Project& p) { p.tracks[0].muted = ! p.tracks[0].muted; });
    ASSERT_TRUE (test::pumpUntil ([&] {
        // A view counts as repainted once it has asked for its full local bounds; a request for a
        // smaller area is not enough. The list keeps growing while messages are pumped, so the two
        // views may ask at different ticks.
        const auto whole = [&] (juce::Component& view) {
            return std::find (asked.begin(), asked.end(), view.getLocalBounds()) != asked.end();
        };
        return whole (*arrangement) && whole (*tracker);
    })) << "the edit repaints the views";
    EXPECT_FALSE (arrangement->getPollingPace().isResting());
    EXPECT_TRUE (arrangement->isTimerRunning());

    // Once at rest again, a press inside the view brings its rate back at once.
    ASSERT_TRUE (test::pumpUntil ([&] { return arrangement->getPollingPace().isResting(); }));
    auto* peer = arrangement->getPeer();
    ASSERT_NE (peer, nullptr);
    // The peer takes positions relative to its own component, so the point in the view is
    // converted first.
    const auto inTimeline = peer->getComponent().getLocalPoint (arrangement, juce::Point<float> (600.0f, 20.0f));
    const auto now = juce::Time::currentTimeMillis();
    // Handed to the window's peer, so the press takes the same way through JUCE as one from the
    // window system.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inTimeline,
                            juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, now);
    // The release, with no button held and a later time, ends the press so that no drag is left
    // open.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inTimeline, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now + 1);
    // No messages are pumped after the press: the view must have woken within the event itself and
    // not at a later tick of the shared clock.
    EXPECT_FALSE (arrangement->getPollingPace().isResting());
    EXPECT_TRUE (arrangement->isTimerRunning());
}

TEST_F (ViewTimersTest, APressInsideAPanelFocusesItWithoutADesktopListener)
{
    auto& dock = main->getDockWorkspace();
    // Focus starts on another panel, so the final check cannot pass unless the press moved it.
    dock.setFocusedPanel ("tracker");
    auto* arrangement = main->getArrangementView();
    auto* peer = arrangement->getPeer();
    ASSERT_NE (peer, nullptr);
    // On the toolbar's hint text, which takes no edit.
    const auto onHint = peer->getComponent().getLocalPoint (arrangement, juce::Point<float> (700.0f, 14.0f));
    const auto now = juce::Time::currentTimeMillis();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, onHint, juce::ModifierKeys::leftButtonModifier,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, onHint, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now + 1);
    EXPECT_EQ (dock.getFocusedPanel(), "arrangement");
}

TEST_F (ViewTimersTest, APanelComingBackShowsTheSongAsItIsNow)
{
    auto* fx = main->getGlobalFxPanel();
    // Counted while the panel is hidden and before the edit, as the base for the comparison at the
    // end.
    const auto rows = fx->getNumRows();
    main->getEngine().mutateProject ([] (Project& p) {
        // The slots have to exist before index 3 is written. The one slot that gets a plugin is
        // expected to add a row; the resize by itself adds none.
        p.globalFx.resize ((size_t) kNumGlobalFxSlots);
        p.globalFx[3].pluginId = "internal:reverb";
    });
    main->getDockWorkspace().showPanel ("globalfx");
    EXPECT_EQ (fx->getNumRows(), rows + 1) << "the hidden panel's timer was off; showing it reads the song";
}

TEST_F (ViewTimersTest, TheTooltipWindowIsThereWhileThePointerIsOverTheProgram)
{
    // The X server's own pointer, moved for real by another client: a pointer
    // faked into the window would be contradicted by the server's next
    // crossing event, which reports where its pointer really is.
    if (! juce::File ("/usr/bin/xdotool").existsAsFile())
        GTEST_SKIP() << "needs xdotool";
    // Waits for xdotool to exit, so the pointer has been moved before the caller begins to wait
    // for the tooltip window. A failed ASSERT leaves only this lambda and not the test.
    const auto movePointer = [] (juce::Point<int> to) {
        juce::ChildProcess xdotool;
        ASSERT_TRUE (xdotool.start (juce::StringArray { "xdotool", "mousemove", juce::String (to.x), juce::String (to.y) }));
        ASSERT_TRUE (xdotool.waitForProcessToFinish (test::kPatientMs));
    };
    auto& tips = main->getHoverTooltips();
    const auto inside = main->getArrangementView()->localPointToGlobal (juce::Point<int> (400, 120));
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    std::optional<juce::Point<int>> outside;
    // Looks for a screen corner that the window leaves free. The right and bottom edges lie one
    // past the last pixel, so those corners are moved inwards: on a screen of 1920 x 1080 at the
    // origin, the bottom right one becomes 1917, 1077 and the top left one 2, 2.
    for (const auto corner : { screen.getTopLeft(), screen.getTopRight(), screen.getBottomLeft(), screen.getBottomRight() })
    {
        const auto near = corner.translated (corner.x > screen.getX() ? -3 : 2, corner.y > screen.getY() ? -3 : 2);
        if (! window->getScreenBounds().contains (near))
        {
            outside = near;
            break;
        }
    }
    // Fatal, because the value is dereferenced below.
    ASSERT_TRUE (outside.has_value()) << "the window covers the whole screen";

    movePointer (inside);
    EXPECT_TRUE (test::pumpUntil ([&] { return tips.getTooltipWindow() != nullptr; })) << "the pointer came in";
    movePointer (*outside);
    EXPECT_TRUE (test::pumpUntil ([&] { return tips.getTooltipWindow() == nullptr; })) << "the pointer left";
    // The second entry shows that the tooltip window is made anew after it has gone, and not just
    // once per run.
    movePointer (inside);
    EXPECT_TRUE (test::pumpUntil ([&] { return tips.getTooltipWindow() != nullptr; })) << "and came back";
}
