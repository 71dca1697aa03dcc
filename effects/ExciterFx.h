#pragma once

#include "effects/NativeFxProcessor.h"
#include "effects/dsp/FilterBiquad.h"

namespace velmora::fx
{
// A harmonic exciter: a steep high-pass feeds an odd/even blended saturator
// whose high-passed result is added to the dry signal (or heard alone).
class ExciterFx : public NativeFxProcessor
{
public:
    ExciterFx();
    ~ExciterFx() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double sampleRate = 44100.0;
    StereoBiquad inputHighPassA;
    StereoBiquad inputHighPassB;
    StereoBiquad outputHighPass;
    float cutoffInUse = -1.0f;

private:
    void designFilters (float cutoffHz);

    std::atomic<float>& freqValue;
    std::atomic<float>& driveDbValue;
    std::atomic<float>& harmonicsValue;
    std::atomic<float>& amountValue;
    std::atomic<float>& soloValue;
};
} // namespace velmora::fx
