/*
 * Builds an effect's editor window from its parameter list: switches become toggles, choices
 * become combo boxes and the rest become knobs, each tied to its parameter by an attachment that
 * records undo steps. The free functions hold the size, text and preset arithmetic, so they work
 * without a window. The constructor creates the controls, derives the window size from their
 * counts and then sets it, which runs the layout. A 30 Hz timer repaints the display panel, which
 * reads the processor's levels as it paints. The A and B buttons swap whole parameter states,
 * while the preset bar reaches the processor only through callbacks.
 */
#include "views/mixer/NativeFxEditor.h"

#include "ui/BrandArt.h"
#include "effects/FactoryPresets.h"
#include "effects/NativeFxProcessor.h"
#include "views/mixer/FxDisplays.h"
#include "ui/FxLookAndFeel.h"

#include <cmath>
#include <numbers>

namespace velmora::fx
{
namespace
{
namespace colours = ui::fxColours;

// computeNativeFxEditorSize() adds a fixed 380, which is header, display and footer (60 + 270 + 26
// = 356) plus 24 of spacing. A change to one of these three heights has to be carried over there.
constexpr int kHeaderHeight = 60;
constexpr int kFooterHeight = 26;
constexpr int kDisplayHeight = 270;
constexpr int kKnobHeight = 106;
// Holds a 14 px caption, a 1 px gap and a 24 px combo box, with 5 px to spare.
constexpr int kControlRow = 44;

// Gives null when the text does not parse as XML; the editor then paints a plain replacement.
std::unique_ptr<juce::Drawable> drawableFromSvg (const char* text)
{
    if (auto xml = juce::parseXML (juce::String (text)))
        return juce::Drawable::createFromSVG (*xml);
    return nullptr;
}

//==============================================================================
class FxKnob : public juce::Component
{
public:
    // Keeps a reference to the parameter, so the processor must outlive the knob. The slider shows
    // no text of its own; the knob draws the value and the name beneath it.
    FxKnob (juce::AudioProcessorValueTreeState& tree, juce::RangedAudioParameter& p)
        : parameter (p), upperName (p.getName (32).toUpperCase())
    {
        setComponentID (p.getParameterID());
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        // Angles run clockwise from twelve o'clock: 225 to 495 degrees, a 270 degree sweep from
        // lower left over the top to lower right, with a stop at both ends.
        slider.setRotaryParameters (1.25f * std::numbers::pi_v<float>, 2.75f * std::numbers::pi_v<float>, true);
        slider.setMouseDragSensitivity (180);
        slider.setPopupDisplayEnabled (false, false, nullptr);
        // The attachment gives the slider the parameter's range and current value and keeps the
        // two in step from here on.
        attachment = std::make_unique<juce::SliderParameterAttachment> (p, slider, tree.undoManager);
        // getDefaultValue() is normalised to 0..1, while the slider works in the parameter's own
        // units.
        slider.setDoubleClickReturnValue (true, p.convertFrom0to1 (p.getDefaultValue()));
        // The value text belongs to the knob and not to the slider, so a slider repaint alone
        // would leave it stale.
        slider.onValueChange = [this] { repaint(); };
        addAndMakeVisible (slider);
    }

    // The 32 px left free at the bottom are the strip paint() fills with 14 px of value and 18 px
    // of name; both places must use the same number.
    void resized() override { slider.setBounds (getLocalBounds().reduced (6, 0).withTrimmedBottom (32)); }

    void paint (juce::Graphics& g) override
    {
        auto strip = getLocalBounds().removeFromBottom (32);
        g.setColour (colours::textDim);
        g.setFont (juce::Font (11.0f));
        g.drawText (formatParameterValue (parameter, (float) slider.getValue()), strip.removeFromTop (14),
                    juce::Justification::centred, true);
        g.setColour (colours::text);
        g.setFont (juce::Font (11.5f, juce::Font::bold));
        g.drawText (upperName, strip, juce::Justification::centred, true);
    }

    juce::RangedAudioParameter& parameter;
    juce::Slider slider;
    // Declared after the slider so that it is destroyed first and can still detach itself from it.
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
    const juce::String upperName;
};

//==============================================================================
class FxButton : public juce::TextButton
{
public:
    enum class Icon
    {
        Text = 0,
        LeftArrow = 1,
        RightArrow = 2,
        Undo = 3,
        Redo = 4
    };

