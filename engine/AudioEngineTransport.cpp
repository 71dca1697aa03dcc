/*
 * Starts, stops and moves playback, and advances the song by one audio block at a time. The
 * transport methods set atomic flags and positions that the render picks up, and take the project
 * lock where they touch the sequencer directly. In each block the tempo is settled first, from the
 * tempo lane and then the sync session; after that the sequencer moves the position, the metronome
 * is scheduled and the result is published for readers outside the render. Play mode 0 is the
 * song, 1 is live launching and 2 is a preview that remembers where the song was.
 */
#include "engine/AudioEngine.h"

#include <cmath>

// The transport operations (message thread), the render's sequencing step
// (audio thread) and the tempo-sync session's engine side.
namespace velmora
{
namespace
{
    // Keeps later divisions by the rate away from zero before a real sample rate is known.
    double atLeast8k (double rate) noexcept { return juce::jmax (rate, 8000.0); }
    int64_t now() noexcept { return juce::Time::getHighResolutionTicks(); }
} // namespace

// --- render side ------------------------------------------------------------
void AudioEngine::resetSequencerOnRequest (bool located)
{
    sequencer->resetTracks();
    // Only a jump in position asks the sync session to realign; a plain reset of the tracks leaves
    // it alone.
    if (located)
        linkSync.resync = true;
}

// The order inside matters: lane tempo, sync step, snapshot of the block's start, sequencer,
// metronome, publishing. The arpeggiators run at the end even when the transport stands still.
void AudioEngine::sequenceBlock (int n, int trackCount, int instrumentCount)
{
    juce::ignoreUnused (trackCount);
    const auto rate = atLeast8k (sampleRate.load());
    const auto rolling = playing.load() != 0;
    const auto mode = playMode.load();

    // Stays negative when no tempo lane is in force, which the sync step and the song sequencer
    // call below can tell from a real tempo.
    double laneTempo = -1.0;
    if (rolling && mode == 0 && ! project.tempoLane.empty())
    {
        tempoBpm = laneTempoAfter (project, tempoPointsReached (project.tempoLane, renderPositionBeats));
        publishedTempo.store (tempoBpm);
        laneTempo = tempoBpm;
    }

    // Must follow the lane tempo, which it takes as input, and precede the snapshot, because an
    // engaged session replaces tempoBpm.
    const auto link = linkSyncStep (n, rolling, laneTempo);
    // The sequencer moves renderPositionBeats to the end of the block, so automation and the mix
    // need the start kept separately.
    blockStartBeats = renderPositionBeats;
    blockStartTempo = tempoBpm;
    // While the session holds the start back, the transport counts as playing but the block
    // doesn't roll: no events, clicks or automation.
    blockRolled = rolling && ! link.holdStart;

    if (blockRolled)
    {
        const auto start = renderPositionBeats;
        const auto scale = (double) tempoScale.load();
        auto effectiveTempo = scale * tempoBpm;
        if (link.syncTempo > 0.0)
            effectiveTempo = link.syncTempo;
        // The tempo the sequencer should end up with if no command changes it, clamped in the same
        // way. A song at 50 with scale 0.5 asks for 25 and is stepped at 30; getting 30 back is
        // then not mistaken for a tempo command.
        const auto steppedTempo = juce::jlimit (30.0, 300.0, effectiveTempo);

        // The sequencer's counter keeps running, so only the difference made by this block is
        // added to the shared total.
        const auto droppedBefore = sequencer->droppedEvents;
        if (mode == 1 || mode == 2)
            sequencer->runLiveBlock (project, rate, n, renderPositionBeats, effectiveTempo, blockEvents);
        else
            sequencer->runSongBlock (project, rate, n, renderPositionBeats, effectiveTempo, blockEvents,
                                     editGeneration.load (std::memory_order_relaxed),
                                     laneTempo > 0.0 && ! link.engaged ? scale : 0.0);
        if (sequencer->droppedEvents != droppedBefore)
            droppedEvents.fetch_add (sequencer->droppedEvents - droppedBefore, std::memory_order_relaxed);

        // Only a tempo command changes the song tempo. The step clamps the
        // slowed recording tempo into range, and taking that back unscaled
        // would raise the song's tempo for good.
        const auto tempoCommand = std::abs (effectiveTempo - steppedTempo) > 0.000000001;
        // The command applies to the scaled tempo, so the scale is divided out: 60 at scale 0.5
        // makes the song tempo 120. The floor of 0.01 prevents a division by zero.
        if (tempoCommand)
            tempoBpm = effectiveTempo / juce::jmax (scale, 0.01);

        // With the session engaged its tempo becomes the song tempo, unscaled. A tempo command
        // from the song is passed on to the session first.
        if (link.engaged && linkSession != nullptr)
        {
            auto state = link.state;
            auto tempo = link.tempo;
            if (tempoCommand)
            {
                tempo = juce::jlimit (30.0, 300.0, effectiveTempo);
                linkSession->setTempoAt (tempo, state);
            }
            tempoBpm = tempo;
            publishedTempo.store (tempo);
            // Compares where the sequencer landed with a straight advance, which for 512 samples
            // at 120 BPM and 48000 Hz is about 0.0213 beats. Any other distance means the song
            // jumped, and the session has to realign.
            if (std::abs (renderPositionBeats - (start + n * tempo / 60.0 / rate)) > 0.000001)
                linkSync.resync = true;
            linkSync.lastPosition = renderPositionBeats;
        }

        scheduleMetronome (start, renderPositionBeats, n);
        publishedPositionBeats.store (renderPositionBeats);
        // Stamped right after the position, because positionBeats estimates from this time how far
        // playback has moved on since.
        publishedPositionTicks.store (now());
        publishedClipId.store (sequencer->lastTriggeredClipId);
        publishedRow.store (sequencer->lastTriggeredRow);
    }
    else
    {
        // Prevents old clicks from being started again. One that is already ringing still fades
        // out, as its remaining length is kept elsewhere.
        metronomeClickCount = 0;
    }

    runArpeggiators (n, instrumentCount);
}

// Places a click on each whole beat from start up to, but not including, end. A 512-sample block
// running from beat 3.99 to about 4.0113 gets one at about sample 240, accented because 4 is
// divisible by 4.
void AudioEngine::scheduleMetronome (double start, double end, int n) noexcept
{
    metronomeClickCount = 0;
    // An end at or before the start, as after a jump backwards, gives no usable scale for the
    // offsets, so the block gets no clicks.
    if (! metronomeEnabled.load() || ! (end > start))
        return;

    // The small tolerance counts a beat at the block's start even if rounding put the start just
    // past it, and leaves a beat at the end to the next block, so it sounds once. At most 8 clicks
    // fit in a block.
    for (auto u = std::ceil (start - 0.000000001); u < end - 0.000000001 && metronomeClickCount < 8; u += 1.0)
    {
        auto& click = metronomeClicks[(size_t) metronomeClickCount++];
        click.sampleOffset = juce::jlimit (0, n - 1, (int) ((u - start) / (end - start) * n));
        click.accent = ((int64_t) std::llround (u)) % 4 == 0;
    }
}

void AudioEngine::afterInstrumentsBlock (int n, int trackCount, int instrumentCount)
{
    // Works from the saved block start, since the render position is already at the block's end by
    // now.
    if (blockRolled && playMode.load() == 0)
        applyAutomation (blockStartBeats, trackCount, instrumentCount, atLeast8k (sampleRate.load()), n);
}

void AudioEngine::afterMixBlock()
{
    // Live playback ends by itself once no slot is playing any more; the other modes run on.
    if (playMode.load() == 1 && playing.load() != 0 && ! sequencer->anySlotPlaying())
        playing.store (0);
}

// --- transport operations ------------------------------------------------------
void AudioEngine::setPlaying (bool shouldPlay) noexcept
{
    // The exchange tells whether playback was really running, so notes are cut only on the change
    // from playing to stopped and a repeated stop does nothing.
    if (playing.exchange (shouldPlay ? 1 : 0) != 0 && ! shouldPlay)
    {
        allNotesOffRequested.store (1);
        midiPanic();
    }
}

void AudioEngine::play()
{
    // Outside a preview this simply starts from the current position, and has no effect if already
    // playing.
    if (playMode.load() != 2)
    {
        if (playing.load() == 0)
            playing.store (1);
        return;
    }

    // Playback is halted before leaving the preview, so that no block rolls while mode and
    // position are being switched.
    if (playing.load() != 0)
    {
        playing.store (0);
        allNotesOffRequested.store (1);
        midiPanic();
    }
    setPlayMode (0);
    const auto x = juce::jmax (savedSongPositionBeats.load(), 0.0);
    requestLocate (x);
    // Published at once, so a reader sees the new position without waiting for the render to carry
    // out the locate.
    publishedPositionBeats.store (x);
    publishedPositionTicks.store (now());
    // Comes last, when the mode and the requested position are already in place.
    playing.store (1);
}

void AudioEngine::togglePlay()
{
    if (playing.load() == 0)
    {
        play();
        return;
    }
    // Playback may have ended by itself since the check above, for instance in afterMixBlock; then
    // there are no notes to cut.
    if (playing.exchange (0) != 0)
    {
        allNotesOffRequested.store (1);
        midiPanic();
    }
}

void AudioEngine::stop()
{
    // Cleared before waiting for the lock, so the render can stop rolling in the meantime.
    playing.store (0);
    allNotesOffRequested.store (1);
    resetProcessorsRequested.store (1);
    midiPanic();
    const ProjectLock::ExclusiveGuard guard (projectLock);
    sequencer->resetAll();
}

void AudioEngine::stopAndRewind()
{
    stop();
    if (playMode.load() == 2)
        setPlayMode (0);
    // The remembered song position is cleared as well, otherwise leaving a later state through it
    // would bring back the old place.
    savedSongPositionBeats.store (0.0);
    requestLocate (0.0);
    publishedPositionBeats.store (0.0);
    publishedPositionTicks.store (now());
}

void AudioEngine::stopPreview()
{
    if (playMode.load() != 2)
    {
        stop();
        return;
    }
    // The order counts: stop first, then return to song mode, then go back to the position saved
    // when the preview began.
    stop();
    setPlayMode (0);
    const auto x = juce::jmax (savedSongPositionBeats.load(), 0.0);
    requestLocate (x);
    publishedPositionBeats.store (x);
    publishedPositionTicks.store (now());
}

void AudioEngine::setPlayMode (int mode)
{
    // Setting the mode it already has changes nothing, so playing tracks aren't reset without
    // need.
    if (playMode.exchange (mode) == mode)
        return;
    allNotesOffRequested.store (1);
    const ProjectLock::ExclusiveGuard guard (projectLock);
    sequencer->resetTracks();
    // Live state is dropped only on the way back to the song; switching to another mode leaves it.
    if (mode == 0)
        sequencer->resetLive();
}

// Negative positions become 0. The remembered song position isn't changed, so during a preview
// displayPositionBeats keeps showing the old one.
void AudioEngine::setPositionBeats (double beat)
{
    const auto x = juce::jmax (beat, 0.0);
    requestLocate (x);
    publishedPositionBeats.store (x);
    publishedPositionTicks.store (now());
}

bool AudioEngine::previewPattern (int patternId, int track)
{
    return previewPatterns ({ { patternId, track } });
}

bool AudioEngine::previewPatterns (const std::vector<std::pair<int, int>>& patternAndTrack)
{
    // Saved only when coming from another mode. Starting a second preview from the first must not
    // replace the song position with one from the preview.
    if (playMode.load() != 2)
        savedSongPositionBeats.store (publishedPositionBeats.load());

    playing.store (0);
    allNotesOffRequested.store (1);
    midiPanic();

    bool started = false;
    {
        // Sequencer, mode and render position change together under the lock. If the preview can't
        // start, the mode stays as it was and playback remains stopped.
        const ProjectLock::ExclusiveGuard guard (projectLock);
        started = sequencer->startPreview (project, patternAndTrack);
        if (started)
        {
            playMode.store (2);
            renderPositionBeats = 0.0;
            publishedPositionBeats.store (0.0);
            publishedPositionTicks.store (now());
            // A locate still waiting to be carried out would move the new preview away from beat
            // 0.
            locateRequested.store (0);
        }
    }

    if (started)
        playing.store (1);
    return started;
}

bool AudioEngine::launchClip (int scene, int track)
{
    bool started = false;
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        playMode.store (1);
        // The sequencer is told whether the transport is already running, and the transport is
        // started afterwards only if the launch worked.
        started = sequencer->launchCell (project, scene, track, renderPositionBeats, playing.load() != 0);
    }
    if (started)
        playing.store (1);
    return started;
}

