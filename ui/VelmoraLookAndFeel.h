#pragma once

#include "ui/SkinManager.h"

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

    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int width, int height, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& textToShow) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // The dark fixed colours of combo boxes, popup menus and tooltips.
    static const juce::Colour darkFieldBackground;
    static const juce::Colour darkFieldText;

    // Where an alert box draws its icon: inside the column that the alert
    // leaves free left of its text, so that it never overlaps the heading.
    static juce::Rectangle<float> alertIconArea();

private:
    void skinChanged (const Skin& newSkin) override;
    const Skin& skin() const { return skinManager.getCurrentSkin(); }

    SkinManager& skinManager;
};
// The background of the program's dialog windows: the current skin's
// surface, through the default look and feel (the one alert boxes use).
juce::Colour dialogBackgroundColour();

// Shows a dialog window made by LaunchOptions::create as launchAsync does:
// modal, deleted when dismissed. Returns the window.
juce::DialogWindow* launchDialogWindow (std::unique_ptr<juce::DialogWindow> window);
} // namespace velmora
