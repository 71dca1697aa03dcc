// Pattern editing tools: create, delete, resize, freeze and fill patterns.
// Every cell of a call is read and checked before the first is written, so a
// call that fails leaves the pattern as it was.
#include "control/McpSongJson.h"
#include "control/McpTool.h"
#include "control/McpToolHandlers.h"
#include "document/NoteText.h"
#include "engine/AudioEngine.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

namespace velmora::mcp
{
namespace
{
// Turns tool calls into edits of one pattern. The handlers that change cells or shape run inside a
// growSong or mutateProject callback, where they look up the pattern, check the arguments against
// its current shape and throw ToolError on a bad one. The two bulk writers go through their cells
// twice, first to collect checked edits in a list, then to write them. Freezing and unfreezing use
// the engine's own operations instead, and only read the project around them.
constexpr int kMaxCellsPerCall = 4096;

// Used for numbers and for text alike, so both kinds of bad note are refused in the same words.
constexpr const char* kNoteTakes = "a note name (\"C-4\", \"F#3\", \"OFF\", \"---\") or a MIDI number 0-127";

// The shape limits, the same that Pattern::reshape holds a pattern to.
constexpr IntRange kBeats { 1, Pattern::kMaxBeats };
constexpr IntRange kStepsPerBeat { 1, Pattern::kMaxStepsPerBeat };
constexpr IntRange kNoteColumns { 1, Pattern::kMaxNoteColumns };

// The "cells" array of set_notes and set_fx, checked whole before any cell is written.
const juce::Array<juce::var>& requireCells (const juce::var& arguments)
{
    // An absent list and a value of the wrong type get different messages. An empty array passes
    // and ends as 0 cells written; 4096 cells pass and 4097 do not.
    if (! hasArgument (arguments, "cells"))
        throw ToolError ("Missing required argument: cells");
    const auto* cells = arguments["cells"].getArray();
    if (cells == nullptr)
        throw ToolError ("cells must be an array");
    if (cells->size() > kMaxCellsPerCall)
        throw ToolError ("Too many cells in one call (max " + juce::String (kMaxCellsPerCall) + ")");
    // The reference points into `arguments`, so it must not outlive them.
    return *cells;
}

int requireRow (const Pattern& pattern, const juce::var& cell)
{
    const auto row = requireIntArgument (cell, "row");
    // The smaller of the two counts is the limit, because callers index `rows` with the result.
    // With a rowCount of 64 but 32 stored rows, row 40 is refused rather than read past the end.
    if (row < 0 || row >= juce::jmin (pattern.rowCount(), (int) pattern.rows.size()))
        throw ToolError ("row out of range: " + juce::String (row));
    return row;
}

// Digits are a MIDI number, "---" the empty note and "OFF" a note-off;
// anything else must read as a note name in range. A number that is not text
// is a MIDI number too.
int16_t noteFromArgument (const juce::var& value)
{
    // The range starts at 0, so -1 and -2 are not accepted as numbers; the empty note and the
    // note-off come only from their text forms.
    if (! value.isString())
        return (int16_t) toIntArgument (value, "note", { 0, 127, kNoteTakes });

    const auto text = value.toString().trim();
    const auto refuse = [] { return ToolError (juce::String ("note must be ") + kNoteTakes); };
    if (text.isNotEmpty() && text.containsOnly ("0123456789"))
    {
        // The length is tested first, so a long run of digits never reaches the conversion to int.
        // "060" gives 60, "128" fails by value and "0005" by length.
        if (text.length() > 3 || text.getIntValue() > 127)
            throw refuse();
        return (int16_t) text.getIntValue();
    }
    // These two results are negative, and below a negative number from textToNote means failure,
    // so both texts must be answered before that call.
    if (text == "---")
        return -1;
    if (text.equalsIgnoreCase ("OFF"))
        return -2;
    const auto note = textToNote (text);
    if (note < 0)
        throw refuse();
    return (int16_t) note;
}

// One set_notes cell, read whole before any is written.
struct NoteEdit
{
    int row = 0, column = 0;
    bool clear = false;
    // An unset optional means the client did not name the field, and the cell keeps what it has.
    // That differs from a given -1, which is written.
    std::optional<int16_t> note;
    std::optional<int> instrument, volume, pan, delay; // each within its field's range

