/*
 * Builds one mixer strip, for a track or, with a negative track index, for the master, and links
 * its widgets to the project held by the engine. Values flow in through updateFromTrack, which
 * fills the widgets and rebuilds the insert and send rows while the updating flag keeps the
 * handlers quiet. Edits flow out through mutateProject or direct engine calls, and those that
 * change rows end with another updateFromTrack. Menus and the effect picker answer later, when the
 * strip may be gone, so they hold weak pointers and pass the result to a handler that checks
 * indices again.
 */
#include "views/mixer/ChannelStrip.h"

#include "ui/SkinManager.h"
#include "engine/AudioEngine.h"
#include "views/mixer/MixerModel.h"
#include "views/mixer/SearchableFxPicker.h"

namespace velmora::ui
{
using namespace mixer;

namespace
{
// Row buttons ("+ Insert", "+ Send") are plain text until the pointer is on them.
class RowButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& colour, bool over, bool down) override
    {
        if (! over && ! down)
            return;
        // The fill is the button's own colour used as a tint: 30 percent while pressed, 16 percent
        // under the pointer.
        g.setColour (colour.withAlpha (down ? 0.3f : 0.16f));
        g.fillRoundedRectangle (b.getLocalBounds().toFloat().reduced (0.5f), 3.0f);
    }

    void drawButtonText (juce::Graphics& g, juce::TextButton& b, bool over, bool down) override
    {
        g.setFont (11.0f);
        // The "on" text colour serves as the hover and press colour here; it has nothing to do
        // with a toggle state. applySkinColours sets both colours with that use in mind.
        g.setColour (b.findColour (over || down ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
        g.drawText (b.getButtonText(), b.getLocalBounds().withTrimmedLeft (5), juce::Justification::centredLeft, true);
    }
};

// One instance serves the row buttons of all strips. Components only point at their look, so the
// strip's destructor detaches its buttons again.
RowButtonLookAndFeel& rowButtonLookAndFeel()
{
    static RowButtonLookAndFeel instance;
    return instance;
}

juce::PopupMenu buildMenu (const std::vector<MenuItem>& items)
{
    juce::PopupMenu menu;
    for (const auto& item : items)
    {
        // A header is recognised before its id is looked at. Id 0 means a separator and can never
        // be a choice, since JUCE reports 0 for a menu that was dismissed.
        if (item.header)
            menu.addSectionHeader (item.text);
        else if (item.id == 0)
            menu.addSeparator();
        else
            menu.addItem (item.id, item.text, item.enabled, item.ticked);
    }
    return menu;
}

juce::PopupMenu::Options menuTarget (juce::Component* target)
{
    auto options = juce::PopupMenu::Options();
    // Without a target the menu opens at the mouse position.
    return target != nullptr ? options.withTargetComponent (target) : options;
}

// Shared by both row kinds: the row body right of the power button.
void paintRowBody (juce::Graphics& g, const Skin& skin, juce::Rectangle<float> area, bool dimmed, float level,
                   juce::Colour colour, const juce::String& name, bool showPercent)
{
    // A dimmed row gets the flat background and no level bar, although its level is kept and can
    // still be shown as a percentage.
    g.setColour (dimmed ? skin.bgSurface : skin.bgDeep);
    g.fillRoundedRectangle (area, 3.0f);
    if (! dimmed && level > 0.001f)
    {
        g.setColour (colour.withAlpha (0.42f));
        // The bar covers the level's share of the width: 0.25 on a body 120 wide fills 30 pixels.
        // Values above 1 fill the body and go no further.
        g.fillRoundedRectangle (area.withWidth (area.getWidth() * juce::jmin (level, 1.0f)), 3.0f);
    }
    g.setColour (skin.borderSubtle);
    g.drawRoundedRectangle (area.reduced (0.4f), 3.0f, 0.8f);
    g.setFont (11.0f);
    g.setColour (dimmed ? skin.textMuted : skin.textPrimary);
    auto textArea = area.withTrimmedLeft (5.0f);
    if (showPercent)
    {
        // The percentage takes its 34 pixels from the right first, so a long name is shortened
        // instead of running under the number.
        g.drawText (percentText (level), textArea.removeFromRight (34.0f), juce::Justification::centredRight);
    }
    g.drawText (name, textArea, juce::Justification::centredLeft, true);
}

// A track's insert list, the master's for -1; null for a track the song lacks.
const std::vector<InsertSlotConfig>* insertsOf (const Project& p, int track)
{
    // The result points into the given project, so it must not be kept beyond the readProject call
    // it was obtained in.
    if (track < 0)
        return &p.masterInserts;
    return track < (int) p.tracks.size() ? &p.tracks[(size_t) track].inserts : nullptr;
}

void setPowerColour (SlotIconButton& button, const Skin& skin, bool bypassed)
{
    // iconColour is a plain field, and setting it redraws nothing without the repaint.
    button.iconColour = bypassed ? skin.textSecondary.withAlpha (0.45f) : skin.accentSuccess;
    button.repaint();
}
} // namespace

// --- small helpers ------------------------------------------------------------

FlatPanSlider::FlatPanSlider (SkinManager& s) : skins (s)
{
}

// The way in for values from the project: limited to -1 to 1 and drawn, without calling onChange.
// Only mouse actions report a change.
void FlatPanSlider::setValue (float v)
{
    value = juce::jlimit (-1.0f, 1.0f, v);
    repaint();
}

void FlatPanSlider::paint (juce::Graphics& g)
{
    const auto& skin = skins.getCurrentSkin();
    const float h = (float) getHeight();
    g.setFont (juce::Font (9.0f, juce::Font::bold));
    g.setColour (skin.textSecondary);
    g.drawText ("L", juce::Rectangle<float> (0.0f, 0.0f, 11.0f, h), juce::Justification::centred);
    g.drawText ("R", juce::Rectangle<float> ((float) getWidth() - 11.0f, 0.0f, 11.0f, h), juce::Justification::centred);

    // The track lies between the two letters, 12 pixels in from both sides, and never gets
    // narrower than 8.
    const float trackWidth = (float) juce::jmax (getWidth() - 24, 8);
    const juce::Rectangle<float> track (12.0f, (h - 10.0f) * 0.5f, trackWidth, 10.0f);
    g.setColour (skin.bgDeep);
    g.fillRect (track);
    g.setColour (skin.borderSubtle);
    g.drawRect (track, 1.0f);

    const float centre = track.getCentreX();
    // Maps -1 to 1 onto the track: at a width of 104 the track runs from 12 to 92, so a pan of 0.5
    // puts the handle at 72.
    const float x = track.getX() + (value + 1.0f) * 0.5f * track.getWidth();
    // The bar grows from the centre towards the handle, on either side. At the centre there is
    // nothing to fill.
    if (std::abs (x - centre) > 0.5f)
    {
        g.setColour (colour.withAlpha (0.75f));
        g.fillRect (juce::Rectangle<float> (juce::jmin (x, centre), track.getY() + 1.0f, std::abs (x - centre), track.getHeight() - 2.0f));
    }
    g.setColour (skin.borderStrong);
    g.drawVerticalLine (juce::roundToInt (centre), track.getY(), track.getBottom());
    g.setColour (skin.textPrimary);
    g.fillRect (juce::Rectangle<float> (4.0f, 12.0f).withCentre ({ x, track.getCentreY() }));
}

void FlatPanSlider::mouseDown (const juce::MouseEvent& e)
{
    // A press counts as a drag of no length, so the handle jumps to the pointer at once.
    mouseDrag (e);
}

void FlatPanSlider::mouseDrag (const juce::MouseEvent& e)
{
    const float pan = panForPosition (e.position.x, getWidth());
    // Tiny movements are dropped to spare a project edit for each. The comparison is with the last
    // accepted value, so a slow drag adds up and still gets through.
    if (std::abs (pan - value) > 0.002f)
    {
        value = pan;
        repaint();
        if (onChange)
            onChange (value);
    }
}

void FlatPanSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    // The presses of the double-click have already moved the pan to the pointer, so the centre is
    // set and reported without comparing it to the old value.
    value = 0.0f;
    repaint();
    if (onChange)
        onChange (0.0f);
}

