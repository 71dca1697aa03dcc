/*
 * Checks the block meters and the mono scope ring, both of which the audio thread writes while
 * views read them. Measuring a block updates decaying peaks, smoothed RMS levels and a clip hold
 * that lasts until reset. Capturing a block appends its mono mix to the ring and advances a
 * counter, from which the latest samples are found. The silent variants have to leave exactly the
 * same meters and ring contents as measuring zeros would. The last test runs a writer and a reader
 * at the same time.
 */
#include "effects/MeterLevels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using velmora::MeterLevels;
using velmora::ScopeRing;

namespace
{
// Alternating the sign at a fixed magnitude makes peak and RMS equal to the given level, so a test
// can predict both from one number. With one channel the right level is ignored.
juce::AudioBuffer<float> constantBlock (int channels, int n, float left, float right)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int i = 0; i < n; ++i)
    {
        b.setSample (0, i, (i % 2 == 0) ? left : -left); // a square wave
        if (channels > 1)
            b.setSample (1, i, (i % 2 == 0) ? right : -right);
    }
    return b;
}

void setLevels (MeterLevels& m, float peakL, float peakR, float rmsL, float rmsR)
{
    m.peakL = peakL;
    m.peakR = peakR;
    m.rmsL = rmsL;
    m.rmsR = rmsR;
}
} // namespace

TEST (MeterLevelsMeasure, PeaksFallBackAndRmsSmoothsOverSilence)
{
    MeterLevels m;
    setLevels (m, 0.5f, 0.25f, 0.4f, 0.2f);
    juce::AudioBuffer<float> silence (2, 256);
    silence.clear();
    velmora::measureBlockLevels (silence, m, 0.0f);
    // A silent block multiplies the peak by 0.86 and the RMS by 0.6. The last argument of the
    // measuring call is an extra peak for the clip hold, zero here.
    EXPECT_FLOAT_EQ (m.peakL, 0.5f * 0.86f);
    EXPECT_FLOAT_EQ (m.peakR, 0.25f * 0.86f);
    EXPECT_FLOAT_EQ (m.rmsL, 0.4f * 0.6f);
    EXPECT_FLOAT_EQ (m.rmsR, 0.2f * 0.6f);
    EXPECT_EQ (m.clipPeak, 0.0f);
}

TEST (MeterLevelsMeasure, NewLevelsTakeOverPeaksAndBlendIntoRms)
{
    MeterLevels m;
    setLevels (m, 0.1f, 0.9f, 0.1f, 0.1f);
    velmora::measureBlockLevels (constantBlock (2, 128, 0.5f, 0.3f), m, 0.0f);
    EXPECT_FLOAT_EQ (m.peakL, 0.5f);           // louder than 0.1 x 0.86
    // The held peak falls to 0.9 x 0.86 = 0.774, which still beats the new 0.3.
    EXPECT_FLOAT_EQ (m.peakR, 0.9f * 0.86f);   // quieter than the held peak
    // The new block has a weight of 0.4 and the old value 0.6, which gives 0.26 here.
    EXPECT_FLOAT_EQ (m.rmsL, 0.4f * 0.5f + 0.6f * 0.1f);
    EXPECT_FLOAT_EQ (m.rmsR, 0.4f * 0.3f + 0.6f * 0.1f);
}

TEST (MeterLevelsMeasure, EmptyBlocksChangeNothing)
{
    MeterLevels m;
    setLevels (m, 0.5f, 0.5f, 0.5f, 0.5f);
    juce::AudioBuffer<float> noSamples (2, 0), noChannels (0, 64);
    // The extra peak of 2.0 would register as a clip if an empty block were measured at all, so
    // clipPeak staying at 0 shows that it is skipped entirely.
    velmora::measureBlockLevels (noSamples, m, 2.0f);
    velmora::measureBlockLevels (noChannels, m, 2.0f);
    EXPECT_EQ (m.peakL, 0.5f);
    EXPECT_EQ (m.rmsR, 0.5f);
    EXPECT_EQ (m.clipPeak, 0.0f);
}

TEST (MeterLevelsMeasure, OneChannelFeedsBothSides)
{
    MeterLevels m;
    velmora::measureBlockLevels (constantBlock (1, 64, 0.7f, 0.0f), m, 0.0f);
    EXPECT_EQ (m.peakL, m.peakR);
    EXPECT_EQ (m.rmsL, m.rmsR);
    EXPECT_FLOAT_EQ (m.peakR, 0.7f);
}

