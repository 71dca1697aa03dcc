/*
 * Feeds raw request bodies to handleBody and checks the JSON-RPC envelope around the tools: which
 * messages are answered, with which id, error code and text, and which may run a tool. RpcFixture
 * supplies a three-tool table and the function that handleBody calls to run a tool, and records
 * what reached the echo tool. Most replies are compared as exact text, so spacing and key order
 * are part of what is tested; the larger ones are parsed first. Each case gets a new fixture,
 * which keeps the recorded calls of one message apart from those of the next.
 */
#include "control/McpRpc.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace velmora::mcp
{
namespace
{
// A small tool table standing in for the catalogue: the envelope does not
// depend on what the tools do.
struct RpcFixture
{
    std::vector<Tool> tools;
    // Filled by echo alone, with the arguments of each call in order. An empty list means that
    // echo did not run; the two failing tools leave no trace here.
    std::vector<juce::var> calls;

    // The echo handler captures this, so a fixture must stay where it was built: in a copied or
    // moved one the handler would still write to the first object's calls.
    RpcFixture()
    {
        tools.push_back ({ "echo", "Echoes its arguments", makeJsonObject ({ { "type", "object" } }), false,
                           [this] (const juce::var& arguments) { calls.push_back (arguments); return arguments; } });
        // The two failing tools differ in what they throw. A ToolError is a message meant for the
        // client and is passed on as it is; another standard exception is reported with "Internal
        // error: " in front.
        tools.push_back ({ "fails", "Fails", {}, true, [] (const juce::var&) -> juce::var { throw ToolError ("No such pattern"); } });
        tools.push_back ({ "breaks", "Breaks", {}, true,
                           [] (const juce::var&) -> juce::var { throw std::out_of_range ("vector index"); } });
    }

    juce::String body (const juce::String& text)
    {
        // Looks the tool up by name and runs its handler. An unknown name has to throw here,
        // because findTool then returns null and the next line would dereference it.
        return handleBody (text, tools, [this] (const juce::String& name, const juce::var& arguments) {
            const auto* tool = findTool (tools, name);
            if (tool == nullptr)
                throw ToolError ("Unknown tool: " + name);
            return tool->handler (arguments);
        });
    }
};

// Used where only some fields of a reply matter. Malformed text gives a void value, so the checks
// on its fields then fail.
juce::var parsed (const juce::String& text)
{
    return juce::JSON::parse (text);
}

TEST (McpRpc, EnvelopeCasesGetTheirReplies)
{
    struct Case
    {
        const char* body;
        const char* reply; // empty: nothing is sent back
    };
    // A message without an id is a notification and gets no reply, not even when it names a tool,
    // which then does not run. A null id is still an id, so that ping is answered. A message with
    // a result or an error and no method is an answer to something and is dropped. In the batch of
    // three, the ping with id 1 and the bare 7 are answered and the notification is not, which
    // makes two replies. The last cases, such as "1] , [2", would turn into valid lists if the
    // text were wrapped in brackets before parsing; they must stay parse errors.
    const std::vector<Case> cases = {
        { "{\"jsonrpc\": \"2.0\", \"id\": 1, \"method\": \"ping\"}", R"({"jsonrpc": "2.0", "id": 1, "result": {}})" },
        { "{\"jsonrpc\": \"2.0\", \"id\": \"a\", \"method\": \"ping\", \"params\": [1]}", R"({"jsonrpc": "2.0", "id": "a", "result": {}})" },
        { "{\"jsonrpc\": \"2.0\", \"id\": null, \"method\": \"ping\"}", R"({"jsonrpc": "2.0", "id": null, "result": {}})" },
        { "{\"jsonrpc\": \"2.0\", \"method\": \"notifications/initialized\"}", "" },
        { "{\"jsonrpc\": \"2.0\", \"method\": \"tools/call\", \"params\": {\"name\": \"echo\"}}", "" },
        { "{\"jsonrpc\": \"2.0\", \"id\": 4, \"result\": {}}", "" },
        { "{\"jsonrpc\": \"2.0\", \"id\": 4, \"method\": \"\"}",
          R"({"jsonrpc": "2.0", "id": 4, "error": {"code": -32600, "message": "Invalid Request"}})" },
        { "{\"jsonrpc\": \"2.0\", \"id\": 4, \"method\": null}",
          R"({"jsonrpc": "2.0", "id": 4, "error": {"code": -32600, "message": "Invalid Request"}})" },
        { "{\"jsonrpc\": \"2.0\", \"id\": 5, \"method\": \"Ping\"}",
          R"({"jsonrpc": "2.0", "id": 5, "error": {"code": -32601, "message": "Method not found: Ping"}})" },
        { "{\"jsonrpc\": \"2.0\", \"id\": 5, \"method\": {\"a\": 1}}",
          R"({"jsonrpc": "2.0", "id": 5, "error": {"code": -32600, "message": "Invalid Request"}})" },
        // Only a string, a number or null is an id; the reply to any other has a null id.
        { R"({"jsonrpc": "2.0", "id": true, "method": "ping"})", R"({"jsonrpc": "2.0", "id": null, "error": {"code": -32600, "message": "Invalid Request"}})" },
        { R"({"jsonrpc": "2.0", "id": {"a": 1}, "method": "ping"})", R"({"jsonrpc": "2.0", "id": null, "error": {"code": -32600, "message": "Invalid Request"}})" },
        { R"({"jsonrpc": "2.0", "id": [1], "method": "ping"})", R"({"jsonrpc": "2.0", "id": null, "error": {"code": -32600, "message": "Invalid Request"}})" },
        { R"([{"jsonrpc": "2.0", "id": false, "method": "ping"}])", R"([{"jsonrpc": "2.0", "id": null, "error": {"code": -32600, "message": "Invalid Request"}}])" },
        // A message is JSON-RPC 2.0 only when it says so.
        { R"({"id": 6, "method": "ping"})", R"({"jsonrpc": "2.0", "id": 6, "error": {"code": -32600, "message": "Invalid Request"}})" },
        { R"({"jsonrpc": "1.0", "id": 6, "method": "ping"})", R"({"jsonrpc": "2.0", "id": 6, "error": {"code": -32600, "message": "Invalid Request"}})" },
        { R"({"jsonrpc": 2.0, "id": 6, "method": "ping"})", R"({"jsonrpc": "2.0", "id": 6, "error": {"code": -32600, "message": "Invalid Request"}})" },
        { R"({"method": "notifications/initialized"})", R"({"jsonrpc": "2.0", "id": null, "error": {"code": -32600, "message": "Invalid Request"}})" },
        // The method is a string; params are an object or an array.
        { R"({"jsonrpc": "2.0", "id": 6, "method": 5})", R"({"jsonrpc": "2.0", "id": 6, "error": {"code": -32600, "message": "Invalid Request"}})" },
        { R"({"jsonrpc": "2.0", "method": 1, "params": "bar"})", R"({"jsonrpc": "2.0", "id": null, "error": {"code": -32600, "message": "Invalid Request"}})" },
        { R"({"jsonrpc": "2.0", "id": 6, "method": "ping", "params": "x"})", R"({"jsonrpc": "2.0", "id": 6, "error": {"code": -32600, "message": "Invalid Request"}})" },
        { R"({"jsonrpc": "2.0", "id": 6, "method": "tools/call", "params": 3})", R"({"jsonrpc": "2.0", "id": 6, "error": {"code": -32600, "message": "Invalid Request"}})" },
        // An id alone is neither a request nor an answer.
        { R"({"jsonrpc": "2.0", "id": 3})", R"({"jsonrpc": "2.0", "id": 3, "error": {"code": -32600, "message": "Invalid Request"}})" },
        { R"({"jsonrpc": "2.0", "id": 4, "error": {"code": 1, "message": "no"}})", "" },
        // A tool's arguments are an object; anything else runs nothing.
        { R"({"jsonrpc": "2.0", "id": 8, "method": "tools/call", "params": {"name": "echo", "arguments": "play"}})",
          R"({"jsonrpc": "2.0", "id": 8, "error": {"code": -32602, "message": "Invalid params: \"arguments\" must be an object"}})" },
        { R"({"jsonrpc": "2.0", "id": 8, "method": "tools/call", "params": {"name": "echo", "arguments": [1, 2]}})",
          R"({"jsonrpc": "2.0", "id": 8, "error": {"code": -32602, "message": "Invalid params: \"arguments\" must be an object"}})" },
        { R"({"jsonrpc": "2.0", "id": 8, "method": "tools/call", "params": {"name": "echo", "arguments": false}})",
          R"({"jsonrpc": "2.0", "id": 8, "error": {"code": -32602, "message": "Invalid params: \"arguments\" must be an object"}})" },
        { "[{\"jsonrpc\": \"2.0\", \"id\": 1, \"method\": \"ping\"}, {\"jsonrpc\": \"2.0\", \"method\": \"ping\"}, 7]",
          R"([{"jsonrpc": "2.0", "id": 1, "result": {}}, {"jsonrpc": "2.0", "id": null, "error": {"code": -32600, "message": "Invalid Request"}}])" },
        { "[{\"jsonrpc\": \"2.0\", \"method\": \"a\"}, {\"jsonrpc\": \"2.0\", \"method\": \"b\"}]", "" },
        // An empty batch is one Invalid Request, not an array and not silence.
        { "[]", R"({"jsonrpc": "2.0", "id": null, "error": {"code": -32600, "message": "Invalid Request"}})" },
        { " [ ] ", R"({"jsonrpc": "2.0", "id": null, "error": {"code": -32600, "message": "Invalid Request"}})" },
        { "5", R"({"jsonrpc": "2.0", "id": null, "error": {"code": -32600, "message": "Invalid Request"}})" },
        { " null ", R"({"jsonrpc": "2.0", "id": null, "error": {"code": -32600, "message": "Invalid Request"}})" },
        { "\"[{\"", R"({"jsonrpc": "2.0", "id": null, "error": {"code": -32600, "message": "Invalid Request"}})" },
        { "{\"id\": 1,", R"({"jsonrpc": "2.0", "id": null, "error": {"code": -32700, "message": "Parse error"}})" },
        { "   ", R"({"jsonrpc": "2.0", "id": null, "error": {"code": -32700, "message": "Parse error"}})" },
        { "1, 2", R"({"jsonrpc": "2.0", "id": null, "error": {"code": -32700, "message": "Parse error"}})" },
        { "1]", R"({"jsonrpc": "2.0", "id": null, "error": {"code": -32700, "message": "Parse error"}})" },
        { "1] , [2", R"({"jsonrpc": "2.0", "id": null, "error": {"code": -32700, "message": "Parse error"}})" },
    };
    for (const auto& c : cases)
    {
        // A new fixture for each case, so the check on calls below speaks of this message only.
        RpcFixture rpc;
        const auto reply = rpc.body (c.body);
        if (juce::String (c.reply).isEmpty())
            EXPECT_TRUE (reply.isEmpty()) << c.body << " -> " << reply;
        else
            EXPECT_EQ (reply, c.reply) << c.body;
        // Holds for the whole table because no case is a well-formed request to echo: it is named
        // only in a notification or with arguments of the wrong type.
        EXPECT_TRUE (rpc.calls.empty()) << "a notification or refused message ran a tool: " << c.body;
    }
}

