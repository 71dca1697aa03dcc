#pragma once

#include "plugins/common/PluginJson.h"

namespace ondrel::json
{
using plugincommon::json::kMaxDepth;
using plugincommon::json::toOneLine;

// A number too large for a double reads as an infinity, which the patch reader meets like any other non-finite number.
inline bool parse (const void* data, size_t size, juce::var& result)
{
    return plugincommon::json::parse (data, size, result, plugincommon::json::HugeNumbers::asInfinity);
}

inline bool parse (const juce::String& text, juce::var& result)
{
    return plugincommon::json::parse (text, result, plugincommon::json::HugeNumbers::asInfinity);
}
} // namespace ondrel::json
