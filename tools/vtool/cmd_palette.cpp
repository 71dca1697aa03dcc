// vtool palette and the palette's snapshot and window: the real pattern
// palette over a device-less engine, its menus, prompts, split dialog and
// alerts answered by the actions given on the command line.
#include "tools/vtool/ViewHarness.h"
#include "tools/vtool/Vtool.h"

#include "app/MainComponent.h"
#include "ui/SkinManager.h"
#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"
#include "views/arrangement/ArrangementView.h"
#include "views/arrangement/BlockPalettePanel.h"

#include <algorithm>
#include <utility>

using velmora::AudioEngine;
using velmora::ui::BlockPalettePanel;
using velmora::ui::PatternLibraryPanel;

namespace
{
// Plays a script of text actions against a pattern palette and prints the resulting state as JSON.
// The harness replaces the panel's hooks, so a menu, rename prompt or split dialog is not shown
// but kept in a field until a later action answers it. The action that opens one must therefore
// come before the one that answers it. Callbacks and alerts collect in order over the whole run
// and are reported after the last action. The registrar at the end offers a plain panel, without
// the harness, as a snapshot view of the size set here.
constexpr int kWidth = 320, kHeight = 720;

// Wraps the ids in one array, so that a callback taking a list is recorded with a single argument.
juce::Array<juce::var> idList (const std::vector<int>& ids)
{
    juce::Array<juce::var> list;
    for (const auto id : ids)
        list.add (id);
    return list;
}

// The embedded library with its dialogs answered: warnings are recorded,
// file choosers are cancelled (and recorded), replacing is refused.
class ScriptedLibrary : public PatternLibraryPanel
{
public:
    // Keeps references to the caller's two arrays, which must outlive this object.
    ScriptedLibrary (AudioEngine& e, velmora::SkinManager& s, juce::Array<juce::var>& alertsOut,
                     juce::Array<juce::var>& callbacksOut)
        : PatternLibraryPanel (e, s), alerts (alertsOut), callbacks (callbacksOut)
    {
    }

protected:
    // Writes to the same array as the panel's own warnings, so the report shows them in one
    // sequence without telling the source.
    void showWarning (const juce::String& title, const juce::String& text) override
    {
        alerts.add (vtool::object ({ { "title", title }, { "text", text } }));
    }
    void chooseImportFiles (std::function<void (const juce::Array<juce::File>&)> chosen) override
    {
        // Recorded before the answer, so anything the answer sets off comes later in the report.
        callbacks.add (vtool::object ({ { "name", "library.chooseImportFiles" }, { "args", juce::Array<juce::var>() } }));
        // Answers at once on the same call. The empty list stands for a cancelled chooser.
        chosen ({});
    }
    void chooseExportTarget (const juce::File& proposed, std::function<void (const juce::File&)> chosen) override
    {
        // The proposed path is recorded too, so a script can check the file name the library
        // suggests.
        callbacks.add (vtool::object ({ { "name", "library.chooseExportTarget" },
                                        { "args", juce::Array<juce::var> { proposed.getFullPathName() } } }));
        chosen ({});
    }
    // Unlike the choosers, this leaves no entry in the report.
    void confirmReplace (const juce::File&, std::function<void (bool)> answer) override { answer (false); }

private:
    juce::Array<juce::var>& alerts;
    juce::Array<juce::var>& callbacks;
};

// Holds the song, the panel and whatever is waiting for an answer. The arrays are declared before
// the panel because the library inside it refers to them, and members are destroyed in reverse
// order. The engine and skins belong to the base, so they outlive the panel as well.
struct PaletteHarness : vtool::ViewSong
{
    juce::Array<juce::var> callbacks, alerts;
    std::unique_ptr<BlockPalettePanel> panel;

    // The lines of the menu opened last. They stay after a choice, so the report can still show
    // them; whether the menu is open is told by chooseFromMenu.
    std::vector<velmora::ui::PopupMenuLine> menu;
    // Set while a menu waits for a choice, empty otherwise.
    std::function<void (int)> chooseFromMenu;
    // Set while a rename prompt waits. It takes 1 for OK or 0 for Cancel, and the name.
    std::function<void (int, const juce::String&)> answerPrompt;
    juce::String promptText; // what the prompt's name field holds until the user types
    // Null when no split dialog is open.
    std::unique_ptr<velmora::ui::SplitTrackDialog> splitDialog;

