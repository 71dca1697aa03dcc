/*
 * Holds one table that describes the plugin's own parameters and derives the rest from it. A row's
 * index is the parameter's index throughout: getPatchValue and setPatchValue use it to reach the
 * patch member the row points to, and choiceItems uses it to find the labels.
 * createGbParameterLayout walks the same table to build the JUCE parameters and then adds the
 * speaker's. The table and labels are constant, so lookups share no changing state.
 */
#include "plugins/chirpel/GbParameters.h"

#include "plugins/common/SteppedIntParameter.h"

#include "shared/speaker/SpeakerParameters.h"

namespace gameboy
{
namespace
{
using plugincommon::SteppedIntParameter;

using P = GbPatchParams;
constexpr auto F = ParameterKind::Float;
constexpr auto I = ParameterKind::Int;
constexpr auto C = ParameterKind::Choice;
constexpr auto B = ParameterKind::Bool;

// After the kind, a row gives minimum, maximum, interval, skew, default, version hint and patch
// member. Interval and skew only reach Float parameters. A skew below 1 gives the low end more
// travel: CH1 Sweep Time at the middle of its range is 5 + 395 * 0.5^(1/0.55), about 117 ms, not
// 202. The ids identify parameters in saved state and host automation, so renaming one breaks that
// link.
const std::array<ParameterSpec, kNumOwnParameters> kSpecs { {
    { "ch1Duty", "CH1 Duty", C, 0, 3, 1, 1, 2, 0, &P::ch1Duty },
    { "ch1Level", "CH1 Level", F, 0, 1, 0.01f, 1, 0.86f, 0, &P::ch1Level },
    { "ch1SweepSemi", "CH1 Sweep Semi", F, -24, 24, 0.01f, 1, 0, 0, &P::ch1SweepSemi },
    { "ch1SweepMs", "CH1 Sweep Time", F, 5, 400, 1, 0.55f, 60, 0, &P::ch1SweepMs },
    { "ch2Duty", "CH2 Duty", C, 0, 3, 1, 1, 1, 0, &P::ch2Duty },
    { "ch2Level", "CH2 Level", F, 0, 1, 0.01f, 1, 0.44f, 0, &P::ch2Level },
    { "ch2Octave", "CH2 Octave", I, -2, 2, 1, 1, 0, 0, &P::ch2Octave },
    { "ch2Detune", "CH2 Detune", F, -50, 50, 0.01f, 1, 5, 0, &P::ch2Detune },
    { "ch3WavePreset", "CH3 Wave RAM", C, 0, 11, 1, 1, 2, 0, &P::ch3WavePreset },
    { "ch3Level", "CH3 Level", F, 0, 1, 0.01f, 1, 0.18f, 0, &P::ch3Level },
    { "ch3Octave", "CH3 Octave", I, -2, 2, 1, 1, -1, 0, &P::ch3Octave },
    { "ch4Level", "CH4 Noise Level", F, 0, 1, 0.01f, 1, 0, 0, &P::ch4Level },
    { "noise7Bit", "CH4 7-Bit Metallic", B, 0, 1, 1, 1, 0, 0, &P::noise7Bit },
    { "noiseKeyTrack", "CH4 Key Track", B, 0, 1, 1, 1, 0, 0, &P::noiseKeyTrack },
    { "noiseFreq", "CH4 Noise Clock", F, 0, 1, 0.01f, 1, 0.5f, 0, &P::noiseFreq },
    { "noiseDecay", "CH4 Noise Decay", F, 0.01f, 1.5f, 0.005f, 0.5f, 0.1f, 0, &P::noiseDecay },
    { "attackSec", "Attack", F, 0.002f, 2, 0.001f, 0.35f, 0.003f, 0, &P::attackSec },
    { "decaySec", "Decay", F, 0.01f, 3, 0.005f, 0.4f, 0.22f, 0, &P::decaySec },
    { "sustainLvl", "Sustain", F, 0, 1, 0.01f, 1, 0.68f, 0, &P::sustainLvl },
    { "releaseSec", "Release", F, 0.01f, 3, 0.005f, 0.4f, 0.11f, 0, &P::releaseSec },
    { "dmgQuantize", "4-Bit DMG Quantize", B, 0, 1, 1, 1, 1, 0, &P::dmgQuantize },
    { "arpMode", "Arp Mode", C, 0, 7, 1, 1, 0, 0, &P::arpMode },
    { "arpSpeedHz", "Arp Speed", F, 15, 60, 0.01f, 1, 60, 0, &P::arpSpeedHz },
    { "vibRateHz", "Vibrato Rate", F, 0.5f, 14, 0.01f, 1, 6.2f, 0, &P::vibRateHz },
    { "vibDepth", "Vibrato Depth", F, 0, 1, 0.01f, 1, 0.08f, 0, &P::vibDepth },
    { "monoMode", "Mono Mode", B, 0, 1, 1, 1, 0, 0, &P::monoMode },
    { "glideMs", "Glide", F, 0, 250, 0.01f, 1, 0, 0, &P::glideMs },
    { "dmgOutputMode", "DMG Output Mode", C, 0, 2, 1, 1, 1, 0, &P::dmgOutputMode },
    { "stereoWidth", "Stereo Width", F, 0, 1, 0.01f, 1, 0.35f, 1, &P::stereoWidth },
    { "masterGain", "Master Gain", F, 0, 1, 0.01f, 1, 0.8f, 1, &P::masterGain },
    { "retroMode", "Retro Mode", B, 0, 1, 1, 1, 1, 1, &P::retroMode },
} };

// A lookup outside a table gives its last entry, a negative index its first.
template <size_t N>
juce::String itemOf (const std::array<const char*, N>& items, int index)
{
    // With the 12 wave names, index 20 gives entry 11, "8-Bit Pluck", and -1 gives entry 0, "Soft
    // Sine".
    return items[(size_t) juce::jlimit (0, (int) N - 1, index)];
}

template <size_t N>
juce::StringArray allItems (const std::array<const char*, N>& items)
{
    return juce::StringArray (items.data(), (int) N);
}

// The stored value is a position in these lists, so reordering them changes what existing patches
// mean. A list's length must also stay one more than the maximum in its table row: 4 duties for 0
// to 3.
const std::array<const char*, 4> kDuties { "12.5% (Thin)", "25% (Hollow)", "50% (Square)", "75% (Inv 25%)" };
const std::array<const char*, 12> kWaves { "Soft Sine",   "Monster Bass", "Quest Triangle", "Puff Organ",
                                           "Hollow Ramp Saw", "Block Bell", "Chiptune Brass", "Pulse 33%",
                                           "Octave Sub",  "Fuzzy Lead",   "Hollow Pipe",    "8-Bit Pluck" };
const std::array<const char*, 8> kArpModes { "Off",           "Maj 0-4-7",   "Min 0-3-7",    "Oct 0-12",
                                             "Fifth 0-7-12",  "Sus4 0-5-7",  "Dim 0-3-6",    "Fast Maj7 0-4-7-11" };
const std::array<const char*, 3> kOutputModes { "Clean Line Out", "DMG Headphone HPF", "DMG Tiny Speaker" };
} // namespace

const std::array<ParameterSpec, kNumOwnParameters>& parameterSpecs()
{
    return kSpecs;
}

float getPatchValue (const GbPatchParams& patch, int index)
{
    // The row's member pointer may be to a bool, int or float, and visit picks the matching case;
    // a bool reads as 0 or 1. The index isn't checked, so callers must stay within the table.
    return std::visit ([&patch] (auto member) { return static_cast<float> (patch.*member); }, kSpecs[(size_t) index].field);
}

void setPatchValue (GbPatchParams& patch, int index, float value)
{
    // Writes by the member's own type and doesn't clamp to the row's range, so the caller must
    // pass a value within it.
    std::visit (
        [&patch, value] (auto member)
        {
            using Field = std::remove_reference_t<decltype (patch.*member)>;
            // A bool needs more than 0.5, so exactly 0.5 is false. An int is rounded first, as a
            // bare cast would turn 1.99 into 1.
            if constexpr (std::is_same_v<Field, bool>)
                patch.*member = value > 0.5f;
            else if constexpr (std::is_same_v<Field, int>)
                patch.*member = (int) std::round (value);
            else
                patch.*member = value;
        },
        kSpecs[(size_t) index].field);
}

juce::String dutyName (int index) { return itemOf (kDuties, index); }
juce::String wavePresetName (int index) { return itemOf (kWaves, index); }
juce::String arpModeName (int index) { return itemOf (kArpModes, index); }
juce::String outputModeName (int index) { return itemOf (kOutputModes, index); }

// Matches by id rather than index, so rows can move freely. A new Choice row needs a branch here,
// or its parameter gets an empty list.
juce::StringArray choiceItems (int index)
{
    const juce::String id = kSpecs[(size_t) index].id;
    if (id == "ch1Duty" || id == "ch2Duty") return allItems (kDuties);
    if (id == "ch3WavePreset") return allItems (kWaves);
    if (id == "arpMode") return allItems (kArpModes);
    if (id == "dmgOutputMode") return allItems (kOutputModes);
    return {};
}

juce::AudioProcessorValueTreeState::ParameterLayout createGbParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> list;
    for (int i = 0; i < kNumOwnParameters; ++i)
    {
        const auto& s = kSpecs[(size_t) i];
        const juce::ParameterID id { s.id, s.versionHint };
        switch (s.kind)
        {
            case ParameterKind::Float:
                // The only kind built with the row's interval and skew, so the host sees the same
                // curve as the knob.
                list.push_back (std::make_unique<juce::AudioParameterFloat> (
                    id, s.name, juce::NormalisableRange<float> (s.minimum, s.maximum, s.interval, s.skew), s.defaultValue));
                break;
            case ParameterKind::Int:
                list.push_back (std::make_unique<SteppedIntParameter> (id, s.name, (int) s.minimum, (int) s.maximum,
                                                                          (int) s.defaultValue));
                break;
            case ParameterKind::Choice:
                // The range comes from the number of labels, not from the row's maximum.
                list.push_back (std::make_unique<juce::AudioParameterChoice> (id, s.name, choiceItems (i), (int) s.defaultValue));
                break;
            case ParameterKind::Bool:
                list.push_back (std::make_unique<juce::AudioParameterBool> (id, s.name, s.defaultValue > 0.5f));
                break;
        }
    }
    // Appended last, so the plugin's own parameters keep the table's order at the front.
    retrospeaker::addParameters (list);
    // The layout moves the pointers out of the list and becomes their owner.
    return { list.begin(), list.end() };
}
} // namespace gameboy
