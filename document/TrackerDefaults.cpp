/*
 * Reads six integer settings from an XML file in the user's application data folder into a
 * TrackerDefaults record. loadTrackerDefaults starts from the built-in values, so a missing file,
 * unparsable XML or an absent attribute leaves them standing. getTrackerDefaults keeps one loaded
 * copy for the process and hands out a mutable reference to it.
 */
#include "document/TrackerDefaults.h"

#include <algorithm>
#include <limits>

namespace velmora
{
namespace
{
// JUCE's integer attribute reading wraps on overflow, so "3000000000" would
// come back negative and clamp to the wrong end. Read the leading digits with
// saturation instead; a value that is not a number still reads as 0.
int readIntAttribute (const juce::XmlElement& element, const char* name, int fallback)
{
    if (! element.hasAttribute (name))
        return fallback;

    auto text = element.getStringAttribute (name).getCharPointer().findEndOfWhitespace();
    const bool negative = *text == '-';
    if (negative || *text == '+')
        ++text;

    // The sum saturates at limit + 1 so it cannot overflow, and the extra one lets a negative
    // number still reach the lowest int. "3000000000" stops at 2147483648 and is returned as
    // 2147483647.
    constexpr juce::int64 limit = std::numeric_limits<int>::max();
    juce::int64 value = 0;
    for (auto c = *text; c >= '0' && c <= '9'; c = *++text)
        value = std::min (limit + 1, value * 10 + (c - '0'));

    return (int) std::clamp<juce::int64> (negative ? -value : value, std::numeric_limits<int>::min(), limit);
}
} // namespace

juce::File trackerDefaultsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Velmora")
        .getChildFile ("tracker_defaults.xml");
}

TrackerDefaults loadTrackerDefaults()
{
    TrackerDefaults defaults;

    const auto file = trackerDefaultsFile();
    if (! file.existsAsFile())
        return defaults;

    const auto root = juce::XmlDocument::parse (file);
    if (root == nullptr)
        return defaults;

    // Text without leading digits reads as 0 and is then clamped, so beats="abc" gives 1 rather
    // than the default 8.
    defaults.beats = std::clamp (readIntAttribute (*root, "beats", defaults.beats), 1, 64);
    defaults.lpb = std::clamp (readIntAttribute (*root, "lpb", defaults.lpb), 1, 16);
    defaults.noteCols = std::clamp (readIntAttribute (*root, "noteCols", defaults.noteCols), 1, 32);
    defaults.fxCols = readIntAttribute (*root, "fxCols", defaults.fxCols);
    defaults.octave = std::clamp (readIntAttribute (*root, "octave", defaults.octave), 1, 7);
    defaults.step = std::clamp (readIntAttribute (*root, "step", defaults.step), 0, 8);
    return defaults;
}

TrackerDefaults& getTrackerDefaults()
{
    static TrackerDefaults defaults = loadTrackerDefaults();
    return defaults;
}
} // namespace velmora
