#pragma once

#include <juce_core/juce_core.h>

namespace velmora::json
{
// JUCE 7's writer emits "\a" for BEL and gives no say over line ends, so every
// JSON text we write goes through this writer instead. Objects keep the order
// in which their properties were set.
struct WriteOptions
{
    bool multiLine = false;
    juce::String newLine = "\r\n";
    int indentSpaces = 2;
    // Single-line layout with one blank after every comma and colon, as the
    // project file uses.
    bool blankAfterSeparators = false;
    // Whole floating values keep one decimal ("128.0"), so a float field stays
    // recognisable as one in the text.
    bool wholeDoublesWithDecimal = false;
};

juce::String toString (const juce::var& value, const WriteOptions& options = {});

// Refuses input nested deeper than this before handing it to JUCE's parser,
// which recurses once per level.
inline constexpr int kMaxNestingDepth = 64;

// Parses `text` into `result`. Returns false with a ready-to-show sentence in
// `error` for text that is not JSON or that nests too deeply.
bool parse (const juce::String& text, juce::var& result, juce::String& error);

// True when brackets and braces outside strings never nest deeper than `maxDepth`.
bool nestingWithin (const juce::String& text, int maxDepth);

// Number of objects and arrays the text would parse into (opening brackets and
// braces outside strings); lets a reader refuse a document before parsing it.
juce::int64 countContainers (const juce::String& text);
} // namespace velmora::json
