#include "effects/PhaserFlangerFx.h"
#include "tests/effects/TimeFxTestSupport.h"

using namespace velmora::fx;
using namespace velmora::fx::fxtest;

namespace
{
constexpr double kRate = 48000.0;

struct PhaserFixture : ::testing::Test
{
    PhaserFlangerFx fx;
    FixedTempoPlayHead head;

    void SetUp() override
    {
        fx.setPlayHead (&head);
        setParameter (fx, "feedback", 0.0f);
        setParameter (fx, "rateHz", 0.05f); // the sweep barely moves during a measurement
        setParameter (fx, "centerFreqHz", 1000.0f);
    }

    // Output level of a sine at frequency relative to its input level,
    // measured after the all-pass chain has settled.
    float relativeLevel (int channel, double frequency)
    {
        fx.prepareToPlay (kRate, 512);
        auto signal = sine (1440, frequency, kRate);
        processInBlocks (fx, signal, 512);
        return rms (signal, channel, 480, 960) / (0.5f / std::sqrt (2.0f));
    }
};
} // namespace

TEST (PhaserFlanger, DivisionTableClampsItsIndex)
{
    EXPECT_EQ (phaserDivisionBeats (-1), 16.0);
    EXPECT_EQ (phaserDivisionBeats (4), 1.0);
    EXPECT_EQ (phaserDivisionBeats (9), 0.25);
}

TEST_F (PhaserFixture, NotchSitsWhereTheSweepPutsTheStages)
{
    // Six stages give 540 degrees at their break frequency: a half mix cancels there.
    setParameter (fx, "mix", 0.5f);
    struct Case { float depth; float stereoDeg; int channel; double notchHz; };
    const Case cases[] = {
        { 0.7f, 90.0f, 0, 1000.0 },  // left starts at the centre
        { 1.0f, 90.0f, 1, 4000.0 },  // right a quarter cycle ahead: two octaves up
        { 0.5f, 90.0f, 1, 2000.0 },
        { 1.0f, 0.0f, 1, 1000.0 },   // no offset: right follows left
        { 1.0f, 180.0f, 1, 1000.0 }, // opposite phase, and sin is 0 there too
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "depth " << c.depth << " offset " << c.stereoDeg);
        setParameter (fx, "depth", c.depth);
        setParameter (fx, "stereoPhaseDeg", c.stereoDeg);
        EXPECT_LT (relativeLevel (c.channel, c.notchHz), 0.05f);
        EXPECT_GT (relativeLevel (c.channel, c.notchHz * 0.5), 0.8f);
    }
}

TEST_F (PhaserFixture, StageChoiceMovesTheNotches)
{
    setParameter (fx, "mix", 0.5f);
    // Four stages make 360 degrees at the break frequency: full level there.
    setParameter (fx, "stages", 0.0f);
    EXPECT_GT (relativeLevel (0, 1000.0), 0.95f);
    setParameter (fx, "stages", 1.0f);
    EXPECT_LT (relativeLevel (0, 1000.0), 0.05f);
}

TEST_F (PhaserFixture, FlangerDelayIsTheCentrePeriodScaledByTheSweep)
{
    setParameter (fx, "mode", 1.0f);
    setParameter (fx, "mix", 1.0f);
    struct Case { float centreHz; float depth; double leftSamples; double rightSamples; };
    const Case cases[] = {
        { 1000.0f, 1.0f, 48.0, 96.0 },   // 1 ms; right at the sweep top, 2^1
        { 1000.0f, 0.5f, 48.0, 48.0 * std::sqrt (2.0) },
        { 100.0f, 0.0f, 480.0, 480.0 },  // 10 ms
        { 6000.0f, 0.0f, 9.6, 9.6 },     // 0.167 ms held to 0.2 ms
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.centreHz);
        setParameter (fx, "centerFreqHz", c.centreHz);
        setParameter (fx, "depth", c.depth);
        fx.prepareToPlay (kRate, 512);
        auto signal = silence (1024);
        signal.setSample (0, 0, 1.0f);
        signal.setSample (1, 0, 1.0f);
        processInBlocks (fx, signal, 512);

        // The line is read one sample short of the delay before each push.
        // A fractional delay spreads the impulse over neighbours; the
        // nearest sample carries the most.
        EXPECT_EQ (peakIndex (signal, 0, 1, 1000), (int) std::lround (c.leftSamples - 1.0));
        EXPECT_EQ (peakIndex (signal, 1, 1, 1000), (int) std::lround (c.rightSamples - 1.0));
    }
}

TEST_F (PhaserFixture, SyncedRateFollowsTheDivision)
{
    setParameter (fx, "syncToBpm", 1.0f);
    struct Case { juce::Optional<double> bpm; int division; double hz; };
    const Case cases[] = { { {}, 4, 2.0 }, { {}, 0, 0.125 }, { 90.0, 5, 3.0 } };

    for (const auto& c : cases)
    {
        head.bpm = c.bpm;
        setParameter (fx, "division", (float) c.division);
        fx.prepareToPlay (kRate, 480);
        auto signal = silence (4800);
        processInBlocks (fx, signal, 480);
        EXPECT_NEAR (fx.phase, std::fmod (c.hz * 0.1, 1.0), 1e-9) << c.division;
    }
}

TEST_F (PhaserFixture, MixZeroIsExactlyDryInBothModes)
{
    setParameter (fx, "mix", 0.0f);
    for (float mode : { 0.0f, 1.0f })
    {
        setParameter (fx, "mode", mode);
        fx.prepareToPlay (kRate, 512);
        auto signal = sine (2048, 440.0, kRate);
        const auto dry = signal;
        processInBlocks (fx, signal, 512);
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (signal.getSample (1, i), dry.getSample (1, i));
    }
}
