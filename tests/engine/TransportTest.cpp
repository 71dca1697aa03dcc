/*
 * Drives the engine's transport by hand, one block at a time, and checks where the song stands,
 * how fast it runs and what it reports. Since time advances by rendered samples, expected
 * positions follow from block counts: at 120 BPM a second holds two beats, so 512 samples are
 * about 0.0213 beat. Play mode 0 is the song, 1 live clips and 2 a pattern preview. Later tests
 * feed a fake session to the tempo sync and check the recording queues, solo routing and
 * automation lanes, partly without rendering at all.
 */
#include "support/StubProcessor.h"
#include "tests/support/EngineTestSupport.h"
#include "engine/AudioEngine.h"
#include "engine/VstParamTouchWatcher.h"

#include <gtest/gtest.h>

#include <thread>

using namespace velmora;

namespace
{
// The patterns are reachable by preview and live launch, but no clip places them in the song, so
// song mode has nothing to play until a test adds one.
Project songWithPatterns()
{
    Project song;
    song.tracks.assign (2, Track {});
    Instrument synth;
    synth.kind = InstrumentKind::Synth;
    song.instruments = { synth };
    song.patterns.clear();
    song.clips.clear();
    for (int i = 0; i < 2; ++i)
    {
        Pattern p;
        p.id = 400 + i;
        // The last argument is zero, so the pattern has no effect column; the tempo test reshapes
        // it with one before it writes a command.
        p.reshape (4, 4, 1, 0);
        p.rows[0].notes[0].note = 60;
        song.patterns.push_back (p);
    }
    // Both entries hold the same pair of pattern ids, so the launch tests find a pattern in
    // either.
    song.liveSceneSlots.assign (2, { 400, 401 });
    song.bpm = 120.0;
    return song;
}

// Throws the audio away; what counts is that the transport moves on by blocks * size samples. The
// size must suit the one the engine was prepared with.
void render (AudioEngine& engine, int blocks, int size = 512)
{
    juce::AudioBuffer<float> out (2, size);
    for (int b = 0; b < blocks; ++b)
    {
        out.clear();
        engine.renderBlock (out);
    }
}

} // namespace

TEST (Transport, LocatesPausesAndResumes)
{
    AudioEngine engine (AudioEngine::Role::offline);
    engine.loadProject (songWithPatterns());
    engine.prepare (48000.0, 512);

    engine.setPositionBeats (-3.0);
    EXPECT_EQ (engine.songPositionBeats(), 0.0);

    engine.setPositionBeats (2.0);
    engine.togglePlay();
    EXPECT_TRUE (engine.isPlaying());
    render (engine, 10);
    const auto paused = engine.songPositionBeats();
    // Ten blocks of 512 are 5120 samples, about 0.213 beat at 120 BPM, so the pause falls near
    // beat 2.213.
    EXPECT_NEAR (paused, 2.0 + 5120 * 2.0 / 48000.0, 1e-9);

    engine.togglePlay();
    EXPECT_FALSE (engine.isPlaying());
    render (engine, 4);
    // Blocks keep being rendered while paused and must not move the position, hence the exact
    // comparison.
    EXPECT_EQ (engine.songPositionBeats(), paused);
    engine.togglePlay();
    render (engine, 1);
    EXPECT_GT (engine.songPositionBeats(), paused);
}

