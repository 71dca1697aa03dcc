#include "instruments/BuiltinSynth.h"
#include "instruments/VoiceMath.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <emmintrin.h>

namespace velmora
{
// The render copies voices in and out of its loops on the audio thread.
static_assert (std::is_trivially_copyable_v<BuiltinSynth::Voice>);

namespace
{
constexpr std::array<BuiltinSynth::Preset, BuiltinSynth::kNumPresets> kPresets { {
    { "Acid Bass", 280.0f, 2400.0f, 0.003f, 0.16f, 0.45f, 0.07f, 0.62f },
    { "Poly Saw", 1200.0f, 3200.0f, 0.008f, 0.25f, 0.7f, 0.22f, 0.25f },
    { "FM Pluck", 1800.0f, 4800.0f, 0.002f, 0.22f, 0.15f, 0.18f, 0.18f },
    { "Warm Pad", 700.0f, 1500.0f, 0.24f, 0.6f, 0.8f, 0.55f, 0.22f },
    { "Sub Sine", 600.0f, 400.0f, 0.004f, 0.1f, 0.9f, 0.1f, 0.05f },
} };

constexpr float kStateLimit = 4.0f;
constexpr float kReleaseFloor = 0.0001f;
constexpr float kOutputGain = 0.42f;
constexpr double kSecondOscDetune = 1.0055;

// Voices rendered side by side, one in each float of an SSE register: their
// loops are chains of dependent steps (filter, envelope, phase), which four
// voices walk for the price of one.
constexpr int kLanes = 4;

// Samples between two exact reckonings of a voice's filter coefficient,
// which is ramped between them: the filter envelope moves over thousands of
// samples. Each voice counts its own spans, so block sizes change nothing.
constexpr int kControlSpan = 32;

// The phase step of a frequency, as a fraction of a turn in units of 2^-64.
// Very high notes at low rates step more than a cycle per sample; only the
// part of a cycle matters once the phase wraps.
inline std::uint64_t phaseIncrement (double turnsPerSample) noexcept
{
    return (std::uint64_t) std::ldexp (turnsPerSample - std::floor (turnsPerSample), 64);
}

// Four lanes' phases, two 64-bit ones in each register; the oscillators
// read the top 32 bits of each.
struct LanePhases
{
    __m128i lanes01, lanes23;

    static LanePhases load (const std::uint64_t* p) noexcept
    {
        return { _mm_load_si128 (reinterpret_cast<const __m128i*> (p)), _mm_load_si128 (reinterpret_cast<const __m128i*> (p + 2)) };
    }

    void advance (const LanePhases& increment) noexcept
    {
        lanes01 = _mm_add_epi64 (lanes01, increment.lanes01);
        lanes23 = _mm_add_epi64 (lanes23, increment.lanes23);
    }

    __m128i top() const noexcept
    {
        return _mm_castps_si128 (_mm_shuffle_ps (_mm_castsi128_ps (lanes01), _mm_castsi128_ps (lanes23), _MM_SHUFFLE (3, 1, 3, 1)));
    }
};

inline __m128 select (__m128 mask, __m128 ifSet, __m128 otherwise) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, ifSet), _mm_andnot_ps (mask, otherwise));
}

// The phases as 0..1.
inline __m128 unitPhase (__m128i phase) noexcept
{
    return _mm_mul_ps (_mm_cvtepi32_ps (_mm_srli_epi32 (phase, 8)), _mm_set1_ps (1.0f / 16777216.0f));
}

// The same points of the cycle as -1/2..1/2.
inline __m128 centredPhase (__m128i phase) noexcept
{
    return _mm_mul_ps (_mm_cvtepi32_ps (phase), _mm_set1_ps (1.0f / 4294967296.0f));
}

// sin (2 pi t) for |t| <= 1/2: the outer quarters folded onto the inner ones,
// as sin (pi - a) = sin (a), then voicemath::sinWithinQuarterTurn's series.
[[gnu::always_inline]] inline __m128 sinOfCentredTurns (__m128 t) noexcept
{
    t = _mm_min_ps (t, _mm_sub_ps (_mm_set1_ps (0.5f), t));
    t = _mm_max_ps (t, _mm_sub_ps (_mm_set1_ps (-0.5f), t));
    const auto x = _mm_mul_ps (t, _mm_set1_ps (6.28318531f));
    const auto x2 = _mm_mul_ps (x, x);
    auto p = _mm_set1_ps (-1.0f / 39916800.0f);
    p = _mm_add_ps (_mm_mul_ps (p, x2), _mm_set1_ps (1.0f / 362880.0f));
    p = _mm_add_ps (_mm_mul_ps (p, x2), _mm_set1_ps (-1.0f / 5040.0f));
    p = _mm_add_ps (_mm_mul_ps (p, x2), _mm_set1_ps (1.0f / 120.0f));
    p = _mm_add_ps (_mm_mul_ps (p, x2), _mm_set1_ps (-1.0f / 6.0f));
    p = _mm_add_ps (_mm_mul_ps (p, x2), _mm_set1_ps (1.0f));
    return _mm_mul_ps (x, p);
}

