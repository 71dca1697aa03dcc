/*
 * Checks the splitting of a pattern, a clip or a whole track by instrument: notes of the chosen
 * instruments go to half B, the others stay in half A. Each test builds a small song with one
 * pattern and one clip, runs a split and looks at patterns, clips, tracks and live scene cells. A
 * pattern split makes two new patterns. Clip and track splits also insert a track, and reuse the
 * source pattern as half A when nothing else plays it.
 */
#include "document/SplitByInstruments.h"

#include <gtest/gtest.h>

namespace velmora
{
namespace
{
// A song with tracks T0, T1 and so on, one pattern of 16 rows and one clip on track 1 that plays
// it once. The constructor needs at least two tracks for that clip to have a place.
struct SplitSong
{
    Project song;
    int patternId = -1;
    int clipId = -1;

    SplitSong (int tracks = 3)
    {
        // Tracks of a new project are removed first, so the indices used in the tests are the ones
        // made here.
        song.tracks.clear();
        for (int i = 0; i < tracks; ++i)
        {
            Track track;
            track.id = song.takeNextId();
            track.name = "T" + juce::String (i);
            song.tracks.push_back (track);
        }
        song.ensureLiveScenes (8);

        // One column: instrument 1 on row 0 (volume 64), instrument 2 on row 4,
        // and a note without instrument on row 8 that follows instrument 2.
        auto* pattern = song.addPattern ("Riff", 4, 4, 1, 0);
        // The id is kept instead of the pointer, because adding patterns later can move them in
        // memory.
        patternId = pattern->id;
        note (0, 60, 1, 64);
        note (4, 62, 2);
        note (8, 64, -1);

        Clip clip;
        clip.id = clipId = song.takeNextId();
        clip.trackIndex = 1;
        clip.patternId = patternId;
        clip.lengthBeats = 4.0;
        clip.label = "Riff";
        song.clips.push_back (clip);
    }

    // Sets the key, instrument and volume of a cell in the first column. Leaving out the volume
    // resets it to -1, so a call for a filled row also clears its old volume.
    void note (int row, int key, int instrument, int volume = -1)
    {
        auto& cell = find (patternId)->rows[(size_t) row].notes[0];
        cell.note = (int16_t) key;
        cell.instrument = (int16_t) instrument;
        cell.volume = (int16_t) volume;
    }

    // Looks the pattern up anew on each call; do not hold the pointer across a split, which may
    // add patterns. It is null for an unknown id.
    Pattern* find (int id)
    {
        for (auto& p : song.patterns)
            if (p.id == id)
                return &p;
        return nullptr;
    }

