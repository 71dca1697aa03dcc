/*
 * Turns loops into patterns and patterns back into user loops. loopToPattern does the forward
 * work: it lays the loop's notes end to end, applies pitch, velocity, swing and feel, then adds
 * note-offs in a second pass. loopToPatternScaled picks the repeat count itself, calls
 * loopToPattern and reshapes the result to the wanted length. makeUserLoopFromPattern goes the
 * other way. Both directions find drum notes through drumLaneNote, so given the same mapping they
 * agree on which note stands for which lane.
 */
#include "document/LoopConversion.h"

#include <algorithm>
#include <map>

namespace velmora
{
namespace
{
// Indexed by the step modulo 16 and scaled by the feel option: entry 12 at feel 50 adds a delay of
// 6.
constexpr int kFeelDelay[16] = { 0, 7, 2, 12, 0, 9, 3, 14, 0, 7, 2, 12, 0, 9, 3, 14 };
constexpr int kFeelVelocity[16] = { 10, -8, 2, -10, 6, -8, 2, -10, 8, -8, 2, -10, 6, -8, 2, -12 };

// The note a drum lane plays under a mapping, or -1 when it plays none.
int drumLaneNote (int lane, const DrumNoteMapping& mapping)
{
    if (lane < 0 || lane >= kNumDrumLanes)
        return -1;
    switch (mapping.mode)
    {
        case 0: return lane + 36;
        case 1: return getDrumLaneGmNote (lane);
        case 2:
        {
            // Added in 64 bits so a large base note cannot overflow. Base 120 gives lane 7 note
            // 127; lane 8 would be 128, so it plays nothing.
            const auto note = (juce::int64) mapping.baseNote + lane;
            return note >= 0 && note < 128 ? (int) note : -1;
        }
        default: return -1;
    }
}

// A loop longer than the pattern limit still gets one pass, and a beat count of zero cannot divide
// by zero.
int repeatCap (const LoopDefinition& loop)
{
    return std::max (1, Pattern::kMaxBeats / std::max (1, loop.beats));
}

int clampToInt (juce::int64 value, int lo, int hi)
{
    return (int) std::clamp<juce::int64> (value, lo, hi);
}
} // namespace

Pattern loopToPattern (const LoopDefinition& loop, const LoopRenderOptions& options, const LoopTarget& target,
                       const juce::String& patternName)
{
    const int repeats = std::clamp (options.repeats, 1, repeatCap (loop));

    Pattern pattern;
    pattern.reshape (8, 8, 2, 0);
    pattern.name = patternName;
    pattern.reshape (repeats * loop.beats, loop.stepsPerBeat, std::max (1, loop.columns), 0);

    // Read back from the pattern, so the bounds below follow the shape it has after reshape.
    const int rows = std::max (1, pattern.beats * pattern.stepsPerBeat);
    const int loopSteps = loop.beats * loop.stepsPerBeat;
    const bool drums = loop.category == LoopCategory::Drums;

    struct Held { int row, col, len; };
    std::vector<Held> held;

    for (int r = 0; r < repeats; ++r)
    {
        for (const auto& note : loop.notes)
        {
            if (note.tier > options.density)
                continue;

            const auto row = (juce::int64) r * loopSteps + note.step;
            if (row < 0 || row >= rows || note.col < 0 || note.col >= pattern.noteColumns)
                continue;

            int pitch;
            if (drums)
            {
                pitch = drumLaneNote (note.n, target.mapping);
                if (pitch < 0)
                    continue;
            }
            else
            {
                pitch = clampToInt ((juce::int64) note.n + loop.root + options.transpose + 12 * (juce::int64) options.octave, 0, 127);
            }

            // The second modulo keeps the index in 0..15 for a negative step too: -3 gives 13.
            const int feelIndex = ((note.step % 16) + 16) % 16;
            // Velocity 100 at 110 percent is 110; feel 50 with table entry -8 takes off 4, leaving
            // 106.
            const auto velocity = (juce::int64) note.vel * options.velocityPercent / 100
                                + (juce::int64) options.feel * kFeelVelocity[feelIndex] / 100;
            // Odd steps swing, counted within the loop so that each repeat gets the same delays.
            // Swing 60 adds 102, swing 100 adds 170.
            const auto swingDelay = (note.step % 2 != 0) ? (juce::int64) options.swing * 170 / 100 : 0;
            const auto delay = swingDelay + (juce::int64) options.feel * kFeelDelay[feelIndex] / 100;

            auto& cell = pattern.rows[(size_t) row].notes[(size_t) note.col];
            cell.note = (int16_t) pitch;
            cell.instrument = (int16_t) target.instrument;
            cell.volume = (int16_t) clampToInt (velocity, 1, 127);
            cell.delay = (uint8_t) clampToInt (delay, 0, 255);

            if (! drums)
                held.push_back ({ (int) row, note.col, note.len });
        }
    }

    // Waits until the notes are placed, so isEmpty shows whether another note already takes the
    // end cell; such a cell is left alone. Drum hits are not in this list and get no note-off.
    for (const auto& h : held)
    {
        const auto end = (juce::int64) h.row + h.len;
        if (end >= rows)
            continue;
        auto& cell = pattern.rows[(size_t) end].notes[(size_t) h.col];
        if (cell.isEmpty())
            cell.note = NoteCell::kNoteOff;
    }
    return pattern;
}

Pattern loopToPatternScaled (const LoopDefinition& loop, int32_t lengthInBeats, const LoopRenderOptions& options,
                             const LoopTarget& target, const juce::String& patternName)
{
    const int length = std::clamp (lengthInBeats, 1, Pattern::kMaxBeats);
    const int loopBeats = std::max (1, loop.beats);
    // Rounds up, and the reshape below cuts the excess: 10 beats from a 4-beat loop take 3
    // repeats, 12 beats, cut to 10. The caller's own repeats value is ignored.
    const int repeats = loop.beats < 2 ? length : (length + loopBeats - 1) / loopBeats;

    auto scaled = options;
    scaled.repeats = std::clamp (repeats, 1, repeatCap (loop));
    auto pattern = loopToPattern (loop, scaled, target, patternName);
    if (pattern.beats != length)
        pattern.reshape (length, pattern.stepsPerBeat, pattern.noteColumns, pattern.effectColumns);
    return pattern;
}

bool makeUserLoopFromPattern (const Pattern& pattern, int32_t category, const juce::String& name,
                              const DrumNoteMapping* mapping, LoopDefinition& out)
{
    LoopDefinition loop;
    loop.id = makeUserLoopId (name);
    loop.name = name;
    loop.category = category;
    loop.beats = pattern.beats;
    loop.stepsPerBeat = pattern.stepsPerBeat;
    loop.columns = std::clamp (pattern.noteColumns, 1, 8);

    const bool drums = category == LoopCategory::Drums;
    std::map<int, int> noteToLane;
    if (drums)
    {
        const auto used = mapping != nullptr ? *mapping : DrumNoteMapping {};
        for (int lane = 0; lane < kNumDrumLanes; ++lane)
            if (const auto note = drumLaneNote (lane, used); note >= 0)
                noteToLane.try_emplace (note, lane); // the lower lane keeps a shared note
        loop.root = 36;
    }
    else
    {
        // The lowest pitch becomes the root, so note offsets start at 0. The value stays 128 when
        // no cell holds a pitch, which ends in failure.
        int lowest = 128;
        for (const auto& row : pattern.rows)
            for (const auto& cell : row.notes)
                if (cell.note >= 0 && cell.note <= 127)
                    lowest = std::min (lowest, (int) cell.note);
        if (lowest > 127)
            return false;
        loop.root = lowest;
    }

    // The smaller of the declared size and the real row count keeps the indexing inside the rows.
    const int rows = std::min (std::max (1, pattern.beats * pattern.stepsPerBeat), pattern.rowCount());
    for (int i = 0; i < loop.columns; ++i)
    {
        for (int j = 0; j < rows; ++j)
        {
            const auto& notes = pattern.rows[(size_t) j].notes;
            if (i >= (int) notes.size() || notes[(size_t) i].note < 0)
                continue;

            const auto& cell = notes[(size_t) i];
            LoopNote note;
            note.step = j;
            note.col = i;
            note.vel = cell.volume < 0 ? 100 : std::clamp ((int) cell.volume, 1, 127);
            note.tier = 1;
            if (drums)
            {
                const auto lane = noteToLane.find (cell.note);
                if (lane == noteToLane.end())
                    continue;
                note.n = lane->second;
                note.len = 1;
            }
            else
            {
                note.n = cell.note - loop.root;
                // A note lasts until the next non-empty cell in its column or the pattern's end:
                // cells filled at rows 0 and 6 give length 6. A row too narrow to have this column
                // counts as empty.
                int next = j + 1;
                while (next < rows && (i >= (int) pattern.rows[(size_t) next].notes.size()
                                       || pattern.rows[(size_t) next].notes[(size_t) i].note == NoteCell::kEmpty))
                    ++next;
                note.len = next - j;
            }
            loop.notes.push_back (note);
        }
    }

    if (loop.notes.empty())
        return false;
    out = std::move (loop);
    return true;
}

// Plug-ins count as General MIDI unless their name contains one of two drum names, matched
// case-sensitively. A sampler with a negative sampleSlot plays the lanes upward from its own base
// note.
DrumNoteMapping getDrumNoteMapping (const Instrument& instrument)
{
    switch (instrument.kind)
    {
        case InstrumentKind::VST3:
            if (instrument.pluginName.contains ("Drum Synth") || instrument.pluginName.contains ("Velmora Drums"))
                return { 0, 36 };
            return { 1, 36 };
        case InstrumentKind::Sampler:
            if (instrument.sampleSlot < 0)
                return { 2, instrument.samplerBaseNote };
            return { 0, 36 };
        case InstrumentKind::Synth:
            return { 0, 36 };
        case InstrumentKind::MidiOut:
        case InstrumentKind::SoundFont:
            return { 1, 36 };
        default:
            return { 0, 36 };
    }
}
} // namespace velmora
