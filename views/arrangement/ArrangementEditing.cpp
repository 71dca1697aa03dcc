// The arrangement's mouse gestures and keys. Every edit goes through the
// engine with a function that finds its clip, track or lane by id or index
// inside the song, so an id that vanished in the meantime changes nothing.
#include "views/arrangement/ArrangementView.h"

#include "document/TrackerDefaults.h"
#include "engine/AudioEngine.h"
#include "engine/ClipPlayer.h"
#include "views/arrangement/DragDescriptions.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
using namespace timeline;

namespace
{
// Shortest length in beats that an audio clip can be dragged to, 0.0625, which also stands in for
// the grid step when gridBeats is 0.
constexpr double kSixteenth = 1.0 / 16.0;
// A pressed pattern clip has to travel more than this far before a drag starts, so a shaky click
// remains a click.
constexpr int kDragOutPixels = 6;
constexpr int kRubberBandPixels = 4;
// Dragging up 10 pixels adds 4.5 dB to the gain.
constexpr double kGainDbPerPixel = 0.45;

// Lane values run from the lane's top + 5 (1) to its top + 41 (0).
float laneValueAt (float y, int laneTop)
{
    // With laneTop at 100, y 105 gives 1, y 123 gives 0.5 and y 141 gives 0. Positions beyond the
    // band are clamped, so a drag that leaves the lane sticks to its nearest extreme.
    return juce::jlimit (0.0f, 1.0f, 1.0f - (y - (float) (laneTop + 5)) / 36.0f);
}

bool inRange (float v, int low, int high)
{
    return v >= (float) low && v <= (float) high;
}

// The result points into p.clips, so use it inside the engine function that looked it up and
// before clips are added or removed.
Clip* findClip (Project& p, int id)
{
    for (auto& c : p.clips)
        if (c.id == id)
            return &c;
    return nullptr;
}

AudioClip* findAudioClip (Project& p, int id)
{
    for (auto& c : p.audioClips)
        if (c.id == id)
            return &c;
    return nullptr;
}

// The track is an index and the lane an id. The index is checked here, so callers can pass a
// remembered track and test just for nullptr.
AutomationLane* findLane (Project& p, int track, int laneId)
{
    if (track < 0 || track >= (int) p.tracks.size())
        return nullptr;
    for (auto& lane : p.tracks[(size_t) track].automationLanes)
        if (lane.id == laneId)
            return &lane;
    return nullptr;
}

// Tells whether an id names a pattern clip. selectedClipId can also hold an audio clip's id, which
// must not seed a selection of pattern clips.
bool patternClipExists (const Project& p, int id)
{
    return std::any_of (p.clips.begin(), p.clips.end(), [id] (const Clip& c) { return c.id == id; });
}

bool mayHoldPatterns (const Track& t)
{
    return ! t.isAudio && (t.trackType == TrackType::TrackerTrack || t.trackType == TrackType::MidiTrack);
}
} // namespace

// Updates the view, the engine and the listener together. The view and the listener get the track
// as passed, while the engine gets at least 0.
void ArrangementView::selectTrack (int track)
{
    selectedTrack = track;
    engine.setSelectedTrack (juce::jmax (0, track));
    if (onTrackSelected)
        onTrackSelected (track);
}

// --- press ------------------------------------------------------------------------------

void ArrangementView::mouseDown (const juce::MouseEvent& e)
{
    // Offers the press to the ruler, the automation lanes, the track header and the clips in that
    // order, and the first taker ends it. What remains is empty timeline, where a rubber band is
    // armed.
    grabKeyboardFocus();
    // The hit tests below read cached rows, so the cache has to be current before any of them
    // runs.
    refreshRenderCacheIfNeeded();
    const auto p = e.position;
    mouseDownPos = p;

    if (p.y >= (float) kRulerTop && p.y < (float) kRowsTop && p.x >= (float) kTimelineLeft)
    {
        pressRuler (e);
        return;
    }
    if (p.y < (float) kRowsTop)
        return;
    // Lanes come before the track header because they have buttons of their own in the same
    // left-hand column.
    if (pressAutomationLane (e))
        return;
    if (p.x <= (float) (kHeaderWidth - 1))
    {
        pressTrackHeader (e);
        return;
    }
    if (pressAudioClip (e) || pressPatternClip (e))
        return;

    if (! e.mods.isPopupMenu())
    {
        // The press merely arms the band. dragRubberBand makes it active once the pointer has
        // moved far enough, and mouseUp uses the difference to recognise a plain click.
        marqueeArmed = true;
        marqueeActive = false;
        marqueeAdditive = e.mods.isShiftDown() || e.mods.isCommandDown();
        marqueeBase.clear();
        if (marqueeAdditive)
        {
            marqueeBase = multiSelection;
            // A single selected clip isn't in multiSelection, so an additive band adds it to the
            // base by hand. Otherwise extending the selection would lose the clip it began with.
            if (marqueeBase.empty() && selectedClipId >= 0)
                engine.readProject ([&] (const Project& project) {
                    if (patternClipExists (project, selectedClipId))
                        marqueeBase.insert (selectedClipId);
                });
        }
        marqueeStart = marqueeEnd = p;
    }
}

