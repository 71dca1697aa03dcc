/*
 * Builds, lays out and paints a plug-in window of 960 by 540 pixels whose controls are tied to the
 * processor's parameters through JUCE attachments. The constructor fills the controls from one
 * knob table and a few index enums, and resized() computes the rectangles that both the layout and
 * the painting use, so it has to run before a paint. A turned knob formats its parameter's value
 * into the status line and repaints the screen area. Preset changes go to the processor, and the
 * boxes are then rebuilt from its state. A 30 Hz timer picks up preset changes made elsewhere and
 * feeds the scope.
 */
#include "plugins/chirpel/GbAudioProcessorEditor.h"

#include "plugins/chirpel/GbAudioProcessor.h"
#include "plugins/chirpel/GbParameters.h"

#include <cmath>

namespace gameboy
{
namespace
{
using namespace palette;

constexpr int kEditorWidth = 960;
constexpr int kEditorHeight = 540;
constexpr float kPi = juce::MathConstants<float>::pi;

const juce::Colour kCaptionText { 0xffd2d4c8 };

// One knob as the constructor hands it to setupKnob: the caption under it, the parameter it is
// bound to and the colour of its arc.
struct KnobRow
{
    const char* caption;
    const char* id;
    juce::Colour colour;
    // Gives the knob a shorter drag in setupKnob.
    bool octave = false;
};

// The knobs panel by panel: CH1 3, CH2 3, CH3 2, CH4 3, ENV & ARP 8, OUTPUT 2.
const std::array<KnobRow, 21>& knobRows()
{
    // Row i describes knobs[i], and KnobGroup holds offsets into this order. A row put in the
    // middle shifts the groups after it, and the array sizes here and in the class have to grow
    // together.
    static const std::array<KnobRow, 21> rows { {
        { "CH1 LVL", "ch1Level", dmgCrimson },
        { "SWEEP ST", "ch1SweepSemi", dmgCrimson },
        { "SWP TIME", "ch1SweepMs", dmgCrimson },
        { "CH2 LVL", "ch2Level", pulseBlue },
        { "CH2 OCT", "ch2Octave", pulseBlue, true },
        { "DETUNE", "ch2Detune", pulseBlue },
        { "CH3 LVL", "ch3Level", dmgLime },
        { "CH3 OCT", "ch3Octave", dmgLime, true },
        { "CH4 LVL", "ch4Level", noiseOrange },
        { "CLOCK", "noiseFreq", noiseOrange },
        { "DECAY", "noiseDecay", noiseOrange },
        { "ATTACK", "attackSec", dmgLime },
        { "DECAY", "decaySec", dmgLime },
        { "SUSTAIN", "sustainLvl", dmgLime },
        { "RELEASE", "releaseSec", dmgLime },
        { "ARP HZ", "arpSpeedHz", dmgCrimson },
        { "VIB HZ", "vibRateHz", vibratoSky },
        { "VIB AMT", "vibDepth", vibratoSky },
        { "GLIDE", "glideMs", vibratoSky },
        { "WIDTH", "stereoWidth", dmgLime },
        { "VOLUME", "masterGain", dmgCrimson },
    } };
    return rows;
}

// Index of each panel's first knob in knobRows(), which is the number of rows before it: CH4
// starts at 3 + 3 + 2 = 8 and the envelope at 8 + 3 = 11. resized() passes these to layoutKnobs,
// so a wrong offset puts knobs into another panel.
enum KnobGroup
{
    ch1Knobs = 0,
    ch2Knobs = 3,
    ch3Knobs = 6,
    ch4Knobs = 8,
    envKnobs = 11,
    outputKnobs = 19
};

// Slots in the boxes array. The enum is unscoped so that its names serve directly as indices, and
// its length has to match the array's.
enum BoxIndex
{
    ch1DutyBox,
    ch2DutyBox,
    waveBox,
    arpBox,
    outputBox
};

// Slots in the toggles array. The retro switch sits in the header row as a member of its own and
// has no slot here.
enum ToggleIndex
{
    sevenBitToggle,
    keyTrackToggle,
    quantizeToggle,
    monoToggle
};

// Linear search through the parameter table, giving -1 for an id it does not hold. The constructor
// and waveItems() pass the result straight on to choiceItems, so the ids written there must match
// the table exactly.
int parameterIndex (const juce::String& id)
{
    for (int i = 0; i < kNumOwnParameters; ++i)
        if (id == parameterSpecs()[(size_t) i].id)
            return i;
    return -1;
}

juce::StringArray prefixed (const juce::String& prefix, const juce::StringArray& items)
{
    juce::StringArray result;
    for (const auto& item : items)
        result.add (prefix + item);
    return result;
}

// Numbers the wave names from zero with two digits, so the fourth item starts with "03: ". The
// order stays that of the parameter's choices, because the box attachment works by position.
juce::StringArray waveItems()
{
    juce::StringArray result;
    const auto names = choiceItems (parameterIndex ("ch3WavePreset"));
    for (int k = 0; k < names.size(); ++k)
        result.add (juce::String (k).paddedLeft ('0', 2) + ": " + names[k]);
    return result;
}

// Adds only the plus sign, as a negative number brings its own minus: 2.5 with one decimal gives
// "+2.5", and zero gives "+0.0".
juce::String signedFixed (double v, int decimals) { return (v >= 0.0 ? "+" : "") + juce::String (v, decimals); }

void fillPanelShape (juce::Graphics& g, juce::Rectangle<float> r)
{
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff373a3b), r.getY(), juce::Colour (0xff262829),
                                                       r.getBottom()));
    g.fillRoundedRectangle (r, 7.0f);
}

