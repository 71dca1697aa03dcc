/*
 * Builds an ordered list of preset banks for a plug-in from the programs its instance reports and
 * the preset files found in several folders. buildPresetList drives the work: it takes the file
 * banks from the cache or scans for them, reads the programs afresh, merges both and stores the
 * result for cachedPresetList. Folder links feed the scan; they are read from a JSON file at
 * construction and written back by linkFolder. The three maps share one mutex, which is not
 * recursive, so a method has to release it before calling another that locks.
 */
#include "instruments/PluginPresetLibrary.h"

#include "document/AtomicFile.h"
#include "document/FolderSettings.h"
#include "document/JsonText.h"

#include <algorithm>

namespace velmora
{
namespace
{
    // Directory listings come in no fixed order; sorting by path without regard to case gives
    // folders and files a repeatable one.
    bool lessIgnoringCase (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
    }

    std::vector<juce::File> sortedChildFolders (const juce::File& folder)
    {
        std::vector<juce::File> result;
        for (const auto& f : folder.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
            if (! f.getFileName().startsWithChar ('.'))
                result.push_back (f);
        std::sort (result.begin(), result.end(), lessIgnoringCase);
        return result;
    }

    // The banks of the files directly in one folder: one per file type that
    // has at least one file, in the order .vstpreset, .fxp, .velmorapreset.
    void fileBanksOf (const juce::File& folder, const juce::String& bankName, PluginPresetList& out)
    {
        // The order of this table is the order of the banks, and each bank holds a single file
        // type, so one source value fits all its entries.
        static const std::pair<int, const char*> types[] = { { PluginPresetBank::vstPresetFiles, ".vstpreset" },
                                                             { PluginPresetBank::fxpFiles, ".fxp" },
                                                             { PluginPresetBank::velmoraPresetFiles, ".velmorapreset" } };
        const auto files = folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
        for (const auto& [source, extension] : types)
        {
            std::vector<juce::File> matching;
            // The temporary of an unfinished atomic write can carry a preset extension, so it is
            // filtered out rather than offered as a preset. Case is ignored, so "Bass.FXP"
            // matches.
            for (const auto& f : files)
                if (f.getFileName().endsWithIgnoreCase (extension) && ! isAtomicWriteTemporary (f))
                    matching.push_back (f);
            if (matching.empty())
                continue;

            std::sort (matching.begin(), matching.end(), lessIgnoringCase);
            PluginPresetBank bank;
            bank.source = source;
            bank.name = bankName;
            bank.folder = folder.getFullPathName();
            for (const auto& f : matching)
                bank.presets.push_back ({ f.getFileNameWithoutExtension(), -1, f.getFullPathName() });
            out.push_back (std::move (bank));
        }
    }

    // Compares the whole trimmed name: "Init" is a placeholder, "Init Bass" is not.
    bool isPlaceholderName (const juce::String& name)
    {
        const auto n = name.trim().toLowerCase();
        return n.isEmpty() || n == "<disabled>" || n == "default" || n == "init" || n == "empty";
    }

    // "Name [Bank]": the bank tag, or empty when the name carries none.
    bool splitBankTag (const juce::String& name, juce::String& entryName, juce::String& bank)
    {
        const auto open = name.lastIndexOfChar ('[');
        const auto close = name.lastIndexOfChar (']');
        // The closing bracket must be the last character, the tag cannot start the name, and "[]"
        // is refused. "Lead 1 [Soft]" gives "Lead 1" and "Soft"; "A [x] [y]" gives "A [x]" and
        // "y", because the last bracket counts. On false the output strings are left untouched.
        if (open < 1 || close != name.length() - 1 || close - open < 2)
            return false;
        bank = name.substring (open + 1, close).trim();
        entryName = name.substring (0, open).trim();
        if (entryName.isEmpty())
            entryName = name;
        return true;
    }
} // namespace

PluginPresetLibrary::Locations PluginPresetLibrary::defaultLocations()
{
    // hostPresetFolder stays empty here, which makes userPresetFolder ask FolderSettings on each
    // call, so a changed choice takes effect without a new library.
    Locations l;
    l.linksFile = getSettingsFolder().getChildFile ("preset_folders.json");
    l.vst3Roots = { juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("VST3 Presets"),
                    juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory).getChildFile ("VST3 Presets") };
    l.vendorRoots = { juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory).getChildFile ("reFX"),
                      juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("reFX") };
    return l;
}

