/*
 * Shows the song's patterns as a list with the pattern library docked below, and carries out the
 * edits behind its buttons, context menu, delete key and drops. The list draws from `patterns`, a
 * copy of the project's patterns that refreshBlocks() renews. An edit therefore changes the
 * project through the engine first, then refreshes, then selects by pattern id where there is a
 * new pattern to show, and tells the owner last. Song edits, layout arithmetic and menu building
 * are free functions that need no panel. Menus and dialogs answer later, so their handlers keep a
 * SafePointer and a pattern id, not a row.
 */
#include "views/arrangement/BlockPalettePanel.h"

#include "ui/SkinManager.h"
#include "ui/Theme.h"
#include "document/Project.h"
#include "document/TrackerDefaults.h"
#include "engine/AudioEngine.h"
#include "views/arrangement/DragDescriptions.h"
#include "views/export/MixdownDialogs.h"

#include <algorithm>

namespace velmora::ui
{
namespace
{
constexpr int kRowHeight = 52;
// The open library's least height. layoutPalette() goes below it only when the panel itself has
// less room than this.
constexpr int kLibraryMinimum = 110;
constexpr int kCollapsedLibrary = 24;
const juce::Colour kFrozenColour { 0xff8fd3ff };

bool holdsId (const std::vector<int>& ids, int id)
{
    return std::find (ids.begin(), ids.end(), id) != ids.end();
}
} // namespace

//==============================================================================
juce::String newPatternName (int patternsBefore)
{
    // Built from the count alone: 0 patterns give "Pattern 01", 11 give "Pattern 12". After a
    // deletion a name can come up again, so code must tell patterns apart by id, not by name.
    return "Pattern " + juce::String (patternsBefore + 1).paddedLeft ('0', 2);
}

// Clips and live scene cells refer to patterns by id, so both are cleaned in the same edit;
// otherwise they would point at a pattern that no longer exists. Ids not in the song are ignored:
// with patterns 3, 4 and 5, removing {4, 9} returns 1.
int removePatternsFromSong (Project& song, const std::vector<int>& patternIds)
{
    const auto before = song.patterns.size();
    const auto doomed = [&patternIds] (int id) { return holdsId (patternIds, id); };
    song.patterns.erase (std::remove_if (song.patterns.begin(), song.patterns.end(),
                                         [&] (const Pattern& p) { return doomed (p.id); }),
                         song.patterns.end());
    song.clips.erase (std::remove_if (song.clips.begin(), song.clips.end(), [&] (const Clip& c) { return doomed (c.patternId); }),
                      song.clips.end());
    // Cells are emptied in place with -1 instead of being erased, so the other cells keep their
    // positions in the scene.
    for (auto& scene : song.liveSceneSlots)
        for (auto& cell : scene)
            if (cell >= 0 && doomed (cell))
                cell = -1;
    return (int) (before - song.patterns.size());
}

// Returns false, with the song untouched, when the id is unknown. The name is also written into
// the label of each clip that plays the pattern, replacing whatever label the clip had.
bool renamePatternInSong (Project& song, int patternId, const juce::String& name)
{
    auto* pattern = song.findPattern (patternId);
    if (pattern == nullptr)
        return false;
    pattern->name = name;
    for (auto& clip : song.clips)
        if (clip.patternId == patternId)
            clip.label = name;
    return true;
}

// Takes the pattern by value, so the caller's original (the clipboard, for one) keeps its own id
// and name and can be pasted again. Returns the new id, or -1 when the song has no ids left; that
// is checked before anything is changed.
int appendPatternCopy (Project& song, Pattern copy, const juce::String& name)
{
    if (song.idsLeft() < 1)
        return -1;
    copy.id = song.takeNextId();
    copy.name = name;
    song.patterns.push_back (std::move (copy));
    return song.patterns.back().id;
}

//==============================================================================
PaletteLayout layoutPalette (int width, int height, bool libraryCollapsed, float libraryShare)
{
    // Works from the bottom up: library, divider, hint, and then the list takes what remains under
    // the buttons. For 240 x 600 with a share of 0.4, the content is 590 high and the library 236,
    // starting at y 359; the divider starts at 349, the hint at 333, and the list runs from 36 for
    // 294 pixels.
    PaletteLayout layout;
    const auto content = juce::Rectangle<int> (width, height).reduced (5);
    const int h = content.getHeight();

    int libraryHeight = kCollapsedLibrary;
    if (! libraryCollapsed)
    {
        const auto wanted = (float) h * libraryShare;
        // The share is held between the minimum and the panel height less 160, which leaves room
        // for the buttons and the list. At a height of 600 the cap is 440. Below a height of 270
        // the cap would fall under the minimum, so the inner max keeps it at 110.
        libraryHeight = wanted < (float) kLibraryMinimum
                            ? kLibraryMinimum
                            : (int) std::min (wanted, (float) std::max (kLibraryMinimum, height - 160));
    }
    // In a very low panel even the minimum does not fit, so the library shrinks to the content
    // height, and to 0 when there is none.
    libraryHeight = std::max (0, std::min (libraryHeight, h));
    layout.library = content.withTop (content.getBottom() - libraryHeight);
    layout.divider = { content.getX(), layout.library.getY() - 10, content.getWidth(), 10 };

    const int top = content.getY();
    for (int i = 0; i < 4; ++i)
        layout.buttons[i] = { content.getX() + i * (28 + 3), top, 28, 26 };
    layout.buttons[4] = { content.getRight() - 28, top, 28, 26 };

    layout.hint = { content.getX(), layout.divider.getY() - 16, content.getWidth(), 16 };
    const int listTop = top + 26 + 5;
    // Clamped because the hint moves above the list's top when the library takes up nearly the
    // whole panel.
    layout.list = { content.getX(), listTop, content.getWidth(), std::max (0, layout.hint.getY() - 3 - listTop) };
    return layout;
}

// The library lies below the mouse, so its share is what remains under it: y 360 in a panel of 600
// gives 0.4. The limits keep either part from being dragged away entirely, and a panel without
// height gets an even split instead of a division by zero.
float libraryShareForDrag (float mouseY, int panelHeight)
{
    if (panelHeight <= 0)
        return 0.5f;
    return juce::jlimit (0.2f, 0.8f, 1.0f - mouseY / (float) panelHeight);
}

// Three more pixels above and below make the 10 pixel divider a 16 pixel target. Pressing and
// hovering both use this zone, so the cursor changes where a drag can start.
juce::Rectangle<int> dividerGrabZone (juce::Rectangle<int> divider)
{
    return divider.expanded (0, 3);
}

// Bars are in row coordinates and must stay inside the dark strip paintListBoxItem() fills: it
// shares the left edge of 13 and the width less 22. A row too narrow for a useful strip, 34 pixels
// or less, gets no bars.
std::vector<juce::Rectangle<float>> paletteNoteBars (const Pattern& pattern, int width, int height)
{
    std::vector<juce::Rectangle<float>> bars;
    const auto viewWidth = (float) (width - 22);
    if (viewWidth <= 12.0f)
        return bars;
    // At least one step, since the count divides below. A row 222 wide has 200 pixels for notes,
    // so 64 steps give bars 3.125 wide; with very many steps the bars stay 2 wide and overlap.
    const int steps = std::max (1, pattern.beats * pattern.stepsPerBeat);
    const auto barWidth = std::max (viewWidth / (float) steps, 2.0f);
    // Bounded by the stored rows as well as by the steps, as the two counts need not agree.
    const auto rows = std::min (steps, pattern.rowCount());
    for (int i = 0; i < rows; ++i)
        for (const auto& cell : pattern.rows[(size_t) i].notes)
        {
            if (cell.note < 0)
                continue;
            // Notes 24 to 84 span the strip's height and notes outside are pinned to its edges. In
            // a row 52 high, note 24 lands at y 43, note 54 at 34.5 and note 84 at 26, so higher
            // notes stand higher.
            const auto a = juce::jlimit (0.0f, 1.0f, ((float) cell.note - 24.0f) / 60.0f);
            const auto y = 23.0f + (float) (height - 32) - (float) (height - 35) * a;
            bars.emplace_back (13.0f + (float) i / (float) steps * viewWidth, y, barWidth, 2.2f);
        }
    return bars;
}

juce::PopupMenu buildPaletteContextMenu (const PaletteMenuState& state, const Skin& skin)
{
    using namespace palettemenu;
    // The count is added to the two library items alone, because handleContextMenuChoice() applies
    // those to the whole selection and the others to the clicked pattern.
    const auto suffix = state.selectedCount >= 2 ? " (" + juce::String (state.selectedCount) + " patterns)" : juce::String();
    juce::PopupMenu menu;
    menu.addItem (openInTracker, "Open in Tracker Window");
    menu.addItem (rename, "Rename Pattern...");
    menu.addSeparator();
    menu.addItem (duplicate, "Duplicate Pattern");
    menu.addItem (copy, "Copy Pattern");
    menu.addItem (paste, "Paste Pattern", state.canPaste);
    menu.addItem (split, "Split Pattern by Instrument...");
    menu.addSeparator();
    if (state.frozen)
        menu.addItem (unfreeze, "Unfreeze Pattern (back to editable notes)");
    else
        menu.addItem (freeze, "Freeze Pattern (render to audio)");
    menu.addSeparator();
    menu.addItem (saveToLibrary, "Save to Pattern Library" + suffix);
    menu.addItem (exportPatterns, "Export Patterns..." + suffix);
    juce::PopupMenu colours;
    // Item ids run on from firstColour, and handleContextMenuChoice() subtracts it again to get
    // the index. The titles count from 1, so "Color 4" stores index 3.
    for (int i = 0; i < numColours; ++i)
        colours.addColouredItem (firstColour + i, "Color " + juce::String (i + 1), skin.trackColour (i));
    menu.addSubMenu ("Pattern Color", colours);
    menu.addSeparator();
    menu.addItem (remove, "Delete Pattern");
    return menu;
}

RenamePrompt renamePatternPrompt()
{
    return { "Rename Pattern", "Enter new name for this pattern:", "Pattern Name:" };
}

// The editor's name "name" and the result 1 for OK are relied on elsewhere: askRename reads the
// text by that name, and renameBlock() accepts the result 1 only.
std::unique_ptr<juce::AlertWindow> makeRenamePatternWindow (const juce::String& currentName)
{
    const auto prompt = renamePatternPrompt();
    auto window = std::make_unique<juce::AlertWindow> (prompt.title, prompt.message, juce::MessageBoxIconType::NoIcon);
    window->addTextEditor ("name", currentName, prompt.fieldLabel);
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    return window;
}

juce::String splitPatternExplanation()
{
    return "Creates two new patterns from this one: \"Split A\" keeps the unchecked instruments and \"Split B\" gets the "
           "checked ones. The original pattern is left unchanged. Note-offs are added so notes still stop at the same point.";
}

//==============================================================================
BlockPalettePanel::BlockPalettePanel (AudioEngine& e, SkinManager& s, std::unique_ptr<PatternLibraryPanel> embedded)
    : engine (e),
      skins (s),
      newButton ("NewBlock", s, StudioIconButton::add),
      duplicateButton ("DupBlock", s, StudioIconButton::duplicate),
      copyButton ("CopyBlock", s, StudioIconButton::copy),
      pasteButton ("PasteBlock", s, StudioIconButton::paste),
      deleteButton ("DelBlock", s, StudioIconButton::remove),
      library (embedded != nullptr ? std::move (embedded) : std::make_unique<PatternLibraryPanel> (e, s))
{
    const std::pair<StudioIconButton*, const char*> buttons[] = {
        { &newButton, "Create a new 8-beat x 8-step pattern" },
        { &duplicateButton, "Duplicate selected pattern" },
        { &copyButton, "Copy selected pattern to clipboard" },
        { &pasteButton, "Paste copied pattern as a new pattern" },
        { &deleteButton, "Delete selected pattern" },
    };
    for (const auto& [button, tip] : buttons)
    {
        button->setTooltip (tip);
        addAndMakeVisible (*button);
    }
    newButton.onClick = [this] { createNewBlock(); };
    duplicateButton.onClick = [this] { duplicateSelectedBlock(); };
    copyButton.onClick = [this] { copySelectedBlock(); };
    pasteButton.onClick = [this] { pasteBlock(); };
    deleteButton.onClick = [this] { deleteSelectedBlock(); };

    hint.setText ("Drag to Live/Arrange | SHIFT+Drop: Clone | Dbl-click: Tracker", juce::dontSendNotification);
    hint.setFont (juce::Font (10.0f));
    // The divider's grab zone reaches three pixels up over the hint. Letting clicks through here
    // means a press on that edge reaches the panel and can start a divider drag.
    hint.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (hint);

    list.setRowHeight (kRowHeight);
    list.setMultipleSelectionEnabled (true);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (list);

    library->onPatternsAdded = [this] (const std::vector<int>& ids) { libraryAddedPatterns (ids); };
    library->onInstrumentsAdded = [this] {
        if (onInstrumentsChanged)
            onInstrumentsChanged();
    };
    // Collapsing changes the library's height but not the panel's size, so JUCE would not call
    // resized() by itself; the layout is redone by hand.
    library->onCollapseChanged = [this] {
        resized();
        repaint();
    };
    addAndMakeVisible (*library);

    // The defaults for menus, alerts and dialogs are plain std::function members, so they can be
    // replaced. The code that uses them checks for an empty one first.
    openMenu = [] (juce::PopupMenu menu, juce::Rectangle<int> target, std::function<void (int)> handler) {
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (target), std::move (handler));
    };
    showWarning = [] (const juce::String& title, const juce::String& text) {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text, "OK");
    };
    showInfo = [] (const juce::String& title, const juce::String& text) {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, title, text, "OK");
    };
    askRename = [] (const juce::String& currentName, std::function<void (int, const juce::String&)> answered) {
        // The window gives up its unique_ptr because it must outlive this call; the modal callback
        // owns it from here on and deletes it. The text has to be read before the delete, and the
        // answer goes out after it.
        auto* window = makeRenamePatternWindow (currentName).release();
        window->enterModalState (true, juce::ModalCallbackFunction::create ([window, answered] (int result) {
            const auto text = window->getTextEditorContents ("name");
            delete window;
            answered (result, text);
        }));
    };
    openSplitDialog = [this] (const juce::String& title, std::vector<SplitTrackDialog::Item> items,
                              std::function<void (std::set<int>)> onSplit, const juce::String& explanation) {
        launchSplitTrackDialog (this, title, std::move (items), std::move (onSplit), explanation);
    };
    openFreezeDialog = [this] (int patternId, std::function<void (bool)> done) {
        showFreezePatternDialog (engine, patternId, -1, std::move (done));
    };

    refreshBlocks();
}

