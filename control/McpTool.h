#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace velmora::mcp
{
// How a tool handler reports a failure; its text is what the client reads.
struct ToolError : std::runtime_error
{
    explicit ToolError (const juce::String& message) : std::runtime_error (message.toStdString()) {}
    explicit ToolError (const char* message) : std::runtime_error (message) {}
};

// The rest of a long tool's work, run on the server thread that took the
// call, so the message thread stays free. It must end soon once `cancel` is set
// (a stop of the server sets it) and reports a failure as ToolError.
using ToolWork = std::function<juce::var (const std::atomic<bool>& cancel)>;

// One entry of the server's tool table. The handler runs on the message
// thread; `mutates` asks for the change callback after it succeeds.
struct Tool
{
    juce::String name;
    juce::String description;
    juce::var inputSchema;
    bool mutates = false;
    std::function<juce::var (const juce::var& arguments)> handler;
    // A long tool (the export): the server runs this on the message thread in
    // place of `handler`, then the work it returns on its own thread. Only one
    // such call runs at a time, and every call that arrives meanwhile fails
    // with kLongToolRunning. The handler stays for callers already on the
    // message thread.
    std::function<ToolWork (const juce::var& arguments)> prepare = {};
};

inline const char* const kLongToolRunning = "An export is running; try again when it has finished.";

// The first tool of that exact name (calls reach the first of two alike), or null.
const Tool* findTool (const std::vector<Tool>& tools, const juce::String& name);

// A JSON object with the keys in the order given.
juce::var makeJsonObject (std::initializer_list<std::pair<juce::String, juce::var>> members);

// A JSON value as text. Objects give empty text rather than JUCE's
// "Object 0x..." with part of a heap address in it.
juce::String toText (const juce::var& value);

// --- reading arguments --------------------------------------------------------
// Every tool reads its arguments through these, all of them before it changes
// anything, so a call with a wrong argument fails whole.

// Present means the key is there with a value other than null.
bool hasArgument (const juce::var& arguments, const juce::String& key);

// The value of a JSON string; an absent, null or empty one fails with the
// missing-argument message, any other kind of value with "<key> must be a text".
juce::String requireArgument (const juce::var& arguments, const juce::String& key);

// A text argument that takes only the listed values, compared with case;
// anything else fails with `refusal`. Absent gives the fallback.
juce::String choiceArgument (const juce::var& arguments, const juce::String& key, std::initializer_list<const char*> values,
                             const juce::String& fallback, const juce::String& refusal);

// The values an integer argument takes. A value outside them fails with
// "<key> must be " and `takes`, or, without `takes`, "an integer" followed by
// the bounds that are not the int limits.
struct IntRange
{
    int low = std::numeric_limits<int>::min();
    int high = std::numeric_limits<int>::max();
    const char* takes = nullptr;
};

// An index or id whose bounds the song decides takes the default range: any
// whole number is read, and the tool says when nothing has it. A position or
// count that has no meaning below zero takes this one.
inline constexpr IntRange kNotNegative { 0 };

// The value as an int: a JSON number without a fraction (2.0 is 2) inside
// the range. Text, booleans, lists, objects, fractions and numbers outside
// the range fail with the argument's error; nothing is rounded or limited.
int toIntArgument (const juce::var& value, const juce::String& key, IntRange range = {});

// The value as an int (see toIntArgument); absent or null fails with the missing-argument message.
int requireIntArgument (const juce::var& arguments, const juce::String& key, IntRange range = {});

// The value as an int (see toIntArgument), or the fallback when absent.
int intArgument (const juce::var& arguments, const juce::String& key, int fallback, IntRange range = {});

// The value of a JSON number, or the fallback when absent. Anything that is
// not a finite number fails with "<key> must be " and `takes` ("a number"
// when not given).
double numberArgument (const juce::var& arguments, const juce::String& key, double fallback, const char* takes = nullptr);

// The value of a JSON number (see numberArgument); absent or null fails with the missing-argument message.
double requireNumberArgument (const juce::var& arguments, const juce::String& key, const char* takes = nullptr);

// The value of JSON true or false, or the fallback when absent; anything
// else fails with "<key> must be true or false".
bool boolArgument (const juce::var& arguments, const juce::String& key, bool fallback);

// The value of a JSON string, or the fallback when absent; any other kind of
// value fails with "<key> must be a text".
juce::String textArgument (const juce::var& arguments, const juce::String& key, const juce::String& fallback = {});

// The readers above for an argument a call may leave out: nothing when it is
// absent or null, so a tool can read every argument before its first change
// and apply only those given.
std::optional<int> optionalIntArgument (const juce::var& arguments, const juce::String& key, IntRange range = {});
std::optional<double> optionalNumberArgument (const juce::var& arguments, const juce::String& key, const char* takes = nullptr);
std::optional<bool> optionalBoolArgument (const juce::var& arguments, const juce::String& key);
std::optional<juce::String> optionalTextArgument (const juce::var& arguments, const juce::String& key);
} // namespace velmora::mcp
