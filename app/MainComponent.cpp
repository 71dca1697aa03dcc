/*
 * Builds the main window's content around one engine and keeps its panels, dialogs and remote
 * control in step. Panels do not know each other: each reports selections and edits through
 * callbacks, and the wiring here passes them on to the others. Commands that open, import or start
 * a song first ask about unsaved changes, then load a project into the engine and refresh the
 * views from it. Dialogs have two paths, shown on screen or recorded and held in members for a
 * caller to answer. The constructor creates the panels before wiring them, and the destructor
 * unhooks callbacks before the members go.
 */
#include "app/MainComponent.h"

#include "app/settings/AudioSettingsContent.h"
#include "app/settings/FolderSettingsPanel.h"
#include "app/ImportModeDialog.h"
#include "app/settings/MidiControllersPage.h"
#include "app/SongRecovery.h"
#include "app/StartupDialog.h"
#include "ui/Theme.h"
#include "app/updates/UpdateCheck.h"
#include "app/updates/UpdatesDialog.h"
#include "control/McpServer.h"
#include "document/DemoProject.h"
#include "document/FolderSettings.h"
#include "document/ProjectSerializer.h"
#include "document/RecentProjects.h"
#include "import/module/ModuleImport.h"
#include "views/arrangement/ArrangementView.h"
#include "views/arrangement/BlockPalettePanel.h"
#include "views/arrangement/LiveView.h"
#include "views/export/MixdownDialogs.h"
#include "views/instruments/BrowserPanel.h"
#include "views/mixer/GlobalFxPanel.h"
#include "views/mixer/InspectorPanel.h"
#include "views/mixer/MixerView.h"
#include "views/sampler/SampleEditorComponent.h"
#include "views/tracker/TrackerView.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <utility>

namespace velmora::ui
{
namespace
{
    // Without a screen nothing can be put on it: dialogs are kept instead.
    bool haveScreen()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }

    // Entry i of the skin's track palette, or its primary accent when it has none.
    juce::Colour paletteColour (const Skin& skin, int i)
    {
        // Tested first because the modulo below would divide by zero on an empty palette. With
        // three colours, entry 4 wraps round to index 1.
        if (skin.trackPalette.empty())
            return skin.accentPrimary;
        return skin.trackPalette[(size_t) i % skin.trackPalette.size()];
    }
} // namespace

// The form for the running program: it opens an audio device and uses the user's own preference
// files. The other constructor takes all three as arguments, so that it can run without touching
// them.
MainComponent::MainComponent() : MainComponent (AudioDevice::open, SkinManager::prefsFile(), syncSettingsFile())
{
}

// The order of the steps matters. The engine's audio is started before the panels are built on the
// engine, createPanels() fills the view pointers that wirePanels() dereferences without checks,
// and setSize() comes last so that the resized() it triggers lays out children that have already
// been added.
MainComponent::MainComponent (AudioDevice device, const juce::File& skinPrefs, const juce::File& syncPrefs)
    : skinManager (skinPrefs),
      lookAndFeel (skinManager),
      keyboardController (engine),
      dockWorkspace (skinManager),
      transportBar (engine, skinManager, dockWorkspace),
      syncFile (syncPrefs)
{
    // A global pointer to a member of this object, which is why the destructor sets it back to
    // null before the member is destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    skinManager.addListener (this);
    setWantsKeyboardFocus (true);

    // Notes from the computer keyboard wherever the focus is: this window,
    // floating panels and plug-in editors.
    addKeyListener (&keyboardController);
    // Floating panels and plug-in editors are top-level windows of their own, so their key presses
    // do not travel up to this component. The same controller is therefore registered in three
    // places, and the destructor has to undo all three.
    dockWorkspace.setFloatingKeyListener (&keyboardController);
    if (auto* host = engine.getPluginHost())
        host->setEditorKeyListener (&keyboardController);

    // Assigned before createPanels() has run, hence the null checks on the panels.
    keyboardController.onInstrumentStepped = [this] {
        if (browserPanel != nullptr)
            browserPanel->refreshInstrumentRack();
        if (trackerView != nullptr)
        {
            trackerView->syncSelectedInstrument();
            trackerView->repaint();
        }
    };

    // Without a device the program runs on, and the transport bar says why.
    if (device == AudioDevice::open)
        engine.initialiseAudio();
    // With AudioDevice::none a missing device is intended and goes unreported. Otherwise the test
    // is whether a current device exists, whatever the reason it could not be opened.
    if (device != AudioDevice::none && engine.getDeviceManager().getCurrentAudioDevice() == nullptr)
        transportBar.setMissingDeviceReason (describeMissingAudioDevice (engine.getDeviceManager()));
    transportBar.onPlayWithoutDevice = [this] (const juce::String& reason) {
        showAlert (juce::MessageBoxIconType::WarningIcon, "No Audio Device",
                   reason + "\n\nChoose a device in Audio & MIDI Settings to hear the song.");
    };
    keyboardController.onTogglePlay = [this] { transportBar.togglePlayRequested(); };

    createPanels();
    wirePanels();
    // The tracker takes Space before the window does; it asks the same way.
    trackerView->onTogglePlay = [this] { transportBar.togglePlayRequested(); };

    // The update check, the program's own only (tests and tools open no
    // device and never reach a server).
    if (device == AudioDevice::open)
    {
        checkForUpdatesInBackground ([this] (const juce::Array<juce::File>& bundles) { instrumentsInstalled (bundles); });
        scanPluginsOnFirstStart();
    }

    // Created here and started or stopped through setMcpEnabled(). A client's edit may concern any
    // part of the song, so its change callback refreshes all the views instead of working out
    // which are affected.
    mcpServer = std::make_unique<mcp::McpServer> (engine);
    mcpServer->onChange = [this] { refreshAllViews(); };
    startSync();

    addAndMakeVisible (transportBar);
    addAndMakeVisible (dockWorkspace);
    setSize (kDefaultWidth, kDefaultHeight);
}

