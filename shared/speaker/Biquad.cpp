/*
 * Turns filter designs into coefficients for a second-order section and evaluates the response
 * they give. The set methods work out raw numerator and denominator terms and hand them to
 * setNormalised, which stores them divided by a0. The running state is left as it is, except where
 * a setter falls back to setPassThrough. The response depends on the coefficients alone, not on z1
 * and z2.
 */
#include "shared/speaker/Biquad.h"

#include <cmath>
#include <limits>

namespace retrospeaker
{
namespace
{
constexpr double gainEpsilonDb = 0.001;
}

// a0 must not be zero. process and response both take it as 1, so the other five terms are divided
// by it here.
void Biquad::setNormalised (double nb0, double nb1, double nb2, double a0, double na1, double na2) noexcept
{
    b0 = nb0 / a0;
    b1 = nb1 / a0;
    b2 = nb2 / a0;
    a1 = na1 / a0;
    a2 = na2 / a0;
}

void Biquad::setHighPass (double w, double d) noexcept
{
    // d takes the place of 2 * q in setPeak, so d = 1.414 gives a Q of about 0.707. It must not be
    // zero.
    const double c = std::cos (w), alpha = std::sin (w) / d;
    setNormalised ((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

void Biquad::setLowPass (double w, double d) noexcept
{
    const double c = std::cos (w), alpha = std::sin (w) / d;
    setNormalised ((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

void Biquad::setLowShelf (double w, double gainDb) noexcept
{
    // Passing replaces the whole struct, so z1 and z2 are cleared as well.
    if (std::abs (gainDb) < gainEpsilonDb)
        return setPassThrough();

    // A is the square root of the linear gain: 6 dB gives about 1.41, and the shelf settles at A *
    // A, about 2.
    const double A = std::pow (10.0, gainDb / 40.0), c = std::cos (w);
    const double k = 2.0 * std::sqrt (A) * (std::sin (w) / 2.0 * std::sqrt (2.0));
    setNormalised (A * ((A + 1.0) - (A - 1.0) * c + k), 2.0 * A * ((A - 1.0) - (A + 1.0) * c), A * ((A + 1.0) - (A - 1.0) * c - k),
                   (A + 1.0) + (A - 1.0) * c + k, -2.0 * ((A - 1.0) + (A + 1.0) * c), (A + 1.0) + (A - 1.0) * c - k);
}

void Biquad::setHighShelf (double w, double gainDb) noexcept
{
    if (std::abs (gainDb) < gainEpsilonDb)
        return setPassThrough();

    const double A = std::pow (10.0, gainDb / 40.0), c = std::cos (w);
    const double k = 2.0 * std::sqrt (A) * (std::sin (w) / 2.0 * std::sqrt (2.0));
    setNormalised (A * ((A + 1.0) + (A - 1.0) * c + k), -2.0 * A * ((A - 1.0) + (A + 1.0) * c), A * ((A + 1.0) + (A - 1.0) * c - k),
                   (A + 1.0) - (A - 1.0) * c + k, 2.0 * ((A - 1.0) - (A + 1.0) * c), (A + 1.0) - (A - 1.0) * c - k);
}

void Biquad::setPeak (double w, double gainDb, double q) noexcept
{
    if (std::abs (gainDb) < gainEpsilonDb)
        return setPassThrough();

    const double A = std::pow (10.0, gainDb / 40.0), c = std::cos (w), alpha = std::sin (w) / (2.0 * q);
    setNormalised (1.0 + alpha * A, -2.0 * c, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * c, 1.0 - alpha / A);
}

std::complex<double> divideSmith (std::complex<double> n, std::complex<double> d) noexcept
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double c = d.real(), e = d.imag();
    if (! std::isfinite (c) || ! std::isfinite (e) || (c == 0.0 && e == 0.0))
        return { nan, nan };

    const double a = n.real(), b = n.imag();
    // Taking the ratio of the smaller part to the larger avoids squaring c and e, which could
    // overflow. For 1 / (3 + 4i), r = 0.75 and den = 6.25, giving 0.12 - 0.16i.
    if (std::abs (c) >= std::abs (e))
    {
        const double r = e / c, den = c + e * r;
        return { (a + b * r) / den, (b - a * r) / den };
    }
    const double r = c / e, den = c * r + e;
    return { (a * r + b) / den, (b * r - a) / den };
}

std::complex<double> Biquad::response (double w) const noexcept
{
    const std::complex<double> z1c = std::polar (1.0, -w), z2c = std::polar (1.0, -2.0 * w);
    return divideSmith (b0 + b1 * z1c + b2 * z2c, 1.0 + a1 * z1c + a2 * z2c);
}
} // namespace retrospeaker