bool AudioEngine::launchScene (int scene)
{
    bool started = false;
    {
        const ProjectLock::ExclusiveGuard guard (projectLock);
        playMode.store (1);
        // Launches a whole scene by the same steps as launchClip, with the position and playing
        // state read under the lock.
        started = sequencer->launchScene (project, scene, renderPositionBeats, playing.load() != 0);
    }
    if (started)
        playing.store (1);
    return started;
}

void AudioEngine::stopTrackClip (int track)
{
    const ProjectLock::ExclusiveGuard guard (projectLock);
    sequencer->stopSlot (track, playing.load() != 0);
}

LiveLaunchState AudioEngine::liveLaunchState()
{
    const ProjectLock::ExclusiveGuard guard (projectLock);
    return sequencer->buildLiveLaunchState (renderPositionBeats);
}

// Gives -1 when stopped or in song mode, since only live slots and previews are asked. The
// position version below follows the same rule with -1.0.
int AudioEngine::playingRowOfPattern (int patternId, int trackHint)
{
    const ProjectLock::ExclusiveGuard guard (projectLock);
    const auto mode = playMode.load();
    if (playing.load() != 0 && (mode == 1 || mode == 2))
        return sequencer->playingRowOf (patternId, trackHint);
    return -1;
}

double AudioEngine::playingPositionOfPattern (int patternId, int trackHint)
{
    const ProjectLock::ExclusiveGuard guard (projectLock);
    const auto mode = playMode.load();
    if (playing.load() != 0 && (mode == 1 || mode == 2))
        return sequencer->playingPositionOf (patternId, trackHint);
    return -1.0;
}

