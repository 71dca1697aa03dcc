// The fast functions the voices and the destruction chain take every sample:
// within -100 dB of the exact ones over the ranges used, and the four-lane
// forms giving the scalar ones bit for bit.
#include "plugins/kestrin/KestrinMath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>

namespace kestrin::test
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

// One function under test with its exact counterpart and the range to sweep. The fast form takes a
// float as the voices do, the exact one works in doubles.
struct Approximation
{
    const char* name;
    std::function<double (float)> fast;
    std::function<double (double)> exact;
    double from, to;
    bool relative; // against the exact value rather than full scale
};

TEST (KestrinMath, StaysWithinAHundredDecibelsOfTheExactFunctions)
{
    const Approximation cases[] = {
        { "tanh", [] (float x) { return fastTanh (x); }, [] (double x) { return std::tanh (x); }, -30.0, 30.0, false },
        { "sine of turns", [] (float x) { return sinOfTurns (x); }, [] (double x) { return std::sin (2.0 * kPi * x); }, -6.0, 6.0, false },
        // The filter's coefficient from cutoff over rate, up to its 0.44 limit.
        { "tangent of half turns", [] (float x) { return tanOfHalfTurns (x); }, [] (double x) { return std::tan (kPi * x); },
          1.0e-4, 0.44, true },
        { "exp2", [] (float x) { return fastExp2 (x); }, [] (double x) { return std::exp2 (x); }, -40.0, 40.0, true },
        { "pow", [] (float x) { return fastPow (x, 2.2f); }, [] (double x) { return std::pow (x, 2.2); }, 0.01, 1.0, true },
    };
    for (const auto& c : cases)
    {
        double worst = 0.0, worstAt = 0.0;
        constexpr int steps = 200000;
        for (int i = 0; i <= steps; ++i)
        {
            // The argument is rounded to float before both calls, so the rounding of x itself is
            // not counted as an error of the fast function.
            const auto x = (float) (c.from + (c.to - c.from) * i / steps);
            const double exact = c.exact ((double) x);
            double error = std::abs (c.fast (x) - exact);
            // Dividing is possible because the exact results of the relative cases stay above
            // zero: the tangent starts at 1.0e-4 and the power at 0.01.
            if (c.relative)
                error /= std::abs (exact);
            if (error > worst)
            {
                worst = error;
                worstAt = x;
            }
        }
        // An error of 1.0e-5 is -100 dB, from 20 * log10 (1.0e-5).
        EXPECT_LT (worst, 1.0e-5) << c.name << " at " << worstAt;
    }
}

TEST (KestrinMath, RoundsAsTheLibraryDoes)
{
    // Halves must go away from zero, 2.5 to 3 and -2.5 to -3. The value just below 0.5 catches
    // rounding by adding a half, as that float sum becomes 1.
    for (float x : { 0.0f, 0.49999997f, 0.5f, 1.5f, 2.5f, -0.5f, -2.5f, -0.49999997f, 7.3f, -7.7f })
        EXPECT_EQ (fastRound (x), std::round (x)) << x;
}

TEST (KestrinMath, FourLanesGiveTheScalarFunctionsBitForBit)
{
    // Each entry reads one lane of the four, and the lane differs between entries.
    const std::pair<const char*, std::function<void (float, float&, float&)>> functions[] = {
        { "tanh", [] (float x, float& one, float& lane) { one = fastTanh (x); lane = fastTanh (splat (x))[2]; } },
        { "sine", [] (float x, float& one, float& lane) { one = sinOfTurns (x); lane = sinOfTurns (splat (x))[1]; } },
        { "round", [] (float x, float& one, float& lane) { one = fastRound (x); lane = fastRound (splat (x))[3]; } },
        { "tangent", [] (float x, float& one, float& lane)
          { one = tanOfHalfTurns (std::abs (x) * 0.04f); lane = tanOfHalfTurns (splat (std::abs (x) * 0.04f))[0]; } },
        // Past 126 octaves either way, where both clamp.
        { "exp2", [] (float x, float& one, float& lane) { one = fastExp2 (x * 12.0f); lane = fastExp2 (splat (x * 12.0f))[1]; } },
    };
    for (const auto& [name, f] : functions)
        for (int i = -100000; i <= 100000; ++i)
        {
            // Sweeps x from -11 to 11. The factors above build on that: 11 * 0.04 ends at the
            // tangent's limit of 0.44, and 11 * 12 = 132 octaves passes the clamp at 126.
            const float x = (float) i * 1.1e-4f;
            float one = 0.0f, lane = 0.0f;
            f (x, one, lane);
            // Comparing the bits also tells 0.0 from -0.0, which == would treat as equal.
            ASSERT_EQ (std::bit_cast<std::uint32_t> (one), std::bit_cast<std::uint32_t> (lane)) << name << " at " << x;
        }

    // The oscillators' phases wrap in doubles, negative ones too.
    for (int i = -100000; i <= 100000; ++i)
    {
        // The tiny offset, up to 2.0e-12 either way, would be lost if the wrapping went through
        // floats.
        const double x = i * 3.7e-4 + (i % 3) * 1.0e-12;
        const Double4 lanes = wrapFour (Double4 { { x, -x }, { x * 0.5, 1.0 + x } });
        // Subtracting the floor keeps negative phases in range: -0.25 becomes 0.75.
        const double expected[] = { x - std::floor (x), -x - std::floor (-x), x * 0.5 - std::floor (x * 0.5),
                                    1.0 + x - std::floor (1.0 + x) };
        for (size_t j = 0; j < 4; ++j)
            ASSERT_EQ (lanes.get (j), expected[j]) << "wrap of lane " << j << " at " << x;
    }
}
} // namespace
} // namespace kestrin::test
