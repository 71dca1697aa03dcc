#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::fx::ui
{
// The palette of the effect editors and their displays.
namespace fxColours
{
inline const juce::Colour accent { 0xff6db7df };
inline const juce::Colour accentDark { 0xff2f5f7c };
inline const juce::Colour accentLight { 0xffa9ddf5 };
inline const juce::Colour text { 0xffd3dae2 };
inline const juce::Colour textDim { 0xff7f8a97 };
inline const juce::Colour amber { 0xffe0a45c };
inline const juce::Colour panel { 0xff0a0c0e };
inline const juce::Colour controlBackground { 0xff14171b };
inline const juce::Colour grid { 0x1affffff };
inline const juce::Colour backgroundTop { 0xff2a2e35 };
inline const juce::Colour backgroundBottom { 0xff1a1d22 };
inline const juce::Colour unlitSegment { 0xff1d232a };
} // namespace fxColours

// The effect editors' dark, flat, blue-accented look. The sampler, SoundFont
// and drum editors' look and feels derive from it and keep what they do not
// draw themselves; its flat horizontal slider is shared with the program's
// own look and feel.
class FxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    FxLookAndFeel();

    // An LED with the text in capitals beside it.
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // Horizontal sliders are drawn flat; every other linear style as JUCE draws it.
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    // A ticked knob whose value arc starts at the angle of 0 when the range
    // spans 0, so a bipolar control reads as a deviation from the centre.
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // A flat track with a value bar in `fill` and a small grip thumb. The bar
    // starts at zero when the slider's range spans zero, else at the left.
    static void drawFlatLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                      juce::Slider&, juce::Colour fill);

    // A segmented vertical meter under its label: two columns of peak levels
    // (linear gain, shown over -40..0 dB) or, for gain reduction, one column
    // filling from the top by `value1` (0..1).
    static void drawLevelMeter (juce::Graphics&, juce::Rectangle<int> area, float value1, float value2,
                                bool gainReduction, const juce::String& label);

    static constexpr int kMeterSegments = 28;
};
} // namespace velmora::fx::ui
