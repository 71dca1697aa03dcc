/*
 * Shows the plug-in's window: a header with the preset controls above a card with two faces, a
 * front with four large knobs and a scope, and a reverse with the full set of controls.
 * Attachments tie the controls to the parameter tree, so edits and automation travel through it. A
 * 60 Hz timer copies levels, scope points and the preset counter from the processor, and the paint
 * methods draw from those copies. Turning the card shows two snapshots while both live faces are
 * hidden, and the timer brings the new face up at the end.
 */
#include "plugins/kestrin/KestrinAudioProcessorEditor.h"

#include "plugins/kestrin/KestrinAudioProcessor.h"
#include "KestrinBinaryData.h"

#include <cmath>

namespace kestrin
{
namespace
{
using namespace palette;

constexpr int kEditorWidth = 960;
constexpr int kEditorHeight = 600;
constexpr int kHeaderHeight = 44;
// Share of a flip done per timer tick: the 18th tick passes 1.0, so at 60 Hz a flip lasts about
// 0.3 seconds.
constexpr float kFlipStep = 0.058f;
const juce::Rectangle<int> kStatusLine { 14, 11, 480, 18 }; // on the reverse face
constexpr float kPi = juce::MathConstants<float>::pi;

// One reverse-face knob: its caption, the parameter it controls, its arc colour, and whether it
// moves in whole steps and so needs a shorter drag.
struct KnobRow
{
    const char* caption;
    const char* id;
    juce::uint32 colour;
    bool stepped = false;
};

// Opaque ARGB colours with short names, to keep the table below readable.
constexpr juce::uint32 A = 0xffc7323a, D = 0xff941e24, M = 0xff8a7274;

// The reverse face's knobs, panel by panel; `kKnobGroups` says how many each takes.
const std::array<KnobRow, 44> kKnobRows { {
    { "SHAPE", "oscShape", D }, { "FDBK", "oscFeedback", A }, { "SYNC", "syncRatio", A }, { "DIRT", "oscDirt", D },
    { "OSC2", "osc2Mix", D }, { "O2 SEMI", "osc2Semi", M, true }, { "O2 DET", "osc2Detune", M },
    { "RING", "ringMod", A }, { "SUB LVL", "subLevel", M }, { "SUB OCT", "subOctave", M, true },

    { "CUTOFF", "filterCutoff", A }, { "RESO", "filterReso", A }, { "DRIVE", "filterDrive", D },
    { "ENV AMT", "filterEnvAmt", D }, { "KEY TRK", "filterKeyTrk", M }, { "SYNC ENV", "syncEnvAmt", D },

    { "FOLD", "foldAmt", A }, { "ASYM", "asymClip", A }, { "SLEW", "slewAmt", D }, { "CRUSH", "crushAmt", D },
    { "MIX", "destMix", M },

    { "A.ATK", "ampAttack", D }, { "A.DEC", "ampDecay", D }, { "A.SUS", "ampSustain", D }, { "A.REL", "ampRelease", D },
    { "M.ATK", "modAttack", M }, { "M.DEC", "modDecay", M }, { "M.SUS", "modSustain", M }, { "M.REL", "modRelease", M },

    { "LFO HZ", "lfoRateHz", D }, { "->FILT", "lfoToFilter", D }, { "->FOLD", "lfoToFold", A },
    { "->PTCH", "lfoToPitch", M }, { "GRIME", "grimeMix", D }, { "SLAP", "grimeTimeMs", M }, { "G.FDBK", "grimeFb", D },
    { "GLIDE", "glideMs", M }, { "WIDTH", "stereoWidth", M },

    { "OCT", "arpOctaves", M, true }, { "A.GAT", "arpGateLen", D }, { "G.DEP", "gateDepth", A },
    { "G.SMO", "gateSmooth", D }, { "G.PAN", "gatePan", M }, { "BPM", "internalBpm", M },
} };

// Index of each panel's first row in kKnobRows: the filter's six rows are 10 to 15, so the next
// group starts at 16. A row inserted in the table shifts the later starts, and layoutReverseFace
// names the counts.
enum KnobGroup
{
    oscGroup = 0,
    filterGroup = 10,
    destructionGroup = 16,
    ampGroup = 21,
    modGroup = 25,
    lfoGroup = 29,
    arpGroup = 38
};

struct BoxRow
{
    const char* id;
    const char* prefix;
};

// Positions in kBoxRows and in `boxes`, so the order must match the table below.
enum BoxIndex
{
    oscWaveBox,
    subShapeBox,
    filterModeBox,
    lfoShapeBox,
    arpModeBox,
    arpRateBox,
    gatePatternBox
};

const std::array<BoxRow, 7> kBoxRows { { { "oscWave", "" },
                                         { "subShape", "Sub: " },
                                         { "filterMode", "SVF: " },
                                         { "lfoShape", "LFO: " },
                                         { "arpMode", "Arp: " },
                                         { "arpRate", "" },
                                         { "gatePattern", "Gate: " } } };

// In the order of sectionRects. Index 1 is the monitor, which paintReverseFace draws by another
// route, without this title.
const std::array<const char*, 7> kPanelTitles { "FEEDBACK OSCILLATOR & CLEAN SUB", "", "ARPEGGIATOR & TRANCE GATE",
                                                "NONLINEAR ZDF SVF", "4X DESTRUCTION CHAIN", "AMP & MOD ENVELOPES",
                                                "CHAOS LFO, GRIME FX & MASTER" };

// A linear search, giving -1 for an unknown ID; formatKestrinValue relies on that to reject it.
int parameterIndex (const juce::String& id)
{
    const auto& specs = parameterSpecs();
    for (size_t i = 0; i < specs.size(); ++i)
        if (id == specs[i].id)
            return (int) i;
    return -1;
}

juce::String fixed (double value, int decimals) { return juce::String (value, decimals); }

// Truncation that a value a hair below a whole number, from float steps, does not cost a unit.
int truncated (double value) { return (int) std::trunc (value + (value >= 0 ? 1.0e-9 : -1.0e-9)); }

// Halves away from zero.
juce::String rounded (double value) { return juce::String ((int) std::round (value)); }

// The image cache hands back a shared image, so reopening the editor need not decode it again. An
// image that cannot be decoded is invalid, and paintFrontFace then draws a gradient.
juce::Image loadBackground()
{
    return juce::ImageCache::getFromMemory (KestrinBinary::KestrinBackground_jpg, KestrinBinary::KestrinBackground_jpgSize);
}
} // namespace

// Turns a plain, not normalised, value into text with its unit. An unknown ID gives an empty
// string, and an ID without a rule of its own is taken as a fraction and shown in percent.
juce::String formatKestrinValue (const juce::String& id, double value)
{
    if (parameterIndex (id) < 0)
        return {};
    // The unit changes at 1000: 2500 reads "2.50 kHz", while 999.9 is cut to "999 Hz" rather than
    // rounded up to a 1000 that belongs to the other form.
    if (id == "filterCutoff")
        return value >= 1000.0 ? fixed (value / 1000.0, 2) + " kHz" : juce::String (truncated (value)) + " Hz";
    if (id == "lfoRateHz")
        return fixed (value, 2) + " Hz";
    if (id == "grimeTimeMs" || id == "glideMs")
        return rounded (value) + " ms";
    // Times are held in seconds: 0.05 reads "50 ms", and 0.1 already reads "0.10 s".
    if (id == "ampAttack" || id == "ampDecay" || id == "ampRelease" || id == "modAttack" || id == "modDecay"
        || id == "modRelease")
        return value < 0.1 ? juce::String (truncated (value * 1000.0)) + " ms" : fixed (value, 2) + " s";
    if (id == "osc2Semi" || id == "subOctave" || id == "arpOctaves")
        return rounded (value);
    if (id == "internalBpm")
        return fixed (value, 1) + " BPM";
    return rounded (value * 100.0) + "%";
}

// Picks the first preferred family that is installed, so the order of the table is the order of
// preference. The names are passed in, which lets a caller fetch the list once for several fonts.
juce::Font chooseDisplayFonts (const juce::StringArray& installedNames, float height, float kerning,
                               float horizontalScale)
{
    struct Preferred
    {
        const char* name;
        const char* style;
    };
    static constexpr Preferred preferred[] = { { "Segoe UI Black", "" },      { "Bahnschrift", "Bold" },
                                               { "Arial Black", "" },         { "DIN Condensed", "Bold" },
                                               { "Helvetica Neue", "Condensed Black" }, { "Liberation Sans", "Bold" } };
    // The fallback, kept if none of the preferred families is found.
    auto font = juce::Font (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::bold);
    for (const auto& p : preferred)
    {
        // The search ignores case, and the font is then made with the spelling the system
        // reported.
        const auto at = installedNames.indexOf (p.name, true);
        if (at < 0)
            continue;
        // With a style given, the named face is asked for; without one, the family name alone must
        // carry the weight, so it is requested as plain.
        font = juce::String (p.style).isEmpty() ? juce::Font (installedNames[at], height, juce::Font::plain)
                                                : juce::Font (installedNames[at], p.style, height);
        break;
    }
    return font.withExtraKerningFactor (kerning).withHorizontalScale (horizontalScale);
}

juce::Font chooseDisplayFonts (float height, float kerning, float horizontalScale)
{
    return chooseDisplayFonts (juce::Font::findAllTypefaceNames(), height, kerning, horizontalScale);
}

// Fills the area row by row with a square knob above a caption in each cell. Six knobs in three
// columns over 200 by 150 give cells of 66 by 75, a caption 12 high and knobs of 61; the fifth
// knob lands at 68, 76. No knobs or no columns give an empty list.
std::vector<KnobGridCell> layoutKnobGrid (int numKnobs, juce::Rectangle<int> area, int columns)
{
    std::vector<KnobGridCell> cells;
    if (numKnobs <= 0 || columns <= 0)
        return cells;
    // Rounds up, so five knobs in two columns take three rows.
    const int rows = (numKnobs + columns - 1) / columns;
    const int cellW = area.getWidth() / columns;
    const int cellH = area.getHeight() / std::max (rows, 1);
    int e = std::max (0, cellH - 2);
    // The caption claims its height first and the knob gets the rest. In a very low cell both
    // shrink towards zero and neither turns negative.
    const int captionH = std::min (e, 12);
    e -= captionH;
    const int f = std::max (0, cellW - 4);
    const int size = std::min (e, f);
    for (int k = 0; k < numKnobs; ++k)
    {
        const int x = area.getX() + cellW * (k % columns);
        const int y = area.getY() + cellH * (k / columns);
        cells.push_back ({ { x + (f - size) / 2 + 2, y + (e - size) / 2 + 1, size, size },
                           { x + 2, y + e + 1, f, captionH } });
    }
    return cells;
}

// Slow at both ends and fast in the middle: 0.25 gives 0.0625 and 0.75 gives 0.9375. The two
// branches meet at 0.5, so the card does not jump when its image changes.
float easeFlip (float progress)
{
    const float c = juce::jlimit (0.0f, 1.0f, progress);
    return c < 0.5f ? 4.0f * c * c * c : 1.0f - std::pow (2.0f - 2.0f * c, 3.0f) / 2.0f;
}

// Both faces hand painting and layout back to the editor, which holds the controls and the copied
// levels.
void FrontFaceComponent::paint (juce::Graphics& g) { editor->paintFrontFace (g, getLocalBounds()); }
void FrontFaceComponent::resized() { editor->layoutFrontFace(); }
void ReverseFaceComponent::paint (juce::Graphics& g) { editor->paintReverseFace (g, getLocalBounds()); }
void ReverseFaceComponent::resized() { editor->layoutReverseFace (getLocalBounds()); }

KestrinAudioProcessorEditor::KestrinAudioProcessorEditor (KestrinAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    // Set before the children are added, so they inherit it as they join.
    setLookAndFeel (&lookAndFeel);
    backgroundImage = loadBackground();
    // Listing the installed fonts can be slow, so one list serves all three choices.
    const auto installed = juce::Font::findAllTypefaceNames();
    titleFont = chooseDisplayFonts (installed, 78.0f, 0.2f, 0.94f);
    subtitleFont = chooseDisplayFonts (installed, 11.0f, 0.16f, 0.96f);
    captionFont = chooseDisplayFonts (installed, 11.5f, 0.12f, 0.96f);

    // Box IDs start at 1, since a combo box uses 0 for no selection. The flag stops a refill of
    // the boxes from being taken for the user's choice.
    bankBox.onChange = [this]
    {
        if (updatingBoxes || bankBox.getSelectedId() < 1)
            return;
        // A new bank opens at its first preset. The refresh follows at once because the preset box
        // must now list that bank's names.
        processor.selectPreset (bankBox.getSelectedId() - 1, 0);
        refreshPresetDisplay();
    };
    presetBox.onChange = [this]
    {
        if (updatingBoxes || presetBox.getSelectedId() < 1)
            return;
        // Takes the bank from the processor rather than from the bank box, so the preset index
        // goes with the bank whose names were listed.
        processor.selectPreset (processor.getCurrentBank(), presetBox.getSelectedId() - 1);
        setStatus ("PATCH: " + processor.getCurrentPresetName().toUpperCase());
    };
    prevButton.onClick = [this]
    {
        processor.stepProgram (-1);
        refreshPresetDisplay();
    };
    nextButton.onClick = [this]
    {
        processor.stepProgram (+1);
        refreshPresetDisplay();
    };
    for (auto* b : { &prevButton, &nextButton })
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff231719));
    settingsButton.setColour (juce::TextButton::buttonColourId, maroon);
    settingsButton.onClick = [this] { setFaceShown (! reverseShown); };
    for (auto* c : std::initializer_list<juce::Component*> { &bankBox, &presetBox, &prevButton, &nextButton, &settingsButton })
        addAndMakeVisible (*c);

    // The front is shown from the start, while the reverse is added hidden and waits for
    // setFaceShown.
    addAndMakeVisible (frontFace);
    addChildComponent (reverseFace);

    // These four parameters also have knobs on the reverse face. Both attach to the same
    // parameter, so moving one moves the other.
    setupHeroKnob (heroKnobs[0], "filterCutoff", "CUTOFF", accentRed);
    setupHeroKnob (heroKnobs[1], "foldAmt", "DESTRUCT", deepRed);
    setupHeroKnob (heroKnobs[2], "oscFeedback", "FEEDBACK", accentRed);
    setupHeroKnob (heroKnobs[3], "subLevel", "CLEAN SUB", ashMauve);

    storeButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff941e24));
    for (auto* b : { &savePatchButton, &loadPatchButton })
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2b1719));
    for (auto* b : { &saveBankButton, &loadBankButton })
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff221c1e));
    storeButton.onClick = [this] { handleStorePatch(); };
    savePatchButton.onClick = [this] { handleSavePatch(); };
    loadPatchButton.onClick = [this] { handleLoadPatch(); };
    saveBankButton.onClick = [this] { handleExportBank(); };
    loadBankButton.onClick = [this] { handleLoadBank(); };
    for (auto* b : { &storeButton, &savePatchButton, &loadPatchButton, &saveBankButton, &loadBankButton })
        reverseFace.addAndMakeVisible (*b);

    // Index i picks the same entry in the controls and in the table, as BoxIndex requires; the
    // knob loop below works alike with kKnobRows.
    for (size_t i = 0; i < boxes.size(); ++i)
        setupBox (boxes[i], kBoxRows[i].id, kBoxRows[i].prefix);
    setupToggle (toggles[0], "subBypass", "SUB BYPASS");
    setupToggle (toggles[1], "monoMode", "MONO");
    for (size_t i = 0; i < knobs.size(); ++i)
        setupKnob (knobs[i], kKnobRows[i].id, kKnobRows[i].caption, juce::Colour (kKnobRows[i].colour),
                   kKnobRows[i].stepped);

    outputSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    outputSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    outputSlider.setComponentID ("masterGain");
    // Attached before the handler below is set, so taking the initial value does not write a
    // status message.
    attach (outputSlider, "masterGain", outputAttachment);
    outputSlider.onValueChange = [this]
    { setStatus ("MASTER OUTPUT: " + rounded (outputSlider.getValue() * 100.0) + "%"); };
    outputLabel.setText ("OUTPUT LEVEL", juce::dontSendNotification);
    outputLabel.setJustificationType (juce::Justification::centredLeft);
    outputLabel.setFont (juce::Font (8.5f, juce::Font::bold));
    outputLabel.setColour (juce::Label::textColourId, dimText);
    outputLabel.setBorderSize ({});
    reverseFace.addAndMakeVisible (outputSlider);
    reverseFace.addAndMakeVisible (outputLabel);

    // Boxes and read-outs are filled before the window gets its size, which triggers the first
    // layout. The timer starts last, when its callback finds everything in place.
    refreshPresetDisplay();
    updateValueLabels();
    setSize (kEditorWidth, kEditorHeight);
    startTimerHz (60);
}

