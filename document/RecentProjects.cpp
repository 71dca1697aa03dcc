/*
 * Holds the recent project paths and the start-up flag in memory and mirrors them to a JSON
 * settings file. Each setter takes the lock, keeps the old value, applies the change and calls
 * save, putting the old value back when the write fails, so memory does not run ahead of the file.
 * The setters call save while holding the lock, which works because juce::CriticalSection is
 * re-entrant. Both add and load go through withPathFirst, so stored and new entries obey the same
 * duplicate and length rules.
 */
#include "document/RecentProjects.h"

#include "document/FolderSettings.h"

#include <algorithm>

namespace velmora
{
namespace
{
// The absolute check comes first because juce::File expects an absolute path. Comparing as files
// rather than as text follows the platform's own case rules.
void removeEntriesNaming (std::vector<juce::String>& list, const juce::File& file)
{
    list.erase (std::remove_if (list.begin(), list.end(),
                                [&file] (const juce::String& entry)
                                { return juce::File::isAbsolutePath (entry) && juce::File (entry) == file; }),
                list.end());
}
} // namespace

RecentProjects& RecentProjects::instance()
{
    static RecentProjects recent (getSettingsFolder().getChildFile ("recent.json"));
    return recent;
}

RecentProjects::RecentProjects (const juce::File& file) : settingsFile (file)
{
    load();
}

// Putting c first in [a, b, c] with a maximum of 3 gives [c, a, b]: the old entry goes before the
// cut, so nothing else falls off.
std::vector<juce::String> RecentProjects::withPathFirst (std::vector<juce::String> list, const juce::String& path, int maximum)
{
    if (! juce::File::isAbsolutePath (path))
        return list;

    const juce::File file (path);
    removeEntriesNaming (list, file);
    list.insert (list.begin(), file.getFullPathName());

    if (maximum >= 0 && (int) list.size() > maximum)
        list.resize ((size_t) maximum);
    return list;
}

// A relative path leaves the list unchanged, but the file is still written and the result tells
// whether that write worked.
bool RecentProjects::add (const juce::String& path, juce::String* error)
{
    const juce::ScopedLock sl (lock);
    const auto before = paths;
    paths = withPathFirst (std::move (paths), path, kMaxEntries);
    if (save (error))
        return true;
    paths = before;
    return false;
}

// A first run is recognised by the missing settings file. Once a save has created it, later calls
// do nothing.
void RecentProjects::addOnFirstRun (const juce::String& path)
{
    bool exists;
    {
        const juce::ScopedLock sl (lock);
        exists = settingsFile.existsAsFile();
    }
    if (! exists)
        add (path);
}

void RecentProjects::addIfExists (const juce::File& file)
{
    if (file.existsAsFile())
        add (file.getFullPathName());
}

bool RecentProjects::remove (const juce::File& file, juce::String* error)
{
    const juce::ScopedLock sl (lock);
    const auto before = paths;
    removeEntriesNaming (paths, file);
    if (save (error))
        return true;
    paths = before;
    return false;
}

// Returns a copy, so the caller can use it without the lock. Nothing checks the disk, so files
// deleted since are still listed.
juce::Array<juce::File> RecentProjects::getList() const
{
    const juce::ScopedLock sl (lock);
    juce::Array<juce::File> files;
    for (const auto& p : paths)
        files.add (juce::File (p));
    return files;
}

bool RecentProjects::setShowAtStartup (bool show, juce::String* error)
{
    const juce::ScopedLock sl (lock);
    const auto before = showAtStartup;
    showAtStartup = show;
    if (save (error))
        return true;
    showAtStartup = before;
    return false;
}

bool RecentProjects::getShowAtStartup() const
{
    const juce::ScopedLock sl (lock);
    return showAtStartup;
}

// Defaults are set before reading, so a file that does not give a JSON object leaves an empty list
// and the dialog switched on.
void RecentProjects::load()
{
    const juce::ScopedLock sl (lock);
    paths.clear();
    showAtStartup = true;

    const auto parsed = readSettingsJson (settingsFile);
    if (! parsed.isObject())
        return;

    if (parsed.hasProperty ("showAtStartup"))
        showAtStartup = (bool) parsed["showAtStartup"];

    if (const auto* stored = parsed["recent"].getArray())
    {
        // Newest is stored first, so putting each first from the back keeps
        // the stored order and lets the earlier of two duplicates win.
        for (int i = stored->size(); --i >= 0;)
        {
            const auto& entry = stored->getReference (i);
            if (entry.isString())
                paths = withPathFirst (std::move (paths), entry.toString(), kMaxEntries);
        }
    }
}

bool RecentProjects::save (juce::String* error)
{
    const juce::ScopedLock sl (lock);
    juce::Array<juce::var> list;
    for (const auto& p : paths)
        list.add (p);

    // `root` takes shared ownership of the object at once, so it is released on return, and the
    // raw pointer is valid for as long as `root` lives.
    auto* object = new juce::DynamicObject();
    const juce::var root (object);
    object->setProperty ("recent", list);
    object->setProperty ("showAtStartup", showAtStartup);
    return writeSettingsJson (settingsFile, root, error);
}
} // namespace velmora
