#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace velmora::ui
{
enum class DockZone
{
    Left = 0,
    TopCenter = 1,
    BottomCenter = 2,
    Right = 3
};

constexpr int kNumDockZones = 4;

// "Left", "Top Center", "Bottom Center" or "Right".
juce::String dockZoneName (DockZone zone);

struct DockFractions
{
    float left = 0.17f;
    float right = 0.21f;
    float top = 0.44f;
};

enum class DockSplitter
{
    none = 0,
    left = 1,
    right = 2,
    centre = 3
};

// Where the zones and the splitters between them lie in a workspace of the
// given size; a zone without panels gets an empty rectangle and a splitter
// that separates nothing is absent.
struct DockGeometry
{
    std::array<juce::Rectangle<int>, kNumDockZones> zones;
    std::array<juce::Rectangle<int>, 3> splitters; // left, right, centre
    std::array<bool, 3> hasSplitter { false, false, false };

    juce::Rectangle<int> zone (DockZone z) const { return zones[(size_t) z]; }
    juce::Rectangle<int> splitter (DockSplitter s) const { return splitters[(size_t) s - 1]; }
    bool has (DockSplitter s) const { return s != DockSplitter::none && hasSplitter[(size_t) s - 1]; }
};

// `minimumHeights` are the heights the panel shown in each zone needs (0 for
// none): the centre split moves so that the top or bottom zone gets them
// where the other keeps 120 px.
DockGeometry computeDockGeometry (int width, int height, const std::array<bool, kNumDockZones>& occupied,
                                  const DockFractions& fractions,
                                  const std::array<int, kNumDockZones>& minimumHeights = {});

// The splitter a press at the point grabs (left first, then right, then the centre).
DockSplitter splitterAt (const DockGeometry& geometry, juce::Point<int> point);

// The fractions after dragging a splitter to the point of a workspace of the given size.
DockFractions dragSplitter (DockFractions fractions, DockSplitter splitter, juce::Point<int> point, int width, int height);

// The zone a panel dropped at the point (workspace coordinates) docks into.
DockZone zoneForPoint (juce::Point<int> point, int width, int height);

// The tab rectangles of a zone container of the given width, one per title.
std::vector<juce::Rectangle<int>> dockTabBounds (int containerWidth, const juce::StringArray& titles);

constexpr int kDockHeaderHeight = 26;

// A panel's title as its header draws it in a panel of the given width: up
// to the header's buttons, narrowed a little before it is cut short with an
// ellipsis.
juce::GlyphArrangement dockTitleGlyphs (const juce::String& title, int panelWidth);
constexpr int kDockTabStripHeight = 24;

// A layout preset: fractions, then panels docked in order (the last one
// docked into a zone becomes its visible tab), then panels floated at
// offsets from the workspace's top-left corner on screen.
struct DockPreset
{
    juce::String name;
    DockFractions fractions;
    std::vector<std::pair<juce::String, DockZone>> docks;
    std::vector<std::pair<juce::String, juce::Point<int>>> floats;
};

constexpr int kNumDockPresets = 4;

// Presets 0 to 3 ("Default Studio", "Tracker Focus", "Mix & Arrange",
// "Multi-Monitor Float").
const DockPreset& dockPreset (int index);
} // namespace velmora::ui
