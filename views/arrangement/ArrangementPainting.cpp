// How the arrangement draws itself: the whole timeline from the render cache,
// the skin and a few engine atomics, and the audio clip, automation lane and
// track kind drawing it calls.
#include "views/arrangement/ArrangementView.h"

#include "ui/SkinManager.h"
#include "ui/Theme.h"
#include "engine/AudioEngine.h"
#include "engine/Automation.h"
#include "engine/ClipPlayer.h"
#include "engine/WaveformPeaks.h"
#include "views/ViewRefresh.h"

#include <cmath>

namespace velmora::ui
{
using namespace timeline;

namespace
{
juce::Font boldFont (float height)
{
    return juce::Font (height, juce::Font::bold);
}

// The label colour is chosen against fill composited over under, because fill may be translucent:
// the lit +A button puts 28% of the accent over the row's header colour. The caller must pass as
// under the colour that is already painted there, or the contrast is worked out for the wrong
// background.
void fillButton (juce::Graphics& g, TextStamps& stamps, juce::Rectangle<float> area, juce::Colour under, juce::Colour fill,
                 juce::Colour text, const juce::String& label, float fontHeight)
{
    g.setColour (fill);
    g.fillRoundedRectangle (area, 3.0f);
    g.setColour (readableOn (under.overlaidWith (fill), text));
    stamps.draw (g, label, boldFont (fontHeight), area, juce::Justification::centred, false);
}

void fillDownTriangle (juce::Graphics& g, float left, float right, float top, float bottom)
{
    juce::Path p;
    p.addTriangle (left, top, right, top, (left + right) * 0.5f, bottom);
    g.fillPath (p);
}

// JUCE turns the outline into a path made of the dashes themselves, 5 units drawn and 4 left out,
// so the result is filled rather than stroked. The last argument is the length of the dash array,
// which JUCE wants to be even: a change to the array has to change it too.
void strokeDashedRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> area, float radius, float thickness)
{
    juce::Path outline;
    outline.addRoundedRectangle (area, radius);
    const float dashes[] = { 5.0f, 4.0f };
    juce::Path dashed;
    juce::PathStrokeType (thickness).createDashedStroke (dashed, outline, dashes, 2);
    g.fillPath (dashed);
}
} // namespace

// The colour that lies behind a clip on this row: the base, 55% of the deep colour on odd rows,
// then 7% of the track's colour on the selected row. paintTrackRow fills the band with it,
// stampClip puts it behind its images and keys them by it, and the text contrast starts from it,
// so these agree only while they share this function. It is opaque whenever bgBase is.
juce::Colour ArrangementView::clipBandUnder (const Skin& skin, int track) const
{
    auto band = track % 2 == 1 ? skin.bgBase.overlaidWith (skin.bgDeep.withAlpha (0.55f)) : skin.bgBase;
    if (track == selectedTrack)
        band = band.overlaidWith (trackColour (skin, track).withAlpha (0.07f));
    return band;
}

// A track index outside the cache gets the primary accent instead of reading past the rows.
// colorIndex is an index into the skin, so the same track changes colour with the skin.
juce::Colour ArrangementView::trackColour (const Skin& skin, int track) const
{
    if (! cache.hasTrack (track))
        return skin.accentPrimary;
    return skin.trackColour (cache.trackRows[(size_t) track].colorIndex);
}

// Moves scrollBeats from within paint, so that the play head and the timeline under it belong to
// the same frame. It leaves the scroll position alone while stopped, in play mode 2, with
// following off, and while the user scrubs, when the drag decides the position.
void ArrangementView::followDuringPlayback()
{
    if (! engine.isPlaying() || engine.getPlayMode() == 2 || ! isFollowing() || dragMode == DragMode::Scrub)
        return;
    // An empty result means that no scroll is needed. The new value is rounded to pixels and
    // turned back into beats: at 20 pixels a beat, 3.27 beats are 65.4 pixels, which become 65 and
    // then 3.25 beats. shiftLayerImage refuses distances that are not whole pixels.
    if (const auto scroll = followWhilePlaying (engine.displayPositionBeats(), scrollBeats, getWidth(), pixelsPerBeat))
    {
        // On whole pixels, so that the stored image moves instead of being drawn again.
        scrollBeats = juce::jmax (0.0, std::round (*scroll * pixelsPerBeat) / pixelsPerBeat);
        // The bar only mirrors the position set above. Without a notification its listeners are
        // not called for a move that did not come from the user.
        horizontalBar.setCurrentRange (scrollBeats, visibleBeatsFor (getWidth(), pixelsPerBeat), juce::dontSendNotification);
    }
}

// setOpaque is a promise to JUCE that paint covers every pixel, which holds only if the base fill
// has no transparency. With a translucent base the components behind must still be painted.
void ArrangementView::lookAndFeelChanged()
{
    // An opaque view spares the panels behind it a paint under every repaint.
    setOpaque (skins.getCurrentSkin().bgBase.isOpaque());
}

// Turning the image off does not discard it. paint then draws whole frames, and once it is turned
// on again the key comparison decides whether the old image still fits.
void ArrangementView::setLayerImageEnabled (bool enabled)
{
    layerImageEnabled = enabled;
    repaint();
}

// Gathers what the still layers are drawn from. Whatever is drawn under Layers::still and can
// change has to be in here, or paint goes on showing the old image. Meters, play head and drag
// feedback are left out because they never go into the image. The recording hash depends on the
// order of tracks: counted from zero, recording then idle gives 2 * 31 + 1 = 63, idle then
// recording 1 * 31 + 2 = 33.
ArrangementView::LayerKey ArrangementView::layerKey() const
{
    LayerKey key;
    key.editCounter = cache.editCounter;
    key.skin = skinFingerprint (skins.getCurrentSkin());
    // The REC buttons light while their track records.
    for (const auto& row : cache.trackRows)
        key.recording = key.recording * 31 + (row.isAudio && row.recordArmed && engine.isTrackRecording (row.trackId) ? 2 : 1);
    key.pixelsPerBeat = pixelsPerBeat;
    key.scrollBeats = scrollBeats;
    key.gridBeats = gridBeats;
    key.scrollY = scrollY;
    key.width = getWidth();
    key.height = getHeight();
    key.selectedClip = selectedClipId;
    key.selectedTrack = selectedTrack;
    // An audio clip shows a placeholder text until its asset is ready, which need not coincide
    // with an edit. This count brings that change into the key, and it is not taken at all when
    // there are no audio clips.
    key.readyAssets = cache.audioClipRows.empty() ? 0 : countReadyAssets();
    key.multiSelection = multiSelection;
    return key;
}

// Brings the cache and the scroll position up to date first, then takes one of two ways. Either
// the frame is drawn whole, or the stored image is made to match the present key (kept, shifted,
// partly redrawn or rebuilt), copied to the screen, and topped with the meters and the play head.
// When the play head is all that moved, only the copy and these last two are paid for.
void ArrangementView::paint (juce::Graphics& g)
{
    const auto& skin = skins.getCurrentSkin();
    // Setting colours on child components from paint does not cause endless repaints: JUCE reports
    // a colour change only when the stored value differs, so it settles after the first paint in a
    // new skin.
    hintLabel.setColour (juce::Label::textColourId, skin.readable (skin.textMuted));
    followButton.setColour (juce::TextButton::textColourOnId, skin.textPrimary);
    followButton.setColour (juce::TextButton::buttonOnColourId, skin.accentPrimary);
    // Lit once it names a touched parameter, in the skin of now.
    if (lastTouchSequence != 0)
    {
        autoButton.setColour (juce::TextButton::buttonColourId, skin.accentPrimary.withAlpha (0.28f));
        autoButton.setColour (juce::TextButton::textColourOffId, skin.textPrimary);
    }
    for (auto* bar : { &horizontalBar, &verticalBar })
    {
        bar->setColour (juce::ScrollBar::thumbColourId, skin.borderStrong.brighter (0.25f));
        bar->setColour (juce::ScrollBar::trackColourId, skin.bgDeep);
        bar->setColour (juce::ScrollBar::backgroundColourId, skin.bgDeep);
    }

    // 3
    refreshRenderCacheIfNeeded();
    // Has to come before geometry() and layerKey() are used below, since it can change
    // scrollBeats. If it ran later, the image would be keyed and drawn for one position and the
    // play head placed for another.
    followDuringPlayback();
    // Rows added since the last paint start at -1, which is below the zero width of a silent
    // meter, until paintTrackMeter stores the width it drew.
    paintedMeters.resize ((size_t) cache.trackCount(), -1.0f);

    // The image holds the frame at one pixel a unit. Drags draw on top of
    // everything, and a play head at the right edge passes under the border
    // drawn after it: those frames are drawn whole.
    const auto headX = geometry().xOfBeat (engine.displayPositionBeats());
    const auto xr = getWidth() - kScrollBarThickness;
    // At a scale such as 1.25 the image would have to be stretched, so those contexts take the
    // direct way as well; the small tolerance absorbs rounding in the factor. This way leaves
    // layerImage and its key untouched, so the first frame after a drag can use them again if
    // nothing else has changed.
    if (! layerImageEnabled || dropHint.active || marqueeActive || (headX > xr - 3 && headX <= xr + 1)
        || std::abs (g.getInternalContext().getPhysicalPixelScaleFactor() - 1.0f) > 1.0e-4f)
    {
        paintFrame (g, skin, Layers::all);
        return;
    }

    auto key = layerKey();
    // The stored key with only its scroll position replaced. If it equals the present key while
    // the stored one does not, horizontal scrolling is the one thing that changed, and the cheaper
    // updates below are allowed.
    auto scrolledKey = layerImageKey;
    scrolledKey.scrollBeats = key.scrollBeats;
    // The distance is measured from the scroll position the image was drawn at, so layerImageKey
    // may be replaced only after this call. Going from beat 8 to 8.5 at 40 pixels a beat gives 20
    // pixels. A refused shift has not touched the image, and the next branch then redraws the
    // timeline part for the same condition.
    if (layerImage.isValid() && layerImage.getBounds() == getLocalBounds() && ! (key == layerImageKey) && key == scrolledKey
        && shiftLayerImage (skin, (key.scrollBeats - layerImageKey.scrollBeats) * pixelsPerBeat))
    {
        layerImageKey = std::move (key);
        ++layerShifts;
    }
    else if (layerImage.isValid() && layerImage.getBounds() == getLocalBounds() && ! (key == layerImageKey) && key == scrolledKey)
    {
        // Following the play head scrolls the timeline on every frame; the
        // header column does not move with it (what the timeline draws
        // reaches 10 pixels into it at most), so only the rest is drawn again.
        juce::Graphics ig (layerImage);
        ig.reduceClipRegion (getLocalBounds().withTrimmedLeft (kHeaderWidth - 16));
        paintFrame (ig, skin, Layers::still);
        layerImageKey = std::move (key);
        ++layerBuilds;
    }
    else if (! layerImage.isValid() || layerImage.getWidth() != getWidth() || layerImage.getHeight() != getHeight()
        || ! (key == layerImageKey))
    {
        // The pixel format follows the base colour: RGB when it is opaque, ARGB when it is not.
        // hasAlphaChannel() == opaque is therefore true exactly when the existing image has the
        // wrong format. An ARGB image must start out clear, because a translucent base is blended
        // with what is already there, while an opaque frame covers the old pixels. The size is
        // kept to at least 1 by 1, as an image needs a positive size.
        const auto opaque = skin.bgBase.isOpaque();
        if (! layerImage.isValid() || layerImage.getBounds() != getLocalBounds() || layerImage.hasAlphaChannel() == opaque)
            layerImage = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, juce::jmax (1, getWidth()),
                                      juce::jmax (1, getHeight()), ! opaque);
        else if (! opaque)
            layerImage.clear (layerImage.getBounds());
        juce::Graphics ig (layerImage);
        paintFrame (ig, skin, Layers::still);
        layerImageKey = std::move (key);
        ++layerBuilds;
    }
    // When the key equals the stored one, none of the branches above has run and this copy is all
    // that the still layers cost.
    g.drawImageAt (layerImage, 0, 0);

    // 16: the meters over their rows, which the image leaves without one.
    {
        // The clip to the rows must end with this block: the play head drawn next starts up in the
        // ruler, which the clip would cut off.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (0, kRowsTop, xr, rowsAreaHeight (getHeight()));
        const auto geo = geometry();
        for (int t = 0; t < cache.trackCount(); ++t)
        {
            const auto top = geo.rowTop (t);
            // Tests the band's height only, not the row's full height with its lanes as paintFrame
            // does, since the meter sits in the band.
            if (top + kRowHeight <= kRowsTop || top >= kRowsTop + rowsAreaHeight (getHeight()))
                continue;
            if (g.clipRegionIntersects (meterArea (top)))
                paintTrackMeter (g, skin, t, top);
        }
    }
    paintPlayHead (g, skin);
}

