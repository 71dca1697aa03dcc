/*
 * Measures the bitcrusher from its output: the quantiser grid, the sample-and-hold clock, the
 * low-pass in front of them, and the dry mix. Ramps make each new held value visible as a change,
 * constants isolate the quantiser once the filter has settled, and sines and impulses probe the
 * filter and the mix. Parameters are set before prepare throughout. Tests that loop over settings
 * build a new effect on each pass, so no filter, clock or random state carries over.
 */
#include "effects/BitcrusherFx.h"
#include "tests/effects/ToneFxTestSupport.h"

using namespace velmora::fx;
using namespace velmora::fx::test;

namespace
{
struct Bitcrusher : ::testing::Test
{
    // Applies the settings before preparing, so that prepare already sees the final values.
    // Parameters not listed keep their defaults.
    void start (double sampleRate, std::initializer_list<std::pair<const char*, float>> settings)
    {
        for (const auto& [id, value] : settings)
            setParameter (fx, id, value);

        prepare (fx, sampleRate);
    }

    BitcrusherFx fx;
};

// Both ends are included, which is why the divisor is length - 1 and the length must be at least
// 2.
Signal ramp (int length, float from, float to)
{
    Signal signal ((size_t) length);
    for (int i = 0; i < length; ++i)
        signal[(size_t) i] = from + (to - from) * (float) i / (float) (length - 1);
    return signal;
}

// Counts neighbouring samples that differ, so a signal of n samples gives at most n - 1.
int countChanges (const Signal& signal)
{
    int changes = 0;
    for (size_t i = 1; i < signal.size(); ++i)
        changes += signal[i] != signal[i - 1] ? 1 : 0;
    return changes;
}
} // namespace

// Every held value is a whole number of quantiser steps of 2^-(bits - 1),
// with or without dither; a fractional depth gives the intermediate step.
TEST_F (Bitcrusher, HeldValuesLieOnTheQuantiserGrid)
{
    struct Case
    {
        float bits;
        bool dither;
    };

    for (const auto& c : { Case { 1, false }, Case { 2, false }, Case { 4, true }, Case { 8, false }, Case { 5.5f, false } })
    {
        SCOPED_TRACE (juce::String (c.bits) + (c.dither ? " dithered" : ""));
        BitcrusherFx crusher;
        setParameter (crusher, "bitDepth", c.bits);
        setParameter (crusher, "dither", c.dither ? 1.0f : 0.0f);
        prepare (crusher, 44100.0);

        const auto input = sine (441.0, 44100.0, 4410, 0.9f);
        const auto output = render (crusher, { input, input });
        // Reads the depth back from the parameter, so the grid follows the value actually stored.
        // For example, 4 bits give 8 steps per unit, and 5.5 bits about 22.63.
        const auto levels = std::pow (2.0, crusher.apvts.getRawParameterValue ("bitDepth")->load() - 1.0);

        for (const auto sample : output.left)
        {
            // A sample on the grid becomes a whole number when multiplied by the steps per unit;
            // the tolerance only absorbs float rounding.
            const auto steps = sample * levels;
            ASSERT_NEAR (steps, std::round (steps), 1.0e-3) << sample;
        }

        // One bit gives 2^0 = 1 step per unit, which leaves just -1, 0 and 1.
        if (c.bits == 1.0f)
        {
            for (const auto sample : output.left)
                ASSERT_TRUE (sample == -1.0f || sample == 0.0f || sample == 1.0f) << sample;
        }
    }
}

TEST_F (Bitcrusher, TwentyFourBitsChangeAFullScaleSignalByHalfAStep)
{
    // At 44.1 kHz the pre-filter always runs, so a constant shows the quantiser alone once it settles.
    start (44100.0, { { "bitDepth", 24.0f }, { "downsampleRateHz", 44100.0f } });
    const auto output = render (fx, { Signal (4410, 0.99f), Signal (4410, -0.3f) });
    // A 24-bit step is 2^-23, so rounding is off by at most 2^-24; the extra 1e-7 allows for float
    // error. Only the last sample is read, after the filter has settled.
    EXPECT_LE (std::abs (output.left.back() - 0.99f), std::ldexp (1.0f, -24) + 1.0e-7f);
    EXPECT_LE (std::abs (output.right.back() + 0.3f), std::ldexp (1.0f, -24) + 1.0e-7f);
}

