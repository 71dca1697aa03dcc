#pragma once

#include "effects/NativeFxProcessor.h"
#include "effects/dsp/FilterBiquad.h"

namespace velmora::fx
{
// Deep narrow cuts at a fundamental and its first harmonics, optionally swept
// by a sine LFO, with dry/wet.
class NotchFx : public NativeFxProcessor
{
public:
    static constexpr int kMaxSections = 8;

    NotchFx();
    ~NotchFx() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // Fills up to kMaxSections sections for a fundamental from "harmonics",
    // "q" and "depthDb" (states zeroed) and returns how many it filled.
    int computeNotchSections (StereoBiquad* sections, double fundamentalHz) const;

    // The response of the current settings without sweep and mix; safe to call
    // from the message thread while audio runs.
    double getMagnitudeDbAt (double frequencyHz) const;

    double sampleRate = 44100.0;
    StereoBiquad sections[kMaxSections];
    int activeSections = 0;
    int updateCounter = 0;
    double sweepPhase = 0.0;
    juce::LinearSmoothedValue<float> mix;

private:
    void updateCoefficients (float freqHz, float rateHz, float depthOctaves);

    std::atomic<float>& freqValue;
    std::atomic<float>& qValue;
    std::atomic<float>& depthDbValue;
    std::atomic<float>& harmonicsValue;
    std::atomic<float>& lfoRateValue;
    std::atomic<float>& lfoDepthValue;
    std::atomic<float>& mixValue;
};
} // namespace velmora::fx