    // The id must belong to a pattern of the song, since the lookup is not checked.
    int16_t noteAt (int id, int row) { return find (id)->rows[(size_t) row].notes[0].note; }
};

TEST (SplitByInstruments, HalvesHandColumnsOverWithNoteOffs)
{
    SplitSong s;
    const auto result = splitProjectPattern (s.song, s.patternId, { 2 });
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (result.patternsSplit, 1);
    EXPECT_EQ (s.find (result.patternAId)->name, "Riff (Split A)");
    EXPECT_EQ (s.find (result.patternBId)->name, "Riff (Split B)");
    // Both halves take their ids one after the other, A first.
    EXPECT_EQ (result.patternBId, result.patternAId + 1);

    // Half A: its own note, then a note-off where instrument 2 takes over.
    EXPECT_EQ (s.noteAt (result.patternAId, 0), 60);
    EXPECT_EQ (s.noteAt (result.patternAId, 4), NoteCell::kNoteOff);
    EXPECT_EQ (s.noteAt (result.patternAId, 8), NoteCell::kEmpty);
    // Half B: the chosen notes, and a note-off at the top from the looping pass.
    EXPECT_EQ (s.noteAt (result.patternBId, 0), NoteCell::kNoteOff);
    EXPECT_EQ (s.noteAt (result.patternBId, 4), 62);
    EXPECT_EQ (s.noteAt (result.patternBId, 8), 64);
    // The source cell named no instrument. In its own half the note gets the 2 it was following
    // written out, so it no longer depends on an earlier row.
    EXPECT_EQ (s.find (result.patternBId)->rows[8].notes[0].instrument, 2);
    // The volume set before the hand-over is carried into half B's first note.
    EXPECT_EQ (s.find (result.patternBId)->rows[4].notes[0].volume, 64);
    // The source pattern of a pattern split is untouched.
    EXPECT_EQ (s.noteAt (s.patternId, 4), 62);
}

TEST (SplitByInstruments, NotesWithoutInstrumentAtTheTopCountAsInstrumentZero)
{
    SplitSong s;
    // This replaces the note of instrument 1, so no instrument has been named before row 4.
    s.note (0, 60, -1);
    PatternSplitMap splits;
    splitAnalysePatterns (s.song, { { s.patternId, 2, true } }, {}, false, splits);
    const auto& histogram = splits[s.patternId].histogram;
    // Row 0 counts for instrument 0. Row 4 names instrument 2 and row 8 follows it, which makes
    // two.
    EXPECT_EQ (histogram, (std::map<int, int> { { 0, 1 }, { 2, 2 } }));
}

TEST (SplitByInstruments, RefusalsComeInTheirOrderAndChangeNothing)
{
    using Prepare = std::function<void (SplitSong&)>;
    const Prepare nothing = [] (SplitSong&) {};
    // Tops the song up to the limit with default tracks, so there is no room for the one a split
    // inserts.
    const Prepare fillToLimit = [] (SplitSong& s) {
        while (s.song.tracks.size() < (size_t) kMaxTracks)
            s.song.tracks.push_back ({});
    };
    // The song is prepared, then split; the result must be a refusal with exactly this text.
    struct Case
    {
        const char* name;
        Prepare prepare;
        std::function<TrackSplitResult (SplitSong&)> split;
        const char* error;
    };
    // Some cases break two rules at once to pin down which is checked first: a missing pattern or
    // clip wins over an empty selection, and an audio track over the track limit. Track 3 is one
    // past the last of three, and track 0 has no clips at all.
    const std::vector<Case> cases = {
        { "missing pattern", nothing, [] (SplitSong& s) { return splitProjectPattern (s.song, 9999, {}); }, "Pattern not found." },
        { "no instruments", nothing, [] (SplitSong& s) { return splitProjectPattern (s.song, s.patternId, {}); },
          "No instruments selected." },
        { "pattern without them", nothing, [] (SplitSong& s) { return splitProjectPattern (s.song, s.patternId, { 7 }); },
          "None of the selected instruments play in this pattern." },
        { "missing clip first", nothing, [] (SplitSong& s) { return splitProjectClip (s.song, 9999, {}); }, "Clip not found." },
        { "clip without them", nothing, [] (SplitSong& s) { return splitProjectClip (s.song, s.clipId, { 7 }); },
          "None of the selected instruments play in this clip." },
        { "clip of missing pattern", [] (SplitSong& s) { s.song.clips[0].patternId = 9999; },
          [] (SplitSong& s) { return splitProjectClip (s.song, s.clipId, { 2 }); }, "Pattern not found." },
        { "clip at the limit", fillToLimit, [] (SplitSong& s) { return splitProjectClip (s.song, s.clipId, { 2 }); },
          "Track limit reached." },
        { "bad track", nothing, [] (SplitSong& s) { return splitProjectTrack (s.song, 3, { 2 }); }, "Invalid track." },
        { "audio before limit",
          [fillToLimit] (SplitSong& s) {
              s.song.tracks[1].isAudio = true;
              fillToLimit (s);
          },
          [] (SplitSong& s) { return splitProjectTrack (s.song, 1, { 2 }); }, "Only tracker / MIDI tracks can be split." },
        { "group track", [] (SplitSong& s) { s.song.tracks[1].trackType = TrackType::GroupTrack; },
          [] (SplitSong& s) { return splitProjectTrack (s.song, 1, { 2 }); }, "Only tracker / MIDI tracks can be split." },
        { "limit", fillToLimit, [] (SplitSong& s) { return splitProjectTrack (s.song, 1, { 2 }); }, "Track limit reached." },
        { "track without them", nothing, [] (SplitSong& s) { return splitProjectTrack (s.song, 1, { 7 }); },
          "None of the selected instruments play on this track." },
        { "track with nothing", nothing, [] (SplitSong& s) { return splitProjectTrack (s.song, 0, { 2 }); },
          "None of the selected instruments play on this track." },
    };
    for (const auto& c : cases)
    {
        SplitSong s;
        c.prepare (s);
        // Taken after the preparation, so only changes made by the split itself count.
        const auto before = s.song;
        const auto result = c.split (s);
        EXPECT_FALSE (result.ok) << c.name;
        EXPECT_EQ (result.error, c.error) << c.name;
        // The whole song is compared, so a split has to find every reason to refuse before it
        // touches anything.
        EXPECT_TRUE (s.song == before) << c.name;
    }
}

TEST (SplitByInstruments, AClipSplitReplacesAnUnsharedPatternInPlace)
{
    // Five tracks leave some behind the insertion point, whose clips and scene cells have to move.
    SplitSong s (5);
    Clip later;
    later.id = s.song.takeNextId();
    later.trackIndex = 3;
    later.patternId = -1;
    s.song.clips.push_back (later);
    // The number is just a marker to follow through the move; the song has no pattern with that
    // id.
    s.song.liveSceneSlots[0][4] = 4444;

    const auto patterns = s.song.patterns.size();
    const auto result = splitProjectClip (s.song, s.clipId, { 2 });
    ASSERT_TRUE (result.ok) << result.error;
    // The new track goes right after track 1. Everything from index 2 on moves up by one, so the
    // clip on track 3 ends on 4 and the cell in column 4 on 5.
    EXPECT_EQ (result.newTrackIndex, 2);
    EXPECT_EQ (s.song.tracks[2].name, "T1 (Split)");
    // Only half B is added, because half A overwrites the source pattern and keeps its id and
    // name.
    EXPECT_EQ (s.song.patterns.size(), patterns + 1);
    EXPECT_EQ (result.patternAId, s.patternId);
    EXPECT_EQ (s.find (s.patternId)->name, "Riff");
    EXPECT_EQ (s.noteAt (s.patternId, 4), NoteCell::kNoteOff);

    const auto& newClip = s.song.clips.back();
    EXPECT_EQ (newClip.id, result.newClipId);
    EXPECT_EQ (newClip.trackIndex, 2);
    EXPECT_EQ (newClip.patternId, result.patternBId);
    EXPECT_EQ (newClip.label, "Riff (Split B)");
    EXPECT_EQ (s.song.clips[1].trackIndex, 4);         // was on track 3
    EXPECT_EQ (s.song.liveSceneSlots[0][5], 4444);     // was in column 4
    // The inserted column starts out empty.
    EXPECT_EQ (s.song.liveSceneSlots[0][2], -1);
}

TEST (SplitByInstruments, ASharedPatternStaysAndBothHalvesAreNew)
{
    SplitSong s;
    // A scene cell on another track now plays the pattern too. Rewriting it in place would change
    // what that cell plays, so the clip moves to a new half A and takes its label.
    s.song.liveSceneSlots[0][0] = s.patternId;
    const auto result = splitProjectClip (s.song, s.clipId, { 2 });
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_NE (result.patternAId, s.patternId);
    EXPECT_EQ (s.find (result.patternAId)->name, "Riff (Split A)");
    EXPECT_EQ (s.noteAt (s.patternId, 4), 62);
    EXPECT_EQ (s.song.clips[0].patternId, result.patternAId);
    EXPECT_EQ (s.song.clips[0].label, "Riff (Split A)");
}

TEST (SplitByInstruments, ATrackSplitMovesClipsAndSceneCells)
{
    SplitSong s;
    // This cell is on the same track as the clip, so the pattern still has no user elsewhere.
    s.song.liveSceneSlots[2][1] = s.patternId;
    const auto result = splitProjectTrack (s.song, 1, { 2 });
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (result.newTrackIndex, 2);
    EXPECT_EQ (result.patternsSplit, 1);

    // Only this track plays the pattern, so it becomes half A in place.
    const auto& b = s.song.patterns.back();
    EXPECT_EQ (b.name, "Riff (Split B)");
    EXPECT_EQ (s.song.clips[0].patternId, s.patternId);
    EXPECT_EQ (s.song.clips.back().trackIndex, 2);
    EXPECT_EQ (s.song.clips.back().patternId, b.id);
    // Clip and scene cell both get a partner on the new track, and both partners share a single
    // half B.
    EXPECT_EQ (s.song.liveSceneSlots[2][2], b.id);
    EXPECT_EQ (s.song.liveSceneSlots[2][1], s.patternId);
}

TEST (SplitByInstruments, ClipRepeatsFollowTheLength)
{
    // Five passes would fit, but the count stops at 4.
    EXPECT_EQ (clipRepeats (40.0, 8), 4);
    // A tiny excess from rounding does not start a second pass.
    EXPECT_EQ (clipRepeats (8.000004, 8), 1);
    EXPECT_EQ (clipRepeats (16.0, 8), 2);
    EXPECT_EQ (clipRepeats (0.0, 8), 1);
    // A pattern without length cannot be divided into the clip, and the count is then the maximum,
    // 4; a clip without length still counts as one pass.
    EXPECT_EQ (clipRepeats (8.0, 0), 4);
}
} // namespace
} // namespace velmora
