#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace kestrin
{
// tanh as a 13/6 rational function, within 4e-7 of the exact value over the
// whole line; the library's tanhf took most of a block's time. Zero maps to
// zero exactly, so silence stays silent through every saturator.
inline float fastTanh (float x)
{
    constexpr float limit = 7.90531110763549805f;
    x = std::clamp (x, -limit, limit);
    if (std::abs (x) < 0.0004f)
        return x;
    const float x2 = x * x;
    float p = x2 * -2.76076847742355e-16f + 2.00018790482477e-13f;
    p = x2 * p + -8.60467152213735e-11f;
    p = x2 * p + 5.12229709037114e-08f;
    p = x2 * p + 1.48572235717979e-05f;
    p = x2 * p + 6.37261928875436e-04f;
    p = x2 * p + 4.89352455891786e-03f;
    p = x * p;
    float q = x2 * 1.19825839466702e-06f + 1.18534705686654e-04f;
    q = x2 * q + 2.26843463243900e-03f;
    q = x2 * q + 4.89352518554385e-03f;
    return p / q;
}

// Cheap stand-ins for the library's functions where a voice or a stage needs
// one for every sample. Each keeps its error under -100 dB of full scale over
// the range used, so the sound is what the exact functions made.

// log2 of a positive normal float: the exponent from the bits, and the
// mantissa, moved into [sqrt 1/2, sqrt 2), through the series of
// atanh((m - 1) / (m + 1)), whose next term lies below 1e-9.
inline float fastLog2 (float x)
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
inline float fastExp2 (float x)
{
    x = std::clamp (x, -126.0f, 126.0f);
    const float whole = (float) (int) (x + (x < 0.0f ? -0.5f : 0.5f));
    const float y = (x - whole) * 0.693147181f;
    const float e = 1.0f + y * (1.0f + y * (0.5f + y * (1.0f / 6.0f + y * (1.0f / 24.0f + y * (1.0f / 120.0f + y * (1.0f / 720.0f + y * (1.0f / 5040.0f)))))));
    return e * std::bit_cast<float> ((std::uint32_t) ((int) whole + 127) << 23);
}

// base^power for a positive base.
inline float fastPow (float base, float power)
{
    return fastExp2 (power * fastLog2 (base));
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

// Four lanes side by side, for stages that run one voice after another in
// a serial chain: the same arithmetic as the scalar forms above, lane by lane,
// so a lane's result is the scalar one.
using Float4 = float __attribute__ ((vector_size (16)));
using Int4 = std::int32_t __attribute__ ((vector_size (16)));

inline Float4 splat (float v)
{
    return Float4 { v, v, v, v };
}

inline Float4 absOf (Float4 x)
{
    return (Float4) ((Int4) x & 0x7fffffff);
}

inline Float4 fastTanh (Float4 x)
{
    const Float4 limit = splat (7.90531110763549805f);
    x = x < -limit ? -limit : (limit < x ? limit : x);
    const Float4 x2 = x * x;
    Float4 p = x2 * -2.76076847742355e-16f + 2.00018790482477e-13f;
    p = x2 * p + -8.60467152213735e-11f;
    p = x2 * p + 5.12229709037114e-08f;
    p = x2 * p + 1.48572235717979e-05f;
    p = x2 * p + 6.37261928875436e-04f;
    p = x2 * p + 4.89352455891786e-03f;
    p = x * p;
    Float4 q = x2 * 1.19825839466702e-06f + 1.18534705686654e-04f;
    q = x2 * q + 2.26843463243900e-03f;
    q = x2 * q + 4.89352518554385e-03f;
    return absOf (x) < 0.0004f ? x : p / q;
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

inline Float4 fastExp2 (Float4 x)
{
    x = x < -126.0f ? splat (-126.0f) : (126.0f < x ? splat (126.0f) : x);
    const Int4 rounded = __builtin_convertvector (x + (x < 0.0f ? splat (-0.5f) : splat (0.5f)), Int4);
    const Float4 whole = __builtin_convertvector (rounded, Float4);
    const Float4 y = (x - whole) * 0.693147181f;
    const Float4 e = 1.0f + y * (1.0f + y * (0.5f + y * (1.0f / 6.0f + y * (1.0f / 24.0f + y * (1.0f / 120.0f + y * (1.0f / 720.0f + y * (1.0f / 5040.0f)))))));
    return e * (Float4) ((rounded + 127) << 23);
}

inline Float4 tanOfHalfTurns (Float4 x)
{
    return sinOfTurns (0.5f * x) / sinOfTurns (0.5f * x + 0.25f);
}

// Doubles go two to a register: without AVX, GCC compiles comparisons and
// selections of wider vectors of doubles one lane at a time.
using Double2 = double __attribute__ ((vector_size (16)));
using Long2 = std::int64_t __attribute__ ((vector_size (16)));
using Int2 = std::int32_t __attribute__ ((vector_size (8)));
using Float2 = float __attribute__ ((vector_size (8)));
using UInt4 = std::uint32_t __attribute__ ((vector_size (16)));

// Four doubles as two such registers, with the arithmetic, comparisons and
// selections the voices' oscillators use. A comparison gives a mask whose
// true lanes are all ones, as the vector types' own comparisons do.
struct Double4
{
    Double2 lo, hi;

    double get (std::size_t lane) const { return lane < 2 ? lo[lane] : hi[lane - 2]; }
    void set (std::size_t lane, double value)
    {
        if (lane < 2)
            lo[lane] = value;
        else
            hi[lane - 2] = value;
    }
};

struct Mask4
{
    Long2 lo, hi;
};

inline Double4 splatDouble (double v)
{
    return { Double2 { v, v }, Double2 { v, v } };
}

inline Double4 operator+ (Double4 a, Double4 b) { return { a.lo + b.lo, a.hi + b.hi }; }
inline Double4 operator- (Double4 a, Double4 b) { return { a.lo - b.lo, a.hi - b.hi }; }
inline Double4 operator* (Double4 a, Double4 b) { return { a.lo * b.lo, a.hi * b.hi }; }
inline Double4 operator+ (Double4 a, double b) { return { a.lo + b, a.hi + b }; }
inline Double4 operator- (Double4 a, double b) { return { a.lo - b, a.hi - b }; }
inline Double4 operator* (Double4 a, double b) { return { a.lo * b, a.hi * b }; }
inline Double4 operator/ (Double4 a, double b) { return { a.lo / b, a.hi / b }; }
inline Double4 operator+ (double a, Double4 b) { return { a + b.lo, a + b.hi }; }
inline Double4 operator- (double a, Double4 b) { return { a - b.lo, a - b.hi }; }
inline Double4 operator* (double a, Double4 b) { return { a * b.lo, a * b.hi }; }
inline Mask4 operator< (Double4 a, double b) { return { a.lo < b, a.hi < b }; }
inline Mask4 operator< (double a, Double4 b) { return { a < b.lo, a < b.hi }; }
inline Mask4 operator>= (Double4 a, double b) { return { a.lo >= b, a.hi >= b }; }

inline Double4 select (Mask4 m, Double4 a, Double4 b)
{
    return { m.lo ? a.lo : b.lo, m.hi ? a.hi : b.hi };
}

// std::clamp lane by lane.
inline Double4 clampDouble (Double4 x, double low, double high)
{
    return select (x < low, splatDouble (low), select (high < x, splatDouble (high), x));
}

inline Double2 floorTwo (Double2 x)
{
    const Double2 whole = __builtin_convertvector (__builtin_convertvector (x, Int2), Double2);
    const Double2 one { 1.0, 1.0 };
    return whole - (Double2) ((Long2) (whole > x) & (Long2) one);
}

// std::floor for |x| < 2^31.
inline Double4 floorFour (Double4 x)
{
    return { floorTwo (x.lo), floorTwo (x.hi) };
}

// x - floor (x) for |x| < 2^31, as the scalar code takes it with std::floor.
inline Double4 wrapFour (Double4 x)
{
    return x - floorFour (x);
}

inline Float4 toFloat (Double4 x)
{
    const Float2 lo = __builtin_convertvector (x.lo, Float2);
    const Float2 hi = __builtin_convertvector (x.hi, Float2);
    return __builtin_shufflevector (lo, hi, 0, 1, 2, 3);
}

inline Double4 toDouble (Float4 x)
{
    const Float4 upper = __builtin_shufflevector (x, x, 2, 3, 2, 3);
    return { __builtin_convertvector (__builtin_shufflevector (x, x, 0, 1), Double2),
             __builtin_convertvector (__builtin_shufflevector (upper, upper, 0, 1), Double2) };
}

// The four lanes of a mask, one 32-bit lane each.
inline Int4 narrow (Mask4 m)
{
    return __builtin_shufflevector ((Int4) m.lo, (Int4) m.hi, 0, 2, 4, 6);
}
} // namespace kestrin