void ArrangementView::pressRuler (const juce::MouseEvent& e)
{
    const auto beat = geometry().beatAtX (e.position.x);
    if (e.mods.isPopupMenu())
    {
        // The right button sets one end of a new loop. The stored loop stays as it is until
        // mouseDrag has moved at least the minimum span away from this anchor.
        loopAnchorBeat = snapBeat (beat);
        dragMode = DragMode::LoopRange;
        return;
    }
    // Handle 0 means none was hit, 1 is the loop start and any other value is the end. Handles win
    // over scrubbing.
    if (const auto handle = loopHandleAt (e.position); handle != 0)
    {
        dragMode = handle == 1 ? DragMode::LoopStart : DragMode::LoopEnd;
        return;
    }
    dragMode = DragMode::Scrub;
    // The position jumps on the press itself and isn't snapped to the grid, which matches the
    // scrubbing in mouseDrag.
    engine.setPositionBeats (juce::jmax (0.0, beat));
    repaint();
}

// Returns true for any press inside an expanded lane, even one that changes nothing, so that it
// doesn't fall through to the header, the clips or the rubber band.
bool ArrangementView::pressAutomationLane (const juce::MouseEvent& e)
{
    const auto p = e.position;
    const auto track = trackAtY (p.y);
    if (! cache.hasTrack (track))
        return false;
    const auto& row = cache.trackRows[(size_t) track];
    const AutomationLane* hitLane = nullptr;
    // Expanded lanes are stacked under the track's own row and collapsed ones take no height. With
    // A collapsed and B and C expanded, B starts at the row top plus kRowHeight and C one
    // kLaneHeight lower.
    auto laneTop = geometry().rowTop (track) + kRowHeight;
    for (const auto& lane : row.lanes)
    {
        if (! lane.expanded)
            continue;
        if (p.y >= (float) laneTop && p.y < (float) (laneTop + kLaneHeight))
        {
            hitLane = &lane;
            break;
        }
        laneTop += kLaneHeight;
    }
    if (hitLane == nullptr)
        return false;
    const auto* it = hitLane;
    // The edits below take this id and look the lane up in the song, because hitLane points into
    // the view's cache.
    const auto laneIdHit = it->id;

    if (p.x <= (float) (kHeaderWidth - 1))
    {
        // Beside the strip of buttons the press is used up without an edit.
        if (! inRange (p.y, laneTop + 13, laneTop + 13 + 19))
            return true;
        if (inRange (p.x, 100, 133))
            engine.mutateProject ([&] (Project& project) {
                // Steps through 0, 1, 2 and back to 0. A discrete lane goes to 0 whatever it had
                // before.
                if (auto* lane = findLane (project, track, laneIdHit))
                    lane->blendMode = lane->isDiscrete ? 0 : (lane->blendMode + 1) % 3;
            });
        else if (inRange (p.x, 138, 157))
            engine.mutateProject ([&] (Project& project) {
                if (auto* lane = findLane (project, track, laneIdHit))
                    lane->muted = ! lane->muted;
            });
        else if (inRange (p.x, 162, 179))
            engine.mutateProject ([&] (Project& project) {
                if (track < (int) project.tracks.size())
                {
                    auto& lanes = project.tracks[(size_t) track].automationLanes;
                    lanes.erase (std::remove_if (lanes.begin(), lanes.end(),
                                                 [&] (const AutomationLane& l) { return l.id == laneIdHit; }),
                                 lanes.end());
                }
            });
        repaint();
        return true;
    }

    const auto geo = geometry();
    int hit = -1;
    for (size_t i = 0; i < it->points.size(); ++i)
    {
        const auto& point = it->points[i];
        const auto px = geo.xOfBeat (point.b);
        // Inverse of laneValueAt: a value of 0.5 is drawn 23 pixels below the lane top.
        const auto py = laneTop + 5 + (1.0 - point.v) * 36.0;
        // The target is a square reaching 7 pixels to each side of the point. Where squares
        // overlap, the point that comes first in the lane is taken.
        if (std::abs (px - p.x) <= 7.0 && std::abs (py - p.y) <= 7.0)
        {
            hit = (int) i;
            break;
        }
    }

    const auto deletePoint = [&] (int index) {
        engine.mutateProject ([&] (Project& project) {
            // A lane keeps its last point, so deleting needs at least two. The index came from the
            // cached points and is checked again against the song's own list.
            if (auto* lane = findLane (project, track, laneIdHit); lane != nullptr && lane->points.size() >= 2
                                                                    && index < (int) lane->points.size())
                lane->points.erase (lane->points.begin() + index);
        });
    };

    // Right-click or Shift-click deletes the point that was hit. On an empty spot nothing is
    // added, and no drag begins.
    if (e.mods.isPopupMenu() || e.mods.isShiftDown())
    {
        if (hit >= 0)
            deletePoint (hit);
        repaint();
        return true;
    }

    if (hit < 0)
    {
        const AutomationPoint added { snapBeat (geo.beatAtX (p.x)), laneValueAt (p.y, laneTop), 0.0f };
        engine.mutateProject ([&] (Project& project) {
            auto* lane = findLane (project, track, laneIdHit);
            if (lane == nullptr)
                return;
            lane->points.push_back (added);
            lane->sortPoints();
            // Sorting may have moved the new point, so it is found again by position and value.
            // Without this the drag that follows could take hold of a neighbour.
            for (size_t i = 0; i < lane->points.size(); ++i)
                if (std::abs (lane->points[i].b - added.b) <= 1e-6 && std::abs (lane->points[i].v - added.v) <= 1e-5f)
                {
                    hit = (int) i;
                    break;
                }
        });
    }
    // Covers an existing point and one just added, so a single press can create a point and go on
    // dragging it.
    if (hit >= 0)
    {
        dragMode = DragMode::AutomationPoint;
        laneTrack = track;
        laneId = laneIdHit;
        lanePointIndex = hit;
        // The lane top is kept for the whole drag, so the pointer's height is read on this lane's
        // scale even when it moves over other rows.
        laneTopY = laneTop;
    }
    repaint();
    return true;
}

