#include "import/module/ModuleConversion.h"

#include "document/FolderSettings.h"
#include "document/SampleSlot.h"
#include "import/module/ModuleEffects.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
// A song that loops through jumps must still end.
constexpr int kMaxSegments = 512;
// The song document's track limit; split by instrument folds the rest into the last track.
constexpr int kMaxSplitTracks = kMaxTracks;

juce::String twoDigits (int n)
{
    return juce::String (n).paddedLeft ('0', 2);
}

// " (2)", " (3)" for the second and later parts of a pattern too long for one.
juce::String partSuffix (int part)
{
    return part == 0 ? juce::String() : " (" + juce::String (part + 1) + ")";
}

float trackGainFor (int channels)
{
    return channels > 8 ? -4.5f : -2.0f;
}

bool isPattern (const ImportedSong& song, int index)
{
    return index >= 0 && index < (int) song.patterns.size();
}

// What a row asks of the song's flow: the last tempo, speed, break and jump of its channels.
struct RowFlow
{
    double tempo = -1.0;
    int speed = -1;
    bool hasBreak = false;
    int breakRow = 0;
    bool hasJump = false;
    int jumpOrder = 0;
};

RowFlow readRowFlow (const ImportedPattern& pattern, int row)
{
    RowFlow flow;
    if (row < 0 || row >= (int) pattern.cells.size())
        return flow;
    for (const auto& cell : pattern.cells[(size_t) row])
    {
        if (cell.tempo > 31)
            flow.tempo = cell.tempo;
        else if (cell.fxCommand == 'F' && cell.fxParam > 31)
            flow.tempo = cell.fxParam;
        if (cell.speed >= 1)
            flow.speed = cell.speed;
        if (cell.hasBreak)
        {
            flow.hasBreak = true;
            flow.breakRow = cell.breakRow;
        }
        if (cell.hasJump)
        {
            flow.hasJump = true;
            flow.jumpOrder = cell.jumpOrder;
        }
    }
    return flow;
}

// The song's timing as the new document keeps it.
struct Timing
{
    bool tracker = true;
    double tempo = 125.0;
    int speed = 6;
    bool beganAtSpeed6 = true;
    int lpb = 4;
    double projectBpm = 125.0;

    double bpmAt (double atTempo, int atSpeed) const noexcept
    {
        return tracker ? speedTempoToBpm (atTempo, atSpeed, lpb, beganAtSpeed6) : juce::jlimit (30.0, 300.0, atTempo);
    }
};

// The song starts from the speed and tempo set on the first row of the first
// pattern it plays, whichever reader filled it.
Timing initialTiming (const ImportedSong& song)
{
    Timing t;
    t.tracker = song.trackerTiming;
    t.tempo = song.tempo;
    t.speed = song.speed >= 1 ? song.speed : 6;
    for (const auto order : song.orders)
        if (isPattern (song, order))
        {
            const auto flow = readRowFlow (song.patterns[(size_t) order], 0);
            if (flow.tempo > 0.0)
                t.tempo = flow.tempo;
            if (flow.speed > 0)
                t.speed = flow.speed;
            break;
        }
    t.beganAtSpeed6 = t.speed == 6;

    t.lpb = juce::jlimit (1, 16, song.rowsPerBeat);
    double bpm = t.tempo;
    if (t.tracker && t.speed != 6)
    {
        const double rowsPerMinute = t.tempo * 24.0 / t.speed; // ticks at tempo x 2 / 5 a second
        bpm = rowsPerMinute / t.lpb;
        while (bpm > 240.0 && t.lpb < 16)
        {
            t.lpb = std::min (16, t.lpb * 2);
            bpm = rowsPerMinute / t.lpb;
        }
        while (bpm < 45.0 && t.lpb > 2 && t.lpb % 2 == 0)
        {
            t.lpb /= 2;
            bpm = rowsPerMinute / t.lpb;
        }
    }
    t.projectBpm = juce::jlimit (40.0, 240.0, bpm);
    return t;
}

