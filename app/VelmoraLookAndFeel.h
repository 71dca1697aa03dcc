#pragma once

#include "app/SkinManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{
// The program's default look and feel: JUCE's standard widgets in the
// current skin's colours, following skin changes at once. Combo boxes, popup
// menus and tooltips stay dark in every skin, light ones included.
class VelmoraLookAndFeel : public juce::LookAndFeel_V4,
                           private SkinManager::Listener
{
public:
    explicit VelmoraLookAndFeel (SkinManager& skins);
    ~VelmoraLookAndFeel() override;

    void applySkinColours (const Skin& skin);

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    juce::Font getPopupMenuFont() override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // The dark fixed colours of combo boxes, popup menus and tooltips.
    static const juce::Colour darkFieldBackground;
    static const juce::Colour darkFieldText;

private:
    void skinChanged (const Skin& newSkin) override;
    const Skin& skin() const { return skinManager.getCurrentSkin(); }

    SkinManager& skinManager;
};
} // namespace velmora
