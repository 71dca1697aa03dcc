/*
 * Edits one sampler instrument pad by pad: the engine holds the stored state, and the component
 * works on editSlot, a copy of the selected pad. selectPad and reloadFromEngine fetch that copy
 * and refreshPadControls shows it; control callbacks change it and pushPadToEngine writes it back.
 * When a pad has velocity zones, editSlot.params holds the selected zone's values and mainParams
 * the pad's own, and the zone methods keep the two in step. updatingControls stops callbacks from
 * writing while values are being shown. A 30 Hz timer fetches levels and play positions for the
 * canvases and meters.
 */
#include "views/sampler/PadSamplerComponent.h"

#include "ui/SkinManager.h"
#include "document/NoteText.h"
#include "engine/AudioEngine.h"
#include "views/sampler/PadSamplerPanels.h"

namespace velmora
{
namespace
{
const juce::Colour textColour { 0xffd3dae2 }, dimColour { 0xff7f8a97 }, accentColour { 0xff6db7df },
    darkBg { 0xff14171b }, borderColour { 0xff2c323a }, blackLine { 0xff0a0c0e };

const juce::String dot = juce::String::charToString ((juce::juce_wchar) 0x00b7);

// Two samples are the minimum because the waveform canvas treats anything shorter as empty. A slot
// that exists in the engine but fails this test counts as an empty pad here.
bool hasAudio (const SampleSlot& slot)
{
    return slot.buffer.getNumChannels() >= 1 && slot.buffer.getNumSamples() >= 2;
}

// Colour, mute, solo and choke group belong to the pad as a whole, not to a velocity zone. Zones
// carry complete parameter sets, so these fields are copied across when a zone is loaded or the
// pad is pushed; a new pad-wide parameter has to be added here or the zones will drift apart.
void copyPadWideFields (SampleSlotParams& to, const SampleSlotParams& from)
{
    to.colorIndex = from.colorIndex;
    to.muted = from.muted;
    to.solo = from.solo;
    to.chokeGroup = from.chokeGroup;
}

void paintFrame (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto r = area.toFloat();
    g.setColour (blackLine);
    g.fillRoundedRectangle (r, 6.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff101419), 0.0f, r.getY(), juce::Colour (0xff0b0d10), 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle (r.reduced (1.5f), 5.0f);
}
} // namespace

SamplerPadComponent::SamplerPadComponent (AudioEngine& e, SkinManager& s, int index)
    : engine (e), skins (s), instrument (index)
{
    setLookAndFeel (&lookAndFeel);
    filterBar = std::make_unique<DualFilterBar> (*this);

    titleLabel.setFont (juce::Font (13.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, textColour);
    addAndMakeVisible (titleLabel);

    static const char* layoutNames[] = { "4x2", "4x4", "8x2", "8x8", "Tracker / Keys" };
    for (int i = 0; i < 5; ++i)
    {
        layoutButtons[(size_t) i] = std::make_unique<juce::TextButton> (layoutNames[i]);
        layoutButtons[(size_t) i]->setTooltip (padsampler::layoutTooltip (i));
        layoutButtons[(size_t) i]->onClick = [this, i] { setLayout (i); };
        addAndMakeVisible (*layoutButtons[(size_t) i]);
    }
    baseLabel.setColour (juce::Label::textColourId, dimColour);
    addAndMakeVisible (baseLabel);
    // The item ids are the MIDI notes themselves, 24 for C-1 up to 72 for C-5, so the handler can
    // pass the selected id on as the base note and reloadFromEngine can select by note. A box
    // without a selection reports 0, which setBaseNote rejects.
    for (int n = 1; n <= 5; ++n)
        baseBox.addItem ("C-" + juce::String (n) + " (" + juce::String (12 + 12 * n) + ")", 12 + 12 * n);
    baseBox.onChange = [this] { if (! updatingControls) setBaseNote (baseBox.getSelectedId()); };
    addAndMakeVisible (baseBox);
    voicesLabel.setColour (juce::Label::textColourId, accentColour);
    voicesLabel.setFont (juce::Font (10.0f, juce::Font::bold));
    voicesLabel.setJustificationType (juce::Justification::centredRight);
    voicesLabel.setText ("0/48", juce::dontSendNotification);
    addAndMakeVisible (voicesLabel);
    panicButton.onClick = [this] { engine.stopAndRewind(); };
    addAndMakeVisible (panicButton);
    importKitButton.setTooltip ("Import a drum kit from an .sfz file or a folder of samples (replaces the pads). "
                                "Kits made for other samplers can be converted to SFZ first with a free kit converter");
    importKitButton.onClick = [this] { promptImportKit(); };
    addAndMakeVisible (importKitButton);

    addAndMakeVisible (matrix);
    addAndMakeVisible (waveform);
    addAndMakeVisible (*filterBar);

    infoLabel.setColour (juce::Label::textColourId, accentColour);
    addAndMakeVisible (infoLabel);
    loadButton.setTooltip ("Load a WAV / MP3 / AIFF / FLAC / OGG sample onto the selected pad");
    loadButton.onClick = [this] { promptLoadSampleForPad (selectedPad); };
    waveEditButton.setTooltip ("Open full destructive Waveform Editor for this pad's project-owned copy");
    waveEditButton.onClick = [this] { if (isSelectedLoaded() && onOpenWaveEditor) onOpenWaveEditor (instrument, selectedPad); };
    clearButton.setTooltip ("Clear the sample from the selected pad");
    clearButton.onClick = [this] { clearSelectedPad(); };
    waveButton.onClick = [this] { setVelocityView (false); };
    velocityButton.onClick = [this] { setVelocityView (true); };
    for (auto* b : { &loadButton, &waveEditButton, &clearButton, &waveButton, &velocityButton, &standardButton, &vintageButton })
        addAndMakeVisible (*b);

    // Shared wiring for the on/off switches: write the flag into editSlot, push the pad, repaint
    // the envelopes and meter. The handler keeps a reference to the toggle and the setters one to
    // editSlot.params. Both are members, and fetching another pad changes the contents of editSlot
    // but not its address, so the references stay valid.
    auto toggleHandler = [this] (juce::ToggleButton& t, std::function<void (bool)> set)
    {
        t.onClick = [this, &t, set]
        {
            if (updatingControls)
                return;
            set (t.getToggleState());
            pushPadToEngine();
            repaint();
        };
        addAndMakeVisible (t);
    };
    auto& p = editSlot.params;
    toggleHandler (reverseToggle, [&p] (bool on) { p.reverse = on; });
    toggleHandler (muteToggle, [&p] (bool on) { p.muted = on; });
    toggleHandler (soloToggle, [&p] (bool on) { p.solo = on; });
    toggleHandler (ampToggle, [&p] (bool on) { p.volEnvEnabled = on; });
    toggleHandler (pitchToggle, [&p] (bool on) { p.pitchEnvEnabled = on; });
    toggleHandler (filterToggle, [this, &p] (bool on) { p.filterEnabled = on; filterBar->repaint(); });
    toggleHandler (compToggle, [&p] (bool on) { p.compEnabled = on; });

    triggerBox.addItemList ({ "One-Shot", "Gate", "Loop Fwd", "Ping-Pong" }, 1);
    triggerBox.onChange = [this]
    {
        if (updatingControls)
            return;
        const auto id = triggerBox.getSelectedId();
        editSlot.oneShot = id == 1;
        // One-shot and loop mode are two fields behind one list: One-Shot is id 1, Gate leaves
        // both off, Loop Fwd (3) gives loop mode 1 and Ping-Pong (4) gives 2. refreshPadControls
        // holds the inverse mapping and must change with it.
        editSlot.loopMode = id == 3 ? 1 : (id == 4 ? 2 : 0);
        pushPadToEngine();
    };
    addAndMakeVisible (triggerBox);
    chokeLabel.setColour (juce::Label::textColourId, dimColour);
    addAndMakeVisible (chokeLabel);
    chokeBox.addItem ("Off", 1);
    for (int n = 1; n <= 8; ++n)
        chokeBox.addItem ("Grp " + juce::String (n), n + 1);
    chokeBox.onChange = [this]
    {
        if (updatingControls)
            return;
        editSlot.params.chokeGroup = juce::jmax (0, chokeBox.getSelectedId() - 1);
        pushPadToEngine();
    };
    addAndMakeVisible (chokeBox);

    levelSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    levelSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 48, 18);
    levelSlider.setRange (-36.0, 12.0, 0.2);
    levelSlider.setTextValueSuffix (" dB");
    levelSlider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    levelSlider.onValueChange = [this]
    {
        if (updatingControls)
            return;
        editSlot.params.gainDb = (float) levelSlider.getValue();
        pushPadToEngine();
    };
    addAndMakeVisible (levelSlider);
    addAndMakeVisible (levelLabel);

    // The order of these calls fixes the knob indices: refreshPadControls fills them from a table
    // in the same order, and resized and layoutSections place them by number, such as 9 for Reso.
    // A knob inserted here means changes in those places too. The callbacks convert display units
    // to stored ones: 350 ms becomes 0.35 s and a pan of 50 % becomes 0.5.
    addKnob ("Tune", -24, 24, 0.1, " st", 0, [&p] (double v) { p.tuneSemis = (float) v; });
    addKnob ("Pan", -100, 100, 1, "%", 0, [&p] (double v) { p.pan = (float) (v / 100.0); });
    addKnob ("Attack", 0, 2000, 1, "ms", 120, [&p] (double v) { p.volAttackSec = (float) (v / 1000.0); }, true, &ampToggle);
    addKnob ("Hold", 0, 2000, 1, "ms", 150, [&p] (double v) { p.volHoldSec = (float) (v / 1000.0); }, true, &ampToggle);
    addKnob ("Decay", 5, 5000, 1, "ms", 350, [&p] (double v) { p.volDecaySec = (float) (v / 1000.0); }, true, &ampToggle);
    addKnob ("Amount", -24, 24, 0.2, "st", 0, [&p] (double v) { p.pitchEnvAmount = (float) v; }, true, &pitchToggle);
    addKnob ("Pitch Decay", 5, 1000, 1, "ms", 120, [&p] (double v) { p.pitchEnvDecaySec = (float) (v / 1000.0); }, true, &pitchToggle);
    addKnob ("To Volume", 0, 100, 1, "%", 0, [&p] (double v) { p.velToVolume = (float) (v / 100.0); });
    addKnob ("To Pitch", -12, 12, 0.1, "st", 0, [&p] (double v) { p.velToPitch = (float) v; });
    addKnob ("Reso", 0, 100, 1, "%", 0, [this, &p] (double v) { p.filterReso = (float) (v / 100.0); filterBar->repaint(); }, true, &filterToggle);
    addKnob ("Punch", 0, 100, 1, "%", 0, [&p] (double v) { p.compAmount = (float) (v / 100.0); }, true, &compToggle);
    addKnob ("Drive", 0, 100, 1, "%", 0, [&p] (double v) { p.drive = (float) (v / 100.0); });
    addKnob ("Width", 0, 200, 1, "%", 0, [&p] (double v) { p.stereoWidth = (float) (v / 100.0); });
    // Only the visible caption is shortened. The slider keeps the name Pitch Decay, so findKnob
    // can still tell it from the amp envelope's Decay.
    knobs[6]->label.setText ("Decay", juce::dontSendNotification);

    vintageBox.addItem ("12-Bit Vintage", 1);
    vintageBox.addItem ("26k Vintage", 2);
    vintageBox.addItem ("Lo-Fi 8-Bit", 3);
    // Mode 0 is the standard engine, and 1 to 3 are the ids of the vintage box. The refresh reads
    // editSlot and not the engine, so it can run before the push; it sets the two buttons and
    // enables or disables the box to match the new mode.
    auto setMode = [this] (int mode)
    {
        if (updatingControls)
            return;
        editSlot.params.engineMode = mode;
        refreshPadControls();
        pushPadToEngine();
    };
    standardButton.onClick = [setMode] { setMode (0); };
    vintageButton.onClick = [this, setMode] { setMode (editSlot.params.engineMode == 0 ? juce::jmax (1, vintageBox.getSelectedId()) : editSlot.params.engineMode); };
    vintageBox.onChange = [this, setMode] { setMode (juce::jlimit (1, 3, vintageBox.getSelectedId())); };
    addAndMakeVisible (vintageBox);

    ampToggle.setButtonText ("AMP ENVELOPE (AHD)");
    pitchToggle.setButtonText ("PITCH ENV");
    filterToggle.setButtonText ("FILTER & CHARACTER");
    compToggle.setButtonText ("DYNAMICS & SPACE");
    velocityCaption.setText ("VELOCITY", juce::dontSendNotification);
    velocityCaption.setColour (juce::Label::textColourId, dimColour);
    velocityCaption.setFont (juce::Font (10.5f, juce::Font::bold));
    addAndMakeVisible (velocityCaption);
    engineLabel.setText ("ENGINE", juce::dontSendNotification);
    addChildComponent (engineLabel);

    buildModPanel();
    waveButton.setTooltip ("Waveform, start / end and loop");
    velocityButton.setTooltip ("Velocity zones: a separate parameter set for each velocity range of this pad");

    setWantsKeyboardFocus (true);
    // The knobs and panels must exist by now, because setSize runs resized, which dereferences
    // modPanel and velPanel and indexes the knobs. The reload then fills the finished controls,
    // and the timer starts last.
    setSize (1240, 820);
    reloadFromEngine();
    startTimerHz (30);
}

// lookAndFeel is a member and dies with this object, so it is detached first; JUCE expects that no
// component still refers to a look-and-feel that is being destroyed.
SamplerPadComponent::~SamplerPadComponent()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

// Builds a rotary with its caption and wires it to a setter for editSlot. mid goes into the skew
// calculation only when it lies strictly inside the range: 120 does for Attack with 0 to 2000,
// while 0 on a 0 to 100 knob leaves the travel linear. The vector holds the knobs through
// pointers, so the slider reference captured below survives when the vector grows.
SamplerPadComponent::Knob& SamplerPadComponent::addKnob (const juce::String& name, double min, double max, double step,
                                                         const juce::String& suffix, double mid,
                                                         std::function<void (double)> onChange, bool autoOn,
                                                         juce::ToggleButton* toggle)
{
    auto knob = std::make_unique<Knob>();
    auto& s = knob->slider;
    s.setName (name);
    s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    s.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 48, 13);
    s.setRange (min, max, step);
    if (mid > min && mid < max)
        s.setSkewFactor (padsampler::skewForMid (min, max, mid));
    s.setTextValueSuffix (suffix);
    s.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    s.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    s.onValueChange = [this, &s, onChange, autoOn, toggle]
    {
        if (updatingControls)
            return;
        onChange (s.getValue());
        // Turning a knob in a section that is off switches that section on. The toggle is set
        // without notification, so its own handler does not run and the flag in editSlot has to be
        // set here; the single push below then sends value and flag together.
        if (autoOn && toggle != nullptr && ! toggle->getToggleState())
        {
            toggle->setToggleState (true, juce::dontSendNotification);
            if (toggle == &ampToggle) editSlot.params.volEnvEnabled = true;
            if (toggle == &pitchToggle) editSlot.params.pitchEnvEnabled = true;
            if (toggle == &filterToggle) editSlot.params.filterEnabled = true;
            if (toggle == &compToggle) editSlot.params.compEnabled = true;
        }
        pushPadToEngine();
        repaint();
    };
    knob->label.setText (name, juce::dontSendNotification);
    knob->label.setColour (juce::Label::textColourId, textColour);
    knob->label.setJustificationType (juce::Justification::centred);
    knob->label.setFont (juce::Font (9.5f, juce::Font::bold));
    addAndMakeVisible (s);
    addAndMakeVisible (knob->label);
    knobs.push_back (std::move (knob));
    return *knobs.back();
}