    // A click never flips the lit state by itself. The editor sets it, which keeps exactly one of
    // A and B lit.
    FxButton (const juce::String& text, Icon i) : juce::TextButton (text), icon (i) { setClickingTogglesState (false); }

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override
    {
        const auto body = getLocalBounds().toFloat().reduced (1.0f);
        const auto toggled = getToggleState();
        if (toggled)
            g.setGradientFill (juce::ColourGradient (colours::accentDark, 0.0f, body.getY(), colours::accentDark.brighter (0.5f),
                                                     0.0f, body.getBottom(), false));
        else
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff23282e), 0.0f, body.getY(), colours::controlBackground,
                                                     0.0f, body.getBottom(), false));
        g.fillRoundedRectangle (body, 4.0f);
        g.setColour (highlighted || down ? colours::accent : colours::panel);
        g.drawRoundedRectangle (body, 4.0f, 1.0f);

        // A lit button wins over hovering: white when toggled, brighter text under the mouse, dim
        // otherwise.
        const auto content = toggled ? juce::Colours::white : highlighted ? colours::text : colours::textDim;
        const auto centre = body.getCentre();
        switch (icon)
        {
            case Icon::Text:
                g.setColour (content);
                g.setFont (juce::Font (13.0f, juce::Font::bold));
                g.drawText (getButtonText(), body, juce::Justification::centred, false);
                break;
            case Icon::LeftArrow:
            case Icon::RightArrow:
            {
                // The sign flips the triangle around the centre: with centre x 14 the left arrow
                // has its tip at 10.5 and its base at 17.5.
                const auto direction = icon == Icon::LeftArrow ? -1.0f : 1.0f;
                juce::Path arrow;
                arrow.addTriangle (centre.x + direction * 3.5f, centre.y, centre.x - direction * 3.5f, centre.y - 5.0f,
                                   centre.x - direction * 3.5f, centre.y + 5.0f);
                g.setColour (colours::accent);
                g.fillPath (arrow);
                break;
            }
            case Icon::Undo:
            case Icon::Redo:
            {
                const auto mirrored = icon == Icon::Redo;
                const juce::Point<float> c (centre.x, centre.y + 1.0f);
                juce::Path arc;
                // An arc over the top from the head's side; Path arcs measure
                // angles clockwise from twelve o'clock, so -2.03..0.97 is
                // -3.6..-0.6 radians from three o'clock.
                const auto from = -3.6f + std::numbers::pi_v<float> * 0.5f, to = -0.6f + std::numbers::pi_v<float> * 0.5f;
                // Mirroring negates both angles and swaps them, so -2.03..0.97 becomes -0.97..2.03
                // and the arc still runs from the smaller angle to the larger.
                if (mirrored)
                    arc.addCentredArc (c.x, c.y, 5.5f, 5.5f, 0.0f, -to, -from, true);
                else
                    arc.addCentredArc (c.x, c.y, 5.5f, 5.5f, 0.0f, from, to, true);
                g.setColour (content);
                g.strokePath (arc, juce::PathStrokeType (1.8f));
                // The head sits on the arc's end: 5.5 * sin (-2.03) is about -4.9, and the redo
                // arrow uses the same distance on the other side.
                const auto headX = c.x + (mirrored ? 4.95f : -4.95f);
                juce::Path head;
                head.addTriangle (headX - 3.5f, c.y + 0.5f, headX + 3.5f, c.y + 0.5f, headX, c.y + 5.0f);
                g.fillPath (head);
                break;
            }
        }
    }

    const Icon icon;
};

//==============================================================================
class PresetBar : public juce::Component
{
public:
    // The bar stores no preset of its own and asks its owner each time. All three callbacks must
    // be set before it is painted or clicked, as calling an empty std::function throws.
    PresetBar() { setComponentID ("PresetBar"); }

    std::function<juce::StringArray()> getPresetNames;
    std::function<int()> getCurrentIndex;
    std::function<void (int)> onPresetChosen;

    void step (int delta)
    {
        // With no presets the result is -1 and the step does nothing.
        const auto next = presetIndexAfterStep (getCurrentIndex(), delta, getPresetNames().size());
        if (next >= 0)
            onPresetChosen (next);
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        // The outer 28 px on each side step through the presets, a wider target than the arrows,
        // which are drawn from 7 to 14 px. Everything between opens the menu.
        if (e.x < 28)
            step (-1);
        else if (e.x > getWidth() - 28)
            step (1);
        else
            showMenu();
    }

