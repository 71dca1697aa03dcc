/*
 * Builds and paints a two-sided editor window: a front face with four large knobs over a waveform
 * picture, and a reverse face with the full set of controls. Attachments tie the controls to the
 * processor's parameters, while a 60 Hz timer pulls scope samples, meters and the preset counter
 * and asks for repaints. The face components hold no drawing of their own and call back into the
 * editor for layout and painting. Turning over swaps both faces for snapshots, which are drawn
 * over the children until the turn ends. Layout has to run before painting, because the paint
 * methods use the rectangles it stores.
 */
#include "plugins/ondrel/OndrelAudioProcessorEditor.h"

#include "plugins/ondrel/OndrelAudioProcessor.h"
#include "OndrelBinaryData.h"

#include <cmath>

namespace ondrel
{
namespace
{
using namespace palette;

// With the 44 pixel header taken off the top, each face is 960 by 556 at this size; the worked
// numbers in the layout comments below use it.
constexpr int kEditorWidth = 960;
constexpr int kEditorHeight = 600;
// paint() repeats this height as literals, in the end of the header gradient (44) and the rule on
// its last pixel row (43), so they must change together.
constexpr int kHeaderHeight = 44;
// Added once per timer tick. 17 steps reach 0.986 and the 18th passes 1, so a turn takes 18 ticks,
// about 0.3 s at 60 Hz.
constexpr float kFlipStep = 0.058f;
constexpr float kPi = juce::MathConstants<float>::pi;

// One entry per control on the reverse face. The choice flag decides between a combo box and a
// knob.
struct ControlRow
{
    const char* caption;
    const char* id;
    bool choice;
    // Used for knobs only; a choice row's suffix is never read.
    const char* suffix;
};

// The reverse face's controls in the order they are made; the layout picks
// them by this index.
const std::array<ControlRow, 45> kControlRows { {
    { "OSC 1", "osc1Wave", true, "" },          { "OSC 2", "osc2Wave", true, "" },
    { "UNISON", "unisonCount", false, "" },     { "DETUNE", "unisonDetune", false, "" },
    { "SPREAD", "stereoSpread", false, "" },    { "INTERVAL", "osc2Semi", false, " st" },
    { "OSC 2 MIX", "osc2Mix", false, "" },      { "BELL FM", "bellFm", false, "" },
    { "AIR BREATH", "airLevel", false, "" },    { "FILTER", "filterMode", true, "" },
    { "LFO DEST", "lfoTarget", true, "" },      { "CUTOFF", "filterCutoff", false, " Hz" },
    { "RESO", "filterReso", false, "" },        { "ENV AMT", "filterEnvAmt", false, "" },
    { "KEYTRK", "filterKeyTrk", false, "" },    { "LFO RATE", "lfoRate", false, " Hz" },
    { "LFO AMT", "lfoDepth", false, "" },       { "AMP A", "ampAttack", false, " s" },
    { "AMP D", "ampDecay", false, " s" },       { "AMP S", "ampSustain", false, "" },
    { "AMP R", "ampRelease", false, " s" },     { "MOD A", "modAttack", false, " s" },
    { "MOD D", "modDecay", false, " s" },       { "MOD S", "modSustain", false, "" },
    { "MOD R", "modRelease", false, " s" },     { "ARP MODE", "arpMode", true, "" },
    { "ARP RATE", "arpRate", true, "" },        { "OCTAVES", "arpOctaves", false, "" },
    { "ARP GATE", "arpGateLen", false, "" },    { "AIRY GATE", "gatePattern", true, "" },
    { "DEPTH", "gateDepth", false, "" },        { "AIR SMOOTH", "gateSmooth", false, "" },
    { "STEREO PAN", "gatePan", false, "" },     { "DELAY SYNC", "delaySync", true, "" },
    { "VOICE MODE", "polyMode", true, "" },     { "ENSEMBLE", "chorusMix", false, "" },
    { "AIR DELAY", "delayMix", false, "" },     { "FEEDBACK", "delayFeedback", false, "" },
    { "REVERB MIX", "reverbMix", false, "" },   { "CATHEDRAL", "reverbSize", false, "" },
    { "SHIMMER +8", "shimmerAmt", false, "" },  { "WIDTH", "stereoWidth", false, "" },
    { "GLIDE", "glide", false, " s" },          { "BPM", "internalBpm", false, "" },
    { "MASTER", "outputGain", false, "" },
} };

// Titles share their index with sectionBounds, so title 3 belongs to the rectangle that
// layoutReverseFace stores in sectionBounds[3].
const std::array<const char*, 5> kCardTitles { "CELESTIAL OSCILLATORS & AIR", "SILK FILTER & LFO",
                                               "AMP & MOD ENVELOPES", "ARPEGGIATOR & AIRY GATE",
                                               "HEAVENLY SPACE & SHIMMER" };

// Linear search through the parameter specs that gives -1 for an unknown id. The constructor
// passes the result straight to choiceItems, so the id of every choice row in kControlRows has to
// exist in the specs.
int parameterIndex (const juce::String& id)
{
    const auto& specs = parameterSpecs();
    for (size_t i = 0; i < specs.size(); ++i)
        if (id == specs[i].id)
            return (int) i;
    return -1;
}

// Truncation that a value a hair below a whole number, from float steps, does not cost a unit.
int truncated (double value) { return (int) std::trunc (value + (value >= 0 ? 1.0e-9 : -1.0e-9)); }

// ImageCache keeps the decoded picture, so several open editors can share one copy. If decoding
// fails the image is invalid, and paintFrontFace fills a plain gradient instead.
juce::Image loadBackground()
{
    return juce::ImageCache::getFromMemory (OndrelBinary::OndrelBackground_jpg, OndrelBinary::OndrelBackground_jpgSize);
}

// Curved joints keep a trace with sharp jumps between neighbouring points from growing spikes at
// the corners, as mitred joints would.
juce::PathStrokeType roundStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

// The preset line's separator. Some light faces (the light cut of the free
// fallback among them) have no bullet and would draw an empty box: they get
// the middle dot, which every Latin face has.
juce::String presetLineSeparator (const juce::Font& font)
{
    const juce::juce_wchar bullet = 0x2022, middleDot = 0x00b7, never = 0xffff;
    auto outline = [&font] (juce::juce_wchar c)
    {
        juce::Path path;
        if (auto typeface = font.getTypefacePtr())
            typeface->getOutlineForGlyph ((int) c, path);
        return path.getBounds();
    };
    // A missing character is drawn as the face's stand-in glyph, the same one
    // as a character no face has.
    const bool hasBullet = ! outline (bullet).isEmpty() && outline (bullet) != outline (never);
    return "   " + juce::String::charToString (hasBullet ? bullet : middleDot) + "   ";
}

// A cell: the caption on top, the control below.
void placeCell (juce::Component& control, juce::Label& caption, juce::Rectangle<int> cell)
{
    // The caption gets 12 pixels, or the whole cell if that is shorter: in a cell 8 pixels high it
    // takes all 8 and the control is left with no height. A negative height counts as 0.
    caption.setBounds (cell.removeFromTop (std::min (std::max (cell.getHeight(), 0), 12)));
    control.setBounds (cell);
}
} // namespace

// Turns a real, not normalised, value into the text under a large knob. Unknown ids give an empty
// string; apart from the cutoff, every known id is shown as a percentage, so 0.5 reads "50%" and
// 1.25 reads "125%".
juce::String formatOndrelValue (const juce::String& id, double value)
{
    if (parameterIndex (id) < 0)
        return {};
    // 1000 reads "1.00 kHz" and 999.7 reads "999 Hz". Cutting the fraction off, not rounding it,
    // keeps "1000 Hz" from ever appearing just below the switch to kHz.
    if (id == "filterCutoff")
        return value >= 1000.0 ? juce::String (value / 1000.0, 2) + " kHz" : juce::String (truncated (value)) + " Hz";
    return juce::String ((int) std::round (value * 100.0)) + "%";
}

// Picks the first face from a ranked list that is present in installedNames, and otherwise a light
// cut of the default sans serif. Taking the names as an argument lets one list serve several fonts
// and makes the choice depend on nothing but the input and the default face.
juce::Font chooseDisplayFonts (const juce::StringArray& installedNames, float height, float kerning)
{
    struct Preferred
    {
        const char* name;
        const char* style; // empty: the plain face
    };
    static constexpr Preferred preferred[] = { { "Segoe UI Light", "" },
                                               { "Helvetica Neue", "Light" },
                                               { "Avenir Next", "Ultra Light" },
                                               { "DejaVu Sans", "ExtraLight" } };
    // The fallback is set up first and stays in place when the loop finds no match.
    auto font = juce::Font (juce::Font::getDefaultSansSerifFontName(), "Light", height);
    for (const auto& p : preferred)
    {
        // The match ignores case, and the font is then made with the spelling from the installed
        // list, not the one in the table.
        const auto at = installedNames.indexOf (p.name, true);
        if (at < 0)
            continue;
        // An entry without a style asks for the plain face because its light weight is a family of
        // its own; the others name the weight as a style of a larger family.
        font = juce::String (p.style).isEmpty() ? juce::Font (installedNames[at], height, juce::Font::plain)
                                                : juce::Font (installedNames[at], p.style, height);
        // The table is in order of preference, so the first hit wins.
        break;
    }
    // The factor is a share of the font height: the 82 pixel title with 0.42 gets about 34 extra
    // pixels after each letter.
    return font.withExtraKerningFactor (kerning);
}

// Lists the system's typefaces on each call. The constructor needs three fonts, so it fetches the
// list once and uses the other overload.
juce::Font chooseDisplayFonts (float height, float kerning)
{
    return chooseDisplayFonts (juce::Font::findAllTypefaceNames(), height, kerning);
}

// Cubic ease in and out: slow at both ends, fastest in the middle. 0.25 gives 0.0625, 0.5 gives
// 0.5 from either branch, and 0.75 gives 0.9375. Input outside 0 to 1 is clamped first.
float easeFlip (float progress)
{
    const float t = juce::jlimit (0.0f, 1.0f, progress);
    return t < 0.5f ? 4.0f * t * t * t : 1.0f - std::pow (2.0f - 2.0f * t, 3.0f) / 2.0f;
}

// The faces pass their local bounds, so the editor's face painting and layout work in the face's
// own coordinates, with the origin below the header.
void FrontFaceComponent::paint (juce::Graphics& g) { editor->paintFrontFace (g, getLocalBounds()); }
void FrontFaceComponent::resized() { editor->layoutHeroKnobs (getLocalBounds()); }
void ReverseFaceComponent::paint (juce::Graphics& g) { editor->paintReverseFace (g, getLocalBounds()); }
void ReverseFaceComponent::resized() { editor->layoutReverseFace (getLocalBounds()); }

// The order matters: fonts come before the knobs that use them, the controls before the size that
// lays them out, and the timer last, when everything its callback touches is in place.
OndrelAudioProcessorEditor::OndrelAudioProcessorEditor (OndrelAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    backgroundImage = loadBackground();
    // Fetched once for all three fonts, since listing the typefaces can be slow.
    const auto installed = juce::Font::findAllTypefaceNames();
    titleFont = chooseDisplayFonts (installed, 82.0f, 0.42f);
    presetLineFont = chooseDisplayFonts (installed, 12.0f, 0.24f);
    captionFont = chooseDisplayFonts (installed, 12.0f, 0.16f);
    setLookAndFeel (&lookAndFeel);

    for (auto* c : std::initializer_list<juce::Component*> { &bankBox, &presetBox, &prevButton, &nextButton, &settingsButton })
        addAndMakeVisible (*c);
    bankBox.onChange = [this]
    {
        // Choosing a bank goes to its first preset. The index is -1 when nothing is selected, and
        // the flag is up while refreshPresetDisplay refills the boxes, so that a refill cannot
        // select a preset.
        if (! ignoreBoxCallbacks && bankBox.getSelectedItemIndex() >= 0)
            processor.selectPreset (bankBox.getSelectedItemIndex(), 0);
    };
    presetBox.onChange = [this]
    {
        if (! ignoreBoxCallbacks && bankBox.getSelectedItemIndex() >= 0 && presetBox.getSelectedItemIndex() >= 0)
            processor.selectPreset (bankBox.getSelectedItemIndex(), presetBox.getSelectedItemIndex());
    };
    // The buttons and boxes leave the display alone; timerCallback refreshes it once it sees the
    // processor's change counter move.
    prevButton.onClick = [this] { processor.stepProgram (-1); };
    nextButton.onClick = [this] { processor.stepProgram (+1); };
    // Asks for the side not showing. A click during a turn does nothing, because setFaceShown
    // returns early then.
    settingsButton.onClick = [this] { setFaceShown (! showingReverse); };

    addAndMakeVisible (frontFace);
    // Added without being made visible, so the editor opens on the front face.
    addChildComponent (reverseFace);

    setupHeroKnob (cutoffKnob, "filterCutoff", "CUTOFF");
    setupHeroKnob (shimmerKnob, "shimmerAmt", "SHIMMER");
    setupHeroKnob (spaceKnob, "reverbMix", "SPACE");
    setupHeroKnob (widthKnob, "stereoWidth", "WIDTH");

    savePatchButton.onClick = [this] { handleSavePatch(); };
    loadPatchButton.onClick = [this] { handleLoadPatch(); };
    reverseFace.addAndMakeVisible (savePatchButton);
    reverseFace.addAndMakeVisible (loadPatchButton);

    // Creation order is the table order, which layoutReverseFace relies on: it picks controls by
    // position and not by id.
    for (const auto& row : kControlRows)
        controlsInOrder.push_back (row.choice ? makeChoiceControl (row.id, row.caption, choiceItems (parameterIndex (row.id)))
                                              : makeKnobControl (row.id, row.caption, row.suffix));

    // The knobs' text boxes took their colours before the face had our look.
    reverseFace.sendLookAndFeelChange();

    refreshPresetDisplay();
    updateValueLabels();
    // Setting the size triggers resized() and through it both face layouts. Done before the
    // controls existed, it would make layoutReverseFace return early, and setting the same size
    // again later would not bring a new layout.
    setSize (kEditorWidth, kEditorHeight);
    startTimerHz (60);
}

OndrelAudioProcessorEditor::~OndrelAudioProcessorEditor()
{
    // No tick may arrive while the editor is being taken apart.
    stopTimer();
    // JUCE requires a look-and-feel to be detached before it is destroyed, so the editor lets go
    // of it here, ahead of the members' destruction.
    setLookAndFeel (nullptr);
    closeChooser();
}

// An index out of range is clamped, not refused: -1 gives the cutoff knob and 9 the width knob.
// The order is the one used from left to right by layoutHeroKnobs.
OndrelAudioProcessorEditor::HeroKnob& OndrelAudioProcessorEditor::heroKnob (int index)
{
    HeroKnob* knobs[] = { &cutoffKnob, &shimmerKnob, &spaceKnob, &widthKnob };
    return *knobs[juce::jlimit (0, numHeroKnobs - 1, index)];
}

// Wires up one large knob, its caption and its read-out. The value callback holds a reference to
// knob, so the HeroKnob must stay at the same address for as long as its slider lives.
void OndrelAudioProcessorEditor::setupHeroKnob (HeroKnob& knob, const char* paramId, const juce::String& caption)
{
    // Set before the attachment is made: attaching pushes the parameter's value into the slider,
    // which can run onValueChange, and that callback reads paramId.
    knob.paramId = paramId;
    knob.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // The slider has no text box because valueLabel shows the value in the editor's own format.
    knob.slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // A property any look-and-feel can read from the slider, to tell these knobs from the ones on
    // the reverse face.
    knob.slider.getProperties().set ("heroKnob", true);
    // Angles in radians, clockwise from the top. Their mean is 6.2832, one full turn, so the sweep
    // of about 281 degrees is symmetrical and its middle points straight up. The last argument
    // stops the knob at its ends.
    knob.slider.setRotaryParameters (3.8327432f, 8.733627f, true);
    knob.slider.setComponentID (paramId);
    // The text is taken from the parameter and not from the slider, so it matches what
    // updateValueLabels writes.
    knob.slider.onValueChange = [this, &knob]
    { knob.valueLabel.setText (formatParameterValue (knob.paramId), juce::dontSendNotification); };
    knob.attachment = std::make_unique<SliderAttachment> (processor.getValueTreeState(), paramId, knob.slider);
    frontFace.addAndMakeVisible (knob.slider);

    knob.caption.setText (caption, juce::dontSendNotification);
    knob.caption.setJustificationType (juce::Justification::centred);
    knob.caption.setFont (captionFont);
    knob.caption.setColour (juce::Label::textColourId, thinFaceInk);
    frontFace.addAndMakeVisible (knob.caption);

    knob.valueLabel.setJustificationType (juce::Justification::centred);
    knob.valueLabel.setFont (juce::Font (10.0f));
    knob.valueLabel.setColour (juce::Label::textColourId, valueInk);
    frontFace.addAndMakeVisible (knob.valueLabel);
}

// Makes a captioned combo box bound to a parameter. choiceControls owns the result; the returned
// pointer stays valid as that vector grows, because the vector moves the unique_ptrs and not the
// controls.
OndrelAudioProcessorEditor::ReverseControl*
    OndrelAudioProcessorEditor::makeChoiceControl (const char* paramId, const juce::String& caption,
                                                   const juce::StringArray& choices)
{
    auto control = std::make_unique<ReverseControl>();
    auto box = std::make_unique<juce::ComboBox>();
    // Item ids start at 1 because a ComboBox uses id 0 for "nothing selected".
    box->addItemList (choices, 1);
    // findReverseCaption looks controls up by this id.
    box->setComponentID (paramId);
    control->caption = std::make_unique<juce::Label> (juce::String(), caption);
    control->caption->setJustificationType (juce::Justification::centredLeft);
    control->caption->setFont (juce::Font (8.5f, juce::Font::bold));
    control->caption->setColour (juce::Label::textColourId, mutedInk);
    control->caption->setBorderSize ({});
    // Attached after the items are in: the attachment selects the parameter's current choice at
    // once, and an empty box would have nothing to select.
    control->boxAttachment = std::make_unique<ComboBoxAttachment> (processor.getValueTreeState(), paramId, *box);
    control->control = std::move (box);
    reverseFace.addAndMakeVisible (*control->control);
    reverseFace.addAndMakeVisible (*control->caption);
    choiceControls.push_back (std::move (control));
    return choiceControls.back().get();
}

// The knob counterpart of makeChoiceControl, with the same ownership: knobControls keeps the
// control and the caller gets a plain pointer.
OndrelAudioProcessorEditor::ReverseControl*
    OndrelAudioProcessorEditor::makeKnobControl (const char* paramId, const juce::String& caption,
                                                 const juce::String& suffix)
{
    auto control = std::make_unique<ReverseControl>();
    auto slider = std::make_unique<juce::Slider>();
    slider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // The text box below the knob is editable, so a value can also be typed in.
    slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 52, 13);
    slider->setColour (juce::Slider::textBoxTextColourId, mutedInk);
    // A row with an empty suffix leaves the slider's own setting untouched.
    if (suffix.isNotEmpty())
        slider->setTextValueSuffix (suffix);
    slider->setComponentID (paramId);
    control->caption = std::make_unique<juce::Label> (juce::String(), caption);
    control->caption->setJustificationType (juce::Justification::centred);
    control->caption->setFont (juce::Font (9.0f, juce::Font::bold));
    control->caption->setColour (juce::Label::textColourId, ink);
    control->caption->setBorderSize ({});
    control->sliderAttachment = std::make_unique<SliderAttachment> (processor.getValueTreeState(), paramId, *slider);
    control->control = std::move (slider);
    reverseFace.addAndMakeVisible (*control->control);
    reverseFace.addAndMakeVisible (*control->caption);
    knobControls.push_back (std::move (control));
    return knobControls.back().get();
}