void ArrangementView::pressTrackHeader (const juce::MouseEvent& e)
{
    const auto p = e.position;
    const auto track = trackAtY (p.y);
    if (! cache.hasTrack (track))
        return;
    const auto o = geometry().rowTop (track);
    // trackAtY also answers for the lanes below a track, whereas the header buttons exist in the
    // track's own row.
    if (p.y >= (float) (o + kRowHeight))
        return;
    const auto& row = cache.trackRows[(size_t) track];
    const auto screen = e.getScreenPosition();

    if (e.mods.isPopupMenu())
    {
        selectTrack (track);
        repaint();
        showTrackHeaderContextMenu (track, screen);
        return;
    }
    const auto topButtons = inRange (p.y, o + 8, o + 24);
    const auto inputLine = inRange (p.y, o + 28, o + 43);
    if (topButtons && inRange (p.x, 110, 129))
    {
        selectedTrack = track;
        showAddAutomationMenu (track, screen);
        return;
    }
    if (row.isMidiTrack && ! row.isAudio && juce::Rectangle<float> (12.0f, (float) (o + 28), 162.0f, 16.0f).contains (p))
    {
        selectedTrack = track;
        showMidiRouteMenu (track, screen);
        return;
    }
    if (row.isAudio && inputLine && inRange (p.x, 12, 127))
    {
        selectedTrack = track;
        showAudioInputMenu (track, screen);
        return;
    }
    if (row.isAudio && inputLine && inRange (p.x, 134, 177))
    {
        // A track that is armed or has an input channel toggles at once. One that is neither gets
        // the input menu, since there is no channel to record from yet.
        if (row.recordArmed || row.audioInputChannel >= 0)
        {
            engine.setTrackRecordArm (track, ! row.recordArmed);
            repaint();
        }
        else
        {
            selectedTrack = track;
            showAudioInputMenu (track, screen);
        }
        return;
    }
    if (topButtons && (inRange (p.x, 134, 153) || inRange (p.x, 158, 177)))
    {
        // The two button ranges don't overlap, so after the test above x alone tells them apart:
        // up to 153 is mute, from 158 is solo.
        const auto mute = p.x <= 153.0f;
        engine.mutateProject ([&] (Project& project) {
            if (track >= (int) project.tracks.size())
                return;
            auto& t = project.tracks[(size_t) track];
            if (mute)
                t.muted = ! t.muted;
            else
                t.solo = ! t.solo;
        });
        if (onTracksChanged)
            onTracksChanged();
        repaint();
        return;
    }
    // No button was hit, so the press selects the track.
    selectTrack (track);
    repaint();
}

// Takes a snapshot of the clip into the orig fields and picks a drag mode from the zone that was
// hit. dragAudioClip works from that snapshot, so both have to agree on which fields are filled.
bool ArrangementView::pressAudioClip (const juce::MouseEvent& e)
{
    AudioHitZone zone = AudioHitZone::None;
    const auto id = audioClipAtPoint (e.position, zone);
    if (id < 0)
        return false;

    int track = 0;
    engine.readProject ([&] (const Project& project) {
        for (const auto& c : project.audioClips)
            if (c.id == id)
            {
                origStartBeat = c.startBeat;
                origLengthBeats = c.lengthBeats;
                origSourceBpm = c.sourceBPM;
                origSourceSampleRate = c.sourceSampleRate;
                origSourceStart = c.sourceStartSample;
                // An end at or before the start stands for the whole source: with start 1000, end
                // 0 and 48000 samples in total, the end becomes 48000. The trims need a real end
                // to count from.
                origSourceEnd = c.sourceEndSample > c.sourceStartSample ? c.sourceEndSample : c.sourceTotalSamples;
                origSourceTotal = c.sourceTotalSamples;
                origGainDb = c.gainDb;
                origTrack = track = c.trackIndex;
                break;
            }
    });
    selectedClipId = id;
    multiSelection.clear();
    selectTrack (track);

    // The menu path returns before dragClipId is set, so moving the mouse afterwards can't drag
    // the clip.
    if (e.mods.isPopupMenu())
    {
        repaint();
        showAudioClipContextMenu (id, e.getScreenPosition());
        return true;
    }
    dragClipId = id;
    dragPatternId = -1;
    mouseDownBeat = juce::jmax (0.0, geometry().beatAtX (e.position.x));
    mouseDownY = e.position.y;
    // Distance from the clip's start to the pointer. A clip at beat 4 pressed at 5.5 gives 1.5,
    // which keeps the same spot under the pointer while the clip moves.
    grabOffsetBeats = juce::jmax (0.0, mouseDownBeat - origStartBeat);
    switch (zone)
    {
        case AudioHitZone::TrimStart: dragMode = DragMode::AudioTrimStart; break;
        case AudioHitZone::ResizeStart: dragMode = DragMode::AudioResizeStart; break;
        case AudioHitZone::TrimEnd: dragMode = DragMode::AudioTrimEnd; break;
        case AudioHitZone::ResizeEnd:
            // For the right edge Alt counts at the moment of the press: it selects stretching for
            // the whole drag.
            dragMode = e.mods.isAltDown() ? DragMode::AudioStretchEnd : DragMode::AudioResizeEnd;
            break;
        case AudioHitZone::FadeIn: dragMode = DragMode::AudioFadeIn; break;
        case AudioHitZone::FadeOut: dragMode = DragMode::AudioFadeOut; break;
        case AudioHitZone::Gain: dragMode = DragMode::AudioGain; break;
        case AudioHitZone::Body:
        case AudioHitZone::None: dragMode = DragMode::AudioMove; break;
    }
    repaint();
    return true;
}

