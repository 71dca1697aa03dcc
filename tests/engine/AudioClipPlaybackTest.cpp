#include "tests/engine/ClipTestSupport.h"

namespace velmora
{
namespace
{
constexpr double kRate = 48000.0;

class AudioClipPlaybackTest : public test::TempHomeTest
{
protected:
    // A two-second 440 Hz stereo source recorded at 120 BPM (4 beats).
    void SetUp() override
    {
        source = test::sineBuffer (2, (int) kRate * 2, kRate, 440.0);
        file = scratch().getChildFile ("tone.wav");
        test::writeTestWav (file, source, kRate);
        engine.prepare (kRate, 512);
        engine.masterSoftClipDisabled = true;
    }

    AudioClip clipOf (int mode, bool sync = true)
    {
        AudioClip clip;
        clip.id = 500;
        clip.filePath = file.getFullPathName();
        clip.sourceSampleRate = kRate;
        clip.sourceTotalSamples = source.getNumSamples();
        clip.sourceEndSample = source.getNumSamples();
        clip.sourceBPM = 120.0;
        clip.syncToProjectBPM = sync;
        clip.stretchMode = mode;
        clip.lengthBeats = 4.0;
        return clip;
    }

    juce::AudioBuffer<float> play (const AudioClip& clip, double bpm, int frames)
    {
        auto song = test::audioSong (bpm);
        song.audioClips.push_back (clip);
        engine.loadProject (song);
        EXPECT_TRUE (engine.getClipPool().waitForPendingLoads (10000));
        engine.setPlaying (true);
        return test::renderSeconds (engine, frames);
    }

    // The last sample index that is not silent.
    static int soundingUntil (const juce::AudioBuffer<float>& out)
    {
        for (int i = out.getNumSamples(); --i >= 0;)
            if (std::abs (out.getSample (0, i)) > 0.001f)
                return i;
        return -1;
    }

