/*
 * Styles the effect editor's controls: a palette for popup menus and combo boxes, and a flat
 * horizontal slider painted in layers. The constructor sets the palette once. Slider painting then
 * enters through the JUCE override, which sends horizontal sliders to the flat painter and leaves
 * other styles to the V4 base. The flat painter takes its fill colour as an argument, so the same
 * drawing can serve a colour other than the accent.
 */
#include "views/mixer/FxLookAndFeel.h"

#include "app/Theme.h"

namespace velmora::fx::ui
{
namespace
{
const juce::Colour kTrackFill { 0xff0a0c0e };
const juce::Colour kOutline { 0xff2c323a };
} // namespace

FxLookAndFeel::FxLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff1b1f24));
    setColour (juce::PopupMenu::textColourId, theme::textPrimary);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, theme::accentDim);
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    setColour (juce::ComboBox::backgroundColourId, theme::surface);
    setColour (juce::ComboBox::textColourId, theme::textPrimary);
    setColour (juce::ComboBox::outlineColourId, kOutline);
    setColour (juce::ComboBox::arrowColourId, theme::accent);
}

void FxLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                      float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                      juce::Slider& slider)
{
    if (style == juce::Slider::LinearHorizontal)
        drawFlatLinearSlider (g, x, y, width, height, sliderPos, slider, theme::accent);
    else
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void FxLookAndFeel::drawFlatLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          juce::Slider& slider, juce::Colour fill)
{
    // Disabled sliders dim only the fill and the thumb's centre line; the track and thumb body
    // keep full strength.
    const auto strength = slider.isEnabled() ? 1.0f : 0.4f;
    const auto centreY = (float) y + (float) height * 0.5f;

    const juce::Rectangle<float> track ((float) x + 2.0f, centreY - 3.0f, (float) width - 4.0f, 6.0f);
    g.setColour (kTrackFill);
    g.fillRoundedRectangle (track, 3.0f);
    g.setColour (kOutline);
    g.drawRoundedRectangle (track, 3.0f, 1.0f);

    // The fill grows from the track's left edge unless the range straddles zero, when it grows
    // from zero. A range of -24 to 24 fills from zero towards the thumb; -60 to 0 still fills from
    // the left, as its maximum is not above zero.
    auto startX = track.getX();
    if (slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0)
        startX = (float) slider.getPositionOfValue (0.0);

    // Below zero the thumb lies left of the start, so the ends are ordered to keep the width
    // positive.
    const auto left = juce::jmin (startX, sliderPos);
    const auto right = juce::jmax (startX, sliderPos);
    // At or next to the start there is nothing to fill, and only track and thumb show.
    if (right - left > 0.5f)
    {
        // A wide, faint glow goes under the solid bar; disabled, its alpha factor is 0.25 * 0.4 =
        // 0.1.
        g.setColour (fill.withMultipliedAlpha (0.25f * strength));
        g.fillRoundedRectangle ({ left, centreY - 5.0f, right - left, 10.0f }, 4.0f);

        // The accent has its own theme shades; any other fill gets them by mixing towards white
        // and black.
        const auto light = fill == theme::accent ? theme::accentBright : fill.interpolatedWith (juce::Colours::white, 0.45f);
        const auto dark = fill == theme::accent ? theme::accentDim : fill.interpolatedWith (juce::Colours::black, 0.5f);
        g.setGradientFill (juce::ColourGradient (light.withMultipliedAlpha (strength), left, centreY,
                                                 dark.withMultipliedAlpha (strength), right, centreY, false));
        g.fillRoundedRectangle ({ left, centreY - 2.5f, right - left, 5.0f }, 2.5f);
    }

    // Painted last so that it covers the end of the fill.
    const juce::Rectangle<float> thumb (sliderPos - 6.0f, centreY - 8.0f, 12.0f, 16.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a5058), thumb.getX(), thumb.getY(),
                                             juce::Colour (0xff14171b), thumb.getX(), thumb.getBottom(), false));
    g.fillRoundedRectangle (thumb, 3.0f);
    g.setColour (juce::Colour (0xff050607));
    g.drawRoundedRectangle (thumb, 3.0f, 1.0f);
    g.setColour (theme::accentBright.withMultipliedAlpha (strength));
    g.drawLine (sliderPos, centreY - 5.0f, sliderPos, centreY + 5.0f, 1.0f);
}
} // namespace velmora::fx::ui
