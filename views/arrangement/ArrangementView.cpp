/*
 * Holds the arrangement's zoom, scroll position and selection, and decides when and how much of
 * the view is redrawn. Toolbar, wheel and scroll bar input changes pixelsPerBeat, scrollBeats or
 * scrollY; most paths then go through updateScrollBars, which refreshes the cache, clamps the
 * scroll and sets both bars before the repaint. The timer runs through runTimerStep and timerStep,
 * repainting narrow areas while playing where it can and the whole view when the song or the
 * scroll changed. Change checks that compare the engine's edit counter with the cache must run
 * before updateScrollBars, since that call makes the two equal.
 */
#include "views/arrangement/ArrangementView.h"

#include "ui/SkinManager.h"
#include "engine/AudioEngine.h"
#include "views/ViewRefresh.h"

namespace velmora::ui
{
using namespace timeline;

namespace
{
const juce::String kHintText ("Double-click pattern: Tracker  |  Double-click audio: Sample Editor  |  +A: Automation");
}

ArrangementView::ArrangementView (AudioEngine& e, SkinManager& s)
    : engine (e),
      skins (s),
      addTrackButton ("AddTrack", s, StudioIconButton::addTrack),
      followButton ("Follow", s, StudioIconButton::followArrangement)
{
    showWarning = [] (const juce::String& title, const juce::String& text) {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text);
    };

    showInfo = [] (const juce::String& title, const juce::String& text) {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, title, text);
    };
    askCustomController = [this] (int track) { showCustomControllerDialog (track); };
    // The menu is asynchronous, so openMenu returns before a choice is made. The handler later
    // gets the chosen item's id, or 0 when the menu is dismissed.
    openMenu = [] (juce::PopupMenu menu, juce::Rectangle<int> target, std::function<void (int)> handler) {
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (target), std::move (handler));
    };
    openSplitDialog = [this] (const juce::String& title, std::vector<SplitTrackDialog::Item> items,
                              std::function<void (std::set<int>)> onSplit, const juce::String& explanation) {
        launchSplitTrackDialog (this, title, std::move (items), std::move (onSplit), explanation);
    };

    addTrackButton.setTooltip ("Add New Track");
    addTrackButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addTrackButton.onClick = [this] { showAddTrackMenu(); };

    for (const auto& choice : quantizeChoices())
        quantizeBox.addItem (choice.text, choice.id);
    // Selected silently, so gridBeats keeps its initial value until the user picks an entry; that
    // value and id 2 have to agree.
    quantizeBox.setSelectedId (2, juce::dontSendNotification);
    quantizeBox.setTooltip ("Timeline Quantize (Off down to 1/64 Bar)");
    quantizeBox.onChange = [this] {
        gridBeats = gridBeatsForQuantizeId (quantizeBox.getSelectedId());
        repaint();
    };

    zoomSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    zoomSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The interval of 1 makes the slider hold whole pixels per beat, while pixelsPerBeat itself
    // may be fractional after a wheel zoom or setPixelsPerBeat.
    zoomSlider.setRange (kMinPixelsPerBeat, kMaxPixelsPerBeat, 1.0);
    zoomSlider.setValue (pixelsPerBeat, juce::dontSendNotification);
    zoomSlider.setTooltip ("Horizontal Timeline Zoom (Ctrl + Mouse Wheel)");
    // Runs for the user's own slider moves. Code that sets the slider passes dontSendNotification,
    // as the rounded slider value would otherwise overwrite the exact zoom.
    zoomSlider.onValueChange = [this] {
        pixelsPerBeat = zoomSlider.getValue();
        updateScrollBars();
        repaint();
    };

    // The dash is outside ASCII, so the bytes must be read as UTF-8 rather than passed as a plain
    // literal.
    followButton.setTooltip (juce::String::fromUTF8 ("Follow Playhead \xe2\x80\x94 Auto-scroll Arrangement timeline during playback"));
    followButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The button's toggle state is the follow setting itself; isFollowing reads it and no second
    // flag has to be kept in step.
    followButton.setClickingTogglesState (true);
    followButton.setToggleState (true, juce::dontSendNotification);

    autoButton.setTooltip ("Touch-to-Lane: Move any Mixer/Synth/VST3 knob then click (or press A) to add its Automation Lane");
    autoButton.onClick = [this] { addLaneForTouchedParameter(); };

    hintLabel.setText (kHintText, juce::dontSendNotification);
    hintLabel.setFont (juce::Font (11.0f));

    horizontalBar.setAutoHide (false);
    horizontalBar.addListener (this);
    verticalBar.setAutoHide (false);
    verticalBar.addListener (this);

    for (auto* child : std::initializer_list<juce::Component*> { &addTrackButton, &quantizeBox, &zoomSlider, &followButton,
                                                                  &autoButton, &hintLabel, &horizontalBar, &verticalBar })
        addAndMakeVisible (child);

    // Starts with the first clip and its track selected. A song without clips leaves the selection
    // members at their initial values.
    engine.readProject ([this] (const Project& p) {
        if (p.clips.empty())
            return;
        selectedClipId = p.clips.front().id;
        multiSelection.clear();
        selectedTrack = p.clips.front().trackIndex;
    });

    lookAndFeelChanged();
    // The pace starts the timer at 60 Hz once the view is on screen.
}

