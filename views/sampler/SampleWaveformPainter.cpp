/*
 * Converts between sample frames and pixels, finds the slice marker under the mouse, and paints
 * the waveform view from the model. geometryOf captures the visible range and size, so hit testing
 * and painting that use it agree on where a frame lies. paintWaveform works from back to front:
 * background and ruler, selection, channels, loop, slices, playhead and border. Each layer may
 * cover the ones before it, so moving a block changes what stays visible. The model is read
 * through a const reference, and hover, drag and playhead arrive separately in WaveformViewState.
 */
#include "views/sampler/SampleWaveformPainter.h"

#include <cmath>

namespace velmora
{
// Turns a canvas x into the nearest frame. With a width of 800, viewStart 1000 and viewLength
// 4000, x = 200 is a quarter of the way across and gives frame 2000. Positions outside the view
// are pinned to its edges, so dragging past the border never runs beyond the visible range. The
// result can equal `frames`, which suits an exclusive end but must not be used to index the
// buffer.
int WaveformGeometry::xToSample (float x) const
{
    const auto f = std::llround (juce::jlimit (0.0, 1.0, (double) x / juce::jmax (width, 1.0f)) * viewLength + viewStart);
    // The limit is applied in 64 bits, before the narrowing cast to int.
    return (int) juce::jlimit ((long long) 0, (long long) juce::jmax (1, frames), f);
}

WaveformGeometry geometryOf (const SampleEditModel& model, juce::Rectangle<int> bounds)
{
    // The values are positional and must follow the member order of WaveformGeometry. The origin
    // of `bounds` is dropped, so x counts from its left edge and painters add that edge back.
    return { (float) bounds.getWidth(), (float) bounds.getHeight(), model.viewStart, model.viewLength, model.frames() };
}

// Returns the index of the nearest marker, or -1 when none is closer than 6.5 pixels. With markers
// at x = 100 and 108, x = 105 measures 5 and then 3 and returns index 1. Slice mode is not tested
// here, so a caller that wants hidden markers ignored must test it first.
int sliceIndexAt (const SampleEditModel& model, const WaveformGeometry& g, float x)
{
    int best = -1;
    float bestDistance = 6.5f;
    const auto& markers = model.getMarkers();
    for (size_t i = 0; i < markers.size(); ++i)
    {
        const auto d = std::abs (g.frameToX ((double) markers[i].samplePosition) - x);
        // The strict comparison lets the earlier marker win a tie, as at x = 104 in that example.
        if (d < bestDistance)
        {
            bestDistance = d;
            best = (int) i;
        }
    }
    return best;
}

namespace
{
    // Leaves the colour black and the font at 9 point bold, so callers set their own again before
    // drawing more.
    void letteredFlag (juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour colour, const juce::String& text)
    {
        g.setColour (colour);
        g.fillRoundedRectangle (r, corner);
        g.setColour (juce::Colours::black);
        g.setFont (juce::Font (9.0f, juce::Font::bold));
        g.drawText (text, r, juce::Justification::centred, false);
    }