// Tells whether a moved copy of the image looks the same as a new drawing at the new position. The
// base and the image have to be opaque because shiftLayerImage paints its fresh strips over old
// pixels, which translucent fills would let through. A row height other than kRowHeight means that
// expanded lanes are present.
bool ArrangementView::layerImageCanShift() const
{
    // Lanes draw a grid fixed to the view and audio clips centre texts in
    // their visible part: those timelines are drawn again instead.
    return layerImageEnabled && ! (layerImage.isValid() && layerImage.hasAlphaChannel()) && skins.getCurrentSkin().bgBase.isOpaque()
           && cache.audioClipRows.empty()
           && std::none_of (cache.trackRows.begin(), cache.trackRows.end(), [] (const auto& row) { return row.height != kRowHeight; });
}

// Scrolls the image forward by moving the part that stays in view to the left and drawing only the
// strips at both ends again. The checks come before the first write, so false means that the image
// is unchanged. A distance of 20.0004 is taken as 20, while 20.5 is refused, as are backward
// scrolls and jumps so long that nothing would be kept. It relies on scrollBeats already holding
// the new position, because paintFrame reads it.
bool ArrangementView::shiftLayerImage (const Skin& skin, double pixels)
{
    // Only a whole-pixel move keeps every edge where a new drawing puts it.
    const auto shift = (int) std::lround (pixels);
    const auto xr = getWidth() - kScrollBarThickness;
    // What the timeline draws reaches into its neighbours by this much at most.
    constexpr int reach = 16;
    const auto kept = xr - shift - reach - (kTimelineLeft + reach);
    if (std::abs (pixels - shift) > 1.0e-3 || shift <= 0 || kept <= 0 || ! layerImageCanShift())
        return false;

    // With a shift of 20, the pixels from 36 right of kTimelineLeft up to 16 short of xr move 20
    // to the left. Both margins stay out of the move: near them, drawings may have been cut off at
    // the old edges.
    layerImage.moveImageSection (kTimelineLeft + reach, 0, kTimelineLeft + reach + shift, 0, kept, getHeight());
    juce::RectangleList<int> fresh;
    // The first strip runs from 16 pixels inside the header to 16 pixels into the timeline, where
    // the moved part begins. The second starts where the moved part ends and goes to the view's
    // right edge. Together they leave no gap, so a change to reach or kept has to keep these sums
    // in step.
    fresh.add ({ kHeaderWidth - reach, 0, kTimelineLeft + 2 * reach - kHeaderWidth, getHeight() });
    fresh.add ({ xr - shift - reach, 0, getWidth() - (xr - shift - reach), getHeight() });
    juce::Graphics ig (layerImage);
    // paintFrame still walks through the whole frame. The clip confines what it writes to the
    // strips, and the clip tests for rows and clips let it skip those that touch neither strip.
    ig.reduceClipRegion (fresh);
    paintFrame (ig, skin, Layers::still);
    return true;
}

