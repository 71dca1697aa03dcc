/*
 * Builds the speaker user interface: a button whose caption sums up the current settings, and an
 * overlay panel holding a card with the model picker, response plot and knobs. Controls write to
 * the parameter tree through attachments, and the card reads the model number back from the tree
 * to choose its curve and description. SpeakerSection ties button and panel together: a click
 * toggles the panel, whose visibility starts and stops the card's timer. Dismissal travels from
 * the card's onClose to the panel's onDismiss, which hides the panel.
 */
#include "shared/speaker/SpeakerPanel.h"

#include "shared/speaker/SpeakerSimulator.h"

#include <cmath>

namespace retrospeaker
{
namespace
{
// The plot uses this fixed rate, so the drawn curve does not follow the host's sample rate.
constexpr double curveRate = 48000.0;
constexpr float plotTopDb = 12.0f, plotBottomDb = -36.0f;

bool anyCharacter (const SpeakerParams& p)
{
    return p.hum > 0.0f || p.hiss > 0.0f || p.cable > 0.0f || p.wow > 0.0f || p.room > 0.0f;
}

// Falls back to 0, the Off row, when the tree has no such parameter. The raw value is a float, so
// it is rounded before it is limited to the table.
int modelIndexOf (juce::AudioProcessorValueTreeState& tree)
{
    const auto* raw = tree.getRawParameterValue ("spkModel");
    return raw != nullptr ? juce::jlimit (0, numSpeakerModels - 1, juce::roundToInt (raw->load())) : 0;
}

// Logarithmic axis: equal frequency ratios take equal widths. hz must be above zero, and a value
// outside curveLowHz to curveHighHz lands outside the plot, as nothing limits it here.
float xForFrequency (float hz, juce::Rectangle<float> plot)
{
    const auto t = std::log (hz / curveLowHz) / std::log (curveHighHz / curveLowHz);
    return plot.getX() + plot.getWidth() * t;
}

// Screen y grows downwards, so the top of the range maps to 0. -12 dB gives t = 24 / 48 = 0.5, the
// middle of the plot; levels outside the range stick to its edges.
float yForDb (float db, juce::Rectangle<float> plot)
{
    const auto t = (plotTopDb - juce::jlimit (plotBottomDb, plotTopDb, db)) / (plotTopDb - plotBottomDb);
    return plot.getY() + plot.getHeight() * t;
}

struct KnobSpec
{
    const char* label;
    const char* id;
    // Picks the accent colour, and marks the knobs that refreshCurve dims when the model is Off.
    bool amp;
};

// Order matters: resized places knobs by index, the first four in the AMP row and the next five in
// the CHARACTER row.
constexpr KnobSpec knobSpecs[] = {
    { "MIX", "spkMix", true },   { "DRIVE", "spkDrive", true }, { "TONE", "spkTone", true },
    { "LEVEL", "spkLevel", true }, { "HUM", "spkHum", false },  { "HISS", "spkHiss", false },
    { "CABLE", "spkCable", false }, { "WOW", "spkWow", false }, { "ROOM", "spkRoom", false },
};
} // namespace

Caption captionFor (const SpeakerParams& p)
{
    const auto model = juce::jlimit (0, numSpeakerModels - 1, (int) p.model);
    Caption c;
    // A chosen model takes precedence over the effects: with a model and hum both active, the
    // caption shows only the model's short name.
    if (model != 0)
        c.text = juce::String ("SPK: ") + speakerModels[(size_t) model].shortName;
    else if (anyCharacter (p))
        c.text = "SPK: FX";
    else
        c.text = "SPEAKER";
    // The text ignores the enabled flag, so a disabled speaker still shows its model but unlit.
    c.lit = p.enabled && (model != 0 || anyCharacter (p));
    return c;
}

float curveFrequency (int index)
{
    // Index 0 gives curveLowHz and the last index curveHighHz, with a constant ratio between
    // neighbours. xForFrequency therefore spaces the points evenly across the full plot width.
    return curveLowHz * std::pow (curveHighHz / curveLowHz, (float) index / (float) (curvePoints - 1));
}

std::vector<float> responseCurve (int model)
{
    model = juce::jlimit (0, numSpeakerModels - 1, model);
    std::vector<float> levels ((size_t) curvePoints, 0.0f);
    // Off is a flat 0 dB line and needs no simulator.
    if (model == 0)
        return levels;

    // A local simulator given only a rate and a model: the knobs have no influence on the curve.
    SpeakerSimulator simulator;
    simulator.prepare (curveRate);
    simulator.setModel (model);
    for (int i = 0; i < curvePoints; ++i)
    {
        // Stays below half the sample rate: at 48000 the highest frequency evaluated is 23520 Hz.
        const double hz = std::min (std::max ((double) curveFrequency (i), 1.0), 0.49 * curveRate);
        // Radians per sample; 1000 Hz gives about 0.131.
        const double w = juce::MathConstants<double>::twoPi * hz / curveRate;
        const double magnitude = simulator.getMakeupGain() * std::abs (simulator.modelResponse (w));
        // The floor keeps log10 away from zero and limits the result to -180 dB, far below the
        // plotted range.
        levels[(size_t) i] = (float) (20.0 * std::log10 (std::max (magnitude, 1.0e-9)));
    }
    return levels;
}

juce::AffineTransform cardTransform (juce::Rectangle<int> panel, juce::Rectangle<int> card)
{
    // The identity transform also avoids dividing by a zero width or height below.
    if (card.isEmpty())
        return {};
    // Leaves 8 pixels on each side and never enlarges the card. A 600 x 300 card in a 416 x 400
    // panel gets min (1, 0.667, 1.28) = 0.667, with x = 8 and y = 100 from the panel's corner.
    // Because of the 0.3 floor, the card can overhang a very small panel.
    const auto scale = std::max (0.3f, std::min ({ 1.0f, (panel.getWidth() - 16.0f) / (float) card.getWidth(),
                                                   (panel.getHeight() - 16.0f) / (float) card.getHeight() }));
    const auto x = panel.getX() + (panel.getWidth() - card.getWidth() * scale) * 0.5f;
    const auto y = panel.getY() + (panel.getHeight() - card.getHeight() * scale) * 0.5f;
    // Scaling comes first, so x and y stay in panel pixels and are not scaled themselves.
    return juce::AffineTransform::scale (scale).translated (x, y);
}

//==============================================================================
SpeakerButton::SpeakerButton (juce::AudioProcessorValueTreeState& tree)
{
    // Must come before updateCaption, which reads the parameters through refs.
    refs.attach (tree);
    setTooltip ("Speaker / amp simulation");
    updateCaption();
    startTimerHz (4);
}

SpeakerButton::~SpeakerButton()
{
    stopTimer();
}

void SpeakerButton::updateCaption()
{
    const auto caption = captionFor (refs.read());
    // Writes only on a change, so repeated calls do not set the same text again. The toggle state
    // serves as the lit indicator and is set without notifying listeners.
    if (getButtonText() != caption.text)
        setButtonText (caption.text);
    if (getToggleState() != caption.lit)
        setToggleState (caption.lit, juce::dontSendNotification);
}

//==============================================================================
SpeakerCard::SpeakerCard (juce::AudioProcessorValueTreeState& t, PanelStyle s) : tree (t), style (s)
{
    // Ids start at 1 because ComboBox uses 0 for no selection. Items go in before the attachment
    // is made, since the attachment selects one of them at once, and their order must match the
    // table rows.
    for (int i = 0; i < numSpeakerModels; ++i)
        modelPicker.addItem (speakerModels[(size_t) i].name, i + 1);
    modelPicker.setColour (juce::ComboBox::backgroundColourId, style.display);
    modelPicker.setColour (juce::ComboBox::textColourId, style.text);
    modelPicker.setColour (juce::ComboBox::outlineColourId, style.border);
    modelPicker.setColour (juce::ComboBox::arrowColourId, style.accent);
    // Controls carry their parameter's id, as the plug-in editors' do, so a
    // harness driving an editor finds the card's too.
    modelPicker.setComponentID ("spkModel");
    addAndMakeVisible (modelPicker);
    if (tree.getParameter ("spkModel") != nullptr)
        modelAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (tree, "spkModel", modelPicker);
    // Set after the attachment, so its first update does not run refreshCurve while there are no
    // knobs yet.
    modelPicker.onChange = [this] { refreshCurve(); };

    for (auto* b : { &previous, &next, &done })
    {
        b->setColour (juce::TextButton::buttonColourId, style.border);
        b->setColour (juce::TextButton::textColourOffId, style.text);
        addAndMakeVisible (*b);
    }
    previous.onClick = [this] { stepModel (-1); };
    next.onClick = [this] { stepModel (+1); };
    // onClose is tested at click time, so it may be assigned after construction, as SpeakerPanel
    // does.
    done.onClick = [this] { if (onClose) onClose(); };

    for (const auto& spec : knobSpecs)
    {
        // Each knob lives on the heap, so the slider its attachment refers to stays put while the
        // vector grows.
        auto knob = std::make_unique<Knob>();
        knob->parameterId = spec.id;
        knob->amp = spec.amp;
        auto& slider = knob->slider;
        slider.setComponentID (spec.id);
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // There is no text box, so this popup, on drag and on hover, is where the value can be
        // read.
        slider.setPopupDisplayEnabled (true, true, nullptr, 2000);
        const auto colour = spec.amp ? style.accent : style.accent2;
        slider.setColour (juce::Slider::rotarySliderFillColourId, colour);
        slider.setColour (juce::Slider::thumbColourId, colour);
        // A parameter missing from the tree leaves the knob unattached but still in the vector,
        // which keeps the indices used by resized right.
        if (auto* param = tree.getParameter (spec.id))
        {
            slider.setTooltip (param->getName (64));
            knob->attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, spec.id, slider);
        }
        knob->label.setText (spec.label, juce::dontSendNotification);
        knob->label.setJustificationType (juce::Justification::centred);
        knob->label.setFont (juce::Font (10.5f, juce::Font::bold));
        knob->label.setColour (juce::Label::textColourId, style.text);
        knob->label.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (slider);
        addAndMakeVisible (knob->label);
        knobs.push_back (std::move (knob));
    }