// The play order as stretches of rows, with every later speed or tempo change
// as a tempo point. Every layout ends a stretch after a row that breaks or
// jumps, so no time is lost or added; only split by instrument goes on where
// the break or jump points, the others play the next position from its top
// (their patterns are shared whole).
struct SongWalk
{
    std::vector<PlaySegment> segments;
    std::vector<TempoPoint> tempoChanges;
    double endBeat = 0.0;
};

SongWalk walkSong (const ImportedSong& song, const Timing& timing, bool followFlow)
{
    SongWalk walk;
    double tempo = timing.tempo;
    int speed = timing.speed;
    int pendingStart = 0;
    double beat = 0.0;
    const int positions = (int) song.orders.size();

    for (int position = 0; position >= 0 && position < positions;)
    {
        if (followFlow && (int) walk.segments.size() >= kMaxSegments)
            break;
        const int index = song.orders[(size_t) position];
        if (! isPattern (song, index))
        {
            pendingStart = 0;
            ++position;
            continue;
        }
        const auto& pattern = song.patterns[(size_t) index];
        const int rows = std::max (1, (int) pattern.cells.size());
        const int first = followFlow ? juce::jlimit (0, rows - 1, pendingStart) : 0;
        pendingStart = 0;

        int end = rows;
        int jumpTarget = -1;
        for (int row = first; row < rows; ++row)
        {
            const auto flow = readRowFlow (pattern, row);
            const double newTempo = flow.tempo > 0.0 ? flow.tempo : tempo;
            const int newSpeed = flow.speed > 0 ? flow.speed : speed;
            if (newTempo != tempo || newSpeed != speed)
            {
                tempo = newTempo;
                speed = newSpeed;
                walk.tempoChanges.push_back ({ beat + (row - first) / (double) timing.lpb, timing.bpmAt (tempo, speed) });
            }
            if (flow.hasBreak || flow.hasJump)
            {
                end = row + 1;
                if (flow.hasBreak)
                    pendingStart = flow.breakRow;
                if (flow.hasJump)
                    jumpTarget = flow.jumpOrder;
                break;
            }
        }

        PlaySegment segment;
        segment.orderIndex = position;
        segment.pattern = index;
        segment.startRow = first;
        segment.rowCount = std::max (1, end - first);
        segment.rowsPerBeat = timing.lpb;
        segment.startBeat = beat;
        walk.segments.push_back (segment);
        beat += segment.rowCount / (double) timing.lpb;

        if (followFlow && jumpTarget >= 0)
        {
            if (jumpTarget <= position)
                break;
            position = jumpTarget;
        }
        else
            ++position;
    }
    walk.endBeat = beat;
    return walk;
}

// Rows of one pattern part: 64 beats' worth.
int rowsPerPart (int lpb)
{
    return Pattern::kMaxBeats * juce::jlimit (1, 16, lpb);
}

int lookupInstrument (const std::vector<int>& sampleToInstrument, int sample)
{
    return sample >= 0 && sample < (int) sampleToInstrument.size() ? sampleToInstrument[(size_t) sample] : -1;
}

int16_t songPanFor (const ImportedSong& song, int channel)
{
    if (channel < 0 || channel >= (int) song.channelPans.size())
        return NoteCell::kEmpty;
    const auto pan = juce::jlimit (-1.0f, 1.0f, song.channelPans[(size_t) channel]);
    return (int16_t) juce::jlimit (0, 127, (int) std::round ((pan + 1.0f) * 63.5f));
}

// A cell as a note cell of the song document. A note whose instrument was
// not made stops the column instead of playing some other instrument; a note
// without an instrument number keeps the column's instrument.
NoteCell toNoteCell (const ImportedCell& cell, const std::vector<int>& sampleToInstrument, bool withDelay)
{
    NoteCell note;
    const int instrument = lookupInstrument (sampleToInstrument, cell.instrument);
    if (cell.hasNote() && cell.instrument >= 0 && instrument < 0)
        note.note = NoteCell::kNoteOff;
    else
    {
        note.note = cell.hasNote() || cell.isNoteOff() ? cell.note : NoteCell::kEmpty;
        note.instrument = (int16_t) instrument;
        note.volume = cell.volume >= 0 ? (int16_t) std::min<int> (cell.volume, 127) : NoteCell::kEmpty;
        note.pan = cell.pan >= 0 ? (int16_t) std::min<int> (cell.pan, 127) : NoteCell::kEmpty;
    }
    if (withDelay)
        note.delay = cell.delay;
    return note;
}