// Draws the frame from back to front, so the order of the steps is part of the look. Layers::all
// is used for direct drawing; Layers::still leaves out the meters, the drop feedback, the play
// head and the rubber band, which change without a change of the image key. It works for the
// screen, the full image and clipped parts of it alike.
void ArrangementView::paintFrame (juce::Graphics& g, const Skin& skin, Layers layers)
{
    const auto width = getWidth(), height = getHeight();
    // tw is the width of the timeline and vh the height of the rows area. xr is the left edge of
    // the vertical scroll bar and so the timeline's right limit; yb is the top of the horizontal
    // one.
    const auto tw = timelineWidth (width);
    const auto xr = width - kScrollBarThickness;
    const auto vh = rowsAreaHeight (height);
    const auto yb = height - kScrollBarThickness;
    const auto all = layers == Layers::all;

    const auto geo = geometry();

    // 1, 2: background and the toolbar strip. What the strip, the ruler and
    // the tracks' bands cover with opaque colours is not filled first.
    {
        juce::Graphics::ScopedSaveState state (g);
        if (skin.bgSurface.isOpaque() && skin.bgElevated.isOpaque())
            g.excludeClipRegion ({ 0, 0, width, kRulerTop + kRulerHeight });
        // The bands can be left out only when the base, surface and elevated colours are all
        // opaque, since the band and the header of a row are made from them. Just kRowHeight is
        // taken out for a row, not its lanes: a lane's body is translucent and needs the base
        // beneath it.
        if (skin.bgBase.isOpaque() && skin.bgSurface.isOpaque() && skin.bgElevated.isOpaque())
        {
            const juce::Rectangle<int> rows (0, kRowsTop, xr, vh);
            for (int t = 0; t < cache.trackCount(); ++t)
                if (const auto band = rows.getIntersection ({ 0, geo.rowTop (t), xr, kRowHeight }); ! band.isEmpty())
                    g.excludeClipRegion (band);
        }
        g.fillAll (skin.bgBase);
    }
    g.setColour (skin.bgSurface);
    g.fillRect (0, 0, width, kToolbarHeight);
    g.setColour (skin.borderSubtle);
    g.drawHorizontalLine (kToolbarHeight - 1, 0.0f, (float) width);

    const auto xOf = [&geo] (double beat) { return (float) geo.xOfBeat (beat); };

    // 4: ruler.
    g.setColour (skin.bgElevated);
    g.fillRect (0, kRulerTop, width, kRulerHeight);
    g.setColour (readableOn (skin.bgElevated, skin.textMuted));
    g.setFont (boldFont (11.0f));
    textStamps.draw (g, "TRACKS (" + juce::String (cache.trackCount()) + ")", g.getCurrentFont(),
                     { 10.0f, (float) kRulerTop, 172.0f, (float) kRulerHeight }, juce::Justification::centredLeft, false);

    // 5: loop region on the ruler.
    const auto loopShown = cache.loopEnabled && cache.loopStart < cache.loopEnd;
    if (loopShown)
    {
        // The region is cut to the visible timeline. A loop wholly to one side of the view ends up
        // with right at or before left and draws nothing.
        const auto left = juce::jmax ((float) kTimelineLeft, xOf (cache.loopStart));
        const auto right = juce::jmin ((float) xr, xOf (cache.loopEnd));
        if (right > left)
        {
            g.setColour (skin.loopRegion);
            g.fillRect (left, (float) kRulerTop, right - left, (float) kRulerHeight);
            g.setColour (skin.accentPrimary);
            g.fillRect (left, (float) kRulerTop, right - left, 2.5f);
        }
    }

    // 6, 7: beat, bar and block lines with their labels, then the sub-beat grid.
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (kTimelineLeft, kRulerTop, tw, height - 42);
        const auto lastBeat = scrollBeats + tw / pixelsPerBeat + 2.0;
        for (auto n = (int64_t) std::floor (scrollBeats); (double) n <= lastBeat; ++n)
        {
            const auto x = xOf ((double) n);
            // The loop starts at the whole beat at or before the left edge (beat 5 for a scroll
            // position of 5.3) and runs about two beats past the right one, so lines out of view
            // are dropped here. A block's label goes together with its line once the line has left
            // the timeline.
            if (x < kTimelineLeft - 1 || x > xr + 1)
                continue;
            // Beat 16 gets a block line through ruler and rows with a label, beat 12 a bar line in
            // the rows, and beat 13 a faint line only from 18 pixels a beat upwards. paintRowsGrid
            // repeats these divisions and alphas for odd rows and clip images, so both places must
            // change together.
            if (n % 8 == 0)
            {
                g.setColour (skin.borderStrong.withAlpha (0.75f));
                g.fillRect (x, (float) kRulerTop, 1.0f, (float) (yb - kRulerTop));
                g.setColour (readableOn (skin.bgElevated, skin.textPrimary));
                g.setFont (boldFont (11.0f));
                textStamps.draw (g, rulerLabel ((int) n), g.getCurrentFont(), juce::Rectangle<float> (x + 4, 31, 70, 20),
                            juce::Justification::centredLeft, false);
            }
            else if (n % 4 == 0)
            {
                g.setColour (skin.borderSubtle.withAlpha (0.8f));
                g.fillRect (x, (float) kRowsTop, 1.0f, (float) vh);
            }
            else if (pixelsPerBeat >= 18.0)
            {
                g.setColour (skin.borderSubtle.withAlpha (0.28f));
                g.fillRect (x, (float) kRowsTop, 1.0f, (float) vh);
            }
        }

        paintSubBeatLines (g, skin, (float) kRowsTop, (float) vh, 1.0f, scrollBeats, lastBeat, (float) kTimelineLeft, (float) xr);
    }

    // 8: tempo markers.
    for (const auto& point : cache.tempoLane)
    {
        const auto x = xOf (point.beat);
        if (x < kTimelineLeft - 4 || x > xr + 4)
            continue;
        g.setColour (skin.accentSecondary.withAlpha (0.85f));
        g.fillRect (x, 40.0f, 2.0f, 12.0f);
        g.setColour (readableOn (skin.bgElevated, skin.accentSecondary));
        g.setFont (boldFont (10.0f));
        textStamps.draw (g, juce::String (point.bpm) + " BPM", g.getCurrentFont(), juce::Rectangle<float> (x + 3, 39, 56, 12),
                    juce::Justification::centredLeft, false);
    }

    // 9: loop boundaries and their flags.
    if (loopShown)
        for (const auto& [beat, side] : { std::pair { cache.loopStart, 1.0f }, std::pair { cache.loopEnd, -1.0f } })
        {
            const auto x = xOf (beat);
            if (x < kTimelineLeft - 1 || x > xr + 1)
                continue;
            g.setColour (skin.accentPrimary.withAlpha (0.45f));
            g.fillRect (x - 0.5f, (float) kRulerTop, 1.0f, (float) (yb - kRulerTop));
            // side is 1 for the loop's start and -1 for its end, which mirrors the flag: it spans
            // x to x + 9 at the start and x - 9 to x at the end, so both point into the loop.
            juce::Path flag;
            flag.startNewSubPath (x, 28);
            flag.lineTo (x + 9 * side, 28);
            flag.lineTo (x + 9 * side, 35);
            flag.lineTo (x, 42);
            flag.closeSubPath();
            g.setColour (skin.accentPrimary);
            g.fillPath (flag);
        }

    // 10 .. 19: track rows. A row is drawn while any of it (its lanes too) is in view.
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (0, kRowsTop, xr, vh);
        for (int t = 0; t < cache.trackCount(); ++t)
        {
            const auto top = geo.rowTop (t);
            const auto rowHeight = cache.trackRows[(size_t) t].height;
            // Besides rows out of view, this skips those outside the present clip region, which
            // keeps a partial repaint or the strips of a shifted image cheap. The full height
            // counts, because lanes may be visible when their band has scrolled away.
            if (top + rowHeight <= kRowsTop || top >= kRowsTop + vh || ! g.clipRegionIntersects ({ 0, top, width, rowHeight }))
                continue;
            paintTrackRow (g, skin, t, top, tw, xr, layers);
        }

        // 20: the box for a new track while an instrument is dragged.
        if (all && dropHint.active && dropHint.isInstrument)
        {
            // Just below the last row, scrolled along with the rows. The box sits in the header
            // column; while the drag points at it from the timeline side, a row-high strip is
            // tinted as well.
            const auto y0 = (float) (cache.rowsHeight - scrollY + kRowsTop);
            if (y0 < height)
            {
                const auto pointing = dropHint.onNewTrack;
                const auto colour = pointing ? skin.accentSuccess : skin.accentPrimary;
                g.setColour (colour.withAlpha (pointing ? 0.24f : 0.1f));
                g.fillRoundedRectangle (6, y0 + 4, 174, 50, 6);
                g.setColour (pointing ? colour : colour.withAlpha (0.78f));
                strokeDashedRoundedRectangle (g, { 7, y0 + 5, 172, 48 }, 6, pointing ? 2.2f : 1.5f);
                g.setColour (readableOn (skin.bgBase.overlaidWith (colour.withAlpha (pointing ? 0.24f : 0.1f)), colour, 3.0));
                g.setFont (boldFont (26.0f));
                textStamps.draw (g, "+", g.getCurrentFont(), juce::Rectangle<float> (6, y0 + 4, 174, 30), juce::Justification::centred, false);
                g.setColour (readableOn (skin.bgBase.overlaidWith (colour.withAlpha (pointing ? 0.24f : 0.1f)), colour));
                g.setFont (boldFont (10.0f));
                textStamps.draw (g, pointing && dropHint.onHeader ? "DROP -> NEW TRACK" : "NEW TRACK", g.getCurrentFont(),
                            juce::Rectangle<float> (6, y0 + 30, 174, 24), juce::Justification::centred, false);
                if (pointing && ! dropHint.onHeader)
                {
                    g.setColour (skin.accentSuccess.withAlpha (0.08f));
                    g.fillRect ((float) kTimelineLeft, y0, (float) tw, (float) kRowHeight);
                }
            }
        }
    }

    // 21 .. 27: pattern clips, then audio clips.
    {
        juce::Graphics::ScopedSaveState state (g);
        // Clip images are stamped whole even when a clip is partly scrolled off, so this region is
        // what keeps them from covering the headers. Audio clips come second and lie on top where
        // the two kinds overlap.
        g.reduceClipRegion (kTimelineLeft, kRowsTop, tw, vh);
        for (const auto& clip : cache.clipRows)
            paintPatternClip (g, skin, clip, xr);
        for (const auto& clip : cache.audioClipRows)
            paintAudioClip (g, clip, skin, kRowsTop, xr, yb);
    }

    // 28: header divider.
    g.setColour (skin.borderStrong);
    g.fillRect ((float) kHeaderWidth, (float) kRulerTop, 1.0f, (float) (yb - kRulerTop));

    // 29 .. 33
    if (all && dropHint.active && ! dropHint.onHeader)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (kTimelineLeft, kRowsTop, tw, vh);
        paintDropHint (g, skin);
    }

    // 34: play head.
    if (all)
        paintPlayHead (g, skin);

    // 35: rubber band.
    if (all && marqueeActive)
    {
        const auto band = juce::Rectangle<float> (marqueeStart, marqueeEnd);
        g.setColour (skin.accentPrimary.withAlpha (0.14f));
        g.fillRect (band);
        g.setColour (skin.accentPrimary.withAlpha (0.8f));
        g.drawRect (band, 1.0f);
    }

    // 36: corners beside the scroll bars.
    g.setColour (skin.bgSurface);
    g.fillRect (0, yb, kHeaderWidth, kScrollBarThickness);
    g.fillRect (xr, yb, kScrollBarThickness, kScrollBarThickness);
    g.setColour (skin.borderSubtle);
    g.drawHorizontalLine (yb, 0.0f, (float) width);
    g.drawVerticalLine (xr, (float) kRowsTop, (float) height);
}

void ArrangementView::paintRowsGrid (juce::Graphics& g, const Skin& skin, float top, float height, float alphaScale)
{
    paintRowsGrid (g, skin, top, height, alphaScale, scrollBeats, scrollBeats + timelineWidth (getWidth()) / pixelsPerBeat + 2.0, true);
}

// Draws the same lines as steps 6, 7 and 9 of paintFrame over one stretch of height, weakened by
// alphaScale and without labels. With withinTimeline false, x is not limited to the view:
// stampClip needs that, as a clip image may reach beyond either edge and is used again after
// scrolling.
void ArrangementView::paintRowsGrid (juce::Graphics& g, const Skin& skin, float top, float height, float alphaScale,
                                     double firstBeat, double lastBeat, bool withinTimeline)
{
    // A billion pixels either way stands for no limit, so the tests below need no second form.
    const auto xr = withinTimeline ? (float) (getWidth() - kScrollBarThickness) : 1.0e9f;
    const auto timelineLeft = withinTimeline ? (float) kTimelineLeft : -1.0e9f;
    const auto geo = geometry();
    const auto xOf = [&geo] (double beat) { return (float) geo.xOfBeat (beat); };
    for (auto n = (int64_t) std::floor (firstBeat); (double) n <= lastBeat; ++n)
    {
        const auto x = xOf ((double) n);
        if (x < timelineLeft - 1 || x > xr + 1)
            continue;
        if (n % 8 == 0)
            g.setColour (skin.borderStrong.withAlpha (0.75f * alphaScale));
        else if (n % 4 == 0)
            g.setColour (skin.borderSubtle.withAlpha (0.8f * alphaScale));
        else if (pixelsPerBeat >= 18.0)
            g.setColour (skin.borderSubtle.withAlpha (0.28f * alphaScale));
        else
            continue;
        g.fillRect (x, top, 1.0f, height);
    }
    paintSubBeatLines (g, skin, top, height, alphaScale, firstBeat, lastBeat, timelineLeft, xr);
    // The loop's bounds go over the grid here too, in the same order as in paintFrame, so that a
    // line falling on both looks alike in either place.
    if (cache.loopEnabled && cache.loopStart < cache.loopEnd)
        for (const auto beat : { cache.loopStart, cache.loopEnd })
            if (const auto x = xOf (beat); x >= timelineLeft - 1 && x <= xr + 1)
            {
                g.setColour (skin.accentPrimary.withAlpha (0.45f * alphaScale));
                g.fillRect (x - 0.5f, top, 1.0f, height);
            }
}

// Draws the grid lines between whole beats. There are none without a grid, for a grid of a beat or
// more, or when they would be closer than 5 pixels: a quarter-beat grid is drawn at 40 pixels a
// beat (10 apart) but not at 16 (4 apart).
void ArrangementView::paintSubBeatLines (juce::Graphics& g, const Skin& skin, float top, float height, float alphaScale,
                                         double firstBeat, double lastBeat, float left, float right)
{
    if (gridBeats <= 0.0 || gridBeats >= 1.0 || gridBeats * pixelsPerBeat < 5.0)
        return;
    const auto geo = geometry();
    g.setColour (skin.borderSubtle.withAlpha (0.16f * alphaScale));
    // Positions come from an integer index times the grid, not from adding the grid repeatedly, so
    // rounding errors do not build up far along the timeline.
    for (auto i = (int64_t) std::floor (firstBeat / gridBeats); (double) i * gridBeats <= lastBeat; ++i)
    {
        const auto v = (double) i * gridBeats;
        // Whole beats are left to the caller, which draws them stronger; with a quarter-beat grid
        // that is each fourth index. The tolerance catches grids such as a third of a beat, whose
        // multiples may miss the whole number by a rounding error.
        if (std::abs (v - std::round (v)) < 1e-6)
            continue;
        const auto x = (float) geo.xOfBeat (v);
        if (x >= left && x <= right)
            g.fillRect (x, top, 1.0f, height);
    }
}

