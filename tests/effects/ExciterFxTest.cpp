/*
 * Checks the exciter from the outside by rendering tones and silence, and from the inside by
 * reading its filter coefficients and states. Soloing the harmonics path removes the input from
 * the output, so the filters and the saturator can be measured alone. The filter response is
 * compared with one computed by SciPy, and the level of single harmonics shows which shaper is at
 * work. Settings are normally applied before preparing; the redesign test changes the frequency
 * afterwards on purpose.
 */
#include "effects/ExciterFx.h"
#include "tests/effects/ToneFxTestSupport.h"

using namespace velmora::fx;
using namespace velmora::fx::test;

namespace
{
constexpr double kRate = 48000.0;

// Prepares only after all values are set, so the first block already runs with them.
void configure (ExciterFx& fx, std::initializer_list<std::pair<const char*, float>> settings)
{
    for (const auto& [id, value] : settings)
        setParameter (fx, id, value);

    prepare (fx, kRate);
}
} // namespace

// At a tiny level and no drive the saturator is linear, so the soloed
// harmonics path shows the filters alone: a fourth-order Butterworth high-pass
// at the frequency followed by a second-order one at 0.7 times it.
TEST (Exciter, FilterPathIsAFourthOrderButterworthThenASecondOrder)
{
    ExciterFx fx;
    configure (fx, { { "freqHz", 3000.0f }, { "driveDb", 0.0f }, { "harmonics", 0.0f }, { "amount", 1.0f }, { "solo", 1.0f } });

    const std::vector<double> frequencies { 1000.0, 2000.0, 3000.0, 5000.0, 12000.0 };
    // Reads the frequency back instead of assuming 3000, because the trip through the normalised
    // range may shift it slightly and the reference has to use the same cutoff.
    const auto cutoff = fx.apvts.getRawParameterValue ("freqHz")->load();
    const auto reference = pythonNumbers (
        "f = np.array(" + pythonList (frequencies) + ")\n"
        "fc = " + juce::String (cutoff, 8) + "\n"
        "b4, a4 = signal.butter(4, fc, 'highpass', fs=48000.0)\n"
        "b2, a2 = signal.butter(2, 0.7 * fc, 'highpass', fs=48000.0)\n"
        "_, h4 = signal.freqz(b4, a4, worN=f, fs=48000.0)\n"
        "_, h2 = signal.freqz(b2, a2, worN=f, fs=48000.0)\n"
        "print(json.dumps(list(np.abs(h4 * h2))))\n");
    VELMORA_REQUIRE_PYTHON (reference);

    for (size_t k = 0; k < frequencies.size(); ++k)
    {
        const auto expected = (*reference)[k];
        // The margin is part fixed, part relative: about 0.003 near unity gain, while deep in the
        // stop band the fixed 0.001 is what counts.
        EXPECT_NEAR (measuredGain (fx, frequencies[k], kRate, 0, 1.0f, 1.0e-3f), expected, 1.0e-3 + 2.0e-3 * expected)
            << frequencies[k];
    }
}

TEST (Exciter, AmountZeroIsTheInputOrSilenceWhenSoloed)
{
    for (const auto solo : { 0.0f, 1.0f })
    {
        ExciterFx fx;
        configure (fx, { { "amount", 0.0f }, { "solo", solo }, { "driveDb", 30.0f } });
        const auto input = sine (6000.0, kRate, 2048);
        const auto output = render (fx, { input, input });
        // The match is exact, so even at 30 dB of drive no trace of the harmonics path may reach
        // the output when the amount is zero.
        EXPECT_EQ (output.left, solo > 0.5f ? silence (2048) : input) << solo;
    }
}

TEST (Exciter, SilenceStaysSilentAtEverySetting)
{
    for (const auto harmonics : { 0.0f, 0.5f, 1.0f })
    {
        ExciterFx fx;
        configure (fx, { { "harmonics", harmonics }, { "driveDb", 30.0f }, { "amount", 1.0f } });
        const auto output = render (fx, { silence (1024), silence (1024) });
        // Matters most for the biased shaper: its offset at zero input has to be cancelled
        // exactly, or silence would turn into a constant level.
        EXPECT_EQ (output.left, silence (1024)) << harmonics;
        EXPECT_EQ (output.right, silence (1024)) << harmonics;
    }
}

// A symmetric shaper makes odd harmonics only; the biased one adds even ones.
TEST (Exciter, OddEvenBlendDecidesTheHarmonics)
{
    for (const auto harmonics : { 0.0f, 1.0f })
    {
        ExciterFx fx;
        configure (fx, { { "freqHz", 1000.0f }, { "harmonics", harmonics }, { "driveDb", 24.0f }, { "amount", 1.0f },
                         { "solo", 1.0f } });
        const auto input = sine (3000.0, kRate, 48000, 0.5f);
        const auto output = render (fx, { input, input });
        // Only the second half is measured, after the filters have settled. Its 0.5 s hold a whole
        // number of cycles of both tones, 3000 at 6 kHz and 4500 at 9 kHz.
        const auto second = toneAmplitude (output.left, 6000.0, kRate, 24000, 24000);
        const auto third = toneAmplitude (output.left, 9000.0, kRate, 24000, 24000);

        // The third harmonic is required at both ends of the blend, so the biased shaper adds even
        // harmonics without losing the odd ones.
        EXPECT_GT (third, 0.01) << harmonics;
        if (harmonics == 0.0f)
        {
            EXPECT_LT (second, 1.0e-4);
        }
        else
        {
            EXPECT_GT (second, 0.05);
        }
    }
}

TEST (Exciter, CutoffIsLimitedBelowNyquist)
{
    ExciterFx fx;
    setParameter (fx, "freqHz", 12000.0f);
    prepare (fx, 22050.0);
    render (fx, { silence (64), silence (64) });
    // 12 kHz is above the 11025 Hz Nyquist frequency, so the limit of 0.45 times the rate takes
    // over and gives 9922.5 Hz.
    EXPECT_FLOAT_EQ (fx.cutoffInUse, (float) (0.45 * 22050.0));

    // The second filter must follow the limited cutoff, 0.7 times 9922.5 or about 6946 Hz, and not
    // the 8400 Hz that the requested value would give.
    const auto expected = makeHighPassBiquad (22050.0, 0.7 * fx.cutoffInUse, 0.7071);
    EXPECT_DOUBLE_EQ (fx.outputHighPass.b0, expected.b0);
    EXPECT_DOUBLE_EQ (fx.outputHighPass.a1, expected.a1);
}

TEST (Exciter, RedesignKeepsTheFilterStates)
{
    ExciterFx fx;
    configure (fx, { { "freqHz", 3000.0f } });
    const auto input = sine (5000.0, kRate, 512);
    render (fx, { input, input });
    const auto stateBefore = fx.inputHighPassA.z1[0];
    // Without a non-zero state here, the check after the redesign would prove nothing.
    ASSERT_NE (stateBefore, 0.0);

    setParameter (fx, "freqHz", 6000.0f);
    // A single silent sample is enough to trigger the redesign. Had it cleared the filters,
    // silence would leave the state at exactly zero; a kept state has barely begun to decay.
    render (fx, { silence (1), silence (1) });
    EXPECT_NE (fx.inputHighPassA.z1[0], 0.0);
    // Confirms that the cutoff really moved, so the surviving state was not just the result of a
    // skipped redesign.
    EXPECT_NEAR (fx.cutoffInUse, 6000.0f, 0.1f);
}
