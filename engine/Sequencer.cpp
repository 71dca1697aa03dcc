/*
 * Turns a song position into events placed at sample offsets within a block: note-offs, track
 * stops, row triggers and stretches of frozen audio. Both block runners cut the block into short
 * steps, find the pattern each track plays, map the beat offset to a row and tick, and let
 * advanceTrack trigger what is new. Song mode finds patterns through clips and follows the tempo
 * lane and the loop; live mode plays slots that the launch calls fill at once or queue for the
 * next scene boundary. Both share the tracks array, where a row of -1 forces a retrigger. Callers
 * must reserve the event vector's capacity beforehand.
 */
#include "engine/Sequencer.h"

#include <limits>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace velmora
{
namespace
{
    // Scene rows may be shorter than the track list, so a cell outside the grid gives -1, which
    // callers treat like an empty cell.
    int liveCellPattern (const Project& song, int scene, int track) noexcept
    {
        if (scene < 0 || scene >= (int) song.liveSceneSlots.size())
            return -1;
        const auto& row = song.liveSceneSlots[(size_t) scene];
        if (track < 0 || track >= (int) row.size())
            return -1;
        return row[(size_t) track];
    }

    // The per-track arrays have a fixed size, so tracks of the song beyond kSequencerTracks are
    // not sequenced.
    int sequencedTrackCount (const Project& song) noexcept
    {
        return juce::jmin ((int) song.tracks.size(), kSequencerTracks);
    }

    // Clamps the caller's tempo in place as well as converting it. At 120 BPM and 48000 Hz a
    // sample lasts 120 / 60 / 48000, or 1/24000 of a beat.
    double beatsPerSampleFor (double& tempo, double sampleRate) noexcept
    {
        tempo = juce::jlimit (30.0, 300.0, tempo);
        return tempo / 60.0 / sampleRate;
    }
} // namespace

// Counts the points at or before the beat by binary search, so the lane must be sorted by beat.
// The small margin counts a point as reached when rounding left the position a hair short of it.
// With points at 0, 4 and 8, beat 4 gives 2.
size_t tempoPointsReached (const std::vector<TempoPoint>& lane, double beat) noexcept
{
    return (size_t) (std::upper_bound (lane.begin(), lane.end(), beat + 0.000001,
                                       [] (double x, const TempoPoint& point) { return x < point.beat; })
                     - lane.begin());
}

// Takes a count from tempoPointsReached: 2 picks lane[1], the last point passed. With 0, or a
// count larger than the lane, the song's base tempo applies.
double laneTempoAfter (const Project& song, size_t pointsReached) noexcept
{
    const auto& lane = song.tempoLane;
    return juce::jlimit (30.0, 300.0, pointsReached > 0 && pointsReached <= lane.size() ? lane[pointsReached - 1].bpm : song.bpm);
}

// Pushing only within the reserved capacity means the vector never reallocates during a block.
// Events that do not fit are counted, not stored.
void SequencerState::emit (std::vector<SequencerEvent>& events, const SequencerEvent& event) noexcept
{
    if (events.size() < events.capacity())
        events.push_back (event);
    else
        ++droppedEvents;
}

// Wraps the offset into the pattern and splits it into row and tick. With 4 beats of 4 steps,
// offset 5.375 wraps to 1.375, which is row position 5.5: row 5, halfway through its ticks. The
// limits keep an empty pattern from dividing by zero and the row index from going negative.
SequencerState::RowTick SequencerState::rowTickAt (const Pattern& pattern, double offsetBeats) noexcept
{
    RowTick at;
    const auto beats = (double) pattern.beats;
    at.positionInPattern = std::fmod (juce::jmax (offsetBeats, 0.0), juce::jmax (beats, 1.0));
    at.rows = pattern.beats * pattern.stepsPerBeat;
    at.rowPosition = pattern.stepsPerBeat * at.positionInPattern;
    const auto whole = std::floor (at.rowPosition);
    at.row = juce::jlimit (0, juce::jmax (at.rows, 1) - 1, (int) whole);
    at.tick = juce::jlimit (0, kTicksPerRow - 1, (int) std::floor ((at.rowPosition - whole) * kTicksPerRow));
    return at;
}

// The flag alone is not enough: without a file and at least one sample per pass there is no audio
// to play, and the pattern counts as unfrozen.
bool SequencerState::isFrozen (const Pattern& pattern) noexcept
{
    return pattern.frozen && pattern.freezeFile.isNotEmpty() && pattern.freezePassSamples >= 1;
}

// --- resets -----------------------------------------------------------------
void SequencerState::resetTracks() noexcept
{
    // Forgets held notes without emitting note-offs; stopTrack is the call that ends them.
    tracks.fill (TrackPlayState {});
    lastTriggeredClipId = -1;
    lastTriggeredRow = 0;
}

void SequencerState::resetLive() noexcept
{
    slots.fill (LiveSlotState {});
    sceneStartBeat = 0.0;
    // These 8 beats match what recomputeSceneLength falls back to when nothing plays.
    sceneLengthBeats = 8.0;
    nextBoundaryBeat = 8.0;
    currentScene = -1;
    queuedScene = -1;
    sceneQueued = false;
}

void SequencerState::resetAll() noexcept
{
    resetLive();
    resetTracks();
}

// --- shared steps ---------------------------------------------------------------
void SequencerState::stopTrack (int track, int sampleOffset, std::vector<SequencerEvent>& events) noexcept
{
    auto& state = tracks[(size_t) track];
    for (int c = 0; c < kSequencerColumns; ++c)
    {
        auto& column = state.columns[(size_t) c];
        if (column.note < 0)
            continue;
        // The note-off carries the instrument stored with the note, so it reaches the one that
        // started it even if the track has moved on to another.
        SequencerEvent off;
        off.kind = SequencerEvent::NoteOff;
        off.sampleOffset = sampleOffset;
        off.track = track;
        off.patternId = state.patternId;
        off.column = c;
        off.note = column.note;
        off.instrument = column.instrument;
        emit (events, off);
        column.note = -1;
    }
    // With no source left, the next advanceTrack on this track triggers its row, even if it is the
    // row that was just playing.
    state.sourceId = -1;
    state.patternId = -1;
    state.row = -1;
    state.tick = -1;
}

// Sets the scene to the shortest span in which all playing patterns come round together. It reads
// playingPatternId, so slots must be updated before the call. Slots whose pattern is missing or
// has no beats are ignored.
void SequencerState::recomputeSceneLength (const Project& song) noexcept
{
    int64_t length = 0;
    for (const auto& slot : slots)
    {
        if (slot.playingPatternId < 0)
            continue;
        const auto* pattern = song.findPattern (slot.playingPatternId);
        if (pattern == nullptr || pattern->beats <= 0)
            continue;
        const int64_t b = pattern->beats;
        if (length == 0)
        {
            length = b;
            continue;
        }
        // Dividing before multiplying keeps the product small: lengths 8 and 12 share 4, so 12 *
        // (8 / 4) gives 24.
        const auto lcm = b * (length / juce::jmax<int64_t> (std::gcd (length, b), 1));
        // Past 64 beats the longer pattern sets the length: 16 and 5 would need 80, so the scene
        // lasts 16 and the 5-beat pattern is cut short at the boundary.
        length = lcm <= 64 ? lcm : juce::jmax (length, b);
    }
    sceneLengthBeats = length > 0 ? (double) length : 8.0;
}

// Brings one track up to the given row and tick, and returns true only when a row was triggered.
// The source is a clip id in song mode and a pattern id in live mode, so moving to another clip of
// the same pattern still retriggers.
bool SequencerState::advanceTrack (int track, int sourceId, const Pattern& pattern, const RowTick& at,
                                   int sampleOffset, double& tempo, bool songMode, std::vector<SequencerEvent>& events)
{
    auto& state = tracks[(size_t) track];
    if (state.sourceId == sourceId && state.row == at.row)
    {
        if (at.tick != state.tick)
        {
            // A step can cross several ticks; each one skipped is processed in order, so going
            // from tick 2 to 5 runs 3, 4 and 5.
            for (int k = state.tick + 1; k <= at.tick; ++k)
                processTick (track, k, sampleOffset, events);
            state.tick = at.tick;
        }
        return false;
    }

    // The state is updated before the row is triggered, so the next step at this row takes the
    // tick path above instead of triggering again.
    state.sourceId = sourceId;
    state.row = at.row;
    state.tick = 0;
    lastTriggeredRow = at.row;
    if (songMode)
        lastTriggeredClipId = sourceId;
    triggerRow (track, pattern, at.row, sampleOffset, tempo, events);
    processTick (track, 0, sampleOffset, events);
    return true;
}

// Describes one step of recorded audio: where in the pattern it begins, how fast the beat moves
// and how many samples to play. It is sent again for each step, so a position jump or tempo change
// takes effect at the next one.
void SequencerState::emitFrozen (int track, const Pattern& pattern, double positionInPattern, double beatsPerSample,
                                 int samplesInStep, int sampleOffset, std::vector<SequencerEvent>& events) noexcept
{
    SequencerEvent frozen;
    frozen.kind = SequencerEvent::FrozenAudio;
    frozen.sampleOffset = sampleOffset;
    frozen.track = track;
    frozen.patternId = pattern.id;
    frozen.instrument = -1;
    frozen.frozenPositionBeats = positionInPattern;
    frozen.frozenBeatsPerSample = beatsPerSample;
    frozen.frozenSampleCount = samplesInStep;
    emit (events, frozen);
}

// --- song step ------------------------------------------------------------------
void SequencerState::lookUpClip (const Project& song, int track, double x, ClipLookup& lookup) const noexcept
{
    // The first clip in list order that covers x wins, with its end excluded, so of two touching
    // clips the later one owns the shared beat. The pattern is kept as an index, which stays
    // negative when the clip names a missing pattern.
    lookup = {};
    const auto& clips = song.clips;
    for (size_t i = 0; i < clips.size(); ++i)
    {
        const auto& candidate = clips[i];
        if (candidate.trackIndex == track && candidate.startBeat <= x && x < candidate.startBeat + candidate.lengthBeats)
        {
            lookup.clip = (int) i;
            if (const auto* pattern = song.findPattern (candidate.patternId))
                lookup.pattern = (int) (pattern - song.patterns.data());
            // An earlier clip of the track inside this one's span would take
            // over there; then the find holds only as long as the call.
            const auto end = candidate.startBeat + candidate.lengthBeats;
            lookup.keepsAcrossCalls = true;
            for (size_t j = 0; j < i; ++j)
                if (clips[j].trackIndex == track && clips[j].startBeat < end
                    && clips[j].startBeat + clips[j].lengthBeats > candidate.startBeat)
                    lookup.keepsAcrossCalls = false;
            return;
        }
    }

    // No clip here: every clip of the track ends at or before x or starts
    // after it, which bounds the empty stretch around x.
    lookup.gapFrom = -std::numeric_limits<double>::infinity();
    lookup.gapUntil = std::numeric_limits<double>::infinity();
    // With clips at 0 to 4 and 8 to 12, x = 5 gives a gap from 4 up to but not including 8, and
    // the track needs no new scan inside it.
    for (const auto& candidate : clips)
    {
        if (candidate.trackIndex != track)
            continue;
        if (candidate.startBeat > x)
            lookup.gapUntil = juce::jmin (lookup.gapUntil, candidate.startBeat);
        else
            lookup.gapFrom = juce::jmax (lookup.gapFrom, candidate.startBeat + candidate.lengthBeats);
    }
    lookup.keepsAcrossCalls = true;
}

// Plays the arrangement for one block and moves positionBeats on. A songEdit of 0 means the edit
// state is unknown, so lookups are rebuilt on each call. A laneScale of 0 or less ignores the
// tempo lane; otherwise it multiplies the lane's tempo.
void SequencerState::runSongBlock (const Project& song, double sampleRate, int numSamples, double& positionBeats,
                                   double& tempo, std::vector<SequencerEvent>& events, uint64_t songEdit,
                                   double laneScale)
{
    events.clear();
    if (sampleRate <= 0.0 || numSamples < 1)
        return;

    auto beatsPerSample = beatsPerSampleFor (tempo, sampleRate);
    const auto trackCount = sequencedTrackCount (song);

    // What each track found in earlier steps, so the linear scan runs only
    // when a track leaves its clip or the empty stretch it is in. An edit
    // of the song forgets all of it; a find that may not outlive the call
    // is forgotten at the call's start.
    const auto sameSong = songEdit != 0 && songEdit == clipLookupEdit && song.clips.data() == clipLookupData
                          && song.clips.size() == clipLookupCount;
    // The array address and clip count are compared as well as the edit number, because the
    // lookups hold plain indices into the clip list.
    for (auto& lookup : clipLookups)
        if (! sameSong || ! lookup.keepsAcrossCalls)
            lookup = {};
    clipLookupEdit = songEdit;
    clipLookupData = song.clips.data();
    clipLookupCount = song.clips.size();

    // A tempo point inside the block takes effect at its own sample: a song
    // whose tempo changes every row (an imported module's speed changes)
    // would otherwise drift by up to a block at each change.
    const auto& lane = song.tempoLane;
    const auto followLane = laneScale > 0.0 && ! lane.empty();
    // Tempo is changed only when this count changes, so the caller must pass in the tempo that
    // already applies at the starting position.
    auto reached = followLane ? tempoPointsReached (lane, positionBeats) : (size_t) 0;

    for (int stepStart = 0, stepLength = 0; stepStart < numSamples; stepStart += stepLength)
    {
        stepLength = juce::jmin (kSequencerStepSamples, numSamples - stepStart);
        const auto x = positionBeats;

        if (followLane)
        {
            // Testing for a difference, not an increase, also covers a loop jump back past a
            // point, which restores the earlier tempo.
            if (const auto now = tempoPointsReached (lane, x); now != reached)
            {
                reached = now;
                tempo = laneTempoAfter (song, now) * laneScale;
                beatsPerSample = beatsPerSampleFor (tempo, sampleRate);
            }
            // The step ends where the next point is reached, so the row that
            // starts there starts on time too.
            if (reached < lane.size())
            {
                // At 1/24000 of a beat per sample, a point 0.001 beats ahead is 24 samples away,
                // and the step shrinks to that if it was longer.
                const auto untilPoint = std::ceil ((lane[reached].beat - x) / beatsPerSample);
                if (untilPoint < stepLength)
                {
                    // A step of zero samples would never move the loop on. If rounding still
                    // leaves the end short of the point, one more sample is added, within the step
                    // and block limits.
                    stepLength = juce::jmax (1, (int) untilPoint);
                    if (x + stepLength * beatsPerSample < lane[reached].beat && stepLength < kSequencerStepSamples)
                        ++stepLength;
                    stepLength = juce::jmin (stepLength, numSamples - stepStart);
                }
            }
        }

        for (int t = 0; t < trackCount; ++t)
        {
            auto& lookup = clipLookups[(size_t) t];
            auto known = false;
            if (lookup.clip >= 0)
            {
                const auto& held = song.clips[(size_t) lookup.clip];
                // The remembered pattern index is trusted only while the entry there still has the
                // id the clip names.
                known = x >= held.startBeat && x < held.startBeat + held.lengthBeats
                        && (lookup.pattern < 0
                            || (lookup.pattern < (int) song.patterns.size()
                                && song.patterns[(size_t) lookup.pattern].id == held.patternId));
            }
            else
                known = x >= lookup.gapFrom && x < lookup.gapUntil;
            if (! known)
                lookUpClip (song, t, x, lookup);

            if (lookup.clip < 0)
            {
                // Note-offs go out once, on leaving the last clip; stopTrack clears the source, so
                // later steps in the gap send nothing.
                if (tracks[(size_t) t].sourceId != -1)
                    stopTrack (t, stepStart, events);
                continue;
            }
            if (lookup.pattern < 0)
                continue;

            const auto& clip = song.clips[(size_t) lookup.clip];
            const auto& pattern = song.patterns[(size_t) lookup.pattern];
            const auto at = rowTickAt (pattern, juce::jmax (x - clip.startBeat, 0.0));
            if (isFrozen (pattern))
                emitFrozen (t, pattern, at.positionInPattern, beatsPerSample, stepLength, stepStart, events);
            // Frozen patterns pass through here too, so their row and tick keep moving with the
            // audio.
            advanceTrack (t, clip.id, pattern, at, stepStart, tempo, true, events);
        }

        positionBeats += stepLength * beatsPerSample;

        // The loop end is tested after each step, so the overshoot is carried over, not dropped:
        // with a loop from 4 to 8, position 8.01 becomes 4.01.
        if (song.loopEnabled && song.loopEndBeat > song.loopStartBeat && positionBeats >= song.loopEndBeat)
        {
            positionBeats = std::fmod (positionBeats - song.loopStartBeat, song.loopEndBeat - song.loopStartBeat)
                            + song.loopStartBeat;
            for (int t = 0; t < trackCount; ++t)
            {
                // Without this, a jump that lands on the row already playing, as in a loop one row
                // long, would not trigger it again.
                tracks[(size_t) t].row = -1;
                tracks[(size_t) t].tick = -1;
            }
        }
    }
}

// --- live step ------------------------------------------------------------------
void SequencerState::runLiveBlock (const Project& song, double sampleRate, int numSamples, double& positionBeats,
                                   double& tempo, std::vector<SequencerEvent>& events)
{
    // Clearing keeps the capacity that emit depends on.
    events.clear();
    if (sampleRate <= 0.0 || numSamples < 1)
        return;

    const auto beatsPerSample = beatsPerSampleFor (tempo, sampleRate);
    const auto trackCount = sequencedTrackCount (song);

    for (int stepStart = 0; stepStart < numSamples; stepStart += kSequencerStepSamples)
    {
        const auto stepLength = juce::jmin (kSequencerStepSamples, numSamples - stepStart);

        // The tolerance stops summed rounding errors from delaying a boundary by a whole step.
        // Queued changes are taken at the start of a step, so its sample offset is also the time
        // of the switch.
        if (positionBeats >= nextBoundaryBeat - 0.0000001)
        {
            for (int t = 0; t < trackCount; ++t)
            {
                auto& slot = slots[(size_t) t];
                if (slot.pending)
                {
                    stopTrack (t, stepStart, events);
                    // A queued id of -1 means stop: note-offs alone went out above, and this event
                    // tells the receiver that the track itself ends.
                    if (slot.queuedPatternId < 0)
                    {
                        SequencerEvent stop;
                        stop.kind = SequencerEvent::StopTrack;
                        stop.sampleOffset = stepStart;
                        stop.track = t;
                        stop.patternId = -1;
                        stop.instrument = -1;
                        emit (events, stop);
                    }
                    slot.playingPatternId = slot.queuedPatternId;
                    slot.playingScene = slot.queuedScene;
                    slot.queuedPatternId = -1;
                    slot.queuedScene = -1;
                    slot.pending = false;
                    slot.row = -1;
                    slot.rowPosition = -1.0;
                }
                else if (slot.playingPatternId >= 0)
                {
                    // Slots that keep playing restart with the new scene pass, so their first row
                    // must trigger even if it is also the last one played.
                    tracks[(size_t) t].row = -1;
                    tracks[(size_t) t].tick = -1;
                }
            }
            if (sceneQueued)
            {
                currentScene = queuedScene;
                queuedScene = -1;
                sceneQueued = false;
            }
            // This has to follow the slot changes above, since the new length depends on what
            // plays now.
            recomputeSceneLength (song);
            // Counting from the planned boundary, not the current position, keeps step-sized
            // overshoots from adding up over many passes.
            sceneStartBeat = nextBoundaryBeat;
            nextBoundaryBeat = sceneStartBeat + sceneLengthBeats;
        }

        // The boundary tolerance can put the scene start slightly ahead of the position, which
        // would make the offset negative.
        const auto offset = juce::jmax (positionBeats - sceneStartBeat, 0.0);

        for (int t = 0; t < trackCount; ++t)
        {
            auto& slot = slots[(size_t) t];
            if (slot.playingPatternId < 0)
            {
                slot.row = -1;
                slot.rowPosition = -1.0;
                continue;
            }

            const auto* pattern = song.findPattern (slot.playingPatternId);
            // The pattern can vanish from the song while its slot plays; the slot is emptied here,
            // but the scene length stays until it is next recomputed.
            if (pattern == nullptr)
            {
                stopTrack (t, stepStart, events);
                slot.playingPatternId = -1;
                slot.row = -1;
                slot.rowPosition = -1.0;
                continue;
            }

            const auto at = rowTickAt (*pattern, offset);
            if (isFrozen (*pattern))
                emitFrozen (t, *pattern, at.positionInPattern, beatsPerSample, stepLength, stepStart, events);
            slot.rowPosition = juce::jlimit (0.0, (double) juce::jmax (at.rows, 1), at.rowPosition);
            // The slot's row follows actual triggers, while rowPosition moves on every step for
            // smooth display.
            if (advanceTrack (t, pattern->id, *pattern, at, stepStart, tempo, false, events))
                slot.row = at.row;
        }

        positionBeats += stepLength * beatsPerSample;
    }
}

// --- launching ------------------------------------------------------------------
bool SequencerState::launchCell (const Project& song, int scene, int track, double positionBeats, bool quantise)
{
    if (track < 0 || track >= kSequencerTracks)
        return false;

    const auto patternId = liveCellPattern (song, scene, track);
    auto& slot = slots[(size_t) track];

    if (quantise && anySlotPlaying())
    {
        slot.pending = true;
        slot.queuedPatternId = patternId;
        // An empty cell queued this way stops the track at the next boundary, while launched
        // without quantising it changes nothing.
        slot.queuedScene = patternId >= 0 ? scene : -1;
        return false;
    }

    if (patternId < 0)
        return false;

    slot.playingPatternId = patternId;
    slot.playingScene = scene;
    slot.pending = false;
    slot.queuedPatternId = -1;
    slot.queuedScene = -1;
    slot.row = -1;
    tracks[(size_t) track].row = -1;
    tracks[(size_t) track].tick = -1;
    recomputeSceneLength (song);
    // The scene clock is shared, so starting one cell at once also moves the other playing slots
    // back to their pattern start.
    sceneStartBeat = positionBeats;
    currentScene = -1;
    queuedScene = -1;
    sceneQueued = false;
    nextBoundaryBeat = positionBeats + sceneLengthBeats;
    return true;
}

// Returns true only when the scene starts at once. The queue path comes before the content check,
// so an empty scene can be queued to stop its tracks, but not launched directly.
bool SequencerState::launchScene (const Project& song, int scene, double positionBeats, bool quantise)
{
    if (scene < 0 || scene >= (int) song.liveSceneSlots.size())
        return false;

    const auto n = sequencedTrackCount (song);
    bool hasContent = false;
    for (int t = 0; t < n; ++t)
        hasContent = hasContent || liveCellPattern (song, scene, t) >= 0;

    if (quantise && anySlotPlaying())
    {
        for (int t = 0; t < n; ++t)
        {
            const auto cell = liveCellPattern (song, scene, t);
            auto& slot = slots[(size_t) t];
            slot.pending = true;
            slot.queuedPatternId = cell;
            slot.queuedScene = cell >= 0 ? scene : -1;
        }
        queuedScene = scene;
        sceneQueued = true;
        return false;
    }

    if (! hasContent)
        return false;

    for (int t = 0; t < n; ++t)
    {
        const auto cell = liveCellPattern (song, scene, t);
        auto& slot = slots[(size_t) t];
        // Tracks with an empty cell get -1 here, so the new scene replaces what played before
        // instead of adding to it.
        slot.playingPatternId = cell;
        slot.playingScene = cell >= 0 ? scene : -1;
        slot.pending = false;
        slot.queuedPatternId = -1;
        slot.queuedScene = -1;
        slot.row = -1;
        tracks[(size_t) t].row = -1;
        tracks[(size_t) t].tick = -1;
    }
    recomputeSceneLength (song);
    sceneStartBeat = positionBeats;
    currentScene = scene;
    queuedScene = -1;
    sceneQueued = false;
    nextBoundaryBeat = positionBeats + sceneLengthBeats;
    return true;
}

void SequencerState::stopSlot (int track, bool quantise) noexcept
{
    if (track < 0 || track >= kSequencerTracks)
        return;

    auto& slot = slots[(size_t) track];
    // Dropping the queued pattern first turns a waiting launch into a stop: pending with an id of
    // -1 is what runLiveBlock reads as a stop at the boundary.
    slot.queuedPatternId = -1;
    slot.queuedScene = -1;
    if (quantise)
    {
        slot.pending = true;
        return;
    }
    slot.playingPatternId = -1;
    slot.row = -1;
    slot.rowPosition = -1.0;
    slot.pending = false;
}

// Replaces all live state with the given patterns, counted from beat 0. An empty song is refused
// before the reset, but when no pattern is found the old state is already gone and the result is
// false.
bool SequencerState::startPreview (const Project& song, const std::vector<std::pair<int, int>>& patternAndTrack)
{
    const auto n = sequencedTrackCount (song);
    if (n < 1)
        return false;

    resetLive();
    resetTracks();

    bool any = false;
    for (const auto& [patternId, track] : patternAndTrack)
    {
        if (song.findPattern (patternId) == nullptr)
            continue;
        // Out-of-range tracks are moved to the nearest valid one. When two entries land on the
        // same track, the first keeps it.
        auto& slot = slots[(size_t) juce::jlimit (0, n - 1, track)];
        if (slot.playingPatternId >= 0)
            continue;
        slot.playingPatternId = patternId;
        any = true;
    }

    if (! any)
        return false;

    recomputeSceneLength (song);
    nextBoundaryBeat = sceneLengthBeats;
    sceneStartBeat = 0.0;
    return true;
}

// --- queries --------------------------------------------------------------------
LiveLaunchState SequencerState::buildLiveLaunchState (double positionBeats) const noexcept
{
    LiveLaunchState state;
    state.sceneLengthBeats = juce::jmax (sceneLengthBeats, 1.0);
    // The position is held within the scene, so a value read before the start or just past the
    // boundary still fits a progress display.
    state.scenePositionBeats = juce::jlimit (0.0, state.sceneLengthBeats, positionBeats - sceneStartBeat);
    state.currentScene = currentScene;
    state.queuedScene = sceneQueued ? queuedScene : -1;
    state.anyPlaying = anySlotPlaying();
    state.slots = slots;
    return state;
}

// The hint settles which slot is meant when one pattern plays on several tracks; otherwise the
// lowest such track is returned. The pointer leads into this object's own slots, so its contents
// change as playback runs.
const LiveSlotState* SequencerState::slotPlaying (int patternId, int trackHint) const noexcept
{
    if (patternId < 0)
        return nullptr;
    if (trackHint >= 0 && trackHint < kSequencerTracks && slots[(size_t) trackHint].playingPatternId == patternId)
        return &slots[(size_t) trackHint];
    for (const auto& slot : slots)
        if (slot.playingPatternId == patternId)
            return &slot;
    return nullptr;
}

int SequencerState::playingRowOf (int patternId, int trackHint) const noexcept
{
    const auto* slot = slotPlaying (patternId, trackHint);
    // The result is also -1 for a slot that was just launched and has not triggered its first row
    // yet.
    return slot != nullptr ? slot->row : -1;
}

double SequencerState::playingPositionOf (int patternId, int trackHint) const noexcept
{
    const auto* slot = slotPlaying (patternId, trackHint);
    return slot != nullptr ? slot->rowPosition : -1.0;
}

// Slots that are only queued do not count, so a quantised launch with nothing playing starts at
// once.
bool SequencerState::anySlotPlaying() const noexcept
{
    for (const auto& slot : slots)
        if (slot.playingPatternId >= 0)
            return true;
    return false;
}
} // namespace velmora