void ArrangementView::paintPlayHead (juce::Graphics& g, const Skin& skin)
{
    const auto x = (float) geometry().xOfBeat (engine.displayPositionBeats());
    // The position and bounds are stored before the visibility test, so they also describe the
    // last paint when the play head is out of view.
    paintedHeadX = x;
    paintedBounds = getLocalBounds();
    if (x >= kTimelineLeft && x <= getWidth() - kScrollBarThickness)
    {
        g.setColour (skin.playhead);
        g.fillRect (x - 0.9f, (float) kRulerTop, 1.8f, (float) (kRowsTop + rowsAreaHeight (getHeight()) - kRulerTop));
        juce::Path head;
        head.addTriangle (x - 5, 28, x + 5, 28, x, 37);
        g.fillPath (head);
    }
}

// Draws the trough and then the level on top. It runs outside the stored image, directly onto the
// screen. The width drawn is kept in paintedMeters, and the size test covers a row that the vector
// has no entry for.
void ArrangementView::paintTrackMeter (juce::Graphics& g, const Skin& skin, int t, int top)
{
    const auto& row = cache.trackRows[(size_t) t];
    const auto ft = (float) top;
    g.setColour (skin.bgDeep);
    g.fillRoundedRectangle ((float) kMeterLeft, ft + kMeterTop, (float) kMeterWidth, (float) kMeterHeight, 2);
    const auto width = meterWidth (t);
    if ((size_t) t < paintedMeters.size())
        paintedMeters[(size_t) t] = width;
    if (width > 0.0f)
    {
        g.setColour (row.isAudio && row.recordArmed ? skin.accentDanger : trackColour (skin, t));
        g.fillRoundedRectangle ((float) kMeterLeft, ft + kMeterTop, width, (float) kMeterHeight, 2);
    }
}

// Draws one track: its band, the header with its controls, then its expanded lanes below. top may
// lie above the visible area when only the lanes are in view. With Layers::still the meter and the
// drop box on the header are left to the other passes; the rest goes into the image, so its inputs
// must be covered by layerKey.
void ArrangementView::paintTrackRow (juce::Graphics& g, const Skin& skin, int t, int top, int tw, int xr, Layers layers)
{
    const auto& row = cache.trackRows[(size_t) t];
    const auto colour = trackColour (skin, t);
    const auto selected = t == selectedTrack;
    const auto ft = (float) top;

    // 11: band behind the clips. On an opaque base it is one opaque fill
    // (a translucent one over the whole timeline costs a frame dearly); the
    // grid that an odd row's band lets show through is drawn over it as
    // faintly as the band would have let it through.
    if (skin.bgBase.isOpaque())
    {
        g.setColour (clipBandUnder (skin, t));
        g.fillRect (kTimelineLeft, top, tw, kRowHeight);
        // The weights are what the band's colours leave over: 1 - 0.55 = 0.45, and 1 - 0.07 = 0.93
        // on the selected row. A block line of alpha 0.75 is thus drawn at about 0.34. Even rows
        // are filled with the base colour alone, which hides the grid entirely on an opaque base,
        // so they get no lines.
        if (t % 2 == 1)
        {
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (kTimelineLeft, top, tw, kRowHeight);
            paintRowsGrid (g, skin, (float) top, (float) kRowHeight, 0.45f * (selected ? 0.93f : 1.0f));
        }
    }
    else
    {
        g.setColour (t % 2 == 1 ? skin.bgDeep.withAlpha (0.55f) : skin.bgBase);
        g.fillRect (kTimelineLeft, top, tw, kRowHeight);
        if (selected)
        {
            g.setColour (colour.withAlpha (0.07f));
            g.fillRect (kTimelineLeft, top, tw, kRowHeight);
        }
    }

    // 12: header.
    const auto header = selected ? skin.bgElevated : skin.bgSurface;
    g.setColour (header);
    g.fillRect (0, top, kHeaderWidth, kRowHeight);
    g.setColour (colour);
    g.fillRect (0, top, 5, kRowHeight);
    paintTrackKindIcon (g, { 11, ft + 7, 15, 15 }, trackKindIcon (row), colour, skin);
    g.setColour (readableOn (header, skin.textPrimary));
    g.setFont (boldFont (12.5f));
    textStamps.draw (g, row.name, g.getCurrentFont(), juce::Rectangle<float> (32, ft + 6, 74, 17), juce::Justification::centredLeft, true);

    // 13: +A, M and S.
    const auto hasLanes = ! row.lanes.empty();
    fillButton (g, textStamps, { 110, ft + 8, 20, 17 }, header, hasLanes ? skin.accentPrimary.withAlpha (0.28f) : skin.bgDeep,
                hasLanes ? skin.accentPrimary : skin.textSecondary, "+A", 9.5f);
    fillButton (g, textStamps, { 134, ft + 8, 20, 17 }, header, row.muted ? skin.accentDanger : skin.bgDeep,
                row.muted ? juce::Colours::white : skin.textSecondary, "M", 10.0f);
    fillButton (g, textStamps, { 158, ft + 8, 20, 17 }, header, row.solo ? skin.accentWarning : skin.bgDeep,
                row.solo ? skin.bgDeep : skin.textSecondary, "S", 10.0f);

    // 14, 15: the second line of audio and MIDI tracks.
    const auto line = ft + 28;
    if (row.isAudio)
    {
        g.setColour (skin.bgDeep);
        g.fillRoundedRectangle (12, line, 116, 16, 3);
        g.setColour (readableOn (skin.bgDeep, row.audioInputChannel < 0 ? skin.textSecondary : skin.textPrimary, kThinTextContrast));
        g.setFont (juce::Font (10.0f));
        textStamps.draw (g, audioInputText (row.audioInputChannel, row.audioInputStereo), g.getCurrentFont(), juce::Rectangle<float> (18, line, 94, 16),
                    juce::Justification::centredLeft, true);
        g.setColour (skin.textSecondary);
        fillDownTriangle (g, 115.5f, 122.5f, ft + 34.5f, ft + 38.5f);

        // The same condition goes into layerKey's recording hash. If one changes without the
        // other, the button can keep its old brightness in the stored image. An armed track shows
        // the fill at 80%, a recording one at full strength.
        const auto recording = row.recordArmed && engine.isTrackRecording (row.trackId);
        g.setColour (row.recordArmed ? skin.accentDanger.withAlpha (recording ? 1.0f : 0.8f) : skin.bgDeep);
        g.fillRoundedRectangle (134, line, 44, 16, 3);
        g.setColour (row.recordArmed ? juce::Colours::white : skin.accentDanger.withAlpha (0.85f));
        g.fillEllipse (140, ft + 33, 6, 6);
        // The background is composited with the same alpha as the button's fill above, so the
        // contrast is checked against the colour that is really behind the text.
        g.setColour (readableOn (row.recordArmed ? header.overlaidWith (skin.accentDanger.withAlpha (recording ? 1.0f : 0.8f)) : skin.bgDeep,
                                 row.recordArmed ? juce::Colours::white : skin.textSecondary));
        g.setFont (boldFont (9.5f));
        textStamps.draw (g, "REC", g.getCurrentFont(), juce::Rectangle<float> (148, line, 30, 16), juce::Justification::centred, false);
    }
    else if (row.isMidiTrack)
    {
        g.setColour (skin.bgDeep);
        g.fillRoundedRectangle (12, line, 162, 16, 3);
        g.setColour (readableOn (skin.bgDeep, skin.textPrimary, kThinTextContrast));
        g.setFont (juce::Font (10.0f));
        textStamps.draw (g, row.midiRouteText, g.getCurrentFont(), juce::Rectangle<float> (18, line, 140, 16), juce::Justification::centredLeft, true);
        g.setColour (skin.textSecondary);
        fillDownTriangle (g, 161.5f, 168.5f, ft + 34.5f, ft + 38.5f);
    }

    // 16: meter; an armed audio track shows its input.
    if (layers == Layers::all)
        paintTrackMeter (g, skin, t, top);

    // 17: an instrument dragged onto this header.
    if (layers == Layers::all && dropHint.active && dropHint.isInstrument && dropHint.onHeader && dropHint.track == t)
    {
        const juce::Rectangle<float> box (5, ft + 2, 178, 54);
        g.setColour (skin.accentSuccess.withAlpha (0.28f));
        g.fillRoundedRectangle (box, 5);
        g.setColour (skin.accentSuccess);
        g.drawRoundedRectangle (box, 5, 2);
        g.setColour (readableOn (header.overlaidWith (skin.accentSuccess.withAlpha (0.28f)), skin.accentSuccess));
        g.setFont (boldFont (10.5f));
        textStamps.draw (g, "DROP VSTi -> NEW PATTERN", g.getCurrentFont(), box, juce::Justification::centred, false);
    }

    // 18
    g.setColour (skin.borderSubtle);
    g.drawHorizontalLine (top + kRowHeight - 1, 0.0f, (float) getWidth());

    // 19: expanded lanes below the band.
    auto laneTop = top + kRowHeight;
    const auto rowsBottom = kRowsTop + rowsAreaHeight (getHeight());
    for (int i = 0; i < (int) row.lanes.size(); ++i)
    {
        const auto& lane = row.lanes[(size_t) i];
        if (! lane.expanded)
            continue;
        // A lane out of view is not drawn but still moves laneTop on, otherwise the lanes after it
        // would land too high. A collapsed lane takes no room and has been skipped before this
        // point.
        if (laneTop + kLaneHeight > kRowsTop && laneTop < rowsBottom)
            paintAutomationLane (g, t, i, laneTop, lane, skin, tw, xr);
        laneTop += kLaneHeight;
    }
}