BlockPalettePanel::~BlockPalettePanel()
{
    // Takes the model away while the panel is still whole, so the list cannot call back into it
    // during destruction.
    list.setModel (nullptr);
}

//==============================================================================
void BlockPalettePanel::refreshBlocks()
{
    // Read before `patterns` is replaced, because the selected row is looked up in the old copy.
    // Rows can shift: if ids 3, 7, 9 become 7, 9 while 7 is selected, its row goes from 1 to 0,
    // and selecting by id finds it again. Of a multiple selection just the topmost pattern is
    // kept.
    const auto remembered = getSelectedPatternId();
    engine.readProject ([this] (const Project& p) { patterns = p.patterns; });
    list.updateContent();
    list.deselectAllRows();
    // If the remembered pattern is gone, nothing ends up selected. The first row is chosen only
    // when there was no selection before.
    if (remembered >= 0)
        selectPattern (remembered);
    else if (! patterns.empty())
        list.selectRow (0);
    pasteButton.setEnabled (clipboard.has_value());
    repaint();
}

int BlockPalettePanel::rowOfPattern (int patternId) const
{
    for (int row = 0; row < (int) patterns.size(); ++row)
        if (patterns[(size_t) row].id == patternId)
            return row;
    return -1;
}

// Replaces the selection with this one pattern. The id is searched in the panel's copy, so a
// pattern just added is found only after refreshBlocks(); an unknown id leaves the selection as it
// was.
void BlockPalettePanel::selectPattern (int patternId)
{
    const auto row = rowOfPattern (patternId);
    if (row >= 0)
        list.selectRow (row);
}

