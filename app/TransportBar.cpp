/*
 * Draws the transport bar and turns its buttons, tempo controls and menu into calls on the engine,
 * the dock, the skins or the owner's callbacks. tick() reads the engine back into the widgets, so
 * a play state or tempo changed elsewhere shows up the same way as one changed here. It also tells
 * the pacer whether anything moved, which lets the polling rest while the bar is still. Values
 * read back go into the slider and labels without notifications, as they would otherwise return to
 * the engine as edits.
 */
#include "app/TransportBar.h"

#include "app/AboutPage.h"
#include "ui/BrandArt.h"
#include "app/DockWorkspace.h"
#include "app/MainWindow.h"
#include "ui/Theme.h"
#include "engine/AudioEngine.h"

namespace velmora::ui
{
namespace
{
    std::unique_ptr<juce::Drawable> drawableFromSvg (const char* text)
    {
        if (auto xml = juce::parseXML (juce::String (text)))
            return juce::Drawable::createFromSVG (*xml);
        return nullptr;
    }
} // namespace

// A block holds 8 beats and a beat 8 steps; blocks and beats count from 1, steps from 0. For
// 37.625, 37.625 / 8 = 4.7 gives block 5, 37 mod 8 = 5 gives beat 6, and 0.625 * 8 = 5 gives step
// 5: "PAT 05 : 6 : 05". Positions below zero show as "PAT 01 : 1 : 00".
juce::String transportPositionText (double beats)
{
    const double p = juce::jmax (0.0, beats);
    const auto whole = std::floor (p);
    const int block = (int) std::floor (p * 0.125) + 1;
    const int beat = (int) std::fmod (whole, 8.0) + 1;
    const int step = (int) std::floor ((p - whole) * 8.0);
    return "PAT " + juce::String (block).paddedLeft ('0', 2) + " : " + juce::String (beat) + " : "
           + juce::String (step).paddedLeft ('0', 2);
}

// Keeps digits and points only, so the readout's own "128.0 BPM" can be edited in place and still
// gives 128. Text without them, or a value outside 40 to 240 such as 250, gives nothing.
std::optional<double> typedTempo (const juce::String& text)
{
    const auto kept = text.retainCharacters ("0123456789.");
    if (kept.isEmpty())
        return std::nullopt;
    const double bpm = kept.getDoubleValue();
    if (bpm < 40.0 || bpm > 240.0)
        return std::nullopt;
    return bpm;
}

juce::String tempoReadoutText (double bpm)
{
    return juce::String (bpm, 1) + " BPM";
}

//==============================================================================
TransportBar::TransportIconButton::TransportIconButton (const juce::String& name, int icon, SkinManager& s)
    : juce::Button (name), iconId (icon), skins (&s)
{
}

// The icon number picks both the glyph and the lit state: 1 lights from `active`, which tick()
// copies from the engine, and 3 from the button's own toggle state. Lit colours replace the hover
// and pressed ones.
void TransportBar::TransportIconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& skin = skins->getCurrentSkin();
    const bool playLit = iconId == 1 && active;
    const bool loopLit = iconId == 3 && getToggleState();
    const auto box = getLocalBounds().toFloat().reduced (0.5f);

