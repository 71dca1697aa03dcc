#pragma once

#include "effects/NativeFxProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdint>

namespace velmora::fx
{
// The period in beats of an LFO division index (0 "4/1" .. 7 "1/32"); the
// index is clamped into the table.
double filterLfoDivisionBeats (int divisionIndex) noexcept;

// A driven state-variable filter in six modes whose cutoff an LFO (free or
// tempo-synced) and an envelope follower move, with dry/wet.
class MultimodeFilterFx : public NativeFxProcessor
{
public:
    enum Mode
    {
        lowPass12,
        lowPass24,
        highPass12,
        highPass24,
        bandPass12,
        notch,
        modeCount
    };

    enum Shape
    {
        sine,
        triangle,
        saw,
        square,
        sampleAndHold,
        shapeCount
    };

    MultimodeFilterFx();
    ~MultimodeFilterFx() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    using Filter = juce::dsp::StateVariableTPTFilter<float>;

    double sampleRate = 44100.0;
    Filter filters[2][2]; // [side][stage]
    int lastMode = -1;
    double lfoPhase = 0.0;
    float sampleHoldValue = 0.0f;
    std::uint32_t rngState = 0x2468ACEu;
    float envelope = 0.0f;
    juce::LinearSmoothedValue<float> mix;
    juce::LinearSmoothedValue<float> drive;

private:
    // The JUCE filters have no channel state before prepareToPlay, so an
    // unprepared effect passes audio through instead of indexing past it.
    bool prepared = false;
    void applyMode (int mode);
    float lfoValue (int shape) const noexcept;
    void advanceLfo (double increment) noexcept;
    double lfoIncrement() const;
    float filterSide (int side, float x, int mode) noexcept;

    std::atomic<float>& modeValue;
    std::atomic<float>& cutoffValue;
    std::atomic<float>& resonanceValue;
    std::atomic<float>& driveDbValue;
    std::atomic<float>& lfoRateValue;
    std::atomic<float>& lfoSyncValue;
    std::atomic<float>& lfoDivisionValue;
    std::atomic<float>& lfoShapeValue;
    std::atomic<float>& lfoDepthValue;
    std::atomic<float>& envAmountValue;
    std::atomic<float>& mixValue;
};
} // namespace velmora::fx
