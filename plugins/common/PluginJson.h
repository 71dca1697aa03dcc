#pragma once

#include <juce_core/juce_core.h>

namespace plugincommon::json
{
// Bank and patch files come from anywhere, so they are read as strict JSON by
// a parser that never recurses. Nesting deeper than this is refused.
inline constexpr int kMaxDepth = 64;

// What a number too large for a double (1e999, valid JSON) reads as. Each
// plug-in's patch reader has long made its own choice, and its files keep it.
enum class HugeNumbers
{
    asNull,
    asInfinity,
};

// Numbers are converted here rather than by the parser, so a literal too large
// for a double reads as `huge` says instead of failing the whole document.
// Returns false for anything else that is not JSON; `result` is then void.
bool parse (const void* data, size_t size, juce::var& result, HugeNumbers huge);
bool parse (const juce::String& text, juce::var& result, HugeNumbers huge);

// The whole document on one line with one blank after each colon and comma,
// object members in the order they were set, control characters as \u00XX,
// doubles with at most 15 decimals and non-finite numbers as null.
juce::String toOneLine (const juce::var& value);

// One plug-in's JSON, `json::parse (...)` and `json::toOneLine (...)` to its
// code: the shared reader with that plug-in's reading of huge numbers.
template <HugeNumbers huge>
struct Dialect
{
    static bool parse (const void* data, size_t size, juce::var& result) { return json::parse (data, size, result, huge); }
    static bool parse (const juce::String& text, juce::var& result) { return json::parse (text, result, huge); }
    static juce::String toOneLine (const juce::var& value) { return json::toOneLine (value); }
};
} // namespace plugincommon::json
