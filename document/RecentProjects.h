#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora
{
// The recently opened or saved project files, newest first, and whether the
// start-up dialog shows; both persist in "recent.json" in the settings folder.
class RecentProjects
{
public:
    static constexpr int kMaxEntries = 10;

    // The process-wide instance, loaded on first use.
    static RecentProjects& instance();

    // Builds an instance over the given settings file and loads it.
    explicit RecentProjects (const juce::File& settingsFile);

    // Each change is saved at once; one that could not be saved is undone
    // and gives false, with the reason in `error` when given.
    bool add (const juce::String& path, juce::String* error = nullptr);
    void addOnFirstRun (const juce::String& path);
    // Adds the file only when it exists; the list is left alone otherwise.
    void addIfExists (const juce::File& file);
    bool remove (const juce::File& file, juce::String* error = nullptr);
    juce::Array<juce::File> getList() const;

    bool setShowAtStartup (bool show, juce::String* error = nullptr);
    bool getShowAtStartup() const;

    void load();
    bool save (juce::String* error = nullptr);

    // Puts `path` (made a normalised full path) first, dropping every entry
    // naming the same file; cuts the list to `maximum` when that is 0 or more.
    // A path that is not absolute leaves the list unchanged.
    static std::vector<juce::String> withPathFirst (std::vector<juce::String> list, const juce::String& path, int maximum);

    const juce::File& getSettingsFile() const { return settingsFile; }

private:
    juce::CriticalSection lock;
    const juce::File settingsFile;
    std::vector<juce::String> paths;
    bool showAtStartup = true;

    JUCE_DECLARE_NON_COPYABLE (RecentProjects)
};
} // namespace velmora
