/*
 * Shows and edits the four-band EQ of one track, or of the master bus when the track index is
 * negative. The engine's project holds the settings: the buttons and the curve change it through
 * writeSettings, and refreshFromProject copies it back into the widgets. Edits made on the curve
 * skip that read-back. A 30 Hz timer separately feeds scope samples to the curve for its spectrum.
 * The window owns the component and passes closing and EQ changes on to its creator's callbacks.
 */
#include "views/mixer/TrackEqWindow.h"

#include "ui/SkinManager.h"
#include "engine/AudioEngine.h"

namespace velmora::ui
{
namespace
{
const char* const bandNames[] = { "LOW", "LOW-MID", "HIGH-MID", "HIGH" };
const juce::String dash { juce::CharPointer_UTF8 ("\xe2\x80\x94") };

juce::Colour paletteColour (const Skin& skin, int band)
{
    // An empty palette would make the modulo divide by zero, so it falls back to the accent
    // colour. Short palettes repeat: with three colours, band 3 takes colour 0.
    return skin.trackPalette.empty() ? skin.accentPrimary : skin.trackPalette[(size_t) band % skin.trackPalette.size()];
}

// JUCE's removeFrom... take at most what is left; the insets do the same, so
// nothing gets a negative size.
juce::Rectangle<int> inset (juce::Rectangle<int> r, int horizontal, int vertical)
{
    // A 10-pixel-high area with vertical 7 gets dy 5 and ends with height 0.
    const int dx = juce::jmin (horizontal, r.getWidth() / 2), dy = juce::jmin (vertical, r.getHeight() / 2);
    return r.reduced (dx, dy);
}

} // namespace

TrackEqComponent::TrackEqComponent (AudioEngine& e, SkinManager& s, int t)
    : curve (s, true), flatButton ("FlatEQ", s, StudioIconButton::flatEq), engine (e), skins (s), track (t)
{
    title.setFont (juce::Font (13.5f, juce::Font::bold));
    addAndMakeVisible (title);

    activeToggle.setTooltip ("Enable or Bypass 4-Band Parametric EQ");
    activeToggle.onClick = [this] {
        // The button has already toggled when onClick runs, so this is the new state.
        const bool on = activeToggle.getToggleState();
        writeSettings ([on] (EqSettings& s) { s.enabled = on; }, true);
    };
    addAndMakeVisible (activeToggle);

    flatButton.setTooltip ("Reset All 4 EQ Bands to Flat (0 dB)");
    flatButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Replaces the whole struct, so frequencies, Q values and enabled flags return to their
    // defaults along with the gains.
    flatButton.onClick = [this] { writeSettings ([] (EqSettings& s) { s = EqSettings {}; }, true); };
    addAndMakeVisible (flatButton);

    // The settings come from the curve itself, so no full refresh pushes them back into it during
    // a drag; the band row is updated directly.
    curve.onChange = [this] (const EqSettings& edited) {
        writeSettings ([edited] (EqSettings& s) { s = edited; }, false);
        updateBandControls (edited);
    };
    addAndMakeVisible (curve);

    for (int i = 0; i < 4; ++i)
    {
        auto& button = bandButtons[(size_t) i];
        button.setButtonText (bandNames[i]);
        // Without this a click leaves a TextButton's toggle state alone, and the handler below
        // would write back the old value.
        button.setClickingTogglesState (true);
        button.onClick = [this, i] {
            const bool on = bandButtons[(size_t) i].getToggleState();
            writeSettings ([i, on] (EqSettings& s) { s.bands[(size_t) i].enabled = on; }, true);
        };
        addAndMakeVisible (button);

        auto& label = bandLabels[(size_t) i];
        label.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 10.5f, juce::Font::plain));
        label.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (label);
    }

    hint.setFont (10.5f);
    hint.setJustificationType (juce::Justification::centredLeft);
    hint.setText ("Left-drag node: Freq & Gain   |   Right-drag / Scroll node: Q Factor   |   Double-click node: Reset band",
                  juce::dontSendNotification);
    addAndMakeVisible (hint);

    refreshFromProject();
    startTimerHz (30);
}

