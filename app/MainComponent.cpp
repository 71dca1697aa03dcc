#include "app/MainComponent.h"

#include "app/Theme.h"
#include "document/DemoProject.h"
#include "document/RecentProjects.h"
#include "views/arrangement/ArrangementView.h"
#include "views/arrangement/BlockPalettePanel.h"
#include "views/arrangement/LiveView.h"
#include "views/export/MixdownDialogs.h"
#include "views/instruments/BrowserPanel.h"
#include "views/mixer/GlobalFxPanel.h"
#include "views/mixer/InspectorPanel.h"
#include "views/mixer/MixerView.h"
#include "views/tracker/TrackerView.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace velmora::ui
{
namespace
{
    // Entry i of the skin's track palette, or its primary accent when it has none.
    juce::Colour paletteColour (const Skin& skin, int i)
    {
        if (skin.trackPalette.empty())
            return skin.accentPrimary;
        return skin.trackPalette[(size_t) i % skin.trackPalette.size()];
    }
} // namespace

MainComponent::MainComponent() : MainComponent (AudioDevice::open, SkinManager::prefsFile())
{
}

MainComponent::MainComponent (AudioDevice device, const juce::File& skinPrefs)
    : skinManager (skinPrefs),
      lookAndFeel (skinManager),
      keyboardController (engine),
      dockWorkspace (skinManager),
      transportBar (engine, skinManager, dockWorkspace)
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    skinManager.addListener (this);
    setWantsKeyboardFocus (true);

    // Notes from the computer keyboard wherever the focus is: this window,
    // floating panels and plug-in editors.
    addKeyListener (&keyboardController);
    dockWorkspace.setFloatingKeyListener (&keyboardController);
    if (auto* host = engine.getPluginHost())
        host->setEditorKeyListener (&keyboardController);

    keyboardController.onInstrumentStepped = [this] {
        if (browserPanel != nullptr)
            browserPanel->refreshInstrumentRack();
        if (trackerView != nullptr)
        {
            trackerView->syncSelectedInstrument();
            trackerView->repaint();
        }
    };

    // The device's error text is not shown: the program runs without one.
    if (device == AudioDevice::open)
        engine.initialiseAudio();

    createPanels();
    wirePanels();

    // The update check, the MCP server, the sync settings and the OSC
    // controller start here, in this order.

    addAndMakeVisible (transportBar);
    addAndMakeVisible (dockWorkspace);
    setSize (kDefaultWidth, kDefaultHeight);
}

