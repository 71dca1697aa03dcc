#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmora::fx::dynamics
{
// Decibels to a linear gain; -100 dB and below is treated as silence.
inline float dbToGain (float decibels) noexcept
{
    return decibels > -100.0f ? std::pow (10.0f, decibels / 20.0f) : 0.0f;
}

// The atomic raw value behind a parameter of the tree. Effects fetch these
// once at construction so the audio thread reads a value without a lookup.
inline std::atomic<float>& rawParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    auto* value = state.getRawParameterValue (id);
    jassert (value != nullptr);
    return *value;
}

inline bool isOn (const std::atomic<float>& value) noexcept { return value.load (std::memory_order_relaxed) >= 0.5f; }

inline float read (const std::atomic<float>& value) noexcept { return value.load (std::memory_order_relaxed); }

// A choice parameter's stored index, rounded half away from zero and clamped to its list.
inline int choiceIndex (const std::atomic<float>& value, int numChoices) noexcept
{
    return juce::jlimit (0, numChoices - 1, (int) std::lround (read (value)));
}

// Gives a smoother a 10 ms ramp and sets it to value without ramping.
inline void prepareSmoother (juce::LinearSmoothedValue<float>& smoother, double sampleRate, float value)
{
    smoother.reset (sampleRate, 0.01);
    smoother.setCurrentAndTargetValue (value);
}

// The smallest value pushed during the last window + 1 pushes, kept as a
// monotonic queue in a fixed ring so each value enters and leaves once. The
// ring is sized outside the audio thread; push never allocates.
class WindowMinimum
{
public:
    // Sizes the ring for windows of up to capacity - 1 samples and restarts the sample count.
    void allocate (int capacity);

    // Forgets every queued value but keeps the running sample count.
    void clear() noexcept { head = count = 0; }

    bool isAllocated() const noexcept { return capacity > 0; }

    // Queues value for the present sample and returns the minimum of the
    // values pushed over the present and the previous window samples.
    float push (float value, int window) noexcept;

private:
    std::vector<float> values;
    std::vector<std::int64_t> stamps;
    int head = 0, count = 0, capacity = 0;
    std::int64_t sampleCounter = 0;
};
} // namespace velmora::fx::dynamics
