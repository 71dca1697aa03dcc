#include "drums/DrumVoice.h"

#include "drums/DrumParameters.h"
#include "instruments/VoiceMath.h"
#include "instruments/VoiceMathLanes.h"

#include <algorithm>
#include <cmath>

namespace veldrum
{
namespace
{
constexpr float twoPi = 6.2831853f;
constexpr float toTimeConstant = 0.14492753f; // 1 / 6.9: "decay" is the time of a ~60 dB fall
constexpr int crunchBits[4] = { 0, 12, 8, 4 };
constexpr int crunchHoldSamples[4] = { 1, 1, 3, 6 };
constexpr float membraneRatios[6] = { 1.0f, 1.593f, 2.136f, 2.296f, 2.653f, 2.918f };
constexpr float barRatios[6] = { 1.0f, 2.756f, 5.404f, 8.933f, 13.34f, 18.64f };
constexpr float metalFactors[6] = { 205.3f, 304.4f, 369.6f, 522.7f, 540.0f, 800.0f };

// exp(-t / tau) along a block as an exact recurrence: anchored at the time
// the block starts, each sample multiplies by the fall of one sample. In
// double, its rounding stays far below that of the time it replaces.
struct Decay
{
    double value = 0.0, factor = 0.0;

    void anchor (float t, float tau, float dt)
    {
        value = std::exp (-(double) t / tau);
        factor = std::exp (-(double) dt / tau);
    }

