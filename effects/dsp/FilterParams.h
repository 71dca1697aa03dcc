#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

// Small value rules shared by the tone effects: how stored parameter values
// become gains, switches and list indexes, and the noise generator they use.
namespace velmora::fx::params
{
// 10^(dB / 20), and silence at -100 dB or below.
inline float decibelsToGain (float decibels) noexcept
{
    return decibels > -100.0f ? std::pow (10.0f, decibels / 20.0f) : 0.0f;
}

inline bool isOn (float value) noexcept { return value >= 0.5f; }

// The stored value rounded (halves away from zero) and clamped to 0 .. count - 1.
inline int choiceIndex (float value, int count) noexcept
{
    return std::clamp ((int) std::round (value), 0, count - 1);
}

inline std::uint32_t nextXorshift (std::uint32_t s) noexcept
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// A uniform value in [0, 1) from the low 24 bits of a generator state.
inline float uniform24 (std::uint32_t s) noexcept
{
    return (float) (s & 0xFFFFFFu) * (1.0f / 16777216.0f);
}

// The live value of a parameter; effects cache these pointers at construction
// so that a block reads its values without a lookup.
inline std::atomic<float>& rawValue (juce::AudioProcessorValueTreeState& state, const char* id)
{
    auto* value = state.getRawParameterValue (id);
    jassert (value != nullptr);
    return *value;
}

// A 10 ms (or other) linear ramp that starts at its target, so no glide runs
// right after preparation.
inline void prepareRamp (juce::LinearSmoothedValue<float>& ramp, double sampleRate, double seconds, float value)
{
    ramp.reset ((int) std::floor (seconds * sampleRate));
    ramp.setCurrentAndTargetValue (value);
}
} // namespace velmora::fx::params
