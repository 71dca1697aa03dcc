/*
 * Checks playback of frozen patterns, where rendered audio stands in for a pattern's notes, from
 * the arithmetic up to whole songs. The first tests feed ramp audio to frozenTiming,
 * FrozenPatternPlayer and FrozenVoice, so each output sample shows the position it was read from.
 * The FrozenPlayback tests then freeze a song in a real engine and either render snapshots of it
 * through offline jobs or step the engine block by block and inspect its player. Most expected
 * numbers rest on 120 BPM at 48 kHz, where a beat is 24000 samples.
 */
#include "engine/AudioEngine.h"
#include "engine/FrozenPatternPlayer.h"
#include "engine/OfflineRender.h"
#include "support/TestSupport.h"
#include "ExportTestSongs.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using velmora::test::exportSong;
using velmora::test::peakOf;

namespace
{
constexpr double kRate = 48000.0;
// 4 beats at 120 BPM and 48 kHz: a whole number of 32-sample sequencer steps,
// so every note of the song lands on the same sample as in the freeze render.
constexpr int kPass = 96000;

std::shared_ptr<AudioAsset> rampAsset (int samples, double rate = kRate)
{
    // Each left sample equals its own index and each right sample the negated index, so an
    // interpolated read returns the read position itself and swapped channels would show. Floats
    // hold whole numbers exactly up to 2^24, far above the lengths used here.
    auto asset = std::make_shared<AudioAsset>();
    auto decoded = std::make_unique<DecodedAudio>();
    decoded->buffer.setSize (2, samples);
    for (int i = 0; i < samples; ++i)
    {
        decoded->buffer.setSample (0, i, (float) i);
        decoded->buffer.setSample (1, i, -(float) i);
    }
    decoded->sampleRate = rate;
    // current is a raw pointer to audio that versions owns. Moving the unique_ptr afterwards does
    // not move the audio, so the pointer stays good for as long as the asset keeps that version.
    asset->current.store (decoded.get());
    asset->versions.push_back (std::move (decoded));
    asset->ready.store (true);
    return asset;
}

// The asset must have published audio, as the pointer is not tested for null. The reference does
// not keep the asset alive.
const DecodedAudio& decodedOf (const std::shared_ptr<AudioAsset>& asset) { return *asset->current.load(); }

std::unique_ptr<OfflineRenderJob> songJob (const Project& song, double endBeat)
{
    OfflineRenderSettings settings;
    settings.sampleRate = kRate;
    settings.blockSize = 512;
    settings.endBeat = endBeat;
    juce::String error;
    auto job = OfflineRenderJob::createForArrangement (song, settings, error);
    // ASSERT_NE can't be used in a function that returns a value, so a failure is only recorded
    // here and callers must cope with a null job.
    EXPECT_NE (job, nullptr) << error;
    return job;
}

// Returns an empty buffer when no job could be made. The result can run past endBeat, since the
// tail of the last notes is rendered too.
juce::AudioBuffer<float> renderSong (const Project& song, double endBeat)
{
    juce::AudioBuffer<float> out;
    auto job = songJob (song, endBeat);
    if (job != nullptr)
    {
        EXPECT_TRUE (job->runToBuffer (out, {}, nullptr)) << job->error;
    }
    return out;
}

// Looks at the first two channels over [start, end), so both buffers must be stereo and at least
// end samples long.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start, int end)
{
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = start; i < end; ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}
} // namespace

// --- the read head's rules ------------------------------------------------------

