#pragma once

#include "document/SampleSlot.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace velmora
{
// A snapshot of a pad sampler's meters for the pad editor and pad lights.
struct PadStates
{
    std::array<float, 64> levels {};
    std::array<float, 64> positions {};
    int voiceCount = 0;
    float gainReductionDb = 0.0f;
    float peakL = 0.0f, peakR = 0.0f;
};

// A cut point of the sample editor; slice i runs to the next marker.
struct SliceMarker
{
    int id = 0;
    int64_t samplePosition = 0;
    float strength = 0.0f;
    bool userEdited = false; // added or dragged by the user; wins over re-picked markers
};

struct MultiPadExportOptions
{
    bool chokeAll = false;   // every slice pad joins choke group 1
    bool addPattern = false; // also write a pattern that replays the slices
};

struct KitImportResult
{
    bool ok = false;
    int instrumentIndex = -1;
    int padsLoaded = 0;
    int samplesLoaded = 0;
    juce::String error;
    juce::StringArray messages;
};
} // namespace velmora
