/*
 * One table row per sound value drives everything here: the host parameter made from it, the patch
 * field it reads and writes, and the texts of a choice. The row number is the shared key, so
 * getPatchValue, setPatchValue and choiceItems take an index into the table that
 * createOndrelParameterLayout walks from first to last. A row's member pointer tells whether its
 * field is an int or a float, and std::visit picks the matching code. The index is not checked, so
 * callers must keep it within 0 .. kNumParameters - 1.
 */
#include "plugins/ondrel/OndrelParameters.h"

#include "plugins/common/SteppedIntParameter.h"

namespace ondrel
{
namespace
{
using plugincommon::SteppedIntParameter;

// The second oscillator's interval is a float that moves in whole semitones:
// hosts see its 37 steps as they do an integer's.
class SemitoneParameter : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;
    // The range gives the count: (24 - (-12)) / 1 + 1 = 37 steps.
    bool isDiscrete() const override { return true; }
    // A float parameter counts its steps from its interval only when asked this way.
    int getNumSteps() const override { return juce::RangedAudioParameter::getNumSteps(); }
};

using P = OndrelPatchParams;
constexpr auto F = ParameterKind::Float;
constexpr auto I = ParameterKind::Int;
constexpr auto C = ParameterKind::Choice;

// The columns follow ParameterSpec: id, name, kind, minimum, maximum, interval, skew, default,
// field. A choice's maximum is its last index, one less than its number of texts in choiceItems:
// osc1Wave runs 0 .. 4 over five texts. A skew below 1 gives low values more of the control's
// travel: with 0.28 the middle of filterCutoff is 80 + 17920 * 0.5^(1 / 0.28), about 1590 Hz.
const std::array<ParameterSpec, kNumParameters> kSpecs { {
    { "osc1Wave", "Osc 1 Wave", C, 0, 4, 1, 1, 0, &P::osc1Wave },
    { "unisonCount", "Unison Voices", I, 1, 5, 1, 1, 5, &P::unisonCount },
    { "unisonDetune", "Unison Detune", F, 0, 1, 0.001f, 1, 0.36f, &P::unisonDetune },
    { "stereoSpread", "Stereo Spread", F, 0, 1, 0.001f, 1, 0.9f, &P::stereoSpread },
    { "osc2Wave", "Osc 2 Wave", C, 0, 4, 1, 1, 3, &P::osc2Wave },
    { "osc2Semi", "Osc 2 Interval", F, -12, 24, 1, 1, 12, &P::osc2Semi },
    { "osc2Mix", "Osc 2 Mix", F, 0, 1, 0.001f, 1, 0.38f, &P::osc2Mix },
    { "bellFm", "Bell Sparkle FM", F, 0, 1, 0.001f, 1, 0.08f, &P::bellFm },
    { "airLevel", "Air / Breath", F, 0, 1, 0.001f, 1, 0.3f, &P::airLevel },
    { "filterMode", "Filter Mode", C, 0, 3, 1, 1, 0, &P::filterMode },
    { "filterCutoff", "Filter Cutoff", F, 80, 18000, 1, 0.28f, 4200, &P::filterCutoff },
    { "filterReso", "Filter Resonance", F, 0, 0.9f, 0.001f, 1, 0.16f, &P::filterReso },
    { "filterEnvAmt", "Filter Env Amt", F, -1, 1, 0.001f, 1, 0.34f, &P::filterEnvAmt },
    { "filterKeyTrk", "Filter Keytrack", F, 0, 1, 0.001f, 1, 0.45f, &P::filterKeyTrk },
    { "ampAttack", "Amp Attack", F, 0.002f, 6, 0.001f, 0.35f, 0.55f, &P::ampAttack },
    { "ampDecay", "Amp Decay", F, 0.02f, 4, 0.001f, 0.4f, 1.2f, &P::ampDecay },
    { "ampSustain", "Amp Sustain", F, 0, 1, 0.001f, 1, 0.85f, &P::ampSustain },
    { "ampRelease", "Amp Release", F, 0.03f, 6, 0.001f, 0.35f, 2.2f, &P::ampRelease },
    { "modAttack", "Mod Attack", F, 0.002f, 5, 0.001f, 0.35f, 0.8f, &P::modAttack },
    { "modDecay", "Mod Decay", F, 0.02f, 4, 0.001f, 0.4f, 1.4f, &P::modDecay },
    { "modSustain", "Mod Sustain", F, 0, 1, 0.001f, 1, 0.4f, &P::modSustain },
    { "modRelease", "Mod Release", F, 0.03f, 5, 0.001f, 0.35f, 1.8f, &P::modRelease },
    { "lfoRate", "LFO Rate", F, 0.05f, 12, 0.01f, 0.4f, 0.4f, &P::lfoRate },
    { "lfoDepth", "LFO Depth", F, 0, 1, 0.001f, 1, 0.16f, &P::lfoDepth },
    { "lfoTarget", "LFO Target", C, 0, 3, 1, 1, 0, &P::lfoTarget },
    { "arpMode", "Arp Mode", C, 0, 5, 1, 1, 0, &P::arpMode },
    { "arpRate", "Arp Rate", C, 0, 4, 1, 1, 2, &P::arpRate },
    { "arpOctaves", "Arp Octaves", I, 1, 3, 1, 1, 2, &P::arpOctaves },
    { "arpGateLen", "Arp Gate", F, 0.15f, 0.98f, 0.01f, 1, 0.65f, &P::arpGateLen },
    { "gatePattern", "Gate Pattern", C, 0, 7, 1, 1, 0, &P::gatePattern },
    { "gateDepth", "Gate Depth", F, 0, 1, 0.001f, 1, 0.78f, &P::gateDepth },
    { "gateSmooth", "Gate Air Smooth", F, 0, 1, 0.001f, 1, 0.42f, &P::gateSmooth },
    { "gatePan", "Gate Stereo Pan", F, 0, 1, 0.001f, 1, 0.6f, &P::gatePan },
    { "chorusMix", "Ensemble Chorus", F, 0, 1, 0.001f, 1, 0.5f, &P::chorusMix },
    { "delayMix", "Air Delay Mix", F, 0, 1, 0.001f, 1, 0.28f, &P::delayMix },
    { "delayFeedback", "Air Delay Feedback", F, 0, 0.84f, 0.001f, 1, 0.44f, &P::delayFeedback },
    { "delaySync", "Air Delay Sync", C, 0, 3, 1, 1, 1, &P::delaySync },
    { "reverbMix", "Shimmer Reverb Mix", F, 0, 1, 0.001f, 1, 0.58f, &P::reverbMix },
    { "reverbSize", "Cathedral Size", F, 0, 1, 0.001f, 1, 0.84f, &P::reverbSize },
    { "shimmerAmt", "Octave Shimmer", F, 0, 1, 0.001f, 1, 0.58f, &P::shimmerAmt },
    { "stereoWidth", "Heavenly Width", F, 0, 1, 0.001f, 1, 0.88f, &P::stereoWidth },
    { "polyMode", "Play Mode", C, 0, 1, 1, 1, 0, &P::polyMode },
    { "glide", "Glide", F, 0, 0.5f, 0.001f, 0.5f, 0.04f, &P::glide },
    { "internalBpm", "Tempo BPM", F, 60, 180, 0.5f, 1, 124, &P::internalBpm },
    { "outputGain", "Master Gain", F, 0, 1.5f, 0.001f, 1, 0.85f, &P::outputGain },
} };
} // namespace