ClipMonitorLed::ClipMonitorLed (SkinManager& s) : skins (s)
{
    setTooltip (clipTooltip (false, 0.0f));
}

void ClipMonitorLed::setState (bool isClipped, float over)
{
    // The text shows one decimal, so changes under 0.05 dB are not worth a new tooltip and
    // repaint.
    if (isClipped == clipped && std::abs (over - overDb) < 0.05f)
        return;
    clipped = isClipped;
    overDb = over;
    setTooltip (clipTooltip (clipped, overDb));
    repaint();
}

void ClipMonitorLed::paint (juce::Graphics& g)
{
    const auto& skin = skins.getCurrentSkin();
    const auto r = getLocalBounds().toFloat().reduced (0.5f);
    if (clipped)
    {
        g.setColour (skin.accentDanger);
        g.fillRoundedRectangle (r, 3.0f);
        g.setColour (skin.accentDanger.brighter (0.45f));
        g.drawRoundedRectangle (r, 3.0f, 1.0f);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (9.5f, juce::Font::bold));
        g.drawText ("CLIP +" + juce::String (overDb, 1), r, juce::Justification::centred);
    }
    else
    {
        g.setColour (skin.bgDeep);
        g.fillRoundedRectangle (r, 3.0f);
        g.setColour (skin.borderSubtle);
        g.drawRoundedRectangle (r, 3.0f, 0.8f);
        g.setColour (skin.textSecondary);
        g.setFont (juce::Font (9.5f, juce::Font::bold));
        g.drawText ("CLIP", r, juce::Justification::centred);
    }
}

void ClipMonitorLed::mouseUp (const juce::MouseEvent& e)
{
    // Letting go outside the light cancels the click.
    if (onClick && getLocalBounds().contains (e.getPosition()))
        onClick();
}

void ListComp::paint (juce::Graphics& g)
{
    // layoutList sets a negative position for the master, whose list has no send section to divide
    // off.
    if (separatorY < 0)
        return;
    g.setColour (skins.getCurrentSkin().bgDeep.darker (0.6f));
    // Two dark pixels with a light one beneath them read as a groove.
    g.fillRect (0, separatorY, getWidth(), 2);
    g.setColour (juce::Colours::white.withAlpha (0.14f));
    g.fillRect (0, separatorY + 2, getWidth(), 1);
}

SlotIconButton::SlotIconButton (const juce::String& buttonName, int kind) : juce::Button (buttonName), iconKind (kind)
{
}

// Kind 0 draws a power symbol; any other kind draws two chain links. Sizes follow the shorter side
// of the button, and one of 3 pixels or less draws nothing.
void SlotIconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float size = (float) juce::jmin (getWidth(), getHeight()) - 3.0f;
    if (size <= 0.0f)
        return;
    const auto centre = getLocalBounds().toFloat().getCentre();
    g.setColour (highlighted || down ? iconColour.brighter (0.25f) : iconColour);
    if (iconKind == 0)
    {
        const float radius = 0.36f * size;
        juce::Path arc;
        // JUCE measures these angles clockwise from the top. Starting at 0.6 and stopping 0.6
        // short of a full turn leaves a gap of 1.2 radians, about 69 degrees, where the upright
        // stroke added next fits in.
        arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, 0.6f, juce::MathConstants<float>::twoPi - 0.6f, true);
        arc.startNewSubPath (centre.x, centre.y - radius);
        arc.lineTo (centre);
        g.strokePath (arc, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else
    {
        juce::Path link;
        // Two pills set 0.2 of the size left and right of the centre: at size 20 they are 14.8
        // long with centres 8 apart, so they overlap by 6.8 before the pair is turned by 45
        // degrees.
        const float w = 0.74f * size, h = 0.38f * size;
        for (float side : { -1.0f, 1.0f })
            link.addRoundedRectangle (centre.x + side * 0.2f * size - w * 0.5f, centre.y - h * 0.5f, w, h, h * 0.5f);
        link.applyTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::pi / 4.0f, centre.x, centre.y));
        g.strokePath (link, juce::PathStrokeType (juce::jmax (0.13f * size, 1.8f)));
    }
}

// --- the strip ------------------------------------------------------------------

MixerView::ChannelStrip::ChannelStrip (AudioEngine& e, SkinManager& s, int track, MixerView& o)
    : engine (e), skins (s), trackIndex (track), owner (o), eqCurve (s, false), list (s), panSlider (s),
      clipMonitor (s), meter (s)
{
    // The constructor only wires the widgets up; the track's values arrive with updateFromTrack.
    // The master gets no output button, send button, pan, mute or solo, so the layout and the
    // handlers test isMaster() too.
    removeButton.setTooltip ("Remove Group Bus Track (re-routes children)");
    removeButton.onClick = [this] {
        if (! engine.removeGroupTrack (trackIndex))
            return;
        // The rebuild deletes this strip, so it runs after the click.
        juce::WeakReference<MixerView> mixer (&owner);
        // The mixer itself may be closed before the message arrives, so it is held weakly and
        // checked.
        juce::MessageManager::callAsync ([mixer] {
            if (mixer != nullptr)
                mixer->rebuildStrips();
        });
    };
    // Added hidden: updateFromTrack shows it for group tracks only.
    addChildComponent (removeButton);

    if (! isMaster())
    {
        outputButton.setTooltip ("Track Output Bus (Route to Master or any Group Track)");
        outputButton.onClick = [this] { showOutputRoutingMenu(); };
        addAndMakeVisible (outputButton);
    }

    eqCurve.setTooltip ("Click to open Track 4-Band Parametric EQ");
    eqCurve.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    eqCurve.onClick = [this] { owner.stripClicked (trackIndex, true); };
    addAndMakeVisible (eqCurve);

    // The false leaves ownership with the strip; the list is a member and must not be deleted by
    // the viewport.
    listViewport.setViewedComponent (&list, false);
    listViewport.setScrollBarsShown (true, false);
    listViewport.setScrollBarThickness (8);
    addAndMakeVisible (listViewport);

    for (auto* button : { &addInsertButton, &addSendButton })
        button->setLookAndFeel (&rowButtonLookAndFeel());
    applySkinColours();
    addInsertButton.setTooltip ("Add VST3 FX to signal chain");
    addInsertButton.onClick = [this] { showAddFxPicker (&addInsertButton); };
    list.addAndMakeVisible (addInsertButton);
    if (! isMaster())
    {
        addSendButton.setTooltip ("Add a post-fader send to one of the 16 Global FX slots (set up in the Global FX tab)");
        addSendButton.onClick = [this] { showAddSendMenu(); };
        list.addAndMakeVisible (addSendButton);

        panSlider.setTooltip ("Stereo Pan L - R (drag to pan, double-click to center)");
        panSlider.setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
        panSlider.onChange = [this] (float pan) { panChanged (pan); };
        addAndMakeVisible (panSlider);

        // The button flips its state before calling onClick, so the handlers read the new state
        // rather than work it out.
        muteButton.setClickingTogglesState (true);
        muteButton.onClick = [this] { muteClicked(); };
        soloButton.setClickingTogglesState (true);
        soloButton.onClick = [this] { soloClicked(); };
        addAndMakeVisible (muteButton);
        addAndMakeVisible (soloButton);
    }

    clipMonitor.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    clipMonitor.onClick = [this] { applyAutoClipReduction(); };
    addAndMakeVisible (clipMonitor);

    fader.setSliderStyle (juce::Slider::LinearVertical);
    fader.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    fader.setRange (kFaderMinDb, kFaderMaxDb, 0.1);
    fader.setSkewFactor (faderSkewFactor());
    // A double-click returns to 0 dB and, being a change of value by the user, passes through
    // faderMoved like a drag.
    fader.setDoubleClickReturnValue (true, 0.0);
    fader.setValue (0.0, juce::dontSendNotification);
    fader.onValueChange = [this] { faderMoved(); };
    addAndMakeVisible (fader);

    faderLabel.setFont (10.5f);
    faderLabel.setJustificationType (juce::Justification::centred);
    faderLabel.setText (faderText (0.0f), juce::dontSendNotification);
    addAndMakeVisible (faderLabel);

    meter.vertical = true;
    addAndMakeVisible (meter);
}

