/*
 * Checks the speaker simulator by feeding it sines, silence or broken samples and measuring what
 * comes out. Expected gains come from filter formulas written out here, so the simulator's design
 * is compared with an independent calculation and not with itself. Other tests compare two renders
 * sample by sample to show that resets, rate changes and inactive stretches leave no old state
 * behind. In each test prepare comes first, since filters and fades depend on the sample rate;
 * process then works in place on the buffers.
 */
#include "shared/speaker/SpeakerSimulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

using namespace retrospeaker;

namespace
{
constexpr double pi = 3.141592653589793;

// Starts at phase zero. The default amplitude of 0.1 is also the factor used for the expected
// level in the model response test.
std::vector<float> sine (double hz, double fs, int n, float amplitude = 0.1f)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amplitude * (float) std::sin (2.0 * pi * hz * i / fs);
    return v;
}

// Amplitude of the component at `hz` over the samples [from, end).
double amplitudeAt (const std::vector<float>& v, double hz, double fs, int from)
{
    // Correlates the signal with a rotating phasor. A sine of amplitude A averages to A / 2, hence
    // the factor 2 below. The result is exact when the window holds whole periods, and `from` must
    // be smaller than the length.
    std::complex<double> sum;
    for (size_t i = (size_t) from; i < v.size(); ++i)
        sum += (double) v[i] * std::polar (1.0, -2.0 * pi * hz * (double) i / fs);
    return 2.0 * std::abs (sum) / (double) (v.size() - (size_t) from);
}

// The drive defaults to 0.5, so it is set to zero to keep the stage linear; the mix stays full and
// the added effects stay at zero.
SpeakerParams speakerOnly (int model)
{
    SpeakerParams p;
    p.model = model;
    p.drive = 0.0f;
    return p;
}

// Transfer functions written out from the textbook forms, as a check on the
// simulator's own design and processing.
struct Section
{
    // The coefficients are not divided by a0; at() takes the ratio, which gives the same result.
    std::complex<double> b0, b1, b2, a0, a1, a2;
    std::complex<double> at (double w) const
    {
        // This is a delay of one sample, z to the power -1, at w radians per sample.
        const auto z = std::polar (1.0, -w);
        return (b0 + b1 * z + b2 * z * z) / (a0 + a1 * z + a2 * z * z);
    }
};

// Keeps corners between 5 Hz and 0.45 of the rate, where the formulas stay well behaved. At 48 kHz
// a corner of 30000 Hz is treated as 21600 Hz.
double clampedOmega (double hz, double fs) { return 2.0 * pi * std::min (std::max (hz, 5.0), 0.45 * fs) / fs; }

// At w = 0 the high-pass numerator is s/2 - s + s/2 = 0, while the low-pass gives 2(1 - c) / (2 -
// 2c) = 1.
Section passFilter (double hz, double q, double fs, bool high)
{
    const double w = clampedOmega (hz, fs), c = std::cos (w), alpha = std::sin (w) / (2.0 * q);
    const double s = high ? 1.0 + c : 1.0 - c;
    return { s / 2, high ? -s : s, s / 2, 1 + alpha, -2 * c, 1 - alpha };
}

// One formula serves both shelves, as sg flips the terms that differ. A is the square root of the
// shelf's gain: for 6 dB it is about 1.41, and the far end of the shelf reaches A x A, about 2.
Section shelf (double hz, double db, double fs, bool high)
{
    const double A = std::pow (10.0, db / 40), w = clampedOmega (hz, fs), c = std::cos (w);
    const double beta = std::sqrt (2 * A) * std::sin (w); // 2 sqrt(A) alpha at slope 1
    const double sg = high ? -1.0 : 1.0;
    return { A * ((A + 1) - sg * (A - 1) * c + beta), sg * 2 * A * ((A - 1) - sg * (A + 1) * c), A * ((A + 1) - sg * (A - 1) * c - beta),
             (A + 1) + sg * (A - 1) * c + beta, -sg * 2 * ((A - 1) + sg * (A + 1) * c), (A + 1) + sg * (A - 1) * c - beta };
}

// At the centre frequency the gain is A x A, about 2 for 6 dB. With 0 dB the numerator equals the
// denominator and the section does nothing.
Section peak (double hz, double db, double q, double fs)
{
    const double A = std::pow (10.0, db / 40), w = clampedOmega (hz, fs), alpha = std::sin (w) / (2 * q);
    return { 1 + alpha * A, -2 * std::cos (w), 1 - alpha * A, 1 + alpha / A, -2 * std::cos (w), 1 - alpha / A };
}