double AudioEngine::positionBeats() const noexcept
{
    const auto p = publishedPositionBeats.load();
    const auto ticks = publishedPositionTicks.load();
    if (playing.load() == 0 || ticks <= 0)
        return p;
    // Between blocks the position is estimated from the time since it was published: 10 ms at 120
    // BPM adds 0.02 beats. The limit of 50 ms, 0.1 beats at that tempo, keeps it from running away
    // if the render stalls.
    const auto elapsed = juce::jlimit (0.0, 0.05, juce::Time::highResolutionTicksToSeconds (now() - ticks));
    return p + tempoScale.load() * juce::jlimit (30.0, 300.0, publishedTempo.load()) / 60.0 * elapsed;
}

double AudioEngine::displayPositionBeats() const noexcept
{
    // A preview plays at its own position, so the song's saved one is shown until it ends.
    return playMode.load() == 2 ? savedSongPositionBeats.load() : positionBeats();
}

// Unlike displayPositionBeats this returns the last published value without estimating ahead.
double AudioEngine::songPositionBeats() const noexcept
{
    return playMode.load() == 2 ? savedSongPositionBeats.load() : publishedPositionBeats.load();
}

void AudioEngine::silenceInstrument (int instrument)
{
    const ProjectLock::ExclusiveGuard guard (projectLock);
    if (instrument < 0 || instrument >= (int) instrumentRuntimes.size())
        return;
    auto& runtime = *instrumentRuntimes[(size_t) instrument];
    // All three sound sources are reset whatever kind the instrument is, so nothing has to be
    // checked first.
    runtime.sampler.resetVoices();
    runtime.soundFont.killAllVoices();
    runtime.synth.reset();
    runtime.heldNotes.flushInto (runtime.pendingMidi, 0);
}

