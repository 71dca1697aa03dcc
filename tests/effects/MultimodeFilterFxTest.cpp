/*
 * Checks a filter effect against references computed outside it: SciPy for the frequency
 * responses, closed formulas for the LFO, the envelope and the drive. Each test of the effect
 * builds a fresh instance, sets parameters, prepares it and renders signals, then reads the output
 * or internal state such as the LFO phase and the filter cutoffs. Where a parameter range might
 * round a setting, the expected value starts from the value read back from the effect.
 */
#include "effects/MultimodeFilterFx.h"
#include "tests/effects/ToneFxTestSupport.h"

using namespace velmora::fx;
using namespace velmora::fx::test;

namespace
{
constexpr double kRate = 48000.0;

struct FixedTempo : juce::AudioPlayHead
{
    double bpm = 120.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }
};

// One row of the response table. The numerator decides the type: [0, 0, 1] is a low-pass, [1, 0,
// 0] a high-pass, [0, 1, 0] a band-pass and [1, 0, 1] a notch.
struct ResponseCase
{
    int mode;
    float cutoff, resonance;
    double sampleRate;
    // The analog prototype's numerator in s / wc (s^2, s, 1) over s^2 + s / Q + 1.
    const char* numerator;
    bool twoStages;
};
} // namespace

// The state-variable stages are bilinear transforms of the analog prototypes
// with the cutoff prewarped, so SciPy's bilinear() of the same prototype gives
// the reference; the 24 dB modes square a stage whose Q is 0.85 x sqrt(Q).
TEST (MultimodeFilter, ModeResponsesMatchTheirAnalogPrototypes)
{
    const ResponseCase cases[] = {
        { 0, 1000.0f, 0.5f, kRate, "[0, 0, 1]", false },
        { 1, 1000.0f, 0.5f, kRate, "[0, 0, 1]", true },
        { 2, 1000.0f, 0.3f, kRate, "[1, 0, 0]", false },
        { 3, 2500.0f, 0.7f, kRate, "[1, 0, 0]", true },
        { 4, 1000.0f, 0.5f, kRate, "[0, 1, 0]", false },
        { 5, 1000.0f, 0.0f, kRate, "[1, 0, 1]", false },
        { 1, 20000.0f, 0.15f, 44100.0, "[0, 0, 1]", true }, // the defaults: cutoff limited to 19845 Hz
    };
    const std::vector<double> frequencies { 200.0, 700.0, 1000.0, 1500.0, 3000.0, 9000.0 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + juce::String (c.mode) + " at " + juce::String (c.cutoff));
        MultimodeFilterFx fx;
        setParameter (fx, "mode", (float) c.mode);
        setParameter (fx, "cutoffHz", c.cutoff);
        setParameter (fx, "resonance", c.resonance);
        prepare (fx, c.sampleRate);

        const auto resonance = fx.apvts.getRawParameterValue ("resonance")->load();
        const auto cutoff = fx.apvts.getRawParameterValue ("cutoffHz")->load();
        // Resonance 0.5 gives Q = 0.5 / (1 - 0.5) = 1, and a two-stage mode then uses 0.85 x
        // sqrt(1) = 0.85 in each stage. Both stages are equal, so the magnitude is raised to the
        // number of stages.
        const auto reference = pythonNumbers (
            "fs = " + juce::String (c.sampleRate) + "\n"
            "fc = min(" + juce::String (cutoff, 8) + ", 0.45 * fs)\n"
            "q = 0.5 / (1 - " + juce::String (resonance, 8) + ")\n"
            "stages = " + (c.twoStages ? "2" : "1") + "\n"
            "if stages == 2: q = max(0.85 * np.sqrt(q), 0.5)\n"
            "wc = 2 * fs * np.tan(np.pi * fc / fs)\n"
            "n = np.array(" + c.numerator + ", dtype=float) / np.array([wc * wc, wc, 1])\n"
            "d = np.array([1 / (wc * wc), 1 / (q * wc), 1])\n"
            "b, a = signal.bilinear(n, d, fs)\n"
            "_, h = signal.freqz(b, a, worN=np.array(" + pythonList (frequencies) + "), fs=fs)\n"
            "print(json.dumps(list(np.abs(h) ** stages)))\n");
        // This has to come before the loop, which dereferences the result.
        VELMORA_REQUIRE_PYTHON (reference);

        for (size_t k = 0; k < frequencies.size(); ++k)
        {
            const auto expected = (*reference)[k];
            // The fixed part of the tolerance serves stopband gains near zero, the relative part
            // the larger gains.
            EXPECT_NEAR (measuredGain (fx, frequencies[k], c.sampleRate), expected, 2.0e-3 + 2.0e-3 * expected)
                << frequencies[k] << " Hz";
            if (k == 2)
            {
                EXPECT_NEAR (measuredGain (fx, frequencies[k], c.sampleRate, 1), expected, 2.0e-3 + 2.0e-3 * expected)
                    << "right at " << frequencies[k] << " Hz";
            }
        }
    }
}

