#include "drums/DrumVoiceLanes.h"

#include "drums/DrumParameters.h"
#include "instruments/VoiceMath.h"
#include "instruments/VoiceMathLanes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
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

// The constants of the per-sample arithmetic as vectors in memory. Left to
// itself the compiler rebuilds each from a float on every use, two
// instructions where a memory operand costs none.
#define DRUM_LANE_CONSTANTS(X)                                                                                                               \
    X (one, 1.0f) X (minusOne, -1.0f) X (half, 0.5f) X (minusHalf, -0.5f) X (two, 2.0f) X (four, 4.0f) X (twoPiTurns, twoPi)             \
    X (sin3, -1.0f / 6.0f) X (sin5, 1.0f / 120.0f) X (sin7, -1.0f / 5040.0f) X (sin9, 1.0f / 362880.0f) X (sin11, -1.0f / 39916800.0f) \
    X (expLow, -126.0f) X (expHigh, 126.0f) X (ln2, 0.693147181f) X (exp3, 1.0f / 6.0f) X (exp4, 1.0f / 24.0f) X (exp5, 1.0f / 120.0f)  \
    X (exp6, 1.0f / 720.0f) X (exp7, 1.0f / 5040.0f) X (tanhLow, -7.90531110763549805f) X (tanhHigh, 7.90531110763549805f)              \
    X (tanhP0, -2.76076847742355e-16f) X (tanhP1, 2.00018790482477e-13f) X (tanhP2, -8.60467152213735e-11f)                             \
    X (tanhP3, 5.12229709037114e-08f) X (tanhP4, 1.48572235717979e-05f) X (tanhP5, 6.37261928875436e-04f)                               \
    X (tanhP6, 4.89352455891786e-03f) X (tanhQ0, 1.19825839466702e-06f) X (tanhQ1, 1.18534705686654e-04f)                               \
    X (tanhQ2, 2.26843463243900e-03f) X (tanhQ3, 4.89352518554385e-03f) X (quarterTurn, 1.5707963f) X (pi, 3.1415927f)                  \
    X (ampFloor, 0.0001f) X (releaseFloor, 0.001f) X (fadeLength, 0.004f) X (semitones, 12.0f) X (metalBase, 350.0f)                   \
    X (metalScale, 0.26666668f) X (clapEnd, 0.033f) X (clapGap, 0.011f) X (clapGap2, 0.011f * 2.0f) X (clapFall, -log2e / 0.003f)            \
    X (lowestCutoff, 20.0f) X (noiseScale, 4.656613e-10f)

struct LaneConstants
{
#define DRUM_LANE_CONSTANT_FIELD(name, value) Lanes name = vm::lanes (value);
    DRUM_LANE_CONSTANTS (DRUM_LANE_CONSTANT_FIELD)
#undef DRUM_LANE_CONSTANT_FIELD
    std::array<Lanes, 6> metal { vm::lanes (metalFactors[0]), vm::lanes (metalFactors[1]), vm::lanes (metalFactors[2]),
                                 vm::lanes (metalFactors[3]), vm::lanes (metalFactors[4]), vm::lanes (metalFactors[5]) };
    LaneInts exponentBias = LaneInts { 127, 127, 127, 127 };
    LaneInts signBit = std::bit_cast<LaneInts> (vm::lanes (-0.0f));
    LaneInts halfBits = std::bit_cast<LaneInts> (vm::lanes (0.5f));
};
#undef DRUM_LANE_CONSTANTS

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

// The functions of VoiceMath.h, term for term, reading their constants from
// the table.
[[gnu::always_inline]] inline Lanes roundLanes (Lanes x, const LaneConstants& k) noexcept
{
    const Lanes whole = vm::truncate (x);
    const Lanes rest = x - whole;
    return whole + vm::selectOrZero (rest >= k.half, k.one) - vm::selectOrZero (rest <= k.minusHalf, k.one);
}

[[gnu::always_inline]] inline Lanes sinWithinQuarterTurn (Lanes x, const LaneConstants& k) noexcept
{
    const Lanes x2 = x * x;
    return x * (k.one + x2 * (k.sin3 + x2 * (k.sin5 + x2 * (k.sin7 + x2 * (k.sin9 + x2 * k.sin11)))));
}

