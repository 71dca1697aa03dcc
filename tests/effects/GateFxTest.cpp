/*
 * Checks the gate's parameters, its key high-pass and its behaviour over time: opening,
 * hysteresis, hold, attack, release, range and mix. Test signals of known level run through the
 * effect in blocks, after which the tests read its gateOpen, gain and gainReductionDb members or
 * the output itself. Parameters are set before prepare(), which also puts the gate back to its
 * starting state between cases. Expected times follow from the detector's 10 ms decay and the
 * parameter's own time constant.
 */
#include "effects/GateFx.h"
#include "tests/effects/DynamicsTestSupport.h"

#include <complex>

using namespace velmora::fx;
using namespace velmora::fx::test;

namespace
{
constexpr double kRate = 48000.0;

// Alternating +a, -a: a constant magnitude that the key high-pass passes at unity.
juce::AudioBuffer<float> nyquist (int samples, float levelDb)
{
    // Converts dB to a linear level: -20 dB gives 0.1.
    const auto a = std::pow (10.0f, levelDb / 20.0f);
    juce::AudioBuffer<float> buffer (2, samples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, i % 2 == 0 ? a : -a);
    return buffer;
}

// Evaluates the section's transfer function on the unit circle. The variable z holds the inverse,
// e^(-jw), so b1 and a1 multiply its first power. The leading denominator coefficient is taken as
// 1.
double magnitudeAt (const StereoBiquad& s, double frequency, double rate)
{
    const auto z = std::polar (1.0, -2.0 * M_PI * frequency / rate);
    return std::abs ((s.b0 + s.b1 * z + s.b2 * z * z) / (1.0 + s.a1 * z + s.a2 * z * z));
}

class GateTest : public ::testing::Test
{
protected:
    // Called again inside a test, it resets the gate, so a case that needs a closed gate is not
    // affected by an open one before it.
    void prepare (int blockSize = 512)
    {
        fx.setRateAndBufferSizeDetails (kRate, blockSize);
        fx.prepareToPlay (kRate, blockSize);
    }

    // Takes the buffer by value and drops the output. Tests that look at the audio call
    // processInBlocks() on their own buffer.
    void run (juce::AudioBuffer<float> buffer) { processInBlocks (fx, buffer, 512); }

