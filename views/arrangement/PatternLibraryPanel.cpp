/*
 * Keeps a folder of pattern bundle files as a list and moves patterns between it, the open project
 * and places the user picks. The folder is the store: refreshList reads it anew into entries, and
 * storing, importing, renaming and removing call it once the files have changed. Rows index into
 * entries and so hold only until the next refresh, which is why selections are passed on as files.
 * Choosers answer later, through callbacks that first check that the panel still exists.
 * refreshList writes the status line itself, so results are reported after it.
 */
#include "views/arrangement/PatternLibraryPanel.h"

#include "document/AtomicFile.h"
#include "document/PatternBundleAssembly.h"
#include "engine/AudioEngine.h"
#include "views/arrangement/DragDescriptions.h"
#include "views/tracker/LoopDialog.h"

#include <algorithm>

namespace velmora::ui
{
namespace
{
// The words bring their own leading space: 1 with " entry" and " entries" gives "1 entry", and 0
// gives "0 entries".
juce::String plural (int count, const juce::String& one, const juce::String& many)
{
    return juce::String (count) + (count == 1 ? one : many);
}

// Looked up on each use rather than stored, so a changed setting holds from the next call on.
juce::File libraryFolder()
{
    return FolderSettings::instance().getFolder (FolderSettings::patternLibrary);
}

juce::File exchangeFolder()
{
    return FolderSettings::instance().getFolder (FolderSettings::patternExchange);
}

// The scratch folder samples are extracted into while bundles are merged;
// removed with its contents whatever happens.
struct ScratchFolder
{
    // The member initialiser has already chosen the path by now. Its fresh Uuid keeps two exports
    // from sharing one folder, which the first to finish would delete under the other.
    ScratchFolder()
    {
        folder.createDirectory();
    }

    // Deleting can fail while something still holds a file open, so it is tried up to five times
    // with 50 ms between tries. The calling thread can sleep 4 x 50 = 200 ms here, besides the
    // time the deletions take.
    ~ScratchFolder()
    {
        for (int attempt = 0; attempt < 5 && folder.exists(); ++attempt)
        {
            if (attempt > 0)
                juce::Thread::sleep (50);
            folder.deleteRecursively();
        }
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("VelmoraExport_" + juce::Uuid().toString());
};
} // namespace

PatternLibraryPanel::PatternLibraryPanel (AudioEngine& e, SkinManager& s)
    : engine (e),
      skin (s),
      loopsButton ("LibLoops", s, StudioIconButton::loops),
      addButton ("LibAdd", s, StudioIconButton::add),
      importButton ("LibImport", s, StudioIconButton::load),
      exportButton ("LibExport", s, StudioIconButton::save),
      deleteButton ("LibDelete", s, StudioIconButton::remove)
{
    titleLabel.setText ("PATTERN LIBRARY", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (11.0f, juce::Font::bold));
    addAndMakeVisible (titleLabel);

    chevron.setTooltip ("Collapse / expand the pattern library");
    chevron.onClick = [this]
    {
        // Applies the new collapsed state to the children first, so the owner's callback finds
        // them already shown or hidden.
        resized();
        if (onCollapseChanged)
            onCollapseChanged();
    };
    addAndMakeVisible (chevron);

    const std::pair<StudioIconButton*, const char*> buttons[] = {
        { &loopsButton, "Generate pattern: build a pattern from a loop preset (bass, lead, chords, drums) with a tracker preview" },
        { &addButton, "Add selected library patterns to the project" },
        { &importButton, "Import pattern bundles (.velmorapat) into the library" },
        { &exportButton, "Export the selected library patterns as one bundle (samples included)" },
        { &deleteButton, "Remove the selected patterns from the library" },
    };
    for (const auto& [button, tip] : buttons)
    {
        button->setTooltip (tip);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*button);
    }
    loopsButton.onClick = [this]
    {
        // The dialog may still answer after the panel is deleted; the SafePointer is null by then.
        // The new pattern's id is only passed on to the owner, and nothing is stored in the
        // library.
        juce::Component::SafePointer<PatternLibraryPanel> self (this);
        LoopDialog::show (this, engine, skin, [self] (int patternId)
        {
            if (self != nullptr && self->onPatternsAdded)
                self->onPatternsAdded ({ patternId });
        });
    };
    addButton.onClick = [this] { addPatternBundlesToProject (getSelectedFiles()); };
    importButton.onClick = [this] { chooseBundlesToImport(); };
    exportButton.onClick = [this] { exportSelected(); };
    deleteButton.onClick = [this] { removeSelected(); };