[[gnu::always_inline]] inline Lanes exp2Lanes (Lanes x, const LaneConstants& k) noexcept
{
    x = vm::min (vm::max (x, k.expLow), k.expHigh);
    // A half with x's sign: -0.5 for a -0 too, which rounds to the same 0.
    const Lanes half = std::bit_cast<Lanes> ((std::bit_cast<LaneInts> (x) & k.signBit) | k.halfBits);
    const Lanes whole = vm::truncate (x + half);
    const Lanes y = (x - whole) * k.ln2;
    const Lanes e = k.one + y * (k.one + y * (k.half + y * (k.exp3 + y * (k.exp4 + y * (k.exp5 + y * (k.exp6 + y * k.exp7))))));
    const Lanes scale = std::bit_cast<Lanes> ((__builtin_convertvector (whole, LaneInts) + k.exponentBias) << 23);
    return e * scale;
}

[[gnu::always_inline]] inline Lanes tanhLanes (Lanes x, const LaneConstants& k) noexcept
{
    x = vm::min (vm::max (x, k.tanhLow), k.tanhHigh);
    const Lanes x2 = x * x;
    Lanes p = k.tanhP0;
    p = p * x2 + k.tanhP1;
    p = p * x2 + k.tanhP2;
    p = p * x2 + k.tanhP3;
    p = p * x2 + k.tanhP4;
    p = p * x2 + k.tanhP5;
    p = p * x2 + k.tanhP6;
    Lanes q = k.tanhQ0;
    q = q * x2 + k.tanhQ1;
    q = q * x2 + k.tanhQ2;
    q = q * x2 + k.tanhQ3;
    return x * p / q;
}

// sin(2 pi turns), the whole turns taken off and the outer quarters folded
// onto the inner ones, as sin(pi - a) = sin(a).
[[gnu::always_inline]] inline Lanes foldedSine (Lanes t, const LaneConstants& k) noexcept
{
    t = vm::min (t, k.half - t);
    t = vm::max (t, k.minusHalf - t);
    return sinWithinQuarterTurn (k.twoPiTurns * t, k);
}

[[gnu::always_inline]] inline Lanes sinOfTurns (Lanes turns, const LaneConstants& k) noexcept
{
    return foldedSine (turns - roundLanes (turns, k), k);
}

// The same for a phase within 0..1, whose nearest whole is 0 or 1.
[[gnu::always_inline]] inline Lanes sinOfPhase (Lanes phase, const LaneConstants& k) noexcept
{
    return foldedSine (phase - vm::selectOrZero (phase >= k.half, k.one), k);
}

// tan(x) for 0 <= x <= 0.45 pi, as the sine over the sine of the rest of the
// quarter turn; both stay where the quarter-turn series holds.
[[gnu::always_inline]] inline Lanes tanBelowQuarterTurn (Lanes x, const LaneConstants& k) noexcept
{
    return sinWithinQuarterTurn (x, k) / sinWithinQuarterTurn (k.quarterTurn - x, k);
}

// One step of each lane's xorshift noise, -1 <= value < 1.
[[gnu::always_inline]] inline Lanes noiseStep (LaneBits& s, const LaneConstants& k) noexcept
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return __builtin_convertvector (std::bit_cast<LaneInts> (s), Lanes) * k.noiseScale;
}

// The noise `steps` steps on from any state at once. Each step only shifts
// and mixes bits, so the state `steps` on is the mix of where each set bit
// alone would have gone: four table look-ups, one for each byte.
struct NoiseJump
{
    std::uint32_t byByte[4][256] {};

    constexpr explicit NoiseJump (int steps) noexcept
    {
        std::uint32_t ofBit[32] {};
        for (int b = 0; b < 32; ++b)
        {
            std::uint32_t s = 1u << b;
            for (int n = 0; n < steps; ++n)
            {
                s ^= s << 13;
                s ^= s >> 17;
                s ^= s << 5;
            }
            ofBit[b] = s;
        }
        for (int byte = 0; byte < 4; ++byte)
            for (int v = 0; v < 256; ++v)
                for (int b = 0; b < 8; ++b)
                    if ((v >> b) & 1)
                        byByte[byte][v] ^= ofBit[8 * byte + b];
    }

    std::uint32_t operator() (std::uint32_t s) const noexcept
    {
        return byByte[0][s & 255u] ^ byByte[1][(s >> 8) & 255u] ^ byByte[2][(s >> 16) & 255u] ^ byByte[3][s >> 24];
    }
};

