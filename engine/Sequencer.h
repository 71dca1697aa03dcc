#pragma once

#include "document/Project.h"
#include "engine/SequencerEvent.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace velmora
{
inline constexpr int kSequencerTracks = 32;
inline constexpr int kSequencerColumns = 32;
inline constexpr int kTicksPerRow = 6;
inline constexpr int kSequencerStepSamples = 32;

// How many points of a tempo lane (sorted by beat) the position `beat` has
// reached, and the tempo the song plays once that many are reached: the last
// one's, or the song's own before the first, held to 30-300 BPM.
size_t tempoPointsReached (const std::vector<TempoPoint>& lane, double beat) noexcept;
double laneTempoAfter (const Project& song, size_t pointsReached) noexcept;

// What one note column of a track is playing and which effect commands of
// its current row are running.
struct ColumnPlayState
{
    int32_t note = -1;
    int32_t instrument = -1;
    float volume = 0.85f;
    float pan = 0.0f;
    float pitchOffset = 0.0f;
    float vibratoPhase = 0.0f;
    uint8_t arpeggio = 0;
    uint8_t slideUp = 0;
    uint8_t slideDown = 0;
    uint8_t portamento = 0;
    uint8_t vibratoSpeed = 0;
    uint8_t vibratoDepth = 0;
    int32_t volumeSlide = 0;
    int32_t retriggerTicks = 0;
    int32_t cutTick = -1;
    int32_t delayTick = -1;
    int32_t pendingNote = -1;
    int32_t pendingInstrument = -1;
    float pendingVolume = 0.85f;
    float pendingPan = 0.0f;
    float pendingOffset = 0.0f;
};

struct TrackPlayState
{
    int32_t sourceId = -1;  // clip id in song mode, pattern id in live and preview modes
    int32_t patternId = -1; // pattern of the last row trigger
    int32_t row = -1;
    int32_t tick = -1;
    std::array<ColumnPlayState, kSequencerColumns> columns {};
};

struct LiveSlotState
{
    int32_t playingPatternId = -1;
    int32_t playingScene = -1;
    bool pending = false;
    int32_t queuedPatternId = -1; // -1 with pending set: stop at the boundary
    int32_t queuedScene = -1;
    int32_t row = -1;
    double rowPosition = -1.0;
};

// What the live view and the pad controller draw.
struct LiveLaunchState
{
    double sceneLengthBeats = 8.0;
    double scenePositionBeats = 0.0;
    int32_t currentScene = -1;
    int32_t queuedScene = -1;
    bool anyPlaying = false;
    std::array<LiveSlotState, kSequencerTracks> slots {};
};

// The sequencer: turns the song into timed events, 32 samples at a time.
// The block steps run on the audio thread under the shared side of the
// project lock; every other operation runs under the exclusive side.
struct SequencerState
{
    std::array<TrackPlayState, kSequencerTracks> tracks {};
    int32_t lastTriggeredClipId = -1;
    int32_t lastTriggeredRow = 0;
    std::array<LiveSlotState, kSequencerTracks> slots {};
    double sceneStartBeat = 0.0;
    double sceneLengthBeats = 8.0;
    double nextBoundaryBeat = 8.0;
    int32_t currentScene = -1;
    int32_t queuedScene = -1;
    bool sceneQueued = false;

    // Events that did not fit into the event list's reserved capacity. The
    // list never grows on the audio thread, so a burst beyond it is counted
    // here instead of allocating.
    int64_t droppedEvents = 0;

    // `songEdit` names the state of the song's clips (the engine's edit
    // counter): while it stays the same, what each track found under the play
    // position is kept from block to block, so a track without a clip there
    // looks again only when the position leaves the stretch it knows to be
    // empty. 0 keeps it for one call only.
    // With a `laneScale` above 0 the song's tempo lane is followed inside the
    // block: `tempo` becomes the lane's tempo times `laneScale` at the sample
    // where the position reaches each of its points (the caller sets the
    // tempo the block starts at).
    void runSongBlock (const Project& song, double sampleRate, int numSamples, double& positionBeats,
                       double& tempo, std::vector<SequencerEvent>& events, uint64_t songEdit = 0,
                       double laneScale = 0.0);
    void runLiveBlock (const Project& song, double sampleRate, int numSamples, double& positionBeats,
                       double& tempo, std::vector<SequencerEvent>& events);

    void resetTracks() noexcept;
    void resetLive() noexcept;
    void resetAll() noexcept;

    bool startPreview (const Project& song, const std::vector<std::pair<int, int>>& patternAndTrack);
    bool launchCell (const Project& song, int scene, int track, double positionBeats, bool quantise);
    bool launchScene (const Project& song, int scene, double positionBeats, bool quantise);
    void stopSlot (int track, bool quantise) noexcept;

    LiveLaunchState buildLiveLaunchState (double positionBeats) const noexcept;
    int playingRowOf (int patternId, int trackHint) const noexcept;
    double playingPositionOf (int patternId, int trackHint) const noexcept;
    // The live slot playing the pattern, the hinted track's first.
    const LiveSlotState* slotPlaying (int patternId, int trackHint) const noexcept;
    bool anySlotPlaying() const noexcept;

    // The tracker player: a row entered, and one of its six ticks reached.
    void triggerRow (int track, const Pattern& pattern, int row, int sampleOffset, double& tempo,
                     std::vector<SequencerEvent>& events);
    void processTick (int track, int tick, int sampleOffset, std::vector<SequencerEvent>& events);

    // Appends within the reserved capacity, or counts the event as dropped.
    void emit (std::vector<SequencerEvent>& events, const SequencerEvent& event) noexcept;

    // Row and tick of a pattern at a beat offset from its start.
    struct RowTick
    {
        double positionInPattern = 0.0;
        double rowPosition = 0.0;
        int row = 0;
        int tick = 0;
        int rows = 1;
    };
    static RowTick rowTickAt (const Pattern& pattern, double offsetBeats) noexcept;
    static bool isFrozen (const Pattern& pattern) noexcept;

private:
    // What one track found under the play position: a clip (by its index in
    // the song's clips, with its pattern's index, -1 when that is missing),
    // or the beats [gapFrom, gapUntil) in which none of its clips lies.
    struct ClipLookup
    {
        int clip = -1;
        int pattern = -1;
        double gapFrom = 0.0, gapUntil = -1.0;
        // The clip is the first in song order at every beat of its span, so
        // it may be kept beyond the call that found it.
        bool keepsAcrossCalls = false;
    };
    void lookUpClip (const Project& song, int track, double x, ClipLookup& lookup) const noexcept;

    std::array<ClipLookup, kSequencerTracks> clipLookups {};
    uint64_t clipLookupEdit = 0;
    const Clip* clipLookupData = nullptr;
    size_t clipLookupCount = 0;

    void stopTrack (int track, int sampleOffset, std::vector<SequencerEvent>& events) noexcept;
    void recomputeSceneLength (const Project& song) noexcept;
    bool advanceTrack (int track, int sourceId, const Pattern& pattern, const RowTick& at, int sampleOffset,
                       double& tempo, bool songMode, std::vector<SequencerEvent>& events);
    void emitFrozen (int track, const Pattern& pattern, double positionInPattern, double beatsPerSample,
                     int samplesInStep, int sampleOffset, std::vector<SequencerEvent>& events) noexcept;
};

} // namespace velmora
