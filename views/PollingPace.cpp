#include "views/PollingPace.h"

#include "views/ViewRefresh.h"

#include <algorithm>
#include <memory>

namespace velmora::ui
{
namespace
{
// The one clock that ticks every resting view. It exists while some view
// rests, so a program whose views all run, or that has none, has no clock.
// It keeps no timer of its own: it counts the frames of the window that
// shows a resting view, which the window's peer wakes for anyway, so a still
// program wakes no more often than that window's frame clock.
class RestClock
{
public:
    static void join (PollingPace& pace, juce::Component& view)
    {
        auto& clock = instance();
        if (clock == nullptr)
            clock = std::make_unique<RestClock>();
        auto& resting = clock->resting;
        if (std::none_of (resting.begin(), resting.end(), [&pace] (const Resting& r) { return r.pace == &pace; }))
            resting.push_back ({ &pace, &view });
        clock->follow();
    }

    static void leave (PollingPace& pace)
    {
        auto& clock = instance();
        if (clock == nullptr)
            return;
        auto& resting = clock->resting;
        resting.erase (std::remove_if (resting.begin(), resting.end(), [&pace] (const Resting& r) { return r.pace == &pace; }),
                       resting.end());
        if (resting.empty() && ! clock->ticking)
            clock.reset();
        else
            clock->follow();
    }

private:
    struct Resting
    {
        PollingPace* pace;
        juce::Component* view;
    };

    static std::unique_ptr<RestClock>& instance()
    {
        static std::unique_ptr<RestClock> clock;
        return clock;
    }

    // Frames come from the window of the longest-resting view. A view that
    // stops resting leaves before it goes, so the attachment never outlives
    // the component it watches. Replacing it inside its own frame is safe:
    // nothing of it is touched once the callback returns.
    void follow()
    {
        auto* view = resting.empty() ? nullptr : resting.front().view;
        if (view == followed)
            return;
        followed = view;
        frames = view != nullptr ? juce::VBlankAttachment (view, [this] { frame(); }) : juce::VBlankAttachment();
    }

    void frame()
    {
        // The window's frame rate is whatever its display reports; the clock
        // ticks on the first frame at least a period after its last tick.
        // The slack keeps a frame that comes a little early from pushing the
        // tick a whole frame later.
        const auto now = juce::Time::getMillisecondCounter();
        if (now - lastTick + kFrameSlackMs < (juce::uint32) PollingPace::kRestIntervalMs)
            return;
        lastTick = now;

        // A tick may wake its view, which leaves the clock, or end a view.
        std::vector<PollingPace*> due;
        for (const auto& r : resting)
            due.push_back (r.pace);
        ticking = true;
        for (auto* pace : due)
            if (std::any_of (resting.begin(), resting.end(), [pace] (const Resting& r) { return r.pace == pace; }))
                pace->restTick();
        ticking = false;
        if (resting.empty())
            instance().reset();
    }

    static constexpr juce::uint32 kFrameSlackMs = 4;

    std::vector<Resting> resting;
    juce::Component* followed = nullptr;
    juce::VBlankAttachment frames;
    juce::uint32 lastTick = juce::Time::getMillisecondCounter();
    bool ticking = false;
};
} // namespace

OnScreenWatcher::OnScreenWatcher (juce::Component& watched, std::function<void (bool)> changed)
    : component (watched), onChange (std::move (changed))
{
    listenAlongChain();
    shown = ui::isOnScreen (component);
}

OnScreenWatcher::~OnScreenWatcher()
{
    for (auto& c : chain)
        if (c != nullptr)
            c->removeComponentListener (this);
}

void OnScreenWatcher::componentBeingDeleted (juce::Component& gone)
{
    gone.removeComponentListener (this);
    chain.erase (std::remove_if (chain.begin(), chain.end(),
                                 [&gone] (const auto& c) { return c == nullptr || c.getComponent() == &gone; }),
                 chain.end());
}

void OnScreenWatcher::listenAlongChain()
{
    std::vector<juce::Component::SafePointer<juce::Component>> now;
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        now.emplace_back (c);
    for (auto& c : chain)
        if (c != nullptr && std::none_of (now.begin(), now.end(), [&c] (const auto& n) { return n == c; }))
            c->removeComponentListener (this);
    for (auto& c : now)
        c->addComponentListener (this); // once: the list keeps no duplicates
    chain = std::move (now);
}

void OnScreenWatcher::update()
{
    listenAlongChain();
    const auto now = ui::isOnScreen (component);
    if (now == shown)
        return;
    shown = now;
    if (onChange)
        onChange (now);
}

PollingPace::PollingPace (juce::Component& v, juce::Timer& t, int activeIntervalMs)
    : view (v), timer (t), activeMs (activeIntervalMs), watcher (v, [this] (bool onScreen) { showingChanged (onScreen); })
{
    view.addMouseListener (this, true);
    view.addKeyListener (this);
    if (watcher.isOnScreen())
        runActive();
}

PollingPace::~PollingPace()
{
    RestClock::leave (*this);
    view.removeMouseListener (this);
    view.removeKeyListener (this);
}

void PollingPace::showingChanged (bool onScreen)
{
    if (onScreen)
    {
        if (onShown)
            onShown();
        runActive();
    }
    else if (! (keepRunningOffScreen && keepRunningOffScreen()))
        stopAll();
}

void PollingPace::ticked (bool busy)
{
    if (! watcher.isOnScreen())
    {
        if (keepRunningOffScreen && keepRunningOffScreen())
            runActive();
        else
            stopAll();
        return;
    }
    if (busy)
    {
        quietTicks = 0;
        if (resting)
            runActive();
        return;
    }
    // A timer slower than the clock already rests at its own rate.
    if (! resting && activeMs < kRestIntervalMs && ++quietTicks >= kQuietTicksBeforeRest)
        rest();
}

void PollingPace::wake()
{
    quietTicks = 0;
    if (watcher.isOnScreen() && (resting || ! timer.isTimerRunning()))
        runActive();
}

void PollingPace::restTick()
{
    if (resting)
        timer.timerCallback();
}

void PollingPace::runActive()
{
    quietTicks = 0;
    if (resting)
    {
        resting = false;
        RestClock::leave (*this);
    }
    // Starting a running timer again would put its next tick off.
    if (! timer.isTimerRunning() || timer.getTimerInterval() != activeMs)
        timer.startTimer (activeMs);
}

void PollingPace::rest()
{
    timer.stopTimer();
    resting = true;
    RestClock::join (*this, view);
}

void PollingPace::stopAll()
{
    timer.stopTimer();
    if (resting)
    {
        resting = false;
        RestClock::leave (*this);
    }
    quietTicks = 0;
}
} // namespace velmora::ui
