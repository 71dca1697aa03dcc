/*
 * Paints the editor's buttons, toggles, combo boxes, linear sliders and knobs with JUCE drawing
 * calls. Rotary sliders enter through one method, which turns the slider's position into an angle
 * and hands it to one of two knob painters built on the shared arc and circle helpers. Each
 * control is painted back to front, so the order of calls decides what covers what. No drawing
 * state is kept between calls: geometry comes from the bounds passed in or read from the
 * component, and the rest from its current state.
 */
#include "plugins/kestrin/KestrinLookAndFeel.h"

namespace kestrin
{
namespace
{
// The constructor sets the combo box outline to the same value as a literal, so the two should
// change together.
const juce::Colour outlineGrey { 0xff322a2c };

juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
{
    // Angles run clockwise from straight up, as the slider's rotary angles do.
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, juce::Colour colour,
                float width, juce::PathStrokeType::EndCapStyle ends)
{
    juce::Path arc;
    // The final true starts a new sub-path at the arc's first point; otherwise a line would lead
    // into the arc.
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.setColour (colour);
    g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::curved, ends));
}

void fillCircle (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    g.fillEllipse (centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f);
}

// Here r is the outer radius of the value ring, and the knob's body is sized inwards from it.
// Everything that turns follows angle; the ticks and shading stay put.
void drawStandardKnob (juce::Graphics& g, juce::Point<float> c, float r, float angle, float from, float to,
                       bool showValue, juce::Colour fill)
{
    // The narrower stroke on top leaves a dark rim of (3.6 - 1.8) / 2 = 0.9 pixels on each side of
    // the track.
    strokeArc (g, c, r - 1.5f, from, to, juce::Colour (0xff080708), 3.6f, juce::PathStrokeType::butt);
    strokeArc (g, c, r - 1.5f, from, to, juce::Colour (0xff2c2527), 1.8f, juce::PathStrokeType::butt);
    if (showValue)
    {
        // The wide faint stroke goes first so that the solid one lies on top of its glow.
        strokeArc (g, c, r - 1.5f, from, angle, fill.withAlpha (0.28f), 5.2f, juce::PathStrokeType::butt);
        strokeArc (g, c, r - 1.5f, from, angle, fill, 2.4f, juce::PathStrokeType::butt);
    }

    // The body keeps a radius of at least 7: r = 20 gives 14.5, and below r = 12.5 the floor takes
    // over.
    const float k = std::max (r - 5.5f, 7.0f);
    g.setColour (juce::Colours::black.withAlpha (0.75f));
    fillCircle (g, c.translated (1.2f, 2.0f), k);
    // Light at the upper left and dark at the lower right, matching the shadow, which is shifted
    // down and to the right.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2b2628), c.x - 0.5f * k, c.y - 0.6f * k,
                                             juce::Colour (0xff0d0b0d), c.x + 0.6f * k, c.y + 0.7f * k, false));
    fillCircle (g, c, k);

    g.setColour (juce::Colour (0xff42393c).withAlpha (0.65f));
    for (int i = 0; i < 12; ++i)
    {
        // Twelve ticks 30 degrees apart fill the whole circle, so it does not matter that these
        // angles start at the right instead of the top.
        const float a = (float) i * juce::MathConstants<float>::pi / 6.0f;
        const juce::Point<float> dir { std::cos (a), std::sin (a) };
        g.drawLine ({ c + dir * (k - 2.3f), c + dir * (k - 0.3f) }, 0.9f);
    }

    g.setColour (juce::Colour (0xff141113));
    fillCircle (g, c, 0.68f * k);
    g.setColour (juce::Colour (0xff3c3336));
    g.drawEllipse (c.x - k, c.y - k, 2.0f * k, 2.0f * k, 1.0f);

    g.setColour (fill.brighter (0.2f));
    // Drawn last, so the pointer stays visible across the inner disc and the rim.
    g.drawLine ({ onCircle (c, 0.22f * k, angle), onCircle (c, k - 1.5f, angle) }, 2.3f);
}