KestrinAudioProcessorEditor::~KestrinAudioProcessorEditor()
{
    // No tick may reach the processor or the faces while they are being taken down.
    stopTimer();
    // lookAndFeel is a member and goes before the Component base, which must not be left pointing
    // at it.
    setLookAndFeel (nullptr);
    closeChooser();
}

void KestrinAudioProcessorEditor::attach (juce::Slider& slider, const juce::String& paramId,
                                          std::unique_ptr<SliderAttachment>& attachment)
{
    // The attachment gives the slider the parameter's range, so it has to exist before the value
    // is set below. Replacing the pointer ends an earlier attachment.
    attachment = std::make_unique<SliderAttachment> (processor.getValueTreeState(), paramId, slider);
    // Inside a host the attachment may deliver the parameter's value later,
    // from the message loop; the slider takes it now, so that arrival is no
    // change to report. The value handlers are set after this.
    if (auto* parameter = processor.getValueTreeState().getParameter (paramId))
        slider.setValue (parameter->convertFrom0to1 (parameter->getValue()), juce::dontSendNotification);
}

// Ties one front knob to its parameter and sets up its two labels. The parameter ID is kept in the
// knob because updateValueLabels needs it later.
void KestrinAudioProcessorEditor::setupHeroKnob (HeroKnob& knob, const juce::String& paramId,
                                                 const juce::String& caption, juce::Colour colour)
{
    knob.paramId = paramId;
    knob.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.slider.setColour (juce::Slider::rotarySliderFillColourId, colour);
    knob.slider.getProperties().set ("heroKnob", true);
    // Angles run clockwise from the top, so 1.22 to 2.78 pi is a sweep of about 281 degrees with
    // its gap at the bottom. The last argument stops the knob at its ends instead of wrapping.
    knob.slider.setRotaryParameters (1.22f * kPi, 2.78f * kPi, true);
    knob.slider.setComponentID (paramId);
    attach (knob.slider, paramId, knob.attachment);
    // The handler keeps a reference to the knob, so the knob must stay where it is for as long as
    // the slider can call it.
    knob.slider.onValueChange = [this, &knob]
    { knob.value.setText (formatParameterValue (knob.paramId), juce::dontSendNotification); };

    knob.caption.setText (caption, juce::dontSendNotification);
    knob.caption.setJustificationType (juce::Justification::centred);
    knob.caption.setFont (captionFont);
    knob.caption.setColour (juce::Label::textColourId, boneText);
    knob.value.setJustificationType (juce::Justification::centred);
    knob.value.setFont (juce::Font (10.0f));
    knob.value.setColour (juce::Label::textColourId, dimText);
    for (auto* c : std::initializer_list<juce::Component*> { &knob.slider, &knob.caption, &knob.value })
        frontFace.addAndMakeVisible (*c);
}

