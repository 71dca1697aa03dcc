/*
 * Drives one limiter through whole processBlock calls and checks its latency, ceiling, release and
 * gain-reduction reading. The fixture gives each test a fresh effect; a test sets parameters,
 * calls prepare, then passes in buffers that are processed in place. Besides the audio, the tests
 * read the effect's own state, such as currentGain and the oversampler, so renaming or retiming
 * those members breaks them.
 */
#include "effects/BrickwallLimiterFx.h"
#include "tests/effects/DynamicsTestSupport.h"

#include <random>

using namespace velmora::fx;
using namespace velmora::fx::test;

namespace
{
class LimiterTest : public ::testing::Test
{
protected:
    void prepare (double rate = 48000.0, int blockSize = 512)
    {
        fx.setRateAndBufferSizeDetails (rate, blockSize);
        fx.prepareToPlay (rate, blockSize);
    }

    // Index of the largest output magnitude for a small impulse at sample 0.
    int measuredImpulseDelay (int samples = 4096)
    {
        // The impulse of 0.25 stays below even the lowest ceiling of -6 dB (about 0.5), so at 0 dB
        // input gain no limiting distorts the measurement. The 4096 samples go through in one call
        // although prepare announced 512, so the effect must accept blocks larger than announced.
        juce::AudioBuffer<float> buffer (2, samples);
        buffer.clear();
        buffer.setSample (0, 0, 0.25f);
        buffer.setSample (1, 0, 0.25f);
        juce::MidiBuffer midi;
        fx.processBlock (buffer, midi);

        int best = 0;
        // The strict comparison keeps the earliest of equal peaks, and an all-zero output gives 0.
        for (int i = 1; i < samples; ++i)
            if (std::abs (buffer.getSample (0, i)) > std::abs (buffer.getSample (0, best)))
                best = i;
        return best;
    }

    BrickwallLimiterFx fx;
    juce::MidiBuffer midi;
};

// Both channels hold +1 or -1 throughout, so the limiter sees a constant magnitude. With
// halfPeriod 24, samples 0 to 23 are +1 and 24 to 47 are -1.
juce::AudioBuffer<float> fullScaleSquare (int samples, int halfPeriod)
{
    juce::AudioBuffer<float> buffer (2, samples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, (i / halfPeriod) % 2 == 0 ? 1.0f : -1.0f);
    return buffer;
}
} // namespace

TEST_F (LimiterTest, ParameterTable)
{
    expectLayout (fx, {
        floatRow ("inputGainDb", "Input Gain", 0, 24, 0, NAN, " dB"),
        floatRow ("ceilingDb", "Ceiling", -6, 0, -0.3f, NAN, " dB"),
        floatRow ("releaseMs", "Release", 10, 500, 80, 80, " ms"),
        floatRow ("lookaheadMs", "Lookahead", 0, 5, 2, NAN, " ms"),
        boolRow ("truePeakOversample", "True Peak (4x)", true),
    });
}

TEST_F (LimiterTest, ReportedLatencyEqualsTheMeasuredDelay)
{
    // lookaheadSamples is the look-ahead in whole samples: 2 ms at 44100 Hz is 88.2, so 88.
    struct Case { double rate; float lookaheadMs; bool truePeak; int lookaheadSamples; };
    const Case cases[] = {
        { 48000.0, 2.0f, false, 96 },  { 44100.0, 2.0f, false, 88 }, { 48000.0, 0.0f, false, 0 },
        { 48000.0, 5.0f, false, 240 }, { 48000.0, 2.0f, true, 96 },  { 44100.0, 2.0f, true, 88 },
        { 44100.0, 0.0f, true, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.lookaheadMs) + " ms, tp " + juce::String ((int) c.truePeak));
        setParam (fx, "lookaheadMs", c.lookaheadMs);
        setParam (fx, "truePeakOversample", c.truePeak ? 1.0f : 0.0f);
        prepare (c.rate);

        // Read before any block has run, so prepareToPlay alone must have set it.
        const auto latency = fx.getLatencySamples();
        // Oversampling adds its own filter delay, which may be fractional and is rounded to whole
        // samples.
        if (c.truePeak)
            EXPECT_EQ (latency, c.lookaheadSamples + (int) std::lround (fx.oversampler->getLatencyInSamples()));
        else
            EXPECT_EQ (latency, c.lookaheadSamples);
        EXPECT_EQ (measuredImpulseDelay(), latency);
    }
}

TEST_F (LimiterTest, ChangingModeOrLookaheadRestartsAndReportsTheNewLatency)
{
    setParam (fx, "truePeakOversample", 0);
    prepare();
    EXPECT_EQ (fx.getLatencySamples(), 96);

    auto loud = fullScaleSquare (4800, 24);
    processInBlocks (fx, loud, 512);
    // A full-scale signal under the -0.3 dB ceiling needs a gain of about 0.966, so the limiter is
    // visibly working before the mode changes.
    EXPECT_LT (fx.currentGain, 0.99f);

    setParam (fx, "truePeakOversample", 1);
    // One silent sample is enough to apply a changed parameter. The 80 ms release could hardly
    // move the gain in that time, so a reading near 1 means the state was restarted.
    auto one = constant (1, 0.0f);
    fx.processBlock (one, midi);
    const auto withOversampler = 96 + (int) std::lround (fx.oversampler->getLatencyInSamples());
    EXPECT_EQ (fx.getLatencySamples(), withOversampler);
    EXPECT_TRUE (fx.lastTruePeak);
    EXPECT_NEAR (fx.currentGain, 1.0f, 1.0e-3f);

    setParam (fx, "lookaheadMs", 1.0f);
    fx.processBlock (one, midi);
    // Going from 2 ms to 1 ms removes 48 samples at 48 kHz; the oversampler's share stays.
    EXPECT_EQ (fx.getLatencySamples(), withOversampler - 48);
    EXPECT_EQ (measuredImpulseDelay(), fx.getLatencySamples());
}

