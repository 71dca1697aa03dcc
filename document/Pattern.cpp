#include "document/Pattern.h"

#include <algorithm>

namespace velmora
{
bool PatternRow::holdsSomething() const noexcept
{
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
void Pattern::clearFreeze()
{
    frozen = false;
    freezeFile = {};
    freezeBpm = 120.0;
    freezeSampleRate = 44100.0;
    freezePassSamples = 0;
    freezeTotalSamples = 0;
    freezeTrackId = -1;
}
} // namespace velmora