TrackEqComponent::~TrackEqComponent()
{
    stopTimer();
}

juce::String TrackEqComponent::titleFor (int t, const juce::String& trackName)
{
    if (t < 0)
        return "MASTER BUS " + dash + " 4-Band Parametric EQ";
    return "TRACK " + juce::String (t + 1) + " (" + trackName + ") " + dash + " 4-Band Parametric EQ";
}

juce::String TrackEqComponent::bandValueText (const EqBand& band)
{
    // 2500 Hz, 3 dB and Q 1 give "2.50k  +3.0dB  Q1.00"; 80 Hz gives "80Hz". Negative gains bring
    // their own minus sign.
    const auto freq = band.freqHz >= 1000.0f ? juce::String (band.freqHz / 1000.0f, 2) + "k"
                                             : juce::String (juce::roundToInt (band.freqHz)) + "Hz";
    return freq + "  " + (band.gainDb >= 0.0f ? "+" : "") + juce::String (band.gainDb, 1) + "dB" + "  " + "Q"
           + juce::String (band.q, 2);
}

// Changes the project first, then re-reads it if asked, then notifies, so the listener finds the
// new settings in place. `edit` is captured by reference and must therefore run before
// mutateProject returns. With a track index past the end nothing is edited, yet the refresh and
// onChanged still follow.
void TrackEqComponent::writeSettings (const std::function<void (EqSettings&)>& edit, bool fullRefresh)
{
    const int t = track;
    engine.mutateProject ([t, &edit] (Project& p) {
        if (t < 0)
            edit (p.masterEq);
        else if (t < (int) p.tracks.size())
            edit (p.tracks[(size_t) t].eq);
    });
    if (fullRefresh)
        refreshFromProject();
    if (onChanged)
        onChanged();
}

void TrackEqComponent::refreshFromProject()
{
    // The project is copied into locals, and the widgets are touched after readProject returns. A
    // track index past the end leaves default settings and a heading with an empty name.
    EqSettings settings;
    juce::String heading;
    engine.readProject ([&] (const Project& p) {
        if (track < 0)
        {
            heading = titleFor (-1, {});
            settings = p.masterEq;
        }
        else if (track < (int) p.tracks.size())
        {
            heading = titleFor (track, p.tracks[(size_t) track].name);
            settings = p.tracks[(size_t) track].eq;
        }
        else
            heading = titleFor (track, {});
    });
    title.setText (heading, juce::dontSendNotification);
    activeToggle.setToggleState (settings.enabled, juce::dontSendNotification);
    curve.setSettings (settings, engine.getSampleRate());
    updateBandControls (settings);
}

void TrackEqComponent::updateBandControls (const EqSettings& settings)
{
    for (size_t i = 0; i < 4; ++i)
    {
        // dontSendNotification keeps this from firing onClick, which would write the settings just
        // read back into the project.
        bandButtons[i].setToggleState (settings.bands[i].enabled, juce::dontSendNotification);
        bandLabels[i].setText (bandValueText (settings.bands[i]), juce::dontSendNotification);
    }
}

void TrackEqComponent::timerCallback()
{
    if (isShowing())
        pollSpectrum();
}

void TrackEqComponent::pollSpectrum()
{
    std::array<float, EqCurveDisplay::kScopeSamples> scope {};
    // When no scope data is delivered, the curve is not called, so the zero-filled buffer never
    // reaches it as silence.
    if (engine.readTrackScope (track, scope.data(), (int) scope.size()))
        curve.updateSpectrum (scope.data(), (int) scope.size(), engine.getSampleRate());
}

