#pragma once

#include "effects/NativeFxProcessor.h"
#include "effects/dsp/DelayLines.h"

namespace velmora::fx
{
// Length in beats of a delay division index (clamped to the nine divisions).
double tapeDelayDivisionBeats (int divisionIndex);

// Two delay lines timed in milliseconds or note divisions, optional ping-pong,
// a slow wow of the read position, and a feedback path that is band-limited
// and softly saturated. The wet signal is the raw line output.
class StereoTapeDelayFx : public NativeFxProcessor
{
public:
    StereoTapeDelayFx();
    ~StereoTapeDelayFx() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double sampleRate = 44100.0;
    dsp::LagrangeDelay lines[2];
    juce::dsp::StateVariableTPTFilter<float> highPass, lowPass;
    float smoothedDelay[2] {};
    bool firstBlock = true;
    bool prepared = false; // processing before the first prepareToPlay passes audio through
    double wowPhase = 0.0;
    juce::LinearSmoothedValue<float> mixSmoother, feedbackSmoother;

private:
    float targetDelaySamples (int side, bool synced, double secondsPerBeat, float maxDelay) const;

    std::atomic<float>* syncParam;
    std::atomic<float>* timeParams[2];
    std::atomic<float>* divisionParams[2];
    std::atomic<float>* pingPongParam;
    std::atomic<float>* feedbackParam;
    std::atomic<float>* hpfParam;
    std::atomic<float>* lpfParam;
    std::atomic<float>* wowParam;
    std::atomic<float>* mixParam;
};
} // namespace velmora::fx