const std::array<ParameterSpec, kNumParameters>& parameterSpecs()
{
    // The table lives as long as the program, so callers may keep the reference and the id
    // pointers in it.
    return kSpecs;
}

float getPatchValue (const OndrelPatchParams& patch, int index)
{
    // The variant holds a pointer to an int or a float member; the generic lambda compiles for
    // both and returns either as a float.
    return std::visit ([&patch] (auto member) { return static_cast<float> (patch.*member); }, kSpecs[(size_t) index].field);
}

// The value is not held to the row's range. An int field needs a finite number that fits an int,
// because casting any other is undefined.
void setPatchValue (OndrelPatchParams& patch, int index, float value)
{
    std::visit (
        [&patch, value] (auto member)
        {
            using Field = std::remove_reference_t<decltype (patch.*member)>;
            // Halves round away from zero, so 2.5 becomes 3. Reading a patch from JSON truncates
            // instead: 2.7 gives 3 here and 2 there. osc2Semi is a float field and keeps its
            // fraction.
            if constexpr (std::is_same_v<Field, int>)
                patch.*member = (int) std::round (value);
            else
                patch.*member = value;
        },
        kSpecs[(size_t) index].field);
}

// The position of a text is the value the patch stores and the engine tests, such as 3 for "Choir
// Halo" or 1 for "Mono Legato". Reordering a list would change the sound of stored patches.
juce::StringArray choiceItems (int index)
{
    // As a juce::String, == compares the characters; two plain char pointers would compare
    // addresses.
    const juce::String id = kSpecs[(size_t) index].id;
    if (id == "osc1Wave" || id == "osc2Wave")
        return { "Soft Supersaw", "Silk Triangle", "Angelic Choir", "Crystal Glass", "Warm Sine" };
    if (id == "filterMode")
        return { "Silk LP 12", "Velvet LP 24", "Airy BP", "Choir Halo" };
    // The voice renderer tests these same numbers: 0 moves the cutoff, 1 the pitch, 2 the pan and
    // 3 the breath level.
    if (id == "lfoTarget")
        return { "Filter", "Vibrato", "Pan Drift", "Air Glow" };
    if (id == "arpMode")
        return { "Off", "Up", "Down", "Up-Down", "Sparkle", "Chord Pulse" };
    if (id == "arpRate")
        return { "1/4", "1/8", "1/16", "1/8T", "1/16T" };
    if (id == "gatePattern")
        return { "Off", "1/8 Pulse", "1/16 Shimmer", "Angelic Swell", "Trance Lift", "Syncopated Halo", "Flutter Wings",
                 "Dotted Cascade" };
    if (id == "delaySync")
        return { "1/8", "3/16 Dot", "1/4", "3/8 Dot" };
    if (id == "polyMode")
        return { "Poly 12", "Mono Legato" };
    return {};
}