TEST (Transport, PreviewsParkTheSongPositionAndReturnToIt)
{
    AudioEngine engine (AudioEngine::Role::offline);
    engine.loadProject (songWithPatterns());
    engine.prepare (48000.0, 512);

    // An unknown pattern id is refused before anything changes: the transport stays stopped and
    // the mode stays at song.
    EXPECT_FALSE (engine.previewPattern (999, 0));
    EXPECT_FALSE (engine.isPlaying());
    EXPECT_EQ (engine.getPlayMode(), 0);

    engine.setPositionBeats (6.0);
    EXPECT_TRUE (engine.previewPattern (401, 1));
    EXPECT_EQ (engine.getPlayMode(), 2);
    EXPECT_TRUE (engine.isPlaying());
    render (engine, 4);
    // While a preview runs, the song's own position is parked at 6. The published position follows
    // the preview's clock instead, which after 2048 samples is at about 0.085 beat and still in
    // the first row.
    EXPECT_EQ (engine.displayPositionBeats(), 6.0);
    EXPECT_EQ (engine.songPositionBeats(), 6.0);
    EXPECT_LT (engine.getPublishedPositionBeats(), 1.0); // the preview itself started at 0
    EXPECT_EQ (engine.playingRowOfPattern (401, 1), 0);

    engine.play();
    EXPECT_EQ (engine.getPlayMode(), 0);
    EXPECT_TRUE (engine.isPlaying());
    render (engine, 1);
    // Play leaves the preview and goes on from the parked beat. Counting on from the preview's
    // clock would give a position near 0.1.
    EXPECT_NEAR (engine.songPositionBeats(), 6.0 + 512 * 2.0 / 48000.0, 1e-9);

    EXPECT_TRUE (engine.previewPattern (400, 0));
    engine.stopAndRewind();
    EXPECT_EQ (engine.getPlayMode(), 0);
    EXPECT_FALSE (engine.isPlaying());
    EXPECT_EQ (engine.songPositionBeats(), 0.0);
    // The parked position has to be cleared along with the current one, or a later return to the
    // song could land on the old beat.
    EXPECT_EQ (engine.getSavedSongPositionBeats(), 0.0);
}

TEST (Transport, LiveLaunchesStartAtOnceFromStopAndQuantiseWhileRolling)
{
    AudioEngine engine (AudioEngine::Role::offline);
    engine.loadProject (songWithPatterns());
    engine.prepare (48000.0, 512);

    // The result tells whether the clip started at once. From a stopped transport it does, and the
    // launch also starts the transport in live mode.
    EXPECT_TRUE (engine.launchClip (0, 0));
    EXPECT_TRUE (engine.isPlaying());
    EXPECT_EQ (engine.getPlayMode(), 1);
    render (engine, 2);

    // Two blocks have brought the scene about 0.04 beat into its four, so this launch has to wait
    // and is shown as pending.
    EXPECT_FALSE (engine.launchClip (1, 1)); // waits for the scene boundary
    auto state = engine.liveLaunchState();
    EXPECT_TRUE (state.slots[1].pending);
    EXPECT_EQ (state.sceneLengthBeats, 4.0);

    engine.stop();
    // Stopping drops the playing clip and also the launch that was waiting; otherwise the clip
    // would appear at the next start.
    state = engine.liveLaunchState();
    EXPECT_FALSE (state.anyPlaying);
    EXPECT_FALSE (state.slots[1].pending);

    // A stop on a stopped transport drops the slot at once; the render then
    // stops the transport since nothing plays in live mode.
    EXPECT_TRUE (engine.launchScene (0));
    render (engine, 1);
    engine.stopTrackClip (0);
    engine.stopTrackClip (1); // quantised: the transport rolls
    // The stops above were made while rolling and are just queued. With the transport halted, the
    // same two calls take effect at once, so the restart finds no clip to play and one block is
    // enough to stop it.
    engine.setPlaying (false);
    engine.stopTrackClip (0);
    engine.stopTrackClip (1);
    engine.setPlaying (true);
    render (engine, 1);
    EXPECT_FALSE (engine.isPlaying());
}

TEST (Transport, PositionExtrapolationIsCappedAndThePlayHeadReportsIt)
{
    AudioEngine engine (AudioEngine::Role::offline);
    engine.loadProject (songWithPatterns());
    engine.prepare (48000.0, 512);
    engine.setPlaying (true);
    render (engine, 1);
    const auto published = engine.getPublishedPositionBeats();
    // The pause is what is tested: more time than the cap lets the position
    // run ahead of the last block (a slower machine only lets more pass).
    std::this_thread::sleep_for (std::chrono::milliseconds (120));
    // Between blocks the position runs on with real time, for at most 0.05 s: 0.1 beat at 120 BPM.
    // The 120 ms pause would be 0.24 beat without that limit.
    EXPECT_LE (engine.positionBeats(), published + 0.05 * 2.0 + 1e-9);
    EXPECT_GT (engine.positionBeats(), published);

    engine.setPlaying (false);
    auto info = engine.getPlayHead()->getPosition();
    ASSERT_TRUE (info.hasValue());
    EXPECT_FALSE (info->getIsPlaying());
    EXPECT_EQ (info->getTimeSignature()->numerator, 4);
    EXPECT_EQ (info->getTimeSignature()->denominator, 4);
    // Stopped, nothing is added for elapsed time and the play head gives exactly the position of
    // the last block.
    EXPECT_DOUBLE_EQ (*info->getPpqPosition(), published);
    EXPECT_DOUBLE_EQ (*info->getBpm(), 120.0);
    EXPECT_FALSE (info->getTimeInSamples().hasValue());
}

