#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace velmora
{
struct NoteCell
{
    static constexpr int16_t kEmpty = -1;
    static constexpr int16_t kNoteOff = -2;

    int16_t note = kEmpty;       // 0..127 start, -1 none, -2 note-off
    int16_t instrument = kEmpty; // pool index, -1: the column's previous instrument
    int16_t volume = kEmpty;     // 0..127, -1 none
    int16_t pan = kEmpty;        // 0..127, -1 none
    uint8_t delay = 0;           // sub-step delay, 0 none

    bool isEmpty() const noexcept
    {
        return note == kEmpty && instrument < 0 && volume < 0 && pan < 0 && delay == 0;
    }

    bool operator== (const NoteCell&) const = default;
};

struct FxCell
{
    uint8_t command = 0; // character code of the command, 0 empty
    uint8_t param = 0;

    bool isEmpty() const noexcept { return command == 0; }
    bool operator== (const FxCell&) const = default;
};

struct FxColumnDef
{
    int32_t noteColumn = 0;
    bool isSend = false; // send column: command = slot digit 0..F, param = amount

    bool operator== (const FxColumnDef&) const = default;
};

// What the pattern needs of one arpeggiator step: whether it sounds, its
// notes with their velocities, and the gate length as a fraction of the step.
struct ArpStepNotes
{
    bool sounds = false;
    int32_t count = 0;
    std::vector<std::pair<int32_t, int32_t>> notes; // note, velocity 1..127
    float gateLength = 1.0f;
};

struct PatternRow
{
    std::vector<NoteCell> notes;
    std::vector<FxCell> fx;

    // True when any note cell is not empty or any effect cell has a command.
    bool holdsSomething() const noexcept;

    bool operator== (const PatternRow&) const = default;
};

struct Pattern
{
    static constexpr int32_t kMaxBeats = 64;
    static constexpr int32_t kMaxStepsPerBeat = 16;
    static constexpr int32_t kMaxNoteColumns = 32;
    static constexpr int32_t kMaxEffectColumns = 8;

    int32_t id = 1;
    juce::String name { "Pattern 01" };
    int32_t colorIndex = 0;
    int32_t beats = 8;
    int32_t stepsPerBeat = 8;
    int32_t noteColumns = 2;
    int32_t effectColumns = 0;
    std::vector<FxColumnDef> fxDefs;
    std::vector<PatternRow> rows;
    bool frozen = false;
    juce::String freezeFile;
    double freezeBpm = 120.0;
    double freezeSampleRate = 44100.0;
    int64_t freezePassSamples = 0;
    int64_t freezeTotalSamples = 0;
    int32_t freezeTrackId = -1;

    Pattern();

    // Clamps and stores the shape, then sizes fxDefs, rows and every row's cells.
    // Content keeps its row and column index; nothing is re-timed.
    void reshape (int32_t newBeats, int32_t newStepsPerBeat, int32_t newNoteColumns, int32_t newEffectColumns);

    // Adds an empty effect column for the note column (held to the pattern's
    // columns), last among the columns of its owner and those before it, so
    // the columns stay grouped in note-column order. Returns its flat index,
    // or -1 with nothing changed when the pattern has all its columns.
    int32_t addFxColumn (int32_t ownerNoteColumn, bool isSend);

    // The row at the index clamped into range; a pattern always has a row.
    PatternRow& rowAt (int32_t index) noexcept;
    const PatternRow& rowAt (int32_t index) const noexcept;

    int32_t rowCount() const noexcept { return (int32_t) rows.size(); }

    // Frozen patterns play their rendered audio and take no edits: the flag,
    // a freeze file and a rendered length all say so.
    bool playsFrozenAudio() const noexcept { return frozen && freezeFile.isNotEmpty() && freezePassSamples >= 1; }

    // Back to editable notes: no freeze file and the freeze fields' defaults.
    void clearFreeze();

    // One captured arpeggiator or gate step written at `row`, from note column
    // `column` on, spanning `lengthRows` rows: the step's notes side by side,
    // a note cut ("ECx") or a note-off where the gate closes inside the step,
    // stale note-offs inside it cleared. A silent step writes a note-off.
    // False, with nothing changed, for a row or column outside the pattern.
    bool writeArpStep (int32_t row, int32_t column, int32_t instrument, const ArpStepNotes& step, int32_t lengthRows);

    bool operator== (const Pattern&) const = default;
};

// Parses the tracker's text form of an effect cell ("C40"); anything else is empty.
FxCell fxCellFromText (const juce::String& text);
// "..." for an empty cell, else the command character and two upper-case hex digits.
juce::String fxCellToText (const FxCell& cell);
} // namespace velmora
