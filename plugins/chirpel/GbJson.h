#pragma once

#include "plugins/common/PluginJson.h"

namespace gameboy::json
{
using plugincommon::json::kMaxDepth;
using plugincommon::json::toOneLine;

// A number too large for a double reads as null, which the patch reader treats as absent.
inline bool parse (const void* data, size_t size, juce::var& result)
{
    return plugincommon::json::parse (data, size, result, plugincommon::json::HugeNumbers::asNull);
}

inline bool parse (const juce::String& text, juce::var& result)
{
    return plugincommon::json::parse (text, result, plugincommon::json::HugeNumbers::asNull);
}
} // namespace gameboy::json