TEST (Transport, TempoCommandsAndLanesSetTheTempo)
{
    AudioEngine engine (AudioEngine::Role::offline);
    auto song = songWithPatterns();
    song.patterns[0].reshape (4, 4, 1, 1);
    song.patterns[0].fxDefs.assign (1, FxColumnDef {});
    // The command's value is the tempo in hexadecimal: 0x96 is 150 BPM.
    song.patterns[0].rows[0].fx[0] = { 'F', 0x96 };
    // Song mode plays patterns through clips, so without this one the command would never be
    // reached.
    Clip clip;
    clip.id = 900;
    clip.patternId = 400;
    clip.lengthBeats = 4.0;
    song.clips = { clip };
    engine.loadProject (song);
    engine.prepare (48000.0, 512);
    engine.setPlaying (true);
    render (engine, 1);
    EXPECT_EQ (engine.getPublishedTempo(), 150.0);
    render (engine, 1);
    // The command is read during the first block, but that block still advances at 2 beats per
    // second. The second runs at 2.5, so the sum is about 0.048 beat.
    EXPECT_NEAR (engine.getPublishedPositionBeats(), 512 * 2.0 / 48000.0 + 512 * 2.5 / 48000.0, 1e-9);

    engine.setBpm (12.0);
    // Tempos are limited to 30 to 300 BPM before they are stored, so the project itself never
    // keeps the 12 or the 450.
    EXPECT_EQ (engine.copyProject().bpm, 30.0);
    engine.setBpm (450.0);
    EXPECT_EQ (engine.copyProject().bpm, 300.0);

    engine.mutateProject ([] (Project& p) { p.tempoLane = { { 1.0, 90.0 }, { 2.0, 500.0 } }; });
    engine.stop();
    // Just before the point at beat 1, so the next block runs across it and has to pick up its 90
    // BPM.
    engine.setPositionBeats (0.999999);
    engine.setPlaying (true);
    render (engine, 1);
    EXPECT_EQ (engine.getPublishedTempo(), 90.0);
    engine.setPositionBeats (2.5);
    render (engine, 2);
    // A jump past the last point still takes that point's tempo, and the lane's 500 is limited to
    // 300 just as a direct setting is.
    EXPECT_EQ (engine.getPublishedTempo(), 300.0);
}

TEST (Transport, ALanesPointInsideABlockTakesEffectAtItsOwnSample)
{
    // Rows of a quarter beat alternating between 120 and 240 BPM (6000 and
    // 3000 samples at 48 kHz), as an imported module's speed changes make
    // them: after a second the song is 2.625 beats in, whatever the block
    // size, where applying each point at the next block drifts by a row
    // every few seconds.
    Project song = songWithPatterns();
    // Forty points a quarter beat apart reach almost to beat 10, well past the 2.6 beats that are
    // played.
    song.tempoLane.clear();
    for (int k = 0; k < 40; ++k)
        song.tempoLane.push_back ({ k * 0.25, k % 2 == 0 ? 120.0 : 240.0 });
    // A single point inside the first block: 100 samples at 120, the rest at 60.
    Project onePoint = songWithPatterns();
    // The first tempo lasts 100 samples and the other 412 run at one beat per second, about 0.0128
    // beat in total. Holding 120 BPM to the end of the block would give 0.0213.
    onePoint.tempoLane = { { 0.0, 120.0 }, { 100 * 2.0 / 48000.0, 60.0 } };

    // The songs are held by reference and must outlive the table. A negative expected value means
    // that the shuffle formula below is used instead.
    struct Case
    {
        const char* name;
        const Project& song;
        int block, blocks;
        double expectedBeats;
    } cases[] = {
        { "a shuffle in blocks of 512", song, 512, 48000 / 512, -1.0 },
        { "a shuffle in blocks of 64", song, 64, 48000 / 64, -1.0 },
        { "one point in the block", onePoint, 512, 1, 100 * 2.0 / 48000.0 + 412 * 1.0 / 48000.0 },
    };
    for (const auto& c : cases)
    {
        AudioEngine engine (AudioEngine::Role::offline);
        engine.loadProject (c.song);
        engine.prepare (48000.0, c.block);
        engine.setPlaying (true);
        render (engine, c.blocks, c.block);
        // 48000 / 512 is cut to 93 blocks, so that case plays 47616 samples, not a full second;
        // 750 blocks of 64 make exactly 48000.
        const double samples = (double) c.block * c.blocks;
        // Whole pairs of rows (9000 samples, half a beat), then the rest at 120 BPM.
        const double shuffled = std::floor (samples / 9000.0) * 0.5 + std::fmod (samples, 9000.0) * 2.0 / 48000.0;
        // 47616 samples are five pairs and 2616 samples over, giving 2.609 beats; 48000 leave 3000
        // over, giving 2.625. Both remainders are under 6000 samples, so they lie within a 120 BPM
        // row, as the formula requires.
        const double expected = c.expectedBeats >= 0.0 ? c.expectedBeats : shuffled;
        // Within two samples at the fastest tempo.
        EXPECT_NEAR (engine.getPublishedPositionBeats(), expected, 2 * 4.0 / 48000.0) << c.name;
    }
}

