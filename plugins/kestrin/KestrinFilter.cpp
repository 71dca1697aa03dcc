/*
 * Runs a driven state-variable filter one sample at a time, or four or eight filters in lockstep.
 * Both paths take the same steps: shape the input, derive the damping and the two integrator gains
 * from the previous sample's high and band, solve for the new high, then update the states and
 * pick an output by mode. Four floats per filter are the only memory between calls; the lane path
 * loads them into vectors first and writes them back last, so a voice can move between the paths.
 * An equation changed in one path must be changed in the other too.
 */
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
    // At zero the quotient would be 0 / 0. Below 1e-4 the true value, about 1 - u * u / 3, differs
    // from 1 by less than 4e-9, which a float cannot show.
    if (std::abs (u) < 1.0e-4f)
        return 1.0f;
    return fastTanh (u) / u;
}

Float4 saturationGain (float a, Float4 v)
{
    const Float4 u = a * v;
    // Both sides are computed in every lane, so a zero lane does divide 0 by 0; the selection then
    // drops that NaN.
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
    // The product is the cutoff as a fraction of the sample rate and must stay below 0.5: 1000 Hz
    // at 48000 Hz gives 0.0208 and g of about 0.0655.
    const float g = tanOfHalfTurns (cutoff * (float) inverseRate);
    // Runs from 1.414 without resonance to 0.059 at full, never to zero, so some damping is left.
    const float k = 1.414f - juce::jlimit (0.0f, 1.0f, resonance) * 1.355f;
    const float d = juce::jlimit (0.0f, 1.0f, drive);

    // Driving the input squares the wave up; the gain that follows brings a
    // full-scale input back to where the undriven saturator leaves it.
    const float inputGain = d * 6.5f + 1.0f;
    // 0.7615942 is tanh (1), so x = 1 comes out the same at any drive. inputGain is at least 1,
    // which keeps the divisor away from zero.
    const float in = fastTanh (inputGain * x) * (0.7615942f / fastTanh (inputGain));

    // Inside the loop the drive saturates the integrators' inputs and, in the
    // damping path, holds the resonance: a loud band signal damps itself, so
    // the peak stays at the cutoff while its height is limited.
    const float loopDrive = d * 0.65f + 0.25f;
    const float u = loopDrive * lastBand;
    // The added term grows with the square of a small u and about as |u| / 2 for a large one; u =
    // 1 adds 0.25.
    const float damping = k + 0.5f * u * u / (1.0f + std::abs (u));
    const float g1 = g * saturationGain (loopDrive * 0.5f, lastHigh);
    const float g2 = g * saturationGain (loopDrive * 0.5f, lastBand);
    // Solves high = in - damping * band - low, with band = g1 * high + state1 and low = g2 * band
    // + state2 put in, so no feedback delay is needed.
    const float high = (in - (damping + g2) * state1 - state2) / (1.0f + damping * g1 + g1 * g2);
    const float band = g1 * high + state1;
    state1 = band + g1 * high;
    const float low = g2 * band + state2;
    state2 = low + g2 * band;
    // Stored last, because the gains and damping above must see the previous sample's values.
    lastHigh = high;
    lastBand = band;

    float out;
    switch (mode)
    {
        case screamBandPass: out = band * 1.35f; break;
        case acidHighPass: out = high; break;
        // By the equation solved above, this sum equals in - damping * band.
        case combNotch: out = low + high; break;
        default: out = low; break;
    }
    return fastTanh (out * 1.25f / (d * 0.42f + 1.0f));
}

void KestrinFilter::processFour (const Four& four, int numSamples, double inverseRate, float resonance, float drive, int mode)
{
    processFours<1> (&four, numSamples, inverseRate, resonance, drive, mode);
}

void KestrinFilter::processFour (const Four& first, const Four& second, int numSamples, double inverseRate,
                                 float resonance, float drive, int mode)
{
    const std::array<Four, 2> both { first, second };
    processFours<2> (both.data(), numSamples, inverseRate, resonance, drive, mode);
}

