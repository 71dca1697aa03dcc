/*
 * Reads the arguments of a tool call and refuses a wrong type with a ToolError instead of
 * converting it. The argument readers ask hasArgument first, so an absent argument and a null one
 * take the same path: the fallback, an empty optional or the missing-argument error. Integer
 * readers all end in toIntArgument, and the optional forms reuse the plain readers' checks, so a
 * change to a check there reaches both.
 */
#include "control/McpTool.h"

#include <cmath>
#include <limits>
#include <optional>

namespace velmora::mcp
{
const Tool* findTool (const std::vector<Tool>& tools, const juce::String& name)
{
    // The match is exact, including case. The pointer refers into the vector, so appending a tool
    // may leave it dangling.
    for (const auto& tool : tools)
        if (tool.name == name)
            return &tool;
    return nullptr;
}

juce::var makeJsonObject (std::initializer_list<std::pair<juce::String, juce::var>> members)
{
    // The object is reference-counted, and the var returned below takes hold of it. A key listed
    // twice keeps its last value.
    auto* object = new juce::DynamicObject();
    for (const auto& [key, value] : members)
        object->setProperty (key, value);
    return juce::var (object);
}

juce::String toText (const juce::var& value)
{
    // An object has no useful text form and gives an empty string; a number converts, so 5 gives
    // "5".
    return value.getDynamicObject() != nullptr ? juce::String() : value.toString();
}

bool hasArgument (const juce::var& arguments, const juce::String& key)
{
    auto* object = arguments.getDynamicObject();
    // Arguments that are not an object count as having none. JSON null is read as void, so {"key":
    // null} is the same as leaving the key out.
    return object != nullptr && object->hasProperty (key) && ! object->getProperty (key).isVoid();
}

namespace
{
[[noreturn]] void throwMissing (const juce::String& key)
{
    throw ToolError ("Missing required argument: " + key);
}

// Words the refusal. The range's own text comes first; otherwise a bound at the int limit counts
// as no bound, so low 1 with no upper limit reads "an integer of 1 or more".
juce::String whatItTakes (IntRange range)
{
    if (range.takes != nullptr)
        return range.takes;
    constexpr auto lowest = std::numeric_limits<int>::min();
    constexpr auto highest = std::numeric_limits<int>::max();
    if (range.low != lowest && range.high != highest)
        return "an integer from " + juce::String (range.low) + " to " + juce::String (range.high);
    if (range.low != lowest)
        return "an integer of " + juce::String (range.low) + " or more";
    if (range.high != highest)
        return "an integer of " + juce::String (range.high) + " or less";
    return "an integer";
}
} // namespace

int toIntArgument (const juce::var& value, const juce::String& key, IntRange range)
{
    // JSON has one kind of number; the reader keeps whole ones as int or
    // int64 and the rest (and those past 64 bits) as double.
    std::optional<juce::int64> whole;
    // Booleans and strings match neither branch, so true and "5" are refused.
    if (value.isInt() || value.isInt64())
        whole = (juce::int64) value;
    else if (value.isDouble())
    {
        // 4.0 is taken as 4, while 4.5, NaN and infinity are refused. Below 9.0e15 a double holds
        // every whole number exactly, and the conversion to int64 cannot overflow.
        const auto d = (double) value;
        if (std::isfinite (d) && d == std::floor (d) && std::abs (d) < 9.0e15)
            whole = (juce::int64) d;
    }

    // The range is compared in 64 bits before narrowing; narrowed first, 4294967297 would pass as
    // 1.
    if (! whole || *whole < range.low || *whole > range.high)
        throw ToolError (key + " must be " + whatItTakes (range));
    return (int) *whole;
}

juce::String requireArgument (const juce::var& arguments, const juce::String& key)
{
    // A missing argument reads as the empty fallback.
    const auto text = textArgument (arguments, key);
    // An empty text given by the caller is also reported as missing, but one of spaces passes.
    if (text.isEmpty())
        throwMissing (key);
    return text;
}

juce::String choiceArgument (const juce::var& arguments, const juce::String& key, std::initializer_list<const char*> values,
                             const juce::String& fallback, const juce::String& refusal)
{
    if (! hasArgument (arguments, key))
        return fallback;
    const auto& value = arguments[juce::Identifier (key)];
    // Without the type check, the number 1 would match an allowed "1" through toString.
    if (value.isString())
        for (const auto* allowed : values)
            if (value.toString() == allowed)
                return allowed;
    throw ToolError (refusal);
}

int requireIntArgument (const juce::var& arguments, const juce::String& key, IntRange range)
{
    if (! hasArgument (arguments, key))
        throwMissing (key);
    return toIntArgument (arguments[juce::Identifier (key)], key, range);
}

int intArgument (const juce::var& arguments, const juce::String& key, int fallback, IntRange range)
{
    return hasArgument (arguments, key) ? toIntArgument (arguments[juce::Identifier (key)], key, range) : fallback;
}

double numberArgument (const juce::var& arguments, const juce::String& key, double fallback, const char* takes)
{
    if (! hasArgument (arguments, key))
        return fallback;
    const auto& value = arguments[juce::Identifier (key)];
    // The takes text only words the refusal. No range is checked here, so a caller with limits
    // must test the result itself.
    if (! (value.isInt() || value.isInt64() || value.isDouble()) || ! std::isfinite ((double) value))
        throw ToolError (key + " must be " + (takes != nullptr ? juce::String (takes) : juce::String ("a number")));
    return (double) value;
}

double requireNumberArgument (const juce::var& arguments, const juce::String& key, const char* takes)
{
    if (! hasArgument (arguments, key))
        throwMissing (key);
    // The 0.0 is never returned, since presence was checked above.
    return numberArgument (arguments, key, 0.0, takes);
}

// JUCE's conversions read "on" as false and any object as true; an argument
// that says neither true nor false is refused instead.
bool boolArgument (const juce::var& arguments, const juce::String& key, bool fallback)
{
    if (! hasArgument (arguments, key))
        return fallback;
    const auto& value = arguments[juce::Identifier (key)];
    // The numbers 0 and 1 are refused too.
    if (! value.isBool())
        throw ToolError (key + " must be true or false");
    return (bool) value;
}

juce::String textArgument (const juce::var& arguments, const juce::String& key, const juce::String& fallback)
{
    if (! hasArgument (arguments, key))
        return fallback;
    // A given empty text is returned as it is, not replaced by the fallback.
    const auto& value = arguments[juce::Identifier (key)];
    if (! value.isString())
        throw ToolError (key + " must be a text");
    return value.toString();
}

std::optional<int> optionalIntArgument (const juce::var& arguments, const juce::String& key, IntRange range)
{
    // An empty optional lets the caller tell an omitted argument from one that was given, whatever
    // its value.
    if (! hasArgument (arguments, key))
        return std::nullopt;
    return toIntArgument (arguments[juce::Identifier (key)], key, range);
}

std::optional<double> optionalNumberArgument (const juce::var& arguments, const juce::String& key, const char* takes)
{
    if (! hasArgument (arguments, key))
        return std::nullopt;
    return numberArgument (arguments, key, 0.0, takes);
}

std::optional<bool> optionalBoolArgument (const juce::var& arguments, const juce::String& key)
{
    if (! hasArgument (arguments, key))
        return std::nullopt;
    return boolArgument (arguments, key, false);
}

std::optional<juce::String> optionalTextArgument (const juce::var& arguments, const juce::String& key)
{
    if (! hasArgument (arguments, key))
        return std::nullopt;
    // A given empty text yields an optional that holds an empty string, which differs from
    // nullopt.
    return textArgument (arguments, key);
}
} // namespace velmora::mcp