    juce::Colour fill = down ? skin.bgHover.brighter (0.08f) : highlighted ? skin.bgHover : skin.bgElevated;
    juce::Colour outline = highlighted ? skin.borderStrong : skin.borderSubtle;
    juce::Colour glyph = skin.textPrimary;
    if (playLit)
    {
        fill = skin.accentSuccess;
        outline = skin.accentSuccess.brighter (0.2f);
        glyph = skin.bgDeep;
    }
    else if (loopLit)
    {
        fill = skin.accentPrimary.withAlpha (0.24f);
        outline = skin.accentPrimary;
        glyph = skin.accentPrimary;
    }
    g.setColour (fill);
    g.fillRoundedRectangle (box, 5.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (box, 5.0f, 1.0f);

    g.setColour (glyph);
    const float cx = box.getCentreX();
    const float cy = box.getCentreY();
    const auto triangle = [&g] (float x1, float y1, float x2, float y2, float x3, float y3) {
        juce::Path p;
        p.addTriangle (x1, y1, x2, y2, x3, y3);
        g.fillPath (p);
    };
    switch (iconId)
    {
        case 0:
            for (float dy : { -4.5f, 0.0f, 4.5f })
                g.fillRoundedRectangle (cx - 6.5f, cy + dy - 0.95f, 13.0f, 1.9f, 1.0f);
            break;
        case 1:
            if (active)
            {
                g.fillRoundedRectangle (cx - 4.5f, cy - 5.75f, 3.2f, 11.5f, 1.0f);
                g.fillRoundedRectangle (cx + 1.3f, cy - 5.75f, 3.2f, 11.5f, 1.0f);
            }
            else
            {
                triangle (cx - 4.2f, cy - 6.0f, cx - 4.2f, cy + 6.0f, cx + 6.2f, cy);
            }
            break;
        case 2: g.fillRoundedRectangle (cx - 5.0f, cy - 5.0f, 10.0f, 10.0f, 1.8f); break;
        case 3:
        {
            // The second arc and arrowhead are the first turned half a circle about the centre:
            // the x and y offsets change sign, as in (-6.5, -0.5) and (6.5, 0.5).
            juce::Path arcs;
            arcs.startNewSubPath (cx - 6.5f, cy - 0.5f);
            arcs.lineTo (cx - 6.5f, cy - 4.25f + 2.0f);
            arcs.quadraticTo (cx - 6.5f, cy - 4.25f, cx - 4.5f, cy - 4.25f);
            arcs.lineTo (cx + 4.5f, cy - 4.25f);
            arcs.startNewSubPath (cx + 6.5f, cy + 0.5f);
            arcs.lineTo (cx + 6.5f, cy + 4.25f - 2.0f);
            arcs.quadraticTo (cx + 6.5f, cy + 4.25f, cx + 4.5f, cy + 4.25f);
            arcs.lineTo (cx - 4.5f, cy + 4.25f);
            g.strokePath (arcs, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            triangle (cx + 3.9f, cy - 6.75f, cx + 3.9f, cy - 1.75f, cx + 7.5f, cy - 4.25f);
            triangle (cx - 3.9f, cy + 1.75f, cx - 3.9f, cy + 6.75f, cx - 7.5f, cy + 4.25f);
            break;
        }
        case 4:
            g.fillRoundedRectangle (cx - 5.6f, cy - 5.0f, 2.2f, 10.0f, 0.8f);
            triangle (cx + 5.6f, cy - 5.0f, cx + 5.6f, cy + 5.0f, cx - 3.0f, cy);
            break;
        default: break;
    }
}

//==============================================================================
TransportBar::TransportBar (AudioEngine& e, SkinManager& s, DockWorkspace& d)
    : engine (e),
      skins (s),
      dock (d),
      menuButton ("Menu", 0, s),
      startButton ("Start", 4, s),
      playButton ("Play", 1, s),
      stopButton ("Stop", 2, s),
      loopButton ("Loop", 3, s),
      levelMeter (s)
{
    menuButton.setTooltip ("Menu: Project, Import, Audio & Settings, Layout, Skin");
    menuButton.onClick = [this] { showBurgerMenu(); };
    startButton.setTooltip ("Go to Start");
    startButton.onClick = [this] { startPressed(); };
    playButton.setTooltip (juce::String::fromUTF8 ("Play / Pause (Space) \xe2\x80\x94 plays the song from the arrange position"));
    playButton.onClick = [this] { playPressed(); };
    stopButton.setTooltip ("Stop (press again to rewind to start)");
    stopButton.onClick = [this] { stopPressed(); };
    loopButton.setTooltip ("Toggle Song Loop");
    loopButton.setClickingTogglesState (true);
    // Starts lit without a notification, so building the bar does not edit the project. On a click
    // JUCE flips the state before onClick, so loopToggled() reads the new value.
    loopButton.setToggleState (true, juce::dontSendNotification);
    loopButton.onClick = [this] { loopToggled(); };
    for (auto* b : { &menuButton, &startButton, &playButton, &stopButton, &loopButton })
        addAndMakeVisible (*b);

    bpmSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    bpmSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The same limits as in typedTempo(), so an accepted value fits the slider; the two have to
    // change together.
    bpmSlider.setRange (40.0, 240.0, 0.5);
    bpmSlider.setValue (engine.getPublishedTempo(), juce::dontSendNotification);
    bpmSlider.setTooltip ("Project Tempo (BPM)");
    bpmSlider.onValueChange = [this] {
        engine.setBpm (bpmSlider.getValue());
        bpmLabel.setText (tempoReadoutText (bpmSlider.getValue()), juce::dontSendNotification);
    };
    addAndMakeVisible (bpmSlider);

    bpmLabel.setEditable (false, true, false);
    bpmLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    bpmLabel.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    bpmLabel.setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    bpmLabel.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::bold));
    bpmLabel.setJustificationType (juce::Justification::centredLeft);
    bpmLabel.setTooltip ("Double-click to type an exact BPM");
    bpmLabel.setText (tempoReadoutText (engine.getPublishedTempo()), juce::dontSendNotification);
    bpmLabel.onTextChange = [this] { applyTypedTempo (bpmLabel.getText()); };
    addAndMakeVisible (bpmLabel);