MixerView::ChannelStrip::~ChannelStrip()
{
    // Undoes the setLookAndFeel of the constructor, so no button is destroyed while still tied to
    // the shared look.
    addInsertButton.setLookAndFeel (nullptr);
    addSendButton.setLookAndFeel (nullptr);
}

// Copies the project's values into the widgets. It runs after edits and skin changes as well, so
// it must be able to repeat without side effects on the project.
void MixerView::ChannelStrip::updateFromTrack (const Project& project)
{
    // Holds the flag up until the function leaves by whichever return. The fader, pan, mute and
    // solo handlers do nothing meanwhile, so a value being shown is not written back as an edit.
    const juce::ScopedValueSetter<bool> quiet (updating, true);
    const auto& skin = skins.getCurrentSkin();
    const double rate = engine.getSampleRate();

    if (isMaster())
    {
        name = "MASTER";
        stripColour = skin.accentSecondary;
        eqCurve.setSettings (project.masterEq, rate);
        fader.setValue (project.masterGainDb, juce::dontSendNotification);
        // Reads the value back from the fader, so the label shows what the fader really took after
        // its range and 0.1 dB steps were applied.
        faderLabel.setText (faderText ((float) fader.getValue()), juce::dontSendNotification);
        trackType = 4;
        rebuildInsertRows (project.masterInserts);
    }
    else
    {
        // The track may have been removed while the strip still stands; it then keeps its last
        // look.
        if (trackIndex >= (int) project.tracks.size())
            return;
        const auto& track = project.tracks[(size_t) trackIndex];
        name = track.name;
        trackType = track.trackType;
        removeButton.setVisible (trackType == TrackType::GroupTrack);
        // Has to be known before the rows are rebuilt, because insert and send rows take it over
        // as their bar colour.
        stripColour = skin.trackColour (track.colorIndex);
        eqCurve.setSettings (track.eq, rate);
        panSlider.colour = stripColour;
        const float pan = juce::jlimit (-1.0f, 1.0f, track.pan);
        if (std::abs (pan - panSlider.value) > 0.001f)
            panSlider.setValue (pan);
        fader.setValue (track.gainDb, juce::dontSendNotification);
        faderLabel.setText (faderText ((float) fader.getValue()), juce::dontSendNotification);
        outputButton.setButtonText (outputButtonText (project, track));
        // A target id that no longer belongs to any track counts as the master, so the button is
        // tinted only when the output goes to an existing track.
        const bool toMaster = track.outputTargetId < 0 || project.trackIndexById (track.outputTargetId) < 0;
        outputButton.setColour (juce::TextButton::buttonColourId, toMaster ? skin.bgDeep : stripColour.withAlpha (0.24f));
        muteButton.setToggleState (track.muted, juce::dontSendNotification);
        muteButton.setColour (juce::TextButton::buttonOnColourId, skin.accentDanger);
        soloButton.setToggleState (track.solo, juce::dontSendNotification);
        soloButton.setColour (juce::TextButton::buttonOnColourId, skin.accentWarning);
        rebuildInsertRows (track.inserts);
        rebuildSendRows (project, track);
    }
    fader.setColour (juce::Slider::trackColourId, stripColour);
    repaint();
}

// The buttons store these colours, so they do not follow a new skin until this runs again. The
// button colour set for the two add buttons is their hover tint.
void MixerView::ChannelStrip::applySkinColours()
{
    const auto& skin = skins.getCurrentSkin();
    removeButton.setColour (juce::TextButton::buttonColourId, skin.bgDeep);
    removeButton.setColour (juce::TextButton::textColourOffId, skin.accentDanger);
    for (auto* button : { &addInsertButton, &addSendButton })
    {
        button->setColour (juce::TextButton::buttonColourId, skin.textMuted);
        // Secondary, not muted: muted text falls short of 4.5:1 on the strip.
        button->setColour (juce::TextButton::textColourOffId, skin.textSecondary);
        button->setColour (juce::TextButton::textColourOnId, skin.textPrimary);
    }
}

void MixerView::ChannelStrip::lookAndFeelChanged()
{
    // A new skin: the colours taken from the old one at the last update
    // (the routing button's fill among them) are taken again.
    applySkinColours();
    updateFromTrack (engine.copyProject());
}

