#pragma once

#include "support/TextContrast.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

// Text that a component paints itself, found where it is painted: the
// component is painted twice through a graphics context that notes every
// glyph, once as it is and once with no glyph drawn. Each run of glyphs (one
// colour, one font, one line) is then measured on the pixels that its text
// changed, against what the text-less picture shows under each of them.
namespace velmora::test
{
struct PaintedTextRun
{
    juce::String text;
    juce::Rectangle<int> area;
    float fontHeight = 0.0f;
    bool bold = false;
    TextContrast contrast;

    // What readable text needs: 4.5:1, or 3:1 for text 14 px bold or larger.
    double requiredRatio() const { return bold && fontHeight >= 14.0f ? 3.0 : 4.5; }
    // Placeholders of empty cells ("...", "---  .. ..") and a lone dot set
    // between two names, meant to recede.
    bool isPlaceholder() const { return text.trim().containsOnly (juce::CharPointer_UTF8 (".- \xc2\xb7\xe2\x80\xa2")); }
};

namespace painted
{
struct Glyph
{
    juce::Rectangle<float> bounds; // device pixels
    float baseline = 0.0f;
    float fontHeight = 0.0f;
    bool bold = false;
    juce::uint32 colour = 0;
    juce::juce_wchar character = '?';
};

// The character each glyph number of a font stands for (printable ASCII and
// the dots set between words).
inline juce::juce_wchar characterOf (const juce::Font& font, int glyph)
{
    static std::map<juce::String, std::map<int, juce::juce_wchar>> tables;
    const auto key = font.getTypefaceName() + "/" + font.getTypefaceStyle();
    auto found = tables.find (key);
    if (found == tables.end())
    {
        std::map<int, juce::juce_wchar> table;
        juce::Array<juce::juce_wchar> characters { 0x00b7, 0x2022 };
        for (juce::juce_wchar c = 33; c < 127; ++c)
            characters.add (c);
        for (const auto c : characters)
        {
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            font.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
            if (glyphs.size() == 1)
                table.emplace (glyphs[0], c);
        }
        found = tables.emplace (key, std::move (table)).first;
    }
    const auto c = found->second.find (glyph);
    return c != found->second.end() ? c->second : (juce::juce_wchar) '?';
}

// Passes everything on to the software renderer of an image, noting each
// glyph; with `drawGlyphs` false it leaves the glyphs out.
class ProbeContext : public juce::LowLevelGraphicsContext
{
public:
    ProbeContext (const juce::Image& image, bool drawGlyphs) : inner (image), drawsGlyphs (drawGlyphs) {}

    std::vector<Glyph> glyphs;

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int> o) override
    {
        inner.setOrigin (o);
        top().transform = juce::AffineTransform::translation (o).followedBy (top().transform);
    }
    void addTransform (const juce::AffineTransform& t) override
    {
        inner.addTransform (t);
        top().transform = t.followedBy (top().transform);
    }
    float getPhysicalPixelScaleFactor() override { return inner.getPhysicalPixelScaleFactor(); }
    bool clipToRectangle (const juce::Rectangle<int>& r) override { return inner.clipToRectangle (r); }
    bool clipToRectangleList (const juce::RectangleList<int>& r) override { return inner.clipToRectangleList (r); }
    void excludeClipRectangle (const juce::Rectangle<int>& r) override { inner.excludeClipRectangle (r); }
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override { inner.clipToPath (p, t); }
    void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override { inner.clipToImageAlpha (i, t); }
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return inner.clipRegionIntersects (r); }
    juce::Rectangle<int> getClipBounds() const override { return inner.getClipBounds(); }
    bool isClipEmpty() const override { return inner.isClipEmpty(); }
    void saveState() override
    {
        inner.saveState();
        states.push_back (top());
    }
    void restoreState() override
    {
        inner.restoreState();
        if (states.size() > 1)
            states.pop_back();
    }
    void beginTransparencyLayer (float opacity) override
    {
        inner.beginTransparencyLayer (opacity);
        states.push_back (top());
    }
    void endTransparencyLayer() override
    {
        inner.endTransparencyLayer();
        if (states.size() > 1)
            states.pop_back();
    }
    void setFill (const juce::FillType& f) override
    {
        inner.setFill (f);
        top().colour = f.isColour() ? f.colour : f.isGradient() ? f.gradient->getColour (0) : juce::Colours::black;
    }
    void setOpacity (float o) override
    {
        inner.setOpacity (o);
        top().opacity = o;
    }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override { inner.setInterpolationQuality (q); }
    void fillAll() override { inner.fillAll(); }
    void fillRect (const juce::Rectangle<int>& r, bool replace) override { inner.fillRect (r, replace); }
    void fillRect (const juce::Rectangle<float>& r) override { inner.fillRect (r); }
    void fillRectList (const juce::RectangleList<float>& r) override { inner.fillRectList (r); }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override { inner.fillPath (p, t); }
    void drawImage (const juce::Image& i, const juce::AffineTransform& t) override { inner.drawImage (i, t); }
    void drawLine (const juce::Line<float>& l) override { inner.drawLine (l); }
    void setFont (const juce::Font& f) override
    {
        inner.setFont (f);
        top().font = f;
    }
    const juce::Font& getFont() override { return top().font; }
    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        const auto& s = top();
        juce::Path outline;
        if (auto face = s.font.getTypefacePtr())
            face->getOutlineForGlyph (glyphNumber, outline);
        const auto h = s.font.getHeight();
        const auto user = outline.getBoundsTransformed (juce::AffineTransform::scale (h * s.font.getHorizontalScale(), h).followedBy (t));
        if (! user.isEmpty() && inner.clipRegionIntersects (user.getSmallestIntegerContainer()))
        {
            Glyph g;
            g.bounds = user.getIntersection (inner.getClipBounds().toFloat()).transformedBy (s.transform);
            g.baseline = juce::Point<float> (0.0f, 0.0f).transformedBy (t.followedBy (s.transform)).y;
            g.fontHeight = h;
            g.bold = s.font.isBold();
            g.colour = s.colour.withMultipliedAlpha (s.opacity).getARGB();
            g.character = characterOf (s.font, glyphNumber);
            if (! g.bounds.isEmpty())
                glyphs.push_back (g);
        }
        if (drawsGlyphs)
            inner.drawGlyph (glyphNumber, t);
    }