void drawScrew (juce::Graphics& g, float cx, float cy)
{
    const float size = 14.0f;
    const juce::Rectangle<float> head (cx - size / 2.0f, cy - size / 2.0f, size, size);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe6e5de), head.getX(), head.getY(),
                                             juce::Colour (0xff8e8d85), head.getRight(), head.getBottom(), false));
    g.fillEllipse (head);
    g.setColour (juce::Colour (0xff6f6e68));
    g.drawEllipse (head.reduced (0.5f), 1.0f);
    // A cross slot, turned a little as real screws are.
    g.setColour (juce::Colour (0xff5c5b55));
    // Half the slot's length is 14 * 0.3 = 4.2 pixels, which keeps the slot inside the head's
    // radius of 7. The second angle is a quarter turn further and makes the cross.
    const float a = 0.35f, q = size * 0.3f;
    for (float turn : { a, a + kPi / 2.0f })
        g.drawLine (cx - q * std::cos (turn), cy - q * std::sin (turn), cx + q * std::cos (turn),
                    cy + q * std::sin (turn), 1.6f);
}
} // namespace

// Picks unit and precision by id. The empty text at the end is a signal: formatParameterValue then
// falls back on the parameter's own text.
juce::String formatChirpelValue (const juce::String& id, double v)
{
    if (id == "ch1SweepSemi")
        return signedFixed (v, 1) + " st";
    if (id == "ch1SweepMs" || id == "glideMs")
        return juce::String ((int) std::round (v)) + " ms";
    if (id == "ch2Detune")
        return signedFixed (v, 1) + " ct";
    if (id == "ch2Octave" || id == "ch3Octave")
    {
        const int n = (int) std::round (v);
        return (n >= 0 ? "+" : "") + juce::String (n) + " oct";
    }
    if (id == "attackSec" || id == "decaySec" || id == "releaseSec" || id == "noiseDecay")
    {
        // Tested before the plain units, or the top of the range would read as a time, such as
        // "1.50 s".
        if (id == "noiseDecay" && v >= 1.45)
            return "HOLD";
        // 0.25 reads "250 ms" and 1.0 reads "1.00 s". A value a hair under 1.0 would read "1000
        // ms", which is why the caller has to put the value on its step first.
        if (v < 1.0)
            return juce::String ((int) std::round (v * 1000.0)) + " ms";
        return juce::String (v, 2) + " s";
    }
    if (id == "arpSpeedHz" || id == "vibRateHz")
        return juce::String (v, 1) + " Hz";
    // These parameters are shown as a hundred times their value, so 0.5 reads "50%".
    static const juce::StringArray percent { "ch1Level", "ch2Level", "ch3Level", "ch4Level", "sustainLvl",
                                             "stereoWidth", "masterGain", "vibDepth", "noiseFreq" };
    if (percent.contains (id))
        return juce::String ((int) std::round (v * 100.0)) + "%";
    return {};
}

juce::String waveHexLine (const GbSoundChip::Wave& wave)
{
    juce::String line;
    // The mask keeps each sample to a single hex digit, so samples 10 and 3 give "A3". Each pair
    // is followed by a space, and the trim removes the last one.
    for (size_t i = 0; i < 16; i += 2)
        line << juce::String::formatted ("%X%X ", wave[i] & 0x0f, wave[i + 1] & 0x0f);
    return line.trim();
}

const std::array<const char*, 9>& GbAudioProcessorEditor::areaNames()
{
    // Same order as the Area enum in the class, so that name i belongs to getArea (i). A new area
    // needs an entry at the same place in both.
    static const std::array<const char*, 9> names { "ch1", "screen", "ch2", "ch3", "wave",
                                                    "ch4", "envArp", "output", "grille" };
    return names;
}