bool ArrangementView::pressPatternClip (const juce::MouseEvent& e)
{
    bool onEdge = false;
    const auto id = clipAtPoint (e.position, onEdge);
    if (id < 0)
        return false;
    const auto right = e.mods.isPopupMenu();

    if ((e.mods.isCommandDown() || e.mods.isShiftDown()) && ! right)
    {
        auto ids = multiSelection;
        // The first modified click extends a single selection, so clicking B while A is selected
        // yields both. Without the id comparison, a click on the selected clip itself would insert
        // it here and erase it again just below.
        if (ids.empty() && selectedClipId >= 0 && selectedClipId != id)
            engine.readProject ([&] (const Project& project) {
                if (patternClipExists (project, selectedClipId))
                    ids.insert (selectedClipId);
            });
        if (! ids.erase (id))
            ids.insert (id);
        applyMultiSelection (ids);
        return true;
    }

    const auto member = multiSelection.count (id) != 0;
    // A right-click on a member keeps the group, so the menu opens with the selection intact.
    if (right && member)
    {
        showClipContextMenu (id, e.getScreenPosition());
        return true;
    }
    // These presses reduce the selection to this clip at once. A plain press on the body of a clip
    // in a group of two or more leaves the group standing, and mouseUp narrows it if no drag
    // followed.
    if (right || onEdge || multiSelection.size() < 2 || ! member)
    {
        clickedInsideMultiSelection = false;
        selectedClipId = id;
        multiSelection.clear();
    }
    else
    {
        clickedInsideMultiSelection = true;
        selectedClipId = id;
    }

    int track = 0, pattern = -1;
    engine.readProject ([&] (Project const& project) {
        for (const auto& c : project.clips)
            if (c.id == id)
            {
                track = c.trackIndex;
                pattern = c.patternId;
                origStartBeat = c.startBeat;
                origLengthBeats = c.lengthBeats;
                origTrack = c.trackIndex;
                break;
            }
    });
    selectedTrack = track;
    engine.setSelectedTrack (juce::jmax (0, track));
    // Listeners aren't told of a single clip while the group still stands.
    if (! clickedInsideMultiSelection && onClipSelected)
        onClipSelected (id, track);

    if (right)
    {
        repaint();
        showClipContextMenu (id, e.getScreenPosition());
        return true;
    }
    dragClipId = id;
    dragPatternId = pattern;
    dragOutStarted = false;
    // Kept so that mouseDrag can measure a resize as a distance from the press, wherever on the
    // edge it landed.
    mouseDownBeat = juce::jmax (0.0, geometry().beatAtX (e.position.x));
    grabOffsetBeats = juce::jmax (0.0, mouseDownBeat - origStartBeat);
    dragMode = onEdge ? DragMode::ClipResize : DragMode::ClipDragOut;
    repaint();
    return true;
}

// --- drag -------------------------------------------------------------------------------

