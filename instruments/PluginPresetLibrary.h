#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <mutex>
#include <vector>

namespace velmora
{
// One preset of a plug-in's preset list: a program of the plug-in itself
// (programIndex >= 0, no file) or a preset file (programIndex -1).
struct PluginPresetEntry
{
    juce::String name;
    int programIndex = -1;
    juce::String filePath;

    bool operator== (const PluginPresetEntry&) const = default;
};

// One bank of a plug-in's preset list. File banks are never empty.
struct PluginPresetBank
{
    enum Source
    {
        programs = 0,
        vstPresetFiles = 1,
        fxpFiles = 2,
        velmoraPresetFiles = 3
    };

    int source = programs;
    juce::String name;
    juce::String folder;
    std::vector<PluginPresetEntry> presets;

    bool isFileBank() const noexcept { return source != programs; }
    bool operator== (const PluginPresetBank&) const = default;
};

using PluginPresetList = std::vector<PluginPresetBank>;

// Gathers a plug-in's own programs and its preset files on disk into one
// ordered list of banks, remembers the folders the user linked to each
// plug-in (preset_folders.json) and caches what it found per plug-in, so the
// quick readings touch neither the plug-in nor the disk. Message thread only;
// the mutex guards the maps and is never held while folders are scanned.
class PluginPresetLibrary
{
public:
    // Where the library looks; the defaults are the user's folders.
    struct Locations
    {
        juce::File linksFile;        // preset_folders.json
        // The host's own preset folder; empty follows the user's current
        // choice of presets folder (FolderSettings), as the defaults do.
        juce::File hostPresetFolder;
        juce::Array<juce::File> vst3Roots;
        juce::Array<juce::File> vendorRoots;
    };

    static Locations defaultLocations();

    PluginPresetLibrary();
    explicit PluginPresetLibrary (Locations locations);

    void loadFolderLinks();
    void saveFolderLinks();
    bool linkFolder (const juce::String& pluginName, const juce::File& folder);

    PluginPresetList buildPresetList (juce::AudioProcessor* instance, const juce::String& pluginName, bool forceRescan);
    PluginPresetList cachedPresetList (const juce::String& pluginName) const;
    void invalidate (const juce::String& pluginName);
    void rescan (juce::AudioProcessor* instance, const juce::String& pluginName);
    juce::File userPresetFolder (const juce::String& pluginName) const;

    std::vector<juce::String> linkedFolders (const juce::String& pluginName) const;

    static juce::String keyFor (const juce::String& pluginName) { return pluginName.trim().toLowerCase(); }
    static bool isPlaceholderProgramName (const std::vector<PluginPresetEntry>& entries);
    static PluginPresetList listPluginPrograms (juce::AudioProcessor* instance);
    // The file banks of one folder and its sub-folders, two levels deep.
    static void scanPresetFolder (const juce::File& folder, const juce::String& label, const juce::String& prefix,
                                  PluginPresetList& out);

private:
    PluginPresetList collectFolderBanks (const juce::String& name) const;
    void findVst3PresetFolders (const juce::String& name, PluginPresetList& out) const;
    void findVendorPresetFolders (const juce::String& name, PluginPresetList& out) const;

    const Locations locations;
    mutable std::mutex lock;
    std::map<juce::String, PluginPresetList> folderBanks;
    std::map<juce::String, PluginPresetList> presetLists;
    std::map<juce::String, std::vector<juce::String>> folderLinks;
};
} // namespace velmora
