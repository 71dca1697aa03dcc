// vtool library, loop-dialog and the snapshots of both: the real pattern
// library panel and loop dialog over a device-less engine, with every chooser
// and alert answered by the actions given on the command line.
#include "tools/editorharness/PluginEditorHarness.h"
#include "tools/vtool/Vtool.h"

#include "ui/SkinManager.h"
#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"
#include "ui/XErrorHandlers.h"
#include "views/arrangement/PatternLibraryPanel.h"
#include "views/tracker/LoopDialog.h"

using velmora::AudioEngine;
using velmora::ui::LoopDialog;
using velmora::ui::PatternLibraryPanel;

namespace
{
// Without --out this succeeds and writes nothing, so both commands can call it unconditionally. On
// failure error is always filled: the serializer's own message wins, and the generic one below
// covers a serializer that gave none.
bool saveSongIfAsked (AudioEngine& engine, const juce::StringArray& args, juce::String& error)
{
    const auto out = vtool::optionValue (args, "--out");
    if (out.isEmpty())
        return true;
    if (velmora::ProjectSerializer::saveToFile (engine.copyProject(), vtool::fileArg (out), &error))
        return true;
    if (error.isEmpty())
        error = "could not write " + out;
    return false;
}

// The actions: every argument after SONG that is not an option or its value.
juce::StringArray actionsOf (const juce::StringArray& args, int first)
{
    juce::StringArray actions;
    for (int i = first; i < args.size(); ++i)
    {
        // Skips two arguments, the option here and its value through the loop's own increment.
        // With SONG --out b.song store:1 and first = 1, i goes from 1 to 2 to 3 and only store:1
        // is kept. A new option that takes a value has to be added here, or it is run as an action
        // and rejected as unknown.
        if (args[i] == "--out" || args[i] == "--skin")
        {
            ++i;
            continue;
        }
        actions.add (args[i]);
    }
    return actions;
}

// Empty pieces are dropped, so "a||b" gives two files and an empty text gives none. Quotes have no
// special meaning in the split.
juce::Array<juce::File> filesOf (const juce::String& text)
{
    juce::Array<juce::File> files;
    for (const auto& piece : juce::StringArray::fromTokens (text, "|", {}))
        if (piece.isNotEmpty())
            files.add (vtool::fileArg (piece));
    return files;
}

// Valid ids are collected even when another piece is bad, so callers must check ok before using
// the result. "3, 7" gives 3 and 7; "3,,7" gives the same two ids but clears ok, as do "-1" and
// "x". An empty text has no pieces at all and returns an empty list with ok still true.
std::vector<int> idsOf (const juce::String& text, bool& ok)
{
    std::vector<int> ids;
    ok = true;
    for (const auto& piece : juce::StringArray::fromTokens (text, ",", {}))
    {
        if (! piece.trim().containsOnly ("0123456789") || piece.trim().isEmpty())
            ok = false;
        else
            ids.push_back (piece.trim().getIntValue());
    }
    return ids;
}

// The panel with its dialogs answered from the command line: choosers take
// the next target, alerts are recorded, replacing is always confirmed.
class ScriptedLibraryPanel : public PatternLibraryPanel
{
public:
    using PatternLibraryPanel::PatternLibraryPanel;