TEST (Transport, SlowedRecordingKeepsTheSongTempo)
{
    AudioEngine engine (AudioEngine::Role::offline);
    engine.loadProject (songWithPatterns());
    engine.mutateProject ([] (Project& p) { p.bpm = 100.0; });
    engine.prepare (48000.0, 512);
    midirec::Settings settings;
    settings.mode = 1;
    // Recording in mode 1 divides the tempo by this number, so the 100 BPM of the song would
    // become 25.
    settings.slowdown = 4;
    engine.setMidiRecordSettings (settings);
    engine.setMidiRecordEnabled (true);
    engine.setPlaying (true);
    render (engine, 3);
    // 25 BPM is below the floor, so the step plays at 30 without making 120 the song tempo.
    EXPECT_NEAR (engine.getPublishedPositionBeats(), 3 * 512 * 0.5 / 48000.0, 1e-9);
    engine.setMidiRecordEnabled (false);
    render (engine, 1);
    // With recording off, the next block runs at the full 100 BPM. The slowdown was never written
    // into the project, so nothing has to be restored.
    EXPECT_NEAR (engine.getPublishedPositionBeats(), 3 * 512 * 0.5 / 48000.0 + 512 * 100.0 / 60.0 / 48000.0, 1e-9);
}

// Enabling the session has no effect here, and the sync step returns neutral values. In particular
// it does not hold back a start, so playback cannot end up waiting for peers that never come.
TEST (TempoSync, TheSessionIsInertHere)
{
    AudioEngine engine (AudioEngine::Role::offline);
    engine.setLinkEnabled (true);
    engine.setLinkStartStopSync (true);
    EXPECT_FALSE (engine.isLinkEnabled());
    EXPECT_EQ (engine.linkPeerCount(), 0);
    const auto info = engine.linkSyncStep (512, true, 120.0);
    EXPECT_FALSE (info.engaged);
    EXPECT_FALSE (info.holdStart);
}

namespace
{
// Stands in for a running session. It returns whatever state the test has prepared, whatever time
// is asked for, and notes the last beat and tempo sent to it without changing that state. The
// value -1 in either record means that nothing was sent.
struct FakeSession : sync::LinkSession
{
    FakeSession() : LinkSession (120.0) {}
    bool isEnabled() const noexcept override { return true; }
    sync::LinkSessionState captureAudioState (double, double) noexcept override { return state; }
    void requestBeatAtTime (double beat, sync::LinkSessionState&) noexcept override { requestedBeat = beat; }
    void setTempoAt (double tempo, sync::LinkSessionState&) noexcept override { sentTempo = tempo; }

    sync::LinkSessionState state { true, 120.0, 0.0, false, 0, 0.0 };
    double requestedBeat = -1.0;
    double sentTempo = -1.0;
};

// Runs one 512-sample block of the sync. The state s is the caller's and carries over between
// calls; a fresh one makes the block count as a start. A negative song tempo means that no tempo
// lane is in force.
sync::LinkBlockInfo step (sync::LinkSyncState& s, FakeSession& session, double position, bool playing = true,
                          double scale = 1.0, double songTempo = -1.0)
{
    sync::LinkBlockInput in;
    in.numSamples = 512;
    in.playing = playing;
    in.positionBeats = position;
    in.sampleRate = 48000.0;
    in.tempoScale = scale;
    in.songTempo = songTempo;
    int request = 0;
    return sync::linkSyncStep (s, &session, in, request);
}
} // namespace

