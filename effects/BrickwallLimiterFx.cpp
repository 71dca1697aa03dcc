/*
 * Holds stereo peaks under a ceiling by lowering the gain before a delayed peak comes out. For
 * each block, process applies the smoothed input gain, hands chunks to limitBlock at the base rate
 * or at 4x, clamps the result and publishes the deepest gain reduction. The delay lines, the gain
 * queue and the current gain belong to one mode and one look-ahead, so a change of either goes
 * through restart. Nothing is processed until prepareToPlay has built the oversampler and sized
 * the delay lines.
 */
#include "effects/BrickwallLimiterFx.h"

namespace velmora::fx
{
using namespace dynamics;

// The base class is constructed before the members, so the layout is already registered when these
// references are bound; each ID has to match one in createParameterLayout.
BrickwallLimiterFx::BrickwallLimiterFx()
    : NativeFxProcessor (makeStereoBuses(), createParameterLayout(), "velmora.fx.limiter", "Velmora Limiter"),
      inputGainParam (rawParameter (apvts, "inputGainDb")),
      ceilingParam (rawParameter (apvts, "ceilingDb")),
      releaseParam (rawParameter (apvts, "releaseMs")),
      lookaheadParam (rawParameter (apvts, "lookaheadMs")),
      truePeakParam (rawParameter (apvts, "truePeakOversample"))
{
}

BrickwallLimiterFx::~BrickwallLimiterFx() = default;

juce::AudioProcessorValueTreeState::ParameterLayout BrickwallLimiterFx::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeFloatParameter ("inputGainDb", "Input Gain", 0.0f, 24.0f, 0.0f, " dB", kLinearSkew));
    layout.add (makeFloatParameter ("ceilingDb", "Ceiling", -6.0f, 0.0f, -0.3f, " dB", kLinearSkew));
    layout.add (makeFloatParameter ("releaseMs", "Release", 10.0f, 500.0f, 80.0f, " ms", 80.0f));
    // The 5 ms top is also the length prepareToPlay sizes the delay lines for. A longer range
    // needs longer lines, or limitBlock would cut the window short while updateLatency still
    // reported the full value.
    layout.add (makeFloatParameter ("lookaheadMs", "Lookahead", 0.0f, 5.0f, 2.0f, " ms", kLinearSkew));
    layout.add (makeBoolParameter ("truePeakOversample", "True Peak (4x)", true));
    return layout;
}

// Counts samples at the base rate: 2 ms at 48 kHz gives 96. True-peak mode multiplies this by four
// for the core, while latency stays in base-rate samples.
int BrickwallLimiterFx::lookaheadSamples() const noexcept
{
    return (int) std::lround (read (lookaheadParam) * 0.001 * sampleRate);
}

void BrickwallLimiterFx::prepareToPlay (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;
    maxChunk = juce::jmax (4096, 2 * blockSize);

    // Two channels and two doubling stages, hence 4x, with the filter delay made a whole number of
    // samples so that it can be reported exactly.
    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        2, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    oversampler->initProcessing ((size_t) maxChunk);
    oversampler->reset();

    // Room for the longest look-ahead (5 ms) at the 4x rate.
    delayLength = (int) std::ceil (sampleRate * 0.005 * 4.0) + 8;
    // At 48 kHz this is 960 + 8 = 968 slots, enough for the longest 4x window of 960 samples.
    delayLeft.assign ((size_t) delayLength, 0.0f);
    delayRight.assign ((size_t) delayLength, 0.0f);
    writeIndex = 0;
    gainQueue.allocate (delayLength + 4);

    blockMinGain = 1.0f;
    currentGain = 1.0f;
    prepareSmoother (inputGain, sampleRate, dbToGain (read (inputGainParam)));

    // No real latency or look-ahead is -1, so the latency is reported below and the next process
    // call goes through restart, which also clears the gain queue.
    lastLatency = -1;
    lastLookahead = -1;
    updateLatency (lookaheadSamples(), isOn (truePeakParam));
}

void BrickwallLimiterFx::reset()
{
    // Clearing in place works only while the buffers still fit the current rate and block size;
    // otherwise the base class handles the reset.
    if (oversampler == nullptr || sampleRate != getSampleRate() || maxChunk != juce::jmax (4096, 2 * getBlockSize()))
    {
        NativeFxProcessor::reset();
        return;
    }
    oversampler->reset();
    restart (isOn (truePeakParam), lookaheadSamples());
    writeIndex = 0;
    blockMinGain = 1.0f;
    prepareSmoother (inputGain, sampleRate, dbToGain (read (inputGainParam)));
}

void BrickwallLimiterFx::updateLatency (int lookahead, bool truePeak)
{
    const auto latency = lookahead + (truePeak && oversampler != nullptr
                                          ? (int) std::lround (oversampler->getLatencyInSamples())
                                          : 0);
    if (latency != lastLatency)
    {
        lastLatency = latency;
        setLatencySamples (latency);
    }
}

// Samples and gains stored for one rate or window would be read back at the wrong time in another,
// so both are dropped. The write index may stay where it is, because the zeroed lines read the
// same from every position.
void BrickwallLimiterFx::restart (bool truePeak, int lookahead)
{
    gainQueue.clear();
    std::fill (delayLeft.begin(), delayLeft.end(), 0.0f);
    std::fill (delayRight.begin(), delayRight.end(), 0.0f);
    currentGain = 1.0f;
    lastTruePeak = truePeak;
    lastLookahead = lookahead;
    updateLatency (lookahead, truePeak);
}

