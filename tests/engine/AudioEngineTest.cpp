/*
 * Runs AudioEngine without an audio device and checks its song edits, rendering, live launching,
 * recording and the shared hooks. The tests create an engine, change its song through
 * mutateProject or loadProject, then render blocks or call the device callback by hand and look at
 * peaks, counters and published values. Edits and renders meet at one project lock, so some tests
 * also check that projectLockValue is back at 0 afterwards. The MasterBus test needs no engine and
 * passes samples straight to finishMasterBus. The last two tests keep the engine in an inner
 * scope, because part of what they check happens when it is destroyed.
 */
#include "engine/AudioEngine.h"
#include "tests/support/EngineTestSupport.h"
#include "engine/MasterBus.h"
#include "tests/engine/ClipTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace velmora;

namespace
{
// The tracks get ids from 1 upwards, one above their index, and the song has a single synth
// instrument. Clearing the track list first gives exactly the requested number, whatever a new
// Project starts with. The master stays at 0 dB, so it does not scale the peaks the tests measure.
Project songWithSynthTracks (int tracks)
{
    Project project;
    project.tracks.clear();
    for (int i = 0; i < tracks; ++i)
    {
        Track track;
        track.id = 1 + i;
        project.tracks.push_back (track);
    }
    Instrument synth;
    synth.kind = InstrumentKind::Synth;
    synth.synthPreset = 0;
    project.instruments = { synth };
    project.masterGainDb = 0.0f;
    return project;
}

} // namespace

TEST (AudioEngine, StartsPreparedWithASongLoaded)
{
    AudioEngine engine (AudioEngine::Role::offline);
    EXPECT_EQ (engine.getSampleRate(), 44100.0);
    EXPECT_EQ (engine.getBlockSize(), 512);
    EXPECT_EQ (engine.getMaxBlockSize(), 2048);
    EXPECT_GE (engine.getEditGeneration(), 3u);
    EXPECT_EQ (engine.projectLockValue(), 0);
}

TEST (AudioEngine, EveryEditCommitsOnceAndPublishesTheTempo)
{
    AudioEngine engine (AudioEngine::Role::offline);
    const auto before = engine.getEditGeneration();
    // An edit that changes nothing still counts as one commit, so the generation tells how many
    // edits ran, not whether the song differs.
    engine.mutateProject ([] (Project&) {});
    EXPECT_EQ (engine.getEditGeneration(), before + 1);

    engine.mutateProject ([] (Project& p) { p.bpm = 140.0; });
    EXPECT_EQ (engine.getPublishedTempo(), 140.0);

    engine.mutateProject ([] (Project& p) {
        Track track;
        track.id = 77;
        p.tracks.push_back (track);
        p.instruments.push_back (Instrument {});
    });
    int tracks = 0, instruments = 0;
    engine.readProject ([&] (const Project& p) { tracks = (int) p.tracks.size(), instruments = (int) p.instruments.size(); });
    // The comparison allows more runtimes than tracks, because runtimes made for a larger song are
    // kept when a smaller one follows.
    EXPECT_GE (engine.numChannelRuntimes(), tracks);
    EXPECT_GE (engine.numInstrumentRuntimes(), instruments);
}

TEST (AudioEngine, AThrowingEditReleasesTheLockWithoutACommit)
{
    AudioEngine engine (AudioEngine::Role::offline);
    const auto before = engine.getEditGeneration();
    EXPECT_THROW (engine.mutateProject ([] (Project&) { throw std::runtime_error ("boom"); }), std::runtime_error);
    // Calling an empty std::function throws std::bad_function_call. The two checks below then
    // cover both failures at once: the lock is free again and neither attempt raised the
    // generation.
    EXPECT_THROW (engine.mutateProject (std::function<void (Project&)> {}), std::bad_function_call);
    EXPECT_EQ (engine.projectLockValue(), 0);
    EXPECT_EQ (engine.getEditGeneration(), before);
}