void BlockPalettePanel::deselectAllRows()
{
    list.deselectAllRows();
}

// With several rows selected this is the topmost one, not the last clicked: rows 2 and 5 give the
// pattern of row 2. Gives -1 when nothing is selected.
int BlockPalettePanel::getSelectedPatternId() const
{
    for (int row = 0; row < (int) patterns.size(); ++row)
        if (list.isRowSelected (row))
            return patterns[(size_t) row].id;
    return -1;
}

// The ids come in list order, whatever order the rows were clicked in.
std::vector<int> BlockPalettePanel::getSelectedPatternIds() const
{
    std::vector<int> ids;
    for (int row = 0; row < (int) patterns.size(); ++row)
        if (list.isRowSelected (row))
            ids.push_back (patterns[(size_t) row].id);
    return ids;
}

void BlockPalettePanel::patternsChanged()
{
    if (onPatternsChanged)
        onPatternsChanged();
}

//==============================================================================
void BlockPalettePanel::createNewBlock()
{
    // Stays -1 when the edit adds no pattern, for instance because the ids ran out; then the list,
    // the selection and the owner are left alone. Duplicating and pasting use the same signal.
    int newId = -1;
    engine.mutateProjectChecked ([&newId] (Project& p) {
        if (p.idsLeft() < 1)
            return;
        // The shape of the tracker defaults as the tracker keeps them for the run.
        const auto& shape = getTrackerDefaults();
        newId = p.addPattern (newPatternName ((int) p.patterns.size()), shape.beats, shape.lpb, shape.noteCols, 0)->id;
    });
    if (newId < 0)
        return;
    // The refresh has to come first, since selectPattern() searches the copy it renews. The owner
    // hears of the new pattern before being asked to open it.
    refreshBlocks();
    selectPattern (newId);
    patternsChanged();
    if (onOpenInTracker)
        onOpenInTracker (newId);
}

