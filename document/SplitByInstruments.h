#pragma once

#include "document/Project.h"

#include <map>
#include <set>

namespace velmora
{
// What a split made, or why it made nothing.
struct TrackSplitResult
{
    bool ok = false;
    int32_t newTrackIndex = -1;
    int32_t patternsSplit = 0;
    int32_t patternAId = -1; // the other instruments' notes
    int32_t patternBId = -1; // the chosen instruments' notes
    int32_t newClipId = -1;
    juce::String error;
};

// The running state of one note column while rows are walked; -1 is unset.
struct InstrumentColumnState
{
    int32_t currentInstrument = -1;
    int32_t owner = -1; // -1 none, 0 half A, 1 half B
    int32_t lastVolume = -1, lastPan = -1;
    int32_t writtenVolumeA = -1, writtenVolumeB = -1;
    int32_t writtenPanA = -1, writtenPanB = -1;
};

// The analysis of one pattern, and its halves when they are built.
struct PatternSplit
{
    bool analysed = false;
    bool selectedPlays = false;
    int rows = 1, columns = 0;
    std::vector<int16_t> resolvedInstrument; // rows x columns
    std::vector<int8_t> side;                // rows x columns
    std::map<int, int> histogram;            // instrument -> notes
    Pattern patternA, patternB;
};

using PatternSplitMap = std::map<int, PatternSplit>;

// Walks the play list as a player would, resolving each note's instrument and
// side; with `buildHalves` it also writes the two halves.
void splitAnalysePatterns (const Project& project, const std::vector<PatternPlayItem>& playList,
                           const std::set<int>& chosen, bool buildHalves, PatternSplitMap& splits);

// The bodies of the three splits on a bare song (the caller holds any lock).
// On failure the song is unchanged and `error` says why.
TrackSplitResult splitProjectPattern (Project& project, int patternId, const std::set<int>& chosen);
TrackSplitResult splitProjectClip (Project& project, int clipId, const std::set<int>& chosen);
TrackSplitResult splitProjectTrack (Project& project, int track, const std::set<int>& chosen);
} // namespace velmora