void ArrangementView::mouseDrag (const juce::MouseEvent& e)
{
    // Runs on each mouse movement. Ruler and automation drags finish inside the switch; the
    // remaining modes fall out of it to the rubber band or to the pressed clip.
    const auto b = juce::jmax (0.0, geometry().beatAtX (e.position.x));
    const auto diff = b - mouseDownBeat;
    const auto g = gridBeats;
    const auto snapped = [&] (double beat) { return juce::jmax (0.0, g > 0.0 ? snapBeat (beat) : beat); };
    // Smallest loop length: a grid of 1 gives 1 beat, and a grid of 0 gives 0.25.
    const auto minSpan = juce::jmax (g, 0.25);

    switch (dragMode)
    {
        case DragMode::LoopRange:
        {
            const auto t = snapped (b);
            // While the pointer is too near the anchor the previous loop is left alone, so a short
            // right-click doesn't replace it.
            if (std::abs (t - loopAnchorBeat) < minSpan)
                return;
            engine.mutateProject ([&] (Project& project) {
                // The drag may run either way: an anchor at 8 dragged to 4 gives a loop from 4 to
                // 8.
                project.loopStartBeat = juce::jmin (loopAnchorBeat, t);
                project.loopEndBeat = juce::jmax (loopAnchorBeat, t);
                project.loopEnabled = true;
            });
            repaint();
            return;
        }
        case DragMode::LoopStart:
        case DragMode::LoopEnd:
        {
            const auto t = snapped (b);
            const auto start = dragMode == DragMode::LoopStart;
            engine.mutateProject ([&] (Project& project) {
                // The moved handle stops short of the other one. With the end at 8 and a grid of 1
                // the start goes no further than 7. The inner jmax keeps the upper limit from
                // dropping below 0.
                if (start)
                    project.loopStartBeat = juce::jlimit (0.0, juce::jmax (0.0, project.loopEndBeat - minSpan), t);
                else
                    project.loopEndBeat = juce::jmax (project.loopStartBeat + minSpan, t);
            });
            repaint();
            return;
        }
        case DragMode::Scrub:
            engine.setPositionBeats (b);
            repaint();
            return;
        case DragMode::AutomationPoint:
        {
            const AutomationPoint moved { snapped (b), laneValueAt (e.position.y, laneTopY), 0.0f };
            engine.mutateProject ([&] (Project& project) {
                // The points are deliberately left unsorted during the drag. Sorting here would
                // shift the indices and lanePointIndex would name another point; mouseUp sorts
                // when the drag is over.
                if (auto* lane = findLane (project, laneTrack, laneId);
                    lane != nullptr && lanePointIndex >= 0 && lanePointIndex < (int) lane->points.size())
                {
                    auto& point = lane->points[(size_t) lanePointIndex];
                    point.b = moved.b;
                    point.v = moved.v;
                }
            });
            repaint();
            return;
        }
        default: break;
    }

    // Has to come before the dragClipId test, because a rubber band has no pressed clip.
    if (marqueeArmed)
    {
        dragRubberBand (e.position);
        return;
    }
    if (dragClipId < 0)
        return;

    // The clip isn't moved in the song here. Past the threshold it is handed over as a
    // drag-and-drop payload, and dragOutStarted keeps that to one start per press.
    if (dragMode == DragMode::ClipDragOut)
    {
        if (! dragOutStarted && dragPatternId >= 0 && e.position.getDistanceFrom (mouseDownPos) > (float) kDragOutPixels)
            startClipDragOut();
        return;
    }
    if (dragMode == DragMode::ClipResize)
    {
        // The length is snapped here, not the position of the end as for audio clips. It can't go
        // below one grid step, or 0.25 with the grid off.
        const auto length = juce::jmax (snapBeat (origLengthBeats + diff), g > 0.0 ? g : 0.25);
        engine.mutateProject ([&] (Project& project) {
            if (auto* clip = findClip (project, dragClipId))
                clip->lengthBeats = length;
        });
        repaint();
        return;
    }
    dragAudioClip (e, b, diff);
    repaint();
}

