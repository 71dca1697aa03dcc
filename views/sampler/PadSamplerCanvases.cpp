// The pad matrix and the selected pad's waveform.
#include "views/sampler/PadSamplerComponent.h"

#include "document/NoteText.h"

#include <cmath>

namespace velmora
{
namespace
{
const juce::Colour textColour { 0xffd3dae2 }, dimColour { 0xff7f8a97 }, accentColour { 0xff6db7df },
    darkBg { 0xff14171b }, borderColour { 0xff2c323a };
}

PadMatrixCanvas::PadMatrixCanvas (SamplerPadComponent& o) : owner (o) {}

// Caches the cells for the current layout and canvas size. paint and mouseDown work from this
// cache, so it must be rebuilt when the owner's layout changes; reloadFromEngine does that before
// it repaints.
void PadMatrixCanvas::layoutPads()
{
    cells = padsampler::layoutPadCells (owner.layout, getWidth(), getHeight());
}

void PadMatrixCanvas::paint (juce::Graphics& g)
{
    if (cells.empty())
        layoutPads();
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (darkBg);
    g.fillRoundedRectangle (bounds, 8.0f);
    const bool grid64 = owner.layout == 3, keys = owner.layout == 4;

    for (const auto& cell : cells)
    {
        const auto& summary = owner.padSummaries[(size_t) juce::jlimit (0, 63, cell.pad)];
        const auto colour = padsampler::padPaletteColour (summary.params.colorIndex);
        const auto level = owner.padStates.levels[(size_t) juce::jlimit (0, 63, cell.pad)];
        const juce::Rectangle<float> r (cell.x, cell.y, cell.width, cell.height);
        // The fill is built up in steps: key or pad base, then a tint of the pad's palette colour
        // when a sample is loaded (weaker when muted), then a glow that follows the playing level.
        // A level of 0.5 mixes in 0.36 of the bright colour; 1.0 would give 0.72 and is capped at
        // 0.65, so the base still shows through.
        auto fill = cell.blackKey ? darkBg : juce::Colour (0xff1d2127);
        if (summary.loaded)
            fill = fill.interpolatedWith (colour, summary.params.muted ? 0.05f : 0.14f);
        if (level > 0.01f)
            fill = fill.interpolatedWith (colour.brighter (0.45f), juce::jmin (level * 0.72f, 0.65f));
        const auto corner = grid64 ? 3.5f : 6.0f;
        g.setColour (fill);
        g.fillRoundedRectangle (r, corner);
        if (summary.loaded)
        {
            g.setColour (summary.params.muted ? dimColour.withAlpha (0.35f) : colour);
            g.fillRoundedRectangle (r.getX() + 1.5f, r.getY() + 3.0f, grid64 ? 2.5f : 4.0f, r.getHeight() - 6.0f, 1.8f);
        }
        if (cell.pad == owner.dropTargetPad)
        {
            g.setColour (accentColour);
            g.drawRoundedRectangle (r.reduced (0.5f), corner, 2.2f);
        }
        else if (cell.pad == owner.selectedPad)
        {
            g.setColour (accentColour);
            g.drawRoundedRectangle (r.reduced (0.5f), corner, 2.0f);
        }
        else
        {
            g.setColour (cell.blackKey ? darkBg : borderColour.withAlpha (0.75f));
            g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.0f);
        }

        // Pad 0 carries the base note and later pads count up by semitones: with base 36, pad 5
        // shows note 41. Base 72 with pad 63 would give 135, hence the clamp to 127.
        const auto note = noteToText (juce::jlimit (0, 127, owner.baseNote + cell.pad));
        // The cells of this layout have room for one line only, which shows the sample name or, on
        // an empty pad, the note. Pad number, badges and level dot below are skipped.
        if (grid64)
        {
            g.setFont (juce::Font (8.2f, summary.loaded ? juce::Font::bold : juce::Font::plain));
            g.setColour (summary.loaded ? textColour : dimColour.withAlpha (0.42f));
            g.drawText (summary.loaded ? summary.name : note, r.reduced (4.0f, 2.0f), juce::Justification::centred, true);
            continue;
        }
        juce::Rectangle<float> text (r.getX() + 6.0f + (summary.loaded ? 3.0f : 0.0f), r.getY() + 4.0f,
                                     r.getWidth() - 12.0f - (summary.loaded ? 3.0f : 0.0f), r.getHeight() - 8.0f);
        if (keys)
        {
            g.setFont (juce::Font (9.5f, juce::Font::bold));
            g.setColour (cell.blackKey ? accentColour : textColour);
            g.drawText (cell.label, text.withHeight (12.0f), juce::Justification::topLeft, false);
        }
        else
        {
            g.setFont (juce::Font (8.5f, juce::Font::bold));
            g.setColour (dimColour.withAlpha (0.75f));
            g.drawText (juce::String (cell.pad + 1).paddedLeft ('0', 2), text.withHeight (12.0f), juce::Justification::topLeft, false);
        }
        // Dot and note name share the top right corner, so a sounding pad shows the dot in place
        // of its note until the level falls to 0.04.
        if (level > 0.04f)
        {
            g.setColour (colour.brighter (0.6f));
            g.fillEllipse (text.getRight() - 5.5f, text.getY() + 2.0f, 5.5f, 5.5f);
        }
        else
        {
            g.setFont (juce::Font (8.2f));
            g.setColour (dimColour.withAlpha (0.78f));
            g.drawText (note, text.withHeight (12.0f), juce::Justification::topRight, false);
        }
        const juce::Rectangle<float> middle (text.getX(), text.getY() + 9.0f, text.getWidth(), juce::jmax (0.0f, r.getHeight() - 26.0f));
        g.setFont (juce::Font (keys ? 9.0f : 10.5f, juce::Font::bold));
        if (summary.loaded)
        {
            g.setColour (summary.params.muted ? dimColour : textColour);
            g.drawFittedText (summary.name, middle.toNearestInt(), juce::Justification::centredLeft, 2, 1.0f);
            juce::StringArray badges;
            if (summary.params.muted) badges.add ("M");
            if (summary.params.solo) badges.add ("S");
            if (summary.params.chokeGroup > 0) badges.add ("C" + juce::String (summary.params.chokeGroup));
            g.setFont (juce::Font (8.2f, juce::Font::bold));
            // Mute takes precedence over solo for the colour of the whole badge line. With neither
            // set, the line can only hold a choke group such as C3.
            g.setColour (summary.params.muted ? juce::Colour (0xffe05252) : (summary.params.solo ? juce::Colour (0xffe0a45c) : accentColour));
            g.drawText (badges.joinIntoString (" ").trim(), text, juce::Justification::bottomRight, false);
        }
        else
        {
            g.setColour (dimColour.withAlpha (0.32f));
            g.drawFittedText (keys ? "-" : "Drop WAV", middle.toNearestInt(), juce::Justification::centredLeft, 2, 1.0f);
        }
    }
    g.setColour (borderColour);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 8.0f, 1.0f);
}