    void paint (juce::Graphics& g) override
    {
        const auto bounds = getLocalBounds().toFloat();
        g.setColour (juce::Colour (0xff0b0d10));
        g.fillRoundedRectangle (bounds, 5.0f);
        g.setColour (juce::Colour (0xff2a3037));
        g.drawRoundedRectangle (bounds.reduced (0.5f), 5.0f, 1.0f);

        const auto middle = bounds.getCentreY(), w = bounds.getWidth();
        juce::Path arrows;
        arrows.addTriangle (7.0f, middle, 14.0f, middle - 5.0f, 14.0f, middle + 5.0f);
        arrows.addTriangle (w - 7.0f, middle, w - 14.0f, middle - 5.0f, w - 14.0f, middle + 5.0f);
        g.setColour (colours::accent);
        g.fillPath (arrows);

        const auto names = getPresetNames();
        const auto index = getCurrentIndex();
        // An index outside the list, also in an empty list, reads as "Custom".
        const auto name = juce::isPositiveAndBelow (index, names.size()) ? names[index] : juce::String ("Custom");
        g.setColour (colours::text);
        g.setFont (juce::Font (13.5f, juce::Font::bold));
        g.drawText (name.toUpperCase(), getLocalBounds().reduced (30, 0), juce::Justification::centred, true);
    }

private:
    void showMenu()
    {
        auto menu = buildPresetMenu (getPresetNames(), getCurrentIndex());
        // The menu returns at once and answers later, when the editor may already be closed; the
        // safe pointer is null by then.
        juce::Component::SafePointer<PresetBar> self (this);
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [self] (int id)
        {
            // An id of 0 means the menu was dismissed. The others are one above the preset index,
            // as buildPresetMenu() numbers them.
            if (self != nullptr && id > 0)
                self->onPresetChosen (id - 1);
        });
    }
};

//==============================================================================
class DisplayPanel : public juce::Component
{
public:
    // The display component and the choice of right-hand meter are settled here from the processor
    // and its effect id and stay the same for the panel's life.
    explicit DisplayPanel (NativeFxProcessor& p)
        : processor (p), display (ui::createFxDisplay (p)), showGainReduction (ui::showsGainReduction (p.effectId))
    {
        setComponentID ("DisplayPanel");
        addAndMakeVisible (*display);
    }

    void resized() override
    {
        // The 46 px at each side are an 8 px margin, a 30 px meter and an 8 px gap, matching the
        // meters drawn in paint(). Sizes stop at zero in a panel too small for them.
        display->setBounds (46, 22, juce::jmax (0, getWidth() - 92), juce::jmax (0, getHeight() - 44));
    }

    void paint (juce::Graphics& g) override
    {
        const auto bounds = getLocalBounds().toFloat();
        g.setColour (colours::panel);
        g.fillRoundedRectangle (bounds, 6.0f);
        const auto inner = bounds.reduced (2.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff101419), 0.0f, inner.getY(), juce::Colour (0xff0b0d10),
                                                 0.0f, inner.getBottom(), false));
        g.fillRoundedRectangle (inner, 5.0f);

        const auto meterWidth = juce::jmax (0, juce::jmin (30, getWidth() - 16));
        const auto meterHeight = juce::jmax (0, getHeight() - 28);
        // Relaxed loads are enough: each level is drawn on its own, nothing else depends on its
        // order, and the next repaint reads it afresh. Entries 0 and 1 feed the IN meter, 2 and 3
        // the OUT meter.
        const auto level = [this] (int i) { return processor.meters[i].load (std::memory_order_relaxed); };
        ui::FxLookAndFeel::drawLevelMeter (g, { 8, 14, meterWidth, meterHeight }, level (0), level (1), false, "IN");
        const juce::Rectangle<int> right (getWidth() - 8 - meterWidth, 14, meterWidth, meterHeight);
        // The sign is turned and 24 dB taken as full scale: a reading of -6 gives 0.25 and -24
        // gives 1.
        if (showGainReduction)
            ui::FxLookAndFeel::drawLevelMeter (g, right, -processor.gainReductionDb.load (std::memory_order_relaxed) / 24.0f,
                                               0.0f, true, "GR");
        else
            ui::FxLookAndFeel::drawLevelMeter (g, right, level (2), level (3), false, "OUT");
    }

    NativeFxProcessor& processor;
    const std::unique_ptr<juce::Component> display;
    const bool showGainReduction;
};

