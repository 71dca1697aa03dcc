#pragma once

#include "effects/NativeFxProcessor.h"
#include "effects/dsp/DynamicsMath.h"

#include <vector>

namespace velmora::fx
{
// Loudness maximizer: a fixed gain, a blend of plain and tanh clipping scaled
// to the ceiling, then a look-ahead gain computer of about 2 ms that holds
// every wet output sample at or below the ceiling. The dry path is delayed by
// the same look-ahead so "mix" blends two time-aligned signals.
class MaximizerFx : public NativeFxProcessor
{
public:
    MaximizerFx();
    ~MaximizerFx() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override {}
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double sampleRate = 44100.0;
    int lookahead = 96;
    std::vector<float> dryLeft, dryRight, clippedLeft, clippedRight;
    int writePosition = 0;
    dynamics::WindowMinimum gainQueue;
    float smoothedGain = 1.0f;
    std::vector<float> averageRing;
    int averagePosition = 0;
    double averageSum = 0.0;
    juce::LinearSmoothedValue<float> mixSmoother;

private:
    std::atomic<float>& gainParam;
    std::atomic<float>& ceilingParam;
    std::atomic<float>& releaseParam;
    std::atomic<float>& softnessParam;
    std::atomic<float>& mixParam;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MaximizerFx)
};
} // namespace velmora::fx
