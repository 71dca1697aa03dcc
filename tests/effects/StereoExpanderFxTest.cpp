/*
 * Splits the stereo expander's output into mid, (L + R) / 2, and side, (L - R) / 2, and compares
 * them with worked gains or with filters computed in Python. configure() sets parameters and then
 * prepares the processor, so a test starts from settled values. A parameter changed after that is
 * met while running, which the glide and high-pass tests depend on.
 */
#include "effects/StereoExpanderFx.h"
#include "tests/effects/ToneFxTestSupport.h"

using namespace velmora::fx;
using namespace velmora::fx::test;

namespace
{
constexpr double kRate = 48000.0;

StereoSignal noise (int length)
{
    juce::Random random (7);
    StereoSignal signal { Signal ((size_t) length), Signal ((size_t) length) };
    for (int i = 0; i < length; ++i)
    {
        signal.left[(size_t) i] = random.nextFloat() - 0.5f;
        // Right shares part of left and adds its own noise, so mid and side are both present and a
        // wrong gain on either shows.
        signal.right[(size_t) i] = 0.3f * signal.left[(size_t) i] + 0.4f * (random.nextFloat() - 0.5f);
    }
    return signal;
}

// The settings must come before prepare(): a width changed later glides, and the first 20 ms would
// miss the expected gains.
void configure (StereoExpanderFx& fx, std::initializer_list<std::pair<const char*, float>> settings)
{
    for (const auto& [id, value] : settings)
        setParameter (fx, id, value);

    prepare (fx, kRate);
}
} // namespace

// Plain mid/side at decorrelate 0: width 1 reproduces the input, 0 gives the
// mid on both sides, 2 doubles the side; the centre level scales the mid.
TEST (StereoExpander, WidthAndCentreScaleSideAndMid)
{
    struct Case
    {
        // The gains are linear factors: 6 dB is 10^(6/20) = 1.9952623. With left 0.4 and right
        // 0.2, width 2 turns side 0.1 into 0.2 and gives 0.5 and 0.1.
        float width, centreDb, sideGain, midGain;
    };

    for (const auto& c : { Case { 1, 0, 1, 1 }, Case { 0, 0, 0, 1 }, Case { 2, 0, 2, 1 }, Case { 1, 6, 1, 1.9952623f } })
    {
        SCOPED_TRACE (juce::String (c.width) + " / " + juce::String (c.centreDb) + " dB");
        StereoExpanderFx fx;
        configure (fx, { { "width", c.width }, { "decorrelate", 0.0f }, { "centerDb", c.centreDb } });
        const auto input = noise (2048);
        const auto output = render (fx, input);

        for (size_t i = 0; i < input.left.size(); ++i)
        {
            const auto mid = (input.left[i] + input.right[i]) * 0.5f * c.midGain;
            const auto side = (input.left[i] - input.right[i]) * 0.5f * c.sideGain;
            ASSERT_NEAR (output.left[i], mid + side, 1.0e-6f) << i;
            ASSERT_NEAR (output.right[i], mid - side, 1.0e-6f) << i;
        }
    }
}

TEST (StereoExpander, MonoCheckSendsTheScaledMidToBothSides)
{
    StereoExpanderFx fx;
    // Width and decorrelation are set so that the sides would differ if the mono check did not
    // override both.
    configure (fx, { { "monoCheck", 1.0f }, { "centerDb", -6.0f }, { "width", 2.5f }, { "decorrelate", 1.0f } });
    const auto input = noise (1024);
    const auto output = render (fx, input);

    for (size_t i = 0; i < input.left.size(); ++i)
    {
        ASSERT_NEAR (output.left[i], (input.left[i] + input.right[i]) * 0.5f * 0.5011872f, 1.0e-6f) << i;
        ASSERT_EQ (output.left[i], output.right[i]) << i;
    }
}

// A mono source stays mono at any width; decorrelation widens it by adding
// 0.6 x decorrelate times the mid through four cookbook all-passes (280, 820,
// 2300, 6200 Hz, Q 0.8) to the side, which the Python cascade reproduces.
TEST (StereoExpander, DecorrelationAddsAnAllPassedMidToTheSide)
{
    const auto input = impulse (512, 0.5f);

    StereoExpanderFx plain;
    configure (plain, { { "width", 2.5f }, { "decorrelate", 0.0f } });
    const auto mono = render (plain, { input, input });
    EXPECT_EQ (mono.left, mono.right);

    StereoExpanderFx wide;
    configure (wide, { { "width", 2.5f }, { "decorrelate", 1.0f } });
    const auto output = render (wide, { input, input });

    // Feeding x back in puts the four filters in series. The result is not multiplied by the width
    // of 2.5, so the decorrelated part has to join the side after the width scaling.
    const auto reference = pythonNumbers (
        juce::String (kPythonCookbook) +
        "x = np.zeros(512)\n"
        "x[0] = 0.5\n"
        "for f in [280.0, 820.0, 2300.0, 6200.0]:\n"
        "    b, a = allpass(48000.0, f, 0.8)\n"
        "    x = signal.lfilter(b, a, x)\n"
        "print(json.dumps(list(0.6 * x)))\n");
    VELMORA_REQUIRE_PYTHON (reference);
    ASSERT_EQ (reference->size(), 512u);

    for (size_t i = 0; i < 512; ++i)
    {
        const auto side = (output.left[i] - output.right[i]) * 0.5;
        ASSERT_NEAR (side, (*reference)[i], 1.0e-6) << i;
        ASSERT_NEAR ((output.left[i] + output.right[i]) * 0.5, input[i], 1.0e-7) << i;
    }
}

