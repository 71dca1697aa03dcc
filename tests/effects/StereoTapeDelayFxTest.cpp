#include "effects/StereoTapeDelayFx.h"
#include "tests/effects/TimeFxTestSupport.h"

using namespace velmora::fx;
using namespace velmora::fx::fxtest;

namespace
{
constexpr double kRate = 48000.0;

// A delay set up to show bare echo positions: no wow, no feedback, wet only.
struct TapeDelayFixture : ::testing::Test
{
    StereoTapeDelayFx fx;
    FixedTempoPlayHead head;

    void SetUp() override
    {
        fx.setPlayHead (&head);
        setParameter (fx, "tapeWow", 0.0f);
        setParameter (fx, "feedback", 0.0f);
        setParameter (fx, "mix", 1.0f);
    }

    juce::AudioBuffer<float> impulseResponse (int samples, float left = 1.0f, float right = 1.0f)
    {
        fx.prepareToPlay (kRate, 512);
        auto signal = silence (samples);
        signal.setSample (0, 0, left);
        signal.setSample (1, 0, right);
        processInBlocks (fx, signal, 512);
        return signal;
    }
};

struct DivisionCase
{
    double bpm;
    int division;
    double expectedSeconds;
};
} // namespace

TEST_F (TapeDelayFixture, SyncedEchoLandsAtTheDivisionOfTheTempo)
{
    const DivisionCase cases[] = {
        { 120.0, 3, 0.5 },         // 1/4
        { 120.0, 6, 0.375 },       // 1/8D
        { 90.0, 8, 60.0 / 90 / 3 }, // 1/8T
        { 140.0, 7, 60.0 / 140 / 4 }, // 1/16
        { 150.0, 2, 60.0 / 150 * 3 }, // 1/2D
        { 60.0, 0, 2.5 - 8.0 / kRate }, // 1/1 of 4 s, held below the line length
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.bpm << " bpm, division " << c.division);
        head.bpm = c.bpm;
        setParameter (fx, "divLeft", (float) c.division);
        setParameter (fx, "divRight", (float) c.division);

        // The line is read one sample short of the target before each push,
        // so an echo lands one sample ahead of the division's length.
        const auto echo = (int) std::lround (c.expectedSeconds * kRate) - 1;
        const auto out = impulseResponse (echo + 2000);
        EXPECT_EQ (peakIndex (out, 0, 0, out.getNumSamples()), echo);
        EXPECT_EQ (peakIndex (out, 1, 0, out.getNumSamples()), echo);
        EXPECT_GT (out.getSample (0, echo), 0.5f); // fractional targets spread the echo a little
    }
}

TEST_F (TapeDelayFixture, WithoutHostTempoDivisionsRunAt120AndMillisecondsWhenUnsynced)
{
    head.bpm = {};
    setParameter (fx, "divLeft", 3.0f);  // 1/4
    setParameter (fx, "divRight", 5.0f); // 1/8
    auto out = impulseResponse (30000);
    EXPECT_EQ (peakIndex (out, 0, 0, 30000), 24000 - 1);
    EXPECT_EQ (peakIndex (out, 1, 0, 30000), 12000 - 1);

    head.bpm = 1.0; // not a usable tempo
    out = impulseResponse (30000);
    EXPECT_EQ (peakIndex (out, 0, 0, 30000), 24000 - 1);

    setParameter (fx, "syncToBpm", 0.0f);
    setParameter (fx, "timeLeftMs", 250.0f);
    setParameter (fx, "timeRightMs", 100.0f);
    out = impulseResponse (15000);
    EXPECT_EQ (peakIndex (out, 0, 0, 15000), 12000 - 1);
    EXPECT_EQ (peakIndex (out, 1, 0, 15000), 4800 - 1);
}

TEST_F (TapeDelayFixture, FeedbackRepeatsAtMultiplesOfTheDelay)
{
    setParameter (fx, "syncToBpm", 0.0f);
    setParameter (fx, "timeLeftMs", 100.0f);
    setParameter (fx, "timeRightMs", 100.0f);
    setParameter (fx, "feedback", 0.5f);
    setParameter (fx, "hpfHz", 20.0f);
    setParameter (fx, "lpfHz", 20000.0f);
    const auto out = impulseResponse (20000);

    const auto first = peakIndex (out, 0, 0, 7000);
    const auto second = peakIndex (out, 0, 7000, 5000);
    EXPECT_EQ (first, 4799);
    EXPECT_NEAR (second, 9598, 2); // the feedback filters add a little phase delay
    EXPECT_LT (std::abs (out.getSample (0, second)), std::abs (out.getSample (0, first)));
}

TEST_F (TapeDelayFixture, PingPongSendsTheRightInputThroughBothSidesInTurn)
{
    setParameter (fx, "syncToBpm", 0.0f);
    setParameter (fx, "timeLeftMs", 100.0f);
    setParameter (fx, "timeRightMs", 100.0f);
    setParameter (fx, "pingPong", 1.0f);
    setParameter (fx, "feedback", 0.9f);
    setParameter (fx, "hpfHz", 20.0f);
    setParameter (fx, "lpfHz", 20000.0f);
    const auto out = impulseResponse (16000, 0.0f, 1.0f);

    // The mono sum reaches the left line at half level, then crosses over.
    EXPECT_NEAR (out.getSample (0, 4799), 0.5f, 1e-3f); // the skewed time maps to 100 ms within a hair
    EXPECT_LT (std::abs (out.getSample (1, 4799)), 1e-6f);
    const auto rightEcho = peakIndex (out, 1, 7000, 5000);
    EXPECT_NEAR (rightEcho, 9598, 2);
    EXPECT_GT (std::abs (out.getSample (1, rightEcho)), 0.1f);
    EXPECT_LT (rms (out, 0, 7000, 5000), rms (out, 1, 7000, 5000) * 0.1f);
}

TEST_F (TapeDelayFixture, MixZeroIsExactlyDryAndTimeChangesGlide)
{
    setParameter (fx, "mix", 0.0f);
    fx.prepareToPlay (kRate, 512);
    auto signal = sine (4096, 440.0, kRate);
    const auto dry = signal;
    processInBlocks (fx, signal, 512);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (signal.getSample (0, i), dry.getSample (0, i));

    // After the first block (1/8D at 120 BPM: 18000 samples) the time
    // glides: a new target moves it by one step of the 80 ms one-pole.
    setParameter (fx, "syncToBpm", 0.0f);
    setParameter (fx, "timeLeftMs", 1000.0f);
    auto block = silence (1);
    processInBlocks (fx, block, 1);
    const auto step = 1.0 - std::exp (-1.0 / (0.08 * kRate));
    EXPECT_NEAR (fx.smoothedDelay[0], 18000.0 + (48000.0 - 18000.0) * step, 0.05);
}
