/*
 * Checks the coefficient designs of the biquad section, its per-channel state and the helpers that
 * run or measure several sections in series. The designs are compared by coefficients, and the
 * cascade by its magnitude in dB at chosen frequencies. Coefficients and state are separate, so a
 * running section can take new coefficients without losing its state.
 */
#include "effects/dsp/FilterBiquad.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velmora::fx;

namespace
{
// Leaves out the state z1 and z2, which callers check on their own.
void expectSameCoefficients (const StereoBiquad& a, const StereoBiquad& b)
{
    EXPECT_DOUBLE_EQ (a.b0, b.b0);
    EXPECT_DOUBLE_EQ (a.b1, b.b1);
    EXPECT_DOUBLE_EQ (a.b2, b.b2);
    EXPECT_DOUBLE_EQ (a.a1, b.a1);
    EXPECT_DOUBLE_EQ (a.a2, b.a2);
}
} // namespace

// Out-of-range designs fall back to the nearest valid frequency and quality
// instead of producing an unstable or NaN section.
TEST (FilterBiquad, DesignsClampFrequencyAndQuality)
{
    using Design = std::function<StereoBiquad (double, double, double)>;
    const Design designs[] = {
        [] (double fs, double f, double q) { return makeHighPassBiquad (fs, f, q); },
        [] (double fs, double f, double q) { return makeLowPassBiquad (fs, f, q); },
        [] (double fs, double f, double q) { return makePeakingBiquad (fs, f, q, -12.0); },
    };

    for (const auto& design : designs)
    {
        // The limits are 0.49 x 48000 = 23520 Hz at the top, 10 Hz at the bottom and 0.05 for the
        // quality.
        expectSameCoefficients (design (48000.0, 30000.0, 0.7), design (48000.0, 0.49 * 48000.0, 0.7));
        expectSameCoefficients (design (48000.0, 2.0, 0.7), design (48000.0, 10.0, 0.7));
        expectSameCoefficients (design (48000.0, 1000.0, 0.0), design (48000.0, 1000.0, 0.05));

        const auto section = design (48000.0, 1000.0, 0.7);
        EXPECT_EQ (section.z1[0], 0.0);
        EXPECT_EQ (section.z2[1], 0.0);
    }
}

TEST (FilterBiquad, ChannelsKeepSeparateStatesAndCoefficientCopiesKeepThem)
{
    auto section = makeLowPassBiquad (48000.0, 500.0, 0.7071);
    section.process (1.0, 0);
    EXPECT_NE (section.z1[0], 0.0);
    EXPECT_EQ (section.z1[1], 0.0);

    const auto z1 = section.z1[0];
    // Even a change of filter type keeps the state; clearState() is the separate call that drops
    // it.
    section.copyCoefficientsFrom (makeHighPassBiquad (48000.0, 2000.0, 0.7071));
    EXPECT_EQ (section.z1[0], z1);
    expectSameCoefficients (section, makeHighPassBiquad (48000.0, 2000.0, 0.7071));

    section.clearState();
    EXPECT_EQ (section.z1[0], 0.0);
}

TEST (FilterBiquad, IdentityAndCascadeResponse)
{
    StereoBiquad sections[3];
    // Default-constructed sections pass the sample through bit for bit.
    EXPECT_EQ (processCascade (sections, 3, 0.625f, 1), 0.625f);
    EXPECT_EQ (cascadeMagnitudeDb (sections, 3, 48000.0, 1000.0), 0.0);

    // Two unity-gain low-passes at 1 kHz are each -3 dB at their corner.
    sections[0] = makeLowPassBiquad (48000.0, 1000.0, 0.70710678);
    sections[1] = sections[0];
    // Gains in dB add up along the cascade: 2 x -3.0103 = -6.0206.
    EXPECT_NEAR (cascadeMagnitudeDb (sections, 2, 48000.0, 1000.0), -6.0206, 1.0e-3);
    EXPECT_NEAR (cascadeMagnitudeDb (sections, 2, 48000.0, 10.0), 0.0, 1.0e-3);
    // 40 kHz lies above half the sample rate, so the response is read at 0.499 x 48000 = 23952 Hz
    // instead.
    EXPECT_EQ (cascadeMagnitudeDb (sections, 2, 48000.0, 40000.0), cascadeMagnitudeDb (sections, 2, 48000.0, 0.499 * 48000.0));

    resetToIdentity (sections, 2);
    EXPECT_EQ (sections[0].b0, 1.0);
    EXPECT_EQ (sections[1].a1, 0.0);
}
