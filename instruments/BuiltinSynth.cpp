#include "instruments/BuiltinSynth.h"

#include <cmath>

namespace velmora
{
namespace
{
constexpr std::array<BuiltinSynth::Preset, BuiltinSynth::kNumPresets> kPresets { {
    { "Acid Bass", 280.0f, 2400.0f, 0.003f, 0.16f, 0.45f, 0.07f, 0.62f },
    { "Poly Saw", 1200.0f, 3200.0f, 0.008f, 0.25f, 0.7f, 0.22f, 0.25f },
    { "FM Pluck", 1800.0f, 4800.0f, 0.002f, 0.22f, 0.15f, 0.18f, 0.18f },
    { "Warm Pad", 700.0f, 1500.0f, 0.24f, 0.6f, 0.8f, 0.55f, 0.22f },
    { "Sub Sine", 600.0f, 400.0f, 0.004f, 0.1f, 0.9f, 0.1f, 0.05f },
} };

constexpr double kTwoPi = juce::MathConstants<double>::twoPi;
constexpr float kStateLimit = 4.0f;
constexpr float kReleaseFloor = 0.0001f;
constexpr float kOutputGain = 0.42f;
constexpr double kSecondOscDetune = 1.0055;

// Presets 1 and 3 run separate left and right filters; the rest are mono.
bool hasStereoFilters (int preset) noexcept { return preset == 1 || preset == 3; }

// Very high notes at low rates step more than a cycle per sample; taking the
// whole cycles off keeps the phase in 0..1 where a single subtraction would not.
inline void advancePhase (double& phase, double increment) noexcept
{
    phase += increment;
    if (phase >= 1.0)
        phase -= std::floor (phase);
}

// sin(x) for |x| <= pi/2 by its Taylor series to x^11, whose error there is
// below 1e-8. The filter coefficient needs a sine for every voice and sample,
// always of an argument between 0 and 0.42 pi, so no range reduction.
inline float sinWithinQuarterTurn (float x) noexcept
{
    const float x2 = x * x;
    return x * (1.0f + x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f + x2 * (1.0f / 362880.0f + x2 * (-1.0f / 39916800.0f))))));
}

struct StereoInput
{
    float left, right;
};

// The naive saw, square and triangle jump (or turn) between samples, and
// everything above Nyquist folds back as inharmonic tones. Two-sample
// polynomial corrections around each jump (polyBLEP) and each corner
// (polyBLAMP) take most of that out and leave the harmonics below a few
// kilohertz as they were. t is the phase 0..1, dt the phase step per sample.
inline double polyBlep (double t, double dt) noexcept
{
    if (t < dt)
    {
        const auto x = t / dt;
        return x + x - x * x - 1.0;
    }
    if (t > 1.0 - dt)
    {
        const auto x = (t - 1.0) / dt;
        return x * x + x + x + 1.0;
    }
    return 0.0;
}

// The integral of the step correction, for a unit change of slope per sample.
inline double polyBlamp (double t, double dt) noexcept
{
    if (t < dt)
    {
        const auto x = 1.0 - t / dt;
        return x * x * x * (1.0 / 6.0);
    }
    if (t > 1.0 - dt)
    {
        const auto x = 1.0 + (t - 1.0) / dt;
        return x * x * x * (1.0 / 6.0);
    }
    return 0.0;
}

// 2p - 1 with its jump at the wrap smoothed.
inline double bandLimitedSaw (double phase, double dt) noexcept
{
    return 2.0 * phase - 1.0 - polyBlep (phase, dt);
}

// +1 in the first half of the cycle, -1 in the second, both jumps smoothed.
inline double bandLimitedSquare (double phase, double dt) noexcept
{
    auto value = phase < 0.5 ? 1.0 : -1.0;
    if (phase < dt || phase > 1.0 - dt)
        value += polyBlep (phase, dt);
    else if (std::abs (phase - 0.5) < dt)
        value -= polyBlep (phase + 0.5 - (phase >= 0.5 ? 1.0 : 0.0), dt);
    return value;
}

