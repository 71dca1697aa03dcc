#pragma once

#include "views/PollingPace.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace velmora::ui
{
// Watches the program's other top-level windows (dialogs, alerts, menus,
// tooltips). When one goes, the main window paints the area it covered
// straight away, rather than leaving it to whenever the X server reports it
// uncovered: with some servers and window managers that comes late or not
// at all, and the closed window's picture stays behind. It looks for new
// windows a few times a second; one it has seen tells it when it hides,
// moves or goes, so a window that stays up costs no looks of its own.
class UncoveredAreaRepainter : private juce::Timer, private juce::ComponentListener, private juce::AsyncUpdater
{
public:
    explicit UncoveredAreaRepainter (juce::Component& mainContent);
    ~UncoveredAreaRepainter() override;

    // One look at the windows; true when an area was repainted.
    bool check();
    const PollingPace& getPollingPace() const noexcept { return pace; }

private:
    void timerCallback() override;
    void handleAsyncUpdate() override { check(); }
    // The window has changed by the time the look runs.
    void componentVisibilityChanged (juce::Component&) override { triggerAsyncUpdate(); }
    void componentMovedOrResized (juce::Component&, bool, bool) override { triggerAsyncUpdate(); }
    void componentBeingDeleted (juce::Component& window) override
    {
        window.removeComponentListener (this);
        triggerAsyncUpdate();
    }

    struct Shown
    {
        juce::Component::SafePointer<juce::Component> window;
        juce::Rectangle<int> screenBounds;
    };

    juce::Component& content;
    std::vector<Shown> shown;
    // Last: it stops the timer before anything it reads goes.
    PollingPace pace { content, *this, 1000 / 30 };
};
} // namespace velmora::ui
