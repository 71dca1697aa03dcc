#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::fx::ui
{
// The effect editors' dark, flat look; other editors' look and feels derive
// from it. Its flat horizontal slider is shared with the program's own look
// and feel.
class FxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    FxLookAndFeel();

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    // A flat track with a value bar in `fill` and a small grip thumb. The bar
    // starts at zero when the slider's range spans zero, else at the left.
    static void drawFlatLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                      juce::Slider&, juce::Colour fill);
};
} // namespace velmora::fx::ui