TEST (TempoSync, AWorkingSessionSetsPhaseAndCorrectsTempo)
{
    {
        FakeSession session;
        sync::LinkSyncState s;
        const auto info = step (s, session, 5.5);
        EXPECT_TRUE (info.engaged);
        EXPECT_FALSE (info.holdStart);
        EXPECT_EQ (session.requestedBeat, 5.5);
        // With no peers there is nothing to follow, so the song's position sets the phase: beat
        // 5.5 lies 1.5 beats into a bar of four.
        EXPECT_DOUBLE_EQ (info.state.phase, 1.5);
        EXPECT_DOUBLE_EQ (info.syncTempo, 120.0);
    }

    struct Case
    {
        double error, factor;
    };
    // The correction is twice the phase error, limited to a quarter of the tempo. An error of 0.01
    // gives 122.4 BPM; 0.5 would double the tempo and is held to 150, and -0.5 would stop it and
    // is held to 90.
    for (const auto& c : { Case { 0.01, 1.02 }, Case { 0.5, 1.25 }, Case { -0.5, 0.75 } })
    {
        FakeSession session;
        session.state.peers = 2;
        sync::LinkSyncState s;
        // Marks the session as already enabled and the song as already playing at this position.
        // Otherwise the step would be taken for a start and could hold instead of correcting.
        s.wasEnabled = s.wasPlaying = true;
        s.lastPosition = 1.0;
        // The song stands at beat 1, so the session's phase is ahead of it by exactly the error.
        session.state.phase = 1.0 + c.error;
        const auto info = step (s, session, 1.0);
        EXPECT_NEAR (info.syncTempo, 120.0 * c.factor, 1e-9) << c.error;
    }

    // Slowed recording: no correction and no hold.
    FakeSession session;
    session.state.peers = 2;
    session.state.phase = 3.0;
    sync::LinkSyncState s;
    // Peers and a phase of 3 against position 0 would normally hold the start, as the next case
    // shows. A tempo scale other than 1 takes the block out of sync, and a sync tempo of 0 means
    // that there is none.
    const auto info = step (s, session, 0.0, true, 0.5);
    EXPECT_FALSE (info.holdStart);
    EXPECT_EQ (info.syncTempo, 0.0);

    // With peers a start waits for the bar phase.
    FakeSession waiting;
    waiting.state.peers = 1;
    waiting.state.phase = 2.0;
    sync::LinkSyncState w;
    EXPECT_TRUE (step (w, waiting, 0.0).holdStart);

    // A tempo-lane tempo goes to the session once.
    FakeSession lane;
    sync::LinkSyncState l;
    // The step answers with the lane's 140 at once, although the fake session still reports 120,
    // so the block need not wait for the session to confirm the change.
    EXPECT_EQ (step (l, lane, 0.0, true, 1.0, 140.0).tempo, 140.0);
    EXPECT_EQ (lane.sentTempo, 140.0);
}

