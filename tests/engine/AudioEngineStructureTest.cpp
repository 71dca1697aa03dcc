/*
 * Checks that adding, removing, duplicating and splitting tracks keeps the song and the engine's
 * own per-track state in step. Each test loads a small song into an offline engine, makes
 * structural edits through the engine, and compares track indexes, channel runtimes, inserts or
 * instrument assignments afterwards. Tracks are addressed by index and an edit shifts the indexes
 * after it, so the order of the steps matters: later expectations build on the layout left by
 * earlier ones.
 */
#include "engine/AudioEngine.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace
{
// Track ids come from the song's own counter, so they are distinct from each other and from ids
// taken later. The song has three synths whatever the number of tracks.
Project songOf (int tracks)
{
    Project song;
    song.tracks.clear();
    for (int i = 0; i < tracks; ++i)
    {
        Track track;
        track.id = song.takeNextId();
        song.tracks.push_back (track);
    }
    Instrument synth;
    synth.kind = InstrumentKind::Synth;
    song.instruments = { synth, synth, synth };
    return song;
}

// Counts inside readProject, which avoids copying the whole song just for its size.
int trackCount (const AudioEngine& engine)
{
    int count = 0;
    engine.readProject ([&] (const Project& p) { count = (int) p.tracks.size(); });
    return count;
}

// A pattern playing instruments 1 and 2, arranged on track 1.
Pattern* addRiffOnTrackOne (Project& song)
{
    auto* pattern = song.addPattern ("Riff", 4, 4, 1, 0);
    pattern->rows[0].notes[0] = { 60, 1, -1, -1, 0 };
    pattern->rows[4].notes[0] = { 62, 2, -1, -1, 0 };
    Clip clip;
    clip.id = song.takeNextId();
    clip.trackIndex = 1;
    clip.patternId = pattern->id;
    song.clips.push_back (clip);
    return pattern;
}
} // namespace

TEST (AudioEngineStructure, AddedTracksAreNamedAndGetLiveCells)
{
    AudioEngine engine (AudioEngine::Role::offline);
    engine.loadProject (songOf (3));
    // An unnamed audio track is called after its place among the tracks, so index 3 gives "Audio
    // 4", while groups are numbered among themselves from 1.
    EXPECT_EQ (engine.addAudioTrack ({}), 3);
    EXPECT_EQ (engine.addGroupTrack ({}), 4);
    EXPECT_EQ (engine.addGroupTrack ({}), 5);
    EXPECT_EQ (engine.addAudioTrack ("Vox"), 6);

    const auto song = engine.copyProject();
    EXPECT_EQ (song.tracks[3].name, "Audio 4");
    EXPECT_TRUE (song.tracks[3].isAudio);
    EXPECT_EQ (song.tracks[3].colorIndex, 3);
    EXPECT_EQ (song.tracks[4].name, "Group 1");
    EXPECT_EQ (song.tracks[5].name, "Group 2");
    EXPECT_EQ (song.tracks[5].trackType, TrackType::GroupTrack);
    EXPECT_EQ (song.tracks[6].name, "Vox");
    // Three loaded tracks and four added ones make seven, so every scene row needs seven cells.
    ASSERT_GE (song.liveSceneSlots.size(), 8u);
    for (const auto& row : song.liveSceneSlots)
        EXPECT_EQ (row.size(), 7u);
    EXPECT_EQ (engine.numChannelRuntimes(), 7);

    // With the song at its track limit, adding and duplicating must return -1 and leave the edit
    // generation alone, as nothing was changed.
    engine.loadProject (songOf (kMaxTracks));
    const auto generation = engine.getEditGeneration();
    EXPECT_FALSE (engine.canAddTrack (0));
    EXPECT_EQ (engine.addAudioTrack ({}), -1);
    EXPECT_EQ (engine.addGroupTrack ({}), -1);
    EXPECT_EQ (engine.duplicateTrack (0), -1);
    EXPECT_EQ (engine.getEditGeneration(), generation);
}