// Looks sliders up by component name, not by caption. The modulation knobs carry a section prefix,
// so Attack is the amp envelope's and Filter Attack the filter envelope's. Returns null for an
// unknown name.
juce::Slider* SamplerPadComponent::findKnob (const juce::String& name)
{
    for (auto& k : knobs)
        if (k->slider.getName() == name)
            return &k->slider;
    for (auto& k : modKnobs)
        if (k->slider->getName() == name)
            return k->slider.get();
    return name == "Level" ? &levelSlider : nullptr;
}

juce::ToggleButton* SamplerPadComponent::findToggle (const juce::String& name)
{
    for (auto* t : { &reverseToggle, &muteToggle, &soloToggle, &ampToggle, &pitchToggle, &filterToggle, &compToggle })
        if (t->getButtonText() == name)
            return t;
    return nullptr;
}

juce::Component& SamplerPadComponent::getFilterBar() { return *filterBar; }
juce::Component& SamplerPadComponent::getVelPanel() { return *velPanel; }

int SamplerPadComponent::padCount() const { return padCountForLayout (layout); }

bool SamplerPadComponent::isSelectedLoaded() const { return hasAudio (editSlot); }

void SamplerPadComponent::setInstrument (int index)
{
    instrument = index;
    selectedPad = 0;
    reloadFromEngine();
}

