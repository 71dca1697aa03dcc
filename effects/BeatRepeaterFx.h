#pragma once

#include "effects/NativeFxProcessor.h"

#include <vector>

namespace velmora::fx
{
// Slice length in beats of a division index (clamped to the nine divisions).
double beatRepeaterDivisionBeats (int divisionIndex);

// Tempo-synced stutter: records the last four seconds while inactive; when
// switched on it loops the newest slice of one division, forwards or reversed,
// with a gain and a rate that change at every repeat. Switching on and off
// cross-fades between the live input and the repeat.
class BeatRepeaterFx : public NativeFxProcessor
{
public:
    BeatRepeaterFx();
    ~BeatRepeaterFx() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    std::vector<float> ringLeft, ringRight;
    int ringLength = 0;
    int writeIndex = 0;
    double sampleRate = 44100.0;
    bool wasActive = false;
    int sliceStart = 0;
    int sliceLength = 1;
    double playPos = 0.0;
    double rate = 1.0;
    float repeatGain = 1.0f;
    int repeatCount = 0;
    juce::LinearSmoothedValue<float> mix;
    // How far the repeat has taken over from the live input: it rises over a
    // few milliseconds at the trigger and falls back at the release, so
    // neither edge jumps between two unrelated points of the waveform.
    juce::LinearSmoothedValue<float> engaged;

private:
    int wrap (int index) const noexcept { return (ringLength + index % ringLength) % ringLength; }
    void trigger();
    void capture (float left, float right) noexcept;
    void playRepeat (juce::AudioBuffer<float>& buffer, bool capturing);

    std::atomic<float>* activeParam;
    std::atomic<float>* divisionParam;
    std::atomic<float>* pitchStepParam;
    std::atomic<float>* reverseParam;
    std::atomic<float>* decayParam;
    std::atomic<float>* mixParam;
};
} // namespace velmora::fx