TEST (AudioEngineStructure, RemovalsKeepRuntimesInStepWithTheSong)
{
    AudioEngine engine (AudioEngine::Role::offline);
    engine.loadProject (songOf (4));
    const auto runtimes = engine.numChannelRuntimes();

    EXPECT_FALSE (engine.removeGroupTrack (1)); // a tracker track
    const auto generation = engine.getEditGeneration();
    ASSERT_TRUE (engine.removeTrack (1));
    EXPECT_EQ (engine.getEditGeneration(), generation + 1);
    EXPECT_EQ (trackCount (engine), 3);
    EXPECT_EQ (engine.numChannelRuntimes(), runtimes - 1);

    const auto group = engine.addGroupTrack ({});
    // Track 0 is routed into the group by id, so that removing the group has a route to reset; -1
    // is the value it falls back to.
    engine.mutateProject ([&] (Project& p) { p.tracks[0].outputTargetId = p.tracks[(size_t) group].id; });
    ASSERT_TRUE (engine.removeGroupTrack (group));
    EXPECT_EQ (engine.copyProject().tracks[0].outputTargetId, -1);
    // The group added one runtime and its removal took it away again, so the count is still one
    // below the start.
    EXPECT_EQ (engine.numChannelRuntimes(), runtimes - 1);

    while (trackCount (engine) > 1)
        ASSERT_TRUE (engine.removeTrack (0));
    // A song keeps at least one track, so removing the last is refused, as is an index past the
    // end.
    EXPECT_FALSE (engine.removeTrack (0));
    EXPECT_FALSE (engine.removeTrack (5));

    // The engine still renders a live note on what is left.
    engine.noteOn (0, 60, 0, 0.9f);
    juce::AudioBuffer<float> out (2, 512);
    float peak = 0.0f;
    // The peak is held over four blocks, 2,048 samples, so sound in any one of them is enough.
    for (int i = 0; i < 4; ++i)
    {
        out.clear();
        engine.renderBlock (out);
        peak = juce::jmax (peak, out.getMagnitude (0, 512));
    }
    EXPECT_GT (peak, 0.0f);
}

TEST (AudioEngineStructure, SplitsAndDuplicatesGrowTheRuntimes)
{
    AudioEngine engine (AudioEngine::Role::offline);
    auto song = songOf (2);
    auto* pattern = addRiffOnTrackOne (song);
    // This refers into the local song, not the engine's, so the engine's edits leave it valid;
    // adding clips to the local song could not be relied on to do so.
    const auto& clip = song.clips.back();
    engine.loadProject (song);

    EXPECT_EQ (engine.instrumentsInPattern (pattern->id), (std::vector<std::pair<int, int>> { { 1, 1 }, { 2, 1 } }));
    EXPECT_EQ (engine.instrumentsOnTrack (1), (std::vector<std::pair<int, int>> { { 1, 1 }, { 2, 1 } }));
    EXPECT_TRUE (engine.instrumentsOnTrack (0).empty());

    // Runtimes may outlive a smaller song, so only their growth is checked.
    const auto runtimes = engine.numChannelRuntimes();
    const auto refused = engine.splitClipByInstruments (clip.id + 100, {});
    EXPECT_EQ (refused.error, "Clip not found.");
    EXPECT_EQ (engine.numChannelRuntimes(), runtimes);

    // The clip lies on track 1, and instrument 2 goes to a new track directly below it, index 2.
    const auto split = engine.splitClipByInstruments (clip.id, { 2 });
    ASSERT_TRUE (split.ok) << split.error;
    EXPECT_EQ (split.newTrackIndex, 2);
    EXPECT_EQ (engine.numChannelRuntimes(), runtimes + 1);

    // Splitting by pattern adds no track here: the count stays at three. The final runtimes + 2
    // therefore comes from the clip split and the duplicated track, one each.
    const auto byPattern = engine.splitPatternByInstruments (pattern->id, { 1 });
    ASSERT_TRUE (byPattern.ok) << byPattern.error;
    EXPECT_EQ (trackCount (engine), 3);

    EXPECT_EQ (engine.duplicateTrack (0), 1);
    EXPECT_EQ (trackCount (engine), 4);
    EXPECT_EQ (engine.numChannelRuntimes(), runtimes + 2);
}