// Tempo lives in the tempo lane, so the tracker's own tempo command is never
// carried: it would set the tempo the lane already sets, without the speed.
bool carriesEffect (const ImportedCell& cell)
{
    return cell.fxCommand != 0 && cell.fxCommand != 'F';
}

bool holdsSomething (const ImportedCell& cell)
{
    return cell.note != ImportedCell::kEmpty || cell.volume >= 0 || cell.pan >= 0 || carriesEffect (cell);
}

struct Builder
{
    const ImportedSong& song;
    Project& project;
    const Timing& timing;
    const std::vector<int>& sampleToInstrument;
    int channels = 1;

    Pattern& addPattern (const juce::String& name, int colour, const ImportPatternShape& shape, int noteColumns,
                         int effectColumns)
    {
        Pattern pattern;
        pattern.id = project.takeNextId();
        pattern.name = name;
        pattern.colorIndex = colour;
        pattern.reshape (shape.beats, shape.stepsPerBeat, noteColumns, effectColumns);
        project.patterns.push_back (std::move (pattern));
        return project.patterns.back();
    }

    void addClip (int track, int patternId, double start, double length, const juce::String& label)
    {
        Clip clip;
        clip.id = project.takeNextId();
        clip.trackIndex = track;
        clip.patternId = patternId;
        clip.startBeat = start;
        clip.lengthBeats = length;
        clip.label = label;
        project.clips.push_back (clip);
    }

    Track& addTrack (const juce::String& name, int colour, float gainDb, float pan = 0.0f)
    {
        Track track;
        track.id = project.takeNextId();
        track.name = name;
        track.colorIndex = colour;
        track.gainDb = gainDb;
        track.pan = pan;
        project.tracks.push_back (std::move (track));
        return project.tracks.back();
    }

    void nameScene (int scene, const juce::String& name)
    {
        if (scene >= 0 && scene < (int) project.liveSceneNames.size())
            project.liveSceneNames[(size_t) scene] = name;
    }

    void setSceneCell (int scene, int track, int patternId)
    {
        if (auto* cell = project.liveCell (scene, track))
            *cell = patternId;
    }

    // Clips for the rows a segment plays of a pattern made in parts.
    void addSegmentClips (const PlaySegment& segment, int track, const std::vector<int>& partIds,
                          const juce::String& label, int firstRow)
    {
        const int partRows = rowsPerPart (timing.lpb);
        const int end = firstRow + segment.rowCount;
        for (int part = 0; part < (int) partIds.size(); ++part)
        {
            const int from = std::max (firstRow, part * partRows), to = std::min (end, (part + 1) * partRows);
            if (from >= to || partIds[(size_t) part] < 0)
                continue;
            addClip (track, partIds[(size_t) part], segment.startBeat + (from - firstRow) / (double) timing.lpb,
                     (to - from) / (double) timing.lpb, label + partSuffix (part));
        }
    }

    int sceneCountFor (int items) const { return juce::jlimit (0, 16, std::max (kDefaultLiveSceneCount, items)); }

    void straightImport (const SongWalk& walk)
    {
        addTrack (project.name.isNotEmpty() ? project.name : juce::String ("Tracker"), 0, trackGainFor (channels));
        project.ensureLiveScenes (sceneCountFor ((int) song.orders.size()));

        std::vector<std::vector<int>> made (song.patterns.size());
        const int partRows = rowsPerPart (timing.lpb);
        for (const auto& segment : walk.segments)
        {
            const int p = segment.pattern;
            const auto& source = song.patterns[(size_t) p];
            const int rows = (int) source.cells.size();
            const auto name = "Pattern " + twoDigits (p);
            if (made[(size_t) p].empty())
                for (int from = 0; from < rows; from += partRows)
                {
                    const int part = from / partRows, partLength = std::min (partRows, rows - from);
                    auto& pattern = addPattern (name + partSuffix (part), p % 8, splitRowsPerPattern (partLength, timing.lpb),
                                                channels, juce::jlimit (1, 4, channels));
                    for (int r = 0; r < std::min (partLength, pattern.rowCount()); ++r)
                        fillStraightRow (source.cells[(size_t) (from + r)], pattern.rows[(size_t) r]);
                    made[(size_t) p].push_back (pattern.id);
                }
            nameScene (segment.orderIndex, "Ord " + twoDigits (segment.orderIndex) + " (B" + twoDigits (p) + ")");
            setSceneCell (segment.orderIndex, 0, made[(size_t) p].front());
            addSegmentClips (segment, 0, made[(size_t) p], name, 0);
        }
    }

