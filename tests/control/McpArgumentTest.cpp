// Wrong arguments and limits across the whole catalogue: every integer
// argument of every tool takes only a whole JSON number inside its range,
// every boolean only true or false, every choice only its listed texts, every
// note only a note; a required argument is required, and a call that fails
// leaves the song exactly as it was.
#include "McpEditTestSupport.h"

#include "control/McpServer.h"
#include "document/ProjectSerializer.h"

#include <algorithm>
#include <limits>
#include <set>
#include <tuple>

namespace velmora::mcp::test
{
namespace
{
// Fixture for the tests below. A refusal is proved in two parts: callByName turns it into a text
// that can be compared whole, and savedSong, taken before and after, shows by its bytes that the
// song did not move.
class McpArguments : public McpEditTest
{
protected:
    // The song as it would be saved now.
    juce::MemoryBlock savedSong()
    {
        // The same scratch file is written again on each call, and the bytes are read back from
        // disk, so two results compare what a saved song would hold. This relies on an unchanged
        // song being saved to the same bytes each time.
        const auto file = scratch().getChildFile ("saved.velmora");
        juce::String error;
        EXPECT_TRUE (ProjectSerializer::saveToFile (song(), file, &error)) << error;
        juce::MemoryBlock bytes;
        EXPECT_TRUE (file.loadFileAsData (bytes));
        return bytes;
    }

    // A call through the server's own tool table, as a client makes it.
    juce::String callByName (const juce::String& name, const juce::String& arguments)
    {
        try
        {
            // Going by name means the tool must be in the server's table, unlike call(), which is
            // handed a tool's function directly. Both parse their JSON text into arguments first.
            return toReplyText (server.callTool (name, args (arguments)));
        }
        catch (const ToolError& e)
        {
            // Only a ToolError becomes a reply; another exception type leaves the helper and fails
            // the test. The bytes of what() are decoded as UTF-8 because a juce::String built
            // straight from a char pointer expects plain ASCII.
            return "error: " + juce::String::fromUTF8 (e.what());
        }
    }