    // Tempo sync is named by what it does, never by the protocol's maker.
    linkButton.setTooltip ("Tempo sync: share tempo and bar phase with other programs on the network (shows the number of peers)");
    linkButton.onClick = [this] {
        if (onSetLinkEnabled)
            onSetLinkEnabled (! engine.isLinkEnabled());
    };
    linkShown = sync::LinkSession::isAvailable();
    if (linkShown)
        addAndMakeVisible (linkButton);

    statusLabel.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 13.5f, juce::Font::bold));
    statusLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (statusLabel);
    cpuLabel.setFont (juce::Font (11.0f));
    cpuLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (cpuLabel);

    levelMeter.vertical = false;
    addAndMakeVisible (levelMeter);

    logo = drawableFromSvg (logoSvg);
    wordmark = drawableFromSvg (wordmarkSvg);

    // Called by hand for the first picture: one sets the opacity flag, the other fills the labels
    // before any timer tick. tick() uses linkShown and the widgets set up above, so it comes last.
    skinChanged (skins.getCurrentSkin());
    tick();
    // The pace runs the 30 Hz timer once the bar is on screen.
}

TransportBar::~TransportBar()
{
    // The timer stops first, so no tick reaches a bar that is being destroyed. The about window is
    // a window of its own, not a child, so it is deleted here if still open; the pointer is null
    // once it has gone.
    stopTimer();
    if (auto* about = aboutWindow.getComponent())
        delete about;
}

// Play mode 2 is the preview, which stopPressed() ends with stopPreview(). A preview is stopped
// and rewound here, while in other modes the position is set to 0 without a stop.
void TransportBar::startPressed()
{
    if (engine.getPlayMode() == 2)
        engine.stopAndRewind();
    else
        engine.setPositionBeats (0.0);
}

// Pauses when the song is playing. During a preview the press goes on to play() instead and so
// moves from preview to song. Starting needs a device, pausing does not.
void TransportBar::playPressed()
{
    if (engine.isPlaying() && engine.getPlayMode() != 2)
        engine.setPlaying (false);
    else if (! refusePlayWithoutDevice())
        engine.play();
}

void TransportBar::togglePlayRequested()
{
    if (! engine.isPlaying() && refusePlayWithoutDevice())
        return;
    engine.togglePlay();
}

void TransportBar::setMissingDeviceReason (const juce::String& reason)
{
    missingDeviceReason = reason;
    statusTick = 10; // shown at the next tick
}

// Refuses only when a reason was set and there is still no open device. The first refusal calls
// onPlayWithoutDevice; later ones refuse silently, so repeated presses do not repeat the message.
bool TransportBar::refusePlayWithoutDevice()
{
    // A device chosen later in the audio settings plays as usual.
    if (missingDeviceReason.isEmpty() || engine.getDeviceManager().getCurrentAudioDevice() != nullptr)
        return false;
    if (! toldAboutMissingDevice)
    {
        toldAboutMissingDevice = true;
        if (onPlayWithoutDevice)
            onPlayWithoutDevice (missingDeviceReason);
    }
    return true;
}

void TransportBar::stopPressed()
{
    if (! engine.isPlaying())
        engine.stopAndRewind();
    else if (engine.getPlayMode() == 2)
        engine.stopPreview();
    else
        engine.stop();
}

void TransportBar::loopToggled()
{
    const bool on = loopButton.getToggleState();
    engine.mutateProject ([on] (Project& p) { p.loopEnabled = on; });
}

void TransportBar::applyTypedTempo (const juce::String& text)
{
    if (const auto bpm = typedTempo (text))
    {
        engine.setBpm (*bpm);
        bpmSlider.setValue (*bpm, juce::dontSendNotification);
    }
    // Rewritten whether or not the text was accepted: rejected text gives way to the tempo in
    // force, and an accepted "128" gets its "128.0 BPM" form.
    bpmLabel.setText (tempoReadoutText (engine.getPublishedTempo()), juce::dontSendNotification);
}