MainComponent::~MainComponent()
{
    EngineHooks::instance().patternAdded = nullptr;
    engine.onTakeRecorded = nullptr;
    engine.onLaunchpadFocus = nullptr;

    keyboardController.releaseAll();
    if (auto* host = engine.getPluginHost())
        host->setEditorKeyListener (nullptr);
    dockWorkspace.setFloatingKeyListener (nullptr);
    removeKeyListener (&keyboardController);

    skinManager.removeListener (this);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void MainComponent::createPanels()
{
    auto browser = std::make_unique<BrowserPanel> (engine, skinManager);
    auto arrangement = std::make_unique<ArrangementView> (engine, skinManager);
    auto live = std::make_unique<LiveView> (engine, skinManager);
    auto tracker = std::make_unique<TrackerView> (engine, skinManager);
    auto mixer = std::make_unique<MixerView> (engine, skinManager);
    auto palette = std::make_unique<BlockPalettePanel> (engine, skinManager);
    auto inspector = std::make_unique<InspectorPanel> (engine, skinManager);
    auto globalFx = std::make_unique<GlobalFxPanel> (engine, skinManager);

    browserPanel = browser.get();
    arrangementView = arrangement.get();
    liveView = live.get();
    trackerView = tracker.get();
    mixerView = mixer.get();
    palettePanel = palette.get();
    inspectorPanel = inspector.get();
    globalFxPanel = globalFx.get();

    globalFxPanel->onScanPlugins = [this] {
        dockWorkspace.showPanel ("browser");
        if (browserPanel != nullptr)
            browserPanel->triggerVstScan();
    };

    const auto& skin = skinManager.getCurrentSkin();
    dockWorkspace.addPanel ("browser", "Instruments & Browser", skin.accentSuccess, DockZone::Left, std::move (browser));
    dockWorkspace.addPanel ("arrangement", "Arrangement", skin.accentPrimary, DockZone::TopCenter, std::move (arrangement));
    dockWorkspace.addPanel ("live", "Live Grid", skin.accentSuccess, DockZone::TopCenter, std::move (live));
    dockWorkspace.addPanel ("tracker", "Tracker Clip Editor", skin.accentSecondary, DockZone::BottomCenter,
                            std::move (tracker));
    dockWorkspace.addPanel ("mixer", "Mixer & EQ Routing", paletteColour (skin, 1), DockZone::BottomCenter,
                            std::move (mixer));
    dockWorkspace.addPanel ("palette", "Pattern Palette", skin.accentSecondary, DockZone::Right, std::move (palette));
    dockWorkspace.addPanel ("inspector", "EQ & Track Inspector", paletteColour (skin, 4), DockZone::Right,
                            std::move (inspector));
    dockWorkspace.addPanel ("globalfx", "Global FX", skin.accentSecondary, DockZone::Right, std::move (globalFx));

    // Registered so that presets move it, but it takes no place until shown.
    dockWorkspace.setPanelHidden ("inspector", true);
}

void MainComponent::wirePanels()
{
    dockWorkspace.onZoneTabChanged = [this] (DockZone, const juce::String& id) {
        if (id == "live")
            engine.setPlayMode (1);
        else if (id == "arrangement")
            engine.setPlayMode (0);
    };

    dockWorkspace.showPanel ("arrangement");
    dockWorkspace.showPanel ("tracker");
    dockWorkspace.showPanel ("palette");

    dockWorkspace.onPanelFocused = [this] (const juce::String& id) {
        if (id == "live" || id == "arrangement")
            engine.launchpadFocus.store (AudioEngine::clipGridFocus);
        else if (id == "tracker")
            engine.launchpadFocus.store (AudioEngine::padsOrKeysFocus);
        engine.trackerFocused.store (id == "tracker");
    };
    engine.onLaunchpadFocus = [this] (AudioEngine::LaunchpadFocus focus) {
        juce::String id = "tracker";
        if (focus != AudioEngine::padsOrKeysFocus)
        {
            const auto top = dockWorkspace.visiblePanel (DockZone::TopCenter);
            id = top == "arrangement" || top == "live" ? top : juce::String ("live");
        }
        dockWorkspace.showPanel (id);
        dockWorkspace.setFocusedPanel (id);
    };
    dockWorkspace.setFocusedPanel ("tracker");

    engine.onTakeRecorded = [this] {
        arrangementView->repaint();
        mixerView->rebuildStrips();
    };

    mixerView->onTrackSelected = [this] (int track) {
        if (track >= 0)
        {
            engine.setSelectedTrack (track);
            arrangementView->setSelectedTrack (track);
            liveView->setSelectedTrack (track);
            browserPanel->previewTrack = track;
        }
        inspectorPanel->setTrack (track);
        grabKeyboardFocus(); // the computer keyboard plays notes again
    };
    mixerView->onVstScanRequested = [this] {
        dockWorkspace.showPanel ("browser");
        browserPanel->triggerVstScan();
    };
    browserPanel->onProjectChanged = [this] {
        palettePanel->refreshBlocks();
        arrangementView->repaint();
        liveView->repaint();
        mixerView->rebuildStrips();
        inspectorPanel->refreshFromProject();
        trackerView->syncSelectedInstrument();
        trackerView->repaint();
    };
    browserPanel->onInstrumentSelected = [this] (int) {
        trackerView->syncSelectedInstrument();
        trackerView->repaint();
    };
    inspectorPanel->onTrackRenamed = [this] {
        arrangementView->repaint();
        liveView->repaint();
        mixerView->rebuildStrips();
        trackerView->repaint();
    };
    inspectorPanel->onOpenEq = [this] (int track) { mixerView->openTrackEqWindow (track); };
    trackerView->onInstrumentPicked = [this] (int) { browserPanel->refreshInstrumentRack(); };
    trackerView->onTracksChanged = [this] {
        mixerView->rebuildStrips();
        arrangementView->repaint();
        liveView->repaint();
        inspectorPanel->refreshFromProject();
    };

    // Opening, saving, importing and the folders page come with the project
    // file commands and the settings pages.
    transportBar.onNewProject = [this] { newProject(); };
    transportBar.onExportMixdown = [this] { showMixdownDialog (engine, this); };
    transportBar.onAudioSettings = [this] { showAudioSettings(); };
}

void MainComponent::showAudioSettings()
{
    auto selector = std::make_unique<juce::AudioDeviceSelectorComponent> (engine.getDeviceManager(), 0, 2, 2, 2, true,
                                                                           true, true, false);
    selector->setSize (520, 440);
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (selector.release());
    options.dialogTitle = "Velmora - Low-Latency Audio & MIDI Hardware Settings";
    options.dialogBackgroundColour = skinManager.getCurrentSkin().bgSurface;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = true;
    options.launchAsync();
}

void MainComponent::postShowInit()
{
    newProject();
    if (RecentProjects::instance().getShowAtStartup())
        showStartupDialog();
}

void MainComponent::newProject()
{
    dockWorkspace.refreshLayout();
    engine.stopAndRewind();
    // Whatever the engine started with, the first song is the untitled one.
    engine.loadProject (createUntitledProject());
    refreshAfterProjectChange();
}

void MainComponent::showStartupDialog()
{
    // The start-up dialog comes with the project file commands.
}

void MainComponent::refreshAfterProjectChange()
{
    dockWorkspace.refreshLayout();
    const auto song = engine.copyProject();
    if (! song.clips.empty())
    {
        const auto& clip = song.clips.front();
        arrangementView->setSelectedClip (clip.id);
        arrangementView->setSelectedTrack (clip.trackIndex);
        liveView->setSelectedTrack (clip.trackIndex);
        trackerView->setEditedClip (clip.id, clip.trackIndex);
    }
    palettePanel->refreshBlocks();
    browserPanel->refreshInstrumentRack();
    mixerView->rebuildStrips();
    inspectorPanel->setTrack (0);

    arrangementView->repaint();
    liveView->repaint();
    trackerView->syncSelectedInstrument();
    trackerView->repaint();
}

void MainComponent::refreshAllViews()
{
    palettePanel->refreshBlocks();
    browserPanel->refreshInstrumentRack();
    mixerView->rebuildStrips();
    inspectorPanel->refreshFromProject();
    globalFxPanel->refresh();
    arrangementView->repaint();
    liveView->repaint();
    trackerView->syncSelectedInstrument();
    trackerView->repaint();
}

void MainComponent::focusTrackerPanel()
{
    dockWorkspace.showPanel ("tracker");
    dockWorkspace.setFocusedPanel ("tracker");
    trackerView->grabKeyboardFocus();
}

void MainComponent::skinChanged (const Skin& newSkin)
{
    transportBar.skinChanged (newSkin);
    sendLookAndFeelChange();
    repaint();
}

void MainComponent::paint (juce::Graphics& g)
{
    const auto& skin = skinManager.getCurrentSkin();
    if (skin.id.startsWith ("velmora"))
        drawSoftGradientBackground (g, getLocalBounds().toFloat());
    else
        g.fillAll (skin.bgDeep.isTransparent() ? skin.bgBase : skin.bgDeep);
}

void MainComponent::resized()
{
    auto area = getLocalBounds();
    transportBar.setBounds (area.removeFromTop (juce::jmin (kTransportHeight, area.getHeight())));
    dockWorkspace.setBounds (area);
}

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::spaceKey)
        return false;
    engine.togglePlay();
    return true;
}
} // namespace velmora::ui