// "Mono Below" high-passes the side with a second-order Butterworth; below
// 20 Hz the side passes unfiltered.
TEST (StereoExpander, MonoBelowHighPassesTheSide)
{
    StereoExpanderFx fx;
    configure (fx, { { "width", 1.0f }, { "decorrelate", 0.0f }, { "monoBelowHz", 150.0f } });
    // Read back because a float parameter may not return exactly 150 after its trip through the
    // normalised range.
    const auto cutoff = fx.apvts.getRawParameterValue ("monoBelowHz")->load();
    const std::vector<double> frequencies { 30.0, 75.0, 150.0, 300.0, 2000.0 };
    const auto reference = pythonNumbers (
        "b, a = signal.butter(2, " + juce::String (cutoff, 8) + ", 'highpass', fs=48000.0)\n"
        "_, h = signal.freqz(b, a, worN=np.array(" + pythonList (frequencies) + "), fs=48000.0)\n"
        "print(json.dumps(list(np.abs(h))))\n");
    VELMORA_REQUIRE_PYTHON (reference);

    // The gain is close to 1 / sqrt(1 + (fc / f)^4): about 0.04 at 30 Hz, 0.24 at 75 Hz, 0.707 at
    // the cutoff and 0.97 at 300 Hz.
    for (size_t k = 0; k < frequencies.size(); ++k)
        EXPECT_NEAR (measuredGain (fx, frequencies[k], kRate, 0, -1.0f), (*reference)[k], 2.0e-3) << frequencies[k];

    EXPECT_FLOAT_EQ (fx.sideCutoffInUse, cutoff);

    setParameter (fx, "monoBelowHz", 19.0f);
    EXPECT_NEAR (measuredGain (fx, 30.0, kRate, 0, -1.0f), 1.0, 1.0e-4);
}

TEST (StereoExpander, HighPassStatesFreezeWhileOff)
{
    StereoExpanderFx fx;
    configure (fx, { { "monoBelowHz", 150.0f } });
    const auto input = noise (512);
    render (fx, input);
    // A copy taken after noise has run through the filter, so the checks below notice states that
    // are advanced or cleared while it is off.
    const auto frozen = fx.sideHighPass;
    const auto cutoff = fx.sideCutoffInUse;

    setParameter (fx, "monoBelowHz", 10.0f);
    render (fx, input);
    EXPECT_EQ (fx.sideHighPass.z1[0], frozen.z1[0]);
    EXPECT_EQ (fx.sideHighPass.z2[0], frozen.z2[0]);
    EXPECT_EQ (fx.sideCutoffInUse, cutoff);
}

TEST (StereoExpander, MixZeroReturnsTheDryInput)
{
    StereoExpanderFx fx;
    configure (fx, { { "mix", 0.0f }, { "width", 2.5f }, { "monoBelowHz", 200.0f } });
    const auto input = noise (1024);
    const auto output = render (fx, input);
    // Equality is exact, so no rounding from the mid/side split may reach the output.
    EXPECT_EQ (output.left, input.left);
    EXPECT_EQ (output.right, input.right);
}

TEST (StereoExpander, WidthGlidesOverTwentyMilliseconds)
{
    StereoExpanderFx fx;
    configure (fx, { { "width", 0.0f }, { "decorrelate", 0.0f } });
    // Set after configure(), so the width glides from 0. Sample i uses the width 2 * (i + 1) /
    // 960, which is 1 at 479 and 2 at 959; the input has no mid, so left is 0.5 times that.
    setParameter (fx, "width", 2.0f);
    const auto output = render (fx, { Signal (960, 0.5f), Signal (960, -0.5f) }, 960);

    // Side 0.5 at a width that reaches 1 after 480 of the 960 steps.
    EXPECT_NEAR (output.left[479], 0.5f, 1.0e-5f);
    EXPECT_NEAR (output.left[959], 1.0f, 1.0e-5f);
}
