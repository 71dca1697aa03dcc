#pragma once

#include "effects/NativeFxProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdint>

namespace velmora::fx
{
// Bit and sample-rate reduction: optional anti-alias low-pass, a jittered
// sample-and-hold clock, a quantiser with optional triangular dither, dry/wet.
class BitcrusherFx : public NativeFxProcessor
{
public:
    BitcrusherFx();
    ~BitcrusherFx() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double sampleRate = 44100.0;
    juce::dsp::StateVariableTPTFilter<float> preFilterA;
    juce::dsp::StateVariableTPTFilter<float> preFilterB;
    float heldLeft = 0.0f;
    float heldRight = 0.0f;
    float holdPhase = 1.0f;
    std::uint32_t rngState = 0x1234567u;
    juce::LinearSmoothedValue<float> mix;

private:
    // The JUCE filters have no channel state before prepareToPlay, so an
    // unprepared effect passes audio through instead of indexing past it.
    bool prepared = false;
    float quantise (float x, float levels, bool dither) noexcept;

    std::atomic<float>& bitDepthValue;
    std::atomic<float>& downsampleValue;
    std::atomic<float>& jitterValue;
    std::atomic<float>& ditherValue;
    std::atomic<float>& preFilterValue;
    std::atomic<float>& mixValue;
};
} // namespace velmora::fx