TEST (FrozenTiming, ScalesThePassAndBoundsTheDrift)
{
    // Beats per output sample: 2 beats a second over 48000 samples is 1/24000.
    const auto bps = 120.0 / 60.0 / kRate;
    struct Case
    {
        const char* name;
        // The rate of the audio in memory and the rate the freeze was rendered at. pass counts
        // samples at the second, while passLength, step, drift and target are in samples at the
        // first.
        double decodedRate, freezeRate;
        int64_t pass;
        int beats;
        double beatsPerSample, position;
        double passLength, step, drift, target;
    };
    // The expected values follow one chain. In the second row 88200 samples at 44.1 kHz become
    // 88200 * 48000 / 44100 = 96000; step is 96000 / 4 beats / 24000 = 1; drift is 48 steps; beat
    // 2 of 4 lands on 48000. At a hundredth of the tempo 48 steps would be 0.48 samples, so the
    // floor of 2 applies.
    const Case cases[] = {
        { "same rate", kRate, kRate, kPass, 4, bps, 1.0, 96000.0, 1.0, 48.0, 24000.0 },
        { "frozen at 44.1 kHz, decoded at 48 kHz", kRate, 44100.0, 88200, 4, bps, 2.0, 96000.0, 1.0, 48.0, 48000.0 },
        { "half tempo reads half as fast", kRate, kRate, kPass, 4, bps / 2, 0.0, 96000.0, 0.5, 24.0, 0.0 },
        { "the drift is at least 2 samples", kRate, kRate, kPass, 4, bps / 100, 0.0, 96000.0, 0.01, 2.0, 0.0 },
        { "freeze rates below 8 kHz count as 8 kHz", 16000.0, 4000.0, 1000, 4, 0.001, 0.0, 2000.0, 0.5, 24.0, 0.0 },
        { "a pattern of no beats counts as one", kRate, kRate, 1000, 0, 0.001, 0.5, 1000.0, 1.0, 48.0, 500.0 },
        { "positions past the pass stop at its end", kRate, kRate, 1000, 2, 0.002, 3.0, 1000.0, 1.0, 48.0, 1000.0 },
        { "a negative tempo does not read backwards", kRate, kRate, 1000, 2, -1.0, -1.0, 1000.0, 0.0, 2.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        const auto t = frozenTiming (c.decodedRate, c.freezeRate, c.pass, c.beats, c.beatsPerSample, c.position);
        EXPECT_NEAR (t.passLength, c.passLength, 1e-9) << c.name;
        EXPECT_NEAR (t.step, c.step, 1e-9) << c.name;
        EXPECT_NEAR (t.drift, c.drift, 1e-9) << c.name;
        EXPECT_NEAR (t.target, c.target, 1e-9) << c.name;
    }
}

TEST (FrozenPatternPlayer, FollowsSmallDriftsAndCrossFadesJumps)
{
    const auto asset = rampAsset (100000);
    // Same samples in a different asset, so only the identity of the audio can tell the two apart.
    const auto other = rampAsset (100000);
    // Gain change per sample: 4 ms at 48 kHz is 192 samples, so 1/192 up, and 6 ms is 288 samples,
    // so 1/288 down.
    const auto fadeIn = (float) (1.0 / (kRate * 0.004));
    const auto fadeOut = (float) (-1.0 / (kRate * 0.006));

    struct Case
    {
        const char* name;
        double playingAt; // -1 idle
        bool sameAudio;
        double target;
        // expected
        float gain, gainStep;
        bool released;
        float releasedGainStep;
    };
    // With a step of 1 the drift is 48 samples, and the rows sit on either side of that limit:
    // 5048 is followed, 5049 is a jump. The same 48 samples bound the ring-out zone before the end
    // of the pass: 95960 is 40 short of 96000 and rings on unfaded, 95951 is 49 short and fades.
    const Case cases[] = {
        { "a start at the pattern's start sounds at once", -1.0, true, 0.0, 1.0f, 0.0f, false, 0.0f },
        { "a start within the drift counts as the start", -1.0, true, 48.0, 1.0f, 0.0f, false, 0.0f },
        { "a later start fades in over 4 ms", -1.0, true, 48.5, 0.0f, fadeIn, false, 0.0f },
        { "a drift of 48 samples moves the head in place", 5000.0, true, 5048.0, 0.5f, 0.0f, false, 0.0f },
        { "a drift back is followed as well", 5000.0, true, 4952.0, 0.5f, 0.0f, false, 0.0f },
        { "a larger jump fades the old head out over 6 ms", 5000.0, true, 5049.0, 0.0f, fadeIn, true, fadeOut },
        { "a jump to the start fades out and starts at full gain", 5000.0, true, 0.0, 1.0f, 0.0f, true, fadeOut },
        { "the wrap at the end of a pass rings the tail out", 95960.0, true, 0.0, 1.0f, 0.0f, true, 0.0f },
        { "just before the ring-out zone the wrap fades", 95951.0, true, 0.0, 1.0f, 0.0f, true, fadeOut },
        { "other audio restarts even when the position is close", 5000.0, false, 5000.0, 0.0f, fadeIn, true, fadeOut },
    };

    for (const auto& c : cases)
    {
        FrozenPatternPlayer player;
        player.asset = asset;
        if (c.playingAt >= 0.0)
        {
            player.voice.audio = c.sameAudio ? &decodedOf (asset) : &decodedOf (other);
            player.voice.source = c.sameAudio ? asset : other;
            player.voice.position = c.playingAt;
            // Half gain is neither of the values a restart can give (0 or 1), so finding it
            // unchanged proves the head was moved and not restarted.
            player.voice.gain = 0.5f;
            // The ring-out zone is measured back from the end of the pass that was playing, so a
            // player set up by hand needs its length too.
            player.passLength = 96000.0;
        }

        // Turns the wanted sample position into beats, since frozenTiming takes beats: 5048 /
        // 24000 comes back as a target of 5048.
        const auto timing = frozenTiming (kRate, kRate, kPass, 4, 120.0 / 60.0 / kRate, c.target / 24000.0);
        player.follow (decodedOf (asset), timing, 96, kRate);

        EXPECT_EQ (player.voice.audio, &decodedOf (asset)) << c.name;
        EXPECT_DOUBLE_EQ (player.voice.position, c.target) << c.name;
        EXPECT_DOUBLE_EQ (player.voice.step, 1.0) << c.name;
        EXPECT_EQ (player.passLength, 96000.0) << c.name;
        EXPECT_FLOAT_EQ (player.voice.gain, c.gain) << c.name;
        EXPECT_FLOAT_EQ (player.voice.gainStep, c.gainStep) << c.name;
        EXPECT_EQ (player.fading[0].isPlaying(), c.released) << c.name;
        EXPECT_FALSE (player.fading[1].isPlaying()) << c.name;
        if (c.released)
        {
            EXPECT_DOUBLE_EQ (player.fading[0].position, c.playingAt) << c.name;
            EXPECT_FLOAT_EQ (player.fading[0].gain, 0.5f) << c.name;
            EXPECT_FLOAT_EQ (player.fading[0].gainStep, c.releasedGainStep) << c.name;
            // The old head's fade begins at the offset given to follow, not at the start of the
            // block.
            EXPECT_EQ (player.fading[0].startOffset, 96) << c.name;
        }
    }
}

// With both fading slots busy a new release must overwrite one, and losing the quieter one is
// heard least. Positions 10, 20 and 300 tell the three voices apart afterwards.
TEST (FrozenPatternPlayer, AThirdReleaseTakesTheQuieterFadingSlot)
{
    const auto asset = rampAsset (1000);
    const auto playing = [&] (double position, float gain) {
        FrozenVoice v;
        v.audio = &decodedOf (asset);
        v.source = asset;
        v.position = position;
        v.gain = gain;
        return v;
    };

    struct Case
    {
        const char* name;
        float gain0, gain1;
        int expectedSlot;
    };
    const Case cases[] = {
        { "slot 1 is quieter", 0.5f, 0.2f, 1 },
        { "slot 0 is quieter", 0.1f, 0.9f, 0 },
        { "a tie takes the first", 0.3f, 0.3f, 0 },
    };
    for (const auto& c : cases)
    {
        FrozenPatternPlayer player;
        player.fading[0] = playing (10.0, c.gain0);
        player.fading[1] = playing (20.0, c.gain1);
        player.voice = playing (300.0, 1.0f);
        player.release (-5, false, kRate);

        EXPECT_FALSE (player.voice.isPlaying()) << c.name;
        const auto& taken = player.fading[(size_t) c.expectedSlot];
        const auto& kept = player.fading[(size_t) (1 - c.expectedSlot)];
        EXPECT_DOUBLE_EQ (taken.position, 300.0) << c.name;
        EXPECT_FLOAT_EQ (taken.gain, 1.0f) << c.name;
        EXPECT_EQ (taken.startOffset, 0) << c.name << ": offsets below 0 count as 0";
        // The other slot must be left as it was: 20 if slot 0 was taken, 10 if slot 1 was.
        EXPECT_DOUBLE_EQ (kept.position, c.expectedSlot == 0 ? 20.0 : 10.0) << c.name;
    }

    FrozenPatternPlayer idle;
    idle.release (10, false, kRate);
    EXPECT_FALSE (idle.fading[0].isPlaying()) << "an idle voice hands nothing over";
}

TEST (FrozenVoice, InterpolatesFadesAndStopsAtTheEnd)
{
    const auto asset = rampAsset (8);
    FrozenVoice voice;
    voice.audio = &decodedOf (asset);
    voice.source = asset;
    voice.position = 0.5;
    voice.step = 1.5;

    float left[8] {}, right[8] {};
    // Rendering starts at index 1, so index 0 must keep its zero. Five reads fill indexes 1 to 5,
    // and the voice ends before the buffer does.
    voice.render (left, right, 1, 8);
    // Reads 0.5, 2, 3.5, 5, 6.5 and stops at 8 (the last sample has no successor).
    const float expected[] = { 0.0f, 0.5f, 2.0f, 3.5f, 5.0f, 6.5f, 0.0f, 0.0f };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_FLOAT_EQ (left[i], expected[i]) << i;
        EXPECT_FLOAT_EQ (right[i], -expected[i]) << i;
    }
    EXPECT_FALSE (voice.isPlaying());

    // A fade-in stops stepping at full gain; a fade-out ends the voice at silence.
    const auto long_ = rampAsset (1000);
    FrozenVoice in;
    // No source is set: render itself plays without one, unlike the checked call further down.
    in.audio = &decodedOf (long_);
    in.position = 100.0;
    in.gain = 0.0f;
    in.gainStep = 0.25f;
    float l[8] {}, r[8] {};
    in.render (l, r, 0, 8);
    EXPECT_FLOAT_EQ (l[0], 0.0f);
    // The gain is applied before it is stepped: sample 0 is read at gain 0, sample 1 at 0.25, and
    // sample 4 is the first at full gain.
    EXPECT_FLOAT_EQ (l[1], 101.0f * 0.25f);
    EXPECT_FLOAT_EQ (l[4], 104.0f);
    EXPECT_FLOAT_EQ (in.gain, 1.0f);
    EXPECT_EQ (in.gainStep, 0.0f);
    EXPECT_TRUE (in.isPlaying());

    // The copy carries on from the first voice's state, so it starts at position 108 with gain 1.
    // Steps of -0.5 give 108, then 109 * 0.5, then silence.
    FrozenVoice out = in;
    out.gainStep = -0.5f;
    float lo[8] {}, ro[8] {};
    out.render (lo, ro, 0, 8);
    EXPECT_FLOAT_EQ (lo[0], 108.0f);
    EXPECT_FLOAT_EQ (lo[1], 109.0f * 0.5f);
    EXPECT_EQ (lo[2], 0.0f);
    EXPECT_FALSE (out.isPlaying());

    // A voice whose audio the asset no longer publishes goes idle unread.
    FrozenVoice stale;
    // The audio belongs to one asset and the source is another, so the source's current audio no
    // longer matches the voice's pointer.
    stale.audio = &decodedOf (asset);
    stale.source = long_;
    stale.position = 0.0;
    float ls[4] {}, rs[4] {};
    renderFrozenVoiceChecked (stale, ls, rs, 0, 4);
    EXPECT_FALSE (stale.isPlaying());
    // Index 1 is the telling one: the ramp begins with 0, so index 0 would be 0 even if the audio
    // had been read.
    EXPECT_EQ (ls[1], 0.0f);
}

