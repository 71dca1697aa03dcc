/*
 * Checks the utility effect's gain, pan, width, inversion, swap, DC filter and bass mono against
 * values worked out in the tests or by SciPy. The fixture prepares one effect at 48 kHz, and set()
 * changes a parameter and resets, so rendering starts from the settled value. The glide test alone
 * goes around set(), because the ramp is what it measures.
 */
#include "effects/UtilityBassMonoFx.h"
#include "tests/effects/ToneFxTestSupport.h"

using namespace velmora::fx;
using namespace velmora::fx::test;

namespace
{
constexpr double kRate = 48000.0;

// A fixed seed makes each run identical. The channels draw separate values from -0.5 up to 0.5, so
// the signal has both a mid and a side part.
StereoSignal noise (int length, int seed)
{
    juce::Random random (seed);
    StereoSignal signal { Signal ((size_t) length), Signal ((size_t) length) };
    for (int i = 0; i < length; ++i)
    {
        signal.left[(size_t) i] = random.nextFloat() - 0.5f;
        signal.right[(size_t) i] = random.nextFloat() - 0.5f;
    }
    return signal;
}

struct Utility : ::testing::Test
{
    Utility() { prepare (fx, kRate); }

    void set (const char* id, float value)
    {
        setParameter (fx, id, value);
        // Without the reset the first samples would still glide from the old value and miss the
        // expected steady result.
        fx.reset();
    }

    UtilityBassMonoFx fx;
};
} // namespace

TEST_F (Utility, DefaultsPassTheInputThrough)
{
    const auto input = noise (2048, 1);
    const auto output = render (fx, input);

    for (size_t i = 0; i < input.left.size(); ++i)
    {
        ASSERT_NEAR (output.left[i], input.left[i], 1.0e-6f) << i;
        ASSERT_NEAR (output.right[i], input.right[i], 1.0e-6f) << i;
    }
}

// Without bass mono the width scales the side signal: 0 is mono, 2 doubles it.
TEST_F (Utility, WidthScalesTheSide)
{
    // With 0.4 left and 0.2 right, mid is 0.3 and side 0.1: width 2 gives 0.5 and 0.1, width 0
    // gives 0.3 on both.
    for (const auto width : { 0.0f, 0.5f, 2.0f })
    {
        set ("width", width);
        const auto input = noise (1024, 2);
        const auto output = render (fx, input);

        for (size_t i = 0; i < input.left.size(); ++i)
        {
            const auto mid = (input.left[i] + input.right[i]) * 0.5f;
            const auto side = (input.left[i] - input.right[i]) * 0.5f * width;
            ASSERT_NEAR (output.left[i], mid + side, 2.0e-6f) << width << " at " << i;
            ASSERT_NEAR (output.right[i], mid - side, 2.0e-6f) << width << " at " << i;
        }
    }
}

// With bass mono on, the side signal leaves through the crossover's high band
// only: a fourth-order Linkwitz-Riley high-pass, the square of a second-order
// Butterworth. The mid passes the all-pass sum at unit gain.
TEST_F (Utility, BassMonoRemovesTheSideBelowTheCrossover)
{
    set ("bassMonoEnabled", 1.0f);
    set ("bassMonoFreqHz", 120.0f);

    const std::vector<double> frequencies { 20.0, 40.0, 80.0, 120.0, 240.0, 1000.0 };
    // Squaring the Butterworth magnitude gives 0.5 at the 120 Hz corner, or about -6 dB.
    const auto reference = pythonNumbers (
        "f = " + pythonList (frequencies) + "\n"
        "b, a = signal.butter(2, 120.0, 'highpass', fs=48000.0)\n"
        "_, h = signal.freqz(b, a, worN=np.array(f), fs=48000.0)\n"
        "print(json.dumps(list(np.abs(h) ** 2)))\n");
    // Skips the test when SciPy is missing, and must stand before reference is dereferenced.
    VELMORA_REQUIRE_PYTHON (reference);
    ASSERT_EQ (reference->size(), frequencies.size());

    for (size_t k = 0; k < frequencies.size(); ++k)
    {
        // A right channel of opposite sign leaves no mid signal, so this reads the side path
        // alone; the equal channels below leave no side and read the mid path.
        const auto sideGain = measuredGain (fx, frequencies[k], kRate, 0, -1.0f);
        EXPECT_NEAR (sideGain, (*reference)[k], 1.0e-3 + 1.0e-3 * (*reference)[k]) << frequencies[k];
        EXPECT_NEAR (measuredGain (fx, frequencies[k], kRate, 1, 1.0f), 1.0, 1.0e-3) << frequencies[k];
    }

    // 20 Hz is a sixth of the corner, where a fourth-order slope is down about 62 dB.
    EXPECT_LT (toDb (measuredGain (fx, 20.0, kRate, 0, -1.0f)), -55.0);
    // The value passes through the parameter's 0 to 1 scale and may come back slightly off 120, so
    // the crossover is compared exactly with the stored value instead.
    const auto applied = fx.apvts.getRawParameterValue ("bassMonoFreqHz")->load();
    EXPECT_NEAR (applied, 120.0f, 1.0e-3f);
    EXPECT_EQ (fx.crossover.getCutoffFrequency(), applied);
    EXPECT_EQ (fx.lastCrossoverHz, applied);
}

