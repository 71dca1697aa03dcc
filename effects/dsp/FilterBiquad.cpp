/*
 * Designs second-order filter coefficients from a cutoff, quality and gain, runs samples through
 * chains of such sections, and reports the chain's response in dB. A design returns a fresh
 * section with zeroed state; copyCascadeCoefficients moves its numbers into the live chain that
 * processCascade runs, so design and running state stay apart. The response functions read
 * coefficients only and leave the running state alone.
 */
#include "effects/dsp/FilterBiquad.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace velmora::fx
{
namespace
{
    struct DesignAngles
    {
        double cosW;
        double alpha;
    };

    // The upper frequency limit keeps w below pi, so the sine and alpha stay positive and the a0
    // that the designs divide by is above zero. For 1000 Hz at 48000 Hz, w is about 0.131.
    DesignAngles designAngles (double sampleRate, double frequencyHz, double q) noexcept
    {
        const auto f = std::clamp (frequencyHz, 10.0, 0.49 * sampleRate);
        const auto w = 2.0 * std::numbers::pi * f / sampleRate;
        return { std::cos (w), std::sin (w) / (2.0 * std::max (q, 0.05)) };
    }
} // namespace

double StereoBiquad::magnitudeAt (double w) const noexcept
{
    const auto e1 = std::polar (1.0, -w);
    const auto e2 = std::polar (1.0, -2.0 * w);
    const auto numerator = std::abs (b0 + b1 * e1 + b2 * e2);
    const auto denominator = std::abs (1.0 + a1 * e1 + a2 * e2);
    return numerator / std::max (denominator, 1.0e-12);
}

StereoBiquad makeHighPassBiquad (double sampleRate, double frequencyHz, double q)
{
    const auto [cosW, alpha] = designAngles (sampleRate, frequencyHz, q);
    const auto a0 = 1.0 + alpha;

    StereoBiquad section;
    // b0 + b1 + b2 comes to zero, which is what blocks a constant input.
    section.b0 = (1.0 + cosW) * 0.5 / a0;
    section.b1 = -(1.0 + cosW) / a0;
    section.b2 = section.b0;
    section.a1 = -2.0 * cosW / a0;
    section.a2 = (1.0 - alpha) / a0;
    return section;
}

StereoBiquad makeLowPassBiquad (double sampleRate, double frequencyHz, double q)
{
    const auto [cosW, alpha] = designAngles (sampleRate, frequencyHz, q);
    const auto a0 = 1.0 + alpha;

    StereoBiquad section;
    // At zero frequency numerator and denominator both sum to 2 (1 - cosW) / a0, so the passband
    // gain is 1.
    section.b0 = (1.0 - cosW) * 0.5 / a0;
    section.b1 = (1.0 - cosW) / a0;
    section.b2 = section.b0;
    section.a1 = -2.0 * cosW / a0;
    section.a2 = (1.0 - alpha) / a0;
    return section;
}

StereoBiquad makePeakingBiquad (double sampleRate, double frequencyHz, double q, double gainDb)
{
    const auto [cosW, alpha] = designAngles (sampleRate, frequencyHz, q);
    // The divisor is 40 because amplitude acts twice, in the numerator and inversely in the
    // denominator: +12 dB gives about 1.995 here and 3.98 at the centre. At 0 dB both polynomials
    // match and the section passes its input.
    const auto amplitude = std::pow (10.0, gainDb / 40.0);
    const auto a0 = 1.0 + alpha / amplitude;

    StereoBiquad section;
    section.b0 = (1.0 + alpha * amplitude) / a0;
    section.b1 = -2.0 * cosW / a0;
    section.b2 = (1.0 - alpha * amplitude) / a0;
    section.a1 = section.b1;
    section.a2 = (1.0 - alpha / amplitude) / a0;
    return section;
}

StereoBiquad makeAllPassBiquad (double sampleRate, double frequencyHz, double q)
{
    const auto f = std::min (frequencyHz, 0.49 * sampleRate);
    const auto w = 2.0 * std::numbers::pi * f / sampleRate;
    const auto alpha = std::sin (w) / (2.0 * q);
    const auto a0 = 1.0 + alpha;

    StereoBiquad section;
    // The numerator is the denominator in reverse order, which keeps the magnitude at 1 and
    // changes only phase. b2 is exactly 1 because it is a0 / a0.
    section.b0 = (1.0 - alpha) / a0;
    section.b1 = -2.0 * std::cos (w) / a0;
    section.b2 = 1.0;
    section.a1 = section.b1;
    section.a2 = section.b0;
    return section;
}

void resetToIdentity (StereoBiquad* sections, int count) noexcept
{
    std::fill (sections, sections + count, StereoBiquad {});
}

float processCascade (StereoBiquad* sections, int count, float x, int channel) noexcept
{
    for (int i = 0; i < count; ++i)
        x = sections[i].process (x, channel);

    return x;
}

void copyCascadeCoefficients (StereoBiquad* live, const StereoBiquad* designed, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        live[i].copyCoefficientsFrom (designed[i]);
}

double cascadeMagnitudeDb (const StereoBiquad* sections, int count, double sampleRate, double frequencyHz) noexcept
{
    const auto w = 2.0 * std::numbers::pi * std::min (frequencyHz, 0.499 * sampleRate) / sampleRate;
    auto magnitude = 1.0;

    // Sections run in series, so their magnitudes multiply. An empty chain leaves 1, which reads
    // as 0 dB.
    for (int i = 0; i < count; ++i)
        magnitude *= sections[i].magnitudeAt (w);

    return 20.0 * std::log10 (std::max (magnitude, 1.0e-6));
}
} // namespace velmora::fx