ArrangementView::~ArrangementView()
{
    // Undoes the constructor's addListener calls while both bars still exist; stopping the timer
    // then keeps a tick from reaching a view that is being torn down.
    horizontalBar.removeListener (this);
    verticalBar.removeListener (this);
    stopTimer();
}

// --- selection ------------------------------------------------------------------

void ArrangementView::setSelectedClip (int clipId)
{
    selectedClipId = clipId;
    multiSelection.clear();
    repaint();
}

// A negative index is kept here, but the engine gets 0 in its place: -1 leaves selectedTrack at -1
// and selects track 0 in the engine.
void ArrangementView::setSelectedTrack (int trackIndex)
{
    selectedTrack = trackIndex;
    engine.setSelectedTrack (juce::jmax (0, trackIndex));
    repaint();
}

bool ArrangementView::isClipSelected (int clipId) const noexcept
{
    return clipId == selectedClipId || multiSelection.count (clipId) != 0;
}

// Takes the ids through resolveMultiSelection, then notifies one listener at most. For example,
// {7} clears the multi-selection, selects clip 7 and calls onClipSelected; {3, 7} with clip 9
// selected before keeps both, makes 3 the selected clip and calls onClipsSelected.
void ArrangementView::applyMultiSelection (const std::set<int>& clipIds)
{
    const auto result = resolveMultiSelection (clipIds, selectedClipId);
    multiSelection = result.multiSelection;
    selectedClipId = result.selectedClipId;
    if (result.single)
    {
        // The current track is the fallback when no clip in the project has the selected id. The
        // listener is called after readProject returns, not from inside the read.
        int track = selectedTrack;
        engine.readProject ([&] (const Project& p) {
            for (const auto& clip : p.clips)
                if (clip.id == selectedClipId)
                {
                    track = clip.trackIndex;
                    break;
                }
        });
        selectedTrack = track;
        if (onClipSelected)
            onClipSelected (selectedClipId, selectedTrack);
    }
    else if (! multiSelection.empty() && onClipsSelected)
        onClipsSelected (std::vector<int> (multiSelection.begin(), multiSelection.end()));
    repaint();
}

// --- view state -----------------------------------------------------------------

void ArrangementView::setPixelsPerBeat (double newPixelsPerBeat)
{
    pixelsPerBeat = juce::jlimit (kMinPixelsPerBeat, kMaxPixelsPerBeat, newPixelsPerBeat);
    // Silent, so the slider's rounding cannot come back: at 24.4 the slider shows 24 while
    // pixelsPerBeat stays 24.4.
    zoomSlider.setValue (pixelsPerBeat, juce::dontSendNotification);
    updateScrollBars();
    repaint();
}