PluginPresetLibrary::PluginPresetLibrary() : PluginPresetLibrary (defaultLocations()) {}

// The links are loaded before any list can be built, so the first scan already covers the linked
// folders.
PluginPresetLibrary::PluginPresetLibrary (Locations l) : locations (std::move (l))
{
    loadFolderLinks();
}

void PluginPresetLibrary::loadFolderLinks()
{
    if (! locations.linksFile.existsAsFile())
        return;

    juce::var root;
    juce::String error;
    // A file that is too large or does not parse leaves the links in memory as they were; the map
    // is cleared only once a usable root object is at hand.
    if (locations.linksFile.getSize() > 16 * 1024 * 1024
        || ! json::parse (json::readTextFile (locations.linksFile), root, error))
        return;
    auto* object = root.getDynamicObject();
    if (object == nullptr || root.isArray())
        return;

    const std::lock_guard<std::mutex> guard (lock);
    folderLinks.clear();
    for (const auto& member : object->getProperties())
    {
        // Lower-cased to match the keys of keyFor. If two members differ only in case, the later
        // one with usable paths replaces the earlier.
        const auto key = member.name.toString().toLowerCase();
        if (key.isEmpty() || ! member.value.isArray())
            continue;
        std::vector<juce::String> paths;
        // Blank paths are dropped, but nobody checks here that a folder exists: collectFolderBanks
        // skips missing ones at scan time, so a link to an unplugged drive is kept.
        for (const auto& item : *member.value.getArray())
            if (const auto path = item.toString().trim(); path.isNotEmpty())
                paths.push_back (path);
        if (! paths.empty())
            folderLinks[key] = std::move (paths);
    }
}

void PluginPresetLibrary::saveFolderLinks()
{
    // The var takes a counted reference to the object, so the raw pointer is valid as long as root
    // lives and needs no delete.
    auto* object = new juce::DynamicObject();
    juce::var root (object);
    {
        // The lock covers only the copy out of the map; the text is built and written after its
        // release.
        const std::lock_guard<std::mutex> guard (lock);
        for (const auto& [key, paths] : folderLinks)
        {
            juce::Array<juce::var> list;
            for (const auto& p : paths)
                list.add (p);
            object->setProperty (key, list);
        }
    }

    json::WriteOptions options;
    options.blankAfterSeparators = true;
    replaceFileWithText (locations.linksFile, json::toString (root, options));
}

bool PluginPresetLibrary::linkFolder (const juce::String& pluginName, const juce::File& folder)
{
    const auto key = keyFor (pluginName);
    if (! folder.isDirectory() || key.isEmpty())
        return false;

    {
        const std::lock_guard<std::mutex> guard (lock);
        // Indexing creates an empty list for a plug-in that has no links yet. A path already
        // present is not added again, yet the call still clears the caches and returns true.
        auto& paths = folderLinks[key];
        const auto path = folder.getFullPathName();
        if (std::find (paths.begin(), paths.end(), path) == paths.end())
            paths.push_back (path);
        // Both cached results were built without this folder, so both must go; the next
        // buildPresetList then scans again.
        folderBanks.erase (key);
        presetLists.erase (key);
    }

    // Called after the guarded block because saveFolderLinks locks the same mutex, and locking it
    // twice on one thread would hang or worse.
    saveFolderLinks();
    return true;
}