// Built afresh at each call, so it follows the skins, dock and link as they are then. An unset
// running query counts as not running.
std::vector<MenuEntry> TransportBar::currentMenu() const
{
    MainMenuState state;
    for (const auto& skin : skins.getSkins())
        state.skinNames.add (skin.name);
    state.currentSkin = skins.getCurrentIndex();
    state.currentLayoutPreset = currentLayoutPreset;
    for (const auto& panel : dock.panelInfos())
        if (panel.id == kInspectorPanelId)
            state.inspectorShown = ! panel.hidden;
    state.linkAvailable = sync::LinkSession::isAvailable();
    state.linkEnabled = engine.isLinkEnabled();
    state.oscRunning = isOscRunning && isOscRunning();
    state.mcpRunning = isMcpRunning && isMcpRunning();
    return buildMainMenu (state);
}

void TransportBar::showBurgerMenu()
{
    // The call returns at once and the answer comes later, when the bar may be gone; the
    // SafePointer is null then and the result is dropped.
    toPopupMenu (currentMenu())
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton),
                        [safe = juce::Component::SafePointer<TransportBar> (this)] (int result) {
                            if (safe != nullptr)
                                safe->handleMenuResult (result);
                        });
}

// Commands that form number ranges are handled before the switch: imports, layout presets and
// skins. JUCE reports 0 for a menu closed without a choice, so 0 has to stay free of commands.
void TransportBar::handleMenuResult (int command)
{
    using namespace MenuCommand;
    const auto call = [] (const std::function<void()>& fn) {
        if (fn)
            fn();
    };
    // The state to switch to: the opposite of the running one, or on when no query is set.
    const auto toggled = [] (const std::function<bool()>& query) { return query ? ! query() : true; };

    if (command >= importAnyModule && command <= importClassic)
    {
        if (onImportModule)
            onImportModule (importWildcard (command));
        return;
    }
    // Four numbers from layoutPresetFirst on stand for presets 0 to 3. The preset is remembered
    // because currentMenu() passes it to the next menu.
    if (command >= layoutPresetFirst && command < layoutPresetFirst + 4)
    {
        currentLayoutPreset = command - layoutPresetFirst;
        dock.applyLayoutPreset (currentLayoutPreset);
        return;
    }
    if (command >= skinFirst && command <= skinLast)
    {
        const int index = command - skinFirst;
        // The command range can be wider than the list of skins, so a number past its end is
        // ignored.
        if (index < (int) skins.getSkins().size())
            skins.setCurrentSkin (index);
        return;
    }

    switch (command)
    {
        case newProject: call (onNewProject); break;
        case openProject: call (onOpenProject); break;
        case saveProject: call (onSaveProject); break;
        case exportMixdown: call (onExportMixdown); break;
        case audioSettings: call (onAudioSettings); break;
        case folderSettings: call (onFolderSettings); break;
        case dockAllPanels: dock.dockAllPanels(); break;
        case toggleInspector: toggleInspectorPanel(); break;
        case loadCustomSkin: call (onLoadCustomSkin); break;
        case enableLink:
            if (onSetLinkEnabled)
                onSetLinkEnabled (! engine.isLinkEnabled());
            break;
        case linkStartStopSync:
            if (onSetLinkStartStopSync)
                onSetLinkStartStopSync (! engine.isLinkEnabled());
            break;
        case enableOsc:
            if (onSetOscEnabled)
                onSetOscEnabled (toggled (isOscRunning));
            break;
        case oscSettings: call (onOscSettings); break;
        case enableMcp:
            if (onSetMcpEnabled)
                onSetMcpEnabled (toggled (isMcpRunning));
            break;
        case copyMcpCommand: call (onCopyMcpCommand); break;
        case midiControllers: call (onMidiControllers); break;
        case updates: call (onUpdates); break;
        case about: showAboutWindow(); break;
        default: break;
    }
}

void TransportBar::toggleInspectorPanel()
{
    for (const auto& panel : dock.panelInfos())
    {
        if (panel.id != kInspectorPanelId)
            continue;
        dock.setPanelHidden (panel.id, ! panel.hidden);
        // Shown, it comes up as the visible tab of its zone, or its window in front.
        if (panel.hidden)
            dock.showPanel (panel.id);
        return;
    }
}

void TransportBar::showAboutWindow()
{
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (createAboutComponent (kProgramVersion).release());
    options.dialogTitle = "About Velmora";
    options.dialogBackgroundColour = juce::Colour (0xff17191d);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = true;
    aboutWindow = options.launchAsync();
}