// The saw 2p - 1 and the triangle 4 |p - 0.5| - 1 of one phase, whose
// slope turns by 8 per cycle at both corners. Most samples lie away from
// the wrap and the middle, where neither needs a correction.
inline void bandLimitedSawAndTriangle (double phase, double dt, float& saw, float& triangle) noexcept
{
    auto s = 2.0 * phase - 1.0;
    auto t = 4.0 * std::abs (phase - 0.5) - 1.0;
    if (phase < dt || phase > 1.0 - dt)
    {
        s -= polyBlep (phase, dt);
        t -= 8.0 * dt * polyBlamp (phase, dt);
    }
    else if (std::abs (phase - 0.5) < dt)
    {
        t += 8.0 * dt * polyBlamp (phase + 0.5 - (phase >= 0.5 ? 1.0 : 0.0), dt);
    }
    saw = (float) s;
    triangle = (float) t;
}

// Phase steps per sample of the two oscillators; the corrections need them.
struct PhaseSteps
{
    double first, second;
};

inline StereoInput oscillators (int preset, const BuiltinSynth::Voice& v, PhaseSteps steps) noexcept
{
    switch (preset)
    {
        case 0:
        {
            const auto in = (float) (0.75 * bandLimitedSaw (v.phase1, steps.first)
                                     + 0.35 * bandLimitedSquare (v.phase2, steps.second));
            return { in, in };
        }
        case 2:
        {
            // Phases stay double so they never drift; single-precision sines
            // are ample for the waveform and cost half as much.
            const float index = 2.6f * v.filterEnv + 0.25f;
            const float modulator = std::sin ((float) (kTwoPi * 2.0 * v.phase2));
            const float in = std::sin ((float) (kTwoPi * v.phase1) + index * modulator);
            return { in, in };
        }
        case 4:
        {
            const float in = std::sin ((float) (kTwoPi * v.phase1));
            return { in, in };
        }
        default: // 1 and 3
        {
            float saw1, tri1;
            bandLimitedSawAndTriangle (v.phase1, steps.first, saw1, tri1);
            const auto saw2 = (float) bandLimitedSaw (v.phase2, steps.second);
            return { 0.55f * saw1 + 0.35f * saw2 + 0.25f * tri1, 0.35f * saw1 + 0.55f * saw2 + 0.25f * tri1 };
        }
    }
}

// One Chamberlin state-variable step; returns the low-pass output.
inline float filterStep (float input, float f, float damping, float& low, float& band) noexcept
{
    band = juce::jlimit (-kStateLimit, kStateLimit, band + f * (input - low - damping * band));
    low = juce::jlimit (-kStateLimit, kStateLimit, low + f * band);
    return low;
}
} // namespace

struct BuiltinSynth::BlockConstants
{
    int preset;
    const Preset* row;
    double sampleRate;
    float attackStep, decayStep, releaseStep;
    float filterEnvFactor;
    float damping;
    float cutoff;
    // The filter frequency is base + envelope x amount, held between 60 Hz
    // and the ceiling, with the cutoff control already in both terms.
    double cutoffBaseHz, cutoffAmountHz, cutoffCeilingHz;
};

const BuiltinSynth::Preset& BuiltinSynth::presetInfo (int presetIndex) noexcept
{
    return kPresets[(size_t) clampPreset (presetIndex)];
}

juce::String BuiltinSynth::presetName (int presetIndex)
{
    if (presetIndex < 0 || presetIndex >= kNumPresets)
        return kPresets[1].name;
    return kPresets[(size_t) presetIndex].name;
}

double BuiltinSynth::filterCutoffHz (int presetIndex, float filterEnv, float cutoffControl, double rate) noexcept
{
    // The same arithmetic as the render's, which keeps the two scaled terms per block.
    const auto& row = presetInfo (presetIndex);
    const double scale = juce::jlimit (0.0f, 1.0f, cutoffControl) * 1.65 + 0.35;
    return juce::jlimit (60.0, 0.42 * rate, row.baseCutoffHz * scale + filterEnv * (row.filterEnvAmountHz * scale));
}