// Searches by the component id given at creation. Returns null for a parameter that has no control
// on the reverse face; the label stays owned by its control.
juce::Label* OndrelAudioProcessorEditor::findReverseCaption (const juce::String& paramId) const
{
    for (auto* c : controlsInOrder)
        if (c->control->getComponentID() == paramId)
            return c->caption.get();
    return nullptr;
}

// Reads the parameter, converts it to its real range and formats it. A parameter id the tree does
// not know gives an empty string.
juce::String OndrelAudioProcessorEditor::formatParameterValue (const juce::String& paramId) const
{
    auto* parameter = processor.getValueTreeState().getParameter (paramId);
    if (parameter == nullptr)
        return {};
    // Parameters hold their steps in single precision: back on the step, the
    // kHz switch sees the value the knob was set to.
    const auto& range = parameter->getNormalisableRange();
    // getValue() returns the normalised 0 to 1 position, so it has to go through the range before
    // it can be shown.
    double value = range.convertFrom0to1 (parameter->getValue());
    if (range.interval > 0.0f)
    {
        const double start = range.start, step = range.interval;
        // Snaps to the nearest whole number of steps from the start of the range. The sum is done
        // in double so that it adds no single-precision error of its own.
        value = start + std::round ((value - start) / step) * step;
        // Six decimals remove what is left of the step's float error: with start 0 and step 0.01f,
        // 65 steps come to about 0.649999985, which becomes 0.65. A range without a step skips
        // both roundings.
        value = std::round (value * 1.0e6) / 1.0e6;
    }
    return formatOndrelValue (paramId, value);
}