// sin (2 pi turns) for |turns| < 2^22; the nearest whole turn comes off first.
[[gnu::always_inline]] inline __m128 sinOfTurns (__m128 turns) noexcept
{
    return sinOfCentredTurns (_mm_sub_ps (turns, _mm_cvtepi32_ps (_mm_cvtps_epi32 (turns))));
}

// The naive saw, square and triangle jump (or turn) between samples, and
// everything above Nyquist folds back as inharmonic tones. Two-sample
// polynomial corrections around each jump (polyBLEP) and each corner
// (polyBLAMP) take most of that out and leave the harmonics below a few
// kilohertz as they were. Both are zero away from the wrap of phase t (0..1);
// dt is the phase step per sample (at most 1/2), a and b the distances to
// the wrap in steps: 1 - t / dt after it, 1 + (t - 1) / dt before it.
struct WrapCorrections
{
    __m128 step;   // for a jump of -2 at the wrap
    __m128 corner; // for a unit change of slope per sample
    __m128 nearWrap;
};

[[gnu::always_inline]] inline WrapCorrections wrapCorrections (__m128 t, __m128 dt, __m128 inverseDt) noexcept
{
    const auto one = _mm_set1_ps (1.0f);
    const auto after = _mm_cmplt_ps (t, dt);
    const auto before = _mm_cmpgt_ps (t, _mm_sub_ps (one, dt));
    const auto a = _mm_sub_ps (one, _mm_mul_ps (t, inverseDt));
    const auto b = _mm_add_ps (one, _mm_mul_ps (_mm_sub_ps (t, one), inverseDt));
    const auto a2 = _mm_mul_ps (a, a), b2 = _mm_mul_ps (b, b);
    const auto sixth = _mm_set1_ps (1.0f / 6.0f);
    return { _mm_or_ps (_mm_and_ps (after, _mm_sub_ps (_mm_setzero_ps(), a2)), _mm_and_ps (before, b2)),
             _mm_mul_ps (_mm_or_ps (_mm_and_ps (after, _mm_mul_ps (a2, a)), _mm_and_ps (before, _mm_mul_ps (b2, b))), sixth),
             _mm_or_ps (after, before) };
}

// Most samples lie a step or more away from every jump and corner, where
// the corrections are zero; these tell whether any lane needs them.
inline bool anyNearWrap (__m128 p, __m128 dt) noexcept
{
    const auto near = _mm_or_ps (_mm_cmplt_ps (p, dt), _mm_cmpgt_ps (p, _mm_sub_ps (_mm_set1_ps (1.0f), dt)));
    return _mm_movemask_ps (near) != 0;
}

inline bool anyNearWrapOrMiddle (__m128 p, __m128 fromMiddle, __m128 dt) noexcept
{
    const auto near = _mm_or_ps (_mm_or_ps (_mm_cmplt_ps (p, dt), _mm_cmpgt_ps (p, _mm_sub_ps (_mm_set1_ps (1.0f), dt))),
                                 _mm_cmplt_ps (fromMiddle, dt));
    return _mm_movemask_ps (near) != 0;
}