// Polls the engine and updates the widgets. `moved` gathers whether the play state, position text
// or meter changed; playing counts as movement even while the text stays the same, but a tempo or
// link change does not.
void TransportBar::tick()
{
    const auto& skin = skins.getCurrentSkin();
    const bool playing = engine.isPlaying();
    auto moved = playing;
    if (playing != playButton.active)
    {
        playButton.active = playing;
        playButton.repaint();
        moved = true;
    }

    const auto status = transportPositionText (engine.songPositionBeats());
    // Set outside the text check below, as the play state or the skin can change while the
    // position text stays the same.
    statusLabel.setColour (juce::Label::textColourId, skin.readable (playing ? skin.accentSuccess : skin.accentPrimary));
    if (status != lastStatusText)
    {
        lastStatusText = status;
        statusLabel.setText (status, juce::dontSendNotification);
        moved = true;
    }

    bpmLabel.setColour (juce::Label::textColourId, skin.textPrimary);
    const double tempo = engine.getPublishedTempo();
    // The slider is left alone while the mouse holds it, or a tempo published earlier could pull
    // it back in mid-drag. Differences up to 0.1 are ignored, and a label being typed in is not
    // overwritten.
    if (! bpmSlider.isMouseButtonDown() && std::abs (bpmSlider.getValue() - tempo) > 0.1)
    {
        bpmSlider.setValue (tempo, juce::dontSendNotification);
        if (! bpmLabel.isBeingEdited())
            bpmLabel.setText (tempoReadoutText (tempo), juce::dontSendNotification);
    }

    if (linkShown)
    {
        const bool linked = engine.isLinkEnabled();
        const int peers = engine.linkPeerCount();
        const auto text = linked && peers > 0 ? "LINK " + juce::String (peers) : juce::String ("LINK");
        if (text != lastLinkText)
        {
            lastLinkText = text;
            linkButton.setButtonText (text);
        }
        linkButton.setToggleState (linked, juce::dontSendNotification);
        linkButton.setColour (juce::TextButton::buttonColourId, skin.bgElevated);
        linkButton.setColour (juce::TextButton::textColourOffId, skin.textSecondary);
        linkButton.setColour (juce::TextButton::textColourOnId, skin.bgDeep);
        linkButton.setColour (juce::TextButton::buttonOnColourId, skin.accentSuccess.withAlpha (0.85f));
    }

    // Every tick, so that a new skin's colour does not wait for the next text.
    cpuLabel.setColour (juce::Label::textColourId, skin.textSecondary);
    // Every tenth tick of the 30 Hz pace, however fast the timer runs now.
    statusTick += pace.isResting() ? PollingPace::kRestIntervalMs * 30 / 1000 : 1;
    // Ten ticks at 30 Hz are a third of a second. At rest one tick adds as many as its longer
    // interval covers: an interval of 200 ms would add 200 * 30 / 1000 = 6.
    if (statusTick >= 10)
    {
        statusTick = 0;
        const bool noDevice = missingDeviceReason.isNotEmpty() && engine.getDeviceManager().getCurrentAudioDevice() == nullptr;
        cpuLabel.setText (noDevice ? missingDeviceReason
                                   : engine.deviceStatusText() + "  |  CPU " + juce::String (engine.getCpuLoad() * 100.0, 1) + "%",
                          juce::dontSendNotification);
        cpuLabel.setTooltip (noDevice ? missingDeviceReason : juce::String());
    }

    const auto master = engine.masterLevels();
    // updateMeter() stands to the left of || so that it runs at each tick; to the right of a true
    // `moved` it would be skipped, and the meter would freeze during playback.
    moved = updateMeter ({ master.peakL.load(), master.peakR.load(), master.rmsL.load(), master.rmsR.load(),
                           master.clipPeak.load() })
            || moved;
    pace.ticked (moved);
}

// Compares the four levels with those last drawn, so a slow drift adds up and shows once it passes
// 0.002: from 0.500, a reading of 0.501 is skipped and 0.503 is drawn. The clip peak is stored
// along with them but starts no redraw by itself. True means the meter was repainted.
bool TransportBar::updateMeter (const std::array<float, 5>& now)
{
    bool changed = false;
    for (size_t i = 0; i < 4; ++i)
        changed = changed || std::abs (now[i] - levelMeter.levels[i]) > 0.002f;
    if (changed)
    {
        levelMeter.levels = now;
        // A peak above 0.99 restarts the hold at 45 ticks, about 1.5 seconds at 30 Hz; redraws
        // with lower peaks count it down.
        if (now[0] > 0.99f || now[1] > 0.99f)
            levelMeter.clipHoldTicks = 45;
        else if (levelMeter.clipHoldTicks > 0)
            --levelMeter.clipHoldTicks;
        levelMeter.repaint();
        return true;
    }
    if (levelMeter.clipHoldTicks > 0)
    {
        --levelMeter.clipHoldTicks;
        levelMeter.repaint();
        return true;
    }
    return false;
}

