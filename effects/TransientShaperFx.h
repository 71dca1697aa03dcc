#pragma once

#include "effects/NativeFxProcessor.h"

namespace velmora::fx
{
// Three peak followers of increasing slowness: fast minus middle measures
// attacks, middle minus slow the body of a sound; "attack" and "sustain" turn
// them into up to +-15 dB of gain, then an output gain and optional tanh.
class TransientShaperFx : public NativeFxProcessor
{
public:
    TransientShaperFx();
    ~TransientShaperFx() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override {}
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double sampleRate = 44100.0;
    float envFast = 0.0f, envMid = 0.0f, envSlow = 0.0f;
    juce::LinearSmoothedValue<float> attackAmount;
    juce::LinearSmoothedValue<float> sustainAmount;
    juce::LinearSmoothedValue<float> outputGain;

private:
    std::atomic<float>& attackParam;
    std::atomic<float>& sustainParam;
    std::atomic<float>& speedParam;
    std::atomic<float>& softClipParam;
    std::atomic<float>& outputParam;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransientShaperFx)
};
} // namespace velmora::fx