    humFreq.setClickingTogglesState (true);
    // On and off share the same colours; the button's text alone tells 50 Hz from 60 Hz.
    humFreq.setColour (juce::TextButton::buttonColourId, style.display);
    humFreq.setColour (juce::TextButton::buttonOnColourId, style.display);
    humFreq.setColour (juce::TextButton::textColourOffId, style.displayInk);
    humFreq.setColour (juce::TextButton::textColourOnId, style.displayInk);
    humFreq.onStateChange = [this] {
        const juce::String text = humFreq.getToggleState() ? "60 Hz" : "50 Hz";
        if (humFreq.getButtonText() != text)
            humFreq.setButtonText (text);
    };
    if (tree.getParameter ("spkHumFreq") != nullptr)
        humAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, "spkHumFreq", humFreq);
    // Sets the first text directly, since the handler might otherwise not run when the initial
    // state is off or no attachment exists.
    humFreq.onStateChange();
    addAndMakeVisible (humFreq);

    // Triggers resized, which indexes all nine knobs, so it has to follow the loop that creates
    // them.
    setSize (cardWidth, cardHeight);
    // Comes after the knobs exist because a later call with the same model returns early and would
    // leave them undimmed.
    refreshCurve();
}

SpeakerCard::~SpeakerCard()
{
    stopTimer();
    // Attachments refer to their controls, so they are released here before any member control is
    // destroyed, whatever the declaration order.
    modelAttachment.reset();
    humAttachment.reset();
    for (auto& knob : knobs)
        knob->attachment.reset();
}

