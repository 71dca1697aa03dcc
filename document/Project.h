#pragma once

#include "document/Instrument.h"
#include "document/Pattern.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

namespace velmora
{
inline constexpr int kMaxTracks = 32;
inline constexpr int kNumGlobalFxSlots = 16;
inline constexpr int kFirstProjectId = 100;
inline constexpr int kDefaultLiveSceneCount = 8;

// Track::trackType values.
enum TrackType : int
{
    TrackerTrack = 0,
    AudioTrack = 1,
    GroupTrack = 2,
    MidiTrack = 5
};

struct TempoPoint
{
    double beat = 0.0;
    double bpm = 120.0;

    bool operator== (const TempoPoint&) const = default;
};

struct TrackSend
{
    int slot = 0;       // global effect slot 0..15
    float level = 0.0f; // 0..1
    bool bypassed = false;

    bool operator== (const TrackSend&) const = default;
};

struct EqBand
{
    int type = 1; // 0 low shelf, 1 peaking, 2 high shelf
    bool enabled = true;
    float freqHz = 1000.0f;
    float gainDb = 0.0f;
    float q = 0.707f;

    bool operator== (const EqBand&) const = default;
};

struct EqSettings
{
    bool enabled = true;
    std::array<EqBand, 4> bands { EqBand { 0, true, 90.0f, 0.0f, 0.707f },
                                  EqBand { 1, true, 420.0f, 0.0f, 1.1f },
                                  EqBand { 1, true, 2600.0f, 0.0f, 1.1f },
                                  EqBand { 2, true, 9500.0f, 0.0f, 0.707f } };

    bool operator== (const EqSettings&) const = default;
};

// An edit refused whole, the song left as it was; what() says why, ready to show.
struct EditRefused : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Thrown when a song has used up its ids, so nothing new gets one twice.
struct IdsExhausted : EditRefused
{
    IdsExhausted() : EditRefused ("The song has no identifiers left for new tracks, patterns, clips or effects.") {}
};

// One effect slot: a track insert, a master insert or a global effect slot.
struct InsertSlotConfig
{
    int id = 0;
    juce::String pluginId; // empty: the slot is free
    juce::String pluginName;
    bool bypassed = false;
    float wetMix = 1.0f;
    int sidechainTrackId = -1;
    float level = 1.0f; // return level of a global slot; inserts ignore it
    juce::String stateBase64;

    bool isEmpty() const noexcept { return pluginId.isEmpty(); }
    bool operator== (const InsertSlotConfig&) const = default;
};

struct AutomationPoint
{
    double b = 0.0; // beat
    float v = 0.0f; // value
    float c = 0.0f; // curve of the segment starting here

    bool operator== (const AutomationPoint&) const = default;
};

struct AutomationLane
{
    int id = 0;
    int targetKind = 0; // 0..3
    int slotOrInstIdx = 0;
    int paramIdx = 0;
    juce::String paramName;
    int stepCount = 0;
    bool isDiscrete = false;
    int blendMode = 0; // 0..2
    bool expanded = false;
    bool muted = false;
    std::vector<AutomationPoint> points; // sorted by beat

    void sortPoints();
    bool operator== (const AutomationLane&) const = default;
};

struct Clip
{
    int id = 1;
    int trackIndex = 0;
    int patternId = 1;
    double startBeat = 0.0;
    double lengthBeats = 8.0;
    juce::String label;

    bool operator== (const Clip&) const = default;
};

struct AudioClip
{
    int id = 0;
    int trackIndex = 0;
    juce::String label;
    juce::String filePath;
    double sourceSampleRate = 44100.0;
    int64_t sourceTotalSamples = 0;
    int64_t sourceStartSample = 0;
    int64_t sourceEndSample = 0;
    double sourceBPM = 120.0;
    bool syncToProjectBPM = false;
    int stretchMode = 0; // 0..2
    double startBeat = 0.0;
    double lengthBeats = 0.0;
    bool loopEnabled = false;
    float gainDb = 0.0f;
    double fadeInBeats = 0.0;
    double fadeOutBeats = 0.0;

    bool operator== (const AudioClip&) const = default;
};

struct Track
{
    int id = 1;
    juce::String name { "Track 1" };
    int colorIndex = 0;
    int trackType = TrackType::TrackerTrack; // 0..5
    int outputTargetId = -1;                 // -1 master, else a group track's id
    float gainDb = 0.0f;
    float pan = 0.0f;
    bool muted = false;
    bool solo = false;
    bool recordArmed = false; // never saved
    int audioInputChannel = -1;
    bool audioInputStereo = false;
    std::vector<TrackSend> sends; // sorted by slot, one per slot
    bool isAudio = false;
    int midiInstrument = 0;
    juce::String midiDeviceId;
    juce::String midiDeviceName;
    int midiChannel = 1;
    EqSettings eq;
    std::vector<InsertSlotConfig> inserts;
    std::vector<AutomationLane> automationLanes;