    GateFx fx;
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (GateTest, ParameterTable)
{
    expectLayout (fx, {
        floatRow ("thresholdDb", "Threshold", -80, 0, -40, NAN, " dB"),
        floatRow ("rangeDb", "Range", -80, 0, -60, NAN, " dB"),
        floatRow ("attackMs", "Attack", 0.05f, 50, 0.5f, 5, " ms"),
        floatRow ("holdMs", "Hold", 0, 500, 60, 80, " ms"),
        floatRow ("releaseMs", "Release", 5, 2000, 150, 150, " ms"),
        floatRow ("hysteresisDb", "Hysteresis", 0, 18, 4, NAN, " dB"),
        floatRow ("keyHpfHz", "Key HPF", 20, 2000, 20, 150, " Hz"),
        floatRow ("mix", "Mix", 0, 1, 1, NAN, ""),
    });
}

TEST (GateHighPass, DesignResponseAndClamps)
{
    const auto section = makeHighPassBiquad (kRate, 1000.0, 0.7071);
    // A quality of 0.7071 puts the gain at the corner at 0.7071, or -3 dB. At 1 Hz, a thousandth
    // of the corner, a second-order slope leaves about one millionth. Unity at half the sample
    // rate is what nyquist() relies on.
    EXPECT_NEAR (magnitudeAt (section, 1000.0, kRate), 0.7071, 1.0e-3);
    EXPECT_NEAR (magnitudeAt (section, 1.0, kRate), 0.0, 1.0e-5);
    EXPECT_NEAR (magnitudeAt (section, kRate / 2, kRate), 1.0, 1.0e-9);
    EXPECT_EQ (section.z1[0], 0.0);

    const auto clampedHigh = makeHighPassBiquad (kRate, 40000.0, 0.7071);
    const auto atLimit = makeHighPassBiquad (kRate, 0.49 * kRate, 0.7071);
    EXPECT_EQ (clampedHigh.b0, atLimit.b0);
    EXPECT_EQ (clampedHigh.a2, atLimit.a2);

    const auto clampedLow = makeHighPassBiquad (kRate, 1.0, 0.7071);
    EXPECT_EQ (clampedLow.a1, makeHighPassBiquad (kRate, 10.0, 0.7071).a1);
    EXPECT_EQ (makeHighPassBiquad (kRate, 500.0, 0.001).a2, makeHighPassBiquad (kRate, 500.0, 0.05).a2);
}

TEST_F (GateTest, SilenceSettlesAtTheFloor)
{
    prepare();
    // Four seconds of silence let the 150 ms release run out, so the reading rests at the default
    // range of -60 dB.
    run (constant (192000, 0.0f));
    EXPECT_FALSE (fx.gateOpen.load());
    EXPECT_NEAR (fx.gainReductionDb.load(), -60.0f, 0.01f);
}

TEST_F (GateTest, ThresholdAndHysteresis)
{
    // Threshold -40, hysteresis 4: opens at -40, an open gate stays open down to -44.
    struct Case { const char* what; bool openFirst; float levelDb; bool openAfter; };
    const Case cases[] = {
        { "just over the threshold opens a closed gate", false, -39.95f, true },
        { "inside the band does not open a closed gate", false, -41.0f, false },
        { "inside the band keeps an open gate open", true, -43.0f, true },
        { "below the band closes an open gate", true, -46.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        prepare();
        // 100 ms at -20 dB, far above the threshold, opens the gate before the level under test
        // arrives.
        if (c.openFirst)
        {
            run (nyquist (4800, -20.0f));
            ASSERT_TRUE (fx.gateOpen.load());
        }
        run (nyquist (192000, c.levelDb)); // four seconds: the 150 ms release reaches the floor
        EXPECT_EQ (fx.gateOpen.load(), c.openAfter);
        EXPECT_NEAR (fx.gainReductionDb.load(), c.openAfter ? 0.0f : -60.0f, 0.05f);
    }
}

TEST_F (GateTest, HoldDelaysClosingAfterTheKeyFalls)
{
    // The detector decays with 10 ms; from -20 dB it takes ln(10^(24/20)) x 10 ms to fall below -44 dB.
    const auto fallSamples = (int) std::ceil (std::log (std::pow (10.0, 24.0 / 20.0)) * 0.01 * kRate);

    // The fall takes ln(10^1.2) = 2.763 time constants of 480 samples, which rounds up to 1327
    // samples.
    for (const float holdMs : { 0.0f, 60.0f })
    {
        setParam (fx, "holdMs", holdMs);
        // Runs one sample per block, so gateOpen can be read after each sample and closedAt is a
        // sample index.
        prepare (1);
        run (nyquist (4800, -20.0f));

        int closedAt = -1;
        for (int i = 0; i < 10000 && closedAt < 0; ++i)
        {
            auto one = constant (1, 0.0f);
            fx.processBlock (one, midi);
            if (! fx.gateOpen.load())
                closedAt = i;
        }

        const auto hold = (int) (holdMs * 0.001f * kRate);
        // With 60 ms of hold, 2880 samples, the gate should close near 1327 + 2879 = 4206. Without
        // hold, max() keeps the extra at 0 instead of -1. If the gate never closed, closedAt stays
        // -1 and fails here.
        EXPECT_NEAR (closedAt, fallSamples + std::max (hold - 1, 0), 2) << holdMs;
    }
}

TEST_F (GateTest, AttackAndReleaseTimeConstants)
{
    setParam (fx, "attackMs", 5.0f);
    setParam (fx, "releaseMs", 100.0f);
    setParam (fx, "holdMs", 0.0f);
    prepare();
    // Brings the gain down to the floor of 0.001, the starting point of the attack formula.
    run (constant (96000, 0.0f));
    const auto floorGain = std::pow (10.0f, -60.0f / 20.0f);

    // 240 samples are 5 ms, one attack time constant, so the gain should reach 1 - 0.999 x 0.368 =
    // 0.632.
    run (nyquist (240, -20.0f));
    EXPECT_NEAR (fx.gain, 1.0f - (1.0f - floorGain) * std::exp (-1.0f), 0.01f);

    run (nyquist (48000, -20.0f));
    const auto fallSamples = (int) std::ceil (std::log (std::pow (10.0, 24.0 / 20.0)) * 0.01 * kRate);
    // The release starts once the detector has fallen below the closing level, so that time is
    // added to the 4800 samples of one 100 ms time constant. The gain is then about 0.001 + 0.999
    // x 0.368 = 0.369.
    run (constant (fallSamples + 4800, 0.0f));
    EXPECT_NEAR (fx.gain, floorGain + (1.0f - floorGain) * std::exp (-1.0f), 0.01f);
}

TEST_F (GateTest, KeyHighPassActsOnTheDetectorOnly)
{
    for (const float keyHpf : { 20.0f, 2000.0f })
    {
        setParam (fx, "keyHpfHz", keyHpf);
        prepare();
        // The 100 Hz tone at -20 dB opens the gate with the key filter at 20 Hz. At 2000 Hz the
        // filter takes about 52 dB off the key, which leaves it far below the -40 dB threshold.
        auto low = sine (192000, 100.0, kRate, 0.1f);
        processInBlocks (fx, low, 512);
        const auto opens = keyHpf < 1000.0f;
        EXPECT_EQ (fx.gateOpen.load(), opens) << keyHpf;
        // Looks at the last 8000 samples, after the release has settled. The open gate passes the
        // tone at its full 0.1, so the filter does not touch the audio; the closed one leaves 0.1
        // x 0.001.
        EXPECT_NEAR (peakOf (low, 0, 184000, 8000), opens ? 0.1f : 0.1f * 0.001f, opens ? 1.0e-3f : 1.0e-5f);
    }
}

TEST_F (GateTest, RangeAndMix)
{
    setParam (fx, "rangeDb", -80.0f);
    prepare();
    auto quiet = nyquist (192000, -50.0f);
    processInBlocks (fx, quiet, 512);
    // Dividing by the input level leaves the gain alone: -80 dB is 0.0001.
    EXPECT_NEAR (peakOf (quiet, 0, 186000, 6000) / std::pow (10.0f, -50.0f / 20.0f), 1.0e-4f, 1.0e-6f);

    setParam (fx, "mix", 0.0f);
    prepare();
    auto dry = nyquist (9600, -50.0f);
    const auto input = dry;
    // The level is below the threshold, yet with mix at 0 the output must equal the input exactly,
    // with no gain and no delay.
    fx.processBlock (dry, midi);
    for (int i = 0; i < dry.getNumSamples(); ++i)
        ASSERT_EQ (dry.getSample (0, i), input.getSample (0, i));
}
