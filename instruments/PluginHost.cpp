/*
 * Keeps the list of known plug-ins, refreshes it by scanning, and turns stored identifiers into
 * running instances with editor windows. Construction loads the saved list, brings installed
 * instruments up to date and then adds the built-in processors. A scan fills a separate list on a
 * worker thread and posts it to the message thread, where it is merged, saved and announced.
 * Instance creation first resolves an identifier to a description and then lets the format manager
 * build from it. Editor windows are kept in a map keyed by the processor's address, so a window
 * must be closed before its processor is deleted.
 */
#include "instruments/PluginHost.h"

#include "document/AtomicFile.h"
#include "document/FolderSettings.h"

namespace velmora
{
namespace
{
constexpr juce::uint32 kEditorBackground = 0xff1e222b;

bool isVst3Format (const juce::AudioPluginFormat& format)
{
    return format.getName().contains ("VST3");
}

// One line per plug-in file that crashed a scan: its modification time in
// milliseconds, a tab, its full path. A file that changed since is retried.
class CrashedPluginRecord
{
public:
    explicit CrashedPluginRecord (const juce::File& recordFile) : file (recordFile)
    {
        juce::StringArray lines;
        file.readLines (lines);
        for (const auto& line : lines)
        {
            // Splits at the first tab, so a path may itself hold tabs. A line with no tab, or with
            // nothing before it, is dropped.
            const auto tab = line.indexOfChar ('\t');
            if (tab > 0)
                entries.set (line.substring (tab + 1), line.substring (0, tab).getLargeIntValue());
        }
    }

    // Takes in what JUCE's scanner left in its dead-man's-pedal file: the
    // files it was examining when the program went down.
    void addCrashesFrom (const juce::File& pedalFile)
    {
        // The time stored is the one the file has now, when the leftover is collected, not the one
        // it had when the program went down.
        juce::StringArray lines;
        pedalFile.readLines (lines);
        lines.removeEmptyStrings();
        // Only plug-in files are recorded: an identifier of the built-in
        // format names no file that could ever change and be retried.
        for (const auto& path : lines)
            if (juce::File::isAbsolutePath (path))
                entries.set (path, modificationTimeOf (path));
        if (! lines.isEmpty())
            save();
    }

    // Compares for equality, not age: a file recorded at 5000 is skipped while its time is 5000
    // and tried again at 6000 or at 4000. Entries that no longer match stay in the record but have
    // no effect.
    void blacklistUnchangedIn (juce::KnownPluginList& list) const
    {
        for (juce::HashMap<juce::String, juce::int64>::Iterator it (entries); it.next();)
            if (modificationTimeOf (it.getKey()) == it.getValue())
                list.addToBlacklist (it.getKey());
    }

private:
    static juce::int64 modificationTimeOf (const juce::String& path)
    {
        // juce::File expects an absolute path and asserts on others in debug builds. The record is
        // a text file, so its paths are checked here before use.
        if (! juce::File::isAbsolutePath (path))
            return 0;
        return juce::File (path).getLastModificationTime().toMilliseconds();
    }

    void save() const
    {
        juce::StringArray lines;
        for (juce::HashMap<juce::String, juce::int64>::Iterator it (entries); it.next();)
            lines.add (juce::String (it.getValue()) + "\t" + it.getKey());
        // The hash map yields entries in no meaningful order; sorting makes the same entries give
        // the same file text.
        lines.sort (false);
        replaceFileWithText (file, lines.joinIntoString ("\n") + "\n");
    }