// Rebuilds the view from the engine's state; it has to follow an edit made behind editSlot, such
// as a load, a clear or a layout change. The summaries of all 64 pads are read even when the
// layout shows fewer. Changes not yet pushed are lost, because editSlot is replaced.
void SamplerPadComponent::reloadFromEngine()
{
    updatingControls = true;
    layout = juce::jlimit (0, 4, engine.getSamplerPadLayout (instrument));
    baseNote = engine.getSamplerBaseNote (instrument);
    juce::String name = "Sampler";
    engine.readProject ([&] (const Project& p)
    {
        if (instrument >= 0 && instrument < (int) p.instruments.size())
            name = p.instruments[(size_t) instrument].name;
    });
    titleLabel.setText ("VELMORA PAD ENGINE  " + dot + "  IN " + (instrument < 0 ? juce::String ("..") : juce::String::toHexString (instrument).paddedLeft ('0', 2).toUpperCase())
                            + " " + name, juce::dontSendNotification);
    for (int pad = 0; pad < 64; ++pad)
    {
        SampleSlot slot;
        juce::String path;
        auto& summary = padSummaries[(size_t) pad];
        summary = {};
        if (engine.getInstrumentSampleSlot (instrument, slot, path, pad) && hasAudio (slot))
            summary = { true, slot.name, slot.params };
    }
    // A layout with fewer pads can leave the selection beyond the end, so it is clamped before the
    // slot is fetched.
    selectedPad = juce::jlimit (0, padCount() - 1, selectedPad);
    const auto previousOwner = zoneOwnerPad;
    editSlot = {};
    juce::String path;
    if (! engine.getInstrumentSampleSlot (instrument, editSlot, path, selectedPad))
        editSlot = {};
    syncZoneSelection (previousOwner);
    baseBox.setSelectedId (baseNote, juce::dontSendNotification);
    updateViewButtons();
    updatingControls = false;
    // The cells depend on the layout read above, and paint rebuilds them only when there are none,
    // so a new layout needs this explicit call.
    matrix.layoutPads();
    refreshPadControls();
    matrix.repaint();
    waveform.repaint();
    filterBar->repaint();
    repaint();
}

// Makes a pad current and fetches its slot into editSlot. A number outside the layout is clamped,
// not rejected, and an empty pad is not auditioned. The old zone owner is noted first because
// syncZoneSelection compares it with the new pad and then overwrites it.
void SamplerPadComponent::selectPad (int pad, bool audition, float velocity)
{
    const auto previousOwner = zoneOwnerPad;
    selectedPad = juce::jlimit (0, padCount() - 1, pad);
    editSlot = {};
    juce::String path;
    if (! engine.getInstrumentSampleSlot (instrument, editSlot, path, selectedPad))
        editSlot = {};
    syncZoneSelection (previousOwner);
    if (audition && padSummaries[(size_t) selectedPad].loaded)
        engine.triggerPreviewNote (instrument, selectedPad, velocity);
    refreshPadControls();
    matrix.repaint();
    waveform.repaint();
    filterBar->repaint();
    repaint();
}

// Must run after editSlot has been fetched and before the controls are refreshed. It saves the
// pad's own parameters in mainParams, since selectZone replaces editSlot.params. The zone stays
// selected if the pad is the same one: with zone index 3 selected and two zones left, the clamp
// gives 1. Another pad starts at zone 0, and a pad without zones gets -1.
void SamplerPadComponent::syncZoneSelection (int previousOwner)
{
    mainParams = editSlot.params;
    const auto& zones = editSlot.velZones;
    if (! zones.empty())
    {
        const auto keep = previousOwner == selectedPad ? juce::jlimit (0, (int) zones.size() - 1, juce::jmax (0, selectedZone)) : 0;
        selectZone (keep);
    }
    else
        selectedZone = -1;
    zoneOwnerPad = selectedPad;
}

// Loads a zone into the working copy behind the controls. The index must be valid, and edits of
// the zone being left have to be stored beforehand, as clickZoneAt does. The pad-wide fields come
// from mainParams, which must therefore be current.
void SamplerPadComponent::selectZone (int zone)
{
    selectedZone = zone;
    editSlot.params = editSlot.velZones[(size_t) zone].params;
    copyPadWideFields (editSlot.params, mainParams);
}

void SamplerPadComponent::refreshPadControls()
{
    // Puts back the value it found, not plain false, so the nested refreshModPanel does not lift
    // the guard while this method is still setting controls.
    const juce::ScopedValueSetter<bool> loading (updatingControls, true);
    const auto loaded = isSelectedLoaded();
    waveEditButton.setEnabled (loaded);
    clearButton.setEnabled (loaded);
    auto info = "PAD " + juce::String (selectedPad + 1).paddedLeft ('0', 2) + "  " + dot + "  " + noteToText (juce::jlimit (0, 127, baseNote + selectedPad));
    if (selectedZone >= 0)
        info << "  " << dot << "  vel zone " << (selectedZone + 1);
    if (! editSlot.layers.empty())
        info << "  " << dot << "  " << (int) (editSlot.layers.size() + 1) << " samples";
    infoLabel.setText (info, juce::dontSendNotification);
    refreshModPanel();

    const auto& p = editSlot.params;
    // Same order as the addKnob calls, scaled back to display units: a stored decay of 0.35 s
    // shows as 350 ms. The loop runs over the knobs, so a knob without an entry here would read
    // past the end of this table.
    const double values[] = { p.tuneSemis, p.pan * 100.0, p.volAttackSec * 1000.0, p.volHoldSec * 1000.0, p.volDecaySec * 1000.0,
                              p.pitchEnvAmount, p.pitchEnvDecaySec * 1000.0, p.velToVolume * 100.0, p.velToPitch,
                              p.filterReso * 100.0, p.compAmount * 100.0, p.drive * 100.0, p.stereoWidth * 100.0 };
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i]->slider.setValue (values[i], juce::dontSendNotification);
    levelSlider.setValue (p.gainDb, juce::dontSendNotification);
    reverseToggle.setToggleState (p.reverse, juce::dontSendNotification);
    muteToggle.setToggleState (p.muted, juce::dontSendNotification);
    soloToggle.setToggleState (p.solo, juce::dontSendNotification);
    ampToggle.setToggleState (p.volEnvEnabled, juce::dontSendNotification);
    pitchToggle.setToggleState (p.pitchEnvEnabled, juce::dontSendNotification);
    filterToggle.setToggleState (p.filterEnabled, juce::dontSendNotification);
    compToggle.setToggleState (p.compEnabled, juce::dontSendNotification);
    triggerBox.setSelectedId (editSlot.oneShot ? 1 : (editSlot.loopMode == 1 ? 3 : (editSlot.loopMode == 2 ? 4 : 2)), juce::dontSendNotification);
    chokeBox.setSelectedId (p.chokeGroup + 1, juce::dontSendNotification);
    standardButton.setToggleState (p.engineMode == 0, juce::dontSendNotification);
    vintageButton.setToggleState (p.engineMode != 0, juce::dontSendNotification);
    // In standard mode the box keeps the vintage kind chosen before, so the vintage button can
    // return to it; item 1 is selected only if nothing was.
    if (p.engineMode != 0)
        vintageBox.setSelectedId (juce::jlimit (1, 3, p.engineMode), juce::dontSendNotification);
    else if (vintageBox.getSelectedId() == 0)
        vintageBox.setSelectedId (1, juce::dontSendNotification);
    vintageBox.setEnabled (p.engineMode != 0);
}

void SamplerPadComponent::pushPadToEngine()
{
    if (selectedZone < 0 || editSlot.velZones.empty())
    {
        engine.updatePadSample (instrument, selectedPad, editSlot.params, editSlot.loopMode, editSlot.oneShot ? 1 : 0, {});
        engine.setPadVelocityZones (instrument, selectedPad, {}, false);
        mainParams = editSlot.params;
    }
    else
    {
        editSlot.velZones[(size_t) selectedZone].params = editSlot.params;
        // The order matters: pad-wide edits made on the selected zone go to mainParams first and
        // from there to the zones. Muting the pad while the second of three zones is selected thus
        // mutes all three.
        copyPadWideFields (mainParams, editSlot.params);
        for (auto& zone : editSlot.velZones)
            copyPadWideFields (zone.params, mainParams);
        engine.updatePadSample (instrument, selectedPad, mainParams, editSlot.loopMode, editSlot.oneShot ? 1 : 0, {});
        engine.setPadVelocityZones (instrument, selectedPad, editSlot.velZones, editSlot.velInterp);
    }
    // The matrix draws from the summaries, so the entry is updated here to show a new colour or
    // mute state without a full reload.
    padSummaries[(size_t) selectedPad].params = mainParams;
    refreshModPanel();
    matrix.repaint();
    if (onInstrumentChanged)
        onInstrumentChanged();
}

void SamplerPadComponent::updateViewButtons()
{
    for (int i = 0; i < 5; ++i)
        layoutButtons[(size_t) i]->setToggleState (layout == i, juce::dontSendNotification);
    waveButton.setToggleState (! velocityView, juce::dontSendNotification);
    velocityButton.setToggleState (velocityView, juce::dontSendNotification);
}

// The reload picks up the layout and base note the engine now holds, rebuilds the cells and clamps
// the selected pad. If the engine refuses the change, no reload or notification follows.
void SamplerPadComponent::setLayout (int newLayout)
{
    if (! engine.setSamplerPadLayout (instrument, newLayout, -1))
        return;
    reloadFromEngine();
    if (onInstrumentChanged)
        onInstrumentChanged();
}