// Works out where the clip lies, drops it early if it is out of view or outside the clip region,
// and hands the rest to stampClip, which calls drawPatternClip only if no matching image is
// stored.
void ArrangementView::paintPatternClip (juce::Graphics& g, const Skin& skin, const ClipRow& clip, int xr)
{
    if (! cache.hasTrack (clip.trackIndex))
        return;
    const auto geo = geometry();
    const auto xs = (float) geo.xOfBeat (clip.startBeat);
    const auto xe = (float) geo.xOfBeat (clip.startBeat + clip.lengthBeats);
    const auto y0 = (float) (geo.rowTop (clip.trackIndex) + kClipInset);
    const auto rowsBottom = (float) (kRowsTop + rowsAreaHeight (getHeight()));
    if (xe < kTimelineLeft || xs > xr || y0 + kClipHeight < kRowsTop || y0 > rowsBottom)
        return;

    const auto colour = trackColour (skin, clip.trackIndex);
    const auto selected = isClipSelected (clip.id);
    const auto x0 = xs + 1.0f;
    // Clips keep a pixel free on either side: 4 beats at 20 pixels give 80 and a width of 78. Very
    // short ones are widened to 10, so a quarter beat (5 pixels, 3 after the margins) reaches past
    // its end.
    const auto w = juce::jmax (10.0f, xe - xs - 2.0f);
    if (! g.clipRegionIntersects (juce::Rectangle<float> (x0 - 2, y0 - 2, w + 4, kClipHeight + 4).getSmallestIntegerContainer()))
        return;

    // The key must name whatever drawPatternClip draws from, or an outdated image is shown after a
    // change. The letter keeps pattern and audio clips apart. The clip's id and its start are left
    // out on purpose here, so that equal clips can share one image; stampClip adds what depends on
    // position, size and skin.
    ClipImageKey key;
    key.add ('P').add (clip.patternId).add (clip.label.hashCode64()).add (clip.lengthBeats).add (clip.patternBeats)
        .add (clip.stepsPerBeat).add (clip.frozen).add (colour.getARGB()).add (selected)
        .add (clipBandUnder (skin, clip.trackIndex).getARGB()).add (previewHash (clip.patternId));
    // The function captures locals by reference, which is fine because stampClip calls it before
    // returning and does not store it. No direct variant is passed, so the same drawing serves
    // clips that cannot be cached.
    stampClip (g, skin, key, clip.trackIndex, clip.startBeat, clip.lengthBeats, x0, y0, w,
               [&] (juce::Graphics& cg) { drawPatternClip (cg, skin, clip, x0, y0, w, colour, selected); });
}

void ArrangementView::drawPatternClip (juce::Graphics& g, const Skin& skin, const ClipRow& clip, float x0, float y0, float w,
                                       juce::Colour colour, bool selected)
{
    // 22: body and title band.
    g.setColour (colour.withAlpha (selected ? 0.32f : 0.2f));
    g.fillRoundedRectangle (x0, y0, w, kClipHeight, 5);
    g.setColour (colour.withAlpha (selected ? 0.85f : 0.58f));
    g.fillRoundedRectangle (x0, y0, w, 18, 5);
    // Squares off the lower corners of the title band, which would otherwise be rounded in the
    // middle of the clip; 13 + 5 reaches the band's height of 18.
    g.fillRect (x0, y0 + 13, w, 5.0f);
    // Rebuilds the colour behind the title from its three layers: the row's band, the body and the
    // title fill. The alphas repeat those of the fills above and have to change with them.
    const auto titleBand = clipBandUnder (skin, clip.trackIndex)
                               .overlaidWith (colour.withAlpha (selected ? 0.32f : 0.2f))
                               .overlaidWith (colour.withAlpha (selected ? 0.85f : 0.58f));

    // 23: frozen badge.
    auto lw = juce::jmax (0.0f, w - 12.0f);
    // The badge takes its room from the label's right end. For a width of 100 the label has 88;
    // the badge takes 46 and starts at x0 + 48, which leaves the label 42. Clips up to 82 wide
    // show neither the badge nor the tinted outline.
    if (clip.frozen && lw > 70.0f)
    {
        const juce::Colour frozenColour (0xff8fd3ff);
        const auto bw = juce::jmin (lw, 46.0f);
        const juce::Rectangle<float> badge (x0 + 6 + lw - bw, y0 + 2.5f, bw, 13);
        g.setColour (frozenColour.withAlpha (0.9f));
        g.fillRoundedRectangle (badge, 3);
        g.setColour (readableOn (titleBand.overlaidWith (frozenColour.withAlpha (0.9f)), skin.bgDeep));
        g.setFont (boldFont (9.0f));
        textStamps.draw (g, "FROZEN", g.getCurrentFont(), badge, juce::Justification::centred, false);
        lw -= bw;
        g.setColour (frozenColour.withAlpha (0.7f));
        g.drawRoundedRectangle (x0, y0, w, kClipHeight, 5, 1.2f);
    }

    // 24: label, dark where the band lets it read, else light.
    g.setColour (readableOn (titleBand, skin.bgDeep));
    textStamps.drawFitted (g, clip.label, boldFont (11.0f), { x0 + 6, y0, lw, 18 }, juce::Justification::centredLeft, 1);

    // 25: note preview, repeated over the clip's length (at most 8 times).
    if (const auto found = cache.patternPreviews.find (clip.patternId); found != cache.patternPreviews.end() && w > 20.0f)
    {
        const auto patternBeats = (double) juce::jmax (1, clip.patternBeats);
        // A clip of 10 beats over a pattern of 4 needs ceil (2.5) = 3 rounds, the last one cut off
        // by the length test below. With the limit of 8, a 64-beat clip of the same pattern shows
        // notes in its first 32 beats only.
        const auto repeats = juce::jlimit (1, 8, (int) std::ceil (clip.lengthBeats / patternBeats));
        // Pixels per beat are taken from the clip's drawn width, not from the zoom, so the notes
        // also fit a clip that was widened to the minimum. The lower bound avoids a division by
        // zero for an empty clip.
        const auto px = juce::jmax (0.0f, w - 6.0f) / (float) juce::jmax (0.1, clip.lengthBeats);
        const auto dotWidth = juce::jmax (2.0f, px / (float) juce::jmax (1, clip.stepsPerBeat));
        g.setColour (colour.brighter (0.25f).withAlpha (0.85f));
        for (int r = 0; r < repeats; ++r)
            for (const auto& dot : found->second)
            {
                const auto beat = r * patternBeats + dot.beat;
                // Leaves the current round at the first dot past the clip's end, which requires
                // the dots of a pattern to be stored in order of their beat.
                if (beat >= clip.lengthBeats)
                    break;
                // Pitch 0 lies at y0 + 44 and pitch 1 at y0 + 23, so higher notes sit nearer the
                // title.
                g.fillRect ((float) beat * px + x0 + 3.0f, y0 + 44.0f - 21.0f * dot.pitch, dotWidth, 2.5f);
            }
    }

    // 26: outline.
    if (selected)
    {
        g.setColour (skin.textPrimary);
        g.drawRoundedRectangle (x0, y0, w, kClipHeight, 5, 1.8f);
    }
    else
    {
        g.setColour (colour.withAlpha (0.75f));
        g.drawRoundedRectangle (x0, y0, w, kClipHeight, 5, 1.0f);
    }
}

// Copies a stored picture of the clip, or makes one first by running drawInto on a new image. The
// key comes by value and is completed here with position, skin and background, so a caller adds
// only what its own drawing depends on. Clips that cannot be stored go through drawDirect if there
// is one, else drawInto, straight onto g.
void ArrangementView::stampClip (juce::Graphics& g, const Skin& skin, ClipImageKey key, int track, double startBeat,
                                 double lengthBeats, float x0, float y0, float w,
                                 const std::function<void (juce::Graphics&)>& drawInto, const std::function<void()>& drawDirect)
{
    // The image is the clip with what lies under it (its row's band, and
    // the grid an odd row lets through), so it is copied rather than
    // blended. It reaches a pixel past the clip, where its outline ends.
    const auto left = std::floor (x0) - 1.0f, top = std::floor (y0) - 2.0f;
    // The edges are whole pixels, so the image is copied without resampling. With x0 = 100.4 and w
    // = 50, left is 99 and right is 152, which makes the image 53 wide; the remaining fraction is
    // part of the key.
    const auto right = std::ceil (x0 + w) + 1.0f, bottom = std::ceil (y0 + (float) kClipHeight) + 2.0f;
    const auto width = (int) (right - left), height = (int) (bottom - top);
    constexpr int kWidestImage = 4096;
    // About 48 MB of images at most; a zoom or an edit that changes every
    // clip's look starts afresh.
    constexpr size_t kMostPixels = (size_t) 16 << 20;
    // Not stored are very wide clips, those on a translucent base, where a plain copy would hide
    // what lies behind, and those on a scaled display, where the image would be stretched.
    if (width > kWidestImage || ! skin.bgBase.isOpaque()
        || std::abs (g.getInternalContext().getPhysicalPixelScaleFactor() - 1.0f) > 1.0e-4f)
    {
        if (drawDirect)
            drawDirect();
        else
            drawInto (g);
        return;
    }
    const auto band = clipBandUnder (skin, track);
    const auto oddRow = track % 2 == 1;
    const auto loopShown = cache.loopEnabled && cache.loopStart < cache.loopEnd;
    // The offsets inside the image matter because edges are smoothed by their fraction of a pixel:
    // a clip at 100.4 and one at 100.7 need different images, while one at 300.4 can share the
    // first.
    key.add (x0 - left).add (y0 - top).add (w).add (skinFingerprint (skin)).add (band.getARGB()).add (oddRow);
    // Even rows hide the grid, so their images do not depend on the clip's place in the song. On
    // odd rows the block lines repeat after 8 beats, so clips that start at beats 3 and 11 both
    // add 3 to the key.
    if (oddRow)
    {
        // Where the grid and the loop's bounds fall under the clip.
        key.add (std::fmod (startBeat, 8.0)).add (pixelsPerBeat).add (gridBeats);
        // A loop bound counts only if it falls within a beat of the clip, and then by its distance
        // from the clip's start. For a clip over beats 8 to 12, a bound at 10 adds 2, while bounds
        // at 0 and 16 both add the same marker value, so moving the loop elsewhere keeps the image
        // valid.
        for (const auto beat : { cache.loopStart, cache.loopEnd })
            key.add (loopShown && beat > startBeat - 1.0 && beat < startBeat + lengthBeats + 1.0 ? beat - startBeat : -1.0e9);
    }
    auto found = clipImages.find (key.hash);
    if (found == clipImages.end())
    {
        // The store is emptied as a whole instead of dropping single images, and the count goes
        // back to zero with it so that it stays the sum of what is stored. found may not be used
        // after clear(); it is set again from emplace below.
        if (clipImagePixels + (size_t) (width * height) > kMostPixels)
        {
            clipImages.clear();
            clipImagePixels = 0;
        }
        clipImagePixels += (size_t) (width * height);
        // The image is created without being cleared, as the opaque band fill below covers all of
        // its pixels before anything translucent is drawn.
        juce::Image image (juce::Image::RGB, width, height, false);
        {
            juce::Graphics ig (image);
            // Lets the drawing code go on using the view's coordinates. The same function can
            // therefore draw into an image or onto the screen without knowing which.
            ig.addTransform (juce::AffineTransform::translation (-left, -top));
            ig.setColour (band);
            ig.fillRect (juce::Rectangle<float> (left, top, (float) width, (float) height));
            if (oddRow)
            {
                const auto geo = geometry();
                // The range comes from the image's own edges plus a beat on either side, not from
                // the visible timeline, so that the lines are complete when the image is used
                // again at another scroll position. The weights are those of paintTrackRow; if
                // they differed, the grid would visibly jump at the clip's edges.
                paintRowsGrid (ig, skin, top, (float) height, 0.45f * (track == selectedTrack ? 0.93f : 1.0f),
                               geo.beatAtX (left) - 1.0, geo.beatAtX (right) + 1.0, false);
            }
            drawInto (ig);
        }
        found = clipImages.emplace (key.hash, std::move (image)).first;
    }
    // JUCE draws images with the opacity of the current colour, and the drawing before this often
    // leaves a translucent one set.
    g.setOpacity (1.0f);
    g.drawImageAt (found->second, (int) left, (int) top);
}

