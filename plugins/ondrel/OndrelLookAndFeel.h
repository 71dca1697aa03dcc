#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ondrel
{
// The editor's palette: ivory paper, gold lines, warm brown ink.
namespace palette
{
inline const juce::Colour window { 0xfffcfbf7 };
inline const juce::Colour windowBottom { 0xfff3ebdc };
inline const juce::Colour paper { 0xfffefdfa };
inline const juce::Colour paperHover { 0xfff8f2e4 };
inline const juce::Colour line { 0xffdfc893 };
inline const juce::Colour pressed { 0xffede0bd };
inline const juce::Colour gold { 0xffc8a047 };
inline const juce::Colour lightGold { 0xffe6c56f };
inline const juce::Colour goldGlow { 0x55e9ca78 };
inline const juce::Colour ink { 0xff3e3323 };
inline const juce::Colour mutedInk { 0xff766850 };
// The small value texts under the large knobs, whose strokes never cover a
// whole pixel.
inline const juce::Colour valueInk { 0xff5a4e3d };
// Text in the thin display face, whose strokes cover at most about half a
// pixel: only ink this dark leaves the paper readable behind them.
inline const juce::Colour thinFaceInk { 0xff0a0806 };
inline const juce::Colour panel { 0xfffaf6ec };
inline const juce::Colour panelLine { 0xffe9dec3 };
} // namespace palette

// The ivory-and-gold look of Ondrel's editor. A slider whose component
// property "heroKnob" is true is drawn as one of the front face's large knobs.
class OndrelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    OndrelLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool highlighted,
                               bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float pos, float startAngle,
                           float endAngle, juce::Slider&) override;
};
} // namespace ondrel