// Rebuilds both boxes from the processor's banks and current selection. The flag stays up from the
// first clear to the last selection, so none of these changes is taken for a user's choice.
void OndrelAudioProcessorEditor::refreshPresetDisplay()
{
    ignoreBoxCallbacks = true;
    bankBox.clear (juce::dontSendNotification);
    const int numBanks = processor.getNumBanks();
    for (int i = 0; i < numBanks; ++i)
        bankBox.addItem (processor.getBankName (i), i + 1);
    // The upper limit is held at 0 when there are no banks, since jlimit needs its lower bound not
    // to exceed its upper one. With 3 banks, a stored index of 5 shows bank 2.
    const int bank = juce::jlimit (0, std::max (numBanks - 1, 0), processor.getCurrentBank());
    bankBox.setSelectedItemIndex (bank, juce::dontSendNotification);

    presetBox.clear (juce::dontSendNotification);
    // Names are not asked for when there is no bank to ask about.
    const auto names = numBanks > 0 ? processor.getPresetNames (bank) : juce::StringArray();
    for (int i = 0; i < names.size(); ++i)
        presetBox.addItem (names[i], i + 1);
    presetBox.setSelectedItemIndex (juce::jlimit (0, std::max (names.size() - 1, 0), processor.getCurrentPreset()),
                                    juce::dontSendNotification);
    ignoreBoxCallbacks = false;
    updateValueLabels();
}