// Hashes the notes shown in a pattern's preview once per edit counter, so that several clips of
// one pattern do not walk through its dots again. A pattern without a preview gets the hash of an
// empty key, which is stored like the others.
uint64_t ArrangementView::previewHash (int patternId)
{
    if (previewHashesCounter != cache.editCounter)
    {
        previewHashes.clear();
        previewHashesCounter = cache.editCounter;
    }
    if (const auto known = previewHashes.find (patternId); known != previewHashes.end())
        return known->second;
    ClipImageKey key;
    if (const auto found = cache.patternPreviews.find (patternId); found != cache.patternPreviews.end())
        for (const auto& dot : found->second)
            key.add (dot.beat).add (dot.pitch);
    previewHashes.emplace (patternId, key.hash);
    return key.hash;
}

void ArrangementView::paintDropHint (juce::Graphics& g, const Skin& skin)
{
    const auto look = describeDropHint (cache, dropHint, juce::ModifierKeys::getCurrentModifiers().isShiftDown());
    if (! look.visible)
        return;

    const auto geo = geometry();
    // The box is at least one beat long and at least 24 pixels wide: a length of 0.25 at 20 pixels
    // a beat counts as a full beat, 20 pixels, and is then widened to 24.
    const juce::Rectangle<float> box ((float) geo.xOfBeat (dropHint.beat), (float) (geo.rowTop (look.drawTrack) + kClipInset),
                                      (float) juce::jmax (24.0, juce::jmax (1.0, dropHint.lengthBeats) * pixelsPerBeat),
                                      (float) kClipHeight);
    using Tone = DropHintLook::Tone;
    const auto colour = look.tone == Tone::notAllowed   ? skin.accentDanger
                        : look.tone == Tone::instrument ? skin.accentSuccess
                        : look.tone == Tone::pattern    ? skin.accentPrimary
                                                        : skin.accentSecondary;
    g.setColour (colour.withAlpha (0.26f));
    g.fillRoundedRectangle (box, 5);
    g.setColour (colour);
    if (look.newTrack)
        strokeDashedRoundedRectangle (g, { box.getX() + 1, box.getY() + 1, box.getWidth() - 2, 48 }, 5, 2.2f);
    else
        g.drawRoundedRectangle (box, 5, 2.0f);

    g.setColour (readableOn (clipBandUnder (skin, look.drawTrack).overlaidWith (colour.withAlpha (0.26f)), colour.brighter (0.25f)));
    g.setFont (boldFont (11.0f));
    textStamps.draw (g, look.text, g.getCurrentFont(), box, juce::Justification::centred, true);
}

// --- audio clips ---------------------------------------------------------------------

void ArrangementView::paintAudioClip (juce::Graphics& g, const AudioClip& clip, const Skin& skin, int rowsTop, int xr, int yb)
{
    // From here on this follows paintPatternClip: cull, build the key, stamp. The differences are
    // a minimum width of 12 and an asset whose state takes part in the key.
    if (! cache.hasTrack (clip.trackIndex))
        return;
    const auto geo = geometry();
    const auto xOf = [&geo] (double beat) { return (float) geo.xOfBeat (beat); };
    const auto start = clip.startBeat, length = clip.lengthBeats;
    const auto xs = xOf (start), xe = xOf (start + length);
    const auto y0 = (float) (geo.rowTop (clip.trackIndex) + kClipInset);
    if (xe < kTimelineLeft || xs > xr || y0 + kClipHeight < rowsTop || y0 > yb)
        return;

    const auto x0 = xs + 1.0f;
    const auto w = juce::jmax (12.0f, xe - xs - 2.0f);
    if (! g.clipRegionIntersects (juce::Rectangle<float> (x0 - 2, y0 - 2, w + 4, kClipHeight + 4).getSmallestIntegerContainer()))
        return;
    const auto colour = trackColour (skin, clip.trackIndex);
    const auto selected = isClipSelected (clip.id);
    const auto asset = engine.getClipPool().get (clip.filePath);
    // A missing asset counts as not ready. The acquire order keeps later reads of the asset from
    // being moved ahead of this test.
    const auto ready = asset != nullptr && asset->ready.load (std::memory_order_acquire);

    // Lists what drawAudioClip draws from. ready is part of it so that an image with the
    // placeholder text is not used once the peaks are there. The project tempo and the zoom are
    // needed because the natural length, the fades and the loop seams depend on them.
    ClipImageKey key;
    key.add ('A').add (clip.label.hashCode64()).add (clip.filePath.hashCode64()).add (clip.sourceSampleRate)
        .add (clip.sourceTotalSamples).add (clip.sourceStartSample).add (clip.sourceEndSample).add (clip.sourceBPM)
        .add (clip.syncToProjectBPM).add (clip.stretchMode).add (clip.loopEnabled).add (clip.lengthBeats).add (clip.gainDb)
        .add (clip.fadeInBeats).add (clip.fadeOutBeats).add (ready).add ((uint64_t) (uintptr_t) asset.get())
        .add (asset != nullptr ? asset->peakFrames : 0)
        .add (cache.bpm).add (pixelsPerBeat).add (colour.getARGB()).add (selected).add (clipBandUnder (skin, clip.trackIndex).getARGB());
    // Two ways of drawing are passed on. A stored image has to hold all waveform columns, as other
    // parts of it may come into view later. The direct way computes the visible columns only,
    // which matters most for clips too wide to be stored.
    stampClip (g, skin, key, clip.trackIndex, clip.startBeat, clip.lengthBeats, x0, y0, w, [&] (juce::Graphics& cg) {
        // Into the image goes the whole clip, not only what is in view.
        drawAudioClip (cg, clip, skin, x0, y0, w, colour, selected, -1.0e9f, 1.0e9f);
    }, [&] { drawAudioClip (g, clip, skin, x0, y0, w, colour, selected, (float) kTimelineLeft, (float) xr); });
}