//==============================================================================
class NativeFxEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    // Controls are created in the order of the processor's parameters, and that order is also
    // their order on screen.
    explicit NativeFxEditor (NativeFxProcessor& p)
        : juce::AudioProcessorEditor (p), processor (p), logo (drawableFromSvg (logoSvg)),
          wordmark (drawableFromSvg (wordmarkSvg))
    {
        // The wordmark's white parts take the theme's text colour; the logo keeps its own colours.
        if (wordmark != nullptr)
            wordmark->replaceColour (juce::Colours::white, colours::text);
        lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff1b1f24));
        lookAndFeel.setColour (juce::PopupMenu::textColourId, colours::text);
        lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, colours::accentDark);
        lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
        lookAndFeel.setColour (juce::ComboBox::backgroundColourId, colours::controlBackground);
        lookAndFeel.setColour (juce::ComboBox::textColourId, colours::text);
        lookAndFeel.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff2c323a));
        lookAndFeel.setColour (juce::ComboBox::arrowColourId, colours::accent);

        displayPanel = std::make_unique<DisplayPanel> (processor);
        buttonA.setComponentID ("A");
        buttonB.setComponentID ("B");
        undoButton.setComponentID ("Undo");
        redoButton.setComponentID ("Redo");

        // Children inherit the look from the editor, so it is set once here and not on each
        // control.
        setLookAndFeel (&lookAndFeel);
        addAndMakeVisible (*displayPanel);

        auto& tree = processor.apvts;
        for (auto* base : processor.getParameters())
        {
            // Parameters that are not ranged cannot be attached to a control and are passed over.
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base);
            if (parameter == nullptr)
                continue;
            // Switches and choices are tested first because they are ranged parameters as well and
            // would otherwise end up as knobs.
            if (auto* boolean = dynamic_cast<juce::AudioParameterBool*> (parameter))
            {
                auto* toggle = toggles.add (new juce::ToggleButton (boolean->getName (32)));
                toggle->setComponentID (boolean->getParameterID());
                buttonAttachments.add (new juce::ButtonParameterAttachment (*boolean, *toggle, tree.undoManager));
                addAndMakeVisible (toggle);
            }
            else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
            {
                auto* box = combos.add (new juce::ComboBox (choice->getName (32)));
                box->setComponentID (choice->getParameterID());
                // Item ids start at 1, as a combo box uses 0 for no selection.
                box->addItemList (choice->choices, 1);
                comboAttachments.add (new juce::ComboBoxParameterAttachment (*choice, *box, tree.undoManager));
                auto* caption = comboCaptions.add (new juce::Label ({}, choice->getName (32).toUpperCase()));
                caption->setFont (juce::Font (10.0f, juce::Font::bold));
                caption->setColour (juce::Label::textColourId, colours::textDim);
                caption->setBorderSize ({});
                addAndMakeVisible (box);
                addAndMakeVisible (caption);
            }
            else
            {
                // Whatever is neither a switch nor a choice gets a knob, whole-number parameters
                // included.
                addAndMakeVisible (knobs.add (new FxKnob (tree, *parameter)));
            }
        }

        for (auto* button : { &buttonA, &buttonB, &undoButton, &redoButton })
            addAndMakeVisible (button);
        addAndMakeVisible (presetBar);
        presetBar.getPresetNames = [this]
        {
            juce::StringArray names;
            // The names are read anew at each call, so an index always refers to the list as it is
            // at that moment.
            for (const auto& preset : getFactoryPresetsFor (processor))
                names.add (preset.name);
            return names;
        };
        // A state without the property counts as preset 0.
        presetBar.getCurrentIndex = [this] { return (int) processor.apvts.state.getProperty ("presetIndex", 0); };
        presetBar.onPresetChosen = [this] (int index)
        {
            processor.applyFactoryPreset (index);
            repaint();
        };

        // Lights A to match currentSlot, which starts at 0.
        buttonA.setToggleState (true, juce::dontSendNotification);
        buttonA.onClick = [this] { selectAbSlot (0); };
        buttonB.onClick = [this] { selectAbSlot (1); };
        // A step may change "presetIndex" too, which only the preset bar shows.
        undoButton.onClick = [this]
        {
            processor.undoManager.undo();
            presetBar.repaint();
        };
        redoButton.onClick = [this]
        {
            processor.undoManager.redo();
            presetBar.repaint();
        };

        // Needs the final control counts, so it comes after the parameter loop.
        const auto size = computeNativeFxEditorSize (knobs.size(), toggles.size(), combos.size());
        // Must be stored before setSize(), which runs resized(); the layout there divides by the
        // column count.
        knobColumns = size.knobColumns;
        setResizable (false, false);
        setSize (size.width, size.height);
        startTimerHz (30);
    }

    ~NativeFxEditor() override
    {
        stopTimer();
        // The look is a member and goes before the component base does, so the editor has to let
        // go of it first.
        setLookAndFeel (nullptr);
    }

    // Each slot keeps a full copy of the parameter state. On the first press of B its slot is
    // empty and receives the current state, so nothing changes audibly; from then on A and B drift
    // apart as the user edits the one that is active.
    void selectAbSlot (int slot)
    {
        slot = juce::jlimit (0, 1, slot);
        // Pressing the active slot must not reload its older copy over the current edits, so it
        // only lights the button again.
        if (slot == currentSlot)
        {
            (slot == 0 ? buttonA : buttonB).setToggleState (true, juce::dontSendNotification);
            return;
        }
        // The state being left is saved before anything replaces it, or the edits made since the
        // last switch would be lost.
        abSlots[currentSlot] = processor.apvts.copyState();
        if (! abSlots[slot].isValid())
            abSlots[slot] = processor.apvts.copyState();
        // A ValueTree is a shared handle. Without the copy, later edits would write straight into
        // the stored slot.
        processor.apvts.replaceState (abSlots[slot].createCopy());
        // Called once the new state is in place, so the processor can follow a change that did not
        // come through single controls.
        processor.stateRestored();
        currentSlot = slot;
        buttonA.setToggleState (slot == 0, juce::dontSendNotification);
        buttonB.setToggleState (slot == 1, juce::dontSendNotification);
        repaint();
    }

    void resized() override
    {
        const auto w = getWidth();
        // The header is filled from the right edge inwards: undo, redo, B, A and then the preset
        // bar.
        auto header = juce::Rectangle<int> (0, 0, w, kHeaderHeight).reduced (12, 14);
        undoButton.setBounds (header.removeFromRight (28));
        header.removeFromRight (4);
        redoButton.setBounds (header.removeFromRight (28));
        header.removeFromRight (8);
        buttonB.setBounds (header.removeFromRight (28));
        header.removeFromRight (2);
        buttonA.setBounds (header.removeFromRight (28));
        header.removeFromRight (10);
        // Leaves 270 px at the left for logo and titles. At the smallest width of 640 the buttons
        // and gaps leave 480, so the bar gets 210; from 690 on it has its full 260.
        presetBar.setBounds (header.removeFromRight (juce::jmax (0, juce::jmin (260, header.getWidth() - 270))));

        const juce::Rectangle<int> displayArea (0, kHeaderHeight, w, kDisplayHeight);
        displayPanel->setBounds (displayArea.reduced (12, 10));

        // Four knobs in a 640 px window get columns of 616 / 4 = 154 px, with each knob 8 px
        // narrower than its column.
        const auto columnWidth = (w - 24) / knobColumns;
        for (int i = 0; i < knobs.size(); ++i)
            knobs[i]->setBounds (columnWidth * (i % knobColumns) + 16,
                                 displayArea.getBottom() + 4 + (i / knobColumns) * kKnobHeight, columnWidth - 8, kKnobHeight);

        // Rounds up, so a last row that is only partly filled counts: nine knobs in five columns
        // take two rows. Without knobs it is zero and the other controls move up.
        const auto knobRows = (knobs.size() + knobColumns - 1) / knobColumns;
        const auto limit = w - 20;
        auto x = 20, y = displayArea.getBottom() + 10 + knobRows * kKnobHeight;
        for (int i = 0; i < combos.size(); ++i)
        {
            // At 640 px the limit is 620: boxes start at 20, 178 and 336, while a fourth at 494
            // would end at 644 and wraps.
            if (x + 150 > limit)
            {
                x = 20;
                y += kControlRow;
            }
            comboCaptions[i]->setBounds (x, y, 150, 14);
            combos[i]->setBounds (x, y + 15, 144, 24);
            x += 158;
        }
        // Toggles go on where the combo boxes stopped, in the same row if there is room. After two
        // boxes x is 336, so one toggle fits at 640 px and the next one wraps.
        for (auto* toggle : toggles)
        {
            if (x + 196 > limit)
            {
                x = 20;
                y += kControlRow;
            }
            toggle->setBounds (x, y + 8, 192, 24);
            x += 200;
        }
    }

    void paint (juce::Graphics& g) override
    {
        const auto w = (float) getWidth(), h = (float) getHeight();
        g.setGradientFill (juce::ColourGradient (colours::backgroundTop, 0.0f, 0.0f, colours::backgroundBottom, 0.0f, h, false));
        g.fillAll();
        g.setColour (juce::Colour (0x06ffffff));
        // Draws a faint light line on every third pixel row as a texture over the background.
        for (int row = 0; row < getHeight(); row += 3)
            g.drawHorizontalLine (row, 0.0f, w);

        const auto headerHeight = juce::jmin (kHeaderHeight, getHeight());
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff30353c), 0.0f, 0.0f, juce::Colour (0xff1c2025), 0.0f,
                                                 (float) headerHeight, false));
        g.fillRect (0, 0, getWidth(), headerHeight);
        g.setColour (juce::Colour (0xff08090b));
        g.drawHorizontalLine (kHeaderHeight - 1, 0.0f, w);

        if (logo != nullptr)
            logo->drawWithin (g, { 16.0f, 10.0f, 40.0f, 40.0f }, juce::RectanglePlacement::centred, 1.0f);
        else
            drawFallbackLogo (g);

        if (wordmark != nullptr)
            wordmark->drawWithin (g, { 65.0f, 11.0f, 130.0f, 18.0f },
                                  juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);
        else
        {
            g.setColour (colours::text);
            g.setFont (juce::Font (24.0f, juce::Font::bold));
            g.drawText ("VELMORA", juce::Rectangle<int> (64, 9, 200, 28), juce::Justification::centredLeft, true);
        }

        g.setColour (colours::textDim);
        g.setFont (juce::Font (13.0f));
        // Drops the common name prefix, since the wordmark above already shows it.
        g.drawText (processor.getName().replace ("Velmora ", "").toUpperCase(), juce::Rectangle<int> (65, 33, 220, 18),
                    juce::Justification::centredLeft, true);

        const auto footerHeight = juce::jmin (kFooterHeight, getHeight());
        const juce::Rectangle<int> footer (0, getHeight() - footerHeight, getWidth(), footerHeight);
        g.setColour (juce::Colour (0xff15181c));
        g.fillRect (footer);
        g.setColour (colours::textDim);
        g.setFont (juce::Font (11.5f));
        g.drawText ("VELMORA TRACKER  //  " + ui::getFxCategoryLabel (processor.effectId), footer,
                    juce::Justification::centred, false);
    }

    // A snapshot read from the live controls, so it reports what the window really holds and not
    // what the parameters suggest.
    NativeFxEditorContents describe() const
    {
        NativeFxEditorContents contents;
        contents.width = getWidth();
        contents.height = getHeight();
        contents.knobColumns = knobColumns;
        for (auto* knob : knobs)
            contents.knobs.add (knob->parameter.getName (32));
        for (auto* toggle : toggles)
            contents.toggles.add (toggle->getButtonText());
        for (auto* box : combos)
            contents.combos.add (box->getName());
        contents.display = ui::getFxDisplayKind (*displayPanel->display);
        contents.spectrum = ui::fxDisplayShowsSpectrum (*displayPanel->display);
        contents.gainReductionMeter = displayPanel->showGainReduction;
        contents.category = ui::getFxCategoryLabel (processor.effectId);
        contents.presets = presetBar.getPresetNames();
        return contents;
    }