    AudioEngine engine { AudioEngine::Role::offline };
    juce::AudioBuffer<float> source;
    juce::File file;
};

// The track's centre pan gain, computed as the mix computes it.
float centrePanGain()
{
    const auto angle = (0.0f + 1.0f) * 0.25f * juce::MathConstants<float>::pi;
    return std::cos (angle) * 1.0f * juce::MathConstants<float>::sqrt2;
}

TEST_F (AudioClipPlaybackTest, SourceSpeedPlaysTheFileSampleForSampleInEveryMode)
{
    for (int mode : { 0, 1, 2 })
    {
        const auto out = play (clipOf (mode), 120.0, (int) kRate);
        const auto pan = centrePanGain();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (c, i), source.getSample (c, i) * pan) << "mode " << mode << " sample " << i;
    }
}

// Players and their stretchers are made for the clips a song holds: none
// without clips, one per clip, and ready in the edit that adds a clip, so
// a clip added while the song rolls sounds in the very next block.
TEST_F (AudioClipPlaybackTest, PlayersComeWithTheClipsAndAreReadyInTheEditThatAddsOne)
{
    engine.loadProject (test::audioSong (130.0));
    EXPECT_EQ (engine.preparedClipPlayerCount(), 0);
    engine.setPlaying (true);
    const auto before = test::renderSeconds (engine, 4096);
    EXPECT_EQ (before.getMagnitude (0, before.getNumSamples()), 0.0f);

    engine.getClipPool().getOrLoad (file.getFullPathName());
    ASSERT_TRUE (engine.getClipPool().waitForPendingLoads (10000));
    for (int mode : { 1, 2 })
    {
        engine.mutateProject ([&] (Project& p) {
            auto clip = clipOf (mode);
            clip.id = 600 + mode;
            clip.lengthBeats = 64.0;
            p.audioClips.push_back (clip);
        });
        EXPECT_EQ (engine.preparedClipPlayerCount(), mode);
        const auto next = test::renderSeconds (engine, 512);
        EXPECT_GT (next.getMagnitude (0, 512), 0.05f) << "mode " << mode;
    }

    auto song = test::audioSong();
    for (int c = 0; c < 40; ++c)
    {
        auto clip = clipOf (0);
        clip.id = 700 + c;
        clip.startBeat = 4.0 * c;
        song.audioClips.push_back (clip);
    }
    engine.loadProject (song);
    EXPECT_EQ (engine.preparedClipPlayerCount(), AudioEngine::kNumClipPlayers);
}

TEST_F (AudioClipPlaybackTest, FasterSongShortensTheClipAndKeepsOrRaisesPitch)
{
    struct Case
    {
        int mode;
        double expectHz;
    };
    // At 150 BPM the four beats last 1.6 s instead of 2 s.
    for (const auto& c : { Case { 0, 550.0 }, Case { 1, 440.0 }, Case { 2, 440.0 } })
    {
        const auto out = play (clipOf (c.mode), 150.0, (int) kRate * 2);
        const auto end = soundingUntil (out);
        EXPECT_NEAR (end, 1.6 * kRate, 0.01 * kRate) << "mode " << c.mode;
        EXPECT_NEAR (test::measuredHz (out.getReadPointer (0), (int) (0.2 * kRate), (int) (1.4 * kRate), kRate),
                     c.expectHz, c.expectHz * 0.01)
            << "mode " << c.mode;
    }
}

TEST_F (AudioClipPlaybackTest, SlowerSongStretchesTheClipWithoutGaps)
{
    // At 60 BPM a 120 BPM clip plays at half speed over 4 seconds.
    const auto out = play (clipOf (1), 60.0, (int) kRate * 5);
    EXPECT_NEAR (soundingUntil (out), 4.0 * kRate, 0.01 * kRate);
    EXPECT_NEAR (test::measuredHz (out.getReadPointer (0), (int) (0.5 * kRate), (int) (3.5 * kRate), kRate), 440.0, 4.4);

    // No chunk inside the clip drops out.
    for (int i = (int) (0.3 * kRate); i < (int) (3.8 * kRate); i += 256)
        ASSERT_GT (out.getMagnitude (0, i, 256), 0.2f) << i;
}

TEST_F (AudioClipPlaybackTest, StretchedToneKeepsItsPitchInEveryMode)
{
    // At 90 BPM the 120 BPM clip lasts 8/3 s; only varispeed may move its pitch.
    struct Case
    {
        int mode;
        double expectHz;
    };
    for (const auto& c : { Case { 0, 330.0 }, Case { 1, 440.0 }, Case { 2, 440.0 } })
    {
        const auto out = play (clipOf (c.mode), 90.0, (int) kRate * 3);
        const auto hz = test::measuredHz (out.getReadPointer (0), (int) (0.05 * kRate), (int) (2.6 * kRate), kRate);
        EXPECT_NEAR (1200.0 * std::log2 (hz / c.expectHz), 0.0, 1.0) << "mode " << c.mode << ": " << hz << " Hz";
    }
}

TEST_F (AudioClipPlaybackTest, StretchedToneKeepsItsLevelFromStartToEnd)
{
    // The source peaks at 0.5 throughout; stretched slower or faster, every
    // 10 ms of the clip, from its first millisecond to the end ramp, must
    // stay within 0.5 dB of that.
    for (const int mode : { 1, 2 })
        for (const double bpm : { 90.0, 150.0 })
        {
            SCOPED_TRACE ("mode " + std::to_string (mode) + " at " + std::to_string (bpm) + " BPM");
            const auto out = play (clipOf (mode), bpm, (int) (kRate * 3));
            const auto clipSamples = (int) (4.0 * 60.0 / bpm * kRate);
            const auto window = (int) (0.01 * kRate);
            const auto expected = 0.5f * centrePanGain();
            for (int start = (int) (0.001 * kRate); start + window <= clipSamples - (int) (0.002 * kRate); start += window)
            {
                const auto peak = out.getMagnitude (0, start, window);
                ASSERT_NEAR (20.0 * std::log10 (peak / expected), 0.0, 0.5) << "at " << start / kRate << " s";
            }
        }
}

TEST_F (AudioClipPlaybackTest, AudioArrivingAfterTheClipStartJoinsInTime)
{
    // Play starts before the clip's file is there, as when play is pressed
    // right after a load; the audio must join where the song has got to.
    const auto late = scratch().getChildFile ("late.wav");
    auto clip = clipOf (1);
    clip.filePath = late.getFullPathName();
    auto song = test::audioSong (120.0);
    song.audioClips.push_back (clip);
    engine.loadProject (song);
    engine.setPlaying (true);
    const auto before = test::renderSeconds (engine, (int) kRate / 2);
    EXPECT_EQ (before.getMagnitude (0, 0, before.getNumSamples()), 0.0f);

    test::writeTestWav (late, source, kRate);
    engine.getClipPool().getOrLoad (late.getFullPathName());
    ASSERT_TRUE (engine.getClipPool().waitForPendingLoads (10000));
    const auto after = test::renderSeconds (engine, (int) kRate / 2);
    const auto pan = centrePanGain();
    const auto ramp = (int) (0.002 * kRate);
    for (int c = 0; c < 2; ++c)
        for (int i = ramp; i < after.getNumSamples(); ++i)
            ASSERT_NEAR (after.getSample (c, i), source.getSample (c, (int) kRate / 2 + i) * pan, 1.0e-5f) << "sample " << i;
}

TEST_F (AudioClipPlaybackTest, GainMutesOrDoubles)
{
    auto clip = clipOf (0);
    clip.gainDb = -100.0f;
    EXPECT_EQ (play (clip, 120.0, 4800).getMagnitude (0, 0, 4800), 0.0f);

    clip.gainDb = 6.0f;
    const auto out = play (clip, 120.0, 4800);
    EXPECT_NEAR (out.getSample (0, 1000) / (source.getSample (0, 1000) * centrePanGain()), 1.9953, 0.0001);
}

TEST_F (AudioClipPlaybackTest, LoopingRegionRepeatsAndStopsWithoutLoop)
{
    // A one-beat (0.5 s) region in a four-beat clip.
    auto clip = clipOf (0);
    clip.sourceEndSample = (int64_t) (kRate / 2);
    clip.loopEnabled = true;
    const auto looped = play (clip, 120.0, (int) kRate * 2);
    const auto half = (int) (kRate / 2);
    // Past the 3 ms crossfade each pass is the region again.
    for (int pass = 1; pass < 4; ++pass)
        for (int i = 200; i < half - 200; i += 97)
            ASSERT_NEAR (looped.getSample (0, pass * half + i), looped.getSample (0, i), 1e-5) << pass << " " << i;

    clip.loopEnabled = false;
    const auto once = play (clip, 120.0, (int) kRate * 2);
    EXPECT_GT (once.getMagnitude (0, 0, half - 100), 0.3f);
    EXPECT_EQ (once.getMagnitude (0, half + 10, (int) kRate), 0.0f);
}

TEST_F (AudioClipPlaybackTest, LocateIntoTheClipRampsIn)
{
    auto song = test::audioSong (120.0);
    song.audioClips.push_back (clipOf (0));
    engine.loadProject (song);
    ASSERT_TRUE (engine.getClipPool().waitForPendingLoads (10000));
    engine.requestLocate (1.0);
    engine.setPlaying (true);
    const auto out = test::renderSeconds (engine, 4800);
    const auto offset = (int) (kRate / 2);
    const auto ramp = (int) (0.002 * kRate);
    EXPECT_LT (std::abs (out.getSample (0, 0)), std::abs (source.getSample (0, offset)) + 1e-6f);
    EXPECT_NEAR (out.getSample (0, ramp + 10), source.getSample (0, offset + ramp + 10) * centrePanGain(), 1e-6);
    EXPECT_LT (out.getMagnitude (0, 0, 4), 0.01f);
}

TEST_F (AudioClipPlaybackTest, ClipEndingFarAheadStillPlays)
{
    // Its end lies billions of samples past the block.
    auto clip = clipOf (1);
    clip.loopEnabled = true;
    clip.lengthBeats = 1.0e7;
    const auto out = play (clip, 130.0, 4800);
    EXPECT_GT (out.getMagnitude (0, 1000, 3000), 0.3f);
}

TEST (ClipLength, FollowsSourceTempoOnlyWhenSynced)
{
    AudioClip clip;
    clip.sourceSampleRate = 48000.0;
    clip.sourceTotalSamples = 96000;
    clip.sourceBPM = 90.0;
    clip.syncToProjectBPM = true;
    EXPECT_DOUBLE_EQ (audioClipLengthInBeats (clip, 120.0), 3.0);
    clip.syncToProjectBPM = false;
    EXPECT_DOUBLE_EQ (audioClipLengthInBeats (clip, 120.0), 4.0);
}
} // namespace
} // namespace velmora

