#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace veldrum
{
enum class ParamKind : int32_t
{
    Float = 0,
    Choice = 1,
    Bool = 2,
    Int = 3,
};

struct ParamSpec
{
    const char* id;
    const char* name;
    float minValue;
    float maxValue;
    float defaultValue;
    float skew;
    ParamKind kind;
    const char* choices;
};

inline constexpr int numPads = 16;
inline constexpr int numPadParams = 25;
inline constexpr int numMasterParams = 4;
inline constexpr int masterBase = numPads * numPadParams; // 400
inline constexpr int numDrumParams = masterBase + numMasterParams; // 404
inline constexpr int firstPadNote = 36;

// Rows of a pad's parameter block; kit files, voices and the editor address by them.
enum PadRow
{
    rowEngine, rowTune, rowDecay, rowPunch, rowSweepTime, rowSweepDepth, rowSnap, rowFold, rowDrive, rowCrunch,
    rowVelToPitch, rowTimbre, rowFilterType, rowCutoff, rowResonance, rowEnvMod, rowAmpDecay, rowHold, rowRelease,
    rowLevel, rowPan, rowChoke, rowMute, rowSolo, rowReverse,
};
enum MasterRow { masterGlue, masterDrive, masterLimiter, masterOut };
enum Engine { engineAnalog, engineFm, engineNoise, engineModal };
enum FilterType { filterLowPass, filterBandPass, filterHighPass };

extern const std::array<ParamSpec, numPadParams> padParamTable;
extern const std::array<ParamSpec, numMasterParams> masterParamTable;
extern const std::array<const char*, numPads> padNames;

// Row description of a flat index 0..403.
const ParamSpec& paramSpec (int flatIndex);

// "p01_engine" ... "p16_reverse", then "glue", "mdrive", "limiter", "master_out".
juce::String padParamId (int flatIndex);
// "Pad 05 HAT OP Decay", or the master row's name.
juce::String paramDisplayName (int flatIndex);

// Limits a value in range units to its parameter's range.
float clampToRange (int flatIndex, float value);

// Nearest integer with halves away from zero, as every whole-number row is read.
inline int nearestInt (float v) { return (int) std::lround (v); }

// One kit: all 404 values in flat index order, in range units. A default
// record is the Init patch.
struct DrumPatch
{
    DrumPatch();

    juce::String name { "Init" };
    juce::String bank { "Classic Analog" };
    std::array<float, numDrumParams> values {};

    float& pad (int p, int row) { return values[(size_t) (p * numPadParams + row)]; }
    float pad (int p, int row) const { return values[(size_t) (p * numPadParams + row)]; }
    float& master (int row) { return values[(size_t) (masterBase + row)]; }
    float master (int row) const { return values[(size_t) (masterBase + row)]; }
};

// Starting sound of every factory kit, one row per pad.
struct VoiceDefaults
{
    int32_t engine;
    float tune, decay, punch, sweepTime, sweepDepth, snap, fold, drive, timbre;
    int32_t filterType;
    float cutoff, resonance, envMod, ampDecay, hold, release, level, pan;
    int32_t choke;
};

extern const std::array<VoiceDefaults, numPads> baseVoices;

// The 404 parameter objects in flat index order.
std::vector<std::unique_ptr<juce::RangedAudioParameter>> createDrumParameters();
} // namespace veldrum
