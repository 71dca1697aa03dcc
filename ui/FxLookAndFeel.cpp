/*
 * Draws toggles, combo boxes, sliders, knobs and level meters in one dark palette. JUCE calls the
 * overrides with a component's geometry and state, and they keep nothing between calls beyond the
 * colours set in the constructor. The flat slider and the meter are static, so code without an
 * instance can draw them too. Knob and flat slider share one rule: the value bar grows from zero
 * when the range has values on both sides of it, otherwise from the start.
 */
#include "ui/FxLookAndFeel.h"

#include <cmath>

namespace velmora::fx::ui
{
namespace
{
const juce::Colour kOutline { 0xff2c323a };
const juce::Colour kShadowEdge { 0xff050607 };

// Angle 0 gives the point straight above the centre, and a quarter turn of pi/2 gives the one to
// its right.
juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
{
    // JUCE's rotary angles run clockwise from twelve o'clock.
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

// JUCE's darker() divides each channel by 1 + amount, as the LED's lower edge wants.
juce::Colour ledBottom() { return fxColours::accent.darker (0.4f); }
} // namespace

// Popup menus are still drawn by the inherited code, which looks its colours up by these ids. The
// combo box drawing below takes its colours from the palette directly, so changing the background,
// outline or arrow id does not alter it.
FxLookAndFeel::FxLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff1b1f24));
    setColour (juce::PopupMenu::textColourId, fxColours::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, fxColours::accentDark);
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    setColour (juce::ComboBox::backgroundColourId, fxColours::controlBackground);
    setColour (juce::ComboBox::textColourId, fxColours::text);
    setColour (juce::ComboBox::outlineColourId, kOutline);
    setColour (juce::ComboBox::arrowColourId, fxColours::accent);
}

void FxLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const auto x = 0.0f;
    const auto centreY = (float) button.getHeight() * 0.5f;
    const auto on = button.getToggleState();

    g.setColour (fxColours::panel);
    g.fillEllipse (x + 2.0f, centreY - 8.0f, 16.0f, 16.0f);

    const juce::Rectangle<float> dot (x + 4.0f, centreY - 6.0f, 12.0f, 12.0f);
    if (on)
    {
        g.setColour (fxColours::accent.withAlpha (0.35f));
        // The glow is centred on x + 10, the middle of the 12 px dot that starts at x + 4, and is
        // drawn first so that the dot covers it.
        g.fillEllipse (x + 10.0f - 11.0f, centreY - 11.0f, 22.0f, 22.0f);
        g.setGradientFill (juce::ColourGradient (fxColours::accentLight, dot.getX(), dot.getY(), ledBottom(), dot.getX(),
                                                 dot.getBottom(), false));
    }
    else
    {
        g.setColour (juce::Colour (0xff2a3037));
    }
    g.fillEllipse (dot);

    g.setColour (highlighted || on ? fxColours::text : fxColours::textDim);
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    // The text starts at 24, clear of the socket ending at 18 and the glow ending at 21. The jmax
    // keeps the width from going negative on a very narrow button.
    g.drawText (button.getButtonText().toUpperCase(),
                juce::Rectangle<int> ((int) x + 24, 0, juce::jmax (0, button.getWidth() - 24), button.getHeight()),
                juce::Justification::centredLeft, true);
}

void FxLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                  juce::ComboBox& box)
{
    // The half-pixel inset puts the 1 px outline on whole pixels and keeps it inside the
    // component.
    const auto body = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (0.5f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0e1013), 0.0f, body.getY(), juce::Colour (0xff1b1f24),
                                             0.0f, body.getBottom(), false));
    g.fillRoundedRectangle (body, 4.0f);
    // Passing true counts focus in a child as well, such as the text field of an editable box.
    g.setColour (box.hasKeyboardFocus (true) ? fxColours::accent : kOutline);
    g.drawRoundedRectangle (body, 4.0f, 1.0f);

    const auto w = (float) width, middle = (float) height * 0.5f;
    juce::Path arrow;
    arrow.addTriangle (w - 16.0f, middle - 2.0f, w - 8.0f, middle - 2.0f, w - 12.0f, middle + 3.0f);
    g.setColour (fxColours::accent);
    g.fillPath (arrow);
}

juce::Font FxLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (12.5f, juce::Font::bold);
}

void FxLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The text ends at 8 + width - 26, which is width - 18, so it stops 2 px short of the arrow
    // that drawComboBox starts at width - 16.
    label.setBounds (8, 1, box.getWidth() - 26, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

void FxLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                      float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                      juce::Slider& slider)
{
    if (style == juce::Slider::LinearHorizontal)
        drawFlatLinearSlider (g, x, y, width, height, sliderPos, slider, fxColours::accent);
    else
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void FxLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                      float startAngle, float endAngle, juce::Slider& slider)
{
    // The 4 px margin leaves room for the long ticks, which reach 3 px beyond the radius.
    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (4.0f);
    const auto radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.5f;
    // The body's radius is 9.5 less than this one, so a smaller knob would have no body left to
    // draw. A 40 px square gives a radius of 16 and a body of 6.5.
    if (radius <= 10.0f)
        return;
    const auto centre = bounds.getCentre();
    const auto angle = startAngle + sliderPos * (endAngle - startAngle);

    g.setColour (juce::Colour (0x40ffffff));
    // 29 ticks make 28 equal steps, and every seventh is long: 0, 7, 14, 21 and 28, which mark the
    // ends, the quarters and the middle.
    for (int i = 0; i < 29; ++i)
    {
        const auto a = startAngle + (float) i / 28.0f * (endAngle - startAngle);
        const auto outer = i % 7 == 0 ? radius + 3.0f : radius + 1.5f;
        g.drawLine (juce::Line<float> (onCircle (centre, radius - 1.0f, a), onCircle (centre, outer, a)), 1.0f);
    }

    // The 3.5 px track centred here ends 1.75 px inside the radius, so it stays clear of the
    // ticks, which begin 1 px inside.
    const auto arcRadius = radius - 3.5f;
    juce::Path track;
    track.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, startAngle, endAngle, true);
    g.setColour (juce::Colour (0xff0d0f12));
    g.strokePath (track, juce::PathStrokeType (3.5f));

    auto zeroAngle = startAngle;
    // The slider's own mapping, including any skew, turns 0 into a proportion like sliderPos. A
    // linear range of -12 to 12 gives 0.5, so the arc starts in the middle of the sweep.
    if (slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0)
        zeroAngle = startAngle + (float) slider.valueToProportionOfLength (0.0) * (endAngle - startAngle);
    // A value resting at the zero angle gets no arc at all, just the bare track.
    if (std::abs (angle - zeroAngle) > 0.001f)
    {
        juce::Path value;
        // The arc may run either way, as the angle is smaller than zeroAngle for values below
        // zero.
        value.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, zeroAngle, angle, true);
        // A wide, faint stroke under the narrow solid one makes the glow.
        g.setColour (fxColours::accent.withAlpha (0.25f));
        g.strokePath (value, juce::PathStrokeType (7.0f));
        g.setColour (fxColours::accent);
        g.strokePath (value, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const auto body = radius - 9.5f;
    const auto bodyArea = juce::Rectangle<float> (body * 2.0f, body * 2.0f).withCentre (centre);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a5058), centre.x - 0.4f * body, centre.y - 0.8f * body,
                                             juce::Colour (0xff0f1114), centre.x + 0.4f * body, centre.y + 1.0f * body,
                                             false));
    g.fillEllipse (bodyArea);
    g.setColour (kShadowEdge);
    g.drawEllipse (bodyArea, 1.2f);
    g.setColour (juce::Colour (0x22ffffff));
    g.drawEllipse (bodyArea.reduced (1.5f), 1.0f);
    g.setColour (juce::Colour (0x0cffffff));
    for (int i = 0; i < 6; ++i)
    {
        // The rings run from 0.25 to 0.85 of the body's radius, so they stay inside its edge.
        const auto r = body * (0.25f + 0.12f * (float) i);
        g.drawEllipse (juce::Rectangle<float> (r * 2.0f, r * 2.0f).withCentre (centre), 0.6f);
    }

    g.setColour (fxColours::accentLight);
    g.drawLine (juce::Line<float> (onCircle (centre, body * 0.35f, angle), onCircle (centre, body * 0.88f, angle)), 2.4f);
}

void FxLookAndFeel::drawFlatLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          juce::Slider& slider, juce::Colour fill)
{
    // A disabled slider fades its bar and the grip line; the track and the thumb's body keep full
    // strength.
    const auto strength = slider.isEnabled() ? 1.0f : 0.4f;
    const auto centreY = (float) y + (float) height * 0.5f;

    const juce::Rectangle<float> track ((float) x + 2.0f, centreY - 3.0f, (float) width - 4.0f, 6.0f);
    g.setColour (fxColours::panel);
    g.fillRoundedRectangle (track, 3.0f);
    g.setColour (kOutline);
    g.drawRoundedRectangle (track, 3.0f, 1.0f);

    auto startX = track.getX();
    // This position is in the slider's own coordinates, as sliderPos is, so the two can be
    // compared directly.
    if (slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0)
        startX = (float) slider.getPositionOfValue (0.0);

    // Below zero the thumb lies left of the zero point, so the ends are sorted to keep the bar's
    // width positive.
    const auto left = juce::jmin (startX, sliderPos);
    const auto right = juce::jmax (startX, sliderPos);
    if (right - left > 0.5f)
    {
        g.setColour (fill.withMultipliedAlpha (0.25f * strength));
        g.fillRoundedRectangle ({ left, centreY - 5.0f, right - left, 10.0f }, 4.0f);

        // The accent has its own light and dark partners in the palette; for another fill they are
        // mixed from it with white and black.
        const auto light = fill == fxColours::accent ? fxColours::accentLight
                                                     : fill.interpolatedWith (juce::Colours::white, 0.45f);
        const auto dark = fill == fxColours::accent ? fxColours::accentDark
                                                    : fill.interpolatedWith (juce::Colours::black, 0.5f);
        g.setGradientFill (juce::ColourGradient (light.withMultipliedAlpha (strength), left, centreY,
                                                 dark.withMultipliedAlpha (strength), right, centreY, false));
        g.fillRoundedRectangle ({ left, centreY - 2.5f, right - left, 5.0f }, 2.5f);
    }

    const juce::Rectangle<float> thumb (sliderPos - 6.0f, centreY - 8.0f, 12.0f, 16.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a5058), thumb.getX(), thumb.getY(),
                                             fxColours::controlBackground, thumb.getX(), thumb.getBottom(), false));
    g.fillRoundedRectangle (thumb, 3.0f);
    g.setColour (kShadowEdge);
    g.drawRoundedRectangle (thumb, 3.0f, 1.0f);
    g.setColour (fxColours::accentLight.withMultipliedAlpha (strength));
    g.drawLine (sliderPos, centreY - 5.0f, sliderPos, centreY + 5.0f, 1.0f);
}