    // The song comes first, as the panel is built over the loaded engine. On false there is no
    // panel yet, so no action or report may follow.
    bool open (const juce::StringArray& args, juce::String& error)
    {
        if (! openSong (args[0], args, error))
            return false;

        // The panel takes ownership of the scripted library, which writes into this harness's
        // arrays.
        panel = std::make_unique<BlockPalettePanel> (engine, skins,
                                                     std::make_unique<ScriptedLibrary> (engine, skins, alerts, callbacks));
        panel->setSize (kWidth, kHeight);
        attach();
        return true;
    }

    void record (const char* name, juce::Array<juce::var> args)
    {
        callbacks.add (vtool::object ({ { "name", name }, { "args", args } }));
    }

    // The hooks capture this harness by pointer, so it has to stay at the same address for as long
    // as the panel lives.
    void attach()
    {
        auto& p = *panel;
        p.onOpenInTracker = [this] (int id) { record ("onOpenInTracker", { id }); };
        p.onPatternSelected = [this] (int id) { record ("onPatternSelected", { id }); };
        p.onPatternsSelected = [this] (const std::vector<int>& ids) { record ("onPatternsSelected", { juce::var (idList (ids)) }); };
        p.onPatternsChanged = [this] { record ("onPatternsChanged", {}); };
        p.onInstrumentsChanged = [this] { record ("onInstrumentsChanged", {}); };
        // One handler serves both hooks, so the report does not distinguish a warning from an
        // information box.
        p.showWarning = p.showInfo = [this] (const juce::String& title, const juce::String& text) {
            alerts.add (vtool::object ({ { "title", title }, { "text", text } }));
        };
        // Nothing is shown: the lines are copied for the report and the handler is kept for a
        // choose action. A second menu replaces one that was never answered.
        p.openMenu = [this] (juce::PopupMenu m, juce::Rectangle<int>, std::function<void (int)> handler) {
            menu = velmora::ui::flattenPopupMenu (m);
            chooseFromMenu = std::move (handler);
        };
        p.askRename = [this] (const juce::String& current, std::function<void (int, const juce::String&)> answered) {
            const auto prompt = velmora::ui::renamePatternPrompt();
            alerts.add (vtool::object ({ { "title", prompt.title }, { "text", prompt.message }, { "name", current } }));
            // Remembered for an answer without a name, which then acts like a user who leaves the
            // field as it is.
            promptText = current;
            answerPrompt = std::move (answered);
        };
        // Replaces a dialog that is still open. Its onSplit runs only once a split action confirms
        // the dialog.
        p.openSplitDialog = [this] (const juce::String& title, std::vector<velmora::ui::SplitTrackDialog::Item> items,
                                    std::function<void (std::set<int>)> onSplit, const juce::String& explanation) {
            splitDialog = std::make_unique<velmora::ui::SplitTrackDialog> (title, std::move (items), std::move (onSplit),
                                                                            explanation);
        };
        // The freeze the progress window would run, here on this thread.
        p.openFreezeDialog = [this] (int id, std::function<void (bool)> done) {
            // Blocks until the freeze has ended. A failure is recorded before done is called, so
            // its alert precedes whatever done triggers, and done is called in both cases.
            const auto outcome = engine.freezePattern (id, -1);
            if (! outcome.ok)
                alerts.add (vtool::object ({ { "title", "Freeze Pattern" }, { "text", outcome.error } }));
            done (outcome.ok);
        };
    }

    // The position is the centre of the list for every row, because the handlers receive the row
    // number separately. Only the modifiers and the click count vary.
    juce::MouseEvent click (int mods, int clicks)
    {
        const auto now = juce::Time::getCurrentTime();
        const auto at = panel->getList().getBounds().getCentre().toFloat();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys (mods),
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, panel.get(), panel.get(),
                                 now, at, now, clicks, false);
    }
};