    statusLabel.setFont (juce::Font (10.0f));
    addAndMakeVisible (statusLabel);

    entryList.setRowHeight (30);
    entryList.setMultipleSelectionEnabled (true);
    entryList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (entryList);

    FolderSettings::instance().addListener (this);
    refreshList();
}

// The shared settings must not keep a listener that is gone. The list box is a member that calls
// this panel as its model, so it is detached before the members are destroyed.
PatternLibraryPanel::~PatternLibraryPanel()
{
    FolderSettings::instance().removeListener (this);
    entryList.setModel (nullptr);
}

// Only the library folder is shown here. The exchange folder needs no reaction, since it is looked
// up whenever a chooser opens.
void PatternLibraryPanel::foldersChanged (FolderSettings::Kind kind)
{
    if (kind == FolderSettings::patternLibrary)
        refreshList();
}

void PatternLibraryPanel::setStatus (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
}

// Rebuilds entries from the folder and puts the selection back by file, because a row number may
// belong to another file afterwards. An entry that was renamed or removed loses its selection.
void PatternLibraryPanel::refreshList()
{
    // Has to come before entries is replaced: the list's selected rows still refer to the old
    // contents.
    const auto selectedBefore = getSelectedFiles();

    std::vector<LibraryEntry> fresh;
    for (const auto& file : libraryFolder().findChildFiles (juce::File::findFiles, false, juce::String ("*") + kPatternBundleExtension))
    {
        if (! isPatternBundleFile (file))
            continue;
        LibraryEntry entry { file, file.getFileNameWithoutExtension(), {} };
        // A file whose summary can't be read is left out of the list. It stays in the folder, and
        // uniqueLibraryFile still treats its name as taken.
        if (readPatternBundleSummary (file, entry.summary))
            fresh.push_back (std::move (entry));
    }
    // Natural order without regard to case puts "Bass 2" before "Bass 10".
    std::stable_sort (fresh.begin(), fresh.end(), [] (const LibraryEntry& a, const LibraryEntry& b)
                      { return a.name.compareNatural (b.name, false) < 0; });
    entries = std::move (fresh);

    entryList.updateContent();
    entryList.deselectAllRows();
    // The false keeps the rows that earlier rounds of this loop selected, and the true stops the
    // list from scrolling to each one.
    for (int row = 0; row < (int) entries.size(); ++row)
        if (selectedBefore.contains (entries[(size_t) row].file))
            entryList.selectRow (row, true, false);

    setStatus (entries.empty() ? juce::String ("Empty - drag patterns from above to store them")
                               : plural ((int) entries.size(), " entry", " entries"));
    repaint();
}

// Returns the files in row order, so exporting and adding work through them as the list shows
// them.
juce::Array<juce::File> PatternLibraryPanel::getSelectedFiles() const
{
    juce::Array<juce::File> files;
    for (int row = 0; row < (int) entries.size(); ++row)
        if (entryList.isRowSelected (row))
            files.add (entries[(size_t) row].file);
    return files;
}

// Collects the files up front and tries the recycle bin for each one, deleting for good only where
// that fails. The two outcomes are counted apart because the status text tells them apart.
void PatternLibraryPanel::removeSelected()
{
    const auto files = getSelectedFiles();
    if (files.isEmpty())
        return;
    int trashed = 0, deleted = 0;
    for (const auto& file : files)
    {
        if (file.moveToTrash())
            ++trashed;
        else if (file.deleteFile())
            ++deleted;
    }
    refreshList();
    // Saying "moved to the recycle bin" of a file that is gone for good would
    // make the user look for it there.
    juce::String where;
    // With two files in the bin and one deleted, the status reads "Removed 3 entries (1 deleted
    // permanently: the recycle bin refused it)".
    if (deleted == 0)
        where = " (moved to the recycle bin)";
    else if (trashed == 0)
        where = " (deleted permanently: the recycle bin is not available)";
    else
        where = " (" + juce::String (deleted) + " deleted permanently: the recycle bin refused "
                + (deleted == 1 ? "it" : "them") + ")";
    setStatus ("Removed " + plural (trashed + deleted, " entry", " entries") + where);
}

// Opens the dialog and returns at once; the renaming happens in the callback, through applyRename.
void PatternLibraryPanel::renameEntry (int row)
{
    if (row < 0 || row >= (int) entries.size())
        return;
    auto* window = new juce::AlertWindow ("Rename Library Entry", "Enter a new name:", juce::MessageBoxIconType::NoIcon);
    window->addTextEditor ("name", entries[(size_t) row].name, "Name:");
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // Kept by value because the list may be rebuilt while the dialog is open. The callback
    // searches for this file to find its present row, and renames nothing if it has left the list.
    const auto file = entries[(size_t) row].file;
    juce::WeakReference<PatternLibraryPanel> self (this);
    window->enterModalState (true, juce::ModalCallbackFunction::create ([self, window, file] (int result)
    {
        // The text has to be read before the window is deleted. enterModalState isn't asked to
        // delete it, so the callback does, and it does so before the early return to cover a
        // cancelled dialog and a panel that is gone.
        const auto text = window->getTextEditorContents ("name");
        delete window;
        if (result != 1 || self == nullptr)
            return;
        for (int i = 0; i < (int) self->entries.size(); ++i)
            if (self->entries[(size_t) i].file == file)
                self->applyRename (i, text);
    }));
}

// Renames the file within its own folder. A name that is empty after cleaning, or the same as
// before, changes nothing and doesn't refresh the list.
void PatternLibraryPanel::applyRename (int row, const juce::String& requestedName)
{
    if (row < 0 || row >= (int) entries.size())
        return;
    const auto& entry = entries[(size_t) row];
    const auto newName = legalFileName (requestedName.trim());
    if (newName.isEmpty() || newName == entry.name)
        return;
    const auto target = entry.file.getParentDirectory().getChildFile (newName + kPatternBundleExtension);
    // moveFileTo deletes a file already at the target, so a taken name has to be refused before
    // the move.
    if (target.exists())
        showWarning ("Rename", "An entry with that name already exists.");
    else
        entry.file.moveFileTo (target);
    // entry refers into entries, which this call replaces, so it must not be used below.
    refreshList();
}

// n is the number of selected rows; renaming needs exactly one. The ids are matched by the switch
// in showContextMenu, so the two must change together.
juce::PopupMenu PatternLibraryPanel::buildContextMenu (int n)
{
    juce::PopupMenu menu;
    menu.addItem (1, "Add to Project", n > 0);
    menu.addItem (2, "Export Selected...", n > 0);
    menu.addSeparator();
    menu.addItem (3, "Rename...", n == 1);
    menu.addItem (4, "Remove from Library", n > 0);
    menu.addSeparator();
    menu.addItem (5, "Import Bundles...");
    menu.addItem (6, "Show Library Folder");
    return menu;
}

void PatternLibraryPanel::showContextMenu (int row, juce::Point<int> screenPosition)
{
    auto menu = buildContextMenu (entryList.getNumSelectedRows());
    juce::Component::SafePointer<PatternLibraryPanel> self (this);
    // A dismissed menu gives id 0 and ends in the default case. Adding, exporting and removing use
    // the selection at the time of the choice, while renaming uses the row that was clicked.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 }),
                        [self, row] (int id)
    {
        if (self == nullptr)
            return;
        switch (id)
        {
            case 1: self->addPatternBundlesToProject (self->getSelectedFiles()); break;
            case 2: self->exportSelected(); break;
            case 3: self->renameEntry (row); break;
            case 4: self->removeSelected(); break;
            case 5: self->chooseBundlesToImport(); break;
            case 6: self->revealLibraryFolder(); break;
            default: break;
        }
    });
}

