/*
 * Implements what the built-in effects share: parameter builders, metering, scope feeds, state
 * storage and the host-facing description. A block enters through processBlock, which measures and
 * records the input, hands the buffer to the derived class's process to be changed in place, then
 * measures and records the result. Meters and scope rings pass through relaxed atomics, and
 * copyNewest reads a ring back in time order. State travels as XML made from the parameter tree,
 * and stateRestored runs once a block has been accepted.
 */
#include "effects/NativeFxProcessor.h"

#include <cmath>

namespace velmora::fx
{
void FxScopeRing::copyNewest (float* destination, int count) const noexcept
{
    // A request above kSize is cut down and the rest of destination stays untouched; a negative
    // one copies nothing.
    count = juce::jlimit (0, kSize, count);
    // The mask folds a negative start back into the ring, which relies on kSize being a power of
    // two. With index 10 and count 16 the start is -6 & 4095 = 4090, so the loop reads slots 4090
    // to 4095, then 0 to 9.
    auto position = (index.load (std::memory_order_relaxed) - count) & kMask;

    for (int i = 0; i < count; ++i)
    {
        destination[i] = samples[(size_t) position].load (std::memory_order_relaxed);
        position = (position + 1) & kMask;
    }
}

std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const juce::String& id, const juce::String& name,
                                                               float minValue, float maxValue, float defaultValue,
                                                               const juce::String& unitLabel, float skewCentre)
{
    juce::NormalisableRange<float> range (minValue, maxValue, 0.0f, 1.0f);

    // JUCE normalises a value as proportion ^ skew, so this skew puts skewCentre at 0.5. For 20 to
    // 20000 with centre 1000 the proportion is 980 / 19980 = 0.049 and the skew about 0.23. The
    // strict comparisons keep the proportion off 0 and 1, where the logarithms give no usable
    // skew.
    if (minValue < skewCentre && skewCentre < maxValue)
        range.skew = (float) (std::log (0.5) / std::log ((double) (skewCentre - minValue) / (double) (maxValue - minValue)));

    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, defaultValue,
                                                        juce::AudioParameterFloatAttributes().withLabel (unitLabel));
}

std::unique_ptr<juce::AudioParameterBool> makeBoolParameter (const juce::String& id, const juce::String& name,
                                                             bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue);
}

std::unique_ptr<juce::AudioParameterChoice> makeChoiceParameter (const juce::String& id, const juce::String& name,
                                                                 const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex);
}

juce::AudioProcessor::BusesProperties NativeFxProcessor::makeStereoBuses()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

// undoManager is declared before apvts, so it exists when its address is passed and outlives the
// tree that uses it. "State" becomes the tree type that setStateInformation checks for.
NativeFxProcessor::NativeFxProcessor (const BusesProperties& buses,
                                      juce::AudioProcessorValueTreeState::ParameterLayout layout,
                                      const juce::String& effectIdentifier,
                                      const juce::String& effectDisplayName)
    : juce::AudioPluginInstance (buses),
      apvts (*this, &undoManager, "State", std::move (layout)),
      effectId (effectIdentifier),
      displayName (effectDisplayName)
{
}

NativeFxProcessor::~NativeFxProcessor() = default;

namespace
{
    float blockPeak (const juce::AudioBuffer<float>& buffer, int channel)
    {
        return buffer.getMagnitude (channel, 0, buffer.getNumSamples());
    }
} // namespace

void NativeFxProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto channels = buffer.getNumChannels();
    const auto samples = buffer.getNumSamples();
    // meters has two input and two output slots, so channels past the second, such as a
    // side-chain, are not metered.
    const auto metered = juce::jmin (channels, 2);

    // Input peaks must be taken before process, which overwrites the buffer.
    float inputPeaks[2] {};
    for (int k = 0; k < metered; ++k)
        inputPeaks[k] = blockPeak (buffer, k);

    if (channels >= 2)
    {
        const auto* left = buffer.getReadPointer (0);
        const auto* right = buffer.getReadPointer (1);
        for (int i = 0; i < samples; ++i)
            inputScope.write ((left[i] + right[i]) * 0.5f);
    }

    // A peak rises at once and falls by 8% per block: 1.0 reads 0.92 after one silent block and
    // 0.846 after two. The fall therefore runs faster in time with shorter blocks.
    for (int k = 0; k < metered; ++k)
        meters[k].store (juce::jmax (meters[k].load (std::memory_order_relaxed) * 0.92f, inputPeaks[k]),
                         std::memory_order_relaxed);

    process (buffer, midi);

    for (int k = 0; k < metered; ++k)
        meters[2 + k].store (juce::jmax (meters[2 + k].load (std::memory_order_relaxed) * 0.92f, blockPeak (buffer, k)),
                             std::memory_order_relaxed);

    if (channels >= 2)
    {
        const auto* left = buffer.getReadPointer (0);
        const auto* right = buffer.getReadPointer (1);
        for (int i = 0; i < samples; ++i)
        {
            outputScopeL.write (left[i]);
            outputScopeR.write (right[i]);
        }
    }
}

void NativeFxProcessor::reset()
{
    // Preparing again is what clears an effect's history; before a sample rate and block size are
    // known there is nothing to prepare.
    if (getSampleRate() > 0.0 && getBlockSize() > 0)
        prepareToPlay (getSampleRate(), getBlockSize());
}

juce::AudioProcessorEditor* NativeFxProcessor::createEditor()
{
    return createNativeFxEditor (*this);
}

void NativeFxProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destination);
}

void NativeFxProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    auto xml = getXmlFromBinary (data, sizeInBytes);
    // Data that is not XML in JUCE's binary wrapping, or whose root tag differs, leaves the
    // current state as it was.
    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType()))
        return;

    apvts.replaceState (juce::ValueTree::fromXml (*xml));
    stateRestored();
}

bool NativeFxProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainInputChannelSet() != juce::AudioChannelSet::stereo()
        || layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    // A second input may be switched off or stereo, which lets a side-chain stay unconnected.
    if (layouts.inputBuses.size() > 1)
    {
        const auto& sidechain = layouts.inputBuses.getReference (1);
        return sidechain.isDisabled() || sidechain == juce::AudioChannelSet::stereo();
    }

    return true;
}

void NativeFxProcessor::fillInPluginDescription (juce::PluginDescription& description) const
{
    description.name = displayName;
    description.descriptiveName = displayName;
    description.pluginFormatName = "Velmora";
    description.category = "Velmora Native";
    description.manufacturerName = "Velmora";
    description.version = "1.0";
    description.fileOrIdentifier = effectId;
    // String::hashCode is h = 31 * h + c over the code points, which keeps
    // the id stable across builds and tied to the identifier alone.
    description.uniqueId = effectId.hashCode();
    description.deprecatedUid = effectId.hashCode();
    description.isInstrument = false;
    description.numInputChannels = 2;
    description.numOutputChannels = 2;
}

double NativeFxProcessor::getHostBpm() const
{
    // The play head, its position and the tempo can each be absent. Tempos of 1 BPM or less count
    // as absent too, so callers get a usable positive number as long as fallbackBpm is one.
    if (auto* head = getPlayHead())
        if (auto position = head->getPosition())
            if (auto bpm = position->getBpm(); bpm.hasValue() && *bpm > 1.0)
                return *bpm;

    return fallbackBpm;
}
} // namespace velmora::fx
