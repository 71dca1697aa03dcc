// The fast forms the voices take every sample: the pitch exponential close
// enough to the library's that the period registers round as they did, the
// vibrato sine within -100 dB, each lane on its own.
#include "plugins/chirpel/GbChipMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gameboy::test
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

TEST (ChirpelMath, ThePitchExponentialIsTheLibrarysToTheLastBits)
{
    // Octaves down and up of every MIDI note from the lowest, with vibrato's
    // fractions between; both lanes carry different values.
    double worst = 0.0, worstAt = 0.0;
    constexpr int steps = 400000;
    for (int i = 0; i <= steps; ++i)
    {
        const double x = -12.0 + 24.0 * i / steps;
        const auto fast = chipmath::powerOfTwo (chipmath::Double2 { x, -x });
        for (const auto& [value, at] : { std::pair { fast[0], x }, std::pair { fast[1], -x } })
        {
            const double error = std::abs (value - std::exp2 (at)) / std::exp2 (at);
            if (error > worst)
            {
                worst = error;
                worstAt = at;
            }
        }
    }
    EXPECT_LT (worst, 2.0e-15) << "at " << worstAt;
}

TEST (ChirpelMath, TheVibratoSineStaysWithinAHundredDecibels)
{
    double worst = 0.0, worstAt = 0.0;
    constexpr int steps = 400000;
    for (int i = 0; i < steps; ++i)
    {
        const auto turns = (float) (2.0 * i / steps);
        const chipmath::Float4 lanes { turns, 1.999f - turns, 0.5f * turns, 0.0f };
        const auto fast = chipmath::sinOfTurns (lanes);
        for (int lane = 0; lane < 4; ++lane)
        {
            const double error = std::abs (fast[lane] - std::sin (2.0 * kPi * lanes[lane]));
            if (error > worst)
            {
                worst = error;
                worstAt = lanes[lane];
            }
        }
    }
    EXPECT_LT (worst, 1.0e-5) << "at " << worstAt;
}
} // namespace
} // namespace gameboy::test
