#pragma once

// The arithmetic the chip's voices need for every sample, without library
// calls or divisions: each form gives what the exact one gives, to the last
// bits or within a few units of rounding, so the registers the pitches round
// to are the ones the exact functions chose.
#include <array>
#include <bit>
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

// 2^(i/64) for i = 0 .. 63, from the library once at load.
const std::array<double, 64>& sixtyFourthPowers();

// 2^x for |x| < 1000: the whole 64ths from a table and the exponent bits,
// the rest, under 1/64, through the exponential series to its sixth term,
// whose next term lies below 1e-17.
inline double exp2 (double x)
{
    const double scaled = x * 64.0;
    auto whole = (std::int64_t) scaled;
    whole -= (double) whole > scaled ? 1 : 0;
    const double y = (scaled - (double) whole) * (0.693147180559945309 / 64.0);
    const double series = 1.0 + y * (1.0 + y * (0.5 + y * (1.0 / 6.0 + y * (1.0 / 24.0 + y * (1.0 / 120.0 + y * (1.0 / 720.0))))));
    const auto octave = std::bit_cast<double> ((std::uint64_t) ((whole >> 6) + 1023) << 52);
    return sixtyFourthPowers()[(std::size_t) (whole & 63)] * series * octave;
}

// sin(2 pi turns) for 0 <= turns < 2: folded onto the quarter turn around
// zero, then the Taylor series to x^11, within 6e-8 there.
inline float sinOfTurns (float turns)
{
    float t = turns - (float) (int) (turns + 0.5f);
    t = t > 0.25f ? 0.5f - t : t;
    t = t < -0.25f ? -0.5f - t : t;
    const float x = 6.28318531f * t;
    const float x2 = x * x;
    return x * (1.0f + x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f + x2 * (1.0f / 362880.0f + x2 * (-1.0f / 39916800.0f))))));
}

// Two voices side by side in the chip's tick: the same double arithmetic
// lane by lane as one voice alone, so a voice's phases and noise register
// step exactly as they would by themselves.
using Double2 = double __attribute__ ((vector_size (16)));
using Bits2 = std::uint64_t __attribute__ ((vector_size (16)));

inline Double2 splat (double v)
{
    return Double2 { v, v };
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
} // namespace gameboy::chipmath