// Goes from the outside in: first the windows and dialogs that work on the engine or on this
// object, then the servers that can call in from outside, then the callbacks stored in the engine,
// and last the key and skin listeners. A new callback that captures `this` and is stored in
// something living longer needs a matching reset here.
MainComponent::~MainComponent()
{
    tooltips.unwatch (*this);
    for (const auto& info : dockWorkspace.panelInfos())
        if (auto* panel = dockWorkspace.findPanel (info.id))
            tooltips.unwatch (*panel);
    // On screen the dialog belongs to its window, so deleting the window takes the dialog with it.
    // A dialog held off screen has no such parent; it is skipped here and freed by the reset of
    // its own pointer further down.
    if (startupDialog != nullptr)
        if (auto* window = startupDialog->findParentComponentOfClass<juce::DialogWindow>())
            delete window;
    // Gives null once the dialog has closed by itself, and deleting null does nothing.
    delete oscDialog.getComponent();
    offScreenOscDialog.reset();
    offScreenFolderPage.reset();
    offScreenStartup.reset();
    offScreenImportMode.reset();
    sampleEditorWindow.reset();
    closeMidiControllersWindow(); // its page works on the engine
    engine.getMidiMapper().onRecordToggle = nullptr;
    if (mcpServer != nullptr)
    {
        // Cleared before stop(), so that a request still being finished while the server winds
        // down cannot call back into this component. The OSC controller below is taken down in the
        // same order.
        mcpServer->onChange = nullptr;
        mcpServer->stop();
        mcpServer.reset();
    }
    if (oscController != nullptr)
    {
        oscController->onProjectChanged = nullptr;
        oscController->stop();
        oscController.reset();
    }

    // The hooks are a single shared instance that outlives this component; a callback left in it
    // would keep a dangling `this`.
    EngineHooks::instance().patternAdded = nullptr;
    engine.onTakeRecorded = nullptr;
    engine.onTakeLost = nullptr;
    engine.onLaunchpadFocus = nullptr;

    // Comes before the listeners are detached, because afterwards no key release reaches the
    // controller any more.
    keyboardController.releaseAll();
    if (auto* host = engine.getPluginHost())
        host->setEditorKeyListener (nullptr);
    dockWorkspace.setFloatingKeyListener (nullptr);
    removeKeyListener (&keyboardController);

    skinManager.removeListener (this);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// Each view is made as an owned object, its plain pointer is noted, and ownership then moves into
// the dock workspace. The noted pointers stay valid as long as the workspace keeps its panels,
// also while a panel floats in a window of its own.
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

    // Has to happen before the addPanel() calls: once moved from, the local owners are null.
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
    // The first argument is the id by which the rest of this code finds the panel, in showPanel(),
    // setFocusedPanel() and the comparisons in wirePanels(). The title may be reworded freely; an
    // id has to be changed in all those places together.
    dockWorkspace.addPanel ("browser", "Instruments & Browser", skin.accentSuccess, DockZone::Left, std::move (browser));
    dockWorkspace.addPanel ("arrangement", "Arrangement", skin.accentPrimary, DockZone::TopCenter, std::move (arrangement));
    dockWorkspace.addPanel ("live", "Live Grid", skin.accentSuccess, DockZone::TopCenter, std::move (live));
    dockWorkspace.addPanel ("tracker", "Tracker Clip Editor", skin.accentSecondary, DockZone::BottomCenter,
                            std::move (tracker));
    dockWorkspace.addPanel ("mixer", "Mixer & EQ Routing", paletteColour (skin, 1), DockZone::BottomCenter,
                            std::move (mixer));
    // The mixer's strips lose their lower controls in a shorter zone.
    dockWorkspace.setPanelMinimumHeight ("mixer", MixerView::minimumHeight());
    dockWorkspace.addPanel ("palette", "Pattern Palette", skin.accentSecondary, DockZone::Right, std::move (palette));
    dockWorkspace.addPanel ("inspector", "EQ & Track Inspector", paletteColour (skin, 4), DockZone::Right,
                            std::move (inspector));
    dockWorkspace.addPanel ("globalfx", "Global FX", skin.accentSecondary, DockZone::Right, std::move (globalFx));

    // Registered so that presets move it, but it takes no place until shown.
    dockWorkspace.setPanelHidden ("inspector", true);
    // The tooltip window comes back when the pointer enters the window or a
    // panel, docked or floating.
    tooltips.watch (*this);
    // Panels are watched one by one because a floating one is no longer a child of this component.
    // A docked panel reports twice as a result, which does no harm: the tooltip window is created
    // when there is none and otherwise left as it is.
    for (const auto& info : dockWorkspace.panelInfos())
        if (auto* panel = dockWorkspace.findPanel (info.id))
            tooltips.watch (*panel);
}