void BlockPalettePanel::duplicateSelectedBlock()
{
    const auto id = getSelectedPatternId();
    if (id < 0)
        return;
    int cloneId = -1;
    engine.mutateProjectChecked ([&] (Project& p) {
        if (p.idsLeft() < 1)
            return;
        if (const auto* clone = clonePattern (p, id))
            cloneId = clone->id;
    });
    if (cloneId < 0)
        return;
    refreshBlocks();
    selectPattern (cloneId);
    patternsChanged();
}

// Keeps the pattern itself, not its id, so pasting still works after the original was deleted.
// When the id is no longer in the project, the earlier clipboard content stays.
void BlockPalettePanel::copySelectedBlock()
{
    const auto id = getSelectedPatternId();
    if (id < 0)
        return;
    engine.readProject ([&] (const Project& p) {
        if (const auto* pattern = p.findPattern (id))
            clipboard = *pattern;
    });
    pasteButton.setEnabled (clipboard.has_value());
}

void BlockPalettePanel::pasteBlock()
{
    if (! clipboard)
        return;
    int newId = -1;
    // Always named after the clipboard, so pasting twice gives two " (Paste)"s, not " (Paste) (Paste)".
    engine.mutateProjectChecked ([&] (Project& p) { newId = appendPatternCopy (p, *clipboard, clipboard->name + " (Paste)"); });
    if (newId < 0)
        return;
    refreshBlocks();
    selectPattern (newId);
    patternsChanged();
}