GbAudioProcessorEditor::GbAudioProcessorEditor (GbAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      speaker (p.getValueTreeState(),
               { juce::Colour (0xff2b2d33), juce::Colour (0xff4c4f58), dmgCrimson, dmgLime, juce::Colour (0xffeeeeee),
                 juce::Colour (0xffa4a7ae), dmgShade0, dmgShade3 })
{
    setLookAndFeel (&lookAndFeel);
    // JUCE calls resized() from within setSize, so the areas are already filled when the set-up
    // below asks for repaints.
    setSize (kEditorWidth, kEditorHeight);

    bankBox.onChange = [this]
    {
        // Id 0 is JUCE's value for no selection, and updatingBoxes is set while
        // refreshPresetDisplay rebuilds the lists. Neither case is a choice by the user, so
        // neither may load a preset.
        if (updatingBoxes || bankBox.getSelectedId() < 1)
            return;
        // Item ids are one above the index, so id 3 is bank 2. A newly chosen bank starts at its
        // first preset, and the refresh then lists that bank's presets.
        processor.selectPreset (bankBox.getSelectedId() - 1, 0);
        refreshPresetDisplay();
    };
    presetBox.onChange = [this]
    {
        if (updatingBoxes || presetBox.getSelectedId() < 1)
            return;
        // The preset has to be selected first, because the status line reads the name back from
        // the processor.
        processor.selectPreset (processor.getCurrentBank(), presetBox.getSelectedId() - 1);
        setStatus ("LOADED: " + processor.getCurrentPresetName());
    };
    prevButton.onClick = [this]
    {
        // A step changes the processor and not the boxes, so the refresh reads the resulting bank
        // and preset back.
        processor.stepProgram (-1);
        refreshPresetDisplay();
    };
    nextButton.onClick = [this]
    {
        processor.stepProgram (+1);
        refreshPresetDisplay();
    };
    storeButton.onClick = [this] { handleStorePatch(); };
    savePatchButton.onClick = [this] { handleSavePatch(); };
    loadPatchButton.onClick = [this] { handleLoadPatch(); };
    saveBankButton.onClick = [this] { handleExportBank(); };
    loadBankButton.onClick = [this] { handleLoadBank(); };
    for (auto* b : { &prevButton, &nextButton, &savePatchButton, &loadPatchButton })
        b->setColour (juce::TextButton::buttonColourId, dmgMaroon);
    storeButton.setColour (juce::TextButton::buttonColourId, dmgMaroon.brighter (0.08f));
    for (auto* b : { &saveBankButton, &loadBankButton })
        b->setColour (juce::TextButton::buttonColourId, dmgNavy.brighter (0.18f));
    for (auto* c : std::initializer_list<juce::Component*> { &bankBox, &prevButton, &nextButton, &presetBox, &storeButton,
                                                             &savePatchButton, &loadPatchButton, &saveBankButton,
                                                             &loadBankButton })
        addAndMakeVisible (*c);
    setupToggle (retroToggle, "retroMode", "RETRO MODE");

    // CH2's box is filled from CH1's list, so the two duty parameters must offer the same choices
    // in the same order.
    const auto duties = choiceItems (parameterIndex ("ch1Duty"));
    setupBox (boxes[ch1DutyBox], "ch1Duty", prefixed ("Duty: ", duties));
    setupBox (boxes[ch2DutyBox], "ch2Duty", prefixed ("Duty: ", duties));
    setupBox (boxes[waveBox], "ch3WavePreset", waveItems());
    setupBox (boxes[arpBox], "arpMode", prefixed ("Arp: ", choiceItems (parameterIndex ("arpMode"))));
    setupBox (boxes[outputBox], "dmgOutputMode", choiceItems (parameterIndex ("dmgOutputMode")));
    // The timer repaints only the screen, so the wave view has to be asked for here. The
    // attachment works as a listener on the box and leaves onChange free for this.
    boxes[waveBox].box.onChange = [this]
    {
        repaint (areas[screenArea]);
        repaint (areas[waveArea]);
    };

    setupToggle (toggles[sevenBitToggle], "noise7Bit", "7-BIT");
    setupToggle (toggles[keyTrackToggle], "noiseKeyTrack", "KEY TRK");
    setupToggle (toggles[quantizeToggle], "dmgQuantize", "4-BIT STEP");
    setupToggle (toggles[monoToggle], "monoMode", "MONO");
    // The noise read-out shows both switches.
    for (auto* t : { &toggles[sevenBitToggle], &toggles[keyTrackToggle] })
        t->button.onClick = [this] { repaint (areas[ch4Area]); };

    for (size_t i = 0; i < knobs.size(); ++i)
        setupKnob (knobs[i], knobRows()[i].caption, knobRows()[i].id, knobRows()[i].colour, knobRows()[i].octave);

    // Also records the current preset counter, so the first timer tick does not rebuild the boxes
    // for nothing.
    refreshPresetDisplay();
    startTimerHz (30);
    if (speaker.available)
        speaker.attachTo (*this, dmgMaroon, dmgNavy.brighter (0.18f));
    // The layout inside setSize ran before the speaker section was attached. The size has not
    // changed since, so JUCE would not call this again by itself.
    resized();
}

GbAudioProcessorEditor::~GbAudioProcessorEditor()
{
    // Stopped first, so that no tick reaches an editor whose members are being destroyed.
    stopTimer();
    closeChooser();
    // The component base outlives the lookAndFeel member, so it must let go of the pointer before
    // that member is destroyed.
    setLookAndFeel (nullptr);
}

// Works in a fixed order: style, attachment, starting value, then the change handler. With the
// handler installed earlier, setting up the knobs could overwrite the opening status text.
void GbAudioProcessorEditor::setupKnob (LabeledKnob& knob, const juce::String& label, const juce::String& paramId,
                                        juce::Colour colour, bool octave)
{
    knob.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    knob.slider.setColour (juce::Slider::rotarySliderFillColourId, colour);
    // JUCE measures these angles clockwise from twelve o'clock. The arc runs from 225 degrees at
    // the lower left through the top to 495, which is 135 at the lower right: a sweep of 270 with
    // the gap at the bottom.
    knob.slider.setRotaryParameters (1.25f * kPi, 2.75f * kPi, true);
    // Five octaves need less travel per step than the default 250 pixels.
    if (octave)
        knob.slider.setMouseDragSensitivity (130);
    knob.slider.setComponentID (paramId);
    // The attachment gives the slider the parameter's range, which the setValue below depends on.
    knob.attachment = std::make_unique<SliderAttachment> (processor.getValueTreeState(), paramId, knob.slider);
    // Inside a host the attachment may deliver the value later, from the
    // message loop; the slider takes it now, so that is no change to report.
    if (auto* parameter = processor.getValueTreeState().getParameter (paramId))
        knob.slider.setValue (parameter->convertFrom0to1 (parameter->getValue()), juce::dontSendNotification);
    // Id and label are captured by copy, since the references end with this call. JUCE runs the
    // slider's listeners, the attachment among them, before onValueChange, so the parameter
    // already holds the new value when it is formatted.
    knob.slider.onValueChange = [this, paramId, label] { setStatus (label + ": " + formatParameterValue (paramId)); };

    knob.caption.setText (label, juce::dontSendNotification);
    knob.caption.setJustificationType (juce::Justification::centred);
    knob.caption.setFont (juce::Font (8.5f, juce::Font::bold));
    knob.caption.setColour (juce::Label::textColourId, kCaptionText);
    knob.caption.setBorderSize ({});
    knob.caption.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (knob.slider);
    addAndMakeVisible (knob.caption);
}

void GbAudioProcessorEditor::setupBox (ChoiceBox& box, const juce::String& paramId, const juce::StringArray& items)
{
    // The items go in before the attachment is made, because it selects by position among the
    // items present and an empty box would have nothing to select. Ids start at 1, as 0 means no
    // selection.
    box.box.addItemList (items, 1);
    box.box.setComponentID (paramId);
    box.attachment = std::make_unique<ComboBoxAttachment> (processor.getValueTreeState(), paramId, box.box);
    addAndMakeVisible (box.box);
}

void GbAudioProcessorEditor::setupToggle (Toggle& toggle, const juce::String& paramId, const juce::String& text)
{
    toggle.button.setButtonText (text);
    toggle.button.setComponentID (paramId);
    toggle.attachment = std::make_unique<ButtonAttachment> (processor.getValueTreeState(), paramId, toggle.button);
    addAndMakeVisible (toggle.button);
}

juce::String GbAudioProcessorEditor::formatParameterValue (const juce::String& paramId) const
{
    auto* parameter = processor.getValueTreeState().getParameter (paramId);
    if (parameter == nullptr)
        return {};
    // Parameters hold their steps in single precision (1.0 s is 0.99999994):
    // back on the step, the unit switches see the value the knob was set to.
    const auto& range = parameter->getNormalisableRange();
    double value = range.convertFrom0to1 (parameter->getValue());
    // An interval of zero marks a continuous range, which has no step to return to and would make
    // the division below fail.
    if (range.interval > 0.0f)
    {
        const double start = range.start, step = range.interval;
        value = start + std::round ((value - start) / step) * step;
        // The step is widened from float, so 0.01 arrives as 0.0099999998 and a hundred steps make
        // 0.99999998. Rounding to six decimals gives exactly 1.0, which then reads "1.00 s" and
        // not "1000 ms".
        value = std::round (value * 1.0e6) / 1.0e6;
    }
    const auto text = formatChirpelValue (paramId, value);
    return text.isNotEmpty() ? text : parameter->getCurrentValueAsText();
}

void GbAudioProcessorEditor::setStatus (const juce::String& text)
{
    statusText = text;
    repaint (areas[screenArea]);
}

// Rebuilds both boxes from the processor's current bank and preset, so it can be called after any
// change, whoever made it. The boxes hold no state that has to be kept.
void GbAudioProcessorEditor::refreshPresetDisplay()
{
    updatingBoxes = true;
    bankBox.clear (juce::dontSendNotification);
    const int numBanks = processor.getNumBanks();
    for (int i = 0; i < numBanks; ++i)
        bankBox.addItem (processor.getBankName (i), i + 1);
    // With no banks the upper limit would be -1, below the lower one, so it is held at 0.
    const int bank = juce::jlimit (0, std::max (numBanks - 1, 0), processor.getCurrentBank());
    bankBox.setSelectedId (bank + 1, juce::dontSendNotification);

    presetBox.clear (juce::dontSendNotification);
    const auto names = processor.getPresetNames (bank);
    // The two spaces after the number matter: paintScreen cuts the text there to show the name
    // alone.
    for (int j = 0; j < names.size(); ++j)
        presetBox.addItem (juce::String (j + 1).paddedLeft ('0', 2) + "  " + names[j], j + 1);
    // An empty bank leaves the box without a selection; the limits for the index would be 0 and
    // -1.
    if (! names.isEmpty())
        presetBox.setSelectedId (juce::jlimit (0, names.size() - 1, processor.getCurrentPreset()) + 1,
                                 juce::dontSendNotification);
    updatingBoxes = false;
    // Marks this state as shown, so that timerCallback does not refresh again for the same change.
    lastPresetCounter = processor.getPresetChangeCounter();
    // The whole window, because a preset can also alter the wave view and the noise read-out,
    // which the timer does not repaint.
    repaint();
}

// The value is in parameter units, not normalised to 0..1, and is read from an atomic. An unknown
// id gives 0.
float GbAudioProcessorEditor::rawValue (const char* paramId) const
{
    const auto* raw = processor.getValueTreeState().getRawParameterValue (paramId);
    return raw != nullptr ? raw->load() : 0.0f;
}

GbSoundChip::Wave GbAudioProcessorEditor::shownWave() const
{
    // The playing wave reads the patch's wave index through the same clamp.
    return processor.getPlayingWave();
}

//==============================================================================
void GbAudioProcessorEditor::layoutKnobs (int first, int count, juce::Rectangle<int> area, int columns)
{
    // Rounds up, so a partly filled last row still counts: 8 knobs in 4 columns give (8 + 3) / 4 =
    // 2 rows.
    const int rows = (count + columns - 1) / columns;
    const int cellW = area.getWidth() / columns, cellH = area.getHeight() / std::max (rows, 1);
    for (int i = 0; i < count; ++i)
    {
        const juce::Rectangle<int> cell (area.getX() + (i % columns) * cellW, area.getY() + (i / columns) * cellH,
                                         cellW, cellH);
        auto& knob = knobs[(size_t) (first + i)];
        auto c = cell;
        // The caption takes the bottom 14 pixels before the knob is sized. What is left holds the
        // largest centred square, less 2 pixels: a cell of 60 by 100 leaves 60 by 86 and a knob of
        // 58.
        knob.caption.setBounds (c.removeFromBottom (14));
        const int side = std::min (c.getWidth(), c.getHeight()) - 2;
        knob.slider.setBounds (c.withSizeKeepingCentre (side, side));
    }
}

void GbAudioProcessorEditor::resized()
{
    // The header row under the title seam.
    int x = 14;
    // Each call moves x past the control and a gap of 6, so the order of the calls is the order
    // from left to right.
    auto place = [&x] (juce::Component& c, int width)
    {
        c.setBounds (x, 50, width, 24);
        x += width + 6;
    };
    place (bankBox, 150);
    place (prevButton, 28);
    place (nextButton, 28);
    place (presetBox, 190);
    place (storeButton, 62);
    place (savePatchButton, 86);
    place (loadPatchButton, 86);
    place (saveBankButton, 82);
    place (loadBankButton, 82);
    // Takes what the row has left up to the right margin. The nine controls before it end with x
    // at 862, which leaves 84 pixels.
    speaker.button.setBounds (x, 50, 946 - x, 24);
    retroToggle.button.setBounds (748, 11, 108, 20);

    // Fixed places for the 960 by 540 window, with margins of 14 and gaps of 8: 14 + 240 + 8 =
    // 262, and the last panel ends at 706 + 240 = 946.
    areas[ch1Area] = { 14, 82, 240, 172 };
    areas[screenArea] = { 262, 82, 436, 172 };
    areas[ch2Area] = { 706, 82, 240, 172 };
    areas[ch3Area] = { 14, 262, 270, 264 };
    areas[ch4Area] = { 292, 262, 200, 264 };
    areas[envArpArea] = { 500, 262, 262, 264 };
    areas[outputArea] = { 770, 262, 176, 264 };
    // Lies inside the CH3 panel, between the wave box that ends at 310 and the knobs that start at
    // 434. Moving either means moving this too.
    areas[waveArea] = { 24, 318, 250, 112 };
    const auto& out = areas[outputArea];
    // Hangs on the output panel's lower right corner with 8 pixels to spare, so it has to follow
    // that area's assignment.
    areas[grilleArea] = { out.getRight() - 70, out.getBottom() - 70, 62, 62 };

    // Leaves out the title strip that drawPanel paints at the top, and a margin at the sides and
    // bottom.
    auto inner = [] (juce::Rectangle<int> panel) { return panel.withTrimmedTop (24).reduced (10, 0).withTrimmedBottom (8); };

    auto ch1 = inner (areas[ch1Area]);
    boxes[ch1DutyBox].box.setBounds (ch1.removeFromTop (24));
    layoutKnobs (ch1Knobs, 3, ch1.withTrimmedTop (8).withHeight (std::min (ch1.getHeight() - 8, 96)), 3);

    auto ch2 = inner (areas[ch2Area]);
    boxes[ch2DutyBox].box.setBounds (ch2.removeFromTop (24));
    layoutKnobs (ch2Knobs, 3, ch2.withTrimmedTop (8).withHeight (std::min (ch2.getHeight() - 8, 96)), 3);

    auto ch3 = inner (areas[ch3Area]);
    boxes[waveBox].box.setBounds (ch3.removeFromTop (24));
    // Taken from the bottom so that the middle of the panel stays free for the wave view.
    layoutKnobs (ch3Knobs, 2, ch3.removeFromBottom (84).reduced (40, 0), 2);

    auto ch4 = inner (areas[ch4Area]);
    auto switches = ch4.removeFromTop (22);
    // Of 180 pixels the left switch takes 88. The right one then takes 92 - 4 = 88, which leaves a
    // gap of 4.
    toggles[sevenBitToggle].button.setBounds (switches.removeFromLeft (switches.getWidth() / 2 - 2));
    toggles[keyTrackToggle].button.setBounds (switches.removeFromRight (switches.getWidth() - 4));
    // These two knobs end at 316 + 92 = 408, just where the DECAY knob below starts.
    layoutKnobs (ch4Knobs, 2, ch4.withTrimmedTop (8).withHeight (92), 2);
    // DECAY beside the read-out, which sits at a fixed place in the panel.
    const auto& p4 = areas[ch4Area];
    layoutKnobs (ch4Knobs + 2, 1, { p4.getX() + 10, p4.getY() + 146, 84, 84 }, 1);

    auto env = inner (areas[envArpArea]);
    auto envTop = env.removeFromTop (24);
    boxes[arpBox].box.setBounds (envTop.removeFromLeft (150));
    toggles[quantizeToggle].button.setBounds (envTop.withTrimmedLeft (8));
    layoutKnobs (envKnobs, 8, env.withTrimmedTop (8), 4);

    auto output = inner (areas[outputArea]);
    boxes[outputBox].box.setBounds (output.removeFromTop (24));
    output.removeFromTop (6);
    layoutKnobs (outputKnobs, 2, output.removeFromTop (76), 2);
    output.removeFromTop (6);
    toggles[monoToggle].button.setBounds (output.removeFromTop (22).removeFromLeft (80));

    speaker.panel.setBounds (getLocalBounds());
}

//==============================================================================
void GbAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The face fills the whole background, so the screen has to be painted after it.
    paintFace (g);
    paintScreen (g, areas[screenArea]);
}