void KestrinAudioProcessorEditor::setupKnob (LabeledKnob& knob, const juce::String& paramId,
                                             const juce::String& caption, juce::Colour colour, bool stepped)
{
    knob.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.slider.setColour (juce::Slider::rotarySliderFillColourId, colour);
    knob.slider.setRotaryParameters (1.25f * kPi, 2.75f * kPi, true);
    // A stepped knob moves a whole step for less travel than the default 250 pixels.
    if (stepped)
        knob.slider.setMouseDragSensitivity (130);
    // The parameter ID doubles as the component ID, so a control can be found by the parameter it
    // moves.
    knob.slider.setComponentID (paramId);
    attach (knob.slider, paramId, knob.attachment);
    // ID and caption are captured by value: the arguments may be temporaries that are gone when
    // the knob is turned.
    knob.slider.onValueChange = [this, paramId, caption]
    { setStatus (caption + ": " + formatParameterValue (paramId)); };
    knob.caption.setText (caption, juce::dontSendNotification);
    knob.caption.setJustificationType (juce::Justification::centred);
    knob.caption.setFont (juce::Font (8.5f, juce::Font::bold));
    knob.caption.setColour (juce::Label::textColourId, dimText);
    knob.caption.setBorderSize ({});
    reverseFace.addAndMakeVisible (knob.slider);
    reverseFace.addAndMakeVisible (knob.caption);
}