void TrackEqComponent::paint (juce::Graphics& g)
{
    const auto& skin = skins.getCurrentSkin();
    g.fillAll (skin.bgBase);
    g.setColour (skin.bgSurface);
    g.fillRect (getLocalBounds().removeFromTop (40));
    g.setColour (skin.borderSubtle);
    g.drawHorizontalLine (39, 0.0f, (float) getWidth());

    // Colours are set at paint time, so a changed skin reaches the child widgets with the next
    // repaint.
    title.setColour (juce::Label::textColourId, skin.accentPrimary);
    activeToggle.setColour (juce::ToggleButton::textColourId, skin.textPrimary);
    activeToggle.setColour (juce::ToggleButton::tickColourId, skin.accentPrimary);
    hint.setColour (juce::Label::textColourId, skin.textMuted);
    for (int i = 0; i < 4; ++i)
    {
        bandLabels[(size_t) i].setColour (juce::Label::textColourId, skin.textSecondary);
        bandButtons[(size_t) i].setColour (juce::TextButton::buttonOnColourId, paletteColour (skin, i).withAlpha (0.32f));
        bandButtons[(size_t) i].setColour (juce::TextButton::textColourOnId, skin.textPrimary);
    }
}

void TrackEqComponent::resized()
{
    // Fixed-size parts are sliced off first; the title and the curve take what remains. At 640 by
    // 390 the title is 620 - 28 - 8 - 92 - 8 = 484 wide and the curve 334 - 18 - 6 - 44 - 8 = 258
    // high.
    auto bounds = getLocalBounds();
    auto header = inset (bounds.removeFromTop (40), 10, 7);
    flatButton.setBounds (header.removeFromRight (28));
    header.removeFromRight (8);
    activeToggle.setBounds (header.removeFromRight (92));
    header.removeFromRight (8);
    title.setBounds (header);

    auto body = inset (bounds, 10, 8);
    hint.setBounds (body.removeFromBottom (18));
    body.removeFromBottom (6);
    auto bandRow = body.removeFromBottom (44);
    body.removeFromBottom (8);
    curve.setBounds (body);

    const int column = bandRow.getWidth() / 4;
    for (int i = 0; i < 4; ++i)
    {
        auto cell = juce::Rectangle<int> (bandRow.getX() + i * column, bandRow.getY(), column, bandRow.getHeight());
        cell = cell.reduced (juce::jmin (3, column / 2), 0);
        bandButtons[(size_t) i].setBounds (cell.removeFromTop (20));
        cell.removeFromTop (2);
        bandLabels[(size_t) i].setBounds (cell);
    }
}

TrackEqWindow::TrackEqWindow (AudioEngine& engine, SkinManager& skins, int track, std::function<void()> closed,
                              std::function<void()> onEqChanged)
    : juce::DocumentWindow ("Track EQ", skins.getCurrentSkin().bgBase,
                            juce::DocumentWindow::closeButton | juce::DocumentWindow::minimiseButton, true),
      onClose (std::move (closed))
{
    auto owned = std::make_unique<TrackEqComponent> (engine, skins, track);
    owned->onChanged = std::move (onEqChanged);
    component = owned.get();
    setUsingNativeTitleBar (true);
    // Ownership passes to the window here; `component` is just a pointer to its content. The false
    // keeps the window from resizing to that content, as centreWithSize sets the size below.
    setContentOwned (owned.release(), false);
    setResizable (true, false);
    setResizeLimits (520, 320, 1200, 760);
    centreWithSize (640, 390);
    updateWindowTitle (engine, track);
    setVisible (true);
    toFront (true);
}

juce::String TrackEqWindow::windowTitleFor (int track, const juce::String& trackName)
{
    if (track < 0)
        return "Master Bus " + dash + " 4-Band EQ";
    return "Track " + juce::String (track + 1) + ": " + trackName + " " + dash + " 4-Band EQ";
}

void TrackEqWindow::updateWindowTitle (AudioEngine& engine, int track)
{
    // The name is read at the time of the call, so a renamed track shows in the title after
    // another call. It stays empty for the master bus or an index past the end.
    juce::String trackName;
    engine.readProject ([&] (const Project& p) {
        if (track >= 0 && track < (int) p.tracks.size())
            trackName = p.tracks[(size_t) track].name;
    });
    setName (windowTitleFor (track, trackName));
}

void TrackEqWindow::closeButtonPressed()
{
    // The window neither hides nor deletes itself here; that is left to the callback, and without
    // one the button does nothing.
    if (onClose)
        onClose();
}
} // namespace velmora::ui
