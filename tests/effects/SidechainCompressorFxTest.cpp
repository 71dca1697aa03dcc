/*
 * Runs steady squares, silence and low sines through the side-chain compressor and checks the
 * reported gain change and the output level. A test sets parameters, calls prepare(), processes
 * buffers and reads gainReductionDb, which is negative while the signal is turned down.
 * StaticCurve pins staticCurveDb to worked numbers, and the signal tests take their expected
 * values from that same function. Tests that need key channels enable the second input bus before
 * preparing.
 */
#include "effects/SidechainCompressorFx.h"
#include "tests/effects/DynamicsTestSupport.h"

using namespace velmora::fx;
using namespace velmora::fx::test;

namespace
{
constexpr double kRate = 48000.0;

// A square wave at a quarter of the sample rate: constant magnitude, so the
// detector level is steady once the side-chain high-pass has settled.
void fillSquare (juce::AudioBuffer<float>& buffer, int firstChannel, float amplitude)
{
    // Fills two channels: 0 and 1 are the main pair, 2 and 3 the side-chain pair of a four-channel
    // buffer.
    for (int c = firstChannel; c < firstChannel + 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, (i / 2) % 2 == 0 ? amplitude : -amplitude);
}

juce::AudioBuffer<float> square (int samples, float amplitude)
{
    juce::AudioBuffer<float> buffer (2, samples);
    fillSquare (buffer, 0, amplitude);
    return buffer;
}

// Google Test builds a new fixture for each TEST_F, so parameters never leak between tests. Within
// one test they stay as last set.
class CompressorTest : public ::testing::Test
{
protected:
    void prepare (int blockSize = 512)
    {
        fx.setRateAndBufferSizeDetails (kRate, blockSize);
        fx.prepareToPlay (kRate, blockSize);
    }

    // Expected steady gain change for a level (dB) with the present settings.
    static float expectedChangeDb (float levelDb, float thresholdDb, float ratio, float kneeDb)
    {
        // The curve returns an output level, so the input is subtracted: 2 dB in, a -18 dB
        // threshold and 4:1 give -13 dB out, a change of -15 dB.
        return SidechainCompressorFx::staticCurveDb (levelDb, thresholdDb, ratio, kneeDb) - levelDb;
    }

    void enableSidechain()
    {
        ASSERT_TRUE (fx.getBus (true, 1) != nullptr);
        ASSERT_TRUE (fx.getBus (true, 1)->enable (true));
    }