void AudioEngine::renderOfflineBlock (juce::AudioBuffer<float>& block)
{
    // Tracks and metronome are added onto the output, so leftovers in the block would end up in
    // the result.
    if (! block.hasBeenCleared())
        block.clear();
    const juce::ScopedNoDenormals noDenormals;
    renderBlock (block);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> AudioEngine::VelmoraPlayHead::getPosition() const
{
    PositionInfo info;
    // Processors are told 4/4 whatever the project holds, which agrees with the metronome's accent
    // on every fourth beat.
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    info.setPpqPosition (engine.publishedPositionBeats.load());
    info.setBpm (engine.publishedTempo.load());
    info.setIsPlaying (engine.playing.load() != 0);
    return info;
}

// --- tempo and the sync session ---------------------------------------------------
void AudioEngine::setBpm (double bpm)
{
    const auto clamped = juce::jlimit (30.0, 300.0, bpm);
    mutateProject ([clamped] (Project& p) { p.bpm = clamped; });
    // A running session is told too, because while engaged its tempo overrides the project's in
    // each block.
    if (linkSession != nullptr && linkSession->isEnabled())
        linkSession->setTempo (clamped);
}

sync::LinkSession& AudioEngine::ensureLinkSession()
{
    if (linkSessionOwner == nullptr)
    {
        double tempo = 120.0;
        readProject ([&] (const Project& p) { tempo = p.bpm; });
        linkSessionOwner = std::make_unique<sync::LinkSession> (juce::jlimit (30.0, 300.0, tempo));
        // The plain pointer is set once the session is fully built; the render tests it for null.
        // Later calls return the same session.
        linkSession = linkSessionOwner.get();
    }
    return *linkSessionOwner;
}

void AudioEngine::setLinkEnabled (bool on)
{
    if (! sync::LinkSession::isAvailable())
        return;
    // Switching off a session that was never created needs no work, and this avoids creating one
    // just for that.
    if (linkSession == nullptr && ! on)
        return;

    auto& session = ensureLinkSession();
    if (on && ! session.isEnabled())
    {
        double tempo = 120.0;
        readProject ([&] (const Project& p) { tempo = p.bpm; });
        // Set before enabling, so the session starts out with the project's tempo.
        session.setTempo (juce::jlimit (30.0, 300.0, tempo));
        session.setEnabled (true);
        return;
    }

    session.setEnabled (on);
    if (! on)
    {
        linkSync.waitForPhase = false;
        // The last tempo heard is written into the project, so playback doesn't fall back to the
        // bpm from before the session.
        const auto tempo = juce::jlimit (30.0, 300.0, publishedTempo.load());
        mutateProject ([tempo] (Project& p) { p.bpm = tempo; });
    }
}

void AudioEngine::setLinkStartStopSync (bool on)
{
    if (! sync::LinkSession::isAvailable() || (linkSession == nullptr && ! on))
        return;
    ensureLinkSession().setStartStopSyncEnabled (on);
}

bool AudioEngine::isLinkEnabled() const noexcept
{
    return linkSession != nullptr && linkSession->isEnabled();
}

bool AudioEngine::isLinkStartStopSyncEnabled() const noexcept
{
    return linkSession != nullptr && linkSession->isStartStopSyncEnabled();
}

int AudioEngine::linkPeerCount() const noexcept
{
    return linkSession != nullptr && linkSession->isEnabled() ? (int) linkSession->numPeers() : 0;
}

sync::LinkBlockInfo AudioEngine::linkSyncStep (int numSamples, bool isRolling, double songTempo) noexcept
{
    sync::LinkBlockInput in;
    in.numSamples = numSamples;
    in.playing = isRolling;
    in.songTempo = songTempo;
    in.positionBeats = renderPositionBeats;
    in.tempoScale = tempoScale.load();
    in.sampleRate = sampleRate.load();
    in.outputLatencySeconds = outputLatencySeconds.load();

    int request = 0;
    const auto info = sync::linkSyncStep (linkSync, linkSession, in, request);
    // Only an engaged session may replace the tempo; otherwise the song or lane tempo stays in
    // force.
    if (info.engaged)
    {
        tempoBpm = info.tempo;
        publishedTempo.store (info.tempo);
    }
    if (request != 0)
    {
        // Stored before the trigger so the handler finds it. Play and stop take locks, so they are
        // left to the message thread. A newer request replaces one not yet handled.
        linkTransportRequest.store (request);
        linkTransportUpdater.triggerAsyncUpdate();
    }
    return info;
}

void AudioEngine::LinkTransportUpdater::handleAsyncUpdate()
{
    // Taking the request also clears it, so each is acted on once: 1 starts and 2 stops, and
    // neither does anything if the transport is already in that state.
    const auto request = engine.linkTransportRequest.exchange (0);
    if (request == 1 && ! engine.isPlaying())
        engine.play();
    else if (request == 2 && engine.isPlaying())
        engine.stop();
}
} // namespace velmora