private:
    // Only the panel moves by itself; knobs and buttons repaint when their values change.
    void timerCallback() override { displayPanel->repaint(); }

    static void drawFallbackLogo (juce::Graphics& g)
    {
        juce::Path top, left, right;
        top.addTriangle (36.0f, 10.0f, 18.0f, 28.0f, 54.0f, 28.0f);
        left.addTriangle (18.0f, 29.6f, 36.0f, 29.6f, 27.0f, 48.0f);
        right.addTriangle (36.4f, 29.6f, 54.0f, 29.6f, 46.0f, 48.0f);
        g.setColour (juce::Colour (0xff4b5058));
        g.fillPath (top);
        g.setColour (juce::Colour (0xff343940));
        g.fillPath (left);
        g.setColour (colours::accent);
        g.fillPath (right);
    }

    NativeFxProcessor& processor;
    std::unique_ptr<juce::Drawable> logo;
    std::unique_ptr<juce::Drawable> wordmark;
    // Declared before the controls, so it is destroyed after them.
    ui::FxLookAndFeel lookAndFeel;
    std::unique_ptr<DisplayPanel> displayPanel;
    FxButton buttonA { "A", FxButton::Icon::Text };
    FxButton buttonB { "B", FxButton::Icon::Text };
    FxButton undoButton { {}, FxButton::Icon::Undo };
    FxButton redoButton { {}, FxButton::Icon::Redo };
    PresetBar presetBar;
    juce::OwnedArray<FxKnob> knobs;
    juce::OwnedArray<juce::ToggleButton> toggles;
    juce::OwnedArray<juce::ComboBox> combos;
    juce::OwnedArray<juce::Label> comboCaptions;
    // Both attachment arrays follow the controls they listen to and are therefore destroyed before
    // them.
    juce::OwnedArray<juce::ButtonParameterAttachment> buttonAttachments;
    juce::OwnedArray<juce::ComboBoxParameterAttachment> comboAttachments;
    // Both start invalid, which selectAbSlot() takes as not yet filled.
    juce::ValueTree abSlots[2];
    int currentSlot = 0;
    int knobColumns = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NativeFxEditor)
};
} // namespace

