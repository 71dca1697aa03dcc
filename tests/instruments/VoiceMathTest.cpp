/*
 * Measures the fast functions of voicemath against the standard library, and their lane versions
 * against their one-float versions. The first comparison sweeps a range and allows a small error;
 * rounding must match the library by value, and the lanes must match bit for bit. The sweeps are
 * driven by tables, so a new function is covered by adding a row with its range.
 */
#include "instruments/VoiceMath.h"
#include "instruments/VoiceMathLanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>

namespace velmora
{
namespace
{
// One row of the sweep. fast takes a float, as the voices' functions do, and widens the result to
// double, which is exact, so the error is measured in double precision.
struct Approximation
{
    const char* name;
    std::function<double (float)> fast;
    std::function<double (double)> exact;
    double from, to;
    bool relative; // error measured against the exact value rather than full scale
};

// -100 dB: an error of one part in 100,000.
constexpr double kLimit = 1.0e-5;

TEST (VoiceMath, StaysWithinAHundredDecibelsOfTheExactFunctions)
{
    // The relative rows span many magnitudes: 2^-40 is so small that any absolute limit would
    // pass, and near 2^40 neighbouring floats are over 65,000 apart. The others pass through zero,
    // where a relative error would divide by zero.
    const Approximation cases[] = {
        { "tanh", [] (float x) { return voicemath::tanh (x); }, [] (double x) { return std::tanh (x); }, -30.0, 30.0, false },
        { "log2", [] (float x) { return voicemath::log2 (x); }, [] (double x) { return std::log2 (x); }, 1.0e-6, 1.0e6, false },
        { "sine of turns", [] (float x) { return voicemath::sinOfTurns (x); },
          [] (double x) { return std::sin (2.0 * 3.14159265358979323846 * x); }, -3.0, 3.0, false },
        { "exp2", [] (float x) { return voicemath::exp2 (x); }, [] (double x) { return std::exp2 (x); }, -40.0, 40.0, true },
        { "pow to a compressor's power", [] (float x) { return voicemath::pow (x, -0.8333f); },
          [] (double x) { return std::pow (x, -0.8333); }, 1.0, 1000.0, true },
    };
    for (const auto& c : cases)
    {
        double worst = 0.0, worstAt = 0.0;
        constexpr int steps = 400000;
        for (int i = 0; i <= steps; ++i)
        {
            // Rounded to float first, and exact() then gets that same float, so the rounding of
            // the input does not count as error.
            const auto x = (float) (c.from + (c.to - c.from) * i / steps);
            const auto exact = c.exact ((double) x);
            auto error = std::abs (c.fast (x) - exact);
            if (c.relative)
                error /= std::abs (exact);
            if (error > worst)
            {
                worst = error;
                worstAt = x;
            }
        }
        // One check after the whole sweep reports the worst point of each function.
        EXPECT_LT (worst, kLimit) << c.name << " at " << worstAt;
    }
}

TEST (VoiceMath, RoundsAsTheLibraryDoes)
{
    // Halves go away from zero, 2.5 to 3 and -2.5 to -3, where rounding to even would give 2.
    // 0.49999997f is the largest float below a half; adding 0.5 to it in float gives 1, so a plain
    // add and floor fails here. Zeros of either sign compare equal.
    for (float x : { 0.0f, 0.49999997f, 0.5f, 1.5f, 2.5f, -0.5f, -2.5f, -0.49999997f, 7.3f, -7.7f, 4194303.5f })
        EXPECT_EQ (voicemath::round (x), std::round (x)) << x;
    // Covers about -24.6 to 24.6 in steps finer than a thousandth. ASSERT stops at the first
    // mismatch instead of printing thousands.
    for (int i = -200000; i <= 200000; ++i)
    {
        const auto x = (float) i * 0.000123f;
        ASSERT_EQ (voicemath::round (x), std::round (x)) << x;
    }
}

TEST (VoiceMath, TanhIsOddAndReachesOne)
{
    for (float x : { 0.0f, 0.25f, 3.0f, 7.9f, 8.0f, 100.0f })
        EXPECT_EQ (voicemath::tanh (-x), -voicemath::tanh (x)) << x;
    EXPECT_NEAR (voicemath::tanh (1.0e6f), 1.0f, 1.0e-6f);
    EXPECT_EQ (voicemath::tanh (0.0f), 0.0f);
}
// A voice may reckon a value in a lane or alone: both must give the same bits.
TEST (VoiceMath, LanesGiveTheOneFloatFunctionsBitForBit)
{
    // Plain function pointers suffice because the lambdas capture nothing; pow fixes its exponent
    // inside the lambda to fit the one-argument shape.
    struct Function
    {
        const char* name;
        float (*one) (float);
        voicemath::Lanes (*four) (voicemath::Lanes);
        float from, to;
    };
    // Some ranges run past the ordinary ones on purpose of coverage: -130 for exp2 lies below
    // 2^-126, the smallest normal float, and 1.6 is just over a quarter turn of about 1.571.
    const Function functions[] = {
        { "tanh", [] (float x) { return voicemath::tanh (x); }, [] (voicemath::Lanes x) { return voicemath::tanh (x); }, -10.0f, 10.0f },
        { "log2", [] (float x) { return voicemath::log2 (x); }, [] (voicemath::Lanes x) { return voicemath::log2 (x); }, 1.0e-6f, 1.0e3f },
        { "exp2", [] (float x) { return voicemath::exp2 (x); }, [] (voicemath::Lanes x) { return voicemath::exp2 (x); }, -130.0f, 130.0f },
        { "round", [] (float x) { return voicemath::round (x); }, [] (voicemath::Lanes x) { return voicemath::round (x); }, -300.0f, 300.0f },
        { "sine within a quarter turn", [] (float x) { return voicemath::sinWithinQuarterTurn (x); },
          [] (voicemath::Lanes x) { return voicemath::sinWithinQuarterTurn (x); }, -1.6f, 1.6f },
        { "pow", [] (float x) { return voicemath::pow (x, -0.8333f); },
          [] (voicemath::Lanes x) { return voicemath::pow (x, -0.8333f); }, 1.0e-3f, 1.0e3f },
    };
    for (const auto& f : functions)
    {
        constexpr int steps = 100000;
        for (int i = 0; i < steps; i += voicemath::kLaneCount)
        {
            float in[voicemath::kLaneCount], out[voicemath::kLaneCount];
            // Every lane gets its own neighbouring input, so results that land in the wrong lane
            // show up.
            for (int k = 0; k < voicemath::kLaneCount; ++k)
                in[k] = f.from + (f.to - f.from) * (float) (i + k) / (float) steps;
            voicemath::storeLanes (out, f.four (voicemath::loadLanes (in)));
            // Comparing bits tells 0.0 from -0.0, which == would call equal, and lets identical
            // NaNs match.
            for (int k = 0; k < voicemath::kLaneCount; ++k)
                ASSERT_EQ (std::bit_cast<uint32_t> (out[k]), std::bit_cast<uint32_t> (f.one (in[k]))) << f.name << " at " << in[k];
        }
    }
}
} // namespace
} // namespace velmora