bool BuiltinSynth::anyVoiceActive() const noexcept
{
    for (const auto& v : voices)
        if (v.active)
            return true;
    return false;
}

bool BuiltinSynth::anyVoiceActiveOnTrack (int track) const noexcept
{
    for (const auto& v : voices)
        if (v.active && (track < 0 || v.track == track))
            return true;
    return false;
}

template <typename Fn>
void BuiltinSynth::forMatchingVoices (int track, int voiceTag, Fn&& fn) noexcept
{
    for (auto& v : voices)
        if (v.active && v.track == track && v.voiceTag == voiceTag)
            fn (v);
}

void BuiltinSynth::noteOn (int track, int voiceTag, float newPitch, float velocity, bool glide) noexcept
{
    Voice* found = nullptr;
    for (auto& v : voices)
    {
        if (v.active && v.track == track && v.voiceTag == voiceTag)
        {
            found = &v;
            break;
        }
    }

    Voice* target = found;
    if (found != nullptr && glide)
    {
        found->targetPitch = newPitch;
    }
    else
    {
        if (target == nullptr)
        {
            for (auto& v : voices)
            {
                if (! v.active)
                {
                    target = &v;
                    break;
                }
            }
        }
        if (target == nullptr)
            target = &voices[0];

        target->pitch = newPitch;
        target->targetPitch = newPitch;
        target->stage = attackStage;
        target->level = 0.0f;
        target->filterEnv = 1.0f;
    }

    target->active = true;
    target->track = track;
    target->voiceTag = voiceTag;
    target->pitchOffset = 0.0f;
    target->velocity = juce::jlimit (0.05f, 1.0f, velocity);
    target->volume = 1.0f;
    target->pan = 0.0f;
}

void BuiltinSynth::noteOff (int track, int voiceTag) noexcept
{
    forMatchingVoices (track, voiceTag, [] (Voice& v) { v.stage = releaseStage; });
}

void BuiltinSynth::setPitchOffset (int track, int voiceTag, float semitones) noexcept
{
    forMatchingVoices (track, voiceTag, [semitones] (Voice& v) { v.pitchOffset = semitones; });
}

void BuiltinSynth::glideStep (int track, int voiceTag, float stepSemitones) noexcept
{
    const float step = std::abs (stepSemitones);
    forMatchingVoices (track, voiceTag, [step] (Voice& v) {
        const float distance = v.targetPitch - v.pitch;
        if (std::abs (distance) <= step)
            v.pitch = v.targetPitch;
        else
            v.pitch += distance > 0.0f ? step : -step;
    });
}

void BuiltinSynth::setVolume (int track, int voiceTag, float value) noexcept
{
    const float volume = juce::jlimit (0.0f, 1.5f, value);
    forMatchingVoices (track, voiceTag, [volume] (Voice& v) { v.volume = volume; });
}

void BuiltinSynth::setPan (int track, int voiceTag, float value) noexcept
{
    const float pan = juce::jlimit (-1.0f, 1.0f, value);
    forMatchingVoices (track, voiceTag, [pan] (Voice& v) { v.pan = pan; });
}

void BuiltinSynth::stopTrack (int track) noexcept
{
    for (auto& v : voices)
        if (v.active && v.track == track)
            v.active = false;
}

void BuiltinSynth::reset() noexcept
{
    for (auto& v : voices)
        v.active = false;
}