std::vector<juce::String> PluginPresetLibrary::linkedFolders (const juce::String& pluginName) const
{
    // Returns a copy, so collectFolderBanks can walk the paths and scan without holding the lock.
    const std::lock_guard<std::mutex> guard (lock);
    const auto it = folderLinks.find (keyFor (pluginName));
    return it != folderLinks.end() ? it->second : std::vector<juce::String> {};
}

PluginPresetList PluginPresetLibrary::buildPresetList (juce::AudioProcessor* instance, const juce::String& pluginName,
                                                      bool forceRescan)
{
    auto name = pluginName.trim();
    // The instance's own name, when it has one, replaces the one passed in and becomes the cache
    // key. cachedPresetList and invalidate reach this entry only through that name, give or take
    // case and outer blanks.
    if (instance != nullptr && instance->getName().trim().isNotEmpty())
        name = instance->getName().trim();
    const auto key = name.toLowerCase();

    PluginPresetList files;
    // A separate flag, because an empty list is a valid cached result: a plug-in without preset
    // files is not scanned again each time.
    bool cached = false;
    if (! forceRescan && key.isNotEmpty())
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (const auto it = folderBanks.find (key); it != folderBanks.end())
        {
            files = it->second;
            cached = true;
        }
    }
    if (! cached)
    {
        files = collectFolderBanks (name);
        if (key.isNotEmpty())
        {
            const std::lock_guard<std::mutex> guard (lock);
            folderBanks[key] = files;
        }
    }

    // Programs are read from the instance even when the file banks came from the cache; a null
    // instance contributes none.
    const auto programs = listPluginPrograms (instance);
    PluginPresetList list;
    for (const auto& bank : programs)
        if (! isPlaceholderProgramName (bank.presets))
            list.push_back (bank);
    list.insert (list.end(), files.begin(), files.end());
    // Banks made up only of placeholder names go last. A plug-in whose single program is "Default"
    // thus shows its file banks first, while one with real program names shows those first.
    for (const auto& bank : programs)
        if (isPlaceholderProgramName (bank.presets))
            list.push_back (bank);

    if (key.isNotEmpty())
    {
        const std::lock_guard<std::mutex> guard (lock);
        presetLists[key] = list;
    }
    return list;
}

PluginPresetList PluginPresetLibrary::cachedPresetList (const juce::String& pluginName) const
{
    const auto key = keyFor (pluginName);
    if (key.isEmpty())
        return {};
    const std::lock_guard<std::mutex> guard (lock);
    // An empty result can mean that no list was built yet or that the plug-in has no banks; the
    // caller cannot tell which.
    const auto it = presetLists.find (key);
    return it != presetLists.end() ? it->second : PluginPresetList {};
}

void PluginPresetLibrary::invalidate (const juce::String& pluginName)
{
    // Drops the results but keeps folderLinks, so the next build still scans the linked folders.
    const auto key = keyFor (pluginName);
    const std::lock_guard<std::mutex> guard (lock);
    folderBanks.erase (key);
    presetLists.erase (key);
}

void PluginPresetLibrary::rescan (juce::AudioProcessor* instance, const juce::String& pluginName)
{
    // The returned list is dropped on purpose: what counts is that both caches now hold fresh
    // results.
    buildPresetList (instance, pluginName, true);
}

juce::File PluginPresetLibrary::userPresetFolder (const juce::String& pluginName) const
{
    // Characters not allowed in file names are removed, so "A/B" becomes "AB" and shares its
    // folder with a plug-in of that name. The method only works out the path and does not create
    // the folder.
    auto name = juce::File::createLegalFileName (pluginName.trim());
    if (name.isEmpty())
        name = "Plugin";
    const auto root = locations.hostPresetFolder != juce::File() ? locations.hostPresetFolder
                                                                 : FolderSettings::instance().getFolder (FolderSettings::presets);
    return root.getChildFile (name);
}