// The three instruments share one file path and differ only in slot or kind, so the path alone
// must not decide the answer. Indexes outside the list give an empty text.
TEST (AudioEngineStructure, SourceSamplePathOnlyForSingleSampleSamplers)
{
    AudioEngine engine (AudioEngine::Role::offline);
    auto song = songOf (1);
    Instrument sample;
    sample.kind = InstrumentKind::Sampler;
    sample.sampleSlot = 0;
    sample.sampleFilePath = "/songs/kick.wav";
    Instrument pads = sample;
    pads.sampleSlot = -1;
    Instrument soundFont = sample;
    soundFont.kind = InstrumentKind::SoundFont;
    song.instruments = { sample, pads, soundFont };
    engine.loadProject (song);

    EXPECT_EQ (engine.sourceSamplePath (0), "/songs/kick.wav");
    EXPECT_EQ (engine.sourceSamplePath (1), "");
    EXPECT_EQ (engine.sourceSamplePath (2), "");
    EXPECT_EQ (engine.sourceSamplePath (999), "");
    EXPECT_EQ (engine.sourceSamplePath (-1), "");
}

TEST (AudioEngineStructure, ADuplicatedTrackTakesItsInsertsAlong)
{
    AudioEngine engine (AudioEngine::Role::offline);
    engine.loadProject (songOf (2));
    juce::String error;
    ASSERT_GE (engine.addInsert (0, "velmora.fx.utility", error), 0) << error;
    // Bypassed before duplicating, so the copy has to carry the insert's state and not merely the
    // right number of inserts.
    engine.setInsertBypassed (0, 0, true);

    ASSERT_EQ (engine.duplicateTrack (0), 1);
    EXPECT_EQ (engine.getInsertCount (1), 1);
    EXPECT_EQ (engine.copyProject().tracks[1].inserts.size(), 1u);
    bool bypassed = false;
    EXPECT_TRUE (engine.visitInsert (1, 0, [&] (const InsertNode& node) { bypassed = node.bypassed; }));
    EXPECT_TRUE (bypassed);

    // Removing the original moves the copy from index 1 to 0, and its insert must move with it.
    ASSERT_TRUE (engine.removeTrack (0));
    EXPECT_EQ (engine.getInsertCount (0), 1);
}

TEST (AudioEngineStructure, InstrumentsFollowTheirTracksThroughStructureEdits)
{
    // Loading gives instrument j track j, clamped to the last track.
    AudioEngine engine (AudioEngine::Role::offline);
    auto song = songOf (2);
    Instrument synth;
    synth.kind = InstrumentKind::Synth;
    song.instruments.push_back (synth); // instruments 0..3 on tracks 0, 1, 1, 1
    addRiffOnTrackOne (song);
    const auto& clip = song.clips.back();
    engine.loadProject (song);
    // Lists the track of instruments 0 to 3 in order, so each expected list below reads as
    // instrument to track.
    const auto assigned = [&engine] {
        std::vector<int> tracks;
        for (int i = 0; i < 4; ++i)
            tracks.push_back (engine.assignedTrackOf (i));
        return tracks;
    };
    EXPECT_EQ (assigned(), (std::vector<int> { 0, 1, 1, 1 }));

    // A copy of track 0 goes in at 1: everything from there moves down.
    ASSERT_EQ (engine.duplicateTrack (0), 1);
    // Instrument 0 stays with the original track rather than the copy, and those on track 1 follow
    // it to 2.
    EXPECT_EQ (assigned(), (std::vector<int> { 0, 2, 2, 2 }));

    // Splitting instrument 2 off the clip on track 2 takes it to the new track 3.
    const auto split = engine.splitClipByInstruments (clip.id, { 2 });
    ASSERT_TRUE (split.ok) << split.error;
    ASSERT_EQ (split.newTrackIndex, 3);
    // Instrument 3 has no notes in the clip and was not asked for, so it stays on track 2 with
    // instrument 1.
    EXPECT_EQ (assigned(), (std::vector<int> { 0, 2, 3, 2 }));

    // Removing track 2 sends its instruments to track 0 and moves later ones up.
    ASSERT_TRUE (engine.removeTrack (2));
    // Instruments 1 and 3 were on the removed track and go to 0, while instrument 2 follows its
    // own track from index 3 to 2.
    EXPECT_EQ (assigned(), (std::vector<int> { 0, 0, 2, 0 }));
}