// The workspace callbacks are set ahead of the showPanel() and setFocusedPanel() calls that choose
// the starting tabs, so whatever those calls report already reaches the engine. The panels must
// exist by now.
void MainComponent::wirePanels()
{
    // Which of the two song views is in front decides what Play plays: the live grid sets mode 1,
    // the arrangement mode 0. Tabs with another id, such as the mixer, leave the mode as it was.
    dockWorkspace.onZoneTabChanged = [this] (DockZone, const juce::String& id) {
        if (id == "live")
            engine.setPlayMode (1);
        else if (id == "arrangement")
            engine.setPlayMode (0);
    };

    // Picks the front tab in each zone that was given several panels, so the start does not depend
    // on the order in which they were added.
    dockWorkspace.showPanel ("arrangement");
    dockWorkspace.showPanel ("tracker");
    dockWorkspace.showPanel ("palette");

    dockWorkspace.onPanelFocused = [this] (const juce::String& id) {
        if (id == "live" || id == "arrangement")
            engine.launchpadFocus.store (AudioEngine::clipGridFocus);
        else if (id == "tracker")
            engine.launchpadFocus.store (AudioEngine::padsOrKeysFocus);
        // Written for each focus change, so that moving to the mixer, say, clears it. The
        // Launchpad focus above behaves differently: a panel that is neither a clip view nor the
        // tracker leaves it at its last value.
        engine.trackerFocused.store (id == "tracker");
    };
    // The opposite direction, from the engine to the panels. For the clip grid, a song view
    // already in front stays: with "arrangement" visible at the top nothing switches. If that zone
    // shows something else or is empty, the live grid is brought up.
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
    engine.onTakeLost = [this] (const juce::String& message) {
        showAlert (juce::MessageBoxIconType::WarningIcon, "Recording", message);
    };
    trackerView->onWarning = [this] (const juce::String& title, const juce::String& text) {
        showAlert (juce::MessageBoxIconType::WarningIcon, title, text);
    };

    wireArrangement();
    wirePalette();
    engine.getMidiMapper().onRecordToggle = [this] { trackerView->toggleMidiRecord(); };

    // A negative track reaches the inspector alone; the engine and the other views keep the last
    // real track, since they would otherwise be handed an index that names none.
    mixerView->onTrackSelected = [this] (int track) {
        if (track >= 0)
        {
            engine.setSelectedTrack (track);
            arrangementView->setSelectedTrack (track);
            liveView->setSelectedTrack (track);
            browserPanel->selectedTrack = browserPanel->previewTrack = track;
        }
        inspectorPanel->setTrack (track);
        grabKeyboardFocus(); // the computer keyboard plays notes again
    };
    mixerView->onVstScanRequested = [this] {
        dockWorkspace.showPanel ("browser");
        browserPanel->triggerVstScan();
    };
    // This and the change handlers that follow refresh the other views and leave out the one that
    // reported, which is left to redraw itself. A new view that shows song data has to be added to
    // each handler whose change it displays.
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
        palettePanel->refreshBlocks();
        mixerView->rebuildStrips();
        arrangementView->repaint();
        liveView->repaint();
        inspectorPanel->refreshFromProject();
    };

    transportBar.onNewProject = [this] { newProject(); };
    transportBar.onOpenProject = [this] { openProjectDialog(); };
    transportBar.onSaveProject = [this] { saveProjectDialog(); };
    transportBar.onExportMixdown = [this] { showMixdownDialog (engine, this); };
    transportBar.onImportModule = [this] (const juce::String& wildcard) { importTrackerModuleDialog (wildcard); };
    transportBar.onAudioSettings = [this] { showAudioSettings(); };
    transportBar.onUpdates = [this] {
        showUpdatesDialog ([this] (const juce::Array<juce::File>& bundles) { instrumentsInstalled (bundles); });
    };
    transportBar.onFolderSettings = [this] { showFolderSettings(); };
    transportBar.onLoadCustomSkin = [this] { loadCustomSkinDialog(); };
    // Unlike the other dialogs, this one leaves nothing behind for a caller to inspect when
    // dialogs stay off screen.
    transportBar.onMidiControllers = [this] {
        if (! dialogsStayOffScreen())
            showMidiControllersWindow (engine);
    };
    transportBar.isMcpRunning = [this] { return isMcpRunning(); };
    transportBar.onSetMcpEnabled = [this] (bool on) { setMcpEnabled (on); };
    transportBar.onCopyMcpCommand = [this] { copyMcpCommand(); };
}

namespace
{
    // The fan-out of a selected track to the views; `skip` is the one that
    // reported it and already has it (0 for none).
    enum class Skip
    {
        none,
        live,
        arrangement
    };
} // namespace

void MainComponent::wireArrangement()
{
    // Captured by value in the callbacks below, because they outlive this function and its local
    // lambda.
    const auto fanOut = [this] (int track, Skip skip) {
        trackerView->selectedTrack = track;
        trackerView->cachedPlayRow = -1;
        if (skip != Skip::live)
            liveView->setSelectedTrack (track);
        if (skip != Skip::arrangement)
            arrangementView->setSelectedTrack (track);
        mixerView->setSelectedTrack (track);
        browserPanel->selectedTrack = browserPanel->previewTrack = track;
        inspectorPanel->setTrack (track);
    };

    // Clips, grid cells and palette rows all decide what the tracker edits, so one kind of
    // selection gives way to another. Choosing a clip clears the palette rows here, and choosing
    // palette rows clears the clip selection in wirePalette(). The tracker receives the clip
    // before the track is passed round.
    arrangementView->onClipSelected = [this, fanOut] (int clipId, int track) {
        palettePanel->deselectAllRows();
        trackerView->setEditedClip (clipId, track);
        fanOut (track, Skip::arrangement);
    };
    // Several clips may lie on different tracks, so no single track is passed on and the views
    // keep the one they had.
    arrangementView->onClipsSelected = [this] (const std::vector<int>& clipIds) {
        palettePanel->deselectAllRows();
        trackerView->setEditedClips (clipIds);
    };
    arrangementView->onEditClipInTracker = [this, fanOut] (int clipId, int track) {
        trackerView->setEditedClip (clipId, track);
        fanOut (track, Skip::arrangement);
        focusTrackerPanel();
    };
    // The track is selected in any case; a negative id means there is no audio clip to open in the
    // editor.
    arrangementView->onOpenAudioClipEditor = [this, fanOut] (int audioClipId, int track) {
        fanOut (track, Skip::arrangement);
        if (audioClipId >= 0)
            openSampleEditorForAudioClip (audioClipId);
    };
    arrangementView->onTrackSelected = [fanOut] (int track) { fanOut (track, Skip::arrangement); };
    // A new track comes with a pattern of its own, which the palette lists.
    arrangementView->onTracksChanged = [this] {
        palettePanel->refreshBlocks();
        browserPanel->refreshInstrumentRack();
        mixerView->rebuildStrips();
        inspectorPanel->refreshFromProject();
        liveView->repaint();
        trackerView->syncSelectedInstrument();
        trackerView->repaint();
    };
    arrangementView->onPatternsChanged = [this] { palettePanel->refreshBlocks(); };
    // Binds the live grid's own exclusion here, so that wireLiveGrid() receives a plain function
    // of the track.
    wireLiveGrid ([fanOut] (int track) { fanOut (track, Skip::live); });
}