// Brings the read-outs of the four large knobs up to date. A Label ignores text equal to what it
// already shows, so calling this on each tick costs little.
void OndrelAudioProcessorEditor::updateValueLabels()
{
    for (auto* knob : { &cutoffKnob, &shimmerKnob, &spaceKnob, &widthKnob })
        knob->valueLabel.setText (formatParameterValue (knob->paramId), juce::dontSendNotification);
}

//==============================================================================
void OndrelAudioProcessorEditor::resized()
{
    const int header = std::min (getHeight(), kHeaderHeight);
    // Cut from the outside in: at 960 pixels the row is 932 wide, and 716 remain once the button,
    // its gap and the logo are taken off.
    auto row = juce::Rectangle<int> (14, 8, std::max (0, getWidth() - 28), 28);
    settingsButton.setBounds (row.removeFromRight (96));
    row.removeFromRight (10);
    row.removeFromLeft (110); // the logo
    // The preset controls share a centred strip of at most 460 pixels. The fixed pieces are
    // removed from both ends and the preset box takes the rest, 215 pixels at full width.
    auto strip = row.withSizeKeepingCentre (std::min (row.getWidth(), 460), row.getHeight());
    prevButton.setBounds (strip.removeFromLeft (28));
    strip.removeFromLeft (4);
    bankBox.setBounds (strip.removeFromLeft (175));
    strip.removeFromLeft (6);
    nextButton.setBounds (strip.removeFromRight (28));
    strip.removeFromRight (4);
    presetBox.setBounds (strip);

    // Both faces get the same rectangle, the hidden one too, so either is already laid out when it
    // is snapshotted or shown. paintOverChildren uses faceBounds for the turning card.
    faceBounds = getLocalBounds().withTrimmedTop (header);
    frontFace.setBounds (faceBounds);
    reverseFace.setBounds (faceBounds);
}

// Sets four equal columns in a band along the bottom edge. On a 960 by 556 face the pitch is 202,
// the columns are 174 wide and start at x 90, 292, 494 and 696, and they run from y 374 to 540,
// inside the panel that paintFrontFace draws.
void OndrelAudioProcessorEditor::layoutHeroKnobs (juce::Rectangle<int> area)
{
    const int c = std::max (area.getWidth() - 152, 0) / 4;
    // The pitch less a 28 pixel gap. The clamps here and above keep a very small face from giving
    // negative sizes.
    const int f = std::max (c - 28, 0);
    const int band = std::min (area.getHeight(), 198);
    const int innerH = std::max (band - 32, 0);
    const int innerTop = area.getBottom() - band + 16;
    int i = 0;
    for (auto* knob : { &cutoffKnob, &shimmerKnob, &spaceKnob, &widthKnob })
    {
        auto column = juce::Rectangle<int> (area.getX() + 90 + i++ * c, innerTop, f, innerH);
        // Taken from the bottom up: read-out, then caption, then a 4 pixel gap. What is left holds
        // the knob, as a square of 128 pixels at full size.
        knob->valueLabel.setBounds (column.removeFromBottom (16));
        knob->caption.setBounds (column.removeFromBottom (18));
        const auto knobArea = column.withTrimmedBottom (4);
        const int side = std::min (knobArea.getHeight(), f);
        knob->slider.setBounds (knobArea.withSizeKeepingCentre (side, side));
    }
}

// Gives each control an equal cell across the row, inset by 2 pixels on both sides.
void OndrelAudioProcessorEditor::layoutControlRow (const std::vector<ReverseControl*>& controls, juce::Rectangle<int> row)
{
    // Returning here also avoids a division by zero below.
    if (controls.empty())
        return;
    // Whole-pixel division: 4 controls in 395 pixels get 98 each, drawn 94 wide, and the 3 spare
    // pixels stay empty at the right.
    const int c = row.getWidth() / (int) controls.size();
    for (size_t i = 0; i < controls.size(); ++i)
        placeCell (*controls[i]->control, *controls[i]->caption,
                   { row.getX() + (int) i * c + 2, row.getY(), std::max (c - 4, 0), row.getHeight() });
}