inline __m128 distanceFromMiddle (__m128 p) noexcept
{
    return _mm_and_ps (_mm_sub_ps (p, _mm_set1_ps (0.5f)), _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
}

inline __m128i halfTurnOn (__m128i phase) noexcept
{
    return _mm_add_epi32 (phase, _mm_set1_epi32 (INT32_MIN));
}

// 2p - 1 with its jump at the wrap smoothed.
[[gnu::always_inline]] inline __m128 bandLimitedSaw (__m128i phase, __m128 dt, __m128 inverseDt) noexcept
{
    const auto p = unitPhase (phase);
    auto saw = _mm_sub_ps (_mm_add_ps (p, p), _mm_set1_ps (1.0f));
    if (anyNearWrap (p, dt))
        saw = _mm_sub_ps (saw, wrapCorrections (p, dt, inverseDt).step);
    return saw;
}

// +1 in the first half of the cycle, -1 in the second, both jumps smoothed;
// the one in the middle is the wrap of the phase half a turn on.
[[gnu::always_inline]] inline __m128 bandLimitedSquare (__m128i phase, __m128 dt, __m128 inverseDt) noexcept
{
    const auto p = unitPhase (phase);
    auto square = select (_mm_cmplt_ps (p, _mm_set1_ps (0.5f)), _mm_set1_ps (1.0f), _mm_set1_ps (-1.0f));
    if (anyNearWrapOrMiddle (p, distanceFromMiddle (p), dt))
    {
        const auto atWrap = wrapCorrections (p, dt, inverseDt);
        const auto atMiddle = wrapCorrections (unitPhase (halfTurnOn (phase)), dt, inverseDt);
        square = _mm_sub_ps (_mm_add_ps (square, atWrap.step), _mm_andnot_ps (atWrap.nearWrap, atMiddle.step));
    }
    return square;
}

// The saw 2p - 1 and the triangle 4 |p - 1/2| - 1 of one phase, whose slope
// turns by 8 per cycle at both corners.
[[gnu::always_inline]] inline void bandLimitedSawAndTriangle (__m128i phase, __m128 dt, __m128 inverseDt, __m128& saw, __m128& triangle) noexcept
{
    const auto one = _mm_set1_ps (1.0f);
    const auto p = unitPhase (phase);
    const auto fromMiddle = distanceFromMiddle (p);
    saw = _mm_sub_ps (_mm_add_ps (p, p), one);
    triangle = _mm_sub_ps (_mm_mul_ps (_mm_set1_ps (4.0f), fromMiddle), one);
    if (anyNearWrapOrMiddle (p, fromMiddle, dt))
    {
        const auto atWrap = wrapCorrections (p, dt, inverseDt);
        const auto atMiddle = wrapCorrections (unitPhase (halfTurnOn (phase)), dt, inverseDt);
        const auto corners = _mm_sub_ps (_mm_andnot_ps (atWrap.nearWrap, atMiddle.corner), atWrap.corner);
        saw = _mm_sub_ps (saw, atWrap.step);
        triangle = _mm_add_ps (triangle, _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (8.0f), dt), corners));
    }
}

// ((sum + lane 0) + lane 1) + ... in float steps.
inline float addLanesInOrder (float sum, __m128 x) noexcept
{
    sum += _mm_cvtss_f32 (x);
    sum += _mm_cvtss_f32 (_mm_shuffle_ps (x, x, _MM_SHUFFLE (1, 1, 1, 1)));
    sum += _mm_cvtss_f32 (_mm_movehl_ps (x, x));
    return sum + _mm_cvtss_f32 (_mm_shuffle_ps (x, x, _MM_SHUFFLE (3, 3, 3, 3)));
}

// The four lanes' oscillator phases (the top 32 bits of them) and the phase
// steps their corrections need.
struct Oscillators
{
    __m128i phase1, phase2;
    __m128 step1, step2, inverseStep1, inverseStep2;
};

struct StereoInput
{
    __m128 left, right;
};

template <int Preset>
[[gnu::always_inline]] inline StereoInput oscillators (const Oscillators& o, __m128 filterEnv) noexcept
{
    if constexpr (Preset == 0)
    {
        const auto in = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (0.75f), bandLimitedSaw (o.phase1, o.step1, o.inverseStep1)),
                                    _mm_mul_ps (_mm_set1_ps (0.35f), bandLimitedSquare (o.phase2, o.step2, o.inverseStep2)));
        return { in, in };
    }
    else if constexpr (Preset == 2)
    {
        // The modulator runs at twice the second oscillator's phase.
        const auto index = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (2.6f), filterEnv), _mm_set1_ps (0.25f));
        const auto modulator = sinOfCentredTurns (centredPhase (_mm_slli_epi32 (o.phase2, 1)));
        const auto offset = _mm_mul_ps (_mm_mul_ps (index, modulator), _mm_set1_ps ((float) (1.0 / juce::MathConstants<double>::twoPi)));
        const auto in = sinOfTurns (_mm_add_ps (unitPhase (o.phase1), offset));
        return { in, in };
    }
    else if constexpr (Preset == 4)
    {
        const auto in = sinOfCentredTurns (centredPhase (o.phase1));
        return { in, in };
    }
    else // 1 and 3
    {
        __m128 saw1, tri1;
        bandLimitedSawAndTriangle (o.phase1, o.step1, o.inverseStep1, saw1, tri1);
        const auto saw2 = bandLimitedSaw (o.phase2, o.step2, o.inverseStep2);
        const auto tri = _mm_mul_ps (_mm_set1_ps (0.25f), tri1);
        return { _mm_add_ps (_mm_add_ps (_mm_mul_ps (_mm_set1_ps (0.55f), saw1), _mm_mul_ps (_mm_set1_ps (0.35f), saw2)), tri),
                 _mm_add_ps (_mm_add_ps (_mm_mul_ps (_mm_set1_ps (0.35f), saw1), _mm_mul_ps (_mm_set1_ps (0.55f), saw2)), tri) };
    }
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
    float piOverRate;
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

void BuiltinSynth::setSampleRate (double newRate) noexcept
{
    const auto rate = juce::jmax (8000.0, newRate);
    if (rate != sampleRate)
        restartControlSpans();
    sampleRate = rate;
}

