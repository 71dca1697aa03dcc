#pragma once

#include "ui/StudioIconButton.h"
#include "document/Pattern.h"
#include "views/arrangement/PatternLibraryPanel.h"
#include "views/arrangement/SplitTrackDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace velmora
{
class AudioEngine;
struct Project;
class SkinManager;
struct Skin;
}

namespace velmora::ui
{
// --- edits of the song the palette makes, on a bare Project ------------------

// "Pattern 01" for the first pattern; a number above 99 keeps all its digits.
juce::String newPatternName (int patternsBefore);

// Removes the patterns, every clip that plays one of them and every live cell
// holding one. Returns how many patterns went.
int removePatternsFromSong (Project& song, const std::vector<int>& patternIds);

// Names the pattern and labels its clips with the name; false when no pattern has the id.
bool renamePatternInSong (Project& song, int patternId, const juce::String& name);

// Appends a copy of the pattern under a fresh id and the given name; its id,
// or -1 when the song has no ids left.
int appendPatternCopy (Project& song, Pattern copy, const juce::String& name);

// --- geometry -----------------------------------------------------------------

struct PaletteLayout
{
    juce::Rectangle<int> buttons[5]; // new, duplicate, copy, paste, delete
    juce::Rectangle<int> list, hint, divider, library;
};

// The panel's parts for its size, the library's state and its share of the height.
PaletteLayout layoutPalette (int width, int height, bool libraryCollapsed, float libraryShare);

// The library's share for the divider dragged to `mouseY`, held to 0.2 .. 0.8.
float libraryShareForDrag (float mouseY, int panelHeight);

// Where the up-down cursor shows and a press grabs the divider.
juce::Rectangle<int> dividerGrabZone (juce::Rectangle<int> divider);

// One bar per note of the pattern in a row `width` by `height` pixels: left
// to right in step order, high notes at the top. None when the note view is
// too narrow to read.
std::vector<juce::Rectangle<float>> paletteNoteBars (const Pattern& pattern, int width, int height);

// The row menu, its choices as the table of ids below.
struct PaletteMenuState
{
    bool frozen = false;
    bool canPaste = false;
    int selectedCount = 0;
};
juce::PopupMenu buildPaletteContextMenu (const PaletteMenuState& state, const Skin& skin);

namespace palettemenu
{
    enum : int
    {
        openInTracker = 1,
        rename = 2,
        duplicate = 3,
        copy = 4,
        paste = 5,
        remove = 9,
        split = 10,
        saveToLibrary = 20,
        exportPatterns = 21,
        freeze = 30,
        unfreeze = 31,
        firstColour = 100,
        numColours = 32
    };
}

// The rename prompt's texts, and the prompt itself: its "name" field holds
// the pattern's current name.
struct RenamePrompt
{
    juce::String title, message, fieldLabel;
};
RenamePrompt renamePatternPrompt();
std::unique_ptr<juce::AlertWindow> makeRenamePatternWindow (const juce::String& currentName);

// The split dialog's explanation under its list.
juce::String splitPatternExplanation();

// The song's patterns as a list of rows with a toolbar, the pattern library
// below a draggable divider, and the drags and drops between them, the
// timeline and the live grid. Edits go through the engine; the panel keeps a
// copy of the patterns it shows, refreshed by refreshBlocks.
class BlockPalettePanel : public juce::Component,
                          public juce::ListBoxModel,
                          public juce::DragAndDropTarget,
                          public juce::FileDragAndDropTarget
{
public:
    // --- owner callbacks (each may be empty) --------------------------------
    std::function<void (int patternId)> onOpenInTracker;
    std::function<void (int patternId)> onPatternSelected;
    std::function<void (const std::vector<int>&)> onPatternsSelected;
    std::function<void()> onPatternsChanged;
    std::function<void()> onInstrumentsChanged;

    // --- ways of asking and telling the user ----------------------------------
    // By default asynchronous windows; tools and tests answer in their place.
    std::function<void (juce::PopupMenu menu, juce::Rectangle<int> screenTarget, std::function<void (int)> handler)>
        openMenu;
    std::function<void (const juce::String& title, const juce::String& text)> showWarning;
    std::function<void (const juce::String& title, const juce::String& text)> showInfo;
    // Calls back with the button's result (1 OK, 0 Cancel) and the text entered.
    std::function<void (const juce::String& currentName, std::function<void (int result, const juce::String& text)>)>
        askRename;
    std::function<void (const juce::String& title, std::vector<SplitTrackDialog::Item> items,
                        std::function<void (std::set<int>)> onSplit, const juce::String& explanation)>
        openSplitDialog;
    // Renders the pattern to audio; calls back with true once it is frozen.
    std::function<void (int patternId, std::function<void (bool)> done)> openFreezeDialog;

    // The library is built here unless one is handed in (tools and tests
    // hand in one whose choosers and warnings they answer).
    BlockPalettePanel (AudioEngine& engine, SkinManager& skins, std::unique_ptr<PatternLibraryPanel> library = {});
    ~BlockPalettePanel() override;

    // Re-reads the song's patterns; a multi-selection collapses to its first pattern.
    void refreshBlocks();
    // Selects the row of that pattern alone and scrolls to it; nothing when absent.
    void selectPattern (int patternId);
    void deselectAllRows();
    int getSelectedPatternId() const;
    std::vector<int> getSelectedPatternIds() const;

    // --- toolbar and menu operations ------------------------------------------
    void createNewBlock();
    void duplicateSelectedBlock();
    void copySelectedBlock();
    void pasteBlock();
    void deleteSelectedBlock();
    void renameBlock (int patternId);
    // The rename prompt's answer: trimmed; an empty name changes nothing.
    void applyRename (int patternId, const juce::String& enteredName);
    void showSplitPatternDialog (int patternId);
    void onSplitPatternDone (int patternId, const std::set<int>& instruments);
    void setPatternColour (int patternId, int colourIndex);
    void showBlockContextMenu (int patternId, juce::Point<int> screenPosition);
    // What a choice of the row menu does, as it arrives.
    void handleContextMenuChoice (int patternId, int choice);

    // --- state ----------------------------------------------------------------
    const std::vector<Pattern>& getPatterns() const noexcept { return patterns; }
    bool hasClipboard() const noexcept { return clipboard.has_value(); }
    PatternLibraryPanel& getLibrary() noexcept { return *library; }
    juce::ListBox& getList() noexcept { return list; }
    StudioIconButton& getNewButton() noexcept { return newButton; }
    StudioIconButton& getDuplicateButton() noexcept { return duplicateButton; }
    StudioIconButton& getCopyButton() noexcept { return copyButton; }
    StudioIconButton& getPasteButton() noexcept { return pasteButton; }
    StudioIconButton& getDeleteButton() noexcept { return deleteButton; }
    const juce::Label& getHintLabel() const noexcept { return hint; }
    juce::Rectangle<int> getDividerBounds() const noexcept { return dividerBounds; }
    float getLibraryShare() const noexcept { return libraryShare; }
    bool isDropHighlighted() const noexcept { return dropHighlight; }

    // --- ListBoxModel -----------------------------------------------------------
    int getNumRows() override { return (int) patterns.size(); }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void deleteKeyPressed (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rows) override;

    // --- DragAndDropTarget ------------------------------------------------------
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    // --- FileDragAndDropTarget --------------------------------------------------
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray&, int, int) override;
    void fileDragExit (const juce::StringArray&) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // --- Component --------------------------------------------------------------
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;

private:
    void libraryAddedPatterns (const std::vector<int>& ids);
    void setDropHighlight (bool on);
    void patternsChanged();
    int rowOfPattern (int patternId) const;

    AudioEngine& engine;
    SkinManager& skins;
    StudioIconButton newButton, duplicateButton, copyButton, pasteButton, deleteButton;
    juce::Label hint;
    juce::ListBox list { "patterns", this };
    std::unique_ptr<PatternLibraryPanel> library;
    juce::Rectangle<int> dividerBounds;
    float libraryShare = 0.5f;
    bool draggingDivider = false;
    bool dropHighlight = false;
    std::vector<Pattern> patterns;
    std::optional<Pattern> clipboard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlockPalettePanel)
};
} // namespace velmora::ui