// Cuts the face into a display strip, two buttons and five cards, then places the controls in the
// cards. The row numbers used here count from 1 in the order of kControlRows, so inserting or
// moving a table row means renumbering the lists below.
void OndrelAudioProcessorEditor::layoutReverseFace (juce::Rectangle<int> area)
{
    // The lookups below do no range check of their own, so nothing is laid out until every control
    // exists.
    if (controlsInOrder.size() != kControlRows.size())
        return;
    auto at = [this] (std::initializer_list<int> rows)
    {
        std::vector<ReverseControl*> picked;
        // Row numbers start at 1 and the vector at 0: row 30, AIRY GATE, is controlsInOrder[29].
        for (int r : rows)
            picked.push_back (controlsInOrder[(size_t) r - 1]);
        return picked;
    };
    auto cell = [this] (int row, juce::Rectangle<int> r)
    { placeCell (*controlsInOrder[(size_t) row - 1]->control, *controlsInOrder[(size_t) row - 1]->caption, r); };
    // Two boxes side by side in the top 38 pixels, then two rows of knobs.
    auto boxesOverRows = [&] (juce::Rectangle<int> content, int leftBox, int rightBox, std::initializer_list<int> upper,
                              std::initializer_list<int> lower)
    {
        auto top = content.removeFromTop (38);
        cell (leftBox, top.removeFromLeft (top.getWidth() / 2).reduced (2, 0));
        cell (rightBox, top.reduced (2, 0));
        content.removeFromTop (4);
        // Half of what remains after the boxes and the gap. A card 224 pixels high has 192 pixels
        // of content, which leaves 150, or 75 for each row.
        layoutControlRow (at (upper), content.removeFromTop (content.getHeight() / 2));
        layoutControlRow (at (lower), content);
    };
    // Two boxes stacked in a left column.
    auto stacked = [&] (juce::Rectangle<int> column, int upperBox, int lowerBox)
    {
        cell (upperBox, column.removeFromTop (column.getHeight() / 2).reduced (2, 1));
        cell (lowerBox, column.reduced (2, 1));
    };

    auto inner = area.reduced (12, 8);
    auto head = inner.removeFromTop (68);
    auto buttons = head.removeFromRight (104);
    savePatchButton.setBounds (buttons.removeFromTop (30).reduced (2));
    buttons.removeFromTop (4);
    loadPatchButton.setBounds (buttons.removeFromTop (30).reduced (2));
    // Stored for paintReverseFace, and for timerCallback, which repaints only this strip while the
    // reverse face is shown.
    displayBounds = head.withTrimmedRight (8);

    inner.removeFromTop (8);
    // Kept before anything is sliced off, because both rows of cards take their first width as a
    // share of the full width.
    const int innerWidth = inner.getWidth();
    auto first = inner.removeFromTop (std::min (inner.getHeight(), 224));
    // With 936 pixels of inner width the upper cards come out 411, 279 and 230 wide with two 8
    // pixel gaps. Each later card is cut from what the earlier ones leave, so rounding never opens
    // a hole at the right edge.
    sectionBounds[0] = first.removeFromLeft ((int) (0.44 * innerWidth));
    first.removeFromLeft (8);
    sectionBounds[1] = first.removeFromLeft ((int) (0.54 * first.getWidth()));
    first.removeFromLeft (8);
    sectionBounds[2] = first;
    inner.removeFromTop (8);
    sectionBounds[3] = inner.removeFromLeft ((int) (0.42 * innerWidth));
    inner.removeFromLeft (8);
    sectionBounds[4] = inner;

    // The 6 pixel inset plus 20 more start the controls 26 pixels below the card's top, clear of
    // the 22 pixel title strip that drawSectionCard paints.
    auto content = [this] (int card, int insetX) { return sectionBounds[(size_t) card].reduced (insetX, 6).withTrimmedTop (20); };

    boxesOverRows (content (0, 8), 1, 2, { 3, 4, 5, 9 }, { 6, 7, 8 });
    boxesOverRows (content (1, 8), 10, 11, { 12, 13, 14 }, { 15, 16, 17 });

    auto envelopes = content (2, 6);
    layoutControlRow (at ({ 18, 19, 20, 21 }), envelopes.removeFromTop (envelopes.getHeight() / 2));
    layoutControlRow (at ({ 22, 23, 24, 25 }), envelopes);

    auto arpGate = content (3, 8);
    auto arp = arpGate.removeFromTop (arpGate.getHeight() / 2);
    arpGate.removeFromTop (4);
    stacked (arp.removeFromLeft (std::min (arp.getWidth(), 165)), 26, 27);
    layoutControlRow (at ({ 28, 29 }), arp);
    auto gateBox = arpGate.removeFromLeft (std::min (arpGate.getWidth(), 130)).reduced (2, 14);
    cell (30, gateBox);
    auto& box = *controlsInOrder[29]->control;
    // cell() has stretched this lone box over the full height left under its caption, so it is cut
    // back to 26 pixels afterwards; the order of the two steps matters.
    box.setBounds (box.getBounds().withHeight (std::min (box.getHeight(), 26)));
    layoutControlRow (at ({ 31, 32, 33 }), arpGate);

    auto space = content (4, 8);
    auto upper = space.removeFromTop (space.getHeight() / 2);
    space.removeFromTop (4);
    stacked (upper.removeFromLeft (std::min (upper.getWidth(), 160)), 34, 35);
    upper.removeFromLeft (6);
    // These three come last in the table but sit in the upper row, beside the two boxes; the seven
    // effect knobs fill the row below.
    layoutControlRow (at ({ 43, 44, 45 }), upper);
    layoutControlRow (at ({ 36, 37, 38, 39, 40, 41, 42 }), space);
}

//==============================================================================
void OndrelAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Only the window colour and the header are painted here. The area below belongs to the faces,
    // or to paintOverChildren during a turn.
    g.fillAll (window);
    const int header = std::min (getHeight(), kHeaderHeight);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xffffffff), 0.0f, juce::Colour (0xfff8f2e4), 44.0f));
    g.fillRect (0, 0, getWidth(), header);
    g.setColour (gold);
    g.drawEllipse (16.0f, 16.0f, 12.0f, 12.0f, 1.5f);
    g.fillEllipse (20.0f, 20.0f, 4.0f, 4.0f);
    g.setColour (mutedInk);
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText ("ONDREL", 34, 12, 80, 20, juce::Justification::centredLeft, true);
    g.setColour (line);
    g.drawHorizontalLine (43, 0.0f, (float) getWidth());
}