// One tick of the meters. It returns true if the meter was repainted or the spectrum changed; a
// change of the clip light alone is not part of the answer.
bool MixerView::ChannelStrip::updateMeters()
{
    const MeterLevels levels = isMaster() ? engine.masterLevels() : engine.getTrackMeterLevels (trackIndex);
    // Each level is loaded once, so the whole tick works with one set of numbers. Entries 0 to 3
    // are peaks and RMS for the meter, entry 4 the clip peak that is handled separately.
    const std::array<float, 5> now { levels.peakL.load(), levels.peakR.load(), levels.rmsL.load(), levels.rmsR.load(),
                                     levels.clipPeak.load() };
    bool moved = false;
    // Compared with the last values accepted, not with those of the previous tick, so a slow drift
    // is noticed once it exceeds 0.002.
    for (size_t i = 0; i < 4; ++i)
        moved = moved || std::abs (now[i] - meterValues[i]) > 0.002f;
    // A meter at rest, its clip strip gone, is not repainted.
    const auto repaintMeter = moved || clipHoldTicks > 0;
    // The decision to repaint was taken before this countdown. The tick that brings the hold from
    // 1 to 0 therefore still repaints, which is what takes the clip strip off the meter.
    if (moved)
    {
        meterValues = now;
        if (startsClipHold (now[0], now[1]))
            clipHoldTicks = kClipHoldTicks;
        else if (clipHoldTicks > 0)
            --clipHoldTicks;
    }
    else if (clipHoldTicks > 0)
        --clipHoldTicks;
    meter.levels = meterValues;
    meter.clipHoldTicks = clipHoldTicks;
    if (repaintMeter)
        meter.repaint();

    // Above 1.0 is over full scale. Only a peak higher than the one held gets in, so the light
    // keeps showing the worst case until it is cleared. The fader position is noted with it,
    // because faderMoved compares against it later.
    if (now[4] > 1.0f && now[4] > heldPeak + 0.001f)
    {
        heldPeak = now[4];
        faderAtClip = (float) fader.getValue();
        clipMonitor.setState (true, peakDb (heldPeak));
    }

    // If the engine has no scope data to give, the curve keeps its last spectrum.
    std::array<float, EqCurveDisplay::kScopeSamples> scope {};
    auto spectrumMoved = false;
    if (engine.readTrackScope (trackIndex, scope.data(), (int) scope.size()))
        spectrumMoved = eqCurve.updateSpectrum (scope.data(), (int) scope.size(), engine.getSampleRate());
    return repaintMeter || spectrumMoved;
}

// A click on the clip light. Without a held clip it only resets the peak hold; with one it also
// pulls the fader down by an amount worked out from the held peak.
void MixerView::ChannelStrip::applyAutoClipReduction()
{
    if (heldPeak <= 1.0f)
    {
        engine.resetPeakHold (trackIndex);
        clipMonitor.setState (false, 0.0f);
        return;
    }
    // Calculated first, since the held peak is cleared on the next line.
    const float newFader = clipReducedFader ((float) fader.getValue(), heldPeak);
    heldPeak = 0.0f;
    engine.resetPeakHold (trackIndex);
    clipMonitor.setState (false, 0.0f);
    // Set silently, so faderMoved does not run; the label and the project are brought up to date
    // by hand here instead.
    fader.setValue (newFader, juce::dontSendNotification);
    faderLabel.setText (faderText (newFader), juce::dontSendNotification);
    const int track = trackIndex;
    // The lambda works on copies of the index and the value, not on the strip. The track count is
    // checked inside, where the project being edited can be seen.
    engine.mutateProject ([track, newFader] (Project& p) {
        if (track < 0)
            p.masterGainDb = newFader;
        else if (track < (int) p.tracks.size())
            p.tracks[(size_t) track].gainDb = newFader;
    });
}

// Runs on each change by the user: label first, then project, then the report of the touched
// control, which the master does not send.
void MixerView::ChannelStrip::faderMoved()
{
    if (updating)
        return;
    const float db = (float) fader.getValue();
    faderLabel.setText (faderText (db), juce::dontSendNotification);
    const int track = trackIndex;
    engine.mutateProject ([track, db] (Project& p) {
        if (track < 0)
            p.masterGainDb = db;
        else if (track < (int) p.tracks.size())
            p.tracks[(size_t) track].gainDb = db;
    });
    if (! isMaster())
        engine.reportTouchedControl (trackIndex, volumeTarget(), volumeTouchValue (db));
    // Decides from the present fader, its position when the clip was caught and the held peak
    // whether the clip is dealt with. If so, the stored peak, the engine's hold and the light are
    // cleared together; one left behind would bring the others out of step.
    if (faderClearsClip (db, faderAtClip, heldPeak))
    {
        heldPeak = 0.0f;
        engine.resetPeakHold (trackIndex);
        clipMonitor.setState (false, 0.0f);
    }
}

void MixerView::ChannelStrip::panChanged (float pan)
{
    // The slider has already taken and drawn the new value; only the project and the touch report
    // remain.
    if (updating || isMaster())
        return;
    const int track = trackIndex;
    engine.mutateProject ([track, pan] (Project& p) {
        if (track < (int) p.tracks.size())
            p.tracks[(size_t) track].pan = pan;
    });
    engine.reportTouchedControl (trackIndex, panTarget(), panTouchValue (pan));
}

void MixerView::ChannelStrip::muteClicked()
{
    if (updating || isMaster())
        return;
    const int track = trackIndex;
    const bool muted = muteButton.getToggleState();
    engine.mutateProject ([track, muted] (Project& p) {
        if (track < (int) p.tracks.size())
            p.tracks[(size_t) track].muted = muted;
    });
    // Mute is reported as a control value of 1 or 0, like a fader or pan movement. Solo below
    // changes the project but is not reported.
    engine.reportTouchedControl (trackIndex, muteTarget(), muted ? 1.0f : 0.0f);
}

void MixerView::ChannelStrip::soloClicked()
{
    if (updating || isMaster())
        return;
    const int track = trackIndex;
    const bool solo = soloButton.getToggleState();
    engine.mutateProject ([track, solo] (Project& p) {
        if (track < (int) p.tracks.size())
            p.tracks[(size_t) track].solo = solo;
    });
}

// --- menus ------------------------------------------------------------------------

void MixerView::ChannelStrip::showOutputRoutingMenu()
{
    // Items and candidates come from the same read of the project, so their numbering fits
    // together: id 100 plus k stands for candidates[k]. The list travels with the callback,
    // because tracks may change while the menu is open.
    std::vector<MenuItem> items;
    std::vector<int> candidates;
    engine.readProject ([&] (const Project& p) {
        items = routingMenuItems (p, trackIndex);
        candidates = routingCandidates (p, trackIndex);
    });
    juce::Component::SafePointer<ChannelStrip> safe (this);
    buildMenu (items).showMenuAsync (menuTarget (&outputButton), [safe, candidates] (int result) {
        if (safe != nullptr)
            safe->handleRoutingResult (result, candidates);
    });
}

void MixerView::ChannelStrip::handleRoutingResult (int result, const std::vector<int>& candidates)
{
    // Id 1 is the master, passed on as -1. A dismissed menu gives 0, hence position -100, and
    // falls out at the range check.
    if (result == 1)
    {
        engine.setTrackOutput (trackIndex, -1);
        return;
    }
    const int position = result - 100;
    if (position < 0 || position >= (int) candidates.size())
        return;
    // Candidates are track indices, but an output is stored by track id, so the index is turned
    // into an id at the moment of choice. For result 102 that is the id of the track at
    // candidates[2]. If that index is past the end by now, the id stays -1 and nothing is changed.
    int groupId = -1;
    engine.readProject ([&] (const Project& p) {
        const int index = candidates[(size_t) position];
        if (index < (int) p.tracks.size())
            groupId = p.tracks[(size_t) index].id;
    });
    if (groupId >= 0)
        engine.setTrackOutput (trackIndex, groupId);
}

