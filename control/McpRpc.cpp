#include "control/McpRpc.h"

#include "document/JsonText.h"

#include <optional>
#include <string>
#include <vector>

namespace velmora::mcp
{
namespace
{
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;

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

// Only a string, a number or null can be echoed as an id.
bool isValidId (const juce::var& id)
{
    return id.isString() || id.isInt() || id.isInt64() || id.isDouble() || id.isVoid();
}

// An Invalid Request that says why a batch (or the rest of it) was not run.
juce::var batchRefused (const juce::var& id, const juce::String& why)
{
    auto reply = invalidRequest (isValidId (id) ? id : juce::var());
    reply["error"].getDynamicObject()->setProperty ("data", why);
    return reply;
}

juce::String tooManyMessages()
{
    return "A batch holds at most " + juce::String (kMaxBatchMessages) + " messages";
}

// What a body looks like before any parser sees it, from its brackets and
// braces outside string literals: how deep they nest, counted no further than
// one past `limit` (0 only when there is none at all; a stray closing one
// counts as a level), and how many commas separate the entries of the
// outermost array, so a batch too large is refused before it is parsed.
struct BodyShape
{
    int nesting = 0;
    int topLevelCommas = 0;
};

BodyShape measure (const juce::String& text, int limit)
{
    BodyShape shape;
    int depth = 0;
    bool inString = false, escaped = false, outermostIsArray = false;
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
            if (depth == 0 && shape.nesting == 0)
                outermostIsArray = c == '[';
            shape.nesting = juce::jmax (shape.nesting, ++depth);
            if (shape.nesting > limit)
                break;
        }
        else if (c == ']' || c == '}')
        {
            shape.nesting = juce::jmax (shape.nesting, 1);
            --depth;
        }
        else if (c == ',' && depth == 1 && outermostIsArray)
            ++shape.topLevelCommas;
    }
    return shape;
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

juce::var toolsCallResult (const juce::String& name, const juce::var& params, const ToolCaller& callTool)
{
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

// --- ids as sent ---------------------------------------------------------------
// A request's id must come back exactly as it was sent, but the value the
// reader builds may differ from it: a juce::String ends at a NUL, lone
// surrogate halves do not survive as UTF-8, and numbers past 64 bits become
// doubles. So the id's own text is taken from the body and written back in
// place of the value. The body is known to be JSON when these run.

size_t skipSpace (const std::string& s, size_t i)
{
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
        ++i;
    return i;
}

// One past the end of the value that starts at `i`.
size_t valueEnd (const std::string& s, size_t i)
{
    if (i >= s.size())
        return i;
    if (s[i] == '"')
    {
        for (++i; i < s.size(); ++i)
        {
            if (s[i] == '\\')
                ++i;
            else if (s[i] == '"')
                return i + 1;
        }
        return s.size();
    }
    if (s[i] == '{' || s[i] == '[')
    {
        int depth = 0;
        for (; i < s.size(); ++i)
        {
            const auto c = s[i];
            if (c == '"')
                i = valueEnd (s, i) - 1;
            else if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return i + 1;
        }
        return s.size();
    }
    while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']' && s[i] != ' ' && s[i] != '\t' && s[i] != '\n'
           && s[i] != '\r')
        ++i;
    return i;
}

bool isIdKey (const std::string& literal)
{
    if (literal == "\"id\"")
        return true;
    if (literal.find ('\\') == std::string::npos)
        return false;
    juce::var key;
    juce::String error;
    return json::parse ("[" + juce::String::fromUTF8 (literal.data(), (int) literal.size()) + "]", key, error)
           && key[0].toString() == "id";
}

// The text of the "id" member of the object at `i` (the last one, as the
// reader keeps the last of two alike), or nothing.
std::optional<juce::String> rawIdOfObject (const std::string& s, size_t i)
{
    std::optional<juce::String> id;
    i = skipSpace (s, i + 1);
    while (i < s.size() && s[i] == '"')
    {
        const auto keyEnd = valueEnd (s, i);
        const auto key = s.substr (i, keyEnd - i);
        i = skipSpace (s, keyEnd);
        if (i >= s.size() || s[i] != ':')
            break;
        const auto start = skipSpace (s, i + 1);
        const auto end = valueEnd (s, start);
        if (isIdKey (key))
            id = juce::String::fromUTF8 (s.data() + start, (int) (end - start));
        i = skipSpace (s, end);
        if (i < s.size() && s[i] == ',')
            i = skipSpace (s, i + 1);
    }
    return id;
}

// The id texts of the body's messages: one for a lone message, one per
// element for a batch (nothing for an element that is not an object).
std::vector<std::optional<juce::String>> rawIds (const juce::String& body)
{
    const std::string s (body.toRawUTF8(), body.getNumBytesAsUTF8());
    std::vector<std::optional<juce::String>> ids;
    auto i = skipSpace (s, 0);
    if (i < s.size() && s[i] == '{')
        ids.push_back (rawIdOfObject (s, i));
    else if (i < s.size() && s[i] == '[')
    {
        i = skipSpace (s, i + 1);
        while (i < s.size() && s[i] != ']')
        {
            ids.push_back (s[i] == '{' ? rawIdOfObject (s, i) : std::nullopt);
            i = skipSpace (s, valueEnd (s, i));
            if (i < s.size() && s[i] == ',')
                i = skipSpace (s, i + 1);
        }
    }
    return ids;
}

// The reply as toReplyText writes it, with the id's text as the request had it;
// a reply whose id is null (the request's id could not be read) keeps null.
juce::String replyText (const juce::var& reply, const std::optional<juce::String>& rawId)
{
    auto* object = reply.getDynamicObject();
    if (! rawId || object == nullptr || object->getProperty ("id").isVoid())
        return toReplyText (reply);

    juce::String text ("{");
    const auto& members = object->getProperties();
    for (int i = 0; i < members.size(); ++i)
    {
        const auto name = members.getName (i).toString();
        text << (i > 0 ? ", " : "") << toReplyText (name) << ": "
             << (name == "id" ? *rawId : toReplyText (members.getValueAt (i)));
    }
    return text + "}";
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
    const bool hasId = object->hasProperty ("id");
    if (! isValidId (id))
        return invalidRequest ({});
    const auto version = object->getProperty ("jsonrpc");
    if (! version.isString() || version.toString() != "2.0")
        return invalidRequest (id);

    if (! object->hasProperty ("method"))
    {
        // A client's answer to the server: nothing to say.
        if (hasId && (object->hasProperty ("result") || object->hasProperty ("error")))
        {
            isNotification = true;
            return {};
        }
        return invalidRequest (id);
    }

    const auto methodValue = object->getProperty ("method");
    const auto params = object->getProperty ("params");
    const bool paramsStructured = ! object->hasProperty ("params") || params.isArray() || params.getDynamicObject() != nullptr;
    if (! methodValue.isString() || methodValue.toString().isEmpty() || ! paramsStructured)
        return invalidRequest (id);

    if (! hasId)
    {
        isNotification = true;
        return {};
    }

    const auto method = methodValue.toString();
    if (method == "initialize")
        return makeRpcResult (id, initializeResult (params));
    if (method == "ping")
        return makeRpcResult (id, juce::var (new juce::DynamicObject()));
    if (method == "tools/list")
        return makeRpcResult (id, toolsListResult (tools));
    if (method == "tools/call")
    {
        // A tool that does not exist is a wrong request, not a tool that failed.
        const auto name = toText (params["name"]);
        if (findTool (tools, name) == nullptr)
            return makeRpcError (id, kInvalidParams, "Unknown tool: " + name);
        const auto arguments = params["arguments"];
        if (! arguments.isVoid() && arguments.getDynamicObject() == nullptr)
            return makeRpcError (id, kInvalidParams, "Invalid params: \"arguments\" must be an object");
        return makeRpcResult (id, toolsCallResult (name, params, callTool));
    }
    return makeRpcError (id, kMethodNotFound, "Method not found: " + method);
}

juce::String handleBody (const juce::String& body, const std::vector<Tool>& tools, const ToolCaller& callTool)
{
    // JUCE's parser recurses once per level; a deep body must never reach it.
    const auto shape = measure (body, kMaxBodyNesting);
    const auto nesting = shape.nesting;
    if (nesting > kMaxBodyNesting || body.trim().isEmpty())
        return toReplyText (parseError());
    // One batch may not take what the server has for every client: one of
    // too many messages is refused before parsing, which is the work the
    // limit spares, so such a body is not checked for being JSON.
    if (shape.topLevelCommas >= kMaxBatchMessages)
        return toReplyText (batchRefused ({}, tooManyMessages()));

    juce::var message;
    juce::String error;
    if (! json::parse (body, message, error))
        return toReplyText (isLoneScalar (body, nesting) ? invalidRequest ({}) : parseError());

    const auto ids = rawIds (body);
    const auto idAt = [&ids] (int index) { return index < (int) ids.size() ? ids[(size_t) index] : std::nullopt; };

    if (auto* batch = message.getArray())
    {
        if (batch->isEmpty())
            return toReplyText (invalidRequest ({}));

        // One batch may not take what the server has for every client: past
        // its reply's size the rest do not run.

        juce::StringArray replies;
        size_t replyBytes = 0;
        for (int i = 0; i < batch->size(); ++i)
        {
            const auto* entry = batch->getReference (i).getDynamicObject();
            if (replyBytes > kMaxBatchReplyBytes)
            {
                // A notification hears nothing either way.
                if (entry == nullptr || entry->hasProperty ("id"))
                    replies.add (replyText (batchRefused (entry != nullptr ? entry->getProperty ("id") : juce::var(),
                                                          "The batch's reply is already past its limit of "
                                                          + juce::String ((juce::int64) kMaxBatchReplyBytes) + " bytes"),
                                            idAt (i)));
                continue;
            }
            bool notification = false;
            const auto reply = handleRpc (batch->getReference (i), notification, tools, callTool);
            if (! notification)
            {
                replies.add (replyText (reply, idAt (i)));
                replyBytes += (size_t) replies[replies.size() - 1].getNumBytesAsUTF8();
            }
        }
        return replies.isEmpty() ? juce::String() : "[" + replies.joinIntoString (", ") + "]";
    }

    bool notification = false;
    const auto reply = handleRpc (message, notification, tools, callTool);
    return notification ? juce::String() : replyText (reply, idAt (0));
}
} // namespace velmora::mcp
