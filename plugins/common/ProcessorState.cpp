#include "plugins/common/ProcessorState.h"

#include "plugins/common/ClientGuards.h"

#include <cmath>
#include <limits>

namespace plugincommon
{
namespace
{
// A stored index as an int: absent, non-finite or unreadable values give the
// fallback, and huge ones saturate instead of wrapping.
int indexFrom (const juce::var& value, int fallback)
{
    if (value.isVoid() || value.isUndefined())
        return fallback;
    const double d = value;
    if (! std::isfinite (d))
        return fallback;
    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), d);
}

// A saved state is a tree of the state and one element per parameter;
// JUCE's XML parser recurses once per level, so a state nested far deeper
// than that would overflow the stack before it could be refused.
constexpr int kMaxStateDepth = 8;

// Whether the XML in JUCE's binary wrapper nests deeper than the limit,
// read from the tags alone (quoted attribute values, comments and
// declarations aside).
bool nestsTooDeep (const void* data, int sizeInBytes)
{
    constexpr int header = 8;
    if (data == nullptr || sizeInBytes <= header)
        return false;
    const auto* text = static_cast<const char*> (data) + header;
    const auto* end = static_cast<const char*> (data) + sizeInBytes;
    int depth = 0;
    for (const char* c = text; c < end && *c != 0; ++c)
    {
        if (*c != '<')
            continue;
        const char* next = c + 1;
        if (next < end && (*next == '?' || *next == '!'))
        {
            while (c < end && *c != '>')
                ++c;
            continue;
        }
        const bool closing = next < end && *next == '/';
        char quote = 0;
        const char* tagEnd = next;
        for (; tagEnd < end && (quote != 0 || *tagEnd != '>'); ++tagEnd)
            if (quote != 0 ? *tagEnd == quote : (*tagEnd == '"' || *tagEnd == '\''))
                quote = quote != 0 ? 0 : *tagEnd;
        const bool empty = tagEnd < end && tagEnd > next && tagEnd[-1] == '/';
        if (closing)
            --depth;
        else if (! empty && ++depth > kMaxStateDepth)
            return true;
        c = tagEnd < end ? tagEnd : end - 1;
    }
    return false;
}
} // namespace

void writeProcessorState (juce::AudioProcessorValueTreeState& parameters, const StoredProgram& program,
                          juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    state.setProperty ("bankIndex", program.bankIndex, nullptr);
    state.setProperty ("presetIndex", program.presetIndex, nullptr);
    state.setProperty ("customPresetName", program.customPresetName, nullptr);
    if (auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

std::optional<juce::ValueTree> readStateTree (juce::AudioProcessorValueTreeState& parameters, const void* data,
                                              int sizeInBytes)
{
    if (nestsTooDeep (data, sizeInBytes))
        return std::nullopt;
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return std::nullopt;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return std::nullopt;
    for (auto child : tree)
        if (child.hasProperty ("value") && ! numberInText (child.getProperty ("value").toString(), true))
            child.removeProperty ("value", nullptr);
    return tree;
}

int storedIndex (const juce::var& value)
{
    return indexFrom (value, 0);
}

std::optional<StoredProgram> readProcessorState (juce::AudioProcessorValueTreeState& parameters, const void* data,
                                                 int sizeInBytes)
{
    auto read = readStateTree (parameters, data, sizeInBytes);
    if (! read)
        return std::nullopt;

    auto& tree = *read;
    StoredProgram program;
    program.bankIndex = indexFrom (tree.getProperty ("bankIndex"), 0);
    program.presetIndex = indexFrom (tree.getProperty ("presetIndex"), 0);
    program.customPresetName = tree.getProperty ("customPresetName").toString();
    parameters.replaceState (tree);
    return program;
}
} // namespace plugincommon
