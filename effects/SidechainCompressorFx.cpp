/*
 * Measures the louder of two key channels in dB, works out how far the static curve would turn
 * that level down, smooths the result with attack and release, and applies it to the main pair.
 * The key is the main input or the sidechain bus, chosen anew for each block. Detection and gain
 * run sample by sample in place, while the envelope, key filter and smoothers carry over between
 * blocks.
 */
#include "effects/SidechainCompressorFx.h"

#include "effects/dsp/DynamicsMath.h"

namespace velmora::fx
{
using namespace dynamics;

// Static because the constructor calls it before the base class is built. The sidechain becomes
// input bus 1, the index externalSidechainChannel asks for.
juce::AudioProcessor::BusesProperties SidechainCompressorFx::compressorBuses()
{
    return makeStereoBuses().withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);
}

SidechainCompressorFx::SidechainCompressorFx()
    : NativeFxProcessor (compressorBuses(), createParameterLayout(), "velmora.fx.compressor", "Velmora Compressor"),
      thresholdParam (rawParameter (apvts, "thresholdDb")),
      ratioParam (rawParameter (apvts, "ratio")),
      attackParam (rawParameter (apvts, "attackMs")),
      releaseParam (rawParameter (apvts, "releaseMs")),
      kneeParam (rawParameter (apvts, "kneeDb")),
      makeupParam (rawParameter (apvts, "makeupDb")),
      scHpfParam (rawParameter (apvts, "scHpfHz")),
      externalParam (rawParameter (apvts, "useExternalSidechain")),
      mixParam (rawParameter (apvts, "mix"))
{
}

SidechainCompressorFx::~SidechainCompressorFx() = default;

juce::AudioProcessorValueTreeState::ParameterLayout SidechainCompressorFx::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeFloatParameter ("thresholdDb", "Threshold", -60.0f, 0.0f, -18.0f, " dB", kLinearSkew));
    layout.add (makeFloatParameter ("ratio", "Ratio", 1.0f, 20.0f, 4.0f, ":1", 4.0f));
    layout.add (makeFloatParameter ("attackMs", "Attack", 0.1f, 100.0f, 5.0f, " ms", 8.0f));
    layout.add (makeFloatParameter ("releaseMs", "Release", 10.0f, 1000.0f, 120.0f, " ms", 120.0f));
    layout.add (makeFloatParameter ("kneeDb", "Knee", 0.0f, 12.0f, 3.0f, " dB", kLinearSkew));
    layout.add (makeFloatParameter ("makeupDb", "Makeup", -12.0f, 24.0f, 0.0f, " dB", kLinearSkew));
    layout.add (makeFloatParameter ("scHpfHz", "SC High-pass", 20.0f, 500.0f, 20.0f, " Hz", 100.0f));
    layout.add (makeBoolParameter ("useExternalSidechain", "External Sidechain", false));
    layout.add (makeFloatParameter ("mix", "Mix", 0.0f, 1.0f, 1.0f, "", kLinearSkew));
    return layout;
}

float SidechainCompressorFx::staticCurveDb (float levelDb, float thresholdDb, float ratio, float kneeDb) noexcept
{
    const auto d = levelDb - thresholdDb;

    // The three branches meet without a step at the knee edges. With threshold -18, ratio 4 and
    // knee 3, a level of -6 gives -18 + 12 / 4 = -15, and a level of -18 gives about -18.28.
    if (2.0f * d < -kneeDb)
        return levelDb;

    // Testing the knee first keeps zero out of the division below; the curve then turns sharply at
    // the threshold.
    if (kneeDb > 0.0f && 2.0f * std::abs (d) <= kneeDb)
    {
        const auto x = d + kneeDb * 0.5f;
        return levelDb + (1.0f / ratio - 1.0f) * x * x / (2.0f * kneeDb);
    }

    return thresholdDb + d / ratio;
}

void SidechainCompressorFx::prepareToPlay (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;

    scHighPass.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, blockSize), 2 });
    scHighPass.setType (juce::dsp::StateVariableTPTFilterType::highpass);
    scHighPass.reset();
    // No cutoff in the parameter's range equals -1, so the next block sets the filter.
    lastScHpfHz = -1.0f;

    prepareSmoother (makeupGain, sampleRate, dbToGain (read (makeupParam)));
    prepareSmoother (mixSmoother, sampleRate, read (mixParam));
    envelopeDb = 0.0f;
}

