#include "engine/MasterBus.h"

#include <cmath>
#include <cstring>

namespace velmora
{
namespace
{
    // Infinite or not a number: the exponent bits are all ones.
    bool hasValidExponent (float x) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return (bits & 0x7f800000u) != 0x7f800000u;
    }
} // namespace

float masterSoftClip (float x) noexcept
{
    constexpr float knee = 0.92f;
    constexpr float range = 1.0f - knee;
    const auto magnitude = std::abs (x);
    if (magnitude <= knee)
        return x;
    return std::copysign (knee + range * std::tanh ((magnitude - knee) / range), x);
}

void finishMasterBus (juce::AudioBuffer<float>& out, int numSamples, float& gainPrevious, float targetGain,
                      bool softClipDisabled, float peaks[2]) noexcept
{
    const auto channels = juce::jmin (2, out.getNumChannels());
    peaks[0] = peaks[1] = 0.0f;

    for (int c = 0; c < channels; ++c)
    {
        auto* data = out.getWritePointer (c);
        // A gain that holds (nearly every block) skips the ramp's division.
        const auto ramping = targetGain != gainPrevious;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto gain = ramping ? gainPrevious + (targetGain - gainPrevious) * (float) i / (float) numSamples : gainPrevious;
            auto x = data[i] * gain;
            if (! hasValidExponent (x))
                x = 0.0f;
            peaks[c] = juce::jmax (peaks[c], std::abs (x));
            data[i] = softClipDisabled ? x : masterSoftClip (x);
        }
    }

    gainPrevious = targetGain;
}
} // namespace velmora
