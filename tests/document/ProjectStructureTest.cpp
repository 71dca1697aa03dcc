/*
 * Checks edits that touch several parts of a project at once: removing or duplicating a track must
 * keep clips, audio clips, scene cells, output routing and cloned patterns in agreement. Two
 * helpers build a small song and put clips on it, drawing ids from the song's own counter so that
 * they stay distinct. Tracks are addressed by index in clips and scene rows but by id in output
 * routing, which is why the tests look at both after an edit. The last test covers play lists and
 * lookups that find nothing.
 */
#include "document/Project.h"

#include <gtest/gtest.h>

namespace velmora
{
namespace
{
Project songOf (int tracks)
{
    Project song;
    song.tracks.clear();
    for (int i = 0; i < tracks; ++i)
    {
        Track track;
        track.id = song.takeNextId();
        track.name = "T" + juce::String (i);
        song.tracks.push_back (track);
    }
    // This has to follow the track loop, because scene rows get one cell for each track present at
    // the time of the call.
    song.ensureLiveScenes (8);
    return song;
}

// The returned clip is a copy, so later edits to song.clips.back() do not show in it. Neither the
// track nor the pattern id is checked, which lets a test point at a pattern that does not exist.
Clip clipOn (Project& song, int track, int patternId, double start = 0.0, double length = 8.0)
{
    Clip clip;
    clip.id = song.takeNextId();
    clip.trackIndex = track;
    clip.patternId = patternId;
    clip.startBeat = start;
    clip.lengthBeats = length;
    song.clips.push_back (clip);
    return clip;
}

TEST (ProjectStructure, RemovingATrackReroutesAndShiftsItsNeighbours)
{
    auto song = songOf (4);
    song.tracks[1].trackType = TrackType::GroupTrack;
    song.tracks[1].outputTargetId = song.tracks[0].id;
    // Track 3 feeds the group on track 1, which feeds track 0. Removing the group must connect
    // track 3, by then at index 2, straight to track 0.
    song.tracks[3].outputTargetId = song.tracks[1].id;
    const auto* pattern = song.addPattern ("P", 8, 4, 1, 0);
    const auto patternId = pattern->id;
    clipOn (song, 1, patternId);
    clipOn (song, 2, patternId);
    clipOn (song, 3, patternId);
    AudioClip audio;
    audio.trackIndex = 3;
    song.audioClips.push_back (audio);
    for (auto& row : song.liveSceneSlots)
        row = { 10, 11, 12, 13 };

    ASSERT_TRUE (song.removeTrack (1));
    ASSERT_EQ (song.tracks.size(), 3u);
    EXPECT_EQ (song.tracks[2].outputTargetId, song.tracks[0].id); // went where the group went
    // The clip on the removed track goes with it, and those on tracks 2 and 3 move down to 1 and
    // 2.
    ASSERT_EQ (song.clips.size(), 2u);
    EXPECT_EQ (song.clips[0].trackIndex, 1);
    EXPECT_EQ (song.clips[1].trackIndex, 2);
    EXPECT_EQ (song.audioClips[0].trackIndex, 2);
    EXPECT_EQ (song.liveSceneSlots[0], (std::vector<int> { 10, 12, 13 }));

    auto single = songOf (1);
    // A project keeps at least one track, so removing the only one is refused. The two calls after
    // it use indexes just outside the three tracks left.
    EXPECT_FALSE (single.removeTrack (0));
    EXPECT_FALSE (song.removeTrack (-1));
    EXPECT_FALSE (song.removeTrack (3));
}

TEST (ProjectStructure, DuplicatingClonesEachPatternOnce)
{
    auto song = songOf (2);
    const auto five = song.addPattern ("Five", 8, 4, 1, 0)->id;
    auto first = clipOn (song, 0, five);
    song.clips.back().label = "Five";
    // Two clips share one pattern, so the copy must hold one clone used by both. A label equal to
    // the pattern name follows the clone's name, while a custom label stays.
    clipOn (song, 0, five, 8.0);
    song.clips.back().label = "My label";
    clipOn (song, 1, five);
    song.liveSceneSlots[0][0] = five;
    AutomationLane lane;
    lane.id = 77;
    song.tracks[0].automationLanes.push_back (lane);
    song.tracks[0].inserts.push_back ({});
    song.tracks[0].recordArmed = true;

    const auto patternsBefore = song.patterns.size();
    const auto n = song.duplicateTrack (0);
    ASSERT_EQ (n, 1);
    ASSERT_EQ (song.tracks.size(), 3u);
    ASSERT_EQ (song.patterns.size(), patternsBefore + 1);
    const auto& copyPattern = song.patterns.back();
    EXPECT_EQ (copyPattern.name, "Five (Copy)");

    const auto& copy = song.tracks[1];
    EXPECT_EQ (copy.name, "T0 Copy");
    EXPECT_FALSE (copy.recordArmed);
    EXPECT_TRUE (copy.inserts.empty());
    EXPECT_NE (copy.automationLanes[0].id, 77);

    std::vector<Clip> onCopy;
    for (const auto& clip : song.clips)
        if (clip.trackIndex == 1)
            onCopy.push_back (clip);
    ASSERT_EQ (onCopy.size(), 2u);
    EXPECT_EQ (onCopy[0].patternId, copyPattern.id);
    EXPECT_EQ (onCopy[1].patternId, copyPattern.id);
    EXPECT_EQ (onCopy[0].label, "Five (Copy)");
    EXPECT_EQ (onCopy[1].label, "My label");
    EXPECT_NE (onCopy[0].id, first.id);
    EXPECT_EQ (song.liveSceneSlots[0][1], copyPattern.id);
    EXPECT_EQ (song.liveSceneSlots[1][1], -1);
    EXPECT_EQ (song.clips[2].trackIndex, 2); // the old track 1's clip moved down

    // At the track limit the call returns -1 and adds nothing.
    auto full = songOf (kMaxTracks);
    EXPECT_EQ (full.duplicateTrack (0), -1);
    EXPECT_EQ (full.tracks.size(), (size_t) kMaxTracks);
}

TEST (ProjectStructure, PlayListsAndQueries)
{
    auto song = songOf (2);
    const auto eight = song.addPattern ("Eight", 8, 4, 1, 0)->id;
    clipOn (song, 0, eight, 16.0, 64.0);
    clipOn (song, 0, eight, 0.0, 4.0);
    clipOn (song, 0, eight, 8.0, 16.0);
    clipOn (song, 0, eight, 4.0, 8.000004);
    clipOn (song, 0, 999);
    song.liveSceneSlots[2][0] = eight;
    song.liveSceneSlots[3][0] = 999;

    const auto list = song.trackPlayList (0);
    ASSERT_EQ (list.size(), 5u);
    // The four clips with a known pattern come first, by start beat. Against a pattern of 8 beats,
    // 4 beats still count as one repeat, 8.000004 does not spill into a second, 16 gives two, and
    // 64 stops at four instead of eight. The scene cell adds the fifth entry with two repeats and
    // a state reset; entries naming pattern 999 are skipped.
    const int repeats[] = { 1, 1, 2, 4, 2 };
    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ (list[i].repeats, repeats[i]) << i;
        EXPECT_EQ (list[i].resetState, i == 4) << i;
    }

    EXPECT_EQ (song.trackIndexById (song.tracks[1].id), 1);
    EXPECT_EQ (song.trackIndexById (-5), -1);
    EXPECT_EQ (song.liveCell (8, 0), nullptr);
    EXPECT_NE (song.liveCell (7, 1), nullptr);
    // A row shorter than the track count gives a null cell instead of a read past its end.
    song.liveSceneSlots[0].resize (1);
    EXPECT_EQ (song.liveCell (0, 1), nullptr);
    EXPECT_EQ (clonePattern (song, 12345), nullptr);
}
} // namespace
} // namespace velmora
