#pragma once

#include "instruments/InternalPluginFormat.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace velmora
{
// The window that shows one hosted plug-in's editor.
class PluginEditorWindow : public juce::DocumentWindow
{
public:
    PluginEditorWindow (const juce::String& title, juce::AudioProcessorEditor* editor, std::function<void()> onClose);
    ~PluginEditorWindow() override;

    void closeButtonPressed() override;

private:
    std::function<void()> onClose;
};

// The engine's single place for hosted plug-ins: the known-plug-in list and
// its file, scanning, instance creation by identifier and editor windows.
// Everything but the scan's own work runs on the message thread.
class PluginHost
{
public:
    // Where the host keeps and finds things; the defaults are the user's
    // settings folder and the "VST3" folder beside the program.
    struct Locations
    {
        juce::File settingsFolder;
        juce::File applicationPluginFolder;
    };

    static Locations defaultLocations();

    // A read-only host finds plug-ins through the user's list but never
    // writes it, so a private engine cannot race the main one over the file.
    enum class ListAccess
    {
        readWrite,
        readOnly
    };

    explicit PluginHost (ListAccess access = ListAccess::readWrite);
    explicit PluginHost (const Locations& locations, ListAccess access = ListAccess::readWrite);
    ~PluginHost();

    // A plug-in file the last scan went past without adding anything, and why.
    struct SkippedFile
    {
        juce::String file;
        juce::String reason;
    };

    using ProgressCallback = std::function<void (const juce::String&)>;
    using CompletionCallback = std::function<void (int knownPluginCount)>;

    // Scans every format on a worker thread; the callbacks run on the message
    // thread. `vst3Folders`, when given, replaces the VST3 format's default
    // folders for this scan. Ignored while a scan runs.
    void startScan (ProgressCallback progress, CompletionCallback completion,
                    std::optional<juce::FileSearchPath> vst3Folders = std::nullopt);
    bool isScanning() const { return scanning.load(); }
    // Whether the host started without a list a scan had filled: no list
    // file, or one that names no VST3 plug-in (as the list saved before any
    // scan does). The program then scans once at start-up.
    bool startedWithoutScannedList() const noexcept { return ! startedWithScannedList; }
    // Set when a scan completes, before its completion callback runs; each
    // skipped file was also reported to the progress callback.
    const std::vector<SkippedFile>& getSkippedFiles() const { return skippedFiles; }

    void refreshInstalledInstruments();
    void rescanInstalledInstruments (const juce::Array<juce::File>& files);
    void saveKnownPlugins();

    std::vector<juce::PluginDescription> getInstrumentDescriptions() const;
    std::vector<juce::PluginDescription> getEffectDescriptions() const;
    const juce::KnownPluginList& getKnownPlugins() const { return knownPlugins; }

    // The description an identifier names: its exact one, else the plug-in's
    // own identity when only its path changed (see findByIdentity), else one
    // of the built-in plug-ins.
    std::optional<juce::PluginDescription> describePlugin (const juce::String& identifier) const;
    // Made from describePlugin's description.
    std::unique_ptr<juce::AudioPluginInstance> createPluginInstance (const juce::String& identifier, double sampleRate,
                                                                     int blockSize, juce::String& error);

    // The known plug-in an identifier names by format, name and unique id,
    // wherever its bundle now lies: an identifier also holds a hash of the
    // path the plug-in was found at. None when nothing matches, or when
    // plug-ins of different makers do.
    static std::optional<juce::PluginDescription> findByIdentity (const juce::Array<juce::PluginDescription>& known,
                                                                  const juce::String& identifier);

    void openPluginEditor (juce::AudioProcessor* instance, const juce::String& title);
    void closePluginEditor (juce::AudioProcessor* instance);
    void closeAllPluginEditors();
    void setEditorKeyListener (juce::KeyListener* listener);
    PluginEditorWindow* getEditorWindow (juce::AudioProcessor* instance) const;

    juce::File getKnownPluginsFile() const { return locations.settingsFolder.getChildFile ("known_plugins.xml"); }

    // Records the plug-in files that took the program down while being
    // examined, so later scans skip them until the file changes.
    juce::File getCrashedPluginsFile() const { return locations.settingsFolder.getChildFile ("scan_crashed_plugins.txt"); }

private:
    void loadKnownPlugins();
    void removeStaleInternalEntries();
    void runScan (ProgressCallback progress, CompletionCallback completion, std::optional<juce::FileSearchPath> vst3Folders);
    void finishScan (juce::OwnedArray<juce::PluginDescription>& found, std::vector<SkippedFile> skipped,
                     const CompletionCallback& completion);
    juce::FileSearchPath searchPathFor (juce::AudioPluginFormat& format, const std::optional<juce::FileSearchPath>& vst3Folders) const;
    void removeHiddenEditorWindow (juce::AudioProcessor* instance, PluginEditorWindow* window);
    std::vector<juce::PluginDescription> descriptionsWhere (bool instruments) const;

    const Locations locations;
    const ListAccess listAccess;
    juce::AudioPluginFormatManager formats;
    juce::KnownPluginList knownPlugins;
    std::vector<SkippedFile> skippedFiles;
    std::map<juce::AudioProcessor*, std::unique_ptr<PluginEditorWindow>> editorWindows;
    juce::KeyListener* editorKeyListener = nullptr;
    std::atomic<bool> scanning { false };
    bool startedWithScannedList = false;
    InternalPluginFormat* internalFormat = nullptr;

    std::thread scanThread;
    std::atomic<bool> cancelScan { false };

    // Made on the message thread at construction: the scan thread only copies
    // it, because making the first weak reference is not thread-safe.
    juce::WeakReference<PluginHost> weakSelf;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginHost)
    JUCE_DECLARE_NON_COPYABLE (PluginHost)
};
} // namespace velmora
