/*
 * Draws the stock JUCE controls (buttons, combo boxes, sliders, scrollbars, alerts, progress bars,
 * tooltips) in the colours of the current skin. Skin colours reach the screen by two paths: they
 * are copied into JUCE's colour table at construction and after a skin change, and the drawing
 * methods also read the skin directly while painting. Where a method asks a component through
 * findColour, a colour set on that component wins over the table. Combo boxes, menus and tooltips
 * keep one fixed dark pair of colours under any skin. Tooltips are measured first and drawn later,
 * and the two steps have to agree on font and padding.
 */
#include "ui/VelmoraLookAndFeel.h"

#include "ui/Theme.h"
#include "ui/FxLookAndFeel.h"

#include <cmath>

namespace velmora
{
// Field and text colour are used as a pair under light and dark skins alike, so a change to one
// has to be checked for contrast against the other.
const juce::Colour VelmoraLookAndFeel::darkFieldBackground { 0xff0b0d12 };
const juce::Colour VelmoraLookAndFeel::darkFieldText { 0xffeaf0f8 };

namespace
{
// Height of combo box, menu and tooltip text, and the upper limit for text buttons.
constexpr float kSmallTextHeight = 11.5f;
// Limits the width only while a tooltip is measured; drawing wraps to the window width that came
// out of the measurement.
constexpr float kTooltipWrapWidth = 320.0f;

// Measuring and drawing a tooltip both build their text here. A different font or justification in
// one of them could break the lines elsewhere and cut off the last one.
juce::AttributedString tooltipText (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centredLeft);
    s.append (text, juce::Font (kSmallTextHeight), colour);
    return s;
}

// Rounded corners never take more than about a third of a small control.
float controlCorner (const Skin& skin, int height)
{
    // The height less 1 is that of the outline rectangle, which is inset by half a pixel on each
    // side. A 21 px control gets at most 0.35 * 20 = 7 px, however round the skin asks for.
    return juce::jmin (skin.metrics.cornerRadius, 0.35f * (float) (height - 1));
}

// Only a fully transparent colour counts as unset; a partly transparent one is kept as it is.
juce::Colour orWhenTransparent (juce::Colour colour, juce::Colour fallback)
{
    return colour.isTransparent() ? fallback : colour;
}
} // namespace

VelmoraLookAndFeel::VelmoraLookAndFeel (SkinManager& skins)
    : skinManager (skins)
{
    // The manager holds a pointer to this object from here until the destructor, so it has to
    // outlive this object. The colours are applied at once as well, so the first paint doesn't
    // have to wait for a skin change.
    skinManager.addListener (this);
    applySkinColours (skinManager.getCurrentSkin());
}

VelmoraLookAndFeel::~VelmoraLookAndFeel()
{
    // Without this the manager would call skinChanged on a destroyed object at the next skin
    // change.
    skinManager.removeListener (this);
}

void VelmoraLookAndFeel::skinChanged (const Skin& newSkin)
{
    // Refreshes only the colour table. No repaint is requested here; the drawing methods pick up
    // the rest of the skin when they next run.
    applySkinColours (newSkin);
}