// Only the magnitude of the product is used, so the order of the sections does not affect the
// result.
std::vector<Section> expectedChain (const SpeakerModel& m, double fs)
{
    std::vector<Section> chain;
    const auto addPass = [&] (double hz, int order, bool high)
    {
        // An order below 4 gives a single second-order section. Order 4 uses two with the
        // Butterworth Q values, whose product 0.5412 x 1.3066 = 0.707 keeps the corner at -3 dB.
        if (order < 4)
            chain.push_back (passFilter (hz, std::sqrt (0.5), fs, high));
        else
        {
            chain.push_back (passFilter (hz, 0.5412, fs, high));
            chain.push_back (passFilter (hz, 1.3066, fs, high));
        }
    };
    addPass (m.hpFreq, m.hpOrder, true);
    addPass (m.lpFreq, m.lpOrder, false);
    // A gain this close to 0 dB would leave the response unchanged, so the section is left out.
    if (std::abs (m.lowShelfGainDb) >= 0.001f)
        chain.push_back (shelf (m.lowShelfFreq, m.lowShelfGainDb, fs, false));
    if (std::abs (m.highShelfGainDb) >= 0.001f)
        chain.push_back (shelf (m.highShelfFreq, m.highShelfGainDb, fs, true));
    for (auto [hz, db, q] : { std::tuple { m.peak1Freq, m.peak1GainDb, m.peak1Q }, std::tuple { m.peak2Freq, m.peak2GainDb, m.peak2Q },
                              std::tuple { m.peak3Freq, m.peak3GainDb, m.peak3Q } })
        if (std::abs (db) >= 0.001f)
            chain.push_back (peak (hz, db, q, fs));
    return chain;
}

double chainMagnitude (const std::vector<Section>& chain, double w)
{
    // Sections in series multiply, so the product starts at 1 and an empty chain has a gain of 1.
    std::complex<double> h = 1.0;
    for (const auto& s : chain)
        h *= s.at (w);
    return std::abs (h);
}

// Evens out loudness by dividing by the RMS gain at 48 points, spaced evenly in pitch from 100 to
// 8000 Hz. A chain with gain 0.5 everywhere sums to 12, and sqrt(48 / 12) = 2 before the trim.
double expectedMakeup (const SpeakerModel& m, const std::vector<Section>& chain, double fs)
{
    double sum = 0.0;
    for (int i = 0; i < 48; ++i)
    {
        // At a rate of 8 kHz the upper points would pass half the rate, so they stop at 3920 Hz.
        const double hz = std::min (100.0 * std::pow (80.0, i / 47.0), 0.49 * fs);
        sum += std::pow (chainMagnitude (chain, 2 * pi * hz / fs), 2.0);
    }
    // The floor on the sum avoids a division by zero. A chain with gain 0.1 everywhere would ask
    // for 10 and gets 4.
    return std::clamp (std::sqrt (48.0 / std::max (sum, 1e-9)) * std::pow (10.0, m.trimDb / 20.0), 0.25, 4.0);
}
} // namespace

TEST (SpeakerSimulator, InactiveBlocksPassBitForBit)
{
    SpeakerSimulator sim;
    sim.prepare (48000.0);
    const auto input = sine (440.0, 48000.0, 512);

    // With model 0 and no added effect, the mix, tone and level must have no influence. In the
    // second record the power switch overrides both a model and the room.
    SpeakerParams off;
    off.mix = 0.3f;
    off.tone = 0.8f;
    off.levelDb = -12.0f;
    SpeakerParams powerOff = speakerOnly (5);
    powerOff.enabled = false;
    powerOff.room = 0.7f;

    for (const auto& p : { off, powerOff })
    {
        auto l = input, r = input;
        sim.process (l.data(), r.data(), 512, p);
        // Exact equality: even a multiplication that only rounds would fail.
        EXPECT_EQ (l, input);
        EXPECT_EQ (r, input);
    }
}

TEST (SpeakerSimulator, NoiseRestartsFromTheSameSeedAfterAnInactiveStretch)
{
    SpeakerSimulator sim;
    sim.prepare (48000.0);
    // The model stays at 0, so the effects alone keep the simulator active.
    SpeakerParams noisy;
    noisy.hiss = 0.8f;
    noisy.cable = 0.6f;
    noisy.wow = 0.5f;
    noisy.room = 0.5f;

    const auto run = [&]
    {
        std::vector<float> l (2048, 0.0f), r (2048, 0.0f);
        sim.process (l.data(), r.data(), 2048, noisy);
        return l;
    };
    const auto first = run();
    std::vector<float> quiet (64, 0.0f);
    // A default record is inactive, and one short block of it must be enough to restart the noise
    // and the effects' state. Both channels may share a buffer here because inactive blocks leave
    // the samples alone.
    sim.process (quiet.data(), quiet.data(), 64, SpeakerParams {});
    const auto second = run();
    EXPECT_EQ (first, second);
    // Two silent runs would be equal too, so the noise must be present.
    EXPECT_GT (*std::max_element (first.begin(), first.end()), 0.0f);
}