TEST_F (Bitcrusher, DitherLinearisesTheQuantiser)
{
    // Four bits put 0.3 between the steps 0.25 and 0.375; plain rounding always
    // gives 0.25, while triangular dither averages to the input.
    for (const auto dither : { false, true })
    {
        BitcrusherFx crusher;
        setParameter (crusher, "bitDepth", 4.0f);
        setParameter (crusher, "downsampleRateHz", 44100.0f);
        setParameter (crusher, "dither", dither ? 1.0f : 0.0f);
        prepare (crusher, 44100.0);

        const auto output = render (crusher, { Signal (44100, 0.3f), Signal (44100, 0.3f) });
        double sum = 0.0;
        // Skips the first tenth of a second, where the pre-filter is still rising towards the
        // constant and would pull the mean down.
        for (size_t i = 4410; i < output.left.size(); ++i)
            sum += output.left[i];

        const auto mean = sum / (double) (output.left.size() - 4410);
        // 0.3 is 2.4 steps of 0.125, which plain rounding turns into 2 steps, or 0.25. The
        // dithered mean is random, hence its wider tolerance.
        EXPECT_NEAR (mean, dither ? 0.3 : 0.25, dither ? 0.005 : 1.0e-6) << dither;
    }
}

TEST_F (Bitcrusher, SampleRateReductionHoldsForWholeClockPeriods)
{
    // 12 kHz at 48 kHz advances the clock by exactly a quarter per frame: a new
    // value on the first frame, then every fourth frame.
    start (48000.0, { { "bitDepth", 24.0f }, { "downsampleRateHz", 12000.0f } });
    // The ramp climbs about 0.000375 per frame, far more than a 24-bit step, so each value the
    // clock takes differs from the one before.
    const auto input = ramp (4800, -0.9f, 0.9f);
    const auto output = render (fx, { input, input });

    for (size_t i = 1; i < output.left.size(); ++i)
    {
        // Frame 0 already counts as the first quarter, so the clock comes round on frames 3, 7, 11
        // and so on. The first value is therefore held for three frames and later ones for four.
        const auto takesNewValue = i % 4 == 3;
        if (! takesNewValue)
            ASSERT_EQ (output.left[i], output.left[i - 1]) << i;
        else
            ASSERT_NE (output.left[i], output.left[i - 1]) << i;
    }
}

TEST_F (Bitcrusher, FullRateTakesAValueEveryFrame)
{
    start (44100.0, { { "bitDepth", 24.0f }, { "downsampleRateHz", 44100.0f } });
    const auto input = ramp (2048, -0.5f, 0.5f);
    const auto output = render (fx, { input, input });
    // 2048 samples have 2047 neighbouring pairs, so each frame must differ from the one before.
    EXPECT_EQ (countChanges (output.left), 2047);
}

TEST_F (Bitcrusher, JitterKeepsTheAverageClockRate)
{
    start (48000.0, { { "bitDepth", 24.0f }, { "downsampleRateHz", 12000.0f }, { "jitter", 1.0f } });
    const auto input = ramp (48000, -0.9f, 0.9f);
    const auto output = render (fx, { input, input });
    const auto changes = countChanges (output.left);
    // A quarter of 48000 frames is 12000 new values; jitter may shift single ticks, but the total
    // must stay within 2.5 percent.
    EXPECT_NEAR (changes, 12000, 300);

    // Jitter makes the hold lengths vary, which a steady clock never does.
    int longest = 0, run = 0;
    // run counts repeats after the first sample of a value, so a steady hold of four frames gives
    // 3. Passing needs at least 5, a value held for six frames or more.
    for (size_t i = 1; i < output.left.size(); ++i)
    {
        run = output.left[i] == output.left[i - 1] ? run + 1 : 0;
        longest = std::max (longest, run);
    }
    EXPECT_GT (longest, 4);
}