TEST (AudioEngine, CopiesAreIndependent)
{
    AudioEngine engine (AudioEngine::Role::offline);
    auto copy = engine.copyProject();
    // The name is taken from the copy before the edit. If the copy shared its data with the
    // engine's song, the comparison after the edit would fail.
    const auto name = copy.name;
    engine.mutateProject ([] (Project& p) { p.name = "Changed"; });
    EXPECT_EQ (copy.name, name);
    EXPECT_EQ (engine.copyProject().name, "Changed");
}

TEST (AudioEngine, PrepareClampsRatesAndSizesTheInternalBlock)
{
    AudioEngine engine (AudioEngine::Role::offline);
    // Both arguments lie below their lower limits: the rate rises from 4000 to 8000 and the block
    // from 16 to 32. The expected internal sizes fit the larger of 2048 and twice the block: 2 *
    // 32 = 64 gives 2048, while 2 * 1500 = 3000 exceeds it.
    engine.prepare (4000.0, 16);
    EXPECT_EQ (engine.getSampleRate(), 8000.0);
    EXPECT_EQ (engine.getBlockSize(), 32);
    EXPECT_EQ (engine.getMaxBlockSize(), 2048);
    engine.prepare (48000.0, 1500);
    EXPECT_EQ (engine.getMaxBlockSize(), 3000);
}

TEST (AudioEngine, LoadingASongWithoutInstrumentsAddsPolySaw)
{
    AudioEngine engine (AudioEngine::Role::offline);
    Project empty;
    empty.instruments.clear();
    const auto before = engine.getEditGeneration();
    engine.loadProject (empty);
    const auto loaded = engine.copyProject();
    ASSERT_EQ (loaded.instruments.size(), 1u);
    EXPECT_EQ (loaded.instruments[0].name, "Poly Saw");
    EXPECT_EQ (loaded.instruments[0].kind, (int) InstrumentKind::Synth);
    EXPECT_EQ (loaded.instruments[0].synthPreset, 1);
    EXPECT_GE ((int) loaded.liveSceneNames.size(), 8);
    // A load raises the generation by two, where a single mutateProject raises it by one.
    EXPECT_EQ (engine.getEditGeneration(), before + 2);
    EXPECT_EQ (engine.getPublishedPositionBeats(), 0.0);
}

TEST (AudioEngine, ChannelRuntimesOutliveASmallerSong)
{
    AudioEngine engine (AudioEngine::Role::offline);
    // The larger song has to come first: its six runtimes must still be there once the song has
    // only three tracks.
    engine.loadProject (songWithSynthTracks (6));
    engine.loadProject (songWithSynthTracks (3));
    EXPECT_EQ (engine.numChannelRuntimes(), 6);
}

TEST (AudioEngine, ALiveNoteSoundsThroughTheSynthAndMuteSilencesIt)
{
    AudioEngine engine (AudioEngine::Role::offline);
    engine.loadProject (songWithSynthTracks (1));
    // Silence before the note proves that the level measured after noteOn comes from that note.
    EXPECT_EQ (test::renderPeak (engine, 2), 0.0f);

    engine.noteOn (0, 60, 0, 0.9f);
    EXPECT_GT (test::renderPeak (engine, 4), 0.01f);

    engine.mutateProject ([] (Project& p) { p.tracks[0].muted = true; });
    test::renderPeak (engine, 1); // the fade-out block
    // Muting fades the track out instead of cutting it, so the block before this one may still
    // sound and its peak is ignored. From here on the output must be exactly zero although the
    // note was never released.
    EXPECT_EQ (test::renderPeak (engine, 2), 0.0f);
}