TEST (SpeakerSimulator, PrepareBelowEightKilohertzUsesEight)
{
    SpeakerSimulator sim;
    sim.prepare (4000.0);
    EXPECT_EQ (sim.getSampleRate(), 8000.0);
    std::vector<float> l = sine (300.0, 8000.0, 256), r = l;
    SpeakerParams p = speakerOnly (8);
    p.room = 1.0f;
    p.wow = 1.0f;
    sim.process (l.data(), r.data(), 256, p);
    for (float v : l)
        ASSERT_TRUE (std::isfinite (v));
}

// Covers low rates too, where the speaker filters lose part of their band and the loudness match
// has fewer high frequencies to work with. Model 0 must give exactly 1.
TEST (SpeakerSimulator, MakeupGainStaysInRange)
{
    for (double fs : { 8000.0, 44100.0, 48000.0, 96000.0 })
    {
        SpeakerSimulator sim;
        sim.prepare (fs);
        sim.setModel (0);
        EXPECT_EQ (sim.getMakeupGain(), 1.0f);
        for (int m = 1; m < numSpeakerModels; ++m)
        {
            sim.setModel (m);
            EXPECT_GE (sim.getMakeupGain(), 0.25f) << m;
            EXPECT_LE (sim.getMakeupGain(), 4.0f) << m;
        }
    }
}

// Drives sines through each model's speaker stage (no drive, full mix) and
// compares the gain heard with the textbook filter chain and loudness match.
TEST (SpeakerSimulator, ModelResponsesMatchTheFilterDesign)
{
    const double fs = 48000.0;
    // The pole of a first-order DC blocker with its corner at 12 Hz, about 0.99843 at 48 kHz.
    const double dcPole = 1.0 - 2.0 * pi * 12.0 / fs;
    for (int m = 1; m < numSpeakerModels; ++m)
    {
        const auto& model = speakerModels[(size_t) m];
        const auto chain = expectedChain (model, fs);
        const double makeup = expectedMakeup (model, chain, fs);
        for (double hz : { 100.0, 400.0, 1000.0, 3000.0, 8000.0 })
        {
            // A new simulator for each tone keeps the ringing of the last one out of the
            // measurement.
            SpeakerSimulator sim;
            sim.prepare (fs);
            auto l = sine (hz, fs, 24000), r = l;
            sim.process (l.data(), r.data(), (int) l.size(), speakerOnly (m));
            const double w = 2 * pi * hz / fs;
            // The DC blocker's gain at this frequency. At 100 Hz it is about 0.993, which would
            // use up most of the 1% tolerance if left out.
            const double dc = std::abs ((1.0 - std::polar (1.0, -w)) / (1.0 - dcPole * std::polar (1.0, -w)));
            const double expected = 0.1 * chainMagnitude (chain, w) * makeup * dc;
            // The first 12000 samples are skipped to let the filters and fades settle. The other
            // 12000 last 0.25 s and hold whole periods of each tone, 25 at 100 Hz.
            EXPECT_NEAR (amplitudeAt (l, hz, fs, 12000), expected, 0.01 * expected + 1e-6) << model.name << " at " << hz;
            EXPECT_NEAR (amplitudeAt (r, hz, fs, 12000), expected, 0.01 * expected + 1e-6) << model.name << " at " << hz;
        }
    }
}

TEST (SpeakerSimulator, ModelsShapeTheSpectrumAsDescribed)
{
    SpeakerSimulator sim;
    sim.prepare (48000.0);
    // Reads whichever model was set last, so setModel has to come before each group of checks. The
    // makeup gain cancels out in the comparisons, as both sides carry it.
    const auto gainAt = [&] (double hz) { return std::abs (sim.modelResponse (2 * pi * hz / 48000.0)) * sim.getMakeupGain(); };

    sim.setModel (5); // transistor radio: narrow band
    EXPECT_LT (gainAt (80.0), 0.1 * gainAt (1000.0));
    EXPECT_LT (gainAt (10000.0), 0.1 * gainAt (1000.0));

    sim.setModel (4); // boombox: bass boost
    // A factor of 1.5 is about 3.5 dB.
    EXPECT_GT (gainAt (110.0), 1.5 * gainAt (600.0));

    sim.setModel (1); // hi-fi: nearly flat
    EXPECT_NEAR (gainAt (1000.0) / gainAt (5000.0), 1.0, 0.25);
}