    float next()
    {
        const auto v = (float) value;
        value *= factor;
        return v;
    }
};

void advance (float& phase, float hz, float invRate)
{
    phase += hz * invRate;
    phase -= (float) (int) phase;
}
} // namespace

void DrumVoice::start (float newVelocity, uint32_t noiseSeed) noexcept
{
    velocity = std::clamp (newVelocity, 0.0f, 1.0f);
    time = phase = modPhase = 0.0f;
    modePhase = {};
    metalPhase = {};
    filterState1 = filterState2 = crunchHeld = 0.0f;
    crunchCounter = 0;
    releaseGain = 1.0f;
    active = true;
    releasing = false;
    noiseState = noiseSeed;
}

float DrumVoice::noise() noexcept
{
    uint32_t s = noiseState;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    noiseState = s;
    return (float) (int32_t) s * 4.656613e-10f;
}

void DrumVoice::render (float* output, int numSamples, const float* v) noexcept
{
    if (! active || numSamples < 1)
        return;

    const int engine = nearestInt (v[rowEngine]);
    const int filterType = nearestInt (v[rowFilterType]);
    const int crunch = std::clamp (nearestInt (v[rowCrunch]), 0, 3);
    const bool reverse = v[rowReverse] >= 0.5f;

    const float tune = v[rowTune], sweepDepth = v[rowSweepDepth], snap = v[rowSnap], fold = v[rowFold];
    const float drive = v[rowDrive], timbre = v[rowTimbre], cutoff = v[rowCutoff], punch = v[rowPunch];
    const float hold = v[rowHold];

    const float f0 = 440.0f * std::exp2 ((tune - 69.0f) / 12.0f);
    const float velocityPitch = (velocity - 0.5f) * v[rowVelToPitch];
    const float toneTau = std::max (v[rowDecay], 0.004f) * toTimeConstant;
    const float sweepTau = std::max (v[rowSweepTime], 0.002f);
    const float ampDecay = std::max (v[rowAmpDecay], 0.01f);
    const float ampTau = ampDecay * toTimeConstant;
    const float reverseLength = std::max (ampDecay + hold, 0.05f);
    const float releaseFactor = std::exp (-1.0f / (std::max (v[rowRelease], 0.005f) * sampleRate));
    const float gain = std::pow (10.0f, v[rowLevel] * 0.05f) * (0.25f + 0.75f * std::pow (velocity, 0.8f));
    const float maxFrequency = 0.45f * sampleRate;
    const float invRate = 1.0f / sampleRate;

    const float crunchLevels = crunch >= 1 ? (float) (1 << (crunchBits[crunch] - 1)) : 1.0f;
    const int crunchHold = crunchHoldSamples[crunch];

    const float damping = 2.0f - std::clamp (v[rowResonance], 0.0f, 1.0f) * 1.95f;
    const float driveGain = drive * 8.0f + 1.0f;
    const float driveMakeup = 1.0f / (drive * 0.5f + 1.0f);
    const float foldGain = fold * 5.0f + 1.0f;
    const float fmRatio = timbre * 5.5f + 1.0f;
    const float fmIndex = snap * 6.0f + 0.4f;
    const float fmIndexTau = toneTau * 0.55f;
    const float analogNoiseTau = toneTau * 0.7f + 0.004f;
    const float punchBoost = punch * 1.4f;
    const float envelopeOctaves = v[rowEnvMod] * 6.0f;

    const auto filterGain = [&] (float fc) { return std::tan (3.1415927f * std::clamp (fc, 20.0f, maxFrequency) * invRate); };
    const float fixedFilterGain = filterGain (cutoff);

    // The block's decays, each a recurrence from the block's first sample.
    const float t0 = time;
    Decay sweepDecay, toneDecay, noiseDecay, fmDecay, snapDecay, punchDecay, boostDecay, ampDecayFall;
    std::array<Decay, 6> partialDecay;
    sweepDecay.anchor (t0, sweepTau, invRate);
    toneDecay.anchor (t0, toneTau, invRate);
    punchDecay.anchor (t0, 0.0012f, invRate);
    boostDecay.anchor (t0, 0.008f, invRate);
    if (engine == engineAnalog)
        noiseDecay.anchor (t0, analogNoiseTau, invRate);
    else if (engine == engineFm)
        fmDecay.anchor (t0, fmIndexTau, invRate);
    else if (engine != engineNoise)
    {
        snapDecay.anchor (t0, 0.006f, invRate);
        for (size_t j = 0; j < 6; ++j)
            partialDecay[j].anchor (t0, toneTau / (1.0f + 0.7f * (float) j), invRate);
    }
    // Within the hold the level is 1; a block that starts in it keeps the
    // direct form, so the recurrence never has to start above 1.
    const bool ampByRecurrence = ! reverse && t0 >= hold;
    if (ampByRecurrence)
        ampDecayFall.anchor (t0 - hold, ampTau, invRate);

    float steadyFrequency = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        const float t = time;

        float amp;
        if (reverse)
        {
            if (t >= reverseLength)
            {
                active = false;
                return;
            }
            const float x = t / reverseLength;
            amp = std::sqrt (x) * x * x;
            if (reverseLength - t < 0.004f)
                amp *= (reverseLength - t) / 0.004f;
        }
        else
        {
            amp = ampByRecurrence ? ampDecayFall.next() : (t < hold ? 1.0f : std::exp (-(t - hold) / ampTau));
            if (amp < 0.0001f)
            {
                active = false;
                return;
            }
        }

        if (releasing)
        {
            releaseGain *= releaseFactor;
            if (releaseGain < 0.001f)
            {
                active = false;
                return;
            }
        }

        // Without a sweep the pitch holds through the block.
        const float sweep = sweepDecay.next();
        float f = steadyFrequency;
        if (sweepDepth != 0.0f || i == 0)
            f = std::min (maxFrequency, f0 * std::exp2 ((sweepDepth * sweep + velocityPitch) / 12.0f));
        steadyFrequency = f;
        const float toneEnv = toneDecay.next();

        float body;
        if (engine == engineAnalog)
        {
            advance (phase, f, invRate);
            const float s = std::sin (twoPi * phase);
            const float triangle = 4.0f * std::abs (phase - 0.5f) - 1.0f;
            const float q1 = noise();
            body = (s + (triangle - s) * timbre) * toneEnv + noiseDecay.next() * q1 * snap * 0.7f;
        }
        else if (engine == engineFm)
        {
            advance (phase, f, invRate);
            advance (modPhase, f * fmRatio, invRate);
            body = std::sin (twoPi * phase + fmIndex * fmDecay.next() * std::sin (twoPi * modPhase)) * toneEnv;
        }
        else if (engine == engineNoise)
        {
            float metal = 0.0f;
            for (size_t j = 0; j < 6; ++j)
            {
                advance (metalPhase[j], f / 350.0f * metalFactors[j], invRate);
                metal += metalPhase[j] < 0.5f ? 1.0f : -1.0f;
            }
            metal *= 0.26666668f;
            const float q1 = noise();
            body = (metal * timbre + q1 * (1.0f - timbre)) * toneEnv;
            if (snap > 0.0f)
            {
                // Three 11 ms apart bursts before the sustained body: a hand clap.
                float w = t >= 0.033f ? 1.0f : 0.0f;
                for (int j = 0; j < 3; ++j)
                {
                    const float since = t - 0.011f * (float) j;
                    if (since >= 0.0f)
                        w = std::max (w, std::exp (-since / 0.003f));
                }
                body *= 1.0f + (w - 1.0f) * snap;
            }
        }
        else
        {
            // The six modes' phases and sines side by side, in two groups of four.
            std::array<float, 8> phases {}, ratios {}, sines {};
            for (size_t j = 0; j < 6; ++j)
            {
                phases[j] = modePhase[j];
                ratios[j] = membraneRatios[j] + (barRatios[j] - membraneRatios[j]) * timbre;
            }
            for (size_t group = 0; group < 8; group += 4)
            {
                namespace vm = velmora::voicemath;
                const vm::Lanes fj = vm::loadLanes (ratios.data() + group) * f;
                // A mode above the top holds its phase and is left out.
                const vm::LaneInts sounding = fj <= maxFrequency;
                vm::Lanes phase = vm::loadLanes (phases.data() + group) + vm::selectOrZero (sounding, fj * invRate);
                phase -= vm::truncate (phase);
                vm::storeLanes (phases.data() + group, phase);
                vm::Lanes t = phase - vm::round (phase);
                t = vm::min (t, 0.5f - t);
                t = vm::max (t, -0.5f - t);
                vm::storeLanes (sines.data() + group, vm::sinWithinQuarterTurn (twoPi * t));
            }
            float partials = 0.0f;
            for (size_t j = 0; j < 6; ++j)
            {
                const float fall = partialDecay[j].next();
                if (ratios[j] * f > maxFrequency)
                    continue;
                modePhase[j] = phases[j];
                partials += fall * sines[j] / (1.0f + 0.45f * (float) j);
            }
            const float q1 = noise();
            body = snapDecay.next() * q1 * snap * 0.5f + 0.9f * partials;
        }

        const float q2 = noise();
        float x = punchDecay.next() * q2 * punch * 0.6f + (1.0f + punchBoost * boostDecay.next()) * body;

        if (fold > 0.0f)
            x = std::sin (x * foldGain * 1.5707963f);
        if (drive > 0.0f)
            x = velmora::voicemath::tanh (x * driveGain) * driveMakeup;
        if (crunch >= 1)
        {
            if (crunchCounter == 0)
                crunchHeld = (float) nearestInt (crunchLevels * std::clamp (x, -1.0f, 1.0f)) / crunchLevels;
            x = crunchHeld;
            crunchCounter = (crunchCounter + 1) % crunchHold;
        }

        const float g = envelopeOctaves == 0.0f ? fixedFilterGain : filterGain (cutoff * std::exp2 (envelopeOctaves * toneEnv));
        const float band = (filterState1 + g * (x - filterState2)) / (1.0f + g * (g + damping));
        filterState1 = 2.0f * band - filterState1;
        const float low = filterState2 + g * band;
        filterState2 = 2.0f * low - filterState2;
        const float y = filterType == filterLowPass ? low : filterType == filterBandPass ? damping * band : x - damping * band - low;

        output[i] += amp * gain * releaseGain * y;
        time += invRate;
    }
}
} // namespace veldrum
