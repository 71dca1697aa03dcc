/*
 * Stores small JSON settings files and resolves each kind of working folder from the user's saved
 * choice or a computed default. An empty juce::File in customFolders means "use the default", and
 * such a kind is left out of the settings file. The constructor loads the file once; after that
 * getFolder answers from memory and creates the folder when needed. setFolder tests a new choice
 * on disk, stores and saves it under the lock, and tells the listeners after the lock is released.
 */
#include "document/FolderSettings.h"

#include "document/AtomicFile.h"
#include "document/JsonText.h"

namespace velmora
{
namespace
{
// Indexed by Kind, so the rows must keep the order of the enum. The first text is the JSON key:
// changing it would make load miss choices saved under the old one.
constexpr FolderSettings::KindInfo kKindInfos[FolderSettings::kNumKinds] = {
    { "projects", "Projects", "Where Open Project and Save Project start." },
    { "patternLibrary", "Pattern Library",
      "Where the global pattern library keeps its pattern bundles (.velmorapat)." },
    { "patternExchange", "Pattern Import / Export", "Where the pattern bundle import and export dialogs start." },
    { "projectSamples", "Unsaved Project Samples",
      "Where samples go while a project has not been saved yet. Once saved, a project keeps its samples in a "
      "folder next to the project file, and they are copied there." },
    { "presets", "Presets",
      "Where user instrument and effect presets are stored and where the preset import / export dialogs start." },
    { "imports", "Module / MIDI Imports", "Where the tracker module and MIDI import dialogs start." },
};

juce::File special (juce::File::SpecialLocationType type)
{
    return juce::File::getSpecialLocation (type);
}
} // namespace

juce::File getSettingsFolder()
{
    return special (juce::File::userApplicationDataDirectory).getChildFile ("Velmora");
}

bool replaceFileWithText (const juce::File& target, const juce::String& text, juce::String* error)
{
    if (const auto made = target.getParentDirectory().createDirectory(); made.failed())
    {
        if (error != nullptr)
            *error = "Could not create \"" + target.getParentDirectory().getFullPathName() + "\": " + made.getErrorMessage();
        return false;
    }
    return replaceFileAtomically (target, text, error);
}

juce::var readSettingsJson (const juce::File& file)
{
    // Settings files are a few kilobytes; anything far larger is not ours.
    constexpr juce::int64 kMaxSettingsFileBytes = 4 * 1024 * 1024;
    // The size is checked before reading, so an oversized file is never brought into memory.
    if (! file.existsAsFile() || file.getSize() > kMaxSettingsFileBytes)
        return {};

    juce::var parsed;
    juce::String parseError;
    if (! json::parse (json::readTextFile (file), parsed, parseError))
        return {};
    return parsed;
}

bool writeSettingsJson (const juce::File& file, const juce::var& value, juce::String* error)
{
    json::WriteOptions options;
    options.multiLine = true;
    options.newLine = "\r\n";
    return replaceFileWithText (file, json::toString (value, options), error);
}

FolderSettings& FolderSettings::instance()
{
    static FolderSettings settings (getSettingsFolder().getChildFile ("folders.json"));
    return settings;
}

FolderSettings::FolderSettings (const juce::File& file) : settingsFile (file)
{
    load();
}

juce::File FolderSettings::getDefaultFolder (Kind kind)
{
    const auto appData = getSettingsFolder();
    switch (kind)
    {
        case projects:
        case patternExchange:
            return special (juce::File::userDocumentsDirectory);
        case patternLibrary:
            return appData.getChildFile ("PatternLibrary");
        case projectSamples:
            return appData.getChildFile ("ProjectSamples");
        case presets:
            return appData.getChildFile ("Presets");
        case imports:
        {
            // Not every system has a music folder, so the home folder stands in for it.
            const auto music = special (juce::File::userMusicDirectory);
            return music.isDirectory() ? music : special (juce::File::userHomeDirectory);
        }
    }
    return {};
}

FolderSettings::KindInfo FolderSettings::getKindInfo (Kind kind)
{
    if (! isValidKind (kind))
        return { "", "", "" };
    return kKindInfos[kind];
}

juce::File FolderSettings::getStoredFolder (Kind kind) const
{
    if (! isValidKind (kind))
        return {};
    const juce::ScopedLock sl (lock);
    return customFolders[(size_t) kind];
}

// A chosen folder that has vanished is created again. If that fails, for instance because its
// drive is unplugged, the default is returned but the choice stays stored, so it applies again
// once the drive is back. An invalid kind gives an empty File.
juce::File FolderSettings::getFolder (Kind kind) const
{
    const auto custom = getStoredFolder (kind);
    if (custom != juce::File())
    {
        if (custom.isDirectory() || custom.createDirectory().wasOk())
            return custom;
    }

    auto fallback = getDefaultFolder (kind);
    if (fallback != juce::File())
        fallback.createDirectory();
    return fallback;
}

// Creates nothing, unlike getFolder. Ask this first to learn of a missing folder, since getFolder
// may bring it back.
bool FolderSettings::isStoredFolderMissing (Kind kind) const
{
    const auto custom = getStoredFolder (kind);
    return custom != juce::File() && ! custom.isDirectory();
}

bool FolderSettings::setFolder (Kind kind, const juce::File& folder, juce::String* error)
{
    if (! isValidKind (kind))
        return false;

    const auto report = [error] (const juce::String& text)
    {
        if (error != nullptr)
            *error = text;
        return false;
    };

    if (folder != juce::File())
    {
        if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
            return report ("The folder could not be created:\n" + folder.getFullPathName());

        // A folder can exist and still refuse writes, so a small file is tried. The random number
        // makes it unlikely that a file already there is overwritten.
        const auto probe = folder.getChildFile (".velmora_write_test_" + juce::String (juce::Random::getSystemRandom().nextInt (1000000)));
        if (! probe.replaceWithText ("x", false, false, nullptr))
        {
            probe.deleteFile();
            return report ("Velmora cannot write to this folder:\n" + folder.getFullPathName());
        }
        probe.deleteFile();
    }

    // Choosing the default folder by hand is stored as no choice, the same as passing an empty
    // File.
    const auto value = (folder == getDefaultFolder (kind)) ? juce::File() : folder;
    {
        const juce::ScopedLock sl (lock);
        // An unchanged choice neither writes the file nor calls the listeners.
        if (customFolders[(size_t) kind] == value)
            return true;
        const auto previous = customFolders[(size_t) kind];
        // The new value goes in first because save writes what customFolders holds. save takes the
        // same lock again, which works because juce::CriticalSection is re-entrant. Holding it
        // throughout keeps other threads from seeing a choice that is then rolled back.
        customFolders[(size_t) kind] = value;
        juce::String reason;
        if (! save (&reason))
        {
            customFolders[(size_t) kind] = previous;
            return report ("The folder setting could not be saved.\n" + reason);
        }
    }

    // Called without the lock, so a listener may wait for another thread that reads a folder.
    listeners.call ([kind] (Listener& l) { l.foldersChanged (kind); });
    return true;
}

void FolderSettings::load()
{
    const juce::ScopedLock sl (lock);
    customFolders.fill ({});

    const auto parsed = readSettingsJson (settingsFile);
    if (! parsed.isObject())
        return;

    for (int k = 0; k < kNumKinds; ++k)
    {
        const auto& member = parsed[kKindInfos[k].fileKey];
        if (! member.isString())
            continue;

        const auto path = member.toString();
        // juce::File expects an absolute path, so anything else is skipped and that kind keeps its
        // default.
        if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
            customFolders[(size_t) k] = juce::File (path);
    }
}

bool FolderSettings::save (juce::String* error)
{
    const juce::ScopedLock sl (lock);
    auto* object = new juce::DynamicObject();
    // The var shares ownership of the object from here on and frees it on return; the raw pointer
    // is only for adding members.
    const juce::var root (object);
    // The file is rebuilt from the known kinds alone, so other members it held are dropped.
    for (int k = 0; k < kNumKinds; ++k)
        if (customFolders[(size_t) k] != juce::File())
            object->setProperty (kKindInfos[k].fileKey, customFolders[(size_t) k].getFullPathName());

    return writeSettingsJson (settingsFile, root, error);
}

// The list does not own listeners; each must be removed before it is destroyed.
void FolderSettings::addListener (Listener* listener)
{
    listeners.add (listener);
}

void FolderSettings::removeListener (Listener* listener)
{
    listeners.remove (listener);
}
} // namespace velmora