// The slider stays owned by the card; an unknown id gives a null pointer.
juce::Slider* SpeakerCard::knobFor (const juce::String& parameterId)
{
    for (auto& knob : knobs)
        if (knob->parameterId == parameterId)
            return &knob->slider;
    return nullptr;
}

void SpeakerCard::stepModel (int step)
{
    auto* param = tree.getParameter ("spkModel");
    if (param == nullptr)
        return;
    const int index = juce::roundToInt (param->convertFrom0to1 (param->getValue()));
    // Adding the table size keeps the left side of % from going negative. From row 0, a step of -1
    // gives 9 % 10 = 9; from row 9, +1 gives 20 % 10 = 0.
    const int target = (index + step + numSpeakerModels) % numSpeakerModels;
    // The gesture lets the host treat the step as one complete edit. The picker follows through
    // its attachment.
    param->beginChangeGesture();
    param->setValueNotifyingHost (param->convertTo0to1 ((float) target));
    param->endChangeGesture();
}

void SpeakerCard::refreshCurve()
{
    const int m = modelIndexOf (tree);
    // Skips the simulator work while the model is unchanged, which keeps repeated calls cheap.
    if (m == shownModelIndex && ! curveDb.empty())
        return;
    shownModelIndex = m;
    curveDb = responseCurve (m);
    // Only the opacity changes: the AMP knobs look inactive with Off but can still be turned.
    for (auto& knob : knobs)
        if (knob->amp)
            knob->slider.setAlpha (m != 0 ? 1.0f : 0.45f);
    repaint();
}