constexpr NoiseJump noiseJump8 { 8 }, noiseJump16 { 16 }, noiseJump24 { 24 };

LaneBits selectBits (LaneInts mask, LaneBits ifSet, LaneBits otherwise) noexcept
{
    const auto m = std::bit_cast<LaneBits> (mask);
    return (ifSet & m) | (otherwise & ~m);
}

// scale * exp(-t / tau) along the call, lane by lane, as a recurrence anchored
// at the time the call starts. The double twin steps a chunk at a time and
// hands each chunk its start; within a chunk the float start steps on by the
// fall of four samples, and the samples between take the fall of one, two or
// three samples from there. A voice alone so works out four of its samples
// with one product, and beside others each lane meets the same products.
struct DecayLanes
{
    DoubleLanes anchor {}, chunkFall {};
    Lanes base {}, rowFall {};
    std::array<Lanes, 4> step {};

    void setLane (int lane, float t, float tau, float dt, float scale) noexcept
    {
        const double oneSample = std::exp (-(double) dt / tau);
        double power = 1.0;
        for (size_t j = 0; j < step.size(); ++j)
        {
            step[j][lane] = (float) power;
            power *= oneSample;
        }
        rowFall[lane] = (float) power;
        double chunk = oneSample;
        for (int k = 1; k < chunkLength; k *= 2)
            chunk *= chunk;
        anchor[lane] = scale * std::exp (-(double) t / tau);
        chunkFall[lane] = chunk;
    }

    void startChunk() noexcept
    {
        base = __builtin_convertvector (anchor, Lanes);
        anchor *= chunkFall;
    }
};

// What the voices' values make of each lane for the call.
struct LaneParams
{
    Lanes invRate {}, maxFrequency {}, f0 {}, velocityPitch {}, sweepDepth {}, steadyFrequency {}, timbre {}, snap {};
    Lanes hold {}, ampRate {}, reverseLength {}, releaseFactor {}, gain {};
    Lanes crunchLevels {}, damping {}, driveGain {}, driveMakeup {}, foldQuarter {}, fmRatio {};
    Lanes envelopeOctaves {}, cutoff {}, fixedFilterGain {}, fixedFilterScale {};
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

// A stage's values over a chunk. Beside one another, row i holds sample i of
// the four voices; a voice alone has every lane alike, and there row r holds
// its samples 4r to 4r + 3, so the stages that look at one sample at a time
// work out four of its samples at once.
template <bool single>
struct Rows
{
    alignas (16) float v[chunkLength * drumLaneCount] {};

    static int count (int samples) noexcept { return single ? (samples + drumLaneCount - 1) / drumLaneCount : samples; }
    Lanes row (int r) const noexcept { return vm::loadLanes (v + drumLaneCount * r); }
    void setRow (int r, Lanes x) noexcept { vm::storeLanes (v + drumLaneCount * r, x); }

    // Sample i as a lanes value, and back.
    Lanes get (int i) const noexcept
    {
        if constexpr (single)
            return vm::lanes (v[i]);
        else
            return row (i);
    }