TEST (SpeakerSimulator, CrtWhineNeedsARateAboveTwiceItsFrequency)
{
    for (double fs : { 44100.0, 32000.0 })
    {
        SpeakerSimulator sim;
        sim.prepare (fs);
        std::vector<float> l (8820, 0.0f), r = l;
        sim.process (l.data(), r.data(), (int) l.size(), speakerOnly (2));
        const double whine = amplitudeAt (l, 15734.0, fs, 4410);
        // The limit is 2.3 x 15734 = 36188.2 Hz. A rate of 32000 Hz is still above twice the
        // whine's frequency, 31468 Hz, yet must give no whine. The input is silent, so what is
        // measured comes from the simulator.
        if (fs > 36188.2)
            EXPECT_NEAR (whine, 0.0012, 0.0002);
        else
            EXPECT_LT (whine, 1e-7);
    }
}

TEST (SpeakerSimulator, ModelChangeFadesThroughSilence)
{
    SpeakerSimulator sim;
    sim.prepare (48000.0);
    auto l = sine (1000.0, 48000.0, 4800), r = l;
    // The first model has to be in place and fully faded in before the change is timed.
    sim.process (l.data(), r.data(), 4800, speakerOnly (1));
    ASSERT_EQ (sim.getCurrentModel(), 1);

    // -1 means not seen yet. The fade also stands at 1 before it starts, so backAt is taken only
    // after silence has been reached.
    int silentAt = -1, backAt = -1;
    auto tone = sine (1000.0, 48000.0, 2000);
    for (int i = 0; i < 2000; ++i)
    {
        float x = tone[(size_t) i], y = x;
        // One sample per call lets the fade be read after every sample.
        sim.process (&x, &y, 1, speakerOnly (3));
        if (silentAt < 0 && sim.getModelFade() == 0.0f)
            silentAt = i;
        if (silentAt >= 0 && backAt < 0 && sim.getModelFade() == 1.0f)
            backAt = i;
    }
    EXPECT_EQ (sim.getCurrentModel(), 3);
    // 384 samples are 8 ms at 48 kHz: the old model fades out over that time and the new one fades
    // in over the same.
    EXPECT_NEAR (silentAt, 384, 2);
    EXPECT_NEAR (backAt - silentAt, 384, 2);
}

TEST (SpeakerSimulator, MonoCallWritesTheAverageOfBothChannels)
{
    // The wow section's channels start equal and stay equal; the room's right
    // channel has its own tap times, so the average differs from the left.
    SpeakerParams p = speakerOnly (1);
    p.room = 0.8f;
    const auto input = sine (700.0, 48000.0, 4096);

    SpeakerSimulator stereo, mono;
    stereo.prepare (48000.0);
    mono.prepare (48000.0);
    auto l = input, r = input, m = input;
    stereo.process (l.data(), r.data(), 4096, p);
    // A null right channel selects the mono path, which writes to the left buffer alone.
    mono.process (m.data(), nullptr, 4096, p);
    for (size_t i = 0; i < m.size(); ++i)
        ASSERT_FLOAT_EQ (m[i], 0.5f * (l[i] + r[i])) << i;
}

TEST (SpeakerSimulator, EmptyCallsChangeNothing)
{
    SpeakerSimulator sim;
    sim.prepare (48000.0);
    float x = 0.5f;
    sim.process (&x, &x, 0, speakerOnly (3));
    // A missing left channel makes the call do nothing, even though the right one and the length
    // are valid.
    sim.process (nullptr, &x, 1, speakerOnly (3));
    EXPECT_EQ (x, 0.5f);
    // -1 means no model has been taken up since prepare, so neither call reached the model change.
    EXPECT_EQ (sim.getCurrentModel(), -1);
}

TEST (SpeakerSimulator, NonFiniteInputGivesZerosAndDoesNotSilenceLaterBlocks)
{
    SpeakerSimulator sim;
    sim.prepare (48000.0);
    SpeakerParams p = speakerOnly (7);
    p.room = 0.6f;
    p.wow = 0.4f;

    // One simulator serves both rounds, so the infinity meets state that has already recovered
    // from the NaN.
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto l = sine (500.0, 48000.0, 1024), r = l;
        // One bad sample in the left channel only, yet both outputs are checked. In a recursive
        // filter a NaN feeds back into the state and would spoil every later sample unless the
        // state is cleared.
        l[100] = bad;
        sim.process (l.data(), r.data(), 1024, p);
        for (size_t i = 0; i < l.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << i;
        }

        auto later = sine (500.0, 48000.0, 4800), laterR = later;
        sim.process (later.data(), laterR.data(), 4800, p);
        // The input amplitude is 0.1, so the tone must return with at least a tenth of it once the
        // filters have settled.
        EXPECT_GT (amplitudeAt (later, 500.0, 48000.0, 2400), 0.01);
    }
}