TEST (AudioEngine, SoloSilencesEveryOtherTrack)
{
    AudioEngine engine (AudioEngine::Role::offline);
    auto song = songWithSynthTracks (2);
    song.tracks[1].solo = true;
    song.tracks[1].muted = true; // a soloed track is heard even when muted
    engine.loadProject (song);

    // Track 0 is not muted itself, so its silence can only come from the solo on track 1. The
    // second note then shows that the soloed track gets through despite its own mute.
    engine.noteOn (0, 60, 0, 0.9f);
    EXPECT_EQ (test::renderPeak (engine, 4), 0.0f);
    engine.noteOn (1, 64, 0, 0.9f);
    EXPECT_GT (test::renderPeak (engine, 4), 0.01f);
}

TEST (AudioEngine, ABlockedRenderIsSilentAndCounted)
{
    AudioEngine engine (AudioEngine::Role::offline);
    engine.loadProject (songWithSynthTracks (1));
    engine.noteOn (0, 60, 0, 0.9f);
    test::renderPeak (engine, 2);

    // These flags pass control between the two threads. The writer sets inside from within its
    // edit, while it holds the project lock, and stays there until release is set, so the render
    // below is certain to meet a held lock.
    std::atomic<bool> inside { false }, release { false };
    std::thread writer ([&] {
        engine.mutateProject ([&] (Project&) {
            inside = true;
            while (! release)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        });
    });
    while (! inside)
        std::this_thread::yield();

    const auto silentBefore = engine.getSilentChunkCount();
    // The note was already sounding, so a zero peak here is the effect of the lock. The render
    // must give up and return silence: release is set only after this call, so waiting without
    // limit would hang the test.
    EXPECT_EQ (test::renderPeak (engine, 1), 0.0f);
    EXPECT_EQ (engine.getSilentChunkCount(), silentBefore + 1);
    release = true;
    // The join has to follow release, or the writer would never leave its loop. It also ensures
    // that the edit is over before the last render, which must hear the same note again.
    writer.join();
    EXPECT_GT (test::renderPeak (engine, 1), 0.0f);
}

TEST (AudioEngine, ZeroSampleCallbacksChangeNothing)
{
    AudioEngine engine (AudioEngine::Role::offline);
    // The channel pointers are null on purpose: with zero samples the callback must not read or
    // write through them.
    float* none[2] { nullptr, nullptr };
    engine.audioDeviceIOCallbackWithContext (nullptr, 0, none, 2, 0, {});
    EXPECT_EQ (engine.getCpuLoad(), 0.0);
    EXPECT_EQ (engine.getRenderedChunkCount(), 0);
}

TEST (AudioEngine, DeviceBlocksAreCutIntoChunks)
{
    AudioEngine engine (AudioEngine::Role::offline);
    // The buffers start at 1.0, so a sample the engine failed to write would show up as 1.0
    // instead of 0.0. With 5000 samples the last chunk is shorter than the 2048 limit.
    std::vector<float> left (5000, 1.0f), right (5000, 1.0f);
    float* outputs[2] { left.data(), right.data() };
    engine.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 5000, {});
    EXPECT_EQ (engine.getRenderedChunkCount(), 3); // 2048 + 2048 + 904
    EXPECT_EQ (left[4999], 0.0f);                  // every chunk was cleared first
}

TEST (AudioEngine, WithoutADeviceTheStatusSaysSo)
{
    AudioEngine engine (AudioEngine::Role::offline);
    EXPECT_EQ (engine.deviceStatusText(), "No Audio Device");
    EXPECT_TRUE (engine.audioInputOptions().empty());
}