juce::AudioProcessorValueTreeState::ParameterLayout createOndrelParameterLayout()
{
    // The layout takes ownership of each parameter added, in table order, so a parameter's place
    // matches its row.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (int i = 0; i < kNumParameters; ++i)
    {
        const auto& s = kSpecs[(size_t) i];
        // Version hint 0: the ids are plain strings to the host.
        const juce::ParameterID id { s.id, 0 };
        switch (s.kind)
        {
            case ParameterKind::Float:
                if (juce::String (s.id) == "osc2Semi")
                    layout.add (std::make_unique<SemitoneParameter> (
                        id, s.name, juce::NormalisableRange<float> (s.minimum, s.maximum, s.interval, s.skew), s.defaultValue));
                else
                    layout.add (std::make_unique<juce::AudioParameterFloat> (
                        id, s.name, juce::NormalisableRange<float> (s.minimum, s.maximum, s.interval, s.skew), s.defaultValue));
                break;
            case ParameterKind::Int:
                // The table holds floats; the bounds and defaults of the int rows are whole, so
                // these casts lose nothing.
                layout.add (std::make_unique<SteppedIntParameter> (id, s.name, (int) s.minimum, (int) s.maximum,
                                                                        (int) s.defaultValue));
                break;
            case ParameterKind::Choice:
                // The parameter's range comes from the number of texts, not from the row's
                // maximum, so the two have to agree.
                layout.add (std::make_unique<juce::AudioParameterChoice> (id, s.name, choiceItems (i), (int) s.defaultValue));
                break;
        }
    }
    return layout;
}
} // namespace ondrel
