// The fast functions the voices take every sample: within -100 dB of the
// exact ones over the ranges used, the lanes giving the scalar form.
#include "plugins/ondrel/OndrelMath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace ondrel::test
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

TEST (OndrelMath, StaysWithinAHundredDecibelsOfTheExactFunctions)
{
    double sine = 0.0, tangent = 0.0, power = 0.0;
    constexpr int steps = 200000;
    for (int i = 0; i <= steps; ++i)
    {
        // Phases in turns, a little beyond a turn as the cosine's quarter shift takes them.
        const auto turns = (float) (-0.5 + 2.0 * i / steps);
        sine = std::max (sine, std::abs (sinOfTurns (turns) - std::sin (2.0 * kPi * turns)));
        // Cutoff over rate, up to the filter's 0.44 limit.
        const auto half = (float) (1.0e-4 + 0.44 * i / steps);
        tangent = std::max (tangent, std::abs (tanOfHalfTurns (half) / std::tan (kPi * half) - 1.0));
        const auto exponent = (float) (-20.0 + 40.0 * i / steps);
        power = std::max (power, std::abs (fastExp2 (exponent) / std::exp2 (exponent) - 1.0));
    }
    EXPECT_LT (sine, 1.0e-5);
    EXPECT_LT (tangent, 1.0e-5);
    EXPECT_LT (power, 1.0e-5);
}

TEST (OndrelMath, FourLanesGiveTheScalarFunctionsBitForBit)
{
    auto same = [] (float a, float b) { return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b); };
    for (int i = -100000; i <= 100000; ++i)
    {
        const float x = (float) i * 1.7e-5f;
        const Float4 lanes = sinOfTurns (Float4 { x, x + 0.25f, -x, 0.0f });
        ASSERT_TRUE (same (lanes[0], sinOfTurns (x))) << x;
        ASSERT_TRUE (same (lanes[1], sinOfTurns (x + 0.25f))) << x;
        // Exponents of the cutoff, halves included, and cutoffs over rate.
        const float exponent = (float) i * 2.5e-4f;
        ASSERT_TRUE (same (fastExp2 (splat (exponent))[2], fastExp2 (exponent))) << exponent;
        const float half = std::abs (x) * 0.26f;
        ASSERT_TRUE (same (tanOfHalfTurns (splat (half))[3], tanOfHalfTurns (half))) << half;
    }
}
} // namespace
} // namespace ondrel::test