// Searches from the last cell back to the first. Cells are painted in forward order, so where two
// overlap the later one lies on top and must also win the click. A right click selects silently
// and opens the menu; another button auditions the pad with a velocity that depends on the height
// of the click in the cell.
void PadMatrixCanvas::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition().toFloat();
    for (auto it = cells.rbegin(); it != cells.rend(); ++it)
    {
        if (! it->contains (p) || it->pad < 0)
            continue;
        if (e.mods.isRightButtonDown())
        {
            owner.selectPad (it->pad, false, 0.85f);
            owner.showPadContextMenu (it->pad, e.getScreenPosition());
            return;
        }
        pressedPad = it->pad;
        owner.selectPad (it->pad, true, padsampler::clickVelocity (*it, p.y));
        return;
    }
}

// Sweeping over the pads with the button held selects and previews each newly entered pad once, at
// a fixed velocity. pressedPad, first set in mouseDown, keeps the pad under the pointer from being
// triggered again on each drag event. A position without a pad leaves it unchanged.
void PadMatrixCanvas::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    const auto pad = padAt (e.getPosition().toFloat());
    if (pad >= 0 && pad != pressedPad)
    {
        pressedPad = pad;
        owner.selectPad (pad, true, 0.85f);
    }
}

// --- waveform ---

PadWaveformCanvas::PadWaveformCanvas (SamplerPadComponent& o) : owner (o) {}

