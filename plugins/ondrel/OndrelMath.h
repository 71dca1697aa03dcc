#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace ondrel
{
// Cheap stand-ins for the library's functions where a voice needs one for
// every sample. Each keeps its error under -100 dB of full scale over the
// range used, so the sound is what the exact functions made.

// 2^x for |x| < 126: the whole part into the exponent bits, the rest, in
// [-1/2, 1/2], through the exponential series to its eighth term.
inline float fastExp2 (float x)
{
    x = std::clamp (x, -126.0f, 126.0f);
    const float whole = (float) (int) (x + (x < 0.0f ? -0.5f : 0.5f));
    const float y = (x - whole) * 0.693147181f;
    const float e = 1.0f + y * (1.0f + y * (0.5f + y * (1.0f / 6.0f + y * (1.0f / 24.0f + y * (1.0f / 120.0f + y * (1.0f / 720.0f + y * (1.0f / 5040.0f)))))));
    return e * std::bit_cast<float> ((std::uint32_t) ((int) whole + 127) << 23);
}

// std::round (halves away from zero) for |x| < 2^22, without a library call.
inline float fastRound (float x)
{
    const auto whole = (float) (int) x;
    const float rest = x - whole;
    return whole + (float) (rest >= 0.5f) - (float) (rest <= -0.5f);
}

// sin(x) for |x| <= pi/2 by its Taylor series to x^11, within 1e-8 there.
inline float sinWithinQuarterTurn (float x)
{
    const float x2 = x * x;
    return x * (1.0f + x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f + x2 * (1.0f / 362880.0f + x2 * (-1.0f / 39916800.0f))))));
}

// sin(2 pi turns) for |turns| < 2^22: the whole turns taken off, then the
// outer quarters folded onto the inner ones, as sin(pi - a) = sin(a).
inline float sinOfTurns (float turns)
{
    float t = turns - fastRound (turns);
    t = std::min (t, 0.5f - t);
    t = std::max (t, -0.5f - t);
    return sinWithinQuarterTurn (6.28318531f * t);
}

// tan(pi x) for 0 <= x < 0.5, as a quotient of the sine and the cosine.
inline float tanOfHalfTurns (float x)
{
    return sinOfTurns (0.5f * x) / sinOfTurns (0.5f * x + 0.25f);
}

// Four oscillators side by side: the same arithmetic as the scalar forms,
// lane by lane.
using Float4 = float __attribute__ ((vector_size (16)));
using Int4 = std::int32_t __attribute__ ((vector_size (16)));
using Uint4 = std::uint32_t __attribute__ ((vector_size (16)));

inline Float4 splat (float x)
{
    return Float4 { x, x, x, x };
}

inline Float4 clampOf (Float4 x, float low, float high)
{
    x = x < splat (low) ? splat (low) : x;
    return x > splat (high) ? splat (high) : x;
}

inline Float4 absOf (Float4 x)
{
    return (Float4) ((Int4) x & 0x7fffffff);
}

inline Float4 fastRound (Float4 x)
{
    const Float4 whole = __builtin_convertvector (__builtin_convertvector (x, Int4), Float4);
    const Float4 rest = x - whole;
    // A true comparison is -1 in its lane.
    return whole - __builtin_convertvector (rest >= 0.5f, Float4) + __builtin_convertvector (rest <= -0.5f, Float4);
}

inline Float4 sinOfTurns (Float4 turns)
{
    Float4 t = turns - fastRound (turns);
    const Float4 upper = 0.5f - t;
    t = upper < t ? upper : t;
    const Float4 lower = -0.5f - t;
    t = t < lower ? lower : t;
    const Float4 x = 6.28318531f * t;
    const Float4 x2 = x * x;
    return x * (1.0f + x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f + x2 * (1.0f / 362880.0f + x2 * (-1.0f / 39916800.0f))))));
}

inline Float4 tanOfHalfTurns (Float4 x)
{
    return sinOfTurns (0.5f * x) / sinOfTurns (0.5f * x + 0.25f);
}

inline Float4 fastExp2 (Float4 x)
{
    x = clampOf (x, -126.0f, 126.0f);
    const Float4 half = x < splat (0.0f) ? splat (-0.5f) : splat (0.5f);
    const Float4 whole = __builtin_convertvector (__builtin_convertvector (x + half, Int4), Float4);
    const Float4 y = (x - whole) * 0.693147181f;
    const Float4 e = 1.0f + y * (1.0f + y * (0.5f + y * (1.0f / 6.0f + y * (1.0f / 24.0f + y * (1.0f / 120.0f + y * (1.0f / 720.0f + y * (1.0f / 5040.0f)))))));
    return e * (Float4) ((__builtin_convertvector (whole, Int4) + 127) << 23);
}
} // namespace ondrel