    // The engine belongs to the base fixture, which is constructed before this member and
    // destroyed after it, so the server can hold on to it for its whole life.
    McpServer server { engine };
};

// One row per argument under test. The error text is built from key and takes, so a tool that
// rewords its range must have its row changed to match word for word.
struct IntegerArgument
{
    const char* tool;
    const char* arguments; // valid arguments with "@" where the value under test goes
    const char* key;
    const char* takes;              // the error says "<key> must be <takes>"
    // Left null in the rows that take kAnInteger, whose error text names no range; those are tried
    // only with the values of kNotIntegers.
    const char* outOfRange = nullptr; // a whole number the argument does not take, if it has a fixed range
};

// Shared by the rows whose refusal names no limits, such as pattern_id, where which numbers are
// good depends on the song and not on the argument.
const char* const kAnInteger = "an integer";

// Every integer argument of the catalogue, each in a call that would succeed
// (or fail only later) with a good value in its place.
const std::vector<IntegerArgument> kIntegerArguments = {
    { "get_pattern", R"({"pattern_id": @})", "pattern_id", kAnInteger },
    { "get_pattern", R"({"pattern_id": 7, "start_row": @})", "start_row", "an integer of 0 or more", "-1" },
    { "get_pattern", R"({"pattern_id": 7, "row_count": @})", "row_count", "an integer of 1 or more", "0" },
    { "create_pattern", R"({"beats": @})", "beats", "an integer from 1 to 64", "-8" },
    { "create_pattern", R"({"steps_per_beat": @})", "steps_per_beat", "an integer from 1 to 16", "17" },
    { "create_pattern", R"({"note_columns": @})", "note_columns", "an integer from 1 to 32", "0" },
    { "delete_pattern", R"({"pattern_id": @})", "pattern_id", kAnInteger },
    { "resize_pattern", R"({"pattern_id": @, "beats": 2})", "pattern_id", kAnInteger },
    { "resize_pattern", R"({"pattern_id": 7, "beats": @})", "beats", "an integer from 1 to 64", "-8" },
    { "resize_pattern", R"({"pattern_id": 7, "steps_per_beat": @})", "steps_per_beat", "an integer from 1 to 16", "0" },
    { "resize_pattern", R"({"pattern_id": 7, "note_columns": @})", "note_columns", "an integer from 1 to 32", "33" },
    { "freeze_pattern", R"({"pattern_id": @})", "pattern_id", kAnInteger },
    { "freeze_pattern", R"({"pattern_id": 7, "track": @})", "track", "an integer of 0 or more", "-2" },
    { "unfreeze_pattern", R"({"pattern_id": @})", "pattern_id", kAnInteger },
    { "export_mixdown", R"({"path": "/nowhere/mix.wav", "sample_rate": @})", "sample_rate", kAnInteger },
    { "export_mixdown", R"({"path": "/nowhere/mix.wav", "bit_depth": @})", "bit_depth", kAnInteger },
    { "export_mixdown", R"({"path": "/nowhere/mix.ogg", "format": "ogg", "ogg_quality": @})", "ogg_quality",
      "an integer from 0 to 10", "11" },
    { "export_mixdown", R"({"path": "/nowhere/mix.mp3", "format": "mp3", "mp3_bitrate": @})", "mp3_bitrate", kAnInteger },
    // The bad cell comes after a good one, which must not be written either.
    { "set_notes", R"({"pattern_id": @, "cells": [{"row": 1, "note": "D-4"}]})", "pattern_id", kAnInteger },
    { "set_notes", R"({"pattern_id": 7, "cells": [{"row": 1, "note": "D-4"}, {"row": @}]})", "row", kAnInteger },
    { "set_notes", R"({"pattern_id": 7, "cells": [{"row": 1, "note": "D-4"}, {"row": 0, "column": @}]})", "column", kAnInteger },
    { "set_notes", R"({"pattern_id": 7, "cells": [{"row": 1, "note": "D-4"}, {"row": 0, "instrument": @}]})", "instrument",
      "an integer from -1 to 255", "256" },
    { "set_notes", R"({"pattern_id": 7, "cells": [{"row": 1, "note": "D-4"}, {"row": 0, "volume": @}]})", "volume",
      "an integer from -1 to 127", "128" },
    { "set_notes", R"({"pattern_id": 7, "cells": [{"row": 1, "note": "D-4"}, {"row": 0, "pan": @}]})", "pan",
      "an integer from -1 to 127", "-2" },
    { "set_notes", R"({"pattern_id": 7, "cells": [{"row": 1, "note": "D-4"}, {"row": 0, "delay": @}]})", "delay",
      "an integer from 0 to 255", "256" },
    { "add_fx_column", R"({"pattern_id": @, "kind": "fx"})", "pattern_id", kAnInteger },
    { "add_fx_column", R"({"pattern_id": 7, "note_column": @, "kind": "fx"})", "note_column", kAnInteger },
    { "remove_fx_column", R"({"pattern_id": @, "fx_column": 0})", "pattern_id", kAnInteger },
    { "remove_fx_column", R"({"pattern_id": 7, "fx_column": @})", "fx_column", kAnInteger },
    { "set_fx", R"({"pattern_id": @, "cells": [{"row": 0, "fx_column": 0, "command": "A"}]})", "pattern_id", kAnInteger },
    { "set_fx", R"({"pattern_id": 7, "cells": [{"row": 0, "fx_column": 0, "command": "A"}, {"row": @, "fx_column": 0, "command": "B"}]})",
      "row", kAnInteger },
    { "set_fx", R"({"pattern_id": 7, "cells": [{"row": 0, "fx_column": 0, "command": "A"}, {"row": 0, "fx_column": @, "command": "B"}]})",
      "fx_column", kAnInteger },
    { "set_fx", R"({"pattern_id": 7, "cells": [{"row": 0, "fx_column": 0, "command": "A"}, {"row": 0, "fx_column": 0, "command": "B", "param": @}]})",
      "param", "an integer from 0 to 255", "256" },
    { "add_instrument", R"({"kind": "synth", "synth_preset": @})", "synth_preset", "an integer from 0 to 4", "5" },
    { "add_instrument", R"({"kind": "midi_out", "midi_channel": @})", "midi_channel", "an integer from 1 to 16", "17" },
    { "set_instrument_preset", R"({"instrument_index": @, "preset": "saw"})", "instrument_index", kAnInteger },
    { "remove_instrument", R"({"instrument_index": @})", "instrument_index", kAnInteger },
    { "set_global_fx", R"({"slot": @, "return_level": 0.5})", "slot", "0-15", "16" },
    { "track_insert", R"({"track": @, "action": "clear", "slot": 0})", "track", "a track index, or -1 for the master bus", "-2" },
    { "track_insert", R"({"track": 0, "action": "bypass", "slot": @})", "slot", kAnInteger },
    { "set_track", R"({"track": @, "name": "Renamed"})", "track", kAnInteger },
    { "set_track", R"({"track": 1, "name": "Renamed", "send": @})", "send", "a Global FX slot 0-15", "16" },
    { "remove_track", R"({"track": @})", "track", kAnInteger },
    { "add_clip", R"({"track": @, "pattern_id": 7, "start_beat": 4})", "track", kAnInteger },
    { "add_clip", R"({"track": 0, "pattern_id": @, "start_beat": 4})", "pattern_id", kAnInteger },
    { "update_clip", R"({"clip_id": @, "start_beat": 2})", "clip_id", kAnInteger },
    { "update_clip", R"({"clip_id": 100, "track": @, "start_beat": 2})", "track", kAnInteger },
    { "remove_clip", R"({"clip_id": @})", "clip_id", kAnInteger },
    { "play_pattern", R"({"pattern_id": @})", "pattern_id", kAnInteger },
    { "play_pattern", R"({"pattern_id": 7, "track": @})", "track", "an integer of 0 or more", "-1" },
};

// What clients send where a whole number belongs: a track's name most often.
const std::vector<const char*> kNotIntegers = {
    R"("Lead Arp")", R"("1")", R"("NaN")", R"("")", "[1]", "[]", R"({"index": 1})", "true", "false", "0.5", "1.9", "-0.1",
    "1e-300", "4294967297", "-4294967295", "18446744073709551617", "1e300",
};

// Tries each row with each wrong value, one call at a time. For create_pattern's beats, the text
// "1", the fraction 0.5 and the out-of-range -8 must all give "error: beats must be an integer
// from 1 to 64".
TEST_F (McpArguments, EveryIntegerArgumentRefusesWhatIsNotAWholeNumberInItsRange)
{
    const auto before = savedSong();
    for (const auto& argument : kIntegerArguments)
    {
        // A fresh copy for each row, so one argument's out-of-range number is not carried into the
        // next. The huge values catch narrowing: 4294967297 is 2^32 + 1, which cut to 32 bits
        // would be a perfectly good 1, and 1e-300 would truncate to 0.
        std::vector<const char*> values = kNotIntegers;
        if (argument.outOfRange != nullptr)
            values.push_back (argument.outOfRange);
        // A wrong type and a number out of range get the same text, so one expected string serves
        // all the values of a row.
        const auto expected = "error: " + juce::String (argument.key) + " must be " + argument.takes;
        for (const auto* value : values)
        {
            // The value goes in as raw JSON and brings its own quotes if it is a text: {"beats":
            // @} becomes {"beats": "1"} or {"beats": 0.5}. The "@" in a template must therefore
            // stand unquoted.
            const auto arguments = juce::String (argument.arguments).replace ("@", value);
            EXPECT_EQ (callByName (argument.tool, arguments), expected) << argument.tool << " " << arguments;
            // Many rows carry a second, valid change, such as "name": "Renamed" or a good first
            // cell. A tool that applied it before noticing the wrong number would be caught here,
            // even with the right error text.
            EXPECT_EQ (savedSong(), before) << argument.tool << " " << arguments;
        }
    }
    // Playback is not part of the saved bytes, so a play_pattern call that started the transport
    // before refusing its argument has to be looked for separately.
    EXPECT_FALSE (engine.isPlaying());
}

// "tool.key" for every argument of the catalogue of one JSON type, those of
// the cells of set_notes and set_fx included.
std::set<juce::String> catalogueArgumentsOfType (const McpServer& server, const juce::String& type)
{
    // A set, so an argument found twice within one tool counts once. Names carry the tool but not
    // the nesting: the row of a set_notes cell is "set_notes.row", which is how the tables spell
    // it too.
    std::set<juce::String> found;
    for (const auto& tool : server.getTools())
    {
        // Schemas still to be looked through. It starts with the tool's own and grows by the item
        // schemas of its list arguments, so cells inside lists are reached without recursion.
        std::vector<juce::var> schemas { tool.inputSchema };
        while (! schemas.empty())
        {
            // Copied before the pop, which destroys the element. A juce::var holds its object by
            // reference count, so the copy is cheap and keeps the properties alive during the
            // loop.
            const auto schema = schemas.back();
            schemas.pop_back();
            // A var without properties, or one that is no object at all, gives a null pointer here
            // and is simply dropped. That ends the walk.
            if (auto* properties = schema["properties"].getDynamicObject())
                for (const auto& property : properties->getProperties())
                {
                    if (property.value["type"].toString() == type)
                        found.insert (tool.name + "." + property.name.toString());
                    // Pushed for every property, whether it is a list or not: asking for "items"
                    // where there are none gives an empty var, which the next round discards.
                    schemas.push_back (property.value["items"]);
                }
        }
    }
    return found;
}

// A template because the two tables have different row types; a row needs only tool and key. The
// check runs one way, from the catalogue to the table, and reports each argument without a row by
// its name.
template <typename Row>
void expectTableCovers (const std::vector<Row>& table, const std::set<juce::String>& inCatalogue)
{
    std::set<juce::String> inTable;
    for (const auto& row : table)
        inTable.insert (juce::String (row.tool) + "." + row.key);
    // inTable is a set, so the count is 1 or 0, and several rows for one argument would still
    // pass.
    for (const auto& key : inCatalogue)
        EXPECT_EQ (inTable.count (key), 1u) << key << " is missing from the table";
}

TEST_F (McpArguments, TheTableCoversEveryIntegerArgumentOfTheCatalogue)
{
    const auto inCatalogue = catalogueArgumentsOfType (server, "integer");
    // The table holds 50 different tool and key pairs as well, so this count and the cover check
    // together make the two sets equal. The count also stops the test from passing on an empty
    // walk. A new integer argument needs a new row and a higher number here.
    EXPECT_EQ (inCatalogue.size(), 50u);
    expectTableCovers (kIntegerArguments, inCatalogue);
}

// Needs no text or range of its own, unlike IntegerArgument, because each boolean argument is
// refused with the same words, "must be true or false".
struct BooleanArgument
{
    const char* tool;
    const char* arguments; // valid arguments with "@" where the value under test goes
    const char* key;
};

// Every boolean argument of the catalogue, each in a call that would succeed with true or false.
const std::vector<BooleanArgument> kBooleanArguments = {
    { "export_mixdown", R"({"path": "/nowhere/mix.wav", "tail": @})", "tail" },
    { "set_notes", R"({"pattern_id": 7, "cells": [{"row": 1, "note": "D-4"}, {"row": 0, "clear": @}]})", "clear" },
    { "set_global_fx", R"({"slot": 2, "clear": @})", "clear" },
    { "set_global_fx", R"({"slot": 2, "bypassed": @})", "bypassed" },
    { "track_insert", R"({"track": 0, "action": "bypass", "slot": 0, "bypassed": @})", "bypassed" },
    { "set_track", R"({"track": 1, "name": "Renamed", "muted": @})", "muted" },
    { "set_track", R"({"track": 1, "name": "Renamed", "solo": @})", "solo" },
    { "set_track", R"({"track": 0, "name": "Renamed", "send": 2, "send_bypassed": @})", "send_bypassed" },
    { "set_track", R"({"track": 0, "name": "Renamed", "send": 2, "remove_send": @})", "remove_send" },
};

// What JUCE would have read as a boolean: "on" as false, any object or list as true.
const std::vector<const char*> kNotBooleans = {
    R"("on")", R"("true")", R"("false")", R"("")", "[false]", "[]", R"({"value": false})", "0", "1", "0.5",
};

TEST_F (McpArguments, EveryBooleanArgumentTakesOnlyTrueOrFalse)
{
    // Track 0 sends to slot 2, so a remove_send read as true would delete it.
    engine.mutateProject ([] (Project& p) { p.tracks[0].sends = { TrackSend { 2, 0.5f, false } }; });
    // Taken after the send has been added, so the send is part of the song that each refused call
    // must leave alone.
    const auto before = savedSong();
    for (const auto& argument : kBooleanArguments)
        for (const auto* value : kNotBooleans)
        {
            const auto arguments = juce::String (argument.arguments).replace ("@", value);
            EXPECT_EQ (callByName (argument.tool, arguments), "error: " + juce::String (argument.key) + " must be true or false")
                << argument.tool << " " << arguments;
            EXPECT_EQ (savedSong(), before) << argument.tool << " " << arguments;
        }
    // Coverage is checked in the same test, so a boolean argument added to a tool fails here until
    // it has a row in the table.
    expectTableCovers (kBooleanArguments, catalogueArgumentsOfType (server, "boolean"));
}

// A choice takes only its listed texts, as written; the export's format is
// the one read in any case, as its schema says.
TEST_F (McpArguments, EveryChoiceTakesOnlyItsListedTexts)
{
    // The refusals come in three forms: the list of choices, "must be a text" for a value of
    // another type, and "Unknown ..." with the text repeated. Which one applies depends on the
    // tool: add_fx_column answers the number 5 with its list of choices, while transport answers a
    // list with "must be a text".
    const std::vector<std::pair<const char*, const char*>> calls = {
        { R"({"pattern_id": 7, "kind": "Send"})", "error: kind must be fx or send" },
        { R"({"pattern_id": 7, "kind": 5})", "error: kind must be fx or send" },
        { R"({"pattern_id": 7, "kind": ["send"]})", "error: kind must be fx or send" },
        { R"({"pattern_id": 7, "kind": ""})", "error: kind must be fx or send" },
        { R"({"path": "/nowhere/mix.wav", "range": "LOOP"})", "error: range must be song or loop" },
        { R"({"path": "/nowhere/mix.wav", "range": 1})", "error: range must be song or loop" },
        { R"({"path": "/nowhere/mix.wav", "format": ["wav"]})", "error: format must be a text" },
        { R"({"action": ["play"]})", "error: action must be a text" },
        { R"({"action": "Play"})", "error: Unknown action: Play" },
        { R"({"kind": "Effects"})", "error: kind must be instruments, effects or native_effects" },
        { R"({"type": {"name": "tracker"}})", "error: type must be a text" },
        { R"({"kind": "SYNTH"})", "error: Unknown kind: SYNTH" },
        { R"({"track": 0, "action": "Clear", "slot": 0})", "error: Unknown action: Clear" },
    };
    // Entry i names the tool for entry i of calls: tools[7] is transport and belongs to {"action":
    // ["play"]}. The loop runs over the size of calls, so both must be extended together and in
    // the same order, or the index runs past this array.
    const char* const tools[] = { "add_fx_column", "add_fx_column", "add_fx_column", "add_fx_column", "export_mixdown",
                                  "export_mixdown", "export_mixdown", "transport", "transport", "list_plugins",
                                  "add_track", "add_instrument", "track_insert" };
    const auto before = savedSong();
    for (size_t i = 0; i < calls.size(); ++i)
    {
        EXPECT_EQ (callByName (tools[i], calls[i].first), calls[i].second) << tools[i] << " " << calls[i].first;
        EXPECT_EQ (savedSong(), before) << calls[i].first;
    }
    // Both "Play" and ["play"] were sent to transport above; neither may have started it.
    EXPECT_FALSE (engine.isPlaying());
    // Any case of the format reaches the folder test, which comes later.
    EXPECT_EQ (callByName ("export_mixdown", R"({"path": "/nowhere/mix.mp3", "format": "MP3"})"),
               "error: The folder does not exist: /nowhere");
}

TEST_F (McpArguments, ANoteIsANoteNameOffClearOrAMidiNumber)
{
    const auto before = savedSong();
    // The limits follow from C-4 being 60: G-9 is 10 * 12 + 7 = 127, the highest note, so "G#9"
    // would be 128 and is refused like the number 128. The number -1 is refused too, although -1
    // is what an empty cell stores; only "---" writes it.
    for (const auto* value : { R"("Dog")", R"("abc")", R"("C-10")", R"("G#9")", R"("")", R"("H-4")", R"("128")",
                               R"("===")", R"("C-4 x")", R"("-1")", "128", "-1", "true", "[60]", R"({"n": 60})" })
    {
        // The good D-4 in row 1 comes first, so the unchanged song also shows that the cells are
        // all checked before one is written. Each value is pasted in as raw JSON, quotes included.
        const auto arguments = R"({"pattern_id": 7, "cells": [{"row": 1, "note": "D-4"}, {"row": 2, "note": )" + juce::String (value) + "}]}";
        EXPECT_EQ (callByName ("set_notes", arguments),
                   R"(error: note must be a note name ("C-4", "F#3", "OFF", "---") or a MIDI number 0-127)")
            << value;
        EXPECT_EQ (savedSong(), before) << value;
    }

    // Letters are read in either case and flats are understood: "Bb3" is 4 * 12 + 10 = 58. A MIDI
    // number may come as a text or as a number. Note off is stored as -2 and an empty cell as -1.
    const std::vector<std::pair<const char*, int>> notes = {
        { R"("c-4")", 60 }, { R"("G-9")", 127 }, { R"("Bb3")", 58 }, { R"("127")", 127 }, { "0", 0 },
        { R"("off")", -2 }, { R"("OFF")", -2 }, { R"("---")", -1 },
    };
    // Each value overwrites the same cell, row 0 of the first column, so these calls are meant to
    // change the song and the saved bytes are not compared.
    for (const auto& [value, note] : notes)
    {
        EXPECT_EQ (callByName ("set_notes", R"({"pattern_id": 7, "cells": [{"row": 0, "note": )" + juce::String (value) + "}]}"),
                   R"({"cells_written": 1})");
        EXPECT_EQ (pattern (7).rows[0].notes[0].note, note) << value;
    }
}

// Every argument the catalogue lists as required, taken away from a call
// that would succeed, is missed by name; the cells' own are required too.
TEST_F (McpArguments, EveryRequiredArgumentIsRequired)
{
    // One complete call for each tool that lists required arguments. Optional ones are mostly left
    // out, so that a missing argument is the only thing wrong once a key has been taken away.
    const std::vector<std::pair<const char*, const char*>> goodCalls = {
        { "list_plugins", R"({"kind": "native_effects"})" },
        { "delete_pattern", R"({"pattern_id": 7})" },
        { "resize_pattern", R"({"pattern_id": 7})" },
        { "freeze_pattern", R"({"pattern_id": 7})" },
        { "unfreeze_pattern", R"({"pattern_id": 7})" },
        { "export_mixdown", R"({"path": "/nowhere/mix.wav"})" },
        { "get_pattern", R"({"pattern_id": 7})" },
        { "set_notes", R"({"pattern_id": 7, "cells": [{"row": 1, "note": "D-4"}]})" },
        { "add_fx_column", R"({"pattern_id": 7, "kind": "fx"})" },
        { "remove_fx_column", R"({"pattern_id": 7, "fx_column": 0})" },
        { "set_fx", R"({"pattern_id": 7, "cells": [{"row": 1, "fx_column": 0, "command": "A"}]})" },
        { "add_instrument", R"({"kind": "synth"})" },
        { "set_instrument_preset", R"({"instrument_index": 0})" },
        { "remove_instrument", R"({"instrument_index": 0})" },
        { "set_global_fx", R"({"slot": 2})" },
        { "track_insert", R"({"track": 0, "action": "clear", "slot": 0})" },
        { "add_track", R"({"type": "tracker"})" },
        { "set_track", R"({"track": 1})" },
        { "remove_track", R"({"track": 1})" },
        { "add_clip", R"({"track": 0, "pattern_id": 7, "start_beat": 4})" },
        { "update_clip", R"({"clip_id": 100})" },
        { "remove_clip", R"({"clip_id": 100})" },
        { "play_pattern", R"({"pattern_id": 7})" },
    };
    const auto before = savedSong();
    int checked = 0;
    for (const auto& tool : server.getTools())
    {
        // A schema without a "required" list gives null here, and the tool is passed over; such
        // tools need no entry in goodCalls.
        const auto* required = tool.inputSchema["required"].getArray();
        if (required == nullptr)
            continue;
        const auto good = std::find_if (goodCalls.begin(), goodCalls.end(), [&] (const auto& c) { return tool.name == c.first; });
        // Stops the test by the tool's name when a tool with required arguments has no call in the
        // table, before the end iterator would be read.
        ASSERT_NE (good, goodCalls.end()) << tool.name;
        for (const auto& key : *required)
        {
            // Parsed anew for each key, because removeProperty changes the object itself. With one
            // shared object the second round would lack two arguments, and the error might name
            // the wrong one.
            auto arguments = args (good->second);
            arguments.getDynamicObject()->removeProperty (key.toString());
            // The reduced object is turned back into JSON so that it takes the same path as a
            // client's call. For delete_pattern without its pattern_id that is an empty object,
            // and the error must name pattern_id.
            EXPECT_EQ (callByName (tool.name, juce::JSON::toString (arguments, true)), "error: Missing required argument: " + key.toString())
                << tool.name;
            EXPECT_EQ (savedSong(), before) << tool.name << " " << key.toString();
            ++checked;
        }
    }
    // The number of required keys over all tools at the top level, so the loop cannot pass by
    // checking nothing. It changes when a tool gains or loses one. Keys required inside a cell are
    // not counted; they are tried by hand below.
    EXPECT_EQ (checked, 30);

    // set_fx without its command would have cleared the cell.
    for (const auto& [tool, arguments, key] : std::vector<std::tuple<const char*, const char*, const char*>> {
             { "set_fx", R"({"pattern_id": 7, "cells": [{"row": 1, "fx_column": 1}]})", "command" },
             { "set_fx", R"({"pattern_id": 7, "cells": [{"row": 1, "command": "3"}]})", "fx_column" },
             { "set_fx", R"({"pattern_id": 7, "cells": [{"fx_column": 1, "command": "3"}]})", "row" },
             { "set_notes", R"({"pattern_id": 7, "cells": [{"note": "C-4"}]})", "row" } })
    {
        EXPECT_EQ (callByName (tool, arguments), "error: Missing required argument: " + juce::String (key)) << arguments;
        EXPECT_EQ (savedSong(), before) << arguments;
    }
}

// A bank or preset of empty text would match every name and pick the first.
TEST_F (McpArguments, AnEmptyBankOrPresetIsRefused)
{
    const auto before = savedSong();
    EXPECT_EQ (callByName ("set_instrument_preset", R"({"instrument_index": 0, "preset": ""})"),
               "error: preset must be a name or a 0-based index");
    // The bank here is a single space, not an empty text: blank counts as empty.
    EXPECT_EQ (callByName ("set_instrument_preset", R"({"instrument_index": 0, "bank": " "})"),
               "error: bank must be a name or a 0-based index");
    EXPECT_EQ (savedSong(), before);
}

// The built-in Drum Synth is an instrument: no effect slot takes it.
TEST_F (McpArguments, AnEffectSlotTakesOnlyEffects)
{
    const auto before = savedSong();
    const auto refusal = juce::String ("error: Drum Synth is an instrument; an effect slot takes only effects");
    EXPECT_EQ (callByName ("set_global_fx", R"({"slot": 2, "plugin_id": "velmora.bundled.VDrB"})"), refusal);
    EXPECT_EQ (callByName ("track_insert", R"({"track": 0, "action": "add", "plugin_id": "velmora.bundled.VDrB"})"), refusal);
    // Track -1 is the master bus, so the same refusal is asked of a Global FX slot, a track's
    // inserts and the master's inserts.
    EXPECT_EQ (callByName ("track_insert", R"({"track": -1, "action": "add", "plugin_id": "velmora.bundled.VDrB"})"), refusal);
    EXPECT_EQ (savedSong(), before);
    // An effect still goes in.
    EXPECT_EQ (callByName ("set_global_fx", R"({"slot": 2, "plugin_id": "velmora.fx.limiter"})"), R"({"slot": 2})");
}

TEST_F (McpArguments, AWholeNumberWrittenWithAFractionPartIsThatNumber)
{
    // JUCE's JSON parser reads 1.0 as a double and not as an int, so a test of the type alone
    // would refuse it. The next check shows that the right track went: with index 1 removed,
    // "Keys" has moved up into its place.
    EXPECT_EQ (call (toolRemoveTrack, R"({"track": 1.0})"), R"({"removed": true})");
    EXPECT_EQ (song().tracks[1].name, "Keys");
    EXPECT_EQ (call (toolSetNotes, R"({"pattern_id": 7.0, "cells": [{"row": 2.0, "column": 1.0, "volume": 5e1}]})"),
               R"({"cells_written": 1})");
    // 5e1 is 50, written to row 2, column 1, which the call gave as 2.0 and 1.0.
    EXPECT_EQ (pattern (7).rows[2].notes[1].volume, 50);
    EXPECT_EQ (call (toolSetGlobalFx, R"({"slot": 15.0})"), R"({"slot": 15})");
}

// One wrong part of a call is found before any other part is carried out.
TEST_F (McpArguments, AFailingCallChangesNothing)
{
    // Each call joins something valid to something that must be refused, often with the valid part
    // first: a bpm of 177 goes with the unknown action "pause", and a new name and gain with a
    // send_level of "half".
    const std::vector<std::pair<Handler, const char*>> calls = {
        { toolSetNotes, R"({"pattern_id": 7, "cells": [{"row": 1, "note": "D-4"}, {"row": 2, "note": "E-4"}, {"row": 16}]})" },
        { toolSetNotes, R"({"pattern_id": 7, "cells": [{"row": 1, "note": "D-4"}, {"row": 2, "note": "H-4"}]})" },
        { toolSetFx, R"({"pattern_id": 7, "cells": [{"row": 0, "fx_column": 0, "command": "A"}, {"row": 0, "fx_column": 0, "command": "#"}]})" },
        { toolTransport, R"({"bpm": 177, "action": "pause"})" },
        { toolTransport, R"({"bpm": 177, "position_beat": 8, "action": "jump"})" },
        { toolSetTrack, R"({"track": 1, "name": "Renamed", "gain_db": -6, "send": 2, "send_level": "half"})" },
        { toolSetTrack, R"({"track": 1, "name": "Renamed", "muted": true, "send_level": 0.5})" },
        { toolSetTrack, R"({"track": 1, "name": "Renamed", "pan": "left"})" },
        { toolSetGlobalFx, R"({"slot": 2, "clear": true, "bypassed": true, "return_level": [1]})" },
        { toolUpdateClip, R"({"clip_id": 100, "start_beat": 2, "length_beats": "long"})" },
        { toolUpdateClip, R"({"clip_id": 100, "start_beat": 2, "track": 3})" },
        { toolAddClip, R"({"track": 0, "pattern_id": 7, "start_beat": 2, "length_beats": null, "extra": 1, "start_beat": "2"})" },
        { toolTrackInsert, R"({"track": 0, "action": "add", "plugin_id": "velmora.fx.none"})" },
        { toolResizePattern, R"({"pattern_id": 7, "beats": 2, "note_columns": 0.9})" },
        { toolAddInstrument, R"({"kind": "synth", "name": "X", "midi_channel": 40})" },
        { toolSetInstrumentPreset, R"({"instrument_index": 0, "bank": "0", "preset": "organ"})" },
    };
    const auto before = savedSong();
    for (const auto& [tool, arguments] : calls)
    {
        // Read anew before each call. It catches what equal bytes would hide, such as an edit made
        // and then taken back, or one that writes the values already there.
        const auto generation = engine.getEditGeneration();
        // Only the start is compared, since these refusals differ in wording; the exact texts are
        // checked in the other tests.
        EXPECT_TRUE (call (tool, arguments).startsWith ("error: ")) << arguments;
        EXPECT_EQ (savedSong(), before) << arguments;
        // The position is not in the saved song, so the transport call with position_beat 8 and
        // the unknown action "jump" needs this check of its own.
        EXPECT_EQ (engine.getPublishedPositionBeats(), 0.0) << arguments;
        EXPECT_FALSE (engine.isPlaying()) << arguments;
        EXPECT_EQ (engine.getEditGeneration(), generation) << arguments;
    }
}

TEST_F (McpArguments, ALimitReachedIsAnError)
{
    // Filled directly in the project, not by hundreds of tool calls. Both lists stand exactly at
    // their maximum, so the very next track or instrument is the one refused.
    engine.mutateProject ([] (Project& p) { p.tracks.resize ((size_t) kMaxTracks); });
    engine.mutateProject ([] (Project& p) { p.instruments.resize ((size_t) kMaxInstruments); });
    const auto before = savedSong();
    // All four types draw on the same limit of 32, groups included.
    for (const auto* type : { "tracker", "midi", "audio", "group" })
        EXPECT_EQ (call (toolAddTrack, R"({"type": ")" + juce::String (type) + "\"}"),
                   "error: The song already holds the most tracks it can (32)");
    for (const auto* kind : { R"({"kind": "synth"})", R"({"kind": "sampler"})", R"({"kind": "midi_out"})" })
        EXPECT_EQ (call (toolAddInstrument, kind), "error: The instrument pool already holds the maximum of 256 instruments");
    EXPECT_EQ (savedSong(), before);
}
// The song grows through the tools only as far as it can still be saved and
// opened again: the call that would pass the limit is refused with the
// save's own reason, and the song saved at the limit opens with all of it.
TEST_F (McpArguments, TheSongGrowsOnlyAsFarAsItCanBeSavedAndOpenedAgain)
{
    // The same text is expected from each tool below, so creating, resizing and adding all have to
    // report the reason that the save gives.
    const auto* const refusal = "error: The project holds more data than Velmora can open again, so it was not saved.";
    // Patterns of one shape until the next is refused; how many were made.
    const auto fill = [this, refusal] (const char* shape) {
        // The bound keeps the test finite if the limit never bites. A refused call is not counted,
        // because made is returned before it is raised.
        for (int made = 0; made < 300; ++made)
            if (const auto reply = call (toolCreatePattern, shape); reply.startsWith ("error: "))
            {
                EXPECT_EQ (reply, refusal) << shape;
                return made;
            }
        // Recorded without leaving the function, since gtest's fatal assertions work only in
        // functions returning void and this lambda returns a number.
        ADD_FAILURE() << "never refused: " << shape;
        return 0;
    };
    // Most of the way there without the tools, so the test stays short.
    engine.mutateProject ([] (Project& p) {
        for (int i = 0; i < 200; ++i)
            p.addPattern ("Full", Pattern::kMaxBeats, Pattern::kMaxStepsPerBeat, Pattern::kMaxNoteColumns, 0);
    });
    const auto full = fill (R"({"beats": 64, "steps_per_beat": 16, "note_columns": 32})");
    // Shows that the 200 patterns put in directly did not use up the room: the tool itself must
    // have made more than 20 of the largest before it refused.
    EXPECT_GT (full, 20);
    // Smaller and smaller patterns, until what is left is less than the smallest takes.
    auto made = 200 + full;
    // The rows go down from 1024 to 64, 4 and 1. Each shape fills what the larger one left, which
    // keeps every round below the bound of 300; starting with the smallest would run into it.
    for (const auto* shape : { R"({"beats": 64, "steps_per_beat": 16, "note_columns": 1})",
                               R"({"beats": 16, "steps_per_beat": 4, "note_columns": 1})",
                               R"({"beats": 1, "steps_per_beat": 4, "note_columns": 1})",
                               R"({"beats": 1, "steps_per_beat": 1, "note_columns": 1})" })
        made += fill (shape);

    // What is refused is refused whichever tool, or the engine, asks for it.
    const auto before = savedSong();
    // Growing an existing pattern must meet the same limit as making a new one, as it adds cells
    // without adding a pattern.
    EXPECT_EQ (call (toolResizePattern, R"({"pattern_id": 7, "beats": 64, "steps_per_beat": 16, "note_columns": 32})"), refusal);
    EXPECT_EQ (call (toolAddInstrument, R"({"kind": "synth"})"), refusal);
    EXPECT_EQ (call (toolAddTrack, R"({"type": "audio"})"), refusal);
    EXPECT_EQ (call (toolAddTrack, R"({"type": "tracker"})"), refusal);
    // The engine has no reply to give, so it reports the refusal by throwing EditRefused.
    EXPECT_THROW (engine.addGroupTrack ("Bus"), EditRefused);
    EXPECT_EQ (savedSong(), before);

    const auto file = scratch().getChildFile ("Full.velmora");
    juce::String error;
    ASSERT_TRUE (ProjectSerializer::saveToFile (song(), file, &error)) << error;
    Project opened;
    ASSERT_TRUE (ProjectSerializer::loadFromFile (file, opened, &error)) << error;
    EXPECT_EQ (opened.patterns.size(), song().patterns.size());
    // The 2 are the patterns the song had at the start; made holds the 200 put in directly and all
    // those the tool accepted. Nothing may be lost on the way through the file.
    EXPECT_EQ (opened.patterns.size(), 2u + (size_t) made);
}

// Opening a song gives each of its effects a new identifier: the edit that
// would leave fewer than that is refused, and what was accepted opens again.
TEST_F (McpArguments, TheSongKeepsTheIdentifiersItNeedsToBeOpenedAgain)
{
    engine.mutateProject ([] (Project& p) {
        // These identifiers are given by hand and take nothing from the counter, which is set
        // last.
        for (int id : { 300, 301 })
        {
            InsertSlotConfig limiter;
            limiter.id = id;
            limiter.pluginId = "velmora.fx.limiter";
            p.masterInserts.push_back (limiter);
        }
        // The counter now stands at 2147483644. The first clip gets that number; a second would
        // take 2147483645 and leave fewer than opening the song needs, so it is refused although
        // numbers remain.
        p.nextIdCounter = std::numeric_limits<int>::max() - 3;
    });
    EXPECT_EQ (call (toolAddClip, R"({"track": 0, "pattern_id": 7, "start_beat": 16})"),
               R"({"clip_id": )" + juce::String (std::numeric_limits<int>::max() - 3) + "}");
    // Taken after the accepted clip, which must stay in the song when the next two calls are
    // refused.
    const auto before = savedSong();
    EXPECT_EQ (call (toolAddClip, R"({"track": 0, "pattern_id": 7, "start_beat": 20})"),
               "error: The song has no identifiers left for new tracks, patterns, clips or effects.");
    // A pattern draws on the same counter as a clip, so it is refused with the same words.
    EXPECT_EQ (call (toolCreatePattern, "{}"), "error: The song has no identifiers left for new tracks, patterns, clips or effects.");
    EXPECT_EQ (savedSong(), before);

    const auto file = scratch().getChildFile ("Ids.velmora");
    juce::String error;
    ASSERT_TRUE (ProjectSerializer::saveToFile (song(), file, &error)) << error;
    Project opened;
    // The song as it stood after the last accepted edit must open, which shows that the refusal
    // did not come one edit too late.
    EXPECT_TRUE (ProjectSerializer::loadFromFile (file, opened, &error)) << error;
}
} // namespace
} // namespace velmora::mcp::test