// The wave lies below the header line with 6 pixel margins: a 412 by 200 canvas gives x 6, y 27,
// width 400 and height 167. The width does not drop below 1 because moveMarker divides by it, and
// the height stops at 0 on a canvas too low for the header.
juce::Rectangle<float> PadWaveformCanvas::waveArea() const
{
    const auto header = (float) juce::jmin (getHeight() - 12, 15);
    const auto top = 6.0f + header + 6.0f;
    return { 6.0f, top, (float) juce::jmax (1, getWidth() - 12), juce::jmax (0.0f, (float) getHeight() - 6.0f - top) };
}

void PadWaveformCanvas::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (darkBg);
    g.fillRoundedRectangle (bounds, 6.0f);
    const auto& slot = owner.editSlot;
    const auto& buffer = slot.buffer;
    const auto n = buffer.getNumSamples();
    // Same limits as hasAudio in the component, so the empty message shows when isSelectedLoaded
    // is false and the mouse handlers ignore the canvas.
    if (buffer.getNumChannels() < 1 || n < 2)
    {
        g.setFont (juce::Font (11.0f));
        g.setColour (dimColour.withAlpha (0.75f));
        g.drawFittedText ("Empty Pad\nDrop WAV / MP3 / FLAC / OGG or click Load", getLocalBounds().reduced (10),
                          juce::Justification::centred, 3);
        g.setColour (borderColour);
        g.drawRoundedRectangle (bounds.reduced (0.5f), 6.0f, 1.0f);
        return;
    }

    const auto headerHeight = juce::jmin (getHeight() - 12, 15);
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    g.setColour (textColour);
    g.drawText (slot.name, 6, 6, getWidth() - 12 - 105, headerHeight, juce::Justification::centredLeft, true);
    g.setFont (juce::Font (9.0f));
    g.setColour (dimColour);
    const auto rate = juce::jmax (slot.sampleRate, 8000.0);
    g.drawText (juce::String ((double) n / rate, 2) + "s " + juce::String::charToString ((juce::juce_wchar) 0x00b7) + " " + juce::String ((int) (slot.sampleRate / 1000.0)) + "k",
                getWidth() - 6 - 105, 6, 105, headerHeight, juce::Justification::centredRight, true);

    const auto area = waveArea();
    const int columns = (int) area.getWidth();
    const int lanes = juce::jmin (buffer.getNumChannels(), 2);
    const auto laneHeight = area.getHeight() / (float) lanes;
    const auto& p = slot.params;
    const auto colour = padsampler::padPaletteColour (p.colorIndex);
    const int startCol = (int) (p.startNorm * (float) columns), endCol = (int) (p.endNorm * (float) columns);
    for (int lane = 0; lane < lanes; ++lane)
    {
        const auto centre = area.getY() + laneHeight * ((float) lane + 0.5f);
        const auto scale = laneHeight * 0.44f;
        g.setColour (borderColour.withAlpha (0.35f));
        g.drawHorizontalLine ((int) centre, area.getX(), area.getRight());
        const auto* data = buffer.getReadPointer (lane);
        for (int i = 0; i < columns; ++i)
        {
            // A pixel column covers its own slice of the sample. With 480000 samples on 400
            // columns a slice is 1200 long and is read in steps of 12, which makes 100 reads. With
            // fewer samples than columns a slice could be empty, so its end is forced to at least
            // from + 1, but not past n.
            const int from = (int) std::floor ((double) i / columns * n);
            const int to = juce::jlimit (from + 1, n, (int) std::floor ((double) (i + 1) / columns * n));
            const int stride = juce::jmax (1, (to - from) / 96);
            // Both extremes start at zero, so the peak bar reaches the centre line even when the
            // slice lies wholly above or below it.
            float lo = 0.0f, hi = 0.0f, sum = 0.0f;
            int reads = 0;
            for (int s = from; s < to; s += stride, ++reads)
            {
                lo = juce::jmin (lo, data[s]);
                hi = juce::jmax (hi, data[s]);
                sum += data[s] * data[s];
            }
            const auto rms = std::sqrt (sum / (float) juce::jmax (1, reads));
            const bool inside = i >= startCol && i <= endCol;
            const auto x = area.getX() + (float) i;
            g.setColour (inside ? colour.withAlpha (0.68f) : dimColour.withAlpha (0.2f));
            g.fillRect (x, centre - hi * scale, 1.0f, juce::jmax (1.0f, (hi - lo) * scale));
            g.setColour (inside ? colour.brighter (0.35f).withAlpha (0.92f) : dimColour.withAlpha (0.28f));
            g.fillRect (x, centre - rms * scale, 1.0f, juce::jmax (1.0f, 2.0f * rms * scale));
        }
    }

    const auto sx = area.getX() + (float) columns * p.startNorm, ex = area.getX() + (float) columns * p.endNorm;
    g.setColour (juce::Colours::black.withAlpha (0.42f));
    g.fillRect (juce::Rectangle<float> (area.getX(), area.getY(), sx - area.getX(), area.getHeight()));
    g.fillRect (juce::Rectangle<float> (ex, area.getY(), area.getRight() - ex, area.getHeight()));
    g.setColour (accentColour);
    g.drawVerticalLine ((int) sx, area.getY(), area.getBottom());
    g.drawVerticalLine ((int) ex, area.getY(), area.getBottom());
    // The start handle hangs at the top, to the right of its line, and the end handle at the
    // bottom, to the left of its own, so they stay apart when the markers are close together.
    g.fillRoundedRectangle (sx, area.getY(), 13.0f, 13.0f, 2.5f);
    g.fillRoundedRectangle (ex - 13.0f, area.getBottom() - 13.0f, 13.0f, 13.0f, 2.5f);
    g.setColour (juce::Colour (0xff1a1d22));
    g.setFont (juce::Font (8.5f, juce::Font::bold));
    g.drawText ("S", juce::Rectangle<float> (sx, area.getY(), 13.0f, 13.0f), juce::Justification::centred);
    g.drawText ("E", juce::Rectangle<float> (ex - 13.0f, area.getBottom() - 13.0f, 13.0f, 13.0f), juce::Justification::centred);

    const auto position = owner.padStates.positions[(size_t) owner.selectedPad];
    if (position >= 0.0f && position <= 1.0f)
    {
        g.setColour (juce::Colours::white.withAlpha (0.95f));
        g.drawVerticalLine ((int) (area.getX() + (float) columns * position), area.getY(), area.getBottom());
    }
    g.setColour (borderColour);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 6.0f, 1.0f);
}