PluginPresetList PluginPresetLibrary::collectFolderBanks (const juce::String& name) const
{
    PluginPresetList out;
    if (name.trim().isEmpty())
        return out;

    // The order of these steps is the order of the file banks in the final list: VST3 folders,
    // vendor folders, linked folders, then the user's own.
    findVst3PresetFolders (name, out);
    findVendorPresetFolders (name, out);

    for (const auto& path : linkedFolders (name))
    {
        const juce::File folder (path);
        if (folder.isDirectory())
            scanPresetFolder (folder, folder.getFileName(), {}, out);
    }

    const auto user = userPresetFolder (name);
    if (user.isDirectory())
        scanPresetFolder (user, "User Bank", "User: ", out);
    return out;
}

void PluginPresetLibrary::findVst3PresetFolders (const juce::String& name, PluginPresetList& out) const
{
    for (const auto& root : locations.vst3Roots)
    {
        if (! root.isDirectory())
            continue;

        // Two layouts are tried: the plug-in's folder directly under the root, and one level
        // deeper under any vendor folder. All matches are scanned, so the user's root and the
        // shared one can both add banks.
        const auto direct = root.getChildFile (juce::File::createLegalFileName (name));
        if (direct.isDirectory())
            scanPresetFolder (direct, "VST3 Presets", {}, out);

        for (const auto& vendor : root.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
            for (const auto& product : vendor.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
                if (product.getFileName().equalsIgnoreCase (name))
                    scanPresetFolder (product, "VST3 Presets", {}, out);
    }
}

void PluginPresetLibrary::findVendorPresetFolders (const juce::String& name, PluginPresetList& out) const
{
    const auto lowerName = name.toLowerCase();
    for (const auto& root : locations.vendorRoots)
    {
        if (! root.isDirectory())
            continue;

        // A folder with the plug-in's exact name is preferred; the looser search runs only when
        // there is none.
        auto candidate = root.getChildFile (juce::File::createLegalFileName (lowerName));
        if (! candidate.isDirectory())
        {
            candidate = juce::File();
            for (const auto& sub : root.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
            {
                const auto lowerSub = sub.getFileName().toLowerCase();
                // A folder also matches when its name is part of the plug-in's name: "Synth One"
                // fits "Synth One VST". The length test keeps names of three characters or fewer,
                // such as "FX", from matching by chance. The first hit wins.
                if (sub.getFileName().equalsIgnoreCase (name) || (lowerSub.length() > 3 && lowerName.contains (lowerSub)))
                {
                    candidate = sub;
                    break;
                }
            }
        }

        const auto settings = candidate.getChildFile ("settings.json");
        // A candidate without settings.json does not end the search; the next root gets its turn.
        if (candidate == juce::File() || ! candidate.isDirectory() || ! settings.existsAsFile())
            continue;

        juce::var parsed;
        juce::String error;
        if (settings.getSize() <= 16 * 1024 * 1024 && json::parse (json::readTextFile (settings), parsed, error)
            && parsed.isObject())
        {
            // Either setting may be absent, which gives an empty string and skips its scan.
            // Relative paths are skipped too, since juce::File expects absolute ones.
            const auto library = parsed.getProperty ("library_folder", {}).toString().trim();
            const auto user = parsed.getProperty ("user_folder", {}).toString().trim();
            if (library.isNotEmpty() && juce::File::isAbsolutePath (library))
                scanPresetFolder (juce::File (library).getChildFile ("Presets"), "Factory Presets", {}, out);
            if (user.isNotEmpty() && juce::File::isAbsolutePath (user))
                scanPresetFolder (juce::File (user).getChildFile ("User presets"), "User Presets", "User: ", out);
        }
        // The first root with a settings.json ends the search, even if the file could not be
        // parsed or named no usable folder.
        return;
    }
}

void PluginPresetLibrary::scanPresetFolder (const juce::File& folder, const juce::String& label, const juce::String& prefix,
                                            PluginPresetList& out)
{
    if (! folder.isDirectory())
        return;

    fileBanksOf (folder, prefix + label, out);

    auto subs = sortedChildFolders (folder);
    // Moves folders with "factory" in their name to the front while both groups stay sorted: Bass,
    // Factory, Leads becomes Factory, Bass, Leads.
    std::stable_partition (subs.begin(), subs.end(),
                           [] (const juce::File& f) { return f.getFileName().containsIgnoreCase ("factory"); });
    for (const auto& s : subs)
    {
        // The sub-folder's name replaces the label but the prefix stays: with "User: ", the files
        // in Leads/Soft form the bank "User: Leads / Soft".
        fileBanksOf (s, prefix + s.getFileName(), out);
        for (const auto& t : sortedChildFolders (s))
            fileBanksOf (t, prefix + s.getFileName() + " / " + t.getFileName(), out);
    }
}

bool PluginPresetLibrary::isPlaceholderProgramName (const std::vector<PluginPresetEntry>& entries)
{
    // True for an empty list as well; a single real name makes it false.
    return std::all_of (entries.begin(), entries.end(), [] (const PluginPresetEntry& e) { return isPlaceholderName (e.name); });
}

PluginPresetList PluginPresetLibrary::listPluginPrograms (juce::AudioProcessor* instance)
{
    PluginPresetList banks;
    if (instance == nullptr)
        return banks;
    const auto n = instance->getNumPrograms();
    // A lone program without a name is treated as no program list at all.
    if (n < 1 || (n == 1 && instance->getProgramName (0).trim().isEmpty()))
        return banks;

    // Each name is fetched once, and its position in the vector is the program index that both
    // passes below store.
    std::vector<juce::String> names;
    names.reserve ((size_t) n);
    for (int i = 0; i < n; ++i)
        names.push_back (instance->getProgramName (i).trim());

    // Every program tagged "Name [Bank]": one bank per tag.
    PluginPresetList tagged;
    // Grouping is all or nothing: one untagged name stops the loop, and the groups gathered so far
    // are discarded.
    bool allTagged = true;
    for (int i = 0; i < n && allTagged; ++i)
    {
        juce::String entryName, bankName;
        if (! splitBankTag (names[(size_t) i], entryName, bankName))
        {
            allTagged = false;
            break;
        }
        // Banks appear in the order their tags first occur, and programs with the same tag meet in
        // one bank even when they are not neighbours. The iterator is taken again after push_back,
        // which may have moved the storage.
        auto it = std::find_if (tagged.begin(), tagged.end(), [&] (const PluginPresetBank& b) { return b.name == bankName; });
        if (it == tagged.end())
        {
            tagged.push_back ({ PluginPresetBank::programs, bankName, {}, {} });
            it = tagged.end() - 1;
        }
        it->presets.push_back ({ entryName, i, {} });
    }
    if (allTagged)
        return tagged;

    // Rounds up to blocks of 128: 128 programs give one bank, 129 give two, and 300 give three,
    // the last holding indexes 256 to 299.
    const auto bankCount = juce::jmax (1, (n + 127) / 128);
    for (int k = 0; k < bankCount; ++k)
    {
        PluginPresetBank bank;
        for (int i = 128 * k; i < juce::jmin (128 * k + 128, n); ++i)
        {
            auto entryName = names[(size_t) i];
            // Numbered from 1 across all banks: index 4 becomes "Program 005", and index 128, the
            // first of the second bank, "Program 129".
            if (entryName.isEmpty())
                entryName = "Program " + juce::String (i + 1).paddedLeft ('0', 3);
            bank.presets.push_back ({ entryName, i, {} });
        }
        // Chosen after the entries are filled in, because the name depends on them. Generated
        // names such as "Program 001" are not placeholders, so a list of several blank names ends
        // up as "VST Factory".
        if (bankCount == 1)
            bank.name = isPlaceholderProgramName (bank.presets) ? "VST Program List" : "VST Factory";
        else
            bank.name = "VST Bank " + juce::String (k + 1);
        banks.push_back (std::move (bank));
    }
    return banks;
}
} // namespace velmora