TEST (MeterLevelsClip, HoldsTheHighestOverUntilReset)
{
    const struct
    {
        float blockLevel, extraPeak, expectedClip;
    } steps[] = {
        { 1.0f, 0.0f, 0.0f },       // full scale is not a clip
        { 1.0001f, 0.0f, 1.0001f }, // just over is
        { 0.5f, 1.3f, 1.3f },       // the master's pre-clipper peak counts
        { 1.2f, 0.0f, 1.3f },       // a lower over does not lower the hold
        { 0.0f, 0.0f, 1.3f },
    };
    MeterLevels m;
    // The steps share one meter and run in order, because each expected clip depends on what was
    // held before it.
    for (const auto& s : steps)
    {
        velmora::measureBlockLevels (constantBlock (2, 32, s.blockLevel, 0.1f), m, s.extraPeak);
        EXPECT_FLOAT_EQ (m.clipPeak, s.expectedClip) << "block " << s.blockLevel << " extra " << s.extraPeak;
    }
    m.resetClipPeak();
    EXPECT_EQ (m.clipPeak, 0.0f);

    // The right channel alone can clip too.
    velmora::measureBlockLevels (constantBlock (2, 32, 0.1f, 1.5f), m, 0.0f);
    EXPECT_FLOAT_EQ (m.clipPeak, 1.5f);

    // The fields are atomics, which cannot be copied by default, so the copy has to load each
    // value. This checks that the clip hold comes along.
    const MeterLevels copy (m);
    EXPECT_FLOAT_EQ (copy.clipPeak, 1.5f);
    EXPECT_FLOAT_EQ (copy.peakR, m.peakR);
}

TEST (ScopeRingCapture, WritesTheMonoSumAndReadsOldestFirst)
{
    ScopeRing ring;
    juce::AudioBuffer<float> block (2, 3000);
    for (int i = 0; i < 3000; ++i)
    {
        block.setSample (0, i, (float) i);
        block.setSample (1, i, (float) i + 2.0f);
    }
    // The block is longer than the 2048 samples that can be read back, so the oldest part is
    // overwritten. The counter still counts all 3000 samples.
    velmora::captureMonoScope (ring, block);
    EXPECT_EQ (ring.counter.load(), 3000u);

    std::vector<float> out (2048);
    ASSERT_TRUE (velmora::copyLatestScopeSamples (ring, out.data(), 2048));
    // The mono value is the mean of i and i + 2, so i + 1. The first sample read is number 952,
    // with the value 953.
    for (int i = 0; i < 2048; ++i)
        ASSERT_FLOAT_EQ (out[(size_t) i], (float) (3000 - 2048 + i) + 1.0f);

    ASSERT_TRUE (velmora::copyLatestScopeSamples (ring, out.data(), 3));
    // A short read returns the newest samples, still oldest first: numbers 2997 to 2999 hold 2998
    // to 3000.
    EXPECT_FLOAT_EQ (out[0], 2998.0f);
    EXPECT_FLOAT_EQ (out[2], 3000.0f);

    // One channel counts as both sides.
    juce::AudioBuffer<float> mono (1, 1);
    mono.setSample (0, 0, 0.8f);
    velmora::captureMonoScope (ring, mono);
    ASSERT_TRUE (velmora::copyLatestScopeSamples (ring, out.data(), 1));
    // A single channel is not halved by the averaging.
    EXPECT_FLOAT_EQ (out[0], 0.8f);

    juce::AudioBuffer<float> empty (2, 0);
    velmora::captureMonoScope (ring, empty);
    EXPECT_EQ (ring.counter.load(), 3001u);
}

TEST (ScopeRingCapture, RefusesBadReadsAndWrapsTheCounter)
{
    ScopeRing ring;
    // Has room for 2049 samples, so the refusal below comes from the ring's limit and not from the
    // destination.
    std::vector<float> out (2049);
    EXPECT_FALSE (velmora::copyLatestScopeSamples (ring, out.data(), 2049));
    EXPECT_FALSE (velmora::copyLatestScopeSamples (ring, out.data(), 0));
    EXPECT_FALSE (velmora::copyLatestScopeSamples (ring, out.data(), -1));
    EXPECT_FALSE (velmora::copyLatestScopeSamples (ring, nullptr, 16));

    // Two counts below the largest 32-bit value, so four samples take the counter through zero to
    // 2. The read has to follow across the wrap and keep the order.
    ring.counter = 0xfffffffeu;
    juce::AudioBuffer<float> block (1, 4);
    for (int i = 0; i < 4; ++i)
        block.setSample (0, i, (float) (i + 1));
    velmora::captureMonoScope (ring, block);
    EXPECT_EQ (ring.counter.load(), 2u);
    ASSERT_TRUE (velmora::copyLatestScopeSamples (ring, out.data(), 4));
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ (out[(size_t) i], (float) (i + 1));
}