TEST (MasterBus, SoftClipAndInvalidSamples)
{
    struct Case
    {
        float in, out;
    };
    // Samples up to 0.9 pass unchanged, while full scale is bent down to 0.98093, equally for both
    // signs. Infinity and NaN become 0, so one broken sample cannot spread through the output.
    const Case cases[] = { { 1.0f, 0.98093f }, { 0.9f, 0.9f }, { -1.0f, -0.98093f },
                           { std::numeric_limits<float>::infinity(), 0.0f },
                           { std::numeric_limits<float>::quiet_NaN(), 0.0f } };

    juce::AudioBuffer<float> out (2, 5);
    for (int i = 0; i < 5; ++i)
        out.setSample (0, i, cases[i].in), out.setSample (1, i, 0.0f);

    float previous = 1.0f, peaks[2] {};
    finishMasterBus (out, 5, previous, 1.0f, false, peaks);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (out.getSample (0, i), cases[i].out, 1e-4) << "input " << cases[i].in;
    // The infinite sample in the same channel does not raise the peak, since invalid samples are
    // replaced before they could count.
    EXPECT_FLOAT_EQ (peaks[0], 1.0f); // the candidate before clipping
    EXPECT_LT (masterSoftClip (1.5f), 1.0f);
    EXPECT_GT (masterSoftClip (1.5f), 0.99f);
}

TEST (AudioEngine, TrackEqAndMetersFollowTheSong)
{
    AudioEngine engine (AudioEngine::Role::offline);
    engine.loadProject (songWithSynthTracks (1));
    engine.noteOn (0, 48, 0, 0.9f);
    const auto flat = test::renderPeak (engine, 8);
    EXPECT_GT (engine.trackLevels (0).peakL.load(), 0.0f);
    EXPECT_GT (engine.masterLevels().peakL.load(), 0.0f);

    // Cutting every band deeply must take most of the level away.
    engine.mutateProject ([] (Project& p) {
        // The bands all get the same wide cut around 150 Hz, so their effects add up. Note 48 has
        // its fundamental near 131 Hz, well inside that range, so the peak has to fall below half.
        for (auto& band : p.tracks[0].eq.bands)
            band.gainDb = -24.0f, band.type = 1, band.freqHz = 150.0f, band.q = 0.3f;
    });
    EXPECT_LT (test::renderPeak (engine, 8), flat * 0.5f);
}

TEST (AudioEngine, LoadingASongForgetsTheLiveGridOfTheOldOne)
{
    AudioEngine engine (AudioEngine::Role::offline);
    auto song = songWithSynthTracks (2);
    auto* pattern = song.addPattern ("Live", 4, 4, 1, 0);
    ASSERT_NE (pattern, nullptr);
    pattern->rows[0].notes[0].note = 60;
    // The scene rows must exist before a slot is assigned. The first index of liveSceneSlots is
    // the scene and the second the track, so the pattern lands on track 1 of scene 0, the slot
    // checked at the end.
    song.ensureLiveScenes (8);
    song.liveSceneSlots[0][1] = pattern->id;
    engine.loadProject (song);
    ASSERT_TRUE (engine.launchScene (0));
    ASSERT_EQ (engine.liveLaunchState().currentScene, 0);

    // A scene of the old song must not keep playing, nor be waiting to play,
    // in the new one.
    engine.loadProject (songWithSynthTracks (2));
    const auto state = engine.liveLaunchState();
    EXPECT_EQ (state.currentScene, -1);
    EXPECT_EQ (state.queuedScene, -1);
    EXPECT_FALSE (state.anyPlaying);
    EXPECT_EQ (state.slots[1].playingPatternId, -1);
    EXPECT_EQ (state.sceneLengthBeats, 8.0);
}

namespace
{
class AudioEngineLifetime : public test::TempHomeTest
{
};
} // namespace