void GbAudioProcessorEditor::drawPanel (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                                        juce::Colour accent)
{
    const auto r = area.toFloat();
    g.setColour (juce::Colours::white.withAlpha (0.55f));
    // Negative trims enlarge the rectangle, by 1 pixel at the left and top and 2 at the right and
    // bottom. Drawn before the fill, only the part outside the panel remains as a light rim.
    g.drawRoundedRectangle (r.withTrimmedLeft (-1.0f).withTrimmedTop (-1.0f).withTrimmedRight (-2.0f).withTrimmedBottom (-2.0f),
                            8.0f, 1.2f);
    fillPanelShape (g, r);
    g.setColour (juce::Colour (0xff171919));
    g.drawRoundedRectangle (r, 7.0f, 1.3f);
    g.setColour (accent);
    g.fillRoundedRectangle (r.getX() + 10.0f, r.getY() + 7.5f, 5.0f, 11.5f, 2.5f);
    g.setColour (juce::Colour (0xffeae9e1));
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    g.drawFittedText (title, area.getX() + 20, area.getY() + 5, area.getWidth() - 28, 16, juce::Justification::centredLeft, 1);
}

void GbAudioProcessorEditor::paintFace (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xffd4d3cc), 0.0f, juce::Colour (0xffb8b6ad), h));
    g.fillAll();
    g.setColour (juce::Colours::white.withAlpha (0.55f));
    g.drawRect (juce::Rectangle<float> (1.0f, 1.0f, w - 2.0f, h - 2.0f), 1.5f);
    g.setColour (juce::Colour (0xff7f7e77));
    g.drawRect (juce::Rectangle<float> (3.0f, 3.0f, w - 6.0f, h - 6.0f), 1.2f);

    const juce::Colour seamDark (0xff8e8d85);
    g.setColour (seamDark);
    g.drawHorizontalLine (41, 4.0f, w - 4.0f);
    g.setColour (juce::Colours::white.withAlpha (0.55f));
    g.drawHorizontalLine (42, 4.0f, w - 4.0f);
    for (int grooveX : { 46, getWidth() - 46 })
    {
        g.setColour (seamDark);
        g.drawVerticalLine (grooveX, 4.0f, 41.0f);
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        g.drawVerticalLine (grooveX + 1, 4.0f, 41.0f);
    }

    const juce::Rectangle<float> power (60.0f, 11.0f, 94.0f, 20.0f);
    g.setColour (juce::Colour (0xffbdbcb4));
    g.fillRoundedRectangle (power, 10.0f);
    g.setColour (juce::Colour (0xff8a8981));
    g.drawRoundedRectangle (power, 10.0f, 1.0f);
    g.setColour (juce::Colour (0xff3a3935));
    g.setFont (juce::Font (8.5f, juce::Font::bold));
    g.drawText ("< OFF - ON >", power, juce::Justification::centred);

    g.setColour (dmgNavy);
    g.setFont (boldItalicFont (20.0f));
    g.drawText ("CHIRPEL", 174, 6, 210, 26, juce::Justification::centredLeft);
    g.setColour (dmgMaroon);
    g.setFont (juce::Font (9.5f, juce::Font::bold));
    g.drawText ("HANDHELD 4-CHANNEL PULSE / WAVE / NOISE SYNTH", 386, 15, 360, 14, juce::Justification::centredLeft);
    g.fillRect (866.0f, 16.0f, 36.0f, 2.5f);
    g.setColour (dmgNavy);
    g.fillRect (866.0f, 22.0f, 36.0f, 2.5f);

    drawPanel (g, areas[ch1Area], "CH1 PULSE + SWEEP", dmgCrimson);
    drawPanel (g, areas[ch2Area], "CH2 PULSE", pulseBlue);
    drawPanel (g, areas[ch3Area], "CH3 4-BIT WAVE RAM", dmgLime);
    drawPanel (g, areas[ch4Area], "CH4 LFSR NOISE", noiseOrange);
    drawPanel (g, areas[envArpArea], "4-BIT ENV & ARP", dmgLime);
    drawPanel (g, areas[outputArea], "DMG OUTPUT", dmgMaroon);

    // Both views lie inside panels painted just above and would be covered if they came first.
    paintWaveView (g, areas[waveArea]);
    paintNoiseReadout (g, areas[ch4Area]);

    {
        const auto grille = areas[grilleArea].toFloat();
        const auto centre = grille.getCentre();
        // Restores the transform at the end of the block; otherwise the label and the screws below
        // would be turned as well.
        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::rotation (-0.54f, centre.x, centre.y));
        for (int i = 0; i < 6; ++i)
        {
            const float length = (i == 0 || i == 5) ? 34.0f : 44.0f;
            // Six slots 5 wide at a spacing of 12 span 5 * 12 + 5 = 65 pixels, so starting 32.5
            // left of the centre puts the group in the middle.
            const juce::Rectangle<float> slot (centre.x - 32.5f + 12.0f * (float) i, centre.y - length / 2.0f, 5.0f, length);
            g.setColour (juce::Colour (0xff131514));
            g.fillRoundedRectangle (slot, 2.5f);
            g.setColour (juce::Colours::white.withAlpha (0.18f));
            g.drawRoundedRectangle (slot.translated (0.6f, 0.6f), 2.5f, 0.8f);
        }
    }

    const auto& out = areas[outputArea];
    g.setColour (juce::Colour (0xffaeb2a7));
    g.setFont (juce::Font (8.5f, juce::Font::bold));
    g.drawFittedText ("STEREO PHONES\n& 28MM SPEAKER\nHANDHELD OUTPUT", out.getX() + 12, out.getBottom() - 62, 98, 48,
                      juce::Justification::centredLeft, 3);

    for (auto [sx, sy] : { std::pair { 14.0f, 14.0f }, { w - 14.0f, 14.0f }, { 14.0f, h - 14.0f }, { w - 14.0f, h - 14.0f } })
        drawScrew (g, sx, sy);
}

