#include "document/JsonFields.h"

#include <cmath>
#include <limits>

namespace velmora::jsonfields
{
namespace
{
template <typename Int>
Int truncateInto (double d)
{
    if (std::isnan (d))
        return 0;
    constexpr auto lo = (double) std::numeric_limits<Int>::min();
    constexpr auto hi = (double) std::numeric_limits<Int>::max();
    if (d <= lo)
        return std::numeric_limits<Int>::min();
    // The largest int64_t is not exact as a double and rounds up to 2^63, so the test must include
    // equality; the cast below would otherwise be undefined for that value.
    if (d >= hi)
        return std::numeric_limits<Int>::max();
    return (Int) d;
}
} // namespace

int64_t toInt64 (const juce::var& v)
{
    if (v.isInt() || v.isInt64() || v.isBool())
        return (int64_t) (juce::int64) v;
    if (v.isDouble())
        return truncateInto<int64_t> ((double) v);
    if (v.isString())
        return truncateInto<int64_t> (v.toString().getDoubleValue());
    return 0;
}

int toInt (const juce::var& v)
{
    const auto wide = toInt64 (v);
    return (int) std::clamp<int64_t> (wide, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

double toDouble (const juce::var& v)
{
    double d = 0.0;
    if (v.isInt() || v.isInt64() || v.isBool() || v.isDouble())
        d = (double) v;
    else if (v.isString())
        d = v.toString().getDoubleValue();

    // NaN has to go first, because std::clamp would return it unchanged.
    if (std::isnan (d))
        return 0.0;
    return std::clamp (d, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
}

float toFloat (const juce::var& v)
{
    return (float) std::clamp (toDouble (v), (double) -std::numeric_limits<float>::max(),
                               (double) std::numeric_limits<float>::max());
}

bool toBool (const juce::var& v)
{
    if (v.isDouble())
        return toDouble (v) != 0.0;
    if (v.isInt() || v.isInt64() || v.isBool() || v.isString())
        return (bool) v;
    return false;
}

juce::String toText (const juce::var& v)
{
    if (v.isString())
        return v.toString();
    if (v.isInt() || v.isInt64() || v.isBool() || v.isDouble())
        return v.toString();
    return {};
}
} // namespace velmora::jsonfields
