#pragma once

// The arithmetic the chip's voices need for every sample, without library
// calls or divisions, and voices side by side in lanes. Each form gives what
// the exact one gives within a few units of rounding, so the registers the
// pitches round to are the ones the exact functions chose.
#include <array>
#include <cstddef>
#include <cstdint>

namespace gameboy::chipmath
{
// 1 / n for n = 1 .. 2048, correctly rounded as the division is: a period
// register's step per tick is one of these.
struct Reciprocals
{
    std::array<double, 2049> values {};
    constexpr Reciprocals()
    {
        for (int n = 1; n <= 2048; ++n)
            values[(std::size_t) n] = 1.0 / n;
    }
};
inline constexpr Reciprocals kReciprocals;

inline double reciprocal (int n)
{
    return kReciprocals.values[(std::size_t) n];
}

// 2^(i/256) for i = 0 .. 255, from the library once at load.
const std::array<double, 256>& fractionPowers();

using Double2 = double __attribute__ ((vector_size (16)));
using Long2 = std::int64_t __attribute__ ((vector_size (16)));
using Bits2 = std::uint64_t __attribute__ ((vector_size (16)));
using Float4 = float __attribute__ ((vector_size (16)));
using Int4 = std::int32_t __attribute__ ((vector_size (16)));

inline Double2 splat (double v)
{
    return Double2 { v, v };
}

inline Float4 splat4 (float v)
{
    return Float4 { v, v, v, v };
}

inline Bits2 splatBits (std::uint64_t v)
{
    return Bits2 { v, v };
}

// All ones where a >= b.
inline Bits2 atLeast (Double2 a, Double2 b)
{
    return (Bits2) (a >= b);
}

inline Double2 maskOf (Bits2 mask, Double2 value)
{
    return (Double2) (mask & (Bits2) value);
}

inline Float4 select (Int4 mask, Float4 whereSet, Float4 otherwise)
{
    return (Float4) ((mask & (Int4) whereSet) | (~mask & (Int4) otherwise));
}

// 2^x for |x| < 1000, two at a time: the whole 256ths from a table and the
// exponent bits, the rest, under 1/256, through the exponential series to
// its fifth term, whose next term lies below 1e-18; the series in two
// halves that run side by side.
inline Double2 powerOfTwo (Double2 x)
{
    const Double2 scaled = x * 256.0;
    Long2 whole = __builtin_convertvector (scaled, Long2);
    whole += (Long2) (__builtin_convertvector (whole, Double2) > scaled); // truncation rounded up below zero
    const Double2 y = (scaled - __builtin_convertvector (whole, Double2)) * (0.693147180559945309 / 256.0);
    const Double2 y2 = y * y;
    const Double2 series = (1.0 + y) + y2 * ((0.5 + y * (1.0 / 6.0)) + y2 * (1.0 / 24.0 + y * (1.0 / 120.0)));
    // Offset to stay above zero, so that a logical shift divides by 256 rounding down.
    const Bits2 biased = (Bits2) whole + (std::uint64_t) (1 << 18);
    const Bits2 octave = ((biased >> 8) + (std::uint64_t) (1023 - 1024)) << 52;
    const auto& table = fractionPowers();
    const Double2 fraction { table[(std::size_t) (biased[0] & 255u)], table[(std::size_t) (biased[1] & 255u)] };
    return fraction * (Double2) octave * series;
}

// sin(2 pi turns) for 0 <= turns < 2, four at a time: folded onto the
// quarter turn around zero, then the Taylor series to x^11, within 6e-8
// there.
inline Float4 sinOfTurns (Float4 turns)
{
    Float4 t = turns - __builtin_convertvector (__builtin_convertvector (turns + 0.5f, Int4), Float4);
    t = select (t > 0.25f, 0.5f - t, t);
    t = select (t < -0.25f, -0.5f - t, t);
    const Float4 x = 6.28318531f * t;
    const Float4 x2 = x * x;
    return x * (1.0f + x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f + x2 * (1.0f / 362880.0f + x2 * (-1.0f / 39916800.0f))))));
}
} // namespace gameboy::chipmath
