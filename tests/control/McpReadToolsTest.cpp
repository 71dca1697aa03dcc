/*
 * Loads one prepared song into an offline engine and checks what the tools that read a project, a
 * pattern and the plug-in list report about it. Bodies are written as JSON text, turned into
 * arguments by the same parser the server uses, and passed to the tool functions directly; the
 * last test goes through McpServer to cover the whole path. Replies are compared by key order and
 * exact text, so the expected strings depend closely on the values set in readingSong. Refusals
 * arrive as a thrown ToolError, whose message is compared word for word.
 */
#include "control/McpRpc.h"
#include "control/McpServer.h"
#include "control/McpToolHandlers.h"
#include "document/JsonText.h"
#include "effects/NativeFxRegistry.h"
#include "engine/AudioEngine.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace velmora::mcp
{
namespace
{
// Holds a control character (U+0007), a two-byte and a three-byte UTF-8 character, so it has to be
// decoded with fromUTF8. The space after \x07 also ends the hex escape; without it the C of "Caf"
// would be read as another hex digit.
const juce::String kOddName = juce::String::fromUTF8 ("Bell\x07 Caf\xc3\xa9 \xe2\x9c\x93");

// The built-in effect at `index` of the registry, named as the engine names it.
InsertSlotConfig effect (size_t index, bool bypassed = false, float level = 1.0f)
{
    InsertSlotConfig slot;
    // The index is not checked, so it must lie within the registry's list. The callers here use 0,
    // 1 and 2.
    slot.pluginId = fx::getNativeFxList()[index].first;
    slot.pluginName = fx::getNativeFxList()[index].second;
    slot.bypassed = bypassed;
    slot.level = level;
    return slot;
}

// Three tracks (one with a send and an empty insert slot between two
// effects), three instruments, a 4-row pattern 7 with notes and effects, two
// patterns that differ only in whether they count as frozen, one clip and one
// global effect.
Project readingSong()
{
    Project song;
    song.name = kOddName;
    song.bpm = 97.5;

    // Track ids (11 to 13) are kept apart from track indexes (0 to 2), so a reply that mixes the
    // two up shows in the comparisons.
    song.tracks.assign (3, Track {});
    song.tracks[0].id = 11;
    song.tracks[0].name = "Drums";
    song.tracks[0].gainDb = -6.0f;
    song.tracks[0].pan = -0.5f;
    song.tracks[0].muted = true;
    song.tracks[0].sends = { TrackSend { 3, 0.25f, true } };
    // The default slot in the middle stands for an empty insert position. The reply must skip it
    // and still keep the two effects in this order.
    song.tracks[0].inserts = { effect (0), InsertSlotConfig {}, effect (1, true) };
    song.tracks[1].id = 12;
    song.tracks[1].trackType = TrackType::MidiTrack;
    song.tracks[2].id = 13;
    // 9 is neither a tracker nor a MIDI value; the overview test expects such a track to be
    // reported as "tracker".
    song.tracks[2].trackType = 9;

    song.instruments.assign (3, Instrument {});
    song.instruments[0].name = "Lead";
    song.instruments[1].kind = InstrumentKind::MidiOut;
    // A kind without a name of its own, expected to read as "Sampler". Instruments 1 and 2 also
    // keep their default name, which the reply shows as "Instrument".
    song.instruments[2].kind = 7;

    Pattern pattern;
    pattern.id = 7;
    pattern.name = kOddName;
    // The shape comes first because the lines below index into it: four rows, two note columns and
    // two effect columns.
    pattern.reshape (1, 4, 2, 2);
    // One column of each sort: the first belongs to note column 0 and is a plain effect column,
    // the second belongs to note column 1 and is a send column.
    pattern.fxDefs = { FxColumnDef { 0, false }, FxColumnDef { 1, true } };
    // The fields are note, instrument, volume, pan and delay, with -1 for a value that is not set.
    // Note 60 reads as "C-4" and note 12, in row 3, as "C-0": the octave is note / 12 - 1.
    pattern.rows[0].notes[0] = NoteCell { 60, 0, 100, -1, 0 };
    pattern.rows[1].notes[1] = NoteCell { -1, -1, -1, -1, 5 }; // only a delay
    // The parameter is written in hex here but reported as a plain number, so 0x40 comes back as
    // 64.
    pattern.rows[1].fx[0] = FxCell { 'C', 0x40 };
    pattern.rows[2].notes[0] = NoteCell { NoteCell::kNoteOff, -1, -1, -1, 0 };
    pattern.rows[2].fx[0] = FxCell { 0, 9 }; // no command: empty
    pattern.rows[3].notes[1] = NoteCell { 12, 2, -1, 64, 255 };
    pattern.rows[3].fx[1] = FxCell { '3', 255 };
    song.patterns = { pattern };

    Pattern frozen;
    frozen.id = 8;
    frozen.frozen = true;
    frozen.freezeFile = "Freeze_8.wav";
    frozen.freezePassSamples = 10;
    // Copied after the flag and the file name are set, so pattern 9 differs from pattern 8 in its
    // id and in having a pass of 0 samples. The flag alone must not make it count as frozen.
    Pattern notFrozen = frozen;
    notFrozen.id = 9;
    notFrozen.freezePassSamples = 0;
    song.patterns.push_back (frozen);
    song.patterns.push_back (notFrozen);

    // In order: clip id, track index, pattern id, start beat, length in beats. The clip sits on
    // the track at index 1, whose id is 12.
    song.clips = { Clip { 200, 1, 7, 4.0, 8.0, "x" } };
    // The list is given its full number of slots before slot 2 is filled, so the reply has empty
    // slots to skip on both sides of it.
    song.globalFx.assign ((size_t) kNumGlobalFxSlots, InsertSlotConfig {});
    song.globalFx[2] = effect (2, true, 1.5f);
    return song;
}

// Gives the property names in the order they were added, because a JUCE object keeps that order.
// Comparing the joined names therefore catches a moved key as well as a missing or extra one. A
// value that is not an object gives an empty list.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;
    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.add (p.name.toString());
    return keys;
}

// Arguments as the server reads them from a request body.
juce::var args (const juce::String& text)
{
    // A parse error is recorded as a test failure but does not stop the test; the tool then runs
    // with whatever the parser left in value.
    juce::var value;
    juce::String error;
    EXPECT_TRUE (json::parse (text, value, error)) << error;
    return value;
}

// GoogleTest builds a new fixture for each test, so a test may load another song into the engine
// without disturbing the others.
class McpReadTools : public ::testing::Test
{
protected:
    McpReadTools() { engine.loadProject (readingSong()); }

    // Runs a tool that is expected to refuse its arguments and returns the message. Only ToolError
    // is caught; any other exception leaves this method and fails the test.
    juce::String failure (juce::var (*tool) (AudioEngine&, const juce::var&), const juce::String& arguments)
    {
        try
        {
            tool (engine, args (arguments));
        }
        catch (const ToolError& e)
        {
            return e.what();
        }
        // Matches none of the expected messages, so a tool that accepts bad arguments fails the
        // comparison and the output says why.
        return "(no failure)";
    }

    // As a member it is constructed before the constructor's body runs, which is what lets that
    // body load the song.
    AudioEngine engine { AudioEngine::Role::offline };
};

TEST_F (McpReadTools, ProjectOverviewKeepsItsKeysAndLeavesOutEmptySlots)
{
    // An argument the tool does not know must be ignored, not refused.
    const auto reply = toolGetProject (engine, args ("{\"ignored\": 1}"));
    EXPECT_EQ (keysOf (reply).joinIntoString (","), "name,bpm,tracks,instruments,patterns,clips,global_fx,playing,playhead_beat");
    EXPECT_EQ (reply["name"].toString(), kOddName);
    EXPECT_EQ ((double) reply["bpm"], 97.5);
    EXPECT_FALSE ((bool) reply["playing"]);
    EXPECT_EQ ((double) reply["playhead_beat"], 0.0);

    const auto& drums = reply["tracks"][0];
    EXPECT_EQ (keysOf (drums).joinIntoString (","), "index,id,name,type,gain_db,pan,muted,solo,sends,inserts");
    EXPECT_EQ ((int) drums["id"], 11);
    EXPECT_EQ ((double) drums["gain_db"], -6.0);
    EXPECT_TRUE ((bool) drums["muted"]);
    EXPECT_EQ (toReplyText (drums["sends"]), R"([{"slot": 3, "level": 0.25, "bypassed": true}])");
    // The empty slot between the two effects is left out.
    const auto native = fx::getNativeFxList();
    // Effect names are taken from the registry, so renaming a built-in effect does not break this
    // text.
    EXPECT_EQ (toReplyText (drums["inserts"]), "[{\"name\": \"" + native[0].second + "\", \"bypassed\": false}, {\"name\": \""
                                                   + native[1].second + "\", \"bypassed\": true}]");
    EXPECT_EQ (reply["tracks"][1]["type"].toString(), "midi");
    EXPECT_EQ ((int) reply["tracks"][2]["index"], 2);
    EXPECT_EQ (reply["tracks"][2]["type"].toString(), "tracker");
    // Empty lists are still present as arrays. If the key were left out, getArray would return
    // null and this line would dereference it.
    EXPECT_EQ (reply["tracks"][2]["sends"].getArray()->size(), 0);
    EXPECT_EQ (reply["tracks"][2]["inserts"].getArray()->size(), 0);

    EXPECT_EQ (toReplyText (reply["instruments"]),
               R"([{"index": 0, "name": "Lead", "kind": "Synth", "plugin": ""}, )"
               R"({"index": 1, "name": "Instrument", "kind": "MIDI Out", "plugin": ""}, )"
               R"({"index": 2, "name": "Instrument", "kind": "Sampler", "plugin": ""}])");

    const auto& pattern = reply["patterns"][0];
    EXPECT_EQ (keysOf (pattern).joinIntoString (","), "id,name,beats,steps_per_beat,rows,note_columns,fx_columns,frozen");
    EXPECT_EQ ((int) pattern["rows"], 4);
    EXPECT_EQ (toReplyText (pattern["fx_columns"]),
               R"([{"index": 0, "owner_note_column": 0, "kind": "fx"}, {"index": 1, "owner_note_column": 1, "kind": "send"}])");
    // Of the three patterns only the one with both the flag and a pass longer than 0 samples reads
    // as frozen: pattern 7 has neither, pattern 9 has the flag alone.
    EXPECT_FALSE ((bool) pattern["frozen"]);
    EXPECT_TRUE ((bool) reply["patterns"][1]["frozen"]);
    EXPECT_FALSE ((bool) reply["patterns"][2]["frozen"]);

    // A clip names its track by index, not by the track's id.
    EXPECT_EQ (toReplyText (reply["clips"]),
               R"([{"id": 200, "track": 1, "pattern_id": 7, "start_beat": 4, "length_beats": 8}])");
    // Since empty slots are skipped, each entry carries its slot number: the only effect is the
    // first entry, yet says slot 2.
    EXPECT_EQ (toReplyText (reply["global_fx"]),
               "[{\"slot\": 2, \"name\": \"" + native[2].second + "\", \"bypassed\": true, \"return_level\": 1.5}]");
}

TEST_F (McpReadTools, EmptySongHasEmptyLists)
{
    Project empty;
    empty.tracks = { Track {} };
    empty.globalFx.assign ((size_t) kNumGlobalFxSlots, InsertSlotConfig {});
    engine.loadProject (empty);
    // Passes a void value instead of an object, so the tool must also cope with no arguments at
    // all.
    const auto reply = toolGetProject (engine, {});
    EXPECT_EQ (reply["patterns"].getArray()->size(), 0);
    EXPECT_EQ (reply["clips"].getArray()->size(), 0);
    EXPECT_EQ (reply["global_fx"].getArray()->size(), 0);
}

TEST_F (McpReadTools, PatternCellsListOnlyWhatIsWritten)
{
    const auto reply = toolGetPattern (engine, args ("{\"pattern_id\": 7}"));
    EXPECT_EQ (keysOf (reply).joinIntoString (","), "pattern,cells,fx_cells");
    EXPECT_EQ ((int) reply["pattern"]["id"], 7);
    // Four of the eight cells (4 rows by 2 columns) hold something. A delay alone is enough to be
    // listed, with the note shown as "---", and unset fields are written out as -1, not left out.
    EXPECT_EQ (toReplyText (reply["cells"]),
               R"([{"row": 0, "column": 0, "note": "C-4", "instrument": 0, "volume": 100, "pan": -1, "delay": 0}, )"
               R"({"row": 1, "column": 1, "note": "---", "instrument": -1, "volume": -1, "pan": -1, "delay": 5}, )"
               R"({"row": 2, "column": 0, "note": "OFF", "instrument": -1, "volume": -1, "pan": -1, "delay": 0}, )"
               R"({"row": 3, "column": 1, "note": "C-0", "instrument": 2, "volume": -1, "pan": 64, "delay": 255}])");
    // The cell in row 2 has a parameter of 9 but no command, so it does not appear.
    EXPECT_EQ (toReplyText (reply["fx_cells"]),
               R"([{"row": 1, "fx_column": 0, "command": "C", "param": 64}, {"row": 3, "fx_column": 1, "command": "3", "param": 255}])");

    // Frozen patterns read like any other.
    EXPECT_TRUE ((bool) toolGetPattern (engine, args ("{\"pattern_id\": 8}"))["pattern"]["frozen"]);
}

TEST_F (McpReadTools, RowWindowIsLimitedToThePattern)
{
    struct Case
    {
        const char* window;
        const char* rows; // rows that appear in cells and fx_cells
    };
    // Notes sit in rows 0, 1, 2 and 3 and effects in rows 1 and 3, so the full pattern gives
    // 0,1,1,2,3,3. A start past the last row gives no cells but is no error, and null means the
    // same as leaving the argument out. With a start of 2 and a count of 2147483647, adding the
    // two as 32-bit integers would overflow, yet rows 2 and 3 must come back.
    const std::vector<Case> cases = {
        { "", "0,1,1,2,3,3" },
        { ", \"start_row\": 1, \"row_count\": 2", "1,1,2" },
        { ", \"start_row\": 3", "3,3" },
        { ", \"start_row\": 4", "" },
        { ", \"start_row\": 99, \"row_count\": 5", "" },
        { ", \"row_count\": 1", "0" },
        { ", \"start_row\": 1, \"row_count\": 1.0", "1,1" },
        { ", \"start_row\": 2, \"row_count\": 2147483647", "2,3,3" },
        { ", \"start_row\": null, \"row_count\": null", "0,1,1,2,3,3" },
    };
    for (const auto& c : cases)
    {
        const auto reply = toolGetPattern (engine, args ("{\"pattern_id\": 7" + juce::String (c.window) + "}"));
        juce::StringArray rows;
        for (const auto& cell : *reply["cells"].getArray())
            rows.add (cell["row"].toString());
        for (const auto& cell : *reply["fx_cells"].getArray())
            rows.add (cell["row"].toString());
        // The effect rows were appended after the note rows, so the list is sorted to bring equal
        // rows together. Sorting as text is enough while row numbers have a single digit.
        rows.sort (false);
        EXPECT_EQ (rows.joinIntoString (","), c.rows) << c.window;
        // The pattern's own description is returned even when the window holds no rows.
        EXPECT_EQ ((int) reply["pattern"]["id"], 7) << c.window;
    }

    // A window that means no rows is refused rather than read as one.
    const std::vector<std::pair<const char*, const char*>> refused = {
        { ", \"start_row\": -5, \"row_count\": 1", "start_row must be an integer of 0 or more" },
        { ", \"row_count\": 0", "row_count must be an integer of 1 or more" },
        { ", \"start_row\": 1, \"row_count\": -3", "row_count must be an integer of 1 or more" },
        { ", \"start_row\": 2, \"row_count\": 1e300", "row_count must be an integer of 1 or more" },
    };
    // 1e300 is a whole number but fits no int, so it gets the same message as a count of 0 or
    // less, while 2147483647 above is still accepted.
    for (const auto& [window, message] : refused)
        EXPECT_EQ (failure (toolGetPattern, "{\"pattern_id\": 7" + juce::String (window) + "}"), message) << window;
}

TEST_F (McpReadTools, PatternIdsAreWholeNumbersThatNeverWrap)
{
    // What counts is the value, not the spelling: 8.0 and 7e0 are whole numbers and are accepted.
    const std::vector<std::pair<const char*, const char*>> found = {
        { "{\"pattern_id\": 7}", "7" }, { "{\"pattern_id\": 8.0}", "8" }, { "{\"pattern_id\": 7e0}", "7" },
    };
    for (const auto& [arguments, id] : found)
        EXPECT_EQ (toolGetPattern (engine, args (arguments))["pattern"]["id"].toString(), id) << arguments;

    // Several values are near misses of ids that exist: cutting 7.9 short would find pattern 7,
    // and reading the leading digits of " 9x" would find pattern 9. Such a call would then succeed
    // and failure would return its marker text. 70 is well formed but unknown, so it has a message
    // of its own.
    const std::vector<std::pair<const char*, const char*>> refused = {
        { "{}", "Missing required argument: pattern_id" },
        { "{\"pattern_id\": null}", "Missing required argument: pattern_id" },
        { "{\"pattern_id\": 70}", "No such pattern" },
        // Nothing but a whole number is read as one, and 2^32 + 7, -(2^32) + 7
        // and 2^64 + 7 must not reach pattern 7.
        { "{\"pattern_id\": \"7\"}", "pattern_id must be an integer" },
        { "{\"pattern_id\": 7.9}", "pattern_id must be an integer" },
        { "{\"pattern_id\": \" 9x\"}", "pattern_id must be an integer" },
        { "{\"pattern_id\": 4294967303}", "pattern_id must be an integer" },
        { "{\"pattern_id\": -4294967289}", "pattern_id must be an integer" },
        { "{\"pattern_id\": 18446744073709551623}", "pattern_id must be an integer" },
        { "{\"pattern_id\": \"4294967303\"}", "pattern_id must be an integer" },
        { "{\"pattern_id\": 4294967303.5}", "pattern_id must be an integer" },
        { "{\"pattern_id\": true}", "pattern_id must be an integer" },
    };
    for (const auto& [arguments, message] : refused)
        EXPECT_EQ (failure (toolGetPattern, arguments), message) << arguments;
}

TEST_F (McpReadTools, NativeEffectsComeInRegistryOrderWithTheirIds)
{
    const auto list = toolListPlugins (engine, args ("{\"kind\": \"native_effects\"}"));
    const auto native = fx::getNativeFxList();
    // Has to stop the test on a mismatch, since the loop below indexes the reply by the registry's
    // size.
    ASSERT_EQ (list.getArray()->size(), (int) native.size());
    for (size_t i = 0; i < native.size(); ++i)
    {
        const auto& entry = list[(int) i];
        EXPECT_EQ (keysOf (entry).joinIntoString (","), "id,name,manufacturer,format");
        EXPECT_EQ (entry["id"].toString(), native[i].first);
        EXPECT_TRUE (entry["id"].toString().startsWith ("velmora.fx."));
        EXPECT_EQ (entry["name"].toString(), native[i].second);
        EXPECT_EQ (entry["manufacturer"].toString(), "Velmora Native");
        EXPECT_EQ (entry["format"].toString(), "Velmora");
    }

    // The kind is matched exactly: a capital letter or a shortened name is refused, and the
    // message lists the accepted words.
    const std::vector<std::pair<const char*, const char*>> refused = {
        { "{}", "Missing required argument: kind" },
        { "{\"kind\": null}", "Missing required argument: kind" },
        { "{\"kind\": \"\"}", "Missing required argument: kind" },
        { "{\"kind\": \"Instruments\"}", "kind must be instruments, effects or native_effects" },
        { "{\"kind\": \"native\"}", "kind must be instruments, effects or native_effects" },
    };
    for (const auto& [arguments, message] : refused)
        EXPECT_EQ (failure (toolListPlugins, arguments), message) << arguments;
}

class McpListPluginsScan : public test::TempHomeTest
{
};

// Before any scan the host knows only the built-in drum machine, which it
// offers as an instrument plug-in.
TEST_F (McpListPluginsScan, BeforeAnyScanOnlyBuiltInInstrumentsAreListed)
{
    // Made inside the test and not as a fixture member, so it is constructed after any SetUp of
    // the base class has run.
    AudioEngine engine;
    const auto effects = toolListPlugins (engine, args ("{\"kind\": \"effects\"}"));
    ASSERT_TRUE (effects.isArray());
    EXPECT_EQ (effects.getArray()->size(), 0);

    const auto instruments = toolListPlugins (engine, args ("{\"kind\": \"instruments\"}"));
    ASSERT_TRUE (instruments.isArray());
    for (const auto& entry : *instruments.getArray())
    {
        EXPECT_EQ (entry["format"].toString(), "Velmora Bundled");
        // The id is the form the plug-in host loads by.
        juce::String error;
        // The comparison runs before the message is put together, so error already holds the
        // host's reason when it is printed.
        EXPECT_NE (engine.getPluginHost()->createPluginInstance (entry["id"].toString(), 44100.0, 512, error), nullptr)
            << entry["id"].toString() << ": " << error;
    }
}

TEST_F (McpReadTools, NamesWithControlAndNonAsciiCharactersTravelAsStrictJson)
{
    // Uses the fixture's engine, so the request below reads the same song as the direct tool
    // calls.
    McpServer server (engine);
    const auto body = server.handleBody (
        "{\"jsonrpc\": \"2.0\", \"id\": 1, \"method\": \"tools/call\", \"params\": {\"name\": \"get_pattern\", "
        "\"arguments\": {\"pattern_id\": 7}}}");
    // Two layers of JSON are checked. The body is one document, and the text inside its content is
    // a second one, escaped as a string; each must be strict on its own.
    juce::String reason;
    ASSERT_TRUE (test::isStrictJson (body, &reason)) << reason << "\n" << body;
    EXPECT_FALSE (body.contains ("\\a"));

    const auto reply = juce::JSON::parse (body);
    EXPECT_FALSE ((bool) reply["result"]["isError"]);
    // Reading the string takes off the outer escaping. Parsing the result once more must give back
    // the name exactly as it was stored.
    const auto text = reply["result"]["content"][0]["text"].toString();
    ASSERT_TRUE (test::isStrictJson (text, &reason)) << reason << "\n" << text;
    EXPECT_EQ (juce::JSON::parse (text)["pattern"]["name"].toString(), kOddName);
}
} // namespace
} // namespace velmora::mcp
