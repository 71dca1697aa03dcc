#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kestrin
{
// The editor's palette: red on near-black, with bone-coloured text.
namespace palette
{
inline const juce::Colour accentRed { 0xffc7323a };
inline const juce::Colour deepRed { 0xff941e24 };
inline const juce::Colour ashMauve { 0xff8a7274 };
inline const juce::Colour maroon { 0xff6b161b };
inline const juce::Colour boneText { 0xffcfc7c5 };
inline const juce::Colour dimText { 0xff8c8281 };
} // namespace palette

// The dark hardware look of Kestrin's editor. A slider whose component
// property "heroKnob" is true is drawn as one of the front face's large knobs.
class KestrinLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KestrinLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool highlighted,
                               bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float pos, float startAngle,
                           float endAngle, juce::Slider&) override;
};
} // namespace kestrin
