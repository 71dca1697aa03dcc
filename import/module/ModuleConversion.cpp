#include "import/module/ModuleConversion.h"

#include "document/FolderSettings.h"
#include "document/SampleSlot.h"
#include "import/module/ModuleEffects.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>

namespace velmora
{
namespace
{
// A song that loops through jumps must still end.
constexpr int kMaxSegments = 512;
// The tempo lane's range.
constexpr double kMinImportBpm = 30.0, kMaxImportBpm = 300.0;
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

// The players mix every channel at the song's global volume times their
// mixing volume, without making room for more channels; each track plays
// at that level. At the default mixing volume one centred channel playing
// a full-scale sample at full volume comes out this much below what a
// track of gain 0 dB gives it.
constexpr float kReferenceLevelDb = -9.9f;

float trackGainFor (const ImportedSong& song)
{
    // Songs of notes rather than samples keep the level their synthesisers were set for.
    if (! song.trackerTiming)
        return song.channelCount > 8 ? -4.5f : -2.0f;
    const auto level = juce::jlimit (1.0e-4f, 4.0f, song.globalVolume * song.mixingVolume / 0.375f);
    const auto gain = kReferenceLevelDb + 20.0f * std::log10 (std::isfinite (level) ? level : 1.0f);
    return juce::jlimit (-60.0f, 12.0f, gain);
}

bool isPattern (const ImportedSong& song, int index)
{
    return index >= 0 && index < (int) song.patterns.size();
}

// What a row asks of the song's flow: the last tempo, speed, break and jump
// of its channels, and how much longer than its ticks it lasts.
struct RowFlow
{
    double tempo = -1.0;
    int speed = -1;
    bool hasBreak = false;
    int breakRow = 0;
    bool hasJump = false;
    int jumpOrder = 0;
    int patternDelay = 0;
    int extraTicks = 0;
    int tempoSlide = 0;
};

// With vertical-blank timing a tempo command sets the speed instead.
RowFlow readRowFlow (const ImportedPattern& pattern, int row, bool vblank = false)
{
    RowFlow flow;
    if (row < 0 || row >= (int) pattern.cells.size())
        return flow;
    for (const auto& cell : pattern.cells[(size_t) row])
    {
        const int tempo = cell.tempo > 0 ? cell.tempo : (cell.fxCommand == 'F' && cell.fxParam > 31 ? cell.fxParam : -1);
        if (tempo > 0 && vblank)
            flow.speed = tempo;
        else if (tempo > 0)
            flow.tempo = tempo;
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
        // Like speed and tempo, the last channel's delay counts.
        if (cell.patternDelay > 0)
            flow.patternDelay = cell.patternDelay;
        flow.extraTicks += cell.extraTicks;
        if (cell.tempoSlide != 0)
            flow.tempoSlide = cell.tempoSlide;
    }
    return flow;
}

// The song's timing as the new document keeps it.
struct Timing
{
    bool tracker = true;
    bool vblank = false;
    double tempo = 125.0;
    int speed = 6;
    int lpb = 4;
    double projectBpm = 125.0;
};

// The song starts from the speed and tempo set on the first row of the first
// pattern it plays, whichever reader filled it; its rows per beat and BPM
// come from them.
Timing initialTiming (const ImportedSong& song, bool vblank)
{
    Timing t;
    t.tracker = song.trackerTiming;
    t.vblank = vblank;
    t.tempo = vblank ? 125.0 : song.tempo;
    t.speed = song.speed >= 1 ? song.speed : 6;
    for (const auto order : song.orders)
        if (isPattern (song, order))
        {
            const auto flow = readRowFlow (song.patterns[(size_t) order], 0, vblank);
            if (flow.tempo > 0.0)
                t.tempo = flow.tempo;
            if (flow.speed > 0)
                t.speed = flow.speed;
            break;
        }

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

// The play order as the player goes through it: stretches of rows, one for
// each visit of a song position, holding the rows in the order they sound
// (a pattern loop plays its rows again) and how long each lasts. Every
// layout follows breaks, jumps and loops, and the order list's end goes on
// from its start; the song ends where it would play a row it already played
// with the same loops counting, as the players count a song's length.
struct SongWalk
{
    std::vector<PlaySegment> segments;
    std::vector<TempoPoint> tempoChanges;
    double endBeat = 0.0;
    int lpb = 4;
    double seconds = 0.0; // of the rows the segments hold
    // Where the song plays on past what the new song may hold: the seconds
    // left out (at least, when the walk gave up counting them).
    bool cut = false;
    double secondsLeftOut = 0.0;
    bool leftOutAtLeast = false;
};

// A song that loops through its own flow must still end, and a hostile one
// must not make more rows than memory holds: at most this many rows played,
// and as many rows of new patterns.
constexpr int kMaxPlayedRows = 1 << 17;

// How long a row lasts, in seconds, at `tempo` and `speed`; a tempo slide
// moves `tempo` on as the players move it.
double rowLength (const Timing& timing, const RowFlow& flow, int speed, double& tempo)
{
    if (! timing.tracker)
        return 60.0 / (std::max (1.0, tempo) * timing.lpb);
    // Ticks run at tempo x 2 / 5 a second; a pattern delay plays the row's ticks again.
    const int ticks = speed * (1 + flow.patternDelay) + flow.extraTicks;
    // A tempo slide moves the tempo on every tick after the first; the
    // reference player times the whole row at the tempo it reaches.
    if (flow.tempoSlide != 0)
        tempo = juce::jlimit (32.0, 255.0, tempo + flow.tempoSlide * (double) (ticks - 1));
    return ticks * 2.5 / std::max (1.0, tempo);
}

SongWalk walkSong (const ImportedSong& song, const Timing& timing, int maxSegments)
{
    SongWalk walk;
    double tempo = timing.tempo;
    int speed = timing.speed;
    int pendingStart = 0, playedRows = 0;
    const int positions = (int) song.orders.size();
    std::vector<std::vector<bool>> played ((size_t) positions);
    std::vector<std::vector<double>> seconds; // per segment, per played row
    // Past the caps the walk goes on only to count what it leaves out, up to
    // this many rows more.
    constexpr int kMaxCountedRows = 16 * kMaxPlayedRows;
    int countedRows = 0;
    bool recording = true, ended = false;
    // Each channel's loop start and count go on from pattern to pattern, as
    // in the players: a loop may end in a later pattern than it began.
    std::vector<int> loopStart (32, 0), loopsLeft (32, 0);
    // The players end the song where it plays a row again with the same
    // loops counting: `played` marks the rows played with none counting,
    // and these the places a pattern was entered while one was.
    std::set<std::vector<int>> countingEntries;
    const auto counting = [&] { return std::any_of (loopsLeft.begin(), loopsLeft.end(), [] (int n) { return n > 0; }); };
    int skipped = 0;

    for (int position = 0; ! ended && positions > 0 && position >= 0 && countedRows < kMaxCountedRows;)
    {
        // Past the last position the song goes on from the first.
        if (position >= positions)
            position = 0;
        const int index = song.orders[(size_t) position];
        if (! isPattern (song, index))
        {
            pendingStart = 0;
            ++position;
            if (++skipped > positions)
                break;
            continue;
        }
        skipped = 0;
        const auto& pattern = song.patterns[(size_t) index];
        const int rows = std::max (1, (int) pattern.cells.size());
        int row = juce::jlimit (0, rows - 1, pendingStart);
        pendingStart = 0;
        auto& seen = played[(size_t) position];
        seen.resize ((size_t) rows, false);
        if (counting())
        {
            std::vector<int> entry { position, row };
            entry.insert (entry.end(), loopsLeft.begin(), loopsLeft.end());
            if (! countingEntries.insert (std::move (entry)).second)
                break;
        }
        else if (seen[(size_t) row])
            break;
        if (recording && ((int) walk.segments.size() >= maxSegments || playedRows >= kMaxPlayedRows))
            recording = false;

        PlaySegment segment;
        segment.orderIndex = position;
        segment.pattern = index;
        segment.startRow = row;
        std::vector<double> rowSeconds;
        const int channels = pattern.cells.empty() ? 0 : std::min ((int) pattern.cells.front().size(), (int) loopStart.size());
        // The play states a loop went back to: the players end the song where
        // one repeats, since from there it would play the same rows for ever.
        std::set<std::vector<int>> loopStates;
        int next = position + 1;
        for (;;)
        {
            if (recording && playedRows >= kMaxPlayedRows)
                recording = false;
            if (! recording && countedRows >= kMaxCountedRows)
                break;
            if (! counting())
                seen[(size_t) row] = true;
            const auto flow = readRowFlow (pattern, row, timing.vblank);
            if (flow.tempo > 0.0)
                tempo = flow.tempo;
            if (flow.speed > 0)
                speed = flow.speed;
            const double length = rowLength (timing, flow, speed, tempo);
            if (recording)
            {
                ++playedRows;
                segment.rows.push_back ({ row, 1 });
                rowSeconds.push_back (length);
                walk.seconds += length;
            }
            else
            {
                ++countedRows;
                walk.cut = true;
                walk.secondsLeftOut += length;
            }

            // Each channel keeps its own loop: 0 marks its start, n plays back to it n times.
            int loopTo = -1;
            if (row < (int) pattern.cells.size())
                for (int c = 0; c < channels; ++c)
                {
                    const int loop = pattern.cells[(size_t) row][(size_t) c].patternLoop;
                    if (loop == 0)
                        loopStart[(size_t) c] = row;
                    else if (loop > 0)
                    {
                        if (loopsLeft[(size_t) c] == 0)
                            loopsLeft[(size_t) c] = loop;
                        else
                            --loopsLeft[(size_t) c];
                        if (loopsLeft[(size_t) c] > 0)
                            loopTo = loopStart[(size_t) c];
                    }
                }
            if (loopTo >= 0)
            {
                std::vector<int> state { loopTo };
                state.insert (state.end(), loopsLeft.begin(), loopsLeft.end());
                state.insert (state.end(), loopStart.begin(), loopStart.end());
                if (! loopStates.insert (std::move (state)).second)
                {
                    ended = true;
                    break;
                }
                row = loopTo;
                continue;
            }
            if (flow.hasBreak || flow.hasJump)
            {
                if (flow.hasBreak)
                    pendingStart = flow.breakRow;
                if (flow.hasJump)
                    next = flow.jumpOrder;
                break;
            }
            if (++row >= rows)
                break;
        }
        if (! segment.rows.empty())
        {
            walk.segments.push_back (std::move (segment));
            seconds.push_back (std::move (rowSeconds));
        }
        position = next;
    }
    walk.leftOutAtLeast = walk.cut && countedRows >= kMaxCountedRows;

    // Rows per beat: the song's first speed chooses them, doubled while a row
    // is too short for the tempo lane's fastest BPM; a row too long for its
    // slowest takes empty rows after it.
    double shortest = 0.0;
    for (const auto& segmentSeconds : seconds)
        for (const auto d : segmentSeconds)
            shortest = shortest > 0.0 ? std::min (shortest, d) : d;
    walk.lpb = timing.lpb;
    while (shortest > 0.0 && 60.0 / (shortest * walk.lpb) > kMaxImportBpm && walk.lpb < 16)
        walk.lpb = std::min (16, walk.lpb * 2);

    double beat = 0.0, laneBpm = -1.0;
    int newRows = 0;
    bool full = false;
    for (size_t s = 0; s < walk.segments.size() && ! full; ++s)
    {
        auto& segment = walk.segments[s];
        segment.rowsPerBeat = walk.lpb;
        segment.startBeat = beat;
        int docRows = 0;
        for (size_t i = 0; i < segment.rows.size(); ++i)
        {
            const double bpmOfOne = 60.0 / (std::max (1.0e-6, seconds[s][i]) * walk.lpb);
            const double span = bpmOfOne < kMinImportBpm ? std::ceil (kMinImportBpm / bpmOfOne - 1.0e-9) : 1.0;
            if (newRows + docRows + span > kMaxPlayedRows)
            {
                // The rest of the song is past what the new patterns may hold.
                for (size_t rest = s; rest < walk.segments.size(); ++rest)
                    for (size_t k = rest == s ? i : 0; k < seconds[rest].size(); ++k)
                        walk.secondsLeftOut += seconds[rest][k];
                walk.cut = true;
                segment.rows.resize (i);
                full = true;
                break;
            }
            segment.rows[i].span = (int) span;
            const double bpm = juce::jlimit (kMinImportBpm, kMaxImportBpm, bpmOfOne * segment.rows[i].span);
            if (laneBpm < 0.0 || std::abs (bpm - laneBpm) > laneBpm * 1.0e-9)
            {
                walk.tempoChanges.push_back ({ beat + docRows / (double) walk.lpb, bpm });
                laneBpm = bpm;
            }
            docRows += segment.rows[i].span;
        }
        if (segment.rows.empty())
        {
            walk.segments.resize (s);
            break;
        }
        segment.rowCount = docRows;
        newRows += docRows;
        beat += segment.rowCount / (double) walk.lpb;
        if (full)
            walk.segments.resize (s + 1);
    }
    walk.endBeat = beat;
    return walk;
}

// A four-channel module that lasts this long with its tempo commands as
// tempos is tried with them as speeds, as the players do.
constexpr double kVblankSeconds = 600.0;

bool hasTempoCommands (const ImportedSong& song)
{
    for (const auto& pattern : song.patterns)
        for (const auto& row : pattern.cells)
            for (const auto& cell : row)
                if (cell.tempo > 0 || (cell.fxCommand == 'F' && cell.fxParam > 31))
                    return true;
    return false;
}

// "3h 02m 05s", "4m 10s" or "12s".
juce::String durationText (double seconds)
{
    const auto total = (juce::int64) std::ceil (std::max (0.0, seconds));
    const auto h = total / 3600, m = total / 60 % 60, sec = total % 60;
    if (h > 0)
        return juce::String (h) + "h " + juce::String (m).paddedLeft ('0', 2) + "m " + juce::String (sec).paddedLeft ('0', 2) + "s";
    if (m > 0)
        return juce::String (m) + "m " + juce::String (sec).paddedLeft ('0', 2) + "s";
    return juce::String (sec) + "s";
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

// A note delay, in rows of the source, over a row that takes `span` rows of
// the new pattern; the delay cannot reach past the first of them.
uint8_t spreadDelay (uint8_t delay, int span)
{
    return span <= 1 || delay == 0 ? delay : (uint8_t) std::min (255, (int) delay * span);
}

// The volume (0..127) a sample plays at when its note gives none.
int16_t defaultVolumeOf (const ImportedSong& song, int sample)
{
    if (sample < 0 || sample >= (int) song.samples.size())
        return 127;
    const auto volume = song.samples[(size_t) sample].volume;
    return (int16_t) juce::jlimit (0, 127, std::isfinite (volume) ? (int) std::lround (volume * 128.0f) : 127);
}

// The volume a cell sets: its own, else, as the players reset it, its
// sample's default volume wherever it names an instrument that was made
// (a new note with its instrument number, or the number alone); else none,
// so a note without an instrument number keeps the channel's volume.
int16_t cellVolume (const ImportedSong& song, const ImportedCell& cell, const std::vector<int>& sampleToInstrument)
{
    if (cell.volume >= 0)
        return (int16_t) std::min<int> (cell.volume, 127);
    if (cell.isNoteOff() || lookupInstrument (sampleToInstrument, cell.instrument) < 0)
        return NoteCell::kEmpty;
    return defaultVolumeOf (song, cell.instrument);
}

// Whether any sample became an instrument: a song without one (no sample
// holds audio) plays nothing, though the song document keeps an instrument.
bool anyInstrumentMade (const std::vector<int>& sampleToInstrument)
{
    return std::any_of (sampleToInstrument.begin(), sampleToInstrument.end(), [] (int i) { return i >= 0; });
}

// A cell as a note cell of the song document. A note whose instrument was
// not made stops the column instead of playing some other instrument; a note
// without an instrument number keeps the column's instrument.

NoteCell toNoteCell (const ImportedSong& song, const ImportedCell& cell, const std::vector<int>& sampleToInstrument, bool withDelay)
{
    NoteCell note;
    const int instrument = lookupInstrument (sampleToInstrument, cell.instrument);
    if (cell.hasNote() && (instrument < 0 && (cell.instrument >= 0 || ! anyInstrumentMade (sampleToInstrument))))
        note.note = NoteCell::kNoteOff;
    else
    {
        note.note = cell.hasNote() || cell.isNoteOff() ? cell.note : NoteCell::kEmpty;
        note.instrument = (int16_t) instrument;
        note.volume = cellVolume (song, cell, sampleToInstrument);
        note.pan = cell.pan >= 0 ? (int16_t) std::min<int> (cell.pan, 127) : NoteCell::kEmpty;
    }
    if (withDelay)
        note.delay = cell.delay;
    return note;
}

// Whether a note of the sample goes on until something stops it: a looping
// sample or a synthesiser's note; any other sample ends by itself.
bool soundsUntilStopped (const ImportedSample& sample)
{
    return ! sample.isUsable() || sample.loopMode != 0;
}

// How long a note of the sample sounds, in seconds, when nothing stops it;
// infinite for one that goes on until stopped.
double noteSeconds (const ImportedSong& song, int sample, int note)
{
    if (sample < 0 || sample >= (int) song.samples.size())
        return 0.0;
    const auto& s = song.samples[(size_t) sample];
    if (soundsUntilStopped (s))
        return std::numeric_limits<double>::infinity();
    const double rate = s.c5Speed * std::pow (2.0, (note - s.rootNote) / 12.0 + s.fineTuneCents / 1200.0);
    return rate > 0.0 ? s.audio.getNumSamples() / rate : 0.0;
}

// What the players add to a channel's volume that the sampler has no part
// for: the instrument's envelope, its fade-out after the key is let go, its
// global volume and the channel's. The conversion carries them in the
// volumes it writes, one a row, as the song plays its rows.
struct BakedCell
{
    int16_t volume = NoteCell::kEmpty; // the volume to write; kEmpty: the cell's own
    bool dropSlide = false;            // the volumes written carry the row's slide
    int8_t keyOff = 0;                 // 1: a key-off the note fades through; 2: the fade ends here
    // The note before it lets a new note of its channel play in a column of
    // its own, as many as the players keep: the column of the channel's own
    // note from this row on, and whether this row's note let the one before
    // it go on (in `letGoColumn`).
    int8_t voice = 0;
    bool letGo = false;
    int8_t letGoColumn = 0;
    // A note without an instrument number in a channel that has had none:
    // the players play nothing, so it keeps its place as a note-off.
    bool silent = false;
    // What the row writes to the columns of notes let go on: a volume, or
    // the note-off where one ends.
    struct PastWrite
    {
        int8_t column = 0;
        int16_t volume = NoteCell::kEmpty;
        bool ends = false;

        NoteCell note() const noexcept
        {
            NoteCell cell;
            if (ends)
                cell.note = NoteCell::kNoteOff;
            else
                cell.volume = volume;
            return cell;
        }
    };
    std::vector<PastWrite> past;

    bool carriesPast() const noexcept { return voice != 0 || letGo || ! past.empty(); }
    // The note columns the channel's notes take up to this row.
    int columns() const noexcept
    {
        int n = std::max (voice, letGo ? letGoColumn : (int8_t) 0) + 1;
        for (const auto& w : past)
            n = std::max (n, w.column + 1);
        return n;
    }
};

// [segment][channel][played row]; a channel with nothing to carry is empty.
using BakedVolumes = std::vector<std::vector<std::vector<BakedCell>>>;

float channelVolumeOf (const ImportedSong& song, int channel)
{
    return channel >= 0 && channel < (int) song.channelVolumes.size() ? song.channelVolumes[(size_t) channel] : 1.0f;
}

float shapeFactorOf (const ImportedSong& song, int sample, float channelVolume)
{
    float factor = channelVolume;
    if (sample >= 0 && sample < (int) song.samples.size())
        factor *= song.samples[(size_t) sample].instrumentVolume;
    return std::isfinite (factor) ? juce::jlimit (0.0f, 1.0f, factor) : 1.0f;
}

bool isShaped (const ImportedSong& song, int sample, float channelVolume)
{
    const bool known = sample >= 0 && sample < (int) song.samples.size();
    const bool fades = known && (song.samples[(size_t) sample].volumeEnvelope.isOn() || song.samples[(size_t) sample].keyOffFades);
    return fades || shapeFactorOf (song, sample, channelVolume) < 1.0f;
}

// Whether a released note fades on this tick: XM's from its key-off; IT's
// where its envelope loops or it has none, else once its envelope has ended.
bool fadesNow (const ImportedSample& sample, int tick, bool keyHeld)
{
    const auto& envelope = sample.volumeEnvelope;
    if (keyHeld)
        return false;
    if (! sample.keyOffFades || ! envelope.isOn() || (envelope.loopStart >= 0 && envelope.loopEnd >= 0))
        return true;
    return tick >= envelope.points.back().tick;
}

// Whether a new note of `sample` at `note` repeats a sounding note as the
// new note's instrument checks for duplicates (same note, sample or instrument).
bool duplicates (const ImportedSong& song, int sample, int note, int pastSample, int pastNote)
{
    if (sample < 0 || sample >= (int) song.samples.size() || sample != pastSample)
        return false;
    const int check = song.samples[(size_t) sample].duplicateCheck;
    return check == 2 || check == 3 || (check == 1 && note == pastNote);
}

// The song's global volume as its commands move it, row by row, against
// the level the song starts at (which its tracks' gain already carries).
struct GlobalVolume
{
    float start = 128.0f; // of 128
    float current = 128.0f, rowStart = 128.0f, slide = 0.0f;

    explicit GlobalVolume (const ImportedSong& song)
        : start (std::isfinite (song.globalVolume) ? juce::jlimit (0.0f, 1.0f, song.globalVolume) * 128.0f : 128.0f),
          current (start), rowStart (start)
    {
    }

    // Takes the row's commands: set and fine slides on its first tick, slides on each after it.
    void beginRow (const std::vector<ImportedCell>& cells, int ticks)
    {
        rowStart = current;
        slide = 0.0f;
        for (const auto& cell : cells)
        {
            if (cell.globalVolume >= 0)
                rowStart = (float) std::min<int> (cell.globalVolume, 128);
            rowStart = juce::jlimit (0.0f, 128.0f, rowStart + (float) cell.fineGlobalVolumeSlide);
            slide += (float) cell.globalVolumeSlide;
        }
        current = levelAt (ticks - 1) * 128.0f;
    }

    // Against the song's own level: 1 until a command moves it.
    float factorAt (int tick) const
    {
        if (start <= 0.0f)
            return 1.0f;
        return juce::jlimit (0.0f, 1.0f, juce::jlimit (0.0f, 128.0f, rowStart + slide * (float) tick) / start);
    }

    float levelAt (int tick) const { return juce::jlimit (0.0f, 128.0f, rowStart + slide * (float) tick) / 128.0f; }

    bool movesRow (int ticks) const { return factorAt (0) < 1.0f || factorAt (ticks - 1) < 1.0f; }
};

BakedVolumes bakeVolumes (const ImportedSong& song, const std::vector<PlaySegment>& segments, const Timing& timing,
                          const std::vector<int>& sampleToInstrument, int channels, int& notesCut)
{
    GlobalVolume global (song);
    BakedVolumes baked (segments.size());
    struct Channel
    {
        int lastSample = -1, sample = -1;
        bool sounding = false, keyHeld = true, shaped = false, fading = false;
        int tick = 0, note = -1;
        float fade = 1.0f;
        float volume = 127.0f; // as the players keep it
        float channelVolume = 1.0f;
        int written = -1; // a note let go on: the volume last written for it
        int8_t column = 0; // a note let go on: the column it plays on in
        double endsAt = std::numeric_limits<double>::infinity(); // where its sample ends, in seconds into the song
    };
    std::vector<Channel> state ((size_t) channels);
    // The notes new ones let go on in each channel, oldest first, each in a
    // column of its own; and the column of the channel's own note.
    std::vector<std::vector<Channel>> past ((size_t) channels);
    std::vector<int8_t> voice ((size_t) channels, 0);
    // A track's note columns are all a channel's notes may take.
    constexpr int kMaxVoices = Pattern::kMaxNoteColumns;
    notesCut = 0;
    // What IT's new-note and duplicate actions do to a note: 0 cut, 1 go on, 2 key-off, 3 fade.
    const auto act = [&] (Channel& note, int action) {
        const auto& sample = song.samples[(size_t) note.sample];
        if (action == 0 || (action == 2 && ! sample.volumeEnvelope.isOn() && ! sample.keyOffFades))
            note.sounding = false;
        else if (action == 2)
            note.keyHeld = false;
        else if (action == 3)
            note.fading = true;
    };
    const auto dropEnded = [] (std::vector<Channel>& notes, double now) {
        notes.erase (std::remove_if (notes.begin(), notes.end(), [now] (const Channel& n) { return ! n.sounding || now >= n.endsAt; }),
                     notes.end());
    };
    // A new note leaves each note before it that repeats it to its duplicate
    // action, and the channel's own to that note's instrument's new-note
    // action (or, unless that cuts it, the duplicate action): a note that
    // goes on plays on in its column, and the channel's notes from here on
    // take a column no such note holds, the oldest one's where all are held.
    const auto letThePastNoteGoOn = [&] (const ImportedCell& cell, int next, const Channel& ch, std::vector<Channel>& pastNotes,
                                         int8_t& column, BakedCell& b, double now) {
        const auto duplicateAction = [&] {
            constexpr int kAsNewNoteAction[] = { 0, 2, 3 };
            return kAsNewNoteAction[juce::jlimit (0, 2, song.samples[(size_t) next].duplicateAction)];
        };
        for (auto& pastNote : pastNotes)
            if (pastNote.sounding && now < pastNote.endsAt && duplicates (song, next, cell.note, pastNote.sample, pastNote.note))
            {
                act (pastNote, duplicateAction());
                if (! pastNote.sounding)
                    b.past.push_back ({ pastNote.column, NoteCell::kEmpty, true });
            }
        dropEnded (pastNotes, now);
        // A note its instrument cuts is cut, whatever the duplicate check says.
        if (! ch.sounding || now >= ch.endsAt || ch.sample < 0 || ch.sample >= (int) song.samples.size()
            || song.samples[(size_t) ch.sample].newNoteAction == 0)
            return;
        auto goesOn = ch;
        act (goesOn, duplicates (song, next, cell.note, ch.sample, ch.note) ? duplicateAction()
                                                                            : song.samples[(size_t) ch.sample].newNoteAction);
        if (! goesOn.sounding)
            return;
        goesOn.written = -1;
        goesOn.column = column;
        pastNotes.push_back (goesOn);
        b.letGo = true;
        b.letGoColumn = column;
        std::vector<bool> held ((size_t) kMaxVoices, false);
        for (const auto& pastNote : pastNotes)
            held[(size_t) pastNote.column] = true;
        const auto free = std::find (held.begin(), held.end(), false);
        if (free != held.end())
            column = (int8_t) (free - held.begin());
        else
        {
            column = pastNotes.front().column;
            pastNotes.erase (pastNotes.begin());
            ++notesCut;
        }
        // The new note in its column stops whatever played there.
        b.past.erase (std::remove_if (b.past.begin(), b.past.end(), [&] (const BakedCell::PastWrite& w) { return w.column == column; }),
                      b.past.end());
    };
    // The level a note let go on plays at over a row's ticks, written where it changes.
    const auto bakePastNote = [&] (Channel& note, int ticks, BakedCell& b) {
        const auto& sample = song.samples[(size_t) note.sample];
        const auto& envelope = sample.volumeEnvelope;
        double level = 0.0;
        for (int t = 0; t < ticks; ++t)
        {
            level += envelope.levelAt (note.tick) * note.fade;
            note.tick = envelope.nextTick (note.tick, note.keyHeld);
            if (note.fading || fadesNow (sample, note.tick, note.keyHeld))
                note.fade = std::max (0.0f, note.fade - sample.fadeOut);
        }
        level /= ticks;
        double globalLevel = 0.0;
        for (int t = 0; t < ticks; ++t)
            globalLevel += global.factorAt (t);
        level *= globalLevel / ticks;
        const auto factor = shapeFactorOf (song, note.sample, 1.0f) * note.channelVolume;
        const int volume = juce::jlimit (0, 127, (int) std::lround (note.volume * factor * level));
        if (note.fade <= 0.0f || envelope.hasEnded (note.tick, note.keyHeld))
        {
            b.past.push_back ({ note.column, NoteCell::kEmpty, true });
            note.sounding = false;
        }
        else if (note.shaped && volume != note.written)
            b.past.push_back ({ note.column, (int16_t) (note.written = volume), false });
    };
    for (int c = 0; c < channels; ++c)
        state[(size_t) c].channelVolume = juce::jlimit (0.0f, 1.0f, channelVolumeOf (song, c));
    int speed = timing.speed;
    double tempo = timing.tempo, now = 0.0; // seconds into the song
    for (size_t s = 0; s < segments.size(); ++s)
    {
        const auto& segment = segments[s];
        const auto& pattern = song.patterns[(size_t) segment.pattern];
        auto& out = baked[s];
        out.resize ((size_t) channels);
        for (size_t i = 0; i < segment.rows.size(); ++i)
        {
            const int row = segment.rows[i].sourceRow;
            if (row >= (int) pattern.cells.size())
                break;
            const auto flow = readRowFlow (pattern, row, timing.vblank);
            if (flow.speed > 0)
                speed = flow.speed;
            if (flow.tempo > 0.0)
                tempo = flow.tempo;
            const int ticks = std::max (1, speed * (1 + flow.patternDelay) + flow.extraTicks);
            const double rowStart = now;
            now += rowLength (timing, flow, speed, tempo);
            const auto& cells = pattern.cells[(size_t) row];
            global.beginRow (cells, ticks);
            const bool globalMoves = global.movesRow (ticks);
            for (int c = 0; c < std::min (channels, (int) cells.size()); ++c)
            {
                const auto& cell = cells[(size_t) c];
                auto& ch = state[(size_t) c];
                BakedCell b;
                const bool wasShaped = ch.shaped && ch.sounding;
                const Channel before = ch; // the note a new one may let go on, at its own volumes
                if (cell.instrument >= 0)
                    ch.lastSample = cell.instrument;
                if (const auto v = cellVolume (song, cell, sampleToInstrument); v >= 0)
                    ch.volume = v;
                // The channel's volume is set and slid on the row's first tick,
                // then slid on each tick after it; the note plays it from there on.
                if (cell.channelVolume >= 0)
                    ch.channelVolume = (float) std::min<int> (cell.channelVolume, 64) / 64.0f;
                const auto channelSlide = channelVolumeSlideOf (cell.channelVolumeSlide);
                ch.channelVolume = juce::jlimit (0.0f, 1.0f, ch.channelVolume + (float) channelSlide.first / 64.0f);
                const float channelVolumeAtStart = ch.channelVolume;
                const auto channelVolumeAt = [&] (int tick) {
                    return juce::jlimit (0.0f, 1.0f, channelVolumeAtStart + (float) (channelSlide.later * tick) / 64.0f);
                };
                ch.channelVolume = channelVolumeAt (ticks - 1);
                const bool retrigger = cell.hasNote() && cell.fxCommand != '3';
                if (retrigger)
                {
                    const int next = lookupInstrument (sampleToInstrument, ch.lastSample) >= 0 ? ch.lastSample : -1;
                    letThePastNoteGoOn (cell, next, before, past[(size_t) c], voice[(size_t) c], b, rowStart);
                    b.silent = next < 0 && cell.instrument < 0;
                }
                b.voice = voice[(size_t) c];
                for (auto& pastNote : past[(size_t) c])
                    bakePastNote (pastNote, ticks, b);
                dropEnded (past[(size_t) c], now);
                if (retrigger || (cell.instrument >= 0 && ! cell.hasNote() && ch.sounding))
                {
                    // A new note, or an instrument number alone, starts the envelope again.
                    if (retrigger)
                        ch.sample = lookupInstrument (sampleToInstrument, ch.lastSample) >= 0 ? ch.lastSample : -1;
                    ch.sounding = ch.sample >= 0;
                    ch.keyHeld = true;
                    ch.tick = 0;
                    ch.fade = 1.0f;
                    ch.shaped = isShaped (song, ch.sample, channelVolumeAtStart);
                    if (retrigger)
                    {
                        ch.note = cell.note;
                        ch.endsAt = rowStart + noteSeconds (song, ch.sample, cell.note);
                    }
                }
                // A fine slide moves the volume on the row's first tick. The
                // sampler has none, so from there on the note's volumes are written.
                if (cell.fineVolumeSlide != 0 && ch.sounding)
                {
                    ch.volume = juce::jlimit (0.0f, 127.0f, ch.volume + cell.fineVolumeSlide * 2.0f);
                    ch.shaped = true;
                }
                if ((cell.channelVolume >= 0 || cell.channelVolumeSlide != 0 || globalMoves) && ch.sounding)
                    ch.shaped = true; // from here on the note's volumes are written
                // A slide beside another effect has no column of its own to play in, so its volumes are written too.
                if (cell.volumeSlide != 0 && ch.sounding)
                    ch.shaped = true;
                const int slide = cell.volumeSlide
                                  + (cell.fxCommand == 'A' ? ((cell.fxParam >> 4) != 0 ? (cell.fxParam >> 4) : -(cell.fxParam & 0x0F)) : 0);
                const auto slideOn = [&] {
                    // The players slide on every tick after the row's first.
                    ch.volume = juce::jlimit (0.0f, 127.0f, ch.volume + (float) (slide * 2 * (ticks - 1)));
                };
                const ImportedSample* sample = ch.sounding && ch.sample < (int) song.samples.size() ? &song.samples[(size_t) ch.sample] : nullptr;
                const bool cut = cell.fxCommand == 'E' && cell.fxParam == 0xC0;
                if (cell.isNoteOff() || cut)
                {
                    if (cell.isNoteOff() && ! cut && ch.shaped && sample != nullptr
                        && (sample->volumeEnvelope.isOn() || sample->keyOffFades))
                    {
                        // With an envelope the key lets go and the note fades (a key
                        // let go already goes on fading); without one it stops.
                        ch.keyHeld = false;
                        b.keyOff = 1;
                    }
                    else
                        ch.sounding = false;
                }
                if (! (ch.sounding && ch.shaped) && ! wasShaped)
                {
                    slideOn();
                    if (b.carriesPast() || b.silent)
                    {
                        if (out[(size_t) c].empty())
                            out[(size_t) c].resize (segment.rows.size());
                        out[(size_t) c][i] = b;
                    }
                    continue;
                }
                if (out[(size_t) c].empty())
                    out[(size_t) c].resize (segment.rows.size());
                if (! (ch.sounding && ch.shaped))
                {
                    // The note it shaped has ended; the next one plays its volume as it is.
                    if (cell.hasNote())
                        b.volume = (int16_t) juce::jlimit (0, 127, (int) std::lround (ch.volume));
                    out[(size_t) c][i] = b;
                    slideOn();
                    continue;
                }
                // The level the row plays at: the volume as it slides, the envelope and fade over its ticks.
                const float factor = shapeFactorOf (song, ch.sample, 1.0f);
                double level = 0.0;
                for (int t = 0; t < ticks; ++t)
                {
                    const float envelope = sample != nullptr ? sample->volumeEnvelope.levelAt (ch.tick) : 1.0f;
                    level += envelope * ch.fade * channelVolumeAt (t) * global.factorAt (t)
                             * juce::jlimit (0.0f, 127.0f, ch.volume + (float) (slide * 2 * t));
                    if (sample != nullptr)
                    {
                        ch.tick = sample->volumeEnvelope.nextTick (ch.tick, ch.keyHeld);
                        if (fadesNow (*sample, ch.tick, ch.keyHeld))
                            ch.fade = std::max (0.0f, ch.fade - sample->fadeOut);
                    }
                }
                level /= ticks;
                b.volume = (int16_t) juce::jlimit (0, 127, (int) std::lround (factor * level));
                if (slide != 0)
                {
                    slideOn();
                    b.dropSlide = true;
                }
                // A fade that has reached silence ends the note.
                const bool silent = ! ch.keyHeld && sample != nullptr
                                    && (ch.fade <= 0.0f || sample->volumeEnvelope.hasEnded (ch.tick, false));
                if (silent && b.keyOff == 0 && ! cell.hasNote())
                {
                    b.keyOff = 2;
                    ch.sounding = false;
                }
                out[(size_t) c][i] = b;
            }
        }
    }
    return baked;
}

// The song's time at a beat of the new song, through the walk's tempo changes.
double secondsAtBeat (const std::vector<TempoPoint>& tempoChanges, double beat)
{
    double seconds = 0.0, from = 0.0, bpm = tempoChanges.empty() ? 120.0 : tempoChanges.front().bpm;
    for (const auto& point : tempoChanges)
    {
        if (point.beat >= beat)
            break;
        seconds += (point.beat - from) * 60.0 / bpm;
        from = point.beat;
        bpm = point.bpm;
    }
    return seconds + (beat - from) * 60.0 / bpm;
}

// Which sample a channel's note is sounding, and until when, as the song plays on.
struct NoteHold
{
    int sample = -1;     // of the sounding note; -1 none
    int lastSample = -1; // the channel's instrument, for notes without a number
    double endsAt = 0.0; // seconds into the song

    void follow (const ImportedSong& song, const ImportedCell& cell, const std::vector<int>& sampleToInstrument, double seconds)
    {
        if (cell.instrument >= 0)
            lastSample = cell.instrument;
        if (cell.isNoteOff() || (cell.fxCommand == 'E' && (cell.fxParam >> 4) == 0xC))
            sample = -1;
        else if (cell.hasNote())
        {
            sample = lookupInstrument (sampleToInstrument, lastSample) >= 0 ? lastSample : -1;
            endsAt = seconds + noteSeconds (song, sample, cell.note);
        }
    }

    bool sounds (double seconds) const { return sample >= 0 && seconds < endsAt; }
};

// Tempo lives in the tempo lane, so the tracker's own tempo command is never
// carried: it would set the tempo the lane already sets, without the speed.
bool carriesEffect (const ImportedCell& cell)
{
    return cell.fxCommand != 0 && cell.fxCommand != 'F';
}

// The players start a note xx x 256 frames into its sample, where the
// tracker's offset is a part of the sample (xx / 256 of it): each offset
// becomes the part of the sample its channel plays there, as the song plays.
// An offset of 00 goes on with the channel's last; one past the sample's
// end plays nothing (`kPastTheEnd`).
using SampleOffsets = std::unordered_map<const ImportedCell*, int>;
constexpr int kPastTheEnd = -1;

SampleOffsets sampleOffsetParts (const ImportedSong& song, const std::vector<PlaySegment>& segments, int channels)
{
    SampleOffsets parts;
    std::vector<int> lastSample ((size_t) std::max (0, channels), -1);
    std::vector<uint8_t> lastOffset ((size_t) std::max (0, channels), 0);
    for (const auto& segment : segments)
    {
        const auto& pattern = song.patterns[(size_t) segment.pattern];
        for (const auto& played : segment.rows)
        {
            if (played.sourceRow >= (int) pattern.cells.size())
                break;
            const auto& cells = pattern.cells[(size_t) played.sourceRow];
            for (int c = 0; c < std::min (channels, (int) cells.size()); ++c)
            {
                const auto& cell = cells[(size_t) c];
                if (cell.instrument >= 0)
                    lastSample[(size_t) c] = cell.instrument;
                const int sample = lastSample[(size_t) c];
                if (cell.fxCommand != '9')
                    continue;
                const int offset = recallOrRemember (lastOffset[(size_t) c], cell.fxParam);
                if (sample < 0 || sample >= (int) song.samples.size() || ! song.samples[(size_t) sample].isUsable()
                    || parts.count (&cell) > 0)
                    continue;
                const double frames = song.samples[(size_t) sample].audio.getNumSamples();
                if (cell.hasNote() && offset * 256.0 >= frames)
                    parts[&cell] = kPastTheEnd;
                else
                    parts[&cell] = (int) juce::jlimit (0.0, 255.0, std::round (offset * 256.0 * 256.0 / frames));
            }
        }
    }
    return parts;
}

bool holdsSomething (const ImportedCell& cell)
{
    return cell.note != ImportedCell::kEmpty || cell.instrument >= 0 || cell.volume >= 0 || cell.pan >= 0 || carriesEffect (cell);
}

struct Builder
{
    const ImportedSong& song;
    Project& project;
    const int lpb;
    const std::vector<int>& sampleToInstrument;
    int channels = 1;
    const BakedVolumes* baked = nullptr;
    const SampleOffsets* offsets = nullptr;

    // The cell's effect as the tracker plays it; `cell` is the song's own.
    FxCell effectOf (const ImportedCell& cell) const
    {
        if (! carriesEffect (cell))
            return {};
        FxCell fx { (uint8_t) cell.fxCommand, cell.fxParam };
        if (offsets != nullptr)
            if (const auto part = offsets->find (&cell); part != offsets->end())
                fx = part->second > 0 ? FxCell { (uint8_t) '9', (uint8_t) part->second } : FxCell {};
        return fx;
    }

    // Whether the cell's note starts past its sample's end, where the players play nothing.
    bool startsPastItsEnd (const ImportedCell& cell) const
    {
        if (offsets == nullptr)
            return false;
        const auto part = offsets->find (&cell);
        return part != offsets->end() && part->second == kPastTheEnd;
    }

    // The cell as a note cell, stopping the column where its note starts past its sample's end.
    NoteCell noteOf (const ImportedCell& cell, bool withDelay) const
    {
        auto note = toNoteCell (song, cell, sampleToInstrument, withDelay);
        if (startsPastItsEnd (cell))
            note.note = NoteCell::kNoteOff;
        return note;
    }

    const BakedCell* bakedAt (size_t segment, int channel, int played) const
    {
        if (baked == nullptr || segment >= baked->size() || channel < 0 || channel >= (int) (*baked)[segment].size())
            return nullptr;
        const auto& cells = (*baked)[segment][(size_t) channel];
        return played >= 0 && played < (int) cells.size() ? &cells[(size_t) played] : nullptr;
    }

    static void applyBaked (const BakedCell* b, NoteCell& note, FxCell& fx)
    {
        if (b == nullptr)
            return;
        if (b->silent && note.note >= 0)
            note = NoteCell { NoteCell::kNoteOff };
        if (b->keyOff == 1 && note.note == NoteCell::kNoteOff)
            note.note = NoteCell::kEmpty;
        if (b->keyOff == 2 && note.note == NoteCell::kEmpty)
            note.note = NoteCell::kNoteOff;
        if (b->volume >= 0 && note.note != NoteCell::kNoteOff)
            note.volume = b->volume;
        if (b->dropSlide && fx.command == 'A')
            fx = {};
    }

    static bool bakesSomething (const BakedCell* b)
    {
        return b != nullptr && (b->volume >= 0 || b->keyOff != 0 || b->silent || ! b->past.empty());
    }

    // The played row each new row of a segment holds; -1 for none.
    std::vector<int> playedRowsOf (const PlaySegment& segment, size_t newRows) const
    {
        std::vector<int> played (newRows, -1);
        if (playsFromTop (segment))
        {
            for (size_t i = 0; i < std::min (newRows, segment.rows.size()); ++i)
                played[i] = (int) i;
            return played;
        }
        size_t r = 0;
        for (size_t i = 0; i < segment.rows.size() && r < newRows; ++i)
        {
            played[r] = (int) i;
            r += (size_t) std::max (1, segment.rows[i].span);
        }
        return played;
    }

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
        const int partRows = rowsPerPart (lpb);
        const int end = firstRow + segment.rowCount;
        for (int part = 0; part < (int) partIds.size(); ++part)
        {
            const int from = std::max (firstRow, part * partRows), to = std::min (end, (part + 1) * partRows);
            if (from >= to || partIds[(size_t) part] < 0)
                continue;
            addClip (track, partIds[(size_t) part], segment.startBeat + (from - firstRow) / (double) lpb,
                     (to - from) / (double) lpb, label + partSuffix (part));
        }
    }

    // The split layouts leave rows no track plays without a clip; a silent
    // pattern on the first track keeps the song's last ones, so the song
    // still lasts as long as it plays.
    void keepTheSongsEnd (double endBeat)
    {
        double end = 0.0;
        for (const auto& clip : project.clips)
            end = std::max (end, clip.startBeat + clip.lengthBeats);
        const int rows = (int) std::llround ((endBeat - end) * lpb);
        if (rows < 1 || project.tracks.empty())
            return;
        const int partRows = rowsPerPart (lpb);
        for (int from = 0; from < rows; from += partRows)
        {
            const int length = std::min (partRows, rows - from);
            auto& pattern = addPattern ("Silence" + partSuffix (from / partRows), 0, splitRowsPerPattern (length, lpb), 1, 1);
            addClip (0, pattern.id, end + from / (double) lpb, length / (double) lpb, pattern.name);
        }
    }

    int sceneCountFor (int items) const { return juce::jlimit (0, 16, std::max (kDefaultLiveSceneCount, items)); }

    // The rows of the new pattern a segment plays, each the pattern's row it
    // holds, or -1 for the empty rows after a long row. A segment that plays
    // its pattern from the top, row after row, shares the whole pattern.
    std::vector<int> newRowsOf (const PlaySegment& segment) const
    {
        std::vector<int> rows;
        if (playsFromTop (segment))
        {
            for (int r = 0; r < (int) song.patterns[(size_t) segment.pattern].cells.size(); ++r)
                rows.push_back (r);
            return rows;
        }
        for (const auto& played : segment.rows)
        {
            rows.push_back (played.sourceRow < (int) song.patterns[(size_t) segment.pattern].cells.size() ? played.sourceRow : -1);
            rows.insert (rows.end(), (size_t) std::max (0, played.span - 1), -1);
        }
        return rows;
    }

    static bool playsFromTop (const PlaySegment& segment)
    {
        for (size_t i = 0; i < segment.rows.size(); ++i)
            if (segment.rows[i].sourceRow != (int) i || segment.rows[i].span != 1)
                return false;
        return true;
    }

    // What makes two segments need the same new patterns.
    static std::vector<int> segmentKey (const PlaySegment& segment)
    {
        std::vector<int> key { segment.pattern };
        if (! playsFromTop (segment))
            for (const auto& played : segment.rows)
            {
                key.push_back (played.sourceRow);
                key.push_back (played.span);
            }
        return key;
    }

    // " #2", " #3" for the second and later ways a song plays one pattern.
    static juce::String variantSuffix (int variant) { return variant == 0 ? juce::String() : " #" + juce::String (variant + 1); }

    // The song's time, in seconds, at a row of a segment.
    double secondsAtRow (const SongWalk& walk, const PlaySegment& segment, int row) const
    {
        return secondsAtBeat (walk.tempoChanges, segment.startBeat + row / (double) lpb);
    }

    void straightImport (const SongWalk& walk)
    {
        addTrack (project.name.isNotEmpty() ? project.name : juce::String ("Tracker"), 0, trackGainFor (song));
        project.ensureLiveScenes (sceneCountFor ((int) song.orders.size()));

        std::map<std::vector<int>, std::vector<int>> made;
        std::vector<int> variants (song.patterns.size(), 0);
        const int partRows = rowsPerPart (lpb);
        for (const auto& segment : walk.segments)
        {
            const int p = segment.pattern;
            const auto& source = song.patterns[(size_t) p];
            const auto name = "Pattern " + twoDigits (p);
            auto& parts = made[segmentKey (segment)];
            if (parts.empty())
            {
                const auto rows = newRowsOf (segment);
                const auto variant = variantSuffix (variants[(size_t) p]++);
                for (int from = 0; from < (int) rows.size(); from += partRows)
                {
                    const int part = from / partRows, partLength = std::min (partRows, (int) rows.size() - from);
                    auto& pattern = addPattern (name + variant + partSuffix (part), p % 8, splitRowsPerPattern (partLength, lpb),
                                                channels, juce::jlimit (1, 4, channels));
                    for (int r = 0; r < std::min (partLength, pattern.rowCount()); ++r)
                        if (const int sourceRow = rows[(size_t) (from + r)]; sourceRow >= 0)
                            fillStraightRow (source.cells[(size_t) sourceRow], pattern.rows[(size_t) r], spanAt (rows, from + r));
                    parts.push_back (pattern.id);
                }
            }
            nameScene (segment.orderIndex, "Ord " + twoDigits (segment.orderIndex) + " (B" + twoDigits (p) + ")");
            if (parts.empty())
                continue;
            setSceneCell (segment.orderIndex, 0, parts.front());
            addSegmentClips (segment, 0, parts, name, 0);
        }
    }

    // The new rows a source row takes: itself and the empty rows after it.
    static int spanAt (const std::vector<int>& rows, int at)
    {
        int span = 1;
        while (at + span < (int) rows.size() && rows[(size_t) (at + span)] < 0)
            ++span;
        return span;
    }

    void fillStraightRow (const std::vector<ImportedCell>& cells, PatternRow& row, int span)
    {
        size_t nextFx = 0;
        for (int m = 0; m < std::min ((int) cells.size(), (int) row.notes.size()); ++m)
        {
            const auto& cell = cells[(size_t) m];
            auto note = noteOf (cell, true);
            note.delay = spreadDelay (note.delay, span);
            if (note.pan < 0 && note.note >= 0)
                note.pan = songPanFor (song, m);
            row.notes[(size_t) m] = note;
            // A tracker column holds one effect; the module's per-channel effects only fit one channel.
            if (channels == 1 && carriesEffect (cell) && nextFx < row.fx.size())
                row.fx[nextFx++] = effectOf (cell);
        }
    }

    void splitByTrack (const SongWalk& walk)
    {
        for (int k = 0; k < channels; ++k)
        {
            const float pan = k < (int) song.channelPans.size() ? juce::jlimit (-1.0f, 1.0f, song.channelPans[(size_t) k]) : 0.0f;
            addTrack ("Ch " + twoDigits (k + 1), k % 8, trackGainFor (song), pan);
        }
        project.ensureLiveScenes (sceneCountFor ((int) song.orders.size()));

        // By segment key: the variant of its pattern that the segment's parts are named for.
        std::map<std::vector<int>, juce::String> variantOf;
        std::vector<int> variants (song.patterns.size(), 0);
        std::vector<NoteHold> holds ((size_t) channels);
        // By segment key, channel and the volumes carried into it: the parts made; -1 for a silent part.
        std::map<std::vector<int>, std::vector<int>> partsMade;
        const int partRows = rowsPerPart (lpb);
        for (size_t s = 0; s < walk.segments.size(); ++s)
        {
            const auto& segment = walk.segments[s];
            const int p = segment.pattern;
            const auto& source = song.patterns[(size_t) p];
            nameScene (segment.orderIndex, "Ord " + twoDigits (segment.orderIndex) + " (P" + twoDigits (p) + ")");
            const auto key = segmentKey (segment);
            const auto rows = newRowsOf (segment);
            auto [named, firstMet] = variantOf.try_emplace (key);
            if (firstMet)
                named->second = variantSuffix (variants[(size_t) p]++);
            const auto& variant = named->second;
            const auto playedOf = playedRowsOf (segment, rows.size());
            for (int k = 0; k < channels; ++k)
            {
                auto channelKey = key;
                channelKey.push_back (-1 - k);
                for (int i = 0; bakedAt (s, k, i) != nullptr; ++i)
                {
                    const auto* b = bakedAt (s, k, i);
                    channelKey.insert (channelKey.end(), { b->volume, b->dropSlide ? 1 : 0, b->keyOff, b->silent ? 1 : 0 });
                    if (b->carriesPast())
                        channelKey.insert (channelKey.end(), { (int) i, b->voice, b->letGo ? b->letGoColumn : -1 });
                    for (const auto& w : b->past)
                        channelKey.insert (channelKey.end(), { w.column, w.volume, w.ends ? 1 : 0 });
                }
                auto& parts = partsMade[channelKey];
                const auto bakedOf = [&] (int at) { return bakedAt (s, k, playedOf[(size_t) at]); };
                const auto cellAt = [&] (int at) -> const ImportedCell* {
                    const int r = rows[(size_t) at];
                    return r >= 0 && k < (int) source.cells[(size_t) r].size() ? &source.cells[(size_t) r][(size_t) k] : nullptr;
                };
                const auto addPart = [&] (int part, int partLength, int columns) -> Pattern& {
                    return addPattern ("P" + twoDigits (p) + variant + " Ch" + juce::String (k + 1) + partSuffix (part), k % 8,
                                       splitRowsPerPattern (partLength, lpb), columns, columns);
                };
                if (parts.empty())
                    for (int from = 0; from < (int) rows.size(); from += partRows)
                    {
                        const int part = from / partRows, partLength = std::min (partRows, (int) rows.size() - from);
                        bool used = false;
                        int columns = 1;
                        for (int r = from; r < from + partLength; ++r)
                        {
                            used = used || (cellAt (r) != nullptr && holdsSomething (*cellAt (r)))
                                   || bakesSomething (bakedOf (r));
                            if (bakedOf (r) != nullptr)
                                columns = std::max (columns, bakedOf (r)->columns());
                        }
                        if (! used)
                        {
                            parts.push_back (-1);
                            continue;
                        }
                        // A note let go on by a new one plays on in a column of its own, each with its own effects.
                        columns = std::min (columns, Pattern::kMaxNoteColumns);
                        auto& pattern = addPart (part, partLength, columns);
                        for (size_t d = 0; d < pattern.fxDefs.size(); ++d)
                            pattern.fxDefs[d].noteColumn = std::min ((int) d, pattern.noteColumns - 1);
                        for (int r = 0; r < std::min (partLength, pattern.rowCount()); ++r)
                        {
                            const auto* cell = cellAt (from + r);
                            if (cell == nullptr)
                                continue;
                            auto note = noteOf (*cell, false);
                            FxCell fx = effectOf (*cell);
                            const auto* baked = bakedOf (from + r);
                            applyBaked (baked, note, fx);
                            auto& row = pattern.rows[(size_t) r];
                            const int column = baked != nullptr ? std::min ((int) baked->voice, pattern.noteColumns - 1) : 0;
                            row.notes[(size_t) column] = note;
                            if (column < (int) row.fx.size())
                                row.fx[(size_t) column] = fx;
                            if (baked != nullptr)
                                for (const auto& w : baked->past)
                                    if (w.column < pattern.noteColumns && w.column != column)
                                        row.notes[(size_t) w.column] = w.note();
                        }
                        parts.push_back (pattern.id);
                    }

                // A note still sounding when a part that holds nothing starts
                // goes on through it: the part gets an empty pattern, since
                // the track stops its notes where it has no clip.
                auto& hold = holds[(size_t) k];
                const int played = std::min ((int) rows.size(), segment.rowCount);
                for (int from = 0; from < played; from += partRows)
                {
                    const int part = from / partRows, partLength = std::min (partRows, (int) rows.size() - from);
                    if (part < (int) parts.size() && parts[(size_t) part] < 0 && hold.sounds (secondsAtRow (walk, segment, from)))
                        parts[(size_t) part] = addPart (part, partLength, 1).id;
                    for (int r = from; r < std::min (played, from + partRows); ++r)
                        if (const auto* cell = cellAt (r))
                            hold.follow (song, *cell, sampleToInstrument, secondsAtRow (walk, segment, r));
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
        int channel = 0; // the module's channel that played it
        int voice = 0;   // its column of that channel's (see BakedCell)
    };

    // The events of every segment, each on the track of the instrument that
    // plays it; `trackOf` folds instruments onto shared tracks.
    std::vector<std::vector<Event>> instrumentEvents (const SongWalk& walk, int instrumentTracks,
                                                      const std::vector<int>& trackOf)
    {
        std::vector<std::vector<Event>> events (walk.segments.size());
        std::vector<int> current ((size_t) channels, -1);
        // The instrument a channel's next note without a number plays: its
        // last number, which a number alone changes without touching the
        // note that sounds; -1 where the channel has had none.
        std::vector<int> named ((size_t) channels, -1);
        // Each channel's volume as its player keeps it: instrument tracks
        // mix the channels' notes in their columns, so every note carries it.
        std::vector<int> level ((size_t) channels, 127);
        // The instrument of each note a new one let go on, by channel and column.
        std::vector<std::vector<int>> past ((size_t) channels, std::vector<int> ((size_t) Pattern::kMaxNoteColumns, -1));
        const auto track = [&] (int instrument) { return instrument >= 0 ? trackOf[(size_t) instrument] : -1; };
        for (size_t s = 0; s < walk.segments.size(); ++s)
        {
            const auto& segment = walk.segments[s];
            const auto& source = song.patterns[(size_t) segment.pattern];
            auto& out = events[s];
            int channel = 0, voice = 0;
            const auto emit = [&] (int row, int instrument, const NoteCell& note, const FxCell& fx) {
                if (instrument >= 0 && instrument < instrumentTracks)
                    out.push_back ({ row, instrument, note, fx, channel, voice });
            };
            int r = 0;
            for (size_t i = 0; i < segment.rows.size(); ++i)
            {
                const auto& played = segment.rows[i];
                const int sourceRow = played.sourceRow, span = played.span;
                const int at = r;
                r += span;
                if (sourceRow >= (int) source.cells.size())
                    break;
                const auto& rowCells = source.cells[(size_t) sourceRow];
                for (int c = 0; c < std::min (channels, (int) rowCells.size()); ++c)
                {
                    channel = c;
                    const auto* carried = bakedAt (s, c, (int) i);
                    voice = carried != nullptr ? carried->voice : 0;
                    if (carried != nullptr && carried->letGo)
                        past[(size_t) c][(size_t) carried->letGoColumn] = current[(size_t) c];
                    if (carried != nullptr)
                        for (const auto& w : carried->past)
                        {
                            voice = w.column;
                            emit (at, past[(size_t) c][(size_t) w.column], w.note(), {});
                        }
                    voice = carried != nullptr ? carried->voice : 0;
                    auto cell = rowCells[(size_t) c];
                    if (startsPastItsEnd (rowCells[(size_t) c]))
                        cell.note = ImportedCell::kNoteOff;
                    if (carried != nullptr && carried->keyOff == 1 && cell.isNoteOff())
                        cell.note = ImportedCell::kEmpty;
                    if (carried != nullptr && carried->keyOff == 2 && ! cell.hasNote())
                        cell.note = ImportedCell::kNoteOff;
                    const int target = lookupInstrument (sampleToInstrument, cell.instrument);
                    FxCell fx = effectOf (rowCells[(size_t) c]);
                    if (carried != nullptr && carried->dropSlide && fx.command == 'A')
                        fx = {};
                    NoteCell note;
                    auto volume = cellVolume (song, cell, sampleToInstrument);
                    if (carried != nullptr && carried->volume >= 0 && ! cell.isNoteOff())
                        volume = carried->volume;
                    if (volume >= 0)
                        level[(size_t) c] = volume;
                    // A note starts at the level before its row's slide, which the engine plays after it.
                    const int startLevel = level[(size_t) c];
                    if (fx.command == 'A')
                    {
                        // The engine slides on the five ticks after a row's first, 0.015 of full volume a step.
                        const int up = fx.param >> 4, down = fx.param & 0x0F;
                        const int step = (int) std::lround ((up != 0 ? up : -down) * 0.015 * 5.0 * 127.0);
                        level[(size_t) c] = juce::jlimit (0, 127, level[(size_t) c] + step);
                    }
                    if (target >= 0)
                        named[(size_t) c] = target;

                    const bool unplayable = cell.hasNote() && cell.instrument >= 0 && target < 0;
                    if (cell.isNoteOff() || unplayable)
                    {
                        note.note = NoteCell::kNoteOff;
                        note.delay = spreadDelay (cell.delay, span);
                        emit (at, target >= 0 ? target : current[(size_t) c], note, fx);
                        current[(size_t) c] = -1;
                        continue;
                    }
                    if (! cell.hasNote())
                    {
                        // A number alone changes what the channel's next note
                        // plays; its volume and effects reach the note that sounds.
                        if (current[(size_t) c] < 0)
                            current[(size_t) c] = target;
                        if (volume >= 0 || cell.pan >= 0 || fx.command != 0)
                        {
                            note.volume = volume;
                            note.pan = cell.pan >= 0 ? (int16_t) std::min<int> (cell.pan, 127) : NoteCell::kEmpty;
                            emit (at, current[(size_t) c], note, fx);
                        }
                        continue;
                    }

                    if (named[(size_t) c] < 0 && current[(size_t) c] < 0 && ! anyInstrumentMade (sampleToInstrument))
                        continue;
                    if (carried != nullptr && carried->silent)
                    {
                        // The players play nothing; a note-off keeps the cell's place.
                        note.note = NoteCell::kNoteOff;
                        emit (at, current[(size_t) c] >= 0 ? current[(size_t) c] : 0, note, {});
                        current[(size_t) c] = -1;
                        continue;
                    }
                    const int playsOn = named[(size_t) c] >= 0 ? named[(size_t) c] : 0;
                    if (current[(size_t) c] >= 0 && track (playsOn) != track (current[(size_t) c])
                        && (carried == nullptr || ! carried->letGo))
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
                        emit (at, current[(size_t) c], cut, FxCell { (uint8_t) 'E', (uint8_t) (0xC0 + tick) });
                    }
                    note.note = cell.note;
                    note.instrument = target >= 0 ? (int16_t) target : NoteCell::kEmpty;
                    note.volume = (int16_t) startLevel;
                    note.pan = cell.pan >= 0 ? (int16_t) std::min<int> (cell.pan, 127) : songPanFor (song, c);
                    note.delay = spreadDelay (cell.delay, span);
                    emit (at, playsOn, note, fx);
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
            addTrack (twoDigits (k) + ": " + instrumentName (k) + (rest ? " (+ more)" : ""), k % 8, trackGainFor (song));
        }
        project.ensureLiveScenes (sceneCountFor ((int) walk.segments.size()));

        const auto events = instrumentEvents (walk, instrumentTracks, trackOf);
        const int partRows = rowsPerPart (lpb);
        // Each module channel keeps one column of its instrument's track, so a
        // note-off or a volume reaches the note that channel plays and no other.
        constexpr int kVoices = Pattern::kMaxNoteColumns;
        std::vector<std::vector<int>> columnOf (project.tracks.size(), std::vector<int> ((size_t) channels * kVoices, -1));
        std::vector<int> columnCount (project.tracks.size(), 0);
        for (const auto& segmentEvents : events)
            for (const auto& e : segmentEvents)
                if (const int t = trackOf[(size_t) e.instrument]; t >= 0 && t < (int) columnOf.size() && e.channel < channels)
                    if (auto& column = columnOf[(size_t) t][(size_t) (e.channel * kVoices + e.voice)]; column < 0)
                        column = std::min (columnCount[(size_t) t]++, 31);
        // The sample each instrument plays, and until when (seconds into
        // the song) each track has a note sounding as the song plays on.
        std::vector<int> sampleOf ((size_t) instrumentTracks, -1);
        for (size_t k = 0; k < song.samples.size(); ++k)
            if (const int i = lookupInstrument (sampleToInstrument, (int) k); i >= 0 && i < instrumentTracks)
                sampleOf[(size_t) i] = (int) k;
        std::vector<double> heldUntil (project.tracks.size(), 0.0);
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
                if (mine.empty() && heldUntil[(size_t) t] <= secondsAtRow (walk, segment, 0))
                    continue;

                std::vector<int> parts;
                for (int from = 0; from < segment.rowCount; from += partRows)
                {
                    const int part = from / partRows, partLength = std::min (partRows, segment.rowCount - from);
                    const auto partName = [&] { return "P" + twoDigits (segment.pattern) + " " + instrumentName (k) + partSuffix (part); };
                    std::vector<int> notesOnRow ((size_t) partLength, 0);
                    const int noteColumns = juce::jlimit (1, 32, columnCount[(size_t) t]);
                    // Each event's column: its channel's, where two events of one
                    // channel on a row (folded instruments) share what is left.
                    std::vector<int> columnAt (mine.size(), -1);
                    std::vector<std::vector<int>> fxOnRow ((size_t) partLength, std::vector<int> ((size_t) noteColumns, 0));
                    std::vector<int> fxNeeded ((size_t) noteColumns, 0);
                    {
                        std::vector<std::vector<bool>> taken ((size_t) partLength, std::vector<bool> ((size_t) noteColumns, false));
                        for (size_t n = 0; n < mine.size(); ++n)
                        {
                            const auto* e = mine[n];
                            const int r = e->row - from;
                            if (r < 0 || r >= partLength)
                                continue;
                            ++notesOnRow[(size_t) r];
                            auto& used = taken[(size_t) r];
                            int column = std::clamp (columnOf[(size_t) t][(size_t) (e->channel * kVoices + e->voice)], 0, noteColumns - 1);
                            if (used[(size_t) column])
                            {
                                const auto free = std::find (used.begin(), used.end(), false);
                                column = free != used.end() ? (int) (free - used.begin()) : noteColumns - 1;
                            }
                            used[(size_t) column] = true;
                            columnAt[n] = column;
                            if (e->fx.command != 0)
                                fxNeeded[(size_t) column] = std::max (fxNeeded[(size_t) column], ++fxOnRow[(size_t) r][(size_t) column]);
                        }
                    }
                    // An effect plays on the note column its effect column belongs
                    // to, so each column with effects gets effect columns of its own.
                    std::vector<int> fxOwners, firstFxOf ((size_t) noteColumns, -1);
                    for (int column = 0; column < noteColumns; ++column)
                        for (int i = 0; i < fxNeeded[(size_t) column] && (int) fxOwners.size() < Pattern::kMaxEffectColumns; ++i)
                        {
                            if (i == 0)
                                firstFxOf[(size_t) column] = (int) fxOwners.size();
                            fxOwners.push_back (column);
                        }
                    const bool heldAtStart = heldUntil[(size_t) t] > secondsAtRow (walk, segment, from);
                    for (const auto* e : mine)
                        if (e->row >= from && e->row < from + partLength)
                        {
                            if (e->note.note == NoteCell::kNoteOff)
                                heldUntil[(size_t) t] = 0.0;
                            else if (e->note.note >= 0)
                                heldUntil[(size_t) t] = secondsAtRow (walk, segment, e->row)
                                                        + noteSeconds (song, sampleOf[(size_t) e->instrument], e->note.note);
                        }
                    if (std::all_of (notesOnRow.begin(), notesOnRow.end(), [] (int n) { return n == 0; }))
                    {
                        // A note sounding from before goes on through it; the track stops its notes where it has no clip.
                        if (heldAtStart)
                            parts.push_back (addPattern (partName(), k % 8, splitRowsPerPattern (partLength, lpb), 1, 1).id);
                        else
                            parts.push_back (-1);
                        continue;
                    }
                    auto& pattern = addPattern (partName(), k % 8, splitRowsPerPattern (partLength, lpb), noteColumns,
                                                std::max (1, (int) fxOwners.size()));
                    for (size_t i = 0; i < fxOwners.size() && i < pattern.fxDefs.size(); ++i)
                        pattern.fxDefs[i].noteColumn = fxOwners[i];
                    std::vector<std::vector<int>> fxPlaced ((size_t) partLength, std::vector<int> ((size_t) noteColumns, 0));
                    for (size_t n = 0; n < mine.size(); ++n)
                    {
                        const auto* e = mine[n];
                        const int r = e->row - from, column = columnAt[n];
                        if (column < 0 || r >= pattern.rowCount())
                            continue;
                        auto& row = pattern.rows[(size_t) r];
                        row.notes[(size_t) column] = e->note;
                        if (e->fx.command == 0 || firstFxOf[(size_t) column] < 0)
                            continue;
                        const int slot = firstFxOf[(size_t) column] + fxPlaced[(size_t) r][(size_t) column]++;
                        if (slot < (int) fxOwners.size() && fxOwners[(size_t) slot] == column && slot < (int) row.fx.size())
                            row.fx[(size_t) slot] = e->fx;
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

// The sampler loops no fewer than 17 frames, where the players loop a
// chip sound's few: such a loop is written out as copies of itself (a
// ping-pong loop as itself and its reverse) until it is long enough, with
// one copy more after it to read on into.
void unrollShortLoop (SampleSlot& slot)
{
    constexpr int kShortestLoop = 256;
    const int length = slot.loopEnd - slot.loopStart;
    if (slot.loopMode == 0 || length < 1 || length > 16 || slot.buffer.getNumChannels() < 1)
        return;
    const bool pingPong = slot.loopMode == 2;
    const int period = pingPong ? 2 * length : length;
    const int copies = (kShortestLoop + period - 1) / period + 1;
    juce::AudioBuffer<float> unrolled (slot.buffer.getNumChannels(), slot.loopStart + copies * period);
    for (int c = 0; c < unrolled.getNumChannels(); ++c)
    {
        const auto* in = slot.buffer.getReadPointer (c);
        auto* out = unrolled.getWritePointer (c);
        std::copy (in, in + slot.loopStart, out);
        for (int i = 0; i < copies * period; ++i)
        {
            const int at = i % period;
            out[slot.loopStart + i] = in[slot.loopStart + (at < length ? at : period - 1 - at)];
        }
    }
    slot.buffer = std::move (unrolled);
    slot.loopMode = 1;
    slot.loopEnd = slot.loopStart + (copies - 1) * period;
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
            if (std::isfinite (sample.globalVolume) && sample.globalVolume < 1.0f)
                slot.buffer.applyGain (std::max (0.0f, sample.globalVolume));
            slot.sampleRate = juce::jlimit (1.0, 1.0e6, std::isfinite (sample.c5Speed) ? sample.c5Speed : 8363.0);
            slot.rootNote = juce::jlimit (0, 127, sample.rootNote);
            slot.oneShot = false;
            slot.loopMode = juce::jlimit (0, 2, sample.loopMode);
            slot.loopStart = juce::jlimit (0, frames, sample.loopStart);
            slot.loopEnd = sample.loopEnd > 0 ? juce::jlimit (slot.loopStart, frames, sample.loopEnd) : frames;
            slot.fineCents = std::isfinite (sample.fineTuneCents) ? sample.fineTuneCents : 0.0f;
            unrollShortLoop (slot);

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
            instrument.sampleTrackerVolume = true;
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
    if (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
        folder.deleteFile(); // a song without samples (or none written) leaves no empty folder

    auto timing = initialTiming (song, false);
    const int channels = juce::jlimit (1, 32, song.channelCount);

    auto layout = mode;
    if (layout == ModuleImportMode::straight && ! song.trackerTiming)
        layout = ModuleImportMode::splitByTrack;
    if (layout != ModuleImportMode::splitByTrack && layout != ModuleImportMode::splitByInstrument)
        layout = ModuleImportMode::straight;

    // Split by instrument makes patterns for each segment; the other layouts share them, and play every position.
    const int maxSegments = layout == ModuleImportMode::splitByInstrument ? kMaxSegments : kMaxPlayedRows;
    auto walk = walkSong (song, timing, maxSegments);
    if (song.vblankTimingCandidate && timing.tracker && walk.seconds + walk.secondsLeftOut >= kVblankSeconds
        && hasTempoCommands (song))
    {
        const auto vblankTiming = initialTiming (song, true);
        auto vblankWalk = walkSong (song, vblankTiming, maxSegments);
        if (vblankWalk.seconds + vblankWalk.secondsLeftOut < walk.seconds + walk.secondsLeftOut)
        {
            timing = vblankTiming;
            walk = std::move (vblankWalk);
        }
    }
    // The song's BPM is where it starts; the tempo lane takes it where it
    // must differ, and wherever the song's own speed or tempo changes.
    result.bpm = walk.tempoChanges.empty() ? timing.projectBpm : juce::jlimit (40.0, 240.0, walk.tempoChanges.front().bpm);
    Builder builder { song, result, walk.lpb, sampleToInstrument, channels };
    int notesCut = 0;
    const auto baked = bakeVolumes (song, walk.segments, timing, sampleToInstrument, channels, notesCut);
    builder.baked = &baked;
    const auto offsets = sampleOffsetParts (song, walk.segments, channels);
    builder.offsets = &offsets;
    if (layout == ModuleImportMode::straight)
        builder.straightImport (walk);
    else if (layout == ModuleImportMode::splitByTrack)
        builder.splitByTrack (walk);
    else
        builder.splitByInstrument (walk);
    if (layout != ModuleImportMode::straight && ! result.patterns.empty())
        builder.keepTheSongsEnd (walk.endBeat);

    if (walk.tempoChanges.size() > 1 || (walk.tempoChanges.size() == 1 && walk.tempoChanges.front().bpm != result.bpm))
    {
        addImportTempoPoint (result, 0.0, result.bpm);
        for (const auto& point : walk.tempoChanges)
            addImportTempoPoint (result, point.beat, point.bpm);
        result.sortTempoLane();
    }

    double beat = walk.endBeat;
    if (result.patterns.empty())
    {
        if (result.tracks.empty())
            builder.addTrack (result.name.isNotEmpty() ? result.name : juce::String ("Tracker"), 0, trackGainFor (song));
        // A song that plays rows but no note (it has no sample data) lasts as long in silence.
        if (walk.endBeat > 0.0)
            builder.keepTheSongsEnd (walk.endBeat);
        else
        {
            auto& pattern = builder.addPattern ("Pattern 00", 0, { 16, 4 }, channels, 2);
            builder.addClip (0, pattern.id, 0.0, 16.0, "Pattern 00");
            beat = 16.0;
        }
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
                + juce::String (result.bpm, 1) + " BPM @ " + juce::String (walk.lpb) + " LPB)";
    if (notWritten > 0)
        r.summary += " " + juce::String (notWritten) + " sample file(s) could not be written.";
    r.summary += describeOmissions (song.omitted);
    if (notesCut > 0)
        r.summary += " " + juce::String (notesCut) + " note(s) let go on by a new one cut at the "
                     + juce::String (Pattern::kMaxNoteColumns) + " note columns a track may have.";
    if (walk.cut)
        r.summary += " Cut at the length a song may have: " + juce::String (walk.leftOutAtLeast ? "more than " : "")
                     + durationText (walk.secondsLeftOut) + " of the song left out.";

    project = std::move (result);
    return r;
}
} // namespace velmora