void BuiltinSynth::setPreset (int newPreset) noexcept
{
    const auto clamped = clampPreset (newPreset);
    if (clamped != preset)
        restartControlSpans();
    preset = clamped;
}

void BuiltinSynth::setCutoff (float value) noexcept
{
    const auto clamped = juce::jlimit (0.0f, 1.0f, value);
    if (clamped != cutoff)
        restartControlSpans();
    cutoff = clamped;
}

void BuiltinSynth::restartControlSpans() noexcept
{
    for (auto& v : voices)
        v.controlCountdown = 0;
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
    target->controlCountdown = 0;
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

    k.piOverRate = (float) (juce::MathConstants<double>::pi / sr);

    float* left = buffer.getWritePointer (0, startSample);
    float* right = buffer.getWritePointer (1, startSample);

    // In voice order, so each sample sums the voices as one after the other would.
    std::array<Voice*, kNumVoices> playing {};
    int count = 0;
    for (auto& v : voices)
        if (v.active && (track < 0 || v.track == track))
            playing[(size_t) count++] = &v;

    for (int first = 0; first < count; first += kLanes)
    {
        const auto lanes = juce::jmin (kLanes, count - first);
        auto* group = playing.data() + first;
        switch (k.preset)
        {
            case 0: renderLanes<0> (group, lanes, k, left, right, numSamples); break;
            case 2: renderLanes<2> (group, lanes, k, left, right, numSamples); break;
            case 4: renderLanes<4> (group, lanes, k, left, right, numSamples); break;
            case 3: renderLanes<3> (group, lanes, k, left, right, numSamples); break;
            default: renderLanes<1> (group, lanes, k, left, right, numSamples); break;
        }
    }
}

// The filter coefficient of a filter-envelope value.
float BuiltinSynth::filterCoefficient (float filterEnv, const BlockConstants& k) noexcept
{
    const auto fc = (float) juce::jlimit (60.0, k.cutoffCeilingHz, k.cutoffBaseHz + filterEnv * k.cutoffAmountHz);
    return juce::jmin (2.0f * voicemath::sinWithinQuarterTurn (k.piOverRate * fc), 0.85f);
}

