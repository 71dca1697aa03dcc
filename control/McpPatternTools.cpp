// Pattern editing tools: create, delete, resize, freeze and fill patterns.
// Edits go through editSong, so a call that fails half-way keeps and commits
// the cells it wrote before the failure.
#include "control/McpSongEdit.h"
#include "control/McpSongJson.h"
#include "control/McpTool.h"
#include "control/McpToolHandlers.h"
#include "document/NoteText.h"
#include "engine/AudioEngine.h"

#include <algorithm>

namespace velmora::mcp
{
namespace
{
constexpr int kMaxCellsPerCall = 4096;

int clampedInt (const juce::var& cell, const char* key, int low, int high, int fallback)
{
    return juce::jlimit (low, high, intArgument (cell, key, fallback));
}

// The "cells" array of set_notes and set_fx, checked whole before any cell is written.
const juce::Array<juce::var>& requireCells (const juce::var& arguments)
{
    const auto* cells = arguments["cells"].getArray();
    if (cells == nullptr)
        throw ToolError ("cells must be an array");
    if (cells->size() > kMaxCellsPerCall)
        throw ToolError ("Too many cells in one call (max " + juce::String (kMaxCellsPerCall) + ")");
    return *cells;
}

int requireRow (const Pattern& pattern, int row)
{
    if (row < 0 || row >= pattern.rowCount())
        throw ToolError ("row out of range: " + juce::String (row));
    return row;
}

// Digits are a MIDI number; anything else is note text. A number that is not
// text is a MIDI number too, so -5 is note 0 rather than an empty note.
int16_t noteFromArgument (const juce::var& value)
{
    if (value.isString())
    {
        const auto text = value.toString().trim();
        if (text.isNotEmpty() && text.containsOnly ("0123456789"))
            return (int16_t) (text.length() > 3 ? 127 : juce::jlimit (0, 127, text.getIntValue()));
        return (int16_t) textToNote (text);
    }
    return (int16_t) juce::jlimit (0, 127, toIntArgument (value));
}

void writeNoteCell (NoteCell& target, const juce::var& cell)
{
    if (boolArgument (cell, "clear", false))
    {
        target = NoteCell {};
        return;
    }
    if (hasArgument (cell, "note"))
        target.note = noteFromArgument (cell["note"]);
    if (hasArgument (cell, "instrument"))
        target.instrument = (int16_t) clampedInt (cell, "instrument", -1, 255, -1);
    if (hasArgument (cell, "volume"))
        target.volume = (int16_t) clampedInt (cell, "volume", -1, 127, -1);
    if (hasArgument (cell, "pan"))
        target.pan = (int16_t) clampedInt (cell, "pan", -1, 127, -1);
    if (hasArgument (cell, "delay"))
        target.delay = (uint8_t) clampedInt (cell, "delay", 0, 255, 0);
}

bool isCommandCharacter (juce::juce_wchar c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

FxCell fxCellFromArguments (const juce::var& cell, bool sendColumn)
{
    const auto command = textArgument (cell, "command").trim().toUpperCase();
    if (command.isEmpty())
        return {};

    const auto c = command[0];
    if (! isCommandCharacter (c))
        throw ToolError ("command must be 0-9 or A-Z");
    if (sendColumn && c > 'F')
        throw ToolError ("Send columns take a hex digit 0-F (the Global FX slot)");
    return FxCell { (uint8_t) c, (uint8_t) clampedInt (cell, "param", 0, 255, 0) };
}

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
    engine.mutateProject ([&] (Project& project) {
        // -1 asks addPattern for the tracker default; reshape holds the rest to the shape limits.
        const auto noteColumns = clampedInt (arguments, "note_columns", -1, 32, -1);
        const auto stepsPerBeat = clampedInt (arguments, "steps_per_beat", -1, 32, -1);
        const auto beats = clampedInt (arguments, "beats", -1, 256, -1);
        const auto name = textArgument (arguments, "name", "Pattern " + juce::String (project.patterns.size() + 1));
        reply = patternSummaryJson (*project.addPattern (name, beats, stepsPerBeat, noteColumns, 0));
    });
    return reply;
}

juce::var toolDeletePattern (AudioEngine& engine, const juce::var& arguments)
{
    engine.mutateProject ([&] (Project& project) {
        const auto id = requirePattern (std::as_const (project), arguments, "pattern_id").id;
        std::erase_if (project.patterns, [id] (const Pattern& p) { return p.id == id; });
        std::erase_if (project.clips, [id] (const Clip& c) { return c.patternId == id; });
        for (auto& scene : project.liveSceneSlots)
            std::replace (scene.begin(), scene.end(), id, -1);
    });
    return makeJsonObject ({ { "deleted", true } });
}

juce::var toolResizePattern (AudioEngine& engine, const juce::var& arguments)
{
    juce::var reply;
    engine.mutateProject ([&] (Project& project) {
        auto& pattern = requireEditablePattern (project, arguments);
        const auto noteColumns = clampedInt (arguments, "note_columns", 1, 32, pattern.noteColumns);
        const auto stepsPerBeat = clampedInt (arguments, "steps_per_beat", 1, 32, pattern.stepsPerBeat);
        const auto beats = clampedInt (arguments, "beats", 1, 256, pattern.beats);
        pattern.reshape (beats, stepsPerBeat, noteColumns, pattern.effectColumns);
        reply = patternSummaryJson (pattern);
    });
    return reply;
}

juce::var toolSetNotes (AudioEngine& engine, const juce::var& arguments)
{
    int written = 0;
    editSong (engine, [&] (Project& project, bool& changed) {
        auto& pattern = requireEditablePattern (project, arguments);
        for (const auto& cell : requireCells (arguments))
        {
            const auto row = requireRow (pattern, requireIntArgument (cell, "row"));
            const auto column = intArgument (cell, "column", 0);
            auto& notes = pattern.rows[(size_t) row].notes;
            if (column < 0 || column >= juce::jmin (pattern.noteColumns, (int32_t) notes.size()))
                throw ToolError ("column out of range: " + juce::String (column));

            writeNoteCell (notes[(size_t) column], cell);
            ++written;
            changed = true;
        }
    });
    return makeJsonObject ({ { "cells_written", written } });
}

juce::var toolAddFxColumn (AudioEngine& engine, const juce::var& arguments)
{
    int index = -1;
    engine.mutateProject ([&] (Project& project) {
        auto& pattern = requireEditablePattern (project, arguments);
        const auto owner = intArgument (arguments, "note_column", 0);
        if (owner < 0 || owner >= pattern.noteColumns)
            throw ToolError ("note_column out of range");
        const auto isSend = requireArgument (arguments, "kind") == "send";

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
        if (index < 0 || index >= pattern.effectColumns)
            throw ToolError ("fx_column out of range");
        removeFxColumn (pattern, index);
    });
    return makeJsonObject ({ { "removed", true } });
}

juce::var toolSetFx (AudioEngine& engine, const juce::var& arguments)
{
    int written = 0;
    editSong (engine, [&] (Project& project, bool& changed) {
        auto& pattern = requireEditablePattern (project, arguments);
        for (const auto& cell : requireCells (arguments))
        {
            const auto row = requireIntArgument (cell, "row");
            const auto column = requireIntArgument (cell, "fx_column");
            requireRow (pattern, row);
            auto& fx = pattern.rows[(size_t) row].fx;
            if (column < 0 || column >= juce::jmin (pattern.effectColumns, (int32_t) fx.size()))
                throw ToolError ("fx_column out of range: " + juce::String (column));

            const auto sendColumn = column < (int) pattern.fxDefs.size() && pattern.fxDefs[(size_t) column].isSend;
            fx[(size_t) column] = fxCellFromArguments (cell, sendColumn);
            ++written;
            changed = true;
        }
    });
    return makeJsonObject ({ { "cells_written", written } });
}

juce::var toolFreezePattern (AudioEngine& engine, const juce::var& arguments)
{
    const auto id = requireIntArgument (arguments, "pattern_id");
    const auto outcome = engine.freezePattern (id, intArgument (arguments, "track", -1));
    if (! outcome.ok)
        throw ToolError (outcome.error.isNotEmpty() ? outcome.error : juce::String ("Could not freeze the pattern"));

    juce::var reply;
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
    engine.readProject ([&] (const Project& project) { exists = project.findPattern (id) != nullptr; });
    if (! exists)
        throw ToolError ("No such pattern");
    return makeJsonObject ({ { "was_frozen", engine.unfreezePattern (id) } });
}
} // namespace velmora::mcp