// Accepts the whole list or none of it. With five rows, "0, 3" gives 0 and 3, while "5", "1,,2"
// and empty text fail. The limit of six digits keeps the conversion within int. On false, rows may
// already hold the pieces before the bad one.
bool parseRows (const juce::String& text, int rowCount, std::vector<int>& rows)
{
    for (const auto& piece : juce::StringArray::fromTokens (text, ",", ""))
    {
        const auto t = piece.trim();
        if (t.isEmpty() || ! t.containsOnly ("0123456789") || t.length() > 6 || t.getIntValue() >= rowCount)
            return false;
        rows.push_back (t.getIntValue());
    }
    return ! rows.empty();
}

// Splits at the first colon only, so "split:tick:0,2" has the verb split and the argument
// "tick:0,2". True means that the action was delivered, not that the panel changed anything.
bool applyAction (PaletteHarness& h, const juce::String& action, juce::String& error)
{
    auto& panel = *h.panel;
    auto& list = panel.getList();
    const auto verb = action.upToFirstOccurrenceOf (":", false, false);
    const auto arg = action.fromFirstOccurrenceOf (":", false, false);
    // Sets the error and returns false, so a failed check can leave in one statement.
    const auto bad = [&] (const juce::String& wants) {
        error = "action \"" + action + "\": " + wants;
        return false;
    };
    // Counted afresh for each action, since an earlier one may have added or deleted rows.
    const int rowCount = panel.getNumRows();

    if (verb == "select")
    {
        std::vector<int> rows;
        if (! parseRows (arg, rowCount, rows))
            return bad ("wants ROW[,ROW...] with rows of the list (0 to " + juce::String (rowCount - 1) + ")");
        // Cleared once up front; each selectRow then adds its row, because its last argument keeps
        // the others selected.
        list.deselectAllRows();
        for (const auto row : rows)
            list.selectRow (row, false, false);
        return true;
    }
    if (verb == "click" || verb == "dblclick")
    {
        auto parts = juce::StringArray::fromTokens (arg, ",", "");
        std::vector<int> rows;
        // "3,right" is a right click on row 3. Any other second part is refused, and a double
        // click takes the row alone.
        const bool right = parts.size() == 2 && parts[1] == "right";
        if (parts.isEmpty() || parts.size() > (verb == "click" ? 2 : 1) || (parts.size() == 2 && ! right)
            || ! parseRows (parts[0], rowCount, rows))
            return bad (verb == "click" ? "wants ROW[,right] with a row of the list" : "wants ROW with a row of the list");
        const auto row = rows.front();
        const int mods = right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        if (verb == "dblclick")
        {
            // Goes straight to the handler; the selection is not changed here first.
            panel.listBoxItemDoubleClicked (row, h.click (mods, 2));
            return true;
        }
        // As the list's row does: a selected row selects on release, others on press.
        const auto event = h.click (mods, 1);
        // The selection changes before the click is handled, so the handler already sees the new
        // one.
        list.selectRowsBasedOnModifierKeys (row, event.mods, list.isRowSelected (row));
        panel.listBoxItemClicked (row, event);
        return true;
    }
    if (verb == "button")
    {
        const std::pair<const char*, juce::Button*> buttons[] = { { "new", &panel.getNewButton() },
                                                                  { "dup", &panel.getDuplicateButton() },
                                                                  { "copy", &panel.getCopyButton() },
                                                                  { "paste", &panel.getPasteButton() },
                                                                  { "delete", &panel.getDeleteButton() } };
        const auto it = std::find_if (std::begin (buttons), std::end (buttons), [&] (const auto& b) { return arg == b.first; });
        if (it == std::end (buttons))
            return bad ("wants new, dup, copy, paste or delete");
        // triggerClick only posts a message. Running the loop for 20 ms lets the click take effect
        // before the next action looks at the panel.
        it->second->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return true;
    }
    if (verb == "choose")
    {
        if (! h.chooseFromMenu || arg.isEmpty() || ! arg.containsOnly ("0123456789"))
            return bad ("wants the id of an item of a menu that is open");
        const auto id = arg.getIntValue();
        // A disabled item is refused as well, since a user could not pick it.
        const auto line = std::find_if (h.menu.begin(), h.menu.end(), [id] (const auto& l) { return l.id == id; });
        if (line == h.menu.end() || ! line->enabled)
            return bad ("the menu has no enabled item " + arg);
        // The handler is taken out of the field before it runs. It may open another menu, whose
        // handler would be lost if the field were cleared afterwards, and a menu can be answered
        // only once.
        auto choose = std::exchange (h.chooseFromMenu, nullptr);
        choose (id);
        return true;
    }
    if (verb == "answer")
    {
        if (! h.answerPrompt)
            return bad ("no prompt is waiting for an answer");
        // "1:name=Intro" splits into the result 1 and the field "name=Intro". Only the first colon
        // separates, so a name may contain more of them.
        const auto result = arg.upToFirstOccurrenceOf (":", false, false);
        const auto field = arg.fromFirstOccurrenceOf (":", false, false);
        if ((result != "0" && result != "1") || (field.isNotEmpty() && ! field.startsWith ("name=")))
            return bad ("wants 1 (OK) or 0 (Cancel), then optionally :name=TEXT");
        // Emptied before the call for the same reason as the menu handler.
        auto answer = std::exchange (h.answerPrompt, nullptr);
        answer (result.getIntValue(), field.isNotEmpty() ? field.fromFirstOccurrenceOf ("name=", false, false) : h.promptText);
        return true;
    }
    if (verb == "split")
    {
        if (h.splitDialog == nullptr)
            return bad ("no split dialog is open");
        // This reference dies with the dialog, so the branches that reset or move the dialog must
        // not use it afterwards.
        auto& d = *h.splitDialog;
        if (arg == "all")
            d.getSelectAllButton().triggerClick();
        else if (arg == "none")
            d.getSelectNoneButton().triggerClick();
        else if (arg == "escape")
            h.splitDialog.reset();
        else if (arg == "split")
        {
            // The code below calls split directly and not through the button, so the button's
            // disabled state has to be checked here.
            if (! d.getSplitButton().isEnabled())
                return bad ("nothing is ticked");
            // Moved out first, so the field is already empty when the split callback runs and can
            // take a new dialog. The local pointer keeps this one alive until the call is over.
            auto dialog = std::move (h.splitDialog);
            dialog->split();
            return true;
        }
        else if (arg.startsWith ("tick:"))
        {
            // Each click flips its item, so an item that is already ticked becomes unticked. The
            // indices are checked one at a time, and those before a bad one have already been
            // triggered.
            for (const auto& index : juce::StringArray::fromTokens (arg.fromFirstOccurrenceOf ("tick:", false, false), ",", ""))
            {
                if (index.isEmpty() || ! index.containsOnly ("0123456789") || index.getIntValue() >= d.getNumToggles())
                    return bad ("wants tick:I[,I...] with indices of the dialog's items");
                d.getToggle (index.getIntValue()).triggerClick();
            }
        }
        else
            return bad ("wants tick:I[,I...], all, none, split or escape");
        // Delivers the clicks posted above, so the next action finds the ticks in place.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return true;
    }
    if (verb == "drop-files")
    {
        // Paths are separated by a bar, which leaves commas free for use in file names. Empty
        // pieces are dropped and the rest made absolute.
        juce::StringArray files;
        for (const auto& path : juce::StringArray::fromTokens (arg, "|", ""))
            if (path.isNotEmpty())
                files.add (vtool::fileArg (path).getFullPathName());
        if (files.isEmpty())
            return bad ("wants PATH[|PATH...]");
        // Over the list, where a user drops bundles to add them.
        const auto at = list.getBounds().getCentre();
        // Follows the order of a real drag: ask for interest, enter, then drop. If the panel
        // declines, nothing is dropped and the action still succeeds, so the script has to read
        // the effect from the report.
        if (panel.isInterestedInFileDrag (files))
        {
            panel.fileDragEnter (files, at.x, at.y);
            panel.filesDropped (files, at.x, at.y);
        }
        return true;
    }
    if (verb == "drop")
    {
        if (arg.isEmpty())
            return bad ("wants DESCRIPTION");
        // There is no source component, so the panel has only the description and the position to
        // go by.
        const juce::DragAndDropTarget::SourceDetails details (arg, nullptr, list.getBounds().getCentre());
        if (panel.isInterestedInDragSource (details))
        {
            panel.itemDragEnter (details);
            panel.itemDropped (details);
        }
        return true;
    }
    return bad ("unknown action; use select, click, dblclick, button, choose, answer, split, drop-files or drop");
}