    void applyTo (NoteCell& target) const
    {
        // Clear wins over the other fields: a cell with "clear" true and a note of "C-4" ends up
        // empty, though its note was still checked.
        if (clear)
        {
            target = NoteCell {};
            return;
        }
        if (note)
            target.note = *note;
        if (instrument)
            target.instrument = (int16_t) *instrument;
        if (volume)
            target.volume = (int16_t) *volume;
        if (pan)
            target.pan = (int16_t) *pan;
        if (delay)
            target.delay = (uint8_t) *delay;
    }
};

// The row comes first because the column is checked against that row's own notes. Nothing in the
// pattern changes here; a bad field throws and ends the whole call.
NoteEdit readNoteEdit (const Pattern& pattern, const juce::var& cell)
{
    NoteEdit edit;
    edit.row = requireRow (pattern, cell);
    edit.column = intArgument (cell, "column", 0);
    const auto& notes = pattern.rows[(size_t) edit.row].notes;
    if (edit.column < 0 || edit.column >= juce::jmin (pattern.noteColumns, (int32_t) notes.size()))
        throw ToolError ("column out of range: " + juce::String (edit.column));

    edit.clear = boolArgument (cell, "clear", false);
    if (hasArgument (cell, "note"))
        edit.note = noteFromArgument (cell["note"]);
    edit.instrument = optionalIntArgument (cell, "instrument", { -1, 255 });
    edit.volume = optionalIntArgument (cell, "volume", { -1, 127 });
    edit.pan = optionalIntArgument (cell, "pan", { -1, 127 });
    edit.delay = optionalIntArgument (cell, "delay", { 0, 255 });
    return edit;
}

// Lower case is not accepted, so the caller must convert to upper case first.
bool isCommandCharacter (juce::juce_wchar c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

FxCell fxCellFromArguments (const juce::var& cell, bool sendColumn)
{
    // Read before the command, so a bad param fails the call even when the command is empty.
    const auto param = (uint8_t) intArgument (cell, "param", 0, { 0, 255 });
    // Required, so that a cell sent without it cannot clear what is there.
    if (! hasArgument (cell, "command"))
        throw ToolError ("Missing required argument: command");
    const auto command = textArgument (cell, "command").trim().toUpperCase();
    // Empty text that was really sent gives a default cell, and any param sent with it is dropped.
    if (command.isEmpty())
        return {};

    const auto c = command[0];
    if (command.length() > 1 || ! isCommandCharacter (c))
        throw ToolError ("command must be 0-9 or A-Z");
    // Only 0-9 and A-Z get this far, and digits sort below letters, so one comparison is enough:
    // 'F' passes and 'G' is refused.
    if (sendColumn && c > 'F')
        throw ToolError ("Send columns take a hex digit 0-F (the Global FX slot)");
    // The command is kept as its character code, so "a" is stored as 'A' (65), not as 10.
    return FxCell { (uint8_t) c, param };
}

// Takes the column out of the definitions and every row together, so that they stay aligned: with
// three columns, removing 1 turns column 2 into column 1. The caller must have checked that
// `index` is at least 0 and below effectColumns. A list too short to hold the column is left
// alone.
void removeFxColumn (Pattern& pattern, int index)
{
    if (index < (int) pattern.fxDefs.size())
        pattern.fxDefs.erase (pattern.fxDefs.begin() + index);
    for (auto& row : pattern.rows)
        if (index < (int) row.fx.size())
            row.fx.erase (row.fx.begin() + index);
    --pattern.effectColumns;
}
} // namespace

juce::var toolCreatePattern (AudioEngine& engine, const juce::var& arguments)
{
    juce::var reply;
    growSong (engine, [&] (Project& project) {
        // -1 asks addPattern for the tracker default.
        const auto noteColumns = intArgument (arguments, "note_columns", -1, kNoteColumns);
        // As with the other sizes, -1 lies below the lowest size a client may ask for, so it
        // cannot be mistaken for a real one.
        const auto stepsPerBeat = intArgument (arguments, "steps_per_beat", -1, kStepsPerBeat);
        const auto beats = intArgument (arguments, "beats", -1, kBeats);
        // The number comes from the count of patterns, so with three present the next is "Pattern
        // 4". After a deletion a name can repeat; the id tells patterns apart.
        const auto name = textArgument (arguments, "name", "Pattern " + juce::String (project.patterns.size() + 1));
        reply = patternSummaryJson (*project.addPattern (name, beats, stepsPerBeat, noteColumns, 0));
    });
    return reply;
}

juce::var toolDeletePattern (AudioEngine& engine, const juce::var& arguments)
{
    engine.mutateProject ([&] (Project& project) {
        // Only the id is kept, since a reference to the pattern would not survive the erase below.
        const auto id = requirePattern (std::as_const (project), arguments, "pattern_id").id;
        std::erase_if (project.patterns, [id] (const Pattern& p) { return p.id == id; });
        std::erase_if (project.clips, [id] (const Clip& c) { return c.patternId == id; });
        // Scene slots are overwritten rather than erased, so the other slots keep their positions.
        for (auto& scene : project.liveSceneSlots)
            std::replace (scene.begin(), scene.end(), id, -1);
    });
    return makeJsonObject ({ { "deleted", true } });
}

juce::var toolResizePattern (AudioEngine& engine, const juce::var& arguments)
{
    juce::var reply;
    growSong (engine, [&] (Project& project) {
        auto& pattern = requireEditablePattern (project, arguments);
        // Each size left out falls back to the pattern's present one, so a call with only "beats"
        // changes nothing else. The effect column count is passed through as it is.
        const auto noteColumns = intArgument (arguments, "note_columns", pattern.noteColumns, kNoteColumns);
        const auto stepsPerBeat = intArgument (arguments, "steps_per_beat", pattern.stepsPerBeat, kStepsPerBeat);
        const auto beats = intArgument (arguments, "beats", pattern.beats, kBeats);
        pattern.reshape (beats, stepsPerBeat, noteColumns, pattern.effectColumns);
        reply = patternSummaryJson (pattern);
    });
    return reply;
}

juce::var toolSetNotes (AudioEngine& engine, const juce::var& arguments)
{
    int written = 0;
    growSong (engine, [&] (Project& project) {
        auto& pattern = requireEditablePattern (project, arguments);
        std::vector<NoteEdit> edits;
        for (const auto& cell : requireCells (arguments))
            edits.push_back (readNoteEdit (pattern, cell));

        // Edits apply in the order sent. Two for the same cell both count as written, and the
        // later one wins only in the fields it names.
        for (const auto& edit : edits)
            edit.applyTo (pattern.rows[(size_t) edit.row].notes[(size_t) edit.column]);
        written = (int) edits.size();
    });
    return makeJsonObject ({ { "cells_written", written } });
}

juce::var toolAddFxColumn (AudioEngine& engine, const juce::var& arguments)
{
    int index = -1;
    growSong (engine, [&] (Project& project) {
        auto& pattern = requireEditablePattern (project, arguments);
        const auto owner = intArgument (arguments, "note_column", 0);
        if (owner < 0 || owner >= pattern.noteColumns)
            throw ToolError ("note_column out of range");
        if (! hasArgument (arguments, "kind"))
            throw ToolError ("Missing required argument: kind");
        const auto isSend = choiceArgument (arguments, "kind", { "fx", "send" }, {}, "kind must be fx or send") == "send";

        index = pattern.addFxColumn (owner, isSend);
        if (index < 0) // nothing was changed, so nothing is committed
            throw ToolError ("Pattern already has the maximum of " + juce::String (Pattern::kMaxEffectColumns)
                             + " FX/Send columns");
    });
    return makeJsonObject ({ { "fx_column", index } });
}

juce::var toolRemoveFxColumn (AudioEngine& engine, const juce::var& arguments)
{
    engine.mutateProject ([&] (Project& project) {
        auto& pattern = requireEditablePattern (project, arguments);
        const auto index = requireIntArgument (arguments, "fx_column");
        // removeFxColumn relies on this check, as it does not test for a negative index itself.
        if (index < 0 || index >= pattern.effectColumns)
            throw ToolError ("fx_column out of range");
        removeFxColumn (pattern, index);
    });
    return makeJsonObject ({ { "removed", true } });
}

juce::var toolSetFx (AudioEngine& engine, const juce::var& arguments)
{
    int written = 0;
    growSong (engine, [&] (Project& project) {
        auto& pattern = requireEditablePattern (project, arguments);
        std::vector<std::tuple<int, int, FxCell>> edits;
        for (const auto& cell : requireCells (arguments))
        {
            const auto row = requireRow (pattern, cell);
            const auto column = requireIntArgument (cell, "fx_column");
            const auto& fx = pattern.rows[(size_t) row].fx;
            if (column < 0 || column >= juce::jmin (pattern.effectColumns, (int32_t) fx.size()))
                throw ToolError ("fx_column out of range: " + juce::String (column));

            // A column without a definition is treated as an FX column, so it takes the full 0-9
            // and A-Z.
            const auto sendColumn = column < (int) pattern.fxDefs.size() && pattern.fxDefs[(size_t) column].isSend;
            edits.emplace_back (row, column, fxCellFromArguments (cell, sendColumn));
        }

        for (const auto& [row, column, value] : edits)
            pattern.rows[(size_t) row].fx[(size_t) column] = value;
        written = (int) edits.size();
    });
    return makeJsonObject ({ { "cells_written", written } });
}

juce::var toolFreezePattern (AudioEngine& engine, const juce::var& arguments)
{
    const auto id = requireIntArgument (arguments, "pattern_id");
    // -1 lets the engine find the track the pattern is placed on.
    const auto track = intArgument (arguments, "track", -1, kNotNegative);
    if (track >= 0)
    {
        bool exists = false;
        engine.readProject ([&] (const Project& project) { exists = track < (int) project.tracks.size(); });
        if (! exists)
            throw ToolError ("No such track");
    }
    const auto outcome = engine.freezePattern (id, track);
    if (! outcome.ok)
        throw ToolError (outcome.error.isNotEmpty() ? outcome.error : juce::String ("Could not freeze the pattern"));

    juce::var reply;
    // The pattern is looked up again by id, because the freeze ran outside any project callback
    // and its results are read from the project afterwards.
    engine.readProject ([&] (const Project& project) {
        if (const auto* pattern = project.findPattern (id))
            reply = makeJsonObject ({ { "frozen", true },
                                      { "file", pattern->freezeFile },
                                      { "bpm", pattern->freezeBpm },
                                      { "seconds", (double) pattern->freezeTotalSamples
                                                       / juce::jmax (1.0, pattern->freezeSampleRate) } });
    });
    return reply;
}

juce::var toolUnfreezePattern (AudioEngine& engine, const juce::var& arguments)
{
    const auto id = requireIntArgument (arguments, "pattern_id");
    bool exists = false;
    // Checked first so that an unknown id is an error, and a false "was_frozen" is not the answer
    // for a pattern that does not exist.
    engine.readProject ([&] (const Project& project) { exists = project.findPattern (id) != nullptr; });
    if (! exists)
        throw ToolError ("No such pattern");
    return makeJsonObject ({ { "was_frozen", engine.unfreezePattern (id) } });
}
} // namespace velmora::mcp