// Sends the current layout along unchanged. No reload is needed, because the note names in the
// matrix and the info line are worked out from baseNote when they are shown.
void SamplerPadComponent::setBaseNote (int note)
{
    if (note <= 0 || ! engine.setSamplerPadLayout (instrument, layout, note))
        return;
    baseNote = note;
    matrix.repaint();
    refreshPadControls();
    if (onInstrumentChanged)
        onInstrumentChanged();
}

// Waveform and velocity panel share the same bounds, so one is shown and the other hidden.
void SamplerPadComponent::setVelocityView (bool on)
{
    velocityView = on;
    waveform.setVisible (! on);
    velPanel->setVisible (on);
    updateViewButtons();
}

void SamplerPadComponent::clearSelectedPad()
{
    if (! engine.clearPad (instrument, selectedPad))
        return;
    reloadFromEngine();
    if (onInstrumentChanged)
        onInstrumentChanged();
}

// --- zones and layers ---

void SamplerPadComponent::splitZone()
{
    if (! isSelectedLoaded())
        return;
    // Noted before the split, because afterwards the list is no longer empty. On a first split the
    // pad's parameters must be kept as mainParams, from which selectZone takes the pad-wide
    // fields.
    const bool wasEmpty = editSlot.velZones.empty();
    if (! padsampler::splitZone (editSlot.velZones, selectedZone, editSlot.params))
        return;
    if (wasEmpty)
        mainParams = editSlot.params;
    zoneOwnerPad = selectedPad;
    // selectZone indexes the list with selectedZone, which is -1 on a pad without zones, so this
    // relies on the helper having set it to one of the resulting zones.
    selectZone (selectedZone);
    pushPadToEngine();
    refreshPadControls();
    repaint();
}

void SamplerPadComponent::removeZone()
{
    auto& zones = editSlot.velZones;
    if (zones.empty() || selectedZone < 0 || selectedZone >= (int) zones.size())
        return;
    zones[(size_t) selectedZone].params = editSlot.params;
    padsampler::removeZone (zones, selectedZone);
    // The last remaining zone is dissolved: its values become the pad's own, with the pad-wide
    // fields taken from mainParams. selectedZone goes to -1 so that pushPadToEngine takes its
    // branch without zones.
    if (zones.size() == 1)
    {
        auto params = zones.front().params;
        copyPadWideFields (params, mainParams);
        editSlot.params = params;
        mainParams = params;
        zones.clear();
        editSlot.velInterp = false;
        selectedZone = -1;
    }
    else
        selectZone (selectedZone);
    pushPadToEngine();
    refreshPadControls();
    repaint();
}

// The left edge is computed from velLo - 1 so that adjoining zones touch. On a bar 254 wide, zones
// 1 to 64 and 65 to 127 span 0 to 128 and 128 to 254. The right edge is exclusive, so a click on
// the border takes the upper zone, and a click outside the zones does nothing.
void SamplerPadComponent::clickZoneAt (float x)
{
    const auto& zones = editSlot.velZones;
    const auto X = velPanel->barLeft(), W = velPanel->barWidth();
    for (int i = 0; i < (int) zones.size(); ++i)
    {
        const auto left = X + (float) (zones[(size_t) i].velLo - 1) / 127.0f * W;
        const auto right = X + (float) zones[(size_t) i].velHi / 127.0f * W;
        if (x >= left && x < right)
        {
            // selectZone overwrites editSlot.params, so the values of the zone being left are
            // stored first.
            if (selectedZone >= 0 && selectedZone != i)
                editSlot.velZones[(size_t) selectedZone].params = editSlot.params;
            selectZone (i);
            refreshPadControls();
            waveform.repaint();
            filterBar->repaint();
            repaint();
            const auto& zone = editSlot.velZones[(size_t) i];
            // The preview uses the middle velocity of the zone, so it falls inside the range just
            // chosen: for 65 to 127 that is 96, or about 0.76.
            engine.triggerPreviewNote (instrument, selectedPad, (float) ((zone.velLo + zone.velHi) / 2) / 127.0f);
            return;
        }
    }
}

void SamplerPadComponent::dragBoundaryTo (int boundary, int velocity)
{
    if (! padsampler::dragZoneBoundary (editSlot.velZones, boundary, velocity))
        return;
    pushPadToEngine();
    velPanel->repaint();
}

// Reads the pad's extra layers with its velocity range and round-robin setting, lets the helper
// rearrange them in place and writes the set back. mode is the menu id minus 21: 0 spreads over
// velocity, 1 cycles, 2 picks at random, 3 removes the extra samples. The reload is needed because
// editSlot holds its own copy of the layers.
bool SamplerPadComponent::setPadLayerMode (int pad, int mode)
{
    int lo = 1, hi = 127, rr = 0;
    auto layers = engine.getPadLayers (instrument, pad, &lo, &hi, &rr);
    padsampler::arrangeLayers (mode, layers, lo, hi, rr);
    if (! engine.setPadLayers (instrument, pad, layers, lo, hi, rr))
        return false;
    reloadFromEngine();
    if (onInstrumentChanged)
        onInstrumentChanged();
    return true;
}

// Grabbing a handle switches the filter on. The toggle is set silently, so the flag is written by
// hand, and the push inside dragFilterHandle sends it together with the new cutoff.
void SamplerPadComponent::pressFilterHandle (int handle, float fraction)
{
    editSlot.params.filterEnabled = true;
    filterToggle.setToggleState (true, juce::dontSendNotification);
    dragFilterHandle (handle, fraction);
}

// fraction is the position along the bar. Handle 1 moves the low cut, another value the high cut,
// and the moved one is limited against the present value of the other.
void SamplerPadComponent::dragFilterHandle (int handle, float fraction)
{
    auto& p = editSlot.params;
    const auto f = padsampler::frequencyAtFraction (fraction);
    if (handle == 1)
        p.lowCutHz = padsampler::limitLowCut (f, p.highCutHz);
    else
        p.highCutHz = padsampler::limitHighCut (f, p.lowCutHz);
    pushPadToEngine();
    filterBar->repaint();
}

// --- modulation panel ---

void SamplerPadComponent::buildModPanel()
{
    modPanel = std::make_unique<ModPanel>();
    addAndMakeVisible (*modPanel);
    modKnobs.clear();
    // A modulation knob is described by a getter and a setter on SampleSlot that convert between
    // stored and display units, for instance 0.3 s and 300 ms. refreshModPanel and the slider
    // callback can then treat the list alike without knowing the parameters.
    addModKnob (0, "Sustain", 0, 100, 1, " %", 0, [] (const SampleSlot& s) { return s.params.volSustain * 100.0f; },
                [] (SampleSlot& s, float v) { s.params.volSustain = v * 0.01f; });
    addModKnob (0, "Release", 2, 8000, 1, " ms", 300, [] (const SampleSlot& s) { return s.params.volReleaseSec * 1000.0f; },
                [] (SampleSlot& s, float v) { s.params.volReleaseSec = v * 0.001f; });
    addModKnob (1, "Env Amt", -6, 6, 0.1, " oct", 0, [] (const SampleSlot& s) { return s.params.fltEnvAmountOct; },
                [] (SampleSlot& s, float v) { s.params.fltEnvAmountOct = v; });
    addModKnob (1, "Attack", 0, 4000, 1, " ms", 300, [] (const SampleSlot& s) { return s.params.fltAttackSec * 1000.0f; },
                [] (SampleSlot& s, float v) { s.params.fltAttackSec = v * 0.001f; });
    addModKnob (1, "Decay", 5, 8000, 1, " ms", 400, [] (const SampleSlot& s) { return s.params.fltDecaySec * 1000.0f; },
                [] (SampleSlot& s, float v) { s.params.fltDecaySec = v * 0.001f; });
    addModKnob (1, "Sustain", 0, 100, 1, " %", 0, [] (const SampleSlot& s) { return s.params.fltSustain * 100.0f; },
                [] (SampleSlot& s, float v) { s.params.fltSustain = v * 0.01f; });
    addModKnob (1, "Release", 5, 8000, 1, " ms", 400, [] (const SampleSlot& s) { return s.params.fltReleaseSec * 1000.0f; },
                [] (SampleSlot& s, float v) { s.params.fltReleaseSec = v * 0.001f; });
    addModKnob (1, "Key Trk", 0, 100, 1, " %", 0, [] (const SampleSlot& s) { return s.params.keyTrack * 100.0f; },
                [] (SampleSlot& s, float v) { s.params.keyTrack = v * 0.01f; });
    addModKnob (1, "Vel>Cut", -4, 4, 0.1, " oct", 0, [] (const SampleSlot& s) { return s.params.velToCutoffOct; },
                [] (SampleSlot& s, float v) { s.params.velToCutoffOct = v; });
    for (int lfo = 0; lfo < 2; ++lfo)
    {
        // Turns a pointer to an LfoSettings member into a getter and setter pair for one of the
        // two LFOs. lfo and member are captured by value, because the functions outlive the loop.
        auto field = [lfo] (auto member)
        {
            return std::make_pair (std::function<float (const SampleSlot&)> ([lfo, member] (const SampleSlot& s)
                                   { return (lfo == 0 ? s.params.lfo1 : s.params.lfo2).*member; }),
                                   std::function<void (SampleSlot&, float)> ([lfo, member] (SampleSlot& s, float v)
                                   { (lfo == 0 ? s.params.lfo1 : s.params.lfo2).*member = v; }));
        };
        // Sections 0 and 1 are the amp and filter groups, so LFO 1 and 2 take 2 and 3.
        // layoutModSection finds the knobs by this number.
        const int section = 2 + lfo;
        auto [rg, rs] = field (&LfoSettings::rateHz);
        addModKnob (section, "Rate", 0.05, 30, 0.01, " Hz", 4, rg, rs);
        auto [fg, fs] = field (&LfoSettings::fadeInSec);
        addModKnob (section, "Fade In", 0, 4, 0.01, " s", 0.5, fg, fs);
        auto [pg, ps] = field (&LfoSettings::toPitchSemis);
        addModKnob (section, "Pitch", -12, 12, 0.01, " st", 0, pg, ps);
        auto [cg, cs] = field (&LfoSettings::toCutoffOct);
        addModKnob (section, "Cutoff", -6, 6, 0.1, " oct", 0, cg, cs);
        auto [ag, as] = field (&LfoSettings::toAmp);
        addModKnob (section, "Volume", 0, 100, 1, " %", 0, [ag] (const SampleSlot& s) { return ag (s) * 100.0f; },
                    [as] (SampleSlot& s, float v) { as (s, v * 0.01f); });
        auto [ng, ns] = field (&LfoSettings::toPan);
        addModKnob (section, "Pan", 0, 100, 1, " %", 0, [ng] (const SampleSlot& s) { return ng (s) * 100.0f; },
                    [ns] (SampleSlot& s, float v) { ns (s, v * 0.01f); });

        auto box = std::make_unique<juce::ComboBox>();
        box->addItemList ({ "Sine", "Triangle", "Saw", "Square", "Sample & Hold" }, 1);
        box->onChange = [this, lfo, b = box.get()]
        {
            if (updatingControls)
                return;
            (lfo == 0 ? editSlot.params.lfo1 : editSlot.params.lfo2).shape = juce::jmax (0, b->getSelectedId() - 1);
            pushPadToEngine();
        };
        modPanel->addAndMakeVisible (*box);
        lfoShapeBoxes[(size_t) lfo] = std::move (box);
    }
    velPanel = std::make_unique<VelPanel> (*this);
    addChildComponent (*velPanel);
}