// Reads the panel as the last action left it, along with everything recorded since it was opened.
juce::var report (PaletteHarness& h)
{
    auto& panel = *h.panel;
    juce::Array<juce::var> rows;
    const auto& patterns = panel.getPatterns();
    for (int row = 0; row < (int) patterns.size(); ++row)
    {
        // The index is also the row in the list, so the place of an entry in the output is the ROW
        // to use in an action.
        const auto& p = patterns[(size_t) row];
        rows.add (vtool::object ({ { "id", p.id },
                                   { "name", p.name },
                                   { "colorIndex", p.colorIndex },
                                   { "beats", p.beats },
                                   { "stepsPerBeat", p.stepsPerBeat },
                                   { "frozen", p.playsFrozenAudio() },
                                   { "selected", panel.getList().isRowSelected (row) } }));
    }
    juce::Array<juce::var> menu;
    for (const auto& line : h.menu)
        menu.add (vtool::object ({ { "id", line.id }, { "text", line.text }, { "enabled", line.enabled } }));
    // Stays a void value unless a dialog is still open when the script ends.
    juce::var split;
    if (h.splitDialog != nullptr)
    {
        juce::Array<juce::var> items;
        for (int i = 0; i < h.splitDialog->getNumToggles(); ++i)
            items.add (vtool::object ({ { "text", h.splitDialog->getToggle (i).getButtonText() },
                                        { "ticked", h.splitDialog->getToggle (i).getToggleState() } }));
        split = vtool::object ({ { "title", h.splitDialog->getTitleLabel().getText() },
                                 { "explanation", h.splitDialog->getExplanationLabel().getText() },
                                 { "items", items } });
    }
    return vtool::object ({ { "rows", rows },
                            { "dragDescription", panel.getDragSourceDescription ({}) },
                            { "pasteEnabled", panel.getPasteButton().isEnabled() },
                            { "callbacks", h.callbacks },
                            { "alerts", h.alerts },
                            { "menu", menu },
                            { "splitDialog", split },
                            { "libraryStatus", panel.getLibrary().getStatusText() } });
}