    void put (int i, Lanes x) noexcept
    {
        if constexpr (single)
            v[i] = x[0];
        else
            setRow (i, x);
    }
};

// A fall's first `samples` samples of the chunk.
template <bool single>
[[gnu::always_inline]] inline void fillFall (Rows<single>& rows, DecayLanes& fall, int samples) noexcept
{
    if constexpr (single)
    {
        const Lanes steps { fall.step[0][0], fall.step[1][0], fall.step[2][0], fall.step[3][0] };
        for (int r = 0; r < Rows<single>::count (samples); ++r)
        {
            rows.setRow (r, fall.base * steps);
            fall.base *= fall.rowFall;
        }
    }
    else
        for (int i = 0; i < samples; i += 4)
        {
            for (int j = 0; j < 4 && i + j < samples; ++j)
                rows.setRow (i + j, fall.base * fall.step[(size_t) j]);
            fall.base *= fall.rowFall;
        }
}

// A voice alone's two noise values for each sample of a whole chunk, the
// body's and the punch's, from the state in its first lane: the 32 steps run
// as four runs of eight side by side, each run starting where the jump puts
// it, and the values are then sorted into sample order.
[[gnu::always_inline]] inline void noiseOfChunkAlone (LaneBits& state, Rows<true>& body, Rows<true>& punch, const LaneConstants& k) noexcept
{
    static_assert (chunkLength == 16);
    std::uint32_t first = state[0];
    first ^= first << 13;
    first ^= first >> 17;
    first ^= first << 5;
    LaneBits s { first, noiseJump8 (first), noiseJump16 (first), noiseJump24 (first) };
    // Run j, lane L: step 1 + j + 8 L of the chunk.
    std::array<Lanes, 8> runs;
    for (size_t j = 0; j < runs.size(); ++j)
    {
        if (j > 0)
        {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
        }
        runs[j] = __builtin_convertvector (std::bit_cast<LaneInts> (s), Lanes) * k.noiseScale;
    }
    state = LaneBits {} + s[3];

    // Sample 4 L + u takes step 8 L + 2 u + 1 for its body and the next
    // for its punch: row L of each is lane L of every other run.
    auto transpose = [] (Rows<true>& rows, Lanes a, Lanes b, Lanes c, Lanes d)
    {
        const Lanes t0 = __builtin_shuffle (a, b, LaneInts { 0, 4, 1, 5 });
        const Lanes t1 = __builtin_shuffle (a, b, LaneInts { 2, 6, 3, 7 });
        const Lanes t2 = __builtin_shuffle (c, d, LaneInts { 0, 4, 1, 5 });
        const Lanes t3 = __builtin_shuffle (c, d, LaneInts { 2, 6, 3, 7 });
        rows.setRow (0, __builtin_shuffle (t0, t2, LaneInts { 0, 1, 4, 5 }));
        rows.setRow (1, __builtin_shuffle (t0, t2, LaneInts { 2, 3, 6, 7 }));
        rows.setRow (2, __builtin_shuffle (t1, t3, LaneInts { 0, 1, 4, 5 }));
        rows.setRow (3, __builtin_shuffle (t1, t3, LaneInts { 2, 3, 6, 7 }));
    };
    transpose (body, runs[0], runs[2], runs[4], runs[6]);
    transpose (punch, runs[1], runs[3], runs[5], runs[7]);
}

// The samples of a chunk go through the stages one stage at a time: each
// stage's loop is short, its samples depend on one another only through a
// few cheap recurrences, and so the processor works on many samples at once
// instead of waiting out the long chain from oscillator to output of each.
template <bool single, bool analog, bool fm, bool noise, bool modal>
void renderLanes (LaneState& state, const LaneParams& params, LaneDecays& decays, const GroupFlags& flags, int numSamples,
                  const DrumLaneOutput& output) noexcept
{
    // Local copies, so the stores to the output never make the compiler
    // read the voices' state back from memory.
    LaneState st = state;
    const LaneParams p = params;
    LaneDecays d = decays;
    float* __restrict left = output.left;
    float* __restrict right = output.right;
    const Lanes leftGain = vm::loadLanes (output.leftGain.data()), rightGain = vm::loadLanes (output.rightGain.data());
    const float aloneLeftGain = (leftGain[0] + leftGain[1]) + (leftGain[2] + leftGain[3]);
    const float aloneRightGain = (rightGain[0] + rightGain[1]) + (rightGain[2] + rightGain[3]);
    LaneConstants k;
    asm("" : "+m"(k));

    using R = Rows<single>;
    R level, times, sweep, tone, click, boost, analogNoise, fmDepth, snapNoise;
    R frequency, q1, q2, phase, modPhase, metal, body, shaped, quantised, filterGain, filterScale;
    std::array<R, 6> partial, modePhase;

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
            for (auto& fall : d.partial)
                fall.startChunk();
        }

        const int m = std::min (chunkLength, numSamples - c0);
        fillFall (level, d.amp, m);
        fillFall (sweep, d.sweep, m);
        fillFall (tone, d.tone, m);
        fillFall (click, d.click, m);
        fillFall (boost, d.boost, m);
        if constexpr (analog)
            fillFall (analogNoise, d.analogNoise, m);
        if constexpr (fm)
            fillFall (fmDepth, d.fmDepth, m);
        if constexpr (modal)
        {
            fillFall (snapNoise, d.snapNoise, m);
            for (size_t j = 0; j < 6; ++j)
                fillFall (partial[j], d.partial[j], m);
        }