// initial is only the value shown until refreshModPanel loads the slot. Unlike mid in addKnob it
// does not shape the travel, and it is ignored unless it lies strictly inside the range.
void SamplerPadComponent::addModKnob (int section, const juce::String& label, double min, double max, double step,
                                      const juce::String& suffix, double initial,
                                      std::function<float (const SampleSlot&)> getter,
                                      std::function<void (SampleSlot&, float)> setter)
{
    auto knob = std::make_unique<ModKnob>();
    knob->section = section;
    knob->getter = std::move (getter);
    knob->setter = std::move (setter);
    knob->slider = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    auto& s = *knob->slider;
    // The prefix keeps names distinct, since captions such as Sustain, Release and Rate occur in
    // more than one section: section 2 gives LFO 1 Rate, section 0 Amp Release. findKnob depends
    // on it.
    s.setName ((section >= 2 ? "LFO " + juce::String (section - 1) + " " : juce::String (section == 0 ? "Amp " : "Filter ")) + label);
    s.setRange (min, max, step);
    if (initial > min && initial < max)
        s.setValue (initial, juce::dontSendNotification);
    s.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 13);
    if (suffix.isNotEmpty())
        s.setTextValueSuffix (suffix);
    s.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    s.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    knob->label = std::make_unique<juce::Label> (juce::String(), label);
    knob->label->setFont (juce::Font (9.5f, juce::Font::bold));
    knob->label->setJustificationType (juce::Justification::centred);
    knob->label->setColour (juce::Label::textColourId, textColour);
    // The callback keeps a plain pointer to the record. The unique_ptr moves into the vector
    // below, but the object it owns stays where it is.
    auto* record = knob.get();
    s.onValueChange = [this, record]
    {
        if (updatingControls)
            return;
        record->setter (editSlot, (float) record->slider->getValue());
        pushPadToEngine();
    };
    modPanel->addAndMakeVisible (s);
    modPanel->addAndMakeVisible (*knob->label);
    modKnobs.push_back (std::move (knob));
}

// Also runs on each push, and the slider callbacks themselves push, so a notification from here
// would start them again. The guard flag and the silent setters prevent that loop.
void SamplerPadComponent::refreshModPanel()
{
    const juce::ScopedValueSetter<bool> loading (updatingControls, true);
    for (auto& knob : modKnobs)
        knob->slider->setValue (knob->getter (editSlot), juce::dontSendNotification);
    lfoShapeBoxes[0]->setSelectedId (editSlot.params.lfo1.shape + 1, juce::dontSendNotification);
    lfoShapeBoxes[1]->setSelectedId (editSlot.params.lfo2.shape + 1, juce::dontSendNotification);
    if (velPanel != nullptr)
        velPanel->updateButtons();
}

// Cuts one section off the left of remaining and records its area and caption in the panel.
// knobCount sets only the width; inside it, the knobs share the space by the number actually found
// in modKnobs. Section 3 takes what is left, so the row ends flush with the panel.
void SamplerPadComponent::layoutModSection (int section, const juce::String& caption, int knobCount, int lfo,
                                            juce::Rectangle<int>& remaining)
{
    const int unit = padsampler::modPanelUnit (modPanel->getWidth());
    const int width = section == 3 ? remaining.getWidth() : juce::jmin (remaining.getWidth(), knobCount * unit);
    const auto area = remaining.removeFromLeft (width);
    remaining.removeFromLeft (juce::jmin (8, remaining.getWidth()));
    modPanel->sections.push_back ({ area, caption });
    if (lfo >= 0)
        lfoShapeBoxes[(size_t) lfo]->setBounds (area.getRight() - 112, area.getY() + 4, 102, 20);

    const int count = (int) std::count_if (modKnobs.begin(), modKnobs.end(), [section] (const auto& k) { return k->section == section; });
    if (count == 0)
        return;
    // An area 312 wide with six knobs gives 50 pixels to each after the side margins. The text box
    // is set again below because its width follows the knob, though it does not go under 30.
    const int knobWidth = juce::jmax (0, area.getWidth() - 12) / count;
    const int available = juce::jmax (0, area.getHeight() - 30);
    const int labelHeight = juce::jmin (13, available);
    int x = area.getX() + 6;
    for (auto& knob : modKnobs)
    {
        if (knob->section != section)
            continue;
        knob->label->setBounds (x, area.getY() + 28, knobWidth, labelHeight);
        knob->slider->setBounds (x, area.getY() + 28 + labelHeight, knobWidth, available - labelHeight);
        knob->slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, juce::jmax (knobWidth - 2, 30), 13);
        x += knobWidth;
    }
}

// --- layout and painting ---

