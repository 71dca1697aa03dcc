#pragma once

#include "effects/NativeFxProcessor.h"
#include "effects/dsp/DynamicsMath.h"

#include <vector>

namespace velmora::fx
{
// Look-ahead peak limiter: the gain each sample needs to stay under the
// ceiling goes through a sliding-window minimum and a one-pole attack and
// release, the audio is delayed by the look-ahead so the gain is already down
// when a peak arrives, and a final clamp holds the ceiling. True-peak mode
// runs the core at 4x through an oversampler.
class BrickwallLimiterFx : public NativeFxProcessor
{
public:
    BrickwallLimiterFx();
    ~BrickwallLimiterFx() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void prepareToPlay (double sampleRate, int blockSize) override;

    // Clears what sounds without building anything again: the engine resets

    // send effects on the audio thread when the transport stops.

    void reset() override;
    void releaseResources() override {}
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    double sampleRate = 44100.0;
    int maxChunk = 4096;
    std::vector<float> delayLeft, delayRight;
    int delayLength = 0;
    int writeIndex = 0;
    dynamics::WindowMinimum gainQueue;
    float currentGain = 1.0f;
    float blockMinGain = 1.0f;
    int lastLatency = -1;
    bool lastTruePeak = true;
    int lastLookahead = -1;
    juce::LinearSmoothedValue<float> inputGain;

private:
    void limitBlock (float* left, float* right, int numSamples, int lookahead, float ceiling, float release) noexcept;
    void updateLatency (int lookahead, bool truePeak);
    void restart (bool truePeak, int lookahead);
    int lookaheadSamples() const noexcept;

    std::atomic<float>& inputGainParam;
    std::atomic<float>& ceilingParam;
    std::atomic<float>& releaseParam;
    std::atomic<float>& lookaheadParam;
    std::atomic<float>& truePeakParam;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrickwallLimiterFx)
};
} // namespace velmora::fx
