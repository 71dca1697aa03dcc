#pragma once

#include "effects/NativeFxProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Helpers for the tests of the time and modulation effects: a play head with
// a fixed tempo, parameter setting in real units, block-wise processing of a
// long signal, and level and spectrum measurement.
namespace velmora::fx::fxtest
{
struct FixedTempoPlayHead : juce::AudioPlayHead
{
    juce::Optional<double> bpm;

    explicit FixedTempoPlayHead (juce::Optional<double> tempo = {}) : bpm (tempo) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm.hasValue())
            info.setBpm (*bpm);
        return info;
    }
};

inline void setParameter (NativeFxProcessor& fx, const juce::String& id, float value)
{
    auto* parameter = fx.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline juce::AudioBuffer<float> silence (int samples)
{
    juce::AudioBuffer<float> buffer (2, samples);
    buffer.clear();
    return buffer;
}

inline juce::AudioBuffer<float> sine (int samples, double frequency, double sampleRate, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> buffer (2, samples);
    for (int i = 0; i < samples; ++i)
    {
        const auto v = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
        buffer.setSample (0, i, v);
        buffer.setSample (1, i, v);
    }
    return buffer;
}

// Runs the whole buffer through the effect in blocks of at most blockSize.
inline void processInBlocks (NativeFxProcessor& fx, juce::AudioBuffer<float>& signal, int blockSize)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const auto count = juce::jmin (blockSize, signal.getNumSamples() - start);
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, count);
        fx.processBlock (block, midi);
    }
}

inline float rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int count)
{
    return buffer.getRMSLevel (channel, start, count);
}

// Amplitude of the component at frequency over the range, by a single DFT bin.
inline double toneAmplitude (const juce::AudioBuffer<float>& buffer, int channel, int start, int count,
                             double frequency, double sampleRate)
{
    double re = 0.0, im = 0.0;
    const auto* data = buffer.getReadPointer (channel);
    for (int i = 0; i < count; ++i)
    {
        const auto angle = juce::MathConstants<double>::twoPi * frequency * i / sampleRate;
        re += data[start + i] * std::cos (angle);
        im -= data[start + i] * std::sin (angle);
    }
    return 2.0 * std::sqrt (re * re + im * im) / count;
}

// Index of the largest magnitude in [start, start + count).
inline int peakIndex (const juce::AudioBuffer<float>& buffer, int channel, int start, int count)
{
    int best = start;
    for (int i = start; i < start + count; ++i)
        if (std::abs (buffer.getSample (channel, i)) > std::abs (buffer.getSample (channel, best)))
            best = i;
    return best;
}
} // namespace velmora::fx::fxtest