void GbAudioProcessorEditor::paintWaveView (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto r = area.toFloat();
    g.setColour (juce::Colour (0xff171c15));
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (juce::Colour (0xff4d5c42));
    g.drawRoundedRectangle (r, 5.0f, 1.0f);

    const auto mono = juce::Font::getDefaultMonospacedFontName();
    g.setColour (dmgShade0.withAlpha (0.85f));
    g.setFont (juce::Font (mono, 8.5f, juce::Font::bold));
    g.drawText ("FF30-3F  32x4-BIT RAM", area.getX() + 6, area.getY() + 3, area.getWidth() - 12,
                std::min (13, area.getHeight() - 6), juce::Justification::centredLeft);

    const auto wave = shownWave();
    // Thirty-two columns share the width inside the margins: 238 / 32 gives about 7.4 pixels each,
    // one of them a gap. The 32 has to agree with kWaveLength, which the loop runs to.
    const float c = (r.getWidth() - 12.0f) / 32.0f, bar = std::max (1.5f, c - 1.0f);
    // Of the height, 18 pixels go to the heading and 20 to the hex line, so an area of 112 leaves
    // 74 for the bars.
    const float top = r.getY() + 18.0f, p = std::max (0.0f, r.getHeight() - 38.0f);
    for (int i = 0; i < GbSoundChip::kWaveLength; ++i)
    {
        const float s = (float) (wave[(size_t) i] & 0x0f);
        // Sample 15 fills the 74 pixels and sample 8 about 39. Sample 0 still gets 2 pixels, so
        // its column shows as a bright cap on the base line.
        const float t = std::max (2.0f, p * s / 15.0f);
        const juce::Rectangle<float> column (r.getX() + 6.0f + (float) i * c + 0.4f, top + p - t, bar, t);
        g.setColour (dmgShade2);
        g.fillRect (column);
        g.setColour (dmgShade0);
        g.fillRect (column.withHeight (2.0f));
    }

    const int lineHeight = std::min (14, area.getHeight() - 4);
    g.setColour (juce::Colour (0xff9eb86b));
    g.setFont (juce::Font (mono, 8.0f, juce::Font::plain));
    g.drawText (waveHexLine (wave), area.getX() + 6, area.getBottom() - 2 - lineHeight, area.getWidth() - 12, lineHeight,
                juce::Justification::centredLeft);
}

