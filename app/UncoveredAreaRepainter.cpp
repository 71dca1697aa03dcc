/*
 * Keeps a list of the other visible desktop windows with their screen bounds, and repaints the
 * part of the main content that a vanished or moved window used to cover. Each look builds a fresh
 * list, compares it with the last one, shifts the listeners to match and only then replaces the
 * old list. Looks come from the timer or, through an async update, from a watched window.
 */
#include "app/UncoveredAreaRepainter.h"

#include <algorithm>

namespace velmora::ui
{
UncoveredAreaRepainter::UncoveredAreaRepainter (juce::Component& mainContent) : content (mainContent)
{
    // The pace runs the timer while the main content is on screen.
}

UncoveredAreaRepainter::~UncoveredAreaRepainter()
{
    stopTimer();
    cancelPendingUpdate();
    for (auto& was : shown)
        if (auto* window = was.window.getComponent())
            window->removeComponentListener (this);
}

void UncoveredAreaRepainter::timerCallback()
{
    pace.ticked (check());
}

bool UncoveredAreaRepainter::check()
{
    auto* mainWindow = content.getTopLevelComponent();
    std::vector<Shown> now;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && window != mainWindow && window->isVisible())
            now.push_back ({ window, window->getScreenBounds() });

    juce::RectangleList<int> uncovered;
    for (const auto& was : shown)
    {
        const bool stillThere = std::any_of (now.begin(), now.end(), [&was] (const Shown& s) {
            return s.window.getComponent() == was.window.getComponent() && s.screenBounds == was.screenBounds;
        });
        // A moved window counts too, since its old bounds are no longer found.
        if (was.window == nullptr || ! stillThere)
            uncovered.add (was.screenBounds);
    }
    for (const auto& s : now)
        s.window->addComponentListener (this); // once: the list keeps no duplicates
    for (const auto& was : shown)
        if (auto* window = was.window.getComponent();
            window != nullptr
            && std::none_of (now.begin(), now.end(), [window] (const Shown& s) { return s.window.getComponent() == window; }))
            window->removeComponentListener (this);
    // Stored before the early returns below, so a change is handled once even while the content is
    // hidden.
    shown = std::move (now);

    if (uncovered.isEmpty() || ! content.isShowing())
        return false;
    // One bounding box serves all: windows gone from two opposite corners repaint everything
    // between them.
    const auto area = uncovered.getBounds().getIntersection (content.getScreenBounds());
    if (area.isEmpty())
        return false;
    content.repaint (content.getLocalArea (nullptr, area));
    // Painted now unless the window's last picture is still on its way to the server; then at its next frame.
    if (auto* peer = content.getPeer())
        peer->performAnyPendingRepaintsNow();
    return true;
}
} // namespace velmora::ui
