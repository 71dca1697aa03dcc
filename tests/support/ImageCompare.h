#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace velmora::test
{
// How many pixels of two paintings of one size differ; 0 where they match.
inline int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int differing = 0;
    for (int y = 0; y < b.getHeight(); ++y)
        for (int x = 0; x < b.getWidth(); ++x)
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return differing;
}

// The same count, passing over pixels whose channels are all within
// `tolerance` of each other: what a drawing moved by whole pixels can differ
// by where the rounding of an antialiased edge falls the other way.
inline int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance)
{
    int differing = 0;
    for (int y = 0; y < b.getHeight(); ++y)
        for (int x = 0; x < b.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const auto far = [tolerance] (juce::uint8 u, juce::uint8 v) { return std::abs ((int) u - (int) v) > tolerance; };
            differing += far (p.getRed(), q.getRed()) || far (p.getGreen(), q.getGreen()) || far (p.getBlue(), q.getBlue())
                                 || far (p.getAlpha(), q.getAlpha())
                             ? 1
                             : 0;
        }
    return differing;
}
} // namespace velmora::test