TEST (MidiRecord, SettingsPublishTempoScaleAndTriggers)
{
    AudioEngine engine (AudioEngine::Role::offline);
    midirec::Settings settings;
    settings.mode = 1;
    settings.slowdown = 4;
    settings.skipKind = 2;
    settings.skipNumber = 64;
    settings.skipChannel = 1;
    settings.metronome = true;
    engine.setMidiRecordSettings (settings);
    // Settings alone do not slow the song; the scale applies while recording is enabled, and
    // switching it off returns to 1.
    EXPECT_EQ (engine.getTempoScale(), 1.0f); // not yet enabled
    engine.setMidiRecordEnabled (true);
    EXPECT_EQ (engine.getTempoScale(), 0.25f);
    EXPECT_TRUE (engine.isMetronomeEnabled());
    // The trigger is packed into one integer: kind, plus number times 16, plus channel times 4096,
    // here 2 + 1024 + 4096 = 5122. A MIDI number of at most 127 adds up to 2032, so the fields
    // cannot run into each other.
    EXPECT_EQ (engine.recordAdvanceTrigger(), 2 + 64 * 16 + 1 * 4096);
    engine.setMidiRecordEnabled (false);
    EXPECT_EQ (engine.getTempoScale(), 1.0f);
    settings.mode = 2;
    engine.setMidiRecordSettings (settings);
    engine.setMidiRecordEnabled (true);
    // The slowdown of 4 is still set but belongs to mode 1; in mode 2 the tempo stays as it is.
    EXPECT_EQ (engine.getTempoScale(), 1.0f);

    midirec::Trigger trigger;
    EXPECT_FALSE (engine.takeLearnedAdvanceTrigger (trigger));
    engine.learnAdvanceTrigger (2, 64, 1); // not armed: ignored
    EXPECT_FALSE (engine.takeLearnedAdvanceTrigger (trigger));
    // One arming accepts one trigger. Taking the result also clears it, so the last call finds
    // nothing.
    engine.armAdvanceTriggerLearn (true);
    engine.learnAdvanceTrigger (2, 64, 1);
    ASSERT_TRUE (engine.takeLearnedAdvanceTrigger (trigger));
    EXPECT_EQ (trigger.kind, 2);
    EXPECT_EQ (trigger.number, 64);
    EXPECT_EQ (trigger.channel, 1);
    EXPECT_FALSE (engine.takeLearnedAdvanceTrigger (trigger));
}

TEST (MidiRecord, StepAdvancesQueueOnlyWhileRecordingAndAFullQueueDrops)
{
    AudioEngine engine (AudioEngine::Role::offline);
    // Recording is off, so the step is discarded, not kept for later: the drain finds nothing.
    engine.queueMidiRecordStepAdvance();
    std::vector<midirec::Event> events;
    EXPECT_EQ (engine.drainMidiRecordEvents (events), 0);

    midirec::Settings settings;
    settings.mode = 2;
    engine.setMidiRecordSettings (settings);
    engine.setMidiRecordEnabled (true);
    engine.queueMidiRecordStepAdvance();
    EXPECT_EQ (engine.drainMidiRecordEvents (events), 1);
    // A step advance travels through the same queue as recorded events and is told apart by its
    // kind, 2; note 60 and velocity 100 are fixed values.
    EXPECT_EQ (events[0].kind, 2);
    EXPECT_EQ (events[0].note, 60);
    EXPECT_EQ (events[0].velocity, 100);

    // The queue was emptied above, so its full capacity is free. Of the 600 events the last 88
    // find no room.
    for (int i = 0; i < 600; ++i)
        engine.queueMidiInRecordEvent ({});
    events.clear();
    // The queue holds 512 events; the rest is dropped.
    EXPECT_EQ (engine.drainMidiRecordEvents (events), 512);
}

TEST (LiveNotes, TheQueueHolds128NotesAndDropsThe129th)
{
    AudioEngine engine (AudioEngine::Role::offline);
    for (int i = 0; i < 129; ++i)
        engine.noteOn (0, 20 + i % 100, 0, 0.5f, i % 32);
    EXPECT_EQ (engine.pendingLiveNoteCount(), 128);

    // The arpeggiators' record queue holds its 256 events the same way.
    midirec::EventQueue<256> renderQueue;
    int accepted = 0;
    // Push reports whether there was room, and the full 256 places can be used: no slot is given
    // up to tell a full queue from an empty one.
    for (int i = 0; i < 300; ++i)
        accepted += renderQueue.push ({}) ? 1 : 0;
    EXPECT_EQ (accepted, 256);
}