    void fillStraightRow (const std::vector<ImportedCell>& cells, PatternRow& row)
    {
        size_t nextFx = 0;
        for (int m = 0; m < std::min ((int) cells.size(), (int) row.notes.size()); ++m)
        {
            const auto& cell = cells[(size_t) m];
            auto note = toNoteCell (cell, sampleToInstrument, true);
            if (note.pan < 0 && note.note >= 0)
                note.pan = songPanFor (song, m);
            row.notes[(size_t) m] = note;
            // A tracker column holds one effect; the module's per-channel effects only fit one channel.
            if (channels == 1 && carriesEffect (cell) && nextFx < row.fx.size())
                row.fx[nextFx++] = FxCell { (uint8_t) cell.fxCommand, cell.fxParam };
        }
    }

    void splitByTrack (const SongWalk& walk)
    {
        for (int k = 0; k < channels; ++k)
        {
            const float pan = k < (int) song.channelPans.size() ? juce::jlimit (-1.0f, 1.0f, song.channelPans[(size_t) k]) : 0.0f;
            addTrack ("Ch " + twoDigits (k + 1), k % 8, trackGainFor (channels), pan);
        }
        project.ensureLiveScenes (sceneCountFor ((int) song.orders.size()));

        // [pattern][channel]: the parts made, empty until first met; -1 for a silent part.
        std::vector<std::vector<std::vector<int>>> made (song.patterns.size(), std::vector<std::vector<int>> ((size_t) channels));
        const int partRows = rowsPerPart (timing.lpb);
        for (const auto& segment : walk.segments)
        {
            const int p = segment.pattern;
            const auto& source = song.patterns[(size_t) p];
            const int rows = (int) source.cells.size();
            nameScene (segment.orderIndex, "Ord " + twoDigits (segment.orderIndex) + " (P" + twoDigits (p) + ")");
            for (int k = 0; k < channels; ++k)
            {
                auto& parts = made[(size_t) p][(size_t) k];
                if (parts.empty())
                    for (int from = 0; from < rows; from += partRows)
                    {
                        const int part = from / partRows, partLength = std::min (partRows, rows - from);
                        bool used = false;
                        for (int r = from; r < from + partLength && ! used; ++r)
                            used = k < (int) source.cells[(size_t) r].size() && holdsSomething (source.cells[(size_t) r][(size_t) k]);
                        if (! used)
                        {
                            parts.push_back (-1);
                            continue;
                        }
                        auto& pattern = addPattern ("P" + twoDigits (p) + " Ch" + juce::String (k + 1) + partSuffix (part), k % 8,
                                                    splitRowsPerPattern (partLength, timing.lpb), 1, 1);
                        for (int r = 0; r < std::min (partLength, pattern.rowCount()); ++r)
                        {
                            const auto& rowCells = source.cells[(size_t) (from + r)];
                            if (k >= (int) rowCells.size())
                                continue;
                            const auto& cell = rowCells[(size_t) k];
                            pattern.rows[(size_t) r].notes[0] = toNoteCell (cell, sampleToInstrument, false);
                            if (carriesEffect (cell))
                                pattern.rows[(size_t) r].fx[0] = FxCell { (uint8_t) cell.fxCommand, cell.fxParam };
                        }
                        parts.push_back (pattern.id);
                    }
                const auto first = std::find_if (parts.begin(), parts.end(), [] (int id) { return id >= 0; });
                if (first == parts.end())
                    continue;
                setSceneCell (segment.orderIndex, k, *first);
                addSegmentClips (segment, k, parts, "P" + twoDigits (p), 0);
            }
        }
    }

