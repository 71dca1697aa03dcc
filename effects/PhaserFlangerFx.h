#pragma once

#include "effects/NativeFxProcessor.h"
#include "effects/dsp/DelayLines.h"

namespace velmora::fx
{
// Length in beats of a modulator division index (clamped to the seven divisions).
double phaserDivisionBeats (int divisionIndex);

// A phaser (4 to 12 first-order all-pass stages swept around a centre
// frequency) or a flanger (a short modulated delay), sharing one sine
// modulator with a phase offset for the right channel.
class PhaserFlangerFx : public NativeFxProcessor
{
public:
    static constexpr int kMaxStages = 12;

    PhaserFlangerFx();
    ~PhaserFlangerFx() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double sampleRate = 44100.0;
    double phase = 0.0;
    float allPassStates[2][kMaxStages] {};
    float phaserFeedback[2] {};
    dsp::LagrangeDelay flangerLines[2];
    juce::LinearSmoothedValue<float> mixSmoother, feedbackSmoother;
    bool prepared = false; // processing before the first prepareToPlay passes audio through

private:
    double modulatorRateHz() const;
    float phaserSample (int channel, float input, double sweep, float fb, int stages) noexcept;
    float flangerSample (int channel, float input, double sweep, float fb) noexcept;

    std::atomic<float>* modeParam;
    std::atomic<float>* stagesParam;
    std::atomic<float>* rateParam;
    std::atomic<float>* syncParam;
    std::atomic<float>* divisionParam;
    std::atomic<float>* depthParam;
    std::atomic<float>* centreParam;
    std::atomic<float>* feedbackParam;
    std::atomic<float>* stereoPhaseParam;
    std::atomic<float>* mixParam;

    // Per-block values that the per-sample helpers read.
    float depth = 0.0f, centre = 800.0f;
};
} // namespace velmora::fx
