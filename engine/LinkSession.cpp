/*
 * Keeps the song's tempo, bar phase and transport in line with a shared session, one step per
 * audio block. Each step compares the input with the state carried from the last block to find
 * starts, stops and changes, exchanges them with the session, then either holds the start until
 * the phases meet or bends the tempo to close the remaining gap.
 */
#include "engine/LinkSession.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace velmora::sync
{
namespace
{
    constexpr double kQuantum = 4.0;

    // `std::fmod` keeps the sign of `x`, so -1 modulo 4 must be lifted from -1 to 3.
    double positiveMod (double x, double m) noexcept
    {
        auto r = std::fmod (x, m);
        if (r < 0.0)
            r += m;
        return r;
    }
} // namespace

LinkBlockInfo linkSyncStep (LinkSyncState& sync, LinkSession* session, const LinkBlockInput& in,
                            int& transportRequest) noexcept
{
    transportRequest = 0;
    LinkBlockInfo result;
    const auto t0 = sync.sampleClock;
    // The clock also runs while no session is enabled, so sample times stay continuous.
    sync.sampleClock += in.numSamples;

    if (session == nullptr || ! session->isEnabled())
    {
        sync.wasEnabled = false;
        sync.wasPlaying = in.playing;
        sync.waitForPhase = false;
        return result;
    }

    auto state = session->captureAudioState (t0, in.outputLatencySeconds);
    result.state = state;
    if (! state.enabled)
        return result;

    result.engaged = true;
    const auto startStop = session->isStartStopSyncEnabled();
    const auto position = in.positionBeats;
    if (in.playing && sync.wasPlaying && std::abs (position - sync.lastPosition) > 0.000001)
        sync.resync = true;
    sync.lastPosition = position;

    auto startEdge = in.playing && ! sync.wasPlaying;
    if (! sync.wasEnabled)
    {
        // Adopting the session's transport state on joining keeps it from looking like a change
        // that the program must follow.
        sync.peerPlaying = state.isPlaying;
        if (in.playing)
        {
            sync.resync = true;
            startEdge = true;
        }
    }
    if (startEdge)
    {
        sync.resync = true;
        // Forces a known song tempo to be sent again at each start.
        sync.lastSentTempo = -1.0;
        if (startStop && ! state.isPlaying)
        {
            // The session must write the new value into `state`; a stale false would differ from
            // `peerPlaying` below and request a stop.
            session->setIsPlaying (true, state);
            sync.peerPlaying = true;
        }
    }
    if (! in.playing && sync.wasPlaying)
    {
        sync.resync = false;
        sync.waitForPhase = false;
        if (startStop && state.isPlaying)
        {
            session->setIsPlaying (false, state);
            sync.peerPlaying = false;
        }
    }
    sync.wasEnabled = true;
    sync.wasPlaying = in.playing;

    if (startStop && state.isPlaying != sync.peerPlaying)
    {
        sync.peerPlaying = state.isPlaying;
        if (state.isPlaying != in.playing)
            transportRequest = state.isPlaying ? 1 : 2;
    }

    // Only a change of the song's own tempo is sent, so a tempo set by a peer stands until then.
    if (in.songTempo > 0.0 && std::abs (in.songTempo - sync.lastSentTempo) > 0.000001)
    {
        sync.lastSentTempo = in.songTempo;
        if (std::abs (in.songTempo - state.tempo) > 0.000001)
        {
            session->setTempoAt (in.songTempo, state);
            state.tempo = in.songTempo;
        }
    }
    result.tempo = juce::jlimit (30.0, 300.0, state.tempo);
    result.state = state;

    if (! in.playing || std::abs (in.tempoScale - 1.0) > 0.000001)
    {
        sync.waitForPhase = false;
        return result;
    }

    if (sync.resync)
    {
        sync.resync = false;
        // Alone, the session can be moved to the song's position at once; with peers the song has
        // to wait for their phase.
        if (state.peers == 0)
        {
            session->requestBeatAtTime (position, state);
            state.phase = positiveMod (position, kQuantum);
        }
        else
        {
            sync.waitForPhase = true;
        }
    }

    if (sync.waitForPhase)
    {
        if (state.peers != 0)
        {
            const auto advance = in.numSamples * result.tempo / 60.0 / juce::jmax (in.sampleRate, 8000.0);
            const auto d = positiveMod (positiveMod (position, kQuantum) - positiveMod (state.phase, kQuantum), kQuantum);
            // `d` is how many beats the session lacks to reach the song's phase. At position 0 and
            // phase 3.5 it is 0.5, while 512 samples at 120 BPM and 48000 Hz advance about 0.021,
            // so the start is held. A `d` of 3.75 or more means the session is at most a quarter
            // beat past, and the song starts late.
            if (! (advance >= d || d >= 3.75))
            {
                result.holdStart = true;
                result.state = state;
                return result;
            }
        }
        sync.waitForPhase = false;
    }

    // The shift by 2 wraps the error into -2 to 2, the shorter way round the bar: phase 0.1
    // against position 3.9 gives 0.2. Positive means the session is ahead and the song must speed
    // up.
    const auto e = positiveMod (state.phase - positiveMod (position, kQuantum) + 2.0, kQuantum) - 2.0;
    if (std::abs (e) >= 0.00001)
    {
        const auto limit = std::abs (e) > 0.02 ? 0.25 : 0.05;
        // At 120 BPM an error of 0.01 beats gives 122.4; an error of 0.2 is capped at 25 percent,
        // giving 150.
        result.syncTempo = juce::jlimit (30.0, 300.0, result.tempo * (1.0 + juce::jlimit (-limit, limit, 2.0 * e)));
    }
    else
    {
        result.syncTempo = result.tempo;
    }
    result.state = state;
    return result;
}
} // namespace velmora::sync
