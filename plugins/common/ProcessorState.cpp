#include "plugins/common/ProcessorState.h"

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
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return std::nullopt;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return std::nullopt;
    for (auto child : tree)
        if (child.hasProperty ("value") && ! std::isfinite ((double) child.getProperty ("value")))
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
