#pragma once

#include <cstdint>

namespace velmora::sync
{
// What a tempo-sync session reports for one audio block.
struct LinkSessionState
{
    bool enabled = false;
    double tempo = 120.0;
    double phase = 0.0; // beats within the 4-beat quantum
    bool isPlaying = false;
    int64_t peers = 0;
    double reserved = 0.0;
};

// A tempo and bar-phase session shared with other programs on the network.
// This build has no networking for it: the session is unavailable, reports
// disabled with no peers, and its setters do nothing. A working session
// overrides the virtual operations; the engine needs no change for it.
class LinkSession
{
public:
    explicit LinkSession (double initialTempo) : tempo (initialTempo) {}
    virtual ~LinkSession() = default;

    static bool isAvailable() noexcept { return false; }

    virtual bool isEnabled() const noexcept { return false; }
    virtual void setEnabled (bool) noexcept {}
    virtual void setTempo (double) noexcept {}
    virtual bool isStartStopSyncEnabled() const noexcept { return false; }
    virtual void setStartStopSyncEnabled (bool) noexcept {}
    virtual int64_t numPeers() const noexcept { return 0; }

    // Audio thread.
    virtual LinkSessionState captureAudioState (double /*sampleTime*/, double /*outputLatencySeconds*/) noexcept
    {
        return {};
    }
    virtual void setIsPlaying (bool, LinkSessionState&) noexcept {}
    virtual void setTempoAt (double, LinkSessionState&) noexcept {}
    virtual void requestBeatAtTime (double, LinkSessionState&) noexcept {}

    double initialTempo() const noexcept { return tempo; }

private:
    double tempo;
};

struct LinkBlockInfo
{
    bool engaged = false;
    bool holdStart = false;
    double tempo = 0.0;
    double syncTempo = 0.0; // 0 when none
    LinkSessionState state;
};

// The engine's side of a session, carried from block to block.
struct LinkSyncState
{
    double sampleClock = 0.0;
    bool wasEnabled = false;
    bool wasPlaying = false;
    bool resync = false;
    bool peerPlaying = false;
    double lastSentTempo = -1.0;
    double lastPosition = 0.0;
    bool waitForPhase = false;
};

// Inputs of one block's sync step.
struct LinkBlockInput
{
    int numSamples = 0;
    bool playing = false;
    double songTempo = -1.0; // the tempo-lane tempo, or -1
    double positionBeats = 0.0;
    double tempoScale = 1.0;
    double sampleRate = 44100.0;
    double outputLatencySeconds = 0.0;
};

// The per-block sync step. `transportRequest` receives 1 (start) or 2 (stop)
// when the shared transport asks the program to follow it, else 0.
LinkBlockInfo linkSyncStep (LinkSyncState& sync, LinkSession* session, const LinkBlockInput& in,
                            int& transportRequest) noexcept;
} // namespace velmora::sync
