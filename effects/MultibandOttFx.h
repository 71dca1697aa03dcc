#pragma once

#include "effects/NativeFxProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace velmora::fx
{
// Three-band upward and downward compressor: Linkwitz-Riley crossovers split
// low, mid and high; each band's power envelope drives a gain computer that
// pulls loud signals down above -18 dB and lifts quiet ones below -36 dB.
class MultibandOttFx : public NativeFxProcessor
{
public:
    MultibandOttFx();
    ~MultibandOttFx() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // The band gain change in dB for a band power level in dB.
    static float bandGainComputerDb (float levelDb, float upward, float downward) noexcept;

    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override {}
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    static constexpr int kBands = 3;

    // Low, mid and high gain change in dB at the end of the last block; the fourth
    // stays 0. Atomic because the editor's multiband display reads them between blocks.
    std::atomic<float> bandGainDb[4] {};
    juce::dsp::LinkwitzRileyFilter<float> splitLowMid;
    juce::dsp::LinkwitzRileyFilter<float> splitMidHigh;
    juce::dsp::LinkwitzRileyFilter<float> allpassLow;
    std::array<float, kBands> envelope {};
    std::array<float, kBands> smoothedGainDb {};
    juce::LinearSmoothedValue<float> depth;
    juce::LinearSmoothedValue<float> outputGain;
    double sampleRate = 44100.0;
    float lastLowMidHz = -1.0f;
    float lastMidHighHz = -1.0f;

private:
    void updateCrossovers() noexcept;

    std::atomic<float>& depthParam;
    std::atomic<float>& timeParam;
    std::atomic<float>& upwardParam;
    std::atomic<float>& downwardParam;
    std::atomic<float>& lowMidParam;
    std::atomic<float>& midHighParam;
    std::array<std::atomic<float>*, kBands> bandGainParams;
    std::atomic<float>& outputParam;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultibandOttFx)
};
} // namespace velmora::fx
