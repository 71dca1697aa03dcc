#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>

// Small shared pieces of the time and modulation effects: how parameter values
// become switches and list indexes, phase arithmetic, and the usual
// preparation of smoothers and processing specs.
namespace velmora::fx::dsp
{
// A switch parameter is on from half travel up.
inline bool isOn (float rawValue) noexcept { return rawValue >= 0.5f; }

// A choice's stored value rounded (halves away from zero) and kept inside the list.
inline int choiceIndex (float rawValue, int lastIndex) noexcept
{
    return juce::jlimit (0, lastIndex, (int) std::round (rawValue));
}

// Looks up a table by an index that callers may not have checked.
template <typename Value, size_t size>
Value clampedLookup (const Value (&table)[size], int index) noexcept
{
    return table[(size_t) juce::jlimit (0, (int) size - 1, index)];
}

// The fractional part, so a phase stays in [0, 1) whatever it is advanced by.
inline double wrapPhase (double phase) noexcept { return phase - std::floor (phase); }

inline double sineOfCycles (double cycles) noexcept
{
    return std::sin (juce::MathConstants<double>::twoPi * cycles);
}

inline float decibelsToGain (float decibels) noexcept
{
    return decibels <= -100.0f ? 0.0f : std::pow (10.0f, decibels / 20.0f);
}

// A linear ramp of floor(seconds * sampleRate) steps that starts settled at value.
inline void prepareSmoother (juce::LinearSmoothedValue<float>& smoother, double sampleRate, double seconds, float value)
{
    smoother.reset ((int) std::floor (seconds * sampleRate));
    smoother.setCurrentAndTargetValue (value);
}

// The processing spec the effects prepare their JUCE processors with; a block
// size below two is taken as one.
inline juce::dsp::ProcessSpec makeSpec (double sampleRate, int blockSize, int channels)
{
    return { sampleRate, (juce::uint32) (blockSize < 2 ? 1 : blockSize), (juce::uint32) channels };
}
} // namespace velmora::fx::dsp