void ArrangementView::drawAudioClip (juce::Graphics& g, const AudioClip& clip, const Skin& skin, float x0, float y0, float w,
                                     juce::Colour colour, bool selected, float visibleLeft, float visibleRight)
{
    const auto geo = geometry();
    const auto xOf = [&geo] (double beat) { return (float) geo.xOfBeat (beat); };
    const auto start = clip.startBeat, length = clip.lengthBeats;

    // 3: body and title band.
    g.setColour (colour.withAlpha (selected ? 0.3f : 0.18f));
    g.fillRoundedRectangle (x0, y0, w, kClipHeight, 5);
    g.setColour (colour.withAlpha (selected ? 0.88f : 0.62f));
    g.fillRoundedRectangle (x0, y0, w, 17, 5);
    g.fillRect (x0, y0 + 12, w, 5.0f);
    const auto body = clipBandUnder (skin, clip.trackIndex).overlaidWith (colour.withAlpha (selected ? 0.3f : 0.18f));

    // 4, 5: title and, on wide clips, the tempo and loop information.
    g.setColour (readableOn (body.overlaidWith (colour.withAlpha (selected ? 0.88f : 0.62f)), skin.bgDeep));
    g.setFont (boldFont (10.5f));
    // Up to 145 pixels, or 48% of a narrower clip, are set aside for the information on the right:
    // a width of 200 leaves the title 188 - 96 = 92, and a width of 400 leaves 388 - 145 = 243.
    const auto titleWidth = juce::jmax (0.0f, juce::jmax (0.0f, w - 12.0f) - juce::jmin (w * 0.48f, 145.0f));
    const auto title = clip.label.isEmpty() ? juce::String ("Audio") : clip.label;
    textStamps.drawFitted (g, title, g.getCurrentFont(), { x0 + 6, y0, titleWidth, 17 }, juce::Justification::centredLeft, 1);
    if (w > 90.0f)
    {
        // Right-aligned, and never over the title on a short clip.
        const auto titleEnd = x0 + 6 + juce::jmin (titleWidth, g.getCurrentFont().getStringWidthFloat (title)) + 6;
        const auto infoLeft = juce::jmax (x0 + 5, titleEnd);
        // The smaller font may be set only now: the title's end above is measured with the current
        // font, which has to be the one the title was drawn in.
        g.setFont (boldFont (9.5f));
        textStamps.draw (g, audioClipInfoText (clip), g.getCurrentFont(), juce::Rectangle<float> (infoLeft, y0, juce::jmax (0.0f, x0 + w - 5 - infoLeft), 17),
                    juce::Justification::centredRight, true);
    }

    // 6, 7: waveform.
    const auto wx = x0 + 2.0f, wy = y0 + 20.0f, ww = juce::jmax (0.0f, w - 4.0f);
    const auto wh = (float) juce::jmax (0, kClipHeight - 18 - 4);
    // Turns decibels into a factor: -6 dB gives about 0.5, and -100 dB or less is silence. The
    // limit of 2 is reached at about +6 dB, so louder settings do not make the waveform taller.
    const auto gain = juce::jlimit (0.0f, 2.0f, clip.gainDb <= -100.0f ? 0.0f : std::pow (10.0f, clip.gainDb / 20.0f));
    if (ww > 4.0f && wh > 4.0f)
    {
        const auto asset = engine.getClipPool().get (clip.filePath);
        if (asset == nullptr || ! asset->ready.load (std::memory_order_acquire))
        {
            g.setColour (readableOn (body, skin.textMuted.withAlpha (0.6f), kThinTextContrast));
            g.setFont (juce::Font (10.0f));
            textStamps.draw (g, "Decoding peaks...", g.getCurrentFont(), juce::Rectangle<float> (wx, wy, ww, wh), juce::Justification::centred, false);
        }
        else
        {
            // Columns are counted from the waveform's left edge. If that edge is 150 pixels left
            // of the visible part, drawing starts at column 150; with the wide limits used for
            // images it runs from 0 to the full width.
            const auto first = (int) juce::jmax (0.0f, std::floor (juce::jmax (wx, visibleLeft) - wx));
            const auto last = (int) juce::jmin (std::ceil (juce::jmin (wx + ww, visibleRight) - wx), std::ceil (ww));
            const auto count = last - first;
            if (count >= 1)
            {
                // The buffers are shared by the clips and only grow, so they may be longer than
                // count. Only the first count entries belong to the present clip.
                if ((int) peakMinBuffer.size() < count)
                {
                    peakMinBuffer.resize ((size_t) count);
                    peakMaxBuffer.resize ((size_t) count);
                }
                const WaveformPeaks peaks (*asset);
                // A clip synced to the project is measured in its own tempo, which makes its
                // natural length in beats independent of the project's. Others last a fixed time
                // and so cover more beats at a faster project tempo.
                const auto tempo = clip.syncToProjectBPM ? clip.sourceBPM : cache.bpm;
                // An end that does not lie after the start means that the clip plays to the end of
                // its source.
                const auto end = clip.sourceEndSample > clip.sourceStartSample ? clip.sourceEndSample : clip.sourceTotalSamples;
                const auto region = (double) (end - clip.sourceStartSample);
                // The natural length in beats is tempo times seconds over 60: 88200 samples at
                // 44100 Hz are 2 seconds, which at 120 BPM makes 4 beats. The lower bounds keep a
                // missing tempo, rate or region from leading to a zero, by which the code below
                // divides.
                const auto natural = juce::jmax (0.05, juce::jmax (tempo, 1.0) * juce::jmax (1.0, region)
                                                           / juce::jmax (1.0, clip.sourceSampleRate) / 60.0);
                const auto sourceStart = (double) clip.sourceStartSample;
                const auto wwDiv = juce::jmax (1.0, (double) ww);

                if (! clip.loopEnabled || length <= natural + 1e-4)
                {
                    // A clip shorter than its natural length shows only its share of the region: 2
                    // of 4 beats read the first half. The range is then narrowed to the visible
                    // columns and read in one call, at least one sample long.
                    const auto shown = juce::jmin (1.0, length / natural);
                    const auto from = sourceStart + shown * region * first / wwDiv;
                    const auto to = juce::jmax (from + 1.0, sourceStart + shown * region * last / wwDiv);
                    peaks.readRange (from, to, count, peakMinBuffer.data(), peakMaxBuffer.data());
                }
                else
                {
                    const auto beatsPerColumn = length / wwDiv;
                    for (int j = 0; j < count; ++j)
                    {
                        // The column's place within the current repeat, in beats. For a clip of 10
                        // beats over 500 pixels with a natural length of 4, column 250 lies at
                        // beat 5, so o is 1 and reading starts a quarter into the region. Each
                        // column is read by itself, and its end is held at the natural length so
                        // that it does not run past the region at a seam.
                        const auto o = std::fmod (beatsPerColumn * (first + j), natural);
                        const auto from = sourceStart + region * o / natural;
                        const auto to = sourceStart + region * juce::jmin (natural, o + beatsPerColumn) / natural;
                        peaks.readRange (from, juce::jmax (to, from + 1.0), 1, &peakMinBuffer[(size_t) j],
                                         &peakMaxBuffer[(size_t) j]);
                    }
                }

                // At a factor of 1, a full-scale peak reaches 46% of the height either way from
                // the centre. Louder clips would go beyond the area and are cut to it below.
                const auto yc = wy + wh * 0.5f, scale = wh * 0.46f;
                const auto fadeIn = clip.fadeInBeats > 1e-6 ? clip.fadeInBeats : 0.0;
                const auto fadeOut = clip.fadeOutBeats > 1e-6 ? clip.fadeOutBeats : 0.0;
                // Whole-pixel columns take the renderer's fast path; there are
                // thousands of them in a busy song.
                g.setColour (colour.brighter (0.35f).withAlpha (0.88f));
                const auto columnX = juce::roundToInt (wx);
                for (int j = 0; j < count; ++j)
                {
                    const auto c = first + j;
                    const auto u = start + length * c / wwDiv;
                    auto a = (double) gain;
                    // A quarter sine rises from 0 to 1 over the fade: halfway through, the factor
                    // is sin (45 degrees), about 0.71. Where fade-in and fade-out overlap, both
                    // factors apply.
                    if (fadeIn > 0.0 && u - start < fadeIn)
                        a *= std::sin (juce::MathConstants<double>::halfPi * (u - start) / fadeIn);
                    if (fadeOut > 0.0 && start + length - u < fadeOut)
                        a *= std::sin (juce::MathConstants<double>::halfPi * (start + length - u) / fadeOut);
                    const auto top = juce::jlimit (wy, wy + wh, yc - scale * peakMaxBuffer[(size_t) j] * (float) a);
                    const auto bottom = juce::jlimit (wy, wy + wh, yc - scale * peakMinBuffer[(size_t) j] * (float) a);
                    const auto y1 = juce::roundToInt (top);
                    // Silent columns keep a height of one pixel, so quiet stretches show as a
                    // centre line instead of a gap.
                    g.fillRect (columnX + c, y1, 1, juce::jmax (1, juce::roundToInt (bottom) - y1));
                }
            }
        }
    }

    // 8: loop seams.
    if (clip.loopEnabled)
    {
        // Marks the places where the source starts over. With a natural length of 4, a clip of 10
        // beats has seams at 4 and 8, and one of 8 beats only at 4, since its end is not a seam.
        // The lower bound keeps the number of steps below finite.
        const auto natural = juce::jmax (0.05, audioClipLengthInBeats (clip, cache.bpm));
        if (natural < length - 1e-4)
            for (int k = 1; k * natural < length - 1e-4; ++k)
            {
                const auto x = xOf (start + k * natural);
                if (x <= x0 + 3 || x >= x0 + w - 3)
                    continue;
                g.setColour (skin.accentWarning.withAlpha (0.85f));
                g.fillRect (x, wy, 1.0f, wh);
                juce::Path mark;
                mark.addTriangle (x - 4, wy, x + 4, wy, x, wy + 5);
                g.fillPath (mark);
            }
    }

    // 9, 10: fades.
    if (clip.fadeInBeats > 1e-5)
    {
        const auto xf = juce::jmin (xOf (start + clip.fadeInBeats), wx + ww);
        if (xf > wx + 1)
        {
            // Encloses what lies above the fade's curve: up the left side, along the top to the
            // fade's end and back along the curve. Darkening it shows which part of the waveform
            // the fade takes away.
            juce::Path area;
            area.startNewSubPath (wx, wy + wh);
            area.lineTo (wx, wy);
            area.lineTo (xf, wy);
            area.quadraticTo (wx + (xf - wx) * 0.35f, wy + 2, wx, wy + wh);
            area.closeSubPath();
            g.setColour (skin.bgDeep.withAlpha (0.45f));
            g.fillPath (area);
            g.setColour (skin.textPrimary.withAlpha (0.85f));
            g.drawLine (wx, wy + wh, xf, wy, 1.2f);
        }
    }
    if (clip.fadeOutBeats > 1e-5)
    {
        const auto right = wx + ww;
        // The fade-in mirrored at the right edge; a fade longer than the clip is cut at the left
        // end of the waveform.
        const auto xs2 = juce::jmax (wx, xOf (start + length - clip.fadeOutBeats));
        if (xs2 < right - 1)
        {
            juce::Path area;
            area.startNewSubPath (right, wy + wh);
            area.lineTo (right, wy);
            area.lineTo (xs2, wy);
            area.quadraticTo (right - (right - xs2) * 0.35f, wy + 2, right, wy + wh);
            area.closeSubPath();
            g.setColour (skin.bgDeep.withAlpha (0.45f));
            g.fillPath (area);
            g.setColour (skin.textPrimary.withAlpha (0.85f));
            g.drawLine (xs2, wy, right, wy + wh, 1.2f);
        }
    }

    // 11: fade handles.
    g.setColour (skin.textPrimary.withAlpha (0.9f));
    // Handles stay inside the clip even for fades of zero or longer than the clip. At the minimum
    // width of 12 their centres are held at x0 + 2 and x0 + 10, so the two 6-pixel dots do not
    // overlap. The inner jmax keeps the upper limit from dropping below the lower one, which
    // jlimit requires.
    const auto inX = juce::jlimit (x0 + 2, juce::jmax (x0 + 2, x0 + w - 10), xOf (start + clip.fadeInBeats));
    const auto outX = juce::jlimit (x0 + 10, juce::jmax (x0 + 10, x0 + w - 2), xOf (start + length - clip.fadeOutBeats));
    g.fillEllipse (inX - 3, wy, 6, 6);
    g.fillEllipse (outX - 3, wy, 6, 6);

    // 12: gain line, from -24 dB at the bottom to +12 dB at the top.
    g.setColour (skin.accentPrimary.withAlpha (0.7f));
    // 0 dB lies (0 + 24) / 36, or two thirds, of the way up, and values outside the scale rest on
    // its edges. Rounding to a whole pixel keeps the thin line at one position instead of between
    // two.
    const auto gainY = (float) juce::roundToInt (wy + wh - wh * juce::jlimit (0.0f, 1.0f, (clip.gainDb + 24.0f) / 36.0f));
    g.drawLine (wx + 4, gainY, wx + ww - 4, gainY, 1.0f);

    // 13: outline.
    if (selected)
    {
        g.setColour (skin.textPrimary);
        g.drawRoundedRectangle (x0, y0, w, kClipHeight, 5, 1.8f);
    }
    else
    {
        g.setColour (colour.withAlpha (0.8f));
        g.drawRoundedRectangle (x0, y0, w, kClipHeight, 5, 1.0f);
    }
}

