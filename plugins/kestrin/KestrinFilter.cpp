#include "plugins/kestrin/KestrinFilter.h"

#include "plugins/kestrin/KestrinMath.h"

#include <juce_core/juce_core.h>

#include <cstring>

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

Float4 saturationGain (float a, Float4 v)
{
    const Float4 u = a * v;
    return absOf (u) < 1.0e-4f ? splat (1.0f) : fastTanh (u) / u;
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

void KestrinFilter::processFour (const std::array<KestrinFilter*, 4>& filters, const std::array<int, 4>& lengths,
                                 const float* input, const float* cutoff, float* output, int numSamples,
                                 double inverseRate, float resonance, float drive, int mode)
{
    KestrinFilter unused;
    std::array<KestrinFilter*, 4> f;
    for (size_t j = 0; j < 4; ++j)
        f[j] = filters[j] != nullptr ? filters[j] : &unused;
    Float4 state1 { f[0]->state1, f[1]->state1, f[2]->state1, f[3]->state1 };
    Float4 state2 { f[0]->state2, f[1]->state2, f[2]->state2, f[3]->state2 };
    Float4 lastHigh { f[0]->lastHigh, f[1]->lastHigh, f[2]->lastHigh, f[3]->lastHigh };
    Float4 lastBand { f[0]->lastBand, f[1]->lastBand, f[2]->lastBand, f[3]->lastBand };
    const Int4 length { filters[0] != nullptr ? lengths[0] : 0, filters[1] != nullptr ? lengths[1] : 0,
                        filters[2] != nullptr ? lengths[2] : 0, filters[3] != nullptr ? lengths[3] : 0 };

    const float k = 1.414f - juce::jlimit (0.0f, 1.0f, resonance) * 1.355f;
    const float d = juce::jlimit (0.0f, 1.0f, drive);
    const float inputGain = d * 6.5f + 1.0f;
    const float inputMakeup = 0.7615942f / fastTanh (inputGain);
    const float loopDrive = d * 0.65f + 0.25f;
    const float outputGain = d * 0.42f + 1.0f;
    const auto rate = (float) inverseRate;

    for (int i = 0; i < numSamples; ++i)
    {
        Float4 x, c;
        std::memcpy (&x, input + 4 * i, sizeof (x));
        std::memcpy (&c, cutoff + 4 * i, sizeof (c));
        const Int4 live = Int4 { i, i, i, i } < length;
        // A stopped lane's cutoff may be anything; keep its tangent finite.
        c = live ? c : splat (1000.0f);

        const Float4 g = tanOfHalfTurns (c * rate);
        const Float4 in = fastTanh (inputGain * x) * inputMakeup;
        const Float4 u = loopDrive * lastBand;
        const Float4 damping = k + 0.5f * u * u / (1.0f + absOf (u));
        const Float4 g1 = g * saturationGain (loopDrive * 0.5f, lastHigh);
        const Float4 g2 = g * saturationGain (loopDrive * 0.5f, lastBand);
        const Float4 high = (in - (damping + g2) * state1 - state2) / (1.0f + damping * g1 + g1 * g2);
        const Float4 band = g1 * high + state1;
        const Float4 low = g2 * band + state2;
        state1 = live ? band + g1 * high : state1;
        state2 = live ? low + g2 * band : state2;
        lastHigh = live ? high : lastHigh;
        lastBand = live ? band : lastBand;

        Float4 out;
        switch (mode)
        {
            case screamBandPass: out = band * 1.35f; break;
            case acidHighPass: out = high; break;
            case combNotch: out = low + high; break;
            default: out = low; break;
        }
        const Float4 y = fastTanh (out * 1.25f / outputGain);
        std::memcpy (output + 4 * i, &y, sizeof (y));
    }

    for (size_t j = 0; j < 4; ++j)
    {
        f[j]->state1 = state1[j];
        f[j]->state2 = state2[j];
        f[j]->lastHigh = lastHigh[j];
        f[j]->lastBand = lastBand[j];
    }
}
} // namespace kestrin