// --- frozen patterns in the engine ------------------------------------------------

class FrozenPlayback : public velmora::test::TempHomeTest
{
protected:
    void SetUp() override
    {
        engine.prepare (kRate, 512);
        // A 4-beat clip plays the pattern once, which makes the song exactly kPass samples long
        // before its tail.
        load (exportSong (1, 120.0, 4.0));
    }

    // Keeps patternId in step with the loaded song, which freeze and the tests rely on. The song's
    // path lies in the scratch directory, so what is saved next to it stays there.
    void load (Project song)
    {
        song.filePath = scratch().getChildFile ("Song.velmora").getFullPathName();
        patternId = song.patterns[0].id;
        engine.loadProject (song);
    }

    // A failed assertion leaves only this helper, not the test that called it.
    void freeze()
    {
        const auto outcome = engine.freezePattern (patternId, -1);
        ASSERT_TRUE (outcome.ok) << outcome.error;
        ASSERT_TRUE (engine.isPatternFrozen (patternId));
    }

    // Asks the synth itself for active voices, so it can tell notes that are playing silently from
    // no notes. A missing runtime counts as not sounding.
    bool synthSounding()
    {
        bool active = false;
        engine.withInstrumentRuntime (0, [&] (Instrument*, InstrumentRuntime* runtime) {
            active = runtime != nullptr && runtime->synth.anyVoiceActive();
        });
        return active;
    }

