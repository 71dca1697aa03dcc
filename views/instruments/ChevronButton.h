#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{
// The small collapse / expand toggle of a panel header: a chevron pointing
// down while open and right while collapsed (toggle state on). This is the
// least form the browser needs; the shared drawing comes with the pattern
// library.
class ChevronButton : public juce::Button
{
public:
    explicit ChevronButton (const juce::String& name) : juce::Button (name)
    {
        setClickingTogglesState (true);
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    void paintButton (juce::Graphics& g, bool over, bool down) override
    {
        auto r = getLocalBounds().toFloat().reduced (1.0f);
        g.setColour (juce::Colours::white.withAlpha (down ? 0.18f : over ? 0.12f : 0.06f));
        g.fillRoundedRectangle (r, 4.0f);
        const auto c = r.getCentre();
        const float s = juce::jmin (r.getWidth(), r.getHeight()) * 0.2f;
        juce::Path p;
        if (getToggleState())
            p.addTriangle (c.x - s * 0.7f, c.y - s, c.x - s * 0.7f, c.y + s, c.x + s * 0.9f, c.y);
        else
            p.addTriangle (c.x - s, c.y - s * 0.7f, c.x + s, c.y - s * 0.7f, c.x, c.y + s * 0.9f);
        g.setColour (juce::Colours::white.withAlpha (0.8f));
        g.fillPath (p);
    }
};
} // namespace velmora
