#pragma once

#include <juce_graphics/juce_graphics.h>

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
} // namespace velmora::test
