#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <map>

// How well painted text stands out, measured on the pixels: the background is
// the colour most of the text's area shows, the text is the pixel that
// differs most from it, and their contrast ratio is the one the web's
// accessibility rules define (readable text wants 4.5:1).
namespace velmora::test
{
inline double relativeLuminance (juce::Colour c)
{
    const auto channel = [] (juce::uint8 v) {
        const auto x = v / 255.0;
        return x <= 0.04045 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
}

inline double luminanceContrast (juce::Colour a, juce::Colour b)
{
    const auto la = relativeLuminance (a), lb = relativeLuminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

struct TextContrast
{
    juce::Colour background, ink;
    double ratio = 1.0;

    juce::String describe() const
    {
        return ink.toDisplayString (false) + " on " + background.toDisplayString (false) + " (" + juce::String (ratio, 2)
               + ":1)";
    }
};

inline TextContrast measureTextContrast (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    std::map<juce::uint32, int> counts;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];
    TextContrast m;
    int most = 0;
    for (const auto& [argb, n] : counts)
        if (n > most)
        {
            most = n;
            m.background = juce::Colour (argb);
        }
    for (const auto& [argb, n] : counts)
        if (const auto r = luminanceContrast (m.background, juce::Colour (argb)); r > m.ratio)
        {
            m.ratio = r;
            m.ink = juce::Colour (argb);
        }
    return m;
}
} // namespace velmora::test
