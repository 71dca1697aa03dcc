/*
 * Checks the transient shaper mainly through its gain over time: gainCurve feeds a constant level,
 * so any change in the output is the gain itself. The tests then compare windows of that curve,
 * with 480 samples being 10 ms at 48 kHz. Other tests cover the parameter table, the default soft
 * clip and silence. GoogleTest builds a new fixture for each test, so parameters do not leak
 * between them.
 */
#include "effects/TransientShaperFx.h"
#include "tests/effects/DynamicsTestSupport.h"

using namespace velmora::fx;
using namespace velmora::fx::test;

namespace
{
constexpr double kRate = 48000.0;

class TransientShaperTest : public ::testing::Test
{
protected:
    // Gain in dB applied to a held 0.1 DC note, sample by sample, soft clip off.
    std::vector<float> gainCurve (float attack, float sustain, float speed, int samples)
    {
        // Tests call this more than once on the same fx, so all three shaping controls are set
        // every time and prepareToPlay starts the next note.
        setParam (fx, "attack", attack);
        setParam (fx, "sustain", sustain);
        setParam (fx, "speed", speed);
        // The clip would bend the level and show up as a gain change in the curve.
        setParam (fx, "softClipOut", 0);
        fx.setRateAndBufferSizeDetails (kRate, 512);
        fx.prepareToPlay (kRate, 512);

        auto buffer = constant (samples, 0.1f);
        processInBlocks (fx, buffer, 512);
        std::vector<float> curve ((size_t) samples);
        for (int i = 0; i < samples; ++i)
            curve[(size_t) i] = dbOf (buffer.getSample (0, i) / 0.1f);
        return curve;
    }

    // The range is half-open and must not be empty, because the iterator is dereferenced at once.
    static float maxOf (const std::vector<float>& v, int from, int to)
    {
        return *std::max_element (v.begin() + from, v.begin() + to);
    }

    static float minOf (const std::vector<float>& v, int from, int to)
    {
        return *std::min_element (v.begin() + from, v.begin() + to);
    }

    TransientShaperFx fx;
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (TransientShaperTest, ParameterTable)
{
    expectLayout (fx, {
        floatRow ("attack", "Attack", -1, 1, 0, NAN, ""),
        floatRow ("sustain", "Sustain", -1, 1, 0, NAN, ""),
        floatRow ("speed", "Speed", 0.5f, 2, 1, 1, "x"),
        boolRow ("softClipOut", "Soft Clip Out", true),
        floatRow ("outputGainDb", "Output", -12, 12, 0, NAN, " dB"),
    });
}

// With attack and sustain at 0 the remaining default stage is tanh, so a full-scale input gives
// 0.7616. Once the clip is off the comparison is bit-exact, which demands a gain of exactly 1 on
// each sample.
TEST_F (TransientShaperTest, DefaultsAreASoftClipAndOffIsIdentity)
{
    fx.prepareToPlay (kRate, 512);
    auto buffer = constant (64, 1.0f);
    fx.processBlock (buffer, midi);
    EXPECT_NEAR (buffer.getSample (0, 0), std::tanh (1.0f), 1.0e-6f);
    EXPECT_NEAR (buffer.getSample (1, 63), 0.7616f, 1.0e-4f);

    setParam (fx, "softClipOut", 0);
    auto plain = sine (512, 300.0, kRate, 0.9f);
    const auto input = plain;
    fx.processBlock (plain, midi);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (plain.getSample (0, i), input.getSample (0, i));
}

// The first 10 ms must move by more than 10 dB, no sample may pass 15 dB either way, and after two
// seconds of the held note the gain is back near 0 dB.
TEST_F (TransientShaperTest, AttackLiftsOrCutsTheOnsetOnly)
{
    const auto lifted = gainCurve (1.0f, 0.0f, 1.0f, 96000);
    EXPECT_GT (maxOf (lifted, 0, 480), 10.0f);
    EXPECT_LE (maxOf (lifted, 0, 96000), 15.0f + 1.0e-3f);
    EXPECT_NEAR (lifted.back(), 0.0f, 0.05f);

    const auto cut = gainCurve (-1.0f, 0.0f, 1.0f, 96000);
    EXPECT_LT (minOf (cut, 0, 480), -10.0f);
    EXPECT_GE (minOf (cut, 0, 96000), -15.0f - 1.0e-3f);
    EXPECT_NEAR (cut.back(), 0.0f, 0.05f);
}

TEST_F (TransientShaperTest, SustainLiftsTheBodyNotTheOnset)
{
    const auto body = gainCurve (0.0f, 1.0f, 1.0f, 192000);
    const auto onset = gainCurve (1.0f, 0.0f, 1.0f, 192000);
    EXPECT_GT (maxOf (body, 480, 4800), 3.0f);            // 10 to 100 ms into the note
    // Sample 2400 is 50 ms in, when the attack gain has already fallen below 1 dB.
    EXPECT_GT (body[2400], onset[2400] + 3.0f);           // the body outlasts the attack detector
    EXPECT_LT (onset[2400], 1.0f);
    EXPECT_NEAR (body.back(), 0.0f, 0.05f);               // the slow follower has caught up
}

TEST_F (TransientShaperTest, DoubleSpeedHalvesEveryTimeConstant)
{
    const auto normal = gainCurve (1.0f, 1.0f, 1.0f, 9600);
    const auto fast = gainCurve (1.0f, 1.0f, 2.0f, 9600);
    // Sample i at speed 2 should match sample 2i at speed 1, for example 10 against 20. The last
    // pair is 4760 and 9520, still inside the 9600 samples.
    for (int i = 10; i < 4800; i += 50)
        EXPECT_NEAR (fast[(size_t) i], normal[(size_t) (2 * i)], 0.15f) << i;
}

TEST_F (TransientShaperTest, SilenceLeavesOnlyTheOutputGain)
{
    setParam (fx, "attack", 1);
    setParam (fx, "sustain", 1);
    fx.prepareToPlay (kRate, 512);
    auto silence = constant (4800, 0.0f);
    fx.processBlock (silence, midi);
    // With no input the follower has to stay at exactly zero; a NaN from dividing silence by
    // silence would fail this comparison too.
    EXPECT_EQ (fx.envFast, 0.0f);
    EXPECT_EQ (peakOf (silence, 0, 0, 4800), 0.0f);
}
