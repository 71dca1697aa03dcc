/*
 * Renders single voices without the processor and compares their length and level with values
 * worked out from the envelope formulas. Most tests change a few rows of plainPad, render with
 * renderToEnd and measure the result with peakBetween or by its sample count. The default seed is
 * fixed, so two renders with equal settings and velocity give equal samples.
 */
#include "drums/DrumParameters.h"
#include "drums/DrumVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace veldrum;

namespace
{
constexpr float rate = 44100.0f;

std::array<float, numPadParams> plainPad()
{
    const DrumPatch init;
    std::array<float, numPadParams> v {};
    for (int row = 0; row < numPadParams; ++row)
        v[(size_t) row] = init.pad (0, row);
    // A steady sine body: no sweep, click, noise or colouring.
    v[rowSweepDepth] = 0.0f;
    v[rowPunch] = 0.0f;
    v[rowSnap] = 0.0f;
    v[rowDrive] = 0.0f;
    v[rowTimbre] = 0.0f;
    v[rowCutoff] = 20000.0f;
    v[rowTune] = 69.0f;
    return v;
}

// Renders until the voice ends (or a cap); returns the samples.
std::vector<float> renderToEnd (const std::array<float, numPadParams>& values, float velocity = 1.0f, uint32_t seed = 7)
{
    DrumVoice voice;
    voice.sampleRate = rate;
    voice.start (velocity, seed);
    std::vector<float> out;
    std::vector<float> block (256);
    // The cap of ten seconds keeps a voice that fails to end from hanging the test.
    while (voice.active && out.size() < (size_t) rate * 10)
    {
        // Clearing the block leaves zeros after the point where the voice stops, which the
        // trimming below depends on.
        std::fill (block.begin(), block.end(), 0.0f);
        voice.render (block.data(), 256, values.data());
        out.insert (out.end(), block.begin(), block.end());
    }
    // The last block may run up to 255 samples past the end, nearly 6 ms. Without trimming, the
    // length checks could not hold their tolerance of 0.5 ms.
    while (! out.empty() && out.back() == 0.0f)
        out.pop_back();
    return out;
}

// Times are in seconds. The window is cut at the end of the samples, so one that lies wholly past
// the end gives 0.
float peakBetween (const std::vector<float>& v, double from, double to)
{
    float peak = 0.0f;
    for (size_t i = (size_t) (from * rate); i < (size_t) (to * rate) && i < v.size(); ++i)
        peak = std::max (peak, std::abs (v[i]));
    return peak;
}
} // namespace

TEST (DrumVoice, ForwardEnvelopeEndsAtSixtyDecibelsOfAmpDecay)
{
    auto v = plainPad();
    v[rowAmpDecay] = 0.5f;
    v[rowHold] = 0.0f;
    const auto out = renderToEnd (v);
    // exp(-t / (0.5 / 6.9)) < 1e-4 at t = 0.6674 s
    EXPECT_NEAR ((double) out.size() / rate, 0.6674, 0.0005);
}

TEST (DrumVoice, AmplitudeDecaysAtTheSetRate)
{
    auto v = plainPad();
    v[rowAmpDecay] = 0.5f;
    v[rowDecay] = 4.0f;
    const auto out = renderToEnd (v);
    // 0.14492753 is 1 / 6.9, which turns a decay time into a time constant. The amplitude and tone
    // envelopes multiply: over 0.2 s they give about 0.063 * 0.708 = 0.045. Taking a ratio of two
    // peaks cancels the voice's fixed gain.
    const double tauA = 0.5 * 0.14492753, tauT = 4.0 * 0.14492753;
    const double expected = std::exp (-0.2 / tauA) * std::exp (-0.2 / tauT);
    const double measured = peakBetween (out, 0.3, 0.31) / peakBetween (out, 0.1, 0.11);
    EXPECT_NEAR (measured, expected, expected * 0.03);
}

TEST (DrumVoice, HoldKeepsFullLevelBeforeTheDecay)
{
    auto v = plainPad();
    v[rowAmpDecay] = 0.2f;
    v[rowHold] = 0.3f;
    v[rowDecay] = 4.0f;
    const auto out = renderToEnd (v);
    // The decay begins after the hold, so the voice lasts 0.3 + 0.267 = 0.567 s.
    EXPECT_NEAR ((double) out.size() / rate, 0.3 + 0.2 / 6.9 * std::log (1.0e4), 0.001);
    // Only the tone envelope falls during the hold.
    EXPECT_NEAR (peakBetween (out, 0.25, 0.26), std::exp (-0.25 / (4.0 * 0.14492753)), 0.01);
}

