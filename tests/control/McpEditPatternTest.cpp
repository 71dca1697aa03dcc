/*
 * Drives the tool handlers that create, delete, resize, fill, freeze and unfreeze tracker patterns
 * against the small song the fixture loads, and checks both the reply and the song that is left.
 * Requests go in as JSON text through call(), which turns a thrown ToolError into text starting
 * with "error: ". Results are read back through song() and pattern(), which return copies, so a
 * snapshot taken before a call can be compared after it. Table-driven tests call SetUp() again for
 * each case, because edits would otherwise carry over.
 */
#include "McpEditTestSupport.h"

#include "control/McpServer.h"

namespace velmora::mcp::test
{
namespace
{
// Lists the owning note column of each effect column in order, with an "s" after Send columns.
// Pattern 7 of the song gives "0,1s,1", and a pattern without effect columns gives an empty
// string.
juce::String ownersOf (const Pattern& p)
{
    juce::StringArray owners;
    for (const auto& def : p.fxDefs)
        owners.add (juce::String (def.noteColumn) + (def.isSend ? "s" : ""));
    return owners.joinIntoString (",");
}

juce::String cellText (const NoteCell& c)
{
    return juce::String (c.note) + "/" + juce::String (c.instrument) + "/" + juce::String (c.volume) + "/"
         + juce::String (c.pan) + "/" + juce::String ((int) c.delay);
}

// Where each written effect cell of a pattern sits: "row:column=command param".
juce::String fxCellsOf (const Pattern& p)
{
    // The parameter is printed in decimal straight after the command. Command '3' with 0x80 on row
    // 1, column 1 therefore reads "1:1=3128", and 'C' with 0x40 reads "C64". Entries are ordered
    // by row, then by column.
    juce::StringArray cells;
    for (size_t r = 0; r < p.rows.size(); ++r)
        for (size_t c = 0; c < p.rows[r].fx.size(); ++c)
            if (! p.rows[r].fx[c].isEmpty())
                cells.add (juce::String ((int) r) + ":" + juce::String ((int) c) + "="
                           + juce::String::charToString ((juce::juce_wchar) p.rows[r].fx[c].command)
                           + juce::String ((int) p.rows[r].fx[c].param));
    return cells.joinIntoString (" ");
}

juce::String shapeOf (const Pattern& p)
{
    return juce::String (p.beats) + "x" + juce::String (p.stepsPerBeat) + " cols " + juce::String (p.noteColumns)
         + " rows " + juce::String (p.rowCount()) + " fx " + ownersOf (p);
}
} // namespace

class McpEditPattern : public McpEditTest
{
};

// The song already holds two patterns, which is why the expected default name is "Pattern 3" and
// the colour index 2. Null arguments act like absent ones, an empty name is kept as given, and a
// whole number written as 2.0 is accepted.
TEST_F (McpEditPattern, CreatePatternTakesDefaultsAndHoldsTheShapeLimits)
{
    struct Case
    {
        const char* arguments;
        const char* name;
        const char* shape;
    };
    // The tracker defaults are 8 beats of 8 rows in 4 note columns.
    const std::vector<Case> cases = {
        { "{}", "Pattern 3", "8x8 cols 4 rows 64 fx " },
        { R"({"beats": 1, "steps_per_beat": 1, "note_columns": 1})", "Pattern 3", "1x1 cols 1 rows 1 fx " },
        { R"({"beats": null, "steps_per_beat": null, "note_columns": null})", "Pattern 3", "8x8 cols 4 rows 64 fx " },
        { R"({"beats": 64, "steps_per_beat": 16, "note_columns": 32})", "Pattern 3", "64x16 cols 32 rows 1024 fx " },
        { R"({"name": "", "beats": 2})", "", "2x8 cols 4 rows 16 fx " },
        { R"({"name": "Chorus", "beats": 2.0})", "Chorus", "2x8 cols 4 rows 16 fx " },
    };
    for (const auto& c : cases)
    {
        // Loads the song afresh. Without it the created patterns would pile up, and the fixed name
        // and colour index would stop matching from the second case on.
        SetUp();
        const auto before = song();
        const auto reply = args (call (toolCreatePattern, c.arguments));
        const auto after = song();
        ASSERT_EQ (after.patterns.size(), before.patterns.size() + 1) << c.arguments;
        const auto& created = after.patterns.back();
        EXPECT_EQ (created.id, before.nextIdCounter) << c.arguments;
        EXPECT_EQ (created.colorIndex, 2) << c.arguments;
        EXPECT_EQ (created.name, c.name) << c.arguments;
        EXPECT_EQ (shapeOf (created), c.shape) << c.arguments;
        EXPECT_EQ (after.clips.size(), before.clips.size()) << "not placed: " << c.arguments;
        EXPECT_EQ ((int) reply["id"], created.id) << c.arguments;
        EXPECT_EQ ((int) reply["rows"], created.rowCount()) << c.arguments;
    }
}

// Pattern 7 is placed by clips 100, 102 and 103 and sits in live slot [1][1]; pattern 8 has clip
// 101 and slot [0][0]. Deleting one must leave the other's references alone, and -1 marks an empty
// slot.
TEST_F (McpEditPattern, DeletePatternRemovesItsClipsAndLiveCells)
{
    EXPECT_EQ (call (toolDeletePattern, "{}"), "error: Missing required argument: pattern_id");
    EXPECT_EQ (call (toolDeletePattern, R"({"pattern_id": 70})"), "error: No such pattern");

    EXPECT_EQ (call (toolDeletePattern, R"({"pattern_id": 7})"), R"({"deleted": true})");
    auto after = song();
    EXPECT_EQ (after.findPattern (7), nullptr);
    ASSERT_EQ (after.clips.size(), 1u);
    EXPECT_EQ (after.clips[0].id, 101);
    EXPECT_EQ (after.liveSceneSlots[1][1], -1);
    EXPECT_EQ (after.liveSceneSlots[0][0], 8);

    // A frozen pattern goes like any other; its audio file is not touched.
    EXPECT_EQ (call (toolDeletePattern, R"({"pattern_id": 8})"), R"({"deleted": true})");
    after = song();
    EXPECT_TRUE (after.patterns.empty());
    EXPECT_TRUE (after.clips.empty());
    EXPECT_EQ (after.liveSceneSlots[0][0], -1);
}

// Cells keep their row index when the shape changes; they are not moved to keep their time. With
// steps_per_beat raised from 4 to 8, the note on row 4 stays there, which is now half a beat from
// the start instead of a whole one.
TEST_F (McpEditPattern, ResizeKeepsContentByPosition)
{
    struct Case
    {
        const char* arguments;
        const char* shape;
        const char* cells; // rows 0, 4 and 15 of note column 0 and row 15 of column 1 ("-" when gone)
    };
    // In the last field "-1" is a cell that exists but is empty, while "-" is a position outside
    // the new shape. Two beats of 4 rows leave rows 0 to 7, so both row 15 positions read "-".
    const std::vector<Case> cases = {
        { R"({"pattern_id": 7, "beats": 2})", "2x4 cols 2 rows 8 fx 0,1s,1", "60 64 - -" },
        { R"({"pattern_id": 7, "steps_per_beat": 8})", "4x8 cols 2 rows 32 fx 0,1s,1", "60 64 -1 67" },
        // The columns of a note column that is gone go to the last one left.
        { R"({"pattern_id": 7, "note_columns": 1})", "4x4 cols 1 rows 16 fx 0,0s,0", "60 64 -1 -" },
        { R"({"pattern_id": 7, "beats": 64, "steps_per_beat": 16, "note_columns": 1})", "64x16 cols 1 rows 1024 fx 0,0s,0",
          "60 64 -1 -" },
        { R"({"pattern_id": 7, "beats": 1})", "1x4 cols 2 rows 4 fx 0,1s,1", "60 - - -" },
        { R"({"pattern_id": 7, "beats": 2.0})", "2x4 cols 2 rows 8 fx 0,1s,1", "60 64 - -" },
    };
    for (const auto& c : cases)
    {
        SetUp();
        const auto reply = args (call (toolResizePattern, c.arguments));
        const auto p = pattern (7);
        EXPECT_EQ (shapeOf (p), c.shape) << c.arguments;
        EXPECT_EQ ((int) reply["rows"], p.rowCount()) << c.arguments;
        const auto note = [&] (int row, int column) {
            return row < p.rowCount() && column < p.noteColumns ? juce::String (p.rows[(size_t) row].notes[(size_t) column].note)
                                                                 : juce::String ("-");
        };
        EXPECT_EQ (note (0, 0) + " " + note (4, 0) + " " + note (15, 0) + " " + note (15, 1), c.cells) << c.arguments;
        // Fewer note columns change who owns an effect column, not how many there are: 0,1s,1
        // becomes 0,0s,0, still three cells in the row.
        EXPECT_EQ (p.rows[0].fx.size(), 3u) << c.arguments;
    }

    // Shrinking and growing back gives empty rows where the dropped ones were.
    SetUp();
    // The pattern goes from 16 rows to 8 and back. Row 15 held note 67 in column 1 and must come
    // back empty, while the effect cells on rows 1 and 2 survive.
    call (toolResizePattern, R"({"pattern_id": 7, "beats": 2})");
    call (toolResizePattern, R"({"pattern_id": 7, "beats": 4})");
    const auto regrown = pattern (7);
    for (int row = 8; row < 16; ++row)
        EXPECT_FALSE (regrown.rows[(size_t) row].holdsSomething()) << row;
    EXPECT_EQ (fxCellsOf (regrown), "1:1=3128 2:2=C64");

    const auto frozenBefore = pattern (8);
    EXPECT_EQ (call (toolResizePattern, R"({"pattern_id": 8, "beats": 2})"),
               "error: Pattern 8 is frozen; call unfreeze_pattern before editing it");
    EXPECT_EQ (pattern (8), frozenBefore);
}

// A field that is absent from a cell object, or null, keeps its old value. "clear" set to true
// empties the cell and wins over other fields in the same object, so the note and volume sent with
// it are dropped.
TEST_F (McpEditPattern, SetNotesWritesOnlyTheGivenFields)
{
    struct Case
    {
        const char* cell;
        const char* written; // note/instrument/volume/pan/delay of row 0, column 0 (60/0/100/64/0 before)
    };
    // Names count 12 semitones per octave with C-4 at 60: F#3 is 60 - 12 + 6 = 54 and db2 is 60 -
    // 24 + 1 = 37. Case and surrounding spaces do not matter. "off" is stored as -2, "---" as -1
    // (an empty note), and a string of digits is read as a MIDI number.
    const std::vector<Case> cases = {
        { R"({"row": 0, "note": "F#3"})", "54/0/100/64/0" },
        { R"({"row": 0, "note": " db2 "})", "37/0/100/64/0" },
        { R"({"row": 0, "note": "off"})", "-2/0/100/64/0" },
        { R"({"row": 0, "note": "---"})", "-1/0/100/64/0" },
        { R"({"row": 0, "note": 127})", "127/0/100/64/0" },
        { R"({"row": 0, "note": 61.0})", "61/0/100/64/0" },
        { R"({"row": 0, "note": " 45 "})", "45/0/100/64/0" },
        { R"({"row": 0, "volume": 127, "delay": 0})", "60/0/127/64/0" },
        { R"({"row": 0, "instrument": 255, "pan": -1, "delay": 255})", "60/255/100/-1/255" },
        { R"({"row": 0, "instrument": -1, "volume": null})", "60/-1/100/64/0" },
        { R"({"row": 0, "column": 0, "clear": true, "note": "C-5", "volume": 3})", "-1/-1/-1/-1/0" },
        { R"({"row": 0, "clear": false, "note": "C-5"})", "72/0/100/64/0" },
        { R"({"row": 0.0, "note": "G-4"})", "67/0/100/64/0" },
    };
    for (const auto& c : cases)
    {
        SetUp();
        EXPECT_EQ (call (toolSetNotes, R"({"pattern_id": 7, "cells": [)" + juce::String (c.cell) + "]}"),
                   R"({"cells_written": 1})")
            << c.cell;
        const auto p = pattern (7);
        EXPECT_EQ (cellText (p.rows[0].notes[0]), c.written) << c.cell;
        EXPECT_EQ (p.rows[4].notes[0].note, 64) << "others untouched: " << c.cell;
    }

    // A value outside what the field holds is refused, not limited, and the
    // cell stays as it was.
    const juce::String note = "note must be a note name (\"C-4\", \"F#3\", \"OFF\", \"---\") or a MIDI number 0-127";
    // 61.0 is accepted in the table above, but 61.9 is refused rather than rounded. "99999999999"
    // exceeds a 32-bit integer and must not wrap into a value that happens to fit. Notes accept
    // digit strings, but a row has to be a JSON number.
    const std::vector<std::pair<const char*, juce::String>> refused = {
        { R"({"row": 0, "note": "C4"})", note }, // two characters: not a note name
        { R"({"row": 0, "note": "H-4"})", note },
        { R"({"row": 0, "note": 200})", note },
        { R"({"row": 0, "note": -5})", note },
        { R"({"row": 0, "note": 61.9})", note },
        { R"({"row": 0, "note": true})", note },
        { R"({"row": 0, "note": [60]})", note },
        { R"({"row": 0, "note": "200"})", note },
        { R"({"row": 0, "note": "99999999999"})", note },
        { R"({"row": 0, "note": "-5"})", note }, // not only digits, not a name
        { R"({"row": 0, "volume": 300})", "volume must be an integer from -1 to 127" },
        { R"({"row": 0, "delay": -3})", "delay must be an integer from 0 to 255" },
        { R"({"row": 0, "instrument": 999})", "instrument must be an integer from -1 to 255" },
        { R"({"row": 0, "pan": -9})", "pan must be an integer from -1 to 127" },
        { R"({"row": "0", "note": "G-4"})", "row must be an integer" },
    };
    for (const auto& [cell, message] : refused)
    {
        SetUp();
        EXPECT_EQ (call (toolSetNotes, R"({"pattern_id": 7, "cells": [)" + juce::String (cell) + "]}"), "error: " + message)
            << cell;
        EXPECT_EQ (cellText (pattern (7).rows[0].notes[0]), "60/0/100/64/0") << cell;
    }
}

// Row is checked before column, so row 99 with column 9 reports the row. A cell that is not an
// object, such as 5, reads as one without a row. An empty list is refused for a frozen pattern,
// but for pattern 7 it is a successful edit that moves the edit counter.
TEST_F (McpEditPattern, SetNotesRefusalsAndWhatAFailureLeaves)
{
    struct Case
    {
        const char* arguments;
        const char* reply;
        bool committed; // whether the edit counter moved
        const char* row0; // row 0, column 0 afterwards
    };
    const std::vector<Case> cases = {
        { R"({"pattern_id": 7, "cells": []})", R"({"cells_written": 0})", true, "60/0/100/64/0" },
        { R"({"pattern_id": 7})", "error: Missing required argument: cells", false, "60/0/100/64/0" },
        { R"({"pattern_id": 7, "cells": {"row": 0}})", "error: cells must be an array", false, "60/0/100/64/0" },
        { R"({"cells": []})", "error: Missing required argument: pattern_id", false, "60/0/100/64/0" },
        { R"({"pattern_id": 8, "cells": []})", "error: Pattern 8 is frozen; call unfreeze_pattern before editing it",
          false, "60/0/100/64/0" },
        { R"({"pattern_id": 7, "cells": [{"note": "C-5"}]})", "error: Missing required argument: row", false,
          "60/0/100/64/0" },
        { R"({"pattern_id": 7, "cells": [5]})", "error: Missing required argument: row", false, "60/0/100/64/0" },
        { R"({"pattern_id": 7, "cells": [{"row": 16}]})", "error: row out of range: 16", false, "60/0/100/64/0" },
        { R"({"pattern_id": 7, "cells": [{"row": -1}]})", "error: row out of range: -1", false, "60/0/100/64/0" },
        { R"({"pattern_id": 7, "cells": [{"row": 99, "column": 9}]})", "error: row out of range: 99", false,
          "60/0/100/64/0" },
        { R"({"pattern_id": 7, "cells": [{"row": 0, "column": 2}]})", "error: column out of range: 2", false,
          "60/0/100/64/0" },
        // Every cell is checked before the first is written.
        { R"({"pattern_id": 7, "cells": [{"row": 0, "note": "C-5"}, {"row": 9999}]})", "error: row out of range: 9999",
          false, "60/0/100/64/0" },
        { R"({"pattern_id": 7, "cells": [{"row": 0, "note": "C-5"}, {"row": "last", "note": "D-5"}]})",
          "error: row must be an integer", false, "60/0/100/64/0" },
    };
    for (const auto& c : cases)
    {
        SetUp();
        // Read after SetUp(), so that loading the song is not mistaken for a commit by the tool.
        const auto generation = engine.getEditGeneration();
        EXPECT_EQ (call (toolSetNotes, c.arguments), c.reply) << c.arguments;
        EXPECT_EQ (engine.getEditGeneration() != generation, c.committed) << c.arguments;
        EXPECT_EQ (cellText (pattern (7).rows[0].notes[0]), c.row0) << c.arguments;
    }
}

TEST_F (McpEditPattern, TheCellCapIsCheckedBeforeAnyWrite)
{
    // Rows repeat modulo 16 so that each one exists in pattern 7, and only the length of the list
    // can cause a refusal. The cap counts array entries, not distinct positions: 4096 entries
    // write each row of column 1 256 times.
    const auto cellsOf = [] (int count) {
        juce::StringArray cells;
        for (int i = 0; i < count; ++i)
            cells.add (R"({"row": )" + juce::String (i % 16) + R"(, "column": 1, "note": 50})");
        return R"({"pattern_id": 7, "cells": [)" + cells.joinIntoString (",") + "]}";
    };
    EXPECT_EQ (call (toolSetNotes, cellsOf (4097)), "error: Too many cells in one call (max 4096)");
    EXPECT_EQ (pattern (7).rows[0].notes[1].note, -1);
    // 4096 times "{}," plus a last "{}" makes 4097 empty objects. Each lacks its row, so getting
    // the cap message shows that the length is tested before the entries are looked at.
    EXPECT_EQ (call (toolSetFx, R"({"pattern_id": 7, "cells": [)" + juce::String::repeatedString ("{},", 4096) + "{}]}"),
               "error: Too many cells in one call (max 4096)");

    EXPECT_EQ (call (toolSetNotes, cellsOf (4096)), R"({"cells_written": 4096})");
    EXPECT_EQ (pattern (7).rows[0].notes[1].note, 50);
}

// A failing call changes nothing, so the views are not refreshed for it.
TEST_F (McpEditPattern, AFailingEditLeavesTheViewsAlone)
{
    // The change callback belongs to the server and not to the handlers, so this test calls the
    // tool by name through callTool(), on the fixture's engine.
    McpServer server (engine);
    int changes = 0;
    server.onChange = [&] { ++changes; };

    // Hides the fixture's call() inside this test and returns the bare ToolError message, without
    // the "error: " prefix.
    const auto call = [&] (const juce::String& arguments) {
        try
        {
            server.callTool ("set_notes", args (arguments));
        }
        catch (const ToolError& e)
        {
            return juce::String (e.what());
        }
        return juce::String ("(no failure)");
    };
    EXPECT_EQ (call (R"({"pattern_id": 7, "cells": [{"row": 99}]})"), "row out of range: 99");
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (call (R"({"pattern_id": 7, "cells": [{"row": 1, "note": 50}, {"row": 99}]})"), "row out of range: 99");
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (pattern (7).rows[1].notes[0].note, -1);
    EXPECT_EQ (call (R"({"pattern_id": 7, "cells": [{"row": 1, "note": 50}]})"), "(no failure)");
    EXPECT_EQ (changes, 1);
}

// A new column goes to the end of its owner's group and pushes later columns, with their cells,
// one place to the right. Adding an effect column to note column 0 turns 0,1s,1 into 0,0,1s,1, so
// the cell at 1:1 moves to 1:2. Removing a column closes the gap and drops its cells.
TEST_F (McpEditPattern, FxColumnsAreAddedInTheirOwnersGroupAndRemovedWithTheirCells)
{
    struct Case
    {
        const char* tool; // "add" or "remove"
        const char* arguments;
        const char* reply;
        const char* owners;
        const char* cells;
    };
    // note_column defaults to 0, and kind is compared exactly, so "Send" is refused. In the case
    // that names the frozen pattern 8, the owners and cells listed are those of pattern 7, which
    // must be untouched.
    const std::vector<Case> cases = {
        { "add", R"({"pattern_id": 7, "kind": "fx"})", R"({"fx_column": 1})", "0,0,1s,1", "1:2=3128 2:3=C64" },
        { "add", R"({"pattern_id": 7, "note_column": 1, "kind": "send"})", R"({"fx_column": 3})", "0,1s,1,1s",
          "1:1=3128 2:2=C64" },
        { "add", R"({"pattern_id": 7, "note_column": 1, "kind": "Send"})", "error: kind must be fx or send", "0,1s,1",
          "1:1=3128 2:2=C64" },
        { "add", R"({"pattern_id": 7, "kind": 5})", "error: kind must be fx or send", "0,1s,1", "1:1=3128 2:2=C64" },
        { "add", R"({"pattern_id": 7, "note_column": 2, "kind": "fx"})", "error: note_column out of range", "0,1s,1",
          "1:1=3128 2:2=C64" },
        { "add", R"({"pattern_id": 7, "note_column": -1, "kind": "fx"})", "error: note_column out of range", "0,1s,1",
          "1:1=3128 2:2=C64" },
        { "add", R"({"pattern_id": 7, "kind": ""})", "error: kind must be fx or send", "0,1s,1",
          "1:1=3128 2:2=C64" },
        { "add", R"({"pattern_id": 8, "kind": "fx"})", "error: Pattern 8 is frozen; call unfreeze_pattern before editing it",
          "0,1s,1", "1:1=3128 2:2=C64" },
        { "remove", R"({"pattern_id": 7, "fx_column": 0})", R"({"removed": true})", "1s,1", "1:0=3128 2:1=C64" },
        { "remove", R"({"pattern_id": 7, "fx_column": 1})", R"({"removed": true})", "0,1", "2:1=C64" },
        { "remove", R"({"pattern_id": 7, "fx_column": 3})", "error: fx_column out of range", "0,1s,1", "1:1=3128 2:2=C64" },
        { "remove", R"({"pattern_id": 7, "fx_column": -1})", "error: fx_column out of range", "0,1s,1",
          "1:1=3128 2:2=C64" },
        { "remove", R"({"pattern_id": 7})", "error: Missing required argument: fx_column", "0,1s,1", "1:1=3128 2:2=C64" },
    };
    for (const auto& c : cases)
    {
        SetUp();
        const auto tool = juce::String (c.tool) == "add" ? toolAddFxColumn : toolRemoveFxColumn;
        EXPECT_EQ (call (tool, c.arguments), c.reply) << c.arguments;
        const auto p = pattern (7);
        EXPECT_EQ (ownersOf (p), c.owners) << c.arguments;
        // The column count is held in effectColumns, in fxDefs and in the fx list of each row.
        // They must agree, or a column index taken from one could run past the end of another. Row
        // 5 has no content in the song, so it shows that empty rows are resized too.
        EXPECT_EQ ((size_t) p.effectColumns, p.fxDefs.size()) << c.arguments;
        EXPECT_EQ (p.rows[5].fx.size(), p.fxDefs.size()) << c.arguments;
        EXPECT_EQ (fxCellsOf (p), c.cells) << c.arguments;
    }

    // The ninth column is refused and changes nothing.
    SetUp();
    // Three columns from the song and five more make eight, the maximum.
    for (int i = 0; i < 5; ++i)
        call (toolAddFxColumn, R"({"pattern_id": 7, "kind": "fx"})");
    const auto full = pattern (7);
    const auto generation = engine.getEditGeneration();
    EXPECT_EQ (call (toolAddFxColumn, R"({"pattern_id": 7, "kind": "fx"})"),
               "error: Pattern already has the maximum of 8 FX/Send columns");
    EXPECT_EQ (pattern (7), full);
    EXPECT_EQ (engine.getEditGeneration(), generation);
}

// Calls the Pattern method directly. It limits an owner outside the pattern to the nearest note
// column, where the tool tested above refuses it.
TEST_F (McpEditPattern, AddFxColumnHoldsTheOwnerToThePatternsColumns)
{
    Pattern p;
    p.reshape (1, 1, 3, 3);
    p.fxDefs = { FxColumnDef { 0, false }, FxColumnDef { 0, false }, FxColumnDef { 2, false } };
    // From owners 0,0,2, a Send for note column 1, which owns nothing yet, goes between the groups
    // at index 2. Owner 5 is limited to 2 and lands at the end, index 4. Owner -3 is limited to 0
    // and follows the two columns already there, again at index 2.
    EXPECT_EQ (p.addFxColumn (1, true), 2);
    EXPECT_EQ (p.addFxColumn (5, false), 4);
    EXPECT_EQ (p.addFxColumn (-3, false), 2);
    EXPECT_EQ (ownersOf (p), "0,0,0,1s,2,2");
}

// Columns 0 and 2 of pattern 7 are effect columns and take 0-9 or A-Z; column 1 is a Send column
// and takes hex digits, so "f" passes there and "G" does not. Commands are trimmed and stored in
// upper case, and a blank one empties the cell.
TEST_F (McpEditPattern, SetFxChecksCommandsAgainstTheColumnKind)
{
    struct Case
    {
        const char* cell;
        const char* reply;
        const char* cells; // every written effect cell afterwards (1:1=3128 2:2=C64 before)
    };
    // Cases with two mistakes show the order of the checks: row 16 is reported before fx_column 9,
    // the fx_column range before a missing command, and param 300 before the bad command " Zq ".
    // In "0:2=70" the command is 7 and the parameter 0.
    const std::vector<Case> cases = {
        { R"({"row": 0, "fx_column": 0, "command": "a", "param": 16})", R"({"cells_written": 1})", "0:0=A16 1:1=3128 2:2=C64" },
        { R"({"row": 0, "fx_column": 0, "command": " z ", "param": 255})", R"({"cells_written": 1})",
          "0:0=Z255 1:1=3128 2:2=C64" },
        { R"({"row": 0, "fx_column": 2, "command": "7", "param": 0})", R"({"cells_written": 1})", "0:2=70 1:1=3128 2:2=C64" },
        { R"({"row": 0, "fx_column": 0, "command": " Zq ", "param": 300})", "error: param must be an integer from 0 to 255",
          "1:1=3128 2:2=C64" },
        { R"({"row": 0, "fx_column": 2, "command": "7", "param": -4})", "error: param must be an integer from 0 to 255",
          "1:1=3128 2:2=C64" },
        { R"({"row": 2, "fx_column": 2, "param": 9})", "error: Missing required argument: command", "1:1=3128 2:2=C64" },
        { R"({"row": 1, "fx_column": 0, "command": "AB"})", "error: command must be 0-9 or A-Z", "1:1=3128 2:2=C64" },
        { R"({"row": 2, "fx_column": 2, "command": "  ", "param": 9})", R"({"cells_written": 1})", "1:1=3128" },
        { R"({"row": 1, "fx_column": 1, "command": "f", "param": 255})", R"({"cells_written": 1})", "1:1=F255 2:2=C64" },
        { R"({"row": 1, "fx_column": 1, "command": "G"})", "error: Send columns take a hex digit 0-F (the Global FX slot)",
          "1:1=3128 2:2=C64" },
        { R"({"row": 1, "fx_column": 0, "command": "#"})", "error: command must be 0-9 or A-Z", "1:1=3128 2:2=C64" },
        { R"({"row": 1, "fx_column": 0, "command": "é"})", "error: command must be 0-9 or A-Z", "1:1=3128 2:2=C64" },
        { R"({"row": 1, "command": "A"})", "error: Missing required argument: fx_column", "1:1=3128 2:2=C64" },
        { R"({"fx_column": 9, "command": "A"})", "error: Missing required argument: row", "1:1=3128 2:2=C64" },
        { R"({"row": 16, "fx_column": 9})", "error: row out of range: 16", "1:1=3128 2:2=C64" },
        { R"({"row": 0, "fx_column": 3})", "error: fx_column out of range: 3", "1:1=3128 2:2=C64" },
    };
    for (const auto& c : cases)
    {
        SetUp();
        // fromUTF8 is needed for the case with an accented letter, because the plain juce::String
        // constructor takes its char text as ASCII.
        EXPECT_EQ (call (toolSetFx, R"({"pattern_id": 7, "cells": [)" + juce::String::fromUTF8 (c.cell) + "]}"), c.reply)
            << c.cell;
        EXPECT_EQ (fxCellsOf (pattern (7)), c.cells) << c.cell;
    }

    SetUp();
    // The first cell is valid for column 0, but X is no hex digit for the Send column in the
    // second, so neither may be written.
    EXPECT_EQ (call (toolSetFx, R"({"pattern_id": 7, "cells": [{"row": 3, "fx_column": 0, "command": "B"},
                                                              {"row": 3, "fx_column": 1, "command": "X"}]})"),
               "error: Send columns take a hex digit 0-F (the Global FX slot)");
    EXPECT_EQ (fxCellsOf (pattern (7)), "1:1=3128 2:2=C64") << "a failing call writes no cell";
    EXPECT_EQ (call (toolSetFx, R"({"pattern_id": 8, "cells": []})"),
               "error: Pattern 8 is frozen; call unfreeze_pattern before editing it");
}

// Follows one pattern through freezing, refused edits, unfreezing and editing again. The calls
// build on each other, so their order matters and the song is not reloaded between them.
TEST_F (McpEditPattern, FreezeRendersAndLocksThePatternUntilUnfrozen)
{
    EXPECT_EQ (call (toolFreezePattern, "{}"), "error: Missing required argument: pattern_id");
    const auto before = song();
    EXPECT_TRUE (call (toolFreezePattern, R"({"pattern_id": 70})").startsWith ("error: "));
    EXPECT_EQ (song().patterns, before.patterns);
    // Tracks count from 0, so 3 is the audio track "Vox".
    EXPECT_EQ (call (toolFreezePattern, R"({"pattern_id": 7, "track": 3})"),
               "error: Patterns can only be frozen on tracker or MIDI tracks.");

    const auto reply = args (call (toolFreezePattern, R"({"pattern_id": 7})"));
    ASSERT_TRUE ((bool) reply["frozen"]) << toReplyText (reply);
    // This copy keeps the file path and the rows of the frozen state, which the checks after
    // unfreezing need.
    const auto frozen = pattern (7);
    EXPECT_EQ (reply["file"].toString(), frozen.freezeFile);
    EXPECT_TRUE (juce::File (frozen.freezeFile).existsAsFile());
    EXPECT_EQ ((double) reply["bpm"], 120.0);
    // The length is the sample count over the sample rate. Four beats at 120 BPM last 4 * 60 / 120
    // = 2 seconds, which is the lower bound tested next.
    EXPECT_NEAR ((double) reply["seconds"], (double) frozen.freezeTotalSamples / frozen.freezeSampleRate, 1e-9);
    EXPECT_GE ((double) reply["seconds"], 2.0) << "four beats at 120 BPM, and a tail";

    EXPECT_EQ (call (toolSetNotes, R"({"pattern_id": 7, "cells": []})"),
               "error: Pattern 7 is frozen; call unfreeze_pattern before editing it");
    EXPECT_TRUE (call (toolGetPattern, R"({"pattern_id": 7})").startsWith ("{"));

    EXPECT_EQ (call (toolUnfreezePattern, "{}"), "error: Missing required argument: pattern_id");
    EXPECT_EQ (call (toolUnfreezePattern, R"({"pattern_id": 70})"), "error: No such pattern");
    // Unfreezing twice is no error; the reply tells whether there was a freeze to undo.
    EXPECT_EQ (call (toolUnfreezePattern, R"({"pattern_id": 7})"), R"({"was_frozen": true})");
    EXPECT_EQ (call (toolUnfreezePattern, R"({"pattern_id": 7})"), R"({"was_frozen": false})");
    EXPECT_FALSE (juce::File (frozen.freezeFile).existsAsFile()) << "the file the engine wrote goes with the freeze";
    const auto thawed = pattern (7);
    EXPECT_EQ (thawed.rows, frozen.rows);
    EXPECT_EQ (call (toolSetNotes, R"({"pattern_id": 7, "cells": [{"row": 1, "note": 50}]})"), R"({"cells_written": 1})");
}
} // namespace velmora::mcp::test
