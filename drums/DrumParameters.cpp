/*
 * Describes the drum machine's parameters in constant tables and builds ids, display names,
 * default patches and JUCE parameter objects from them. A flat index ties it together: pad * 25 +
 * row for the sixteen pads, then the four master rows from 400. All pads share one row table, and
 * paramSpec is the lookup that the other functions go through. Rows are found by position, so the
 * order of the tables must match the PadRow and MasterRow enums; moving a row in one alone shifts
 * every value after it.
 */
#include "drums/DrumParameters.h"

#include <algorithm>

namespace veldrum
{
// clang-format off
const std::array<ParamSpec, numPadParams> padParamTable { {
    { "engine",  "Engine",       0.0f,   3.0f,     0.0f,   1.0f, ParamKind::Choice, "Analog|FM|Noise|Modal" },
    { "tune",    "Tune",         12.0f,  108.0f,   36.0f,  1.0f, ParamKind::Float,  "" },
    { "decay",   "Decay",        0.01f,  4.0f,     0.4f,   0.4f, ParamKind::Float,  "" },
    { "punch",   "Punch",        0.0f,   1.0f,     0.3f,   1.0f, ParamKind::Float,  "" },
    { "sweep_t", "Sweep Time",   0.005f, 0.5f,     0.05f,  0.4f, ParamKind::Float,  "" },
    { "sweep_d", "Sweep Depth",  -48.0f, 48.0f,    12.0f,  1.0f, ParamKind::Float,  "" },
    { "snap",    "Snap",         0.0f,   1.0f,     0.2f,   1.0f, ParamKind::Float,  "" },
    { "fold",    "Wavefold",     0.0f,   1.0f,     0.0f,   1.0f, ParamKind::Float,  "" },
    { "drive",   "Drive",        0.0f,   1.0f,     0.1f,   1.0f, ParamKind::Float,  "" },
    { "crunch",  "8-Bit Crunch", 0.0f,   3.0f,     0.0f,   1.0f, ParamKind::Choice, "Off|12 Bit|8 Bit|4 Bit" },
    { "v2p",     "Vel > Pitch",  0.0f,   12.0f,    0.0f,   1.0f, ParamKind::Float,  "" },
    { "timbre",  "Timbre",       0.0f,   1.0f,     0.3f,   1.0f, ParamKind::Float,  "" },
    { "ftype",   "Filter Type",  0.0f,   2.0f,     0.0f,   1.0f, ParamKind::Choice, "LP|BP|HP" },
    { "cutoff",  "Cutoff",       20.0f,  20000.0f, 18000.0f, 0.3f, ParamKind::Float, "" },
    { "reso",    "Resonance",    0.0f,   1.0f,     0.1f,   1.0f, ParamKind::Float,  "" },
    { "envmod",  "Env Mod",      -1.0f,  1.0f,     0.0f,   1.0f, ParamKind::Float,  "" },
    { "amp_d",   "Amp Decay",    0.01f,  4.0f,     0.5f,   0.4f, ParamKind::Float,  "" },
    { "hold",    "Hold",         0.0f,   1.0f,     0.0f,   0.4f, ParamKind::Float,  "" },
    { "release", "Release",      0.005f, 2.0f,     0.04f,  0.4f, ParamKind::Float,  "" },
    { "level",   "Level",        -60.0f, 6.0f,     0.0f,   1.0f, ParamKind::Float,  "" },
    { "pan",     "Pan",          -1.0f,  1.0f,     0.0f,   1.0f, ParamKind::Float,  "" },
    { "choke",   "Choke Group",  0.0f,   4.0f,     0.0f,   1.0f, ParamKind::Int,    "" },
    { "mute",    "Mute",         0.0f,   1.0f,     0.0f,   1.0f, ParamKind::Bool,   "" },
    { "solo",    "Solo",         0.0f,   1.0f,     0.0f,   1.0f, ParamKind::Bool,   "" },
    { "reverse", "Reverse",      0.0f,   1.0f,     0.0f,   1.0f, ParamKind::Bool,   "" },
} };

// Reached with flatIndex - masterBase, so index 402 is row 2, the limiter. The order must follow
// MasterRow.
const std::array<ParamSpec, numMasterParams> masterParamTable { {
    { "glue",       "Master Glue",  0.0f,   1.0f, 0.25f, 1.0f, ParamKind::Float, "" },
    { "mdrive",     "Master Drive", 0.0f,   1.0f, 0.1f,  1.0f, ParamKind::Float, "" },
    { "limiter",    "Limiter",      0.0f,   1.0f, 1.0f,  1.0f, ParamKind::Bool,  "" },
    { "master_out", "Output",       -24.0f, 6.0f, 0.0f,  1.0f, ParamKind::Float, "" },
} };

// Indexed by the zero-based pad number, while the displayed pad number is one higher: "HAT OP" is
// entry 4 and shows as pad 05.
const std::array<const char*, numPads> padNames { {
    "KICK", "SNARE", "CLAP", "HAT CL", "HAT OP", "TOM LO", "TOM HI", "RIMSHOT",
    "COWBELL", "SHAKER", "PERC 1", "PERC 2", "RIDE", "CRASH", "SUB DROP", "GLITCH",
} };

// The columns follow the field order of VoiceDefaults, not PadRow: there is no column for crunch,
// velocity to pitch, mute, solo or reverse. The values are in range units and nothing clamps them
// here, so keep them inside the ranges of padParamTable. The two hats share choke group 1; the
// other pads have 0.
const std::array<VoiceDefaults, numPads> baseVoices { {
    //  eng  tune  decay punch sw_t   sw_d  snap  fold drive timbre ftype cutoff  reso  envm amp_d hold rel   level  pan   choke
    { 0, 33.0f, 0.6f,  0.4f, 0.045f, 26.0f, 0.15f, 0.0f, 0.15f, 0.1f,  0, 18000.0f, 0.1f,  0.0f, 0.8f,  0.0f, 0.04f, 0.0f,  0.0f,   0 },
    { 0, 55.0f, 0.25f, 0.3f, 0.02f,  10.0f, 0.8f,  0.0f, 0.15f, 0.2f,  0, 18000.0f, 0.1f,  0.0f, 0.35f, 0.0f, 0.04f, -2.0f, 0.05f,  0 },
    { 2, 70.0f, 0.25f, 0.0f, 0.02f,  0.0f,  1.0f,  0.0f, 0.1f,  0.0f,  1, 1300.0f,  0.25f, 0.0f, 0.4f,  0.0f, 0.04f, -2.0f, -0.05f, 0 },
    { 2, 70.0f, 0.05f, 0.0f, 0.02f,  0.0f,  0.0f,  0.0f, 0.05f, 0.9f,  2, 7000.0f,  0.1f,  0.0f, 0.08f, 0.0f, 0.01f, -6.0f, 0.2f,   1 },
    { 2, 70.0f, 0.35f, 0.0f, 0.02f,  0.0f,  0.0f,  0.0f, 0.05f, 0.9f,  2, 7000.0f,  0.1f,  0.0f, 0.4f,  0.0f, 0.02f, -6.0f, 0.25f,  1 },
    { 0, 45.0f, 0.45f, 0.3f, 0.08f,  10.0f, 0.1f,  0.0f, 0.1f,  0.0f,  0, 18000.0f, 0.1f,  0.0f, 0.6f,  0.0f, 0.04f, -2.0f, -0.3f,  0 },
    { 0, 57.0f, 0.35f, 0.3f, 0.06f,  10.0f, 0.1f,  0.0f, 0.1f,  0.0f,  0, 18000.0f, 0.1f,  0.0f, 0.5f,  0.0f, 0.04f, -2.0f, 0.3f,   0 },
    { 0, 76.0f, 0.03f, 0.6f, 0.01f,  6.0f,  0.5f,  0.2f, 0.3f,  0.6f,  2, 900.0f,   0.3f,  0.0f, 0.08f, 0.0f, 0.01f, -3.0f, 0.1f,   0 },
    { 2, 74.0f, 0.3f,  0.0f, 0.02f,  0.0f,  0.0f,  0.0f, 0.15f, 1.0f,  1, 800.0f,   0.55f, 0.0f, 0.35f, 0.0f, 0.03f, -5.0f, -0.15f, 0 },
    { 2, 70.0f, 0.1f,  0.0f, 0.02f,  0.0f,  0.0f,  0.0f, 0.0f,  0.0f,  2, 5500.0f,  0.1f,  0.0f, 0.12f, 0.0f, 0.01f, -8.0f, 0.35f,  0 },
    { 3, 60.0f, 0.3f,  0.2f, 0.04f,  6.0f,  0.2f,  0.0f, 0.1f,  0.15f, 0, 18000.0f, 0.1f,  0.0f, 0.4f,  0.0f, 0.03f, -4.0f, -0.4f,  0 },
    { 1, 67.0f, 0.15f, 0.2f, 0.03f,  5.0f,  0.3f,  0.0f, 0.1f,  0.4f,  0, 18000.0f, 0.1f,  0.0f, 0.25f, 0.0f, 0.02f, -4.0f, 0.4f,   0 },
    { 2, 72.0f, 0.9f,  0.0f, 0.02f,  0.0f,  0.0f,  0.0f, 0.0f,  0.8f,  2, 5000.0f,  0.1f,  0.0f, 1.2f,  0.0f, 0.05f, -8.0f, -0.2f,  0 },
    { 2, 70.0f, 1.6f,  0.1f, 0.02f,  0.0f,  0.0f,  0.0f, 0.1f,  0.65f, 2, 3500.0f,  0.1f,  0.0f, 1.8f,  0.0f, 0.05f, -6.0f, 0.15f,  0 },
    { 0, 28.0f, 1.5f,  0.1f, 0.4f,   36.0f, 0.0f,  0.0f, 0.2f,  0.0f,  0, 3000.0f,  0.1f,  0.0f, 1.8f,  0.0f, 0.05f, -3.0f, 0.0f,   0 },
    { 1, 84.0f, 0.06f, 0.3f, 0.02f,  -24.0f, 0.8f, 0.3f, 0.3f,  0.8f,  0, 18000.0f, 0.3f,  0.0f, 0.1f,  0.0f, 0.01f, -6.0f, 0.0f,   0 },
} };
// clang-format on

const ParamSpec& paramSpec (int flatIndex)
{
    // Out-of-range indexes land on the nearest end instead of reading past a table: -1 gives the
    // first pad row and 500 gives the last master row.
    flatIndex = std::clamp (flatIndex, 0, numDrumParams - 1);
    if (flatIndex >= masterBase)
        return masterParamTable[(size_t) (flatIndex - masterBase)];
    // The remainder drops the pad number, so index 52 (pad 2, counted from zero) gives row 2, the
    // decay row.
    return padParamTable[(size_t) (flatIndex % numPadParams)];
}

namespace
{
juce::String twoDigitPad (int flatIndex)
{
    // Integer division finds the zero-based pad, and one is added for display: 52 / 25 + 1 = 3,
    // giving "03". The padding keeps all pad ids the same width.
    return juce::String (flatIndex / numPadParams + 1).paddedLeft ('0', 2);
}
} // namespace

// Joins the pad number and the row's short id, so index 52 becomes "p03_decay". Master ids carry
// no prefix and must therefore differ from every pad id. JUCE identifies parameters by these
// strings, so changing one detaches saved state and automation that refer to it.
juce::String padParamId (int flatIndex)
{
    if (flatIndex >= masterBase)
        return paramSpec (flatIndex).id;
    return "p" + twoDigitPad (flatIndex) + "_" + paramSpec (flatIndex).id;
}

// Needs an index from 0 to 403, because the pad name is looked up with the index as given; the
// clamp in paramSpec covers only the row name.
juce::String paramDisplayName (int flatIndex)
{
    if (flatIndex >= masterBase)
        return paramSpec (flatIndex).name;
    return "Pad " + twoDigitPad (flatIndex) + " " + padNames[(size_t) (flatIndex / numPadParams)] + " " + paramSpec (flatIndex).name;
}

// Works in range units, not in JUCE's normalised 0..1. For index 38, the cutoff of the second pad,
// 30000 comes back as 20000.
float clampToRange (int flatIndex, float value)
{
    const auto& spec = paramSpec (flatIndex);
    return std::clamp (value, spec.minValue, spec.maxValue);
}

// Every pad starts from the same 25 table defaults, because paramSpec ignores the pad number. The
// per-pad sounds in baseVoices are not applied here.
DrumPatch::DrumPatch()
{
    for (int i = 0; i < numDrumParams; ++i)
        values[(size_t) i] = paramSpec (i).defaultValue;
}

namespace
{
// Picks the JUCE parameter class by kind. Only the Float case uses the skew; the others step
// through whole values.
std::unique_ptr<juce::RangedAudioParameter> makeParameter (int flatIndex)
{
    const auto& spec = paramSpec (flatIndex);
    const juce::ParameterID id { padParamId (flatIndex), 1 };
    const auto name = paramDisplayName (flatIndex);
    switch (spec.kind)
    {
        case ParamKind::Choice:
        {
            const auto items = juce::StringArray::fromTokens (spec.choices, "|", "");
            // The number of items comes from the choices string, not from maxValue, so a Choice
            // row must keep maxValue at one less than its item count ("LP|BP|HP" goes with 2). At
            // least one item is needed, or the upper bound of the clamp would be -1.
            const int item = std::clamp (nearestInt (spec.defaultValue), 0, items.size() - 1);
            return std::make_unique<juce::AudioParameterChoice> (id, name, items, item);
        }
        case ParamKind::Bool:
            return std::make_unique<juce::AudioParameterBool> (id, name, spec.defaultValue >= 0.5f);
        case ParamKind::Int:
            return std::make_unique<juce::AudioParameterInt> (id, name, nearestInt (spec.minValue), nearestInt (spec.maxValue),
                                                              nearestInt (spec.defaultValue));
        case ParamKind::Float:
            break;
    }
    // The interval of 0 makes the value continuous. A skew below 1 gives the low end more of the
    // control's travel: with 0.3, the middle of the cutoff range is about 2000 rather than 10010.
    return std::make_unique<juce::AudioParameterFloat> (
        id, name, juce::NormalisableRange<float> (spec.minValue, spec.maxValue, 0.0f, spec.skew, false), spec.defaultValue);
}
} // namespace

// The caller owns the returned objects, and each call builds a new set. Position i in the vector
// is flat index i, so the loop order must stay as it is.
std::vector<std::unique_ptr<juce::RangedAudioParameter>> createDrumParameters()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;
    params.reserve (numDrumParams);
    for (int i = 0; i < numDrumParams; ++i)
        params.push_back (makeParameter (i));
    return params;
}
} // namespace veldrum