    juce::File file;
    juce::HashMap<juce::String, juce::int64> entries;
};
} // namespace

//==============================================================================
PluginEditorWindow::PluginEditorWindow (const juce::String& title, juce::AudioProcessorEditor* editor,
                                        std::function<void()> closeCallback)
    : DocumentWindow (title, juce::Colour (kEditorBackground), DocumentWindow::closeButton),
      onClose (std::move (closeCallback))
{
    setUsingNativeTitleBar (true);
    // The window owns the editor from here on and first takes its size from it.
    setContentOwned (editor, true);
    // An editor that reports no width yet gets a window the user cannot resize.
    if (editor->getWidth() > 0)
        setResizable (true, false);
    // Small editors still get a usable window: an editor of 180 by 120 leads to 300 by 200, and
    // one of 800 by 150 to 800 by 200.
    setSize (juce::jmax (300, editor->getWidth()), juce::jmax (200, editor->getHeight()));
}

PluginEditorWindow::~PluginEditorWindow()
{
    // Deleting the editor tells its processor that the editor is gone.
    clearContentComponent();
}

void PluginEditorWindow::closeButtonPressed()
{
    // Hiding must come before the callback, because removeHiddenEditorWindow deletes only a window
    // that is not visible.
    setVisible (false);
    if (onClose)
        onClose();
}

//==============================================================================
PluginHost::Locations PluginHost::defaultLocations()
{
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    return { getSettingsFolder(), exe.getParentDirectory().getChildFile ("VST3") };
}

PluginHost::PluginHost (ListAccess access) : PluginHost (defaultLocations(), access) {}

// The order of the steps matters. The saved list is loaded before anything edits it, stale
// built-in entries go before the current ones are added, and the built-in format joins the manager
// last. The formats are not changed after this, which lets the scan thread walk them.
PluginHost::PluginHost (const Locations& where, ListAccess access) : locations (where), listAccess (access)
{
    weakSelf = this;
    if (listAccess == ListAccess::readWrite)
        locations.settingsFolder.createDirectory();
    formats.addFormat (new juce::VST3PluginFormat());

    loadKnownPlugins();
    // Checked before the refresh below, so that instruments found by the refresh do not make an
    // unscanned list look scanned.
    for (const auto& d : knownPlugins.getTypes())
        startedWithScannedList = startedWithScannedList || d.pluginFormatName.contains ("VST3");
    refreshInstalledInstruments();
    removeStaleInternalEntries();

    auto internal = std::make_unique<InternalPluginFormat> (builtInSynths());
    // The manager takes ownership at the release below; this plain pointer stays valid as long as
    // the manager, which is a member of the host.
    internalFormat = internal.get();
    for (auto* d : internalFormat->getDescriptions())
        knownPlugins.addType (*d);
    formats.addFormat (internal.release());
}

PluginHost::~PluginHost()
{
    // The worker uses members of this object, so it must have ended before they are destroyed. The
    // flag is looked at between files, so the join can wait for the file being examined. A result
    // already posted is dropped, since its weak reference is null by then.
    cancelScan = true;
    if (scanThread.joinable())
        scanThread.join();

    closeAllPluginEditors();
    saveKnownPlugins();
}

void PluginHost::loadKnownPlugins()
{
    // The list of a large plug-in collection is a few megabytes at most.
    constexpr juce::int64 kMaxListFileBytes = 64 * 1024 * 1024;
    const auto file = getKnownPluginsFile();
    // A program killed while it saved the list left its temporary; the list
    // may not be saved again for a long while.
    if (listAccess != ListAccess::readOnly)
        removeStaleTemporaries (file);
    // A missing or oversized file leaves the list empty, as does one that does not parse as XML.
    // The limit works out at 67,108,864 bytes.
    if (! file.existsAsFile() || file.getSize() > kMaxListFileBytes)
        return;
    if (auto xml = juce::parseXML (file))
        knownPlugins.recreateFromXml (*xml);
    // Whatever the old file said, nothing we load is to be skipped.
    knownPlugins.clearBlacklistedFiles();
}

void PluginHost::removeStaleInternalEntries()
{
    // getTypes returns a copy, so entries can be removed while looping. Built-in entries are
    // dropped because the constructor adds them afresh from the table.
    for (const auto& d : knownPlugins.getTypes())
    {
        // These VST3 entries give way to the built-in processor. Identifiers stored for them still
        // resolve, by name, in the last step of describePlugin.
        const bool oldDrumsBuild = d.pluginFormatName.contains ("VST3") && (d.name == "Drum Synth" || d.name == "Velmora Drums")
                                   && d.manufacturerName == "Orlenby";
        if (oldDrumsBuild || d.pluginFormatName == InternalPluginFormat::kFormatName)
            knownPlugins.removeType (d);
    }
}

void PluginHost::saveKnownPlugins()
{
    if (listAccess == ListAccess::readOnly)
        return;
    if (auto xml = knownPlugins.createXml())
    {
        // Repeated here because the folder may have been deleted since construction.
        locations.settingsFolder.createDirectory();
        replaceFileWithText (getKnownPluginsFile(), xml->toString());
    }
}

//==============================================================================
void PluginHost::refreshInstalledInstruments()
{
    // Gathers candidates from two places: the program's own plug-in folder, one level deep, and
    // the bundles named in the settings file. A bundle found in both is listed twice, which costs
    // a second look but leaves one entry.
    juce::Array<juce::File> files;
    const auto& appFolder = locations.applicationPluginFolder;
    // Directories are accepted as well as files, because a VST3 plug-in can be either.
    if (appFolder.isDirectory())
        files.addArray (appFolder.findChildFiles (juce::File::findFilesAndDirectories, false, "*.vst3",
                                                  juce::File::FollowSymlinks::yes));

    // Expects an object whose values each hold a "bundle" path, such as {"a": {"bundle":
    // "/x/A.vst3"}}. Entries without an absolute path to something that exists are passed over.
    const auto installed = readSettingsJson (locations.settingsFolder.getChildFile ("installed_instruments.json"));
    if (auto* object = installed.getDynamicObject())
    {
        for (const auto& property : object->getProperties())
        {
            const auto bundle = property.value.getProperty ("bundle", {});
            if (! bundle.isString() || ! juce::File::isAbsolutePath (bundle.toString()))
                continue;
            const juce::File file (bundle.toString());
            if (file.exists())
                files.add (file);
        }
    }

    rescanInstalledInstruments (files);
}

// Reads the given VST3 files straight into the known list, without a scan. The list is saved only
// when an entry was added or removed.
void PluginHost::rescanInstalledInstruments (const juce::Array<juce::File>& files)
{
    if (files.isEmpty())
        return;

    bool changed = false;
    for (int f = 0; f < formats.getNumFormats(); ++f)
    {
        auto* format = formats.getFormat (f);
        if (! isVst3Format (*format))
            continue;

        for (const auto& file : files)
        {
            const auto path = file.getFullPathName();
            if (const auto known = knownPlugins.getTypeForFile (path))
            {
                // A file already listed is left alone unless it comes from this one maker. Those
                // entries are removed and read again, so a bundle replaced in place does not keep
                // its old details.
                if (known->manufacturerName != "Velmora Audio")
                    continue;
                knownPlugins.removeType (*known);
                changed = true;
            }

            juce::OwnedArray<juce::PluginDescription> found;
            format->findAllTypesForFile (found, path);
            for (auto* type : found)
            {
                // A plug-in that moved would otherwise appear twice. If "A" is listed at
                // /old/A.vst3 and is now found at /new/A.vst3, the old entry goes. When two of the
                // given files hold the same plug-in, the later one stays.
                for (const auto& existing : knownPlugins.getTypes())
                    if (existing.name == type->name && existing.manufacturerName == type->manufacturerName
                        && existing.pluginFormatName == type->pluginFormatName && existing.fileOrIdentifier != type->fileOrIdentifier)
                        knownPlugins.removeType (existing);
                knownPlugins.addType (*type);
                changed = true;
            }
        }
    }

    if (changed)
        saveKnownPlugins();
}

//==============================================================================
void PluginHost::startScan (ProgressCallback progress, CompletionCallback completion, std::optional<juce::FileSearchPath> vst3Folders)
{
    // The exchange tests and claims the flag in one step. A call made during a scan returns here,
    // and its callbacks are never run.
    if (scanning.exchange (true))
        return;

    // The previous scan has posted its result by now; collect its thread.
    if (scanThread.joinable())
        scanThread.join();

    cancelScan = false;
    // Assigning over a std::thread that is still joinable would end the program, which is why the
    // join above comes first.
    scanThread = std::thread ([this, progress = std::move (progress), completion = std::move (completion),
                               folders = std::move (vst3Folders)]() mutable
                              { runScan (std::move (progress), std::move (completion), std::move (folders)); });
}

// The program's own folder is added even when the caller supplies folders, so a scan limited to
// /plugins still covers it. Other formats ignore the caller's folders.
juce::FileSearchPath PluginHost::searchPathFor (juce::AudioPluginFormat& format,
                                                const std::optional<juce::FileSearchPath>& vst3Folders) const
{
    if (! isVst3Format (format))
        return format.getDefaultLocationsToSearch();

    auto path = vst3Folders.has_value() ? *vst3Folders : format.getDefaultLocationsToSearch();
    if (locations.applicationPluginFolder.isDirectory())
        path.add (locations.applicationPluginFolder);
    return path;
}

// Runs on the worker thread and collects into its own list, leaving knownPlugins to the message
// thread. Whatever must reach the host or the callbacks is posted.
void PluginHost::runScan (ProgressCallback progress, CompletionCallback completion, std::optional<juce::FileSearchPath> vst3Folders)
{
    const auto host = weakSelf;
    juce::KnownPluginList found;

    // JUCE's scanner writes each file to this pedal file before examining it,
    // so a file that brings the program down is left in it.
    const auto pedalFile = locations.settingsFolder.getChildFile ("scan_in_progress.txt");
    // The pedal file has to be read before any scanner is made, as the scanners write to that same
    // file. Blacklisting applies to the local list only.
    CrashedPluginRecord crashed (getCrashedPluginsFile());
    crashed.addCrashesFrom (pedalFile);
    crashed.blacklistUnchangedIn (found);

    // Each message carries its own copy of the callback and text, because this function may have
    // returned by the time the message is handled.
    const auto report = [host, &progress] (const juce::String& text)
    {
        if (progress)
            juce::MessageManager::callAsync ([host, progress, text]
                                             {
                                                 if (host != nullptr)
                                                     progress (text);
                                             });
    };

    // A skipped plug-in is otherwise just missing from the list, with
    // nothing to tell the user why.
    std::vector<SkippedFile> skipped;
    const auto skip = [&] (const juce::String& file, const juce::String& reason)
    {
        skipped.push_back ({ file, reason });
        report ("Skipped " + file + ": " + reason);
    };

    for (int f = 0; f < formats.getNumFormats() && ! cancelScan; ++f)
    {
        auto& format = *formats.getFormat (f);
        const auto searchPath = searchPathFor (format, vst3Folders);
        juce::PluginDirectoryScanner scanner (found, format, searchPath, true, pedalFile, false);

        juce::String name;
        while (! cancelScan && scanner.scanNextFile (true, name))
            report ("Scanning " + format.getName() + ": " + name);

        // Lists the same search path again so that only crashed files within this scan's folders
        // are reported, not everything in the record.
        for (const auto& file : format.searchPathsForPlugins (searchPath, true, false))
            if (found.getBlacklistedFiles().contains (file))
                skip (file, "it crashed an earlier scan; it is tried again once the file changes");
        for (const auto& file : scanner.getFailedFiles())
            skip (file, "it could not be opened as a plug-in");
    }

    // Only the destructor sets this flag, so a cancelled scan posts no result and its completion
    // callback does not run.
    if (cancelScan)
        return;

    // Held by a shared pointer because callAsync stores a std::function, which needs a copyable
    // lambda, and an OwnedArray cannot be copied.
    auto types = std::make_shared<juce::OwnedArray<juce::PluginDescription>>();
    for (const auto& d : found.getTypes())
        types->add (new juce::PluginDescription (d));

    juce::MessageManager::callAsync ([host, types, skipped = std::move (skipped), completion]() mutable
                                     {
                                         if (auto* h = host.get())
                                             h->finishScan (*types, std::move (skipped), completion);
                                     });
}

void PluginHost::finishScan (juce::OwnedArray<juce::PluginDescription>& found, std::vector<SkippedFile> skipped,
                             const CompletionCallback& completion)
{
    skippedFiles = std::move (skipped);
    // Removes an entry only when its own format says the plug-in is gone. One that exists but lies
    // outside the scanned folders stays, as does one whose format is not registered here.
    for (const auto& known : knownPlugins.getTypes())
    {
        for (int f = 0; f < formats.getNumFormats(); ++f)
        {
            auto* format = formats.getFormat (f);
            if (format->getName() == known.pluginFormatName)
            {
                if (! format->doesPluginStillExist (known))
                    knownPlugins.removeType (known);
                break;
            }
        }
    }

    // An entry for the same plug-in is updated by addType, not doubled.
    for (auto* d : found)
        knownPlugins.addType (*d);

    saveKnownPlugins();
    // Cleared before the completion callback, so that the callback may start another scan.
    scanning = false;
    if (completion)
        completion (knownPlugins.getNumTypes());
}

//==============================================================================
std::vector<juce::PluginDescription> PluginHost::descriptionsWhere (bool instruments) const
{
    std::vector<juce::PluginDescription> result;
    for (const auto& d : knownPlugins.getTypes())
        if (d.isInstrument == instruments)
            result.push_back (d);
    return result;
}

std::vector<juce::PluginDescription> PluginHost::getInstrumentDescriptions() const
{
    return descriptionsWhere (true);
}

std::vector<juce::PluginDescription> PluginHost::getEffectDescriptions() const
{
    return descriptionsWhere (false);
}

// For "VST3-My-Synth-1a2b3c4d-5e6f" the format is "VST3", the id "5e6f", the hash "1a2b3c4d" and
// the name "My-Synth". The hash must look right but is not compared, since it changes with the
// path.
std::optional<juce::PluginDescription> PluginHost::findByIdentity (const juce::Array<juce::PluginDescription>& known,
                                                                   const juce::String& identifier)
{
    // format "-" name "-" hash of the path "-" unique id, both in hexadecimal;
    // the name may hold dashes of its own.
    const auto format = identifier.upToFirstOccurrenceOf ("-", false, false);
    const auto uidText = identifier.fromLastOccurrenceOf ("-", false, false);
    const auto withoutUid = identifier.upToLastOccurrenceOf ("-", false, false);
    const auto hashText = withoutUid.fromLastOccurrenceOf ("-", false, false);
    const auto name = withoutUid.upToLastOccurrenceOf ("-", false, false).fromFirstOccurrenceOf ("-", false, false);
    const auto isHex = [] (const juce::String& text) {
        // Eight hexadecimal digits are the most a 32-bit value can need.
        return text.isNotEmpty() && text.length() <= 8 && text.containsOnly ("0123456789abcdefABCDEF");
    };
    if (format.isEmpty() || name.isEmpty() || ! isHex (uidText) || ! isHex (hashText))
        return std::nullopt;

    const auto uid = uidText.getHexValue32();
    std::optional<juce::PluginDescription> found;
    for (const auto& d : known)
    {
        // An entry whose uniqueId is 0 is compared by its deprecatedUid instead.
        if (d.pluginFormatName != format || d.name != name || (d.uniqueId != 0 ? d.uniqueId : d.deprecatedUid) != uid)
            continue;
        // The same plug-in installed in several places is one plug-in; two
        // makers' plug-ins that share a name and id are not to be guessed between.
        if (found && found->manufacturerName != d.manufacturerName)
            return std::nullopt;
        if (! found)
            found = d;
    }
    return found;
}

std::optional<juce::PluginDescription> PluginHost::describePlugin (const juce::String& identifier) const
{
    // The exact match comes first because it includes the path hash and so tells two installed
    // copies apart; the identity match below would give the first copy listed.
    for (const auto& d : knownPlugins.getTypes())
        if (d.createIdentifierString() == identifier)
            return d;

    if (auto description = findByIdentity (knownPlugins.getTypes(), identifier))
        return description;
    if (internalFormat != nullptr)
        return internalFormat->describeIdentifier (identifier);
    return std::nullopt;
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::createPluginInstance (const juce::String& identifier, double sampleRate,
                                                                             int blockSize, juce::String& error)
{
    const auto description = describePlugin (identifier);
    if (! description)
    {
        // On failure the result is null and `error` holds the reason, set here or by the format
        // manager.
        error = "Plugin not found in scanned library: " + identifier;
        return nullptr;
    }

    return formats.createPluginInstance (*description, sampleRate, blockSize, error);
}

//==============================================================================
void PluginHost::openPluginEditor (juce::AudioProcessor* instance, const juce::String& title)
{
    // There is at most one window per processor; a second request brings the existing one to the
    // front, even if it was hidden by its close button.
    if (instance == nullptr)
        return;

    if (auto it = editorWindows.find (instance); it != editorWindows.end())
    {
        it->second->setVisible (true);
        it->second->toFront (true);
        return;
    }

    // A processor without an editor, or one that fails to make it, gets JUCE's generic parameter
    // view.
    juce::AudioProcessorEditor* editor = instance->hasEditor() ? instance->createEditorIfNeeded() : nullptr;
    if (editor == nullptr)
        editor = new juce::GenericAudioProcessorEditor (*instance);

    // The close button posts, so the window goes only after the click has
    // been handled, and only if it was not shown again meanwhile.
    const auto host = weakSelf;
    // The callback needs the window's address, which is not known until the window has been built.
    // The shared slot starts null and is filled in right after construction.
    auto self = std::make_shared<PluginEditorWindow*> (nullptr);
    auto window = std::make_unique<PluginEditorWindow> (title, editor, [host, instance, self]
    {
        juce::MessageManager::callAsync ([host, instance, self]
        {
            if (auto* h = host.get())
                h->removeHiddenEditorWindow (instance, *self);
        });
    });
    *self = window.get();

    window->setVisible (true);
    window->toFront (true);
    // Covers windows opened after the listener was set; setEditorKeyListener handles those already
    // open.
    if (editorKeyListener != nullptr)
        window->addKeyListener (editorKeyListener);
    editorWindows[instance] = std::move (window);
}

void PluginHost::removeHiddenEditorWindow (juce::AudioProcessor* instance, PluginEditorWindow* window)
{
    const auto it = editorWindows.find (instance);
    // The address is compared before `window` is used, so a window that was already deleted is
    // never dereferenced.
    if (it != editorWindows.end() && it->second.get() == window && ! window->isVisible())
        editorWindows.erase (it);
}

void PluginHost::closePluginEditor (juce::AudioProcessor* instance)
{
    // Deletes the window and its editor at once, unlike the close button, which defers it. A
    // processor with no window is ignored.
    if (instance != nullptr)
        editorWindows.erase (instance);
}

void PluginHost::closeAllPluginEditors()
{
    editorWindows.clear();
}

void PluginHost::setEditorKeyListener (juce::KeyListener* listener)
{
    // The old listener is taken off each open window before the new one is added, and null just
    // detaches. The listener is not owned, so it has to be replaced or cleared here before it is
    // destroyed.
    for (auto& [instance, window] : editorWindows)
    {
        if (editorKeyListener != nullptr)
            window->removeKeyListener (editorKeyListener);
        if (listener != nullptr)
            window->addKeyListener (listener);
    }
    editorKeyListener = listener;
}

PluginEditorWindow* PluginHost::getEditorWindow (juce::AudioProcessor* instance) const
{
    // A window whose close button was pressed is still returned until its posted removal has run.
    const auto it = editorWindows.find (instance);
    return it != editorWindows.end() ? it->second.get() : nullptr;
}
} // namespace velmora