void BuiltinSynth::renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int track) noexcept
{
    if (buffer.getNumChannels() < 2 || numSamples <= 0 || startSample < 0)
        return;
    numSamples = juce::jmin (numSamples, buffer.getNumSamples() - startSample);
    if (numSamples <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    const auto& row = presetInfo (preset);
    const double sr = sampleRate;
    BlockConstants k;
    k.preset = preset;
    k.row = &row;
    k.sampleRate = sr;
    k.attackStep = (float) (1.0 / juce::jmax (row.attackSec * sr, 1.0));
    k.decayStep = (float) ((1.0 - row.sustain) / juce::jmax (row.decaySec * sr, 1.0));
    k.releaseStep = (float) (1.0 / juce::jmax (row.releaseSec * sr, 1.0));
    k.filterEnvFactor = (float) std::exp (-1.0 / juce::jmax (row.decaySec * sr, 1.0));
    k.damping = 1.0f - 0.85f * row.resonance;
    k.cutoff = cutoff;
    const double scale = juce::jlimit (0.0f, 1.0f, cutoff) * 1.65 + 0.35;
    k.cutoffBaseHz = row.baseCutoffHz * scale;
    k.cutoffAmountHz = row.filterEnvAmountHz * scale;
    k.cutoffCeilingHz = 0.42 * sr;

    float* left = buffer.getWritePointer (0, startSample);
    float* right = buffer.getWritePointer (1, startSample);

    for (auto& v : voices)
        if (v.active && (track < 0 || v.track == track))
            renderVoice (v, k, left, right, numSamples);
}

// One sample of the amplitude envelope; false once the release has ended
// and the voice fell silent.
bool BuiltinSynth::advanceEnvelope (Voice& v, const BlockConstants& k) noexcept
{
    switch (v.stage)
    {
        case attackStage:
            v.level += k.attackStep;
            if (v.level >= 1.0f)
            {
                v.level = 1.0f;
                v.stage = decayStage;
            }
            return true;
        case decayStage:
            v.level -= k.decayStep;
            if (v.level <= k.row->sustain)
            {
                v.level = k.row->sustain;
                v.stage = sustainStage;
            }
            return true;
        case releaseStage:
            v.level -= k.releaseStep;
            if (v.level <= kReleaseFloor)
            {
                v.level = 0.0f;
                v.active = false;
                return false;
            }
            return true;
        default:
            return true;
    }
}

void BuiltinSynth::renderVoice (Voice& voice, const BlockConstants& k, float* left, float* right, int numSamples) noexcept
{
    // Work on a local copy: the output pointers could alias the voice's
    // floats as far as the compiler knows, which would keep every state
    // value in memory for the whole loop.
    Voice v = voice;

    const double sr = k.sampleRate;
    const double fundamental = 440.0 * std::pow (2.0, ((double) v.pitch + v.pitchOffset - 69.0) / 12.0);
    const double increment1 = fundamental / sr;
    const double increment2 = k.preset == 0 ? fundamental / (2.0 * sr) : kSecondOscDetune * fundamental / sr;
    // Past half a cycle per sample the corrections would overlap; such notes
    // only happen far above the keyboard at low rates.
    const PhaseSteps steps { juce::jmin (increment1, 0.5), juce::jmin (increment2, 0.5) };

    const double theta = (v.pan + 1.0) * juce::MathConstants<double>::pi / 4.0;
    const double voiceGain = (double) v.velocity * v.volume * kOutputGain;
    const auto gainL = (float) (std::cos (theta) * voiceGain);
    const auto gainR = (float) (std::sin (theta) * voiceGain);

    const bool stereo = hasStereoFilters (k.preset);
    const auto piOverRate = (float) (juce::MathConstants<double>::pi / sr);

    for (int i = 0; i < numSamples; ++i)
    {
        if (! advanceEnvelope (v, k))
            break; // released to silence; this sample stays unwritten

        v.filterEnv *= k.filterEnvFactor;

        const auto in = oscillators (k.preset, v, steps);
        const auto fc = (float) juce::jlimit (60.0, k.cutoffCeilingHz, k.cutoffBaseHz + v.filterEnv * k.cutoffAmountHz);
        const float f = juce::jmin (2.0f * sinWithinQuarterTurn (piOverRate * fc), 0.85f);

        const float outL = filterStep (in.left, f, k.damping, v.lowL, v.bandL);
        const float outR = stereo ? filterStep (in.right, f, k.damping, v.lowR, v.bandR) : outL;

        left[i] += outL * v.level * gainL;
        right[i] += outR * v.level * gainR;

        advancePhase (v.phase1, increment1);
        advancePhase (v.phase2, increment2);
    }

    voice = v;
}
} // namespace velmora