TEST (MultimodeFilter, DivisionTableClampsItsIndex)
{
    // Entry i is 16 / 2^i beats, so index 4 is one quarter note; -3 and 12 act like the end
    // entries 0 and 7.
    const std::pair<int, double> cases[] = { { -3, 16.0 }, { 0, 16.0 }, { 1, 8.0 }, { 2, 4.0 }, { 3, 2.0 },
                                             { 4, 1.0 }, { 5, 0.5 }, { 6, 0.25 }, { 7, 0.125 }, { 12, 0.125 } };
    for (const auto& [index, beats] : cases)
        EXPECT_EQ (filterLfoDivisionBeats (index), beats) << index;
}

// The phase advances by tempo / 60 / beats per second of audio: one second at
// 120 BPM in quarters is two cycles plus the quarter that 6000 more frames add.
TEST (MultimodeFilter, SyncedLfoFollowsTheTempo)
{
    struct Case
    {
        int division;
        double bpm; // 0: no play head
        int frames;
        double phase;
    };

    // Each row stops at a quarter cycle, before the phase can wrap. At 90 BPM in quarters the LFO
    // runs at 1.5 Hz and 8000 frames last 1/6 s, so the phase is 1.5 / 6 = 0.25.
    const Case cases[] = {
        { 4, 0.0, 6000, 0.25 },    // 2 Hz at the fallback 120 BPM
        { 0, 0.0, 96000, 0.25 },   // 0.125 Hz
        { 4, 90.0, 8000, 0.25 },   // 1.5 Hz
        { 7, 120.0, 750, 0.25 },   // 16 Hz
    };

    for (const auto& c : cases)
    {
        MultimodeFilterFx fx;
        FixedTempo tempo;
        tempo.bpm = c.bpm;
        if (c.bpm > 0.0)
            fx.setPlayHead (&tempo);

        setParameter (fx, "lfoSync", 1.0f);
        setParameter (fx, "lfoDivision", (float) c.division);
        prepare (fx, kRate);
        render (fx, { silence (c.frames), silence (c.frames) });
        EXPECT_NEAR (fx.lfoPhase, c.phase, 1.0e-6) << c.division << " at " << c.bpm;
        // The tempo object is declared after the effect and so destroyed before it; the effect
        // must let go of the pointer first.
        fx.setPlayHead (nullptr);
    }
}

TEST (MultimodeFilter, EnvelopeMovesTheCutoffUpToFourOctaves)
{
    // The expected cutoffs are 500 x 2^(4 x amount). The channels carry opposite signs below, so
    // the envelope has to follow magnitude: a plain sum would cancel to zero.
    const std::pair<float, float> cases[] = { { 1.0f, 8000.0f }, { -1.0f, 31.25f }, { 0.5f, 2000.0f } };

    for (const auto& [amount, expected] : cases)
    {
        MultimodeFilterFx fx;
        setParameter (fx, "cutoffHz", 500.0f);
        setParameter (fx, "envAmount", amount);
        prepare (fx, kRate);

        // A steady 0.5 brings the envelope to 0.5, so min(2 x envelope, 1) is 1.
        render (fx, { Signal (48000, 0.5f), Signal (48000, -0.5f) });
        const auto base = fx.apvts.getRawParameterValue ("cutoffHz")->load();
        EXPECT_NEAR (fx.filters[0][0].getCutoffFrequency(), expected * base / 500.0f, expected * 1.0e-3f) << amount;
        // The opposite corner of the filter array must have received the very same cutoff.
        EXPECT_EQ (fx.filters[1][1].getCutoffFrequency(), fx.filters[0][0].getCutoffFrequency());
    }
}