    // The engine keeps its transport and voices between calls, so a second call continues where
    // the first stopped. Tests use this to check state at a chosen sample.
    juce::AudioBuffer<float> renderBlocks (int blocks, int size = 512)
    {
        juce::AudioBuffer<float> all (2, blocks * size);
        juce::AudioBuffer<float> block (2, size);
        for (int b = 0; b < blocks; ++b)
        {
            // The block is reused, so the audio of the previous round is wiped before the engine
            // renders into it.
            block.clear();
            engine.renderOfflineBlock (block);
            for (int c = 0; c < 2; ++c)
                all.copyFrom (c, b * size, block, c, 0, size);
        }
        return all;
    }

    AudioEngine engine { AudioEngine::Role::offline };
    int patternId = 0;
};

TEST_F (FrozenPlayback, AFrozenSongRendersLikeTheNotesItReplaces)
{
    const auto unfrozen = renderSong (engine.captureProjectSnapshot(), 4.0);
    // Guards the comparison below, which two silent renders would also pass.
    ASSERT_GT (peakOf (unfrozen, 0, kPass), 0.01f);

    freeze();
    const auto frozen = renderSong (engine.captureProjectSnapshot(), 4.0);

    ASSERT_EQ (frozen.getNumSamples(), unfrozen.getNumSamples()) << "the tail rings out to the same end";
    EXPECT_LT (maxDifference (frozen, unfrozen, 0, frozen.getNumSamples()), 0.0005f)
        << "the mixdown plays the freeze file, sample-aligned, in place of the notes";

    // The track's fader still applies to the frozen audio.
    engine.mutateProject ([] (Project& p) { p.tracks[0].gainDb = -6.0f; });
    const auto quieter = renderSong (engine.captureProjectSnapshot(), 4.0);
    // -6 dB is a factor of 10^(-0.3), about 0.501.
    EXPECT_NEAR (peakOf (quieter, 0, kPass) / peakOf (frozen, 0, kPass), std::pow (10.0f, -6.0f / 20.0f), 0.01f);
}

