#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

// Cheap stand-ins for the library's transcendental functions where a voice
// needs one for every sample. Each keeps its error far below what can be
// heard (under -100 dB of full scale over the range the voices use), so a
// voice sounds as it did with the exact functions.
namespace velmora::voicemath
{
// tanh as a rational function of x (odd numerator of degree 13 over even
// denominator of degree 6), within a few float steps of the exact value;
// beyond |x| = 7.9 tanh is 1 to float precision.
inline float tanh (float x) noexcept
{
    constexpr float limit = 7.90531110763549805f;
    x = x < -limit ? -limit : (x > limit ? limit : x);
    const float x2 = x * x;
    float p = -2.76076847742355e-16f;
    p = p * x2 + 2.00018790482477e-13f;
    p = p * x2 - 8.60467152213735e-11f;
    p = p * x2 + 5.12229709037114e-08f;
    p = p * x2 + 1.48572235717979e-05f;
    p = p * x2 + 6.37261928875436e-04f;
    p = p * x2 + 4.89352455891786e-03f;
    float q = 1.19825839466702e-06f;
    q = q * x2 + 1.18534705686654e-04f;
    q = q * x2 + 2.26843463243900e-03f;
    q = q * x2 + 4.89352518554385e-03f;
    return x * p / q;
}

// log2 of a positive normal float: the exponent from the bits, and the
// mantissa, moved into [sqrt 1/2, sqrt 2), through the series of
// atanh((m - 1) / (m + 1)), whose next term lies below 1e-9.
inline float log2 (float x) noexcept
{
    auto bits = std::bit_cast<std::uint32_t> (x);
    int exponent = (int) ((bits >> 23) & 0xff) - 127;
    bits = (bits & 0x007fffffu) | 0x3f800000u;
    float m = std::bit_cast<float> (bits);
    if (m > 1.41421356f)
    {
        m *= 0.5f;
        ++exponent;
    }
    const float s = (m - 1.0f) / (m + 1.0f);
    const float s2 = s * s;
    const float series = s * (2.0f + s2 * (2.0f / 3.0f + s2 * (2.0f / 5.0f + s2 * (2.0f / 7.0f + s2 * (2.0f / 9.0f)))));
    return (float) exponent + series * 1.44269504f;
}

// 2^x for |x| < 126: the whole part into the exponent bits, the rest, in
// [-1/2, 1/2], through the exponential series to its eighth term.
inline float exp2 (float x) noexcept
{
    x = x < -126.0f ? -126.0f : (x > 126.0f ? 126.0f : x);
    const float whole = (float) (int) (x + (x < 0.0f ? -0.5f : 0.5f));
    const float y = (x - whole) * 0.693147181f;
    const float e = 1.0f + y * (1.0f + y * (0.5f + y * (1.0f / 6.0f + y * (1.0f / 24.0f + y * (1.0f / 120.0f + y * (1.0f / 720.0f + y * (1.0f / 5040.0f)))))));
    const auto scale = std::bit_cast<float> ((std::uint32_t) ((int) whole + 127) << 23);
    return e * scale;
}

// std::round (halves away from zero) for |x| < 2^22, without the library
// call it costs where the processor has no rounding instruction of its own.
inline float round (float x) noexcept
{
    // Branch-free: the rests of audio samples fall either way at random.
    const auto whole = (float) (int) x;
    const float rest = x - whole;
    return whole + (float) (rest >= 0.5f) - (float) (rest <= -0.5f);
}

// sin(x) for |x| <= pi/2 by its Taylor series to x^11, whose error there
// lies below 1e-8; no range reduction.
inline float sinWithinQuarterTurn (float x) noexcept
{
    const float x2 = x * x;
    return x * (1.0f + x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f + x2 * (1.0f / 362880.0f + x2 * (-1.0f / 39916800.0f))))));
}

// sin(2 pi turns) for |turns| < 2^22: the whole turns taken off, then the
// outer quarters folded onto the inner ones, as sin(pi - a) = sin(a).
inline float sinOfTurns (float turns) noexcept
{
    // min and max rather than tests: a sounding phase crosses the quarters
    // far too often for a branch to be guessed.
    float t = turns - round (turns);
    t = std::min (t, 0.5f - t);
    t = std::max (t, -0.5f - t);
    return sinWithinQuarterTurn (6.28318531f * t);
}

// base^power for a positive base.
inline float pow (float base, float power) noexcept
{
    return exp2 (power * log2 (base));
}
} // namespace velmora::voicemath
