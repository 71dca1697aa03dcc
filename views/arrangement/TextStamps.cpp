/*
 * Lays a text out at the origin, keeps the glyphs in a map and translates them to wherever the
 * text is drawn. Both draw methods build a key from the text, the font's height and style, the
 * size and the flags, and pass it to layout, which finds the stamp or makes it.
 */
#include "views/arrangement/TextStamps.h"

namespace velmora::ui
{
namespace
{
enum Mode
{
    line = 0,
    lineWithEllipsis = 1,
    // drawFitted stores fitted plus a line count of at least 1, so a limit of 3 becomes mode 5,
    // and values from 3 up cannot collide with the two single-line modes.
    fitted = 2 // plus the line count
};
}

const juce::GlyphArrangement& TextStamps::layout (const Key& key, const juce::Font& font)
{
    if (const auto found = stamps.find (key); found != stamps.end())
        return found->second;
    // Clearing invalidates the references returned earlier, so a caller draws with the result at
    // once and does not keep it.
    if (stamps.size() >= kMaxStamps)
        stamps.clear();

    juce::GlyphArrangement glyphs;
    const auto w = (float) key.width, h = (float) key.height;
    const juce::Justification justification (key.justification);
    if (key.mode < fitted)
    {
        glyphs.addCurtailedLineOfText (font, key.text, 0.0f, 0.0f, w, key.mode == lineWithEllipsis);
        if (glyphs.getNumGlyphs() > 0)
            glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), 0.0f, 0.0f, w, h, justification);
    }
    else
        glyphs.addFittedText (font, key.text, 0.0f, 0.0f, w, h, justification, key.mode - fitted);
    return stamps.emplace (key, std::move (glyphs)).first->second;
}

void TextStamps::draw (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
                       juce::Justification justification, bool useEllipsis)
{
    if (text.isEmpty() || area.getWidth() < 1.0f)
        return;
    // The size is rounded and the position is left out: areas 80.2 and 79.8 wide share one stamp.
    const Key key { text, font.getHeight(), font.getStyleFlags(), juce::roundToInt (area.getWidth()),
                    juce::roundToInt (area.getHeight()), justification.getFlags(), useEllipsis ? lineWithEllipsis : line };
    layout (key, font).draw (g, juce::AffineTransform::translation (area.getX(), area.getY()));
}

void TextStamps::drawFitted (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                             juce::Rectangle<float> area, juce::Justification justification, int maximumLines)
{
    if (text.isEmpty() || area.getWidth() < 1.0f)
        return;
    const Key key { text, font.getHeight(), font.getStyleFlags(), juce::roundToInt (area.getWidth()),
                    juce::roundToInt (area.getHeight()), justification.getFlags(), fitted + juce::jmax (1, maximumLines) };
    layout (key, font).draw (g, juce::AffineTransform::translation (area.getX(), area.getY()));
}
} // namespace velmora::ui