void FxLookAndFeel::drawLevelMeter (juce::Graphics& g, juce::Rectangle<int> area, float value1, float value2,
                                    bool gainReduction, const juce::String& label)
{
    g.setColour (fxColours::textDim);
    g.setFont (juce::Font (9.5f));
    g.drawText (label, area.withHeight (12), juce::Justification::centred, false);

    // The label takes 12 px and a gap of 2. An area 100 px high therefore leaves 86, and 82 for
    // the bar after the bottom margin.
    const auto barTop = (float) area.getY() + 14.0f;
    const auto remaining = (float) area.getBottom() - barTop;
    const auto barHeight = remaining <= 3.0f ? 0.0f : remaining - 4.0f;
    if (barHeight <= 0.0f)
        return;

    // Turns a value into the lit share of a column. Gain reduction is already a share and is only
    // clamped. A level is read in dB over a 40 dB scale, so a gain of 0.1 is -20 dB and fills
    // half. Gains up to 0.001 count as -60 dB, which avoids the logarithm of 0, and a value that
    // is not finite shows as empty.
    const auto toFill = [gainReduction] (float v)
    {
        if (! std::isfinite (v))
            return 0.0f;
        if (gainReduction)
            return juce::jlimit (0.0f, 1.0f, v);
        const auto gain = std::abs (v);
        const auto db = gain > 0.001f ? 20.0f * std::log10 (gain) : -60.0f;
        return juce::jlimit (0.0f, 1.0f, (db + 40.0f) / 40.0f);
    };

    // A bar of 82 px gives a pitch of about 2.9 and segments of about 1.7. Once the pitch is 1.2
    // or less the height is clamped to 0 below, so no segment shows.
    const auto segmentPitch = barHeight / (float) kMeterSegments;
    const auto segmentHeight = segmentPitch - 1.2f;
    const auto drawColumn = [&] (float left, float width, float value)
    {
        // A level segment lights once the fill passes its middle, a gain-reduction segment once
        // the fill passes its start. A fill of 0.5 lights 14 of 28 either way, but 0.01 lights the
        // first gain-reduction segment and no level segment.
        const auto fill = toFill (value);
        for (int j = 0; j < kMeterSegments; ++j)
        {
            // A level column fills from the bottom, the gain-reduction column from the top.
            const auto lit = gainReduction ? fill > (float) j / kMeterSegments
                                           : fill > ((float) j + 0.5f) / kMeterSegments;
            // Index 0 is the segment at the edge the column fills from, the top for gain reduction
            // and the bottom for levels.
            const auto top = gainReduction ? barTop + (float) j * segmentPitch
                                           : barTop + barHeight - (float) (j + 1) * segmentPitch;
            // Amber goes to the top three level segments, 25 to 27. The lowest of them lights
            // above 25.5 / 28 of the scale, about -3.6 dB.
            auto colour = fxColours::unlitSegment;
            if (lit)
                colour = ! gainReduction && j > 24 ? fxColours::amber : fxColours::accent;
            g.setColour (colour);
            g.fillRect (juce::Rectangle<float> (left, top, width, juce::jmax (0.0f, segmentHeight)));
        }
    };

    const auto x = (float) area.getX();
    const auto w = (float) area.getWidth();
    if (gainReduction)
    {
        drawColumn (x + 4.0f, w - 8.0f, value1);
    }
    else
    {
        // The 10 px are two side margins of 4 and a gap of 2, so a width of 30 gives two columns
        // of 10.
        const auto column = (w - 10.0f) * 0.5f;
        drawColumn (x + 4.0f, column, value1);
        drawColumn (x + 4.0f + column + 2.0f, column, value2);
    }
}
} // namespace velmora::fx::ui