// Views copy meters and scopes while the audio thread writes them, with no
// lock between the two; every copied value must be one that was written.
TEST (MeterLevelsSilence, OnlyZerosOfEitherSignAreSilent)
{
    // An index of -1 leaves the block all zeros. Negative zero equals zero and counts as silent,
    // while tiny values, denormals and NaN do not. Index 36 of 37 is the sample left over after
    // groups of four, and the last row catches a check that looks at the left channel alone.
    struct Case
    {
        const char* name;
        int length, at;
        float value;
        bool silent;
    };
    const Case cases[] = {
        { "zeros", 512, -1, 0.0f, true },
        { "negative zero", 512, 7, -0.0f, true },
        { "last of an odd length", 37, 36, 1.0e-20f, false },
        { "in the fours", 512, 200, -0.25f, false },
        { "a denormal", 512, 3, 1.0e-40f, false },
        { "not a number", 512, 10, std::nanf (""), false },
        { "right channel only", 64, 63, 0.5f, false },
    };
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> block (2, c.length);
        block.clear();
        if (c.at >= 0)
            block.setSample (std::string (c.name) == "right channel only" ? 1 : 0, c.at, c.value);
        EXPECT_EQ (velmora::isBlockSilent (block, c.length), c.silent) << c.name;
    }
}

// A silent channel skips reading its zeros; its meters and scope must come
// out exactly as measuring them would have left them.
TEST (MeterLevelsSilence, SkippingZerosLeavesMetersAndScopeAsMeasuringThem)
{
    MeterLevels measured, skipped;
    ScopeRing measuredRing, skippedRing;
    const auto sound = constantBlock (2, 300, 0.8f, -0.4f);
    juce::AudioBuffer<float> zeros (2, 300);
    zeros.clear();

    // The second round brings sound back after the skipping side has stopped writing zeros, so its
    // ring must pick up at the right place.
    for (int round = 0; round < 2; ++round)
    {
        for (auto* m : { &measured, &skipped })
            velmora::measureBlockLevels (sound, *m, 0.0f);
        velmora::captureMonoScope (measuredRing, sound);
        velmora::captureMonoScope (skippedRing, sound);

        // Past a whole ring of zeros, where the skipping side stops writing.
        for (int block = 0; block < 12; ++block)
        {
            velmora::measureBlockLevels (zeros, measured, 0.0f);
            velmora::measureSilentBlock (skipped);
            velmora::captureMonoScope (measuredRing, zeros);
            // Takes a length in place of a buffer, because the counter must still advance by 300
            // for the two rings to stay comparable.
            velmora::captureSilentScope (skippedRing, 300);

            // Compares exactly: the shortcut has to give the same float results as measuring, not
            // merely close ones.
            EXPECT_EQ (measured.peakL.load(), skipped.peakL.load());
            EXPECT_EQ (measured.peakR.load(), skipped.peakR.load());
            EXPECT_EQ (measured.rmsL.load(), skipped.rmsL.load());
            EXPECT_EQ (measured.rmsR.load(), skipped.rmsR.load());
            ASSERT_EQ (measuredRing.counter.load(), skippedRing.counter.load());
            std::vector<float> a (2048), b (2048);
            ASSERT_TRUE (velmora::copyLatestScopeSamples (measuredRing, a.data(), 2048));
            ASSERT_TRUE (velmora::copyLatestScopeSamples (skippedRing, b.data(), 2048));
            // Compares the full 2048 samples, so sound left in slots that were not cleared would
            // show. It takes seven blocks of zeros, 2100 samples, to push the sound out.
            EXPECT_EQ (a, b) << "round " << round << ", block " << block;
        }
    }
}

TEST (MeterLevelsThreads, ReadersRunAlongsideTheAudioThread)
{
    MeterLevels levels;
    ScopeRing ring;
    std::atomic<bool> done { false };

    // Writes 2000 blocks of 256 samples, which goes round 2048 samples 250 times while the reader
    // is copying.
    std::thread audio ([&] {
        auto block = constantBlock (2, 256, 0.5f, 0.5f);
        for (int n = 0; n < 2000; ++n)
        {
            // Raises the clip hold every hundredth block, so the writer sets it while the other
            // thread is resetting it.
            velmora::measureBlockLevels (block, levels, n % 100 == 0 ? 1.2f : 0.0f);
            velmora::captureMonoScope (ring, block);
        }
        done = true;
    });

    std::vector<float> scope (2048);
    bool sane = true;
    // Results are gathered in a flag and checked after join(). Leaving the test early would
    // destroy a thread that is still joinable, which ends the program.
    while (! done)
    {
        const MeterLevels copy (levels);
        // Peaks start at 0 and the signal never exceeds 0.5, so a larger value could not have been
        // written.
        sane = sane && copy.peakL.load() <= 0.5f && copy.rmsL.load() <= 0.5f;
        levels.resetClipPeak();
        // A refused copy is skipped. In an accepted one, 0 comes from slots not yet written and
        // 0.5 or -0.5 from the signal, whose two channels are equal.
        if (velmora::copyLatestScopeSamples (ring, scope.data(), 2048))
            for (float v : scope)
                sane = sane && (v == 0.0f || v == 0.5f || v == -0.5f);
    }
    audio.join();
    EXPECT_TRUE (sane);
}