void BrickwallLimiterFx::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto samples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || samples == 0 || oversampler == nullptr)
        return;

    const auto truePeak = isOn (truePeakParam);
    const auto ceiling = dbToGain (read (ceilingParam));
    const auto workRate = truePeak ? sampleRate * 4.0 : sampleRate;
    const auto baseLookahead = lookaheadSamples();
    const auto coreLookahead = truePeak ? 4 * baseLookahead : baseLookahead;
    // Share of the remaining distance recovered per core sample: 80 ms at 192 kHz spans 15360
    // samples, giving about 0.000065. The 1 ms floor prevents a division by zero.
    const auto release = 1.0f - std::exp (-1.0f / (juce::jmax (read (releaseParam), 1.0f) * 0.001f * (float) workRate));

    if (truePeak != lastTruePeak)
    {
        // The oversampler's filters still hold audio from the last time this mode ran; a change of
        // look-ahead alone leaves them valid.
        oversampler->reset();
        restart (truePeak, baseLookahead);
    }
    else if (baseLookahead != lastLookahead)
    {
        restart (truePeak, baseLookahead);
    }

    inputGain.setTargetValue (dbToGain (read (inputGainParam)));
    blockMinGain = 1.0f;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    // The oversampler is set up for at most maxChunk samples per call, so a larger block is split:
    // 10000 samples with a chunk of 4096 become 4096, 4096 and 1808.
    for (int start = 0; start < samples; start += maxChunk)
    {
        const auto count = juce::jmin (maxChunk, samples - start);
        auto* chunkLeft = left + start;
        auto* chunkRight = right + start;

        for (int i = 0; i < count; ++i)
        {
            const auto gain = inputGain.getNextValue();
            chunkLeft[i] *= gain;
            chunkRight[i] *= gain;
        }

        if (truePeak)
        {
            float* channels[] = { chunkLeft, chunkRight };
            juce::dsp::AudioBlock<float> block (channels, 2, (size_t) count);
            auto upsampled = oversampler->processSamplesUp (block);
            limitBlock (upsampled.getChannelPointer (0), upsampled.getChannelPointer (1),
                        (int) upsampled.getNumSamples(), coreLookahead, ceiling, release);
            oversampler->processSamplesDown (block);
        }
        else
        {
            limitBlock (chunkLeft, chunkRight, count, coreLookahead, ceiling, release);
        }

        // The downsampling filter can overshoot the ceiling again after the 4x core has clamped,
        // so the base-rate samples are clamped too.
        for (int i = 0; i < count; ++i)
        {
            chunkLeft[i] = juce::jlimit (-ceiling, ceiling, chunkLeft[i]);
            chunkRight[i] = juce::jlimit (-ceiling, ceiling, chunkRight[i]);
        }
    }

    // The 0.0001 floor keeps the logarithm finite and ends the reading at -80 dB; a lowest gain of
    // 0.5 is stored as about -6 dB.
    gainReductionDb.store (juce::jmax (20.0f * std::log10 (juce::jmax (blockMinGain, 0.0001f)), -100.0f),
                           std::memory_order_relaxed);
}

void BrickwallLimiterFx::limitBlock (float* left, float* right, int numSamples, int lookahead, float ceiling,
                                     float release) noexcept
{
    const auto length = delayLength;
    const auto window = juce::jlimit (0, length - 2, lookahead);
    // Closes 80 dB of the distance to the target within 80 % of the look-ahead.
    const auto attack = window <= 0 ? 1.0f : 1.0f - std::exp (-9.2f / (0.8f * (float) window));

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = left[i];
        const auto r = right[i];
        const auto peak = juce::jmax (std::abs (l), std::abs (r));
        // The louder channel sets one gain for both, which keeps the stereo balance. A peak of 2
        // under a ceiling of 0.5 needs 0.25.
        const auto need = peak > ceiling ? ceiling / peak : 1.0f;

        const auto target = gainQueue.push (need, window);
        // The target falls as soon as a peak enters the window, while that peak is still in the
        // delay line, so the attack has the look-ahead time to bring the gain down.
        currentGain += (target - currentGain) * (currentGain > target ? attack : release);
        blockMinGain = juce::jmin (blockMinGain, currentGain);

        delayLeft[(size_t) writeIndex] = l;
        delayRight[(size_t) writeIndex] = r;
        // Writing before reading lets a window of 0 return the current sample. Adding the length
        // keeps the index from going negative: slot 10 with a window of 96 in 968 slots reads slot
        // 882.
        const auto readIndex = (size_t) ((writeIndex + length - window) % length);
        // The attack only approaches its target, so the clamp removes the small excess that can
        // remain.
        left[i] = juce::jlimit (-ceiling, ceiling, delayLeft[readIndex] * currentGain);
        right[i] = juce::jlimit (-ceiling, ceiling, delayRight[readIndex] * currentGain);
        writeIndex = (writeIndex + 1) % length;
    }
}
} // namespace velmora::fx