        // Levels, and where the last lane ends.
        int live = m;
        for (int i = 0; i < m; ++i)
        {
            const Lanes t = st.time;
            Lanes amp = level.get (i);
            if (flags.direct)
                amp = vm::select (p.direct, vm::select (t < p.hold, k.one, exp2Lanes ((p.hold - t) * p.ampRate, k)), amp);
            LaneInts ended = amp < k.ampFloor;
            if (flags.reverse)
            {
                const Lanes x = t / p.reverseLength;
                const Lanes rest = p.reverseLength - t;
                Lanes rising = squareRoot (x) * x * x;
                rising = vm::select (rest < k.fadeLength, rising * (rest / k.fadeLength), rising);
                amp = vm::select (p.reverse, rising, amp);
                ended = p.reverse ? (t >= p.reverseLength) : ended;
            }
            if (flags.releasing)
            {
                st.releaseGain *= p.releaseFactor;
                ended |= st.releaseGain < k.releaseFloor;
            }
            st.alive &= ~ended;
            if (! vm::anySet (st.alive))
            {
                live = i;
                break;
            }
            level.put (i, vm::selectOrZero (st.alive, amp * p.gain * st.releaseGain));
            times.put (i, t);
            st.time += p.invRate;
        }
        const int rows = R::count (live);

        // Pitch; lanes without a sweep hold the pitch the call started with.
        for (int r = 0; r < rows; ++r)
            frequency.setRow (r, flags.sweep ? vm::select (p.sweeping,
                                                           vm::min (p.maxFrequency, p.f0 * exp2Lanes ((p.sweepDepth * sweep.row (r) + p.velocityPitch) / k.semitones, k)),
                                                           p.steadyFrequency)
                                             : p.steadyFrequency);

        // The noise steps (the body's, not for FM, then the punch's) and the
        // phases, whose recurrences run side by side. A step of the main or
        // a mode's phase is at most 0.45 of a turn, so its whole part is 0
        // or 1; a mode above the top holds its phase.
        // A voice alone that ends within the chunk has no use for its noise
        // state after, so a whole chunk's noise may be worked out at once.
        bool noiseDone = false;
        if constexpr (single && ! fm)
            if (m == chunkLength)
            {
                noiseOfChunkAlone (st.noise, q1, q2, k);
                noiseDone = true;
            }
        for (int i = 0; i < live; ++i)
        {
            if (! noiseDone)
            {
                if constexpr (analog || noise || modal)
                {
                    LaneBits s = st.noise;
                    q1.put (i, noiseStep (s, k));
                    st.noise = fm ? selectBits (p.takesNoise, s, st.noise) : s;
                }
                q2.put (i, noiseStep (st.noise, k));
            }

            const Lanes f = frequency.get (i);
            if constexpr (analog || fm)
            {
                // The turn taken off beside the comparison, not after it:
                // x - 0 is x, so the phase is the same.
                const Lanes moved = st.phase + vm::selectOrZero (p.usesPhase, f * p.invRate);
                st.phase = vm::select (moved >= k.one, moved - k.one, moved);
                phase.put (i, st.phase);
            }
            if constexpr (fm)
            {
                st.modPhase += vm::selectOrZero (p.isFm, f * p.fmRatio * p.invRate);
                st.modPhase -= vm::truncate (st.modPhase);
                modPhase.put (i, st.modPhase);
            }
            if constexpr (noise)
            {
                const Lanes step = f / k.metalBase;
                Lanes sum {};
                for (size_t j = 0; j < 6; ++j)
                {
                    auto& ph = st.metalPhase[j];
                    ph += vm::selectOrZero (p.isNoise, step * k.metal[j] * p.invRate);
                    ph -= vm::truncate (ph);
                    sum += vm::select (ph < k.half, k.one, k.minusOne);
                }
                metal.put (i, sum * k.metalScale);
            }
            if constexpr (modal)
                for (size_t j = 0; j < 6; ++j)
                {
                    const Lanes fj = p.ratio[j] * f;
                    auto& ph = st.modePhase[j];
                    const Lanes moved = ph + vm::selectOrZero ((fj <= p.maxFrequency) & p.isModal, fj * p.invRate);
                    ph = vm::select (moved >= k.one, moved - k.one, moved);
                    modePhase[j].put (i, ph);
                }
        }