    // Ignores slots outside 0..15; clamps the level; keeps an existing send's bypass.
    void setSendLevel (int slot, float level);

    bool operator== (const Track&) const = default;
};

// One entry of an ordered list of patterns as a track plays them.
struct PatternPlayItem
{
    int32_t patternId = -1;
    int32_t repeats = 1;   // plays in a row at this point
    bool resetState = false; // start with fresh column states
};

// The whole song as one plain value: a copy is a complete, independent song.
struct Project
{
    juce::String name { "Untitled Velmora" };
    juce::String projectUuid;
    juce::String filePath; // never written into the file
    double bpm = 128.0;
    std::vector<TempoPoint> tempoLane;
    int beatsPerBlock = 8;
    double loopStartBeat = 0.0;
    double loopEndBeat = 32.0;
    bool loopEnabled = true;
    std::vector<Instrument> instruments;
    std::vector<Track> tracks;
    std::vector<Pattern> patterns;
    std::vector<Clip> clips;
    std::vector<AudioClip> audioClips;
    std::vector<juce::String> liveSceneNames;
    std::vector<std::vector<int>> liveSceneSlots; // [scene][track] = pattern id or -1
    float masterGainDb = -1.5f;
    EqSettings masterEq;
    std::vector<InsertSlotConfig> masterInserts;
    std::vector<InsertSlotConfig> globalFx;
    int nextIdCounter = kFirstProjectId;

    Project();

    // Hands out ids below the largest int and never one twice: once they are
    // used up it throws `IdsExhausted` instead of wrapping into ids the readers
    // take for missing ones. Callers that take several check `idsLeft` first.
    int takeNextId();
    int64_t idsLeft() const noexcept { return (int64_t) std::numeric_limits<int>::max() - nextIdCounter; }

    // The largest id of a track, pattern, clip, audio clip, effect slot or
    // automation lane, or 0.
    int highestId() const noexcept;
    // After a load or a merge: the counter stands above every id in use.
    void raiseIdCounterAboveIds() noexcept;

    // Appends and returns the index, or discards it and returns -1 when the pool is full.
    int addInstrument (Instrument instrument);

    // Creates a pattern shaped from the arguments (negative = the tracker defaults)
    // and appends it. The pointer is valid until `patterns` next changes size.
    Pattern* addPattern (const juce::String& patternName, int32_t beats, int32_t stepsPerBeat,
                         int32_t noteColumns, int32_t effectColumns);

    // Adds "Scene N" names up to the count (never removes) and sizes the grid.
    void ensureLiveScenes (int count);

    // Makes room for a track about to be inserted at the index.
    void insertTrackSlot (int index);

    // Visits every stored file path in a fixed order; the callback may rewrite it.
    void forEachFilePath (const std::function<void (juce::String&)>& visit);

    void sortTempoLane();

    bool canAddTrack (int kind) const noexcept;

    // Pointer to one cell of the live grid, or null when out of range.
    int* liveCell (int scene, int track) noexcept;

    // --- structure edits ---
    // Removes a track with its clips, audio clips and live cells; tracks routed
    // into it go where it went. False for a bad index or the only track.
    bool removeTrack (int track);

    // Inserts a copy of the track below it, with copies of the patterns its
    // clips and scene cells play. The new index, or -1.
    int duplicateTrack (int track);

    // The first pattern with the id, or null; valid until `patterns` changes size.
    const Pattern* findPattern (int patternId) const noexcept;
    Pattern* findPattern (int patternId) noexcept;

    // The index of the first track with the id, or -1.
    int trackIndexById (int trackId) const noexcept;

    // True (not allowed) when feeding the track with sourceTrackId into a
    // sidechain of the track at trackIndex would close a loop in the routing
    // graph, when either track does not exist, or when they are the same
    // track. The mixer greys out such sources in its sidechain menu.
    bool sidechainWouldLoop (int trackIndex, int sourceTrackId) const;

    // Track indices in an order that renders every source before the tracks
    // that read it (sidechains) and every child before its group.
    std::vector<int> trackProcessingOrder() const;

    // The track's clips in start order, then its live scene cells.
    std::vector<PatternPlayItem> trackPlayList (int track) const;

    bool operator== (const Project&) const = default;
};

// Fills `target` as a copy of `source` with fresh ids, the name suffix, no
// record arm and no inserts. Clips are not part of a track and stay as they are.
void makeTrackCopy (Track& target, Project& project, const Track& source, const juce::String& suffix);

// Appends a copy of the pattern named "<name> (Copy)"; null when no pattern has
// the id. The pointer is valid until `patterns` next changes size.
Pattern* clonePattern (Project& project, int patternId);

// How many times a clip plays its pattern in a row, 1 to 4.
int clipRepeats (double lengthBeats, int patternBeats) noexcept;

// "Samples" inside a folder named like the project file without its extension, beside it.
juce::File getProjectSamplesFolder (const juce::File& projectFile);
} // namespace velmora
