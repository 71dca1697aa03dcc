/*
 * Paints a two-channel level meter in the skin's colours, with the bars side by side when vertical
 * and stacked when horizontal. Each paint reads the stored levels, and barFraction turns them into
 * bar lengths.
 */
#include "ui/LevelMeter.h"

namespace velmora::ui
{
LevelMeter::LevelMeter (SkinManager& s) : skins (s)
{
    // Clicks pass through to whatever lies behind the meter.
    setInterceptsMouseClicks (false, false);
}

// Maps linear gain onto a 60 dB scale, so 0.1 is -20 dB and fills two thirds. The inner floor
// keeps the logarithm away from 0, and silence ends up as 0.
float LevelMeter::barFraction (float linear) noexcept
{
    const float db = juce::jmax (20.0f * std::log10 (juce::jmax (linear, 1.0e-5f)), -60.0f);
    return juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f);
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto& skin = skins.getCurrentSkin();
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (skin.bgDeep);
    g.fillRoundedRectangle (bounds, 2.0f);

    const auto inner = bounds.reduced (1.5f);
    const float gap = 1.5f;
    for (int channel = 0; channel < 2; ++channel)
    {
        juce::Rectangle<float> bar;
        if (vertical)
        {
            const float w = (inner.getWidth() - gap) * 0.5f;
            bar = { inner.getX() + (float) channel * (w + gap), inner.getY(), w, inner.getHeight() };
        }
        else
        {
            const float h = (inner.getHeight() - gap) * 0.5f;
            bar = { inner.getX(), inner.getY() + (float) channel * (h + gap), inner.getWidth(), h };
        }
        g.setColour (skin.bgSurface.withMultipliedAlpha (0.5f));
        g.fillRect (bar);

        // The colours belong to the scale, so the gradient spans the whole bar.
        juce::ColourGradient gradient = vertical
            ? juce::ColourGradient (skin.meterLow, 0.0f, bar.getBottom(), skin.meterHigh, 0.0f, bar.getY(), false)
            : juce::ColourGradient (skin.meterLow, bar.getX(), 0.0f, skin.meterHigh, bar.getRight(), 0.0f, false);
        // The middle colour sits at 0.72 of the scale, which is -16.8 dB.
        gradient.addColour (0.72, skin.meterMid);
        g.setGradientFill (gradient);

        const float fraction = barFraction (levels[(size_t) channel]);
        if (vertical)
            g.fillRect (bar.withTop (bar.getBottom() - bar.getHeight() * fraction));
        else
            g.fillRect (bar.withWidth (bar.getWidth() * fraction));
    }

    // While the hold count is above 0, a 3 px strip covers the top of both bars.
    if (vertical && clipHoldTicks > 0)
    {
        g.setColour (skin.meterHigh);
        g.fillRect (inner.withHeight (3.0f));
    }
}
} // namespace velmora::ui
