#pragma once

#include "effects/NativeFxProcessor.h"

#include <juce_dsp/juce_dsp.h>

namespace velmora::fx
{
// The channel utility: DC blocker, mid/side width (optionally only above a
// bass-mono crossover), polarity, swap, equal-power pan and gain.
class UtilityBassMonoFx : public NativeFxProcessor
{
public:
    UtilityBassMonoFx();
    ~UtilityBassMonoFx() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    juce::dsp::LinkwitzRileyFilter<float> crossover;
    juce::LinearSmoothedValue<float> gain;
    juce::LinearSmoothedValue<float> pan;
    juce::LinearSmoothedValue<float> width;
    float dcLastOutput[2] {};
    float dcLastInput[2] {};
    float dcCoefficient = 0.999f;
    float lastCrossoverHz = -1.0f;

private:
    // The JUCE filters have no channel state before prepareToPlay, so an
    // unprepared effect passes audio through instead of indexing past it.
    bool prepared = false;
    struct PanLaw
    {
        float left = 1.0f, right = 0.0f;
    };

    // Equal power with unity gain at the centre once scaled by sqrt(2).
    static PanLaw equalPowerPan (float position) noexcept;
    float dcBlock (float x, int channel) noexcept;

    std::atomic<float>& gainDbValue;
    std::atomic<float>& panValue;
    std::atomic<float>& widthValue;
    std::atomic<float>& bassMonoValue;
    std::atomic<float>& bassMonoFreqValue;
    std::atomic<float>& invertLeftValue;
    std::atomic<float>& invertRightValue;
    std::atomic<float>& swapValue;
    std::atomic<float>& dcFilterValue;
};
} // namespace velmora::fx