void MixerView::ChannelStrip::showInsertMenu (int slot, juce::Component* row)
{
    // Both stay false when the track or slot does not exist, and the menu is then built as for an
    // empty slot.
    bool holds = false, bypassed = false;
    engine.readProject ([&] (const Project& p) {
        const auto* inserts = insertsOf (p, trackIndex);
        if (inserts != nullptr && slot >= 0 && slot < (int) inserts->size())
        {
            holds = (*inserts)[(size_t) slot].pluginId.isNotEmpty();
            bypassed = (*inserts)[(size_t) slot].bypassed;
        }
    });
    juce::Component::SafePointer<ChannelStrip> safe (this);
    // The row needs a pointer of its own: rebuilding the insert rows deletes it while the strip
    // lives on. A lost row reaches the handler as null.
    juce::Component::SafePointer<juce::Component> anchor (row);
    buildMenu (insertMenuItems (holds, bypassed)).showMenuAsync (menuTarget (row), [safe, slot, anchor] (int result) {
        if (safe != nullptr)
            safe->handleInsertMenuResult (slot, result, anchor.getComponent());
    });
}

void MixerView::ChannelStrip::handleInsertMenuResult (int slot, int result, juce::Component* anchor)
{
    // The ids are those of insertMenuItems. Opening the editor and the picker return directly, as
    // they alter no row yet; the others leave the switch and refresh the strip. A dismissed menu
    // ends in default.
    switch (result)
    {
        case 1: engine.openInsertEditor (trackIndex, slot); return;
        case 2:
        {
            // The state is read anew rather than taken from the menu, as it may have changed while
            // the menu was open.
            bool bypassed = false;
            engine.readProject ([&] (const Project& p) {
                const auto* inserts = insertsOf (p, trackIndex);
                if (inserts != nullptr && slot >= 0 && slot < (int) inserts->size())
                    bypassed = (*inserts)[(size_t) slot].bypassed;
            });
            engine.setInsertBypassed (trackIndex, slot, ! bypassed);
            break;
        }
        case 3: engine.removeInsert (trackIndex, slot); break;
        // Moving up from the first slot stays at 0. For moving down, slot + 1 goes to the engine
        // as it is.
        case 4: engine.moveInsert (trackIndex, slot, juce::jmax (slot - 1, 0)); break;
        case 5: engine.moveInsert (trackIndex, slot, slot + 1); break;
        case 6: showAddFxPicker (anchor != nullptr ? anchor : &addInsertButton, slot); return;
        default: return;
    }
    // Rebuilds the insert rows and so may delete the anchor row; nothing after this may use it.
    updateFromTrack (engine.copyProject());
}

// The present source is passed along when the items are made, and the answer comes back with the
// slot it belongs to.
void MixerView::ChannelStrip::showSidechainMenu (int slot, juce::Component* button)
{
    std::vector<MenuItem> items;
    const int source = engine.getInsertSidechainSource (trackIndex, slot);
    engine.readProject ([&] (const Project& p) { items = sidechainMenuItems (p, trackIndex, source); });
    juce::Component::SafePointer<ChannelStrip> safe (this);
    buildMenu (items).showMenuAsync (menuTarget (button), [safe, slot] (int result) {
        if (safe != nullptr)
            safe->handleSidechainResult (slot, result);
    });
}

void MixerView::ChannelStrip::handleSidechainResult (int slot, int result)
{
    if (result <= 0)
        return;
    // Id 1 means no source and is stored as -1; from 100 on the id is the track index plus 100, so
    // 103 selects track 3.
    engine.setInsertSidechainSource (trackIndex, slot, result == 1 ? -1 : result - 100);
    updateFromTrack (engine.copyProject());
}

void MixerView::ChannelStrip::showAddSendMenu()
{
    std::vector<MenuItem> items;
    engine.readProject ([&] (const Project& p) {
        if (trackIndex >= 0 && trackIndex < (int) p.tracks.size())
            items = addSendMenuItems (p, p.tracks[(size_t) trackIndex]);
    });
    // No items, which includes a track that no longer exists, means no menu.
    if (items.empty())
        return;
    juce::Component::SafePointer<ChannelStrip> safe (this);
    buildMenu (items).showMenuAsync (menuTarget (&addSendButton), [safe] (int result) {
        if (safe != nullptr)
            safe->handleAddSendResult (result);
    });
}

void MixerView::ChannelStrip::handleAddSendResult (int result)
{
    // Ids start at 100 for slot 0. Anything below, such as the 0 of a dismissed menu, or a slot
    // beyond the last one is ignored.
    const int slot = result - 100;
    if (result < 100 || slot >= kNumGlobalFxSlots || isMaster())
        return;
    const int track = trackIndex;
    engine.mutateProject ([track, slot] (Project& p) {
        if (track >= (int) p.tracks.size())
            return;
        auto& t = p.tracks[(size_t) track];
        // A slot the track already sends to is simply set to 0.5 again. A new send is added only
        // while the track has fewer sends than there are slots.
        const bool sends = std::any_of (t.sends.begin(), t.sends.end(), [slot] (const TrackSend& s) { return s.slot == slot; });
        if (sends || t.sends.size() < (size_t) kNumGlobalFxSlots)
            t.setSendLevel (slot, 0.5f);
    });
    updateFromTrack (engine.copyProject());
}

// The callback carries the slot, not the row, since the row may be replaced before the answer
// comes.
void MixerView::ChannelStrip::showSendRowMenu (int slot, juce::Component* row)
{
    juce::PopupMenu menu;
    menu.addItem (1, "Remove send");
    juce::Component::SafePointer<ChannelStrip> safe (this);
    menu.showMenuAsync (menuTarget (row), [safe, slot] (int result) {
        if (safe != nullptr)
            safe->handleSendRowMenuResult (slot, result);
    });
}

void MixerView::ChannelStrip::handleSendRowMenuResult (int slot, int result)
{
    if (result != 1 || isMaster())
        return;
    const int track = trackIndex;
    engine.mutateProject ([track, slot] (Project& p) {
        if (track >= (int) p.tracks.size())
            return;
        auto& sends = p.tracks[(size_t) track].sends;
        // Removes every send to this slot, not just the first one found.
        sends.erase (std::remove_if (sends.begin(), sends.end(), [slot] (const TrackSend& s) { return s.slot == slot; }),
                     sends.end());
    });
    updateFromTrack (engine.copyProject());
}

// A replaceSlot below 0 adds the chosen effect to the chain; otherwise the effect goes into that
// slot. Without a plugin host the picker opens with an empty list, from which a scan can still be
// asked for.
void MixerView::ChannelStrip::showAddFxPicker (juce::Component* anchor, int replaceSlot)
{
    std::vector<juce::PluginDescription> effects;
    if (auto* host = engine.getPluginHost())
        effects = host->getEffectDescriptions();
    juce::Component::SafePointer<ChannelStrip> safe (this);
    juce::WeakReference<MixerView> mixer (&owner);
    // The picker lives in a call-out box that may outlast both strip and mixer, so its two
    // callbacks check their target before using it.
    auto picker = std::make_unique<SearchableFxPicker> (
        effects,
        [safe, replaceSlot] (const juce::String& id) {
            if (safe != nullptr)
                safe->handleFxChosen (id, replaceSlot);
        },
        [mixer] {
            if (mixer != nullptr && mixer->onVstScanRequested)
                mixer->onVstScanRequested();
        });
    auto* target = anchor != nullptr ? anchor : &addInsertButton;
    // No parent is given, so the box is placed on the desktop and the area it points to has to be
    // in screen coordinates.
    juce::CallOutBox::launchAsynchronously (std::move (picker), target->getScreenBounds(), nullptr);
}

