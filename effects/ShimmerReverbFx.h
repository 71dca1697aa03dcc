#pragma once

#include "effects/NativeFxProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace velmora::fx
{
// A crossfading two-tap pitch shifter over a short ring of the signal.
struct ShimmerPitchShifter
{
    std::vector<float> buffer;
    int window = 2205;
    int writePos = 0;
    float phaseA = 0.0f;
    float phaseB = 0.5f;
    // The shifted signal goes back into the network through two one-pole
    // high-passes: a pitch shifter passes DC and the lowest frequencies
    // unshifted (a downward shift even gathers them there), so without them an
    // offset grows in the feedback until the saturators hold it.
    float highPassCoefficient = 0.0f;
    float highPassIn[2] {}, highPassOut[2] {};

    void prepare (double sampleRate);
    float tap (float phase) const noexcept;
    // Writes one sample and returns the shifted output for it.
    float process (float input, float increment) noexcept;
};

// Eight delay lines mixed through a Hadamard matrix, with per-line damping.
struct ShimmerNetwork
{
    static constexpr int kLines = 8;

    double sampleRate = 44100.0;
    double clock = 0.0;
    std::array<std::vector<float>, kLines> lines;
    std::array<float, kLines> baseLength {};
    std::array<float, kLines> damping {};
    std::array<int, kLines> writePos {};

    void prepare (double newSampleRate);
    float read (int line, float delay) const noexcept;
};

// Algorithmic reverb with a pitch-shifted feedback loop and a freeze switch.
class ShimmerReverbFx : public NativeFxProcessor
{
public:
    ShimmerReverbFx();
    ~ShimmerReverbFx() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double sampleRate = 44100.0;
    std::vector<float> preDelayLeft, preDelayRight;
    int preDelayWritePos = 0;
    juce::dsp::StateVariableTPTFilter<float> lowCut;
    ShimmerNetwork network;
    ShimmerPitchShifter shifterLeft, shifterRight;
    juce::LinearSmoothedValue<float> mixSmoother, shimmerSmoother;

private:
    std::atomic<float>* decayParam;
    std::atomic<float>* preDelayParam;
    std::atomic<float>* sizeParam;
    std::atomic<float>* shimmerMixParam;
    std::atomic<float>* shimmerPitchParam;
    std::atomic<float>* dampingParam;
    std::atomic<float>* lowCutParam;
    std::atomic<float>* modDepthParam;
    std::atomic<float>* freezeParam;
    std::atomic<float>* mixParam;
};
} // namespace velmora::fx