void KestrinAudioProcessorEditor::setupBox (ChoiceBox& box, const juce::String& paramId, const juce::String& prefix)
{
    // The items must be in the box before the attachment is made, because it selects the entry for
    // the parameter's current value at once. IDs are index plus 1, as 0 means no selection.
    const auto items = choiceItems (parameterIndex (paramId));
    for (int i = 0; i < items.size(); ++i)
        box.box.addItem (prefix + items[i], i + 1);
    box.box.setComponentID (paramId);
    box.attachment = std::make_unique<ComboBoxAttachment> (processor.getValueTreeState(), paramId, box.box);
    reverseFace.addAndMakeVisible (box.box);
}

void KestrinAudioProcessorEditor::setupToggle (Toggle& toggle, const juce::String& paramId, const juce::String& text)
{
    toggle.button.setButtonText (text);
    toggle.button.setComponentID (paramId);
    toggle.attachment = std::make_unique<ButtonAttachment> (processor.getValueTreeState(), paramId, toggle.button);
    reverseFace.addAndMakeVisible (toggle.button);
}

// Reads the parameter itself rather than a slider, so the text is right whichever control or host
// moved it. An unknown ID gives an empty string.
juce::String KestrinAudioProcessorEditor::formatParameterValue (const juce::String& paramId) const
{
    auto* parameter = processor.getValueTreeState().getParameter (paramId);
    if (parameter == nullptr)
        return {};
    // Parameters hold their steps in single precision (0.1 s is 0.099999994):
    // back on the step, the unit switches see the value the knob was set to.
    const auto& range = parameter->getNormalisableRange();
    double value = range.convertFrom0to1 (parameter->getValue());
    if (range.interval > 0.0f)
    {
        const double start = range.start, step = range.interval;
        // Counts whole steps from the range's start. With a start of 0 and a step of 0.01,
        // 0.099999994 lies ten steps up.
        value = start + std::round ((value - start) / step) * step;
        // The step itself is a float, so ten of them give 0.0999999978. Rounding to six decimals
        // makes that 0.1, and an attack time reads "0.10 s" instead of "99 ms".
        value = std::round (value * 1.0e6) / 1.0e6;
    }
    return formatKestrinValue (paramId, value);
}

void KestrinAudioProcessorEditor::setStatus (const juce::String& text)
{
    statusText = text;
    // The timer repaints only the monitor on the reverse face; the status line shows at once.
    reverseFace.repaint (kStatusLine);
}

// Rebuilds both boxes from the processor, silently. It reads the selection and does not change it,
// so it may be called after any preset change, whoever made it.
void KestrinAudioProcessorEditor::refreshPresetDisplay()
{
    updatingBoxes = true;
    bankBox.clear (juce::dontSendNotification);
    const int numBanks = processor.getNumBanks();
    for (int i = 0; i < numBanks; ++i)
        bankBox.addItem (processor.getBankName (i), i + 1);
    // Held inside the list. With no banks the result is 0, whose ID 1 matches no item, so the box
    // shows nothing selected.
    const int bank = juce::jlimit (0, std::max (numBanks - 1, 0), processor.getCurrentBank());
    bankBox.setSelectedId (bank + 1, juce::dontSendNotification);

    presetBox.clear (juce::dontSendNotification);
    const auto names = processor.getPresetNames (bank);
    for (int i = 0; i < names.size(); ++i)
        presetBox.addItem (names[i], i + 1);
    // Limited to the names just listed, as the current index may come from a longer bank.
    presetBox.setSelectedId (juce::jlimit (0, std::max (names.size() - 1, 0), processor.getCurrentPreset()) + 1,
                             juce::dontSendNotification);
    updatingBoxes = false;
    updateValueLabels();
}

// The knobs' handlers are set after the initial value was taken, so this call gives the labels
// their first text.
void KestrinAudioProcessorEditor::updateValueLabels()
{
    for (auto& knob : heroKnobs)
        knob.value.setText (formatParameterValue (knob.paramId), juce::dontSendNotification);
}

// sectionRects are relative to the face; adding the face's corner turns them into editor
// coordinates. The index is not checked and must be 0 to 6.
juce::Rectangle<int> KestrinAudioProcessorEditor::getPanelBounds (int index) const
{
    return sectionRects[(size_t) index] + faceArea.getPosition();
}

//==============================================================================
void KestrinAudioProcessorEditor::resized()
{
    const int header = std::min (getHeight(), kHeaderHeight);
    // Widths are cut from this row in turn, and a cut larger than what remains takes only the
    // remainder, so a narrow window gives empty controls, not negative ones.
    auto row = juce::Rectangle<int> (14, 8, std::max (0, getWidth() - 28), std::max (0, header - 16));
    settingsButton.setBounds (row.removeFromRight (96));
    row.removeFromRight (10);
    row.removeFromLeft (110); // the header word
    // At a width of 960 the group gets its full 460: 213 go to the left button, bank box and gaps,
    // 32 to the right button and its gap, and the preset box keeps 215.
    auto group = row.withSizeKeepingCentre (std::min (row.getWidth(), 460), row.getHeight());
    prevButton.setBounds (group.removeFromLeft (28));
    group.removeFromLeft (4);
    bankBox.setBounds (group.removeFromLeft (175));
    group.removeFromLeft (6);
    nextButton.setBounds (group.removeFromRight (28));
    group.removeFromRight (4);
    presetBox.setBounds (group);

    faceArea = getLocalBounds().withTrimmedTop (header);
    // The hidden face is sized too, so it has its layout when setFaceShown takes its snapshot.
    frontFace.setBounds (faceArea);
    reverseFace.setBounds (faceArea);
}

// Works upwards from the bottom edge. On a face of 960 by 556 the columns are 202 apart, the
// strip's content runs from 374 to 540, and the knobs are 128 across. That lies inside the plate
// paintFrontFace draws from 364 to 544, so the two must change together.
void KestrinAudioProcessorEditor::layoutFrontFace()
{
    const int w = frontFace.getWidth(), h = frontFace.getHeight();
    const int column = std::max (0, w - 152) / 4;
    const int labelWidth = std::max (0, column - 28);
    const int strip = std::min (h, 198);
    const int innerTop = h - strip + 16;
    const int inner = std::max (0, strip - 32);
    const int valueH = std::min (inner, 16);
    const int captionH = std::min (inner - valueH, 18);
    const int knobAreaH = std::max (0, inner - valueH - captionH - 4);
    // Square, limited by the lower of the free height and the label width.
    const int size = std::min (knobAreaH, labelWidth);
    for (int i = 0; i < numHeroKnobs; ++i)
    {
        auto& knob = heroKnobs[(size_t) i];
        const int x = 90 + column * i;
        knob.slider.setBounds (x + (labelWidth - size) / 2, innerTop + (knobAreaH - size) / 2, size, size);
        knob.caption.setBounds (x, innerTop + inner - valueH - captionH, labelWidth, captionH);
        knob.value.setBounds (x, innerTop + inner - valueH, labelWidth, valueH);
    }
}