TEST (McpRpc, BodyNestedPastSixtyFourLevelsIsAParseError)
{
    RpcFixture rpc;
    // Builds arrays nested to the given depth, for example [[[]]] for 3.
    const auto nested = [] (int levels) {
        return juce::String::repeatedString ("[", levels) + juce::String::repeatedString ("]", levels);
    };
    EXPECT_EQ (rpc.body (nested (65)), R"({"jsonrpc": "2.0", "id": null, "error": {"code": -32700, "message": "Parse error"}})");
    // A parser that recurses once per level could run out of stack at this depth; the limit has to
    // stop it long before, with the same reply as for 65.
    EXPECT_EQ (rpc.body (nested (100000)), rpc.body (nested (65)));
    // 64 levels still parse: a batch whose one element is an array.
    EXPECT_EQ (rpc.body (nested (64)), R"([{"jsonrpc": "2.0", "id": null, "error": {"code": -32600, "message": "Invalid Request"}}])");
    // Brackets inside strings are not nesting.
    const auto inString = "{\"jsonrpc\": \"2.0\", \"id\": 1, \"method\": \"ping\", \"params\": {\"x\": \"" + juce::String::repeatedString ("[", 100) + "\"}}";
    // The string holds 100 opening brackets, more than the limit of 64, yet the request is
    // answered as usual.
    EXPECT_EQ (rpc.body (inString), R"({"jsonrpc": "2.0", "id": 1, "result": {}})");
}