    SidechainCompressorFx fx;
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (CompressorTest, ParameterTable)
{
    // Later tests write some of these defaults out as numbers, such as -18, 4 and 3 for threshold,
    // ratio and knee, so a changed default must be carried over to them.
    expectLayout (fx, {
        floatRow ("thresholdDb", "Threshold", -60, 0, -18, NAN, " dB"),
        floatRow ("ratio", "Ratio", 1, 20, 4, 4, ":1"),
        floatRow ("attackMs", "Attack", 0.1f, 100, 5, 8, " ms"),
        floatRow ("releaseMs", "Release", 10, 1000, 120, 120, " ms"),
        floatRow ("kneeDb", "Knee", 0, 12, 3, NAN, " dB"),
        floatRow ("makeupDb", "Makeup", -12, 24, 0, NAN, " dB"),
        floatRow ("scHpfHz", "SC High-pass", 20, 500, 20, 100, " Hz"),
        boolRow ("useExternalSidechain", "External Sidechain", false),
        floatRow ("mix", "Mix", 0, 1, 1, NAN, ""),
    });
}

TEST_F (CompressorTest, SidechainBusIsStereoAndOffByDefault)
{
    ASSERT_EQ (fx.getBusCount (true), 2);
    EXPECT_EQ (fx.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_FALSE (fx.getBus (true, 1)->isEnabled());
    EXPECT_EQ (fx.getBus (true, 1)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (fx.getLatencySamples(), 0);
}

TEST_F (CompressorTest, StaticCurve)
{
    struct Case { float level, threshold, ratio, knee, expectedChange; };
    // In a knee of width W, at d dB above the threshold, the change is (1/R - 1) * (d + W/2)^2 /
    // (2W). At the upper edge, d = 1.5 and W = 3, that is -0.75 * 9 / 6 = -1.125, which equals the
    // straight line's -0.75 * 1.5. With W = 0 the formula would be 0/0 at the threshold, a case
    // the second row covers.
    const Case cases[] = {
        { -18 + 20, -18, 4, 3, -15.0f },      // 20 dB over at 4:1
        { -18, -18, 4, 0, 0.0f },             // hard knee: nothing at the threshold
        { -28, -18, 4, 0, 0.0f },             // below
        { -8, -18, 4, 0, -7.5f },             // hard knee above: T + d/R
        { -18, -18, 4, 3, -0.28125f },        // centre of a 3 dB knee: (1/4 - 1) * 1.5^2 / 6
        { -19.5f, -18, 4, 3, 0.0f },          // lower knee edge meets the straight line
        { -16.5f, -18, 4, 3, -1.125f },       // upper knee edge meets T + d/R
        { -19.6f, -18, 4, 3, 0.0f },          // just outside the knee: untouched
        { 0, -18, 1, 6, 0.0f },               // ratio 1 never reduces
    };

    for (const auto& c : cases)
        EXPECT_NEAR (expectedChangeDb (c.level, c.threshold, c.ratio, c.knee), c.expectedChange, 1.0e-4f)
            << "level " << c.level << " knee " << c.knee;
}

TEST_F (CompressorTest, SteadyToneSettlesAtTheRatio)
{
    struct Case { float amplitude, threshold, ratio, knee; };
    const Case cases[] = { { 0.5f, -18, 4, 0 }, { 0.25f, -30, 8, 6 }, { 0.9f, -10, 2, 3 } };

    for (const auto& c : cases)
    {
        setParam (fx, "thresholdDb", c.threshold);
        setParam (fx, "ratio", c.ratio);
        setParam (fx, "kneeDb", c.knee);
        prepare();

        // One second is over eight default release constants, enough to settle even when a case
        // needs less reduction than the one before: the third wants about -4.5 dB after -15.7 dB.
        auto buffer = square (48000, c.amplitude);
        processInBlocks (fx, buffer, 512);

        const auto wanted = expectedChangeDb (dbOf (c.amplitude), c.threshold, c.ratio, c.knee);
        EXPECT_NEAR (fx.gainReductionDb.load(), wanted, 0.15f) << c.threshold;
        EXPECT_NEAR (dbOf (peakOf (buffer, 0, 47000, 1000)), dbOf (c.amplitude) + wanted, 0.15f);
    }
}

TEST_F (CompressorTest, AttackAndReleaseFollowTheirTimeConstants)
{
    setParam (fx, "kneeDb", 0);
    setParam (fx, "attackMs", 10);
    setParam (fx, "releaseMs", 200);
    prepare();
    // 0.5 is -6.02 dB, 11.98 dB over the threshold, so the full change is about -8.98 dB.
    const auto wanted = expectedChangeDb (dbOf (0.5f), -18, 4, 0);

    // After one attack time the envelope has covered 1 - 1/e of the way.
    auto onset = square (480, 0.5f);
    // 480 samples are 10 ms, so about -5.68 dB is expected. The fraction applies to dB: smoothing
    // the linear gain instead would give about -4.5 dB and fail.
    fx.processBlock (onset, midi);
    EXPECT_NEAR (fx.gainReductionDb.load(), wanted * (1.0f - std::exp (-1.0f)), 0.04f * std::abs (wanted));

    auto settle = square (48000, 0.5f);
    processInBlocks (fx, settle, 512);
    EXPECT_NEAR (fx.gainReductionDb.load(), wanted, 0.15f);

    // Silence releases towards 0 dB with the release constant.
    auto silence = constant (9600, 0.0f);
    fx.processBlock (silence, midi);
    // After 200 ms about -3.30 dB is left. A one-sample block makes the meter describe the end of
    // the release, whether it reports a block's deepest or last value.
    auto oneMore = constant (1, 0.0f);
    fx.processBlock (oneMore, midi);
    EXPECT_NEAR (fx.gainReductionDb.load(), wanted * std::exp (-1.0f), 0.04f * std::abs (wanted));
}

TEST_F (CompressorTest, MixZeroIsExactlyDryButStillMeters)
{
    setParam (fx, "mix", 0);
    // Any makeup reaching the dry path would break the exact comparison below.
    setParam (fx, "makeupDb", 12);
    prepare();

    auto buffer = square (4800, 0.5f);
    const auto input = buffer;
    fx.processBlock (buffer, midi);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i)) << i;
    EXPECT_LT (fx.gainReductionDb.load(), -3.0f);
}

TEST_F (CompressorTest, RatioOneStillAppliesMakeupToTheWetPart)
{
    setParam (fx, "ratio", 1);
    setParam (fx, "makeupDb", 6);
    setParam (fx, "mix", 0.5f);
    prepare();

    auto buffer = square (2048, 0.5f);
    fx.processBlock (buffer, midi);
    const auto makeup = std::pow (10.0f, 6.0f / 20.0f);
    // Sample 1000 lies on a positive half of the square, as (1000 / 2) % 2 is 0, so about +0.749
    // is expected.
    EXPECT_NEAR (buffer.getSample (1, 1000), 0.5f * (0.5f * makeup + 0.5f), 1.0e-5f);
    EXPECT_NEAR (fx.gainReductionDb.load(), 0.0f, 1.0e-5f);
}

TEST_F (CompressorTest, ExternalSidechainDrivesTheGainReduction)
{
    enableSidechain();
    prepare();
    ASSERT_EQ (fx.getTotalNumInputChannels(), 4);

    // A quiet main signal well below the threshold and a loud key.
    auto run = [this] (bool external)
    {
        setParam (fx, "useExternalSidechain", external ? 1.0f : 0.0f);
        fx.prepareToPlay (kRate, 512);
        juce::AudioBuffer<float> buffer (4, 24000);
        fillSquare (buffer, 0, 0.01f);
        fillSquare (buffer, 2, 0.5f);
        processInBlocks (fx, buffer, 512);
        return std::pair { fx.gainReductionDb.load(), peakOf (buffer, 0, 23000, 1000) };
    };

    const auto [ownReduction, ownPeak] = run (false);
    EXPECT_EQ (ownReduction, 0.0f);
    EXPECT_NEAR (ownPeak, 0.01f, 1.0e-6f);

    const auto [keyedReduction, keyedPeak] = run (true);
    const auto wanted = expectedChangeDb (dbOf (0.5f), -18, 4, 3);
    EXPECT_NEAR (keyedReduction, wanted, 0.15f);
    // The key only sets the gain; the quiet main pair is what drops, from -40 dB to about -49 dB.
    EXPECT_NEAR (dbOf (keyedPeak), dbOf (0.01f) + wanted, 0.15f);
}

TEST_F (CompressorTest, SwitchedOnWithoutAUsableSidechainCompressesItsOwnInput)
{
    setParam (fx, "useExternalSidechain", 1);

    // Bus disabled.
    prepare();
    auto buffer = square (24000, 0.5f);
    processInBlocks (fx, buffer, 512);
    const auto wanted = expectedChangeDb (dbOf (0.5f), -18, 4, 3);
    EXPECT_NEAR (fx.gainReductionDb.load(), wanted, 0.15f);

    // Bus enabled but the host hands over only the main pair: no read past the buffer.
    enableSidechain();
    prepare();
    auto narrow = square (24000, 0.5f);
    processInBlocks (fx, narrow, 512);
    EXPECT_NEAR (fx.gainReductionDb.load(), wanted, 0.15f);
}

TEST_F (CompressorTest, ZeroFilledSidechainReleasesBackToUnity)
{
    setParam (fx, "useExternalSidechain", 1);
    enableSidechain();
    prepare();

    juce::AudioBuffer<float> buffer (4, 48000);
    // A new juce::AudioBuffer has undefined contents, and the main pair must be silent here.
    buffer.clear();
    fillSquare (buffer, 2, 0.5f);
    processInBlocks (fx, buffer, 512);
    EXPECT_LT (fx.gainReductionDb.load(), -5.0f);

    buffer.clear();
    // A silent key still counts as the key: the main pair alone would call for about -9 dB. One
    // second of release leaves about 0.002 dB of reduction.
    fillSquare (buffer, 0, 0.5f);
    processInBlocks (fx, buffer, 512);
    EXPECT_GT (fx.gainReductionDb.load(), -0.01f);
}

TEST_F (CompressorTest, SideChainHighPassKeepsLowContentFromTheDetector)
{
    prepare();
    auto low = sine (48000, 40.0, kRate, 0.5f);
    processInBlocks (fx, low, 512);
    const auto fullReduction = fx.gainReductionDb.load();

    // Moving the cutoff between blocks takes effect at the next block.
    setParam (fx, "scHpfHz", 500);
    auto more = sine (48000, 40.0, kRate, 0.5f);
    processInBlocks (fx, more, 512);
    EXPECT_NEAR (fx.lastScHpfHz, 500.0f, 1.0e-3f);
    // Less reduction is a value nearer 0, hence the plus sign.
    EXPECT_GT (fx.gainReductionDb.load(), fullReduction + 6.0f);
}