TEST (MultimodeFilter, LfoShapesAtTheControlRate)
{
    // A saw at depth 1 spans four octaves each way; the cutoff is set from the
    // phase before the frame's advance, once every 16 frames.
    MultimodeFilterFx fx;
    setParameter (fx, "cutoffHz", 1000.0f);
    setParameter (fx, "lfoShape", 2.0f);
    setParameter (fx, "lfoDepth", 1.0f);
    setParameter (fx, "lfoRateHz", 1.0f);
    prepare (fx, kRate);

    // 12000 is 750 x 16, so the extra frame is the one that triggers the update there. The
    // expected cutoff is 1000 x 2^(4 x -0.5) = 250 Hz.
    render (fx, { silence (12000 + 1), silence (12000 + 1) });
    // The last update was at frame 12000, with phase 0.25: saw -0.5, two octaves down.
    const auto base = fx.apvts.getRawParameterValue ("cutoffHz")->load();
    const auto rate = fx.apvts.getRawParameterValue ("lfoRateHz")->load();
    const auto phase = 12000.0 * rate / kRate;
    EXPECT_NEAR (fx.filters[0][0].getCutoffFrequency(), base * std::exp2 (4.0 * (2.0 * phase - 1.0)), 0.5);
}

TEST (MultimodeFilter, SampleAndHoldRendersRepeatably)
{
    // At 8 Hz, 24000 frames cover four LFO cycles. Two separate effects must give identical
    // samples, so the held values have to come from a sequence that starts the same way in each
    // new instance.
    auto renderOnce = [] {
        MultimodeFilterFx fx;
        setParameter (fx, "cutoffHz", 800.0f);
        setParameter (fx, "lfoShape", 4.0f);
        setParameter (fx, "lfoDepth", 0.8f);
        setParameter (fx, "lfoRateHz", 8.0f);
        prepare (fx, kRate);
        const auto input = sine (440.0, kRate, 24000);
        auto output = render (fx, { input, input });
        return std::make_pair (output.left, fx.sampleHoldValue);
    };

    const auto first = renderOnce();
    EXPECT_EQ (first, renderOnce());
    EXPECT_NE (first.second, 0.0f);
    EXPECT_GE (first.second, -1.0f);
    EXPECT_LT (first.second, 1.0f);
}

TEST (MultimodeFilter, DriveSaturatesOnlyAboveUnity)
{
    MultimodeFilterFx fx;
    setParameter (fx, "mode", 0.0f);
    setParameter (fx, "cutoffHz", 20000.0f);
    prepare (fx, kRate);
    // A low-pass leaves a constant signal at gain 1, so the last sample shows the drive stage
    // alone. Without drive 0.9 must stay 0.9, where tanh would give 0.716; at 12 dB the input
    // becomes 0.9 x 3.98 = 3.58 and tanh brings it to about 0.998.
    const auto loud = Signal (4800, 0.9f);
    EXPECT_NEAR (render (fx, { loud, loud }).left.back(), 0.9f, 1.0e-4f);

    setParameter (fx, "driveDb", 12.0f);
    fx.reset();
    EXPECT_NEAR (render (fx, { loud, loud }).left.back(), std::tanh (0.9f * 3.9810717f), 1.0e-3f);
}

TEST (MultimodeFilter, MixZeroReturnsTheDryInput)
{
    MultimodeFilterFx fx;
    setParameter (fx, "mode", 2.0f);
    setParameter (fx, "cutoffHz", 3000.0f);
    setParameter (fx, "driveDb", 18.0f);
    setParameter (fx, "mix", 0.0f);
    prepare (fx, kRate);
    const auto input = sine (220.0, kRate, 2400);
    const auto output = render (fx, { input, input });
    // The comparison is exact, so no trace of the driven and filtered signal may remain at mix 0.
    EXPECT_EQ (output.left, input);
    EXPECT_EQ (output.right, input);
    // The envelope keeps following the input even when only the dry signal is heard.
    EXPECT_GT (fx.envelope, 0.1f);
}
