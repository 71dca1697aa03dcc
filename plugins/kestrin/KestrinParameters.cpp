/*
 * One table row per parameter joins its id, name, kind, range, default and the patch field it
 * belongs to, and the other functions work from that table by row index. getPatchValue and
 * setPatchValue visit the row's member pointer to move a value between the patch and plain floats.
 * createKestrinParameterLayout turns the rows into JUCE parameters in the same order, asking
 * choiceItems for the texts of the choice rows. Adding or moving a row therefore affects the patch
 * record, the host's parameter order and the factory presets together.
 */
#include "plugins/kestrin/KestrinParameters.h"

#include "plugins/common/SteppedIntParameter.h"

namespace kestrin
{
namespace
{
using plugincommon::SteppedIntParameter;

using P = KestrinPatchParams;
// One-letter names for the parameter kinds keep each table row on one line.
constexpr auto F = ParameterKind::Float;
constexpr auto I = ParameterKind::Int;
constexpr auto C = ParameterKind::Choice;
constexpr auto B = ParameterKind::Bool;

// Columns follow ParameterSpec: id, name, kind, minimum, maximum, interval, skew, default, field.
// The first 45 rows, up to masterGain, must stay in this order because factory presets give their
// values by position. A skew below 1 gives the low end more of the control's travel: filterCutoff
// with 0.3 stands at about 1614 halfway, since 30 + 15970 * 0.5^(1 / 0.3) is about 1614.
const std::array<ParameterSpec, kNumParameters> kSpecs { {
    { "oscWave", "Osc Wave", C, 0, 3, 1, 1, 0, &P::oscWave },
    { "oscShape", "Osc Shape", F, 0.05f, 0.95f, 0.01f, 1, 0.42f, &P::oscShape },
    { "oscFeedback", "Phase Feedback", F, 0, 1, 0.01f, 1, 0.45f, &P::oscFeedback },
    { "syncRatio", "Hard Sync", F, 1, 8, 0.01f, 0.55f, 1.0f, &P::syncRatio },
    { "syncEnvAmt", "Sync Env", F, 0, 6, 0.01f, 1, 0, &P::syncEnvAmt },
    { "oscDirt", "Osc Dirt", F, 0, 1, 0.01f, 1, 0.22f, &P::oscDirt },
    { "osc2Mix", "Osc 2 Mix", F, 0, 1, 0.01f, 1, 0.42f, &P::osc2Mix },
    { "osc2Semi", "Osc 2 Semi", I, -24, 24, 1, 1, 0, &P::osc2Semi },
    { "osc2Detune", "Osc 2 Detune", F, -50, 50, 0.01f, 1, 16, &P::osc2Detune },
    { "ringMod", "Ring Mod", F, 0, 1, 0.01f, 1, 0.08f, &P::ringMod },
    { "subLevel", "Sub Level", F, 0, 1, 0.01f, 1, 0.78f, &P::subLevel },
    { "subOctave", "Sub Octave", I, -2, -1, 1, 1, -1, &P::subOctave },
    { "subShape", "Sub Shape", C, 0, 1, 1, 1, 0, &P::subShape },
    { "subBypass", "Clean Sub Bypass", B, 0, 1, 1, 1, 1, &P::subBypass },
    { "filterMode", "Filter Mode", C, 0, 3, 1, 1, 0, &P::filterMode },
    { "filterCutoff", "Filter Cutoff", F, 30, 16000, 1, 0.3f, 620, &P::filterCutoff },
    { "filterReso", "Resonance", F, 0, 1, 0.01f, 1, 0.46f, &P::filterReso },
    { "filterDrive", "Filter Drive", F, 0, 1, 0.01f, 1, 0.72f, &P::filterDrive },
    { "filterEnvAmt", "Filter Env", F, -1, 1, 0.01f, 1, 0.68f, &P::filterEnvAmt },
    { "filterKeyTrk", "Filter KeyTrk", F, 0, 1, 0.01f, 1, 0.25f, &P::filterKeyTrk },
    { "foldAmt", "Wavefolder", F, 0, 1, 0.01f, 1, 0.42f, &P::foldAmt },
    { "asymClip", "Asym Clip", F, 0, 1, 0.01f, 1, 0.62f, &P::asymClip },
    { "slewAmt", "Slew Limit", F, 0, 1, 0.01f, 1, 0.12f, &P::slewAmt },
    { "crushAmt", "Bit Crush", F, 0, 1, 0.01f, 1, 0, &P::crushAmt },
    { "destMix", "Destruct Mix", F, 0, 1, 0.01f, 1, 0.92f, &P::destMix },
    { "ampAttack", "Amp Attack", F, 0.002f, 3, 0.001f, 0.35f, 0.003f, &P::ampAttack },
    { "ampDecay", "Amp Decay", F, 0.01f, 4, 0.005f, 0.4f, 0.28f, &P::ampDecay },
    { "ampSustain", "Amp Sustain", F, 0, 1, 0.01f, 1, 0.8f, &P::ampSustain },
    { "ampRelease", "Amp Release", F, 0.01f, 4, 0.005f, 0.4f, 0.12f, &P::ampRelease },
    { "modAttack", "Mod Attack", F, 0.002f, 3, 0.001f, 0.35f, 0.003f, &P::modAttack },
    { "modDecay", "Mod Decay", F, 0.01f, 4, 0.005f, 0.4f, 0.2f, &P::modDecay },
    { "modSustain", "Mod Sustain", F, 0, 1, 0.01f, 1, 0.22f, &P::modSustain },
    { "modRelease", "Mod Release", F, 0.01f, 4, 0.005f, 0.4f, 0.14f, &P::modRelease },
    { "lfoShape", "LFO Shape", C, 0, 3, 1, 1, 0, &P::lfoShape },
    { "lfoRateHz", "LFO Rate", F, 0.1f, 28, 0.05f, 0.45f, 3.2f, &P::lfoRateHz },
    { "lfoToFilter", "LFO -> Filter", F, 0, 1, 0.01f, 1, 0.1f, &P::lfoToFilter },
    { "lfoToPitch", "LFO -> Pitch", F, 0, 1, 0.01f, 1, 0, &P::lfoToPitch },
    { "lfoToFold", "LFO -> Fold", F, 0, 1, 0.01f, 1, 0.12f, &P::lfoToFold },
    { "grimeMix", "Grime Delay Mix", F, 0, 1, 0.01f, 1, 0.14f, &P::grimeMix },
    { "grimeTimeMs", "Grime Delay Time", F, 8, 320, 0.5f, 0.55f, 28, &P::grimeTimeMs },
    { "grimeFb", "Grime Feedback", F, 0, 0.85f, 0.01f, 1, 0.35f, &P::grimeFb },
    { "monoMode", "Mono Mode", B, 0, 1, 1, 1, 1, &P::monoMode },
    { "glideMs", "Glide", F, 0, 300, 0.01f, 1, 22, &P::glideMs },
    { "stereoWidth", "Stereo Width", F, 0, 1, 0.01f, 1, 0.35f, &P::stereoWidth },
    { "masterGain", "Master Output", F, 0, 1, 0.01f, 1, 0.82f, &P::masterGain },
    { "arpMode", "Arp Mode", C, 0, 5, 1, 1, 0, &P::arpMode },
    { "arpRate", "Arp Rate", C, 0, 4, 1, 1, 2, &P::arpRate },
    { "arpOctaves", "Arp Octaves", I, 1, 3, 1, 1, 2, &P::arpOctaves },
    { "arpGateLen", "Arp Gate", F, 0.15f, 0.98f, 0.01f, 1, 0.6f, &P::arpGateLen },
    { "gatePattern", "Trance Gate", C, 0, 7, 1, 1, 0, &P::gatePattern },
    { "gateDepth", "Gate Depth", F, 0, 1, 0.01f, 1, 0.9f, &P::gateDepth },
    { "gateSmooth", "Gate Smooth", F, 0, 1, 0.01f, 1, 0.18f, &P::gateSmooth },
    { "gatePan", "Gate Stereo Pan", F, 0, 1, 0.01f, 1, 0.45f, &P::gatePan },
    { "internalBpm", "Tempo BPM", F, 60, 180, 0.5f, 1, 134, &P::internalBpm },
} };

// The list must hold at least one item, because an empty one leaves no valid index to clamp to.
juce::String itemOf (std::initializer_list<const char*> items, int index)
{
    // An index outside the list takes the nearest end: with four items, -1 gives the first and 9
    // gives the fourth.
    const int last = (int) items.size() - 1;
    return items.begin()[juce::jlimit (0, last, index)];
}

// `count` has to equal the length of the list behind `itemText`. Because itemOf clamps, a count of
// 5 for the four oscillator waves would not fail but would show "Grime Saw" twice.
juce::StringArray allItems (juce::String (*itemText) (int), int count)
{
    juce::StringArray items;
    for (int i = 0; i < count; ++i)
        items.add (itemText (i));
    return items;
}
} // namespace

// The position is the value stored in gatePattern, so the maximum of 7 in that table row is
// kNumGatePatterns - 1. The extern declaration in the header gives this const array external
// linkage.
const std::array<const char*, kNumGatePatterns> kGatePatternNames { "Off", "1/8 Hammer", "1/16 Grinder", "Pump Duck",
                                                                     "Trance Slash", "Synco Stomp", "Machine Gun",
                                                                     "Broken Piston" };

const std::array<ParameterSpec, kNumParameters>& parameterSpecs()
{
    return kSpecs;
}

float getPatchValue (const KestrinPatchParams& patch, int index)
{
    // The index is not checked and must be 0 to 53. The visitor reads the field in its own type
    // and widens it to float, so a flag comes out as 0 or 1.
    return std::visit ([&patch] (auto member) { return static_cast<float> (patch.*member); }, kSpecs[(size_t) index].field);
}

void setPatchValue (KestrinPatchParams& patch, int index, float value)
{
    // The type of the field picks the conversion, not the row's `kind`, so Int and Choice rows
    // share the int branch. Nothing is clamped to the row's range here: 99 stored into oscWave
    // stays 99, so callers bring values that are in range.
    std::visit (
        [&patch, value] (auto member)
        {
            using Field = std::remove_reference_t<decltype (patch.*member)>;
            if constexpr (std::is_same_v<Field, bool>)
                patch.*member = value >= 0.5f;
            else if constexpr (std::is_same_v<Field, int>)
                patch.*member = (int) std::round (value);
            else
                patch.*member = value;
        },
        kSpecs[(size_t) index].field);
}

// The order of the names must match what the voice does with the number: its wave function makes 1
// a pulse, 2 a folded triangle, 3 a noisy saw and any other value the plain ramp.
juce::String oscWaveName (int index) { return itemOf ({ "Raw Saw", "Hard Pulse", "Fold Tri", "Grime Saw" }, index); }
juce::String subShapeName (int index) { return itemOf ({ "Pure Sine", "Warm Tri" }, index); }
juce::String filterModeName (int index) { return itemOf ({ "Dirty LP", "Scream BP", "Acid HP", "Comb Notch" }, index); }
juce::String lfoShapeName (int index) { return itemOf ({ "Sine", "Ramp Down", "Square", "Chaos S&H" }, index); }
juce::String arpModeName (int index) { return itemOf ({ "Off", "Up", "Down", "Up-Down", "Chaos", "Chord Slam" }, index); }
juce::String arpRateName (int index) { return itemOf ({ "1/4", "1/8", "1/16", "1/8T", "1/16T" }, index); }

juce::StringArray choiceItems (int index)
{
    // Held as a juce::String so that == below compares text; two plain char pointers would compare
    // addresses.
    const juce::String id = kSpecs[(size_t) index].id;
    // The count here and in the lines below is the row's maximum plus one, 3 + 1 for oscWave. The
    // three places, name list, count and table row, change together.
    if (id == "oscWave") return allItems (oscWaveName, 4);
    if (id == "subShape") return allItems (subShapeName, 2);
    if (id == "filterMode") return allItems (filterModeName, 4);
    if (id == "lfoShape") return allItems (lfoShapeName, 4);
    if (id == "arpMode") return allItems (arpModeName, 6);
    if (id == "arpRate") return allItems (arpRateName, 5);
    if (id == "gatePattern") return juce::StringArray (kGatePatternNames.data(), kNumGatePatterns);
    // A new Choice row needs its own line above, otherwise the layout would build its parameter
    // with no items.
    return {};
}

juce::AudioProcessorValueTreeState::ParameterLayout createKestrinParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (int i = 0; i < kNumParameters; ++i)
    {
        const auto& s = kSpecs[(size_t) i];
        // The 1 is JUCE's version hint, the same for every row.
        const juce::ParameterID id { s.id, 1 };
        switch (s.kind)
        {
            case ParameterKind::Float:
                // The skew goes into the range object, so it shapes the normalised 0 to 1 position
                // while the default stays in parameter units.
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    id, s.name, juce::NormalisableRange<float> (s.minimum, s.maximum, s.interval, s.skew), s.defaultValue));
                break;
            case ParameterKind::Int:
                // Bounds and default are whole numbers in the Int rows, so the casts lose nothing.
                layout.add (std::make_unique<SteppedIntParameter> (id, s.name, (int) s.minimum, (int) s.maximum,
                                                                        (int) s.defaultValue));
                break;
            case ParameterKind::Choice:
                // The default is an item index: 2 for arpRate selects "1/16". The row's minimum is
                // not passed on, which works because the Choice rows start at 0.
                layout.add (std::make_unique<juce::AudioParameterChoice> (id, s.name, choiceItems (i), (int) s.defaultValue));
                break;
            case ParameterKind::Bool:
                // Same threshold as setPatchValue uses for flags.
                layout.add (std::make_unique<juce::AudioParameterBool> (id, s.name, s.defaultValue >= 0.5f));
                break;
        }
    }
    return layout;
}
} // namespace kestrin