void SamplerPadComponent::resized()
{
    // computeRegions gives the large areas, and the rest is cut from them piece by piece, so the
    // order of the removeFrom calls is the order on screen and changing one shifts those after it.
    // In the header this runs from the right edge inwards, and the title gets what is left.
    regions = padsampler::computeRegions (getWidth(), getHeight());

    auto row = juce::Rectangle<int> (0, regions.header.getY() + 9, getWidth(), 26);
    row.removeFromRight (76);
    panicButton.setBounds (row.removeFromRight (54)); row.removeFromRight (6);
    importKitButton.setBounds (row.removeFromRight (78)); row.removeFromRight (6);
    voicesLabel.setBounds (row.removeFromRight (44)); row.removeFromRight (8);
    baseBox.setBounds (row.removeFromRight (96)); row.removeFromRight (4);
    baseLabel.setBounds (row.removeFromRight (36)); row.removeFromRight (10);
    layoutButtons[4]->setBounds (row.removeFromRight (100));
    for (int i = 3; i >= 0; --i)
    {
        row.removeFromRight (3);
        layoutButtons[(size_t) i]->setBounds (row.removeFromRight (42));
    }
    row.removeFromRight (7);
    row.removeFromLeft (10);
    titleLabel.setBounds (row);

    matrix.setBounds (regions.matrix);

    auto detail = regions.detail.withTrimmedLeft (10).withTrimmedRight (10).withTrimmedTop (8).withTrimmedBottom (8);
    auto row1 = detail.removeFromTop (24);
    clearButton.setBounds (row1.removeFromRight (50)); row1.removeFromRight (4);
    waveEditButton.setBounds (row1.removeFromRight (76)); row1.removeFromRight (4);
    loadButton.setBounds (row1.removeFromRight (50)); row1.removeFromRight (4);
    infoLabel.setBounds (row1);
    detail.removeFromTop (4);
    auto row2 = detail.removeFromTop (24);
    waveButton.setBounds (row2.removeFromLeft (72)); row2.removeFromLeft (4);
    velocityButton.setBounds (row2.removeFromLeft (juce::jmin (92, row2.getWidth())));
    detail.removeFromTop (6);
    // The lower rows are taken off before the waveform gets its bounds, so the waveform absorbs a
    // change in height when the window is resized.
    auto bottomBlock = detail.removeFromBottom (100);
    detail.removeFromBottom (6);
    auto triggerRow = detail.removeFromBottom (24);
    detail.removeFromBottom (6);
    waveform.setBounds (detail);
    velPanel->setBounds (detail);
    reverseToggle.setBounds (triggerRow.removeFromLeft (72)); triggerRow.removeFromLeft (6);
    triggerBox.setBounds (triggerRow.removeFromLeft (100)); triggerRow.removeFromLeft (6);
    chokeLabel.setBounds (triggerRow.removeFromLeft (40));
    chokeBox.setBounds (triggerRow);
    auto levelRow = bottomBlock.removeFromTop (26);
    soloToggle.setBounds (levelRow.removeFromRight (30)); levelRow.removeFromRight (4);
    muteToggle.setBounds (levelRow.removeFromRight (30)); levelRow.removeFromRight (6);
    levelLabel.setBounds (levelRow.removeFromLeft (40));
    levelSlider.setBounds (levelRow);
    auto knobRow = bottomBlock;
    const int half = knobRow.getWidth() / 2;
    for (int i = 0; i < 2; ++i)
    {
        auto cell = knobRow.removeFromLeft (half);
        knobs[(size_t) i]->label.setBounds (cell.removeFromTop (13));
        knobs[(size_t) i]->slider.setBounds (cell);
    }

    layoutSections();

    modPanel->setBounds (regions.modulation);
    // The layoutModSection calls append to this list, so without clearing it a resize would add
    // four more entries. The panel's bounds must be set before, since the knob unit is computed
    // from its width.
    modPanel->sections.clear();
    auto remaining = modPanel->getLocalBounds();
    layoutModSection (0, "AMP  S / R", 2, -1, remaining);
    layoutModSection (1, "FILTER ENVELOPE + TRACKING", 7, -1, remaining);
    layoutModSection (2, "LFO 1", 6, 0, remaining);
    layoutModSection (3, "LFO 2", 6, 1, remaining);
    modPanel->repaint();
}

void SamplerPadComponent::layoutSections()
{
    // Spreads the listed knobs evenly over the area, caption above slider. The numbers are
    // positions in knobs, that is, the order of the addKnob calls: 2, 3 and 4 are Attack, Hold and
    // Decay.
    auto placeKnobs = [this] (juce::Rectangle<int> area, std::initializer_list<int> indices)
    {
        const int width = area.getWidth() / (int) indices.size();
        for (const auto i : indices)
        {
            auto cell = area.removeFromLeft (width);
            knobs[(size_t) i]->label.setBounds (cell.removeFromTop (13));
            knobs[(size_t) i]->slider.setBounds (cell);
        }
    };

    auto filter = regions.sections[0].reduced (12, 0).withTrimmedTop (8).withTrimmedBottom (8);
    filterToggle.setBounds (filter.removeFromTop (22).withWidth (juce::jmin (170, filter.getWidth())));
    filter.removeFromTop (6);
    placeKnobs (filter.removeFromRight (70), { 9 });
    filter.removeFromRight (6);
    filterBar->setBounds (filter);

    auto dyn = regions.sections[1].reduced (12, 0).withTrimmedTop (8).withTrimmedBottom (8);
    grMeter = { dyn.getRight() - 110, regions.sections[1].getY() + 14, 110, 10 };
    compToggle.setBounds (dyn.removeFromTop (22).withTrimmedRight (116));
    dyn.removeFromTop (4);
    auto modeRow = dyn.removeFromTop (24);
    standardButton.setBounds (modeRow.removeFromLeft (64)); modeRow.removeFromLeft (4);
    vintageButton.setBounds (modeRow.removeFromLeft (64)); modeRow.removeFromLeft (4);
    vintageBox.setBounds (modeRow);
    dyn.removeFromTop (4);
    placeKnobs (dyn, { 10, 11, 12 });

    auto amp = regions.sections[2].reduced (12, 0).withTrimmedTop (8).withTrimmedBottom (8);
    ampToggle.setBounds (amp.removeFromTop (22));
    amp.removeFromTop (4);
    ampDisplay = amp.removeFromTop (48);
    amp.removeFromTop (4);
    placeKnobs (amp, { 2, 3, 4 });

    auto pitch = regions.sections[3].reduced (12, 0).withTrimmedTop (8).withTrimmedBottom (8);
    auto left = pitch.removeFromLeft (pitch.getWidth() / 2);
    pitch.removeFromLeft (6);
    pitchToggle.setBounds (left.removeFromTop (22));
    left.removeFromTop (4);
    pitchDisplay = left.removeFromTop (48);
    left.removeFromTop (4);
    placeKnobs (left, { 5, 6 });
    velocityCaption.setBounds (pitch.removeFromTop (22));
    // Skips the height the left column uses for its display and gaps, 4 + 48 + 4, so the knobs of
    // both columns line up.
    pitch.removeFromTop (56);
    placeKnobs (pitch, { 7, 8 });
}

void SamplerPadComponent::paint (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2a2e35), 0.0f, 0.0f, juce::Colour (0xff1a1d22), 0.0f, (float) getHeight(), false));
    g.fillAll();
    g.setColour (darkBg);
    g.fillRect (regions.header);
    g.setColour (blackLine);
    g.fillRect (regions.header.getX(), regions.header.getBottom() - 1, regions.header.getWidth(), 1);

    const float peaks[] = { padStates.peakL, padStates.peakR };
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 12; ++i)
        {
            // Segment i lights at (i + 1) * 0.075, so the top one needs a peak of 0.9, and a peak
            // of 0.5 lights six of the twelve. The two red ones start at 0.825.
            const bool lit = peaks[ch] >= (float) (i + 1) / 12.0f * 0.9f;
            const auto colour = ! lit ? juce::Colour (0xff1d232a)
                                      : (i < 8 ? accentColour : (i < 10 ? juce::Colour (0xffe0a45c) : juce::Colour (0xffe05252)));
            g.setColour (colour);
            g.fillRoundedRectangle ((float) getWidth() - 78.0f + (float) i * 5.625f, (float) regions.header.getY() + (ch == 0 ? 14.0f : 23.0f),
                                    4.125f, 5.0f, 1.2f);
        }

    paintFrame (g, regions.detail);
    for (const auto& s : regions.sections)
        paintFrame (g, s);
    paintEnvelopes (g);
}

void SamplerPadComponent::paintEnvelopes (juce::Graphics& g)
{
    const auto& p = editSlot.params;
    if (! ampDisplay.isEmpty())
    {
        g.setColour (darkBg);
        g.fillRoundedRectangle (ampDisplay.toFloat(), 4.0f);
        const auto inner = ampDisplay.toFloat().reduced (5.0f);
        // The three times share the width in proportion: 0.1, 0.1 and 0.3 s take 20, 20 and 60
        // percent. The floor of 0.05 s avoids a division by zero; with a shorter total the decay
        // curve still runs on to the right edge.
        const auto total = juce::jmax (p.volAttackSec + p.volHoldSec + p.volDecaySec, 0.05f);
        const auto ax = inner.getX() + inner.getWidth() * p.volAttackSec / total;
        const auto hx = ax + inner.getWidth() * p.volHoldSec / total;
        juce::Path path;
        path.startNewSubPath (inner.getX(), inner.getBottom());
        path.lineTo (ax, inner.getY());
        path.lineTo (hx, inner.getY());
        path.quadraticTo (hx + (inner.getRight() - hx) * 0.32f, inner.getBottom(), inner.getRight(), inner.getBottom());
        const auto colour = p.volEnvEnabled ? accentColour : dimColour.withAlpha (0.45f);
        auto fill = path;
        fill.closeSubPath();
        g.setColour (colour.withMultipliedAlpha (p.volEnvEnabled ? 0.18f : 0.06f));
        g.fillPath (fill);
        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (1.8f));
        g.setColour (borderColour);
        g.drawRoundedRectangle (ampDisplay.toFloat(), 4.0f, 1.0f);
    }
    if (! pitchDisplay.isEmpty())
    {
        g.setColour (darkBg);
        g.fillRoundedRectangle (pitchDisplay.toFloat(), 4.0f);
        const auto inner = pitchDisplay.toFloat().reduced (5.0f);
        const auto centre = inner.getCentreY();
        g.setColour (borderColour.withAlpha (0.8f));
        g.drawHorizontalLine ((int) centre, inner.getX(), inner.getRight());
        juce::Path path;
        // Positive amounts start above the centre line, and the curve settles back onto it. An
        // amount of 12 is half of the 24 that fills the scale, so it starts 22.5 percent of the
        // height above the centre.
        path.startNewSubPath (inner.getX(), centre - inner.getHeight() * 0.45f * juce::jlimit (-1.0f, 1.0f, p.pitchEnvAmount / 24.0f));
        path.quadraticTo (inner.getX() + inner.getWidth() * 0.3f, centre, inner.getRight(), centre);
        g.setColour (p.pitchEnvEnabled ? juce::Colour (0xffe0a45c) : dimColour.withAlpha (0.45f));
        g.strokePath (path, juce::PathStrokeType (1.8f));
        g.setColour (borderColour);
        g.drawRoundedRectangle (pitchDisplay.toFloat(), 4.0f, 1.0f);
    }
    if (! grMeter.isEmpty())
    {
        g.setColour (dimColour);
        g.setFont (juce::Font (9.0f, juce::Font::bold));
        g.drawText ("GR", grMeter.getX() - 20, grMeter.getY() - 2, 18, 14, juce::Justification::centredRight);
        // Shows the larger of the reported gain reduction, with 18 dB as full scale, and a small
        // share of the Punch setting. A reduction of 9 dB gives 0.5 and lights seven segments;
        // Punch at 100 % without any reduction gives 0.18 and lights two.
        const auto level = p.compEnabled ? juce::jlimit (0.0f, 1.0f, juce::jmax (p.compAmount * 0.18f, padStates.gainReductionDb / 18.0f)) : 0.0f;
        const auto seg = (float) (grMeter.getWidth() - 26) / 14.0f;
        for (int i = 0; i < 14; ++i)
        {
            const bool lit = (float) (i + 1) / 14.0f <= level;
            g.setColour (! lit ? juce::Colour (0xff1d232a) : (i < 10 ? accentColour : juce::Colour (0xffe0a45c)));
            g.fillRoundedRectangle ((float) grMeter.getX() + (float) i * (seg + 2.0f), (float) grMeter.getY(), seg, (float) grMeter.getHeight(), 1.5f);
        }
    }
}

