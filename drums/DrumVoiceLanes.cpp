#include "drums/DrumVoiceLanes.h"

#include "drums/DrumParameters.h"
#include "instruments/VoiceMath.h"
#include "instruments/VoiceMathLanes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#if defined(__SSE__)
    #include <xmmintrin.h>
#endif

namespace veldrum
{
namespace
{
namespace vm = velmora::voicemath;
using vm::LaneInts;
using vm::Lanes;
using LaneBits = std::uint32_t __attribute__ ((vector_size (16)));
using DoubleLanes = double __attribute__ ((vector_size (32)));

constexpr float twoPi = 6.2831853f;
constexpr float log2e = 1.44269504f;
constexpr float toTimeConstant = 0.14492753f; // 1 / 6.9: "decay" is the time of a ~60 dB fall
constexpr int crunchBits[4] = { 0, 12, 8, 4 };
constexpr int crunchHoldSamples[4] = { 1, 1, 3, 6 };
constexpr float membraneRatios[6] = { 1.0f, 1.593f, 2.136f, 2.296f, 2.653f, 2.918f };
constexpr float barRatios[6] = { 1.0f, 2.756f, 5.404f, 8.933f, 13.34f, 18.64f };
constexpr float metalFactors[6] = { 205.3f, 304.4f, 369.6f, 522.7f, 540.0f, 800.0f };

// The float recurrences below restart from their double twin this often, so
// the rounding of a float step never gathers for long.
constexpr int chunkLength = 16;

Lanes splat (float x) noexcept { return vm::lanes (x); }

Lanes squareRoot (Lanes x) noexcept
{
#if defined(__SSE__)
    return _mm_sqrt_ps (x);
#else
    for (int l = 0; l < drumLaneCount; ++l)
        x[l] = std::sqrt (x[l]);
    return x;
#endif
}

// sin(2 pi turns), the whole turns taken off and the outer quarters folded
// onto the inner ones, as sin(pi - a) = sin(a).
Lanes sinOfTurns (Lanes turns) noexcept
{
    Lanes t = turns - vm::round (turns);
    t = vm::min (t, 0.5f - t);
    t = vm::max (t, -0.5f - t);
    return vm::sinWithinQuarterTurn (twoPi * t);
}

// tan(x) for 0 <= x <= 0.45 pi, as the sine over the sine of the rest of the
// quarter turn; both stay where the quarter-turn series holds.
Lanes tanBelowQuarterTurn (Lanes x) noexcept
{
    return vm::sinWithinQuarterTurn (x) / vm::sinWithinQuarterTurn (1.5707963f - x);
}

// One step of each lane's xorshift noise, -1 <= value < 1.
Lanes noiseStep (LaneBits& s) noexcept
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return __builtin_convertvector (std::bit_cast<LaneInts> (s), Lanes) * 4.656613e-10f;
}

LaneBits selectBits (LaneInts mask, LaneBits ifSet, LaneBits otherwise) noexcept
{
    const auto m = std::bit_cast<LaneBits> (mask);
    return (ifSet & m) | (otherwise & ~m);
}

// scale * exp(-t / tau) along the call, lane by lane, as a recurrence anchored
// at the time the call starts. The double twin steps a chunk at a time and
// hands each chunk its start; within a chunk each sample multiplies by the
// fall of one sample in float.
struct DecayLanes
{
    DoubleLanes anchor {}, chunkFall {};
    Lanes value {}, fall {};

    void setLane (int lane, float t, float tau, float dt, float scale) noexcept
    {
        const double oneSample = std::exp (-(double) dt / tau);
        double chunk = oneSample;
        for (int k = 1; k < chunkLength; k *= 2)
            chunk *= chunk;
        anchor[lane] = scale * std::exp (-(double) t / tau);
        chunkFall[lane] = chunk;
        fall[lane] = (float) oneSample;
    }

    void startChunk() noexcept
    {
        value = __builtin_convertvector (anchor, Lanes);
        anchor *= chunkFall;
    }