// One batch must not take all the memory and time there is: too many
// messages are refused whole with nothing run, and once the replies pass
// their size the rest are refused one by one, still with their ids.
TEST (McpRpc, ABatchIsLimitedInMessagesAndInItsReplysSize)
{
    // Joins count copies of a message into one batch and replaces the capital letters ID in each
    // with its position. The replacement is case sensitive, so the "id" key stays as it is, but
    // the template must not contain ID anywhere else.
    const auto batchOf = [] (int count, const juce::String& message) {
        juce::StringArray messages;
        for (int i = 0; i < count; ++i)
            messages.add (message.replace ("ID", juce::String (i)));
        return "[" + messages.joinIntoString (", ") + "]";
    };
    const juce::String echo = R"({"jsonrpc": "2.0", "id": ID, "method": "tools/call", "params": {"name": "echo", "arguments": {"a": 1}}})";

    RpcFixture tooMany;
    // One message over the limit: 1001 requests get a single error object with a null id, not an
    // array of errors.
    EXPECT_EQ (tooMany.body (batchOf (kMaxBatchMessages + 1, echo)),
               R"({"jsonrpc": "2.0", "id": null, "error": {"code": -32600, "message": "Invalid Request", "data": "A batch holds at most 1000 messages"}})");
    EXPECT_TRUE (tooMany.calls.empty());

    RpcFixture atTheLimit;
    // Kept in a variable of its own because getArray returns a pointer into it; the pointer would
    // dangle if the parsed value were a temporary.
    const auto limitReply = parsed (atTheLimit.body (batchOf (kMaxBatchMessages, echo)));
    const auto* replies = limitReply.getArray();
    ASSERT_NE (replies, nullptr);
    EXPECT_EQ (replies->size(), kMaxBatchMessages);
    // Exactly 1000 messages are still accepted, and each one has run.
    EXPECT_EQ ((int) atTheLimit.calls.size(), kMaxBatchMessages);

    // Each echo's reply holds a MiB, so the ninth and later pass the limit;
    // a notification past it hears nothing, as before it.
    const auto large = R"({"jsonrpc": "2.0", "id": ID, "method": "tools/call", "params": {"name": "echo", "arguments": {"a": ")"
                       + juce::String::repeatedString ("x", 1 << 20) + "\"}}}";
    RpcFixture big;
    // Removes the closing bracket of the finished batch to add an eleventh message, a
    // notification, after the size limit has been passed.
    const auto bigBatch = batchOf (10, large).dropLastCharacters (1) + R"(, {"jsonrpc": "2.0", "method": "ping"}])";
    const auto bigReply = parsed (big.body (bigBatch));
    const auto* bigReplies = bigReply.getArray();
    ASSERT_NE (bigReplies, nullptr);
    // Eleven messages give ten replies, as the notification at the end stays unanswered. This must
    // stop the test on a mismatch, since the loop below reads ten entries.
    ASSERT_EQ (bigReplies->size(), 10);
    // The limit is 8 MiB and each reply is a little over 1 MiB. After seven replies the total is
    // still below it, so the eighth runs and takes it past; the ninth and tenth are refused
    // without running. The finished reply can therefore exceed the limit by about one reply.
    EXPECT_EQ (big.calls.size(), 8u);
    for (int i = 0; i < 10; ++i)
    {
        // The refused requests keep their own ids and places, so a client can still tell which of
        // its calls did not run.
        EXPECT_EQ ((int) (*bigReplies)[i]["id"], i);
        EXPECT_EQ ((*bigReplies)[i].hasProperty ("error"), i >= 8) << i;
    }
    EXPECT_EQ ((int) (*bigReplies)[9]["error"]["code"], -32600);
    EXPECT_EQ ((*bigReplies)[9]["error"]["data"].toString(), "The batch's reply is already past its limit of 8388608 bytes");
}