void MixerView::ChannelStrip::handleFxChosen (const juce::String& identifier, int replaceSlot)
{
    // An effect the save could not hold is refused before it is built.
    engine.requireRoomForInsert (trackIndex, replaceSlot, identifier);
    juce::String error;
    // Stays -1 unless one of the two branches succeeds, so a single check below covers failure of
    // either, with the reason in error.
    int slot = -1;
    if (replaceSlot >= 0)
    {
        // The new effect takes the replaced one's place, which goes.
        if (engine.createInsert (trackIndex, replaceSlot, identifier, error))
            slot = replaceSlot;
    }
    else
        slot = engine.addInsert (trackIndex, identifier, error);

    if (slot < 0)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "VST3 Load Error", error);
        return;
    }
    // The row is made before the editor opens. The chosen slot stays valid across the rebuild
    // because it is a number in the project, not a row.
    updateFromTrack (engine.copyProject());
    engine.openInsertEditor (trackIndex, slot);
}

// --- rows -------------------------------------------------------------------------

void MixerView::ChannelStrip::rebuildInsertRows (const std::vector<InsertSlotConfig>& inserts)
{
    // The row under a wet drag is still receiving mouse events, and deleting it would cut the drag
    // off. The whole rebuild is left out, so rows can lag behind the project until a later update.
    for (const auto& row : insertRows)
        if (row->wetDragging)
            return;
    // Rows are taken out of the list before clear() destroys them.
    for (auto& row : insertRows)
        list.removeChildComponent (row.get());
    insertRows.clear();
    for (int i = 0; i < (int) inserts.size(); ++i)
    {
        // An empty slot gets no row, but the row keeps its real slot number: slots A, empty, B
        // make two rows with slots 0 and 2. Engine calls must use row->slot, not the position in
        // insertRows.
        if (inserts[(size_t) i].pluginId.isEmpty())
            continue;
        auto row = std::make_unique<InsertRow> (*this, skins, i, inserts[(size_t) i], stripColour);
        list.addAndMakeVisible (*row);
        insertRows.push_back (std::move (row));
    }
    // The number of rows determines listContentHeight(), so the owner has to work out the list
    // heights again.
    owner.updateListHeights();
}

// Unlike the insert rows, send rows are kept while the track's sends name the same slots in the
// same order; only their contents are refreshed. That lets a level drag survive the updates it
// causes.
void MixerView::ChannelStrip::rebuildSendRows (const Project& project, const Track& track)
{
    const auto names = globalSlotNames (project);
    for (size_t i = 0; i < slotNames.size(); ++i)
        slotNames[i] = names[i];

    bool same = sendRows.size() == track.sends.size();
    // The size test comes first and stops the loop at once, so the track's sends are not read past
    // their end.
    for (size_t i = 0; same && i < sendRows.size(); ++i)
        same = sendRows[i]->slot == track.sends[i].slot;

    if (! same)
    {
        for (auto& row : sendRows)
            list.removeChildComponent (row.get());
        sendRows.clear();
        for (const auto& send : track.sends)
        {
            auto row = std::make_unique<SendRow> (*this, skins, send.slot, stripColour);
            list.addAndMakeVisible (*row);
            sendRows.push_back (std::move (row));
        }
    }

    const auto& skin = skins.getCurrentSkin();
    for (size_t i = 0; i < sendRows.size(); ++i)
    {
        // From here the two lists run in parallel: row i shows send i, which holds because the
        // rows were either found equal or just rebuilt.
        auto& row = *sendRows[i];
        const auto& send = track.sends[i];
        const auto& slotName = row.slot >= 0 && row.slot < kNumGlobalFxSlots ? slotNames[(size_t) row.slot] : juce::String();
        // A slot number out of range or a slot without a name counts as empty. The row then reads
        // "(empty slot)" and is drawn dimmed, but the send stays.
        row.slotEmpty = slotName.isEmpty();
        row.name = row.slotEmpty ? juce::String ("(empty slot)") : slotName;
        row.bypassed = send.bypassed;
        // On means active for a send, so the toggle is the opposite of bypassed.
        row.powerButton.setToggleState (! send.bypassed, juce::dontSendNotification);
        setPowerColour (row.powerButton, skin, send.bypassed);
        row.colour = stripColour;
        // During a drag the row's own level is the newer one; taking the project's value could
        // make the bar jump back.
        if (! row.dragging)
            row.level = send.level;
        row.repaint();
    }

    if (! same)
        owner.updateListHeights();
}

int MixerView::ChannelStrip::listContentHeight() const
{
    return isMaster() ? masterListContentHeight ((int) insertRows.size())
                      : trackListContentHeight ((int) insertRows.size(), (int) sendRows.size());
}

void MixerView::ChannelStrip::setListHeight (int height)
{
    listHeight = height;
    // Called directly, because the strip's own bounds have not changed and JUCE would not call it.
    resized();
}

// Places the rows from top to bottom and gives the list the height they need. The order is
// inserts, add button, and for tracks the groove, the sends and their add button.
void MixerView::ChannelStrip::layoutList()
{
    const int viewportWidth = listViewport.getWidth();
    int y = 0;
    std::vector<juce::Component*> rows;
    // The width must be known before any row is placed, so the height is asked for in advance.
    // listContentHeight() and the y reached below have to describe the same layout, or the
    // decision about the scroll bar is wrong.
    const int contentHeight = listContentHeight();
    const bool scrolls = contentHeight > listViewport.getHeight();
    // When the list scrolls, 10 pixels are left free for the bar, which is 8 thick. Rows do not
    // get narrower than 60.
    const int width = juce::jmax (60, scrolls ? viewportWidth - 10 : viewportWidth);

    for (auto& row : insertRows)
    {
        row->setBounds (0, y, width, kRowHeight);
        y += kRowPitch;
    }
    addInsertButton.setBounds (0, y, width, kRowHeight);
    if (isMaster())
    {
        list.separatorY = -1;
        y += kRowPitch;
    }
    else
    {
        // The groove lies 28 pixels below the top of the add button and the sends start at 38, so
        // the fixed gap belongs to the layout whether there are sends or not.
        list.separatorY = y + 28;
        y += 38;
        for (auto& row : sendRows)
        {
            row->setBounds (0, y, width, kRowHeight);
            y += kRowPitch;
        }
        addSendButton.setBounds (0, y, width, kRowHeight);
        y += kRowPitch;
    }
    list.setSize (width, y);
    list.repaint();
}

