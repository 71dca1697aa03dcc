#pragma once

#include "effects/NativeFxProcessor.h"
#include "effects/dsp/FilterBiquad.h"

namespace velmora::fx
{
// Mid/side width with a mono low end, width synthesised from the mid through
// an all-pass cascade, a centre level and a mono check.
class StereoExpanderFx : public NativeFxProcessor
{
public:
    static constexpr int kAllPassCount = 4;

    StereoExpanderFx();
    ~StereoExpanderFx() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double sampleRate = 44100.0;
    StereoBiquad allPasses[kAllPassCount]; // only channel 0's states: they filter the mid alone
    StereoBiquad sideHighPass;             // likewise on channel 0
    float sideCutoffInUse = -1.0f;
    juce::LinearSmoothedValue<float> width;
    juce::LinearSmoothedValue<float> mix;

private:
    std::atomic<float>& widthValue;
    std::atomic<float>& decorrelateValue;
    std::atomic<float>& monoBelowValue;
    std::atomic<float>& centreDbValue;
    std::atomic<float>& monoCheckValue;
    std::atomic<float>& mixValue;
};
} // namespace velmora::fx