TEST (MetronomeAndSolo, ClicksFallOnBeatsAndGroupsOfASoloedTrackStayAudible)
{
    AudioEngine engine (AudioEngine::Role::offline);
    engine.loadProject (songWithPatterns());
    engine.prepare (48000.0, 2048);
    midirec::Settings settings;
    settings.metronome = true;
    engine.setMidiRecordSettings (settings);
    engine.setPositionBeats (3.99);
    engine.setPlaying (true);
    render (engine, 1, 2048);
    // 2048 samples are about 0.085 beat, so the block from 3.99 crosses beat 4 and no other. That
    // beat opens a bar and is accented; its offset is the 0.01 beat still to go, about 240
    // samples.
    ASSERT_EQ (engine.metronomeClickCountForBlock(), 1);
    EXPECT_TRUE (engine.metronomeClickAt (0).accent);
    EXPECT_EQ (engine.metronomeClickAt (0).sampleOffset, (int) (0.01 / (2048 * 2.0 / 48000.0) * 2048));

    // Track 1 plays through the group on track 0; soloing track 1 keeps the group open.
    AudioEngine mix (AudioEngine::Role::offline);
    Project song;
    song.tracks.assign (3, Track {});
    song.tracks[0].id = 10;
    song.tracks[0].trackType = TrackType::GroupTrack;
    song.tracks[1].id = 11;
    // Outputs name their target by track id, while the mixing plan uses track indices: id 10 here
    // becomes parent bus 0 below.
    song.tracks[1].outputTargetId = 10;
    song.tracks[1].solo = true;
    song.tracks[2].id = 12;
    Instrument synth;
    synth.kind = InstrumentKind::Synth;
    song.instruments = { synth };
    song.masterGainDb = 0.0f;
    mix.loadProject (song);
    ASSERT_EQ (mix.copyPlan().parentBus[1], 0);
    mix.noteOn (1, 60, 0, 0.9f);
    EXPECT_GT (test::renderPeak (mix, 4), 0.01f);
    mix.noteOn (2, 64, 0, 0.9f);
    mix.noteOff (1, 60, 0);
    // Forty blocks let the released note on the soloed track fade out. The note on track 2 is
    // still held, so whatever sounds in the last reading would have come from there.
    test::renderPeak (mix, 40);
    EXPECT_LT (test::renderPeak (mix, 2), 0.0001f); // the unsoloed track stays silent
}

// --- automation -----------------------------------------------------------------
TEST (Automation, LanesEvaluateAndBlendAsTheirModeSays)
{
    // Between points the value is interpolated, so beat 3 gives 0.4; before the first and after
    // the last point the nearest value holds. A discrete lane keeps the earlier point's value
    // instead. The last argument serves as the value of a lane without points and is limited to 1.
    AutomationLane lane;
    lane.points = { { 2.0, 0.2f, 0.0f }, { 4.0, 0.6f, 0.0f } };
    struct Case
    {
        double beat;
        float value;
    };
    for (const auto& c : { Case { 0.0, 0.2f }, Case { 2.0, 0.2f }, Case { 3.0, 0.4f }, Case { 5.0, 0.6f } })
        EXPECT_NEAR (evaluateAutomationLane (lane, c.beat, 0.9f), c.value, 1e-6) << c.beat;
    lane.isDiscrete = true;
    EXPECT_FLOAT_EQ (evaluateAutomationLane (lane, 3.0, 0.9f), 0.2f);
    lane.points.clear();
    EXPECT_FLOAT_EQ (evaluateAutomationLane (lane, 3.0, 1.7f), 1.0f);

    // An offset lane adds twice its distance from 0.5: at 0.75 a base of 0.3 becomes 0.8, and at
    // 1.0 it would be 1.3 and is limited to 1. At 0.5 the base passes unchanged.
    AutomationLane pan;
    pan.blendMode = 1;
    EXPECT_FLOAT_EQ (blendAutomationValue (pan, 0.5f, 0.3f), 0.3f);
    EXPECT_FLOAT_EQ (blendAutomationValue (pan, 1.0f, 0.3f), 1.0f);
    EXPECT_FLOAT_EQ (blendAutomationValue (pan, 0.75f, 0.3f), 0.8f);
    AutomationLane scale;
    scale.blendMode = 2;
    EXPECT_FLOAT_EQ (blendAutomationValue (scale, 0.5f, 0.8f), 0.4f);
}