    // Must be set before chooseBundlesToImport() is called, because the chooser below answers from
    // it at once.
    juce::Array<juce::File> nextImport;
    // Shared by both export actions; each sets it just before starting the export, so a target
    // from an earlier action is not used again.
    juce::File nextExportTarget;
    juce::Array<juce::var> alerts;

protected:
    void showWarning (const juce::String& title, const juce::String& text) override
    {
        alerts.add (vtool::object ({ { "title", title }, { "text", text } }));
    }
    // Calls back before returning, where a native chooser would answer later, so no message loop
    // has to run for the answer to arrive.
    void chooseImportFiles (std::function<void (const juce::Array<juce::File>&)> chosen) override { chosen (nextImport); }
    void chooseExportTarget (const juce::File&, std::function<void (const juce::File&)> chosen) override
    {
        chosen (nextExportTarget);
    }
    void confirmReplace (const juce::File&, std::function<void (bool)> answer) override { answer (true); }
};

// Replaces the panel's selection with the named entries, which the export, remove and rename
// actions then work on. Names must match exactly, including case. If several rows share a name the
// last one is taken, since the search doesn't stop at the first hit. An unknown name returns false
// with the rows found before it still selected.
bool selectEntries (PatternLibraryPanel& panel, const juce::String& names, juce::String& error)
{
    panel.getList().deselectAllRows();
    for (const auto& name : juce::StringArray::fromTokens (names, "|", {}))
    {
        const auto& entries = panel.getEntries();
        int found = -1;
        for (int row = 0; row < (int) entries.size(); ++row)
            if (entries[(size_t) row].name == name)
                found = row;
        if (found < 0)
        {
            error = "no library entry named \"" + name + "\"";
            return false;
        }
        // The last argument keeps the rows already selected, so the names add up to a multiple
        // selection; the rows were cleared once, before the loop.
        panel.getList().selectRow (found, true, false);
    }
    return true;
}

// Splits at the first ":" only, so later colons, as in a path with a drive letter, stay in rest.
// An action without ":" is all verb with an empty rest. A verb that needs "=" but has none matches
// no branch and ends as an unknown action.
bool runLibraryAction (ScriptedLibraryPanel& panel, const juce::String& action, juce::String& error)
{
    const auto verb = action.upToFirstOccurrenceOf (":", false, false);
    const auto rest = action.fromFirstOccurrenceOf (":", false, false);
    bool ok = true;
    if (verb == "store")
    {
        const auto ids = idsOf (rest, ok);
        if (ok)
            panel.savePatternsToLibrary (ids);
    }
    else if (verb == "import")
    {
        panel.nextImport = filesOf (rest);
        panel.chooseBundlesToImport();
    }
    else if (verb == "add")
        panel.addPatternBundlesToProject (filesOf (rest));
    else if (verb == "export" && rest.contains ("="))
    {
        // Splits at the last "=", so an entry name may contain one but the target may not:
        // "export:a=b=out" selects the entry "a=b" and writes to "out".
        if (! selectEntries (panel, rest.upToLastOccurrenceOf ("=", false, false), error))
            return false;
        panel.nextExportTarget = vtool::fileArg (rest.fromLastOccurrenceOf ("=", false, false));
        panel.exportSelected();
    }
    else if (verb == "export-project" && rest.contains ("="))
    {
        // Splits at the first "=", the opposite of export: ids are digits and commas, so any later
        // "=" belongs to the target path. The export itself is skipped when an id is malformed.
        const auto ids = idsOf (rest.upToFirstOccurrenceOf ("=", false, false), ok);
        panel.nextExportTarget = vtool::fileArg (rest.fromFirstOccurrenceOf ("=", false, false));
        if (ok)
            panel.exportProjectPatterns (ids);
    }
    else if (verb == "remove")
    {
        if (! selectEntries (panel, rest, error))
            return false;
        panel.removeSelected();
    }
    else if (verb == "rename" && rest.contains ("="))
    {
        // The first "=" ends the old name, so "rename:A=B=C" renames A to "B=C", and an entry
        // whose own name contains "=" can't be addressed here.
        const auto oldName = rest.upToFirstOccurrenceOf ("=", false, false);
        if (! selectEntries (panel, oldName, error))
            return false;
        panel.applyRename (panel.getList().getSelectedRow(), rest.fromFirstOccurrenceOf ("=", false, false));
    }
    else if (action == "reveal")
        panel.revealLibraryFolder();
    else
    {
        error = "unknown library action \"" + action + "\"";
        return false;
    }
    // Reached with ok false only from store and export-project, the two verbs that parse ids;
    // neither has touched the panel's patterns by then.
    if (! ok)
        error = "pattern ids are decimal numbers joined by \",\", not \"" + rest + "\"";
    return ok;
}

// Describes the panel as it stands after the last action. Alerts are part of the report, so a
// warning raised by the panel does not by itself make the command fail.
juce::var libraryReport (ScriptedLibraryPanel& panel, const std::vector<int>& added)
{
    juce::Array<juce::var> entries;
    for (const auto& entry : panel.getEntries())
    {
        const auto& patterns = entry.summary.patterns;
        int notes = 0;
        for (const auto& p : patterns)
            notes += p.noteCount;
        // An entry with exactly one pattern gets its beats and steps per beat as the badge, for
        // example "4b/4"; any other count gives the number of patterns, for example "3 PAT". Notes
        // is the sum over all patterns of the entry.
        entries.add (vtool::object ({ { "name", entry.name },
                                      { "file", entry.file.getFullPathName() },
                                      { "badge", patterns.size() == 1 ? juce::String (patterns[0].beats) + "b/"
                                                                            + juce::String (patterns[0].stepsPerBeat)
                                                                      : juce::String ((int) patterns.size()) + " PAT" },
                                      { "notes", notes } }));
    }
    juce::Array<juce::var> ids;
    for (const auto id : added)
        ids.add (id);
    return vtool::object ({ { "folder", velmora::FolderSettings::instance().getFolder (velmora::FolderSettings::patternLibrary).getFullPathName() },
                            { "entries", entries },
                            { "status", panel.getStatusText() },
                            { "alerts", panel.alerts },
                            { "addedPatternIds", ids } });
}

// Runs the actions in the order given on one panel and one engine. The first failure ends the run
// before the song is saved or a report printed, and nothing here undoes what earlier actions did.
int libraryCommand (const juce::StringArray& args)
{
    if (args.isEmpty())
        return vtool::fail ("usage: vtool library SONG [--out OUT_SONG] ACTION... (store:ID[,ID...], import:PATH[|PATH...], "
                            "add:PATH[|PATH...], export:NAME[|NAME...]=TARGET, export-project:ID[,ID...]=TARGET, "
                            "remove:NAME[|NAME...], rename:OLD=NEW, reveal)");
    AudioEngine engine;
    juce::String error;
    if (! vtool::loadSongFile (engine, args[0], error))
        return vtool::fail (error);
    velmora::SkinManager skins { juce::File() };
    ScriptedLibraryPanel panel (engine, skins);
    std::vector<int> added;
    // Appends rather than assigns, so addedPatternIds collects the ids of the whole run when the
    // panel reports more than once.
    panel.onPatternsAdded = [&added] (const std::vector<int>& ids) { added.insert (added.end(), ids.begin(), ids.end()); };
    for (const auto& action : actionsOf (args, 1))
        if (! runLibraryAction (panel, action, error))
            return vtool::fail (error);
    if (! saveSongIfAsked (engine, args, error))
        return vtool::fail (error);
    // The report is printed before the write error is checked, so the caller still gets entries
    // and alerts when the command then returns a failure.
    const auto printed = vtool::printJson (libraryReport (panel, added));
    if (panel.getLastWriteError().isNotEmpty())
        return vtool::fail (panel.getLastWriteError());
    return printed;
}

//==============================================================================
// The dialog on an 8 ms clock of its own; the engine calls it makes are recorded.
class ScriptedLoopDialog : public LoopDialog
{
public:
    ScriptedLoopDialog (AudioEngine& e, velmora::SkinManager& s, std::function<void (int)> created)
        : LoopDialog (e, s, std::move (created))
    {
        // Time now stands still except when the play action moves nowMs, so recorded times depend
        // on the script and not on how fast the machine runs it.
        clock = [this] { return nowMs; };
    }

