/*
 * Checks a notch effect in two ways: the response it computes for drawing is compared with a
 * Python cascade, and the gain measured on rendered audio is compared with that drawn response.
 * The remaining tests cover the harmonic notches, the neutral settings, the frequency sweep and
 * the limits near half the sample rate. Settings go in before prepare except where a later change
 * is itself under test.
 */
#include "effects/NotchFx.h"
#include "tests/effects/ToneFxTestSupport.h"

using namespace velmora::fx;
using namespace velmora::fx::test;

namespace
{
struct NotchSetting
{
    double sampleRate;
    float freqHz, q, depthDb;
    // An index into the multiples 1, 2, 3, 4, 6 and 8, not the number of notches itself.
    int harmonicsIndex;
    // The number of sections left after multiples at or above 0.45 of the sample rate are dropped.
    int expectedSections;
};

void configure (NotchFx& fx, const NotchSetting& setting)
{
    setParameter (fx, "freqHz", setting.freqHz);
    setParameter (fx, "q", setting.q);
    setParameter (fx, "depthDb", setting.depthDb);
    setParameter (fx, "harmonics", (float) setting.harmonicsIndex);
    prepare (fx, setting.sampleRate);
}

// Reads the value the parameter holds, which its range may have rounded from the one requested.
float raw (NotchFx& fx, const char* id)
{
    return fx.apvts.getRawParameterValue (id)->load();
}
} // namespace

// The response the editor draws against a cascade of cookbook peaking cuts
// built in Python from the notch rules: one per multiple below 0.45 fs, each
// D dB deep with the quality raised to Q / 10^(-D / 40).
TEST (Notch, MagnitudeMatchesAnIndependentCascade)
{
    // In the third row index 5 asks for eight notches, but the limit is 0.45 x 44100 = 19845 Hz: 6
    // x 3000 = 18000 fits and 7 x 3000 = 21000 does not, so six remain.
    const NotchSetting settings[] = {
        { 48000.0, 1000.0f, 10.0f, 36.0f, 0, 1 },
        { 48000.0, 50.0f, 4.0f, 24.0f, 4, 6 },
        { 44100.0, 3000.0f, 2.0f, 60.0f, 5, 6 },
        { 96000.0, 440.0f, 0.5f, 12.0f, 3, 4 },
    };
    const std::vector<double> frequencies { 20.0, 50.0, 75.0, 100.0, 300.0, 440.0, 900.0, 1000.0, 1320.0,
                                            3000.0, 6000.0, 9000.0, 15000.0, 21000.0, 30000.0 };

    for (const auto& setting : settings)
    {
        SCOPED_TRACE (juce::String (setting.freqHz) + " Hz x" + juce::String (setting.harmonicsIndex));
        NotchFx fx;
        configure (fx, setting);
        EXPECT_EQ (fx.activeSections, setting.expectedSections);

        // Depth 36 raises Q by 10^(36 / 40), about 7.94, so a setting of 10 becomes about 79.4.
        // Frequencies are capped at 0.499 of the sample rate, matching the limit on the drawn
        // response.
        const auto reference = pythonNumbers (
            juce::String (kPythonCookbook) +
            "fs = " + juce::String (setting.sampleRate) + "\n"
            "f0, q, d = " + juce::String (raw (fx, "freqHz"), 8) + ", " + juce::String (raw (fx, "q"), 8) + ", "
                + juce::String (raw (fx, "depthDb"), 8) + "\n"
            "count = [1, 2, 3, 4, 6, 8][" + juce::String (setting.harmonicsIndex) + "]\n"
            "qe = q / 10 ** (-d / 40)\n"
            "sections = [peak(fs, k * f0, qe, -d) for k in range(1, count + 1) if k * f0 < 0.45 * fs]\n"
            "print(json.dumps(cascade_db(sections, fs, [min(f, 0.499 * fs) for f in "
                + pythonList (frequencies) + "])))\n");
        VELMORA_REQUIRE_PYTHON (reference);

        for (size_t k = 0; k < frequencies.size(); ++k)
            EXPECT_NEAR (fx.getMagnitudeDbAt (frequencies[k]), (*reference)[k], 1.0e-6) << frequencies[k];
    }
}