// Draws the turning card while both faces are hidden. A turn about the vertical axis is imitated
// by narrowing the old face's picture to a sliver and widening the new one from it.
void OndrelAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    if (! flipInProgress)
        return;
    const float d = easeFlip (flipProgress);
    g.setColour (juce::Colour (0xffebe1cc));
    // Covers the whole face area first, since the narrowed card leaves the sides bare.
    g.fillRect (faceBounds);
    // The pictures change over at the halfway point, where the card is narrowest and the swap is
    // hardest to see.
    const auto& image = d < 0.5f ? flipFromImage : flipToImage;
    if (! image.isValid())
        return;
    // 0 at both ends of the turn and 1 in the middle, so the shrinking, shading and gold edge
    // vanish as the card comes to rest.
    const float turn = std::sin (kPi * d);
    const auto face = faceBounds.toFloat();
    // The cosine gives the card's apparent width. It is 0 at the halfway point, so the width is
    // held at 1.5 percent or more, 14.4 of 960 pixels, and the card never disappears.
    const float w = face.getWidth() * std::max (std::abs (std::cos (kPi * d)), 0.015f);
    const float h = face.getHeight() * (1.0f - 0.045f * turn);
    const auto card = face.withSizeKeepingCentre (w, h);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (image, card, juce::RectanglePlacement::stretchToFit);
    g.setColour (juce::Colour (0xff947b46).withAlpha (0.24f * turn));
    g.fillRect (card);
    g.setColour (gold.withAlpha (0.55f * turn));
    g.drawRect (card, 1.5f);
}

// Choice parameters are held as floats, hence the rounding to an index. A missing parameter counts
// as 0, which both painters treat as the gate being open.
int OndrelAudioProcessorEditor::currentGatePattern() const
{
    auto* raw = processor.getValueTreeState().getRawParameterValue ("gatePattern");
    return raw != nullptr ? juce::roundToInt (raw->load()) : 0;
}

// Paints from back to front: cached backdrop and glow, midline and ellipses, traces, title and
// preset line, gate dots, then the panel behind the knobs. The knobs are child components, so they
// are drawn on top afterwards.
void OndrelAudioProcessorEditor::paintFrontFace (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto a = area.toFloat();
    const float x = a.getX(), y = a.getY(), w = a.getWidth(), h = a.getHeight();
    const float cx = x + w / 2.0f, titleY = 0.34f * h;
    // The mean of the two peaks, limited to 1, drives the glow and the size and brightness of the
    // ellipses.
    const float level = juce::jlimit (0.0f, 1.0f, (levelLeft + levelRight) / 2.0f);

    // The picture (or the gradient) and the glow at full strength are drawn
    // once per face size: resampling and per-pixel gradients would cost most
    // of a frame. The glow's gradient runs its alpha linearly to zero, so
    // drawing it at opacity `level` equals filling it with alpha 0.28 level.
    if (faceBackdrop.getBounds() != area.withZeroOrigin() && ! area.isEmpty())
    {
        // The cached images start at 0, 0 whatever the origin of area, so they are filled in local
        // coordinates and moved into place when drawn.
        const auto local = area.withZeroOrigin().toFloat();
        faceBackdrop = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
        juce::Graphics backdrop (faceBackdrop);
        if (backgroundImage.isValid())
        {
            backdrop.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            backdrop.drawImage (backgroundImage, local, juce::RectanglePlacement::fillDestination);
            backdrop.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0x28fffdf8), 0.0f,
                                                                      juce::Colour (0x38f4ecdc), h));
        }
        else
            backdrop.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xfffffefb), 0.0f,
                                                                      juce::Colour (0xfff1e7d2), h));
        backdrop.fillRect (local);

        // Needs an alpha channel, unlike the backdrop, because it is laid over the picture at
        // varying strength. It is rebuilt together with the backdrop, whose size is the one that
        // is checked.
        faceGlow = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        juce::Graphics glowLayer (faceGlow);
        glowLayer.setGradientFill (juce::ColourGradient (juce::Colour (0xfff6de96).withAlpha (0.28f), w / 2.0f, titleY,
                                                         juce::Colour (0x00fffdf7), w / 2.0f, titleY + 0.44f * h, true));
        glowLayer.fillRect (local);
    }
    g.drawImageAt (faceBackdrop, area.getX(), area.getY());
    // Below this level the glow could not be seen, so the blend over the whole face is skipped.
    if (level > 0.005f)
    {
        g.setOpacity (level);
        g.drawImageAt (faceGlow, area.getX(), area.getY());
        g.setOpacity (1.0f);
    }

    const float mid = y + 24.0f + 0.28f * h;
    g.setColour (line.withAlpha (0.45f));
    g.drawLine (44.0f, mid, w - 44.0f, mid);

    // The outer ellipse opens with stereo width as well as level: its half-width is 110 pixels in
    // silence and 285 with both at full.
    const float r1 = 120.0f * widthMeter + 110.0f + 55.0f * level;
    g.setColour (lightGold.withAlpha (0.24f * level + 0.24f));
    g.drawEllipse (cx - r1, mid - 0.42f * r1, 2.0f * r1, 0.84f * r1, 1.3f);
    const float r2 = 70.0f * level + 68.0f;
    g.setColour (gold.withAlpha (0.22f * level + 0.18f));
    g.drawEllipse (cx - r2, mid - 0.52f * r2, 2.0f * r2, 1.04f * r2, 1.2f);

    juce::Path leftPath, rightPath, fill;
    // The tallest swing of the trace, 0.2352 of the face height, or about 131 pixels at 556.
    const float k = 0.56f * h * 0.42f;
    // The filled shape starts and ends on the midline, so closing it runs back along that line and
    // fills the area between the line and the left trace.
    fill.startNewSubPath (36.0f, mid);
    for (int i = 0; i < 256; ++i)
    {
        // Dividing by 255, not 256, puts the last point exactly 36 pixels from the right edge,
        // matching the left.
        const float px = 36.0f + (float) i / 255.0f * (w - 72.0f);
        // A sine window, so both ends rest on the midline.
        const float win = std::sin (kPi * (float) i / 255.0f);
        // Subtracted because y grows downwards, so positive samples rise. Samples beyond 1 are
        // clipped and cannot leave the band.
        const float ly = mid - win * juce::jlimit (-1.0f, 1.0f, scopeLeft[(size_t) i]) * k;
        const float ry = mid - win * juce::jlimit (-1.0f, 1.0f, scopeRight[(size_t) i]) * k;
        if (i == 0)
        {
            leftPath.startNewSubPath (px, ly);
            rightPath.startNewSubPath (px, ry);
        }
        else
        {
            leftPath.lineTo (px, ly);
            rightPath.lineTo (px, ry);
        }
        fill.lineTo (px, ly);
    }
    fill.lineTo (w - 36.0f, mid);
    fill.closeSubPath();
    g.setColour (lightGold.withAlpha (0.16f));
    g.fillPath (fill);
    // The wide soft stroke goes down first and the thin left trace last, so the left channel stays
    // readable where the two cross.
    g.setColour (goldGlow);
    g.strokePath (leftPath, roundStroke (7.0f));
    g.setColour (lightGold.withAlpha (0.75f));
    g.strokePath (rightPath, roundStroke (2.0f));
    g.setColour (gold.withAlpha (0.85f));
    g.strokePath (leftPath, roundStroke (2.2f));

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x99fffdf8), cx, titleY - 6.0f, juce::Colour (0x00fffdf8), cx,
                                             titleY + 85.0f, true));
    g.fillEllipse (cx - 210.0f, titleY - 52.0f, 420.0f, 108.0f);

    const int t = (int) (titleY - 56.0f);
    g.setFont (titleFont);
    g.setColour (juce::Colour (0xccffffff));
    // A pale copy one pixel lower is drawn first; the dark title over it then looks slightly
    // raised.
    g.drawText ("ONDREL", 0, t + 1, (int) w, 92, juce::Justification::centred, false);
    g.setColour (juce::Colour (0xff423624));
    g.drawText ("ONDREL", 0, t, (int) w, 92, juce::Justification::centred, false);

    g.setFont (presetLineFont);
    g.setColour (thinFaceInk);
    g.drawText (processor.getCurrentPresetName().toUpperCase() + presetLineSeparator (presetLineFont)
                    + processor.getCurrentBankName().toUpperCase(),
                juce::Rectangle<float> (0.0f, titleY + 38.0f, w, 22.0f), juce::Justification::centred, true);

    if (const int p = currentGatePattern(); p > 0)
        for (int i = 0; i < 16; ++i)
        {
            // Sixteen dots 15 pixels apart, centred on the face: the first lies 112.5 pixels left
            // of the centre and the last as far to the right.
            const float dx = cx - 120.0f + ((float) i + 0.5f) * 15.0f, dy = titleY + 64.0f;
            // The pattern number is capped at 7 before the lookup, as it is in paintDisplayPanel.
            const float v = OndrelGate::patternValue (std::min (p, 7), i);
            const bool current = i == gateStep;
            // The current step is drawn at a fixed 4.2 pixels, larger than the 3.4 that a pattern
            // value of 1 gives, so it stands out even on a silent step, which has 1.8.
            const float r = current ? 4.2f : 1.6f * v + 1.8f;
            g.setColour (current ? gold : line.withAlpha (0.5f * v + 0.45f));
            g.fillEllipse (dx - r, dy - r, 2.0f * r, 2.0f * r);
        }

    // On a face shorter than the panel, the panel shrinks with it rather than growing past its top.
    const juce::Rectangle<float> knobPanel { x + 54.0f, a.getBottom() - 192.0f, std::max (w - 108.0f, 0.0f),
                                             std::max (0.0f, std::min (180.0f, h)) };
    // The shadow is the panel's own shape moved down 3 pixels, so it must be filled before the
    // panel covers it.
    g.setColour (juce::Colour (0x189c8147));
    g.fillRoundedRectangle (knobPanel.translated (0.0f, 3.0f), 14.0f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xccffffff), knobPanel.getY(), juce::Colour (0xdcf8f2e4),
                                                       knobPanel.getBottom()));
    g.fillRoundedRectangle (knobPanel, 14.0f);
    g.setColour (line.withAlpha (0.85f));
    g.drawRoundedRectangle (knobPanel, 14.0f, 1.1f);
}