// `first` and `count` select a run of `knobs`, using the starts in KnobGroup; together they must
// stay within its 44 entries.
void KestrinAudioProcessorEditor::layoutKnobs (int first, int count, juce::Rectangle<int> area, int columns)
{
    const auto cells = layoutKnobGrid (count, area, columns);
    for (int k = 0; k < (int) cells.size(); ++k)
    {
        knobs[(size_t) (first + k)].slider.setBounds (cells[(size_t) k].knob);
        knobs[(size_t) (first + k)].caption.setBounds (cells[(size_t) k].caption);
    }
}

void KestrinAudioProcessorEditor::layoutReverseFace (juce::Rectangle<int> bounds)
{
    // The buttons are cut from the right, so the code runs opposite to what is seen. At a width of
    // 960 they reach left to 538, clear of the status line, which ends at 494.
    auto buttons = juce::Rectangle<int> (bounds.getX(), 8, bounds.getWidth() - 12, std::min (bounds.getHeight() - 16, 26));
    loadBankButton.setBounds (buttons.removeFromRight (80));
    buttons.removeFromRight (4);
    saveBankButton.setBounds (buttons.removeFromRight (80));
    buttons.removeFromRight (6);
    loadPatchButton.setBounds (buttons.removeFromRight (84));
    buttons.removeFromRight (4);
    savePatchButton.setBounds (buttons.removeFromRight (84));
    buttons.removeFromRight (6);
    storeButton.setBounds (buttons.removeFromRight (62));

    auto inner = juce::Rectangle<int> (12, buttons.getBottom(), std::max (0, bounds.getWidth() - 24),
                                       std::max (0, bounds.getHeight() - buttons.getBottom() - 8));
    inner.removeFromTop (8);
    auto upper = inner.removeFromTop (std::min (inner.getHeight(), 236));
    // At a width of 936 the first panel gets 542 and, after the gap, the monitor and arpeggiator
    // share the remaining 386, one above the other.
    sectionRects[0] = upper.removeFromLeft (std::min (upper.getWidth(), (int) (0.58 * inner.getWidth())));
    upper.removeFromLeft (8);
    sectionRects[1] = upper.removeFromTop (std::min (upper.getHeight(), 96));
    upper.removeFromTop (6);
    sectionRects[2] = upper;
    inner.removeFromTop (10);
    // Both widths are taken before the cuts below, since each cut shrinks `inner`. From 936 they
    // are 252 and 205, and the last panel keeps the 250 left after three gaps.
    const int wide = (int) (0.27 * inner.getWidth()), narrow = (int) (0.22 * inner.getWidth());
    sectionRects[3] = inner.removeFromLeft (wide);
    inner.removeFromLeft (8);
    sectionRects[4] = inner.removeFromLeft (narrow);
    inner.removeFromLeft (8);
    sectionRects[5] = inner.removeFromLeft (narrow);
    inner.removeFromLeft (8);
    sectionRects[6] = inner;

    // Panel 1: the oscillator boxes and toggle over ten knobs.
    auto osc = sectionRects[0].reduced (10, 6).withTrimmedTop (20);
    // The 20 trimmed above, on top of the inset of 6, clears the title and the rule that
    // drawSectionPanel draws down to about 20.
    auto oscRow = osc.removeFromTop (24);
    boxes[oscWaveBox].box.setBounds (oscRow.removeFromLeft (140));
    oscRow.removeFromLeft (6);
    boxes[subShapeBox].box.setBounds (oscRow.removeFromLeft (130));
    oscRow.removeFromLeft (8);
    toggles[0].button.setBounds (oscRow.removeFromLeft (110));
    osc.removeFromTop (6);
    layoutKnobs (oscGroup, 10, osc, 5);

    // Panel 3: arpeggiator and gate boxes over six knobs.
    auto arp = sectionRects[2].reduced (8, 5).withTrimmedTop (18);
    auto arpRow = arp.removeFromTop (22);
    boxes[arpModeBox].box.setBounds (arpRow.removeFromLeft (112));
    arpRow.removeFromLeft (4);
    boxes[arpRateBox].box.setBounds (arpRow.removeFromLeft (62));
    arpRow.removeFromLeft (4);
    // The last box in the row takes whatever width remains, 188 in the default window.
    boxes[gatePatternBox].box.setBounds (arpRow);
    arp.removeFromTop (4);
    layoutKnobs (arpGroup, 6, arp, 6);

    // Panel 4: the filter.
    auto filter = sectionRects[3].reduced (8, 6).withTrimmedTop (20);
    boxes[filterModeBox].box.setBounds (filter.removeFromTop (24));
    filter.removeFromTop (6);
    layoutKnobs (filterGroup, 6, filter, 3);

    // Panels 5 and 6: destruction, then the envelopes one above the other.
    layoutKnobs (destructionGroup, 5, sectionRects[4].reduced (8, 6).withTrimmedTop (20), 2);
    auto envelopes = sectionRects[5].reduced (8, 6).withTrimmedTop (20);
    // The second group gets what is left after the cut, including the spare pixel of an odd
    // height.
    layoutKnobs (ampGroup, 4, envelopes.removeFromTop (envelopes.getHeight() / 2), 4);
    layoutKnobs (modGroup, 4, envelopes, 4);

    // Panel 7: LFO box and MONO, the output at the bottom, the knobs between.
    auto lfo = sectionRects[6].reduced (8, 6).withTrimmedTop (20);
    auto lfoRow = lfo.removeFromTop (24);
    boxes[lfoShapeBox].box.setBounds (lfoRow.removeFromLeft (130));
    lfoRow.removeFromLeft (6);
    toggles[1].button.setBounds (lfoRow);
    // Cut off before the knobs are laid out, so they divide only the space between the top row and
    // the output. The 28 pixels are 10 for the label and 18 for the slider.
    auto output = lfo.removeFromBottom (std::min (lfo.getHeight(), 28));
    outputLabel.setBounds (output.removeFromTop (10));
    outputSlider.setBounds (output.removeFromTop (18));
    lfo.removeFromTop (4);
    lfo.removeFromBottom (2);
    // Nine knobs in five columns make two rows, with the last cell left free.
    layoutKnobs (lfoGroup, 9, lfo, 5);
}

