#pragma once

#include "effects/NativeFxProcessor.h"

#include <juce_dsp/juce_dsp.h>

namespace velmora::fx
{
// Feed-forward soft-knee compressor whose detector hears either its own
// input or, when "useExternalSidechain" is on and the engine feeds the
// "Sidechain" bus, another track. Make-up gain acts on the wet part only.
class SidechainCompressorFx : public NativeFxProcessor
{
public:
    SidechainCompressorFx();
    ~SidechainCompressorFx() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // The static curve: the output level in dB for a detector level in dB.
    static float staticCurveDb (float levelDb, float thresholdDb, float ratio, float kneeDb) noexcept;

    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override {}
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    juce::dsp::StateVariableTPTFilter<float> scHighPass;
    juce::LinearSmoothedValue<float> makeupGain;
    juce::LinearSmoothedValue<float> mixSmoother;
    double sampleRate = 44100.0;
    float envelopeDb = 0.0f;
    float lastScHpfHz = -1.0f;

private:
    // The standard stereo pair plus a stereo "Sidechain" input, off until the engine enables it.
    static BusesProperties compressorBuses();

    // The first channel of the sidechain bus when it should drive the detector, else -1.
    int externalSidechainChannel (const juce::AudioBuffer<float>& buffer) const;

    std::atomic<float>& thresholdParam;
    std::atomic<float>& ratioParam;
    std::atomic<float>& attackParam;
    std::atomic<float>& releaseParam;
    std::atomic<float>& kneeParam;
    std::atomic<float>& makeupParam;
    std::atomic<float>& scHpfParam;
    std::atomic<float>& externalParam;
    std::atomic<float>& mixParam;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidechainCompressorFx)
};
} // namespace velmora::fx
