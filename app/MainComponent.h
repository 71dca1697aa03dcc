#pragma once

#include "app/DockWorkspace.h"
#include "ui/SkinManager.h"
#include "app/settings/SyncSettings.h"
#include "app/TransportBar.h"
#include "app/HoverTooltips.h"
#include "app/UncoveredAreaRepainter.h"
#include "ui/VelmoraLookAndFeel.h"
#include "app/VirtualKeyboardController.h"
#include "engine/AudioEngine.h"
#include "import/module/ImportedSong.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace velmora
{
class SampleEditorWindow;
} // namespace velmora

namespace velmora::mcp
{
class McpServer;
} // namespace velmora::mcp

namespace velmora::ui
{
class ArrangementView;
class LiveView;
class BlockPalettePanel;
class TrackerView;
class MixerView;
class BrowserPanel;
class InspectorPanel;
class GlobalFxPanel;
class StartupDialog;
class TrackerImportModeDialog;
class FolderSettingsPanel;

// The main window's content and the owner of the running system: skins and
// look and feel, the engine with the song, the computer keyboard, the dock
// workspace with its eight panels and the transport bar. Members are built
// in declaration order and go in reverse.
class MainComponent : public juce::Component, public juce::DragAndDropContainer, public SkinManager::Listener
{
public:
    // `none`: an engine that plays without a device, for tests and the
    // harness; `missing`: the program as it is when no device could be opened.
    enum class AudioDevice
    {
        open,
        none,
        missing
    };

    // The program's: opens the audio device and remembers the skin in the
    // user's settings.
    MainComponent();
    // Tests and the harness build the whole window on an engine that opens no
    // device, with the skin choice kept in `skinPrefs` and the sync and OSC
    // settings in `syncPrefs` (an empty file keeps nothing, and OSC then
    // starts only from the menu).
    MainComponent (AudioDevice device, const juce::File& skinPrefs, const juce::File& syncPrefs = {});
    ~MainComponent() override;

    // The first song, once the window is on screen; a song kept when the
    // program was last ended is offered first.
    void postShowInit();
    // The untitled song, once unsaved changes were dealt with.
    void newProject();

    // Before a command gives up the song: an unchanged song goes on at once;
    // a changed one asks whether to save (and goes on only once the save
    // worked), discard or cancel. `before` ends the question ("closing
    // Velmora").
    enum class UnsavedChoice
    {
        save,
        discard,
        cancel
    };
    void askAboutUnsavedChanges (const juce::String& before, std::function<void()> proceed);
    // The question's answer, as the alert hands it over.
    void unsavedChangesAnswered (UnsavedChoice choice, std::function<void()> proceed);
    // Tests: answers the question kept off screen.
    void answerUnsavedChanges (UnsavedChoice choice);
    // Closing the window or quitting: after the question, `quit` ends the
    // program; a discarded song takes its unsaved freeze files with it.
    void quitRequested (std::function<void()> quit);
    // After a whole song was installed.
    void refreshAfterProjectChange();
    // After an edit that came from outside the views.
    void refreshAllViews();
    void focusTrackerPanel();
    void showStartupDialog();
    // An action that could not be done because the song has no ids left.
    void showEditRefused (const juce::String& reason);
    // Updated or new instrument bundles: rescanned and listed in the browser.
    void instrumentsInstalled (const juce::Array<juce::File>& bundles);
    // The program's first start, or any start before a scan found a plug-in:
    // the browser scans in the background and lists what it found.
    void scanPluginsOnFirstStart();

    // Whole-song file commands. The dialogs are asynchronous; the chooser's
    // answer reaches the function named after it.
    void openProjectDialog();
    // False (with an alert, the song untouched) when the file is missing or
    // does not parse; the file then leaves the recent list.
    bool openProjectFile (const juce::File& file);
    // `saved` runs once the chosen file was written.
    void saveProjectDialog (std::function<void()> saved = {});
    // Where the save chooser starts: the song's own file, or a new name in
    // the projects folder.
    juce::File proposedSaveFile() const;
    // The save chooser's answer; an empty file is a cancelled chooser.
    void saveProjectFile (const juce::File& chosen, std::function<void()> saved = {});
    // Tests: answers the file chooser kept off screen (an empty file cancels it).
    void chooseFile (const juce::File& file);
    void importTrackerModuleDialog (const juce::String& wildcard);
    void showImportModeDialog (const juce::File& file);
    // The windows these commands open, made but not yet shown.
    std::unique_ptr<juce::DialogWindow> createImportModeDialog (const juce::File& file);
    std::unique_ptr<juce::DialogWindow> createAudioSettingsDialog();
    void importModule (const juce::File& file, ModuleImportMode mode);
    void loadCustomSkinDialog();
    // The skin chooser's answer; a file that does not exist is a cancelled chooser.
    void loadCustomSkinFile (const juce::File& file);

    void openSampleEditorForAudioClip (int audioClipId);
    void setMcpEnabled (bool on);
    bool isMcpRunning() const;
    void copyMcpCommand();
    static constexpr int kMcpPort = 8765;

    // sync.json in the settings folder.
    static juce::File syncSettingsFile();
    // Starts (`on`) or stops OSC with the current settings and remembers
    // whether it runs; a failed start is shown only with `showErrors`, and
    // without it (the quiet start-up apply) only a change is written.
    void applyOscSettings (bool on, bool showErrors);
    bool isOscRunning() const;
    // The tempo-sync switches keep what the engine reports after the change.
    void setLinkEnabled (bool on);
    void setLinkStartStopSync (bool on);
    void showOscSettingsDialog();
    // The dialog's answer: 1 is OK, anything else changes nothing. True
    // when the dialog's values were stored.
    bool applyOscDialog (int result);
    const SyncSettings& getSyncSettings() const noexcept { return syncSettings; }
    sync::OscController* getOscController() const noexcept { return oscController.get(); }
    juce::AlertWindow* getOscSettingsDialog() const;
    void showFolderSettings();
    FolderSettingsPanel* getFolderSettingsPage() const noexcept { return offScreenFolderPage.get(); }