TEST (DrumVoice, ReverseRisesOverItsLengthAndFadesOut)
{
    auto v = plainPad();
    // A decay of 0.01 s would be 441 samples, but the reverse shape is expected to last 0.05 s, or
    // 2205 samples, so the short setting is raised to that length.
    v[rowAmpDecay] = 0.01f;
    v[rowReverse] = 1.0f;
    v[rowDecay] = 4.0f;
    const auto out = renderToEnd (v);
    EXPECT_LE (out.size(), 2205u);
    EXPECT_GT (out.size(), 2150u);
    // (t / 0.05)^2.5: a quarter of the way in is 1/32 of the level near the end.
    EXPECT_LT (peakBetween (out, 0.010, 0.0125), 0.05f);
    EXPECT_GT (peakBetween (out, 0.040, 0.045), 0.5f);
    EXPECT_LT (std::abs (out.back()), 0.05f);
}

TEST (DrumVoice, ReleaseFadesAVoiceOutWithItsReleaseTime)
{
    auto v = plainPad();
    v[rowAmpDecay] = 4.0f;
    v[rowRelease] = 0.01f;
    DrumVoice voice;
    voice.sampleRate = rate;
    voice.start (1.0f, 3);
    std::vector<float> block (441);
    voice.render (block.data(), 441, v.data());
    voice.releasing = true;
    int samples = 0;
    // Rendering one sample at a time gives the exact sample at which the voice ends. The expected
    // count is 0.01 * 6.908 * 44100, about 3046, far below the cap.
    while (voice.active && samples < 44100)
    {
        float x = 0.0f;
        voice.render (&x, 1, v.data());
        ++samples;
    }
    // 0.001 of the level is reached after ln(1000) release time constants.
    EXPECT_NEAR (samples, 0.01 * std::log (1000.0) * rate, 2.0);
}

TEST (DrumVoice, VelocityIsClampedAndSetsTheGain)
{
    auto v = plainPad();
    const auto full = renderToEnd (v, 1.0f);
    // Equal sample vectors show that 1.2 is brought down to 1.0 before it affects anything.
    EXPECT_EQ (renderToEnd (v, 1.2f), full);

    const auto soft = renderToEnd (v, 0.0f);
    // Velocity 0 is not silence at this level: the voice still plays at a quarter of the full
    // gain.
    EXPECT_NEAR (peakBetween (soft, 0.0, 0.05) / peakBetween (full, 0.0, 0.05), 0.25, 0.01);
}

TEST (DrumVoice, EveryEngineStaysFiniteAtExtremeSettings)
{
    for (int engine = 0; engine < 4; ++engine)
        for (float tune : { 12.0f, 108.0f })
        {
            auto v = plainPad();
            v[rowEngine] = (float) engine;
            v[rowTune] = tune;
            v[rowSweepDepth] = 48.0f;
            v[rowSnap] = v[rowPunch] = v[rowFold] = v[rowDrive] = v[rowTimbre] = v[rowResonance] = 1.0f;
            v[rowCrunch] = 3.0f;
            v[rowEnvMod] = 1.0f;
            v[rowVelToPitch] = 12.0f;
            v[rowLevel] = 6.0f;
            v[rowAmpDecay] = 0.3f;
            const auto out = renderToEnd (v);
            ASSERT_FALSE (out.empty());
            // The bound of 50 also catches a filter or feedback that grows out of control while
            // its values are still finite.
            for (float x : out)
                ASSERT_TRUE (std::isfinite (x) && std::abs (x) < 50.0f) << engine << " " << tune;
        }
}

TEST (DrumVoice, CrunchHoldsEachValueForItsHoldLength)
{
    // 12 Bit (fine steps, one-sample hold) stays close to the clean sound;
    // 4 Bit (eight steps held for six samples) departs far from it.
    auto v = plainPad();
    v[rowEngine] = engineNoise;
    v[rowAmpDecay] = 0.1f;
    v[rowCrunch] = 0.0f;
    // All three renders share the default seed and so the same noise, which leaves the crunch
    // setting as the one cause of any difference.
    const auto off = renderToEnd (v);
    v[rowCrunch] = 1.0f;
    const auto twelve = renderToEnd (v);
    v[rowCrunch] = 3.0f;
    const auto four = renderToEnd (v);

    const auto difference = [] (const std::vector<float>& a, const std::vector<float>& b)
    {
        double sum = 0.0;
        // Trimming can give the renders different lengths, so the sum covers just the part they
        // share.
        for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
            sum += std::abs (a[i] - b[i]);
        return sum;
    };
    EXPECT_LT (difference (off, twelve) * 20.0, difference (off, four));
}
