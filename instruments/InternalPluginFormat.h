#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora
{
// One built-in processor offered as a plug-in.
struct BundledSynthInfo
{
    juce::String id;          // the processor's name and its description's name
    juce::StringArray names;  // further names an identifier may use for it
    juce::String code;        // four characters; forms "velmora.bundled.<code>"
    std::function<std::unique_ptr<juce::AudioProcessor>()> factory;
};

// The table of built-in processors, built once and kept for the whole run.
const std::vector<BundledSynthInfo>& builtInSynths();

// The plug-in format that lists the built-in processors and creates them
// wrapped as plug-in instances, beside the VST3 format.
class InternalPluginFormat : public juce::AudioPluginFormat
{
public:
    static constexpr const char* kFormatName = "Velmora Bundled";
    static constexpr const char* kIdentifierPrefix = "velmora.bundled.";

    explicit InternalPluginFormat (std::vector<BundledSynthInfo> table);
    ~InternalPluginFormat() override;

    juce::String getName() const override { return kFormatName; }
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results, const juce::String& fileOrIdentifier) override;
    bool fileMightContainThisPluginType (const juce::String& fileOrIdentifier) override;
    juce::String getNameOfPluginFromIdentifier (const juce::String& fileOrIdentifier) override;
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription& description) override;
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool recursive, bool allowAsync) override;
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }

    // The position of the description whose file-or-identifier equals `text`, or -1.
    int findBundledSynth (const juce::String& text) const;

    // A description for an identifier: one of ours by identifier string or
    // file-or-identifier, else by the plug-in name read out of a JUCE
    // identifier string of any format. None when nothing matches.
    std::optional<juce::PluginDescription> describeIdentifier (const juce::String& identifier) const;

    const juce::OwnedArray<juce::PluginDescription>& getDescriptions() const { return descriptions; }

    // Reads the plug-in name out of JUCE's identifier string form
    // (format-name-hash-uid); empty when the text does not have that form.
    static juce::String nameFromIdentifierString (const juce::String& identifier);

protected:
    void createPluginInstance (const juce::PluginDescription& description, double sampleRate, int blockSize,
                               PluginCreationCallback callback) override;

private:
    std::vector<BundledSynthInfo> table;
    juce::OwnedArray<juce::PluginDescription> descriptions;

    JUCE_DECLARE_NON_COPYABLE (InternalPluginFormat)
};
} // namespace velmora