int SidechainCompressorFx::externalSidechainChannel (const juce::AudioBuffer<float>& buffer) const
{
    if (! isOn (externalParam) || getBusCount (true) < 2)
        return -1;

    const auto* bus = getBus (true, 1);
    if (bus == nullptr || ! bus->isEnabled() || bus->getNumberOfChannels() < 2)
        return -1;

    // The layout says where the bus starts; a host handing over a narrower
    // buffer than its layout promised must not make us read past its end.
    const auto first = getChannelIndexInProcessBlockBuffer (true, 1, 0);
    return first >= 2 && first + 1 < buffer.getNumChannels() ? first : -1;
}

void SidechainCompressorFx::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // The main bus is always the first two channels of the block.
    const auto samples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || samples == 0)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    // Without a sidechain the key shares memory with the output. That works because each key
    // sample is read before the same index is written.
    const float* detectorLeft = left;
    const float* detectorRight = right;

    if (const auto sidechain = externalSidechainChannel (buffer); sidechain >= 0)
    {
        detectorLeft = buffer.getReadPointer (sidechain);
        detectorRight = buffer.getReadPointer (sidechain + 1);
    }

    const auto threshold = read (thresholdParam);
    // A ratio of at least 1 rules out division by zero and keeps the wanted gain at or below 0 dB.
    const auto ratio = juce::jmax (1.0f, read (ratioParam));
    const auto knee = read (kneeParam);
    // One-pole coefficients that cover about 63 % of a step in the set time. An attack of 5 ms at
    // 44100 Hz spans 220.5 samples and gives about 0.9955.
    const auto attack = (float) std::exp (-1.0 / (juce::jmax (read (attackParam), 0.05f) * 0.001 * sampleRate));
    const auto release = (float) std::exp (-1.0 / (juce::jmax (read (releaseParam), 1.0f) * 0.001 * sampleRate));

    if (const auto cutoff = read (scHpfParam); cutoff != lastScHpfHz)
    {
        scHighPass.setCutoffFrequency (cutoff);
        lastScHpfHz = cutoff;
    }

    makeupGain.setTargetValue (dbToGain (read (makeupParam)));
    mixSmoother.setTargetValue (read (mixParam));

    auto lowestEnvelope = 0.0f;

    for (int i = 0; i < samples; ++i)
    {
        const auto keyLeft = std::abs (scHighPass.processSample (0, detectorLeft[i]));
        const auto keyRight = std::abs (scHighPass.processSample (1, detectorRight[i]));
        // One level for both channels gives them the same gain, so the stereo image does not
        // shift. The floor of 1e-6, or -120 dB, keeps log10 away from zero.
        const auto level = 20.0f * std::log10 (juce::jmax (juce::jmax (keyLeft, keyRight), 1.0e-6f));
        const auto wanted = staticCurveDb (level, threshold, ratio, knee) - level;

        // Reduction is negative, so an envelope above the wanted value has to go deeper and uses
        // the attack.
        const auto coefficient = envelopeDb > wanted ? attack : release;
        envelopeDb = coefficient * envelopeDb + (1.0f - coefficient) * wanted;
        lowestEnvelope = juce::jmin (lowestEnvelope, envelopeDb);

        const auto makeup = makeupGain.getNextValue();
        const auto wet = mixSmoother.getNextValue();
        // With wet at 0.5, no makeup and 6 dB of reduction, the total gain is about 0.25 + 0.5 =
        // 0.75.
        const auto wetGain = dbToGain (envelopeDb) * makeup * wet;
        const auto dry = 1.0f - wet;

        left[i] = left[i] * wetGain + left[i] * dry;
        right[i] = right[i] * wetGain + right[i] * dry;
    }

    // The deepest reduction of the block, zero or negative. Relaxed order is enough, as no other
    // data is published along with it.
    gainReductionDb.store (lowestEnvelope, std::memory_order_relaxed);
}
} // namespace velmora::fx