    // One note, note-off or controlling event of split by instrument.
    struct Event
    {
        int row = 0; // within the segment
        int instrument = 0; // the instrument track it goes to
        NoteCell note;
        FxCell fx;
    };

    // The events of every segment, each on the track of the instrument that
    // plays it; `trackOf` folds instruments onto shared tracks.
    std::vector<std::vector<Event>> instrumentEvents (const SongWalk& walk, int instrumentTracks,
                                                      const std::vector<int>& trackOf)
    {
        std::vector<std::vector<Event>> events (walk.segments.size());
        std::vector<int> current ((size_t) channels, -1);
        const auto track = [&] (int instrument) { return instrument >= 0 ? trackOf[(size_t) instrument] : -1; };
        for (size_t s = 0; s < walk.segments.size(); ++s)
        {
            const auto& segment = walk.segments[s];
            const auto& source = song.patterns[(size_t) segment.pattern];
            auto& out = events[s];
            const auto emit = [&] (int row, int instrument, const NoteCell& note, const FxCell& fx) {
                if (instrument >= 0 && instrument < instrumentTracks)
                    out.push_back ({ row, instrument, note, fx });
            };
            for (int r = 0; r < segment.rowCount; ++r)
            {
                const int sourceRow = segment.startRow + r;
                if (sourceRow >= (int) source.cells.size())
                    break;
                const auto& rowCells = source.cells[(size_t) sourceRow];
                for (int c = 0; c < std::min (channels, (int) rowCells.size()); ++c)
                {
                    const auto& cell = rowCells[(size_t) c];
                    const int target = lookupInstrument (sampleToInstrument, cell.instrument);
                    const FxCell fx = carriesEffect (cell) ? FxCell { (uint8_t) cell.fxCommand, cell.fxParam } : FxCell {};
                    NoteCell note;

                    const bool unplayable = cell.hasNote() && cell.instrument >= 0 && target < 0;
                    if (cell.isNoteOff() || unplayable)
                    {
                        note.note = NoteCell::kNoteOff;
                        note.delay = cell.delay;
                        emit (r, target >= 0 ? target : current[(size_t) c], note, fx);
                        current[(size_t) c] = -1;
                        continue;
                    }
                    if (! cell.hasNote())
                    {
                        if (target >= 0)
                            current[(size_t) c] = target;
                        if (cell.volume >= 0 || cell.pan >= 0 || fx.command != 0)
                        {
                            note.volume = cell.volume >= 0 ? (int16_t) std::min<int> (cell.volume, 127) : NoteCell::kEmpty;
                            note.pan = cell.pan >= 0 ? (int16_t) std::min<int> (cell.pan, 127) : NoteCell::kEmpty;
                            emit (r, current[(size_t) c], note, fx);
                        }
                        continue;
                    }

                    int playsOn = target >= 0 ? target : (current[(size_t) c] >= 0 ? current[(size_t) c] : 0);
                    if (target >= 0 && current[(size_t) c] >= 0 && track (target) != track (current[(size_t) c]))
                    {
                        // The old instrument's note stops when the new one starts, at the player's tick.
                        int tick = 0;
                        if (cell.fxCommand == 'E' && (cell.fxParam >> 4) == 0xD)
                            tick = cell.fxParam & 0x0F;
                        else if (cell.delay != 0)
                            tick = juce::jlimit (1, 15, playerDelayTick (cell.delay));
                        NoteCell cut;
                        if (tick == 0)
                            cut.note = NoteCell::kNoteOff;
                        emit (r, current[(size_t) c], cut, FxCell { (uint8_t) 'E', (uint8_t) (0xC0 + tick) });
                    }
                    note.note = cell.note;
                    note.instrument = target >= 0 ? (int16_t) target : NoteCell::kEmpty;
                    note.volume = cell.volume >= 0 ? (int16_t) std::min<int> (cell.volume, 127) : NoteCell::kEmpty;
                    note.pan = cell.pan >= 0 ? (int16_t) std::min<int> (cell.pan, 127) : songPanFor (song, c);
                    note.delay = cell.delay;
                    emit (r, playsOn, note, fx);
                    current[(size_t) c] = playsOn;
                }
            }
        }
        return events;
    }

