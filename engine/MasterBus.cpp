#include "engine/MasterBus.h"

#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <limits>

namespace velmora
{
namespace
{
    constexpr float kSoftClipKnee = 0.92f;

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
    constexpr float knee = kSoftClipKnee;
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

    // Samples the clip leaves alone: finite, and under the knee unless the
    // clip is off.
    const auto untouched = _mm_set1_ps (softClipDisabled ? std::numeric_limits<float>::max() : kSoftClipKnee);
    const auto magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));

    for (int c = 0; c < channels; ++c)
    {
        auto* data = out.getWritePointer (c);
        // A gain that holds (nearly every block) skips the ramp's division.
        const auto ramping = targetGain != gainPrevious;
        const auto one = [&] (int i) noexcept {
            const auto gain = ramping ? gainPrevious + (targetGain - gainPrevious) * (float) i / (float) numSamples : gainPrevious;
            auto x = data[i] * gain;
            if (! hasValidExponent (x))
                x = 0.0f;
            peaks[c] = juce::jmax (peaks[c], std::abs (x));
            data[i] = softClipDisabled ? x : masterSoftClip (x);
        };

        int i = 0;
        if (! ramping)
        {
            // Four at a time while all four pass unchanged, with the same
            // product each; any other sample takes the one-by-one road.
            const auto gain = _mm_set1_ps (gainPrevious);
            auto peak = _mm_setzero_ps();
            for (; i + 4 <= numSamples; i += 4)
            {
                const auto x = _mm_mul_ps (_mm_loadu_ps (data + i), gain);
                const auto magnitude = _mm_and_ps (x, magnitudeBits);
                if (_mm_movemask_ps (_mm_cmple_ps (magnitude, untouched)) == 0xf)
                {
                    peak = _mm_max_ps (peak, magnitude);
                    _mm_storeu_ps (data + i, x);
                }
                else
                {
                    for (int k = 0; k < 4; ++k)
                        one (i + k);
                }
            }
            alignas (16) float lanes[4];
            _mm_store_ps (lanes, peak);
            peaks[c] = juce::jmax (peaks[c], lanes[0], lanes[1], juce::jmax (lanes[2], lanes[3]));
        }
        for (; i < numSamples; ++i)
            one (i);
    }

    gainPrevious = targetGain;
}
} // namespace velmora