TEST_F (FrozenPlayback, AFrozenPatternsNotesNeverReachTheInstrument)
{
    freeze();

    // Swap the freeze file for silence: whatever still sounds came from notes.
    juce::AudioBuffer<float> silence (2, kPass + 1000);
    silence.clear();
    juce::String error;
    // The job is never run. It only supplies the details that the commit needs, with the pass
    // length filled in by hand.
    auto job = engine.createPatternFreezeJob (patternId, -1, error);
    ASSERT_NE (job, nullptr) << error;
    job->passSamples = kPass;
    ASSERT_TRUE (engine.commitPatternFreeze (patternId, -1, silence, *job).ok);

    engine.setPlaying (true);
    // 40 blocks are 20480 samples, short of the first beat's 24000 but ample for the note on row 0
    // to be heard if it were played.
    const auto frozenOut = renderBlocks (40);
    EXPECT_EQ (peakOf (frozenOut), 0.0f);
    EXPECT_FALSE (synthSounding());
    ASSERT_NE (engine.frozenPlayer (0), nullptr);
    EXPECT_TRUE (engine.frozenPlayer (0)->voice.isPlaying()) << "the silent file is what plays";
    EXPECT_EQ (engine.frozenPlayer (0)->patternId, patternId);

    ASSERT_TRUE (engine.unfreezePattern (patternId));
    engine.setPlaying (false);
    // Going back to beat 0 makes the first note start again; playing on from sample 20480 would
    // begin after its onset.
    engine.requestLocate (0.0);
    engine.setPlaying (true);
    const auto thawed = renderBlocks (40);
    EXPECT_GT (peakOf (thawed), 0.01f) << "unfreezing brings the notes back";
    EXPECT_TRUE (synthSounding());
    EXPECT_FALSE (engine.frozenPlayer (0)->voice.isPlaying());

    // A frozen pattern whose file is gone plays silence, notes included.
    engine.setPlaying (false);
    engine.mutateProject ([&] (Project& p) {
        p.patterns[0].frozen = true;
        p.patterns[0].freezeFile = scratch().getChildFile ("missing.wav").getFullPathName();
        p.patterns[0].freezePassSamples = kPass;
    });
    engine.requestLocate (0.0);
    engine.setPlaying (true);
    // These 1024 samples are thrown away, so that sound left over from the notes played before is
    // not counted against the missing file.
    renderBlocks (2);
    EXPECT_EQ (peakOf (renderBlocks (40)), 0.0f);
}