// Each colour id is set unconditionally, so a second call leaves nothing of the previous skin
// behind. An id added for one kind of skin only would keep its old value after switching to the
// other kind.
void VelmoraLookAndFeel::applySkinColours (const Skin& s)
{
    using namespace juce;
    const auto transparent = Colours::transparentBlack;

    setColour (ResizableWindow::backgroundColourId, s.bgDeep);
    setColour (DocumentWindow::textColourId, s.textPrimary);
    setColour (Label::textColourId, s.textPrimary);
    // Labels let whatever is behind them show through, so they need no colour for each kind of
    // panel.
    setColour (Label::backgroundColourId, transparent);

    setColour (TextButton::buttonColourId, s.bgElevated);
    setColour (TextButton::buttonOnColourId, s.accentPrimary);
    setColour (TextButton::textColourOffId, s.textPrimary);
    // The skin's own choice where it reads, else whichever reads better on
    // the accent (white on the light skin's blue falls short of 4.5:1).
    const auto preferredOnText = s.dark ? s.bgDeep : Colours::white;
    // The fallback always reaches 4.5. With black and white both among the candidates, the worst
    // possible accent has the same ratio to each, the square root of 21, about 4.58. Taking either
    // of them out of the list loses that guarantee.
    setColour (TextButton::textColourOnId, contrastRatio (preferredOnText, s.accentPrimary) >= 4.5
                                               ? preferredOnText
                                               : mostReadableOn (s.accentPrimary, { s.bgDeep, s.textPrimary, Colours::white,
                                                                                    Colours::black }));
    setColour (ToggleButton::textColourId, s.textPrimary);
    setColour (ToggleButton::tickColourId, s.accentPrimary);
    setColour (ToggleButton::tickDisabledColourId, s.textMuted);

    // The outline and arrow are fixed too, because they are seen against the fixed dark field;
    // only the focus outline follows the skin.
    setColour (ComboBox::backgroundColourId, darkFieldBackground);
    setColour (ComboBox::textColourId, darkFieldText);
    setColour (ComboBox::outlineColourId, Colour (0xff2c3242));
    setColour (ComboBox::arrowColourId, Colour (0xff9aa5ba));
    setColour (ComboBox::focusedOutlineColourId, s.accentPrimary);

    setColour (PopupMenu::backgroundColourId, darkFieldBackground);
    setColour (PopupMenu::textColourId, darkFieldText);
    setColour (PopupMenu::headerTextColourId, s.accentPrimary);
    // The accent is laid thinly over the dark menu background, so the highlighted row stays dark
    // enough for the white text set below.
    setColour (PopupMenu::highlightedBackgroundColourId, s.accentPrimary.withAlpha (0.28f));
    setColour (PopupMenu::highlightedTextColourId, Colours::white);

    setColour (TooltipWindow::backgroundColourId, darkFieldBackground);
    setColour (TooltipWindow::textColourId, darkFieldText);
    setColour (TooltipWindow::outlineColourId, s.accentPrimary.withAlpha (0.6f));

    setColour (TextEditor::backgroundColourId, s.bgDeep);
    setColour (TextEditor::textColourId, s.textPrimary);
    setColour (TextEditor::outlineColourId, s.borderSubtle);
    setColour (TextEditor::focusedOutlineColourId, s.accentPrimary);

    setColour (Slider::thumbColourId, s.accentPrimary);
    setColour (Slider::trackColourId, s.accentPrimary);
    // JUCE's own default here is a near-black fill that hides a knob's value
    // arc on dark skins.
    setColour (Slider::rotarySliderFillColourId, s.accentPrimary);
    setColour (Slider::backgroundColourId, s.bgDeep);
    setColour (Slider::textBoxTextColourId, s.textPrimary);
    setColour (Slider::textBoxOutlineColourId, transparent);

    setColour (ListBox::backgroundColourId, s.bgBase);
    setColour (ListBox::textColourId, s.textPrimary);
    setColour (ListBox::outlineColourId, s.borderSubtle);

    setColour (TabbedComponent::backgroundColourId, s.bgBase);
    setColour (TabbedComponent::outlineColourId, s.borderSubtle);
    setColour (TabbedButtonBar::tabOutlineColourId, s.borderSubtle);
    setColour (TabbedButtonBar::frontOutlineColourId, s.accentPrimary);

    // Dialogs and alert boxes sit on the skin's surface; JUCE's own defaults
    // are a fixed grey (dialog windows) and a fixed slate (alerts) whatever
    // the skin, which the skin's text colours cannot be read on.
    setColour (AlertWindow::backgroundColourId, s.bgSurface);
    setColour (AlertWindow::textColourId, s.textPrimary);
    setColour (AlertWindow::outlineColourId, s.borderStrong);
    setColour (ProgressBar::backgroundColourId, s.bgDeep);
    setColour (ProgressBar::foregroundColourId, s.accentPrimary);
}

void VelmoraLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                        bool isMouseOver, bool isMouseDown)
{
    const auto& s = skin();
    g.setColour (s.bgDeep.withAlpha (0.5f));
    g.fillRect (x, y, width, height);

    // The thumb is inset by 2 px on each side across the bar and keeps JUCE's position and length
    // along it: a 12 px wide bar shows an 8 px thumb.
    const auto thumb = isScrollbarVertical
                           ? juce::Rectangle<int> (x + 2, thumbStartPosition, width - 4, thumbSize)
                           : juce::Rectangle<int> (thumbStartPosition, y + 2, thumbSize, height - 4);
    // Pressed is tested before hovered, since both are usually true during a drag.
    g.setColour (isMouseDown ? s.accentPrimary : isMouseOver ? s.borderStrong : s.borderSubtle);
    g.fillRoundedRectangle (thumb.toFloat(), 3.0f);
}

void VelmoraLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                               const juce::Colour& backgroundColour,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto& s = skin();
    const auto corner = controlCorner (s, button.getHeight());
    // The half pixel inset centres the 1 px outline on whole pixels, so it stays sharp and isn't
    // clipped at the component's edge.
    const auto bounds = button.getLocalBounds().toFloat().reduced (0.5f);

    // JUCE has already chosen between the on and off colour for a text button, so only the pressed
    // and hover brightening is added here. Toggle state is read again further down just for the
    // outline.
    auto fill = backgroundColour;
    if (shouldDrawButtonAsDown)
        fill = fill.brighter (0.18f);
    else if (shouldDrawButtonAsHighlighted)
        fill = fill.brighter (0.08f);

    g.setColour (fill);
    g.fillRoundedRectangle (bounds, corner);
    g.setColour (button.getToggleState() ? s.accentPrimary.brighter (0.2f) : s.borderSubtle);
    g.drawRoundedRectangle (bounds, corner, 1.0f);
}

juce::Font VelmoraLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // Buttons below about 18.5 px scale their text, and taller ones stop at the limit: 16 px gives
    // 9.9, 20 px would give 12.4 and gets 11.5.
    return juce::Font (juce::jmin (0.62f * (float) buttonHeight, kSmallTextHeight));
}

void VelmoraLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int,
                                       int, juce::ComboBox& box)
{
    const auto& s = skin();
    const auto corner = controlCorner (s, height);
    const auto bounds = juce::Rectangle<int> (0, 0, width, height).toFloat().reduced (0.5f);
    // Children are included because the label covers most of the box; without them the hover look
    // would vanish as soon as the mouse moved onto the text.
    const auto mouseOver = box.isMouseOver (true);

    auto fill = box.findColour (juce::ComboBox::backgroundColourId);
    if (isButtonDown)
        fill = fill.brighter (0.1f);
    else if (mouseOver)
        fill = fill.brighter (0.05f);
    g.setColour (fill);
    g.fillRoundedRectangle (bounds, corner);

    auto outline = box.findColour (juce::ComboBox::outlineColourId);
    // An open or focused box shows the accent even under the mouse, so hovering can't hide where
    // the keyboard focus is.
    if (box.hasKeyboardFocus (true) || isButtonDown)
        outline = s.accentPrimary;
    else if (mouseOver)
        outline = outline.brighter (0.25f);
    g.setColour (outline);
    g.drawRoundedRectangle (bounds, corner, 1.0f);

    // The arrow is placed from the right edge, between 14.7 and 8.3 px in, inside the strip that
    // positionComboBoxText keeps free of text.
    const auto w = (float) width, midY = (float) height * 0.5f;
    juce::Path chevron;
    chevron.startNewSubPath (w - 14.7f, midY - 1.5f);
    chevron.lineTo (w - 11.5f, midY + 2.1f);
    chevron.lineTo (w - 8.3f, midY - 1.5f);
    g.setColour (mouseOver ? s.textPrimary : box.findColour (juce::ComboBox::arrowColourId));
    g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
}

juce::Font VelmoraLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (kSmallTextHeight);
}

void VelmoraLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label ends 17 px before the right edge. In a 100 px box it covers 5 to 83 and the arrow
    // 85.3 to 91.7, so the two have to be moved together. The lower limit of 8 keeps the size
    // positive in a tiny box.
    label.setBounds (5, 1, juce::jmax (box.getWidth() - 22, 8), juce::jmax (box.getHeight() - 2, 8));
    label.setFont (getComboBoxFont (box));
}

juce::Font VelmoraLookAndFeel::getPopupMenuFont()
{
    return juce::Font (kSmallTextHeight);
}

void VelmoraLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float, float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto& s = skin();
    // A slider can bring its own colour, such as a track's; a transparent one means the skin's
    // accent.
    const auto fill = orWhenTransparent (slider.findColour (juce::Slider::trackColourId), s.accentPrimary);
    // Only the plain vertical style is drawn as a fader. The other linear styles, horizontal ones
    // and bars included, go to the flat drawing shared with the effect editors.
    if (style != juce::Slider::LinearVertical)
    {
        fx::ui::FxLookAndFeel::drawFlatLinearSlider (g, x, y, width, height, sliderPos, slider, fill);
        return;
    }

    // A fader: a thin track, the level below the cap, and the cap itself.
    const auto centreX = (float) x + (float) width * 0.5f;
    const juce::Rectangle<float> track (centreX - 2.0f, (float) y, 4.0f, (float) height);
    g.setColour (s.bgDeep);
    g.fillRoundedRectangle (track, 2.0f);
    g.setColour (s.borderSubtle);
    g.drawRoundedRectangle (track, 2.0f, 0.8f);

    // Y grows downwards, so the level runs from the position to the track's bottom. With a track
    // from 10 to 110, a position of 35 fills 75 px. The limit keeps the filled part inside the
    // track if the position lies beyond an end.
    const auto position = juce::jlimit (track.getY(), track.getBottom(), sliderPos);
    g.setColour (fill.withAlpha (0.75f));
    g.fillRoundedRectangle (track.withTop (position), 2.0f);

    // The cap keeps 1 px free on each side of a narrow slider and stops growing at 26 px: a width
    // of 20 gives 18. It is centred on the unlimited position, so at the end of the track half of
    // its 14 px reaches past it.
    const auto capWidth = juce::jmin ((float) width - 2.0f, 26.0f);
    const juce::Rectangle<float> cap (centreX - capWidth * 0.5f, sliderPos - 7.0f, capWidth, 14.0f);
    g.setGradientFill (juce::ColourGradient (s.bgHover, cap.getX(), cap.getY(), s.bgSurface, cap.getX(),
                                             cap.getBottom(), false));
    g.fillRoundedRectangle (cap, 3.0f);
    g.setColour (s.borderStrong);
    g.drawRoundedRectangle (cap, 3.0f, 1.0f);
    g.setColour (fill);
    // This line lies exactly at the slider position and is the mark to read the value from.
    g.drawLine (cap.getX() + 3.0f, cap.getCentreY(), cap.getRight() - 3.0f, cap.getCentreY(), 1.5f);
}

void VelmoraLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                           juce::Slider& slider)
{
    const auto size = (float) juce::jmin (width, height);
    // Below 14 px there is no room for arc, knob and pointer, so nothing is drawn. The check also
    // keeps the radius at 4 or more for the arithmetic below.
    if (size - 6.0f < 8.0f)
        return;

    const auto& s = skin();
    // The 6 px leave room for the stroke, which is centred on the radius: a 46 px slider has
    // radius 20, and its 3.2 px value arc reaches 21.6 of the available 23.
    const auto radius = (size - 6.0f) * 0.5f;
    const juce::Point<float> centre ((float) x + (float) width * 0.5f, (float) y + (float) height * 0.5f);
    const juce::PathStrokeType arcStroke (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (s.borderSubtle);
    g.strokePath (track, arcStroke);

    // JUCE measures these angles clockwise from twelve o'clock. From -2.4 to 2.4, a proportion of
    // 0.75 gives 1.2. The arc always begins at the start angle, so a control with its zero in the
    // middle also fills from the left end.
    const auto valueAngle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    juce::Path value;
    value.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, rotaryStartAngle, valueAngle, true);
    g.setColour (orWhenTransparent (slider.findColour (juce::Slider::rotarySliderFillColourId), s.accentPrimary));
    // Slightly wider than the track's stroke, so no rim of the track shows beside the value.
    g.strokePath (value, juce::PathStrokeType (3.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto knob = 0.72f * radius;
    g.setGradientFill (juce::ColourGradient (s.bgHover, centre.x - knob * 0.5f, centre.y - knob * 0.5f, s.bgDeep,
                                             centre.x + 0.6f * knob, centre.y + 0.6f * knob, false));
    g.fillEllipse (centre.x - knob, centre.y - knob, 2.0f * knob, 2.0f * knob);
    g.setColour (s.borderStrong.withAlpha (0.6f));
    g.drawEllipse (centre.x - knob, centre.y - knob, 2.0f * knob, 2.0f * knob, 1.0f);

    // The pointer runs inwards from just inside the knob's edge.
    const auto length = 0.55f * knob;
    juce::Path pointer;
    // The pointer is built upright around the origin, then rotated and only then moved to the
    // centre; in the other order it would swing around the component's corner. With a knob radius
    // of 14.4 it runs from 12.4 to about 4.5 px from the centre.
    pointer.addRoundedRectangle (-1.3f, -(knob - 2.0f), 2.6f, length, 1.2f);
    g.setColour (s.textPrimary);
    g.fillPath (pointer, juce::AffineTransform::rotation (valueAngle).translated (centre));
}

// Reads the default look and feel, so it follows the skin only while a VelmoraLookAndFeel is
// installed as the default. The result is a copy: ask again after a skin change.
juce::Colour dialogBackgroundColour()
{
    return juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::AlertWindow::backgroundColourId);
}

// Shows the window modally without blocking the caller. Ownership passes from the pointer to JUCE,
// which deletes the window when it is dismissed, so the returned pointer is for use only while the
// window is open and must not be deleted. The window must not be null.
juce::DialogWindow* launchDialogWindow (std::unique_ptr<juce::DialogWindow> window)
{
    auto* shown = window.release();
    shown->enterModalState (true, nullptr, true);
    return shown;
}

// The icon ends at 64 px, which leaves 17 px before the text, and its top is level with the first
// text line.
juce::Rectangle<float> VelmoraLookAndFeel::alertIconArea()
{
    // The alert's text starts 81 px in and 30 px down.
    return { 24.0f, 30.0f, 40.0f, 40.0f };
}

void VelmoraLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int width,
                                                     int height, int titleSpaceX, int titleSpaceW, const juce::Image*,
                                                     bool drawTitleTextOnLeft)
{
    // JUCE's own bar is a fixed slate under the skin's text colour.
    const auto& s = skin();
    g.setColour (s.bgElevated);
    g.fillAll();
    g.setColour (s.borderSubtle);
    g.fillRect (0, height - 1, width, 1);

    // The window's own text colour is used only if it reads at least as well on the bar as the
    // skin's; on a tie the first candidate stays.
    g.setColour (mostReadableOn (s.bgElevated, { window.findColour (juce::DocumentWindow::textColourId), s.textPrimary }));
    g.setFont (juce::Font ((float) height * 0.6f, juce::Font::bold));
    g.drawText (window.getName(), titleSpaceX, 0, titleSpaceW, height,
                drawTitleTextOnLeft ? juce::Justification::centredLeft : juce::Justification::centred, true);
}

void VelmoraLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                       juce::TextLayout& textLayout)
{
    const auto& s = skin();
    constexpr float corner = 4.0f;
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    // Drawn before the background on purpose: half of the 2 px stroke falls outside the component,
    // and the fill, inset by 1 px, leaves a 1 px rim of the inner half.
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), corner, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);
    const auto background = alert.findColour (juce::AlertWindow::backgroundColourId);
    g.setColour (background);
    g.fillRoundedRectangle (bounds.toFloat(), corner);

    // JUCE keeps 80 px left of the text for the icon whenever there is one.
    int iconSpaceUsed = 0;
    const auto type = alert.getAlertType();
    if (type != juce::MessageBoxIconType::NoIcon)
    {
        const auto area = alertIconArea();
        // Warnings get a triangle in the warning colour; the other icon types share a circle in
        // the accent and differ only in their character.
        const auto warning = type == juce::MessageBoxIconType::WarningIcon;
        const auto colour = warning ? s.accentWarning : s.accentPrimary;
        juce::Path shape;
        if (warning)
            shape.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(),
                               area.getBottom());
        else
            shape.addEllipse (area);
        g.setColour (colour);
        g.fillPath (warning ? shape.createPathWithRoundedCorners (3.0f) : shape);

        const auto glyph = warning ? "!" : type == juce::MessageBoxIconType::InfoIcon ? "i" : "?";
        // The alert's background comes first among the candidates, so where it reads best the
        // character looks cut out of the shape.
        g.setColour (mostReadableOn (colour, { background, juce::Colours::white, juce::Colours::black }));
        g.setFont (juce::Font (area.getHeight() * 0.6f, juce::Font::bold));
        // A triangle has its room low down, so 8 px are trimmed from the top of the 40 px area,
        // which moves the centre of the character from 50 down to 54.
        g.drawText (glyph, area.withTrimmedTop (warning ? area.getHeight() * 0.2f : 0.0f), juce::Justification::centred,
                    false);
        iconSpaceUsed = 80;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // The layout arrives already wrapped by JUCE, so this rectangle mainly places it: the left
    // edge is at 81 with an icon and at 1 without. The height leaves out the row of buttons at the
    // bottom.
    const juce::Rectangle<int> textBounds (bounds.getX() + iconSpaceUsed, 30, bounds.getWidth(),
                                           bounds.getHeight() - getAlertWindowButtonHeight() - 20);
    textLayout.draw (g, textBounds.toFloat());
}

void VelmoraLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                          double progress, const juce::String& textToShow)
{
    const auto& s = skin();
    const auto background = bar.findColour (juce::ProgressBar::backgroundColourId);
    const auto foreground = bar.findColour (juce::ProgressBar::foregroundColourId);
    const auto bounds = juce::Rectangle<int> (0, 0, width, height).toFloat().reduced (0.5f);
    const auto corner = bounds.getHeight() * 0.5f;

    g.setColour (background);
    g.fillRoundedRectangle (bounds, corner);
    g.setColour (s.borderSubtle);
    g.drawRoundedRectangle (bounds, corner, 1.0f);

    // An unknown amount (progress outside 0..1) shows as an empty bar.
    const auto known = progress >= 0.0 && progress <= 1.0;
    const auto filled = bounds.withWidth (known ? bounds.getWidth() * (float) progress : 0.0f);
    if (filled.getWidth() > 0.0f)
    {
        g.setColour (foreground);
        // A short fill gets a smaller radius, so its corners never add up to more than its width:
        // 4 px of fill are rounded by 2.
        g.fillRoundedRectangle (filled, juce::jmin (corner, filled.getWidth() * 0.5f));
    }

    if (textToShow.isEmpty())
        return;
    // The text crosses both parts: each part gets its own readable colour.
    g.setFont ((float) height * 0.6f);
    // A whole pixel boundary used by both passes, so the clip regions meet without gap or overlap.
    // A 201 px bar at 0.25 is filled from 0.5 to 50.5 and splits at 51.
    const auto split = (int) std::ceil (filled.getRight());
    {
        // Both passes lay out the same text over the full width and differ only in clip and
        // colour, so a letter on the boundary changes colour midway. The clip has to be restored
        // in between, or the second region would be cut down to nothing by the first.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (split, 0, width - split, height);
        g.setColour (mostReadableOn (background, { s.textPrimary, juce::Colours::white, juce::Colours::black }));
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
    if (split > 0)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (0, 0, split, height);
        g.setColour (mostReadableOn (foreground, { s.bgDeep, s.textPrimary, juce::Colours::white, juce::Colours::black }));
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

juce::Rectangle<int> VelmoraLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                           juce::Rectangle<int> parentArea)
{
    juce::TextLayout layout;
    // The layout shrinks to the lines it really made, so a short tip gets a narrow window and only
    // a long one reaches the wrap width.
    layout.createLayout (tooltipText (tipText, darkFieldText), kTooltipWrapWidth);
    const auto textWidth = (int) std::ceil (layout.getWidth());
    const auto textHeight = (int) std::ceil (layout.getHeight());
    // The padding is 2 px more than drawTooltip takes off again. Text measuring 100.3 by 13.2
    // gives a 117 by 24 window and is drawn with 103 px to wrap in, so rounding can't push a word
    // onto another line.
    const auto w = textWidth + 16, h = textHeight + 10;

    // The tip opens towards the middle of the area, away from the nearer edge. With an area from 0
    // to 1000 and the mouse at 900, a 117 px tip starts at 773 and ends 10 px before the mouse; at
    // 200 it starts at 212.
    const auto left = screenPos.x > parentArea.getCentreX() ? screenPos.x - 10 - w : screenPos.x + 12;
    const auto top = screenPos.y > parentArea.getCentreY() ? screenPos.y - (textHeight + 20) : screenPos.y + 18;
    // A tip that still crosses an edge is moved back inside, and made smaller if the area itself
    // is too small for it.
    return juce::Rectangle<int> (left, top, w, h).constrainedWithin (parentArea);
}

void VelmoraLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto bounds = juce::Rectangle<int> (0, 0, width, height).toFloat().reduced (0.5f);
    g.setColour (darkFieldBackground.withAlpha (0.96f));
    g.fillRoundedRectangle (bounds, 4.5f);
    g.setColour (skin().accentPrimary.withAlpha (0.65f));
    g.drawRoundedRectangle (bounds, 4.5f, 1.0f);

    juce::TextLayout layout;
    // Must stay in step with the padding in getTooltipBounds. The lower limit keeps the wrap width
    // positive in a very narrow window.
    layout.createLayout (tooltipText (text, darkFieldText), (float) juce::jmax (width - 14, 10));
    layout.draw (g, juce::Rectangle<float> (7.0f, 4.0f, (float) (width - 14), (float) (height - 8)));
}
} // namespace velmora
