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

// Outside JSON is read by a parser that does not recurse and refuses text
// that is not strict JSON (single quotes, comments, invalid UTF-8); the value
// is built with these limits checked as it grows.
inline constexpr int kMaxNestingDepth = 64;
inline constexpr juce::int64 kMaxContainers = 4 * 1024 * 1024;
// The error `parse` gives for a document past its container limit.
inline constexpr const char* kTooManyEntriesText = "The file holds more entries than can be loaded.";

// Parses `text` into `result`. Returns false with a ready-to-show sentence in
// `error` for text that is not JSON, nests deeper than kMaxNestingDepth or
// holds more than `maxContainers` objects and arrays. Integers beyond 64 bits
// read as doubles, so readers can saturate them. An escaped NUL ("\u0000")
// reads as U+FFFD: a juce::String ends at a NUL, and a name must never be cut
// short without a word.
bool parse (const juce::String& text, juce::var& result, juce::String& error,
            juce::int64 maxContainers = kMaxContainers);

// Text from outside as valid UTF-8: a byte-order mark is dropped and every
// NUL byte, and every byte that starts no well-formed sequence, becomes U+FFFD. Every reader of an
// outside file takes its text through here before any JSON step sees it.
juce::String textFromBytes (const void* data, size_t size);
juce::String readTextFile (const juce::File& file);

// Number of objects and arrays in text we wrote ourselves (opening brackets
// and braces outside double-quoted strings); lets a writer refuse to write a
// document its own reader would refuse.
juce::int64 countContainers (const juce::String& text);
} // namespace velmora::json