// Each call computes from the orig values taken at the press, not from the last result, so
// rounding and clamping don't build up over a long drag.
void ArrangementView::dragAudioClip (const juce::MouseEvent& e, double b, double diff)
{
    const auto g = gridBeats;
    const auto snapped = [&] (double beat) { return juce::jmax (0.0, g > 0.0 ? snapBeat (beat) : beat); };
    // Source samples per beat: 48000 Hz at 120 BPM gives 24000. The lower limits of 1 avoid
    // dividing by a tempo of 0.
    const auto spb = juce::jmax (1.0, origSourceSampleRate) * 60.0 / juce::jmax (1.0, origSourceBpm);
    // A trim leaves at least a sixteenth of a beat of source, 1500 samples at 24000 per beat, and
    // at least 256 samples at high tempos or low rates.
    const auto shortest = (int64_t) juce::jmax (256.0, std::trunc (spb / 16.0));
    const auto stretchedBpm = [this] (double length) {
        // Stretching changes the tempo ascribed to the source: 4 beats at 120 BPM pulled out to 8
        // beats become 60 BPM.
        return juce::jlimit (20.0, 400.0, origLengthBeats / length * origSourceBpm);
    };
    const auto mode = dragMode;
    const auto overTrack = trackAtY (e.position.y);
    const auto altNow = e.mods.isAltDown();

    engine.mutateProject ([&] (Project& project) {
        auto* clip = findAudioClip (project, dragClipId);
        if (clip == nullptr)
            return;
        switch (mode)
        {
            case DragMode::AudioMove:
                clip->startBeat = snapped (b - grabOffsetBeats);
                // The clip changes track just over another audio track. Over anything else it
                // still moves in time and keeps its track.
                if (overTrack >= 0 && overTrack < (int) project.tracks.size() && project.tracks[(size_t) overTrack].isAudio)
                    clip->trackIndex = overTrack;
                break;
            case DragMode::AudioResizeEnd:
            {
                const auto m = g > 0.0 ? g : kSixteenth;
                const auto length = juce::jmax (snapBeat (origStartBeat + origLengthBeats + diff) - origStartBeat, m);
                // A looped clip can grow without limit, but an unlooped one stops at the length
                // its audio provides. The jmax keeps the limits in order when that length is under
                // a sixteenth.
                clip->lengthBeats = clip->loopEnabled
                                        ? length
                                        : juce::jlimit (kSixteenth, juce::jmax (kSixteenth, audioClipLengthInBeats (*clip, project.bpm)),
                                                        length);
                break;
            }
            case DragMode::AudioStretchEnd:
            {
                const auto m = g > 0.0 ? g : kSixteenth;
                const auto length = juce::jmax (kSixteenth, juce::jmax (snapBeat (origStartBeat + origLengthBeats + diff),
                                                                        origStartBeat + m)
                                                                - origStartBeat);
                clip->syncToProjectBPM = true;
                // A clip of almost no length gives no usable ratio, so its tempo is left as it
                // was.
                if (origLengthBeats > 0.01)
                    clip->sourceBPM = stretchedBpm (length);
                clip->lengthBeats = length;
                break;
            }
            case DragMode::AudioTrimStart:
            {
                const auto s = snapBeat (origStartBeat + diff);
                const auto limit = juce::jmax ((int64_t) 0, origSourceEnd - shortest);
                // The start can't go before the first sample of the source, nor so far right that
                // less than the shortest piece remains.
                const auto startSample = juce::jlimit ((int64_t) 0, limit,
                                                       origSourceStart + (int64_t) std::llround (spb * (s - origStartBeat)));
                // Derived from the clamped sample, not from the pointer, so start, length and
                // source agree. At 24000 samples per beat, pulling a source start of 12000 left by
                // one beat stops at sample 0, and the clip grows by 0.5 beats instead of 1.
                const auto shift = (double) (startSample - origSourceStart) / spb;
                clip->sourceStartSample = startSample;
                clip->startBeat = juce::jmax (0.0, origStartBeat + shift);
                clip->lengthBeats = juce::jmax (kSixteenth, origLengthBeats - shift);
                break;
            }
            case DragMode::AudioTrimEnd:
            {
                const auto end = snapBeat (origStartBeat + origLengthBeats + diff);
                // If the source is shorter than the smallest piece, its total length becomes the
                // limit, so the range below isn't reversed.
                const auto lower = juce::jmin (origSourceStart + shortest, origSourceTotal);
                const auto endSample = juce::jlimit (
                    lower, juce::jmax (lower, origSourceTotal),
                    origSourceEnd + (int64_t) std::llround (spb * (end - origStartBeat - origLengthBeats)));
                clip->sourceEndSample = endSample;
                // The length changes by as many beats as samples were really cut. An end moved
                // from 96000 to 72000 at 24000 per beat turns 4 beats into 3.
                clip->lengthBeats = juce::jmax (kSixteenth, (double) (endSample - origSourceEnd) / spb + origLengthBeats);
                break;
            }
            case DragMode::AudioResizeStart:
            {
                const auto end = origStartBeat + origLengthBeats;
                // The right edge stays put while the start moves, with at least one grid step
                // between them. The source range isn't touched, which is what separates this from
                // a trim.
                const auto s = juce::jlimit (0.0, juce::jmax (0.0, end - (g > 0.0 ? g : kSixteenth)),
                                             snapBeat (origStartBeat + diff));
                const auto length = juce::jmax (kSixteenth, end - s);
                // Here Alt is read on each movement, unlike for the right edge, where the press
                // decided.
                if (altNow)
                {
                    clip->syncToProjectBPM = true;
                    if (origLengthBeats > 0.01)
                        clip->sourceBPM = stretchedBpm (length);
                }
                clip->startBeat = s;
                clip->lengthBeats = length;
                break;
            }
            case DragMode::AudioFadeIn:
                // The two fades can't overlap: in an 8 beat clip with a fade-out of 3, the fade-in
                // stops at 5.
                clip->fadeInBeats = juce::jlimit (0.0, juce::jmax (0.0, clip->lengthBeats - clip->fadeOutBeats),
                                                  snapped (b) - clip->startBeat);
                break;
            case DragMode::AudioFadeOut:
                // Measured backwards from the clip's end, so dragging left makes the fade longer.
                clip->fadeOutBeats = juce::jlimit (0.0, juce::jmax (0.0, clip->lengthBeats - clip->fadeInBeats),
                                                   clip->startBeat + clip->lengthBeats - snapped (b));
                break;
            case DragMode::AudioGain:
                // y grows downwards, hence press minus current. From -6 dB, 20 pixels up give +3
                // dB.
                clip->gainDb = (float) juce::jlimit (-24.0, 12.0,
                                                     origGainDb + (mouseDownY - e.position.y) * kGainDbPerPixel);
                break;
            default: break;
        }
    });
}