// The editor is made with a plain new, so the caller owns it. It keeps a reference to the
// processor, which has to live longer.
juce::AudioProcessorEditor* createNativeFxEditor (NativeFxProcessor& processor)
{
    return new NativeFxEditor (processor);
}

// Works from counts alone and must agree with the row breaks in resized(). Six knobs, two toggles
// and one combo box give three columns, a width of 640 and a height of 44 + 2 * 106 + 380 = 636.
NativeFxEditorSize computeNativeFxEditorSize (int knobs, int toggles, int combos)
{
    NativeFxEditorSize size;
    // Up to four knobs share one row and more are split over two, the upper taking the odd one:
    // five give three columns. The floor of 1 keeps the divisions valid without knobs.
    size.knobColumns = juce::jmax (1, knobs <= 4 ? knobs : (knobs + 1) / 2);
    // The 640 px floor holds up to five columns (560); six need 6 * 104 + 40 = 664.
    size.width = juce::jmax (640, size.knobColumns * 104 + 40);
    const auto knobRows = (knobs + size.knobColumns - 1) / size.knobColumns;

    auto otherRows = 0;
    const auto others = toggles + combos;
    if (others > 0)
    {
        // The factors are the horizontal steps of resized(). Two toggles and one combo box need
        // 400 + 158 + 40 = 598 and fit one row at 640.
        if (toggles * 200 + combos * 158 + 40 <= size.width)
            otherRows = 1;
        else
        {
            // Past one row, combo boxes are counted at a toggle's 200 px too. Three toggles and
            // one box at 640 px make four controls at three per row, so two rows.
            const auto perRow = juce::jmax (1, (size.width > 640 ? size.knobColumns * 104 : 600) / 200);
            otherRows = (others + perRow - 1) / perRow;
        }
    }
    size.height = otherRows * kControlRow + knobRows * kKnobHeight + 380;
    return size;
}

