#pragma once

#include <complex>

namespace retrospeaker
{
// Transposed direct form II section: double coefficients (a0 normalised to 1),
// float states.
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    float z1 = 0.0f, z2 = 0.0f;

    float process (float x) noexcept
    {
        const double y = b0 * x + z1;
        z1 = (float) (b1 * x - a1 * y + z2);
        z2 = (float) (b2 * x - a2 * y);
        return (float) y;
    }

    void clearState() noexcept { z1 = z2 = 0.0f; }
    void setPassThrough() noexcept { *this = Biquad {}; }

    // RBJ cookbook designs at angular frequency w (radians per sample).
    void setHighPass (double w, double d) noexcept;
    void setLowPass (double w, double d) noexcept;
    // Shelves use slope 1; a gain below 0.001 dB in magnitude leaves the section passing.
    void setLowShelf (double w, double gainDb) noexcept;
    void setHighShelf (double w, double gainDb) noexcept;
    void setPeak (double w, double gainDb, double q) noexcept;

    // Complex response at angular frequency w; NaN parts when the denominator
    // is zero or not finite.
    std::complex<double> response (double w) const noexcept;

private:
    void setNormalised (double nb0, double nb1, double nb2, double a0, double na1, double na2) noexcept;
};

// Smith's complex division, scaling by the larger part of the denominator.
std::complex<double> divideSmith (std::complex<double> numerator, std::complex<double> denominator) noexcept;
} // namespace retrospeaker