void ArrangementView::dragRubberBand (juce::Point<float> mouse)
{
    marqueeEnd = mouse;
    // The threshold applies until the band is active. After that the band may shrink back to
    // nearly nothing and still follow the pointer.
    if (! marqueeActive && mouse.getDistanceFrom (marqueeStart) < (float) kRubberBandPixels)
        return;
    marqueeActive = true;
    refreshRenderCacheIfNeeded();
    const auto band = juce::Rectangle<float> (marqueeStart, marqueeEnd);
    // Each movement starts again from the base, so clips that the band has left drop out while
    // those from an additive start stay in.
    auto ids = marqueeBase;
    const auto geo = geometry();
    for (const auto& clip : cache.clipRows)
    {
        if (! cache.hasTrack (clip.trackIndex))
            continue;
        const auto x0 = geo.xOfBeat (clip.startBeat);
        const auto rect = juce::Rectangle<double> (x0, geo.rowTop (clip.trackIndex) + kClipInset,
                                                   geo.xOfBeat (clip.startBeat + clip.lengthBeats) - x0, kClipHeight)
                              .toFloat();
        // A band without width or height selects nothing, so a perfectly level drag leaves just
        // the base.
        if (! rect.isEmpty() && ! band.isEmpty() && rect.intersects (band))
            ids.insert (clip.id);
    }
    applyMultiSelection (ids);
}

void ArrangementView::startClipDragOut()
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);
    if (container == nullptr)
        return;
    // Set after the container is found and before the drag starts. mouseUp reads it to tell a drag
    // from a click, so a press without a container still counts as a click.
    dragOutStarted = true;
    BlockDragPayload payload;
    payload.kind = 2;
    payload.patternId = dragPatternId;
    payload.clipId = dragClipId;

    const auto geo = geometry();
    // The picture begins at the timeline's left edge at the earliest, so a clip scrolled partly
    // out of view doesn't bring the track headers along.
    const auto x0 = juce::jmax (kTimelineLeft, (int) std::floor (geo.xOfBeat (origStartBeat)));
    // Cut off at the view's right edge, but at least 24 pixels wide so that a tiny clip remains
    // visible under the pointer.
    const auto width = juce::jmax (24, juce::jmin ((int) std::ceil (geo.xOfBeat (origStartBeat + origLengthBeats)) - x0,
                                                   getWidth() - x0));
    const auto top = geo.rowTop (origTrack) + kClipInset;
    auto image = createComponentSnapshot ({ x0, top, width, kClipHeight }, true, 1.0f);
    image.multiplyAllAlphas (0.72f);
    // From the press point to the picture's corner: a press at 300, 100 on a picture at 280, 90
    // gives -20, -10. The picture then hangs from the spot that was grabbed.
    const auto offset = juce::Point<int> (x0, top) - mouseDownPos.roundToInt();
    container->startDragging (payload.toDescription(), this, juce::ScaledImage (image), true, &offset);
}

// --- release ------------------------------------------------------------------------------

void ArrangementView::mouseUp (const juce::MouseEvent&)
{
    // Finishes what pressPatternClip put off: a click without a drag narrows the group to the
    // pressed clip. It has to run before dragClipId is cleared at the end.
    if (clickedInsideMultiSelection)
    {
        clickedInsideMultiSelection = false;
        if (! dragOutStarted && dragClipId >= 0)
            applyMultiSelection ({ dragClipId });
    }
    if (marqueeArmed)
    {
        // A click on empty timeline without a modifier clears the group. With a modifier, or after
        // a real band, the selection stays.
        if (! marqueeActive && ! marqueeAdditive && ! multiSelection.empty())
            multiSelection.clear();
        marqueeArmed = marqueeActive = false;
        repaint();
    }
    // The dragged point may have passed its neighbours, so the order is restored now. This needs
    // laneTrack and laneId, which are reset below.
    if (dragMode == DragMode::AutomationPoint && laneTrack >= 0)
        engine.mutateProject ([&] (Project& project) {
            if (auto* lane = findLane (project, laneTrack, laneId))
                lane->sortPoints();
        });
    // Back to the idle state, in which -1 means nothing is held. mouseDrag relies on this to
    // ignore movements that belong to no gesture.
    dragMode = DragMode::None;
    dragClipId = dragPatternId = laneTrack = laneId = lanePointIndex = -1;
    dragOutStarted = false;
}

// --- double-click -----------------------------------------------------------------------

void ArrangementView::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto p = e.position;
    // Double-clicks on the headers or above the rows open and create nothing.
    if (p.x <= (float) (kTimelineLeft - 1) || p.y <= (float) (kRowsTop - 1))
        return;

    AudioHitZone zone = AudioHitZone::None;
    if (const auto id = audioClipAtPoint (p, zone); id >= 0)
    {
        engine.readProject ([&] (const Project& project) {
            for (const auto& c : project.audioClips)
                if (c.id == id)
                    selectedTrack = c.trackIndex;
        });
        selectedClipId = id;
        multiSelection.clear();
        if (onOpenAudioClipEditor)
            onOpenAudioClipEditor (id, selectedTrack);
        return;
    }
    bool onEdge = false;
    if (const auto id = clipAtPoint (p, onEdge); id >= 0)
    {
        engine.readProject ([&] (const Project& project) {
            for (const auto& c : project.clips)
                if (c.id == id)
                    selectedTrack = c.trackIndex;
        });
        selectedClipId = id;
        multiSelection.clear();
        if (onEditClipInTracker)
            onEditClipInTracker (id, selectedTrack);
        return;
    }
    createPatternClipAt (p);
}