    // Not reset between actions: a second play continues from the time the first one reached, and
    // event times keep rising through the whole script.
    double nowMs = 0.0;
    juce::Array<juce::var> calls;

protected:
    // Each override records first and then forwards to the base class, so the engine is still
    // driven as usual and any call the base makes from inside is listed after this one.
    void previewNoteOn (int note, float noteVelocity, int column) override
    {
        record ("on", note, column, noteVelocity);
        LoopDialog::previewNoteOn (note, noteVelocity, column);
    }
    void previewNoteOff (int note, int column) override
    {
        record ("off", note, column, 0.0f);
        LoopDialog::previewNoteOff (note, column);
    }
    void previewSilence() override
    {
        // Silence concerns no single note or column, so both are given as -1.
        record ("silence", -1, -1, 0.0f);
        LoopDialog::previewSilence();
    }

private:
    void record (const char* type, int note, int column, float noteVelocity)
    {
        calls.add (vtool::object ({ { "ms", nowMs }, { "type", type }, { "note", note }, { "column", column },
                                    { "velocity", noteVelocity } }));
    }
};

// Case is ignored, and an unknown name gives nullptr. The pointer refers to a member of the dialog
// and must not outlive it. A slider added here should also be named in the error text of the
// slider action.
juce::Slider* sliderNamed (LoopDialog& dialog, const juce::String& name)
{
    const std::pair<const char*, juce::Slider*> sliders[] = { { "transpose", &dialog.transpose }, { "octave", &dialog.octave },
                                                              { "swing", &dialog.swing },         { "density", &dialog.density },
                                                              { "velocity", &dialog.velocity },   { "feel", &dialog.feel } };
    for (const auto& [key, slider] : sliders)
        if (name.equalsIgnoreCase (key))
            return slider;
    return nullptr;
}

// Changes made by one action stay in force for the next, so order matters: category and search
// decide which loops a later select can find. False comes with a filled error, true means the
// action was carried out.
bool runLoopAction (ScriptedLoopDialog& dialog, const juce::String& action, juce::Array<juce::var>& created, juce::String& error)
{
    const auto verb = action.upToFirstOccurrenceOf (":", false, false);
    const auto rest = action.fromFirstOccurrenceOf (":", false, false);
    // Checks only the characters: "-3" and "0.5" pass, while "+2", "1e3" and an empty text don't.
    // Whether the value fits is left to the box lookup or to the slider.
    const auto isNumber = [] (const juce::String& s) { return s.isNotEmpty() && s.trimCharactersAtStart ("-").containsOnly ("0123456789."); };
    // Accepts a single digit from 0 to 3; anything else, such as "category:12", falls through to
    // the unknown action error.
    if (verb == "category" && rest.containsOnly ("0123") && rest.length() == 1)
        dialog.setCategory (rest.getIntValue());
    else if (verb == "search")
    {
        // The text is set without a change message, so the list is refiltered by hand and is up to
        // date before the next action.
        dialog.searchBox.setText (rest, false);
        dialog.refilterList();
    }
    else if (verb == "select")
    {
        // Filtered holds indexes into getAllLoops(), while the list box counts rows of filtered.
        // With filtered = {4, 9}, the loop at index 9 is row 1. Loops hidden by the current
        // category or search are therefore not found.
        const auto& filtered = dialog.getFiltered();
        for (int row = 0; row < (int) filtered.size(); ++row)
            if (dialog.getAllLoops()[(size_t) filtered[(size_t) row]].id == rest)
            {
                dialog.loopList.selectRow (row);
                return true;
            }
        error = "no listed loop has the id \"" + rest + "\"";
        return false;
    }
    else if ((verb == "instrument" || verb == "length") && isNumber (rest))
    {
        auto& box = verb == "instrument" ? dialog.instrumentBox : dialog.lengthBox;
        // A combo box can't use 0 as an item id because that means no selection, so instrument
        // numbers are shifted by one: instrument 0 is item 1. Lengths are their own item ids, so
        // "length:4" looks for item 4.
        const int id = verb == "instrument" ? rest.getIntValue() + 1 : rest.getIntValue();
        // Checked first because selecting an id the box doesn't have would blank it instead of
        // failing.
        if (box.indexOfItemId (id) < 0)
        {
            error = "the " + verb + " box has no item for " + rest;
            return false;
        }
        // Synchronous notification runs the dialog's change handlers before this returns, so the
        // next action and the report see their effect.
        box.setSelectedId (id, juce::sendNotificationSync);
    }
    else if (verb == "slider" && rest.contains ("="))
    {
        auto* slider = sliderNamed (dialog, rest.upToFirstOccurrenceOf ("=", false, false));
        const auto value = rest.fromFirstOccurrenceOf ("=", false, false);
        if (slider == nullptr || ! isNumber (value))
        {
            error = "slider wants NAME=VALUE with a name of transpose, octave, swing, density, velocity or feel";
            return false;
        }
        // The slider clamps and snaps the value to its own range and interval, so the value in
        // effect can differ from the one typed.
        slider->setValue (value.getDoubleValue(), juce::sendNotificationSync);
    }
    else if (action == "create")
    {
        // The dialog was built with a null callback, so the one that collects ids has to be in
        // place before createPattern() runs. It refers to created, which must outlive the dialog.
        dialog.onPatternCreated = [&created] (int id) { created.add (id); };
        dialog.createPattern();
    }
    else if (verb == "save")
        dialog.saveAsLoop (rest);
    else if (verb == "play" && isNumber (rest))
    {
        // Toggling while already playing would stop the preview, so a second play only lets more
        // time pass.
        if (! dialog.isPlaying())
            dialog.togglePreview();
        const double end = dialog.nowMs + rest.getDoubleValue();
        // Takes whole 8 ms steps that fit and drops the rest, without sleeping. From 0, "play:20"
        // ticks at 8 and 16 and stops there, as 24 would pass 20; another "play:20" then ends at
        // 36 and ticks at 24 and 32. A length under 8 starts the preview but gives no tick.
        while (dialog.nowMs + 8.0 <= end)
        {
            // Time moves before the callback, so the events of a tick carry the new time.
            dialog.nowMs += 8.0;
            dialog.timerCallback();
        }
    }
    else if (action == "stop")
        dialog.stopPreview();
    else if (action == "close")
        dialog.stopPreview(); // what closing the window does first; the dialog goes after the report
    else
    {
        error = "unknown loop-dialog action \"" + action + "\"";
        return false;
    }
    return true;
}

int loopDialogCommand (const juce::StringArray& args)
{
    if (args.isEmpty())
        return vtool::fail ("usage: vtool loop-dialog SONG [--out OUT_SONG] ACTION... (category:N, search:TEXT, select:LOOP_ID, "
                            "instrument:ID, length:ID, slider:NAME=VALUE, create, save:NAME, play:MS, stop, close)");
    AudioEngine engine;
    juce::String error;
    if (! vtool::loadSongFile (engine, args[0], error))
        return vtool::fail (error);
    velmora::SkinManager skins { juce::File() };
    // Declared before the dialog, whose callback writes into it, and so destroyed after it.
    juce::Array<juce::var> created;
    auto dialog = std::make_unique<ScriptedLoopDialog> (engine, skins, nullptr);
    for (const auto& action : actionsOf (args, 1))
        if (! runLoopAction (*dialog, action, created, error))
            return vtool::fail (error);

    // From here to the reset the report is copied out of the dialog. Rows keep the order of the
    // filtered list, so they show what the last category and search left visible.
    juce::Array<juce::var> rows;
    for (const auto index : dialog->getFiltered())
    {
        const auto& loop = dialog->getAllLoops()[(size_t) index];
        rows.add (vtool::object ({ { "id", loop.id }, { "name", loop.name }, { "user", ! loop.builtIn } }));
    }
    const auto preview = vtool::object ({ { "beats", dialog->getPreviewPattern().beats },
                                          { "stepsPerBeat", dialog->getPreviewPattern().stepsPerBeat },
                                          { "noteColumns", dialog->getPreviewPattern().noteColumns } });
    juce::Array<juce::var> titles;
    for (const auto& title : dialog->previewGrid.getColumnTitles())
        titles.add (title);
    const auto playButton = dialog->playButton.getButtonText();
    const auto status = dialog->statusLabel.getText();
    const auto info = dialog->infoLabel.getText();
    const auto events = dialog->calls;
    // Destroys the dialog before the song is saved, so the saved project includes whatever closing
    // it does to the engine. The events were copied above, so calls made during destruction are
    // not in the report.
    dialog.reset();
    if (! saveSongIfAsked (engine, args, error))
        return vtool::fail (error);
    return vtool::printJson (vtool::object ({ { "rows", rows },
                                              { "info", info },
                                              { "status", status },
                                              { "preview", preview },
                                              { "titles", titles },
                                              { "created", created },
                                              { "events", events },
                                              { "playButton", playButton } }));
}

vtool::Registrar library ("library", "SONG [--out OUT_SONG] [--skin ID] ACTION...", libraryCommand);
vtool::Registrar loopDialog ("loop-dialog", "SONG [--out OUT_SONG] [--skin ID] ACTION...", loopDialogCommand);
} // namespace