// Picks the nearer marker and moves it to the pointer at once. With the area at x 6, width 400,
// start 0.25 and end 0.75, the lines are at 106 and 306: a click at 116 takes the start and sets
// it to 0.275. An equal distance goes to the start within 14 pixels and to the end beyond that.
void PadWaveformCanvas::mouseDown (const juce::MouseEvent& e)
{
    if (! owner.isSelectedLoaded())
        return;
    const auto area = waveArea();
    const auto& p = owner.editSlot.params;
    const auto ds = std::abs ((float) e.x - (area.getX() + area.getWidth() * p.startNorm));
    const auto de = std::abs ((float) e.x - (area.getX() + area.getWidth() * p.endNorm));
    if (ds <= 14.0f && ds <= de)
        dragMarker = 1;
    else if (de <= 14.0f)
        dragMarker = 2;
    else
        dragMarker = ds < de ? 1 : 2;
    moveMarker ((float) e.x);
}

void PadWaveformCanvas::mouseDrag (const juce::MouseEvent& e)
{
    if (dragMarker != 0 && owner.isSelectedLoaded())
        moveMarker ((float) e.x);
}

// Writes to the owner's working copy, which holds the selected zone's values when the pad has
// velocity zones, and pushes it. The markers keep 0.02 of the length between them: with the end at
// 0.5, dragging the start to 0.6 leaves it at 0.48. The push repaints the pad matrix but not this
// canvas, hence the repaint.
void PadWaveformCanvas::moveMarker (float mouseX)
{
    const auto area = waveArea();
    const auto position = juce::jlimit (0.0f, 1.0f, (mouseX - area.getX()) / area.getWidth());
    auto& p = owner.editSlot.params;
    if (dragMarker == 1)
        p.startNorm = juce::jmin (p.endNorm - 0.02f, position);
    else if (dragMarker == 2)
        p.endNorm = juce::jmax (p.startNorm + 0.02f, position);
    owner.pushPadToEngine();
    repaint();
}
} // namespace velmora
