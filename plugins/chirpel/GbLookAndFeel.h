#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace gameboy
{
// The handheld's colours, shared by the editor and its look.
namespace palette
{
inline const juce::Colour dmgCrimson { 0xffd12c56 };
inline const juce::Colour dmgMaroon { 0xff8b1d41 };
inline const juce::Colour dmgNavy { 0xff23295c };
inline const juce::Colour dmgLime { 0xffa8cc18 };
inline const juce::Colour dmgShade0 { 0xff9bbc0f };
inline const juce::Colour dmgShade1 { 0xff8bac0f };
inline const juce::Colour dmgShade2 { 0xff306230 };
inline const juce::Colour dmgShade3 { 0xff0f380f };
// The LCD's small lines: darker than the darkest shade, as thin strokes paint paler.
inline const juce::Colour dmgInk { 0xff082008 };
inline const juce::Colour pulseBlue { 0xff5b78e8 };
inline const juce::Colour noiseOrange { 0xffe09f24 };
inline const juce::Colour vibratoSky { 0xff6bc4e8 };
} // namespace palette

// A bold italic face of the default sans-serif family at the given height.
// Families name their slanted bold "Bold Italic" or "Bold Oblique" (DejaVu
// Sans on Linux has only the latter), so the style asked for is one the
// family has; without either, the bold face.
juce::Font boldItalicFont (float height);

// Chirpel's controls: rubbery buttons, lamp toggles, dark screen-green boxes
// and grey knobs with a coloured value ring.
class GbLookAndFeel : public juce::LookAndFeel_V4
{
public:
    GbLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool highlighted,
                               bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float pos, float startAngle,
                           float endAngle, juce::Slider&) override;
};
} // namespace gameboy
