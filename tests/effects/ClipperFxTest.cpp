/*
 * Compares the clipper with a transfer formula written out in the test: drive, a blend of tanh and
 * a hard clamp, the ceiling, then output gain. Tests set parameters on the fixture's effect,
 * prepare it and process a buffer in place. The curve checks run at 1x, where output sample i
 * lines up with input sample i; the last two tests go through the oversampler and look at its
 * delay and its gain.
 */
#include "effects/ClipperFx.h"
#include "tests/effects/DynamicsTestSupport.h"

using namespace velmora::fx;
using namespace velmora::fx::test;

namespace
{
class ClipperTest : public ::testing::Test
{
protected:
    void prepare (double rate = 48000.0, int blockSize = 512)
    {
        fx.setRateAndBufferSizeDetails (rate, blockSize);
        fx.prepareToPlay (rate, blockSize);
    }

    // A ramp from -2 to +2 through the clipper at 1x with the given settings.
    void expectCurve (float knee, float driveDb, float ceilingDb, float outputDb)
    {
        setParam (fx, "oversampling", 0);
        setParam (fx, "knee", knee);
        setParam (fx, "driveDb", driveDb);
        setParam (fx, "ceilingDb", ceilingDb);
        setParam (fx, "outputGainDb", outputDb);
        prepare();

        constexpr int n = 401;
        juce::AudioBuffer<float> buffer (2, n);
        // Steps by 0.01, so sample 0 is -2, sample 200 is 0 and sample 400 is +2. Both polarities
        // and the overload region beyond the ceiling are covered in one block.
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, -2.0f + 4.0f * (float) i / (n - 1));
        // Processing overwrites the buffer, so the input has to be copied first.
        const auto input = buffer;
        fx.processBlock (buffer, midi);

        const auto drive = std::pow (10.0f, driveDb / 20.0f);
        const auto ceiling = std::pow (10.0f, ceilingDb / 20.0f);
        const auto output = std::pow (10.0f, outputDb / 20.0f);
        for (int i = 0; i < n; ++i)
        {
            // Dividing by the ceiling puts the clip point at 1. With no drive and a -6 dB ceiling
            // (0.5012), an input of 1 gives x = 1.995: the clamp returns 1 and the output is
            // 0.501, while tanh returns 0.964 and the output is 0.483.
            const auto x = input.getSample (0, i) * drive / ceiling;
            const auto hard = std::max (-1.0f, std::min (1.0f, x));
            const auto expected = (knee * std::tanh (x) + (1.0f - knee) * hard) * ceiling * output;
            // A failed assertion leaves only this helper, so the remaining cases of the caller's
            // loop still run.
            ASSERT_NEAR (buffer.getSample (0, i), expected, 1.0e-5f) << "input " << input.getSample (0, i);
            ASSERT_NEAR (buffer.getSample (1, i), expected, 1.0e-5f);
        }
    }

    ClipperFx fx;
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (ClipperTest, ParameterTable)
{
    expectLayout (fx, {
        floatRow ("driveDb", "Drive", 0, 24, 0, NAN, " dB"),
        floatRow ("ceilingDb", "Ceiling", -12, 0, 0, NAN, " dB"),
        floatRow ("knee", "Knee (Hard - Soft)", 0, 1, 0.5f, NAN, ""),
        choiceRow ("oversampling", "Oversampling", { "1x", "2x", "4x" }, 2),
        floatRow ("outputGainDb", "Output", -24, 12, 0, NAN, " dB"),
    });
}

TEST_F (ClipperTest, TransferCurve)
{
    struct Case { float knee, driveDb, ceilingDb, outputDb; };
    const Case cases[] = {
        { 0.0f, 0.0f, -6.0f, 0.0f },  // hard clip at the ceiling
        { 1.0f, 0.0f, -6.0f, 0.0f },  // pure tanh scaled to the ceiling
        { 0.5f, 0.0f, 0.0f, 0.0f },   // the default blend
        { 0.3f, 24.0f, -3.0f, -6.0f },
        { 1.0f, 12.0f, -12.0f, 12.0f },
    };

    for (const auto& c : cases)
    {
        // Output gain is left out of the trace; the other three values already tell the cases
        // apart.
        SCOPED_TRACE (juce::String (c.knee) + " " + juce::String (c.driveDb) + " " + juce::String (c.ceilingDb));
        expectCurve (c.knee, c.driveDb, c.ceilingDb, c.outputDb);
    }
}

TEST_F (ClipperTest, HardClipsAFullScaleSineAtTheCeiling)
{
    setParam (fx, "oversampling", 0);
    setParam (fx, "knee", 0);
    setParam (fx, "ceilingDb", -6);
    prepare();

    auto buffer = sine (4800, 100.0, 48000.0, 1.0f);
    fx.processBlock (buffer, midi);
    EXPECT_NEAR (peakOf (buffer, 0, 0, 4800), std::pow (10.0f, -6.0f / 20.0f), 1.0e-6f);
    // 100 Hz at 48 kHz has a period of 480 samples, which puts the first crest at sample 120.
    EXPECT_NEAR (buffer.getSample (0, 120), 0.501187f, 1.0e-5f); // the sine's crest, flattened
}

TEST_F (ClipperTest, OversamplingLatencyFollowsTheChoiceAndMatchesTheImpulseDelay)
{
    prepare();
    int latencies[3] {};

    // Starts and ends on 4x and passes through the other two, so the reported latency must follow
    // changes in both directions without another prepare.
    for (const int index : { 2, 0, 1, 2 })
    {
        setParam (fx, "oversampling", (float) index);
        setParam (fx, "knee", 0);
        juce::AudioBuffer<float> buffer (2, 2048);
        buffer.clear();
        // An impulse of 0.2 stays below the ceiling and the knee is hard, so the clipper is linear
        // here and only the oversampling filters move or spread the peak.
        buffer.setSample (0, 0, 0.2f);
        buffer.setSample (1, 0, 0.2f);
        fx.processBlock (buffer, midi);

        const auto latency = fx.getLatencySamples();
        EXPECT_EQ (latency, (int) std::lround (fx.oversamplers[(size_t) index]->getLatencyInSamples()));
        int best = 0;
        for (int i = 1; i < 2048; ++i)
            if (std::abs (buffer.getSample (0, i)) > std::abs (buffer.getSample (0, best)))
                best = i;
        EXPECT_EQ (best, latency) << index;
        latencies[index] = latency;
    }

    EXPECT_EQ (latencies[0], 0);
    EXPECT_GT (latencies[1], 0);
    EXPECT_GT (latencies[2], latencies[1]);
}

TEST_F (ClipperTest, SmallSignalsPassAtUnityThroughTheOversampler)
{
    setParam (fx, "knee", 0);
    prepare();
    // Oversampling stays at its 4x default. The peak is taken from the second half, after the
    // filters have settled.
    auto buffer = sine (8192, 1000.0, 48000.0, 0.25f);
    fx.processBlock (buffer, midi);
    EXPECT_NEAR (peakOf (buffer, 0, 4096, 4096), 0.25f, 0.003f);
}