namespace velmora
{
namespace
{
// The stretcher's own output count drifts from the time ratio, most after a
// tempo change; the player must keep its output queue from running dry,
// which would be heard as dropouts every few seconds.
TEST (ClipStretching, TempoChangeNeverRunsTheOutputDry)
{
    constexpr double rate = 48000.0;
    DecodedAudio audio;
    audio.sampleRate = rate;
    audio.buffer = test::sineBuffer (2, (int) rate * 2, rate, 440.0);

    for (int mode : { 1, 2 })
    {
        SCOPED_TRACE (mode);
        AudioClip clip;
        clip.id = 1;
        clip.sourceSampleRate = rate;
        clip.sourceTotalSamples = clip.sourceEndSample = audio.buffer.getNumSamples();
        clip.sourceBPM = 120.0;
        clip.syncToProjectBPM = true;
        clip.stretchMode = mode;
        clip.loopEnabled = true;
        clip.lengthBeats = 1.0e6;

        ClipPlayer player;
        player.prepare (rate);
        juce::AudioBuffer<float> out (2, 512);
        double beat = 0.0;
        float quietest = 1.0f;
        std::vector<float> steered; // the last ten seconds, long after the change
        // About 10 s at 130 BPM, then 20 s at 104 BPM.
        for (int block = 0; block < 3000; ++block)
        {
            const auto tempo = block < 1000 ? 130.0 : 104.0;
            const auto b = tempo / 60.0 / rate;
            out.clear();
            player.render (clip, audio, beat, b, 512, out.getWritePointer (0), out.getWritePointer (1), tempo, false);
            beat += 512 * b;
            if (block > 10)
                quietest = juce::jmin (quietest, out.getMagnitude (0, 0, 512));
            if (block >= 2000)
                steered.insert (steered.end(), out.getReadPointer (0), out.getReadPointer (0) + 512);
        }
        // Keeping the queue level moves only the time ratio, never the pitch.
        const auto hz = test::measuredHz (steered.data(), 0, (int) steered.size(), rate);
        EXPECT_NEAR (1200.0 * std::log2 (hz / 440.0), 0.0, 1.0) << hz << " Hz";
        const auto& stretcher = mode == 2 ? player.beatsStretcher : player.tonalStretcher;
        EXPECT_EQ (stretcher.underruns(), 0);
        EXPECT_GT (quietest, 0.05f);
        EXPECT_TRUE (player.valid);
    }
}
} // namespace
} // namespace velmora