// Removes the whole selection. The context menu narrows the selection to the clicked pattern
// before it calls this, while the toolbar button and the delete key do not.
void BlockPalettePanel::deleteSelectedBlock()
{
    const auto ids = getSelectedPatternIds();
    if (ids.empty())
        return;
    engine.mutateProject ([&ids] (Project& p) { removePatternsFromSong (p, ids); });
    refreshBlocks();
    patternsChanged();
}

// The answer arrives after this returns, so it carries the id: the rows may have changed by then,
// and the panel may be gone. Results other than 1 (OK) drop the text.
void BlockPalettePanel::renameBlock (int patternId)
{
    const auto row = rowOfPattern (patternId);
    if (row < 0 || ! askRename)
        return;
    juce::Component::SafePointer<BlockPalettePanel> self (this);
    askRename (patterns[(size_t) row].name, [self, patternId] (int result, const juce::String& text) {
        if (result == 1 && self != nullptr)
            self->applyRename (patternId, text);
    });
}

// Surrounding spaces are cut off, so "  Bass " becomes "Bass" and a name of spaces alone changes
// nothing. If the pattern was deleted while the dialog was open, `renamed` stays false and the
// owner is not told of a change.
void BlockPalettePanel::applyRename (int patternId, const juce::String& enteredName)
{
    const auto name = enteredName.trim();
    if (name.isEmpty())
        return;
    bool renamed = false;
    engine.mutateProject ([&] (Project& p) { renamed = renamePatternInSong (p, patternId, name); });
    if (! renamed)
        return;
    refreshBlocks();
    patternsChanged();
}

// Offers one unticked item per instrument found in the pattern, with its note count. The split
// itself happens in onSplitPatternDone(), once the dialog hands back the ticked set.
void BlockPalettePanel::showSplitPatternDialog (int patternId)
{
    const auto counts = engine.instrumentsInPattern (patternId);
    juce::String title;
    std::vector<SplitTrackDialog::Item> items;
    engine.readProject ([&] (const Project& p) {
        if (const auto* pattern = p.findPattern (patternId))
            title = pattern->name;
        for (const auto& [instrument, notes] : counts)
        {
            // A pattern can name an instrument index the project does not have. It still gets an
            // item, with a null name passed to the label, so its notes can be split off too.
            const auto* name = instrument >= 0 && instrument < (int) p.instruments.size()
                                   ? &p.instruments[(size_t) instrument].name
                                   : nullptr;
            items.push_back ({ instrument, splitItemLabel (instrument, name, notes), false });
        }
    });
    if (items.empty())
    {
        if (showInfo)
            showInfo ("Split Pattern", "This pattern has no notes to split.");
        return;
    }
    if (! openSplitDialog)
        return;
    juce::Component::SafePointer<BlockPalettePanel> self (this);
    openSplitDialog (title, std::move (items),
                     [self, patternId] (std::set<int> chosen) {
                         if (self != nullptr)
                             self->onSplitPatternDone (patternId, chosen);
                     },
                     splitPatternExplanation());
}