void PatternLibraryPanel::revealLibraryFolder()
{
    libraryFolder().revealToUser();
}

//==============================================================================
juce::File PatternLibraryPanel::uniqueLibraryFile (const juce::String& name) const
{
    // A name with nothing left after cleaning is replaced by "Pattern", so the file is never
    // called by its extension alone.
    auto base = legalFileName (name.trim());
    if (base.isEmpty())
        base = "Pattern";
    const auto folder = libraryFolder();
    auto file = folder.getChildFile (base + kPatternBundleExtension);
    // If "Bass" is taken, "Bass 2" is tried, then "Bass 3" and so on. The name is found free but
    // not reserved, so a caller has to write its file before asking for the next name.
    for (int n = 2; file.exists(); ++n)
        file = folder.getChildFile (base + " " + juce::String (n) + kPatternBundleExtension);
    return file;
}

// Also keeps the text in lastWriteError. An invalid bundle or a refused name goes straight to
// showWarning and leaves that field as it was.
void PatternLibraryPanel::reportWriteFailure (const juce::String& title, const juce::String& error)
{
    lastWriteError = error;
    showWarning (title, error);
}

// Takes the files one by one, and a bad one doesn't stop the rest. One message at most follows: a
// write failure comes before an invalid file, and either comes before the count of copies.
void PatternLibraryPanel::importBundles (const juce::Array<juce::File>& files)
{
    const auto folder = libraryFolder();
    // Every entry gets a name of its own, so a killed import's temporary is
    // never one a later import would sweep by its target: sweep them all.
    removeStaleTemporariesIn (folder, juce::String ("*") + kPatternBundleExtension);
    int copied = 0;
    juce::String invalidName, writeError;
    for (const auto& file : files)
    {
        PatternBundleSummary summary;
        if (! isPatternBundleFile (file) || ! readPatternBundleSummary (file, summary))
        {
            // Each refusal replaces the one before, so the warning names the last file refused,
            // whereas writeError keeps the first failure.
            invalidName = file.getFileName();
            continue;
        }
        // Already in the library: copying it would only add a second entry under a numbered name.
        if (file.getParentDirectory() == folder)
            continue;
        juce::String error;
        if (copyFileAtomically (file, uniqueLibraryFile (file.getFileNameWithoutExtension()), &error))
            ++copied;
        else if (writeError.isEmpty())
            writeError = error;
    }
    refreshList();
    if (writeError.isNotEmpty())
        reportWriteFailure ("Import Patterns", writeError);
    else if (invalidName.isNotEmpty())
        showWarning ("Import Patterns", invalidName + " is not a valid Velmora pattern bundle.");
    else if (copied > 0)
        setStatus ("Imported " + plural (copied, " bundle", " bundles") + " into the library");
}