void ArrangementView::setScrollBeats (double beats)
{
    // Only the lower bound is applied here; updateScrollBars replaces the value with one clamped
    // to the song and the view size.
    scrollBeats = juce::jmax (0.0, beats);
    updateScrollBars();
    repaint();
}

void ArrangementView::setScrollY (int pixels)
{
    scrollY = juce::jmax (0, pixels);
    updateScrollBars();
    repaint();
}

bool ArrangementView::isFollowing() const
{
    return followButton.getToggleState();
}

// --- hit tests --------------------------------------------------------------------
// These read the song itself: a gesture may hit-test right after an edit,
// before the cache is rebuilt.

int ArrangementView::clipAtPoint (juce::Point<float> p, bool& onRightEdge)
{
    // The clips come from the live project, but the geometry takes row positions from the cache,
    // so the cache has to be current before the test.
    refreshRenderCacheIfNeeded();
    int id = -1;
    onRightEdge = false;
    engine.readProject ([&] (const Project& project) { id = geometry().clipAtPoint (project.clips, p, onRightEdge); });
    return id;
}

int ArrangementView::audioClipAtPoint (juce::Point<float> p, AudioHitZone& zone)
{
    refreshRenderCacheIfNeeded();
    int id = -1;
    zone = AudioHitZone::None;
    engine.readProject ([&] (const Project& project) { id = geometry().audioClipAtPoint (project.audioClips, p, zone); });
    return id;
}

// --- cache and scrolling -----------------------------------------------------------

void ArrangementView::refreshRenderCacheIfNeeded()
{
    // Read before the project: an edit that lands in between leaves the cache with the older
    // number, so the next call rebuilds it. Reading it afterwards could mark old rows as current.
    const auto counter = engine.getEditGeneration();
    // A new cache also starts at 0, so a match on 0 does not prove that it was ever built.
    if (counter == cache.editCounter && counter != 0)
        return;
    engine.readProject ([&] (const Project& project) { buildArrangementCache (project, counter, cache); });
}

// Changes the scroll position as well as the bars: the clamped values are written back, so callers
// that care whether the view moved must save the old ones first.
void ArrangementView::updateScrollBars()
{
    refreshRenderCacheIfNeeded();
    const auto r = computeScrollRanges (cache, getWidth(), getHeight(), pixelsPerBeat, scrollBeats, scrollY, gridBeats,
                                        engine.getPublishedPositionBeats());
    scrollBeats = r.scrollBeats;
    scrollY = r.scrollY;
    // The limits go in before the current range, because a bar fits its range inside the limits it
    // has at that moment. Without notification, scrollBarMoved does not run and feed the values
    // back.
    horizontalBar.setRangeLimits (0.0, r.totalBeats, juce::dontSendNotification);
    horizontalBar.setCurrentRange (r.scrollBeats, r.visibleBeats, juce::dontSendNotification);
    horizontalBar.setSingleStepSize (r.beatStep);
    verticalBar.setRangeLimits (0.0, (double) r.contentHeight, juce::dontSendNotification);
    verticalBar.setCurrentRange ((double) r.scrollY, (double) r.visibleHeight, juce::dontSendNotification);
    verticalBar.setSingleStepSize ((double) kRowHeight);
}