TEST_F (Bitcrusher, PreFilterIsALinkwitzRileyLowPass)
{
    // Two Butterworth state-variable stages in series: the square of a
    // second-order Butterworth. The default 20000 Hz at 44.1 kHz becomes 19845 Hz.
    const std::vector<double> frequencies { 500.0, 3000.0, 6000.0, 9000.0, 15000.0 };
    // 6000 Hz is used as it is, while 20000 Hz exceeds 0.45 times the sample rate and tests the
    // limit.
    for (const auto cutoff : { 6000.0f, 20000.0f })
    {
        SCOPED_TRACE (cutoff);
        BitcrusherFx crusher;
        setParameter (crusher, "bitDepth", 24.0f);
        setParameter (crusher, "downsampleRateHz", 44100.0f);
        setParameter (crusher, "preFilterHz", cutoff);
        prepare (crusher, 44100.0);

        // SciPy designs one second-order stage, and squaring its magnitude gives two in series. At
        // the cutoff that is 0.707 squared, or 0.5.
        const auto reference = pythonNumbers (
            "f = " + pythonList (frequencies) + "\n"
            "b, a = signal.butter(2, min(" + juce::String (cutoff) + ", 0.45 * 44100), fs=44100.0)\n"
            "_, h = signal.freqz(b, a, worN=np.array(f), fs=44100.0)\n"
            "print(json.dumps(list(np.abs(h) ** 2)))\n");
        VELMORA_REQUIRE_PYTHON (reference);

        for (size_t k = 0; k < frequencies.size(); ++k)
            EXPECT_NEAR (measuredGain (crusher, frequencies[k], 44100.0), (*reference)[k], 2.0e-3) << frequencies[k];
    }
}

// The cutoff is left at its default of 20000 Hz. At 48 kHz the limit of 0.45 times the rate is
// 21600 Hz, so the setting isn't lowered as it is at 44.1 kHz.
TEST_F (Bitcrusher, PreFilterStaysOffAtTheTopSettingAt48k)
{
    start (48000.0, { { "bitDepth", 24.0f }, { "downsampleRateHz", 44100.0f } });
    const auto input = impulse (256, 0.5f);
    const auto output = render (fx, { input, input });
    // Unfiltered, the impulse is held as it is; the filter would have spread it.
    EXPECT_NEAR (output.left[0], 0.5f, 1.0e-6f);
}

TEST_F (Bitcrusher, MixZeroReturnsTheDryInputWhileTheClockRuns)
{
    start (48000.0, { { "bitDepth", 2.0f }, { "downsampleRateHz", 1000.0f }, { "mix", 0.0f } });
    const auto input = sine (1000.0, 48000.0, 4800);
    const auto output = render (fx, { input, input });
    // The comparison is exact: at two bits and 1 kHz, even a trace of the processed signal would
    // show.
    EXPECT_EQ (output.left, input);
    EXPECT_EQ (output.right, input);
    // The random state has moved on, so the processing ran although none of it reaches the output.
    EXPECT_NE (fx.rngState, 0x1234567u);
}

TEST_F (Bitcrusher, IdenticalRendersFromConstructionAreRepeatable)
{
    // Builds the effect inside the lambda so that both renders begin from construction. Jitter and
    // dither are both on, so a seed that varied between instances would make the outputs differ.
    auto renderOnce = [] {
        BitcrusherFx crusher;
        setParameter (crusher, "jitter", 0.7f);
        setParameter (crusher, "dither", 1.0f);
        setParameter (crusher, "bitDepth", 6.0f);
        prepare (crusher, 48000.0);
        const auto input = sine (330.0, 48000.0, 4800);
        return render (crusher, { input, input }).left;
    };

    EXPECT_EQ (renderOnce(), renderOnce());
}