void TransportBar::resized()
{
    auto area = getLocalBounds().reduced (8, 7);
    // Cuts a slot and its gap from the left. Both are limited to what remains, so in a narrow bar
    // the later widgets shrink to zero width instead of overlapping.
    const auto take = [&area] (int width, int gapAfter) {
        auto r = area.removeFromLeft (juce::jmin (width, area.getWidth()));
        area.removeFromLeft (juce::jmin (gapAfter, area.getWidth()));
        return r;
    };
    // The 148 pixel gap leaves room for the logo and wordmark that paint() draws: the button ends
    // at 40, the wordmark's box at 181, and the start button begins at 8 + 32 + 148 = 188.
    menuButton.setBounds (take (32, 148));
    startButton.setBounds (take (34, 4));
    playButton.setBounds (take (36, 4));
    stopButton.setBounds (take (34, 4));
    loopButton.setBounds (take (34, 14));
    bpmSlider.setBounds (take (112, 6));
    bpmLabel.setBounds (take (76, linkShown ? 4 : 10));
    if (linkShown)
        linkButton.setBounds (take (56, 10).reduced (0, 3));
    statusLabel.setBounds (take (138, 10));
    levelMeter.setBounds (take (94, 12).reduced (0, 4));
    cpuLabel.setBounds (area);
}

void TransportBar::skinChanged (const Skin& skin)
{
    // An opaque component promises JUCE that paint() covers it fully. The choice of background
    // colour here mirrors the one in paint(), so a change to one has to be made in both.
    setOpaque (skin.id == "velmora" || (skin.bgSurface.isTransparent() ? skin.bgBase : skin.bgSurface).isOpaque());
    repaint();
}

void TransportBar::paint (juce::Graphics& g)
{
    const auto& skin = skins.getCurrentSkin();
    if (skin.id == "velmora")
        g.drawImage (softGradientBackground(), getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    else
        g.fillAll (skin.bgSurface.isTransparent() ? skin.bgBase : skin.bgSurface);

    const float h = (float) getHeight();
    if (logo != nullptr)
        logo->drawWithin (g, { 46.0f, (h - 30.0f) / 2.0f, 30.0f, 30.0f }, juce::RectanglePlacement::centred, 1.0f);

    if (wordmark != nullptr)
    {
        if (skin.textPrimary != wordmarkColour)
        {
            // replaceColour() has to be given the colour now in the drawing, so the last one is
            // remembered; before the first change that is white.
            wordmark->replaceColour (wordmarkColour.isTransparent() ? juce::Colours::white : wordmarkColour, skin.textPrimary);
            wordmarkColour = skin.textPrimary;
        }
        // Wordmark 14.5, gap 2 and caption 8 make 24.5, so they are centred as one block: in a bar
        // 50 high it starts at 12.75.
        const juce::Rectangle<float> box (81.0f, (h - 24.5f) / 2.0f, 100.0f, 14.5f);
        const auto placement = juce::RectanglePlacement (juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid);
        wordmark->drawWithin (g, box, placement, 1.0f);

        const auto natural = wordmark->getDrawableBounds();
        const auto drawn = placement.appliedTo (natural, box);
        g.setColour (juce::Colour (0xfff02e54));
        auto caption = juce::Font (7.5f, juce::Font::bold);
        caption.setExtraKerningFactor (0.45f);
        g.setFont (caption);
        g.drawText ("STUDIO", juce::Rectangle<float> (drawn.getX(), drawn.getBottom() + 2.0f, drawn.getWidth(), 8.0f),
                    juce::Justification::centredRight, false);
    }

    // The label is a child and paints after the bar, so this box ends up behind its text.
    const auto status = statusLabel.getBounds().toFloat();
    g.setColour (skin.bgDeep);
    g.fillRoundedRectangle (status, 4.0f);
    g.setColour (skin.borderSubtle);
    g.drawRoundedRectangle (status, 4.0f, 1.0f);

    g.fillRect (0, getHeight() - 1, getWidth(), 1);
}
} // namespace velmora::ui