void ArrangementView::resized()
{
    auto bar = getLocalBounds().removeFromTop (kToolbarHeight).reduced (4, 3);
    // Places a control from the left and takes its width and gap off the remaining bar. The fixed
    // items use 472 pixels, so a view 600 wide, 592 after the margins, leaves 120 for the hint. In
    // a narrow view the last controls shrink to nothing instead of overlapping.
    const auto place = [&bar] (juce::Component& c, int width, int gap) {
        c.setBounds (bar.removeFromLeft (juce::jmin (width, bar.getWidth())));
        bar.removeFromLeft (juce::jmin (gap, bar.getWidth()));
    };
    place (addTrackButton, 26, 6);
    place (quantizeBox, 142, 8);
    place (zoomSlider, 88, 6);
    place (followButton, 26, 6);
    place (autoButton, 156, 8);
    hintLabel.setBounds (bar);

    const auto w = getWidth(), h = getHeight();
    // 66 is the 52 above the rows plus the 14 of the horizontal bar; 200 below is the 186 header
    // column plus the 14 of the vertical bar. At a width of 1000 the horizontal bar spans 186 to
    // 986, where the vertical one begins.
    verticalBar.setBounds (juce::jmax (0, w - kScrollBarThickness), kRowsTop, kScrollBarThickness, juce::jmax (0, h - 66));
    horizontalBar.setBounds (kTimelineLeft, juce::jmax (0, h - kScrollBarThickness), juce::jmax (0, w - 200),
                             kScrollBarThickness);
    // The visible beats and rows depend on the new size, so a larger view may also pull the scroll
    // back.
    updateScrollBars();
}

void ArrangementView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto r = applyWheel (pixelsPerBeat, scrollBeats, scrollY, wheel.deltaX, wheel.deltaY, e.mods.isCtrlDown(),
                               e.mods.isShiftDown());
    // Compared before the members are overwritten, so the slider is touched only when the wheel
    // zoomed rather than scrolled.
    if (r.pixelsPerBeat != pixelsPerBeat)
        zoomSlider.setValue (r.pixelsPerBeat, juce::dontSendNotification);
    pixelsPerBeat = r.pixelsPerBeat;
    scrollBeats = r.scrollBeats;
    scrollY = r.scrollY;
    updateScrollBars();
    repaint();
}

// Sets just the axis of the bar that moved. The bar already keeps within the limits from
// updateScrollBars, so the ranges need no new computation.
void ArrangementView::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    if (bar == &horizontalBar)
        scrollBeats = juce::jmax (0.0, newRangeStart);
    else if (bar == &verticalBar)
        scrollY = juce::jmax (0, juce::roundToInt (newRangeStart));
    repaint();
}

// --- timer ----------------------------------------------------------------------------

void ArrangementView::timerCallback()
{
    runTimerStep (true);
}

void ArrangementView::runTimerStep (bool requireShowing)
{
    // timerRepaint raises this counter, so a difference after the step means that the frame had
    // something to draw. A plain repaint() is not counted.
    const auto repaintsBefore = timerRepaints;
    timerStep (requireShowing);
    // Stopped, with nothing asked of the frame, the view rests; a drag or
    // a gesture keeps it at its own rate.
    pace.ticked (engine.isPlaying() || timerRepaints != repaintsBefore || dropHint.active || marqueeActive
                 || dragMode != DragMode::None);
}

