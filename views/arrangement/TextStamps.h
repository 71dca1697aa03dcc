#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace velmora::ui
{
// Text laid out once and stamped wherever it is drawn. JUCE's own cache keys
// text by its position, so a timeline that scrolls past hundreds of labels
// would lay every one of them out again on each frame.
class TextStamps
{
public:
    // One line, as Graphics::drawText draws it.
    void draw (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
               juce::Justification justification, bool useEllipsis);
    // As Graphics::drawFittedText draws it.
    void drawFitted (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
                     juce::Justification justification, int maximumLines);

    void clear() { stamps.clear(); }
    size_t size() const noexcept { return stamps.size(); }

private:
    struct Key
    {
        juce::String text;
        float fontHeight;
        int fontStyle, width, height, justification, mode;

        bool operator< (const Key& other) const noexcept
        {
            return std::tie (fontHeight, fontStyle, width, height, justification, mode, text)
                   < std::tie (other.fontHeight, other.fontStyle, other.width, other.height, other.justification,
                               other.mode, other.text);
        }
    };

    const juce::GlyphArrangement& layout (const Key& key, const juce::Font& font);

    // Kept small: an edit or a zoom that changes every label starts afresh.
    static constexpr size_t kMaxStamps = 4096;
    std::map<Key, juce::GlyphArrangement> stamps;
};
} // namespace velmora::ui