juce::String formatParameterValue (const juce::RangedAudioParameter& parameter, float value)
{
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
    {
        if (choice->choices.isEmpty())
            return {};
        // A choice's value is its index, rounded and held inside the list so that a stray value
        // still gives a name.
        return choice->choices[juce::jlimit (0, choice->choices.size() - 1, juce::roundToInt (value))];
    }

    const auto label = parameter.getLabel();
    // Precision goes by size without sign, so -12.5 is written with one decimal just as 12.5 is.
    const auto magnitude = std::abs (value);
    // 1500 with the label Hz reads "1.50 kHz". The label is trimmed only for this test, as it may
    // carry its own leading space; below it is appended unchanged.
    if (magnitude >= 1000.0f && label.trim() == "Hz")
        return juce::String (value / 1000.0f, 2) + " kHz";
    // Larger values get fewer decimals: 440 has none, 12.5 has one and 0.7 becomes "0.70". Values
    // from 1000 up in other units land here as well.
    if (magnitude >= 100.0f)
        return juce::String (juce::roundToInt (value)) + label;
    if (magnitude >= 10.0f)
        return juce::String (value, 1) + label;
    return juce::String (value, 2) + label;
}

juce::PopupMenu buildPresetMenu (const juce::StringArray& names, int current)
{
    juce::PopupMenu menu;
    for (int i = 0; i < names.size(); ++i)
        menu.addItem (i + 1, names[i], true, i == current);
    return menu;
}

