#pragma once

#include "document/Instrument.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The arithmetic of the pad sampler editor, kept apart from its components so
// tests can read it without a window.
namespace velmora::padsampler
{
inline constexpr int kMaxZones = 8;

// The eight pad colours and the names the "Pad Color" menu gives them.
juce::Colour padPaletteColour (int index);
juce::String padPaletteName (int index);

struct PadCell
{
    int pad = -1;
    float x = 0, y = 0, width = 0, height = 0;
    bool blackKey = false;
    juce::String label;

    bool contains (juce::Point<float> p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
};

// The cells of a layout (0 4x2, 1 4x4, 2 8x2, 3 8x8, 4 two-octave keyboard)
// within a canvas of the given size.
std::vector<PadCell> layoutPadCells (int layout, int width, int height);

// The pad of the last cell holding the point (black keys are added last, so
// they win), -1 when none.
int padAt (const std::vector<PadCell>& cells, juce::Point<float> p);

// Soft at the top edge of a pad, full at the bottom.
float clickVelocity (const PadCell& cell, float mouseY);

// The computer-keyboard map: Z S X D C ... for the lower octave, Q 2 W 3 E ...
// for the upper; -1 for other keys.
int padForKey (juce::juce_wchar key);

juce::String layoutTooltip (int layout);
bool isPadAudioFile (const juce::File& file);
bool isKitSource (const juce::File& file);

// Velocity zones. Each returns false when it changed nothing.
bool splitZone (std::vector<PadVelocityZone>& zones, int& selected, const SampleSlotParams& edited);
bool removeZone (std::vector<PadVelocityZone>& zones, int& selected);
bool dragZoneBoundary (std::vector<PadVelocityZone>& zones, int boundary, int velocity);

// Layer arrangements: 0 spread over velocity, 1 cycle, 2 random, 3 remove.
void arrangeLayers (int mode, std::vector<PadLayer>& layers, int& mainLo, int& mainHi, int& rrMode);

// The filter bar's plot and its cutoff limits.
struct FilterPlot
{
    float left, width, top, height;
    float bottom() const { return top + height; }
};
FilterPlot filterPlot (juce::Rectangle<float> bounds);
float normLogFrequency (float hz);
float frequencyAtFraction (float t);
float limitLowCut (float hz, float highCut);
float limitHighCut (float hz, float lowCut);
juce::String cutoffLabel (float hz);

// A knob whose centre shows `mid`.
double skewForMid (double min, double max, double mid);

// The column unit of the modulation panel and the widths of its four sections.
int modPanelUnit (int panelWidth);
std::array<int, 4> modSectionWidths (int panelWidth);

// The editor's regions.
struct Regions
{
    juce::Rectangle<int> header, matrix, detail, modulation;
    std::array<juce::Rectangle<int>, 4> sections;
};
Regions computeRegions (int width, int height);
} // namespace velmora::padsampler