void BlockPalettePanel::onSplitPatternDone (int patternId, const std::set<int>& instruments)
{
    const auto result = engine.splitPatternByInstruments (patternId, instruments);
    if (! result.ok)
    {
        if (showWarning)
            showWarning ("Split Pattern", result.error);
        return;
    }
    refreshBlocks();
    // The new half holds what the user ticked, so that is what they look for next.
    selectPattern (result.patternBId);
    patternsChanged();
}

void BlockPalettePanel::setPatternColour (int patternId, int colourIndex)
{
    engine.mutateProject ([&] (Project& p) {
        if (auto* pattern = p.findPattern (patternId))
            pattern->colorIndex = colourIndex;
    });
    refreshBlocks();
    patternsChanged();
}

// The menu's state is read once, as it opens. The pattern can disappear before a choice is made,
// which is why the handler looks it up again.
void BlockPalettePanel::showBlockContextMenu (int patternId, juce::Point<int> screenPosition)
{
    if (! openMenu)
        return;
    PaletteMenuState state;
    state.frozen = engine.isPatternFrozen (patternId);
    state.canPaste = clipboard.has_value();
    state.selectedCount = list.getNumSelectedRows();
    juce::Component::SafePointer<BlockPalettePanel> self (this);
    openMenu (buildPaletteContextMenu (state, skins.getCurrentSkin()), { screenPosition.x, screenPosition.y, 1, 1 },
              [self, patternId] (int choice) {
                  if (self != nullptr)
                      self->handleContextMenuChoice (patternId, choice);
              });
}

void BlockPalettePanel::handleContextMenuChoice (int patternId, int choice)
{
    using namespace palettemenu;
    // 0 means the menu was dismissed.
    if (choice == 0 || rowOfPattern (patternId) < 0)
        return;
    // A click outside the selection replaces it, a click inside keeps it. With 2 and 3 selected,
    // saving from the menu of 3 stores both, while saving from the menu of 5 stores 5 alone.
    if (! holdsId (getSelectedPatternIds(), patternId))
        selectPattern (patternId);
    if (choice == saveToLibrary || choice == exportPatterns)
    {
        const auto ids = getSelectedPatternIds();
        if (choice == saveToLibrary)
            library->savePatternsToLibrary (ids);
        else
            library->exportProjectPatterns (ids);
        return;
    }
    // Everything else works on the clicked pattern alone.
    selectPattern (patternId);
    if (choice >= firstColour && choice < firstColour + numColours)
    {
        setPatternColour (patternId, choice - firstColour);
        return;
    }
    switch (choice)
    {
        case openInTracker:
            if (onOpenInTracker)
                onOpenInTracker (patternId);
            break;
        case rename: renameBlock (patternId); break;
        case duplicate: duplicateSelectedBlock(); break;
        case copy: copySelectedBlock(); break;
        case paste: pasteBlock(); break;
        case split: showSplitPatternDialog (patternId); break;
        case unfreeze:
            engine.unfreezePattern (patternId);
            refreshBlocks();
            patternsChanged();
            break;
        case freeze:
            if (openFreezeDialog)
            {
                juce::Component::SafePointer<BlockPalettePanel> self (this);
                // Refreshes whatever the dialog reports, because the result is ignored here.
                openFreezeDialog (patternId, [self] (bool) {
                    if (self == nullptr)
                        return;
                    self->refreshBlocks();
                    self->patternsChanged();
                });
            }
            break;
        case remove: deleteSelectedBlock(); break;
        default: break;
    }
}

// Selects the added patterns together, in place of the selection refreshBlocks() restored. An
// empty list of ids refreshes the rows without telling the owner.
void BlockPalettePanel::libraryAddedPatterns (const std::vector<int>& ids)
{
    refreshBlocks();
    if (ids.empty())
        return;
    list.deselectAllRows();
    int last = -1;
    for (int row = 0; row < (int) patterns.size(); ++row)
        if (holdsId (ids, patterns[(size_t) row].id))
        {
            // The arguments mean: do not scroll, and keep the rows already selected. Scrolling
            // happens once, to the last added row, instead of jumping for each.
            list.selectRow (row, true, false);
            last = row;
        }
    if (last >= 0)
        list.scrollToEnsureRowIsOnscreen (last);
    patternsChanged();
}