TEST (McpRpc, InitializeEchoesKnownVersionsOnly)
{
    // A version the server knows is returned as asked. An unknown one, whether later or earlier
    // than the known ones, and a value that is not a string, such as the bare number 20250326, are
    // answered with 2025-06-18 and not with an error.
    const std::vector<std::pair<juce::String, juce::String>> cases = {
        { "\"2025-03-26\"", "2025-03-26" }, { "\"2024-11-05\"", "2024-11-05" }, { "\"2025-06-18\"", "2025-06-18" },
        { "\"2099-01-01\"", "2025-06-18" }, { "\"2024-10-07\"", "2025-06-18" }, { "null", "2025-06-18" },
        { "20250326", "2025-06-18" },
    };
    for (const auto& [asked, answered] : cases)
    {
        RpcFixture rpc;
        const auto reply = parsed (rpc.body ("{\"jsonrpc\": \"2.0\", \"id\": 1, \"method\": \"initialize\", \"params\": {\"protocolVersion\": " + asked + "}}"));
        EXPECT_EQ (reply["result"]["protocolVersion"].toString(), answered) << asked;
    }

    RpcFixture rpc;
    // Without params the same default version is used. The whole reply is compared, so a change to
    // the instructions, the server's version or the order of keys has to be made here too.
    EXPECT_EQ (rpc.body ("{\"jsonrpc\": \"2.0\", \"id\": 1, \"method\": \"initialize\"}"),
               "{\"jsonrpc\": \"2.0\", \"id\": 1, \"result\": {\"protocolVersion\": \"2025-06-18\", \"capabilities\": "
               "{\"tools\": {\"listChanged\": false}}, \"serverInfo\": {\"name\": \"velmora\", \"version\": \"0.1.0\"}, "
               "\"instructions\": \"Velmora is a tracker-style DAW. Patterns live in the Pattern Palette; place them on "
               "tracks with add_clip. Notes are strings like \\\"C-4\\\", \\\"F#3\\\", \\\"OFF\\\" (or MIDI numbers). "
               "Instruments are numbered 0-255 (shown in hex as IN). A pattern's FX columns belong to a note column "
               "(track); an FX column holds a command letter/digit + hex parameter, a Send column holds XYY: X = Global "
               "FX slot 0-F, YY = send amount 00-FF. Call get_project first to see the current state.\"}}");
}

