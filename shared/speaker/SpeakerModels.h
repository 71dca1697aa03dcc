#pragma once

#include <array>
#include <cstdint>

namespace retrospeaker
{
// One loudspeaker / amplifier character. The row number is what hosts store
// as "spkModel", so rows are never reordered.
struct SpeakerModel
{
    const char* name;
    const char* shortName;
    const char* description;
    float hpFreq;
    int32_t hpOrder;
    float lpFreq;
    int32_t lpOrder;
    float lowShelfFreq;
    float lowShelfGainDb;
    float highShelfFreq;
    float highShelfGainDb;
    float peak1Freq, peak1GainDb, peak1Q;
    float peak2Freq, peak2GainDb, peak2Q;
    float peak3Freq, peak3GainDb, peak3Q;
    float driveScale;
    float asymmetry;
    float mono;
    float trimDb;
    float whine;
};

inline constexpr int numSpeakerModels = 10;

extern const std::array<SpeakerModel, numSpeakerModels> speakerModels;

// Row of a model number limited to the table.
const SpeakerModel& speakerModel (int model);

// What a host hands to the simulator once per block.
struct SpeakerParams
{
    int32_t model = 0;
    float mix = 1.0f;
    float drive = 0.5f;
    float tone = 0.0f;
    float levelDb = 0.0f;
    float hum = 0.0f;
    bool hum60 = false;
    float hiss = 0.0f;
    float cable = 0.0f;
    float wow = 0.0f;
    float room = 0.0f;
    bool enabled = true;
};

// Limits every field to what the simulator can use; values that are not
// finite take a neutral replacement so one bad value cannot break the chain.
SpeakerParams clamped (const SpeakerParams& params);
} // namespace retrospeaker