// Follows the standard knob's layering with a thicker ring, rounded ends and an outline that
// lights up while hot is true.
void drawHeroKnob (juce::Graphics& g, juce::Point<float> c, float r, float angle, float from, float to,
                   bool showValue, juce::Colour fill, bool hot)
{
    strokeArc (g, c, r - 3.0f, from, to, juce::Colour (0xff261d1f).withAlpha (0.85f), 4.2f,
               juce::PathStrokeType::rounded);
    if (showValue)
    {
        strokeArc (g, c, r - 3.0f, from, angle, fill.withAlpha (0.28f), 10.0f, juce::PathStrokeType::rounded);
        strokeArc (g, c, r - 3.0f, from, angle, fill, 4.5f, juce::PathStrokeType::rounded);
    }

    // For r = 40 the body's radius is 29; below r = 25 it is held at 14.
    const float k = std::max (r - 11.0f, 14.0f);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    fillCircle (g, c.translated (0.0f, 3.0f), k);
    // The final true makes the gradient radial: the first point is its centre, and the distance to
    // the second, about 1.56 k, is its radius.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff231c1e), c.x - 0.45f * k, c.y - 0.55f * k,
                                             juce::Colour (0xff0c090b), c.x + 0.55f * k, c.y + 0.65f * k, true));
    fillCircle (g, c, k);

    g.setColour (hot ? fill.brighter (0.25f) : juce::Colour (0xff3e3134));
    g.drawEllipse (c.x - k, c.y - k, 2.0f * k, 2.0f * k, 1.4f);

    // The tip is shared by the line's end and the dot. The dot reaches out to k - 2, so it stays
    // inside the outline.
    const auto tip = onCircle (c, k - 4.0f, angle);
    g.setColour (fill.brighter (0.32f));
    g.drawLine ({ onCircle (c, 0.34f * k, angle), tip }, 2.8f);
    fillCircle (g, tip, 2.0f);
}
} // namespace

KestrinLookAndFeel::KestrinLookAndFeel()
{
    // Menus and text are painted by the inherited look, which finds its colours through these ids.
    // The overrides below use literals for most of theirs, so changing an id here does not
    // recolour those parts.
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff110e10));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xffcfc7c5));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff322a2c));
    setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff941e24));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff120f11));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffcfc7c5));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff6b161b));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xfff5eaea));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff201b1d));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xffcfc7c5));
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xfff7ecec));
}

void KestrinLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                               bool highlighted, bool down)
{
    // The inset leaves room for the outline, which is centred on the edge and would otherwise be
    // clipped by the component's bounds.
    const auto r = button.getLocalBounds().toFloat().reduced (0.8f);
    auto base = background;
    // Pressed is tested first because a pressed button is usually highlighted as well. The outline
    // below still brightens in that case.
    if (down)
        base = base.darker (0.25f);
    else if (highlighted)
        base = base.brighter (0.14f);
    // Both ends derive from base, so a button with its own background colour gets the same
    // shading.
    g.setGradientFill (juce::ColourGradient::vertical (base.brighter (0.08f), base.darker (0.28f), r));
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (highlighted ? outlineGrey.brighter (0.2f) : outlineGrey);
    g.drawRoundedRectangle (r, 3.0f, 1.0f);
}

juce::Font KestrinLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    // The size ignores the button's height, so lettering matches between short and tall buttons.
    return juce::Font (9.5f, juce::Font::bold);
}

void KestrinLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& toggle, bool highlighted, bool)
{
    const bool on = toggle.getToggleState();
    const auto r = toggle.getLocalBounds().toFloat().reduced (0.8f);
    auto top = on ? juce::Colour (0xff4a1317) : juce::Colour (0xff1c181a);
    if (highlighted)
        top = top.brighter (0.12f);
    g.setGradientFill (juce::ColourGradient::vertical (top, on ? juce::Colour (0xff290a0d) : juce::Colour (0xff100e10), r));
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (on ? juce::Colour (0xffc7323a) : outlineGrey);
    g.drawRoundedRectangle (r, 3.0f, 1.1f);

    // The glow spans 3.5 to 14.5 pixels from the left of r. The label's area starts at 16, so
    // moving or enlarging the lamp means changing that trim too.
    const juce::Point<float> lamp { r.getX() + 9.0f, r.getCentreY() };
    if (on)
    {
        g.setColour (juce::Colour (0xffc7323a).withAlpha (0.45f));
        fillCircle (g, lamp, 5.5f);
    }
    g.setColour (on ? juce::Colour (0xffe8464e) : juce::Colour (0xff2d2426));
    fillCircle (g, lamp, 3.2f);

    g.setColour (on ? juce::Colour (0xfff4e6e6) : juce::Colour (0xff857a79));
    g.setFont (juce::Font (9.0f, juce::Font::bold));
    g.drawText (toggle.getButtonText(), r.withTrimmedLeft (16.0f), juce::Justification::centred, false);
}

void KestrinLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                       juce::ComboBox& box)
{
    // Half a pixel in from each side, the one-pixel outline covers whole pixels and stays sharp.
    const juce::Rectangle<float> r { 0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f };
    g.setColour (juce::Colour (0xff0e0c0e));
    g.fillRoundedRectangle (r, 3.0f);
    // Passing true also counts focus held by a child, such as the box's text label while it is
    // edited.
    g.setColour (box.hasKeyboardFocus (true) ? juce::Colour (0xff941e24) : outlineGrey);
    g.drawRoundedRectangle (r, 3.0f, 1.0f);

    juce::Path arrow;
    const float y = (float) height / 2.0f;
    // A downward arrow 7 pixels wide, placed from the box's right edge; the button rectangle
    // passed in is not used.
    arrow.addTriangle ((float) width - 13.0f, y - 1.5f, (float) width - 6.0f, y - 1.5f, (float) width - 9.5f, y + 3.0f);
    g.setColour (juce::Colour (0xff941e24));
    g.fillPath (arrow);
}

juce::Font KestrinLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (10.5f, juce::Font::bold);
}

// Draws a horizontal track with one thumb, whatever style is passed, from sliderPos alone. The
// width should be at least 26 pixels, or the thumb's lower limit exceeds its upper one.
void KestrinLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float, float, juce::Slider::SliderStyle, juce::Slider&)
{
    const float fx = (float) x, fw = (float) width;
    const float cy = (float) y + (float) height / 2.0f;
    const juce::Rectangle<float> track { fx + 6.0f, cy - 3.0f, fw - 12.0f, 6.0f };
    g.setColour (juce::Colour (0xff070607));
    g.fillRoundedRectangle (track, 2.0f);
    g.setColour (juce::Colour (0xff382e30));
    g.drawRoundedRectangle (track, 2.0f, 0.9f);

    // With x = 0, width 100 and sliderPos 50, the bar is 44 - 2 = 42 long and runs from 7 to 49.
    // At the left end the subtraction would go negative, so the outer max holds it at zero.
    const float filled = std::max (0.0f, juce::jlimit (0.0f, fw - 12.0f, sliderPos - (fx + 6.0f)) - 2.0f);
    g.setColour (juce::Colour (0xff941e24));
    g.fillRoundedRectangle ({ fx + 7.0f, cy - 2.0f, filled, 4.0f }, 1.5f);

    const float thumbHeight = std::min ((float) height - 4.0f, 18.0f);
    // The thumb is centred on sliderPos but kept within the track: at width 100 its left edge runs
    // from 6 to 80, so its right edge stops at 94.
    const juce::Rectangle<float> thumb { juce::jlimit (fx + 6.0f, fx + fw - 20.0f, sliderPos - 7.0f),
                                         cy - thumbHeight / 2.0f, 14.0f, thumbHeight };
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff3b3436), juce::Colour (0xff161315), thumb));
    g.fillRoundedRectangle (thumb, 2.0f);
    g.setColour (juce::Colour (0xff52474a));
    g.drawRoundedRectangle (thumb, 2.0f, 1.0f);
    g.setColour (juce::Colour (0xffc7323a));
    g.fillRect (thumb.getX() + 6.0f, thumb.getY() + 3.0f, 2.0f, thumb.getHeight() - 6.0f);
}

void KestrinLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos,
                                           float startAngle, float endAngle, juce::Slider& slider)
{
    // A knob never given a colour would take the base look's scheme colour; it draws deep red instead.
    auto fill = slider.isColourSpecified (juce::Slider::rotarySliderFillColourId)
                    ? slider.findColour (juce::Slider::rotarySliderFillColourId)
                    : juce::Colours::transparentBlack;
    // Catches both the placeholder above and a slider whose own fill colour is fully transparent.
    if (fill.isTransparent())
        fill = juce::Colour (0xff941e24);
    // The 2.5 pixel margin on each side holds the glow: the large knob's 10 pixel stroke at radius
    // - 3 reaches radius + 2. The max keeps tiny bounds from giving a negative radius.
    const float w = (float) std::max (0, width - 5), h = (float) std::max (0, height - 5);
    const juce::Point<float> centre { (float) x + 2.5f + w / 2.0f, (float) y + 2.5f + h / 2.0f };
    const float radius = std::min (w, h) / 2.0f;
    // With angles from 1.2 pi to 2.8 pi, pos 0.5 gives 2 pi, which points straight up.
    const float angle = startAngle + pos * (endAngle - startAngle);
    // Near zero the value arc is left out; rounded ends would turn even a tiny arc into a visible
    // dot.
    const bool showValue = pos > 0.002f;

    // A property that was never set converts to false, so sliders get the standard knob by
    // default.
    if ((bool) slider.getProperties()["heroKnob"])
        drawHeroKnob (g, centre, radius, angle, startAngle, endAngle, showValue, fill,
                      slider.isMouseOverOrDragging());
    else
        drawStandardKnob (g, centre, radius, angle, startAngle, endAngle, showValue, fill);
}
} // namespace kestrin