TEST (McpRpc, ToolsListGivesTheTableInOrder)
{
    RpcFixture rpc;
    // The cursor is ignored: the reply holds the full table, not a later page of it.
    const auto reply = parsed (rpc.body ("{\"jsonrpc\": \"2.0\", \"id\": 2, \"method\": \"tools/list\", \"params\": {\"cursor\": \"x\"}}"));
    const auto* list = reply["result"]["tools"].getArray();
    ASSERT_NE (list, nullptr);
    // Stops the test before the entries are read by index. They must appear in the order in which
    // the fixture added them.
    ASSERT_EQ (list->size(), 3);
    EXPECT_EQ ((*list)[0]["name"].toString(), "echo");
    EXPECT_EQ ((*list)[0]["description"].toString(), "Echoes its arguments");
    EXPECT_EQ ((*list)[0]["inputSchema"]["type"].toString(), "object");
    EXPECT_EQ ((*list)[2]["name"].toString(), "breaks");
}

TEST (McpRpc, ToolCallsReportFailuresAsErrorResults)
{
    struct Case
    {
        const char* params;
        const char* text;
        bool isError;
    };
    // Missing and null arguments both reach the tool as an empty object, which echo returns as {}.
    // A failing tool still gives a normal result, with isError set and the message as its text,
    // and not a JSON-RPC error.
    const std::vector<Case> cases = {
        { "{\"name\": \"echo\", \"arguments\": {\"a\": [1, \"\\u0007\"]}}", "{\"a\": [1, \"\\u0007\"]}", false },
        { "{\"name\": \"echo\"}", "{}", false },
        { "{\"name\": \"echo\", \"arguments\": null}", "{}", false },
        { "{\"name\": \"fails\"}", "No such pattern", true },
        { "{\"name\": \"breaks\"}", "Internal error: vector index", true },
    };
    for (const auto& c : cases)
    {
        RpcFixture rpc;
        const auto replyText = rpc.body ("{\"jsonrpc\": \"2.0\", \"id\": 9, \"method\": \"tools/call\", \"params\": " + juce::String (c.params) + "}");
        juce::String reason;
        // Checked on the raw text, before parsing: JUCE's own parser may accept more than strict
        // JSON allows.
        EXPECT_TRUE (test::isStrictJson (replyText, &reason)) << reason;
        const auto reply = parsed (replyText);
        EXPECT_EQ ((int) reply["id"], 9);
        const auto& result = reply["result"];
        // Pins content as the first key of the result, which lookups by name alone would not
        // notice.
        EXPECT_EQ (result.getDynamicObject()->getProperties().getName (0).toString(), "content");
        EXPECT_EQ (result["content"][0]["type"].toString(), "text");
        EXPECT_EQ (result["content"][0]["text"].toString(), c.text) << c.params;
        EXPECT_EQ ((bool) result["isError"], c.isError) << c.params;
    }
}

