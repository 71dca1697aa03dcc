/*
 * Runs the speaker chain over a block, one sample at a time, in place. prepare sizes the delay
 * buffers and must come first; process then sets smoother targets, computes the block's constants
 * and sends each sample through the stages in a fixed order. A model change is not applied at
 * once: process records it as pending, and stepModelFade fades the speaker stage out, calls
 * setModel and fades back in. Wow, cable and hiss draw from one random sequence, so their order
 * also fixes the noise they produce.
 */
#include "shared/speaker/SpeakerSimulator.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace retrospeaker
{
namespace
{
constexpr double twoPi = 6.283185307179586;
// One-pole glides approach zero very slowly, so an amount below this counts as off and its stage
// is skipped.
constexpr float idleAmount = 1.0e-5f;
// Must stay below 1: the damping filter in the comb loop has unit gain at DC, so this factor alone
// makes the tail die away.
constexpr float combFeedback = 0.72f;
constexpr double combTimesMs[4] = { 19.7, 23.3, 27.1, 31.9 };
constexpr double allpassTimesMs[2] = { 5.0, 1.7 };
constexpr double earlyTapsMs[2][6] = { { 3.1, 5.3, 8.9, 12.7, 17.9, 23.3 }, { 3.7, 6.1, 9.7, 13.9, 19.1, 25.7 } };
constexpr float earlyTapGains[6] = { 0.62f, -0.48f, 0.4f, 0.31f, -0.24f, 0.18f };

// Lets ring positions wrap with a bit mask instead of a division: 776 gives 1024 and mask 1023. n
// must not exceed 2^31, the largest power the type holds.
uint32_t powerOfTwoAtLeast (uint32_t n)
{
    uint32_t size = 1;
    while (size < n)
        size <<= 1;
    return size;
}

// One subtraction is enough only while the increment stays below a full turn.
void wrapPhase (double& phase, double increment)
{
    phase += increment;
    if (phase > twoPi)
        phase -= twoPi;
}

// Step fraction for a glide that covers about 63% of the distance in the given time. At 48000 Hz,
// 0.03 s is 1440 samples and gives about 0.0007. The floor of one sample keeps the divisor from
// reaching zero.
float smootherCoefficient (double fs, double seconds)
{
    return (float) (1.0 - std::exp (-1.0 / std::max (seconds * fs, 1.0)));
}

float onePoleCoefficient (double hz, double fs)
{
    return (float) (1.0 - std::exp (-twoPi * hz / fs));
}
} // namespace

// Values that depend only on the sample rate and the block's parameters, worked out once so the
// sample loop avoids repeated exponentials.
struct SpeakerSimulator::BlockConstants
{
    double humIncrement, wowIncrement, flutterIncrement, whineIncrement;
    bool whineAudible;
    float wowBase, wowDepth, flutterDepth;
    float cableCoefficient, crackleChance, dropoutChance, crackleDecay, dropoutGlide;
    float hissHigh, hissLow, roomDampCoefficient, roomLowCoefficient;
    float dcPole;
};

SpeakerSimulator::SpeakerSimulator()
{
    for (auto& s : smoothers)
        s.coefficient = smootherCoefficient (sampleRate, 0.03);
    // Wow glides more slowly than the rest because its amount scales a delay length, and a fast
    // change there would bend the pitch audibly.
    smoothers[wowS].coefficient = smootherCoefficient (sampleRate, 0.25);
}

// Allocates, so it does not belong on the audio thread. Rates below 8000 are raised to 8000.
void SpeakerSimulator::prepare (double rate)
{
    sampleRate = std::max (rate, 8000.0);
    const double fs = sampleRate;

    const auto sizeLine = [] (RingLine& line, double seconds, double fsIn)
    {
        // At 48000 Hz the wow line needs 768 + 8 samples and gets 1024. The longest wow delay is
        // under 9 ms, well inside the 16 ms asked for here.
        const auto size = powerOfTwoAtLeast (8u + (uint32_t) (seconds * fsIn));
        line.buffer.assign (size, 0.0f);
        line.mask = size - 1;
    };
    for (int c = 0; c < 2; ++c)
    {
        sizeLine (wowLines[(size_t) c], 0.016, fs);
        sizeLine (earlyLines[(size_t) c], 0.06, fs);

        // The right channel's delays are slightly longer so the two tails differ: the first comb
        // is 945 samples on the left and 980 on the right at 48000 Hz.
        const double stretch = c == 1 ? 1.037 : 1.0;
        for (int i = 0; i < 4; ++i)
            combs[(size_t) c][(size_t) i].buffer.assign ((size_t) std::max (8, (int) (combTimesMs[i] * fs * stretch / 1000.0)), 0.0f);

        const double apStretch = c == 1 ? 1.05 : 1.0;
        for (int i = 0; i < 2; ++i)
            allpasses[(size_t) c][(size_t) i].buffer.assign ((size_t) std::max (8, (int) (allpassTimesMs[i] * fs * apStretch / 1000.0)), 0.0f);

        for (int j = 0; j < 6; ++j)
            earlyTaps[(size_t) c][(size_t) j] = (uint32_t) (fs * earlyTapsMs[c][j] / 1000.0);
    }

    for (auto& s : smoothers)
        s.coefficient = smootherCoefficient (fs, 0.03);
    smoothers[wowS].coefficient = smootherCoefficient (fs, 0.25);

    // Model and tone filters were designed for the old rate; the next active
    // block designs both afresh.
    currentModel = -1;
    toneDirty = true;
    // A full fade takes 8 ms, which is 384 samples at 48000 Hz.
    modelFadeStep = (float) (1.0 / (0.008 * fs));
    reset();
}

// Clears what the audio has left behind but keeps buffer sizes, filter designs, smoothers and the
// model fade. That lets process call it in the middle of a block without allocating or restarting
// the glides.
void SpeakerSimulator::clearSignalState() noexcept
{
    for (auto& channel : modelFilters)
        for (auto& b : channel)
            b.clearState();
    for (auto& channel : toneFilters)
        for (auto& b : channel)
            b.clearState();
    for (auto* lines : { &wowLines, &earlyLines })
        for (auto& line : *lines)
            std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
    for (auto& channel : combs)
        for (auto& comb : channel)
        {
            std::fill (comb.buffer.begin(), comb.buffer.end(), 0.0f);
            comb.position = 0;
            comb.damping = 0.0f;
        }
    for (auto& channel : allpasses)
        for (auto& ap : channel)
        {
            std::fill (ap.buffer.begin(), ap.buffer.end(), 0.0f);
            ap.position = 0;
        }
    wowWrite = earlyWrite = 0;
    wowPhase = flutterPhase = humPhase = whinePhase = 0.0;
    wowDrift = crackle = 0.0f;
    cableState = {};
    hissNoise = {};
    hissBand = {};
    roomDamp = {};
    roomLow = {};
    dcLastIn = {};
    dcLastOut = {};
}

void SpeakerSimulator::reset() noexcept
{
    clearSignalState();
    // A fixed seed makes the noise repeat after each reset. It must not be zero, because the
    // shifts and XORs in nextRandom would then return zero forever.
    rng = 0x2545F491u;
    modelFade = 1.0f;
    // Drops a switch still in progress; the next active block sets the wanted model directly.
    pendingModel = -1;
    dropoutGain = dropoutTarget = 1.0f;
    dropoutCounter = 0;
    // Every smoother starts where a new simulator's does: the others snap to
    // their targets on the next block, Wow & Flutter fades in from nothing.
    for (auto& s : smoothers)
        s.value = s.target = 0.0f;
    snapSmoothers = true;
    toneDirty = true;
    wasActive = false;
}

void SpeakerSimulator::setModel (int model)
{
    // Slots the new row leaves unused, such as the second half of a low-order pair, must pass the
    // signal unchanged.
    for (auto& channel : modelFilters)
        for (auto& b : channel)
            b.setPassThrough();

    // Out-of-table numbers take the nearest row; row 0 is the bypass and never designs filters.
    model = std::clamp (model, 0, numSpeakerModels - 1);
    currentModel = model;
    if (model == 0)
    {
        // The stage can still run briefly on row 0 while the wet amount glides down, so the gain
        // has to be neutral too.
        makeupGain = 1.0f;
        return;
    }

    const auto& row = speakerModels[(size_t) model];
    const double fs = sampleRate;
    // Keeps every corner below half the sample rate: at 44100 Hz a 20000 Hz corner becomes 19845
    // Hz.
    const auto omega = [fs] (float hz) { return twoPi * std::clamp ((double) hz, 5.0, 0.45 * fs) / fs; };

    auto& f = modelFilters[0];
    // Orders below 4 use one section and leave the following slot as pass-through; 4 and above
    // cascade two sections at the same corner.
    const auto designPair = [&] (int slot, int order, float hz, bool highPass)
    {
        const double w = omega (hz);
        const auto design = [&] (Biquad& b, double d) { highPass ? b.setHighPass (w, d) : b.setLowPass (w, d); };
        if (order < 4)
            design (f[(size_t) slot], 1.4142);
        else
        {
            design (f[(size_t) slot], 1.0824);
            design (f[(size_t) slot + 1], 2.6132);
        }
    };
    // Slots 0 and 1 hold the high-pass, 2 and 3 the low-pass, then two shelves and three peaks.
    designPair (0, row.hpOrder, row.hpFreq, true);
    designPair (2, row.lpOrder, row.lpFreq, false);
    f[4].setLowShelf (omega (row.lowShelfFreq), row.lowShelfGainDb);
    f[5].setHighShelf (omega (row.highShelfFreq), row.highShelfGainDb);
    f[6].setPeak (omega (row.peak1Freq), row.peak1GainDb, row.peak1Q);
    f[7].setPeak (omega (row.peak2Freq), row.peak2GainDb, row.peak2Q);
    f[8].setPeak (omega (row.peak3Freq), row.peak3GainDb, row.peak3Q);
    // Copied only after all nine designs are done, so both channels filter alike and modelResponse
    // can read channel 0 for both.
    modelFilters[1] = modelFilters[0];

    // Matches loudness by averaging the power response at 48 log-spaced points from 100 Hz to 8000
    // Hz. std::norm is the squared magnitude.
    double sum = 0.0;
    for (int i = 0; i < 48; ++i)
    {
        const double hz = std::min (100.0 * std::pow (80.0, i / 47.0), 0.49 * fs);
        sum += std::norm (modelResponse (twoPi * hz / fs));
    }
    // The inverse root of the mean power, then the row's trim. A sum of 12 means a mean of 0.25
    // and a gain of 2; a trim of -6 dB brings that to about 1. The floor on the sum prevents a
    // division by zero.
    const double gain = std::sqrt (48.0 / std::max (sum, 1.0e-9)) * std::pow (10.0, row.trimDb / 20.0);
    makeupGain = (float) std::clamp (gain, 0.25, 4.0);
}

// The sections run in series, so their responses multiply. makeupGain is not included, since
// setModel derives it from this result.
std::complex<double> SpeakerSimulator::modelResponse (double w) const noexcept
{
    std::complex<double> h { 1.0, 0.0 };
    for (const auto& b : modelFilters[0])
        h *= b.response (w);
    return h;
}

float SpeakerSimulator::nextRandom() noexcept
{
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    // The top 24 bits fit a float exactly, so the result lies in 0 to just below 1 and never
    // rounds up to 1.
    return (float) (rng >> 8) * (1.0f / 16777216.0f);
}

// Tilts the spectrum with two opposed shelves: a tone of -0.5 lifts the lows by 3 dB and cuts the
// highs by 3 dB. Near zero the filters are skipped altogether.
void SpeakerSimulator::designTone (float tone) noexcept
{
    lastTone = tone;
    toneDirty = false;
    toneActive = std::abs (tone) > 0.005f;
    const auto omega = [this] (double hz) { return twoPi * std::clamp (hz, 5.0, 0.45 * sampleRate) / sampleRate; };
    for (auto& channel : toneFilters)
    {
        channel[0].setLowShelf (omega (250.0), -6.0 * tone);
        channel[1].setHighShelf (omega (2500.0), 6.0 * tone);
    }
}

// Reads currentModel, so it must run again after each setModel. Row 0 sends the wet amount to zero
// while the other effects carry on. A drive of 0.5 yields exactly the row's driveScale.
void SpeakerSimulator::updateModelTargets (const SpeakerParams& p) noexcept
{
    const bool speakerOn = currentModel > 0;
    smoothers[wetS].target = speakerOn ? p.mix : 0.0f;
    smoothers[driveS].target = speakerOn ? 2.0f * p.drive * speakerModel (currentModel).driveScale : 0.0f;
}

void SpeakerSimulator::process (float* left, float* right, int numSamples, const SpeakerParams& params) noexcept
{
    if (numSamples <= 0 || left == nullptr)
        return;

    const auto p = clamped (params);
    const bool effectsIdle = p.hum == 0.0f && p.hiss == 0.0f && p.cable == 0.0f && p.wow == 0.0f && p.room == 0.0f;
    // Here the buffer is left untouched, so tone and level have no effect on their own while the
    // model is 0 and the effects are at zero.
    if (! p.enabled || (p.model == 0 && effectsIdle))
    {
        // Only the change from active to idle resets, which spares idle blocks the cost of
        // clearing every buffer.
        if (wasActive)
            reset();
        return;
    }

    juce::ScopedNoDenormals noDenormals;

    // Nothing was sounding before this block, so the model is set directly, without a fade.
    if (! wasActive)
    {
        snapSmoothers = wasActive = true;
        if (p.model != currentModel)
            setModel (p.model);
    }

    // Equal pointers must count as mono, or each sample would be processed and written twice.
    const bool mono = right == nullptr || right == left;
    // A newer choice during a fade-out replaces the pending one, and the fade continues from where
    // it is.
    if (p.model != currentModel && p.model != pendingModel)
        pendingModel = p.model;

    // Compares with the tone last designed, not the last block's, so slow changes add up until
    // they trigger a new design.
    if (std::abs (p.tone - lastTone) > 0.005f || toneDirty)
        designTone (p.tone);

    updateModelTargets (p);
    smoothers[gainS].target = std::pow (10.0f, p.levelDb / 20.0f);
    smoothers[humS].target = p.hum;
    smoothers[hissS].target = p.hiss;
    smoothers[cableS].target = p.cable;
    smoothers[wowS].target = p.wow;
    smoothers[roomS].target = p.room;
    if (snapSmoothers)
    {
        for (int i = 0; i < numSmoothers; ++i)
            if (i != wowS)
                smoothers[(size_t) i].value = smoothers[(size_t) i].target;
        snapSmoothers = false;
    }

    const double fs = sampleRate;
    const auto ffs = (float) fs;
    BlockConstants k;
    k.humIncrement = twoPi * (p.hum60 ? 60.0 : 50.0) / fs;
    k.wowIncrement = twoPi * 0.55 / fs;
    k.flutterIncrement = twoPi * 6.8 / fs;
    k.whineIncrement = twoPi * 15734.0 / fs;
    // The 15734 Hz whine needs headroom below half the sample rate: it is on at 44100 Hz and off
    // at 32000 Hz.
    k.whineAudible = fs > 36188.2;
    // At 48000 Hz this is 288 samples of centre delay, with swings of about 86 for wow and 11 for
    // flutter. The swings stay smaller than the centre, so the delay does not go negative.
    k.wowBase = 0.006f * ffs;
    k.wowDepth = 0.0018f * ffs;
    k.flutterDepth = 0.00022f * ffs;
    // The cutoff falls from 18000 Hz with no cable effect to 5000 Hz at full.
    k.cableCoefficient = onePoleCoefficient (18000.0 - 13000.0 * p.cable, fs);
    // Chances per sample: a cable of 0.5 averages 10 crackles a second, and the division by the
    // rate keeps that the same at any sample rate.
    k.crackleChance = 40.0f * p.cable * p.cable / ffs;
    k.dropoutChance = 0.6f * p.cable / ffs;
    k.crackleDecay = (float) std::exp (-1.0 / (0.0007 * fs));
    k.dropoutGlide = (float) (1.0 - std::exp (-1.0 / (0.003 * fs)));
    k.hissHigh = onePoleCoefficient (9000.0, fs);
    k.hissLow = onePoleCoefficient (1500.0, fs);
    k.roomDampCoefficient = onePoleCoefficient (4200.0, fs);
    k.roomLowCoefficient = onePoleCoefficient (120.0, fs);
    k.dcPole = (float) (1.0 - twoPi * 12.0 / fs);

    for (int i = 0; i < numSamples; ++i)
    {
        float l = left[i];
        float r = mono ? l : right[i];

        // Comes before the wet amount is read, so the sample that swaps the filters already has a
        // fade of zero.
        stepModelFade (p);
        // All smoothers advance on every sample, even for stages skipped below, so no glide
        // stalls.
        const float wet = smoothers[wetS].next() * modelFade;
        const float driveAmount = smoothers[driveS].next();
        const float gain = smoothers[gainS].next();
        const float hum = smoothers[humS].next();
        const float hiss = smoothers[hissS].next();
        const float cable = smoothers[cableS].next();
        const float wow = smoothers[wowS].next();
        const float room = smoothers[roomS].next();

        if (wow > idleAmount)
            applyWow (l, r, wow, k);
        if (cable > idleAmount)
            applyCable (l, r, cable, k);
        if (hiss > idleAmount)
            applyHiss (l, r, hiss, k);
        if (hum > idleAmount)
            applyHum (l, r, hum, k);
        if (wet > idleAmount)
            applySpeaker (l, r, wet, driveAmount, k);
        if (toneActive)
        {
            l = toneFilters[0][1].process (toneFilters[0][0].process (l));
            r = toneFilters[1][1].process (toneFilters[1][0].process (r));
        }
        if (room > idleAmount)
            applyRoom (l, r, room, k);

        const float vl = l * gain, vr = r * gain;
        // DC blocker: a constant input cancels against the previous one, and what remains decays
        // through a pole close to 1, about 0.9984 at 48000 Hz.
        float yl = vl - dcLastIn[0] + k.dcPole * dcLastOut[0];
        float yr = vr - dcLastIn[1] + k.dcPole * dcLastOut[1];
        dcLastIn = { vl, vr };
        dcLastOut = { yl, yr };

        if (! std::isfinite (yl) || ! std::isfinite (yr))
        {
            // A bad sample would otherwise stay in the filter and delay states and
            // silence every later block; start the signal path afresh instead.
            yl = yr = 0.0f;
            clearSignalState();
        }

        // Wow, hiss and room can make the channels differ even from one input, so mono output
        // averages both.
        if (mono)
            left[i] = 0.5f * (yl + yr);
        else
        {
            left[i] = yl;
            right[i] = yr;
        }
    }
}

void SpeakerSimulator::stepModelFade (const SpeakerParams& p) noexcept
{
    if (pendingModel >= 0)
    {
        modelFade -= modelFadeStep;
        if (modelFade <= 0.0f)
        {
            // The speaker stage is silent now, so the new filters start from rest.
            modelFade = 0.0f;
            setModel (pendingModel);
            pendingModel = -1;
            for (auto& channel : modelFilters)
                for (auto& b : channel)
                    b.clearState();
            // The targets set at the start of the block belonged to the old model.
            updateModelTargets (p);
        }
    }
    else if (modelFade < 1.0f)
        modelFade = std::min (1.0f, modelFade + modelFadeStep);
}

void SpeakerSimulator::applyWow (float& l, float& r, float amount, const BlockConstants& k) noexcept
{
    if (wowLines[0].buffer.empty())
        return;

    // Both lines have the same size, so one mask and one write position serve both.
    const auto mask = wowLines[0].mask;
    wowLines[0].buffer[wowWrite] = l;
    wowLines[1].buffer[wowWrite] = r;
    wrapPhase (wowPhase, k.wowIncrement);
    wrapPhase (flutterPhase, k.flutterIncrement);
    // Drift follows random values between -0.5 and 0.5 very slowly and stays in that range,
    // varying the wow depth by at most 40%.
    wowDrift += ((2.0f * nextRandom() - 1.0f) * 0.5f - wowDrift) * 0.00005f;

    // The amount scales the centre delay as well, so the delay grows from zero and the stage
    // enters without a jump.
    const double delay = ((double) std::sin (flutterPhase) * k.flutterDepth
                          + std::sin (wowPhase) * k.wowDepth * (1.0f + 0.8f * wowDrift) + k.wowBase)
                         * amount;
    // Interpolates between two neighbours: write position 10 and delay 2.25 give 7.75, a quarter
    // of sample 7 plus three quarters of sample 8. Negative positions work too, because the
    // unsigned cast and the mask wrap them to the end of the line.
    const double position = (double) wowWrite - std::max (delay, 0.0);
    const double whole = std::floor (position);
    const auto frac = (float) (position - whole);
    const auto n = (uint32_t) (int64_t) whole;

    const auto read = [&] (const std::vector<float>& b)
    {
        const float a = b[n & mask];
        return a + (b[(n + 1) & mask] - a) * frac;
    };
    l = read (wowLines[0].buffer);
    r = read (wowLines[1].buffer);
    wowWrite = (wowWrite + 1) & mask;
}

void SpeakerSimulator::applyCable (float& l, float& r, float c, const BlockConstants& k) noexcept
{
    // A counter of zero means no dropout is running, and only then can a new one start.
    if (dropoutCounter < 1)
    {
        if (nextRandom() < k.dropoutChance)
        {
            // Lasts 15 to 135 ms. At full amount the gain target falls to between 0.45 and 0.05.
            dropoutCounter = (int32_t) ((0.015f + 0.12f * nextRandom()) * (float) sampleRate);
            dropoutTarget = 1.0f - (0.55f + 0.4f * nextRandom()) * c;
        }
    }
    else if (dropoutCounter-- == 1)
        dropoutTarget = 1.0f;
    // Gliding over about 3 ms softens both edges of a dropout.
    dropoutGain += (dropoutTarget - dropoutGain) * k.dropoutGlide;

    cableState[0] += (l - cableState[0]) * k.cableCoefficient;
    cableState[1] += (r - cableState[1]) * k.cableCoefficient;

    if (nextRandom() < k.crackleChance)
    {
        // Despite its name this is a continuous value, so 2 * sign - 1 scales the crackle as well
        // as choosing its direction.
        const float sign = nextRandom();
        const float size = nextRandom();
        crackle += (0.05f + 0.25f * size) * (2.0f * sign - 1.0f) * c;
    }
    crackle *= k.crackleDecay;

    const float staticNoise = (2.0f * nextRandom() - 1.0f) * 0.0015f * c;
    // Crackle and static are added after the dropout gain, so they stay audible while the signal
    // drops out.
    l = crackle + staticNoise + cableState[0] * dropoutGain;
    r = 0.8f * crackle + staticNoise + cableState[1] * dropoutGain;
}

void SpeakerSimulator::applyHiss (float& l, float& r, float h, const BlockConstants& k) noexcept
{
    // Squaring gives finer control at low settings: half the amount yields a quarter of the level.
    const float amount = 0.09f * h * h;
    float* channels[2] = { &l, &r };
    for (size_t c = 0; c < 2; ++c)
    {
        // Each channel draws its own noise, so the hiss is not identical left and right.
        // Subtracting most of the lower band leaves mainly the highs.
        hissNoise[c] += ((2.0f * nextRandom() - 1.0f) - hissNoise[c]) * k.hissHigh;
        hissBand[c] += (hissNoise[c] - hissBand[c]) * k.hissLow;
        *channels[c] += (hissNoise[c] - 0.85f * hissBand[c]) * amount;
    }
}

void SpeakerSimulator::applyHum (float& l, float& r, float m, const BlockConstants& k) noexcept
{
    wrapPhase (humPhase, k.humIncrement);
    // Only whole multiples of the phase are used, so wrapping it at a full turn causes no jump.
    const auto s = [this] (int n) { return (float) std::sin (n * humPhase); };
    const float s1 = s (1);
    // 0.6366 is the mean of a rectified sine, 2 / pi; subtracting it keeps the buzz free of a
    // constant offset.
    const float buzz = ((s (2) * 0.55f + s1 + s (3) * 0.3f + s (5) * 0.12f + s (7) * 0.08f) * 0.6f + (std::abs (s1) - 0.6366f) * 0.5f)
                       * m * m * 0.06f;
    l += buzz;
    r += buzz;
}

void SpeakerSimulator::applySpeaker (float& l, float& r, float wet, float g, const BlockConstants& k) noexcept
{
    const auto& row = speakerModel (currentModel);
    float inL = l, inR = r;
    // Narrows the stereo image by the row's share: at 0.5, inputs of 1 and 0 become 0.75 and 0.25.
    if (row.mono > 0.0f)
    {
        const float mid = 0.5f * (l + r);
        inL += (mid - inL) * row.mono;
        inR += (mid - inR) * row.mono;
    }

    float y[2] = { inL, inR };
    for (size_t c = 0; c < 2; ++c)
    {
        for (auto& b : modelFilters[c])
            y[c] = b.process (y[c]);
        y[c] *= makeupGain;
    }

    if (g > 0.0001f)
    {
        const float drive = 1.0f + 7.0f * g;
        const float bias = 0.3f * g * row.asymmetry;
        // Normalises the curve so that, without bias, an input of 0.3 comes out as 0.3 at any
        // drive. More drive then adds saturation rather than plain level.
        const float scale = 0.3f / std::tanh (0.3f * drive);
        // The bias makes the curve uneven; subtracting its own output keeps silence at zero.
        const float offset = std::tanh (bias);
        for (auto& v : y)
            v = scale * (std::tanh (drive * v + bias) - offset);
    }

    if (k.whineAudible && row.whine > 0.0f)
    {
        wrapPhase (whinePhase, k.whineIncrement);
        const float whine = (float) std::sin (whinePhase) * row.whine;
        y[0] += whine;
        y[1] += whine;
    }

    // Blends from the dry signal, so during a model fade the input is heard unprocessed instead of
    // going quiet.
    l += (y[0] - l) * wet;
    r += (y[1] - r) * wet;
}

// Four combs run in parallel and are summed, then two allpass stages in series thicken the echoes.
float SpeakerSimulator::roomChannel (int channel, float combInput, float early, const BlockConstants& k) noexcept
{
    const auto ch = (size_t) channel;
    float sum = 0.0f;
    for (auto& comb : combs[ch])
    {
        if (comb.buffer.empty())
            continue;
        // Reading the cell before overwriting it makes the delay exactly the buffer length.
        const float out = comb.buffer[(size_t) comb.position];
        comb.damping = 0.45f * comb.damping + 0.55f * out;
        comb.buffer[(size_t) comb.position] = combFeedback * comb.damping + combInput;
        if (++comb.position >= (int32_t) comb.buffer.size())
            comb.position = 0;
        sum += out;
    }

    float x = sum;
    for (auto& ap : allpasses[ch])
    {
        if (ap.buffer.empty())
            continue;
        const float out = ap.buffer[(size_t) ap.position];
        ap.buffer[(size_t) ap.position] = 0.5f * out + x;
        if (++ap.position >= (int32_t) ap.buffer.size())
            ap.position = 0;
        x = out - x;
    }

    // Early echoes join after the allpasses and share the high damping; the part below about 120
    // Hz is then subtracted to avoid boom.
    roomDamp[ch] += (0.3f * x + early - roomDamp[ch]) * k.roomDampCoefficient;
    const float late = roomDamp[ch];
    roomLow[ch] += (late - roomLow[ch]) * k.roomLowCoefficient;
    return late - roomLow[ch];
}

void SpeakerSimulator::applyRoom (float& l, float& r, float amount, const BlockConstants& k) noexcept
{
    if (earlyLines[0].buffer.empty())
        return;

    const auto mask = earlyLines[0].mask;
    const auto written = earlyWrite;
    earlyLines[0].buffer[written] = l;
    earlyLines[1].buffer[written] = r;
    earlyWrite = (earlyWrite + 1) & mask;

    float early[2] = {};
    // The current sample is written before the taps are read, and unsigned subtraction with the
    // mask wraps: position 100 minus 148 lands on 4048 in a line of 4096.
    for (size_t c = 0; c < 2; ++c)
        for (size_t j = 0; j < 6; ++j)
            early[c] += earlyTapGains[j] * earlyLines[c].buffer[(written - earlyTaps[c][j]) & mask];

    // Both channels receive the same mono feed, so the width comes from their different taps and
    // delay lengths.
    const float feed = 0.5f * (l + r) * 0.35f;
    const float roomL = roomChannel (0, 0.25f * early[0] + feed, early[0], k);
    const float roomR = roomChannel (1, 0.25f * early[1] + feed, early[1], k);
    // The room is added on top, so the direct signal keeps its full level.
    l += roomL * amount * 0.8f;
    r += roomR * amount * 0.8f;
}
} // namespace retrospeaker
