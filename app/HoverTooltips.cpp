#include "app/HoverTooltips.h"

namespace velmora::ui
{
HoverTooltips::HoverTooltips (int delayMs) : delay (delayMs)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
    // The pointer may already be over the program when it starts.
    if (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() != nullptr)
        ensureWindow();
}

HoverTooltips::~HoverTooltips()
{
    *alive = false;
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    window.reset();
}

void HoverTooltips::watch (juce::Component& component)
{
    component.addMouseListener (this, true);
}

void HoverTooltips::unwatch (juce::Component& component)
{
    component.removeMouseListener (this);
}

void HoverTooltips::ensureWindow()
{
    if (window == nullptr)
        window = std::make_unique<juce::TooltipWindow> (nullptr, delay);
}

void HoverTooltips::mouseExit (const juce::MouseEvent&)
{
    // While the pointer moves on, the component it left is still the one
    // under it; look once the move is done.
    juce::MessageManager::callAsync ([this, flag = std::weak_ptr<bool> (alive)] {
        if (const auto living = flag.lock(); living != nullptr && *living)
            checkPointer();
    });
}

void HoverTooltips::checkPointer()
{
    if (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() == nullptr)
        window.reset();
}

void HoverTooltips::globalFocusChanged (juce::Component* focused)
{
    // The focus may come back to a window the pointer has already left.
    if (focused != nullptr && juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() != nullptr)
        ensureWindow();
}
} // namespace velmora::ui