// What the processing does matches what the editor draws.
TEST (Notch, MeasuredAttenuationMatchesTheDrawnResponse)
{
    NotchFx fx;
    prepare (fx, 48000.0);
    EXPECT_NEAR (fx.getMagnitudeDbAt (1000.0), -36.0, 0.01);

    for (const auto frequency : { 1000.0, 950.0, 1100.0, 3000.0 })
        EXPECT_NEAR (toDb (measuredGain (fx, frequency, 48000.0)), fx.getMagnitudeDbAt (frequency), 0.05) << frequency;

    // These changes come after prepare, so processing and drawing must both pick them up. 150 Hz
    // is the third of the six notches, measured here on the right channel.
    setParameter (fx, "harmonics", 4.0f);
    setParameter (fx, "freqHz", 50.0f);
    EXPECT_NEAR (toDb (measuredGain (fx, 150.0, 48000.0, 1)), fx.getMagnitudeDbAt (150.0), 0.05);
}

TEST (Notch, HarmonicsAtFiftyHertzAreSixNotches)
{
    NotchFx fx;
    configure (fx, { 48000.0, 50.0f, 10.0f, 36.0f, 4, 6 });
    // Each centre is cut by the depth; the neighbouring notches' skirts add a little.
    for (int k = 1; k <= 6; ++k)
        EXPECT_NEAR (fx.getMagnitudeDbAt (k * raw (fx, "freqHz")), -36.0, 1.0) << k;

    // Index 4 gives six notches, so the seventh multiple, 350 Hz, sees only the skirts of the
    // others.
    EXPECT_GT (fx.getMagnitudeDbAt (7 * raw (fx, "freqHz")), -1.0);
}

TEST (Notch, ZeroDepthAndZeroMixPassTheInput)
{
    const auto input = sine (1000.0, 48000.0, 4096);

    NotchFx flat;
    // All eight sections run here, since 8000 Hz is below the limit. A peaking section at 0 dB has
    // equal numerator and denominator, so only rounding can alter the signal.
    configure (flat, { 48000.0, 1000.0f, 10.0f, 0.0f, 5, 8 });
    const auto flatOutput = render (flat, { input, input });
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (flatOutput.left[i], input[i], 1.0e-6f) << i;

    NotchFx dry;
    setParameter (dry, "mix", 0.0f);
    prepare (dry, 48000.0);
    EXPECT_EQ (render (dry, { input, input }).right, input);
}

TEST (Notch, SweepMovesOnlyWithRateAndDepth)
{
    struct Case
    {
        float rate, depth;
        bool moves;
    };

    // The phase stays at zero when either rate or depth is zero, so a rate without depth does not
    // advance it.
    for (const auto& c : { Case { 0.0f, 2.0f, false }, Case { 2.0f, 0.0f, false }, Case { 2.0f, 1.0f, true } })
    {
        NotchFx fx;
        setParameter (fx, "lfoRateHz", c.rate);
        setParameter (fx, "lfoDepthOct", c.depth);
        prepare (fx, 48000.0);
        const auto base = fx.sections[0];

        // 1600 frames make 100 coefficient updates of 16 frames each.
        render (fx, { silence (1600), silence (1600) }, 100);
        const auto rate = raw (fx, "lfoRateHz");
        // At 2 Hz, 1600 frames advance the phase by 1600 x 2 / 48000, about 0.067 of a cycle.
        EXPECT_NEAR (fx.sweepPhase, c.moves ? 100.0 * 16.0 * rate / 48000.0 : 0.0, 1.0e-9) << c.rate;
        EXPECT_EQ (fx.sections[0].a1 != base.a1, c.moves) << c.rate;
        // 1600 is a whole multiple of 16, so the counter must end on an update boundary.
        EXPECT_EQ (fx.updateCounter, 0);
    }
}

TEST (Notch, ResponseIsLimitedAtTheTopAndBottom)
{
    NotchFx fx;
    configure (fx, { 48000.0, 8000.0f, 0.5f, 60.0f, 1, 2 });
    EXPECT_EQ (fx.getMagnitudeDbAt (30000.0), fx.getMagnitudeDbAt (0.499 * 48000.0));

    // Steps of 1 % keep the same relative spacing over the whole range, and the response must not
    // fall below the -120 dB floor.
    for (double f = 20.0; f < 24000.0; f *= 1.01)
        ASSERT_GE (fx.getMagnitudeDbAt (f), -120.0) << f;
}

TEST (Notch, NoSectionWhenTheFundamentalReachesTheLimit)
{
    NotchFx fx;
    // The limit at this rate is 19845 Hz, so even the fundamental at 20000 Hz is dropped. With no
    // section left, the audio must pass unchanged and the drawn response must be exactly 0 dB.
    configure (fx, { 44100.0, 20000.0f, 10.0f, 36.0f, 0, 0 });
    const auto input = sine (5000.0, 44100.0, 1024);
    EXPECT_EQ (render (fx, { input, input }).left, input);
    EXPECT_EQ (fx.getMagnitudeDbAt (20000.0), 0.0);
}