    // Tests and the harness: alerts, questions and dialogs are recorded and
    // kept here instead of going on screen; questions get `answer`.
    void keepDialogsOffScreen (bool answer = false);
    struct Alert
    {
        juce::String title, text;
    };
    const std::vector<Alert>& getAlerts() const noexcept { return alerts; }
    StartupDialog* getStartupDialog() const;
    TrackerImportModeDialog* getImportModeDialog() const;
    SampleEditorWindow* getSampleEditorWindow() const noexcept { return sampleEditorWindow.get(); }

    void skinChanged (const Skin& newSkin) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    static constexpr int kDefaultWidth = 1440;
    static constexpr int kDefaultHeight = 860;
    static constexpr int kTransportHeight = 44;

    SkinManager& getSkinManager() noexcept { return skinManager; }
    AudioEngine& getEngine() noexcept { return engine; }
    VirtualKeyboardController& getKeyboardController() noexcept { return keyboardController; }
    DockWorkspace& getDockWorkspace() noexcept { return dockWorkspace; }
    HoverTooltips& getHoverTooltips() noexcept { return tooltips; }
    TransportBar& getTransportBar() noexcept { return transportBar; }

    ArrangementView* getArrangementView() const noexcept { return arrangementView; }
    LiveView* getLiveView() const noexcept { return liveView; }
    BlockPalettePanel* getPalettePanel() const noexcept { return palettePanel; }
    TrackerView* getTrackerView() const noexcept { return trackerView; }
    MixerView* getMixerView() const noexcept { return mixerView; }
    BrowserPanel* getBrowserPanel() const noexcept { return browserPanel; }
    InspectorPanel* getInspectorPanel() const noexcept { return inspectorPanel; }
    GlobalFxPanel* getGlobalFxPanel() const noexcept { return globalFxPanel; }

private:
    void createPanels();
    void wirePanels();
    void showAudioSettings();
    void wireArrangement();
    void wirePalette();
    // The live grid's callbacks; `fanOut` spreads a track it selected to the other views.
    void wireLiveGrid (const std::function<void (int)>& fanOut);
    // Reads sync.json, builds the OSC controller, wires the sync menu and
    // applies the stored switches.
    void startSync();
    void storeSyncSettings();
    bool dialogsStayOffScreen() const;
    void showAlert (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text);
    void askToReplace (const juce::File& file, std::function<void()> replace);
    // Whether the song was written; a failure is shown.
    bool saveSongTo (const juce::File& target);
    void startUntitledSong();
    // Asks whether to open the kept song; false when there is none.
    bool offerRecoveredSong();
    void openRecoveredSong (Project song);
    using ChooserAnswer = std::function<void (const juce::File&)>;
    void launchChooser (std::unique_ptr<juce::FileChooser> chooser, int flags, ChooserAnswer answer);
    static std::unique_ptr<juce::DialogWindow> createDialog (std::unique_ptr<juce::Component> content,
                                                             const juce::String& title, juce::Colour background,
                                                             bool resizable);
    void launchDialog (std::unique_ptr<juce::Component> content, const juce::String& title, juce::Colour background,
                       bool resizable);
    // The refresh after instruments were added behind the views' backs.
    void refreshAfterInstrumentsAdded();

    SkinManager skinManager;
    VelmoraLookAndFeel lookAndFeel;
    AudioEngine engine;
    VirtualKeyboardController keyboardController;
    DockWorkspace dockWorkspace;
    TransportBar transportBar;

    // Owned by the dock workspace.
    ArrangementView* arrangementView = nullptr;
    LiveView* liveView = nullptr;
    BlockPalettePanel* palettePanel = nullptr;
    TrackerView* trackerView = nullptr;
    MixerView* mixerView = nullptr;
    BrowserPanel* browserPanel = nullptr;
    InspectorPanel* inspectorPanel = nullptr;
    GlobalFxPanel* globalFxPanel = nullptr;

    std::unique_ptr<mcp::McpServer> mcpServer;
    std::unique_ptr<sync::OscController> oscController;
    SyncSettings syncSettings;
    juce::File syncFile;
    juce::Component::SafePointer<juce::AlertWindow> oscDialog;
    std::unique_ptr<juce::AlertWindow> offScreenOscDialog;
    std::unique_ptr<FolderSettingsPanel> offScreenFolderPage;
    std::unique_ptr<SampleEditorWindow> sampleEditorWindow;

    bool dialogsOffScreen = false;
    bool offScreenAnswer = false;
    std::vector<Alert> alerts;
    std::unique_ptr<StartupDialog> offScreenStartup;
    std::unique_ptr<TrackerImportModeDialog> offScreenImportMode;
    juce::Component::SafePointer<StartupDialog> startupDialog;

    std::unique_ptr<juce::FileChooser> activeFileChooser;
    ChooserAnswer offScreenChooser;
    std::function<void()> offScreenUnsavedProceed;
    bool unsavedQuestionShown = false;
    HoverTooltips tooltips { 350 };
    UncoveredAreaRepainter uncoveredAreaRepainter { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
} // namespace velmora::ui