// `vtool snapshot library|loops SONG OUT.png [--skin ID]`, handed over by the snapshot command.
int vtool::patternViewSnapshot (const juce::StringArray& args)
{
    // The arguments are view name, song and PNG path. Only "library" is tested for below; any
    // other name draws the loop dialog.
    if (args.size() < 3)
        return vtool::fail ("usage: vtool snapshot library|loops SONG OUT.png [--skin ID]");
    velmora::ui::installXErrorHandlers();
    AudioEngine engine;
    juce::String error;
    velmora::SkinManager skins { juce::File() };
    // The skin is applied only once the song has loaded, so error holds the message of whichever
    // step failed first, and the view is built with the chosen skin already current.
    if (! vtool::loadSongFile (engine, args[1], error) || ! vtool::applySkinOption (skins, args, error))
        return vtool::fail (error);

    // Declared after the engine and skins it is built on, so it is destroyed before them.
    std::unique_ptr<juce::Component> view;
    if (args[0] == "library")
    {
        auto panel = std::make_unique<PatternLibraryPanel> (engine, skins);
        panel->setSize (320, 360);
        panel->getList().selectRow (0);
        view = std::move (panel);
    }
    else
    {
        auto dialog = std::make_unique<LoopDialog> (engine, skins, nullptr);
        dialog->setSize (980, 740);
        view = std::move (dialog);
    }
    // The image takes its size from the view, 320 by 360 or 980 by 740, so setSize() must have
    // been called by now. It starts out fully transparent.
    juce::Image image (juce::Image::ARGB, view->getWidth(), view->getHeight(), true);
    {
        // The inner scope ends the Graphics object, and with it all drawing, before the image is
        // written out.
        juce::Graphics g (image);
        // The panel is normally a child of a window, so the skin's base colour is laid under it
        // here; the dialog is painted straight onto the transparent image.
        if (args[0] == "library")
            g.fillAll (skins.getCurrentSkin().bgBase);
        view->paintEntireComponent (g, true);
    }
    const auto out = vtool::fileArg (args[2]);
    if (juce::String writeError; ! editorharness::writePng (image, out, writeError))
        return vtool::fail (writeError);
    return vtool::printJson (vtool::object ({ { "view", args[0] },
                                              { "png", out.getFullPathName() },
                                              { "width", image.getWidth() },
                                              { "height", image.getHeight() } }));
}

// `vtool snapshot` and `vtool window` hand these views to this file.
namespace
{
// Both names lead to the same function, which tells them apart by its first argument.
vtool::ViewCommandsRegistrar viewCommands0 (vtool::ViewCommands { "library", vtool::patternViewSnapshot, nullptr, "library SONG OUT.png [--skin ID]" });
vtool::ViewCommandsRegistrar viewCommands1 (vtool::ViewCommands { "loops", vtool::patternViewSnapshot, nullptr, "loops SONG OUT.png [--skin ID]" });
} // namespace
