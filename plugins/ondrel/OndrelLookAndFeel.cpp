/*
 * Paints the editor's buttons, combo boxes and rotary knobs from the shared palette. The
 * constructor registers colours for the parts JUCE paints itself, while the draw overrides read
 * the palette directly, so changing a colour id alone does not recolour the shapes drawn here.
 * Arcs and pointers take the same angles, in radians clockwise from twelve o'clock, so a knob's
 * pointer lines up with the end of its value arc. No state is kept between calls: each paint works
 * from the bounds and component it is given.
 */
#include "plugins/ondrel/OndrelLookAndFeel.h"

#include <cmath>

namespace ondrel
{
namespace
{
using namespace palette;

const juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, juce::Colour colour,
                float width)
{
    juce::Path arc;
    // The last argument starts a new sub-path at `from`; without it a line would run in from the
    // path's origin.
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    g.setColour (colour);
    g.strokePath (arc, roundStroke (width));
}

// A point `radius` from the centre at `angle`, clockwise from twelve o'clock.
juce::Point<float> onAngle (float cx, float cy, float radius, float angle)
{
    // y grows downwards, hence the minus: angle 0 gives (cx, cy - radius), a quarter turn (cx +
    // radius, cy).
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}

void fillBody (juce::Graphics& g, float cx, float cy, float k, juce::Colour inner, juce::Colour outer)
{
    // Radial: `inner` sits up and to the left, and `outer` is reached about 1.56 k away, so the
    // disc looks lit from the top left.
    g.setGradientFill (juce::ColourGradient (inner, cx - 0.45f * k, cy - 0.55f * k, outer, cx + 0.55f * k,
                                             cy + 0.65f * k, true));
    g.fillEllipse (cx - k, cy - k, 2.0f * k, 2.0f * k);
}
} // namespace

OndrelLookAndFeel::OndrelLookAndFeel()
{
    const std::pair<int, juce::Colour> colours[] = {
        { juce::ResizableWindow::backgroundColourId, window },
        { juce::Label::textColourId, ink },
        { juce::ComboBox::backgroundColourId, paper },
        { juce::ComboBox::outlineColourId, line },
        { juce::ComboBox::textColourId, ink },
        { juce::ComboBox::arrowColourId, gold },
        { juce::PopupMenu::backgroundColourId, paper },
        { juce::PopupMenu::textColourId, ink },
        { juce::PopupMenu::highlightedBackgroundColourId, pressed },
        { juce::PopupMenu::highlightedTextColourId, ink },
        { juce::TextButton::buttonColourId, paper },
        { juce::TextButton::buttonOnColourId, pressed },
        { juce::TextButton::textColourOffId, ink },
        { juce::TextButton::textColourOnId, ink },
        { juce::Slider::textBoxTextColourId, ink },
        { juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000) },
        { juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000) },
    };
    for (const auto& [id, colour] : colours)
        setColour (id, colour);
}

void OndrelLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool highlighted, bool down)
{
    const auto r = button.getLocalBounds().toFloat().reduced (0.75f);
    const bool on = button.getToggleState();
    // Down or toggled on wins over hover for the fill, yet hover still turns the outline gold.
    g.setColour (down || on ? pressed : highlighted ? paperHover : paper);
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (highlighted || on ? gold : line);
    g.drawRoundedRectangle (r, 5.0f, 1.1f);
}

juce::Font OndrelLookAndFeel::getTextButtonFont (juce::TextButton&, int) { return { 11.5f, juce::Font::bold }; }

juce::Font OndrelLookAndFeel::getComboBoxFont (juce::ComboBox&) { return { 12.0f, juce::Font::plain }; }

void OndrelLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool down, int, int, int, int,
                                      juce::ComboBox& box)
{
    const juce::Rectangle<float> r (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f);
    g.setColour (down ? paperHover : paper);
    g.fillRoundedRectangle (r, 5.0f);
    // Passing true counts the box's children too, so hovering over its text label also lights the
    // outline.
    g.setColour (box.isMouseOver (true) ? gold : line);
    g.drawRoundedRectangle (r, 5.0f, 1.1f);

    const float w = (float) width, mid = (float) height / 2.0f;
    juce::Path arrow;
    // Placed from the right edge, not from the button rectangle: at width 100 the arrow spans x =
    // 84.2 to 91.8.
    arrow.startNewSubPath (w - 15.8f, mid - 1.6f);
    arrow.lineTo (w - 12.0f, mid + 2.4f);
    arrow.lineTo (w - 8.2f, mid - 1.6f);
    g.setColour (gold);
    g.strokePath (arrow, roundStroke (1.6f));
}

void OndrelLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                          float startAngle, float endAngle, juce::Slider& slider)
{
    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (3.0f);
    const float cx = bounds.getCentreX(), cy = bounds.getCentreY();
    const float d = std::min (bounds.getWidth(), bounds.getHeight());
    const float a = startAngle + pos * (endAngle - startAngle);
    // Rounded caps would leave a gold dot on an almost empty arc, so the track stays bare at the
    // minimum.
    const bool showValue = pos > 0.002f;
    const bool active = slider.isMouseOverOrDragging();

    // An unset property converts to false, so ordinary sliders fall through to the small knob
    // below.
    if ((bool) slider.getProperties()["heroKnob"])
    {
        const float r = d / 2.0f - 3.0f;
        strokeArc (g, cx, cy, r, startAngle, endAngle, pressed.withAlpha (0.9f), 4.2f);
        if (showValue)
        {
            // Wide translucent glow first, then the solid arc over it. The glow reaches 1.75 px
            // past d / 2, within the 3 px trimmed from the bounds.
            strokeArc (g, cx, cy, r, startAngle, a, goldGlow, 9.5f);
            strokeArc (g, cx, cy, r, startAngle, a, gold, 4.5f);
        }
        // With d = 54, r is 24 and k is 15. Below d = 52 the floor of 14 takes over, which keeps
        // the pointer's tip (k - 4) outside its start (0.34 k).
        const float k = std::max (r - 9.0f, 14.0f);
        g.setColour (juce::Colour (0x228c723d));
        // The shadow must precede the body, which covers all but a crescent at the bottom.
        g.fillEllipse (cx - k, cy + 3.0f - k, 2.0f * k, 2.0f * k);
        fillBody (g, cx, cy, k, juce::Colour (0xffffffff), juce::Colour (0xfff3ead7));
        g.setColour (active ? gold : line);
        g.drawEllipse (cx - k, cy - k, 2.0f * k, 2.0f * k, 1.5f);
        const auto from = onAngle (cx, cy, 0.34f * k, a), tip = onAngle (cx, cy, k - 4.0f, a);
        g.setColour (gold);
        g.drawLine ({ from, tip }, 2.8f);
        g.fillEllipse (tip.x - 2.0f, tip.y - 2.0f, 4.0f, 4.0f);
        return;
    }

    // Here the body sets the size and the arc sits 2.5 px outside it: d = 54 gives k = 24.3 and an
    // arc radius of 26.8.
    const float k = 0.45f * d;
    strokeArc (g, cx, cy, k + 2.5f, startAngle, endAngle, pressed, 2.4f);
    if (showValue)
    {
        strokeArc (g, cx, cy, k + 2.5f, startAngle, a, goldGlow, 5.0f);
        strokeArc (g, cx, cy, k + 2.5f, startAngle, a, gold, 2.6f);
    }
    g.setColour (juce::Colour (0x1e8b7344));
    g.fillEllipse (cx + 0.5f - k, cy + 2.0f - k, 2.0f * k, 2.0f * k);
    fillBody (g, cx, cy, k, juce::Colour (0xffffffff), juce::Colour (0xfff1e7d2));
    g.setColour (active ? gold : line);
    g.drawEllipse (cx - k, cy - k, 2.0f * k, 2.0f * k, 1.35f);
    g.setColour (juce::Colour (0x66ffffff));
    const float ring = 0.72f * k;
    g.drawEllipse (cx - ring, cy - ring, 2.0f * ring, 2.0f * ring, 0.8f);
    // The tip stops short of the pale ring: at k = 24.3 it lies 15.1 px out, the ring 17.5.
    const auto from = onAngle (cx, cy, 0.22f * k, a), tip = onAngle (cx, cy, 0.62f * k, a);
    g.setColour (gold);
    g.drawLine ({ from, tip }, 2.2f);
    g.fillEllipse (tip.x - 1.6f, tip.y - 1.6f, 3.2f, 3.2f);
}
} // namespace ondrel