    // Draws one lane for mono or two for stereo, and further channels are not shown. Depending on
    // zoom, a lane becomes either a line through the individual samples or a peak and RMS bar for
    // each pixel column.
    void paintChannels (juce::Graphics& g, juce::Rectangle<float> wave, const SampleEditModel& model,
                        const WaveformGeometry& geo, const Skin& skin)
    {
        const auto& buffer = model.working.buffer;
        const auto lanes = juce::jmin (buffer.getNumChannels(), 2);
        const auto laneHeight = wave.getHeight() / (float) lanes;
        const auto n = buffer.getNumSamples();
        const auto framesPerPixel = model.viewLength / juce::jmax (1.0f, geo.width);

        for (int lane = 0; lane < lanes; ++lane)
        {
            const auto top = wave.getY() + laneHeight * (float) lane;
            const auto centre = top + laneHeight * 0.5f;
            // Full scale takes 44 percent of the lane on either side of the centre, leaving a
            // small margin so loud lanes do not touch.
            const auto scale = 0.44f * laneHeight;
            g.setColour (skin.borderSubtle.withAlpha (0.5f));
            g.drawHorizontalLine ((int) centre, wave.getX(), wave.getRight());
            if (lane > 0)
            {
                g.setColour (skin.borderSubtle);
                g.drawHorizontalLine ((int) top, wave.getX(), wave.getRight());
            }
            g.setColour (skin.textSecondary.withAlpha (0.75f));
            g.setFont (juce::Font (9.0f, juce::Font::bold));
            g.drawText (lanes == 1 ? "M" : (lane == 0 ? "L" : "R"), juce::Rectangle<float> (wave.getX() + 4.0f, top + 2.0f, 14.0f, 12.0f),
                        juce::Justification::topLeft, false);

            const auto* x = buffer.getReadPointer (lane);
            // At 1.5 frames per pixel or fewer, a column would hold one or two samples and the
            // bars would break up, so the samples are joined by a line instead.
            if (framesPerPixel <= 1.5)
            {
                juce::Path path;
                // Rounding outwards includes the sample just beyond each side of the view, so the
                // line reaches the edges. The limits keep the index inside the buffer.
                const auto first = juce::jmax (0, (int) std::floor (model.viewStart));
                const auto last = juce::jmin (n - 1, (int) std::ceil (model.viewStart + model.viewLength));
                for (int i = first; i <= last; ++i)
                {
                    const auto px = wave.getX() + geo.frameToX (i);
                    const auto py = centre - juce::jlimit (-1.0f, 1.0f, x[i]) * scale;
                    if (i == first)
                        path.startNewSubPath (px, py);
                    else
                        path.lineTo (px, py);
                }
                g.setColour (skin.accentSuccess);
                g.strokePath (path, juce::PathStrokeType (1.6f));
                continue;
            }

            const auto columns = (int) std::ceil (geo.width);
            const auto peakColour = skin.accentSuccess.withAlpha (0.55f);
            const auto rmsColour = skin.accentSuccess.brighter (0.25f);
            for (int column = 0; column < columns; ++column)
            {
                // A column ends where the next begins, because both use the same expression, so no
                // frame falls between two columns. At 2.5 frames per pixel from frame 0, column 0
                // covers frames 0 and 1 and column 1 covers 2 to 4. Columns past the end of the
                // sample come out empty and are skipped.
                const auto from = (int) juce::jlimit (0.0, (double) n, model.viewStart + column * framesPerPixel);
                const auto to = (int) juce::jlimit ((double) from, (double) n, model.viewStart + (column + 1) * framesPerPixel);
                const auto count = to - from;
                if (count <= 0)
                    continue;
                // Long views read a bounded number of frames per column.
                const auto step = juce::jmax (1, count / 128);
                // Starting with the limits reversed lets the first sample set both. The stride
                // keeps reads below 256 a column: 1000 frames give a step of 7 and 143 reads. A
                // short peak between two strides can therefore be missing from a zoomed-out view.
                float lo = 1.0f, hi = -1.0f;
                double sumSquares = 0.0;
                int read = 0;
                for (int i = from; i < to; i += step)
                {
                    const auto v = juce::jlimit (-1.0f, 1.0f, x[i]);
                    lo = juce::jmin (lo, v);
                    hi = juce::jmax (hi, v);
                    sumSquares += (double) v * v;
                    ++read;
                }
                // Half a pixel in, so the one pixel wide line fills this column instead of
                // straddling two.
                const auto px = wave.getX() + (float) column + 0.5f;
                // y grows downwards, so the highest sample gives the top. Silence would have no
                // height, and the minimum of one pixel keeps it visible as a line.
                auto yTop = centre - hi * scale, yBottom = centre - lo * scale;
                if (yBottom - yTop < 1.0f)
                    yBottom = yTop + 1.0f;
                g.setColour (peakColour);
                g.drawLine (px, yTop, px, yBottom);
                // The RMS bar is centred on the zero line, while the peak bar spans the actual
                // values. A constant 0.5 therefore gives a thin peak mark at 0.5 and an RMS bar
                // from -0.5 to 0.5.
                const auto rms = (float) std::sqrt (sumSquares / juce::jmax (1, read)) * scale;
                g.setColour (rmsColour);
                g.drawLine (px, centre - rms, px, centre + rms);
            }
        }
    }
} // namespace

void paintWaveform (juce::Graphics& g, juce::Rectangle<int> boundsInt, const SampleEditModel& model,
                    const WaveformViewState& state, const Skin& skin)
{
    const auto bounds = boundsInt.toFloat();
    const auto geo = geometryOf (model, boundsInt);
    const auto ruler = bounds.withHeight (geo.rulerHeight());
    const auto wave = bounds.withTrimmedTop (geo.rulerHeight());
    // The geometry counts from 0, so the left edge of the bounds is added for drawing.
    const auto xOf = [&] (double frame) { return bounds.getX() + geo.frameToX (frame); };

    g.setColour (skin.bgBase.darker (0.28f));
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (skin.bgSurface);
    g.fillRect (ruler);
    g.setColour (skin.borderSubtle);
    g.drawHorizontalLine ((int) ruler.getBottom(), bounds.getX(), bounds.getRight());

    // Called last on both ways out of the function, so that nothing painted covers the outline.
    const auto drawBorder = [&] {
        g.setColour (skin.borderSubtle);
        g.drawRoundedRectangle (bounds.reduced (0.5f), 6.0f, 1.0f);
    };
    // Leaves before any code that reads the buffer, with the background and ruler already painted.
    if (! model.hasSample())
    {
        g.setColour (skin.textSecondary);
        g.setFont (juce::Font (12.0f));
        g.drawText ("No sample loaded", bounds, juce::Justification::centred, false);
        drawBorder();
        return;
    }

    // The floor keeps the time labels from dividing by zero when no rate is set.
    const auto rate = juce::jmax (model.working.sampleRate, 8000.0);
    g.setFont (juce::Font (9.0f));
    // Nine lines split the visible range into eighths, so they stay put while the times change. At
    // 48000 Hz with 96000 frames in view from 0, the line at i = 4 reads 1.000s.
    for (int i = 0; i <= 8; ++i)
    {
        const auto x = bounds.getX() + (float) i * geo.width / 8.0f;
        g.setColour (skin.borderSubtle.withAlpha (0.35f));
        g.drawVerticalLine ((int) x, wave.getY(), wave.getBottom());
        const auto seconds = ((double) i / 8.0 * model.viewLength + model.viewStart) / rate;
        g.setColour (skin.textSecondary);
        g.drawText (juce::String (seconds, 3) + "s", juce::Rectangle<float> (x + 3.0f, ruler.getY() + 2.0f, 54.0f, 14.0f),
                    juce::Justification::centredLeft, false);
    }

    if (model.hasSelection())
    {
        // The unclamped positions are kept for the edges below, while the clamped pair limits the
        // fill to the canvas when the selection extends beyond it.
        const auto x1 = xOf (model.selStart), x2 = xOf (model.selEnd);
        const auto left = juce::jlimit (bounds.getX(), bounds.getRight(), x1);
        const auto right = juce::jlimit (bounds.getX(), bounds.getRight(), x2);
        g.setColour (skin.accentPrimary.withAlpha (0.2f));
        g.fillRect (juce::Rectangle<float> (left, wave.getY(), right - left, wave.getHeight()));
        // Edges count from 1 to match hoverEdge, and dragMode 5 and 6 stand for dragging edge 1
        // and 2. Changing the numbers here means changing them wherever the view state is filled
        // in.
        for (int edge = 1; edge <= 2; ++edge)
        {
            const auto x = edge == 1 ? x1 : x2;
            if (x < bounds.getX() - 6.0f || x > bounds.getRight() + 6.0f)
                continue;
            const auto active = state.hoverEdge == edge || state.dragMode == 4 + edge;
            const auto colour = active ? skin.accentPrimary.brighter (0.35f) : skin.accentPrimary.withAlpha (0.9f);
            const auto w = active ? 2.5f : 1.5f;
            g.setColour (colour);
            g.fillRect (juce::Rectangle<float> (x - w * 0.5f, wave.getY(), w, wave.getHeight()));
            // Both handles lie inside the selection, S to the right of its start and E to the left
            // of its end. They sit at the bottom, away from the loop flags in the ruler.
            const juce::Rectangle<float> handle (edge == 1 ? x : x - 14.0f, wave.getBottom() - 14.0f, 14.0f, 14.0f);
            letteredFlag (g, handle, 3.0f, colour, edge == 1 ? "S" : "E");
        }
    }

    // Painted after the selection, so its tint lies behind the waveform, and before the loop,
    // whose much fainter tint lies over it.
    paintChannels (g, wave, model, geo, skin);

    const auto& w = model.working;
    // An empty or reversed loop range is not drawn, even when a loop mode is set.
    if (w.loopMode != 0 && w.loopStart < w.loopEnd)
    {
        const auto x1 = xOf (w.loopStart), x2 = xOf (w.loopEnd);
        g.setColour (skin.accentWarning.withAlpha (0.1f));
        const auto left = juce::jlimit (bounds.getX(), bounds.getRight(), x1);
        const auto right = juce::jlimit (bounds.getX(), bounds.getRight(), x2);
        g.fillRect (juce::Rectangle<float> (left, wave.getY(), right - left, wave.getHeight()));
        for (int end = 0; end < 2; ++end)
        {
            const auto x = end == 0 ? x1 : x2;
            if (x < bounds.getX() - 4.0f || x > bounds.getRight() + 4.0f)
                continue;
            g.setColour (skin.accentWarning);
            g.drawLine (x, ruler.getY(), x, bounds.getBottom(), 1.0f);
            const juce::Rectangle<float> flag (end == 0 ? x : x - 14.0f, ruler.getY() + 1.5f, 14.0f, 15.0f);
            letteredFlag (g, flag, 3.0f, skin.accentWarning, end == 0 ? "L" : "R");
        }
    }

    if (model.isSliceMode())
    {
        const auto& analysis = model.getAnalysis();
        // Until the analysis is valid, a notice replaces both the onset curve and the markers.
        if (! analysis.valid)
        {
            g.setColour (skin.textSecondary);
            g.setFont (juce::Font (11.0f, juce::Font::bold));
            g.drawText ("Analysing transients...", juce::Rectangle<float> (bounds.getX(), bounds.getY() + 20.0f, bounds.getWidth() - 10.0f, 16.0f),
                        juce::Justification::centredRight, false);
        }
        else
        {
            const auto& curve = analysis.onsetCurve;
            // An empty curve would make the upper index limit below -1 and the lookup invalid.
            if (! curve.empty())
            {
                juce::Path path;
                const auto columns = (int) std::ceil (geo.width);
                const auto framesPerPixel = model.viewLength / juce::jmax (1.0f, geo.width);
                for (int column = 0; column < columns; ++column)
                {
                    // One curve entry covers `hop` frames. With a hop of 512 and 1000 frames per
                    // pixel from frame 0, column 1 spans frames 1000 to 2000 and reads entries 1
                    // to 3. The last entry is included, so a column narrower than a hop still has
                    // one to read.
                    const auto from = model.viewStart + column * framesPerPixel;
                    auto first = (int64_t) (from / analysis.hop);
                    auto last = (int64_t) ((from + framesPerPixel) / analysis.hop);
                    first = juce::jlimit ((int64_t) 0, (int64_t) curve.size() - 1, first);
                    last = juce::jlimit (first, (int64_t) curve.size() - 1, last);
                    float value = 0.0f;
                    // Taking the maximum keeps a narrow onset visible when many entries share a
                    // column.
                    for (auto i = first; i <= last; ++i)
                        value = juce::jmax (value, curve[(size_t) i]);
                    const auto px = bounds.getX() + (float) column;
                    // A value of 1 rises 28 percent of the height from the bottom, or 56 pixels in
                    // a 200 pixel view. The value is not limited here.
                    const auto py = bounds.getBottom() - 0.28f * bounds.getHeight() * value;
                    if (column == 0)
                        path.startNewSubPath (px, py);
                    else
                        path.lineTo (px, py);
                }
                g.setColour (skin.accentPrimary.withAlpha (0.35f));
                g.strokePath (path, juce::PathStrokeType (1.2f));
            }
            const auto& markers = model.getMarkers();
            // The index is the one sliceIndexAt returns, and the flag shows it plus one in two
            // digits, so index 0 reads 01. Markers edited by the user take the warning colour.
            for (size_t i = 0; i < markers.size(); ++i)
            {
                const auto x = xOf ((double) markers[i].samplePosition);
                if (x < bounds.getX() - 8.0f || x > bounds.getRight() + 8.0f)
                    continue;
                const auto colour = (markers[i].userEdited ? skin.accentWarning : skin.accentPrimary).withAlpha (0.9f);
                g.setColour (colour);
                g.drawLine (x, ruler.getBottom(), x, bounds.getBottom(), 1.0f);
                // Placed just under the ruler, so slice numbers do not cover the loop flags.
                letteredFlag (g, juce::Rectangle<float> (x, ruler.getBottom() + 1.0f, 20.0f, 13.0f), 2.5f, colour,
                              juce::String ((int) i + 1).paddedLeft ('0', 2));
            }
        }
    }

    // A negative playhead means there is none to draw.
    if (state.playhead >= 0.0)
    {
        const auto x = xOf (state.playhead);
        if (x >= bounds.getX() && x <= bounds.getRight())
        {
            g.setColour (juce::Colours::white.withAlpha (0.95f));
            g.drawLine (x, wave.getY(), x, wave.getBottom(), 1.0f);
        }
    }
    drawBorder();
}
} // namespace velmora