// The argument is a temporary at the call, so the callbacks must capture it by value although it
// arrives by reference.
void MainComponent::wireLiveGrid (const std::function<void (int)>& fanOut)
{
    // A cell names a pattern, which the palette lists too, so its row is selected rather than
    // cleared as it is for a clip.
    liveView->onCellSelected = [this, fanOut] (int patternId, int track) {
        trackerView->setEditedPattern (patternId, track);
        palettePanel->selectPattern (patternId);
        fanOut (track);
    };
    liveView->onSelectionChanged = [this] (const std::vector<int>& patternIds, const std::vector<int>& tracks) {
        arrangementView->clearClipSelection();
        trackerView->setEditedPatterns (patternIds, tracks);
    };
    liveView->onOpenPatternInTracker = [this] (int patternId, int track) {
        trackerView->setEditedPattern (patternId, track);
        palettePanel->selectPattern (patternId);
        focusTrackerPanel();
    };
    liveView->onTrackSelected = fanOut;
    liveView->onTracksChanged = [this] {
        palettePanel->refreshBlocks();
        browserPanel->refreshInstrumentRack();
        mixerView->rebuildStrips();
        inspectorPanel->refreshFromProject();
        arrangementView->repaint();
        trackerView->syncSelectedInstrument();
        trackerView->repaint();
    };
    liveView->onPatternsChanged = [this] {
        palettePanel->refreshBlocks();
        arrangementView->repaint();
    };
}

void MainComponent::wirePalette()
{
    palettePanel->onOpenInTracker = [this] (int) { focusTrackerPanel(); };
    // A palette row belongs to no track. The tracker needs one to edit on, so it gets the track
    // selected in the arrangement; for several rows the list of tracks is left empty.
    palettePanel->onPatternSelected = [this] (int patternId) {
        arrangementView->clearClipSelection();
        trackerView->setEditedPattern (patternId, arrangementView->getSelectedTrack());
    };
    palettePanel->onPatternsSelected = [this] (const std::vector<int>& patternIds) {
        arrangementView->clearClipSelection();
        trackerView->setEditedPatterns (patternIds, {});
    };
    palettePanel->onPatternsChanged = [this] {
        arrangementView->repaint();
        liveView->repaint();
        trackerView->repaint();
    };
    palettePanel->onInstrumentsChanged = [this] {
        browserPanel->refreshInstrumentRack();
        mixerView->rebuildStrips();
        trackerView->syncSelectedInstrument();
    };
    // Patterns the drum machine adds arrive as if the library had added them.
    EngineHooks::instance().patternAdded = [this] (int patternId) {
        // An unset std::function throws when called, so the library's handler is tested first. The
        // single id is passed as a list of one, the form the library uses for its own additions.
        if (palettePanel != nullptr && palettePanel->getLibrary().onPatternsAdded)
            palettePanel->getLibrary().onPatternsAdded ({ patternId });
    };
}

void MainComponent::openSampleEditorForAudioClip (int audioClipId)
{
    // There is at most one sample editor window: a second request turns the existing one to the
    // new clip and brings it forward.
    if (sampleEditorWindow != nullptr)
    {
        sampleEditorWindow->showAudioClip (audioClipId);
        sampleEditorWindow->setVisible (true);
        sampleEditorWindow->toFront (true);
        return;
    }
    // The close callback posts a message that may run after this component is gone, so it holds a
    // pointer that becomes null by then instead of `this`. The repaint callback can capture
    // `this`, because the window it is given to is owned here and is destroyed first.
    juce::Component::SafePointer<MainComponent> self (this);
    sampleEditorWindow = std::make_unique<SampleEditorWindow> (
        engine, skinManager, -1, [this] { arrangementView->repaint(); },
        [self] {
            // Never deleted inside its own callback.
            juce::MessageManager::callAsync ([self] {
                if (self != nullptr)
                    self->sampleEditorWindow.reset();
            });
        },
        -1, audioClipId);
    if (auto* editor = sampleEditorWindow->getEditor())
        editor->onSlicesExported = [this] { refreshAfterInstrumentsAdded(); };
}

// Does less than refreshAllViews(): the global effects are not touched, and the tracker is
// repainted without taking over the selected instrument again.
void MainComponent::refreshAfterInstrumentsAdded()
{
    browserPanel->refreshInstrumentRack();
    palettePanel->refreshBlocks();
    arrangementView->repaint();
    liveView->repaint();
    mixerView->rebuildStrips();
    inspectorPanel->refreshFromProject();
    trackerView->repaint();
}

bool MainComponent::isMcpRunning() const
{
    return mcpServer != nullptr && mcpServer->isRunning();
}

// Returns nothing, so a caller learns the outcome from isMcpRunning(). A failed start, such as on
// a port already in use, ends in an alert with the server's own reason and leaves it off.
void MainComponent::setMcpEnabled (bool on)
{
    if (mcpServer == nullptr)
        return;
    if (! on)
    {
        mcpServer->stop();
        return;
    }
    juce::String error;
    if (! mcpServer->start (kMcpPort, error))
        showAlert (juce::MessageBoxIconType::WarningIcon, "MCP server", error);
}

// Uses the same port constant as setMcpEnabled(), so the copied address matches a server started
// there. It is copied whether or not the server is running at the moment.
void MainComponent::copyMcpCommand()
{
    const auto address = "http://127.0.0.1:" + juce::String (kMcpPort) + "/mcp";
    juce::SystemClipboard::copyTextToClipboard (address);
    showAlert (juce::MessageBoxIconType::InfoIcon, "MCP server",
               "Copied to the clipboard:\n\n" + address
                   + "\n\nGive this address to an MCP client that connects over HTTP. The server only accepts "
                     "connections from this computer.");
}