template <int Preset>
void BuiltinSynth::renderLanes (Voice* const* group, int lanes, const BlockConstants& k, float* left, float* right, int numSamples) noexcept
{
    // Copies: the output pointers could alias the voices' floats as far as
    // the compiler knows, which would keep their state in memory.
    std::array<Voice, kLanes> v {};
    std::array<bool, kLanes> sounding {};

    // One value per lane, the loop's registers stored here and loaded again
    // around the rare steps that look at lanes one by one. A lane without a
    // voice has no gain and an envelope that never moves.
    constexpr float never = std::numeric_limits<float>::infinity();
    alignas (16) float level[kLanes] {}, envStep[kLanes] {}, envAbove[kLanes] { never, never, never, never },
        envBelow[kLanes] { -never, -never, -never, -never };
    alignas (16) float filterEnv[kLanes] {}, coef[kLanes] {}, coefStep[kLanes] {};
    alignas (16) float lowL[kLanes] {}, bandL[kLanes] {}, lowR[kLanes] {}, bandR[kLanes] {};
    alignas (16) float gainL[kLanes] {}, gainR[kLanes] {};
    alignas (16) float step1[kLanes] { 0.5f, 0.5f, 0.5f, 0.5f }, step2[kLanes] { 0.5f, 0.5f, 0.5f, 0.5f };
    alignas (16) float inverseStep1[kLanes] { 2.0f, 2.0f, 2.0f, 2.0f }, inverseStep2[kLanes] { 2.0f, 2.0f, 2.0f, 2.0f };
    alignas (16) std::uint64_t phase1[kLanes] {}, phase2[kLanes] {}, increment1[kLanes] {}, increment2[kLanes] {};
    int untilControl[kLanes] {};

    // The envelope moves by envStep each sample until its level reaches
    // envAbove or envBelow, where the stage ends.
    const auto enterStage = [&] (int l) noexcept {
        envAbove[l] = never;
        envBelow[l] = -never;
        envStep[l] = 0.0f;
        switch (v[(size_t) l].stage)
        {
            case attackStage: envStep[l] = k.attackStep; envAbove[l] = 1.0f; break;
            case decayStage: envStep[l] = -k.decayStep; envBelow[l] = k.row->sustain; break;
            case releaseStage: envStep[l] = -k.releaseStep; envBelow[l] = kReleaseFloor; break;
            default: break;
        }
    };

    for (int l = 0; l < lanes; ++l)
    {
        auto& voice = v[(size_t) l];
        voice = *group[l];
        sounding[(size_t) l] = true;

        const double sr = k.sampleRate;
        const double fundamental = 440.0 * std::pow (2.0, ((double) voice.pitch + voice.pitchOffset - 69.0) / 12.0);
        const double turns1 = fundamental / sr;
        const double turns2 = Preset == 0 ? fundamental / (2.0 * sr) : kSecondOscDetune * fundamental / sr;
        increment1[l] = phaseIncrement (turns1);
        increment2[l] = phaseIncrement (turns2);
        // Past half a cycle per sample the corrections would overlap; such notes
        // only happen far above the keyboard at low rates.
        step1[l] = (float) juce::jlimit (1.0e-9, 0.5, turns1);
        step2[l] = (float) juce::jlimit (1.0e-9, 0.5, turns2);
        inverseStep1[l] = 1.0f / step1[l];
        inverseStep2[l] = 1.0f / step2[l];

        const double theta = (voice.pan + 1.0) * juce::MathConstants<double>::pi / 4.0;
        const double voiceGain = (double) voice.velocity * voice.volume * kOutputGain;
        gainL[l] = (float) (std::cos (theta) * voiceGain);
        gainR[l] = (float) (std::sin (theta) * voiceGain);

        level[l] = voice.level;
        enterStage (l);
        filterEnv[l] = voice.filterEnv;
        coef[l] = voice.filterCoef;
        coefStep[l] = voice.filterCoefStep;
        untilControl[l] = voice.controlCountdown;
        lowL[l] = voice.lowL;
        bandL[l] = voice.bandL;
        lowR[l] = voice.lowR;
        bandR[l] = voice.bandR;
        phase1[l] = voice.phase1;
        phase2[l] = voice.phase2;
    }

    // Presets 1 and 3 run separate left and right filters; the rest are mono.
    constexpr bool stereo = Preset == 1 || Preset == 3;
    const auto spanDecay = std::pow (k.filterEnvFactor, (float) (kControlSpan - 1));

    auto levels = _mm_load_ps (level), envSteps = _mm_load_ps (envStep);
    auto envAboves = _mm_load_ps (envAbove), envBelows = _mm_load_ps (envBelow);
    auto filterEnvs = _mm_load_ps (filterEnv), coefs = _mm_load_ps (coef), coefSteps = _mm_load_ps (coefStep);
    auto lowLs = _mm_load_ps (lowL), bandLs = _mm_load_ps (bandL);
    auto lowRs = _mm_load_ps (lowR), bandRs = _mm_load_ps (bandR);
    const auto gainLs = _mm_load_ps (gainL), gainRs = _mm_load_ps (gainR);

    const auto filterEnvFactor = _mm_set1_ps (k.filterEnvFactor);
    const auto damping = _mm_set1_ps (k.damping);
    const auto limit = _mm_set1_ps (kStateLimit), negativeLimit = _mm_set1_ps (-kStateLimit);
    const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));


    // A lane's filter, coefficient ramp and phases back into its voice; the
    // phases are kept as they stand at the chunk's start, `ahead` samples back.
    const auto keepLaneState = [&] (int l, Voice& voice, int controlCountdown, int ahead) noexcept {
        voice.filterEnv = filterEnv[l];
        voice.filterCoef = coef[l];
        voice.filterCoefStep = coefStep[l];
        voice.controlCountdown = controlCountdown;
        voice.lowL = lowL[l];
        voice.bandL = bandL[l];
        voice.lowR = lowR[l];
        voice.bandR = bandR[l];
        voice.phase1 = phase1[l] + (std::uint64_t) ahead * increment1[l];
        voice.phase2 = phase2[l] + (std::uint64_t) ahead * increment2[l];
    };

    // A stage ended in one lane or more: the levels reached their bounds
    // this sample, before the filter ran.
    const auto endStages = [&] (int mask, int spanDone, int ahead) noexcept {
        for (int l = 0; l < kLanes; ++l)
        {
            if ((mask & (1 << l)) == 0 || ! sounding[(size_t) l])
                continue;
            auto& voice = v[(size_t) l];
            switch (voice.stage)
            {
                case attackStage:
                    level[l] = 1.0f;
                    voice.stage = decayStage;
                    break;
                case decayStage:
                    level[l] = k.row->sustain;
                    voice.stage = sustainStage;
                    break;
                case releaseStage:
                    // Released to silence: the voice keeps the state it had
                    // and adds nothing from this sample on.
                    voice.level = level[l] = 0.0f;
                    voice.active = false;
                    keepLaneState (l, voice, untilControl[l] - spanDone, ahead);
                    sounding[(size_t) l] = false;
                    break;
                default:
                    break;
            }
            enterStage (l);
            if (! sounding[(size_t) l])
                envStep[l] = 0.0f, envAbove[l] = never, envBelow[l] = -never;
        }
    };

    // Exact coefficients for the lanes whose span ended, at this sample and
    // at the new span's last, which the envelope reaches by the same
    // multiply each sample; ramped in between.
    const auto startSpans = [&] (int spanDone) noexcept {
        int shortest = kControlSpan;
        for (int l = 0; l < kLanes; ++l)
        {
            if (! sounding[(size_t) l])
                continue;
            untilControl[l] -= spanDone;
            if (untilControl[l] <= 0)
            {
                coef[l] = filterCoefficient (filterEnv[l], k);
                coefStep[l] = (filterCoefficient (filterEnv[l] * spanDecay, k) - coef[l]) / (float) (kControlSpan - 1);
                untilControl[l] = kControlSpan;
            }
            shortest = juce::jmin (shortest, untilControl[l]);
        }
        return shortest;
    };

    // One Chamberlin state-variable step for four voices:
    //   band' = band + f (input - low - damping band)
    //   low'  = low + f band'
    // taken as band' = keep band + f (input - low), keep = 1 - f damping, and
    // low' = (1 - f^2) low + f keep band + f^2 input, so neither waits on the
    // other this sample: every factor is made ahead of the state, and the
    // chain from one sample to the next is a multiply and two adds. The clamp
    // keeps a runaway state bounded; it almost never bites, so one test over
    // every new state of the sample, which the processor predicts, guards
    // it, and where it bites low' is made from the clamped band' as the
    // plain step would.
    struct FilterFactors
    {
        __m128 f, keep, lowKeep, bandToLow, inputToLow;
    };
    const auto filterFactors = [&] (__m128 f) noexcept {
        const auto keep = _mm_sub_ps (_mm_set1_ps (1.0f), _mm_mul_ps (f, damping));
        const auto f2 = _mm_mul_ps (f, f);
        return FilterFactors { f, keep, _mm_sub_ps (_mm_set1_ps (1.0f), f2), _mm_mul_ps (f, keep), f2 };
    };
    struct FilterState
    {
        __m128 band, low;
    };
    const auto filterNext = [&] (__m128 input, const FilterFactors& c, __m128 low, __m128 band) noexcept {
        return FilterState { _mm_add_ps (_mm_mul_ps (band, c.keep), _mm_mul_ps (c.f, _mm_sub_ps (input, low))),
                             _mm_add_ps (_mm_add_ps (_mm_mul_ps (low, c.lowKeep), _mm_mul_ps (band, c.bandToLow)),
                                         _mm_mul_ps (input, c.inputToLow)) };
    };
    const auto outside = [&] (__m128 x) noexcept { return _mm_cmpgt_ps (_mm_and_ps (x, magnitude), limit); };
    const auto anyOutside = [&] (const FilterState& next) noexcept { return _mm_or_ps (outside (next.band), outside (next.low)); };
    const auto clampState = [&] (const FilterFactors& c, __m128 low, FilterState& next) noexcept {
        if (_mm_movemask_ps (outside (next.band)) != 0)
        {
            next.band = _mm_min_ps (_mm_max_ps (next.band, negativeLimit), limit);
            next.low = _mm_add_ps (low, _mm_mul_ps (c.f, next.band));
        }
        if (_mm_movemask_ps (outside (next.low)) != 0)
            next.low = _mm_min_ps (_mm_max_ps (next.low, negativeLimit), limit);
    };

    // The lanes' outputs before their gains, a chunk at a time, then added
    // into the block in voice order, as one voice after another would add
    // them: the lanes without a voice add zeros, so how the voices fall into
    // groups (which changes as they end) leaves every sum as it was.
    constexpr int kChunk = 64;
    alignas (16) float chunkL[kChunk * kLanes], chunkR[stereo ? kChunk * kLanes : 1];

    // A lane's oscillators depend on its own phases, steps and filter
    // envelope alone, never on its filter or level, so for a group of fewer
    // than four voices a chunk's inputs are worked out ahead of the loop, four
    // samples of one lane at a time, by the same lane-wise arithmetic: only
    // the lanes it has are worked out, and the loop carries no phases or
    // steps. A lane without a voice stays at phase 0 with the same steps and
    // envelope, so its input is the same every sample. A full group works its
    // oscillators out in the loop, four lanes at once, which costs it less
    // than gathering them.
    const auto inputsAhead = lanes < kLanes;
    alignas (16) float inputL[kChunk * kLanes], inputR[stereo ? kChunk * kLanes : 1];
    alignas (16) float envAhead[Preset == 2 ? kChunk * kLanes : 1];
    const auto idle = oscillators<Preset> ({ _mm_setzero_si128(), _mm_setzero_si128(), _mm_set1_ps (0.5f), _mm_set1_ps (0.5f),
                                             _mm_set1_ps (2.0f), _mm_set1_ps (2.0f) },
                                           _mm_setzero_ps());
    // One lane's phases at four samples in a row, stepped four samples at a time.
    const auto fourInARow = [] (std::uint64_t phase, std::uint64_t increment) noexcept {
        return LanePhases { _mm_set_epi64x ((long long) (phase + increment), (long long) phase),
                            _mm_set_epi64x ((long long) (phase + 3 * increment), (long long) (phase + 2 * increment)) };
    };
    const auto fourSteps = [] (std::uint64_t increment) noexcept {
        const auto step = _mm_set1_epi64x ((long long) (4 * increment));
        return LanePhases { step, step };
    };
    const auto workOutInputs = [&] (int n) noexcept {
        const auto rounded = (n + 3) & ~3;
        if constexpr (Preset == 2)
        {
            auto env = filterEnvs;
            for (int j = 0; j < rounded; ++j)
            {
                env = _mm_mul_ps (env, filterEnvFactor);
                _mm_store_ps (envAhead + 4 * j, env);
            }
        }
        LanePhases rows1[kLanes], rows2[kLanes], steps1Ahead[kLanes], steps2Ahead[kLanes];
        for (int l = 0; l < lanes; ++l)
        {
            rows1[l] = fourInARow (phase1[l], increment1[l]);
            rows2[l] = fourInARow (phase2[l], increment2[l]);
            steps1Ahead[l] = fourSteps (increment1[l]);
            steps2Ahead[l] = fourSteps (increment2[l]);
        }
        for (int j = 0; j < rounded; j += 4)
        {
            __m128 laneL[kLanes], laneR[kLanes];
            for (int l = 0; l < kLanes; ++l)
            {
                if (l >= lanes)
                {
                    laneL[l] = idle.left;
                    laneR[l] = idle.right;
                    continue;
                }
                auto env = _mm_setzero_ps();
                if constexpr (Preset == 2)
                    env = _mm_setr_ps (envAhead[4 * j + l], envAhead[4 * j + 4 + l], envAhead[4 * j + 8 + l], envAhead[4 * j + 12 + l]);
                const auto in = oscillators<Preset> ({ rows1[l].top(), rows2[l].top(), _mm_set1_ps (step1[l]), _mm_set1_ps (step2[l]),
                                                       _mm_set1_ps (inverseStep1[l]), _mm_set1_ps (inverseStep2[l]) },
                                                     env);
                laneL[l] = in.left;
                laneR[l] = in.right;
                rows1[l].advance (steps1Ahead[l]);
                rows2[l].advance (steps2Ahead[l]);
            }
            // Four samples of each lane turned into four lanes of each sample.
            _MM_TRANSPOSE4_PS (laneL[0], laneL[1], laneL[2], laneL[3]);
            for (int m = 0; m < 4; ++m)
                _mm_store_ps (inputL + 4 * (j + m), laneL[m]);
            if constexpr (stereo)
            {
                _MM_TRANSPOSE4_PS (laneR[0], laneR[1], laneR[2], laneR[3]);
                for (int m = 0; m < 4; ++m)
                    _mm_store_ps (inputR + 4 * (j + m), laneR[m]);
            }
        }
    };
    const auto addChunk = [] (float* out, const float* chunk, __m128 gains, int n) noexcept {
        const auto gain0 = _mm_shuffle_ps (gains, gains, _MM_SHUFFLE (0, 0, 0, 0));
        const auto gain1 = _mm_shuffle_ps (gains, gains, _MM_SHUFFLE (1, 1, 1, 1));
        const auto gain2 = _mm_shuffle_ps (gains, gains, _MM_SHUFFLE (2, 2, 2, 2));
        const auto gain3 = _mm_shuffle_ps (gains, gains, _MM_SHUFFLE (3, 3, 3, 3));
        int j = 0;
        for (; j + 4 <= n; j += 4)
        {
            // Four samples of four lanes turned into four lanes of four samples.
            auto lane0 = _mm_load_ps (chunk + 4 * j), lane1 = _mm_load_ps (chunk + 4 * j + 4);
            auto lane2 = _mm_load_ps (chunk + 4 * j + 8), lane3 = _mm_load_ps (chunk + 4 * j + 12);
            _MM_TRANSPOSE4_PS (lane0, lane1, lane2, lane3);
            auto sum = _mm_loadu_ps (out + j);
            sum = _mm_add_ps (sum, _mm_mul_ps (lane0, gain0));
            sum = _mm_add_ps (sum, _mm_mul_ps (lane1, gain1));
            sum = _mm_add_ps (sum, _mm_mul_ps (lane2, gain2));
            sum = _mm_add_ps (sum, _mm_mul_ps (lane3, gain3));
            _mm_storeu_ps (out + j, sum);
        }
        for (; j < n; ++j)
            out[j] = addLanesInOrder (out[j], _mm_mul_ps (_mm_load_ps (chunk + 4 * j), gains));
    };

    const auto increments1 = LanePhases::load (increment1), increments2 = LanePhases::load (increment2);
    const auto steps1 = _mm_load_ps (step1), steps2 = _mm_load_ps (step2);
    const auto inverseSteps1 = _mm_load_ps (inverseStep1), inverseSteps2 = _mm_load_ps (inverseStep2);

    // The lanes' running state back in the arrays, where a stage's end and
    // the end of the block read it.
    const auto storeState = [&] () noexcept {
        _mm_store_ps (level, levels);
        _mm_store_ps (filterEnv, filterEnvs);
        _mm_store_ps (coef, coefs);
        _mm_store_ps (coefStep, coefSteps);
        _mm_store_ps (lowL, lowLs);
        _mm_store_ps (bandL, bandLs);
        _mm_store_ps (lowR, lowRs);
        _mm_store_ps (bandR, bandRs);
    };

    // Every lane's coefficient span ends at a control point; between two of
    // them the loop runs spanLength samples without looking at the lanes.
    int spanLength = 0, spanLeft = 0;
    const auto renderChunks = [&] (auto ahead) noexcept {
        constexpr bool Ahead = decltype (ahead)::value;
        for (int chunkStart = 0; chunkStart < numSamples; chunkStart += kChunk)
        {
            const auto n = juce::jmin (kChunk, numSamples - chunkStart);
            [[maybe_unused]] auto phases1 = LanePhases::load (phase1), phases2 = LanePhases::load (phase2);
            if constexpr (Ahead)
                workOutInputs (n);
            for (int j = 0; j < n; ++j)
            {
                levels = _mm_add_ps (levels, envSteps);
                const auto stageEnds = _mm_movemask_ps (_mm_or_ps (_mm_cmpge_ps (levels, envAboves), _mm_cmple_ps (levels, envBelows)));
                if (stageEnds != 0) [[unlikely]]
                {
                    storeState();
                    endStages (stageEnds, spanLength - spanLeft, j);
                    levels = _mm_load_ps (level);
                    envSteps = _mm_load_ps (envStep);
                    envAboves = _mm_load_ps (envAbove);
                    envBelows = _mm_load_ps (envBelow);
                }

                filterEnvs = _mm_mul_ps (filterEnvs, filterEnvFactor);
                if (spanLeft == 0)
                {
                    _mm_store_ps (filterEnv, filterEnvs);
                    _mm_store_ps (coef, coefs);
                    _mm_store_ps (coefStep, coefSteps);
                    spanLength = spanLeft = startSpans (spanLength);
                    coefs = _mm_load_ps (coef);
                    coefSteps = _mm_load_ps (coefStep);
                }
                --spanLeft;

                StereoInput in;
                if constexpr (Ahead)
                    in = { _mm_load_ps (inputL + 4 * j), stereo ? _mm_load_ps (inputR + 4 * j) : _mm_setzero_ps() };
                else
                {
                    in = oscillators<Preset> ({ phases1.top(), phases2.top(), steps1, steps2, inverseSteps1, inverseSteps2 }, filterEnvs);
                    phases1.advance (increments1);
                    phases2.advance (increments2);
                }
                const auto factors = filterFactors (coefs);
                coefs = _mm_add_ps (coefs, coefSteps);
                auto nextL = filterNext (in.left, factors, lowLs, bandLs);
                auto nextR = nextL;
                auto clampNeeded = anyOutside (nextL);
                if constexpr (stereo)
                {
                    nextR = filterNext (in.right, factors, lowRs, bandRs);
                    clampNeeded = _mm_or_ps (clampNeeded, anyOutside (nextR));
                }
                if (_mm_movemask_ps (clampNeeded) != 0) [[unlikely]]
                {
                    clampState (factors, lowLs, nextL);
                    if constexpr (stereo)
                        clampState (factors, lowRs, nextR);
                }
                lowLs = nextL.low;
                bandLs = nextL.band;
                if constexpr (stereo)
                {
                    lowRs = nextR.low;
                    bandRs = nextR.band;
                }

                _mm_store_ps (chunkL + 4 * j, _mm_mul_ps (lowLs, levels));
                if constexpr (stereo)
                    _mm_store_ps (chunkR + 4 * j, _mm_mul_ps (lowRs, levels));
            }
            addChunk (left + chunkStart, chunkL, gainLs, n);
            addChunk (right + chunkStart, stereo ? chunkR : chunkL, gainRs, n);
            for (int l = 0; l < kLanes; ++l)
            {
                phase1[l] += (std::uint64_t) n * increment1[l];
                phase2[l] += (std::uint64_t) n * increment2[l];
            }
        }
    };
    if (inputsAhead)
        renderChunks (std::true_type {});
    else
        renderChunks (std::false_type {});

    storeState();
    for (int l = 0; l < lanes; ++l)
    {
        auto& voice = v[(size_t) l];
        if (sounding[(size_t) l])
        {
            voice.level = level[l];
            keepLaneState (l, voice, untilControl[l] - (spanLength - spanLeft), 0);
        }
        *group[l] = voice;
    }
}
} // namespace velmora