void PatternLibraryPanel::chooseBundlesToImport()
{
    juce::Component::SafePointer<PatternLibraryPanel> self (this);
    chooseImportFiles ([self] (const juce::Array<juce::File>& files)
    {
        if (self != nullptr)
            self->importBundles (files);
    });
}

// Settles the final file name and calls write once at most: directly when the chosen name can
// stand or the completed one is free, otherwise after confirmReplace agrees. An empty File, as a
// cancelled chooser gives, writes nothing.
void PatternLibraryPanel::withExportTarget (const juce::File& chosen, std::function<void (const juce::File&)> write)
{
    if (chosen == juce::File())
        return;
    // chooseExportTarget has the chooser warn about overwriting, so this exact name has been asked
    // about already.
    if (chosen.hasFileExtension (kPatternBundleExtension))
    {
        write (chosen);
        return;
    }
    // The extension is completed only after the chooser's own check. "Set" may have been free
    // while the bundle named "Set" exists, so the full name needs a question of its own.
    const auto target = chosen.withFileExtension (kPatternBundleExtension);
    if (! target.exists())
    {
        write (target);
        return;
    }
    juce::Component::SafePointer<PatternLibraryPanel> self (this);
    confirmReplace (target, [self, target, write] (bool replace)
    {
        if (self != nullptr && replace)
            write (target);
    });
}

void PatternLibraryPanel::exportSelected()
{
    const auto files = getSelectedFiles();
    if (files.isEmpty())
    {
        setStatus ("Select library patterns to export");
        return;
    }
    const auto name = files.size() == 1 ? files[0].getFileNameWithoutExtension() : juce::String ("Patterns");
    juce::Component::SafePointer<PatternLibraryPanel> self (this);
    // files is captured by value: the export covers what was selected when the chooser opened,
    // whatever is selected by the time it answers.
    chooseExportTarget (exchangeFolder().getChildFile (name + kPatternBundleExtension), [self, files] (const juce::File& chosen)
    {
        if (self != nullptr)
            self->exportEntriesTo (files, chosen);
    });
}

