#pragma once

#include "ui/SkinManager.h"
#include "views/sampler/SampleEditModel.h"

#include <juce_graphics/juce_graphics.h>

namespace velmora
{
// Where things are on the sample editor's waveform canvas.
struct WaveformGeometry
{
    float width = 1.0f, height = 1.0f;
    double viewStart = 0.0, viewLength = 1.0;
    int frames = 0;

    float rulerHeight() const { return juce::jmin (height, 18.0f); }
    float frameToX (double frame) const { return (float) (width * (frame - viewStart) / juce::jmax (viewLength, 1.0)); }
    int xToSample (float x) const;
};

WaveformGeometry geometryOf (const SampleEditModel& model, juce::Rectangle<int> bounds);

// The marker whose x lies closer than 6.5 px to `x` (the first on ties), or -1.
int sliceIndexAt (const SampleEditModel& model, const WaveformGeometry& g, float x);

// What the canvas shows besides the model: hover, drags and the play head.
struct WaveformViewState
{
    int hoverEdge = 0; // 0 none, 1 selection start, 2 selection end
    int dragMode = 0;
    double playhead = -1.0; // frame, or negative when nothing plays
};

// Paints the canvas (ruler, selection, waveform, loop, slices, play head)
// into `bounds` of `g`.
void paintWaveform (juce::Graphics& g, juce::Rectangle<int> bounds, const SampleEditModel& model,
                    const WaveformViewState& state, const Skin& skin);
} // namespace velmora
