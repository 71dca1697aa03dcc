// The waveform outline read from the clip pool's peak levels of a real,
// decoded file.
#include "engine/WaveformPeaks.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace
{
// One second at 44.1 kHz: silence, then a 0.5 square wave from frame 22050.
juce::File writeStepFile (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    juce::AudioBuffer<float> audio (1, 44100);
    audio.clear();
    for (int i = 22050; i < 44100; ++i)
        audio.setSample (0, i, (i / 50) % 2 == 0 ? 0.5f : -0.5f);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100, 1, 32, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}
} // namespace

TEST (WaveformPeaks, TheLevelFollowsSamplesPerColumn)
{
    struct Case
    {
        double spp;
        int level;
    };
    for (const auto& c : std::vector<Case> { { 0.5, 0 }, { 127.9, 0 }, { 128, 1 }, { 511, 1 }, { 512, 2 }, { 2048, 3 },
                                             { 524287, 6 }, { 524288, 7 }, { 1e12, 7 } })
        EXPECT_EQ (WaveformPeaks::levelFor (c.spp), c.level) << c.spp;
    EXPECT_DOUBLE_EQ (WaveformPeaks::bucketSize (7), 524288.0);
}

class WaveformPeaksFile : public test::TempHomeTest
{
};

TEST_F (WaveformPeaksFile, ReadsMinimaAndMaximaOfTheCoveredBuckets)
{
    AudioClipPool pool;
    const auto file = writeStepFile (scratch().getChildFile ("step.wav"));
    const auto asset = pool.getOrLoad (file.getFullPathName());
    ASSERT_TRUE (pool.waitForPendingLoads (20000));
    ASSERT_TRUE (asset->ready.load());
    const WaveformPeaks peaks (*asset);

    float mins[4] = { 9, 9, 9, 9 }, maxs[4] = { 9, 9, 9, 9 };
    // 16384 samples a column read level 4; a bucket partly inside a column counts.
    ASSERT_TRUE (peaks.readRange (0, 32768, 2, mins, maxs));
    EXPECT_EQ (mins[0], 0.0f);
    EXPECT_EQ (maxs[0], 0.0f);
    EXPECT_NEAR (mins[1], -0.5f, 1e-6);
    EXPECT_NEAR (maxs[1], 0.5f, 1e-6);

    // Four columns at 4096 samples each read level 3; the silent half stays flat.
    ASSERT_TRUE (peaks.readRange (0, 16384, 4, mins, maxs));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (maxs[i] - mins[i], 0.0f) << i;

    // The column that meets the step, at the finest level.
    ASSERT_TRUE (peaks.readRange (22000, 22100, 2, mins, maxs));
    EXPECT_NEAR (maxs[1], 0.5f, 1e-6);

    // Past the end of the file the columns read as silence.
    ASSERT_TRUE (peaks.readRange (40000, 4.0e7, 4, mins, maxs));
    EXPECT_NEAR (maxs[0], 0.5f, 1e-6);
    EXPECT_EQ (maxs[3], 0.0f);
    EXPECT_EQ (mins[3], 0.0f);

    // An empty range or no columns: nothing to read.
    EXPECT_FALSE (peaks.readRange (100, 100, 2, mins, maxs));
    EXPECT_EQ (maxs[0], 0.0f);
    EXPECT_FALSE (peaks.readRange (0, 100, 0, mins, maxs));
}

TEST_F (WaveformPeaksFile, NothingIsReadBeforeTheAudioIsDecoded)
{
    AudioAsset pending;
    const WaveformPeaks peaks (pending);
    float mins[3] = { 1, 1, 1 }, maxs[3] = { 1, 1, 1 };
    EXPECT_FALSE (peaks.readRange (0, 1000, 3, mins, maxs));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (mins[i], 0.0f);
        EXPECT_EQ (maxs[i], 0.0f);
    }
}