void GbAudioProcessorEditor::paintNoiseReadout (juce::Graphics& g, juce::Rectangle<int> panel)
{
    // Fixed offsets within the panel that keep clear of the DECAY knob, whose cell ends 94 pixels
    // from the panel's left edge.
    const juce::Rectangle<int> box (panel.getX() + 100, panel.getY() + 150, 84, 62);
    g.setColour (juce::Colour (0xff191c1a));
    g.fillRoundedRectangle (box.toFloat(), 5.0f);
    g.setColour (juce::Colour (0xff565c52));
    g.drawRoundedRectangle (box.toFloat(), 5.0f, 1.0f);

    // Switch parameters are stored as floats, so 0.5 divides off from on.
    const bool sevenBit = rawValue ("noise7Bit") >= 0.5f, keyTrack = rawValue ("noiseKeyTrack") >= 0.5f;
    g.setColour (noiseOrange);
    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 9.0f, juce::Font::bold));
    g.drawText (sevenBit ? "7-BIT" : "15-BIT", box.getX(), box.getY() + 6, 84, 14, juce::Justification::centred);
    g.setColour (juce::Colour (0xffc9cec4));
    g.setFont (juce::Font (8.0f, juce::Font::bold));
    g.drawFittedText (sevenBit ? "METALLIC\nTONAL" : "WHITE\nNOISE", box.getX(), box.getY() + 22, 84, 26,
                      juce::Justification::centred, 2);
    g.setColour (keyTrack ? dmgLime : juce::Colour (0xff9aa095));
    g.setFont (juce::Font (7.5f, juce::Font::bold));
    g.drawText (keyTrack ? "PITCH: KEY" : "PITCH: FIX", box.getX(), box.getY() + 48, 84, 14, juce::Justification::centred);
}

