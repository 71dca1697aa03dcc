#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace velmora
{
// The per-user settings folder ("Velmora" inside the application data folder).
// Every settings file of the program lives here.
juce::File getSettingsFolder();

// Replaces `target` whole: the text goes to a temporary file in the same folder
// that is then renamed over the target, so a failed write leaves the old file.
// Creates the folder first. Returns false when anything failed, with the
// reason in `error` when given.
bool replaceFileWithText (const juce::File& target, const juce::String& text, juce::String* error = nullptr);

// Reads a settings file as JSON. A missing, oversized or malformed file gives
// a void value, so callers fall back to their defaults.
juce::var readSettingsJson (const juce::File& file);

// Writes a value the way every settings file is written: multi-line JSON
// with CRLF line ends and no byte-order mark, replaced whole.
bool writeSettingsJson (const juce::File& file, const juce::var& value, juce::String* error = nullptr);

// The user's six working folders. Callers ask it for a folder of a kind
// instead of computing paths themselves; custom choices persist in
// "folders.json" in the settings folder.
class FolderSettings
{
public:
    enum Kind
    {
        projects = 0,
        patternLibrary = 1,
        patternExchange = 2,
        projectSamples = 3,
        presets = 4,
        imports = 5
    };

    static constexpr int kNumKinds = 6;

    struct KindInfo
    {
        const char* fileKey;
        const char* label;
        const char* description;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void foldersChanged (Kind kind) = 0;
    };

    // The process-wide instance, loaded on first use.
    static FolderSettings& instance();

    // Builds an instance over the given settings file and loads it; the
    // process-wide one uses getSettingsFolder()/"folders.json".
    explicit FolderSettings (const juce::File& settingsFile);

    juce::File getFolder (Kind kind) const;
    juce::File getStoredFolder (Kind kind) const;
    static juce::File getDefaultFolder (Kind kind);
    static KindInfo getKindInfo (Kind kind);
    bool isStoredFolderMissing (Kind kind) const;

    // Empty `folder` means back to the default. On failure returns false with
    // a ready-to-show text in `error` and changes nothing.
    // A choice that could not be saved is not kept.
    bool setFolder (Kind kind, const juce::File& folder, juce::String* error);

    void load();
    // False, with the reason in `error`, when "folders.json" was not written.
    bool save (juce::String* error = nullptr);

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    const juce::File& getSettingsFile() const { return settingsFile; }

private:
    static bool isValidKind (Kind kind) { return kind >= 0 && kind < kNumKinds; }

    juce::CriticalSection lock;
    const juce::File settingsFile;
    std::array<juce::File, kNumKinds> customFolders;
    juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;

    JUCE_DECLARE_NON_COPYABLE (FolderSettings)
};
} // namespace velmora
