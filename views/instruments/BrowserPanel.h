#pragma once

#include "ui/StudioIconButton.h"
#include "document/Instrument.h"
#include "ui/ChevronButton.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmora
{
class AudioEngine;
class SkinManager;
struct Skin;
class SampleEditorWindow;
class SamplerPadWindow;
class Sf2EditorWindow;
class ArpGateWindow;
}

namespace velmora::ui
{
// One row of the library list.
struct LibraryEntry
{
    enum KindCode
    {
        padSampler = 0,
        synthPreset = 1,
        midiOut = 2,
        plugin = 3,
        soundFontPicker = 5,
        folder = 6,
        file = 7,
        builtinPlugin = 8
    };

    juce::String name;
    juce::String detail;
    int kindCode = 0;
    int value = 0;
    juce::String pluginIdentifier;
    juce::String filePath;
    bool isFolder = false;
    bool isParentLink = false;
    juce::String tag;
};

bool isBrowserAudioFile (const juce::File& file);
bool isSoundFontFile (const juce::File& file);

// "00".."FF" (index modulo 256), ".." for a negative index.
juce::String slotLabel (int index);

// The rows of each library tab, from what the plug-in host knows and what the
// file system holds.
std::vector<LibraryEntry> builtinLibraryEntries (const std::vector<juce::PluginDescription>& instruments);
std::vector<LibraryEntry> pluginLibraryEntries (const std::vector<juce::PluginDescription>& instruments);
std::vector<LibraryEntry> driveLibraryEntries();
std::vector<LibraryEntry> folderLibraryEntries (const juce::File& folder);

// The drag text of a library row in a tab; empty when the row starts no drag.
juce::String libraryDragDescription (int tab, const LibraryEntry& entry);

// The rack row's tag ("SMP", "SYN", ...) and second line.
juce::String rackKindTag (int kind);
juce::String rackDetailText (const Instrument& instrument);

// The instrument browser: the song's instrument rack above and the library
// of built-in instruments, plug-ins and files below, whose rows are dragged
// up onto the rack to add instruments.
class BrowserPanel : public juce::Component,
                     public juce::DragAndDropTarget,
                     public juce::FileDragAndDropTarget,
                     public juce::KeyListener
{
public:
    static constexpr const char* libraryListId = "velmora_browser_library_list";

    BrowserPanel (AudioEngine& engine, SkinManager& skins);
    ~BrowserPanel() override;

    // Set by the owner; either may be empty.
    std::function<void()> onInstrumentsChanged;
    std::function<void (int instrument)> onInstrumentSelected;
    // Older name of onInstrumentsChanged, still set by the main window.
    std::function<void()> onProjectChanged;

    void refreshInstrumentRack();
    void refreshLibraryList();
    void triggerVstScan();
    void updateBankPresetControls();
    void updateTabControls();
    void navigateToFolder (const juce::File& folder);
    void showDriveList();
    void loadBrowserSettings();
    void saveBrowserSettings();

    void switchTab (int tab);
    void goUpFolder();
    void goToBaseFolder();
    void libraryRowDoubleClicked (int row);

    // Adds one instrument from an audio or SoundFont file; the new index or -1.
    int addInstrumentFromFile (const juce::File& file);
    // Adds what a library or panel drag describes; the new index or -1.
    int addInstrumentFromDescription (const juce::String& description);

    static juce::File browserSettingsFile();

    // How long a rack preview sounds and whether it ends with a note-off.
    struct PreviewPlan
    {
        int milliseconds = 900;
        bool sendNoteOff = true;
    };
    static PreviewPlan samplerPreviewPlan (int frames, double sampleRate, bool hasSlot, bool looping);

    void previewInstrument (int row);
    void stopInstrumentPreview();
    void previewLibraryEntry (int row);
    int getPreviewInstrument() const noexcept { return previewInstrumentIndex; }

    // The rack's mouse: the preview and FX zones by x in the row, the rest
    // left to the list.
    enum class RackZone
    {
        preview,
        fx,
        row
    };
    static RackZone rackZoneAt (int x, int visibleRowWidth);
    void rackRowClicked (int row, const juce::MouseEvent&);
    void rackRowDoubleClicked (int row, const juce::MouseEvent&);
    void openSelectedEditor();
    void loadIntoSelected();

    // The context menu of a rack row as (id, text, enabled) items after its header.
    struct ContextItem
    {
        int id = 0;
        juce::String text;
        bool enabled = true;
    };
    std::vector<ContextItem> contextMenuItems (int row);
    void showInstrumentContextMenu (int row, juce::Point<int> screenPosition);
    void applyContextMenuResult (int row, int result);
    void promptRenameInstrument (int row);
    void renameInstrument (int row, const juce::String& typed);
    void loadAudioSampleIntoInstrument (int instrument);
    void loadSoundFontAsInstrument();
    void loadSoundFontIntoInstrument (int instrument);
    void openSampleEditor (int instrument, int pad);
    void openSamplerPadWindow (int instrument);
    void openSf2Editor (int instrument);
    void openArpGate (int instrument);
    void closeWindowsShowing (int instrument);

    SampleEditorWindow* getSampleEditorWindow() const noexcept { return sampleEditorWindow.get(); }
    SamplerPadWindow* getPadSamplerWindow() const noexcept { return padSamplerWindow.get(); }
    Sf2EditorWindow* getSf2EditorWindow() const noexcept { return sf2EditorWindow.get(); }
    ArpGateWindow* getArpGateWindow() const noexcept { return arpGateWindow.get(); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void paintOverChildren (juce::Graphics&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

    // Read by tests and tools.
    int getRackSize() const noexcept { return (int) instrumentCache.size(); }
    const std::vector<Instrument>& getInstrumentCache() const noexcept { return instrumentCache; }
    const std::vector<LibraryEntry>& getLibraryEntries() const noexcept { return libraryEntries; }
    int getCurrentTab() const noexcept { return currentTab; }
    bool isShowingDrives() const noexcept { return showingDrives; }
    juce::String getCurrentDirectory() const { return currentDirectory; }
    juce::String getBaseDirectory() const { return baseDirectory; }
    juce::String getStatusText() const { return statusLabel.getText(); }
    juce::String getPathText() const { return pathLabel.getText(); }
    juce::Rectangle<int> getRackDropZone() const noexcept { return rackDropZone; }
    bool isDropHighlighted() const noexcept { return dropHighlight; }

    // The track the browser auditions instruments on, written by the owner.
    int selectedTrack = 0;
    int previewTrack = 0;

    juce::Label rackTitle;
    StudioIconButton openUiButton, duplicateButton, deleteButton;
    juce::ListBox rackList;
    juce::TextButton bankButton { "Bank: -" }, presetButton { "Preset: -" };
    juce::ComboBox midiChannelBox;
    StudioIconButton loadWavButton;

    juce::Label libraryTitle;
    ChevronButton chevron;
    juce::TextButton builtinTab { "Built-in" }, pluginTab { "VSTi" }, browseTab { "Browse" };
    StudioIconButton upDirButton, baseDirButton;
    juce::Label pathLabel;
    StudioIconButton scanButton, setBaseButton;
    juce::Label statusLabel;
    juce::ListBox libraryList;

private:
    // The timed end of an instrument preview.
    struct PreviewStop : juce::Timer
    {
        std::function<void()> onStop;
        void timerCallback() override
        {
            stopTimer();
            if (onStop)
                onStop();
        }
    };
    PreviewStop previewStop;

    class InstrumentListModel;
    class LibraryListModel;

    juce::Colour rowBackground (const Skin& skin, juce::Colour band) const;
    void paintRackRow (int row, juce::Graphics&, int width, int height, bool selected);
    void paintLibraryRow (int row, juce::Graphics&, int width, int height, bool selected);
    void rackSelectionChanged (int row);
    void midiChannelChanged();
    void notifyInstrumentsChanged();
    void finishAdd (int index, const juce::String& name);
    void duplicateSelected();
    void deleteSelected();
    void setHighlight (bool on, const juce::String& name);
    bool inDropZone (juce::Point<int> p) const { return rackDropZone.contains (p); }

    AudioEngine& engine;
    SkinManager& skins;
    std::unique_ptr<InstrumentListModel> rackModel;
    std::unique_ptr<LibraryListModel> libraryModel;

    int currentTab = 1;
    juce::String baseDirectory, currentDirectory;
    bool showingDrives = false;
    int selectedLibraryRow = -1;

    std::vector<Instrument> instrumentCache;
    std::vector<LibraryEntry> libraryEntries;

    bool updatingControls = false;
    juce::Rectangle<int> rackDropZone, dividerArea;
    bool dropHighlight = false;
    juce::String dropHighlightName;

    std::unique_ptr<SampleEditorWindow> sampleEditorWindow;
    std::unique_ptr<SamplerPadWindow> padSamplerWindow;
    std::unique_ptr<Sf2EditorWindow> sf2EditorWindow;
    std::unique_ptr<ArpGateWindow> arpGateWindow;
    std::unique_ptr<juce::FileChooser> fileChooser;
    int previewInstrumentIndex = -1;
    int previewNote = -1;
    juce::uint64 previewToken = 0;

    void launchChooser (const juce::String& title, const juce::String& filter, std::function<void (const juce::File&)> onChosen);
    // Deletes a window later, from outside its own handler, unless the panel went first.
    template <typename Window>
    void deleteLater (std::unique_ptr<Window>& slot);

    JUCE_DECLARE_WEAK_REFERENCEABLE (BrowserPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserPanel)
};
} // namespace velmora::ui
