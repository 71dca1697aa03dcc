#include "control/McpRpc.h"

#include "document/JsonText.h"

namespace velmora::mcp
{
namespace
{
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;

const char* const kInstructions =
    "Velmora is a tracker-style DAW. Patterns live in the Pattern Palette; place them on tracks with add_clip. "
    "Notes are strings like \"C-4\", \"F#3\", \"OFF\" (or MIDI numbers). Instruments are numbered 0-255 (shown in "
    "hex as IN). A pattern's FX columns belong to a note column (track); an FX column holds a command letter/digit + "
    "hex parameter, a Send column holds XYY: X = Global FX slot 0-F, YY = send amount 00-FF. Call get_project first "
    "to see the current state.";

juce::var parseError()
{
    return makeRpcError ({}, kParseError, "Parse error");
}

juce::var invalidRequest (const juce::var& id)
{
    return makeRpcError (id, kInvalidRequest, "Invalid Request");
}

// How deep brackets and braces nest outside string literals, counted no
// further than one past `limit`; 0 only when there is no bracket or brace
// outside strings at all (a stray closing one counts as a level).
// A body must be measured before any recursive parser sees it.
int nestingDepth (const juce::String& text, int limit)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            deepest = juce::jmax (deepest, ++depth);
            if (deepest > limit)
                break;
        }
        else if (c == ']' || c == '}')
        {
            deepest = juce::jmax (deepest, 1);
            --depth;
        }
    }
    return deepest;
}

// True when the text is one JSON value that is neither object nor array
// ("5", "null", "\"x\""). The shared reader may take only objects and arrays
// at the top, so the value is read as the only element of an array around it.
bool isLoneScalar (const juce::String& body, int nesting)
{
    if (nesting != 0)
        return false;
    juce::var wrapped;
    juce::String error;
    if (! json::parse ("[" + body + "]", wrapped, error))
        return false;
    auto* array = wrapped.getArray();
    return array != nullptr && array->size() == 1;
}

juce::var initializeResult (const juce::var& params)
{
    const auto asked = toText (params["protocolVersion"]);
    const bool known = asked == "2025-06-18" || asked == "2025-03-26" || asked == "2024-11-05";
    return makeJsonObject ({ { "protocolVersion", known ? asked : juce::String ("2025-06-18") },
                             { "capabilities", makeJsonObject ({ { "tools", makeJsonObject ({ { "listChanged", false } }) } }) },
                             { "serverInfo", makeJsonObject ({ { "name", "velmora" }, { "version", "0.1.0" } }) },
                             { "instructions", kInstructions } });
}

juce::var toolsListResult (const std::vector<Tool>& tools)
{
    juce::Array<juce::var> list;
    for (const auto& tool : tools)
        list.add (makeJsonObject ({ { "name", tool.name }, { "description", tool.description }, { "inputSchema", tool.inputSchema } }));
    return makeJsonObject ({ { "tools", list } });
}

juce::var toolsCallResult (const juce::var& params, const ToolCaller& callTool)
{
    const auto name = toText (params["name"]);
    auto arguments = params["arguments"];
    if (arguments.getDynamicObject() == nullptr)
        arguments = juce::var (new juce::DynamicObject());

    juce::String text;
    bool failed = false;
    try
    {
        text = toReplyText (callTool (name, arguments));
    }
    catch (const ToolError& e)
    {
        text = juce::String::fromUTF8 (e.what());
        failed = true;
    }
    catch (const std::exception& e)
    {
        text = "Internal error: " + juce::String::fromUTF8 (e.what());
        failed = true;
    }

    juce::Array<juce::var> content;
    content.add (makeJsonObject ({ { "type", "text" }, { "text", text } }));
    return makeJsonObject ({ { "content", content }, { "isError", failed } });
}
} // namespace

juce::var makeRpcResult (const juce::var& id, const juce::var& result)
{
    return makeJsonObject ({ { "jsonrpc", "2.0" }, { "id", id }, { "result", result } });
}

juce::var makeRpcError (const juce::var& id, int code, const juce::String& message)
{
    return makeJsonObject ({ { "jsonrpc", "2.0" }, { "id", id }, { "error", makeJsonObject ({ { "code", code }, { "message", message } }) } });
}

juce::String toReplyText (const juce::var& value)
{
    json::WriteOptions options;
    options.blankAfterSeparators = true;
    return json::toString (value, options);
}

juce::var handleRpc (const juce::var& message, bool& isNotification, const std::vector<Tool>& tools,
                     const ToolCaller& callTool)
{
    isNotification = false;
    auto* object = message.getDynamicObject();
    if (object == nullptr)
        return invalidRequest ({});

    const auto id = object->getProperty ("id");
    const auto method = toText (object->getProperty ("method"));
    const auto params = object->getProperty ("params");

    if (! object->hasProperty ("id"))
    {
        isNotification = true;
        return {};
    }

    if (method.isEmpty())
    {
        // An id without a method is a client's answer to the server: nothing to say.
        if (! object->hasProperty ("method"))
        {
            isNotification = true;
            return {};
        }
        return invalidRequest (id);
    }

    if (method == "initialize")
        return makeRpcResult (id, initializeResult (params));
    if (method == "ping")
        return makeRpcResult (id, juce::var (new juce::DynamicObject()));
    if (method == "tools/list")
        return makeRpcResult (id, toolsListResult (tools));
    if (method == "tools/call")
        return makeRpcResult (id, toolsCallResult (params, callTool));
    return makeRpcError (id, kMethodNotFound, "Method not found: " + method);
}

juce::String handleBody (const juce::String& body, const std::vector<Tool>& tools, const ToolCaller& callTool)
{
    // JUCE's parser recurses once per level; a deep body must never reach it.
    const auto nesting = nestingDepth (body, kMaxBodyNesting);
    if (nesting > kMaxBodyNesting || body.trim().isEmpty())
        return toReplyText (parseError());

    juce::var message;
    juce::String error;
    if (! json::parse (body, message, error))
        return toReplyText (isLoneScalar (body, nesting) ? invalidRequest ({}) : parseError());

    if (auto* batch = message.getArray())
    {
        juce::Array<juce::var> replies;
        for (const auto& element : *batch)
        {
            bool notification = false;
            auto reply = handleRpc (element, notification, tools, callTool);
            if (! notification)
                replies.add (std::move (reply));
        }
        return replies.isEmpty() ? juce::String() : toReplyText (replies);
    }

    bool notification = false;
    auto reply = handleRpc (message, notification, tools, callTool);
    return notification ? juce::String() : toReplyText (reply);
}
} // namespace velmora::mcp