// --- automation lanes -------------------------------------------------------------------

float ArrangementView::laneBaseValue (const TrackRow& row, const AutomationLane& lane) const
{
    // Gives the value, from 0 to 1 for the cases computed here, that the parameter has before
    // automation; paintAutomationLane blends the lane with it for its preview. Targets of another
    // kind and indices without a case of their own below 16 use 0.75.
    if (lane.targetKind != 0)
        return 0.75f;
    switch (lane.paramIdx)
    {
        // Maps -60 dB to 0 and +12 dB to 1, so 0 dB comes out at 60 / 72, about 0.83.
        case 0: return juce::jlimit (0.0f, 1.0f, (row.gainDb + 60.0f) / 72.0f);
        case 1: return 0.5f;
        case 4: return row.muted ? 1.0f : 0.0f;
        default: break;
    }
    if (lane.paramIdx < 16)
        return 0.75f;
    // Indices from 16 on address the sends by slot: 18 looks for slot 2. A track without that send
    // gets 0, the same as a send that is turned down.
    for (const auto& send : row.sends)
        if (send.slot == lane.paramIdx - 16)
            return send.level;
    return 0.0f;
}

// Draws a lane's header, then its body, the blended preview and, on top, the curve with its
// points. laneTop is the lane's upper edge in view coordinates and may lie outside the visible
// rows, where the caller's clip cuts it off.
void ArrangementView::paintAutomationLane (juce::Graphics& g, int trackIndex, int laneIndex, int laneTop,
                                           const AutomationLane& lane, const Skin& skin, int tw, int xr)
{
    juce::ignoreUnused (laneIndex);
    const auto h = (float) laneTop;
    const auto colour = trackColour (skin, trackIndex);
    const auto geo = geometry();
    // h is the lane's top edge, not a height. Value 0 lies at h + 41, value 1 at h + 5 and 0.5 at
    // h + 23.
    const auto yOf = [h] (float v) { return h + 41.0f - 36.0f * v; };

    // 1: header.
    g.setColour (skin.bgDeep);
    g.fillRect (0.0f, h, (float) kHeaderWidth, (float) kLaneHeight);
    g.setColour (colour.withAlpha (0.55f));
    g.fillRect (0.0f, h, 3.0f, (float) kLaneHeight);
    g.setColour (readableOn (skin.bgDeep, lane.muted ? skin.textMuted : skin.textPrimary));
    g.setFont (boldFont (10.5f));
    textStamps.draw (g, lane.paramName, g.getCurrentFont(), juce::Rectangle<float> (8, h + 5, 90, 16), juce::Justification::centredLeft, true);
    g.setColour (readableOn (skin.bgDeep, skin.textMuted, kThinTextContrast));
    g.setFont (juce::Font (9.0f));
    textStamps.draw (g, lane.isDiscrete ? "STEPPED (LOCKED)" : "AUTOMATION", g.getCurrentFont(), juce::Rectangle<float> (8, h + 23, 90, 14),
                juce::Justification::centredLeft, true);

    // 2: blend mode, mute and remove.
    const char* blend = lane.blendMode == 0 ? "OVR" : (lane.blendMode == 1 ? "ADD" : "MUL");
    fillButton (g, textStamps, { 100, h + 13, 34, 19 }, skin.bgDeep, skin.bgSurface, lane.isDiscrete ? skin.accentWarning : skin.accentSecondary,
                blend, 9.0f);
    fillButton (g, textStamps, { 138, h + 13, 20, 19 }, skin.bgDeep, lane.muted ? skin.accentDanger : skin.bgSurface,
                lane.muted ? juce::Colours::white : skin.textSecondary, "M", 9.0f);
    fillButton (g, textStamps, { 162, h + 13, 18, 19 }, skin.bgDeep, skin.bgSurface, skin.textSecondary, "x", 9.0f);

    // 3, 4: body and the zero of an additive lane.
    g.setColour (skin.bgDeep.withAlpha (0.75f));
    g.fillRect ((float) kTimelineLeft, h, (float) tw, (float) kLaneHeight);
    if (lane.blendMode == 1)
    {
        g.setColour (skin.borderStrong.withAlpha (0.65f));
        // 41 - 18 is where yOf puts 0.5, the value at which an additive lane changes nothing.
        g.drawHorizontalLine (juce::roundToInt (h + 41 - 18), (float) kTimelineLeft, (float) (kTimelineLeft + tw));
    }

    // 5, 6: the blended preview, the curve and its points.
    if (! lane.points.empty())
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (kTimelineLeft, laneTop, tw, kLaneHeight);

        if (lane.blendMode != 0)
        {
            const auto base = cache.hasTrack (trackIndex) ? laneBaseValue (cache.trackRows[(size_t) trackIndex], lane) : 0.75f;
            // About one sample for 6 pixels, between 16 and 240: a timeline of 900 pixels gets 150
            // steps. The samples are spread over the view's width, not placed on beats, so they
            // fall on different beats after a scroll.
            const auto n = juce::jlimit (16, 240, tw / 6);
            juce::Path preview;
            for (int i = 0; i <= n; ++i)
            {
                const auto x = (double) kTimelineLeft + (double) tw * i / n;
                auto v = evaluateAutomationLane (lane, geo.beatAtX (x), 0.5f);
                // Adding treats 0.5 as zero and doubles the distance from it: a lane value of 0.75
                // over a base of 0.4 gives 0.9. Multiplying scales the base: 0.5 over 0.8 gives
                // 0.4. A discrete lane is shown with its own value, unblended.
                if (! lane.isDiscrete)
                    v = lane.blendMode == 1 ? juce::jlimit (0.0f, 1.0f, (v - 0.5f) * 2.0f + base)
                                            : juce::jlimit (0.0f, 1.0f, v * base);
                if (i == 0)
                    preview.startNewSubPath ((float) x, yOf (v));
                else
                    preview.lineTo ((float) x, yOf (v));
            }
            g.setColour (colour.withAlpha (0.28f));
            g.strokePath (preview, juce::PathStrokeType (1.2f));
        }

        juce::Path curve;
        // The curve starts at the left edge with the value the lane has there, so the line is also
        // drawn when the first point lies further right. A scroll position below zero is evaluated
        // at beat 0.
        auto lastY = yOf (evaluateAutomationLane (lane, juce::jmax (0.0, scrollBeats), 0.5f));
        curve.startNewSubPath ((float) kTimelineLeft, lastY);
        for (const auto& point : lane.points)
        {
            const auto x = (float) geo.xOfBeat (point.b);
            const auto y = yOf (juce::jlimit (0.0f, 1.0f, point.v));
            // A stepped lane first runs level to the point's position and then jumps, where others
            // go there in a straight line. lastY carries the value on, and after the last point it
            // is held to the right edge. The points need to be in order of their beat, or the line
            // would double back.
            if (lane.isDiscrete)
                curve.lineTo (x, lastY);
            curve.lineTo (x, y);
            lastY = y;
        }
        curve.lineTo ((float) xr, lastY);
        g.setColour (lane.muted ? skin.textMuted.withAlpha (0.45f) : colour);
        g.strokePath (curve, juce::PathStrokeType (1.8f));

        for (const auto& point : lane.points)
        {
            const auto x = (float) geo.xOfBeat (point.b);
            if (x < 180.0f || x > xr + 6)
                continue;
            const juce::Rectangle<float> dot (x - 4, yOf (juce::jlimit (0.0f, 1.0f, point.v)) - 4, 8, 8);
            g.setColour (skin.bgDeep);
            g.fillEllipse (dot);
            g.setColour (lane.muted ? skin.textMuted : skin.textPrimary);
            g.drawEllipse (dot, 1.5f);
        }
    }

    // 7
    g.setColour (skin.borderSubtle);
    g.drawHorizontalLine (juce::roundToInt (h + 45), 0.0f, (float) getWidth());
}

// --- track kind icon ---------------------------------------------------------------------

void ArrangementView::paintTrackKindIcon (juce::Graphics& g, juce::Rectangle<float> area, int kind,
                                          juce::Colour colour, const Skin& skin)
{
    g.setColour (colour.withAlpha (0.22f));
    g.fillRoundedRectangle (area, 3.0f);
    // The caller's box of 15 by 15 leaves 10 by 10 inside, so the sizes below are close to whole
    // pixels.
    const auto inner = area.reduced (2.5f);
    const auto x = inner.getX(), y = inner.getY(), w = inner.getWidth(), h = inner.getHeight();
    g.setColour (colour);
    if (kind == 1)
    {
        // Five bars 2 pixels apart at that size, each centred vertically, which looks like a small
        // waveform.
        const float heights[] = { 0.35f, 0.8f, 0.55f, 1.0f, 0.4f };
        for (int i = 0; i < 5; ++i)
        {
            const auto bh = h * heights[i];
            g.fillRect (x + i * w / 5.0f, y + (h - bh) * 0.5f, 1.4f, bh);
        }
    }
    else if (kind == 2)
    {
        g.drawRect (inner, 1.0f);
        g.fillRect (x + w / 3.0f, y, 1.0f, h);
        g.fillRect (x + w * 2.0f / 3.0f, y, 1.0f, h);
        // Dark blocks 3 pixels wide cover the upper 60% of the two dividing lines, like the black
        // keys between white ones. They must come after the lines they cover.
        g.setColour (skin.bgDeep);
        g.fillRect (x + w / 3.0f - 1.5f, y, 3.0f, 0.6f * h);
        g.fillRect (x + w * 2.0f / 3.0f - 1.5f, y, 3.0f, 0.6f * h);
    }
    else
    {
        // Four lines spread evenly from top to bottom, every second one at 60% of the width, like
        // rows of text.
        for (int i = 0; i < 4; ++i)
            g.fillRect (x, y + 1 + (h - 2) * i / 3.0f - 0.5f, i % 2 == 0 ? w : w * 0.6f, 1.2f);
    }
}
} // namespace velmora::ui
