#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <variant>

namespace gameboy
{
// The 31 channel and engine values of one patch, in parameter order. The
// defaults are the record's own, which a file that lacks a key takes; the
// parameters' defaults (the first factory preset) differ.
struct GbPatchParams
{
    int ch1Duty = 2;
    float ch1Level = 0.8f;
    float ch1SweepSemi = 0.0f;
    float ch1SweepMs = 80.0f;
    int ch2Duty = 1;
    float ch2Level = 0.45f;
    int ch2Octave = 0;
    float ch2Detune = 6.0f;
    int ch3WavePreset = 1;
    float ch3Level = 0.4f;
    int ch3Octave = -1;
    float ch4Level = 0.0f;
    bool noise7Bit = false;
    bool noiseKeyTrack = false;
    float noiseFreq = 0.55f;
    float noiseDecay = 0.14f;
    float attackSec = 0.004f;
    float decaySec = 0.25f;
    float sustainLvl = 0.72f;
    float releaseSec = 0.12f;
    bool dmgQuantize = true;
    int arpMode = 0;
    float arpSpeedHz = 60.0f;
    float vibRateHz = 6.0f;
    float vibDepth = 0.0f;
    bool monoMode = false;
    float glideMs = 0.0f;
    int dmgOutputMode = 1;
    float stereoWidth = 0.35f;
    float masterGain = 0.8f;
    bool retroMode = true;

    bool operator== (const GbPatchParams&) const = default;
};

enum class ParameterKind
{
    Float,
    Int,
    Choice,
    Bool
};

using PatchField = std::variant<int GbPatchParams::*, float GbPatchParams::*, bool GbPatchParams::*>;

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
    int versionHint;
    PatchField field;
};

inline constexpr int kNumOwnParameters = 31;

// Hosts store these ids: the order and the ids never change.
const std::array<ParameterSpec, kNumOwnParameters>& parameterSpecs();

// The value of field `index` in parameter units (choices and ints as whole
// numbers, flags as 0 or 1).
float getPatchValue (const GbPatchParams& patch, int index);

// Stores a value in parameter units: whole-number fields round, flags are on above 0.5.
void setPatchValue (GbPatchParams& patch, int index, float value);

juce::String dutyName (int index);
juce::String wavePresetName (int index);
juce::String arpModeName (int index);
juce::String outputModeName (int index);

// The items of a choice parameter, index 0 first; empty for other kinds.
juce::StringArray choiceItems (int index);

// The 31 own parameters, then the twelve of the speaker simulation.
juce::AudioProcessorValueTreeState::ParameterLayout createGbParameterLayout();
} // namespace gameboy
