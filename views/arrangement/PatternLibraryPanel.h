#pragma once

#include "ui/ChevronButton.h"
#include "ui/StudioIconButton.h"
#include "document/FolderSettings.h"
#include "document/PatternBundle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmora
{
class AudioEngine;
class Project;
struct Skin;
}

namespace velmora::ui
{
// What a list shows while a drag that it takes hovers over it: a tinted frame
// and, in the middle, a pill saying what the drop will do.
void paintListDropHighlight (juce::Graphics& g, juce::Rectangle<float> area, const Skin& skin, const juce::String& text);

// The shelf of stored patterns: the bundle files lying directly in the
// pattern library folder, with the flows that move patterns between the
// song, the library and bundle files elsewhere. The pattern palette owns it
// and decides its height from isCollapsed().
class PatternLibraryPanel : public juce::Component,
                            public juce::ListBoxModel,
                            public juce::DragAndDropTarget,
                            public juce::FileDragAndDropTarget,
                            public FolderSettings::Listener
{
public:
    struct LibraryEntry
    {
        juce::File file;
        juce::String name;
        PatternBundleSummary summary;
    };

    std::function<void()> onCollapseChanged;
    std::function<void (const std::vector<int>&)> onPatternsAdded;
    std::function<void()> onInstrumentsAdded;

    PatternLibraryPanel (AudioEngine& engine, SkinManager& skins);
    ~PatternLibraryPanel() override;

    bool isCollapsed() const { return chevron.getToggleState(); }
    void refreshList();
    void foldersChanged (FolderSettings::Kind kind) override;

    void removeSelected();
    void renameEntry (int row);
    // The rename dialog's result: trimmed, made a legal file name, then moved.
    void applyRename (int row, const juce::String& requestedName);
    void showContextMenu (int row, juce::Point<int> screenPosition);
    // The entry menu for that many selected rows.
    static juce::PopupMenu buildContextMenu (int selectedCount);
    juce::Array<juce::File> getSelectedFiles() const;

    // Bundle flows.
    void addPatternBundlesToProject (const juce::Array<juce::File>& bundles);
    void exportProjectPatterns (const std::vector<int>& patternIds);
    void exportSelected();
    int savePatternsToLibrary (const std::vector<int>& patternIds);
    void importBundles (const juce::Array<juce::File>& files);
    void chooseBundlesToImport();
    void revealLibraryFolder();
    juce::File uniqueLibraryFile (const juce::String& name) const;

    // The second halves of the exports, once the target is known.
    void exportEntriesTo (const juce::Array<juce::File>& files, const juce::File& chosen);
    void exportProjectPatternsTo (const Project& copy, const std::vector<int>& patternIds, const juce::File& chosen);

    const std::vector<LibraryEntry>& getEntries() const { return entries; }
    juce::ListBox& getList() { return entryList; }
    juce::String getStatusText() const { return statusLabel.getText(); }
    // What the last store, import or export that could not write its file
    // said (empty when none failed), for tools that must exit with it.
    const juce::String& getLastWriteError() const noexcept { return lastWriteError; }
    bool isDropHighlighted() const { return dropHighlight; }

    // ListBoxModel
    int getNumRows() override { return (int) entries.size(); }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void deleteKeyPressed (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

    // DragAndDropTarget
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    // FileDragAndDropTarget
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray&, int, int) override;
    void fileDragExit (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray& files, int, int) override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

protected:
    // The panel's ways of asking and telling the user, overridden where no
    // one sits at the screen (tools, tests).
    virtual void showWarning (const juce::String& title, const juce::String& text);
    // Calls back with the chosen files, or none when cancelled.
    virtual void chooseImportFiles (std::function<void (const juce::Array<juce::File>&)> chosen);
    // Calls back with the chosen target, or nothing when cancelled.
    virtual void chooseExportTarget (const juce::File& proposed, std::function<void (const juce::File&)> chosen);
    // The chooser warned only about the name typed; a target whose extension
    // was added afterwards is confirmed here before it is replaced.
    virtual void confirmReplace (const juce::File& target, std::function<void (bool)> answer);

    juce::Label titleLabel, statusLabel;

private:
    // Fixes the extension, asks about replacing a file of the fixed name,
    // then calls `write` with the final target.
    void withExportTarget (const juce::File& chosen, std::function<void (const juce::File&)> write);
    void setStatus (const juce::String& text);
    void setDropHighlight (bool on);
    // A file could not be written: the user is told why.
    void reportWriteFailure (const juce::String& title, const juce::String& error);

    AudioEngine& engine;
    SkinManager& skin;
    ChevronButton chevron { "Chevron", skin };
    StudioIconButton loopsButton, addButton, importButton, exportButton, deleteButton;
    juce::ListBox entryList { "entries", this };
    std::vector<LibraryEntry> entries;
    bool dropHighlight = false;
    juce::String lastWriteError;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PatternLibraryPanel)
    JUCE_DECLARE_NON_COPYABLE (PatternLibraryPanel)
};
} // namespace velmora::ui
