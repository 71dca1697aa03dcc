/*
 * Computes the coefficients of a high-pass section that the caller then runs sample by sample.
 */
#include "effects/dsp/DynamicsBiquad.h"

#include <algorithm>
#include <cmath>

namespace velmora::fx
{
StereoBiquad makeHighPassBiquad (double sampleRate, double frequencyHz, double q)
{
    const auto f = std::max (10.0, std::min (frequencyHz, 0.49 * sampleRate));
    const auto w = 2.0 * M_PI * f / sampleRate;
    const auto cosW = std::cos (w);
    const auto alpha = std::sin (w) / (2.0 * std::max (q, 0.05));
    const auto a0 = 1.0 + alpha;

    StereoBiquad section;
    // Dividing by a0 lets step omit it. b0 + b1 + b2 is zero, so a constant input settles to
    // silence.
    section.b0 = (1.0 + cosW) * 0.5 / a0;
    section.b1 = -(1.0 + cosW) / a0;
    section.b2 = section.b0;
    section.a1 = -2.0 * cosW / a0;
    section.a2 = (1.0 - alpha) / a0;
    return section;
}
} // namespace velmora::fx