void ArrangementView::timerStep (bool requireShowing)
{
    // Returns before any state is touched, so a parameter touch or a new position is still noticed
    // once the view is on screen again.
    if (requireShowing && ! isOnScreen (*this))
        return;

    // The sequence number marks a new touch, with 0 meaning none so far. Comparing it avoids
    // resetting the button text on every tick.
    const auto touch = engine.lastTouchedParameter();
    if (touch.sequence != lastTouchSequence)
    {
        lastTouchSequence = touch.sequence;
        if (touch.sequence != 0)
        {
            autoButton.setButtonText ("+ Auto: " + touch.name);
            repaint(); // which lights the button in the skin's accent
        }
    }

    if (engine.isPlaying())
    {
        // Worked out before updateScrollBars, which refreshes the cache and would hide the edit
        // from this test.
        auto whole = engine.getEditGeneration() != cache.editCounter || dropHint.active || marqueeActive;
        // At 60 ticks a second the scroll ranges are updated about 15 times a second while
        // playing.
        if (++timerTicks >= 4)
        {
            timerTicks = 0;
            const auto before = scrollBeats;
            updateScrollBars();
            whole = whole || scrollBeats != before;
        }
        repaintWhilePlaying (whole);
        return;
    }

    // The playing branch returns before this, so lastPlayPosition still dates from before
    // playback, and the first stopped tick normally sees a move and redraws the whole view.
    const auto position = engine.songPositionBeats();
    if (std::abs (position - lastPlayPosition) > 1e-6)
    {
        lastPlayPosition = position;
        if (isFollowing())
            if (const auto scroll = followWhileStopped (position, scrollBeats, getWidth(), pixelsPerBeat))
            {
                scrollBeats = *scroll;
                updateScrollBars();
                timerRepaint (getLocalBounds());
                return;
            }
        timerRepaint (getLocalBounds());
    }

    if (engine.getEditGeneration() != cache.editCounter || dropHint.active)
    {
        timerTicks = 0;
        // Comes before countReadyAssets, which walks the cached audio clips and would otherwise
        // count those from before the edit.
        updateScrollBars();
        readyAssetCount = countReadyAssets();
        timerRepaint (getLocalBounds());
        return;
    }

    // The scroll ranges follow the published position; the frame only
    // changes when that moved the view.
    if (++timerTicks >= 20)
    {
        timerTicks = 0;
        const auto beats = scrollBeats;
        const auto y = scrollY;
        updateScrollBars();
        if (scrollBeats != beats || scrollY != y)
        {
            timerRepaint (getLocalBounds());
            return;
        }
    }

    // Once the count reaches the number of audio clips, the pool is no longer asked on each tick.
    if (readyAssetCount < (int64_t) cache.audioClipRows.size())
        if (const auto ready = countReadyAssets(); ready != readyAssetCount)
        {
            readyAssetCount = ready;
            timerRepaint (getLocalBounds());
            return;
        }

    // Meters still falling after a stop; once at their floor nothing moves.
    repaintMovedMeters();
}

// Timer redraws go through here so that runTimerStep can count them and onTimerRepaint learns the
// area.
void ArrangementView::timerRepaint (juce::Rectangle<int> area)
{
    ++timerRepaints;
    if (onTimerRepaint)
        onTimerRepaint (area);
    repaint (area);
}

// A full frame of a busy song costs far more than the play head and the
// meters that move while playing, so only those are repainted until the
// view itself has to move or the song changed.
void ArrangementView::repaintWhilePlaying (bool whole)
{
    // Following is off in play mode 2 and while scrubbing. This method uses only whether a new
    // scroll exists, to choose a full repaint; it does not store the value.
    const auto followScroll = engine.getPlayMode() != 2 && isFollowing() && dragMode != DragMode::Scrub
                                  ? followWhilePlaying (engine.displayPositionBeats(), scrollBeats, getWidth(), pixelsPerBeat)
                                  : std::nullopt;
    // Scrolling with the play head moves the stored image; where it cannot,
    // each frame draws the timeline again, and every other tick keeps that
    // to 30 frames a second.
    if (followScroll && ! whole && ! layerImageCanShift() && paintedHeadX >= 0.0 && getLocalBounds() == paintedBounds
        && (++followTicks % 2) != 0)
        return;
    // A negative paintedHeadX gives no old head position to erase, and changed bounds make the
    // last painted frame useless for a partial repaint.
    if (whole || followScroll || paintedHeadX < 0.0 || getLocalBounds() != paintedBounds)
    {
        timerRepaint (getLocalBounds());
        return;
    }
    const auto x = geometry().xOfBeat (engine.displayPositionBeats());
    if (std::abs (x - paintedHeadX) > 0.01)
    {
        // One strip covers the old and the new head, with 6 pixels to spare on both sides. A move
        // from 300.0 to 303.2 repaints from 294 to 310.
        const auto left = (int) std::floor (juce::jmin (x, paintedHeadX)) - 6;
        const auto right = (int) std::ceil (juce::jmax (x, paintedHeadX)) + 6;
        timerRepaint ({ left, kRulerTop, right - left, getHeight() - kRulerTop });
    }
    repaintMovedMeters();
}