int presetIndexAfterStep (int current, int delta, int count)
{
    if (count <= 0)
        return -1;
    // From a custom state there is no neighbour to go to, so a step back enters at the last preset
    // and a step forward at the first.
    if (! juce::isPositiveAndBelow (current, count))
    {
        if (delta < 0)
            return count - 1;
        if (delta > 0)
            return 0;
    }
    // The second modulo handles negative steps, because % keeps the sign in C++: from 0 back by
    // one among five, -1 % 5 is -1, then (-1 + 5) % 5 is 4.
    return ((current + delta) % count + count) % count;
}

// The editor class is local to this source, so callers hand in a plain component and the cast
// finds out whether it is one; any other kind gives nullopt.
std::optional<NativeFxEditorContents> describeNativeFxEditor (const juce::Component& editor)
{
    if (const auto* fxEditor = dynamic_cast<const NativeFxEditor*> (&editor))
        return fxEditor->describe();
    return std::nullopt;
}

// Runs synchronously and as fast as the processor allows, calling back after each thirtieth of a
// second of audio. A length of zero or less still prepares the processor but plays nothing.
void playPreviewTone (NativeFxProcessor& processor, double seconds, double sampleRate,
                      const std::function<void()>& afterEachFrame)
{
    constexpr int kBlock = 256;
    // Offline mode is set before preparing, so the processor can take it into account there, and
    // it remains set on return.
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (sampleRate, kBlock);
    processor.prepareToPlay (sampleRate, kBlock);

    // At 48 kHz a frame is 1600 samples, played as six blocks of 256 and one of 64.
    const auto frameSamples = juce::jmax (1, (int) std::round (sampleRate / 30.0));
    const auto total = (juce::int64) std::round (seconds * sampleRate);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    juce::int64 position = 0, nextFrame = frameSamples;

    while (position < total)
    {
        // A block ends at whichever comes first: its full size, the end of the tone or the next
        // frame. The loop condition and the frame step keep it at one sample or more.
        const auto count = (int) juce::jmin ((juce::int64) kBlock, total - position, nextFrame - position);
        // Shorter blocks reuse the memory already allocated, and the old content may go because
        // each sample is written below.
        buffer.setSize (2, count, false, false, true);
        for (int i = 0; i < count; ++i)
        {
            // A chord in 250 ms pulses, the right channel a little delayed,
            // so dynamics move, gates open and close and scopes spread.
            const auto t = (double) (position + i) / sampleRate;
            // The 0.06 s offset starts the tone inside a pulse: the first one ends at 0.08 s and
            // the next begins at 0.19 s.
            const auto pulse = std::fmod (t + 0.06, 0.25);
            // Within its 0.14 s a pulse falls from 1 to about 0.25, then drops to 0.002 for the
            // remaining 0.11 s.
            const auto envelope = (float) (pulse < 0.14 ? std::exp (-pulse * 10.0) : 0.002);
            const auto tone = [t] (double shift)
            {
                const auto u = t - shift;
                // The three amplitudes add up to 0.73, so the tone stays below full scale before
                // the effect.
                return 0.45 * std::sin (2.0 * std::numbers::pi * 220.0 * u) + 0.2 * std::sin (2.0 * std::numbers::pi * 554.37 * u)
                       + 0.08 * std::sin (2.0 * std::numbers::pi * 3520.0 * u);
            };
            buffer.setSample (0, i, envelope * (float) tone (0.0));
            // The 0.4 ms delay is about 19 samples at 48 kHz.
            buffer.setSample (1, i, envelope * (float) tone (0.0004));
        }
        processor.processBlock (buffer, midi);
        position += count;
        // Blocks never cross a frame border, so the position meets it exactly. A last frame cut
        // short by the end gets no callback: 2400 samples at 48 kHz give one, after 1600.
        if (position >= nextFrame)
        {
            nextFrame += frameSamples;
            if (afterEachFrame)
                afterEachFrame();
        }
    }
}
} // namespace velmora::fx