namespace velmora
{
namespace
{
// The seek queues output ahead, so a loop wrap can fall into its last input
// samples; that crossfade must carry on into playback.
TEST (ClipStretching, LoopCrossfadeStartedWhileSeekingCarriesOn)
{
    constexpr double rate = 48000.0;
    DecodedAudio audio;
    audio.sampleRate = rate;
    audio.buffer = test::sineBuffer (2, 24000, rate, 440.0);

    AudioClip clip;
    clip.id = 1;
    clip.sourceSampleRate = rate;
    clip.sourceTotalSamples = clip.sourceEndSample = audio.buffer.getNumSamples();
    clip.sourceBPM = 120.0;
    clip.syncToProjectBPM = true;
    clip.stretchMode = 1;
    clip.loopEnabled = true;
    clip.lengthBeats = 100.0;

    ClipPlayer player;
    player.prepare (rate);
    const auto tempo = 130.0;
    const auto b = tempo / 60.0 / rate;
    float left = 0.0f, right = 0.0f;
    int caught = 0;
    // Seeks to source positions within a few thousand samples of the region end.
    for (int p = 19000; p < 24000; p += 5)
    {
        player.valid = false;
        const auto beat = p / rate * 2.0;
        player.render (clip, audio, beat, b, 1, &left, &right, tempo, false);
        const auto sinceWrap = player.inputIndex;
        if (sinceWrap > 0 && sinceWrap < player.crossfadeLength)
        {
            ++caught;
            EXPECT_EQ (player.crossfadeLeft, player.crossfadeLength - sinceWrap) << p;
        }
    }
    EXPECT_GT (caught, 0);
}
} // namespace
} // namespace velmora