void SpeakerCard::setShown (bool shown)
{
    if (shown)
    {
        // The model may have changed while the card was hidden with its timer stopped, so the
        // curve is brought up to date at once.
        refreshCurve();
        startTimerHz (10);
    }
    else
    {
        stopTimer();
    }
}

void SpeakerCard::resized()
{
    // Each removeFrom call cuts a strip off the remaining rectangle, so the order of the calls is
    // the layout. The std::min and std::max limits guard against sizes too small for the fixed
    // strips.
    auto area = getLocalBounds();
    area.removeFromTop (13);
    header = area.removeFromTop (std::min (getHeight() - 24, 26));
    auto headerRow = header;
    headerRow.removeFromRight (16);
    done.setBounds (headerRow.removeFromRight (std::min (getWidth() - 32, 64)).withHeight (std::max (0, header.getHeight() - 2)));

    area.removeFromTop (6);
    area = area.reduced (16, 0).withTrimmedBottom (16);
    auto left = area.removeFromLeft (std::min (area.getWidth(), 250));
    area.removeFromLeft (16);
    auto right = area;

    auto modelRow = left.removeFromTop (std::min (left.getHeight(), 26));
    previous.setBounds (modelRow.removeFromLeft (26));
    next.setBounds (modelRow.removeFromRight (26));
    modelRow.removeFromLeft (4);
    modelRow.removeFromRight (8);
    modelPicker.setBounds (modelRow);
    left.removeFromTop (8);
    display = left.removeFromTop (std::min (left.getHeight(), 120));
    left.removeFromTop (8);
    description = left;

    // Both rows use a fifth of the width, so the four AMP knobs line up with the columns of the
    // five below.
    const int column = right.getWidth() / 5;
    // Takes off two 16-pixel captions and the 8-pixel gap, then halves the rest: a height of 200
    // gives rows of 80.
    const int rowHeight = std::max (0, (right.getHeight() - 32 - 8) / 2);
    const auto layRow = [&] (juce::Rectangle<int> row, int first, int count) {
        for (int i = 0; i < count; ++i)
        {
            auto cell = row.removeFromLeft (column);
            auto& knob = *knobs[(size_t) (first + i)];
            // The hum switch is cut from the bottom of the cell before label and slider are
            // placed, so this slider is shorter than its neighbours.
            if (knob.parameterId == "spkHum")
                humFreq.setBounds (cell.removeFromBottom (std::min (cell.getHeight(), 18)).reduced (10, 0));
            knob.label.setBounds (cell.removeFromTop (16));
            knob.slider.setBounds (cell.reduced (4, 2));
        }
    };
    ampCaption = right.removeFromTop (16).withWidth (40);
    layRow (right.removeFromTop (rowHeight), 0, 4);
    right.removeFromTop (8);
    characterCaption = right.removeFromTop (16).withWidth (80);
    layRow (right.removeFromTop (rowHeight), 4, 5);
}

