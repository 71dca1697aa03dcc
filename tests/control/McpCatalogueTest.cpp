/*
 * Pins down the tool list that an MCP server offers over an offline audio engine: names, order,
 * flags and input schemas. The first two tests read the list straight from the server and compare
 * it with literals, so a moved or renamed tool fails here. The last test goes through handleBody
 * as a client would, sending a JSON-RPC request per tool and reading the reply back as JSON. A new
 * tool has to be added to the expected names at its own position.
 */
#include "control/McpRpc.h"
#include "control/McpServer.h"
#include "engine/AudioEngine.h"

#include <gtest/gtest.h>

namespace velmora::mcp
{
namespace
{
// Returns the property names in the order the object holds them, which for a JUCE DynamicObject is
// the order they were added. A var that is not an object gives an empty list.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;
    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.add (p.name.toString());
    return keys;
}

// The server is built on the engine, so engine must stay declared first: members are constructed
// in this order and destroyed in reverse.
class McpCatalogue : public ::testing::Test
{
protected:
    AudioEngine engine { AudioEngine::Role::offline };
    McpServer server { engine };
};

TEST_F (McpCatalogue, ListsTheTwentySixToolsInOrderWithTheirFlags)
{
    const juce::StringArray expected {
        "get_project", "transport", "list_plugins", "create_pattern", "delete_pattern", "resize_pattern",
        "freeze_pattern", "unfreeze_pattern", "export_mixdown", "get_pattern", "set_notes", "add_fx_column",
        "remove_fx_column", "set_fx", "add_instrument", "set_instrument_preset", "remove_instrument",
        "set_global_fx", "track_insert", "add_track", "set_track", "remove_track", "add_clip", "update_clip",
        "remove_clip", "play_pattern",
    };
    // The flag is checked both ways: a tool named here must not mutate, and one left out must. So
    // play_pattern counts as read-only, while transport, which can change the tempo, does not.
    const juce::StringArray readOnly { "get_project", "list_plugins", "get_pattern", "play_pattern" };
    // These tools must leave the required key out altogether; an empty required array would fail
    // the key comparison too.
    const juce::StringArray withoutRequired { "get_project", "transport", "create_pattern" };

    const auto& tools = server.getTools();
    ASSERT_EQ ((int) tools.size(), expected.size());
    for (size_t i = 0; i < tools.size(); ++i)
    {
        const auto& tool = tools[i];
        EXPECT_EQ (tool.name, expected[(int) i]);
        EXPECT_EQ (tool.mutates, ! readOnly.contains (tool.name)) << tool.name;
        EXPECT_TRUE (tool.description.isNotEmpty()) << tool.name;

        const auto& schema = tool.inputSchema;
        EXPECT_EQ (schema["type"].toString(), "object") << tool.name;
        const auto keys = keysOf (schema).joinIntoString (",");
        EXPECT_EQ (keys, withoutRequired.contains (tool.name) ? "type,properties" : "type,properties,required") << tool.name;
        // Without the key this is a void var and getArray gives null, so a schema with nothing
        // required skips the check.
        if (auto* required = schema["required"].getArray())
        {
            for (const auto& name : *required)
                EXPECT_TRUE (schema["properties"].hasProperty (name.toString())) << tool.name << " " << name.toString();
        }
    }
}

TEST_F (McpCatalogue, SchemaShapesKeepTheirKeyOrder)
{
    // The result is dereferenced directly, so the name must be that of a listed tool.
    const auto schema = [this] (const char* name) { return findTool (server.getTools(), name)->inputSchema; };

    EXPECT_EQ (toReplyText (schema ("get_project")), R"({"type": "object", "properties": {}})");
    // The j delimiter is needed because the text itself contains a closing bracket followed by a
    // quote, which would end a plain raw string early.
    EXPECT_EQ (toReplyText (schema ("list_plugins")),
               R"j({"type": "object", "properties": {"kind": {"type": "string", "description": "Which list (exactly as listed, case matters)", )j"
               R"j("enum": ["instruments", "effects", "native_effects"]}}, "required": ["kind"]})j");

    const auto cells = schema ("set_fx")["properties"]["cells"];
    EXPECT_EQ (toReplyText (cells),
               R"j({"type": "array", "description": "Cells to write (max 4096)", "items": {"type": "object", "properties": )j"
               R"j({"row": {"type": "integer", "description": "Row index"}, "fx_column": {"type": "integer", "description": )j"
               R"j("Flat FX column index"}, "command": {"type": "string", "description": "Command character, or empty to )j"
               R"j(clear"}, "param": {"type": "integer", "description": "Parameter 0-255"}}, "required": ["row", )j"
               R"j("fx_column", "command"]}})j");
    EXPECT_EQ (keysOf (schema ("set_notes")["properties"]["cells"]["items"]["properties"]).joinIntoString (","),
               "row,column,note,instrument,volume,pan,delay,clear");
    EXPECT_EQ (toReplyText (schema ("export_mixdown")["properties"]["format"]["enum"]), R"(["wav", "ogg", "mp3"])");
    // The export reads its format in any case, every other choice as listed.
    EXPECT_EQ (schema ("export_mixdown")["properties"]["format"]["description"].toString(), "File format (any case)");
    EXPECT_EQ (schema ("export_mixdown")["properties"]["range"]["description"].toString(),
               "What to render (exactly as listed, case matters)");
    EXPECT_EQ (toReplyText (schema ("add_clip")["required"]), R"(["track", "pattern_id", "start_beat"])");
}

// Every tool answers from its own handler: none is left answering that it is
// still to come. (create_pattern is left out: it reads the tracker defaults
// from the settings folder, which this fixture does not redirect.)
TEST_F (McpCatalogue, EveryToolHasItsHandler)
{
    for (const auto& tool : server.getTools())
    {
        if (tool.name == "create_pattern")
            continue;
        // Empty arguments are enough: a tool that misses a required one must still answer with a
        // result object, not a JSON-RPC error.
        const auto reply = juce::JSON::parse (server.handleBody (
            "{\"jsonrpc\": \"2.0\", \"id\": 1, \"method\": \"tools/call\", \"params\": {\"name\": \"" + tool.name + "\", \"arguments\": {}}}"));
        EXPECT_TRUE (reply["result"].isObject()) << tool.name;
        EXPECT_FALSE (reply["result"]["content"][0]["text"].toString().contains ("not available")) << tool.name;
    }
}
} // namespace
} // namespace velmora::mcp