//==============================================================================
void KestrinAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Draws the ground and the header; the faces are child components and paint over the rest.
    g.fillAll (juce::Colour (0xff0b090a));
    const int header = std::min (getHeight(), kHeaderHeight);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff141012), 0.0f, juce::Colour (0xff0b090a),
                                                       (float) header));
    g.fillRect (0, 0, getWidth(), header);
    g.setColour (deepRed);
    g.fillEllipse (16.0f, 19.0f, 7.0f, 7.0f);
    g.setColour (dimText);
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    // Fits into the 110 pixels that resized keeps free at the left of the row.
    g.drawText ("KESTRIN", 28, 12, 90, 20, juce::Justification::centredLeft, false);
    g.setColour (juce::Colour (0xff241c1e));
    // Row 43 is the last of the header's 44, so the line sits just above the faces.
    g.drawHorizontalLine (43, 0.0f, (float) getWidth());
}

// Runs after the children are painted, which puts the turning card on top. Outside a flip it draws
// nothing.
void KestrinAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    if (! flipActive)
        return;
    const float d = easeFlip (flipProgress);
    g.setColour (juce::Colour (0xff060506));
    g.fillRect (faceArea);
    // The image changes at the halfway point, when the card is at its narrowest and the exchange
    // is hardest to see.
    const auto& image = d < 0.5f ? flipFromImage : flipToImage;
    if (! image.isValid())
        return;
    // Zero at both ends and 1 when the card is edge-on, so the shrink, the shade and the red
    // outline below swell and fade together.
    const float turn = std::sin (kPi * d);
    // The cosine narrows the card as if it turned: a width of 960 is 678 at a quarter of the way.
    // The floor of 0.015 leaves a sliver of 14 at the middle instead of nothing.
    const int w = (int) ((float) faceArea.getWidth() * std::max (std::abs (std::cos (kPi * d)), 0.015f));
    const int h = (int) ((float) faceArea.getHeight() * (1.0f - 0.045f * turn));
    const auto centre = faceArea.getCentre();
    const juce::Rectangle<int> card { centre.x - w / 2, centre.y - h / 2, w, h };
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (image, card.toFloat(), juce::RectanglePlacement::stretchToFit);
    g.setColour (juce::Colours::black.withAlpha (0.48f * turn));
    g.fillRect (card);
    g.setColour (accentRed.withAlpha (0.28f * turn));
    g.drawRect (card.toFloat(), 1.5f);
}

// Rounds the float the tree stores to a pattern index. A missing parameter gives 0, which both
// callers draw as no pattern.
int KestrinAudioProcessorEditor::currentGatePattern() const
{
    auto* raw = processor.getValueTreeState().getRawParameterValue ("gatePattern");
    return raw != nullptr ? juce::roundToInt (raw->load()) : 0;
}

void KestrinAudioProcessorEditor::paintFrontFace (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    const float w = (float) bounds.getWidth(), h = (float) bounds.getHeight();
    // `u` is the height the title hangs on; the subtitle, the step dots and the glow's centre are
    // placed from it. At a height of 556 it is about 189.
    const float cx = w / 2.0f, u = h * 0.34f;
    const float midY = 24.0f + h * 0.56f * 0.5f, amp = h * 0.56f * 0.42f;

    // The picture (or the gradient) and the glow at full strength are drawn
    // once per face size: resampling and per-pixel gradients would cost most
    // of a frame. The glow's gradient runs its alpha linearly to zero, so
    // drawing it at opacity e equals filling it with alpha e.
    if (faceBackdrop.getBounds() != bounds.withZeroOrigin() && ! bounds.isEmpty())
    {
        // The layers are rebuilt only when the face's size differs from theirs. An empty face is
        // skipped, as an image needs a width and a height.
        const auto local = bounds.withZeroOrigin().toFloat();
        faceBackdrop = juce::Image (juce::Image::RGB, bounds.getWidth(), bounds.getHeight(), true);
        juce::Graphics backdrop (faceBackdrop);
        if (backgroundImage.isValid())
        {
            backdrop.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            backdrop.drawImage (backgroundImage, local, juce::RectanglePlacement::fillDestination);
            // A dark veil over the picture, from about 27 to 47 percent opaque downwards, keeps
            // the text and curve legible.
            backdrop.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0x45060405), juce::Colour (0x78060405), local));
        }
        else
            backdrop.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff140f11), juce::Colour (0xff080708), local));
        backdrop.fillRect (local);

        // This layer needs an alpha channel, since it is laid over the backdrop at a varying
        // strength.
        faceGlow = juce::Image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
        juce::Graphics glowLayer (faceGlow);
        glowLayer.setGradientFill (juce::ColourGradient (juce::Colour (0xff8c1822), cx, u, juce::Colour (0x00090708),
                                                         cx + w * 0.44f, u, true));
        glowLayer.fillRect (local);
    }
    g.drawImageAt (faceBackdrop, bounds.getX(), bounds.getY());

    // Both levels at 1 would give 0.36, so the limit of 0.34 takes hold only near full level.
    const float glow = juce::jlimit (0.0f, 0.34f, dirtLevel * 0.22f + subMeterLevel * 0.14f);
    if (glow > 0.005f)
    {
        g.setOpacity (glow);
        g.drawImageAt (faceGlow, bounds.getX(), bounds.getY());
        // Opacity stays in force for later drawing, so it is put back.
        g.setOpacity (1.0f);
    }

    g.setColour (deepRed.withAlpha (0.18f));
    g.drawLine (40.0f, midY, w - 40.0f, midY);

    if (subMeterLevel > 0.01f || dirtLevel > 0.01f)
    {
        // The rings grow with the levels, this one from a radius of 85 to 180. Their opacity stops
        // rising at a level of about 0.71, where 1.4 times the level reaches 1.
        const float r1 = subMeterLevel * 95.0f + 85.0f;
        g.setColour (deepRed.withAlpha (juce::jlimit (0.0f, 1.0f, 1.4f * subMeterLevel) * 0.16f));
        g.drawEllipse (cx - r1, midY - 0.55f * r1, 2.0f * r1, 1.1f * r1, 1.5f);
        const float r2 = dirtLevel * 115.0f + 135.0f;
        g.setColour (accentRed.withAlpha (juce::jlimit (0.0f, 1.0f, 1.4f * dirtLevel) * 0.14f));
        g.drawEllipse (cx - r2, midY - 0.48f * r2, 2.0f * r2, 0.96f * r2, 1.2f);
    }

    // The same points feed two paths: an open one for the stroke, and one that starts and ends on
    // the centre line, so the filled area closes along it.
    juce::Path line, fill;
    fill.startNewSubPath (36.0f, midY);
    for (int i = 0; i < 160; ++i)
    {
        // Dividing by 159, not 160, puts the last of the 160 points exactly 36 pixels from the
        // right edge.
        const float x = (float) i / 159.0f * (w - 72.0f) + 36.0f;
        // A sine window, so both ends rest on the centre line.
        const float y = midY - std::sin (kPi * (float) i / 159.0f) * juce::jlimit (-1.0f, 1.0f, scopePoints[(size_t) i]) * amp;
        if (i == 0)
            line.startNewSubPath (x, y);
        else
            line.lineTo (x, y);
        fill.lineTo (x, y);
    }
    fill.lineTo (w - 36.0f, midY);
    fill.closeSubPath();
    g.setColour (deepRed.withAlpha (0.15f));
    g.fillPath (fill);
    g.setColour (deepRed.withAlpha (0.32f));
    // A wide, faint stroke under a thin, strong one gives the curve its glow without a blur.
    g.strokePath (line, juce::PathStrokeType (7.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (accentRed.withAlpha (0.72f));
    g.strokePath (line, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const int t = (int) (u - 56.0f);
    g.setFont (titleFont);
    // Drawn in this order, back to front: a shadow four pixels down, a red edge one pixel down,
    // then the bright letters.
    const std::pair<int, juce::Colour> titleLayers[] = { { 4, juce::Colours::black.withAlpha (0.84f) },
                                                         { 1, deepRed.withAlpha (0.45f) },
                                                         { 0, juce::Colour (0xfff3eceb) } };
    for (const auto& [dy, colour] : titleLayers)
    {
        g.setColour (colour);
        g.drawText ("KESTRIN", 0, t + dy, (int) w, 90, juce::Justification::centred, false);
    }

    // Asked for on each paint, so a new name shows without further notice. The preset name is read
    // under the library's mutex, so the paint may wait briefly for it.
    const auto subtitle = processor.getCurrentPresetName().toUpperCase() + "   //   "
                          + processor.getCurrentBankName().toUpperCase();
    g.setFont (subtitleFont);
    g.setColour (juce::Colours::black.withAlpha (0.75f));
    g.drawText (subtitle, 0, (int) (u + 39.0f), (int) w, 22, juce::Justification::centred, false);
    g.setColour (accentRed.brighter (0.45f));
    g.drawText (subtitle, 0, (int) (u + 38.0f), (int) w, 22, juce::Justification::centred, false);

    if (const int p = currentGatePattern(); p > 0)
    {
        // The pattern index is capped at 7 so that it cannot run past the table.
        const auto& levels = kGatePatterns[(size_t) std::min (p, 7)];
        for (int i = 0; i < 16; ++i)
        {
            const float v = levels[(size_t) i];
            const bool current = i == gateStep;
            // The radius grows from 1.6 for a step at level 0 to 3.3 at level 1, and the step now
            // playing is larger than both at 4.2.
            const float r = current ? 4.2f : v * 1.7f + 1.6f;
            g.setColour (current ? accentRed : deepRed.withAlpha (v * 0.62f + 0.28f));
            // Sixteen dots 15 apart span 240, and the half step centres them: the first is 112.5
            // left of the middle, the last as far to the right.
            const float x = cx - 120.0f + ((float) i + 0.5f) * 15.0f, y = u + 64.0f;
            g.fillEllipse (x - r, y - r, 2.0f * r, 2.0f * r);
        }
    }

    // The plate lies behind the large knobs, which are children and therefore painted after it.
    const juce::Rectangle<float> hero { 54.0f, h - 192.0f, std::max (0.0f, w - 108.0f), 180.0f };
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xba120c0e), juce::Colour (0xdc080607), hero));
    g.fillRoundedRectangle (hero, 14.0f);
    g.setColour (juce::Colour (0xff472226).withAlpha (0.85f));
    g.drawRoundedRectangle (hero, 14.0f, 1.15f);
}