    void splitByInstrument (const SongWalk& walk)
    {
        const int instrumentTracks = juce::jlimit (1, kMaxInstruments, (int) project.instruments.size());

        // First find which instruments play, then give each its track; past
        // the document's 32 tracks the last one takes all the rest.
        std::vector<int> identity ((size_t) instrumentTracks);
        for (int i = 0; i < instrumentTracks; ++i)
            identity[(size_t) i] = i;
        std::vector<bool> used ((size_t) instrumentTracks, false);
        for (const auto& segmentEvents : instrumentEvents (walk, instrumentTracks, identity))
            for (const auto& e : segmentEvents)
                used[(size_t) e.instrument] = true;
        std::vector<int> playing;
        for (int i = 0; i < instrumentTracks; ++i)
            if (used[(size_t) i])
                playing.push_back (i);

        std::vector<int> trackOf ((size_t) instrumentTracks, -1);
        const bool folded = (int) playing.size() > kMaxSplitTracks;
        for (size_t n = 0; n < playing.size(); ++n)
            trackOf[(size_t) playing[n]] = std::min ((int) n, kMaxSplitTracks - 1);

        const auto instrumentName = [&] (int i) {
            return i < (int) project.instruments.size() ? project.instruments[(size_t) i].name : juce::String();
        };
        if (playing.empty())
            addTrack ("00: " + instrumentName (0), 0, 0.0f);
        for (size_t n = 0; n < playing.size() && (int) n < kMaxSplitTracks; ++n)
        {
            const int k = playing[n];
            const bool rest = folded && (int) n == kMaxSplitTracks - 1;
            addTrack (twoDigits (k) + ": " + instrumentName (k) + (rest ? " (+ more)" : ""), k % 8, trackGainFor (channels));
        }
        project.ensureLiveScenes (sceneCountFor ((int) walk.segments.size()));

        const auto events = instrumentEvents (walk, instrumentTracks, trackOf);
        const int partRows = rowsPerPart (timing.lpb);
        for (size_t s = 0; s < walk.segments.size(); ++s)
        {
            const auto& segment = walk.segments[s];
            nameScene ((int) s, "Ord " + twoDigits (segment.orderIndex) + " (P" + twoDigits (segment.pattern) + ")");
            std::vector<std::vector<const Event*>> byTrack (project.tracks.size());
            for (const auto& e : events[s])
                if (const int t = trackOf[(size_t) e.instrument]; t >= 0 && t < (int) byTrack.size())
                    byTrack[(size_t) t].push_back (&e);
            for (int t = 0; t < (int) byTrack.size() && ! playing.empty(); ++t)
            {
                const int k = playing[(size_t) t];
                const auto& mine = byTrack[(size_t) t];
                if (mine.empty())
                    continue;

                std::vector<int> parts;
                for (int from = 0; from < segment.rowCount; from += partRows)
                {
                    const int part = from / partRows, partLength = std::min (partRows, segment.rowCount - from);
                    std::vector<int> notesOnRow ((size_t) partLength, 0), fxOnRow ((size_t) partLength, 0);
                    int noteColumns = 1, effectColumns = 1;
                    for (const auto* e : mine)
                        if (e->row >= from && e->row < from + partLength)
                        {
                            noteColumns = std::max (noteColumns, ++notesOnRow[(size_t) (e->row - from)]);
                            if (e->fx.command != 0)
                                effectColumns = std::max (effectColumns, ++fxOnRow[(size_t) (e->row - from)]);
                        }
                    if (std::all_of (notesOnRow.begin(), notesOnRow.end(), [] (int n) { return n == 0; }))
                    {
                        parts.push_back (-1);
                        continue;
                    }
                    auto& pattern = addPattern ("P" + twoDigits (segment.pattern) + " " + instrumentName (k) + partSuffix (part), k % 8,
                                                splitRowsPerPattern (partLength, timing.lpb), std::min (noteColumns, 32),
                                                std::min (effectColumns, 4));
                    std::vector<int> nextNote ((size_t) pattern.rowCount(), 0), nextFx ((size_t) pattern.rowCount(), 0);
                    for (const auto* e : mine)
                    {
                        const int r = e->row - from;
                        if (r < 0 || r >= partLength || r >= pattern.rowCount())
                            continue;
                        auto& row = pattern.rows[(size_t) r];
                        const int column = std::min (nextNote[(size_t) r]++, (int) row.notes.size() - 1);
                        row.notes[(size_t) column] = e->note;
                        if (e->fx.command != 0 && nextFx[(size_t) r] < (int) row.fx.size())
                            row.fx[(size_t) nextFx[(size_t) r]++] = e->fx;
                    }
                    parts.push_back (pattern.id);
                }
                const auto first = std::find_if (parts.begin(), parts.end(), [] (int id) { return id >= 0; });
                if (first == parts.end())
                    continue;
                setSceneCell ((int) s, t, *first);
                addSegmentClips (segment, t, parts, "P" + twoDigits (segment.pattern), 0);
            }
        }
    }
};