template <int fours>
void KestrinFilter::processFours (const Four* groups, int numSamples, double inverseRate, float resonance, float drive,
                                  int mode)
{
    std::array<KestrinFilter, fours> unused {};
    std::array<std::array<KestrinFilter*, 4>, fours> f;
    std::array<Float4, fours> state1, state2, lastHigh, lastBand;
    std::array<Int4, fours> length;
    for (int n = 0; n < fours; ++n)
    {
        for (size_t j = 0; j < 4; ++j)
        {
            auto* filter = groups[n].filters[j];
            f[(size_t) n][j] = filter != nullptr ? filter : &unused[(size_t) n];
            length[(size_t) n][j] = filter != nullptr ? groups[n].lengths[j] : 0;
        }
        const auto& g = f[(size_t) n];
        state1[(size_t) n] = Float4 { g[0]->state1, g[1]->state1, g[2]->state1, g[3]->state1 };
        state2[(size_t) n] = Float4 { g[0]->state2, g[1]->state2, g[2]->state2, g[3]->state2 };
        lastHigh[(size_t) n] = Float4 { g[0]->lastHigh, g[1]->lastHigh, g[2]->lastHigh, g[3]->lastHigh };
        lastBand[(size_t) n] = Float4 { g[0]->lastBand, g[1]->lastBand, g[2]->lastBand, g[3]->lastBand };
    }

    const float k = 1.414f - juce::jlimit (0.0f, 1.0f, resonance) * 1.355f;
    const float d = juce::jlimit (0.0f, 1.0f, drive);
    const float inputGain = d * 6.5f + 1.0f;
    const float inputMakeup = 0.7615942f / fastTanh (inputGain);
    const float loopDrive = d * 0.65f + 0.25f;
    const float outputGain = d * 0.42f + 1.0f;
    const auto rate = (float) inverseRate;

    // A held note's cutoff stands still once its envelope settles; its
    // tangent is then the one of the sample before.
    std::array<Float4, fours> lastCutoff, tangent;
    for (size_t n = 0; n < (size_t) fours; ++n)
    {
        // No cutoff in range is negative, so the first sample always computes its tangent.
        lastCutoff[n] = splat (-1.0f);
        tangent[n] = splat (0.0f);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        for (size_t n = 0; n < (size_t) fours; ++n)
        {
            Float4 x, c;
            // memcpy lets the float buffers have any alignment. Four values are read per sample
            // even for stopped lanes.
            std::memcpy (&x, groups[n].input + 4 * i, sizeof (x));
            std::memcpy (&c, groups[n].cutoff + 4 * i, sizeof (c));
            const Int4 live = Int4 { i, i, i, i } < length[n];
            // A stopped lane's cutoff may be anything; keep its tangent finite.
            c = live ? c : splat (1000.0f);
            // One test covers four lanes: if any cutoff moves, all four tangents are computed
            // again.
            if (std::memcmp (&c, &lastCutoff[n], sizeof (c)) != 0)
            {
                tangent[n] = tanOfHalfTurns (c * rate);
                lastCutoff[n] = c;
            }

            const Float4 g = tangent[n];
            const Float4 in = fastTanh (inputGain * x) * inputMakeup;
            const Float4 u = loopDrive * lastBand[n];
            const Float4 damping = k + 0.5f * u * u / (1.0f + absOf (u));
            const Float4 g1 = g * saturationGain (loopDrive * 0.5f, lastHigh[n]);
            const Float4 g2 = g * saturationGain (loopDrive * 0.5f, lastBand[n]);
            const Float4 high = (in - (damping + g2) * state1[n] - state2[n]) / (1.0f + damping * g1 + g1 * g2);
            const Float4 band = g1 * high + state1[n];
            const Float4 low = g2 * band + state2[n];
            // A stopped lane still goes through the arithmetic, but the mask keeps its old state.
            state1[n] = live ? band + g1 * high : state1[n];
            state2[n] = live ? low + g2 * band : state2[n];
            lastHigh[n] = live ? high : lastHigh[n];
            lastBand[n] = live ? band : lastBand[n];

            Float4 out;
            switch (mode)
            {
                case screamBandPass: out = band * 1.35f; break;
                case acidHighPass: out = high; break;
                case combNotch: out = low + high; break;
                default: out = low; break;
            }
            const Float4 y = fastTanh (out * 1.25f / outputGain);
            // Stopped lanes are written too, so the output needs room for 4 * numSamples floats,
            // and only the first lengths[j] of lane j belong to its filter.
            std::memcpy (groups[n].output + 4 * i, &y, sizeof (y));
        }
    }

    for (size_t n = 0; n < (size_t) fours; ++n)
        for (size_t j = 0; j < 4; ++j)
        {
            // The states return only here, so a filter must not sit in two lanes: the last one
            // written would win.
            f[n][j]->state1 = state1[n][j];
            f[n][j]->state2 = state2[n][j];
            f[n][j]->lastHigh = lastHigh[n][j];
            f[n][j]->lastBand = lastBand[n][j];
        }
}
} // namespace kestrin
