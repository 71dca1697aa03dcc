/*
 * Offers processors compiled into the program as if they were scanned plug-ins. Each table row
 * becomes one description at construction, and later queries are answered by searching those
 * descriptions, so no file is read. An identifier resolves to a position, and that position
 * selects both the description to hand out and the factory that builds the processor. The table
 * and the descriptions must therefore keep the same order and length.
 */
#include "instruments/InternalPluginFormat.h"

#include "drums/VelmoraDrumsProcessor.h"
#include "instruments/ProcessorPluginInstance.h"

namespace velmora
{
namespace
{
juce::PluginDescription describeRow (const BundledSynthInfo& row)
{
    juce::PluginDescription d;
    d.name = row.id;
    d.descriptiveName = row.id;
    d.pluginFormatName = InternalPluginFormat::kFormatName;
    d.category = "Synth";
    d.manufacturerName = "Orlenby";
    d.version = "1.0";
    d.fileOrIdentifier = juce::String (InternalPluginFormat::kIdentifierPrefix) + row.code;
    // The id is computed from the code alone, so changing a row's code changes both its
    // file-or-identifier and the identifier string built from it.
    d.uniqueId = row.code.hashCode();
    d.deprecatedUid = d.uniqueId;
    d.isInstrument = true;
    d.lastFileModTime = juce::Time();
    d.lastInfoUpdateTime = juce::Time();
    d.hasSharedContainer = false;
    d.hasARAExtension = false;

    // The channel counts come from a processor made only to be asked.
    if (row.factory)
        if (auto probe = row.factory())
        {
            d.numInputChannels = probe->getTotalNumInputChannels();
            d.numOutputChannels = probe->getTotalNumOutputChannels();
        }
    return d;
}

// Cuts one trailing "-hex" part off the text: "Drum Synth-1a2b-3c4d" becomes "Drum Synth-1a2b".
// When the last part is empty or not hexadecimal, the text is left untouched and the result is
// false.
bool stripHexSuffix (juce::String& text)
{
    const auto dash = text.lastIndexOfChar ('-');
    if (dash < 0)
        return false;
    const auto suffix = text.substring (dash + 1);
    if (suffix.isEmpty() || ! suffix.containsOnly ("0123456789abcdefABCDEF"))
        return false;
    text = text.substring (0, dash);
    return true;
}
} // namespace

const std::vector<BundledSynthInfo>& builtInSynths()
{
    static const std::vector<BundledSynthInfo> table {
        { "Drum Synth",
          { "Velmora Drums", "Velmora Drums (Built-in)", "Drum Synth (Built-in)" },
          "VDrB",
          [] { return createVelmoraDrumsProcessor(); } },
    };
    return table;
}

InternalPluginFormat::InternalPluginFormat (std::vector<BundledSynthInfo> rows) : table (std::move (rows))
{
    // Walks the member, since `rows` has been moved from. Adding in table order is what lets one
    // index serve both containers.
    for (const auto& row : table)
        descriptions.add (new juce::PluginDescription (describeRow (row)));
}

InternalPluginFormat::~InternalPluginFormat() = default;

int InternalPluginFormat::findBundledSynth (const juce::String& text) const
{
    for (int i = 0; i < descriptions.size(); ++i)
        if (descriptions[i]->fileOrIdentifier == text)
            return i;
    return -1;
}

void InternalPluginFormat::findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results,
                                                const juce::String& fileOrIdentifier)
{
    const auto index = findBundledSynth (fileOrIdentifier);
    // Adds a copy, because the caller's OwnedArray deletes what it holds.
    if (index >= 0)
        results.add (new juce::PluginDescription (*descriptions[index]));
}

bool InternalPluginFormat::fileMightContainThisPluginType (const juce::String& fileOrIdentifier)
{
    // Tests the prefix only, so a true result does not promise that a row with that code exists.
    return fileOrIdentifier.startsWith (kIdentifierPrefix);
}

juce::String InternalPluginFormat::getNameOfPluginFromIdentifier (const juce::String& fileOrIdentifier)
{
    const auto index = findBundledSynth (fileOrIdentifier);
    return index >= 0 ? descriptions[index]->name : fileOrIdentifier;
}

bool InternalPluginFormat::doesPluginStillExist (const juce::PluginDescription& description)
{
    return findBundledSynth (description.fileOrIdentifier) >= 0;
}

juce::StringArray InternalPluginFormat::searchPathsForPlugins (const juce::FileSearchPath&, bool, bool)
{
    // Hands out identifiers in place of file paths, which lets a directory scanner step through
    // the built-in rows like files.
    juce::StringArray identifiers;
    for (auto* d : descriptions)
        identifiers.add (d->fileOrIdentifier);
    return identifiers;
}

juce::String InternalPluginFormat::nameFromIdentifierString (const juce::String& identifier)
{
    // For "VST3-Drum Synth-1a2b-3c4d" the first dash is at 4, and two strips from the end leave
    // "Drum Synth". Working from both ends keeps dashes inside the name.
    const auto firstDash = identifier.indexOfChar ('-');
    if (firstDash <= 0)
        return {};

    auto rest = identifier.substring (firstDash + 1);
    if (! stripHexSuffix (rest) || ! stripHexSuffix (rest))
        return {};
    return rest;
}

std::optional<juce::PluginDescription> InternalPluginFormat::describeIdentifier (const juce::String& identifier) const
{
    for (auto* d : descriptions)
        if (d->createIdentifierString() == identifier || d->fileOrIdentifier == identifier)
            return *d;

    // The format part is ignored from here on, so an identifier stored for a VST3 plug-in of the
    // same name resolves to the built-in one. Case is ignored too.
    const auto name = nameFromIdentifierString (identifier).trim();
    if (name.isEmpty())
        return std::nullopt;

    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].id.equalsIgnoreCase (name) || table[i].names.contains (name, true))
            return *descriptions[(int) i];
    return std::nullopt;
}

void InternalPluginFormat::createPluginInstance (const juce::PluginDescription& description, double sampleRate,
                                                 int blockSize, PluginCreationCallback callback)
{
    // Each path through this method calls the callback exactly once, before returning.
    const auto index = findBundledSynth (description.fileOrIdentifier);
    if (index < 0 || ! table[(size_t) index].factory)
    {
        callback (nullptr, "No built-in processor called " + description.name);
        return;
    }

    auto processor = table[(size_t) index].factory();
    if (processor == nullptr)
    {
        callback (nullptr, "Could not create " + description.name);
        return;
    }

    // The instance gets this format's own description, not the caller's, which only had to match
    // by file-or-identifier.
    auto instance = std::make_unique<ProcessorPluginInstance> (std::move (processor), *descriptions[index]);
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    callback (std::move (instance), {});
}
} // namespace velmora