TEST (SpeakerSimulator, LoudInputNeverProducesDenormalsOrNaN)
{
    SpeakerSimulator sim;
    sim.prepare (44100.0);
    SpeakerParams p = speakerOnly (4);
    p.drive = 1.0f;
    p.hum = 1.0f;
    p.hiss = 1.0f;
    p.cable = 1.0f;
    p.wow = 1.0f;
    p.room = 1.0f;
    p.tone = -1.0f;
    p.levelDb = 24.0f;
    // An amplitude of 4 is about 12 dB above full scale, on top of the raised level and full
    // drive.
    auto l = sine (60.0, 44100.0, 44100, 4.0f), r = l;
    sim.process (l.data(), r.data(), (int) l.size(), p);
    // Then a long silence: every state decays toward zero.
    std::vector<float> sl (441000, 0.0f), sr = sl;
    // Hum, hiss and cable noise would keep the signal alive, so they are turned off. Wow and room
    // stay on so that their tails decay as well.
    p.hum = p.hiss = p.cable = 0.0f;
    sim.process (sl.data(), sr.data(), (int) sl.size(), p);
    // Each sample must be exactly zero or a normal float. Denormals, the tiny values a decaying
    // tail passes through, are very slow to process on many CPUs.
    for (float v : sl)
        ASSERT_TRUE (std::isfinite (v) && (v == 0.0f || std::fpclassify (v) == FP_NORMAL));
}

TEST (SpeakerSimulator, TonePreparedAtANewRateMatchesAFreshInstance)
{
    // The tone shelves depend on the rate: after a rate change an unchanged
    // tone must be redesigned, not kept from the old rate.
    SpeakerParams p = speakerOnly (1);
    // With the speaker mixed out and the tone at its limit, the tone shelves are what shapes the
    // signal.
    p.mix = 0.0f;
    p.tone = 1.0f;

    SpeakerSimulator reprepared, fresh;
    reprepared.prepare (48000.0);
    auto warm = sine (300.0, 48000.0, 2048), warmR = warm;
    // Makes the simulator design its shelves for 48 kHz, so there is something stale to keep when
    // the rate changes.
    reprepared.process (warm.data(), warmR.data(), 2048, p);

    reprepared.prepare (96000.0);
    fresh.prepare (96000.0);
    const auto input = sine (300.0, 96000.0, 4096);
    auto a = input, aR = input, b = input, bR = input;
    reprepared.process (a.data(), aR.data(), 4096, p);
    fresh.process (b.data(), bR.data(), 4096, p);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (a[i], b[i]) << i;
}

TEST (SpeakerSimulator, EverySmootherRestartsAtAReset)
{
    // Every effect and the model moving, so every smoother is somewhere else
    // by the end of the first render.
    SpeakerParams busy;
    busy.model = 4;
    busy.mix = 0.7f;
    busy.drive = 0.8f;
    busy.tone = -0.4f;
    busy.levelDb = -3.0f;
    busy.hum = 0.3f;
    busy.hiss = 0.4f;
    busy.cable = 0.2f;
    busy.wow = 1.0f;
    busy.room = 0.5f;
    const auto input = sine (440.0, 48000.0, 9600, 0.5f);
    // Takes the simulator by reference, so whatever state a run leaves is there for the next one.
    const auto run = [&] (SpeakerSimulator& sim)
    {
        auto l = input, r = input;
        sim.process (l.data(), r.data(), (int) l.size(), busy);
        return l;
    };

    SpeakerSimulator fresh;
    fresh.prepare (48000.0);
    const auto expected = run (fresh);

    SpeakerSimulator reused;
    reused.prepare (48000.0);
    // The output is ignored; this run only moves the smoothers away from their starting points.
    run (reused);
    reused.reset();
    // This run also leaves the simulator in a used state again, which the prepare below has to
    // undo.
    EXPECT_EQ (run (reused), expected) << "after reset";
    // A host switching the plug-in off and on prepares it again.
    reused.prepare (48000.0);
    EXPECT_EQ (run (reused), expected) << "after prepare";
}