    Lanes next() noexcept
    {
        const Lanes v = value;
        value *= fall;
        return v;
    }
};

// What the voices' values make of each lane for the call.
struct LaneParams
{
    Lanes invRate {}, maxFrequency {}, f0 {}, velocityPitch {}, sweepDepth {}, steadyFrequency {}, timbre {}, snap {};
    Lanes hold {}, ampRate {}, reverseLength {}, releaseFactor {}, gain {};
    Lanes crunchLevels {}, damping {}, driveGain {}, driveMakeup {}, foldQuarter {}, fmRatio {};
    Lanes envelopeOctaves {}, cutoff {}, fixedFilterGain {};
    std::array<Lanes, 6> ratio {};
    LaneInts crunchHold {};
    LaneInts isAnalog {}, isFm {}, isNoise {}, isModal {}, usesPhase {}, takesNoise {};
    LaneInts reverse {}, direct {}, sweeping {}, foldOn {}, driveOn {}, crunchOn {}, envelopeOn {};
    LaneInts lowPass {}, bandPass {}, clap {};
};

// The group's choices: a stage that no lane uses is left out.
struct GroupFlags
{
    bool sweep = false, direct = false, reverse = false, releasing = false, fold = false, drive = false, crunch = false;
    bool envelope = false, clap = false;
};

struct LaneState
{
    Lanes time {}, phase {}, modPhase {}, filterState1 {}, filterState2 {}, crunchHeld {}, releaseGain {};
    std::array<Lanes, 6> modePhase {}, metalPhase {};
    LaneInts crunchCounter {}, alive {};
    LaneBits noise {};
};

struct LaneDecays
{
    DecayLanes amp, sweep, tone, click, boost, analogNoise, fmDepth, snapNoise;
    std::array<DecayLanes, 6> partial;
};

template <bool analog, bool fm, bool noise, bool modal>
void renderLanes (LaneState& st, const LaneParams& p, LaneDecays& d, const GroupFlags& flags, int numSamples,
                  const DrumLaneOutput& output) noexcept
{
    for (int c0 = 0; c0 < numSamples; c0 += chunkLength)
    {
        d.amp.startChunk();
        d.sweep.startChunk();
        d.tone.startChunk();
        d.click.startChunk();
        d.boost.startChunk();
        if constexpr (analog)
            d.analogNoise.startChunk();
        if constexpr (fm)
            d.fmDepth.startChunk();
        if constexpr (modal)
        {
            d.snapNoise.startChunk();
            for (auto& partial : d.partial)
                partial.startChunk();
        }

        const int c1 = std::min (numSamples, c0 + chunkLength);
        for (int i = c0; i < c1; ++i)
        {
            const Lanes t = st.time;

            Lanes amp = d.amp.next();
            if (flags.direct)
                amp = vm::select (p.direct, vm::select (t < p.hold, splat (1.0f), vm::exp2 ((p.hold - t) * p.ampRate)), amp);
            LaneInts ended = amp < 0.0001f;
            if (flags.reverse)
            {
                const Lanes x = t / p.reverseLength;
                const Lanes rest = p.reverseLength - t;
                Lanes rising = squareRoot (x) * x * x;
                rising = vm::select (rest < 0.004f, rising * (rest / 0.004f), rising);
                amp = vm::select (p.reverse, rising, amp);
                ended = p.reverse ? (t >= p.reverseLength) : ended;
            }
            if (flags.releasing)
            {
                st.releaseGain *= p.releaseFactor;
                ended |= st.releaseGain < 0.001f;
            }
            st.alive &= ~ended;
            if (! vm::anySet (st.alive))
                return;

            // Lanes without a sweep hold the pitch the call started with.
            const Lanes sweep = d.sweep.next();
            Lanes f = p.steadyFrequency;
            if (flags.sweep)
                f = vm::select (p.sweeping, vm::min (p.maxFrequency, p.f0 * vm::exp2 ((p.sweepDepth * sweep + p.velocityPitch) / 12.0f)), f);
            const Lanes toneEnv = d.tone.next();

            Lanes q1 {};
            if constexpr (analog || noise || modal)
            {
                LaneBits s = st.noise;
                q1 = noiseStep (s);
                st.noise = fm ? selectBits (p.takesNoise, s, st.noise) : s;
            }

            Lanes body {};
            if constexpr (analog || fm)
            {
                st.phase += vm::selectOrZero (p.usesPhase, f * p.invRate);
                st.phase -= vm::truncate (st.phase);
            }
            if constexpr (analog)
            {
                const Lanes s = sinOfTurns (st.phase);
                const Lanes triangle = 4.0f * vm::abs (st.phase - 0.5f) - 1.0f;
                body = vm::select (p.isAnalog, (s + (triangle - s) * p.timbre) * toneEnv + d.analogNoise.next() * q1, body);
            }
            if constexpr (fm)
            {
                st.modPhase += vm::selectOrZero (p.isFm, f * p.fmRatio * p.invRate);
                st.modPhase -= vm::truncate (st.modPhase);
                body = vm::select (p.isFm, sinOfTurns (st.phase + d.fmDepth.next() * sinOfTurns (st.modPhase)) * toneEnv, body);
            }
            if constexpr (noise)
            {
                const Lanes step = f / 350.0f;
                Lanes metal {};
                for (size_t j = 0; j < 6; ++j)
                {
                    auto& ph = st.metalPhase[j];
                    ph += vm::selectOrZero (p.isNoise, step * metalFactors[j] * p.invRate);
                    ph -= vm::truncate (ph);
                    metal += vm::select (ph < 0.5f, splat (1.0f), splat (-1.0f));
                }
                metal *= 0.26666668f;
                Lanes b = (metal * p.timbre + q1 * (1.0f - p.timbre)) * toneEnv;
                // Three bursts 11 ms apart before the sustained body: a hand clap.
                if (flags.clap && vm::anySet (p.clap & (t < 0.033f)))
                {
                    Lanes w = vm::selectOrZero (t >= 0.033f, splat (1.0f));
                    for (int j = 0; j < 3; ++j)
                    {
                        const Lanes since = t - 0.011f * (float) j;
                        w = vm::select (since >= 0.0f, vm::max (w, vm::exp2 (since * (-log2e / 0.003f))), w);
                    }
                    b = vm::select (p.clap, b * (1.0f + (w - 1.0f) * p.snap), b);
                }
                body = vm::select (p.isNoise, b, body);
            }
            if constexpr (modal)
            {
                // A mode above the top holds its phase and is left out.
                Lanes partials {};
                for (size_t j = 0; j < 6; ++j)
                {
                    const Lanes fj = p.ratio[j] * f;
                    const LaneInts sounding = (fj <= p.maxFrequency) & p.isModal;
                    auto& ph = st.modePhase[j];
                    ph += vm::selectOrZero (sounding, fj * p.invRate);
                    ph -= vm::truncate (ph);
                    partials += vm::selectOrZero (sounding, d.partial[j].next() * sinOfTurns (ph));
                }
                body = vm::select (p.isModal, d.snapNoise.next() * q1 + partials, body);
            }

            const Lanes q2 = noiseStep (st.noise);
            Lanes x = d.click.next() * q2 + (1.0f + d.boost.next()) * body;

            if (flags.fold)
                x = vm::select (p.foldOn, sinOfTurns (x * p.foldQuarter), x);
            if (flags.drive)
                x = vm::select (p.driveOn, vm::tanh (x * p.driveGain) * p.driveMakeup, x);
            if (flags.crunch)
            {
                const Lanes level = vm::round (p.crunchLevels * vm::min (vm::max (x, splat (-1.0f)), splat (1.0f))) / p.crunchLevels;
                st.crunchHeld = vm::select ((st.crunchCounter == 0) & p.crunchOn, level, st.crunchHeld);
                x = vm::select (p.crunchOn, st.crunchHeld, x);
                // A counter left beyond a shortened hold comes back within two steps.
                LaneInts next = st.crunchCounter + 1;
                next = next >= p.crunchHold ? next - p.crunchHold : next;
                next = next >= p.crunchHold ? next - p.crunchHold : next;
                st.crunchCounter = p.crunchOn ? next : st.crunchCounter;
            }

            Lanes g = p.fixedFilterGain;
            if (flags.envelope)
            {
                const Lanes fc = vm::min (vm::max (p.cutoff * vm::exp2 (p.envelopeOctaves * toneEnv), splat (20.0f)), p.maxFrequency);
                g = vm::select (p.envelopeOn, tanBelowQuarterTurn (3.1415927f * fc * p.invRate), g);
            }
            const Lanes band = (st.filterState1 + g * (x - st.filterState2)) / (1.0f + g * (g + p.damping));
            st.filterState1 = 2.0f * band - st.filterState1;
            const Lanes low = st.filterState2 + g * band;
            st.filterState2 = 2.0f * low - st.filterState2;
            const Lanes y = vm::select (p.lowPass, low, vm::select (p.bandPass, p.damping * band, x - p.damping * band - low));

            const Lanes out = vm::selectOrZero (st.alive, amp * p.gain * st.releaseGain * y);
            const Lanes left = vm::loadLanes (output.leftGain.data()) * out;
            output.left[i] += (left[0] + left[1]) + (left[2] + left[3]);
            if (output.right != nullptr)
            {
                const Lanes right = vm::loadLanes (output.rightGain.data()) * out;
                output.right[i] += (right[0] + right[1]) + (right[2] + right[3]);
            }
            st.time += p.invRate;
        }
    }
}

using LaneRenderer = void (*) (LaneState&, const LaneParams&, LaneDecays&, const GroupFlags&, int, const DrumLaneOutput&) noexcept;

template <int engines>
constexpr LaneRenderer rendererFor() noexcept
{
    return &renderLanes<(engines & 1) != 0, (engines & 2) != 0, (engines & 4) != 0, (engines & 8) != 0>;
}

template <int... engines>
constexpr std::array<LaneRenderer, sizeof...(engines)> rendererTable (std::integer_sequence<int, engines...>) noexcept
{
    return { rendererFor<engines>()... };
}

// By the set of engines the group holds, one bit per engine.
constexpr auto renderers = rendererTable (std::make_integer_sequence<int, 16>());

int engineOf (const float* v) noexcept
{
    const int engine = nearestInt (v[rowEngine]);
    return engine == engineAnalog || engine == engineFm || engine == engineNoise ? engine : engineModal;
}
} // namespace