// The song must come first, so a leading option is refused before anything is opened.
int paletteCommand (const juce::StringArray& args)
{
    if (args.isEmpty() || args[0].startsWith ("--"))
        return vtool::fail ("usage: vtool palette SONG [--out OUT_SONG] [--skin ID] ACTION... (select:ROW[,ROW...], "
                            "button:new|dup|copy|paste|delete, click:ROW[,right], dblclick:ROW, choose:ID, "
                            "answer:RESULT[:name=TEXT], split:tick:I[,I...]|all|none|split|escape, "
                            "drop-files:PATH[|PATH...], drop:DESCRIPTION)");
    PaletteHarness harness;
    juce::String error;
    if (! harness.open (args, error))
        return vtool::fail (error);
    // Actions start after the song and run in order. The two options are skipped together with
    // their values, so they may stand between actions. The first failure ends the command, with
    // neither a saved song nor a report.
    for (int i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--out" || args[i] == "--skin")
        {
            ++i;
            continue;
        }
        if (! applyAction (harness, args[i], error))
            return vtool::fail (error);
    }
    const auto out = vtool::optionValue (args, "--out");
    // Saved from the engine's project after the last action. If writing fails, the report is not
    // printed either.
    if (out.isNotEmpty() && ! velmora::ProjectSerializer::saveToFile (harness.engine.copyProject(), vtool::fileArg (out), &error))
        return vtool::fail (error.isNotEmpty() ? error : "could not write " + out);
    return vtool::printJson (report (harness));
}

vtool::Registrar palette ("palette", "SONG [--out OUT_SONG] [--skin ID] ACTION...", paletteCommand);

// Builds the panel over the main component's own engine and skins, with none of the scripted hooks
// or the scripted library.
vtool::SnapshotViewRegistrar paletteView ({ "palette", kWidth, kHeight,
                                            [] (velmora::ui::MainComponent& main, const juce::StringArray&, juce::String&) {
                                                return std::unique_ptr<juce::Component> (
                                                    std::make_unique<BlockPalettePanel> (main.getEngine(), main.getSkinManager()));
                                            } });
} // namespace
