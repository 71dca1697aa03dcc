#pragma once

#include "effects/NativeFxProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace velmora::fx
{
// Drive into a blend of hard clip and tanh saturation at an adjustable
// ceiling, optionally 2x or 4x oversampled, then an output gain.
class ClipperFx : public NativeFxProcessor
{
public:
    ClipperFx();
    ~ClipperFx() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // The waveshaper for a sample already divided by the ceiling: knee 0 is a
    // hard clip at +-1, knee 1 a pure tanh, values between blend linearly.
    static float shape (float x, float knee) noexcept
    {
        return knee * std::tanh (x) + (1.0f - knee) * juce::jlimit (-1.0f, 1.0f, x);
    }

    void prepareToPlay (double sampleRate, int blockSize) override;

    // Clears what sounds without building anything again: the engine resets

    // send effects on the audio thread when the transport stops.

    void reset() override;
    void releaseResources() override {}
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // Index 0 is 1x (a pass-through), 1 is 2x, 2 is 4x.
    std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, 3> oversamplers;
    int maxChunk = 4096;
    int lastOversampling = -1;
    juce::LinearSmoothedValue<float> drive;
    juce::LinearSmoothedValue<float> outputGain;

private:
    std::atomic<float>& driveParam;
    std::atomic<float>& ceilingParam;
    std::atomic<float>& kneeParam;
    std::atomic<float>& oversamplingParam;
    std::atomic<float>& outputParam;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClipperFx)
};
} // namespace velmora::fx