TEST_F (AudioEngineLifetime, ATakeRecordingWhenTheEngineGoesIsFinished)
{
    constexpr double rate = 48000.0;
    // Takes go to a folder named after the song file and beside it: Song.velmora leads to
    // Song/Samples.
    const auto samples = scratch().getChildFile ("Song").getChildFile ("Samples");
    {
        AudioEngine engine (AudioEngine::Role::offline);
        auto song = test::audioSong();
        song.filePath = scratch().getChildFile ("Song.velmora").getFullPathName();
        engine.prepare (rate, 512);
        engine.loadProject (song);
        // An offline engine has no device to report its inputs, so the count is given by hand.
        // Input, arming, housekeeping and playback are all set up before the first callback,
        // because the take must contain every input frame.
        engine.setInputChannelCountOverride (2);
        engine.setTrackAudioInput (0, 0, true);
        ASSERT_TRUE (engine.setTrackRecordArm (0, true));
        engine.recordingHousekeeping();
        engine.setPlaying (true);

        const auto input = test::sineBuffer (2, 9600, rate, 330.0);
        juce::AudioBuffer<float> out (2, 512);
        for (int done = 0; done < input.getNumSamples(); done += 512)
        {
            // The 9600 frames make 18 full blocks of 512 and a last one of 384. The length check
            // on the file therefore also covers a partial block.
            const auto n = juce::jmin (512, input.getNumSamples() - done);
            const float* ins[2] = { input.getReadPointer (0, done), input.getReadPointer (1, done) };
            engine.audioDeviceIOCallbackWithContext (ins, 2, out.getArrayOfWritePointers(), 2, n, {});
        }
        // The take must still be running here. Otherwise the file found below would not show that
        // destroying the engine finishes it.
        ASSERT_EQ (engine.recSlot (0).state.load(), 2);
    }

    // The take was closed, not cut off or thrown away, when the engine went.
    const auto takes = samples.findChildFiles (juce::File::findFiles, false, "Rec_*.wav");
    ASSERT_EQ (takes.size(), 1);
    double readRate = 0.0;
    EXPECT_EQ (test::readTestWav (takes[0], &readRate).getNumSamples(), 9600);
    EXPECT_EQ (readRate, rate);
}

TEST_F (AudioEngineLifetime, TheMainEngineServesTheHooksUntilItGoes)
{
    auto& hooks = EngineHooks::instance();
    {
        // The default role, unlike offline, registers the engine with the hooks.
        AudioEngine engine;
        ASSERT_EQ (hooks.engine, &engine);
        hooks.patternAdded = [] (int) {};

        engine.mutateProject ([] (Project& p) { p.bpm = 97.0; });
        EXPECT_EQ (hooks.tempo(), 97.0);

        // A processor the engine does not know gives -1, and the lookup must leave the project
        // lock free.
        const juce::AudioProcessorGraph stranger;
        EXPECT_EQ (hooks.instrumentIndexOf (&stranger), -1);
        EXPECT_EQ (engine.projectLockValue(), 0);

        Pattern generated;
        generated.name = "Steps";
        generated.reshape (4, 4, 2, 3);
        generated.rows[5].notes[1].note = 38;
        const auto before = engine.copyProject().patterns.size();
        const auto id = hooks.addPattern (generated);
        const auto song = engine.copyProject();
        ASSERT_EQ (song.patterns.size(), before + 1);
        // This refers to the local copy of the song, so later edits in the engine cannot
        // invalidate it.
        const auto& added = song.patterns.back();
        EXPECT_EQ (added.id, id);
        EXPECT_EQ (added.name, "Steps");
        EXPECT_EQ (added.beats, 4);
        EXPECT_EQ (added.noteColumns, 2);
        // The stored pattern has no effect columns, although reshape was given 3 as its last
        // argument; its notes are kept.
        EXPECT_EQ (added.effectColumns, 0);
        EXPECT_EQ (added.rows[5].notes[1].note, 38);
    }
    // The hooks object outlives the engine, so a function left behind could call into a destroyed
    // one. Even patternAdded, which the test set itself, is cleared.
    EXPECT_EQ (hooks.engine, nullptr);
    EXPECT_FALSE (static_cast<bool> (hooks.tempo));
    EXPECT_FALSE (static_cast<bool> (hooks.addPattern));
    EXPECT_FALSE (static_cast<bool> (hooks.patternAdded));
}