// `answer` stands for the button pressed in questions with two choices, replacing a file and
// opening a recovered song. The question about unsaved changes has three, so it waits for
// answerUnsavedChanges(), and file choosers wait for chooseFile().
void MainComponent::keepDialogsOffScreen (bool answer)
{
    dialogsOffScreen = true;
    offScreenAnswer = answer;
}

bool MainComponent::dialogsStayOffScreen() const
{
    return dialogsOffScreen || ! haveScreen();
}

StartupDialog* MainComponent::getStartupDialog() const
{
    return startupDialog.getComponent();
}

// Gives null for a dialog that was put on screen, as that one is owned by its window.
TrackerImportModeDialog* MainComponent::getImportModeDialog() const
{
    return offScreenImportMode.get();
}

// The text is recorded before the decision whether to show it, so the list holds the messages in
// order on both paths.
void MainComponent::showAlert (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text)
{
    alerts.push_back ({ title, text });
    if (! dialogsStayOffScreen())
        juce::AlertWindow::showMessageBoxAsync (icon, title, text, "OK", this);
}

void MainComponent::showEditRefused (const juce::String& reason)
{
    showAlert (juce::MessageBoxIconType::WarningIcon, "Edit Not Made", reason + "\n\nThe song was left as it was.");
}

// On screen, `replace` runs later from the message loop, so it must own what it needs. Off screen
// it runs before this returns, or not at all. A result of 0 is Cancel, including a box dismissed
// with Escape.
void MainComponent::askToReplace (const juce::File& file, std::function<void()> replace)
{
    const auto text = file.getFileName() + " already exists. Do you want to replace it?";
    alerts.push_back ({ "Replace File?", text });
    if (dialogsStayOffScreen())
    {
        if (offScreenAnswer)
            replace();
        return;
    }
    juce::Component::SafePointer<MainComponent> self (this);
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Replace File?", text, "Replace",
                                        "Cancel", this,
                                        juce::ModalCallbackFunction::create ([self, replace] (int result) {
                                            if (self != nullptr && result != 0)
                                                replace();
                                        }));
}

// Ownership passes along a chain: the options take the content, create() makes a window that owns
// it, and the returned pointer owns the window. Nothing is shown yet, so the caller may still
// examine the window or drop it.
std::unique_ptr<juce::DialogWindow> MainComponent::createDialog (std::unique_ptr<juce::Component> content,
                                                                 const juce::String& title, juce::Colour background,
                                                                 bool resizable)
{
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (content.release());
    options.dialogTitle = title;
    options.dialogBackgroundColour = background;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = resizable;
    return std::unique_ptr<juce::DialogWindow> (options.create());
}

void MainComponent::launchDialog (std::unique_ptr<juce::Component> content, const juce::String& title,
                                  juce::Colour background, bool resizable)
{
    launchDialogWindow (createDialog (std::move (content), title, background, resizable));
}

void MainComponent::launchChooser (std::unique_ptr<juce::FileChooser> chooser, int flags, ChooserAnswer answer)
{
    // The chooser has to stay alive until its asynchronous answer arrives, so a member holds it.
    // Starting another chooser replaces it and drops the one before.
    activeFileChooser = std::move (chooser);
    // Drops an answer still waiting from an earlier chooser, so that chooseFile() cannot feed a
    // file to the wrong command.
    offScreenChooser = nullptr;
    if (dialogsStayOffScreen())
    {
        offScreenChooser = std::move (answer);
        return;
    }
    activeFileChooser->launchAsync (flags, [answer = std::move (answer)] (const juce::FileChooser& c) {
        // Cancelling also arrives here, as an empty file. Each answer function has to recognise
        // it: opening checks that the file exists, saving compares with an empty File.
        answer (c.getResult());
    });
}

void MainComponent::chooseFile (const juce::File& file)
{
    // Emptied before the call, so that an answer which opens a further chooser can store its own
    // without losing it afterwards, and a second chooseFile() does nothing.
    if (auto answer = std::exchange (offScreenChooser, nullptr))
        answer (file);
}

// Runs `proceed` at once when nothing would be lost. Otherwise it runs after the user chose to
// discard, or after a save that worked; Cancel and a failed save drop it. Callers therefore put
// all that follows into `proceed` and must not assume it has run on return.
void MainComponent::askAboutUnsavedChanges (const juce::String& before, std::function<void()> proceed)
{
    if (! engine.hasUnsavedChanges())
    {
        proceed();
        return;
    }
    juce::String name;
    engine.readProject ([&name] (const Project& song) { name = song.name; });
    const auto text = "\"" + name + "\" has changes that are not saved.\n\nSave them before " + before + "?";
    // A second close or command while the question is up asks nothing more.
    if (unsavedQuestionShown)
        return;
    alerts.push_back ({ "Save Changes?", text });
    if (dialogsStayOffScreen())
    {
        // Held for answerUnsavedChanges(). The shown flag is not set on this path, so a later
        // question takes the place of one still waiting.
        offScreenUnsavedProceed = std::move (proceed);
        return;
    }
    unsavedQuestionShown = true;
    juce::Component::SafePointer<MainComponent> self (this);
    juce::AlertWindow::showYesNoCancelBox (juce::MessageBoxIconType::QuestionIcon, "Save Changes?", text, "Save",
                                           "Discard", "Cancel", this,
                                           juce::ModalCallbackFunction::create ([self, proceed] (int result) {
                                               if (self == nullptr)
                                                   return;
                                               // Cleared before the answer is acted on, because
                                               // what follows may itself need to ask the question
                                               // again.
                                               self->unsavedQuestionShown = false;
                                               // The box reports 1 for its first button, 2 for the
                                               // second and 0 for Cancel or Escape, so any
                                               // unexpected value also falls to the choice that
                                               // changes nothing.
                                               self->unsavedChangesAnswered (result == 1   ? UnsavedChoice::save
                                                                                 : result == 2 ? UnsavedChoice::discard
                                                                                               : UnsavedChoice::cancel,
                                                                                 proceed);
                                           }));
}