// Uses the rectangles stored by layoutReverseFace, so the cards and the controls on them come from
// the same cuts.
void OndrelAudioProcessorEditor::paintReverseFace (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setGradientFill (juce::ColourGradient::vertical (window, (float) area.getY(), windowBottom, (float) area.getBottom()));
    g.fillRect (area);
    paintDisplayPanel (g, displayBounds);
    for (size_t i = 0; i < sectionBounds.size(); ++i)
        drawSectionCard (g, sectionBounds[i], kCardTitles[i]);
}

void OndrelAudioProcessorEditor::drawSectionCard (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& title)
{
    const auto f = r.toFloat();
    g.setColour (juce::Colour (0x149b824e));
    g.fillRoundedRectangle (f.translated (0.0f, 2.0f), 8.0f);
    g.setColour (paper);
    g.fillRoundedRectangle (f, 8.0f);
    g.setColour (paperHover);
    // Rounding the strip also rounds its lower corners; the rectangle on the next line squares
    // them off by filling its last 7 pixels, from 15 to 22.
    g.fillRoundedRectangle (f.withHeight (22.0f), 8.0f);
    g.fillRect (f.getX(), f.getY() + 15.0f, f.getWidth(), 7.0f);
    g.setColour (pressed);
    g.drawHorizontalLine (r.getY() + 22, f.getX() + 1.0f, f.getRight() - 1.0f);
    g.setColour (line);
    // Moving the outline in by half a pixel puts the stroke on pixel centres and keeps it sharp.
    g.drawRoundedRectangle (f.getX() + 0.5f, f.getY() + 0.5f, f.getWidth() - 1.0f, f.getHeight() - 1.0f, 8.0f, 1.05f);
    g.setColour (gold);
    g.fillEllipse (f.getX() + 9.0f - 2.25f, f.getY() + 8.5f - 2.25f, 4.5f, 4.5f);
    g.setColour (ink);
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    g.drawText (title, r.getX() + 18, r.getY() + 2, r.getWidth() - 24, 17, juce::Justification::centredLeft, true);
}

