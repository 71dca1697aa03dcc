#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace velmora::ui
{
// Tells a component when it comes on screen or leaves it: every parent
// visible up to a window on the desktop (as isOnScreen in ViewRefresh.h). It
// listens to the component and each parent, and follows the chain as the
// component moves between parents or windows.
class OnScreenWatcher : private juce::ComponentListener
{
public:
    OnScreenWatcher (juce::Component& watched, std::function<void (bool onScreen)> changed);
    ~OnScreenWatcher() override;

    bool isOnScreen() const noexcept { return shown; }

private:
    void componentVisibilityChanged (juce::Component&) override { update(); }
    void componentParentHierarchyChanged (juce::Component&) override { update(); }
    void componentBeingDeleted (juce::Component&) override;
    void listenAlongChain();
    void update();

    juce::Component& component;
    std::function<void (bool)> onChange;
    std::vector<juce::Component::SafePointer<juce::Component>> chain;
    bool shown = false;
};

// The pace of a view's polling timer. Off while the view is off screen; at
// the view's own rate while something moves; once a stretch of ticks found
// nothing to do, the view's own timer stops and a clock shared by every
// resting view ticks it a few times a second. That clock counts the frames
// a window is woken for anyway, so a still program wakes for none of them.
// The first tick that finds something brings the own rate back, and so does
// any press, drag, wheel or key inside the view.
class PollingPace : private juce::MouseListener, private juce::KeyListener
{
public:
    // What the pace drives: the view's own timer and one tick of it.
    PollingPace (juce::Component& view, juce::Timer& timer, int activeIntervalMs);
    ~PollingPace() override;

    // The shared clock's period, give or take a frame.
    static constexpr int kRestIntervalMs = 100;
    // Quiet ticks at the own rate before the view rests.
    static constexpr int kQuietTicksBeforeRest = 30;

    // After each tick: whether it found anything moving or changed.
    void ticked (bool busy);
    // Back to the own rate now (an edit, a drag over the view, a key).
    void wake();
    // Whether the timer runs though the view is off screen (keys still held,
    // a gesture still going); it stops once this says no.
    std::function<bool()> keepRunningOffScreen;
    // Called once the view came on screen, before its first tick.
    std::function<void()> onShown;

    bool isResting() const noexcept { return resting; }
    bool isOnScreen() const noexcept { return watcher.isOnScreen(); }
    // Whether anything ticks the view now: its own timer or the shared clock.
    bool isPolling() const noexcept { return resting || timer.isTimerRunning(); }

    // One tick of the shared clock, as the clock gives it.
    void restTick();

private:
    void showingChanged (bool onScreen);
    void runActive();
    void rest();
    void stopAll();

    void mouseDown (const juce::MouseEvent&) override { wake(); }
    void mouseDrag (const juce::MouseEvent&) override { wake(); }
    void mouseUp (const juce::MouseEvent&) override { wake(); }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { wake(); }
    bool keyPressed (const juce::KeyPress&, juce::Component*) override
    {
        wake();
        return false;
    }
    bool keyStateChanged (bool, juce::Component*) override
    {
        wake();
        return false;
    }

    juce::Component& view;
    juce::Timer& timer;
    const int activeMs;
    int quietTicks = 0;
    bool resting = false;
    OnScreenWatcher watcher;
};
} // namespace velmora::ui