void GbAudioProcessorEditor::paintScreen (juce::Graphics& g, juce::Rectangle<int> area)
{
    // A bezel around the LCD glass, as on the console.
    const auto bezel = area.toFloat();
    g.setColour (juce::Colour (0xff5a5c68));
    g.fillRoundedRectangle (bezel, 8.0f);
    g.setColour (juce::Colour (0xff3e404a));
    g.drawRoundedRectangle (bezel.reduced (0.5f), 8.0f, 1.0f);

    g.setColour (juce::Colour (0xffd8d8d0));
    g.setFont (juce::Font (7.5f, juce::Font::bold));
    g.drawText ("4-CH MATRIX WITH STEREO SOUND", area.getX() + 12, area.getY() + 4, area.getWidth() - 90, 12,
                juce::Justification::centredLeft);
    // The power lamp: the console is on while its window is open.
    g.setColour (dmgCrimson);
    g.fillEllipse ((float) area.getRight() - 74.0f, (float) area.getY() + 6.0f, 7.0f, 7.0f);
    g.setColour (juce::Colour (0xffd8d8d0));
    g.drawText ("BATTERY", area.getRight() - 64, area.getY() + 4, 54, 12, juce::Justification::centredLeft);

    const auto lcd = area.reduced (12, 0).withTrimmedTop (18).withTrimmedBottom (10);
    g.setColour (dmgShade1);
    g.fillRect (lcd);
    g.setColour (dmgShade3.withAlpha (0.6f));
    g.drawRect (lcd, 1);

    const auto mono = juce::Font::getDefaultMonospacedFontName();
    auto text = lcd.reduced (8, 6);
    g.setColour (dmgShade3);
    g.setFont (juce::Font (mono, 11.0f, juce::Font::bold));
    g.drawFittedText (statusText, text.removeFromTop (16), juce::Justification::centredLeft, 1);

    // The raw value is a float, so it is rounded and clamped before it is used to look up a name.
    const int arp = juce::jlimit (0, 7, (int) std::round (rawValue ("arpMode")));
    const int waveIndex = juce::jlimit (0, 11, (int) std::round (rawValue ("ch3WavePreset")));
    g.setColour (dmgInk);
    g.setFont (juce::Font (mono, 9.0f, juce::Font::plain));
    auto info = text.removeFromTop (14);
    // removeFromLeft also shortens info, so the next text gets the remaining half.
    g.drawText ("ARP: " + arpModeName (arp), info.removeFromLeft (info.getWidth() / 2), juce::Justification::centredLeft);
    g.drawText ("WAVE: " + wavePresetName (waveIndex), info, juce::Justification::centredLeft);
    auto info2 = text.removeFromTop (14);
    // Drops the number in front of the name, so "07  LEAD" shows as "LEAD". With nothing selected
    // the text stays empty.
    g.drawText ("PRESET: " + presetBox.getText().fromFirstOccurrenceOf ("  ", false, false), info2.removeFromLeft (info2.getWidth() * 2 / 3),
                juce::Justification::centredLeft);
    g.drawText ("VOICES: " + juce::String (processor.getActiveVoiceCount()), info2, juce::Justification::centredLeft);

    auto scopeArea = text.withTrimmedTop (4);
    g.setColour (dmgInk);
    g.setFont (juce::Font (mono, 8.0f, juce::Font::bold));
    g.drawText ("PAPU SCOPE", scopeArea.removeFromTop (11), juce::Justification::centredLeft);
    const auto plot = scopeArea.toFloat();
    g.setColour (dmgShade2.withAlpha (0.35f));
    g.drawHorizontalLine ((int) plot.getCentreY(), plot.getX(), plot.getRight());
    juce::Path trace;
    for (size_t i = 0; i < scope.size(); ++i)
    {
        // Dividing by 127 for 128 points puts the first on the left edge and the last on the
        // right.
        const float px = plot.getX() + plot.getWidth() * (float) i / (float) (scope.size() - 1);
        // Screen y grows downwards, hence the minus. Samples are clamped to -1..1 and scaled to 45
        // percent of the height on either side, so the trace stays inside the plot.
        const float py = plot.getCentreY() - juce::jlimit (-1.0f, 1.0f, scope[i]) * plot.getHeight() * 0.45f;
        if (i == 0)
            trace.startNewSubPath (px, py);
        else
            trace.lineTo (px, py);
    }
    g.setColour (dmgShade3);
    g.strokePath (trace, juce::PathStrokeType (1.4f));
}

void GbAudioProcessorEditor::timerCallback()
{
    // The counter shows changes made outside this window's controls as well, and comparing it
    // avoids rebuilding the boxes on each tick.
    if (processor.getPresetChangeCounter() != lastPresetCounter)
        refreshPresetDisplay();
    // Only a pointer is passed, without a length, so the scope array must be as long as the
    // snapshot the processor writes.
    processor.getScopeSnapshot (scope.data());
    // Enough for what changes by itself: the trace, the voice count and the names on the screen
    // are all drawn by paintScreen.
    repaint (areas[screenArea]);
}
} // namespace gameboy