void SamplerPadComponent::timerCallback()
{
    // Pad levels and play positions are drawn from this snapshot, so the matrix and the waveform
    // are repainted on each tick.
    padStates = engine.getPadStates (instrument);
    voicesLabel.setText (juce::String (padStates.voiceCount) + "/48", juce::dontSendNotification);
    matrix.repaint();
    waveform.repaint();
    if (editSlot.params.compEnabled || padStates.peakL > 0.01f || padStates.peakR > 0.01f)
        repaint();
}

bool SamplerPadComponent::keyPressed (const juce::KeyPress& key)
{
    // Falls back to the key code when the press carries no character. A key that maps to no pad,
    // or to one beyond the current layout, is returned as unhandled, so that JUCE can offer it
    // elsewhere.
    const auto pad = padsampler::padForKey (key.getTextCharacter() != 0 ? key.getTextCharacter() : (juce::juce_wchar) key.getKeyCode());
    if (pad < 0 || pad >= padCount())
        return false;
    selectPad (pad, true, 0.88f);
    return true;
}

// --- menus, choosers and drops ---

juce::PopupMenu SamplerPadComponent::buildPadMenu (int pad)
{
    // Builds the menu without showing it. The item ids must match handlePadMenuItem, where 21 to
    // 24 become layer modes and 100 to 107 palette colours.
    const auto& summary = padSummaries[(size_t) juce::jlimit (0, 63, pad)];
    const auto loaded = summary.loaded;
    juce::PopupMenu menu;
    menu.addSectionHeader ("Pad " + juce::String (pad + 1).paddedLeft ('0', 2) + " (" + noteToText (juce::jlimit (0, 127, baseNote + pad)) + ")");
    menu.addItem (1, "Load Sample (.wav/.mp3/.flac/.ogg)...");
    menu.addItem (2, "Open Waveform Editor...", loaded);
    menu.addItem (3, "Duplicate to Next Empty Pad", loaded);
    int lo = 1, hi = 127, rr = 0;
    const auto layers = loaded ? engine.getPadLayers (instrument, pad, &lo, &hi, &rr) : std::vector<PadLayer> {};
    // The ticks are worked out from the velocity ranges. If the first sample and the extra layers
    // all span 1 to 127, one of the round-robin items is ticked, cycle for rr 0 and random for rr
    // 1; a narrower range anywhere ticks the velocity spread.
    bool allFull = lo == 1 && hi == 127;
    for (const auto& l : layers)
        allFull = allFull && l.velLo == 1 && l.velHi == 127;
    const bool hasLayers = ! layers.empty();
    juce::PopupMenu samples;
    samples.addItem (20, "Add Sample Layer...", loaded);
    samples.addSeparator();
    samples.addItem (21, "Spread Samples over Velocity", hasLayers, hasLayers && ! allFull);
    samples.addItem (22, "Round-Robin (cycle)", hasLayers, hasLayers && allFull && rr == 0);
    samples.addItem (23, "Round-Robin (random)", hasLayers, hasLayers && allFull && rr == 1);
    samples.addSeparator();
    samples.addItem (24, "Remove Extra Samples", hasLayers);
    menu.addSubMenu ("Samples (" + juce::String (loaded ? (int) layers.size() + 1 : 0) + ")", samples, loaded);
    menu.addSeparator();
    menu.addItem (4, summary.params.muted ? "Unmute Pad" : "Mute Pad", loaded);
    menu.addItem (5, summary.params.solo ? "Unsolo Pad" : "Solo Pad", loaded);
    juce::PopupMenu colours;
    for (int i = 0; i < 8; ++i)
        colours.addItem (100 + i, padsampler::padPaletteName (i), true, summary.params.colorIndex == i);
    menu.addSubMenu ("Pad Color", colours);
    menu.addSeparator();
    menu.addItem (6, "Clear Pad", loaded);
    return menu;
}

void SamplerPadComponent::showPadContextMenu (int pad, juce::Point<int> screenPosition)
{
    // The menu answers after this method has returned, and the component may be gone by then, so
    // the callback checks a SafePointer. Item 0 means the menu was dismissed.
    juce::Component::SafePointer<SamplerPadComponent> safe (this);
    buildPadMenu (pad).showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 }),
                                      [safe, pad] (int item) { if (safe != nullptr && item != 0) safe->handlePadMenuItem (pad, item); });
}

void SamplerPadComponent::handlePadMenuItem (int pad, int item)
{
    const bool loaded = padSummaries[(size_t) pad].loaded;
    if (item == 1)
        promptLoadSampleForPad (pad);
    else if (item == 2 && loaded && onOpenWaveEditor)
        onOpenWaveEditor (instrument, pad);
    else if (item == 3 && loaded)
    {
        // Takes the first empty pad, counted from the start of the layout. With none free the loop
        // ends without any change, and if the copy fails no further pad is tried.
        for (int target = 0; target < padCount(); ++target)
            if (! padSummaries[(size_t) target].loaded)
            {
                if (engine.copyPad (instrument, pad, target))
                {
                    selectedPad = target;
                    reloadFromEngine();
                    if (onInstrumentChanged)
                        onInstrumentChanged();
                }
                return;
            }
    }
    else if (item == 20 && loaded)
        promptAddLayerForPad (pad);
    else if (item >= 21 && item <= 24)
        setPadLayerMode (pad, item - 21);
    else if ((item == 4 || item == 5) && loaded)
    {
        // The edit goes through editSlot, so the pad has to be selected first, silently. The
        // toggles then act on this pad's values and not on those of the pad selected before.
        selectPad (pad, false, 0.85f);
        if (item == 4)
            editSlot.params.muted = ! editSlot.params.muted;
        else
            editSlot.params.solo = ! editSlot.params.solo;
        refreshPadControls();
        pushPadToEngine();
    }
    else if (item >= 100 && item <= 107)
    {
        selectPad (pad, false, 0.85f);
        editSlot.params.colorIndex = item - 100;
        pushPadToEngine();
    }
    else if (item == 6 && loaded)
    {
        selectedPad = pad;
        clearSelectedPad();
    }
}

// A cancelled chooser gives an empty file, which fails existsAsFile and leaves the pad as it was.
bool SamplerPadComponent::loadSampleChosen (int pad, const juce::File& file)
{
    if (! file.existsAsFile() || ! engine.loadPadSample (instrument, pad, file))
        return false;
    selectedPad = pad;
    reloadFromEngine();
    engine.triggerPreviewNote (instrument, pad, 0.85f);
    if (onInstrumentChanged)
        onInstrumentChanged();
    return true;
}

bool SamplerPadComponent::addLayersChosen (int pad, const juce::Array<juce::File>& files)
{
    bool any = false;
    // The engine call stands before || any so that it runs for each existing file; the other way
    // round, the first success would skip the rest. One success is enough for the reload below.
    for (const auto& file : files)
        if (file.existsAsFile())
            any = engine.addSampleLayerToPad (instrument, pad, file) || any;
    if (! any)
        return false;
    selectedPad = pad;
    reloadFromEngine();
    if (onInstrumentChanged)
        onInstrumentChanged();
    return true;
}