//==============================================================================
void BlockPalettePanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // A ListBox can also ask for rows past the end of the data; these stay blank.
    if (row < 0 || row >= (int) patterns.size())
        return;
    const auto& skin = skins.getCurrentSkin();
    const auto& pattern = patterns[(size_t) row];
    const auto colour = skin.trackColour (pattern.colorIndex);
    const auto w = (float) width, h = (float) height;

    const juce::Rectangle<float> box (3.0f, 2.5f, w - 6.0f, h - 5.0f);
    // The colour the eye sees behind the text. A selected row is filled with a translucent colour,
    // so it is blended over the list's background here to let readableOn() judge contrast against
    // the real result.
    const auto boxFill = selected ? skin.behindLists().overlaidWith (colour.withAlpha (0.24f)) : skin.bgSurface;
    g.setColour (selected ? colour.withAlpha (0.24f) : skin.bgSurface);
    g.fillRoundedRectangle (box, 5.0f);
    g.setColour (selected ? colour : skin.borderSubtle);
    g.drawRoundedRectangle (box, 5.0f, selected ? 1.5f : 1.0f);
    g.setColour (colour);
    g.fillRoundedRectangle (box.withWidth (5.0f), 2.5f);

    const bool frozen = pattern.playsFrozenAudio();
    g.setColour (readableOn (boxFill, skin.textPrimary));
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    // The name ends four pixels before the next badge: with the start at 13, the width less 68
    // stops at width - 55, and the beats badge begins at width - 51. A frozen pattern needs 120
    // instead, for the extra badge at width - 103.
    g.drawText (pattern.name, 13, 5, std::max (0, width - (frozen ? 120 : 68)), 16, juce::Justification::centredLeft, true);

    const juce::Rectangle<float> badge (w - 51.0f, 6.5f, 42.0f, 15.0f);
    g.setColour (colour.withAlpha (0.22f));
    g.fillRoundedRectangle (badge, 3.0f);
    g.setColour (readableOn (boxFill.overlaidWith (colour.withAlpha (0.22f)), colour.brighter (0.25f)));
    g.setFont (juce::Font (9.5f, juce::Font::bold));
    g.drawText (juce::String (pattern.beats) + "b/" + juce::String (pattern.stepsPerBeat), badge, juce::Justification::centred);

    if (frozen)
    {
        const juce::Rectangle<float> frozenBadge (w - 103.0f, 6.5f, 48.0f, 15.0f);
        g.setColour (kFrozenColour.withAlpha (0.2f));
        g.fillRoundedRectangle (frozenBadge, 3.0f);
        g.setColour (readableOn (boxFill.overlaidWith (kFrozenColour.withAlpha (0.2f)), kFrozenColour));
        g.drawText ("FROZEN", frozenBadge, juce::Justification::centred);
    }

    g.setColour (skin.bgDeep);
    // The strip under the note bars. Its edges and those in paletteNoteBars() have to change
    // together.
    g.fillRoundedRectangle (13.0f, 25.5f, w - 22.0f, h - 32.0f, 3.0f);
    g.setColour (colour.withAlpha (0.85f));
    for (const auto& bar : paletteNoteBars (pattern, width, height))
        g.fillRect (bar);
}

void BlockPalettePanel::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    if (row < 0 || row >= (int) patterns.size())
        return;
    const auto id = patterns[(size_t) row].id;
    // A click inside a multiple selection reports all its patterns; otherwise just the clicked one
    // is reported. The owner is told before a right click opens the menu.
    if (list.getNumSelectedRows() >= 2 && list.isRowSelected (row))
    {
        if (onPatternsSelected)
            onPatternsSelected (getSelectedPatternIds());
    }
    else if (onPatternSelected)
        onPatternSelected (id);
    if (event.mods.isPopupMenu())
        showBlockContextMenu (id, event.getScreenPosition());
}

void BlockPalettePanel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (row >= 0 && row < (int) patterns.size() && onOpenInTracker)
        onOpenInTracker (patterns[(size_t) row].id);
}

// The row passed in is not used; the current selection decides what goes.
void BlockPalettePanel::deleteKeyPressed (int)
{
    deleteSelectedBlock();
}

juce::var BlockPalettePanel::getDragSourceDescription (const juce::SparseSet<int>&)
{
    return paletteSelectionDescription (getSelectedPatternIds());
}