void KestrinAudioProcessorEditor::paintReverseFace (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff141214), juce::Colour (0xff09080a),
                                                       bounds.toFloat()));
    g.fillRect (bounds);
    g.setColour (dimText);
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    // Uses the same rectangle that setStatus repaints; text drawn outside it would not be
    // refreshed by a new message.
    g.drawText ("REVERSE PANEL  //  " + statusText, kStatusLine, juce::Justification::centredLeft, true);
    for (size_t i = 0; i < sectionRects.size(); ++i)
        if (i != 1)
            drawSectionPanel (g, sectionRects[i], kPanelTitles[i]);
    paintMonitor (g, sectionRects[1]);

    const float w = (float) bounds.getWidth(), h = (float) bounds.getHeight();
    for (const auto& [x, y] : { std::pair { 8.0f, 8.0f }, { w - 8.0f, 8.0f }, { 8.0f, h - 8.0f }, { w - 8.0f, h - 8.0f } })
    {
        g.setColour (juce::Colour (0xff090809));
        g.fillEllipse (x - 4.0f, y - 4.0f, 8.0f, 8.0f);
        g.setColour (juce::Colour (0xff342b2d));
        g.drawEllipse (x - 3.5f, y - 3.5f, 7.0f, 7.0f, 1.0f);
        g.drawLine (x - 2.2f, y - 1.5f, x + 2.2f, y + 1.5f, 1.0f);
    }
}

void KestrinAudioProcessorEditor::drawSectionPanel (juce::Graphics& g, juce::Rectangle<int> rect,
                                                    const juce::String& title)
{
    const auto r = rect.toFloat();
    g.setColour (juce::Colour (0xff181517));
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (juce::Colour (0xff322a2c));
    g.drawRoundedRectangle (r.reduced (0.5f), 6.0f, 1.0f);
    g.setColour (deepRed);
    // The rule lies 18 below the panel's top, and layoutReverseFace starts the controls beneath
    // it.
    g.fillRect (r.getX() + 1.0f, r.getY() + 18.0f, r.getWidth() - 2.0f, 1.5f);
    g.setColour (boneText);
    g.setFont (juce::Font (9.5f, juce::Font::bold));
    g.drawText (title, rect.getX() + 8, rect.getY() + 2, rect.getWidth() - 16, 15, juce::Justification::centredLeft, true);
}

