#pragma once

namespace velmora::fx
{
// One second-order section in transposed direct form II, double precision,
// with its own state per channel. The default is a pass-through.
struct StereoBiquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1L = 0.0, z1R = 0.0, z2L = 0.0, z2R = 0.0;

    // Takes the coefficients of another section; the states run on.
    void copyCoefficients (const StereoBiquad& other) noexcept
    {
        b0 = other.b0;
        b1 = other.b1;
        b2 = other.b2;
        a1 = other.a1;
        a2 = other.a2;
    }

    double processLeft (double x) noexcept { return step (x, z1L, z2L); }
    double processRight (double x) noexcept { return step (x, z1R, z2R); }

private:
    double step (double x, double& z1, double& z2) const noexcept
    {
        const auto y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The audio EQ cookbook high-pass, with the frequency kept inside
// 10 Hz .. 0.49 x sampleRate and Q floored at 0.05; states start at zero.
StereoBiquad makeHighPassBiquad (double sampleRate, double frequencyHz, double q);
} // namespace velmora::fx