void SpeakerCard::paintDisplay (juce::Graphics& g, juce::Rectangle<float> area) const
{
    g.setColour (style.display);
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (style.border);
    g.drawRoundedRectangle (area.reduced (0.5f), 6.0f, 1.0f);

    const auto plot = area.reduced (8.0f, 6.0f);
    g.setColour (style.displayInk.withAlpha (0.12f));
    for (const auto db : { 0.0f, -12.0f, -24.0f })
        g.drawHorizontalLine ((int) yForDb (db, plot), plot.getX(), plot.getRight());
    for (const auto hz : { 100.0f, 1000.0f, 10000.0f })
        g.drawVerticalLine ((int) xForFrequency (hz, plot), plot.getY(), plot.getBottom());

    g.setColour (style.displayInk.withAlpha (0.45f));
    g.setFont (9.0f);
    const auto labelRow = plot.withTop (plot.getBottom() - 10.0f);
    g.drawText ("100", juce::Rectangle<float> (xForFrequency (100.0f, plot) + 2.0f, labelRow.getY(), 30.0f, 10.0f),
                juce::Justification::centredLeft, false);
    g.drawText ("1k", juce::Rectangle<float> (xForFrequency (1000.0f, plot) + 2.0f, labelRow.getY(), 30.0f, 10.0f),
                juce::Justification::centredLeft, false);
    g.drawText ("10k", juce::Rectangle<float> (xForFrequency (10000.0f, plot) - 32.0f, labelRow.getY(), 30.0f, 10.0f),
                juce::Justification::centredRight, false);

    if (curveDb.empty())
        return;
    const bool off = shownModelIndex == 0;
    juce::Path line;
    // Recomputes each point's frequency from its index, so curveDb must keep the spacing that
    // responseCurve used.
    for (int i = 0; i < (int) curveDb.size(); ++i)
    {
        const auto x = xForFrequency (curveFrequency (i), plot);
        const auto y = yForDb (curveDb[(size_t) i], plot);
        if (i == 0)
            line.startNewSubPath (x, y);
        else
            line.lineTo (x, y);
    }
    // The copy is closed along the bottom edge for filling, while line stays open so the stroke
    // follows the curve alone.
    auto fill = line;
    fill.lineTo (plot.getRight(), plot.getBottom());
    fill.lineTo (plot.getX(), plot.getBottom());
    fill.closeSubPath();
    g.setColour (style.displayInk.withAlpha (off ? 0.05f : 0.16f));
    g.fillPath (fill);
    g.setColour (style.displayInk.withAlpha (off ? 0.4f : 1.0f));
    g.strokePath (line, juce::PathStrokeType (1.8f));

    g.setColour (style.displayInk);
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    // The index is valid here because refreshCurve sets it together with curveDb, which is not
    // empty at this point.
    g.drawText (speakerModels[(size_t) shownModelIndex].shortName, plot.reduced (2.0f).withHeight (14.0f),
                juce::Justification::topLeft, false);
    if (off)
    {
        g.setColour (style.displayInk.withAlpha (0.6f));
        g.setFont (10.0f);
        g.drawText ("pick a model", area, juce::Justification::centred, false);
    }
}

