#pragma once

#include "control/McpTool.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace velmora::mcp
{
// The JSON-RPC side of the server: one request body in, one reply body out.
// It never touches a socket or the song; tools are reached through
// `callTool`, which throws ToolError (or any std::exception) on failure.
using ToolCaller = std::function<juce::var (const juce::String& name, const juce::var& arguments)>;

// Bodies nested deeper than this are refused before any parser sees them.
inline constexpr int kMaxBodyNesting = 64;

// A batch of more messages is refused whole; once a batch's replies pass the
// byte limit, its further requests are not run and each hears why.
inline constexpr int kMaxBatchMessages = 1000;
inline constexpr size_t kMaxBatchReplyBytes = 8388608;

// The reply text, or empty text when the body held only notifications or responses.
juce::String handleBody (const juce::String& body, const std::vector<Tool>& tools, const ToolCaller& callTool);

// One message; `isNotification` comes back set when no reply is to be sent.
juce::var handleRpc (const juce::var& message, bool& isNotification, const std::vector<Tool>& tools,
                     const ToolCaller& callTool);

juce::var makeRpcResult (const juce::var& id, const juce::var& result);
juce::var makeRpcError (const juce::var& id, int code, const juce::String& message);

// One line, a blank after each colon and comma, control characters as \u00XX.
juce::String toReplyText (const juce::var& value);
} // namespace velmora::mcp
