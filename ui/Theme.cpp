#include "ui/Theme.h"

#include <array>

#include <cmath>

namespace velmora
{
namespace
{
struct Stop
{
    float position;
    juce::Colour colour;
};

juce::Colour colourAt (const Stop* stops, int count, float t)
{
    if (t <= stops[0].position)
        return stops[0].colour;
    for (int i = 1; i < count; ++i)
        if (t <= stops[i].position)
        {
            const auto span = stops[i].position - stops[i - 1].position;
            return stops[i - 1].colour.interpolatedWith (stops[i].colour, (t - stops[i - 1].position) / span);
        }
    return stops[count - 1].colour;
}

// Where the point lies along a radial gradient whose focal point is off its
// centre: 0 at the focus, 1 on the circle, along the ray from the focus.
float radialPosition (juce::Point<float> p, juce::Point<float> centre, float radius, juce::Point<float> focus)
{
    const auto d = p - focus;
    const auto e = focus - centre;
    const auto dd = d.x * d.x + d.y * d.y;
    if (dd < 1.0e-12f)
        return 0.0f;
    const auto ed = e.x * d.x + e.y * d.y;
    const auto ee = e.x * e.x + e.y * e.y;
    const auto s = (-ed + std::sqrt (ed * ed - dd * (ee - radius * radius))) / dd;
    return juce::jlimit (0.0f, 1.0f, 1.0f / s);
}
} // namespace

namespace
{
// sRGB channel to linear light, looked up: views ask for hundreds of text
// colours a frame.
double linearChannel (juce::uint8 v)
{
    static const auto table = [] {
        std::array<double, 256> t {};
        for (size_t i = 0; i < t.size(); ++i)
        {
            const auto x = (double) i / 255.0;
            t[i] = x <= 0.04045 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return table[v];
}

double luminance (juce::Colour c)
{
    return 0.2126 * linearChannel (c.getRed()) + 0.7152 * linearChannel (c.getGreen()) + 0.0722 * linearChannel (c.getBlue());
}
} // namespace

double contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto la = luminance (a), lb = luminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

juce::Colour readableOn (juce::Colour background, juce::Colour wanted, double minimum)
{
    // Small antialiased strokes never reach their full colour, so the pixels
    // of thin text fall a little short of the colour pair: aim past the ratio.
    minimum += 0.6;
    const auto under = juce::Colours::black.overlaidWith (background);
    const auto painted = under.overlaidWith (wanted);
    if (contrastRatio (painted, under) >= minimum)
        return wanted;

    // Toward white or black: the side the wanted colour is on when that side
    // can reach the ratio, so a dark label stays dark where it can.
    const auto white = juce::Colours::white, black = juce::Colours::black;
    const auto lighter = luminance (painted) >= luminance (under);
    const auto whiteReads = contrastRatio (white, under) >= minimum, blackReads = contrastRatio (black, under) >= minimum;
    const auto target = lighter ? (whiteReads || ! blackReads ? white : black) : (blackReads || ! whiteReads ? black : white);
    if (contrastRatio (target, under) < minimum)
        return contrastRatio (white, under) >= contrastRatio (black, under) ? white : black;

    // Along the way from the wanted colour to the target the ratio first
    // falls (when the way crosses the background) and then rises, so the
    // first colour that reads is found by halving.
    float fails = 0.0f, reads = 1.0f;
    for (int i = 0; i < 12; ++i)
    {
        const auto t = 0.5f * (fails + reads);
        if (contrastRatio (painted.interpolatedWith (target, t), under) >= minimum)
            reads = t;
        else
            fails = t;
    }
    return painted.interpolatedWith (target, reads);
}

juce::Colour mostReadableOn (juce::Colour background, std::initializer_list<juce::Colour> candidates)
{
    juce::Colour best;
    double bestRatio = 0.0;
    for (const auto& c : candidates)
        if (const auto ratio = contrastRatio (background, c); ratio > bestRatio)
        {
            best = c;
            bestRatio = ratio;
        }
    return best;
}

juce::Image makeSoftGradientBackground()
{
    constexpr int width = 960, height = 540;
    juce::Image image (juce::Image::RGB, width, height, false);

    // Both gradients span the picture in its own proportions (percentages of
    // width and height), so the light is an ellipse as wide as the picture.
    static const Stop light[] = {
        { 0.0f, kSoftGradientLightest },
        { 0.38f, juce::Colour (0xff202328) },
        { 0.72f, juce::Colour (0xff16181c) },
        { 1.0f, juce::Colour (0xff0f1114) },
    };
    const juce::Point<float> centre { 0.38f, 0.34f }, focus { 0.34f, 0.28f };
    constexpr float radius = 0.78f;

    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const juce::Point<float> p { ((float) x + 0.5f) / (float) width, ((float) y + 0.5f) / (float) height };
            const auto base = colourAt (light, 4, radialPosition (p, centre, radius, focus));

            // A sheen from the top-left corner, faintly white, clear at the
            // middle and darkening towards the bottom-right corner.
            const auto t = (p.x + p.y) * 0.5f;
            const auto shaded = t < 0.5f ? base.overlaidWith (juce::Colours::white.withAlpha (0.025f * (1.0f - 2.0f * t)))
                                         : base.overlaidWith (juce::Colours::black.withAlpha (0.28f * (2.0f * t - 1.0f)));
            pixels.setPixelColour (x, y, shaded);
        }
    return image;
}

const juce::Image& softGradientBackground()
{
    static const juce::Image image = makeSoftGradientBackground();
    return image;
}

void drawSoftGradientBackground (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.drawImage (softGradientBackground(), area, juce::RectanglePlacement::fillDestination);
}
} // namespace velmora