// Cuts the area into bands from the top, then takes the label from the bottom and the meter from
// the right; the fader gets what is left. Each step works on the remainder of the one before, so
// their order is the layout.
void MixerView::ChannelStrip::resized()
{
    auto area = getLocalBounds().reduced (6);
    auto title = area.removeFromTop (22);
    if (trackType == TrackType::GroupTrack)
        removeButton.setBounds (title.getRight() - 16, 9, 16, 16);

    if (! isMaster())
    {
        outputButton.setBounds (area.removeFromTop (17));
        area.removeFromTop (3);
    }
    eqCurve.setBounds (area.removeFromTop (38));
    area.removeFromTop (4);
    // listHeight comes from setListHeight, not from this strip's rows, so the controls below it
    // start where the owner decides.
    listViewport.setBounds (area.removeFromTop (listHeight));
    area.removeFromTop (4);
    if (! isMaster())
    {
        panSlider.setBounds (area.removeFromTop (18));
        area.removeFromTop (5);
        auto buttons = area.removeFromTop (20);
        // Two halves around a gap of 4. At a width of 101 mute gets 48 and solo the remaining 49,
        // so no pixel is lost to rounding.
        const int half = (buttons.getWidth() - 4) / 2;
        muteButton.setBounds (buttons.removeFromLeft (half));
        soloButton.setBounds (buttons.withTrimmedLeft (4));
    }
    area.removeFromTop (5);
    clipMonitor.setBounds (area.removeFromTop (18));
    area.removeFromTop (4);
    faderLabel.setBounds (area.removeFromBottom (16));
    meter.setBounds (area.removeFromRight (22));
    area.removeFromRight (4);
    fader.setBounds (area);
    // Has to come after the viewport has its new bounds, as the rows are fitted to its size.
    layoutList();
}

void MixerView::ChannelStrip::paint (juce::Graphics& g)
{
    const auto& skin = skins.getCurrentSkin();
    const auto r = getLocalBounds().toFloat().reduced (2.0f);
    g.setColour (selected ? skin.bgElevated : skin.bgSurface);
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (stripColour);
    // A bar 4 pixels high at the top carries the track colour, whatever the selection.
    g.fillRoundedRectangle (r.withHeight (4.0f), 2.0f);

    const bool group = trackType == TrackType::GroupTrack;
    g.setColour (skin.textPrimary);
    g.setFont (juce::Font (11.5f, juce::Font::bold));
    g.drawText ((group ? "[GRP] " : "") + name, juce::Rectangle<int> (6, 7, getWidth() - (group ? 22 : 12), 16),
                juce::Justification::centred, true);

    // One outline is drawn, and a drag over the strip takes priority over selection, so the drop
    // target stands out on a selected strip too.
    if (dragHover)
    {
        g.setColour (skin.accentPrimary);
        g.drawRoundedRectangle (r, 6.0f, 1.6f);
    }
    else if (selected)
    {
        g.setColour (stripColour);
        g.drawRoundedRectangle (r, 6.0f, 1.6f);
    }
    else
    {
        g.setColour (skin.borderSubtle);
        g.drawRoundedRectangle (r, 6.0f, 1.0f);
    }
}

void MixerView::ChannelStrip::mouseDown (const juce::MouseEvent&)
{
    owner.stripClicked (trackIndex, false);
}

bool MixerView::ChannelStrip::isInterestedInDragSource (const SourceDetails& details)
{
    // Only the prefix is tested here; track and slot are parsed at the drop, which can still
    // refuse the text.
    return details.description.toString().startsWith ("VELMORA_FX:");
}

void MixerView::ChannelStrip::itemDragEnter (const SourceDetails& details)
{
    dragHover = true;
    // Finds the position on entry as well, so a drop without a further move has one.
    itemDragMove (details);
}

void MixerView::ChannelStrip::itemDragMove (const SourceDetails& details)
{
    // Takes the scroll offset into account, so the position is one in the whole list and not just
    // in its visible part.
    dropIndex = insertDropIndex (listViewport.getViewPositionY(), details.localPosition.y, listViewport.getY(),
                                 (int) insertRows.size());
    repaint();
}

void MixerView::ChannelStrip::itemDragExit (const SourceDetails&)
{
    dragHover = false;
    // -1 stands for no position; dropInsert treats it as the first place.
    dropIndex = -1;
    repaint();
}

void MixerView::ChannelStrip::itemDropped (const SourceDetails& details)
{
    // Shift is read when the button is let go, so the user can still choose between moving and
    // copying during the drag.
    dropInsert (details.description.toString(), juce::ModifierKeys::currentModifiers.isShiftDown());
}

void MixerView::ChannelStrip::dropInsert (const juce::String& description, bool shiftHeld)
{
    // Cleared before the text is parsed, so a refused drop does not leave the outline standing.
    dragHover = false;
    int sourceTrack = 0, sourceSlot = 0;
    if (! parseInsertDragDescription (description, sourceTrack, sourceSlot))
    {
        repaint();
        return;
    }
    // The last argument is true for a move and false for a copy, which Shift asks for. The members
    // needed are used up here, since none may be touched after the rebuild on the next line.
    engine.moveOrCopyInsert (sourceTrack, sourceSlot, trackIndex, juce::jmax (dropIndex, 0), ! shiftHeld);
    owner.rebuildStrips(); // deletes this strip
}

// --- insert rows --------------------------------------------------------------------

MixerView::ChannelStrip::InsertRow::InsertRow (ChannelStrip& owner, SkinManager& s, int slotIndex,
                                               const InsertSlotConfig& config, juce::Colour c)
    : strip (owner), skins (s), slot (slotIndex), name (insertRowName (config)), colour (c),
      wet (juce::jlimit (0.0f, 1.0f, config.wetMix)), bypassed (config.bypassed), startWet (wet)
{
    const auto& skin = skins.getCurrentSkin();
    setTooltip ("Click: Open VST3 GUI  |  Drag left / right: Dry/Wet  |  Drag up / down: Reorder / Move across strips "
                "(Shift=Copy)  |  Right-Click: Move / Remove / Replace");

    auto& engine = strip.engine;
    const int track = strip.trackIndex;
    // Only a plugin with a sidechain input gets the second button. For the rest it is never made
    // visible, and layout, painting and the wet drag all go by isVisible().
    if (engine.insertHasSidechainInput (track, slot))
    {
        const int source = engine.getInsertSidechainSource (track, slot);
        // Stays "none" without a source and also when the source index lies beyond the last track.
        juce::String sourceName = "none";
        if (source >= 0)
            engine.readProject ([&] (const Project& p) {
                if (source < (int) p.tracks.size())
                    sourceName = p.tracks[(size_t) source].name;
            });
        sidechainButton.iconColour = source < 0 ? skin.textSecondary.withAlpha (0.55f) : skin.accentSecondary;
        sidechainButton.setTooltip ("Sidechain input - source: " + sourceName
                                    + "  (click to choose a track whose signal drives this plugin's sidechain)");
        sidechainButton.onClick = [this] { strip.showSidechainMenu (slot, &sidechainButton); };
        addAndMakeVisible (sidechainButton);
    }

    powerButton.setClickingTogglesState (true);
    // Here the toggled state means bypassed, the reverse of the power button in a send row.
    powerButton.setToggleState (bypassed, juce::dontSendNotification);
    setPowerColour (powerButton, skin, bypassed);
    powerButton.setTooltip ("Power: click to bypass / enable this plugin");
    powerButton.onClick = [this] {
        // The button has already flipped, so its state is the new setting. The row keeps its own
        // copy for painting and does not wait for the strip to be refreshed.
        bypassed = powerButton.getToggleState();
        setPowerColour (powerButton, skins.getCurrentSkin(), bypassed);
        strip.engine.setInsertBypassed (strip.trackIndex, slot, bypassed);
        repaint();
    };
    addAndMakeVisible (powerButton);
}

void MixerView::ChannelStrip::InsertRow::resized()
{
    auto r = getLocalBounds();
    // The power button takes 18 pixels and the body is painted from 20, which leaves a gap of 2.
    // The sidechain button's 20 pixels are taken off the body in paint() as well, so the two have
    // to match.
    powerButton.setBounds (r.removeFromLeft (18));
    if (sidechainButton.isVisible())
        sidechainButton.setBounds (r.removeFromRight (20));
}

