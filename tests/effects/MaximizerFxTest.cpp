/*
 * Checks the maximizer's parameters, its look-ahead latency, the ceiling, the shaping curve, the
 * dry mix and the gain reduction reading. The expected path is input gain, then a blend of plain
 * and tanh shaping, then a limiter that works behind a 2 ms delay. Levels that stay under the
 * ceiling isolate the first two stages, and loud ones bring in the limiter. Output is compared
 * with the input 96 samples earlier at 48 kHz.
 */
#include "effects/MaximizerFx.h"
#include "tests/effects/DynamicsTestSupport.h"

using namespace velmora::fx;
using namespace velmora::fx::test;

namespace
{
class MaximizerTest : public ::testing::Test
{
protected:
    void prepare (double rate = 48000.0, int blockSize = 512)
    {
        fx.setRateAndBufferSizeDetails (rate, blockSize);
        fx.prepareToPlay (rate, blockSize);
    }

    MaximizerFx fx;
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (MaximizerTest, ParameterTable)
{
    expectLayout (fx, {
        floatRow ("gainDb", "Gain", 0, 24, 6, NAN, " dB"),
        floatRow ("ceilingDb", "Ceiling", -12, 0, -0.3f, NAN, " dB"),
        floatRow ("releaseMs", "Release", 10, 1000, 120, 150, " ms"),
        floatRow ("softness", "Soft Clip", 0, 1, 0.3f, NAN, ""),
        floatRow ("mix", "Mix", 0, 1, 1, NAN, ""),
    });

    // The last number in the row is the value at the middle of the control. For 150 ms in 10 to
    // 1000 ms the skew is ln(0.5) / ln(140 / 990) = 0.354.
    auto* release = dynamic_cast<juce::AudioParameterFloat*> (fx.apvts.getParameter ("releaseMs"));
    EXPECT_NEAR (release->getNormalisableRange().skew, 0.354f, 0.001f);
}

TEST_F (MaximizerTest, LatencyIsTwoMillisecondsAndMatchesTheImpulseDelay)
{
    struct Case { double rate; int latency; };
    // 2 ms at 44.1 kHz is 88.2 samples, reported as 88.
    for (const auto& c : { Case { 44100.0, 88 }, Case { 48000.0, 96 }, Case { 4000.0, 8 }, Case { 96000.0, 192 } })
    {
        // With no gain and no softness, an impulse of 0.25 stays under the ceiling and must come
        // out at its own height.
        setParam (fx, "gainDb", 0);
        setParam (fx, "softness", 0);
        prepare (c.rate);
        EXPECT_EQ (fx.getLatencySamples(), c.latency) << c.rate;

        juce::AudioBuffer<float> buffer (2, 1024);
        buffer.clear();
        buffer.setSample (0, 0, 0.25f);
        buffer.setSample (1, 0, 0.25f);
        fx.processBlock (buffer, midi);
        // A threshold of zero finds the first sample that is not silent, so anything leaking out
        // ahead of the delay would fail too.
        EXPECT_EQ (firstAbove (buffer, 0, 0.0f), c.latency) << c.rate;
        EXPECT_NEAR (buffer.getSample (0, c.latency), 0.25f, 1.0e-6f);
    }
}

TEST_F (MaximizerTest, LoudSineNeverPassesTheCeiling)
{
    // The ceiling has to hold for any split into blocks: single samples, an odd size that does not
    // divide the 96-sample delay, and a large block.
    for (const int blockSize : { 1, 37, 512 })
        for (const float softness : { 0.0f, 0.3f, 1.0f })
        {
            SCOPED_TRACE (juce::String (blockSize) + " / " + juce::String (softness));
            setParam (fx, "gainDb", 24);
            setParam (fx, "ceilingDb", -0.3f);
            setParam (fx, "softness", softness);
            prepare (48000.0, blockSize);

            // A full-scale sine raised by 24 dB peaks near 15.8, against a ceiling of 0.966.
            auto buffer = sine (24000, 997.0, 48000.0, 1.0f);
            processInBlocks (fx, buffer, blockSize);
            EXPECT_EQ (peakOf (buffer, 0, 0, 96), 0.0f);
            // The factor just above 1 allows for float rounding only.
            EXPECT_LE (peakOf (buffer, 0, 0, 24000), std::pow (10.0f, -0.3f / 20.0f) * (1.0f + 1.0e-6f));
            EXPECT_LE (peakOf (buffer, 1, 0, 24000), std::pow (10.0f, -0.3f / 20.0f) * (1.0f + 1.0e-6f));
            // Pure tanh never exceeds the ceiling by itself, so only a partly plain clip needs the gain computer.
            if (softness < 1.0f)
                EXPECT_LT (fx.gainReductionDb.load(), -1.0f);
            else
                EXPECT_NEAR (fx.gainReductionDb.load(), 0.0f, 1.0e-4f);
        }
}

TEST_F (MaximizerTest, ShapingStageBelowTheCeiling)
{
    // A level that the gain keeps under the ceiling needs no gain computer,
    // so the output is the delayed shaping stage alone.
    struct Case { float softness, input; };
    for (const auto& c : { Case { 0.0f, 0.2f }, Case { 1.0f, 0.2f }, Case { 0.5f, -0.3f } })
    {
        setParam (fx, "gainDb", 6);
        setParam (fx, "ceilingDb", 0);
        setParam (fx, "softness", c.softness);
        prepare();

        auto buffer = constant (512, c.input);
        fx.processBlock (buffer, midi);
        // 0.05 is 1/20, so 6 dB becomes a factor of 1.995. With input -0.3 and softness 0.5 the
        // level is -0.599, its tanh is -0.536, and the expected output is halfway between them,
        // -0.567.
        const auto a = c.input * std::pow (10.0f, 6.0f * 0.05f);
        const auto expected = (1.0f - c.softness) * a + c.softness * std::tanh (a);
        // Sample 300 lies well past the 96-sample delay, and the input is constant, so its exact
        // position does not matter.
        EXPECT_NEAR (buffer.getSample (0, 300), expected, 1.0e-5f) << c.softness;
    }
}

TEST_F (MaximizerTest, MixZeroIsTheInputDelayedByTheLookahead)
{
    setParam (fx, "mix", 0);
    setParam (fx, "gainDb", 24);
    prepare();

    auto buffer = sine (2048, 440.0, 48000.0, 0.9f);
    const auto input = buffer;
    fx.processBlock (buffer, midi);
    // Starts where the first input sample comes out. The 24 dB of gain must leave no trace in the
    // dry signal.
    for (int i = 96; i < 2048; ++i)
        ASSERT_EQ (buffer.getSample (1, i), input.getSample (1, i - 96)) << i;
}

TEST_F (MaximizerTest, GainReductionReadingLimits)
{
    prepare();
    auto silence = constant (4800, 0.0f);
    fx.processBlock (silence, midi);
    EXPECT_EQ (fx.gainReductionDb.load(), 0.0f);
    EXPECT_EQ (peakOf (silence, 0, 0, 4800), 0.0f);

    setParam (fx, "gainDb", 24);
    setParam (fx, "softness", 0);
    // 100 is 40 dB over full scale, and 24 dB of gain makes it 64 dB. The reduction needed is more
    // than the reading shows, as it stops at -60 dB.
    auto huge = constant (4800, 100.0f);
    fx.processBlock (huge, midi);
    EXPECT_FLOAT_EQ (fx.gainReductionDb.load(), -60.0f);
}