// Draws, from left to right, the two scope traces with the voice count, the 16 gate steps and
// three meters. Each part is sliced from what the previous one left over.
void OndrelAudioProcessorEditor::paintDisplayPanel (juce::Graphics& g, juce::Rectangle<int> r)
{
    g.setColour (panel);
    g.fillRoundedRectangle (r.toFloat(), 8.0f);
    g.setColour (line);
    g.drawRoundedRectangle (r.toFloat().reduced (0.5f), 8.0f, 1.1f);

    auto inner = r.reduced (10, 6);
    const auto scope = inner.removeFromLeft ((int) (0.54 * inner.getWidth()));
    const float mid = (float) scope.getY() + (float) scope.getHeight() / 2.0f;
    const float amplitude = 0.44f * (float) scope.getHeight();
    g.setColour (panelLine);
    g.drawHorizontalLine ((int) mid, (float) scope.getX(), (float) scope.getRight());
    juce::Path leftTrace, rightTrace;
    for (int i = 0; i < 256; ++i)
    {
        const float px = (float) scope.getX() + (float) i / 255.0f * (float) scope.getWidth();
        // No sine window here, unlike on the front face, so the traces may start and end away from
        // the midline.
        const float ly = mid - amplitude * juce::jlimit (-1.0f, 1.0f, scopeLeft[(size_t) i]);
        const float ry = mid - amplitude * juce::jlimit (-1.0f, 1.0f, scopeRight[(size_t) i]);
        if (i == 0)
        {
            leftTrace.startNewSubPath (px, ly);
            rightTrace.startNewSubPath (px, ry);
        }
        else
        {
            leftTrace.lineTo (px, ly);
            rightTrace.lineTo (px, ry);
        }
    }
    g.setColour (lightGold);
    // The right trace goes first so that the left one lies on top.
    g.strokePath (rightTrace, roundStroke (1.4f));
    g.setColour (gold);
    g.strokePath (leftTrace, roundStroke (1.8f));
    g.setColour (mutedInk);
    g.setFont (juce::Font (8.5f, juce::Font::bold));
    g.drawText ("STEREO HALO  |  VOICES: " + juce::String (activeVoices) + "/12", scope.getX() + 2, scope.getY(), 200, 12,
                juce::Justification::centredLeft, false);

    inner.removeFromLeft (10);
    auto gate = inner.removeFromLeft ((int) (0.68 * inner.getWidth()));
    // The gate caption below is drawn with the colour and font set for the voice count above.
    const int p = currentGatePattern();
    g.drawText (p > 0 ? "AIRY GATE (ACTIVE)" : "AIRY GATE (OPEN)", gate.withHeight (12), juce::Justification::centredLeft,
                false);
    const float barTop = (float) gate.getY() + 14.0f;
    const float barH = (float) std::max (gate.getHeight() - 14, 0);
    const float stepW = (float) gate.getWidth() / 16.0f;
    for (int i = 0; i < 16; ++i)
    {
        // One pixel is left free on each side, which gives a 2 pixel gap between neighbouring
        // steps.
        const juce::Rectangle<float> step { (float) gate.getX() + (float) i * stepW + 1.0f, barTop, stepW - 2.0f, barH };
        g.setColour (juce::Colour (0xfff1e8d4));
        g.fillRoundedRectangle (step, 2.5f);
        float height;
        if (p > 0)
        {
            // At least 3 pixels high, so a step with value 0 still shows as a stub.
            height = std::max (OndrelGate::patternValue (std::min (p, 7), i) * barH, 3.0f);
            g.setColour (i == gateStep ? gold : lightGold);
        }
        else
        {
            // With no pattern there are no step values to show, so all 16 bars get the same 30
            // percent height in a quiet colour and no step is marked.
            height = std::max (0.3f * barH, 3.0f);
            g.setColour (pressed);
        }
        g.fillRoundedRectangle (step.withTop (step.getBottom() - height), 2.5f);
    }

    inner.removeFromLeft (10);
    const int column = inner.getWidth() / 3;
    drawMeterBar (g, inner, column, 0, widthMeter, "W", lightGold);
    drawMeterBar (g, inner, column, 1, levelLeft, "L", gold);
    drawMeterBar (g, inner, column, 2, levelRight, "R", gold);
}

// Draws one upright bar in the column given by index, with its letter in the 11 pixels beneath.
void OndrelAudioProcessorEditor::drawMeterBar (juce::Graphics& g, juce::Rectangle<int> rowArea, int columnWidth,
                                               int index, float value, const juce::String& label, juce::Colour colour)
{
    const juce::Rectangle<float> bar { (float) (rowArea.getX() + index * columnWidth + 4), (float) rowArea.getY(),
                                       (float) std::max (columnWidth - 8, 0), (float) (rowArea.getHeight() - 11) };
    g.setColour (juce::Colour (0xffede4ce));
    g.fillRoundedRectangle (bar, 2.5f);
    // Limited to the bar's height, so a peak above 1 shows as a full bar and does not run over the
    // panel.
    const float filled = bar.getHeight() * juce::jlimit (0.0f, 1.0f, value);
    g.setColour (colour);
    g.fillRoundedRectangle (bar.withTop (bar.getBottom() - filled), 2.5f);
    g.setColour (mutedInk);
    g.setFont (juce::Font (8.0f, juce::Font::bold));
    g.drawText (label, juce::Rectangle<float> (bar.getX(), bar.getBottom(), bar.getWidth(), 11.0f),
                juce::Justification::centred, false);
}

//==============================================================================
void OndrelAudioProcessorEditor::setFaceShown (bool showReverse)
{
    // A request during a turn is dropped, not queued, and asking for the side already shown does
    // nothing.
    if (flipInProgress || showReverse == showingReverse)
        return;
    frontFace.setBounds (faceBounds);
    reverseFace.setBounds (faceBounds);
    auto snapshot = [] (juce::Component& shown, juce::Component& hidden)
    {
        // The hidden face is switched off before the other is shown and captured, so the two are
        // never visible together. This changes visibility for real, which is why both faces are
        // hidden again further down.
        hidden.setVisible (false);
        shown.setVisible (true);
        return shown.createComponentSnapshot (shown.getLocalBounds(), true, 1.0f);
    };
    const auto frontImage = snapshot (frontFace, reverseFace);
    const auto reverseImage = snapshot (reverseFace, frontFace);
    // Which picture is the start and which the end depends on the side showing now, and
    // showingReverse keeps that value until the turn is over.
    flipFromImage = showingReverse ? reverseImage : frontImage;
    flipToImage = showingReverse ? frontImage : reverseImage;
    flipTarget = showReverse;
    flipProgress = 0.0f;
    flipInProgress = true;
    // Both faces stay hidden during the turn, so the live controls can neither be seen behind the
    // card nor clicked.
    frontFace.setVisible (false);
    reverseFace.setVisible (false);
    // The button names the side the next click leads to, and already changes as the turn starts.
    settingsButton.setButtonText (showReverse ? "FRONT" : "SETTINGS");
    repaint();
}

// Copies the processor's read-outs into members first, so that the paint calls that follow use one
// set of values for the whole tick.
void OndrelAudioProcessorEditor::timerCallback()
{
    processor.getScopeSnapshot (scopeLeft.data(), scopeRight.data());
    levelLeft = processor.getLeftPeak();
    levelRight = processor.getRightPeak();
    widthMeter = processor.getStereoWidthMeter();
    gateStep = processor.getGateStep();
    activeVoices = processor.getActiveVoiceCount();

    // Comparing counters, not selections, also catches a change that ends on the same bank and
    // preset numbers. The new count is stored before the refresh, so each change is handled once.
    if (const int counter = processor.getPresetChangeCounter(); counter != lastPresetChangeCount)
    {
        lastPresetChangeCount = counter;
        refreshPresetDisplay();
    }

    if (flipInProgress)
    {
        flipProgress += kFlipStep;
        if (flipProgress >= 1.0f)
        {
            // The last step overshoots to about 1.044, so progress is set to exactly 1 before the
            // turn is closed.
            flipProgress = 1.0f;
            flipInProgress = false;
            showingReverse = flipTarget;
            frontFace.setVisible (! showingReverse);
            reverseFace.setVisible (showingReverse);
            // The read-outs are not refreshed on ticks during the turn or while the reverse face
            // is shown, so they are brought up to date as the faces come back.
            updateValueLabels();
        }
        // Also runs on the closing tick, when paintOverChildren no longer draws, so that the last
        // frame of the card is wiped from the face area.
        repaint (faceBounds);
    }
    else if (showingReverse)
        reverseFace.repaint (displayBounds);
    else
    {
        // Parameters can also be changed by the host, so the read-outs are renewed on each tick
        // and not only when a knob moves.
        updateValueLabels();
        // The traces, ellipses and glow spread over the face, so all of it is redrawn; the cached
        // backdrop keeps that affordable.
        frontFace.repaint();
    }
}
} // namespace ondrel
