#include "plugins/kestrin/KestrinFilter.h"

#include "plugins/kestrin/KestrinMath.h"

#include <juce_core/juce_core.h>

namespace kestrin
{
namespace
{
// How much an integrator slows at the input it saw: tanh(a v) / (a v).
float saturationGain (float a, float v)
{
    const float u = a * v;
    if (std::abs (u) < 1.0e-4f)
        return 1.0f;
    return fastTanh (u) / u;
}
} // namespace

void KestrinFilter::reset()
{
    state1 = state2 = 0.0f;
    lastHigh = lastBand = 0.0f;
}

float KestrinFilter::process (float x, float cutoff, double inverseRate, float resonance, float drive, int mode)
{
    const float g = tanOfHalfTurns (cutoff * (float) inverseRate);
    const float k = 1.414f - juce::jlimit (0.0f, 1.0f, resonance) * 1.355f;
    const float d = juce::jlimit (0.0f, 1.0f, drive);

    // Driving the input squares the wave up; the gain that follows brings a
    // full-scale input back to where the undriven saturator leaves it.
    const float inputGain = d * 6.5f + 1.0f;
    const float in = fastTanh (inputGain * x) * (0.7615942f / fastTanh (inputGain));

    // Inside the loop the drive saturates the integrators' inputs and, in the
    // damping path, holds the resonance: a loud band signal damps itself, so
    // the peak stays at the cutoff while its height is limited.
    const float loopDrive = d * 0.65f + 0.25f;
    const float u = loopDrive * lastBand;
    const float damping = k + 0.5f * u * u / (1.0f + std::abs (u));
    const float g1 = g * saturationGain (loopDrive * 0.5f, lastHigh);
    const float g2 = g * saturationGain (loopDrive * 0.5f, lastBand);
    const float high = (in - (damping + g2) * state1 - state2) / (1.0f + damping * g1 + g1 * g2);
    const float band = g1 * high + state1;
    state1 = band + g1 * high;
    const float low = g2 * band + state2;
    state2 = low + g2 * band;
    lastHigh = high;
    lastBand = band;

    float out;
    switch (mode)
    {
        case screamBandPass: out = band * 1.35f; break;
        case acidHighPass: out = high; break;
        case combNotch: out = low + high; break;
        default: out = low; break;
    }
    return fastTanh (out * 1.25f / (d * 0.42f + 1.0f));
}
} // namespace kestrin