TEST_F (LimiterTest, CeilingHoldsInEveryModeAndBlockSize)
{
    // The fixed seed makes the noise repeatable, while the shared generator gives each combination
    // a different stretch of it.
    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (const bool truePeak : { false, true })
        for (const float lookahead : { 0.0f, 2.0f, 5.0f })
            for (const int blockSize : { 1, 37, 512, 5000 })
            {
                SCOPED_TRACE (juce::String ("tp ") + juce::String ((int) truePeak) + " la " + juce::String (lookahead)
                              + " block " + juce::String (blockSize));
                setParam (fx, "truePeakOversample", truePeak ? 1.0f : 0.0f);
                setParam (fx, "lookaheadMs", lookahead);
                setParam (fx, "inputGainDb", 18.0f);
                setParam (fx, "ceilingDb", -1.0f);
                prepare (48000.0, blockSize);

                juce::AudioBuffer<float> buffer (2, 12000);
                // Every 3000 samples a burst of 100 loud ones arrives. After 18 dB of gain (about
                // 7.94 times) bursts peak near 7.9, but the rest stays below 0.4, under the 0.891
                // ceiling, so the limiter must catch sudden onsets, including one at sample 0.
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (c, i, noise (random) * (i % 3000 < 100 ? 1.0f : 0.05f));

                processInBlocks (fx, buffer, blockSize);
                const auto ceiling = std::pow (10.0f, -1.0f / 20.0f);
                EXPECT_LE (peakOf (buffer, 0, 0, buffer.getNumSamples()), ceiling);
                EXPECT_LE (peakOf (buffer, 1, 0, buffer.getNumSamples()), ceiling);
            }
}

TEST_F (LimiterTest, SteadySquareSettlesAtTheCeiling)
{
    for (const float inputGain : { 0.0f, 6.0f })
    {
        setParam (fx, "truePeakOversample", 0);
        setParam (fx, "inputGainDb", inputGain);
        prepare();

        auto buffer = fullScaleSquare (48000, 50);
        processInBlocks (fx, buffer, 512);
        // By sample 40000 more than ten default release times have passed.
        EXPECT_NEAR (peakOf (buffer, 0, 40000, 8000), std::pow (10.0f, -0.3f / 20.0f), 1.0e-4f);
        // The reduction covers the drive plus the ceiling: 6 dB of input gain reads -6.3 dB.
        EXPECT_NEAR (fx.gainReductionDb.load(), -(0.3f + inputGain), 0.01f);
    }
}

TEST_F (LimiterTest, ReleaseRecoversWithItsTimeConstantAndSilenceReadsZero)
{
    setParam (fx, "truePeakOversample", 0);
    setParam (fx, "inputGainDb", 12.0f);
    setParam (fx, "releaseMs", 50.0f);
    prepare();

    auto loud = fullScaleSquare (24000, 50);
    processInBlocks (fx, loud, 512);
    const auto held = fx.currentGain;
    // 12 dB of drive against -0.3 dB needs a gain of about 0.243.
    ASSERT_LT (held, 0.3f);

    // The window still holds the loud need for look-ahead + 1 samples, then the release runs.
    auto quiet = constant (97 + 2400, 0.0f);
    fx.processBlock (quiet, midi);
    // 2400 samples are one 50 ms time constant, so the missing gain of 0.757 shrinks to about
    // 0.279.
    EXPECT_NEAR (1.0f - fx.currentGain, (1.0f - held) * std::exp (-1.0f), 0.01f);

    auto silence = constant (48000, 0.0f);
    processInBlocks (fx, silence, 512);
    EXPECT_NEAR (fx.gainReductionDb.load(), 0.0f, 1.0e-3f);
}

TEST_F (LimiterTest, GainReductionReadingStopsAtMinus80)
{
    setParam (fx, "truePeakOversample", 0);
    setParam (fx, "inputGainDb", 24.0f);
    setParam (fx, "ceilingDb", -6.0f);
    prepare();

    auto huge = constant (4800, 1000.0f);
    fx.processBlock (huge, midi);
    // 1000 is 60 dB, plus 24 dB of drive, against a -6 dB ceiling: 90 dB of reduction. Only the
    // reading stops at -80; the output must still meet the ceiling.
    EXPECT_FLOAT_EQ (fx.gainReductionDb.load(), -80.0f);
    EXPECT_LE (peakOf (huge, 0, 0, 4800), std::pow (10.0f, -6.0f / 20.0f));
}