TEST_F (FrozenPlayback, StartsStopsAndLoopsWithTheirFades)
{
    freeze();

    // Starting in the middle fades in over 4 ms (192 samples at 48 kHz).
    engine.requestLocate (1.0);
    engine.setPlaying (true);
    renderBlocks (1, 64);
    // The pointer is fetched once and read again after later renders, so each check sees the
    // player's state at that moment.
    const auto* player = engine.frozenPlayer (0);
    EXPECT_NEAR (player->voice.gain, 64.0f / 192.0f, 0.001f);
    // Beat 1 is sample 24000, and 64 samples have been played since.
    EXPECT_NEAR (player->voice.position, 24064.0, 0.5);
    // Brings the total to 256 samples, past the 192 of the fade-in.
    renderBlocks (3, 64);
    EXPECT_FLOAT_EQ (player->voice.gain, 1.0f);
    EXPECT_EQ (player->voice.gainStep, 0.0f);

    // Stopping silences at once.
    engine.setPlaying (false);
    // The stop reaches the player when the next block is rendered, so one is needed before
    // looking.
    renderBlocks (1);
    EXPECT_FALSE (player->voice.isPlaying());
    EXPECT_FALSE (player->fading[0].isPlaying());
    EXPECT_EQ (player->patternId, -1);

    // A clip that ends inside the pattern fades out over 6 ms while the song plays on.
    engine.mutateProject ([] (Project& p) { p.clips[0].lengthBeats = 2.0; });
    engine.requestLocate (1.9);
    engine.setPlaying (true);
    renderBlocks (12); // past beat 2
    EXPECT_FALSE (player->voice.isPlaying());
    EXPECT_FALSE (player->fading[0].isPlaying()) << "a 6 ms fade is long over";
    engine.setPlaying (false);
    engine.requestLocate (1.9);
    engine.setPlaying (true);
    // 0.1 beat = 2400 samples: the clip ends inside the fifth block of 512.
    renderBlocks (4);
    EXPECT_TRUE (player->voice.isPlaying());
    // The clip ends 2400 samples in, and this block runs to 2560. The 288-sample fade would last
    // until 2688, so the old head is still found fading.
    renderBlocks (1);
    EXPECT_FALSE (player->voice.isPlaying());
    ASSERT_TRUE (player->fading[0].isPlaying());
    EXPECT_FLOAT_EQ (player->fading[0].gainStep, (float) (-1.0 / (kRate * 0.006)));
}