        // The engines' bodies. Three bursts 11 ms apart before the sustained
        // noise body make a hand clap.
        const bool clapping = noise && flags.clap && vm::anySet (p.clap & (times.get (0) < k.clapEnd));
        for (int r = 0; r < rows; ++r)
        {
            const Lanes toneEnv = tone.row (r);
            Lanes b {};
            if constexpr (analog)
            {
                const Lanes ph = phase.row (r);
                const Lanes s = sinOfPhase (ph, k);
                const Lanes triangle = k.four * vm::abs (ph - k.half) - k.one;
                b = vm::select (p.isAnalog, (s + (triangle - s) * p.timbre) * toneEnv + analogNoise.row (r) * q1.row (r), b);
            }
            if constexpr (fm)
                b = vm::select (p.isFm, sinOfTurns (phase.row (r) + fmDepth.row (r) * sinOfPhase (modPhase.row (r), k), k) * toneEnv, b);
            if constexpr (noise)
            {
                Lanes n = (metal.row (r) * p.timbre + q1.row (r) * (k.one - p.timbre)) * toneEnv;
                if (clapping)
                {
                    const Lanes t = times.row (r);
                    Lanes w = vm::selectOrZero (t >= k.clapEnd, k.one);
                    for (const Lanes since : { t, t - k.clapGap, t - k.clapGap2 })
                        w = vm::select (since >= Lanes {}, vm::max (w, exp2Lanes (since * k.clapFall, k)), w);
                    n = vm::select (p.clap, n * (k.one + (w - k.one) * p.snap), n);
                }
                b = vm::select (p.isNoise, n, b);
            }
            if constexpr (modal)
            {
                const Lanes f = frequency.row (r);
                Lanes partials {};
                for (size_t j = 0; j < 6; ++j)
                {
                    const LaneInts sounding = (p.ratio[j] * f <= p.maxFrequency) & p.isModal;
                    partials += vm::selectOrZero (sounding, partial[j].row (r) * sinOfPhase (modePhase[j].row (r), k));
                }
                b = vm::select (p.isModal, snapNoise.row (r) * q1.row (r) + partials, b);
            }
            body.setRow (r, b);
        }

        // Punch, wavefold and drive.
        for (int r = 0; r < rows; ++r)
        {
            Lanes x = click.row (r) * q2.row (r) + (k.one + boost.row (r)) * body.row (r);
            if (flags.fold)
                x = vm::select (p.foldOn, sinOfTurns (x * p.foldQuarter, k), x);
            if (flags.drive)
                x = vm::select (p.driveOn, tanhLanes (x * p.driveGain, k) * p.driveMakeup, x);
            shaped.setRow (r, x);
            if (flags.crunch)
                quantised.setRow (r, roundLanes (p.crunchLevels * vm::min (vm::max (x, k.minusOne), k.one), k) / p.crunchLevels);
        }

        // The filter's gain where the tone envelope moves its cutoff, and the
        // scale of its band output.
        if (flags.envelope)
            for (int r = 0; r < rows; ++r)
            {
                const Lanes fc = vm::min (vm::max (p.cutoff * exp2Lanes (p.envelopeOctaves * tone.row (r), k), k.lowestCutoff), p.maxFrequency);
                const Lanes g = vm::select (p.envelopeOn, tanBelowQuarterTurn (k.pi * fc * p.invRate, k), p.fixedFilterGain);
                filterGain.setRow (r, g);
                filterScale.setRow (r, k.one / (k.one + g * (g + p.damping)));
            }

        // A voice alone holds its crushed values in plain numbers: the only
        // recurrence left is the count, which runs ahead of the values.
        if constexpr (single)
            if (flags.crunch)
            {
                const int hold = p.crunchHold[0];
                int counter = st.crunchCounter[0];
                float held = st.crunchHeld[0];
                for (int i = 0; i < live; ++i)
                {
                    if (counter == 0)
                        held = quantised.v[i];
                    shaped.v[i] = held;
                    int next = counter + 1;
                    next = next >= hold ? next - hold : next;
                    next = next >= hold ? next - hold : next;
                    counter = next;
                }
                st.crunchCounter = LaneInts {} + counter;
                st.crunchHeld = vm::lanes (held);
            }

