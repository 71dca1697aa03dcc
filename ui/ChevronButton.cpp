/*
 * Draws a toggle button as a chevron that flips with its state, over a faint rounded highlight
 * while hovered or pressed.
 */
#include "ui/ChevronButton.h"

namespace velmora
{
ChevronButton::ChevronButton (const juce::String& buttonName, SkinManager& skinManager)
    : juce::Button (buttonName), skins (skinManager)
{
    // The button flips its own state on a click, and painting only reads it.
    setClickingTogglesState (true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ChevronButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    const auto& skin = skins.getCurrentSkin();
    const auto bounds = getLocalBounds().toFloat();
    if (over || down)
    {
        g.setColour (skin.textPrimary.withAlpha (down ? 0.18f : 0.1f));
        g.fillRoundedRectangle (bounds.reduced (0.5f), 4.0f);
    }
    const auto cx = bounds.getCentreX(), cy = bounds.getCentreY();
    // Y grows downwards, so 3 puts the tip 3 px below the centre and the ends 3 px above it,
    // pointing down; -3 mirrors that.
    const float d = getToggleState() ? -3.0f : 3.0f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - 5.0f, cy - d);
    chevron.lineTo (cx, cy + d);
    chevron.lineTo (cx + 5.0f, cy - d);
    g.setColour (over ? skin.textPrimary : skin.textSecondary);
    g.strokePath (chevron, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace velmora
