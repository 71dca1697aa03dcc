// Events that Xlib read while the program waited on the server for an answer
// still reach their windows, though the connection has nothing more to read.
#include "support/Polling.h"
#include "support/XlibCalls.h"
#include "ui/HeldXEvents.h"
#include "ui/XErrorHandlers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

using namespace velmora;

namespace
{
struct Pad : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
    int presses = 0;
};
} // namespace

TEST (HeldXEvents, AClickReadWhileTheProgramWaitedOnTheServerReachesItsWindow)
{
    juce::ScopedJuceInitialiser_GUI gui;
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";
    test::XlibCalls x;
    ASSERT_TRUE (x.ok());
    ui::installXErrorHandlers();
    ui::watchHeldXEvents();

    Pad pad;
    pad.setSize (240, 160);
    juce::DocumentWindow window ("held events", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (&pad, true);
    window.setVisible (true);
    ASSERT_TRUE (test::pumpUntil ([&] { return window.getPeer() != nullptr && pad.isShowing(); }));

    // A client of its own clicks the window; once its connection is synced,
    // the click is on its way to this program ahead of any later answer.
    auto* other = x.openDisplay (nullptr);
    ASSERT_NE (other, nullptr);
    const auto id = (Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
    for (const auto type : { ButtonPress, ButtonRelease })
    {
        XEvent event {};
        event.xbutton.type = type;
        event.xbutton.window = id;
        event.xbutton.x = 120;
        event.xbutton.y = 80;
        event.xbutton.button = Button1;
        event.xbutton.same_screen = True;
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        x.sendEvent (other, id, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }
    x.sync (other, False);
    x.closeDisplay (other);

    // Asking where the pointer is waits for the server's answer, and Xlib
    // takes the click in while it waits.
    juce::Desktop::getMousePosition();
    EXPECT_TRUE (test::pumpUntil ([&] { return pad.presses == 1; })) << "the click waited in Xlib's queue";
}

TEST (HeldXEvents, ItsOwnClockRunsOnlyWhileNoWindowIsUp)
{
    juce::ScopedJuceInitialiser_GUI gui;
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";
    ui::installXErrorHandlers();
    ui::watchHeldXEvents();
    EXPECT_TRUE (ui::heldXEventsWatchTicksOnItsOwn()) << "no window is up to ride on";

    auto first = std::make_unique<juce::DocumentWindow> ("first", juce::Colours::black, 0);
    auto second = std::make_unique<juce::DocumentWindow> ("second", juce::Colours::black, 0);
    for (auto* window : { first.get(), second.get() })
    {
        window->setSize (200, 120);
        window->setVisible (true);
    }
    EXPECT_TRUE (test::pumpUntil ([] { return ! ui::heldXEventsWatchTicksOnItsOwn(); })) << "a still window's clock is ridden on";

    // The window ridden on (the first made) going leaves the other to ride on.
    first.reset();
    ASSERT_TRUE (test::pumpPostedMessages());
    EXPECT_FALSE (ui::heldXEventsWatchTicksOnItsOwn());

    second.reset();
    EXPECT_TRUE (test::pumpUntil ([] { return ui::heldXEventsWatchTicksOnItsOwn(); })) << "the last window went";
}