private:
    struct State
    {
        juce::AffineTransform transform;
        juce::Colour colour { juce::Colours::black };
        float opacity = 1.0f;
        juce::Font font;
    };

    State& top() { return states.back(); }

    juce::LowLevelGraphicsSoftwareRenderer inner;
    bool drawsGlyphs;
    std::vector<State> states { State {} };
};

// Glyphs drawn one after another in one colour, font and line make one run.
inline std::vector<PaintedTextRun> groupIntoRuns (const std::vector<Glyph>& glyphs)
{
    std::vector<PaintedTextRun> runs;
    const Glyph* last = nullptr;
    juce::Rectangle<float> area;
    for (const auto& g : glyphs)
    {
        const auto sameRun = last != nullptr && last->colour == g.colour && last->fontHeight == g.fontHeight
                             && last->bold == g.bold && std::abs (last->baseline - g.baseline) < 0.5f
                             && g.bounds.getX() >= last->bounds.getX()
                             && g.bounds.getX() - last->bounds.getRight() < 0.8f * g.fontHeight;
        if (! sameRun)
        {
            if (! runs.empty())
                runs.back().area = area.getSmallestIntegerContainer().expanded (1);
            runs.push_back ({});
            runs.back().fontHeight = g.fontHeight;
            runs.back().bold = g.bold;
            area = g.bounds;
        }
        else
        {
            if (g.bounds.getX() - last->bounds.getRight() > 0.22f * g.fontHeight)
                runs.back().text << " ";
            area = area.getUnion (g.bounds);
        }
        runs.back().text << juce::String::charToString (g.character);
        last = &g;
    }
    if (! runs.empty())
        runs.back().area = area.getSmallestIntegerContainer().expanded (1);
    return runs;
}

// The contrast of text against what is under it, over the pixels it changed.
inline TextContrast measureOverChangedPixels (const juce::Image& withText, const juce::Image& withoutText,
                                              juce::Rectangle<int> area)
{
    area = area.getIntersection (withText.getBounds());
    TextContrast m;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto ink = withText.getPixelAt (x, y), under = withoutText.getPixelAt (x, y);
            if (ink == under)
                continue;
            if (const auto r = luminanceContrast (ink, under); r > m.ratio)
            {
                m.ratio = r;
                m.ink = ink;
                m.background = under;
            }
        }
    return m;
}
} // namespace painted

struct PaintedFrame
{
    juce::Image image;
    std::vector<PaintedTextRun> texts;
};

// Paints `component` (with its children) over an opaque `backdrop` and
// measures every text it painted.
inline PaintedFrame paintAndMeasureTexts (juce::Component& component, juce::Colour backdrop = juce::Colours::black)
{
    const auto paintOnce = [&] (bool drawGlyphs, std::vector<painted::Glyph>* glyphs) {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
        image.clear (image.getBounds(), backdrop);
        painted::ProbeContext context (image, drawGlyphs);
        {
            juce::Graphics g (context);
            component.paintEntireComponent (g, false);
        }
        if (glyphs != nullptr)
            *glyphs = std::move (context.glyphs);
        return image;
    };
    PaintedFrame frame;
    std::vector<painted::Glyph> glyphs;
    frame.image = paintOnce (true, &glyphs);
    const auto bare = paintOnce (false, nullptr);
    frame.texts = painted::groupIntoRuns (glyphs);
    for (auto& run : frame.texts)
        run.contrast = painted::measureOverChangedPixels (frame.image, bare, run.area);
    // Runs whose pixels were all covered by something drawn later show no text.
    frame.texts.erase (std::remove_if (frame.texts.begin(), frame.texts.end(),
                                       [] (const PaintedTextRun& r) { return r.contrast.ratio <= 1.0; }),
                       frame.texts.end());
    return frame;
}

// Texts of `component` below what readable text needs, one line each ("what
// "text" (size) at area is ...") for a test to report; placeholders aside.
inline juce::StringArray unreadablePaintedTexts (juce::Component& component, int& measured)
{
    juce::StringArray faults;
    measured = 0;
    for (const auto& text : paintAndMeasureTexts (component).texts)
    {
        if (text.isPlaceholder())
            continue;
        ++measured;
        if (text.contrast.ratio < text.requiredRatio())
            faults.add ("\"" + text.text + "\" (" + juce::String (text.fontHeight) + " px" + (text.bold ? " bold" : "") + ") at "
                        + text.area.toString() + " is " + text.contrast.describe());
    }
    return faults;
}
} // namespace velmora::test
