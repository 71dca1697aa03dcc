/*
 * Drives a three-band dynamics effect with signals whose band levels are known in advance, then
 * reads its band gains and envelopes as well as the audio. The audio tests set parameters, prepare
 * the effect and then process in place. Constant signals load the low band alone, and tones placed
 * between the crossovers load one band each. The gain curve is also checked by itself through a
 * static function.
 */
#include "effects/MultibandOttFx.h"
#include "tests/effects/DynamicsTestSupport.h"

using namespace velmora::fx;
using namespace velmora::fx::test;

namespace
{
constexpr double kRate = 48000.0;

// GoogleTest builds a new fixture for each TEST_F, so no state passes between tests; loops inside
// a test reuse the same effect.
class MultibandTest : public ::testing::Test
{
protected:
    void prepare (int blockSize = 512)
    {
        // JUCE's getSampleRate() and getBlockSize() return what is set here, not the arguments of
        // prepareToPlay, so this call comes first.
        fx.setRateAndBufferSizeDetails (kRate, blockSize);
        fx.prepareToPlay (kRate, blockSize);
    }

    MultibandOttFx fx;
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (MultibandTest, ParameterTable)
{
    // The two crossover ranges do not overlap: low/mid ends at 400 Hz and mid/high starts at 1000
    // Hz, so no setting can swap them.
    expectLayout (fx, {
        floatRow ("depth", "Depth", 0, 1, 0.5f, NAN, ""),
        floatRow ("time", "Time", 0.1f, 2, 1, NAN, ""),
        floatRow ("upwardAmount", "Upward", 0, 1, 0.7f, NAN, ""),
        floatRow ("downwardAmount", "Downward", 0, 1, 0.7f, NAN, ""),
        floatRow ("lowMidFreqHz", "Low / Mid", 60, 400, 120, 160, " Hz"),
        floatRow ("midHighFreqHz", "Mid / High", 1000, 6000, 2500, 2500, " Hz"),
        floatRow ("lowGainDb", "Low Gain", -12, 12, 0, NAN, " dB"),
        floatRow ("midGainDb", "Mid Gain", -12, 12, 0, NAN, " dB"),
        floatRow ("highGainDb", "High Gain", -12, 12, 0, NAN, " dB"),
        floatRow ("outputGainDb", "Output", -12, 12, 0, NAN, " dB"),
    });
}

TEST_F (MultibandTest, GainComputer)
{
    struct Case { float level, up, down, expected; };
    // At -8 dB the level is 10 dB over -18 and the cut is 0.9 of that, 9 dB, scaled by the
    // downward amount. At -50 dB it is 14 dB under -36 and the lift is 0.75 of that, 10.5 dB,
    // scaled by the upward amount. At -60 dB the lift of 0.75 x 24 = 18 dB is halved by the fade
    // to 9.
    const Case cases[] = {
        { -8.0f, 1.0f, 1.0f, -9.0f },    // downward above -18
        { -8.0f, 1.0f, 0.5f, -4.5f },
        { -25.0f, 1.0f, 1.0f, 0.0f },    // the untouched band
        { -36.0f, 1.0f, 1.0f, 0.0f },
        { -50.0f, 1.0f, 1.0f, 10.5f },   // upward below -36
        { -50.0f, 0.5f, 1.0f, 5.25f },
        { -60.0f, 1.0f, 1.0f, 9.0f },    // 18 dB cap, half faded
        { -70.0f, 1.0f, 1.0f, 0.0f },    // faded out: noise is not lifted
    };

    for (const auto& c : cases)
        EXPECT_NEAR (MultibandOttFx::bandGainComputerDb (c.level, c.up, c.down), c.expected, 1.0e-4f) << c.level;
}

TEST_F (MultibandTest, SteadyLowBandSettlesAtTheComputedGain)
{
    // DC sits entirely in the low band, so its power level is exact.
    struct Case { float levelDb, up, down, expected; };
    for (const auto& c : { Case { -8.0f, 0.7f, 1.0f, -9.0f }, Case { -50.0f, 1.0f, 0.7f, 10.5f },
                           Case { -25.0f, 1.0f, 1.0f, 0.0f } })
    {
        setParam (fx, "upwardAmount", c.up);
        setParam (fx, "downwardAmount", c.down);
        prepare();
        auto buffer = constant (48000, std::pow (10.0f, c.levelDb / 20.0f));
        processInBlocks (fx, buffer, 512);
        EXPECT_NEAR (fx.bandGainDb[0], c.expected, 0.05f) << c.levelDb;
        // The two empty bands lie below the level where the lift has faded out, so they get no
        // boost although the upward amount is on.
        EXPECT_NEAR (fx.bandGainDb[1], 0.0f, 0.05f);
        EXPECT_NEAR (fx.bandGainDb[2], 0.0f, 0.05f);
        // The array has an entry beyond the three bands, which must stay exactly zero.
        EXPECT_EQ (fx.bandGainDb[3], 0.0f);
    }
}

TEST_F (MultibandTest, DepthZeroIsDryTimesOutputButStillAnalyses)
{
    setParam (fx, "depth", 0);
    setParam (fx, "outputGainDb", 6);
    prepare();

    auto buffer = constant (24000, std::pow (10.0f, -8.0f / 20.0f));
    const auto input = buffer;
    processInBlocks (fx, buffer, 512);
    const auto output = std::pow (10.0f, 6.0f / 20.0f);
    for (int i = 0; i < buffer.getNumSamples(); i += 97)
        ASSERT_FLOAT_EQ (buffer.getSample (0, i), input.getSample (0, i) * output);
    // At the default downward amount of 0.7 the low band heads for 0.7 x -9 = -6.3 dB, so after
    // half a second it must be past -5.
    EXPECT_LT (fx.bandGainDb[0], -5.0f);
}

TEST_F (MultibandTest, UntouchedBandsGiveTheCrossoverAllPass)
{
    // One tone per band, each band between -36 and -18 dB of power.
    auto tones = [] {
        // A sine of amplitude 0.06 has a power of 0.06^2 / 2 = 0.0018, about -27.4 dB, well inside
        // the untouched range.
        auto buffer = sine (48000, 50.0, kRate, 0.06f);
        for (const double frequency : { 700.0, 9000.0 })
        {
            const auto tone = sine (48000, frequency, kRate, 0.06f);
            for (int c = 0; c < 2; ++c)
                buffer.addFrom (c, 0, tone, c, 0, 48000);
        }
        return buffer;
    };

    auto render = [&] (float amount)
    {
        setParam (fx, "depth", 1);
        setParam (fx, "upwardAmount", amount);
        setParam (fx, "downwardAmount", amount);
        prepare();
        auto buffer = tones();
        processInBlocks (fx, buffer, 512);
        return buffer;
    };

    // With both amounts 0 no band ever moves: the output is the crossover's all-pass.
    const auto allPass = render (0.0f);
    const auto input = tones();
    // An all-pass shifts phase, so the samples differ from the input and only the level can be
    // compared, once the filters have settled.
    EXPECT_NEAR (dbOf (allPass.getRMSLevel (0, 24000, 24000)), dbOf (input.getRMSLevel (0, 24000, 24000)), 0.05f);

    const auto processed = render (1.0f);
    for (int b = 0; b < 3; ++b)
        EXPECT_NEAR (fx.bandGainDb[b], 0.0f, 1.0e-3f) << b;
    for (int i = 24000; i < 48000; i += 13)
        ASSERT_NEAR (processed.getSample (1, i), allPass.getSample (1, i), 1.0e-4f) << i;
}

TEST_F (MultibandTest, TimeScalesTheBandEnvelopes)
{
    // Once a DC note stops, the low band's power envelope falls by 1/e per
    // release time (140 ms x time); the crossover's own tail is long gone by then.
    for (const float time : { 0.1f, 1.0f, 2.0f })
    {
        setParam (fx, "time", time);
        prepare();
        auto note = constant (48000, 0.5f);
        processInBlocks (fx, note, 512);

        auto settle = constant (480, 0.0f);
        fx.processBlock (settle, midi);
        const auto before = fx.envelope[0];
        // For the three times this is 672, 6720 and 13440 frames, one release time each, so the
        // ratio should be about 0.368 every time.
        auto release = constant ((int) std::lround (0.140 * time * kRate), 0.0f);
        fx.processBlock (release, midi);
        EXPECT_NEAR (fx.envelope[0] / before, std::exp (-1.0f), 0.005f) << time;
    }
}

TEST_F (MultibandTest, LowSampleRatesKeepTheTopCrossoverBelowNyquist)
{
    // At these rates the top of the mid/high range lies at or above half the
    // sample rate; the split must stay stable and still sum to an all-pass.
    for (const double rate : { 8000.0, 11025.0 })
    {
        SCOPED_TRACE (rate);
        setParam (fx, "midHighFreqHz", 6000.0f);
        setParam (fx, "lowMidFreqHz", 400.0f);
        setParam (fx, "depth", 1.0f);
        setParam (fx, "upwardAmount", 0.0f);
        setParam (fx, "downwardAmount", 0.0f);
        fx.setRateAndBufferSizeDetails (rate, 512);
        fx.prepareToPlay (rate, 512);

        const auto samples = (int) rate * 2;
        auto input = sine (samples, 100.0, rate, 0.2f);
        // The added tones stay below 4000 Hz, the Nyquist limit of the lower rate.
        for (const double frequency : { 1500.0, 3000.0 })
        {
            const auto tone = sine (samples, frequency, rate, 0.2f);
            for (int c = 0; c < 2; ++c)
                input.addFrom (c, 0, tone, c, 0, samples);
        }

        auto output = input;
        processInBlocks (fx, output, 512);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < samples; ++i)
                ASSERT_TRUE (std::isfinite (output.getSample (c, i))) << i;
        EXPECT_NEAR (dbOf (output.getRMSLevel (0, samples / 2, samples / 2)),
                     dbOf (input.getRMSLevel (0, samples / 2, samples / 2)), 0.1f);
    }
}