juce::String legalName (const juce::String& name)
{
    return juce::File::createLegalFileName (name);
}

// Makes the instruments from the samples; returns how many files could not be written.
int makeInstruments (const ImportedSong& song, Project& project, const juce::File& folder, std::vector<int>& sampleToInstrument)
{
    int notWritten = 0;
    sampleToInstrument.assign (song.samples.size(), -1);
    for (size_t k = 0; k < song.samples.size(); ++k)
    {
        if ((int) project.instruments.size() >= kMaxInstruments)
            break;
        const auto& sample = song.samples[k];
        if (! sample.isUsable() && ! sample.synthFallback)
            continue;

        Instrument instrument;
        instrument.name = sample.name.isNotEmpty() ? sample.name : "Inst " + twoDigits ((int) k + 1);
        if (sample.isUsable())
        {
            const int frames = sample.audio.getNumSamples();
            SampleSlot slot;
            slot.name = instrument.name;
            slot.buffer = sample.audio;
            slot.sampleRate = juce::jlimit (1.0, 1.0e6, std::isfinite (sample.c5Speed) ? sample.c5Speed : 8363.0);
            slot.rootNote = juce::jlimit (0, 127, sample.rootNote);
            slot.oneShot = false;
            slot.loopMode = juce::jlimit (0, 2, sample.loopMode);
            slot.loopStart = juce::jlimit (0, frames, sample.loopStart);
            slot.loopEnd = sample.loopEnd > 0 ? juce::jlimit (slot.loopStart, frames, sample.loopEnd) : frames;
            slot.fineCents = std::isfinite (sample.fineTuneCents) ? sample.fineTuneCents : 0.0f;

            auto fileName = legalName (instrument.name);
            if (fileName.isEmpty())
                fileName = "smp";
            const auto file = folder.getChildFile (twoDigits ((int) k) + "_" + fileName + ".wav");
            if (! slot.saveAsWav (file))
            {
                ++notWritten;
                continue;
            }
            instrument.kind = InstrumentKind::Sampler;
            instrument.sampleSlot = 0;
            instrument.sampleFilePath = file.getFullPathName();
            instrument.sampleLoopMode = slot.loopMode;
            instrument.sampleLoopStart = slot.loopStart;
            instrument.sampleLoopEnd = slot.loopEnd;
            instrument.sampleRootNote = slot.rootNote;
            instrument.sampleOneShot = false;
            instrument.sampleFineCents = slot.fineCents;
        }
        else
        {
            instrument.kind = InstrumentKind::Synth;
            instrument.synthPreset = juce::jlimit (0, 4, sample.synthPreset);
        }
        sampleToInstrument[k] = project.addInstrument (std::move (instrument));
    }
    if (project.instruments.empty())
    {
        Instrument saw;
        saw.name = "Poly Saw";
        saw.kind = InstrumentKind::Synth;
        saw.synthPreset = 1;
        project.addInstrument (std::move (saw));
    }
    return notWritten;
}
} // namespace

