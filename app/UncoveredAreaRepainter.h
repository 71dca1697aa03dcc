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
// at all, and the closed window's picture stays behind. While no other
// window is up it looks a few times a second, and at 30 Hz while one is.
class UncoveredAreaRepainter : private juce::Timer
{
public:
    explicit UncoveredAreaRepainter (juce::Component& mainContent);
    ~UncoveredAreaRepainter() override;

    // One look at the windows; true when an area was repainted.
    bool check();

private:
    void timerCallback() override;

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