// A double-click on empty timeline starts a pattern there, but only on a
// track that plays patterns: an audio or group track would hold a clip it
// never plays, which drops refuse too.
void ArrangementView::createPatternClipAt (juce::Point<float> p)
{
    const auto track = trackAtY (p.y);
    auto beat = juce::jmax (0.0, geometry().beatAtX (p.x));
    // Rounds down to the start of the grid cell under the pointer: with a grid of 4, beat 7.5
    // gives 4.
    if (gridBeats > 0.0)
        beat = std::floor (beat / gridBeats) * gridBeats;
    const auto defaults = getTrackerDefaults();
    // At least one grid step long: a grid of 16 with a default of 4 beats gives 16.
    const auto length = juce::jmax (gridBeats, (double) defaults.beats);

    int clipId = -1;
    engine.mutateProjectChecked ([&] (Project& project) {
        // The track is judged inside the engine function, against the song as it is at that
        // moment. Any early return leaves clipId at -1.
        if (track < 0 || track >= (int) project.tracks.size() || ! mayHoldPatterns (project.tracks[(size_t) track]))
            return;
        const auto count = (int) project.patterns.size();
        // Counted before the new pattern is added: with three patterns the name ends in "Pat 4"
        // and the colour index is 3.
        const auto name = project.tracks[(size_t) track].name + " Pat " + juce::String (count + 1);
        auto* pattern = project.addPattern (name, (int32_t) length, defaults.lpb, defaults.noteCols, 0);
        if (pattern == nullptr)
            return;
        pattern->colorIndex = count;
        Clip clip;
        clip.id = project.takeNextId();
        clip.trackIndex = track;
        clip.patternId = pattern->id;
        clip.startBeat = beat;
        clip.lengthBeats = length;
        clip.label = name;
        project.clips.push_back (clip);
        clipId = clip.id;
    });
    // Nothing was created, so the selection stays and no listener is called.
    if (clipId < 0)
        return;
    selectedClipId = clipId;
    multiSelection.clear();
    selectedTrack = track;
    // Listeners hear of the new pattern before the tracker is asked to open the clip that uses it.
    if (onPatternsChanged)
        onPatternsChanged();
    if (onEditClipInTracker)
        onEditClipInTracker (clipId, track);
    repaint();
}

// --- cursor and keys ------------------------------------------------------------------------

void ArrangementView::mouseMove (const juce::MouseEvent& e)
{
    // Shows in advance what a press would do by using the same hit tests in the same order, so a
    // change to one belongs in the other.
    const auto p = e.position;
    auto cursor = juce::MouseCursor::NormalCursor;
    if (loopHandleAt (p) != 0)
        cursor = juce::MouseCursor::LeftRightResizeCursor;
    else if (p.x >= (float) kTimelineLeft && p.y >= (float) kRowsTop)
    {
        AudioHitZone zone = AudioHitZone::None;
        bool onEdge = false;
        if (audioClipAtPoint (p, zone) >= 0)
        {
            // Relies on the order of AudioHitZone: the trim, resize and fade zones have to lie
            // between TrimStart and FadeOut, with no zone among them that needs another cursor.
            if (zone == AudioHitZone::Gain)
                cursor = juce::MouseCursor::UpDownResizeCursor;
            else if (zone >= AudioHitZone::TrimStart && zone <= AudioHitZone::FadeOut)
                cursor = juce::MouseCursor::LeftRightResizeCursor;
        }
        else if (clipAtPoint (p, onEdge) >= 0 && onEdge)
            cursor = juce::MouseCursor::LeftRightResizeCursor;
    }
    setMouseCursor (cursor);
}

void ArrangementView::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

// Returns false for keys it doesn't use, which lets JUCE offer them to the parent components.
bool ArrangementView::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::deleteKey) || key.isKeyCode (juce::KeyPress::backspaceKey))
    {
        if (multiSelection.empty())
            return false;
        deleteSelectedClips();
        return true;
    }
    const auto c = key.getTextCharacter();
    if (c == 'a' || c == 'A')
    {
        // A sequence of 0 is taken to mean that no parameter has been touched, so there is no lane
        // to add.
        if (engine.lastTouchedParameter().sequence == 0)
            return false;
        addLaneForTouchedParameter();
        return true;
    }
    return false;
}

void ArrangementView::deleteSelectedClips()
{
    // Works on a copy and falls back to the single selected clip, so callers needn't care which
    // kind of selection is active.
    auto ids = multiSelection;
    if (ids.empty() && selectedClipId >= 0)
        ids.insert (selectedClipId);
    if (ids.empty())
        return;
    engine.mutateProject ([&] (Project& project) {
        // Both lists are checked against the same ids, since the selected clip may be of either
        // kind. The patterns themselves stay in the song.
        std::erase_if (project.clips, [&] (const Clip& c) { return ids.count (c.id) != 0; });
        std::erase_if (project.audioClips, [&] (const AudioClip& c) { return ids.count (c.id) != 0; });
    });
    // Cleared so that no deleted id remains selected when the listeners run.
    selectedClipId = -1;
    multiSelection.clear();
    if (onTracksChanged)
        onTracksChanged();
    repaint();
}

} // namespace velmora::ui
