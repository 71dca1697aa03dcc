#pragma once

#include <array>

namespace kestrin
{
// The voice's driven filter: a zero-delay (trapezoidal) state-variable filter
// whose two integrators saturate their inputs, as the stages of a driven
// analogue filter do, and whose damping grows with the band signal. Each
// integrator's gain is scaled by tanh(a v) / (a v) at the input it had a
// sample before, so the filter stays a linear solve each sample: saturation
// can only slow an integrator or add damping, never push the filter, and it
// settles back to silence from any state. The input is driven through a
// saturator too, its gain compensated so that full-scale oscillators keep
// their level whatever the drive.
class KestrinFilter
{
public:
    enum Mode
    {
        dirtyLowPass,
        screamBandPass,
        acidHighPass,
        combNotch
    };

    void reset();

    // Four filters side by side over `numSamples`, the inputs, cutoffs and
    // outputs interleaved four to a sample (lane j of sample i at 4 i + j).
    // A lane stops, its state as it was, after `lengths[j]` samples; lanes
    // without a filter are left out.
    struct Four
    {
        std::array<KestrinFilter*, 4> filters {};
        std::array<int, 4> lengths {};
        const float* input = nullptr;
        const float* cutoff = nullptr;
        float* output = nullptr;
    };
    // One four, or two fours at once: each filter is a chain from one sample
    // to the next, and the second four's chain runs while the first waits.
    static void processFour (const Four& four, int numSamples, double inverseRate, float resonance, float drive, int mode);
    static void processFour (const Four& first, const Four& second, int numSamples, double inverseRate, float resonance,
                             float drive, int mode);

    // One sample; `cutoff` in Hz, already within the filter's range.
    float process (float x, float cutoff, double inverseRate, float resonance, float drive, int mode);

private:
    template <int fours>
    static void processFours (const Four* groups, int numSamples, double inverseRate, float resonance, float drive,
                              int mode);

    float state1 = 0.0f, state2 = 0.0f;
    float lastHigh = 0.0f, lastBand = 0.0f;
};
} // namespace kestrin