ImportPatternShape splitRowsPerPattern (int rowCount, int rowsPerBeat)
{
    ImportPatternShape shape;
    shape.stepsPerBeat = juce::jlimit (1, 16, rowsPerBeat);
    const int rows = std::max (0, rowCount);
    shape.beats = juce::jlimit (1, Pattern::kMaxBeats, (rows + shape.stepsPerBeat - 1) / shape.stepsPerBeat);
    return shape;
}

void addImportTempoPoint (Project& project, double beat, double bpm)
{
    bpm = juce::jlimit (30.0, 300.0, bpm);
    if (! project.tempoLane.empty() && std::abs (project.tempoLane.back().beat - beat) <= 0.000001)
        project.tempoLane.back().bpm = bpm;
    else
        project.tempoLane.push_back ({ beat, bpm });
}

ModuleImportResult convertImportedSong (const ImportedSong& song, const juce::String& fallbackName, Project& project,
                                        const juce::File& samplesFolder, ModuleImportMode mode)
{
    Project result;
    result.name = song.title.isNotEmpty() ? song.title : fallbackName;

    const auto baseFolder = samplesFolder.isDirectory() ? samplesFolder
                                                        : FolderSettings::instance().getFolder (FolderSettings::projectSamples);
    const auto folder = baseFolder.getChildFile (legalName (result.projectUuid));
    folder.createDirectory();

    std::vector<int> sampleToInstrument;
    const int notWritten = makeInstruments (song, result, folder, sampleToInstrument);

    const auto timing = initialTiming (song);
    result.bpm = timing.projectBpm;
    const int channels = juce::jlimit (1, 32, song.channelCount);

    auto layout = mode;
    if (layout == ModuleImportMode::straight && ! song.trackerTiming)
        layout = ModuleImportMode::splitByTrack;
    if (layout != ModuleImportMode::splitByTrack && layout != ModuleImportMode::splitByInstrument)
        layout = ModuleImportMode::straight;

    const auto walk = walkSong (song, timing, layout == ModuleImportMode::splitByInstrument);
    Builder builder { song, result, timing, sampleToInstrument, channels };
    if (layout == ModuleImportMode::straight)
        builder.straightImport (walk);
    else if (layout == ModuleImportMode::splitByTrack)
        builder.splitByTrack (walk);
    else
        builder.splitByInstrument (walk);

    if (! walk.tempoChanges.empty())
    {
        addImportTempoPoint (result, 0.0, result.bpm);
        for (const auto& point : walk.tempoChanges)
            addImportTempoPoint (result, point.beat, point.bpm);
        result.sortTempoLane();
    }

    double beat = walk.endBeat;
    if (result.patterns.empty())
    {
        auto& pattern = builder.addPattern ("Pattern 00", 0, { 16, 4 }, channels, 2);
        if (result.tracks.empty())
            builder.addTrack (result.name.isNotEmpty() ? result.name : juce::String ("Tracker"), 0, trackGainFor (channels));
        builder.addClip (0, pattern.id, 0.0, 16.0, "Pattern 00");
        beat = 16.0;
    }
    if (result.liveSceneNames.empty())
        result.ensureLiveScenes (kDefaultLiveSceneCount);
    result.loopStartBeat = 0.0;
    result.loopEndBeat = std::max (beat, 8.0);

    ModuleImportResult r;
    r.ok = true;
    r.mode = (int) mode;
    r.formatName = song.formatName;
    r.channelCount = channels;
    r.patternCount = (int) result.patterns.size();
    r.instrumentCount = (int) result.instruments.size();
    r.samplesNotWritten = notWritten;
    r.summary = "Imported " + song.formatName + " \"" + result.name + "\" [" + moduleImportModeName (layout) + "] ("
                + juce::String ((int) result.tracks.size()) + " track(s), " + juce::String (channels) + " source ch, "
                + juce::String (r.patternCount) + " pattern(s), " + juce::String (r.instrumentCount) + " instruments, "
                + juce::String (result.bpm, 1) + " BPM @ " + juce::String (timing.lpb) + " LPB)";
    if (notWritten > 0)
        r.summary += " " + juce::String (notWritten) + " sample file(s) could not be written.";
    r.summary += describeOmissions (song.omitted);

    project = std::move (result);
    return r;
}
} // namespace velmora