void SamplerPadComponent::promptLoadSampleForPad (int pad)
{
    // The chooser is a member because launchAsync returns at once and the object has to live until
    // the user has answered.
    chooser = std::make_unique<juce::FileChooser> ("Load Audio Sample onto Pad " + juce::String (pad + 1),
                                                   juce::File::getSpecialLocation (juce::File::userMusicDirectory),
                                                   "*.wav;*.mp3;*.aif;*.aiff;*.flac;*.ogg");
    juce::Component::SafePointer<SamplerPadComponent> safe (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe, pad] (const juce::FileChooser& c) { if (safe != nullptr) safe->loadSampleChosen (pad, c.getResult()); });
}

void SamplerPadComponent::promptAddLayerForPad (int pad)
{
    chooser = std::make_unique<juce::FileChooser> ("Add Sample Layer(s) to Pad " + juce::String (pad + 1),
                                                   juce::File::getSpecialLocation (juce::File::userMusicDirectory),
                                                   "*.wav;*.mp3;*.aif;*.aiff;*.flac;*.ogg");
    juce::Component::SafePointer<SamplerPadComponent> safe (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::canSelectMultipleItems,
                          [safe, pad] (const juce::FileChooser& c) { if (safe != nullptr) safe->addLayersChosen (pad, c.getResults()); });
}

// Runs in two asynchronous steps, first the menu and then the file or folder chooser, and each
// callback checks the SafePointer before using the component. The result must be of the kind asked
// for, so a cancelled chooser ends without an import.
void SamplerPadComponent::promptImportKit()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Import Kit (replaces the pads)");
    menu.addItem (1, "From SFZ File...");
    menu.addItem (2, "From Folder of Samples...");
    juce::Component::SafePointer<SamplerPadComponent> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&importKitButton), [safe] (int item)
    {
        if (safe == nullptr || item == 0)
            return;
        const bool sfz = item == 1;
        safe->chooser = std::make_unique<juce::FileChooser> (sfz ? "Import Drum Kit from SFZ" : "Import Drum Kit from Folder",
                                                             juce::File::getSpecialLocation (juce::File::userMusicDirectory),
                                                             sfz ? "*.sfz" : "");
        const int flags = juce::FileBrowserComponent::openMode
                          | (sfz ? juce::FileBrowserComponent::canSelectFiles : juce::FileBrowserComponent::canSelectDirectories);
        safe->chooser->launchAsync (flags, [safe, sfz] (const juce::FileChooser& c)
        {
            const auto file = c.getResult();
            if (safe != nullptr && (sfz ? file.existsAsFile() : file.isDirectory()))
                safe->importKitFromFile (file);
        });
    });
}

// On success a message box appears only if the import returned messages. On failure the engine's
// error is shown together with them, and the view is not reloaded.
void SamplerPadComponent::importKitFromFile (const juce::File& file)
{
    const auto result = engine.importKitIntoPadSampler (file, instrument);
    if (result.ok)
    {
        selectedPad = 0;
        reloadFromEngine();
        if (onInstrumentChanged)
            onInstrumentChanged();
        if (! result.messages.isEmpty())
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Kit Imported",
                                                    "Loaded " + juce::String (result.padsLoaded) + " pads (" + juce::String (result.samplesLoaded)
                                                        + " samples) from " + file.getFileName() + "\n\n" + result.messages.joinIntoString ("\n"));
        return;
    }
    auto text = result.error;
    if (! result.messages.isEmpty())
        text << "\n\n" << result.messages.joinIntoString ("\n");
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Kit Import", text);
}

// The point is relative to this component and is shifted into the matrix first. Outside the pads,
// for example over the waveform, the selected pad is returned, so a drop there goes to that pad.
int SamplerPadComponent::padIndexAtPoint (juce::Point<int> local) const
{
    const auto inMatrix = (local - matrix.getPosition()).toFloat();
    const auto pad = matrix.padAt (inMatrix);
    return pad >= 0 ? pad : selectedPad;
}

// -1 means no target. Drag events arrive in quick succession, so the matrix is repainted only when
// the pad changes.
void SamplerPadComponent::setDropTarget (int pad)
{
    if (pad != dropTargetPad)
    {
        dropTargetPad = pad;
        matrix.repaint();
    }
}

void SamplerPadComponent::hoverAt (juce::Point<int> local) { setDropTarget (padIndexAtPoint (local)); }

bool SamplerPadComponent::loadIntoPad (int pad, const juce::File& file)
{
    return engine.loadPadSample (instrument, pad, file);
}

// Common ending of a drop, kept apart from loadIntoPad so that a drop of several files reloads and
// previews once, for the last pad filled.
void SamplerPadComponent::afterLoad (int pad, float velocity)
{
    selectedPad = pad;
    reloadFromEngine();
    engine.triggerPreviewNote (instrument, pad, velocity);
    if (onInstrumentChanged)
        onInstrumentChanged();
}

namespace
{
// Drags from inside the program describe a file as VELMORA_FILE: followed by its path. Another
// description gives an empty File, which isInterestedInDragSource rejects.
juce::File internalDragFile (const juce::var& description)
{
    const auto text = description.toString();
    if (! text.startsWith ("VELMORA_FILE:"))
        return {};
    return juce::File (text.fromFirstOccurrenceOf ("VELMORA_FILE:", false, false));
}
} // namespace

bool SamplerPadComponent::isInterestedInDragSource (const SourceDetails& details)
{
    const auto file = internalDragFile (details.description);
    return file != juce::File() && (padsampler::isPadAudioFile (file) || padsampler::isKitSource (file));
}

void SamplerPadComponent::itemDragEnter (const SourceDetails& d) { hoverAt (d.localPosition); }
void SamplerPadComponent::itemDragMove (const SourceDetails& d) { hoverAt (d.localPosition); }
void SamplerPadComponent::itemDragExit (const SourceDetails&) { setDropTarget (-1); }

void SamplerPadComponent::itemDropped (const SourceDetails& details)
{
    setDropTarget (-1);
    const auto file = internalDragFile (details.description);
    if (padsampler::isKitSource (file))
        importKitFromFile (file);
    else if (padsampler::isPadAudioFile (file))
    {
        const auto pad = padIndexAtPoint (details.localPosition);
        if (loadIntoPad (pad, file))
            afterLoad (pad, 0.88f);
    }
}

bool SamplerPadComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One usable file is enough to accept the drag, since filesDropped skips entries that are not
    // audio.
    for (const auto& path : files)
        if (padsampler::isPadAudioFile (juce::File (path)) || padsampler::isKitSource (juce::File (path)))
            return true;
    return false;
}

void SamplerPadComponent::fileDragEnter (const juce::StringArray&, int x, int y) { hoverAt ({ x, y }); }
void SamplerPadComponent::fileDragMove (const juce::StringArray&, int x, int y) { hoverAt ({ x, y }); }
void SamplerPadComponent::fileDragExit (const juce::StringArray&) { setDropTarget (-1); }

// A single kit source is imported as a kit; otherwise the audio files fill consecutive pads from
// the one under the pointer until the layout ends. Only a successful load moves on to the next
// pad: with three files dropped on pad index 4 and the second one failing, the others land on 4
// and 5, and 5 is previewed.
void SamplerPadComponent::filesDropped (const juce::StringArray& files, int x, int y)
{
    setDropTarget (-1);
    if (files.size() == 1 && padsampler::isKitSource (juce::File (files[0])))
    {
        importKitFromFile (juce::File (files[0]));
        return;
    }
    int pad = padIndexAtPoint ({ x, y });
    int last = -1;
    for (const auto& path : files)
    {
        if (pad >= padCount())
            break;
        const juce::File file (path);
        if (! padsampler::isPadAudioFile (file))
            continue;
        if (loadIntoPad (pad, file))
            last = pad++;
    }
    if (last >= 0)
        afterLoad (last, 0.88f);
}

// --- window ---

SamplerPadWindow::SamplerPadWindow (AudioEngine& engine, SkinManager& skins, int index, std::function<void()> changed,
                                    std::function<void (int, int)> openWaveEditor, std::function<void()> closed)
    : juce::DocumentWindow ("Velmora Pad Sampler", skins.getCurrentSkin().bgBase,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true),
      onClose (std::move (closed))
{
    component = std::make_unique<SamplerPadComponent> (engine, skins, index);
    component->onInstrumentChanged = std::move (changed);
    component->onOpenWaveEditor = std::move (openWaveEditor);
    setUsingNativeTitleBar (true);
    // Passed as non-owned because the unique_ptr deletes the component; with an owning call the
    // window would delete it as well.
    setContentNonOwned (component.get(), true);
    setResizable (true, true);
    setResizeLimits (1160, 720, 1920, 1300);
    centreWithSize (1240, 820);
    setVisible (true);
}

void SamplerPadWindow::setInstrument (int index) { component->setInstrument (index); }
void SamplerPadWindow::reloadFromEngine() { component->reloadFromEngine(); }

// Only hides the window and tells the owner. The callback comes last, so nothing here touches the
// window after the owner has reacted.
void SamplerPadWindow::closeButtonPressed()
{
    setVisible (false);
    if (onClose)
        onClose();
}
} // namespace velmora