        // Bit crusher, filter and output.
        for (int i = 0; i < live; ++i)
        {
            Lanes x = shaped.get (i);
            if (! single && flags.crunch)
            {
                st.crunchHeld = vm::select ((st.crunchCounter == 0) & p.crunchOn, quantised.get (i), st.crunchHeld);
                x = vm::select (p.crunchOn, st.crunchHeld, x);
                // A counter left beyond a shortened hold comes back within two steps.
                LaneInts next = st.crunchCounter + 1;
                next = next >= p.crunchHold ? next - p.crunchHold : next;
                next = next >= p.crunchHold ? next - p.crunchHold : next;
                st.crunchCounter = p.crunchOn ? next : st.crunchCounter;
            }

            // The state-variable filter with its division taken out of the
            // recurrence: band = (s1 + g (x - s2)) / (1 + g (g + k)). The
            // states step on from the old states directly, band written out,
            // so each waits on one product and two sums, not on the band
            // first; their factors hang on the gain alone. 2h - 1 is exact,
            // and the low state keeps its own sum, so its fixed point at a
            // steady input is that input whatever the factors' rounding.
            const Lanes g = flags.envelope ? filterGain.get (i) : p.fixedFilterGain;
            const Lanes h = flags.envelope ? filterScale.get (i) : p.fixedFilterScale;
            const Lanes hg = h * g;
            const Lanes s1 = st.filterState1, s2 = st.filterState2;
            const Lanes in = x - s2;
            const Lanes band = h * s1 + hg * in;
            const Lanes low = s2 + g * band;
            const Lanes g2 = g + g;
            st.filterState1 = ((h + h) - k.one) * s1 + (hg + hg) * in;
            st.filterState2 = (s2 + (g2 * h) * s1) + (g2 * hg) * in;
            const Lanes y = vm::select (p.lowPass, low, vm::select (p.bandPass, p.damping * band, x - p.damping * band - low));

            const Lanes out = level.get (i) * y;
            if constexpr (single)
            {
                // Every lane alike, and only the voice's own gain not 0:
                // the sum of the lanes is that gain times the sample.
                left[c0 + i] += aloneLeftGain * out[0];
                if (right != nullptr)
                    right[c0 + i] += aloneRightGain * out[0];
            }
            else
            {
                const Lanes l = leftGain * out;
                left[c0 + i] += (l[0] + l[1]) + (l[2] + l[3]);
                if (right != nullptr)
                {
                    const Lanes r = rightGain * out;
                    right[c0 + i] += (r[0] + r[1]) + (r[2] + r[3]);
                }
            }
        }

        if (live < m)
            break;
    }
    state = st;
}

using LaneRenderer = void (*) (LaneState&, const LaneParams&, LaneDecays&, const GroupFlags&, int, const DrumLaneOutput&) noexcept;

template <int index>
constexpr LaneRenderer rendererFor() noexcept
{
    return &renderLanes<(index & 16) != 0, (index & 1) != 0, (index & 2) != 0, (index & 4) != 0, (index & 8) != 0>;
}

template <int... indices>
constexpr std::array<LaneRenderer, sizeof...(indices)> rendererTable (std::integer_sequence<int, indices...>) noexcept
{
    return { rendererFor<indices>()... };
}

// By the set of engines the group holds, one bit per engine, and 16 more for
// a voice alone.
constexpr auto renderers = rendererTable (std::make_integer_sequence<int, 32>());

// Each row's lane `from`, in every lane. Only whole rows move through the
// registers: a lane written alone into a row just before the row is read
// whole would keep the processor waiting on the store.
template <typename Row>
[[gnu::always_inline]] inline Row spreadLane (Row row, Row pick) noexcept
{
    Row v = row & pick;
    v |= __builtin_shuffle (v, decltype (row > row) { 1, 0, 3, 2 });
    v |= __builtin_shuffle (v, decltype (row > row) { 2, 3, 0, 1 });
    return v;
}