void MainComponent::answerUnsavedChanges (UnsavedChoice choice)
{
    if (auto proceed = std::exchange (offScreenUnsavedProceed, nullptr))
        unsavedChangesAnswered (choice, std::move (proceed));
}

// For a save, the song's path decides how `proceed` is reached. With a path the file is written
// now and `proceed` follows directly if that worked; without one it travels through the save
// dialog and runs once the chosen file has been written.
void MainComponent::unsavedChangesAnswered (UnsavedChoice choice, std::function<void()> proceed)
{
    if (choice == UnsavedChoice::discard)
    {
        proceed();
        return;
    }
    if (choice != UnsavedChoice::save)
        return;
    juce::String path;
    engine.readProject ([&path] (const Project& song) { path = song.filePath; });
    // A song with a file of its own is saved there; a new one asks where.
    if (path.isEmpty())
        saveProjectDialog (std::move (proceed));
    else if (saveSongTo (juce::File (path)))
        proceed();
}

void MainComponent::quitRequested (std::function<void()> quit)
{
    // Cancelling the question, or a save that fails, does not reach this lambda, so the program
    // stays open with its freeze files intact.
    askAboutUnsavedChanges ("closing Velmora", [this, quit = std::move (quit)] {
        // Saved or not, what no saved song refers to goes now: after the
        // program there is no next song to take it along.
        engine.discardUnsavedFreezeFiles();
        quit();
    });
}

void MainComponent::openProjectDialog()
{
    // The question comes before the chooser, but Discard throws nothing away yet: the song is
    // replaced when a chosen file has loaded, so cancelling the chooser keeps it with its changes.
    askAboutUnsavedChanges ("opening another song", [this] {
        launchChooser (std::make_unique<juce::FileChooser> ("Open Velmora Project",
                                                            FolderSettings::instance().getFolder (FolderSettings::projects),
                                                            "*.velmora", true),
                       juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                       [this] (const juce::File& file) {
                           if (file.existsAsFile())
                               openProjectFile (file);
                       });
    });
}

// Reads into a separate Project, so a file that fails to load leaves the current song untouched.
// It does not ask about unsaved changes; openProjectDialog() does that before coming here. The
// result is true for a song that opened, even when warnings about left-out parts or missing
// plug-ins were shown.
bool MainComponent::openProjectFile (const juce::File& file)
{
    Project project;
    juce::StringArray leftOut;
    if (! file.existsAsFile() || ! ProjectSerializer::loadFromFile (file, project, nullptr, &leftOut))
    {
        // Done for a file that cannot be read as well as for one that has gone, so the recent list
        // stops offering it.
        RecentProjects::instance().remove (file);
        showAlert (juce::MessageBoxIconType::WarningIcon, "Open Failed",
                   file.existsAsFile() ? juce::String ("Could not parse .velmora project file.")
                                       : file.getFileName() + " could not be found.");
        return false;
    }
    // The engine must have the song before the views are refreshed, since they read it back from
    // there.
    engine.loadProject (std::move (project));
    refreshAfterProjectChange();
    RecentProjects::instance().add (file.getFullPathName());
    if (! leftOut.isEmpty())
        showAlert (juce::MessageBoxIconType::WarningIcon, "Song Opened in Part",
                   file.getFileName() + " holds more than a song can, or refers to what it does not hold. Left out:\n\n- "
                       + leftOut.joinIntoString ("\n- ") + "\n\nSaving the song writes it without them.");
    // Asked after the load, so the answers concern the song just opened. Both lists go into one
    // alert, with the advice once at the end.
    const auto silent = engine.getSilentInstruments();
    const auto missingEffects = engine.getMissingEffects();
    if (! silent.empty() || ! missingEffects.empty())
    {
        juce::StringArray parts;
        if (! silent.empty())
            parts.add ("These instruments stay silent, their plug-ins could not be loaded:\n\n"
                       + describeSilentInstruments (silent).joinIntoString ("\n"));
        if (! missingEffects.empty())
            parts.add ("These effects are left out, their plug-ins could not be loaded:\n\n"
                       + describeMissingEffects (missingEffects).joinIntoString ("\n"));
        parts.add ("Install or scan the plug-ins (Instruments & Browser), then open the song again.");
        showAlert (juce::MessageBoxIconType::WarningIcon, "Missing Plug-ins", parts.joinIntoString ("\n\n"));
    }
    return true;
}

juce::File MainComponent::proposedSaveFile() const
{
    juce::String path;
    engine.readProject ([&path] (const Project& song) { path = song.filePath; });
    if (path.isNotEmpty())
        return juce::File (path);
    return FolderSettings::instance().getFolder (FolderSettings::projects).getChildFile ("MyProject.velmora");
}

// The menu's Save comes here even for a song that has a file, with that file proposed. `saved` is
// the continuation of a question about unsaved changes and may be empty.
void MainComponent::saveProjectDialog (std::function<void()> saved)
{
    launchChooser (std::make_unique<juce::FileChooser> ("Save Velmora Project", proposedSaveFile(), "*.velmora", true),
                   juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting,
                   [this, saved = std::move (saved)] (const juce::File& file) { saveProjectFile (file, saved); });
}

// The one place that writes the song for both ways of saving. The result tells the caller whether
// it may go on; on failure the user has already been told, with a general text when the engine
// gives no reason.
bool MainComponent::saveSongTo (const juce::File& target)
{
    juce::String error;
    if (engine.saveProject (target, &error))
    {
        RecentProjects::instance().add (target.getFullPathName());
        return true;
    }
    showAlert (juce::MessageBoxIconType::WarningIcon, "Save Failed",
               error.isNotEmpty() ? error : juce::String ("Could not write .velmora project file."));
    return false;
}

