#include "control/McpTool.h"

#include <cmath>
#include <limits>

namespace velmora::mcp
{
const Tool* findTool (const std::vector<Tool>& tools, const juce::String& name)
{
    for (const auto& tool : tools)
        if (tool.name == name)
            return &tool;
    return nullptr;
}

juce::var makeJsonObject (std::initializer_list<std::pair<juce::String, juce::var>> members)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [key, value] : members)
        object->setProperty (key, value);
    return juce::var (object);
}

juce::String toText (const juce::var& value)
{
    return value.getDynamicObject() != nullptr ? juce::String() : value.toString();
}

bool hasArgument (const juce::var& arguments, const juce::String& key)
{
    auto* object = arguments.getDynamicObject();
    return object != nullptr && object->hasProperty (key) && ! object->getProperty (key).isVoid();
}

namespace
{
[[noreturn]] void throwMissing (const juce::String& key)
{
    throw ToolError ("Missing required argument: " + key);
}

int saturate (double value)
{
    if (std::isnan (value))
        return 0;
    if (value >= (double) std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value <= (double) std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return (int) value; // truncates toward zero
}

int leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = p.getAndAdvance() == '-';

    // One past the int range is enough to know where it saturates.
    constexpr long long limit = (long long) std::numeric_limits<int>::max() + 1;
    long long value = 0;
    while (*p >= '0' && *p <= '9')
    {
        value = std::min (value * 10 + (*p - '0'), limit);
        ++p;
    }
    return saturate ((double) (negative ? -value : value));
}
} // namespace

int toIntArgument (const juce::var& value)
{
    if (value.isInt())
        return (int) value;
    if (value.isInt64())
    {
        const auto v = (juce::int64) value;
        return (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v);
    }
    if (value.isDouble())
        return saturate ((double) value);
    if (value.isBool())
        return (bool) value ? 1 : 0;
    if (value.isString())
        return leadingInteger (value.toString());
    return 0;
}

juce::String requireArgument (const juce::var& arguments, const juce::String& key)
{
    const auto text = hasArgument (arguments, key) ? toText (arguments[juce::Identifier (key)]) : juce::String();
    if (text.isEmpty())
        throwMissing (key);
    return text;
}

int requireIntArgument (const juce::var& arguments, const juce::String& key)
{
    if (! hasArgument (arguments, key))
        throwMissing (key);
    return toIntArgument (arguments[juce::Identifier (key)]);
}

int intArgument (const juce::var& arguments, const juce::String& key, int fallback)
{
    return hasArgument (arguments, key) ? toIntArgument (arguments[juce::Identifier (key)]) : fallback;
}

double numberArgument (const juce::var& arguments, const juce::String& key, double fallback)
{
    if (! hasArgument (arguments, key))
        return fallback;
    const auto value = (double) arguments[juce::Identifier (key)];
    return std::isnan (value) ? fallback : value;
}

bool boolArgument (const juce::var& arguments, const juce::String& key, bool fallback)
{
    return hasArgument (arguments, key) ? (bool) arguments[juce::Identifier (key)] : fallback;
}

juce::String textArgument (const juce::var& arguments, const juce::String& key, const juce::String& fallback)
{
    return hasArgument (arguments, key) ? toText (arguments[juce::Identifier (key)]) : fallback;
}
} // namespace velmora::mcp
