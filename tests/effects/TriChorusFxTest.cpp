#include "effects/TriChorusFx.h"
#include "tests/effects/TimeFxTestSupport.h"

using namespace velmora::fx;
using namespace velmora::fx::fxtest;

namespace
{
constexpr double kRate = 48000.0;

// Centre of mass of |x| over a window: where a smeared impulse arrived.
double arrival (const juce::AudioBuffer<float>& buffer, int channel, int start, int count)
{
    double weighted = 0.0, total = 0.0;
    for (int i = start; i < start + count; ++i)
    {
        const auto magnitude = std::abs ((double) buffer.getSample (channel, i));
        weighted += magnitude * i;
        total += magnitude;
    }
    return total > 0.0 ? weighted / total : -1.0;
}

// When an impulse sent at sample 0 leaves voice j: the sample n at which the
// voice's delay (read one short before the push) reaches back to 0, with the
// modulator at 0.05 Hz starting from phase 0.
double expectedArrival (int voice, double depthMs, double centreMs)
{
    double n = centreMs * 48.0;
    for (int i = 0; i < 50; ++i)
    {
        const auto delay = std::sin (juce::MathConstants<double>::twoPi * (voice / 3.0 + 0.05 * n / kRate)) * depthMs * 48.0
                           + centreMs * 48.0;
        n = juce::jlimit (4.0, 0.06 * kRate - 4.0, delay) - 1.0;
    }
    return n;
}

juce::AudioBuffer<float> chorusImpulse (TriChorusFx& fx, int samples)
{
    fx.prepareToPlay (kRate, 512);
    auto signal = silence (samples);
    signal.setSample (0, 0, 1.0f);
    signal.setSample (1, 0, 1.0f);
    processInBlocks (fx, signal, 512);
    return signal;
}

struct ChorusFixture : ::testing::Test
{
    TriChorusFx fx;
    void SetUp() override
    {
        setParameter (fx, "mix", 1.0f);
        setParameter (fx, "hpfHz", 20.0f);
        setParameter (fx, "rateHz", 0.05f); // the voices barely move while the impulse passes
    }
};
} // namespace

TEST_F (ChorusFixture, VoicesSitAThirdOfACycleApartAroundTheCentre)
{
    struct Case { float depthMs, centreMs; };
    for (const auto& c : { Case { 4.5f, 8.0f }, Case { 10.0f, 20.0f }, Case { 15.0f, 25.0f } })
    {
        SCOPED_TRACE (testing::Message() << c.depthMs << " ms around " << c.centreMs << " ms");
        setParameter (fx, "depthMs", c.depthMs);
        setParameter (fx, "centerDelayMs", c.centreMs);
        const auto out = chorusImpulse (fx, 3000);

        // Spread 1: voice 0 hard left, voice 2 hard right, voice 1 in both.
        const auto voice0 = expectedArrival (0, c.depthMs, c.centreMs);
        const auto voice1 = expectedArrival (1, c.depthMs, c.centreMs);
        const auto voice2 = expectedArrival (2, c.depthMs, c.centreMs);
        EXPECT_LT (voice2, c.centreMs * 48.0);
        EXPECT_GT (voice1, c.centreMs * 48.0);
        EXPECT_NEAR (arrival (out, 0, (int) voice0 - 20, 40), voice0, 1.0);
        EXPECT_NEAR (arrival (out, 1, (int) voice2 - 20, 40), voice2, 1.0);
        EXPECT_NEAR (arrival (out, 0, (int) voice1 - 20, 40), voice1, 1.0);
        EXPECT_NEAR (arrival (out, 1, (int) voice1 - 20, 40), voice1, 1.0);
    }
}

TEST_F (ChorusFixture, ZeroSpreadCentresEveryVoice)
{
    setParameter (fx, "stereoSpread", 0.0f);
    const auto out = chorusImpulse (fx, 4000);
    for (int i = 0; i < 4000; ++i)
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << i;
    // Each voice at cos(pi/4) * 0.7071 of its tap, where spread 1 gives
    // voice 0 all of 0.7071 on the left: compare its echo near 385 samples.
    setParameter (fx, "stereoSpread", 1.0f);
    const auto wide = chorusImpulse (fx, 4000);
    // (Peaks, not sums: the high-pass tails of the other voices overlap.)
    EXPECT_NEAR (out.getMagnitude (0, 365, 40) / wide.getMagnitude (0, 365, 40), 0.5 / 0.7071, 0.01);
}

TEST_F (ChorusFixture, FastDeepSweepStaysInsideTheLine)
{
    setParameter (fx, "rateHz", 8.0f);
    setParameter (fx, "depthMs", 15.0f);
    setParameter (fx, "centerDelayMs", 25.0f);
    fx.prepareToPlay (kRate, 512);
    auto signal = sine (48000, 300.0, kRate);
    processInBlocks (fx, signal, 512);
    EXPECT_GT (rms (signal, 0, 24000, 24000), 0.05f);
    EXPECT_LT (signal.getMagnitude (0, 0, 48000), 1.5f);
}

TEST_F (ChorusFixture, MixZeroIsExactlyDry)
{
    setParameter (fx, "mix", 0.0f);
    fx.prepareToPlay (kRate, 512);
    auto signal = sine (4096, 440.0, kRate);
    const auto dry = signal;
    processInBlocks (fx, signal, 512);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (signal.getSample (0, i), dry.getSample (0, i));
}