void MixerView::ChannelStrip::InsertRow::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().toFloat().withTrimmedLeft (20.0f);
    if (sidechainButton.isVisible())
        area.removeFromRight (20.0f);
    // The percentage is shown only while the wet level is being dragged.
    paintRowBody (g, skins.getCurrentSkin(), area, bypassed, wet, colour, name, wetDragging);
}

void MixerView::ChannelStrip::InsertRow::mouseDown (const juce::MouseEvent& e)
{
    // Each press starts a fresh gesture: the level is noted as its base and both modes are cleared
    // until the direction of the drag is known.
    startWet = wet;
    dragStarted = false;
    wetDragging = false;
    if (e.mods.isRightButtonDown())
        strip.showInsertMenu (slot, this);
}

void MixerView::ChannelStrip::InsertRow::mouseDrag (const juce::MouseEvent& e)
{
    // Once the row is being dragged away, the drag container has taken over and further movement
    // must not alter the wet level.
    if (e.mods.isRightButtonDown() || dragStarted)
        return;
    const auto offset = e.getOffsetFromDragStart();
    if (! wetDragging)
    {
        // Inside the dead zone the press may still become a click that opens the editor.
        if (e.getDistanceFromDragStart() <= kDragDeadZone)
            return;
        // The direction on leaving the dead zone settles the gesture for good: mostly vertical
        // carries the insert away, anything else adjusts the wet level. Without a drag container
        // above the row, a vertical drag becomes a wet drag too.
        if (std::abs (offset.y) > std::abs (offset.x))
        {
            if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
            {
                dragStarted = true;
                container->startDragging (insertDragDescription (strip.trackIndex, slot), this, juce::ScaledImage(), false);
                return;
            }
        }
        wetDragging = true;
    }
    // The distance for the full range from 0 to 1. A row 200 wide has 180 pixels, or 158 with the
    // sidechain button, and never fewer than 20.
    const int usable = juce::jmax (20, getWidth() - 20 - (sidechainButton.isVisible() ? 22 : 0));
    // Measured from the press, not from the last event, so small steps cannot add up to an error:
    // from 0.5, a move of 45 on 180 pixels gives 0.75.
    const float newWet = juce::jlimit (0.0f, 1.0f, startWet + (float) offset.x / (float) usable);
    if (std::abs (newWet - wet) > 0.0005f)
    {
        wet = newWet;
        strip.engine.setInsertWetMix (strip.trackIndex, slot, wet);
        repaint();
    }
}

void MixerView::ChannelStrip::InsertRow::mouseUp (const juce::MouseEvent& e)
{
    if (wetDragging)
    {
        // From here rebuildInsertRows may replace the row again. The early return keeps the end of
        // a wet drag from opening the editor.
        wetDragging = false;
        repaint();
        return;
    }
    // A mouse-up carries the button just released.
    if (! dragStarted && e.mods.isLeftButtonDown() && getLocalBounds().contains (e.getPosition()))
        strip.engine.openInsertEditor (strip.trackIndex, slot);
}

// --- send rows ------------------------------------------------------------------------

MixerView::ChannelStrip::SendRow::SendRow (ChannelStrip& owner, SkinManager& s, int slotIndex, juce::Colour c)
    : strip (owner), skins (s), slot (slotIndex), colour (c)
{
    // The name, level and power state are filled in by rebuildSendRows straight after the row is
    // made, so the constructor sets none of them.
    setTooltip ("Drag left / right to set the send level  |  Right-click: Remove send");
    powerButton.setTooltip ("Power: click to bypass / enable this send");
    powerButton.setClickingTogglesState (true);
    powerButton.onClick = [this] {
        // The button is on for an active send, so bypassed is its opposite.
        bypassed = ! powerButton.getToggleState();
        const int track = strip.trackIndex, sendSlot = slot;
        const bool isBypassed = bypassed;
        strip.engine.mutateProject ([track, sendSlot, isBypassed] (Project& p) {
            if (track < 0 || track >= (int) p.tracks.size())
                return;
            // The send is looked up by its slot, because its place in the list may have changed
            // since the row was made. If it is gone, nothing happens.
            for (auto& send : p.tracks[(size_t) track].sends)
                if (send.slot == sendSlot)
                {
                    send.bypassed = isBypassed;
                    break;
                }
        });
        setPowerColour (powerButton, skins.getCurrentSkin(), bypassed);
        repaint();
    };
    addAndMakeVisible (powerButton);
}

void MixerView::ChannelStrip::SendRow::resized()
{
    powerButton.setBounds (getLocalBounds().removeFromLeft (18));
}

void MixerView::ChannelStrip::SendRow::paint (juce::Graphics& g)
{
    // An empty slot looks the same as a bypassed send. The level is written out only while it is
    // being dragged.
    paintRowBody (g, skins.getCurrentSkin(), getLocalBounds().toFloat().withTrimmedLeft (20.0f), bypassed || slotEmpty,
                  level, colour, name, dragging);
}

void MixerView::ChannelStrip::SendRow::mouseDown (const juce::MouseEvent& e)
{
    // The first 20 pixels belong to the power button and its gap. A press there starts no level
    // drag, and mouseDrag checks the flag for that reason.
    pressed = e.x >= 20;
    if (! pressed)
        return;
    startLevel = level;
    dragging = false;
    if (e.mods.isRightButtonDown())
        strip.showSendRowMenu (slot, this);
}

void MixerView::ChannelStrip::SendRow::mouseDrag (const juce::MouseEvent& e)
{
    if (! pressed || e.mods.isRightButtonDown())
        return;
    const auto dx = e.getDistanceFromDragStartX();
    // Up to 2 pixels in any direction still count as a still press. Once the drag has begun the
    // limit no longer applies, so the level can be brought back exactly to where it started.
    if (! dragging && e.getDistanceFromDragStart() <= 2)
        return;
    // Set before the project is edited: it makes rebuildSendRows leave this row's level alone and
    // turns on the percentage.
    dragging = true;
    // The full range spans the body, at least 20 pixels. In a row 120 wide, a drag of 30 to the
    // right takes 0.5 to 0.8.
    const float newLevel = juce::jlimit (0.0f, 1.0f, startLevel + (float) dx / (float) juce::jmax (getWidth() - 20, 20));
    if (std::abs (newLevel - level) < 0.0005f)
        return;
    level = newLevel;
    const int track = strip.trackIndex, sendSlot = slot;
    strip.engine.mutateProject ([track, sendSlot, newLevel] (Project& p) {
        if (track >= 0 && track < (int) p.tracks.size())
            p.tracks[(size_t) track].setSendLevel (sendSlot, newLevel);
    });
    // Reported with the target of this slot, so the touched control is this very send and not the
    // track's sends in general.
    strip.engine.reportTouchedControl (track, sendTarget (slot), level);
    repaint();
}

void MixerView::ChannelStrip::SendRow::mouseUp (const juce::MouseEvent&)
{
    // From now on updates from the project set the level again, and the percentage disappears with
    // the repaint.
    dragging = false;
    pressed = false;
    repaint();
}
} // namespace velmora::ui