// The meter bar's width in pixels for a valid row index. An armed audio track shows its input
// level, looked up by track id; the others show the louder of the two output peaks, looked up by
// index.
float ArrangementView::meterWidth (int track) const
{
    const auto& row = cache.trackRows[(size_t) track];
    float level = 0.0f;
    if (row.isAudio && row.recordArmed)
        level = engine.trackInputLevel (row.trackId);
    else
    {
        const auto meter = engine.getTrackMeterLevels (track);
        level = juce::jmax (meter.peakL.load (std::memory_order_relaxed), meter.peakR.load (std::memory_order_relaxed));
    }
    // Levels above 1 fill the bar and those up to 0.01 give 0, so a fading tail ends cleanly: 0.5
    // gives 82 pixels, 1.4 gives 164.
    level = juce::jlimit (0.0f, 1.0f, level);
    return level > 0.01f ? level * (float) kMeterWidth : 0.0f;
}

void ArrangementView::repaintMovedMeters()
{
    const auto geo = geometry();
    const auto rowsBottom = kRowsTop + rowsAreaHeight (getHeight());
    // The painted widths and the cached rows can differ in number after an edit, so the loop stops
    // at the shorter one.
    const auto tracks = juce::jmin (cache.trackCount(), (int) paintedMeters.size());
    for (int t = 0; t < tracks; ++t)
    {
        // A negative width marks a meter with no painted bar to compare against.
        const auto painted = paintedMeters[(size_t) t];
        if (painted < 0.0f)
            continue;
        // Half a pixel is the least a bar's antialiased end shows.
        if (std::abs (meterWidth (t) - painted) < 0.5f)
            continue;
        // Rows scrolled out of view are skipped: at a top of -6 a row ends at 52, just above the
        // visible area.
        const auto top = geo.rowTop (t);
        if (top + kRowHeight <= kRowsTop || top >= rowsBottom)
            continue;
        timerRepaint (meterArea (top));
    }
}

// Counts clips, not files, so two clips sharing one ready file count twice. That is what makes the
// result comparable with the number of audio clip rows.
int64_t ArrangementView::countReadyAssets() const
{
    int64_t ready = 0;
    auto& pool = engine.getClipPool();
    for (const auto& clip : cache.audioClipRows)
        if (const auto asset = pool.get (clip.filePath); asset != nullptr && asset->ready.load())
            ++ready;
    return ready;
}

// --- toolbar ------------------------------------------------------------------------

void ArrangementView::addLaneForTouchedParameter()
{
    // The lane goes to the track of the touched parameter, whichever track is selected. With
    // nothing touched yet, the automation menu opens for the selected track instead.
    const auto touch = engine.lastTouchedParameter();
    if (touch.sequence != 0)
    {
        AutomationTarget target;
        target.targetKind = touch.ownerKind;
        target.slotOrInstIdx = touch.ownerIndex;
        target.paramIdx = touch.paramIndex;
        target.name = touch.name;
        target.stepCount = touch.stepCount;
        target.discrete = touch.discrete;
        engine.addOrRevealAutomationLane (touch.track, target, touch.value);
        if (onTracksChanged)
            onTracksChanged();
        repaint();
        return;
    }
    showAddAutomationMenu (selectedTrack, automationMenuPoint());
}

// The button's bottom left corner in screen coordinates, so the menu opens beneath it.
juce::Point<int> ArrangementView::automationMenuPoint() const
{
    const auto origin = autoButton.getScreenPosition();
    return { origin.x, origin.y + autoButton.getHeight() };
}

// --- drop hint and rubber band ------------------------------------------------------------

void ArrangementView::setDropHint (const DropHint& hint)
{
    dropHint = hint;
    // The pace may be resting while playback is stopped. Waking it lets the timer see the hint,
    // which then keeps it running for as long as it is active.
    pace.wake();
    repaint();
}

// Ending the band also comes through here with active false, and the wake and repaint then remove
// the last drawn rectangle.
void ArrangementView::setRubberBand (bool active, juce::Point<float> start, juce::Point<float> end)
{
    marqueeActive = active;
    marqueeStart = start;
    marqueeEnd = end;
    pace.wake();
    repaint();
}
} // namespace velmora::ui
