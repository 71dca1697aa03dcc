#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <variant>

namespace ondrel
{
// The 45 sound values of one patch, in parameter order. These defaults are the
// record's own and differ from the parameters' defaults: a field that a factory
// preset or a file leaves alone takes the value here, never the parameter's.
// The record does not clamp; applying it to the parameters does.
struct OndrelPatchParams
{
    int osc1Wave = 0;
    int unisonCount = 5;
    float unisonDetune = 0.34f;
    float stereoSpread = 0.85f;
    int osc2Wave = 3;
    float osc2Semi = 12.0f;
    float osc2Mix = 0.35f;
    float bellFm = 0.08f;
    float airLevel = 0.25f;
    int filterMode = 0;
    float filterCutoff = 4200.0f;
    float filterReso = 0.16f;
    float filterEnvAmt = 0.32f;
    float filterKeyTrk = 0.45f;
    float ampAttack = 0.55f;
    float ampDecay = 1.2f;
    float ampSustain = 0.82f;
    float ampRelease = 1.85f;
    float modAttack = 0.7f;
    float modDecay = 1.4f;
    float modSustain = 0.4f;
    float modRelease = 1.6f;
    float lfoRate = 0.45f;
    float lfoDepth = 0.18f;
    int lfoTarget = 0;
    int arpMode = 0;
    int arpRate = 2;
    int arpOctaves = 2;
    float arpGateLen = 0.65f;
    int gatePattern = 0;
    float gateDepth = 0.75f;
    float gateSmooth = 0.42f;
    float gatePan = 0.5f;
    float chorusMix = 0.45f;
    float delayMix = 0.28f;
    float delayFeedback = 0.42f;
    int delaySync = 1;
    float reverbMix = 0.52f;
    float reverbSize = 0.78f;
    float shimmerAmt = 0.5f;
    float stereoWidth = 0.82f;
    int polyMode = 0;
    float glide = 0.04f;
    float internalBpm = 124.0f;
    float outputGain = 0.85f;

    bool operator== (const OndrelPatchParams&) const = default;
};

enum class ParameterKind
{
    Float,
    Int,
    Choice
};

using PatchField = std::variant<int OndrelPatchParams::*, float OndrelPatchParams::*>;

// One row of the parameter table; `interval` and `skew` only matter for floats.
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

inline constexpr int kNumParameters = 45;

// Hosts store these ids: the order and the ids never change.
const std::array<ParameterSpec, kNumParameters>& parameterSpecs();

// The value of field `index` in parameter units.
float getPatchValue (const OndrelPatchParams& patch, int index);

// Stores a value in parameter units; whole-number fields round to nearest.
void setPatchValue (OndrelPatchParams& patch, int index, float value);

// The texts of a choice parameter, index 0 first; empty for other kinds.
juce::StringArray choiceItems (int index);

inline constexpr int kNumGatePatterns = 8;

juce::AudioProcessorValueTreeState::ParameterLayout createOndrelParameterLayout();
} // namespace ondrel