void MainComponent::saveProjectFile (const juce::File& chosen, std::function<void()> saved)
{
    // An empty file means the chooser was cancelled. `saved` is not run, so a pending quit or open
    // stops here too.
    if (chosen == juce::File())
        return;
    // Adds or replaces the extension: "Song" and "Song.txt" both become "Song.velmora", while a
    // name that already has it is kept.
    const auto target = chosen.hasFileExtension (".velmora") ? chosen : chosen.withFileExtension (".velmora");
    // Holds copies of the target and the continuation, because the answer about replacing may come
    // long after this function has returned.
    const auto save = [this, target, saved] {
        if (saveSongTo (target) && saved)
            saved();
    };
    // The chooser only asked about the name as typed: a different file the
    // extension fix-up lands on is not replaced unasked.
    if (target != chosen && target.exists())
        askToReplace (target, save);
    else
        save();
}

void MainComponent::loadCustomSkinDialog()
{
    launchChooser (std::make_unique<juce::FileChooser> (
                       "Load JSON Skin File", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.json", true),
                   juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                   [this] (const juce::File& file) { loadCustomSkinFile (file); });
}

void MainComponent::loadCustomSkinFile (const juce::File& file)
{
    // Also catches a cancelled chooser, which then ends without an error message.
    if (! file.existsAsFile())
        return;
    if (skinManager.loadSkinFile (file))
        transportBar.repaint();
    else
        showAlert (juce::MessageBoxIconType::WarningIcon, "Skin Error", "Invalid JSON skin file.");
}

void MainComponent::importTrackerModuleDialog (const juce::String& wildcard)
{
    // An import replaces the song as opening one does.
    askAboutUnsavedChanges ("importing a module", [this, wildcard] {
        // An empty wildcard stands for all supported formats; a menu entry can pass its own to
        // narrow the list.
        launchChooser (std::make_unique<juce::FileChooser> ("Import Tracker Module (MOD / XM / OctaMED / S3M / IT / MIDI)",
                                                            FolderSettings::instance().getFolder (FolderSettings::imports),
                                                            wildcard.isNotEmpty() ? wildcard : getTrackerModuleWildcard(),
                                                            true),
                       juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                       [this] (const juce::File& file) { showImportModeDialog (file); });
    });
}

// Both paths give the dialog the same callback, which captures the file by value as the choice
// comes later. They differ in the owner: a member here off screen, the window otherwise.
void MainComponent::showImportModeDialog (const juce::File& file)
{
    if (! file.existsAsFile())
        return;
    if (dialogsStayOffScreen())
    {
        offScreenImportMode = std::make_unique<TrackerImportModeDialog> (file.getFileName(), skinManager,
                                                                         [this, file] (ModuleImportMode mode) {
                                                                             importModule (file, mode);
                                                                         });
        return;
    }
    launchDialogWindow (createImportModeDialog (file));
}

std::unique_ptr<juce::DialogWindow> MainComponent::createImportModeDialog (const juce::File& file)
{
    auto dialog = std::make_unique<TrackerImportModeDialog> (file.getFileName(), skinManager,
                                                             [this, file] (ModuleImportMode mode) {
                                                                 importModule (file, mode);
                                                             });
    return createDialog (std::move (dialog), "Tracker Module Import Mode", skinManager.getCurrentSkin().bgSurface,
                         false);
}

void MainComponent::importModule (const juce::File& file, ModuleImportMode mode)
{
    Project project;
    // The import fills a project of its own. On failure the function returns before the transport
    // is stopped, so the current song keeps playing unchanged.
    const auto result = importTrackerModule (file, project, {}, mode);
    if (! result.ok)
    {
        showAlert (juce::MessageBoxIconType::WarningIcon, "Import Failed", result.error);
        return;
    }
    engine.stopAndRewind();
    engine.loadProject (std::move (project));
    refreshAfterProjectChange();
    showAlert (juce::MessageBoxIconType::InfoIcon, "Tracker Module Imported", result.summary);
}

void MainComponent::showAudioSettings()
{
    launchDialogWindow (createAudioSettingsDialog());
}

std::unique_ptr<juce::DialogWindow> MainComponent::createAudioSettingsDialog()
{
    return createDialog (createAudioSettingsContent (engine.getDeviceManager()),
                         "Velmora - Low-Latency Audio & MIDI Hardware Settings", skinManager.getCurrentSkin().bgSurface, true);
}

void MainComponent::showFolderSettings()
{
    auto page = std::make_unique<FolderSettingsPanel> (skinManager);
    if (dialogsStayOffScreen())
    {
        offScreenFolderPage = std::move (page);
        return;
    }
    launchDialog (std::move (page), "Velmora - Folders", skinManager.getCurrentSkin().bgSurface, false);
}

// Loads the untitled song first, so the views have something to show beneath any question. A
// recovered song takes precedence over the start-up dialog; when one was offered,
// offerRecoveredSong() sees to that dialog itself.
void MainComponent::postShowInit()
{
    startUntitledSong();
    if (! offerRecoveredSong() && RecentProjects::instance().getShowAtStartup())
        showStartupDialog();
}

// Returns true when the question was asked, not when the song was opened. The caller then leaves
// the start-up dialog alone, because the answer handler shows it after a Discard.
bool MainComponent::offerRecoveredSong()
{
    const auto kept = recovery::find();
    if (! kept)
        return false;
    Project song;
    if (! recovery::load (*kept, song))
    {
        // A kept song that cannot be read is removed and counts as none, or it would be tried
        // again at each start.
        recovery::remove();
        return false;
    }
    const auto text = "Velmora was ended while \"" + song.name + "\" had changes that were not saved. They were kept."
                      + "\n\nOpen the song with its changes?";
    alerts.push_back ({ "Recover Song?", text });
    // Takes the song by move, so it can be answered once. The kept file is removed on either
    // answer, which is possible before opening because the song is already in memory.
    auto answered = [this, song = std::move (song)] (bool open) mutable {
        recovery::remove();
        if (open)
            openRecoveredSong (std::move (song));
        else if (RecentProjects::instance().getShowAtStartup())
            showStartupDialog();
    };
    if (dialogsStayOffScreen())
    {
        answered (offScreenAnswer);
        return true;
    }
    juce::Component::SafePointer<MainComponent> self (this);
    // Shared because the message box's callback has to be copyable: the copies then refer to one
    // handler instead of duplicating the song. If this component is gone before the answer, the
    // handler does not run and the kept file stays for the next start.
    auto shared = std::make_shared<decltype (answered)> (std::move (answered));
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Recover Song?", text, "Open", "Discard",
                                        this, juce::ModalCallbackFunction::create ([self, shared] (int result) {
                                            if (self != nullptr)
                                                (*shared) (result != 0);
                                        }));
    return true;
}

