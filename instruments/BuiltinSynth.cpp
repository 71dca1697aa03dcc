#include "instruments/BuiltinSynth.h"
#include "instruments/VoiceMath.h"

#include <cmath>
#include <type_traits>
#include <xmmintrin.h>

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

constexpr double kTwoPi = juce::MathConstants<double>::twoPi;
constexpr float kStateLimit = 4.0f;
constexpr float kReleaseFloor = 0.0001f;
constexpr float kOutputGain = 0.42f;
constexpr double kSecondOscDetune = 1.0055;

// Very high notes at low rates step more than a cycle per sample; taking the
// whole cycles off keeps the phase in 0..1 where a single subtraction would not.
inline void advancePhase (double& phase, double increment) noexcept
{
    phase += increment;
    if (phase >= 1.0)
        phase -= std::floor (phase);
}

// Voices rendered side by side: their loops are chains of dependent steps
// (filter, envelope, phase), and independent chains keep the processor busy
// where a single one would leave it waiting.
constexpr int kLanes = 4;

// Samples between two exact reckonings of a voice's filter coefficient,
// which is ramped between them: the filter envelope moves over thousands of
// samples. Each voice counts its own spans, so block sizes change nothing.
constexpr int kControlSpan = 32;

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

template <int Preset>
[[gnu::always_inline]] inline StereoInput oscillators (const BuiltinSynth::Voice& v, PhaseSteps steps) noexcept
{
    if constexpr (Preset == 0)
    {
        const auto in = (float) (0.75 * bandLimitedSaw (v.phase1, steps.first)
                                 + 0.35 * bandLimitedSquare (v.phase2, steps.second));
        return { in, in };
    }
    else if constexpr (Preset == 2)
    {
        // Phases stay double so they never drift; single-precision sines
        // are ample for the waveform.
        const float index = 2.6f * v.filterEnv + 0.25f;
        const float modulator = voicemath::sinOfTurns ((float) (2.0 * v.phase2));
        const float in = voicemath::sinOfTurns ((float) v.phase1 + index * modulator * (float) (1.0 / kTwoPi));
        return { in, in };
    }
    else if constexpr (Preset == 4)
    {
        const float in = voicemath::sinOfTurns ((float) v.phase1);
        return { in, in };
    }
    else // 1 and 3
    {
        float saw1, tri1;
        bandLimitedSawAndTriangle (v.phase1, steps.first, saw1, tri1);
        const auto saw2 = (float) bandLimitedSaw (v.phase2, steps.second);
        return { 0.55f * saw1 + 0.35f * saw2 + 0.25f * tri1, 0.35f * saw1 + 0.55f * saw2 + 0.25f * tri1 };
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

// The filter coefficient of a filter-envelope value.
float BuiltinSynth::filterCoefficient (float filterEnv, const BlockConstants& k) noexcept
{
    const auto fc = (float) juce::jlimit (60.0, k.cutoffCeilingHz, k.cutoffBaseHz + filterEnv * k.cutoffAmountHz);
    return juce::jmin (2.0f * voicemath::sinWithinQuarterTurn (k.piOverRate * fc), 0.85f);
}

template <int Preset>
void BuiltinSynth::renderLanes (Voice* const* group, int lanes, const BlockConstants& k, float* left, float* right, int numSamples) noexcept
{
    struct Lane
    {
        // A copy: the output pointers could alias the voice's floats as far
        // as the compiler knows, which would keep its state in memory.
        Voice v;
        double increment1, increment2;
        PhaseSteps steps;
        float gainL, gainR;
        bool sounding;
    };
    std::array<Lane, kLanes> lane;

    // The lanes' filters run as one: four voices' states in a register each.
    alignas (16) float lowL[kLanes] {}, bandL[kLanes] {}, lowR[kLanes] {}, bandR[kLanes] {};

    for (int l = 0; l < kLanes; ++l)
    {
        auto& L = lane[(size_t) l];
        L.sounding = l < lanes;
        if (! L.sounding)
            continue;
        L.v = *group[l];
        const double sr = k.sampleRate;
        const double fundamental = 440.0 * std::pow (2.0, ((double) L.v.pitch + L.v.pitchOffset - 69.0) / 12.0);
        L.increment1 = fundamental / sr;
        L.increment2 = Preset == 0 ? fundamental / (2.0 * sr) : kSecondOscDetune * fundamental / sr;
        // Past half a cycle per sample the corrections would overlap; such notes
        // only happen far above the keyboard at low rates.
        L.steps = { juce::jmin (L.increment1, 0.5), juce::jmin (L.increment2, 0.5) };

        const double theta = (L.v.pan + 1.0) * juce::MathConstants<double>::pi / 4.0;
        const double voiceGain = (double) L.v.velocity * L.v.volume * kOutputGain;
        L.gainL = (float) (std::cos (theta) * voiceGain);
        L.gainR = (float) (std::sin (theta) * voiceGain);
        lowL[l] = L.v.lowL;
        bandL[l] = L.v.bandL;
        lowR[l] = L.v.lowR;
        bandR[l] = L.v.bandR;
    }

    // Presets 1 and 3 run separate left and right filters; the rest are mono.
    constexpr bool stereo = Preset == 1 || Preset == 3;
    const auto spanDecay = std::pow (k.filterEnvFactor, (float) (kControlSpan - 1));

    auto lowLs = _mm_load_ps (lowL), bandLs = _mm_load_ps (bandL);
    auto lowRs = _mm_load_ps (lowR), bandRs = _mm_load_ps (bandR);
    const auto damping = _mm_set1_ps (k.damping);
    const auto limit = _mm_set1_ps (kStateLimit), negativeLimit = _mm_set1_ps (-kStateLimit);

    // One Chamberlin state-variable step for four voices, with the same
    // arithmetic as one voice's. The clamp keeps a runaway state bounded;
    // it almost never bites, so it waits behind a test the processor
    // predicts rather than lengthening every sample's chain.
    const auto filterStep4 = [&] (__m128 input, __m128 f, __m128& low, __m128& band) noexcept {
        const auto outside = [&] (__m128 x) noexcept {
            return _mm_movemask_ps (_mm_or_ps (_mm_cmpgt_ps (x, limit), _mm_cmplt_ps (x, negativeLimit))) != 0;
        };
        band = _mm_add_ps (band, _mm_mul_ps (f, _mm_sub_ps (_mm_sub_ps (input, low), _mm_mul_ps (damping, band))));
        if (outside (band))
            band = _mm_min_ps (_mm_max_ps (band, negativeLimit), limit);
        low = _mm_add_ps (low, _mm_mul_ps (f, band));
        if (outside (low))
            low = _mm_min_ps (_mm_max_ps (low, negativeLimit), limit);
    };

    alignas (16) float inL[kLanes] {}, inR[kLanes] {}, coef[kLanes] {}, outL[kLanes], outR[kLanes];
    for (int i = 0; i < numSamples; ++i)
    {
        for (int l = 0; l < lanes; ++l)
        {
            auto& L = lane[(size_t) l];
            if (! L.sounding)
                continue;
            auto& v = L.v;
            if (! advanceEnvelope (v, k))
            {
                // Released to silence; this sample and the rest stay
                // unwritten, and the voice keeps the filter it had.
                _mm_store_ps (lowL, lowLs);
                _mm_store_ps (bandL, bandLs);
                _mm_store_ps (lowR, lowRs);
                _mm_store_ps (bandR, bandRs);
                v.lowL = lowL[l];
                v.bandL = bandL[l];
                v.lowR = lowR[l];
                v.bandR = bandR[l];
                L.sounding = false;
                inL[l] = inR[l] = 0.0f;
                continue;
            }

            v.filterEnv *= k.filterEnvFactor;

            const auto in = oscillators<Preset> (v, L.steps);
            inL[l] = in.left;
            inR[l] = in.right;

            if (v.controlCountdown <= 0)
            {
                // Exact here and at the span's last sample, which the
                // envelope reaches by the same multiply each sample.
                v.filterCoef = filterCoefficient (v.filterEnv, k);
                v.filterCoefStep = (filterCoefficient (v.filterEnv * spanDecay, k) - v.filterCoef) / (float) (kControlSpan - 1);
                v.controlCountdown = kControlSpan;
            }
            coef[l] = v.filterCoef;
            v.filterCoef += v.filterCoefStep;
            --v.controlCountdown;

            advancePhase (v.phase1, L.increment1);
            advancePhase (v.phase2, L.increment2);
        }

        const auto f = _mm_load_ps (coef);
        filterStep4 (_mm_load_ps (inL), f, lowLs, bandLs);
        _mm_store_ps (outL, lowLs);
        if constexpr (stereo)
        {
            filterStep4 (_mm_load_ps (inR), f, lowRs, bandRs);
            _mm_store_ps (outR, lowRs);
        }

        // Summed in voice order, as one voice after another would add them.
        float sumL = left[i], sumR = right[i];
        for (int l = 0; l < lanes; ++l)
        {
            const auto& L = lane[(size_t) l];
            if (! L.sounding)
                continue;
            sumL += outL[l] * L.v.level * L.gainL;
            sumR += (stereo ? outR[l] : outL[l]) * L.v.level * L.gainR;
        }
        left[i] = sumL;
        right[i] = sumR;
    }

    _mm_store_ps (lowL, lowLs);
    _mm_store_ps (bandL, bandLs);
    _mm_store_ps (lowR, lowRs);
    _mm_store_ps (bandR, bandRs);
    for (int l = 0; l < lanes; ++l)
    {
        auto& L = lane[(size_t) l];
        if (L.sounding)
        {
            L.v.lowL = lowL[l];
            L.v.bandL = bandL[l];
            L.v.lowR = lowR[l];
            L.v.bandR = bandR[l];
        }
        *group[l] = L.v;
    }
}
} // namespace velmora
