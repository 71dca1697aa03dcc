/*
 * Splits patterns in two by instrument: half B gets the notes of the chosen instruments and half A
 * the rest, with the note-offs and carried values each needs to sound alone. splitAnalysePatterns
 * replays a play list through runPass, which tracks per column what is sounding and fills one
 * PatternSplit for each pattern. The three entry points refuse before changing anything, then
 * store the halves and, for a clip or a track, point the clips and scene cells at them. Whether a
 * pattern is shared must be settled before any half is stored.
 */
#include "document/SplitByInstruments.h"

#include <array>

namespace velmora
{
namespace
{
// Bounds both the per-column state array and PatternSplit's column count, so a column index fits
// either.
constexpr int kAnalysedColumns = 32;



// A half starts as the pattern without its notes (instruments, volumes, pans
// and effects stay) and without any freeze.
Pattern emptyHalf (const Pattern& source)
{
    auto half = source;
    half.clearFreeze();
    for (auto& row : half.rows)
        for (auto& cell : row.notes)
        {
            cell.note = NoteCell::kEmpty;
            // The delay belongs to the note, so runPass writes it back together with the note.
            cell.delay = 0;
        }
    return half;
}

// Gives null outside the stored grid. The analysed row count comes from steps and beats and may
// exceed the rows a pattern holds.
NoteCell* cellOf (Pattern& pattern, int row, int column)
{
    if (row < 0 || row >= (int) pattern.rows.size())
        return nullptr;
    auto& notes = pattern.rows[(size_t) row].notes;
    return column >= 0 && column < (int) notes.size() ? &notes[(size_t) column] : nullptr;
}

// Touches only an empty cell, so a note already placed in this half is never replaced by a
// note-off.
void noteOffIfEmpty (Pattern& half, int row, int column)
{
    if (auto* cell = cellOf (half, row, column); cell != nullptr && cell->note == NoteCell::kEmpty)
        cell->note = NoteCell::kNoteOff;
}

// Writes a carried volume or pan only where the half has not already got it.
int16_t carried (int16_t own, int32_t last, int32_t& written)
{
    if (own >= 0)
    {
        written = own;
        return own;
    }
    // A note in half A with volume 40 updates only A's written value. The next note in B without a
    // volume of its own then gets 40 if B's written value differs, and later ones get nothing
    // until the volume changes again.
    if (last >= 0 && last != written)
    {
        written = last;
        return (int16_t) last;
    }
    return own;
}

// Plays the pattern through once. `columns` is carried over from the previous pass or pattern, so
// a note still sounding at the end is known when the next pass begins.
void runPass (const Pattern& pattern, PatternSplit& split, std::array<InstrumentColumnState, kAnalysedColumns>& columns,
              const std::set<int>& chosen, bool buildHalves)
{
    // The first pass over a pattern decides each note's side and writes the halves. Later passes
    // reuse those decisions and can only add note-offs, for notes that ring across the repeat.
    const bool firstPass = ! split.analysed;
    const bool building = buildHalves && firstPass;

    for (int r = 0; r < split.rows; ++r)
    {
        // Rows past the stored ones read the last stored row again.
        const auto& row = pattern.rows[(size_t) std::min (r, (int) pattern.rows.size() - 1)];
        for (int c = 0; c < split.columns && c < (int) row.notes.size(); ++c)
        {
            const auto& cell = row.notes[(size_t) c];
            auto& state = columns[(size_t) c];
            // Row by row: with 4 columns, row 3 and column 2 give index 14.
            const auto index = (size_t) (r * split.columns + c);

            if (cell.volume >= 0)
                state.lastVolume = cell.volume;
            if (cell.pan >= 0)
                state.lastPan = cell.pan;

            if (cell.note >= 0 && cell.note <= 127)
            {
                int h, g;
                if (firstPass)
                {
                    // A note without an instrument takes the one last played in its column, or 0
                    // when there is none yet.
                    h = cell.instrument >= 0 ? cell.instrument : (state.currentInstrument >= 0 ? state.currentInstrument : 0);
                    g = chosen.count (h) > 0 ? 1 : 0;
                    split.resolvedInstrument[index] = (int16_t) h;
                    split.side[index] = (int8_t) g;
                    ++split.histogram[h];
                    if (g == 1)
                        split.selectedPlays = true;
                }
                else
                {
                    // The recorded side is used even if the carried instrument now differs. A
                    // first note resolved to instrument 0 stays there, although on the repeat the
                    // column may arrive with instrument 3, because the halves are already written.
                    h = split.resolvedInstrument[index];
                    g = split.side[index];
                }

                // In the source pattern this note cuts the one before it in the column. When that
                // one went to the other half, nothing there would stop it, so a note-off is
                // placed: with A's note on row 0 and B's on row 4, A gets a note-off on row 4. An
                // owner of -1 matches neither side.
                if (buildHalves && state.owner == 1 - g)
                    noteOffIfEmpty (g == 0 ? split.patternB : split.patternA, r, c);

                state.owner = g;
                state.currentInstrument = h;

                if (building)
                {
                    auto& half = g == 0 ? split.patternA : split.patternB;
                    if (auto* out = cellOf (half, r, c))
                    {
                        out->note = cell.note;
                        // The resolved instrument is written out, so the note does not depend on
                        // an instrument set earlier in the column.
                        out->instrument = (int16_t) h;
                        out->volume = carried (cell.volume, state.lastVolume, g == 0 ? state.writtenVolumeA : state.writtenVolumeB);
                        out->pan = carried (cell.pan, state.lastPan, g == 0 ? state.writtenPanA : state.writtenPanB);
                        out->delay = cell.delay;
                    }
                }
                continue;
            }

            if (building)
            {
                // A volume or pan without a note may act on a note of either half, so both get it.
                // Updating both written values keeps the next note from repeating it.
                if (cell.volume >= 0)
                {
                    for (auto* half : { &split.patternA, &split.patternB })
                        if (auto* out = cellOf (*half, r, c))
                            out->volume = cell.volume;
                    state.writtenVolumeA = state.writtenVolumeB = cell.volume;
                }
                if (cell.pan >= 0)
                {
                    for (auto* half : { &split.patternA, &split.patternB })
                        if (auto* out = cellOf (*half, r, c))
                            out->pan = cell.pan;
                    state.writtenPanA = state.writtenPanB = cell.pan;
                }
            }

            // The note-off goes to the half whose note is sounding. With nothing sounding, the
            // first pass places it by the column's last instrument, in A when that is unknown or
            // not chosen.
            if (cell.note == NoteCell::kNoteOff && buildHalves)
            {
                if (state.owner == 0)
                    noteOffIfEmpty (split.patternA, r, c);
                else if (state.owner == 1)
                    noteOffIfEmpty (split.patternB, r, c);
                else if (firstPass)
                {
                    const bool toB = state.currentInstrument >= 0 && chosen.count (state.currentInstrument) > 0;
                    noteOffIfEmpty (toB ? split.patternB : split.patternA, r, c);
                }
                // Nothing sounds now, so the next note in this column needs no extra note-off in
                // the other half.
                state.owner = -1;
            }
        }
    }
}

// The pattern is played from anywhere but the clip being split (or, for a
// track split, from anywhere but that track).
bool patternShared (const Project& project, int patternId, int exceptClipId, int exceptTrack)
{
    // A negative exceptTrack switches the track test off. A clip split passes -1, so any scene
    // cell playing the pattern makes it shared, even one on the clip's own track.
    for (const auto& clip : project.clips)
        if (clip.patternId == patternId && clip.id != exceptClipId && (exceptTrack < 0 || clip.trackIndex != exceptTrack))
            return true;
    for (const auto& row : project.liveSceneSlots)
        for (int t = 0; t < (int) row.size(); ++t)
            if (row[(size_t) t] == patternId && (exceptTrack < 0 || t != exceptTrack))
                return true;
    return false;
}

// Names and stores the halves of one split pattern; returns (A id, B id).
std::pair<int, int> storeHalves (Project& project, int patternId, PatternSplit& split, bool shared)
{
    const auto name = project.findPattern (patternId)->name;
    auto halfB = split.patternB;
    halfB.id = project.takeNextId();
    halfB.name = name + " (Split B)";

    int aId = patternId;
    // A shared pattern stays as it is for its other players, and A becomes a new pattern.
    // Otherwise A takes over the source's id and name, so whatever refers to it plays A without
    // being changed.
    if (shared)
    {
        auto halfA = split.patternA;
        halfA.id = project.takeNextId();
        halfA.name = name + " (Split A)";
        aId = halfA.id;
        project.patterns.push_back (std::move (halfA));
    }
    else
    {
        // This pointer is used up before half B is appended, as that may move the patterns.
        auto* source = project.findPattern (patternId);
        auto halfA = split.patternA;
        halfA.id = source->id;
        halfA.name = source->name;
        *source = std::move (halfA);
    }

    const auto bId = halfB.id;
    project.patterns.push_back (std::move (halfB));
    return { aId, bId };
}

// Gives the reason a track cannot be split, or null when it can. The track limit counts because
// the split adds a track of the same type.
const char* trackRefusal (const Project& project, int track, const std::set<int>& chosen)
{
    if (track < 0 || track >= (int) project.tracks.size())
        return "Invalid track.";
    const auto& source = project.tracks[(size_t) track];
    if (source.isAudio || (source.trackType != TrackType::TrackerTrack && source.trackType != TrackType::MidiTrack))
        return "Only tracker / MIDI tracks can be split.";
    if (! project.canAddTrack (source.trackType))
        return "Track limit reached.";
    if (chosen.empty())
        return "No instruments selected.";
    return nullptr;
}

// Places the copy directly after its source and returns its index. The source keeps its own index,
// which splitProjectTrack relies on when it goes through the clips afterwards.
int insertSplitTrack (Project& project, int track)
{
    Track copy;
    makeTrackCopy (copy, project, project.tracks[(size_t) track], " (Split)");
    const auto n = track + 1;
    project.insertTrackSlot (n);
    project.tracks.insert (project.tracks.begin() + n, std::move (copy));
    return n;
}
} // namespace

// The project is only read here. A pattern that occurs several times in the list has one entry in
// `splits`: its first occurrence decides the sides, and the later ones can only add note-offs.
void splitAnalysePatterns (const Project& project, const std::vector<PatternPlayItem>& playList,
                           const std::set<int>& chosen, bool buildHalves, PatternSplitMap& splits)
{
    std::array<InstrumentColumnState, kAnalysedColumns> columns {};
    for (const auto& item : playList)
    {
        const auto* pattern = project.findPattern (item.patternId);
        if (pattern == nullptr)
            continue;
        // Without a reset, the notes and values left by the previous item carry into this one, as
        // between consecutive clips.
        if (item.resetState)
            columns.fill ({});

        auto [it, isNew] = splits.try_emplace (pattern->id);
        auto& split = it->second;
        if (isNew)
        {
            // 4 steps over 4 beats give 16 rows, and with 8 columns 128 entries. In both tables -1
            // marks a cell without a note.
            split.rows = std::max (1, pattern->stepsPerBeat * pattern->beats);
            split.columns = std::min (pattern->noteColumns, kAnalysedColumns);
            split.resolvedInstrument.assign ((size_t) (split.rows * split.columns), -1);
            split.side.assign ((size_t) (split.rows * split.columns), -1);
            if (buildHalves)
            {
                split.patternA = emptyHalf (*pattern);
                split.patternB = split.patternA;
            }
        }

        for (int pass = 0; pass < item.repeats; ++pass)
        {
            runPass (*pattern, split, columns, chosen, buildHalves);
            // Set after the pass, because runPass reads it to tell whether it is the first.
            split.analysed = true;
        }
    }
}

static TrackSplitResult refused (const juce::String& error)
{
    TrackSplitResult result;
    result.error = error;
    return result;
}

// Adds both halves as new patterns and leaves the source, its clips and its scene cells alone. Two
// repeats are analysed, so a note held over the loop's end gets its note-off.
TrackSplitResult splitProjectPattern (Project& project, int patternId, const std::set<int>& chosen)
{
    TrackSplitResult result;
    if (project.findPattern (patternId) == nullptr)
        return refused ("Pattern not found.");
    if (chosen.empty())
        return refused ("No instruments selected.");

    PatternSplitMap splits;
    splitAnalysePatterns (project, { { patternId, 2, true } }, chosen, true, splits);
    auto& split = splits[patternId];
    if (! split.selectedPlays)
        return refused ("None of the selected instruments play in this pattern.");

    const auto name = project.findPattern (patternId)->name;
    split.patternA.id = project.takeNextId();
    split.patternA.name = name + " (Split A)";
    split.patternB.id = project.takeNextId();
    split.patternB.name = name + " (Split B)";
    result.patternAId = split.patternA.id;
    result.patternBId = split.patternB.id;
    project.patterns.push_back (std::move (split.patternA));
    project.patterns.push_back (std::move (split.patternB));
    result.patternsSplit = 1;
    result.ok = true;
    return result;
}

TrackSplitResult splitProjectClip (Project& project, int clipId, const std::set<int>& chosen)
{
    TrackSplitResult result;
    const auto clipIt = std::find_if (project.clips.begin(), project.clips.end(), [clipId] (const Clip& c) { return c.id == clipId; });
    if (clipIt == project.clips.end())
        return refused ("Clip not found.");

    // A copy, because the clip list grows further down and the iterator would not survive that.
    const auto sourceClip = *clipIt;
    if (const auto* refusal = trackRefusal (project, sourceClip.trackIndex, chosen))
        return refused (refusal);

    const auto* pattern = project.findPattern (sourceClip.patternId);
    if (pattern == nullptr)
        return refused ("Pattern not found.");

    PatternSplitMap splits;
    const auto repeats = clipRepeats (sourceClip.lengthBeats, pattern->beats);
    splitAnalysePatterns (project, { { pattern->id, repeats, false } }, chosen, true, splits);
    auto& split = splits[pattern->id];
    if (! split.selectedPlays)
        return refused ("None of the selected instruments play in this clip.");

    // The id is kept because storeHalves may move the patterns, after which `pattern` must not be
    // used.
    const auto patternId = pattern->id;
    const auto shared = patternShared (project, patternId, clipId, -1);
    const auto [aId, bId] = storeHalves (project, patternId, split, shared);
    const auto n = insertSplitTrack (project, sourceClip.trackIndex);

    auto newClip = sourceClip;
    newClip.id = project.takeNextId();
    newClip.trackIndex = n;
    newClip.patternId = bId;
    newClip.label = project.findPattern (bId)->name;
    project.clips.push_back (newClip);

    // The ids differ only when the pattern was shared; otherwise the clip already plays A under
    // the old id. The clip is looked up by id again, since the list has changed.
    if (aId != patternId)
        for (auto& clip : project.clips)
            if (clip.id == clipId)
            {
                clip.patternId = aId;
                clip.label = project.findPattern (aId)->name;
            }

    result.ok = true;
    result.newTrackIndex = n;
    result.patternAId = aId;
    result.patternBId = bId;
    result.newClipId = newClip.id;
    result.patternsSplit = 1;
    return result;
}

// Splits the patterns that a track plays and in which a chosen instrument sounds. Each is split
// once, however many clips or cells play it, so all its uses on the track share the same pair of
// halves.
TrackSplitResult splitProjectTrack (Project& project, int track, const std::set<int>& chosen)
{
    TrackSplitResult result;
    if (const auto* refusal = trackRefusal (project, track, chosen))
        return refused (refusal);

    PatternSplitMap splits;
    splitAnalysePatterns (project, project.trackPlayList (track), chosen, true, splits);

    bool any = false;
    for (const auto& [id, split] : splits)
        any = any || split.selectedPlays;
    if (! any)
        return refused ("None of the selected instruments play on this track.");

    // Decide sharing on the song as it was, before any half replaces a pattern.
    std::map<int, bool> shared;
    for (const auto& [id, split] : splits)
        if (split.selectedPlays)
            shared[id] = patternShared (project, id, -1, track);

    std::map<int, std::pair<int, int>> halves; // pattern -> (A, B)
    for (auto& [id, split] : splits)
        if (split.selectedPlays)
        {
            halves[id] = storeHalves (project, id, split, shared[id]);
            ++result.patternsSplit;
        }

    // Counted before copies are appended, so the loop visits only the clips that were there.
    const auto clipCount = project.clips.size();
    const auto n = insertSplitTrack (project, track);
    for (size_t i = 0; i < clipCount; ++i)
    {
        if (project.clips[i].trackIndex != track)
            continue;
        const auto it = halves.find (project.clips[i].patternId);
        // A pattern without any chosen instrument was not split; its clips stay on the source
        // track and get no partner.
        if (it == halves.end())
            continue;
        const auto [aId, bId] = it->second;
        // Copied by value, as the push_back below may move the clips.
        auto copy = project.clips[i];
        copy.id = project.takeNextId();
        copy.trackIndex = n;
        copy.patternId = bId;
        copy.label = project.findPattern (bId)->name;
        if (aId != project.clips[i].patternId)
        {
            project.clips[i].patternId = aId;
            project.clips[i].label = project.findPattern (aId)->name;
        }
        project.clips.push_back (std::move (copy));
    }

    for (auto& row : project.liveSceneSlots)
        if (n < (int) row.size())
            if (const auto it = halves.find (row[(size_t) track]); it != halves.end())
            {
                row[(size_t) n] = it->second.second;
                row[(size_t) track] = it->second.first;
            }

    result.ok = true;
    result.newTrackIndex = n;
    return result;
}
} // namespace velmora