// Fills the lanes of `empty` in a record made only of four-lane vectors with
// lane `from`'s numbers.
template <typename Record>
void fillEmptyLanes (Record& record, int from, const std::array<bool, drumLaneCount>& empty) noexcept
{
    static_assert (std::is_trivially_copyable_v<Record>);
    LaneBits pick {}, emptyMask {};
    for (int l = 0; l < drumLaneCount; ++l)
    {
        pick[l] = l == from ? ~0u : 0u;
        emptyMask[l] = empty[(size_t) l] ? ~0u : 0u;
    }
    if constexpr (std::is_same_v<Record, LaneDecays>)
    {
        // Rows of four doubles and of four floats.
        using WideBits = std::uint64_t __attribute__ ((vector_size (32)));
        const WideBits wideEmpty = __builtin_convertvector (std::bit_cast<LaneInts> (emptyMask), WideBits);
        auto wide = [&] (DoubleLanes& row)
        {
            WideBits bits;
            std::memcpy (&bits, &row, sizeof (bits));
            const WideBits spread = WideBits {} + bits[from];
            bits = (spread & wideEmpty) | (bits & ~wideEmpty);
            std::memcpy (&row, &bits, sizeof (bits));
        };
        auto narrow = [&] (Lanes& row)
        {
            const auto bits = std::bit_cast<LaneBits> (row);
            row = std::bit_cast<Lanes> ((spreadLane (bits, pick) & emptyMask) | (bits & ~emptyMask));
        };
        auto fillDecay = [&] (DecayLanes& decay)
        {
            wide (decay.anchor);
            wide (decay.chunkFall);
            narrow (decay.base);
            narrow (decay.rowFall);
            for (auto& step : decay.step)
                narrow (step);
        };
        for (auto* decay : { &record.amp, &record.sweep, &record.tone, &record.click, &record.boost, &record.analogNoise, &record.fmDepth,
                             &record.snapNoise })
            fillDecay (*decay);
        for (auto& decay : record.partial)
            fillDecay (decay);
    }
    else
    {
        static_assert (sizeof (Record) % sizeof (LaneBits) == 0);
        auto* bytes = reinterpret_cast<unsigned char*> (&record);
        for (size_t offset = 0; offset < sizeof (Record); offset += sizeof (LaneBits))
        {
            LaneBits row;
            std::memcpy (&row, bytes + offset, sizeof (row));
            row = (spreadLane (row, pick) & emptyMask) | (row & ~emptyMask);
            std::memcpy (bytes + offset, &row, sizeof (row));
        }
    }
}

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
    std::array<bool, drumLaneCount> sounding {};
    for (int l = 0; l < drumLaneCount; ++l)
    {
        sounding[(size_t) l] = voices[(size_t) l] != nullptr && voices[(size_t) l]->active;
        if (sounding[(size_t) l])
            engines |= 1 << engineOf (padValues[(size_t) l]);
    }
    const bool hasAnalog = (engines & (1 << engineAnalog)) != 0, hasFm = (engines & (1 << engineFm)) != 0;
    const bool hasModal = (engines & (1 << engineModal)) != 0;

    for (int l = 0; l < drumLaneCount; ++l)
    {
        if (! sounding[(size_t) l])
            continue;
        const DrumVoice& voice = *voices[(size_t) l];
        const float* v = padValues[(size_t) l];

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
        p.fixedFilterScale[l] = 1.0f / (1.0f + p.fixedFilterGain[l] * (p.fixedFilterGain[l] + p.damping[l]));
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
        // An engine's own falls only where the group holds the engine.
        if (hasAnalog)
            d.analogNoise.setLane (l, t0, toneTau * 0.7f + 0.004f, invRate, snap * 0.7f);
        if (hasFm)
            d.fmDepth.setLane (l, t0, toneTau * 0.55f, invRate, (snap * 6.0f + 0.4f) / twoPi);
        if (hasModal)
        {
            d.snapNoise.setLane (l, t0, 0.006f, invRate, snap * 0.5f);
            for (size_t j = 0; j < 6; ++j)
                d.partial[j].setLane (l, t0, toneTau / (1.0f + 0.7f * (float) j), invRate, 0.9f / (1.0f + 0.45f * (float) j));
        }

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
        st.alive[l] = -1;
    }
    // A voice alone is worked out in every lane alike, and read from any;
    // beside others, an empty lane is silent.
    const int soundingCount = (int) std::count (sounding.begin(), sounding.end(), true);
    std::array<bool, drumLaneCount> empty {};
    for (int l = 0; l < drumLaneCount; ++l)
        empty[(size_t) l] = ! sounding[(size_t) l];
    if (soundingCount < drumLaneCount)
    {
        fillEmptyLanes (p, first, empty);
        fillEmptyLanes (st, first, empty);
        fillEmptyLanes (d, first, empty);
        for (int l = 0; l < drumLaneCount; ++l)
            if (empty[(size_t) l])
                st.alive[l] = soundingCount == 1 ? -1 : 0;
    }

    DrumLaneOutput heard = output;
    for (size_t l = 0; l < (size_t) drumLaneCount; ++l)
        if (! sounding[l])
            heard.leftGain[l] = heard.rightGain[l] = 0.0f;
    renderers[(size_t) (engines | (soundingCount == 1 ? 16 : 0))](st, p, d, flags, numSamples, heard);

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
