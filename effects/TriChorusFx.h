#pragma once

#include "effects/NativeFxProcessor.h"
#include "effects/dsp/DelayLines.h"

namespace velmora::fx
{
// Three modulated delay voices of the high-passed mono sum, their sine
// modulators a third of a cycle apart, panned left, centre and right.
class TriChorusFx : public NativeFxProcessor
{
public:
    static constexpr int kVoices = 3;

    TriChorusFx();
    ~TriChorusFx() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double sampleRate = 44100.0;
    dsp::LagrangeDelay lines[kVoices];
    juce::dsp::StateVariableTPTFilter<float> highPass;
    double phase = 0.0;
    float lastOutput[kVoices] {};
    juce::LinearSmoothedValue<float> mixSmoother;
    bool prepared = false; // processing before the first prepareToPlay passes audio through

private:
    std::atomic<float>* rateParam;
    std::atomic<float>* depthParam;
    std::atomic<float>* centreParam;
    std::atomic<float>* feedbackParam;
    std::atomic<float>* spreadParam;
    std::atomic<float>* hpfParam;
    std::atomic<float>* mixParam;
};
} // namespace velmora::fx