void renderSideBySide (const std::array<DrumVoice*, drumLaneCount>& voices, const std::array<const float*, drumLaneCount>& padValues,
                       int numSamples, const DrumLaneOutput& output) noexcept
{
    if (numSamples < 1 || output.left == nullptr)
        return;

    // Empty lanes repeat the first sounding one, silent, so every lane holds
    // numbers the arithmetic is made for.
    int first = -1;
    for (int l = 0; l < drumLaneCount; ++l)
        if (voices[(size_t) l] != nullptr && voices[(size_t) l]->active)
        {
            first = l;
            break;
        }
    if (first < 0)
        return;

    LaneParams p;
    LaneState st;
    LaneDecays d;
    GroupFlags flags;
    int engines = 0;

    for (int l = 0; l < drumLaneCount; ++l)
    {
        const bool sounding = voices[(size_t) l] != nullptr && voices[(size_t) l]->active;
        const DrumVoice& voice = *voices[(size_t) (sounding ? l : first)];
        const float* v = padValues[(size_t) (sounding ? l : first)];

        const int engine = engineOf (v);
        const int filterType = nearestInt (v[rowFilterType]);
        const int crunch = std::clamp (nearestInt (v[rowCrunch]), 0, 3);
        const bool reverse = v[rowReverse] >= 0.5f;

        const float tune = v[rowTune], sweepDepth = v[rowSweepDepth], snap = v[rowSnap], fold = v[rowFold];
        const float drive = v[rowDrive], timbre = v[rowTimbre], cutoff = v[rowCutoff], punch = v[rowPunch];
        const float hold = v[rowHold];
        const float sampleRate = voice.sampleRate, velocity = voice.velocity;

        const float f0 = 440.0f * std::exp2 ((tune - 69.0f) / 12.0f);
        const float velocityPitch = (velocity - 0.5f) * v[rowVelToPitch];
        const float toneTau = std::max (v[rowDecay], 0.004f) * toTimeConstant;
        const float sweepTau = std::max (v[rowSweepTime], 0.002f);
        const float ampDecay = std::max (v[rowAmpDecay], 0.01f);
        const float ampTau = ampDecay * toTimeConstant;
        const float maxFrequency = 0.45f * sampleRate;
        const float invRate = 1.0f / sampleRate;
        const float t0 = voice.time;

        p.invRate[l] = invRate;
        p.maxFrequency[l] = maxFrequency;
        p.f0[l] = f0;
        p.velocityPitch[l] = velocityPitch;
        p.sweepDepth[l] = sweepDepth;
        p.steadyFrequency[l] = std::min (maxFrequency, f0 * std::exp2 ((sweepDepth * (float) std::exp (-(double) t0 / sweepTau) + velocityPitch) / 12.0f));
        p.timbre[l] = timbre;
        p.snap[l] = snap;
        p.hold[l] = hold;
        p.ampRate[l] = log2e / ampTau;
        p.reverseLength[l] = std::max (ampDecay + hold, 0.05f);
        p.releaseFactor[l] = voice.releasing ? std::exp (-1.0f / (std::max (v[rowRelease], 0.005f) * sampleRate)) : 1.0f;
        p.gain[l] = std::pow (10.0f, v[rowLevel] * 0.05f) * (0.25f + 0.75f * std::pow (velocity, 0.8f));
        p.crunchLevels[l] = crunch >= 1 ? (float) (1 << (crunchBits[crunch] - 1)) : 1.0f;
        p.crunchHold[l] = crunchHoldSamples[crunch];
        p.damping[l] = 2.0f - std::clamp (v[rowResonance], 0.0f, 1.0f) * 1.95f;
        p.driveGain[l] = drive * 8.0f + 1.0f;
        p.driveMakeup[l] = 1.0f / (drive * 0.5f + 1.0f);
        p.foldQuarter[l] = (fold * 5.0f + 1.0f) * 0.25f;
        p.fmRatio[l] = timbre * 5.5f + 1.0f;
        p.envelopeOctaves[l] = v[rowEnvMod] * 6.0f;
        p.cutoff[l] = cutoff;
        p.fixedFilterGain[l] = std::tan (3.1415927f * std::clamp (cutoff, 20.0f, maxFrequency) * invRate);
        for (size_t j = 0; j < 6; ++j)
            p.ratio[j][l] = membraneRatios[j] + (barRatios[j] - membraneRatios[j]) * timbre;

        const auto mask = [] (bool b) { return b ? -1 : 0; };
        p.isAnalog[l] = mask (engine == engineAnalog);
        p.isFm[l] = mask (engine == engineFm);
        p.isNoise[l] = mask (engine == engineNoise);
        p.isModal[l] = mask (engine == engineModal);
        p.usesPhase[l] = mask (engine == engineAnalog || engine == engineFm);
        p.takesNoise[l] = mask (engine != engineFm);
        p.reverse[l] = mask (reverse);
        const bool direct = ! reverse && t0 < hold;
        p.direct[l] = mask (direct);
        p.sweeping[l] = mask (sweepDepth != 0.0f);
        p.foldOn[l] = mask (fold > 0.0f);
        p.driveOn[l] = mask (drive > 0.0f);
        p.crunchOn[l] = mask (crunch >= 1);
        p.envelopeOn[l] = mask (p.envelopeOctaves[l] != 0.0f);
        p.lowPass[l] = mask (filterType == filterLowPass);
        p.bandPass[l] = mask (filterType == filterBandPass);
        p.clap[l] = mask (engine == engineNoise && snap > 0.0f);

        engines |= 1 << engine;
        flags.sweep = flags.sweep || sweepDepth != 0.0f;
        flags.direct = flags.direct || direct;
        flags.reverse = flags.reverse || reverse;
        flags.releasing = flags.releasing || voice.releasing;
        flags.fold = flags.fold || fold > 0.0f;
        flags.drive = flags.drive || drive > 0.0f;
        flags.crunch = flags.crunch || crunch >= 1;
        flags.envelope = flags.envelope || p.envelopeOctaves[l] != 0.0f;
        flags.clap = flags.clap || (engine == engineNoise && snap > 0.0f);

        // The recurrences start at the call's first sample; the level's
        // only once the hold is over (within it the direct form serves).
        const bool ampByRecurrence = ! reverse && ! direct;
        d.amp.setLane (l, ampByRecurrence ? t0 - hold : 0.0f, ampTau, invRate, 1.0f);
        d.sweep.setLane (l, t0, sweepTau, invRate, 1.0f);
        d.tone.setLane (l, t0, toneTau, invRate, 1.0f);
        d.click.setLane (l, t0, 0.0012f, invRate, punch * 0.6f);
        d.boost.setLane (l, t0, 0.008f, invRate, punch * 1.4f);
        d.analogNoise.setLane (l, t0, toneTau * 0.7f + 0.004f, invRate, snap * 0.7f);
        d.fmDepth.setLane (l, t0, toneTau * 0.55f, invRate, (snap * 6.0f + 0.4f) / twoPi);
        d.snapNoise.setLane (l, t0, 0.006f, invRate, snap * 0.5f);
        for (size_t j = 0; j < 6; ++j)
            d.partial[j].setLane (l, t0, toneTau / (1.0f + 0.7f * (float) j), invRate, 0.9f / (1.0f + 0.45f * (float) j));

        st.time[l] = t0;
        st.phase[l] = voice.phase;
        st.modPhase[l] = voice.modPhase;
        for (size_t j = 0; j < 6; ++j)
        {
            st.modePhase[j][l] = voice.modePhase[j];
            st.metalPhase[j][l] = voice.metalPhase[j];
        }
        st.filterState1[l] = voice.filterState1;
        st.filterState2[l] = voice.filterState2;
        st.crunchHeld[l] = voice.crunchHeld;
        st.releaseGain[l] = voice.releaseGain;
        // A counter beyond the hold (the crunch changed while sounding) keeps
        // its next step: the remainder, or the hold itself where that is 0.
        int counter = voice.crunchCounter;
        const int holdLength = crunchHoldSamples[crunch];
        if (crunch >= 1 && counter >= holdLength)
            counter = counter % holdLength == 0 ? holdLength : counter % holdLength;
        st.crunchCounter[l] = std::max (counter, 0);
        st.noise[l] = voice.noiseState;
        st.alive[l] = sounding ? -1 : 0;
    }

    renderers[(size_t) engines](st, p, d, flags, numSamples, output);

    for (int l = 0; l < drumLaneCount; ++l)
    {
        DrumVoice* voice = voices[(size_t) l];
        if (voice == nullptr || ! voice->active)
            continue;
        voice->time = st.time[l];
        voice->phase = st.phase[l];
        voice->modPhase = st.modPhase[l];
        for (size_t j = 0; j < 6; ++j)
        {
            voice->modePhase[j] = st.modePhase[j][l];
            voice->metalPhase[j] = st.metalPhase[j][l];
        }
        voice->filterState1 = st.filterState1[l];
        voice->filterState2 = st.filterState2[l];
        voice->crunchHeld = st.crunchHeld[l];
        voice->releaseGain = st.releaseGain[l];
        voice->crunchCounter = st.crunchCounter[l];
        voice->noiseState = st.noise[l];
        voice->active = st.alive[l] != 0;
    }
}
} // namespace veldrum
