#pragma once

#include "effects/NativeFxProcessor.h"

namespace velmora::fx
{
// Multiplies each channel by a carrier (sine, triangle, or band-limited square
// or saw) whose frequency a slow LFO sweeps; the right carrier can be detuned
// and "rectify" blends the carrier toward its positive half.
class RingModFx : public NativeFxProcessor
{
public:
    RingModFx();
    ~RingModFx() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double sampleRate = 44100.0;
    double carrierPhase[2] {};
    double lfoPhase = 0.0;
    juce::LinearSmoothedValue<float> mixSmoother;

private:
    std::atomic<float>* carrierParam;
    std::atomic<float>* waveformParam;
    std::atomic<float>* lfoRateParam;
    std::atomic<float>* lfoDepthParam;
    std::atomic<float>* spreadParam;
    std::atomic<float>* rectifyParam;
    std::atomic<float>* mixParam;
};
} // namespace velmora::fx
