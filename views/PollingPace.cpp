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
class RestClock : private juce::Timer
{
public:
    static void join (PollingPace& pace)
    {
        auto& clock = instance();
        if (clock == nullptr)
            clock = std::make_unique<RestClock>();
        if (std::find (clock->paces.begin(), clock->paces.end(), &pace) == clock->paces.end())
            clock->paces.push_back (&pace);
        if (! clock->isTimerRunning())
            clock->startTimer (PollingPace::kRestIntervalMs);
    }

    static void leave (PollingPace& pace)
    {
        auto& clock = instance();
        if (clock == nullptr)
            return;
        auto& paces = clock->paces;
        paces.erase (std::remove (paces.begin(), paces.end(), &pace), paces.end());
        if (paces.empty() && ! clock->ticking)
            clock.reset();
    }

    ~RestClock() override { stopTimer(); }

private:
    static std::unique_ptr<RestClock>& instance()
    {
        static std::unique_ptr<RestClock> clock;
        return clock;
    }

    void timerCallback() override
    {
        // A tick may wake its view, which leaves the clock, or end a view.
        const auto due = paces;
        ticking = true;
        for (auto* pace : due)
            if (std::find (paces.begin(), paces.end(), pace) != paces.end())
                pace->restTick();
        ticking = false;
        if (paces.empty())
            instance().reset();
    }

    std::vector<PollingPace*> paces;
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
    RestClock::join (*this);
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
