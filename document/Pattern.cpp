/*
 * Keeps a pattern's rows, note cells and effect cells in line with its stored counts, and turns
 * effect cells into text and back. writeArpStep widens the grid through reshape and gets room for
 * a note cut from addFxColumn. Both can move cells in memory, so references into rows are taken
 * after them.
 */
#include "document/Pattern.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
bool PatternRow::holdsSomething() const noexcept
{
    // A note-off, or a cell with only a pan or delay, counts; an effect parameter without a
    // command does not.
    return std::any_of (notes.begin(), notes.end(), [] (const NoteCell& c) { return ! c.isEmpty(); })
        || std::any_of (fx.begin(), fx.end(), [] (const FxCell& c) { return ! c.isEmpty(); });
}

Pattern::Pattern()
{
    reshape (8, 8, 2, 0);
}

void Pattern::reshape (int32_t newBeats, int32_t newStepsPerBeat, int32_t newNoteColumns, int32_t newEffectColumns)
{
    beats = std::clamp (newBeats, 1, kMaxBeats);
    stepsPerBeat = std::clamp (newStepsPerBeat, 1, kMaxStepsPerBeat);
    noteColumns = std::clamp (newNoteColumns, 1, kMaxNoteColumns);
    effectColumns = std::clamp (newEffectColumns, 0, kMaxEffectColumns);

    fxDefs.resize ((size_t) effectColumns);
    // Fewer note columns can leave an effect column's owner past the end, so it moves to the last
    // one.
    for (auto& def : fxDefs)
        def.noteColumn = std::clamp (def.noteColumn, 0, noteColumns - 1);

    rows.resize ((size_t) std::max (1, beats * stepsPerBeat));
    for (auto& row : rows)
    {
        row.notes.resize ((size_t) noteColumns);
        row.fx.resize ((size_t) effectColumns);
    }
}

int32_t Pattern::addFxColumn (int32_t ownerNoteColumn, bool isSend)
{
    if (effectColumns >= kMaxEffectColumns)
        return -1;

    const auto owner = std::clamp (ownerNoteColumn, 0, noteColumns - 1);
    // A document whose definitions and cells disagree with the count is first
    // brought to one shape, so every row takes the cell at the same index.
    fxDefs.resize ((size_t) effectColumns);
    // With owners 0, 0, 2 and a new column for 1, the last owner not above 1 sits at index 1, so
    // the position is 2.
    int32_t position = 0;
    for (int32_t i = 0; i < effectColumns; ++i)
        if (fxDefs[(size_t) i].noteColumn <= owner)
            position = i + 1;

    fxDefs.insert (fxDefs.begin() + position, FxColumnDef { owner, isSend });
    for (auto& row : rows)
    {
        row.fx.resize ((size_t) effectColumns);
        row.fx.insert (row.fx.begin() + position, FxCell {});
    }
    ++effectColumns;
    return position;
}

PatternRow& Pattern::rowAt (int32_t index) noexcept
{
    return rows[(size_t) std::clamp (index, 0, rowCount() - 1)];
}

const PatternRow& Pattern::rowAt (int32_t index) const noexcept
{
    return rows[(size_t) std::clamp (index, 0, rowCount() - 1)];
}

FxCell fxCellFromText (const juce::String& text)
{
    const auto t = text.trim().toUpperCase();
    if (t.length() < 3 || t == "...")
        return {};

    FxCell cell;
    cell.command = (uint8_t) (t[0] & 0xff);
    // The two characters after the command are hex, so "C40" gives 0x40 = 64.
    cell.param = (uint8_t) (t.substring (1, 3).getHexValue32() & 0xff);
    return cell;
}

