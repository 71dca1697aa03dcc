#pragma once

#include "instruments/VoiceMath.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE__)
    #include <xmmintrin.h>
#endif

// The functions of VoiceMath.h for four floats at once, in the processor's
// vector registers. Each lane meets the same arithmetic in the same order as
// the one-float function, so a lane's result equals it bit for bit and a voice
// sounds the same whichever form reckons it.
namespace velmora::voicemath
{
using Lanes = float __attribute__ ((vector_size (16)));
using LaneInts = std::int32_t __attribute__ ((vector_size (16)));

constexpr int kLaneCount = 4;

inline Lanes lanes (float x) noexcept { return Lanes { x, x, x, x }; }

inline Lanes loadLanes (const float* p) noexcept
{
    Lanes v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void storeLanes (float* p, Lanes v) noexcept { std::memcpy (p, &v, sizeof (v)); }

inline Lanes select (LaneInts mask, Lanes ifSet, Lanes otherwise) noexcept { return mask ? ifSet : otherwise; }

// Whether any lane of a mask is set.
inline bool anySet (LaneInts mask) noexcept
{
#if defined(__SSE__)
    return _mm_movemask_ps (std::bit_cast<__m128> (mask)) != 0;
#else
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
#endif
}

// Where a lane is set, `ifSet`, elsewhere 0.
inline Lanes selectOrZero (LaneInts mask, Lanes ifSet) noexcept
{
    return std::bit_cast<Lanes> (mask & std::bit_cast<LaneInts> (ifSet));
}

// b < a ? b : a and a < b ? b : a, lane by lane: the processor's own
// instructions where it has them, which the compiler does not find alone.
inline Lanes min (Lanes a, Lanes b) noexcept
{
#if defined(__SSE__)
    return _mm_min_ps (b, a);
#else
    return select (b < a, b, a);
#endif
}

inline Lanes max (Lanes a, Lanes b) noexcept
{
#if defined(__SSE__)
    return _mm_max_ps (b, a);
#else
    return select (a < b, b, a);
#endif
}
inline Lanes abs (Lanes x) noexcept
{
    return std::bit_cast<Lanes> (std::bit_cast<LaneInts> (x) & std::bit_cast<LaneInts> (lanes (std::bit_cast<float> (0x7fffffff))));
}

// Whole part towards zero, as (float) (int) x.
inline Lanes truncate (Lanes x) noexcept { return __builtin_convertvector (__builtin_convertvector (x, LaneInts), Lanes); }

// Four rows of lanes turned into four columns: afterwards `a` holds lane 0
// of the rows, `b` lane 1, and so on.
inline void transpose (Lanes& a, Lanes& b, Lanes& c, Lanes& d) noexcept
{
    const Lanes ab01 = __builtin_shufflevector (a, b, 0, 4, 1, 5), ab23 = __builtin_shufflevector (a, b, 2, 6, 3, 7);
    const Lanes cd01 = __builtin_shufflevector (c, d, 0, 4, 1, 5), cd23 = __builtin_shufflevector (c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector (ab01, cd01, 0, 1, 4, 5);
    b = __builtin_shufflevector (ab01, cd01, 2, 3, 6, 7);
    c = __builtin_shufflevector (ab23, cd23, 0, 1, 4, 5);
    d = __builtin_shufflevector (ab23, cd23, 2, 3, 6, 7);
}

inline Lanes tanh (Lanes x) noexcept
{
    constexpr float limit = 7.90531110763549805f;
    x = min (max (x, lanes (-limit)), lanes (limit));
    const auto x2 = x * x;
    auto p = lanes (-2.76076847742355e-16f);
    p = p * x2 + 2.00018790482477e-13f;
    p = p * x2 - 8.60467152213735e-11f;
    p = p * x2 + 5.12229709037114e-08f;
    p = p * x2 + 1.48572235717979e-05f;
    p = p * x2 + 6.37261928875436e-04f;
    p = p * x2 + 4.89352455891786e-03f;
    auto q = lanes (1.19825839466702e-06f);
    q = q * x2 + 1.18534705686654e-04f;
    q = q * x2 + 2.26843463243900e-03f;
    q = q * x2 + 4.89352518554385e-03f;
    return x * p / q;
}

inline Lanes log2 (Lanes x) noexcept
{
    auto bits = std::bit_cast<LaneInts> (x);
    auto exponent = ((bits >> 23) & 0xff) - 127;
    bits = (bits & 0x007fffff) | 0x3f800000;
    auto m = std::bit_cast<Lanes> (bits);
    const auto high = m > 1.41421356f;
    m -= selectOrZero (high, m * 0.5f);
    exponent -= high; // a set mask is -1
    const auto s = (m - 1.0f) / (m + 1.0f);
    const auto s2 = s * s;
    const auto series = s * (2.0f + s2 * (2.0f / 3.0f + s2 * (2.0f / 5.0f + s2 * (2.0f / 7.0f + s2 * (2.0f / 9.0f)))));
    return __builtin_convertvector (exponent, Lanes) + series * 1.44269504f;
}

inline Lanes exp2 (Lanes x) noexcept
{
    x = min (max (x, lanes (-126.0f)), lanes (126.0f));
    // A half with x's sign: -0.5 for a -0 too, which rounds to the same 0.
    const auto half = std::bit_cast<Lanes> ((std::bit_cast<LaneInts> (x) & std::bit_cast<LaneInts> (lanes (-0.0f))) | std::bit_cast<LaneInts> (lanes (0.5f)));
    const auto whole = truncate (x + half);
    const auto y = (x - whole) * 0.693147181f;
    const auto e = 1.0f + y * (1.0f + y * (0.5f + y * (1.0f / 6.0f + y * (1.0f / 24.0f + y * (1.0f / 120.0f + y * (1.0f / 720.0f + y * (1.0f / 5040.0f)))))));
    const auto scale = std::bit_cast<Lanes> ((__builtin_convertvector (whole, LaneInts) + 127) << 23);
    return e * scale;
}

inline Lanes round (Lanes x) noexcept
{
    const auto whole = truncate (x);
    const auto rest = x - whole;
    return whole + selectOrZero (rest >= 0.5f, lanes (1.0f)) - selectOrZero (rest <= -0.5f, lanes (1.0f));
}

inline Lanes sinWithinQuarterTurn (Lanes x) noexcept
{
    const auto x2 = x * x;
    return x * (1.0f + x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f + x2 * (1.0f / 362880.0f + x2 * (-1.0f / 39916800.0f))))));
}

inline Lanes pow (Lanes base, float power) noexcept { return exp2 (power * log2 (base)); }
inline Lanes pow (Lanes base, Lanes power) noexcept { return exp2 (power * log2 (base)); }
} // namespace velmora::voicemath