// A tool that does not exist is a wrong request, answered as a JSON-RPC error
// with the request's id; no tool runs.
TEST (McpRpc, AnUnknownToolIsAnInvalidParamsError)
{
    // Names are matched with their case, so "Echo" does not find echo. When the name is missing,
    // the message ends after the colon.
    const std::vector<std::pair<const char*, const char*>> cases = {
        { "{\"name\": \"nope\"}", "Unknown tool: nope" },
        { "{\"name\": \"Echo\"}", "Unknown tool: Echo" },
        { "{}", "Unknown tool: " },
    };
    for (const auto& [params, message] : cases)
    {
        RpcFixture rpc;
        // Unlike a tool that fails while running, this is answered with an error member and code
        // -32602 instead of a result with isError.
        EXPECT_EQ (rpc.body ("{\"jsonrpc\": \"2.0\", \"id\": 9, \"method\": \"tools/call\", \"params\": " + juce::String (params) + "}"),
                   R"({"jsonrpc": "2.0", "id": 9, "error": {"code": -32602, "message": ")" + juce::String (message) + "\"}}")
            << params;
        EXPECT_TRUE (rpc.calls.empty());
    }
}

// The reader cannot hold every id as it was written (a NUL ends a string, a
// lone surrogate half is no UTF-8, digits past 64 bits become a double), so
// the reply carries the id's own text.
TEST (McpRpc, IdsComeBackExactlyAsTheyWereSent)
{
    const std::vector<const char*> ids = {
        R"("a\u0000b")", R"("\ud800")", R"("x\udc00")", R"("\udbff\udfff")", R"("\u00e9\/\"")", "\"\xc3\xa9\"",
        "18446744073709551623", "1.50", "-0", "1e2", "7", "null", R"("")",
    };
    for (const auto* id : ids)
    {
        // One id holds raw UTF-8 bytes instead of an escape, so the text is decoded as UTF-8
        // before it is put into the request.
        const juce::String sent = juce::String::fromUTF8 (id);
        RpcFixture rpc;
        EXPECT_EQ (rpc.body ("{\"jsonrpc\": \"2.0\", \"id\": " + sent + ", \"method\": \"ping\"}"),
                   "{\"jsonrpc\": \"2.0\", \"id\": " + sent + ", \"result\": {}}");
        // The same id again, now as the first member, with spaces and a line break around it, and
        // on the way to an error. Only the id's own text may come back, without the white space.
        EXPECT_EQ (rpc.body ("{\"id\"  :\n" + sent + "  , \"jsonrpc\": \"2.0\", \"method\": \"nope\"}"),
                   "{\"jsonrpc\": \"2.0\", \"id\": " + sent
                       + ", \"error\": {\"code\": -32601, \"message\": \"Method not found: nope\"}}");
    }

    // In a batch each reply carries its own request's id; the last of two ids counts, as the reader keeps it.
    RpcFixture rpc;
    EXPECT_EQ (rpc.body (R"([{"jsonrpc": "2.0", "id": "\u0000", "method": "ping"}, 3, {"jsonrpc": "2.0", "method": "ping"}, {"jsonrpc": "2.0", "params": {"id": 1}, "id": "\ud800", "method": "ping"}, {"jsonrpc": "2.0", "id": 1, "\u0069d": "\udfff", "method": "ping"}])"),
               R"([{"jsonrpc": "2.0", "id": "\u0000", "result": {}}, {"jsonrpc": "2.0", "id": null, "error": {"code": -32600, "message": "Invalid Request"}}, )"
               R"({"jsonrpc": "2.0", "id": "\ud800", "result": {}}, {"jsonrpc": "2.0", "id": "\udfff", "result": {}}])");
}
} // namespace
} // namespace velmora::mcp