// A single file is copied as it is. Several are merged into one bundle, and the first that can't
// be read ends the export before the target is written.
void PatternLibraryPanel::exportEntriesTo (const juce::Array<juce::File>& files, const juce::File& chosen)
{
    juce::Component::SafePointer<PatternLibraryPanel> self (this);
    withExportTarget (chosen, [self, files] (const juce::File& target)
    {
        if (self == nullptr || files.isEmpty())
            return;
        if (files.size() == 1)
        {
            juce::String error;
            // Exporting an entry onto itself needs no copy and counts as done.
            if (files[0] != target && ! copyFileAtomically (files[0], target, &error))
            {
                self->reportWriteFailure ("Export Patterns", error);
                return;
            }
        }
        else
        {
            juce::String error;
            bool ok = true;
            {
                // Has to live until writePatternBundle returns, since the merged bundle's samples
                // were extracted into this folder. The inner block removes it before any result is
                // reported.
                ScratchFolder scratch;
                PatternBundle merged;
                for (const auto& file : files)
                {
                    PatternBundle bundle;
                    if (! readPatternBundle (file, bundle, scratch.folder, &error))
                    {
                        ok = false;
                        break;
                    }
                    mergePatternBundle (merged, bundle);
                }
                int32_t missing = 0;
                if (ok)
                    ok = writePatternBundle (merged, target, &error, &missing);
            }
            if (! ok)
            {
                self->reportWriteFailure ("Export Patterns", error);
                return;
            }
        }
        self->setStatus ("Exported " + juce::String (files.size()) + " library entr" + (files.size() == 1 ? "y" : "ies")
                         + " to " + target.getFileName());
    });
}

void PatternLibraryPanel::exportProjectPatterns (const std::vector<int>& patternIds)
{
    if (patternIds.empty())
        return;
    // The chooser answers later, so the song is copied now and the export holds the patterns as
    // they were when the command was given. Sharing the copy by pointer lets the callback be
    // copied without copying the song again.
    auto copy = std::make_shared<Project> (engine.copyProject());
    juce::String name = "Patterns";
    if (patternIds.size() == 1)
        for (const auto& pattern : copy->patterns)
            if (pattern.id == patternIds[0])
            {
                name = pattern.name;
                break;
            }
    juce::Component::SafePointer<PatternLibraryPanel> self (this);
    chooseExportTarget (exchangeFolder().getChildFile (legalFileName (name) + kPatternBundleExtension),
                        [self, copy, patternIds] (const juce::File& chosen)
    {
        if (self != nullptr)
            self->exportProjectPatternsTo (*copy, patternIds, chosen);
    });
}

void PatternLibraryPanel::exportProjectPatternsTo (const Project& copy, const std::vector<int>& patternIds, const juce::File& chosen)
{
    // confirmReplace may answer after this method has returned and the caller's reference has
    // gone, so the callback needs a song of its own.
    auto song = std::make_shared<Project> (copy);
    juce::Component::SafePointer<PatternLibraryPanel> self (this);
    withExportTarget (chosen, [self, song, patternIds] (const juce::File& target)
    {
        if (self == nullptr)
            return;
        const auto bundle = buildPatternBundle (*song, std::vector<int32_t> (patternIds.begin(), patternIds.end()));
        juce::String error;
        int32_t missing = 0;
        if (! writePatternBundle (bundle, target, &error, &missing))
        {
            self->reportWriteFailure ("Export Patterns", error);
            return;
        }
        auto text = "Exported " + juce::String ((int) bundle.patterns.size()) + " pattern(s) to " + target.getFileName();
        if (missing > 0)
            text << " (" << missing << " sample file(s) were missing)";
        self->setStatus (text);
    });
}

// Stores each pattern as an entry of its own. An id the song doesn't have is skipped, and a failed
// write doesn't stop the others. Returns how many were written, even when a warning is shown.
int PatternLibraryPanel::savePatternsToLibrary (const std::vector<int>& patternIds)
{
    const auto copy = engine.copyProject();
    // Each entry is named afresh: a killed store's temporary is swept by folder.
    removeStaleTemporariesIn (libraryFolder(), juce::String ("*") + kPatternBundleExtension);
    int count = 0, missingTotal = 0;
    juce::String firstError;
    for (const auto id : patternIds)
    {
        const auto pattern = std::find_if (copy.patterns.begin(), copy.patterns.end(), [id] (const Pattern& p) { return p.id == id; });
        if (pattern == copy.patterns.end())
            continue;
        const auto bundle = buildPatternBundle (copy, { (int32_t) id });
        juce::String error;
        int32_t missing = 0;
        // The free name is looked up after the previous bundle was written, so two patterns called
        // "Bass" are stored as "Bass" and "Bass 2".
        if (writePatternBundle (bundle, uniqueLibraryFile (pattern->name), &error, &missing))
        {
            ++count;
            missingTotal += missing;
        }
        else if (firstError.isEmpty())
        {
            firstError = error.isNotEmpty() ? error : juce::String ("The pattern could not be written.");
        }
    }
    refreshList();
    if (firstError.isNotEmpty())
        reportWriteFailure ("Pattern Library", firstError);
    else if (count > 0)
    {
        auto text = "Saved " + plural (count, " pattern", " patterns") + " to the library";
        if (missingTotal > 0)
            text << " (" << missingTotal << " sample file(s) were missing)";
        setStatus (text);
    }
    return count;
}