// left and right are the expected gains of each channel, with pan and gainDb already combined.
struct PanCase
{
    float pan, gainDb, left, right;
};

TEST_F (Utility, EqualPowerPanWithGain)
{
    const PanCase cases[] = {
        { -1.0f, 0.0f, 1.4142135f, 0.0f },
        { 1.0f, 0.0f, 0.0f, 1.4142135f },
        { 0.0f, -6.0f, 0.5011872f, 0.5011872f },
        { -1.0f, 6.0f, 1.4142135f * 1.9952623f, 0.0f },
    };

    // All cases share one effect, so each sets both parameters. The channels carry different
    // levels, so a mix-up between them would show. In the last case 0.5 * 1.4142 * 1.9953 gives
    // about 1.411 on the left.
    for (const auto& c : cases)
    {
        set ("pan", c.pan);
        set ("gainDb", c.gainDb);
        const auto output = render (fx, { Signal (256, 0.5f), Signal (256, 0.25f) });
        EXPECT_NEAR (output.left.back(), 0.5f * c.left, 1.0e-5f) << c.pan << " " << c.gainDb;
        EXPECT_NEAR (output.right.back(), 0.25f * c.right, 1.0e-5f) << c.pan << " " << c.gainDb;
    }
}

TEST_F (Utility, InversionAppliesBeforeTheSwap)
{
    set ("invertLeft", 1.0f);
    set ("swapLR", 1.0f);
    const auto output = render (fx, { Signal (64, 0.5f), Signal (64, 0.25f) });
    EXPECT_NEAR (output.left.back(), 0.25f, 1.0e-6f);
    EXPECT_NEAR (output.right.back(), -0.5f, 1.0e-6f);
}

TEST_F (Utility, DcBlockerDecaysAConstantWithATenHertzCorner)
{
    set ("dcFilter", 1.0f);
    const auto output = render (fx, { Signal (9600, 0.5f), Signal (9600, -0.5f) });
    // The pole is about 0.99869, and a constant input decays as its n-th power: 0.5 at sample 0,
    // about 0.439 at sample 100 and under 0.001 at sample 4800.
    const auto pole = 1.0 - 2.0 * juce::MathConstants<double>::pi * 10.0 / kRate;

    for (const int n : { 0, 100, 4800, 9599 })
    {
        EXPECT_NEAR (output.left[(size_t) n], 0.5 * std::pow (pole, n), 1.0e-4) << n;
        EXPECT_NEAR (output.right[(size_t) n], -0.5 * std::pow (pole, n), 1.0e-4) << n;
    }
}

TEST_F (Utility, GainGlidesOverTenMilliseconds)
{
    // Calls setParameter without a reset, so the gain ramps from 1 instead of jumping to its
    // target.
    setParameter (fx, "gainDb", -60.0f);
    const auto output = render (fx, { Signal (960, 1.0f), Signal (960, 1.0f) }, 960);

    // Halfway through the 480-step ramp the gain sits halfway between 1 and 0.001.
    EXPECT_NEAR (output.left[239], (1.0 + 0.001) * 0.5, 2.0e-3);
    // After the ramp the gain rests at -60 dB, a factor of 0.001.
    EXPECT_NEAR (output.left[959], 0.001, 1.0e-5);
}
