// Feeds arbitrary text to the MCP server's JSON-RPC layer with a small tool
// table that reads its arguments through the tools' own guards, and checks
// that every reply is JSON the shared reader takes back.
#include "control/McpHttp.h"
#include "control/McpRpc.h"
#include "document/JsonText.h"

namespace
{
using namespace velmora::mcp;

std::vector<Tool> fuzzTools()
{
    std::vector<Tool> tools;
    tools.push_back ({ "get_pattern", "Reads integer arguments", {}, false, [] (const juce::var& arguments) {
        const auto id = requireIntArgument (arguments, "pattern_id");
        return makeJsonObject ({ { "id", id }, { "start", intArgument (arguments, "start_row", 0) } });
    } });
    tools.push_back ({ "list_plugins", "Reads a text argument", {}, false, [] (const juce::var& arguments) {
        const auto kind = requireArgument (arguments, "kind");
        if (kind != "native_effects")
            throw ToolError ("kind must be instruments, effects or native_effects");
        return juce::var (kind);
    } });
    tools.push_back ({ "echo", "Returns its arguments", {}, true, [] (const juce::var& arguments) { return arguments; } });
    return tools;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto tools = fuzzTools();
    // The server hands on only text that is UTF-8; other bytes arrive as no text.
    juce::String body;
    velmora::mcp::decodeUtf8 (reinterpret_cast<const char*> (data), std::min<size_t> (size, 1u << 20), body);

    const auto reply = handleBody (body, tools, [] (const juce::String& name, const juce::var& arguments) {
        const auto* tool = findTool (tools, name);
        if (tool == nullptr)
            throw ToolError ("Unknown tool: " + name);
        return tool->handler (arguments);
    });

    if (reply.isEmpty())
        return 0;
    juce::var parsed;
    juce::String error;
    if (! velmora::json::parse (reply, parsed, error) || ! (parsed.isObject() || parsed.isArray()))
        __builtin_trap();
    return 0;
}