// Adds the bundles in order and stops at the first that fails, while those before it stay in the
// song. If the second of three fails, the patterns of the first are still reported, the third
// isn't read, and the warning follows.
void PatternLibraryPanel::addPatternBundlesToProject (const juce::Array<juce::File>& bundles)
{
    if (bundles.isEmpty())
    {
        setStatus ("Select library patterns to add");
        return;
    }
    std::vector<int> ids;
    int instruments = 0;
    juce::String error;
    for (const auto& file : bundles)
    {
        PatternBundle bundle;
        juce::String readError;
        const auto sampleFolder = engine.getProjectSampleFolder();
        // Listed anew for each bundle, before it is read, so samples of bundles added earlier in
        // this loop count as present and are kept if this one fails.
        const auto before = sampleFolder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
        if (! readPatternBundle (file, bundle, sampleFolder, &readError))
        {
            error = file.getFileName() + ": " + readError;
            break;
        }
        const auto result = engine.importPatternBundle (bundle);
        if (! result.ok)
        {
            // The samples this read extracted belong to no song now; a file
            // that was there before (a sample shared with an earlier import)
            // stays.
            for (auto& instrument : bundle.instruments)
                forEachSamplePath (instrument, [&] (juce::String& path) {
                    // A path can lead outside the sample folder or to a file that other
                    // instruments use, so a file is deleted only if it lies directly in that
                    // folder and wasn't listed before the read.
                    const juce::File extracted (path);
                    if (path.isNotEmpty() && extracted.getParentDirectory() == sampleFolder && ! before.contains (extracted))
                        extracted.deleteFile();
                });
            error = file.getFileName() + ": " + result.error;
            break;
        }
        ids.insert (ids.end(), result.patternIds.begin(), result.patternIds.end());
        instruments += result.instrumentsAdded;
    }
    if (! ids.empty())
    {
        // The owner hears of everything once, after the last bundle, and of instruments before
        // patterns.
        if (instruments > 0 && onInstrumentsAdded)
            onInstrumentsAdded();
        if (onPatternsAdded)
            onPatternsAdded (ids);
        auto text = "Added " + juce::String ((int) ids.size()) + " pattern(s)";
        if (instruments > 0)
            text << " and " << instruments << " instrument(s)";
        setStatus (text + " to the project");
    }
    if (error.isNotEmpty())
        showWarning ("Add Patterns", error);
}

//==============================================================================
void PatternLibraryPanel::showWarning (const juce::String& title, const juce::String& text)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text, "OK");
}

// The chooser is a member because it has to live until the asynchronous dialog answers. Cancelling
// gives an empty array, for which importBundles only sweeps old temporaries and refreshes the
// list.
void PatternLibraryPanel::chooseImportFiles (std::function<void (const juce::Array<juce::File>&)> chosen)
{
    chooser = std::make_unique<juce::FileChooser> ("Import pattern bundles", exchangeFolder(),
                                                   juce::String ("*") + kPatternBundleExtension, true);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::canSelectMultipleItems,
                          [chosen] (const juce::FileChooser& fc) { chosen (fc.getResults()); });
}

// Uses the same chooser member as importing, so opening one dialog replaces the other. A cancelled
// dialog hands over an empty File, which withExportTarget ignores.
void PatternLibraryPanel::chooseExportTarget (const juce::File& proposed, std::function<void (const juce::File&)> chosen)
{
    chooser = std::make_unique<juce::FileChooser> ("Export patterns", proposed, juce::String ("*") + kPatternBundleExtension, true);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [chosen] (const juce::FileChooser& fc) { chosen (fc.getResult()); });
}