TEST (Automation, LanesAreRevealedOrCreatedWithTheRightBlendMode)
{
    AudioEngine engine (AudioEngine::Role::offline);
    engine.loadProject (songWithPatterns());
    // A track that does not exist yields -1 and no lane.
    EXPECT_EQ (engine.addOrRevealAutomationLane (-1, {}, 0.5f), -1);
    EXPECT_EQ (engine.addOrRevealAutomationLane (7, {}, 0.5f), -1);

    struct Case
    {
        AutomationTarget target;
        int blend;
        float firstValue;
    };
    // Levels get scale lanes, centred controls offset lanes, and switches or stepped parameters
    // absolute ones; a step count of 4 is enough for that without the discrete flag. An offset
    // lane starts at its neutral 0.5 instead of the given 0.7, so that adding it does not shift
    // the sound.
    const std::vector<Case> cases = {
        { { 0, 0, 0, "Track Volume", 0, false }, 2, 0.7f },
        { { 0, 0, 1, "Track Pan", 0, false }, 1, 0.5f },
        { { 0, 0, 4, "Track Mute", 2, true }, 0, 0.7f },
        { { 3, 0, 64, "Sustain", 0, false }, 0, 0.7f },
        { { 3, 0, 7, "Volume", 0, false }, 2, 0.7f },
        { { 3, 0, 74, "Brightness", 0, false }, 1, 0.5f },
        { { 1, 0, 3, "FX1: Dry/Wet", 0, false }, 2, 0.7f },
        { { 2, 0, 5, "Synth: Cutoff", 0, false }, 1, 0.5f },
        { { 2, 0, 6, "Synth: Mode", 4, false }, 0, 0.7f },
    };
    for (const auto& c : cases)
    {
        const auto id = engine.addOrRevealAutomationLane (1, c.target, 0.7f);
        ASSERT_GE (id, 0);
        const auto song = engine.copyProject();
        const auto& lane = song.tracks[1].automationLanes.back();
        EXPECT_EQ (lane.id, id);
        EXPECT_EQ (lane.blendMode, c.blend) << c.target.name;
        ASSERT_EQ (lane.points.size(), 1u);
        EXPECT_FLOAT_EQ (lane.points[0].v, c.firstValue) << c.target.name;
        // Asking again for the same target returns the existing lane. The count after the loop
        // confirms that no duplicates were added.
        EXPECT_EQ (engine.addOrRevealAutomationLane (1, c.target, 0.1f), id); // only revealed
    }
    EXPECT_EQ (engine.copyProject().tracks[1].automationLanes.size(), cases.size());

    const auto targets = engine.listAutomationTargets (0);
    ASSERT_EQ (targets.size(), 19u);
    EXPECT_EQ (targets[2].name, "Track Mute");
    EXPECT_EQ (targets[18].name, "Send F");
    // The position in the list is not the parameter index: entry 18 carries parameter 31, so lanes
    // must take the index from the target.
    EXPECT_EQ (targets[18].paramIdx, 31);
}

namespace
{
// The processor owns the parameter; the pointer kept here is a plain reference for the test to
// turn the knob.
struct KnobProcessor : public test::StubProcessor<>
{
    KnobProcessor() { addParameter (knob = new juce::AudioParameterFloat ("cutoff", "Cutoff", 0.0f, 1.0f, 0.5f)); }
    const juce::String getName() const override { return "Knobs"; }

    juce::AudioParameterFloat* knob = nullptr;
};
} // namespace

TEST (Automation, KnobMovesBecomeTouches)
{
    AudioEngine engine (AudioEngine::Role::offline);
    KnobProcessor processor;
    const auto before = engine.lastTouchedParameter();
    // Before any touch the engine already names a default control, so it is the sequence of 0, not
    // an empty name, that says nothing has been touched.
    EXPECT_EQ (before.name, "Volume");
    EXPECT_EQ (before.sequence, 0u);
    {
        // Reports as insert slot 2 on track 3. The inner scope ends the watcher's life while the
        // processor lives on, which the last check depends on.
        VstParamTouchWatcher watcher ([&engine] (const ParamTouch& t) { engine.reportUserParameterTouch (t); }, processor, 1,
                                      2, 3);
        processor.knob->setValueNotifyingHost (0.8f);
        const auto touch = engine.lastTouchedParameter();
        EXPECT_EQ (touch.sequence, 1u);
        EXPECT_EQ (touch.name, "Cutoff");
        EXPECT_EQ (touch.track, 3);
        EXPECT_EQ (touch.ownerKind, 1);
        EXPECT_EQ (touch.ownerIndex, 2);
        EXPECT_EQ (touch.paramIndex, 0);
        EXPECT_FLOAT_EQ (touch.value, 0.8f);
    }
    processor.knob->setValueNotifyingHost (0.2f); // the watcher is gone
    EXPECT_EQ (engine.lastTouchedParameter().sequence, 1u);
}