void SpeakerCard::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (style.background);
    g.fillRoundedRectangle (bounds, 10.0f);
    g.setColour (style.border);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 10.0f, 1.5f);

    g.setColour (style.text);
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawText ("SPEAKER / AMP SIM", header.withTrimmedLeft (16), juce::Justification::centredLeft, false);
    g.setColour (style.dimText);
    g.setFont (11.0f);
    // The trims leave room for the title on the left and the done button on the right.
    g.drawText ("played back through period hardware", header.withTrimmedLeft (196).withTrimmedRight (96),
                juce::Justification::centredLeft, true);

    paintDisplay (g, display.toFloat());

    // Keeps a negative index out of the table lookup.
    if (shownModelIndex >= 0)
    {
        g.setColour (style.dimText);
        g.setFont (11.5f);
        g.drawFittedText (speakerModels[(size_t) shownModelIndex].description, description, juce::Justification::topLeft, 3);
    }

    const auto caption = [&] (const char* text, juce::Rectangle<int> area, juce::Colour colour) {
        const juce::Font font (11.0f, juce::Font::bold);
        g.setFont (font);
        g.setColour (colour);
        g.drawText (text, area, juce::Justification::centredLeft, false);
        g.setColour (style.border);
        // The rule starts 4 pixels after the text and ends 16 pixels before the card's right edge,
        // with zero width if no room is left.
        const auto x = (float) area.getX() + font.getStringWidthFloat (text) + 4.0f;
        g.fillRect (juce::Rectangle<float> (x, (float) area.getCentreY(), std::max (0.0f, getWidth() - 16.0f - x), 1.0f));
    };
    caption ("AMP", ampCaption, style.accent);
    caption ("CHARACTER", characterCaption, style.accent2);
}

//==============================================================================
SpeakerPanel::SpeakerPanel (std::unique_ptr<SpeakerCardBase> c) : card (std::move (c))
{
    addAndMakeVisible (*card);
    // Looks up onDismiss when called, so the owner can set it after the panel is built.
    card->onClose = [this] { if (onDismiss) onDismiss(); };
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
}

void SpeakerPanel::resized()
{
    // The card keeps its own size and layout; a resize of the panel changes just its scale and
    // position.
    card->setTransform (cardTransform (getLocalBounds(), { card->getWidth(), card->getHeight() }));
}

void SpeakerPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.55f));
    const auto shown = card->getBoundsInParent().toFloat(); // the transformed bounds
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRoundedRectangle (shown.translated (0.0f, 4.0f), 10.0f);
}

// The event position is converted to panel coordinates to match getBoundsInParent, which includes
// the card's scaling.
void SpeakerPanel::mouseDown (const juce::MouseEvent& e)
{
    // Clicks inside the card reach its own children; what arrives here is
    // outside it, or on the card's bare background.
    if (! card->getBoundsInParent().contains (e.getEventRelativeTo (this).getPosition()) && onDismiss)
        onDismiss();
}

bool SpeakerPanel::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        if (onDismiss)
            onDismiss();
        // Escape counts as handled even without an onDismiss; other keys are passed on.
        return true;
    }
    return false;
}

void SpeakerPanel::visibilityChanged()
{
    // Showing or hiding the panel by any route goes through here, so the card's timer runs only
    // while the panel is visible.
    card->setShown (isVisible());
    // Focus is needed for Escape to reach keyPressed, and can only be taken once the parents are
    // showing too.
    if (isVisible() && isShowing())
        grabKeyboardFocus();
}

//==============================================================================
SpeakerSection::SpeakerSection (juce::AudioProcessorValueTreeState& tree, PanelStyle style)
    : button (tree), panel (std::make_unique<SpeakerCard> (tree, style))
{
}

void SpeakerSection::togglePanel()
{
    panel.setVisible (! panel.isVisible());
    if (panel.isVisible())
        panel.toFront (true);
    // Refreshes the button straight away instead of waiting for its timer.
    button.updateCaption();
}

void SpeakerSection::attachTo (juce::Component& parent, juce::Colour accent, juce::Colour background)
{
    // Nothing is added to the parent in this case, so the editor gets neither button nor panel.
    if (! available)
        return;
    button.setColour (juce::TextButton::buttonColourId, background);
    button.setColour (juce::TextButton::buttonOnColourId, accent);
    // Both callbacks capture this, so the section must stay at the same address while they are in
    // use.
    button.onClick = [this] { togglePanel(); };
    panel.onDismiss = [this] {
        panel.setVisible (false);
        button.updateCaption();
    };
    parent.addAndMakeVisible (button);
    // Added without being made visible, and after the button, so the panel lies above it once
    // shown.
    parent.addChildComponent (panel);
}
} // namespace retrospeaker