// Returns at once because a callback is given. The "Replace" button gives result 1 and so true;
// cancelling gives 0 and so false.
void PatternLibraryPanel::confirmReplace (const juce::File& target, std::function<void (bool)> answer)
{
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Export Patterns",
                                        target.getFileName() + " already exists. Do you want to replace it?", "Replace",
                                        "Cancel", this,
                                        juce::ModalCallbackFunction::create ([answer] (int result) { answer (result == 1); }));
}

//==============================================================================
void PatternLibraryPanel::paintListBoxItem (int row, juce::Graphics& g, int w, int h, bool selected)
{
    // A list box may ask for row numbers past the last entry, which are left blank.
    if (row < 0 || row >= (int) entries.size())
        return;
    const auto& s = skin.getCurrentSkin();
    const auto& entry = entries[(size_t) row];
    if (selected)
    {
        g.setColour (s.accentSuccess.withAlpha (0.22f));
        g.fillRoundedRectangle (2.0f, 1.0f, (float) w - 4.0f, (float) h - 2.0f, 4.0f);
    }
    else if (row % 2 == 1)
    {
        g.setColour (s.bgSurface.withAlpha (0.28f));
        g.fillRect (2, 0, w - 4, h);
    }

    const auto& patterns = entry.summary.patterns;
    // A bundle without patterns takes colour 0, and a skin without a track palette gives its
    // accent colour instead.
    const auto badgeColour = s.trackPalette.empty() ? s.accentPrimary
                                                    : s.trackColour (patterns.empty() ? 0 : patterns.front().colorIndex);
    const juce::Rectangle<float> badge ((float) w - 46.0f, 5.0f, 40.0f, (float) h - 10.0f);
    g.setColour (badgeColour.withAlpha (0.18f));
    g.fillRoundedRectangle (badge, 3.0f);
    g.setColour (badgeColour);
    g.setFont (juce::Font (8.5f, juce::Font::bold));
    // One pattern of 4 beats with 4 steps per beat shows "4b/4"; three patterns show "3 PAT".
    const auto badgeText = patterns.size() == 1
                               ? juce::String (patterns.front().beats) + "b/" + juce::String (patterns.front().stepsPerBeat)
                               : juce::String ((int) patterns.size()) + " PAT";
    g.drawText (badgeText, badge, juce::Justification::centred);

    // Keeps the text clear of the badge: at a width of 200 the text runs from 8 to 150 and the
    // badge starts at 154.
    const int textWidth = std::max (20, w - 58);
    g.setColour (s.textPrimary);
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText (entry.name, 8, 2, textWidth, 13, juce::Justification::centredLeft, true);

    int notes = 0;
    for (const auto& pattern : patterns)
        notes += pattern.noteCount;
    auto detail = plural (notes, " note", " notes");
    if (entry.summary.bundleInstrumentCount > 0)
        detail << "  |  " << plural (entry.summary.bundleInstrumentCount, " instrument", " instruments");
    g.setColour (s.textSecondary);
    g.setFont (juce::Font (9.0f));
    g.drawText (detail, 8, 15, textWidth, 11, juce::Justification::centredLeft, true);
}

void PatternLibraryPanel::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
        showContextMenu (row, event.getScreenPosition());
}

// Adds just the clicked entry, even when other rows are selected too.
void PatternLibraryPanel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (row >= 0 && row < (int) entries.size())
        addPatternBundlesToProject ({ entries[(size_t) row].file });
}

void PatternLibraryPanel::deleteKeyPressed (int)
{
    removeSelected();
}

// Describes the list's own selection by full paths, so the set of rows passed in isn't needed.
juce::var PatternLibraryPanel::getDragSourceDescription (const juce::SparseSet<int>&)
{
    juce::StringArray paths;
    for (const auto& file : getSelectedFiles())
        paths.add (file.getFullPathName());
    return patternLibraryDescription (paths);
}

// Uses the same parser as itemDropped, so a drag is accepted just when it carries ids to store.
bool PatternLibraryPanel::isInterestedInDragSource (const SourceDetails& details)
{
    return ! patternIdsOfDragDescription (details.description.toString()).empty();
}

void PatternLibraryPanel::setDropHighlight (bool on)
{
    dropHighlight = on;
    repaint();
}

