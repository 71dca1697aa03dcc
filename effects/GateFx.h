#pragma once

#include "effects/NativeFxProcessor.h"
#include "effects/dsp/FilterBiquad.h"

namespace velmora::fx
{
// Noise gate keyed by a high-passed copy of its own input: opens when the
// key reaches the threshold, stays open for the hold time and while the key
// stays within the hysteresis band below it, then falls to the range floor.
class GateFx : public NativeFxProcessor
{
public:
    GateFx();
    ~GateFx() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override {}
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double sampleRate = 44100.0;
    StereoBiquad keyFilter;
    float keyCutoffHz = -1.0f;
    float envelope = 0.0f;
    float gain = 1.0f;
    int holdCounter = 0;
    bool open = false;
    std::atomic<bool> gateOpen { false }; // for the editor's display
    juce::LinearSmoothedValue<float> mixSmoother;

private:
    // The gain the gate heads for at this key level, advancing the open state and the hold.
    float targetGain (float levelDb, float thresholdDb, float hysteresisDb, int holdSamples, float floorGain) noexcept;

    std::atomic<float>& thresholdParam;
    std::atomic<float>& rangeParam;
    std::atomic<float>& attackParam;
    std::atomic<float>& holdParam;
    std::atomic<float>& releaseParam;
    std::atomic<float>& hysteresisParam;
    std::atomic<float>& keyHpfParam;
    std::atomic<float>& mixParam;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GateFx)
};
} // namespace velmora::fx