juce::String fxCellToText (const FxCell& cell)
{
    if (cell.isEmpty())
        return "...";

    return juce::String::charToString ((juce::juce_wchar) cell.command)
         + juce::String::toHexString ((int) cell.param).paddedLeft ('0', 2).toUpperCase();
}
bool Pattern::writeArpStep (int32_t a, int32_t c, int32_t instrument, const ArpStepNotes& step, int32_t n)
{
    const auto rowTotal = std::max (1, beats * stepsPerBeat);
    if (a < 0 || a >= rowTotal || c < 0 || c >= kMaxNoteColumns)
        return false;

    const auto count = std::clamp (step.count, 0, (int32_t) step.notes.size());
    // A column past the current width is accepted and widens the pattern: column 2 with three
    // notes needs 5 columns. Notes beyond kMaxNoteColumns are dropped.
    const auto wanted = std::min (c + std::max (count, 1), kMaxNoteColumns);
    if (noteColumns < wanted)
        reshape (beats, stepsPerBeat, wanted, effectColumns);

    if (! step.sounds || count == 0)
    {
        auto& cell = rows[(size_t) a].notes[(size_t) c];
        cell.note = NoteCell::kNoteOff;
        cell.delay = 0;
        return true;
    }

    for (int32_t i = 0; i < count && c + i < noteColumns; ++i)
    {
        auto& cell = rows[(size_t) a].notes[(size_t) (c + i)];
        cell.note = (int16_t) std::clamp (step.notes[(size_t) i].first, 0, 127);
        cell.instrument = (int16_t) instrument;
        cell.volume = (int16_t) std::clamp (step.notes[(size_t) i].second, 1, 127);
        cell.delay = 0;
    }

    const auto len = std::max (n, 1);
    const auto x = (float) len * step.gateLength;
    // Four rows at gate 0.5 give d = 2, a note-off two rows down. At gate 0.1, d rounds to 0 and
    // the note is cut inside its first row. A single row has no later row for a note-off, so any
    // gate below 0.95 becomes a cut.
    const auto d = len > 1 ? (int32_t) std::lround (x) : 0;
    const bool open = step.gateLength >= 0.95f || (len > 1 && d >= len);
    const bool cut = ! open && d < 1;
    const bool noteOff = ! open && ! cut;
    const auto lastColumn = std::min (c + std::max (count, 1), noteColumns);

    // An earlier, shorter step may have left note-offs where this one still sounds.
    for (int32_t r = a + 1; r < a + len && r < rowTotal; ++r)
        for (int32_t k = c; k < lastColumn; ++k)
            if (auto& cell = rows[(size_t) r].notes[(size_t) k]; cell.note == NoteCell::kNoteOff)
            {
                cell.note = NoteCell::kEmpty;
                cell.delay = 0;
            }

    // Only empty notes are overwritten, and a gate that closes past the last row writes nothing.
    if (noteOff && a + d < rowTotal)
        for (int32_t k = c; k < lastColumn; ++k)
            if (auto& cell = rows[(size_t) (a + d)].notes[(size_t) k]; cell.note == NoteCell::kEmpty)
                cell.note = NoteCell::kNoteOff;

    int32_t fxColumn = -1;
    for (int32_t j = 0; j < effectColumns && j < (int32_t) fxDefs.size(); ++j)
        if (fxDefs[(size_t) j].noteColumn == c && ! fxDefs[(size_t) j].isSend)
        {
            fxColumn = j;
            break;
        }
    // Only a cut adds a column. When none can be added, the notes stay and the step still counts
    // as written.
    if (fxColumn < 0 && cut)
        fxColumn = addFxColumn (c, false);
    if (fxColumn < 0)
        return true;

    auto& fx = rows[(size_t) a].fx[(size_t) fxColumn];
    // Only an empty cell or an earlier cut is replaced, so another effect stays. x * 6 sets the
    // low digit: one row at gate 0.5 gives 3, so "EC3".
    const bool isCutCell = fx.command == 'E' && (fx.param >> 4) == 0xC;
    if (cut && (fx.isEmpty() || isCutCell))
        fx = { (uint8_t) 'E', (uint8_t) (0xC0 | std::clamp ((int) std::lround (x * 6.0f), 1, 5)) };
    else if (! cut && isCutCell)
        fx = {};
    return true;
}

void Pattern::clearFreeze()
{
    // These match the field defaults in Pattern, so the freeze fields compare equal to those of a
    // new pattern.
    frozen = false;
    freezeFile = {};
    freezeBpm = 120.0;
    freezeSampleRate = 44100.0;
    freezePassSamples = 0;
    freezeTotalSamples = 0;
    freezeTrackId = -1;
}
} // namespace velmora