void PatternLibraryPanel::itemDragEnter (const SourceDetails&) { setDropHighlight (true); }
void PatternLibraryPanel::itemDragExit (const SourceDetails&) { setDropHighlight (false); }

void PatternLibraryPanel::itemDropped (const SourceDetails& details)
{
    setDropHighlight (false);
    savePatternsToLibrary (patternIdsOfDragDescription (details.description.toString()));
}

// One bundle among the files is enough, and only the extension is looked at while dragging.
// importBundles reads the contents after the drop and warns about what it refuses.
bool PatternLibraryPanel::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (isPatternBundleFile (juce::File (path)))
            return true;
    return false;
}

void PatternLibraryPanel::fileDragEnter (const juce::StringArray&, int, int) { setDropHighlight (true); }
void PatternLibraryPanel::fileDragExit (const juce::StringArray&) { setDropHighlight (false); }

void PatternLibraryPanel::filesDropped (const juce::StringArray& paths, int, int)
{
    setDropHighlight (false);
    juce::Array<juce::File> files;
    for (const auto& path : paths)
        files.add (juce::File (path));
    importBundles (files);
}

// Tints the area and centres a pill with the text in it. The pill keeps 8 pixels free on each side
// up to a width of 220: an area 200 wide gets a pill of 184.
void paintListDropHighlight (juce::Graphics& g, juce::Rectangle<float> area, const Skin& skin, const juce::String& text)
{
    g.setColour (skin.accentSecondary.withAlpha (0.14f));
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (skin.accentSecondary.withAlpha (0.9f));
    g.drawRoundedRectangle (area, 6.0f, 2.0f);

    const auto pillWidth = std::min (220.0f, area.getWidth() - 16.0f);
    const auto pill = juce::Rectangle<float> (pillWidth, 26.0f).withCentre (area.getCentre());
    g.setColour (skin.bgBase.withAlpha (0.92f));
    g.fillRoundedRectangle (pill, 13.0f);
    g.setColour (skin.textPrimary);
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText (text, pill, juce::Justification::centred);
}

//==============================================================================
void PatternLibraryPanel::paint (juce::Graphics&)
{
    // The label colours are set at each paint so that they follow the current skin. The panel
    // paints before its children, so the labels use them in the same pass, and setting an
    // unchanged colour asks for no further repaint.
    const auto& s = skin.getCurrentSkin();
    titleLabel.setColour (juce::Label::textColourId, s.readable (s.accentSuccess));
    statusLabel.setColour (juce::Label::textColourId, s.textSecondary);
}

void PatternLibraryPanel::paintOverChildren (juce::Graphics& g)
{
    // Drawn after the children because the list box would otherwise cover it.
    if (dropHighlight)
        paintListDropHighlight (g, entryList.getBounds().toFloat().reduced (1.0f), skin.getCurrentSkin(),
                                "+ Drop to Store in Library");
}

void PatternLibraryPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    chevron.setBounds (0, 0, 22, 24);
    // Laid out from the right edge, 26 pixels per button and 3 between: at a width of 300 the
    // delete button starts at 274, the next at 245 and the loops button at 158.
    StudioIconButton* rightToLeft[] = { &deleteButton, &exportButton, &importButton, &addButton, &loopsButton };
    int x = w;
    for (auto* button : rightToLeft)
    {
        x -= 26;
        button->setBounds (x, 0, 26, 24);
        x -= 3;
    }
    // The title takes what is left between the chevron and the loops button, so the buttons have
    // to be placed first. With the loops button at 158 it gets 158 - 4 - 24 = 130 pixels.
    titleLabel.setBounds (24, 0, std::max (0, loopsButton.getX() - 4 - 24), 24);

    // Collapsing hides all but the chevron and the title. The bounds are still set, so expanding
    // only has to make the children visible.
    const bool expanded = ! isCollapsed();
    for (auto* button : rightToLeft)
        button->setVisible (expanded);
    entryList.setVisible (expanded);
    statusLabel.setVisible (expanded);

    const int listTop = 24 + 3;
    statusLabel.setBounds (0, h - 16, w, 16);
    // At a height of 200 the list is 153 high and ends at 180, 4 pixels above the status line. A
    // panel too low for it, as a collapsed one may be, gives 0 rather than a negative height.
    entryList.setBounds (0, listTop, w, std::max (0, h - 16 - 4 - listTop));
}
} // namespace velmora::ui
