#include "effects/BeatRepeaterFx.h"
#include "tests/effects/TimeFxTestSupport.h"

using namespace velmora::fx;
using namespace velmora::fx::fxtest;

namespace
{
constexpr double kRate = 48000.0;

// A ramp makes every captured sample tell where in the ring it came from.
juce::AudioBuffer<float> ramp (int samples, int offset)
{
    juce::AudioBuffer<float> buffer (2, samples);
    for (int i = 0; i < samples; ++i)
    {
        buffer.setSample (0, i, (float) (offset + i) * 1.0e-5f);
        buffer.setSample (1, i, -(float) (offset + i) * 1.0e-5f);
    }
    return buffer;
}

struct RepeaterFixture : ::testing::Test
{
    BeatRepeaterFx fx;
    FixedTempoPlayHead head { 120.0 };

    void SetUp() override
    {
        fx.setPlayHead (&head);
        fx.prepareToPlay (kRate, 512);
    }

    // Captures count ramp samples, then switches on and plays count more.
    juce::AudioBuffer<float> captureAndRepeat (int captured, int played)
    {
        auto input = ramp (captured, 0);
        processInBlocks (fx, input, 512);
        setParameter (fx, "active", 1.0f);
        auto output = ramp (played, captured);
        processInBlocks (fx, output, 512);
        return output;
    }
};
} // namespace

TEST (BeatRepeater, DivisionTableClampsItsIndex)
{
    EXPECT_EQ (beatRepeaterDivisionBeats (-3), 4.0);
    EXPECT_EQ (beatRepeaterDivisionBeats (4), 0.25);
    EXPECT_DOUBLE_EQ (beatRepeaterDivisionBeats (7), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ (beatRepeaterDivisionBeats (12), 1.0 / 6.0);
}

TEST_F (RepeaterFixture, SliceLengthFollowsDivisionAndTempo)
{
    struct Case { double bpm; int division; int expected; };
    const Case cases[] = {
        { 120.0, 4, 6000 },                 // 1/16
        { 120.0, 7, 8000 },                 // 1/8T
        { 30.0, 0, fx.ringLength - 8 },     // 8 s held to the ring
        { 100.0, 2, 28800 },                // 1/4
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.division);
        head.bpm = c.bpm;
        setParameter (fx, "active", 0.0f);
        setParameter (fx, "division", (float) c.division);
        auto block = silence (64);
        processInBlocks (fx, block, 64);
        setParameter (fx, "active", 1.0f);
        processInBlocks (fx, block, 64);
        EXPECT_EQ (fx.sliceLength, c.expected);
    }

    fx.setPlayHead (nullptr);
    setParameter (fx, "active", 0.0f);
    setParameter (fx, "division", 4.0f);
    auto block = silence (64);
    processInBlocks (fx, block, 64);
    setParameter (fx, "active", 1.0f);
    processInBlocks (fx, block, 64);
    EXPECT_EQ (fx.sliceLength, 6000);
}

TEST_F (RepeaterFixture, RepeatsTheNewestSliceWithItsPeriod)
{
    const auto out = captureAndRepeat (20000, 18000);

    // The slice is the 6000 samples before the switch: 14000..19999, heard
    // alone once the trigger's fade-in is over.
    EXPECT_NEAR (out.getSample (0, 200), 14200e-5f, 1e-6f);
    EXPECT_NEAR (out.getSample (1, 1000), -15000e-5f, 1e-6f);
    for (int n : { 1000, 3000, 5000 })
    {
        EXPECT_NEAR (out.getSample (0, n + 6000), out.getSample (0, n), 1e-6f) << n;
        EXPECT_NEAR (out.getSample (0, n + 12000), out.getSample (0, n), 1e-6f) << n;
    }
    // Later passes fade in at the slice edge.
    EXPECT_LT (std::abs (out.getSample (0, 6000)), 1e-6f);
}

TEST_F (RepeaterFixture, ReverseStartsAtTheLastSampleOfTheSlice)
{
    setParameter (fx, "reverse", 1.0f);
    const auto out = captureAndRepeat (20000, 2000);
    EXPECT_NEAR (out.getSample (0, 200), 19799e-5f, 1e-6f);
    EXPECT_NEAR (out.getSample (0, 1000), 18999e-5f, 1e-6f);
}