TEST_F (FrozenPlayback, ALoopingFrozenPatternRingsItsTailUnderTheNextPass)
{
    freeze();
    // One pass of the frozen song is the freeze file itself, tail included.
    const auto once = renderSong (engine.captureProjectSnapshot(), 4.0);
    ASSERT_GT (once.getNumSamples(), kPass + 1000) << "the notes leave a tail";

    // A clip twice as long as the pattern plays it two times, with the wrap at sample kPass.
    engine.mutateProject ([] (Project& p) { p.clips[0].lengthBeats = 8.0; });
    const auto twice = renderSong (engine.captureProjectSnapshot(), 8.0);
    ASSERT_GE (twice.getNumSamples(), 2 * kPass);

    // The second pass starts at full gain with the first pass's tail ringing
    // on under it, neither faded. The sequencer may see the wrap one step
    // late (its beat count is summed step by step), so the first step is left out.
    const auto tail = juce::jmin (once.getNumSamples() - kPass, kPass);
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = kSequencerStepSamples; i < kPass; ++i)
        {
            // Past the wrap the mix should be the sum of the new pass and the old tail: sample
            // 96000 + i equals once[i] plus once[96000 + i], until the tail runs out.
            const auto expected = once.getSample (c, i) + (i < tail ? once.getSample (c, kPass + i) : 0.0f);
            worst = juce::jmax (worst, std::abs (twice.getSample (c, kPass + i) - expected));
        }
    EXPECT_LT (worst, 0.0005f);
    EXPECT_LT (maxDifference (twice, once, 0, kPass), 0.0005f) << "the first pass";

    // At the wrap the old head keeps full gain in a fading slot.
    engine.setPlaying (true);
    const auto blocksToWrap = kPass / 512; // the block that holds sample 96000
    // 187 blocks end at 95744, so the 188th holds the wrap and ends at 96256. The old head is then
    // past 96000 and the new one only about 256 samples in.
    renderBlocks (blocksToWrap + 1);
    const auto* player = engine.frozenPlayer (0);
    ASSERT_TRUE (player->fading[0].isPlaying());
    EXPECT_EQ (player->fading[0].gainStep, 0.0f);
    EXPECT_FLOAT_EQ (player->fading[0].gain, 1.0f);
    EXPECT_GT (player->fading[0].position, (double) kPass);
    EXPECT_LT (player->voice.position, 1000.0);
    EXPECT_FLOAT_EQ (player->voice.gain, 1.0f);
}

TEST_F (FrozenPlayback, AFreezeAtAnotherRatePlaysAtTheRightSpeed)
{
    // Only the freeze is made at 44.1 kHz; renderSong still renders at 48 kHz, so playback has to
    // convert between the two.
    engine.prepare (44100.0, 512);
    freeze();
    EXPECT_EQ (engine.copyProject().patterns[0].freezeSampleRate, 44100.0);

    const auto song = engine.captureProjectSnapshot();
    auto thawedSong = song;
    // Clearing the flag on the copy brings its notes back, so both renders come from the same
    // song.
    thawedSong.patterns[0].frozen = false;

    const auto frozen = renderSong (song, 4.0);
    const auto notes = renderSong (thawedSong, 4.0);
    ASSERT_GE (frozen.getNumSamples(), kPass);
    ASSERT_GE (notes.getNumSamples(), kPass);

    // Both renders put the note onsets in the same places: compare the
    // loudness beat by beat instead of samples, which resampling changes.
    for (int beat = 0; beat < 4; ++beat)
    {
        // Compares 50 ms from the start of each beat. If the 88200-sample pass were read without
        // conversion, beat 3 would begin at 66150 instead of 72000, and this window would miss its
        // onset.
        const auto start = beat * kPass / 4;
        const auto a = frozen.getRMSLevel (0, start, 2400);
        const auto b = notes.getRMSLevel (0, start, 2400);
        EXPECT_NEAR (a / b, 1.0f, 0.1f) << "beat " << beat;
    }
}
