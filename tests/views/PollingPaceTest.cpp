// The shared clock of resting views, in real windows: it takes its ticks from
// a window's frames, so whichever view it took them through may go first
// and the views still resting must go on being ticked.
#include "support/Polling.h"
#include "ui/XErrorHandlers.h"
#include "views/PollingPace.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::ui;

namespace
{
// A view whose timer finds something to do only when told to.
struct PolledView : juce::Component, juce::Timer
{
    explicit PolledView (int intervalMs) : pace (*this, *this, intervalMs) {}
    ~PolledView() override { stopTimer(); }

    void timerCallback() override
    {
        ++ticks;
        pace.ticked (std::exchange (changed, false));
    }

    int ticks = 0;
    bool changed = false;
    PollingPace pace;
};

// A bare top-level window, as a floating panel is.
struct Window : juce::Component
{
    Window()
    {
        setBounds (40, 40, 300, 200);
        setVisible (true);
        addToDesktop (0);
    }
};

class PollingPaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "needs a display (run under xvfb-run)";
        installXErrorHandlers();
    }

    const juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace

TEST_F (PollingPaceTest, TheViewsStillRestingAreTickedOnceTheFirstToRestGoes)
{
    enum class Gone
    {
        deleted,
        windowClosed
    };
    for (const auto gone : { Gone::deleted, Gone::windowClosed })
    {
        SCOPED_TRACE (gone == Gone::deleted ? "the view deleted" : "its window closed");
        Window main;
        auto other = std::make_unique<Window>();
        // The first to rest is the one the clock takes its frames through.
        auto first = std::make_unique<PolledView> (10);
        PolledView second (10);
        first->setBounds (0, 0, 100, 100);
        second.setBounds (100, 0, 100, 100);
        (gone == Gone::windowClosed ? *other : main).addAndMakeVisible (*first);
        ASSERT_TRUE (test::pumpUntil ([&] { return first->pace.isResting(); }));
        main.addAndMakeVisible (second);
        ASSERT_TRUE (test::pumpUntil ([&] { return second.pace.isResting(); }));

        const auto restingTicks = second.ticks;
        ASSERT_TRUE (test::pumpUntil ([&] { return second.ticks > restingTicks; })) << "the clock ticks both";

        if (gone == Gone::deleted)
            first.reset();
        else
            other.reset();
        if (first != nullptr)
        {
            EXPECT_FALSE (first->pace.isPolling()) << "what is not on screen polls nothing";
        }

        const auto before = second.ticks;
        EXPECT_TRUE (test::pumpUntil ([&] { return second.ticks >= before + 3; })) << "the other still rests and is ticked";
        EXPECT_TRUE (second.pace.isResting());

        // Something found at a resting tick brings the view's own rate back.
        second.changed = true;
        EXPECT_TRUE (test::pumpUntil ([&] { return ! second.pace.isResting(); }));
        EXPECT_TRUE (second.isTimerRunning());
        first.reset();
    }
}
