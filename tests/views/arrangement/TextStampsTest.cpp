// Stamped text must land where Graphics::drawText and drawFittedText put it.
#include "views/arrangement/TextStamps.h"

#include <gtest/gtest.h>

using velmora::ui::TextStamps;

namespace
{
// Compares exact colours with no tolerance, so 0 means identical pixels. The loops take their
// bounds from the first image, so both need the same size.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++count;
    return count;
}
} // namespace

TEST (TextStamps, DrawLikeTheGraphicsTextCalls)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // One text drawn both ways. fitted picks the drawFittedText path, which ignores ellipsis.
    struct Case
    {
        const char* text;
        juce::Rectangle<float> area;
        int justification;
        bool ellipsis;
        bool fitted;
    };
    // Some areas have fractional origins, such as 134.5 and 8.25, so a stamp that rounded its
    // position differently from Graphics would show up as differing pixels.
    const std::vector<Case> cases {
        { "TRACKS (5)", { 10, 28, 172, 24 }, juce::Justification::centredLeft, false, false },
        { "M", { 134.5f, 8.25f, 20, 17 }, juce::Justification::centred, false, false },
        { "A rather long track name", { 32, 6, 74, 17 }, juce::Justification::centredLeft, true, false },
        { "120.0 BPM | TONAL | LOOP", { 40, 4, 90, 17 }, juce::Justification::centredRight, true, false },
        { "Bass [8b / 4lpb]", { 193.3f, 56, 60, 18 }, juce::Justification::centredLeft, false, true },
    };
    // Shared by all the cases, so that the final size can show one entry for each of the five
    // different texts.
    TextStamps stamps;
    const juce::Font font (11.0f, juce::Font::bold);
    for (const auto& c : cases)
    {
        juce::Image expected (juce::Image::ARGB, 260, 60, true), stamped (juce::Image::ARGB, 260, 60, true);
        {
            juce::Graphics g (expected);
            g.setColour (juce::Colours::white);
            g.setFont (font);
            // Both paths use the same rounded box: x 193.3 - 150 = 43.3 becomes 43, and the width
            // stays 60.
            if (c.fitted)
                g.drawFittedText (c.text, c.area.withX (c.area.getX() - 150).toNearestInt(), c.justification, 1);
            else
                g.drawText (c.text, c.area, c.justification, c.ellipsis);
        }
        {
            juce::Graphics g (stamped);
            // No font is set on this context. The stamps get it as an argument, whereas the colour
            // still comes from the context.
            g.setColour (juce::Colours::white);
            if (c.fitted)
                stamps.drawFitted (g, c.text, font, c.area.withX (c.area.getX() - 150).toNearestInt().toFloat(), c.justification, 1);
            else
                stamps.draw (g, c.text, font, c.area, c.justification, c.ellipsis);
        }
        EXPECT_EQ (differingPixels (expected, stamped), 0) << c.text;
    }
    EXPECT_EQ (stamps.size(), cases.size());
}