TEST_F (RepeaterFixture, DecayAndPitchStepChangeEachRepeat)
{
    setParameter (fx, "decay", 0.0f);
    auto out = captureAndRepeat (20000, 13000);
    EXPECT_GT (rms (out, 0, 1000, 4000), 0.1f);
    EXPECT_EQ (out.getMagnitude (0, 6000, 7000), 0.0f);

    fx.prepareToPlay (kRate, 512);
    setParameter (fx, "active", 0.0f);
    setParameter (fx, "decay", 1.0f);
    setParameter (fx, "pitchStepSt", 12.0f);
    out = captureAndRepeat (20000, 10000);
    // First pass at rate 1 (6000 samples), second at 2 (3000), third at 4.
    EXPECT_DOUBLE_EQ (fx.rate, 4.0);
    EXPECT_NEAR (out.getSample (0, 6000 + 1000), (14000 + 2000) * 1e-5f, 1e-6f);
    EXPECT_NEAR (out.getSample (0, 9000 + 500), (14000 + 2000) * 1e-5f, 1e-6f);
}

TEST_F (RepeaterFixture, MixBlendsRepeatWithLiveInputAndReleaseIsDry)
{
    setParameter (fx, "mix", 0.0f);
    fx.prepareToPlay (kRate, 512);
    auto out = captureAndRepeat (20000, 3000);
    EXPECT_FLOAT_EQ (out.getSample (0, 2000), 22000 * 1.0e-5f);

    // Switching off returns to the live signal after a short fade and
    // captures again at once; the next trigger takes a fresh slice that ends
    // at the newest sample.
    setParameter (fx, "mix", 1.0f);
    fx.prepareToPlay (kRate, 512);
    setParameter (fx, "active", 0.0f);
    out = captureAndRepeat (20000, 3000);
    setParameter (fx, "active", 0.0f);
    auto live = ramp (10000, 50000);
    const auto reference = live;
    processInBlocks (fx, live, 512);
    for (int n : { 200, 5000 })
        EXPECT_EQ (live.getSample (0, n), reference.getSample (0, n)) << n;
    setParameter (fx, "active", 1.0f);
    auto again = ramp (1000, 60000);
    processInBlocks (fx, again, 512);
    EXPECT_NEAR (again.getSample (0, 200), (60000 - 6000 + 200) * 1e-5f, 1e-6f);
}

// A sine repeated from a point of a different phase: switching on and off
// must not step further than the sine itself does from one sample to the
// next, give or take what a fade of a few milliseconds adds.
TEST_F (RepeaterFixture, SwitchingOnAndOffDoesNotClick)
{
    struct Case { int captured; int played; float decay; };
    const Case cases[] = {
        { 20000, 10000, 1.0f }, // trigger and release within the slice
        { 20055, 6100, 1.0f },  // release just after a slice wrap
        { 21109, 3333, 0.5f },
        { 20000, 100, 1.0f },   // released before the fade-in ends
    };

    const auto signal = sine (40000, 220.0, kRate);
    float ownStep = 0.0f;
    for (int n = 1; n < signal.getNumSamples(); ++n)
        ownStep = juce::jmax (ownStep, std::abs (signal.getSample (0, n) - signal.getSample (0, n - 1)));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.captured);
        fx.prepareToPlay (kRate, 512);
        setParameter (fx, "decay", c.decay);
        auto out = signal;
        juce::AudioBuffer<float> before (out.getArrayOfWritePointers(), 2, 0, c.captured);
        juce::AudioBuffer<float> during (out.getArrayOfWritePointers(), 2, c.captured, c.played);
        const auto releasedAt = c.captured + c.played;
        juce::AudioBuffer<float> after (out.getArrayOfWritePointers(), 2, releasedAt, 2000);
        setParameter (fx, "active", 0.0f);
        processInBlocks (fx, before, 512);
        setParameter (fx, "active", 1.0f);
        processInBlocks (fx, during, 512);
        setParameter (fx, "active", 0.0f);
        processInBlocks (fx, after, 512);

        float largest = 0.0f;
        for (int n = c.captured - 10; n < releasedAt + 2000; ++n)
            largest = juce::jmax (largest, std::abs (out.getSample (0, n) - out.getSample (0, n - 1)));
        EXPECT_LT (largest, 2.0f * ownStep);
        EXPECT_EQ (out.getSample (0, releasedAt + 1000), signal.getSample (0, releasedAt + 1000));
    }
}
