#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmora
{
// Colours that dialogs and editors use whatever the skin is.
namespace theme
{
inline const juce::Colour panelTop { 0xff2a2e35 };
inline const juce::Colour panelBottom { 0xff1a1d22 };
inline const juce::Colour surface { 0xff14171b };
inline const juce::Colour surfaceDeep { 0xff0a0c0e };
inline const juce::Colour accent { 0xff6db7df };
inline const juce::Colour accentDim { 0xff2f5f7c };
inline const juce::Colour accentBright { 0xffa9ddf5 };
inline const juce::Colour textPrimary { 0xffd3dae2 };
inline const juce::Colour textSecondary { 0xff7f8a97 };
inline const juce::Colour overlay { 0x1affffff };
inline const juce::Colour warning { 0xffe0a45c };

// The sampler pad editor's canvases.
inline const juce::Colour padEdge { 0xff2c323a };
inline const juce::Colour padInner { 0xff1d2127 };
} // namespace theme

// The drum machine editor's own palette; some entries are the shared ones.
// Inline variables of one header initialise in order, so the copies see the
// shared values.
namespace drumTheme
{
inline const juce::Colour background = theme::panelBottom;
inline const juce::Colour panel { 0xff14171b };
inline const juce::Colour well { 0xff0a0c0f };
inline const juce::Colour edge { 0xff2c323a };
inline const juce::Colour accent = theme::accent;
inline const juce::Colour accentBright = theme::accentBright;
inline const juce::Colour accentAlt { 0xff5c86c8 };
inline const juce::Colour warning = theme::warning;
inline const juce::Colour danger { 0xffe0585a };
inline const juce::Colour text = theme::textPrimary;
inline const juce::Colour textDim { 0xffa3adb9 };
inline const juce::Colour textMuted = theme::textSecondary;
} // namespace drumTheme

// File-chooser and drop filter of pattern bundles.
inline const juce::String patternBundleFilter = juce::String ("*") + ".velmorapat";

// The contrast ratio of two opaque colours as the web's accessibility rules
// define it: (lighter luminance + 0.05) / (darker luminance + 0.05), from 1
// (the same) to 21 (black on white). Text wants 4.5 or more.
double contrastRatio (juce::Colour a, juce::Colour b);

// The colour to paint text in over `background`: `wanted` (laid over the
// background as it paints) where it reads at `minimum`, else the nearest
// colour on the way from it toward white or black that does; toward the side
// the wanted colour is on when that side can read. A rule rather than a
// table, for text on colours no skin foresaw (clip labels on any track
// colour).
juce::Colour readableOn (juce::Colour background, juce::Colour wanted, double minimum = 4.5);
// The ratio to ask of plain text below 12 px, whose strokes are thinner than a
// pixel and so paint paler than their colour.
inline constexpr double kThinTextContrast = 6.0;
// And of plain text of 9 px, where a short word's few strokes paint paler still.
inline constexpr double kTinyTextContrast = 7.5;

// Of the candidates, the one that reads best on the background.
juce::Colour mostReadableOn (juce::Colour background, std::initializer_list<juce::Colour> candidates);

// The soft gradient's lightest tone, at the centre of its light.
inline const juce::Colour kSoftGradientLightest { 0xff292c32 };

// A new 960 by 540 RGB picture: a soft radial light above and left of the
// centre over a dark base, shaded darker towards the lower right.
juce::Image makeSoftGradientBackground();

// The one shared copy of that picture, made on first use.
const juce::Image& softGradientBackground();

// Draws the shared picture over `area`, scaled to cover it and cropped.
void drawSoftGradientBackground (juce::Graphics& g, juce::Rectangle<float> area);
} // namespace velmora