//==============================================================================
bool BlockPalettePanel::isInterestedInDragSource (const SourceDetails& details)
{
    // Accepts a drag from inside the program when its description yields at least one pattern
    // library file.
    return ! patternLibraryFilesOfDescription (details.description.toString()).isEmpty();
}

void BlockPalettePanel::setDropHighlight (bool on)
{
    dropHighlight = on;
    repaint();
}

void BlockPalettePanel::itemDragEnter (const SourceDetails&) { setDropHighlight (true); }
void BlockPalettePanel::itemDragExit (const SourceDetails&) { setDropHighlight (false); }

void BlockPalettePanel::itemDropped (const SourceDetails& details)
{
    setDropHighlight (false);
    library->addPatternBundlesToProject (patternLibraryFilesOfDescription (details.description.toString()));
}

// One pattern bundle among the files is enough to accept the drag; filesDropped() then leaves out
// the others.
bool BlockPalettePanel::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (isPatternBundleFile (juce::File (path)))
            return true;
    return false;
}

void BlockPalettePanel::fileDragEnter (const juce::StringArray&, int, int) { setDropHighlight (true); }
void BlockPalettePanel::fileDragExit (const juce::StringArray&) { setDropHighlight (false); }

void BlockPalettePanel::filesDropped (const juce::StringArray& files, int x, int y)
{
    setDropHighlight (false);
    juce::Array<juce::File> bundles;
    for (const auto& path : files)
        if (isPatternBundleFile (juce::File (path)))
            bundles.add (juce::File (path));
    // A drop onto the library is the library's own import; adding it here too
    // would put the same patterns into the song twice.
    if (bundles.isEmpty() || library->getBounds().contains (x, y))
        return;
    library->addPatternBundlesToProject (bundles);
}

//==============================================================================
void BlockPalettePanel::paint (juce::Graphics& g)
{
    const auto& skin = skins.getCurrentSkin();
    if (skin.id == "velmora" && softGradientBackground().isValid())
        drawSoftGradientBackground (g, getLocalBounds().toFloat());
    else
        g.fillAll (skin.bgBase);
    g.setColour (skin.borderSubtle);
    g.fillRect (dividerBounds.getX(), dividerBounds.getCentreY(), dividerBounds.getWidth(), 1);
    // Taken from the current skin at each paint, so the hint follows a skin change as soon as the
    // panel repaints.
    hint.setColour (juce::Label::textColourId, skin.readable (skin.textMuted));
}

// Drawn after the children, because the list would otherwise cover the highlight.
void BlockPalettePanel::paintOverChildren (juce::Graphics& g)
{
    if (dropHighlight)
        paintListDropHighlight (g, list.getBounds().toFloat().reduced (1.0f), skins.getCurrentSkin(),
                                "+ Drop to Add to Project");
}

// Also called directly when the library collapses or the divider moves. The divider is not a
// component, so its bounds are kept for paint() and the mouse methods.
void BlockPalettePanel::resized()
{
    const auto layout = layoutPalette (getWidth(), getHeight(), library->isCollapsed(), libraryShare);
    StudioIconButton* buttons[] = { &newButton, &duplicateButton, &copyButton, &pasteButton, &deleteButton };
    for (int i = 0; i < 5; ++i)
        buttons[i]->setBounds (layout.buttons[i]);
    list.setBounds (layout.list);
    hint.setBounds (layout.hint);
    dividerBounds = layout.divider;
    library->setBounds (layout.library);
}

void BlockPalettePanel::mouseDown (const juce::MouseEvent& e)
{
    // Decided once, at the press: a drag that starts elsewhere does not move the divider when it
    // crosses it, and one that starts here continues outside the zone. A collapsed library has a
    // fixed height, so there is nothing to drag.
    draggingDivider = ! library->isCollapsed() && dividerGrabZone (dividerBounds).contains (e.getPosition());
}

void BlockPalettePanel::mouseDrag (const juce::MouseEvent& e)
{
    if (! draggingDivider)
        return;
    // The share is stored, not the height, so the library keeps its proportion when the panel is
    // resized and gets it back after being collapsed.
    libraryShare = libraryShareForDrag (e.position.y, getHeight());
    resized();
    repaint();
}

void BlockPalettePanel::mouseUp (const juce::MouseEvent&)
{
    draggingDivider = false;
}

void BlockPalettePanel::mouseMove (const juce::MouseEvent& e)
{
    const bool overDivider = ! library->isCollapsed() && dividerGrabZone (dividerBounds).contains (e.getPosition());
    setMouseCursor (overDivider ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
}
} // namespace velmora::ui
