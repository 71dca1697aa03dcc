/*
 * Paints the plugin's buttons, toggles, combo boxes and rotary knobs with plain JUCE graphics
 * calls, and finds a slanted bold font. The constructor sets default colours that JUCE falls back
 * on when a component has none of its own, and the combo box painter reads its outline and arrow
 * from there. Buttons and knobs instead ask the component first and use a fixed colour if it has
 * none. Each painter works from its arguments alone and keeps no state between calls. Within a
 * painter the order of calls matters, since later shapes cover earlier ones.
 */
#include "plugins/chirpel/GbLookAndFeel.h"

#include <cmath>

namespace gameboy
{
juce::Font boldItalicFont (float height)
{
    const juce::Font bold (height, juce::Font::bold);
    // The default font goes by a placeholder name that no installed family has, so the real family
    // name is taken from the resolved typeface; the font's own name serves only when there is no
    // typeface.
    const auto family = bold.getTypefacePtr() != nullptr ? bold.getTypefacePtr()->getName() : bold.getTypefaceName();
    // The first style that is both bold and slanted wins. Condensed cuts such as "Condensed Bold
    // Oblique" are passed over, as they would narrow the text.
    for (const auto& style : juce::Font::findAllTypefaceStyles (family))
        if (style.containsIgnoreCase ("bold")
            && (style.containsIgnoreCase ("italic") || style.containsIgnoreCase ("oblique"))
            && ! style.containsIgnoreCase ("condensed"))
            return juce::Font (family, style, height);
    // With no matching style, both flags are set and JUCE picks the nearest face it can.
    return juce::Font (height, juce::Font::bold | juce::Font::italic);
}

namespace
{
constexpr float kPi = juce::MathConstants<float>::pi;

// Angles run clockwise from straight up.
juce::Point<float> onCircle (float cx, float cy, float radius, float angle)
{
    // The quarter turn taken off moves angle 0 from the right to the top: with y growing
    // downwards, 0 gives (cx, cy - radius) and pi/2 gives (cx + radius, cy). JUCE's arcs use the
    // same convention, so ticks, arcs and pointer line up.
    return { cx + radius * std::cos (angle - kPi / 2.0f), cy + radius * std::sin (angle - kPi / 2.0f) };
}
} // namespace

GbLookAndFeel::GbLookAndFeel()
{
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff232724));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff5b6355));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xffc9e858));
    setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff9bbc0f));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff1e241d));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffdce8b2));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff8b1d41));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffffffff));
    // drawButtonBackground repeats this value as its fallback, so the two must be changed
    // together.
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff8b1d41));
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffa92852));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xfff6f4ee));
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));
    setColour (juce::Label::textColourId, juce::Colour (0xffd7d9ce));
}

void GbLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                          bool highlighted, bool down)
{
    const auto r = button.getLocalBounds().toFloat().reduced (0.8f);
    // Kept below half the height so the ends stay round: a height of 20 gives 9.6, while 30 would
    // give 14.4 and is held at 10.
    const float radius = std::min (10.0f, r.getHeight() * 0.48f);
    g.setColour (juce::Colour (0xff232528).withAlpha (0.85f));
    g.fillRoundedRectangle (r, radius);

    auto inner = r.reduced (1.3f);
    // A pressed button sinks by one pixel, which still fits in the 1.3 pixel rim.
    if (down)
        inner.translate (0.0f, 1.0f);
    // The button's own colour, never the one passed in, so a toggled text
    // button draws like an untoggled one.
    const auto base = button.isColourSpecified (juce::TextButton::buttonColourId)
                          ? button.findColour (juce::TextButton::buttonColourId)
                          : juce::Colour (0xff8b1d41);
    // The face lies 1.3 inside the rim, so its corner is a little tighter to keep the rim even.
    const float corner = std::max (3.0f, radius - 1.2f);
    g.setGradientFill (juce::ColourGradient::vertical (base.brighter (highlighted ? 0.24f : 0.10f), inner.getY(),
                                                       base.darker (0.38f), inner.getBottom()));
    g.fillRoundedRectangle (inner, corner);
    g.setColour (juce::Colours::white.withAlpha (down ? 0.10f : 0.28f));
    const float y = inner.getY() + 1.5f;
    // The shine stops 6 pixels short of each side to stay clear of the rounded corners.
    g.drawLine (inner.getX() + 6.0f, y, inner.getRight() - 6.0f, y);
    g.setColour (base.brighter (0.35f).withAlpha (0.7f));
    g.drawRoundedRectangle (inner, corner, 0.85f);
}

void GbLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const auto r = button.getLocalBounds().toFloat().reduced (0.8f);
    g.setColour (juce::Colour (0xff1e2120));
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (highlighted ? juce::Colour (0xff9bbc0f) : juce::Colour (0xff585c57));
    g.drawRoundedRectangle (r, 5.0f, 1.0f);

    const bool on = button.getToggleState();
    const juce::Rectangle<float> lamp (r.getX() + 6.0f, r.getCentreY() - 3.5f, 7.0f, 7.0f);
    if (on)
    {
        g.setColour (juce::Colour (0xff9bbc0f).withAlpha (0.4f));
        // The glow reaches 2.4 beyond the 7 pixel lamp on each side, 7 + 2 * 2.4 = 11.8, and is
        // painted first so the lamp sits on top.
        g.fillEllipse (lamp.getX() - 2.4f, lamp.getY() - 2.4f, 11.8f, 11.8f);
    }
    g.setColour (on ? juce::Colour (0xffb8e024) : juce::Colour (0xff353c30));
    g.fillEllipse (lamp);

    g.setColour (on ? juce::Colour (0xffe5f5a2) : juce::Colour (0xffa7aca2));
    g.setFont (juce::Font (9.0f, juce::Font::bold));
    // The lamp ends 13 pixels in from the left, so text starting at 16 leaves a gap of 3.
    g.drawText (button.getButtonText(), r.withTrimmedLeft (16.0f).toNearestInt(), juce::Justification::centredLeft, true);
}

void GbLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY,
                                  int buttonW, int buttonH, juce::ComboBox& box)
{
    // The half pixel inset keeps the one pixel outline, which straddles the edge, within the
    // component.
    const juce::Rectangle<float> r (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff1b2019), r.getY(), juce::Colour (0xff272e24),
                                                       r.getBottom()));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    const float cx = (float) buttonX + (float) buttonW / 2.0f, cy = (float) buttonY + (float) buttonH / 2.0f;
    juce::Path arrow;
    arrow.addTriangle (cx - 3.5f, cy - 2.0f, cx + 3.5f, cy - 2.0f, cx, cy + 3.0f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.fillPath (arrow);
}

void GbLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                      float start, float end, juce::Slider& slider)
{
    const float cx = (float) x + (float) width / 2.0f, cy = (float) y + (float) height / 2.0f;
    // A 60 by 50 area gives a radius of 20; below 25 pixels the floor of 10 takes over.
    const float r = std::max (10.0f, 0.4f * (float) std::min (width, height));
    const float angle = start + pos * (end - start);
    const auto fill = slider.isColourSpecified (juce::Slider::rotarySliderFillColourId)
                          ? slider.findColour (juce::Slider::rotarySliderFillColourId)
                          : juce::Colour (0xff9bbc0f);

    g.setColour (juce::Colour (0xff989b90).withAlpha (0.65f));
    // Eleven ticks split the travel into tenths, with heavier ones at both ends and the middle.
    // They go before the track, which covers their inner part and leaves only the tips showing.
    for (int i = 0; i <= 10; ++i)
    {
        const float a = start + (float) i / 10.0f * (end - start);
        g.drawLine (juce::Line<float> (onCircle (cx, cy, r + 2.0f, a), onCircle (cx, cy, r + 4.8f, a)),
                    i % 5 == 0 ? 1.35f : 0.8f);
    }

    const juce::PathStrokeType track (2.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path arc;
    arc.addCentredArc (cx, cy, r + 2.5f, r + 2.5f, 0.0f, start, end, true);
    g.setColour (juce::Colour (0xff141715));
    g.strokePath (arc, track);
    // Near zero the arc is skipped, as its rounded ends would still paint a dot.
    if (pos > 0.005f)
    {
        juce::Path value;
        value.addCentredArc (cx, cy, r + 2.5f, r + 2.5f, 0.0f, start, angle, true);
        g.setColour (fill.withAlpha (0.32f));
        g.strokePath (value, juce::PathStrokeType (4.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (fill);
        g.strokePath (value, juce::PathStrokeType (2.1f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // The shadow sits lower and to the right, matching the body's gradient, which is lightest at
    // the upper left.
    g.fillEllipse (cx - r + 1.4f, cy - r + 2.8f, 2.0f * r, 2.0f * r);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd7d5cc), cx - 0.6f * r, cy - 0.7f * r,
                                             juce::Colour (0xff797870), cx + 0.7f * r, cy + 0.8f * r, false));
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
    g.setColour (juce::Colours::white.withAlpha (0.38f));
    g.drawEllipse (cx - r + 0.5f, cy - r + 0.5f, 2.0f * r - 1.0f, 2.0f * r - 1.0f, 0.9f);

    const float r2 = 0.72f * r;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3c3f42), cx - 0.55f * r2, cy - 0.6f * r2,
                                             juce::Colour (0xff1d1f21), cx + 0.65f * r2, cy + 0.7f * r2, false));
    g.fillEllipse (cx - r2, cy - r2, 2.0f * r2, 2.0f * r2);
    g.setColour (juce::Colours::black.withAlpha (0.42f));
    g.drawEllipse (cx - r2, cy - r2, 2.0f * r2, 2.0f * r2, 1.0f);

    g.setColour (fill.brighter (0.38f));
    // Uses the same angle as the end of the value arc, so pointer and ring agree.
    g.drawLine (juce::Line<float> (onCircle (cx, cy, 0.18f * r2, angle), onCircle (cx, cy, 0.94f * r2, angle)), 2.3f);
}
} // namespace gameboy
