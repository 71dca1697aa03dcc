#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora::ui
{
// The program's one tooltip window, there while the pointer is over one of
// the program's windows. A tooltip window polls the pointer several times a
// second for as long as it exists; a program whose windows the pointer has
// left has nothing to show a tip for. It comes back when the pointer enters
// a watched component or a window of the program takes the keyboard focus
// (a plug-in editor or dialog reached from outside), and goes once the
// pointer is over none of the program's windows.
class HoverTooltips : private juce::MouseListener, private juce::FocusChangeListener
{
public:
    explicit HoverTooltips (int delayMs);
    ~HoverTooltips() override;

    // Presses, moves and entries anywhere inside `component` bring the
    // tooltip window back.
    void watch (juce::Component& component);
    void unwatch (juce::Component& component);

    juce::TooltipWindow* getTooltipWindow() const noexcept { return window.get(); }

    // Whether the pointer is over a window of the program; the window goes
    // when it is not. Runs after the pointer left a watched component.
    void checkPointer();

private:
    void ensureWindow();
    void mouseEnter (const juce::MouseEvent&) override { ensureWindow(); }
    void mouseMove (const juce::MouseEvent&) override { ensureWindow(); }
    void mouseDown (const juce::MouseEvent&) override { ensureWindow(); }
    void mouseExit (const juce::MouseEvent&) override;
    void globalFocusChanged (juce::Component* focused) override;

    const int delay;
    std::unique_ptr<juce::TooltipWindow> window;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
} // namespace velmora::ui