void KestrinAudioProcessorEditor::paintMonitor (juce::Graphics& g, juce::Rectangle<int> rect)
{
    const auto r = rect.toFloat();
    g.setColour (juce::Colour (0xff0b0708));
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (juce::Colour (0xff3c181c));
    g.drawRoundedRectangle (r, 6.0f, 1.2f);

    const float left = r.getX() + 8.0f, top = r.getY() + 6.0f;
    const float innerW = std::max (0.0f, r.getWidth() - 16.0f), innerH = std::max (0.0f, r.getHeight() - 12.0f);
    // The meters claim up to 40 of the width and the scope takes the rest. In a monitor of 386 by
    // 96 the scope is 324 by 64, above a step strip 16 high.
    const float meterW = std::min (innerW, 40.0f);
    const float scopeW = std::max (0.0f, innerW - meterW - 6.0f);
    const float stripH = std::min (innerH, 16.0f);
    const float scopeH = std::max (0.0f, innerH - stripH - 4.0f);

    const int p = currentGatePattern();
    const float stepW = scopeW / 16.0f, stripTop = top + innerH - stripH;
    for (int i = 0; i < 16; ++i)
    {
        const float x = left + (float) i * stepW;
        g.setColour (juce::Colour (0xff160d0f));
        g.fillRoundedRectangle (x, stripTop, stepW - 2.0f, stripH, 2.0f);
        float barH;
        if (p > 0)
        {
            // At least two pixels high, so a step at level 0 still shows and can light up when the
            // gate reaches it.
            barH = std::max (stripH * kGatePatterns[(size_t) juce::jlimit (0, 7, p)][(size_t) i], 2.0f);
            g.setColour (i == gateStep ? accentRed : deepRed);
        }
        else
        {
            // Without a pattern the steps are equal, dim stubs and the playing step is not marked.
            barH = std::max (stripH * 0.25f, 2.0f);
            g.setColour (juce::Colour (0xff2d1b1e));
        }
        g.fillRoundedRectangle (x, stripTop + stripH - barH, stepW - 2.0f, barH, 2.0f);
    }

    const float centreY = top + scopeH / 2.0f;
    g.setColour (juce::Colour (0xff231013));
    g.drawHorizontalLine ((int) centreY, left, left + scopeW);
    g.drawVerticalLine ((int) (left + scopeW / 2.0f), top, top + scopeH);

    juce::Path line;
    for (int i = 0; i < 160; ++i)
    {
        const float x = (float) i / 159.0f * scopeW + left;
        // The factor 0.44 leaves six percent of the height free above and below a full-scale
        // point. Unlike the front's curve, this one is not windowed, so its ends show the true
        // values.
        const float y = centreY - scopeH * 0.44f * juce::jlimit (-1.0f, 1.0f, scopePoints[(size_t) i]);
        if (i == 0)
            line.startNewSubPath (x, y);
        else
            line.lineTo (x, y);
    }
    g.setColour (deepRed.withAlpha (0.35f));
    g.strokePath (line, juce::PathStrokeType (4.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (accentRed);
    g.strokePath (line, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Splits the 40 pixels into 18 and 22; after their margins the two bars are 14 and 18 wide.
    const float meterX = left + innerW - meterW, first = std::min (meterW, 18.0f);
    drawMeterBar (g, { meterX + 2.0f, top, first - 4.0f, innerH }, dirtLevel, "DRT", accentRed);
    drawMeterBar (g, { meterX + first + 2.0f, top, meterW - first - 4.0f, innerH }, subMeterLevel, "SUB", ashMauve);

    g.setColour (dimText);
    g.setFont (juce::Font (8.5f, juce::Font::bold));
    // Drawn last, as it lies over the top of the scope.
    g.drawText ("CRT MONITOR // VOICES: " + juce::String (voiceCount), juce::Rectangle<float> (left, top - 2.0f, 200.0f, 14.0f),
                juce::Justification::centredLeft, false);
}

void KestrinAudioProcessorEditor::drawMeterBar (juce::Graphics& g, juce::Rectangle<float> rect, float level,
                                                const juce::String& name, juce::Colour colour)
{
    // The name keeps up to 12 pixels at the bottom and the bar gets the rest. In a height of 84
    // the bar has 72, so a level of 0.5 fills 36, measured upwards from the name.
    const float c = std::min (rect.getHeight(), 12.0f);
    const float barArea = rect.getHeight() - c;
    g.setColour (juce::Colour (0xff171012));
    g.fillRoundedRectangle (rect.withHeight (barArea), 2.0f);
    const float barH = barArea * juce::jlimit (0.0f, 1.0f, level);
    g.setColour (colour);
    g.fillRoundedRectangle ({ rect.getX(), rect.getY() + barArea - barH, rect.getWidth(), barH }, 2.0f);
    g.setColour (dimText);
    g.setFont (juce::Font (8.0f, juce::Font::bold));
    // The meters are narrower than their names at this size: squeezed, not cut.
    g.drawFittedText (name, juce::Rectangle<float> (rect.getX(), rect.getY() + barArea, rect.getWidth(), c).toNearestInt(),
                      juce::Justification::centred, 1, 0.5f);
}

//==============================================================================
void KestrinAudioProcessorEditor::setFaceShown (bool showReverse)
{
    // A click during a flip is ignored, because reverseShown keeps the old face until the flip
    // ends and the snapshots are in use.
    if (flipActive || showReverse == reverseShown)
        return;
    frontFace.setBounds (faceArea);
    reverseFace.setBounds (faceArea);
    // Leaves one face visible at a time while it is painted into an image of its own size.
    auto snapshot = [] (juce::Component& shown, juce::Component& hidden)
    {
        hidden.setVisible (false);
        shown.setVisible (true);
        return shown.createComponentSnapshot (shown.getLocalBounds(), true, 1.0f);
    };
    const auto frontImage = snapshot (frontFace, reverseFace);
    const auto reverseImage = snapshot (reverseFace, frontFace);
    flipFromImage = reverseShown ? reverseImage : frontImage;
    flipToImage = reverseShown ? frontImage : reverseImage;
    flipTarget = showReverse;
    flipProgress = 0.0f;
    flipActive = true;
    // Both faces stay hidden during the flip, so only the images are seen and no knob can be
    // caught by the mouse. timerCallback shows the new face when it ends.
    frontFace.setVisible (false);
    reverseFace.setVisible (false);
    // The button names the face a click would lead to, not the one being shown.
    settingsButton.setButtonText (showReverse ? "FRONT" : "SETTINGS");
    repaint();
}

void KestrinAudioProcessorEditor::timerCallback()
{
    // Fetched before any repaint below, so the monitor, rings, dots and voice count in a frame
    // come from the same tick. scopePoints must hold at least KestrinScope::size values.
    processor.getScopeSnapshot (scopePoints.data());
    dirtLevel = processor.getMainPeak();
    subMeterLevel = processor.getSubPeak();
    gateStep = processor.getGateStep();
    voiceCount = processor.getActiveVoiceCount();

    // Catches preset changes made elsewhere too, such as a MIDI program change or restored state,
    // without the processor having to know the editor.
    if (const int counter = processor.getPresetChangeCounter(); counter != lastPresetCounter)
    {
        lastPresetCounter = counter;
        refreshPresetDisplay();
    }

    if (flipActive)
    {
        flipProgress += kFlipStep;
        if (flipProgress >= 1.0f)
        {
            // Set to exactly 1 after an overshoot, since 18 steps add up to 1.044.
            flipProgress = 1.0f;
            flipActive = false;
            // Only now does the new face count as shown, which lets setFaceShown accept the next
            // click.
            reverseShown = flipTarget;
            frontFace.setVisible (! reverseShown);
            reverseFace.setVisible (reverseShown);
            updateValueLabels();
        }
        // Also done on the last tick, so that the card is wiped and the live face appears in its
        // place.
        repaint (faceArea);
    }
    else if (reverseShown)
        reverseFace.repaint (sectionRects[1]);
    else
    {
        // The front's curve, rings and glow span the whole face, so all of it is redrawn, whereas
        // the reverse needs only its monitor.
        updateValueLabels();
        frontFace.repaint();
    }
}
} // namespace kestrin