// The empty edit has to follow loadProject(); made earlier, it would mark the song being replaced
// and not the recovered one.
void MainComponent::openRecoveredSong (Project song)
{
    engine.stopAndRewind();
    engine.loadProject (std::move (song));
    // What was kept is still not saved: the next close asks about it.
    engine.mutateProject ([] (Project&) {});
    refreshAfterProjectChange();
}

void MainComponent::newProject()
{
    askAboutUnsavedChanges ("starting a new song", [this] { startUntitledSong(); });
}

// Replaces the song without asking, which suits the start of the program; newProject() puts the
// question about unsaved changes in front of it.
void MainComponent::startUntitledSong()
{
    dockWorkspace.refreshLayout();
    engine.stopAndRewind();
    // Whatever the engine started with, the first song is the untitled one.
    engine.loadProject (createUntitledProject());
    refreshAfterProjectChange();
}

void MainComponent::instrumentsInstalled (const juce::Array<juce::File>& bundles)
{
    if (auto* host = engine.getPluginHost())
        host->rescanInstalledInstruments (bundles);
    browserPanel->refreshLibraryList();
}

void MainComponent::scanPluginsOnFirstStart()
{
    // Limited to a host that began without a list, so later starts do not repeat the scan.
    if (auto* host = engine.getPluginHost(); host != nullptr && host->startedWithoutScannedList())
        browserPanel->triggerVstScan();
}

void MainComponent::showStartupDialog()
{
    auto dialog = std::make_unique<StartupDialog>();
    dialog->onNewProject = [this] { newProject(); };
    dialog->onLoadProject = [this] { openProjectDialog(); };
    // Passes the result back, so the dialog can tell a song that opened from one that did not.
    dialog->onOpenRecent = [this] (const juce::File& file) { return openProjectFile (file); };
    // Does not own the dialog. Taken before ownership moves on, it lets the destructor find a
    // dialog that is still open on screen.
    startupDialog = dialog.get();
    if (dialogsStayOffScreen())
    {
        offScreenStartup = std::move (dialog);
        return;
    }
    dialog.release()->launch ("Velmora");
}

// For a song that has been replaced: it moves the selections to the new song as well as redrawing.
// The first clip decides the track shown, so with that clip on track 3 the arrangement, the live
// grid and the tracker all go to track 3. refreshAllViews() is the one for changes within the same
// song.
void MainComponent::refreshAfterProjectChange()
{
    dockWorkspace.refreshLayout();
    // Works on a copy, so the views can be called freely without holding on to the engine's own
    // project.
    const auto song = engine.copyProject();
    if (! song.clips.empty())
    {
        const auto& clip = song.clips.front();
        arrangementView->setSelectedClip (clip.id);
        arrangementView->setSelectedTrack (clip.trackIndex);
        liveView->setSelectedTrack (clip.trackIndex);
        trackerView->setEditedClip (clip.id, clip.trackIndex);
    }
    else
    {
        // Nothing of the song before may stay named: a song without clips
        // shows its first pattern, or none.
        arrangementView->setSelectedClip (-1);
        trackerView->setEditedPattern (song.patterns.empty() ? -1 : song.patterns.front().id, 0);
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

// Redraws from the present song and leaves the edited clip, pattern and track selected, so a
// remote client's edit does not move the user elsewhere.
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

// The order counts: a component must be showing before it can take the keyboard focus, so the tab
// is brought forward first.
void MainComponent::focusTrackerPanel()
{
    dockWorkspace.showPanel ("tracker");
    dockWorkspace.setFocusedPanel ("tracker");
    trackerView->grabKeyboardFocus();
}

// The transport bar is told by hand, while the dock workspace is a skin listener in its own right.
// The look-and-feel message then goes down through all child components.
void MainComponent::skinChanged (const Skin& newSkin)
{
    transportBar.skinChanged (newSkin);
    sendLookAndFeelChange();
    repaint();
}

void MainComponent::paint (juce::Graphics& g)
{
    const auto& skin = skinManager.getCurrentSkin();
    // Skins whose id begins with this prefix get the gradient. Others are filled with their deep
    // background, or with the base one if the deep colour is fully transparent, which would leave
    // the window unpainted.
    if (skin.id.startsWith ("velmora"))
        drawSoftGradientBackground (g, getLocalBounds().toFloat());
    else
        g.fillAll (skin.bgDeep.isTransparent() ? skin.bgBase : skin.bgDeep);
}

void MainComponent::resized()
{
    auto area = getLocalBounds();
    // In a window lower than the bar's height, the bar takes what there is and the workspace gets
    // an empty rectangle.
    transportBar.setBounds (area.removeFromTop (juce::jmin (kTransportHeight, area.getHeight())));
    dockWorkspace.setBounds (area);
}

// Reached when the focused child has not used the key itself. Only the key code is compared, so
// Space with a modifier toggles playback too; returning false lets other keys travel on.
bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::spaceKey)
        return false;
    transportBar.togglePlayRequested();
    return true;
}
} // namespace velmora::ui
