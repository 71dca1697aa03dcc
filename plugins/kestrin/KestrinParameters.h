#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <variant>

namespace kestrin
{
// The 54 sound values of one patch, in parameter order. The defaults here are
// the record's own and differ from the parameters' defaults: a file that lacks
// a key takes the record default.
struct KestrinPatchParams
{
    int oscWave = 0;
    float oscShape = 0.5f;
    float oscFeedback = 0.32f;
    float syncRatio = 1.0f;
    float syncEnvAmt = 0.0f;
    float oscDirt = 0.18f;
    float osc2Mix = 0.35f;
    int osc2Semi = 0;
    float osc2Detune = 14.0f;
    float ringMod = 0.0f;
    float subLevel = 0.62f;
    int subOctave = -1;
    int subShape = 0;
    bool subBypass = true;
    int filterMode = 0;
    float filterCutoff = 1400.0f;
    float filterReso = 0.38f;
    float filterDrive = 0.55f;
    float filterEnvAmt = 0.52f;
    float filterKeyTrk = 0.35f;
    float foldAmt = 0.3f;
    float asymClip = 0.45f;
    float slewAmt = 0.08f;
    float crushAmt = 0.0f;
    float destMix = 0.9f;
    float ampAttack = 0.004f;
    float ampDecay = 0.32f;
    float ampSustain = 0.78f;
    float ampRelease = 0.16f;
    float modAttack = 0.004f;
    float modDecay = 0.24f;
    float modSustain = 0.25f;
    float modRelease = 0.18f;
    int lfoShape = 0;
    float lfoRateHz = 4.2f;
    float lfoToFilter = 0.12f;
    float lfoToPitch = 0.0f;
    float lfoToFold = 0.08f;
    float grimeMix = 0.18f;
    float grimeTimeMs = 42.0f;
    float grimeFb = 0.42f;
    bool monoMode = true;
    float glideMs = 25.0f;
    float stereoWidth = 0.4f;
    float masterGain = 0.8f;
    int arpMode = 0;
    int arpRate = 2;
    int arpOctaves = 2;
    float arpGateLen = 0.6f;
    int gatePattern = 0;
    float gateDepth = 0.9f;
    float gateSmooth = 0.18f;
    float gatePan = 0.45f;
    float internalBpm = 134.0f;

    bool operator== (const KestrinPatchParams&) const = default;
};

enum class ParameterKind
{
    Float,
    Int,
    Choice,
    Bool
};

using PatchField = std::variant<int KestrinPatchParams::*, float KestrinPatchParams::*, bool KestrinPatchParams::*>;

// One row of the parameter table. The range is also what the file reader
// clamps into; `interval` and `skew` only matter for floats.
struct ParameterSpec
{
    const char* id;
    const char* name;
    ParameterKind kind;
    float minimum;
    float maximum;
    float interval;
    float skew;
    float defaultValue;
    PatchField field;
};

inline constexpr int kNumParameters = 54;

// Hosts store these ids: the order and the ids never change.
const std::array<ParameterSpec, kNumParameters>& parameterSpecs();

// The value of field `index` in parameter units (choices and ints as whole
// numbers, flags as 0 or 1).
float getPatchValue (const KestrinPatchParams& patch, int index);

// Stores a value in parameter units: whole-number fields round (halves away
// from zero), flags are on from 0.5.
void setPatchValue (KestrinPatchParams& patch, int index, float value);

juce::String oscWaveName (int index);
juce::String subShapeName (int index);
juce::String filterModeName (int index);
juce::String lfoShapeName (int index);
juce::String arpModeName (int index);
juce::String arpRateName (int index);
inline constexpr int kNumGatePatterns = 8;
extern const std::array<const char*, kNumGatePatterns> kGatePatternNames;

// The items of a choice parameter, index 0 first; empty for other kinds.
juce::StringArray choiceItems (int index);

juce::AudioProcessorValueTreeState::ParameterLayout createKestrinParameterLayout();
} // namespace kestrin
