#include "plugins/chirpel/GbSoundChip.h"

#include <algorithm>
#include <cmath>

namespace gameboy
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr double kTickRate = GbSoundChip::kTickRate;
constexpr float kRetroHoldPeriod = 1.0f / 64.0f;
constexpr std::array<int, 4> kDutyPatterns { 0x01, 0x81, 0x87, 0x7E };

const std::array<GbSoundChip::Wave, 12> kWavePresets { {
    { 8, 9, 11, 12, 13, 14, 15, 15, 15, 15, 14, 13, 12, 11, 9, 8, 7, 6, 4, 3, 2, 1, 0, 0, 0, 0, 1, 2, 3, 4, 6, 7 },
    { 0, 2, 4, 6, 8, 10, 12, 14, 15, 15, 15, 14, 13, 12, 10, 8, 7, 7, 7, 7, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0, 0 },
    { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 },
    { 8, 12, 15, 14, 11, 10, 12, 14, 15, 12, 9, 8, 10, 12, 11, 8, 7, 3, 0, 1, 4, 5, 3, 1, 0, 3, 6, 7, 5, 3, 4, 7 },
    { 15, 15, 14, 14, 13, 13, 12, 12, 11, 11, 10, 10, 9, 9, 8, 8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0, 0 },
    { 8, 14, 15, 10, 4, 8, 13, 15, 11, 5, 2, 7, 12, 13, 9, 4, 7, 1, 0, 5, 11, 7, 2, 0, 4, 10, 13, 8, 3, 2, 6, 11 },
    { 0, 4, 9, 14, 15, 15, 14, 12, 10, 9, 8, 7, 6, 6, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 1, 1, 1, 0, 0, 0, 0 },
    { 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    { 8, 12, 15, 15, 12, 9, 8, 10, 13, 15, 14, 11, 8, 6, 5, 6, 7, 3, 0, 0, 3, 6, 7, 5, 2, 0, 1, 4, 7, 9, 10, 9 },
    { 15, 15, 14, 11, 15, 15, 13, 9, 6, 8, 12, 15, 14, 10, 5, 2, 0, 0, 1, 4, 0, 0, 2, 6, 9, 7, 3, 0, 1, 5, 10, 13 },
    { 8, 11, 13, 14, 14, 13, 12, 12, 13, 14, 14, 13, 11, 9, 8, 8, 7, 4, 2, 1, 1, 2, 3, 3, 2, 1, 1, 2, 4, 6, 7, 7 },
    { 15, 12, 8, 5, 3, 2, 1, 0, 1, 4, 8, 11, 13, 11, 8, 5, 3, 2, 2, 3, 5, 7, 9, 8, 6, 4, 2, 1, 0, 2, 6, 11 },
} };

struct ArpTable
{
    int size;
    std::array<int, 4> steps;
};

constexpr std::array<ArpTable, 8> kArpTables { {
    { 1, { 0 } },
    { 3, { 0, 4, 7 } },
    { 3, { 0, 3, 7 } },
    { 2, { 0, 12 } },
    { 3, { 0, 7, 12 } },
    { 3, { 0, 5, 7 } },
    { 3, { 0, 3, 6 } },
    { 4, { 0, 4, 7, 11 } },
} };

// Parameter values are binary floats, so a threshold that sits on a parameter
// step (1.45 arrives as 1.4499999) compares in whole steps.
long stepsOf (float value, float step)
{
    return std::lround (value / step);
}

// tanh as a rational function (odd numerator of degree 13 over even
// denominator of degree 6), within 4e-7 of the exact value over the whole
// line; the library's tanhf cost more than the rest of the output stage.
float fastTanh (float x)
{
    constexpr float limit = 7.90531110763549805f;
    x = std::clamp (x, -limit, limit);
    const float x2 = x * x;
    float p = x2 * -2.76076847742355e-16f + 2.00018790482477e-13f;
    p = x2 * p + -8.60467152213735e-11f;
    p = x2 * p + 5.12229709037114e-08f;
    p = x2 * p + 1.48572235717979e-05f;
    p = x2 * p + 6.37261928875436e-04f;
    p = x2 * p + 4.89352455891786e-03f;
    float q = x2 * 1.19825839466702e-06f + 1.18534705686654e-04f;
    q = x2 * q + 2.26843463243900e-03f;
    q = x2 * q + 4.89352518554385e-03f;
    return x * p / q;
}

// std::lround for a value at or above zero, without the library call: the
// sum is exact in double for every float and for every double below 2^52.
int roundNonNegative (double x)
{
    return (int) (x + 0.5);
}

double noteFrequency (double note)
{
    return 440.0 * std::exp2 ((note - 69.0) / 12.0);
}

// The period register of the pulse channels for a frequency, as the chip's 11 bits.
int pulseRegister (double hz)
{
    return juce::jlimit (0, 2047, 2048 - roundNonNegative (kTickRate / std::max (hz, 64.0)));
}

float onePoleCoefficient (double hz, double rate)
{
    return (float) (1.0 - std::exp (juce::jlimit (-10.0, -0.00001, -kTwoPi * hz / rate)));
}

// Every distinct rate the noise divider offers with its log, ascending, each
// with its place in the search order (shift, then divisor code) so that the
// nearest can be found by bisection with the first of equals still winning.
struct NoiseRate
{
    double logRate, rate;
    int order;
};

struct NoiseRates
{
    std::array<NoiseRate, 14 * 8> sorted {};
    int count = 0;
    NoiseRates()
    {
        int order = 0;
        for (int s = 1; s <= 14; ++s)
            for (int r = 0; r <= 7; ++r, ++order)
            {
                const double rate = 524288.0 / (r == 0 ? 0.5 : (double) r) / std::exp2 ((double) s);
                bool seen = false;
                for (int i = 0; i < count && ! seen; ++i)
                    seen = sorted[(size_t) i].rate == rate;
                if (! seen)
                    sorted[(size_t) count++] = { std::log (rate), rate, order };
            }
        std::sort (sorted.begin(), sorted.begin() + count,
                   [] (const NoiseRate& a, const NoiseRate& b) { return a.logRate < b.logRate; });
    }
};

const NoiseRates& noiseRates()
{
    static const NoiseRates rates;
    return rates;
}
} // namespace

//==============================================================================
void GbSoundChip::Resampler::design (double inputRate, double outputRate)
{
    inputRate = std::max (inputRate, 1000.0);
    outputRate = std::max (outputRate, 1000.0);
    step = inputRate / outputRate;
    const double fc = std::min (outputRate / inputRate, 1.0) * 0.5 * 0.94;
    for (int i = 0; i <= kRows; ++i)
    {
        double sum = 0.0;
        std::array<double, kTaps> row {};
        for (int k = 0; k < kTaps; ++k)
        {
            const double d = k - 7 - i / (double) kRows;
            const double h = std::abs (d) < 1.0e-9 ? 2.0 * fc : std::sin (kTwoPi * fc * d) / (juce::MathConstants<double>::pi * d);
            const double x = juce::jlimit (0.0, 1.0, (d + 8.0) / 16.0);
            const double window = 0.35875 - 0.48829 * std::cos (kTwoPi * x) + 0.14128 * std::cos (2.0 * kTwoPi * x)
                                  - 0.01168 * std::cos (3.0 * kTwoPi * x);
            row[(size_t) k] = h * window;
            sum += row[(size_t) k];
        }
        for (int k = 0; k < kTaps; ++k)
            table[(size_t) i][(size_t) k] = (float) (sum != 0.0 ? row[(size_t) k] / sum : 0.0);
    }
    clear();
}

void GbSoundChip::Resampler::clear()
{
    left.fill (0.0f);
    right.fill (0.0f);
    writePosition = 0;
    phase = 0.0;
    primed = false;
}

template <typename Tick>
GbStereo GbSoundChip::Resampler::next (Tick&& tick)
{
    auto push = [&]
    {
        const auto s = tick();
        left[(size_t) writePosition] = s.left;
        right[(size_t) writePosition] = s.right;
        writePosition = (writePosition + 1) & (kRing - 1);
    };
    if (! primed)
    {
        for (int i = 0; i < 8; ++i)
            push();
        primed = true;
    }
    phase += step;
    while (phase >= 1.0)
    {
        phase -= 1.0;
        push();
    }

    const double u = phase * kRows;
    const int e = std::min ((int) u, kRows - 1);
    const float fraction = (float) (u - e);
    const auto& lower = table[(size_t) e];
    const auto& upper = table[(size_t) e + 1];
    GbStereo out;
    for (int k = 0; k < kTaps; ++k)
    {
        const float c = lower[(size_t) k] + (upper[(size_t) k] - lower[(size_t) k]) * fraction;
        const int at = (writePosition - (kTaps - k)) & (kRing - 1);
        out.left += c * left[(size_t) at];
        out.right += c * right[(size_t) at];
    }
    return out;
}

//==============================================================================
GbSoundChip::GbSoundChip()
{
    resampler.design (kTickRate, sampleRate);
    reset();
}

const GbSoundChip::Wave& GbSoundChip::wavePreset (int index)
{
    return kWavePresets[(size_t) juce::jlimit (0, 11, index)];
}

void GbSoundChip::prepare (double newSampleRate)
{
    sampleRate = std::max (newSampleRate, 8000.0);
    dt = 1.0 / sampleRate;
    aHeadphoneLow = onePoleCoefficient (85.0, sampleRate);
    aHeadphoneSmooth = onePoleCoefficient (11500.0, sampleRate);
    aSpeakerLow = onePoleCoefficient (480.0, sampleRate);
    aSpeakerBand = onePoleCoefficient (2200.0, sampleRate);
    aSpeakerSmooth = onePoleCoefficient (5200.0, sampleRate);
    aRetroLow = onePoleCoefficient (260.0, sampleRate);
    aRetroBand = onePoleCoefficient (2000.0, sampleRate);
    aRetroSmooth = onePoleCoefficient (8200.0, sampleRate);
    resampler.design (kTickRate, sampleRate);
    dcPole = (float) std::exp (-kTwoPi * 30.0 / sampleRate);
    reset();
}

void GbSoundChip::reset()
{
    allVoicesOff();
    sides = {};
    resampler.clear();
    for (auto& s : scope)
        s.store (0.0f, std::memory_order_relaxed);
    scopeWrite.store (0, std::memory_order_relaxed);
    scopeDecimation = 0;
}

void GbSoundChip::allVoicesOff()
{
    pedalDown = false;
    heldCount = 0;
    bend = 0.0f;
    modWheel = 0.0f;
    for (auto& v : voices)
    {
        v.stage = idle;
        v.level = 0.0f;
        v.heldByPedal = false;
        v.phase1 = v.phase2 = v.phase3 = 0.0;
        v.lfsr = 0x7FFF;
        v.noiseAccumulator = 0.0;
        v.level1 = v.level2 = v.level4 = 0;
        v.shift3 = 4;
        v.active = false;
        v.sweepSetUp = true;
        v.sweepPeriod = 0;
        v.sweepShift = 1;
        v.shadow = v.startRegister = 0;
        v.sweepTimer = 0.0f;
        v.overflow = false;
        v.noiseVolume = 15;
    }
    activeVoiceCount.store (0, std::memory_order_relaxed);
}

void GbSoundChip::releaseAllNotes()
{
    pedalDown = false;
    heldCount = 0;
    for (auto& v : voices)
    {
        v.heldByPedal = false;
        if (v.stage != idle && v.stage != release)
            startRelease (v);
    }
}

void GbSoundChip::setSustainPedal (bool down)
{
    pedalDown = down;
    if (down)
        return;
    for (auto& v : voices)
        if (v.heldByPedal)
        {
            v.heldByPedal = false;
            if (v.stage != idle)
                startRelease (v);
        }
}

void GbSoundChip::setPitchBend (float semitones)
{
    bend = juce::jlimit (-12.0f, 12.0f, semitones);
}

void GbSoundChip::setModWheel (float amount)
{
    modWheel = juce::jlimit (0.0f, 1.0f, amount);
}

void GbSoundChip::noteOn (int note, float velocity, const GbPatchParams& patch)
{
    if (velocity <= 0.0001f)
    {
        noteOff (note, patch);
        return;
    }

    int kept = 0;
    for (int i = 0; i < heldCount; ++i)
        if (heldNotes[(size_t) i] != note)
            heldNotes[(size_t) kept++] = heldNotes[(size_t) i];
    heldCount = kept;
    if (heldCount < kMaxHeldNotes)
        heldNotes[(size_t) heldCount++] = note;

    int chosen = -1;
    bool legato = false;
    if (patch.monoMode)
    {
        chosen = 0;
        for (int i = 1; i < kNumVoices; ++i)
            if (voices[(size_t) i].stage != idle)
                startRelease (voices[(size_t) i]);
        legato = voices[0].stage != idle && voices[0].stage != release;
    }
    else
    {
        for (int i = 0; i < kNumVoices && chosen < 0; ++i)
            if (voices[(size_t) i].stage != idle && voices[(size_t) i].note == note)
                chosen = i;
        for (int i = 0; i < kNumVoices && chosen < 0; ++i)
            if (voices[(size_t) i].stage == idle)
                chosen = i;
        auto oldest = [this] (bool releasingOnly)
        {
            int best = -1;
            for (int i = 0; i < kNumVoices; ++i)
                if ((! releasingOnly || voices[(size_t) i].stage == release)
                    && (best < 0 || voices[(size_t) i].serial < voices[(size_t) best].serial))
                    best = i;
            return best;
        };
        if (chosen < 0)
            chosen = oldest (true);
        if (chosen < 0)
            chosen = oldest (false);
    }

    auto& v = voices[(size_t) chosen];
    v.note = note;
    v.targetPitch = (float) note;
    if (v.stage == idle || stepsOf (patch.glideMs, 0.01f) <= 50)
        v.pitch = (float) note;
    v.heldByPedal = false;
    v.velocityGain = juce::jlimit (0.05f, 1.0f, velocity);
    v.serial = ++noteCounter;

    if (! legato)
    {
        v.stage = attack;
        v.level = 0.0f;
        v.holdTimer = 1.0f;
        v.arpTimer = 0.0f;
        v.arpStep = 0;
        v.vibratoPhase = 0.0f;
        v.lfsr = 0x7FFF;
        v.noiseAccumulator = 0.0;
        v.phase1 = v.phase2 = v.phase3 = 0.0;
        v.sweepSetUp = true;
    }
    else if (stepsOf (std::abs (patch.ch1SweepSemi), 0.01f) > 10)
    {
        v.sweepSetUp = true;
    }
    v.noiseVolume = 15;
    v.noiseTimer = 0.0f;
}

void GbSoundChip::noteOff (int note, const GbPatchParams& patch)
{
    int kept = 0;
    for (int i = 0; i < heldCount; ++i)
        if (heldNotes[(size_t) i] != note)
            heldNotes[(size_t) kept++] = heldNotes[(size_t) i];
    heldCount = kept;

    for (int i = 0; i < kNumVoices; ++i)
    {
        auto& v = voices[(size_t) i];
        if (v.stage == idle || v.note != note)
            continue;
        // A mono line falls back to the note still held beneath the released one.
        if (patch.monoMode && i == 0 && v.stage != release && heldCount > 0)
        {
            const int top = heldNotes[(size_t) heldCount - 1];
            bool playedElsewhere = false;
            for (int j = 1; j < kNumVoices; ++j)
                playedElsewhere = playedElsewhere || (voices[(size_t) j].stage != idle && voices[(size_t) j].note == top);
            if (top != note && ! playedElsewhere)
            {
                v.note = top;
                v.targetPitch = (float) top;
                if (stepsOf (patch.glideMs, 0.01f) <= 50)
                    v.pitch = (float) top;
                continue;
            }
        }
        if (pedalDown)
            v.heldByPedal = true;
        else
            startRelease (v);
    }
}

//==============================================================================
GbSoundChip::SweepSetting GbSoundChip::searchSweep (int start, float semitones, float sweepMs)
{
    SweepSetting best;
    if (stepsOf (std::abs (semitones), 0.01f) < 5)
        return best;
    double bestError = 0.0;
    bool found = false;
    for (int period = 1; period <= 7; ++period)
    {
        const int steps = std::max (1, (int) std::lround (sweepMs * 0.001 * 128.0 / period));
        for (int shift = 1; shift <= 7; ++shift)
        {
            int x = start;
            for (int n = 0; n < steps && x <= 2047; ++n)
                x += semitones > 0.0f ? (x >> shift) : -(x >> shift);
            const double divisor = x > 2046 ? 1.0 : (double) (2048 - std::min (x, 2047));
            const double error = std::abs (12.0 * std::log2 ((2048 - start) / divisor) - semitones);
            if (! found || error < bestError)
            {
                found = true;
                bestError = error;
                best = { period, shift };
            }
        }
    }
    return best;
}

double GbSoundChip::nearestNoiseRate (double target)
{
    const auto& rates = noiseRates();
    const double wanted = std::log (std::max (target, 1.0));
    const auto* begin = rates.sorted.data();
    const auto* end = begin + rates.count;
    const auto* above = std::lower_bound (begin, end, wanted, [] (const NoiseRate& r, double v) { return r.logRate < v; });
    if (above == begin)
        return above->rate;
    if (above == end)
        return (end - 1)->rate;
    const auto* below = above - 1;
    const double up = std::abs (above->logRate - wanted), down = std::abs (below->logRate - wanted);
    if (up != down)
        return up < down ? above->rate : below->rate;
    return above->order < below->order ? above->rate : below->rate;
}

void GbSoundChip::updatePatchConstants (const GbPatchParams& patch)
{
    auto& c = constants;
    if (c.glideMs == patch.glideMs && c.noiseFreq == patch.noiseFreq && c.noiseDecay == patch.noiseDecay
        && c.noiseKeyTrack == patch.noiseKeyTrack && c.noise7Bit == patch.noise7Bit && c.dt == dt)
        return;
    c.glideMs = patch.glideMs;
    c.noiseFreq = patch.noiseFreq;
    c.noiseDecay = patch.noiseDecay;
    c.noiseKeyTrack = patch.noiseKeyTrack;
    c.noise7Bit = patch.noise7Bit;
    c.dt = dt;
    c.glide = stepsOf (patch.glideMs, 0.01f) > 50 ? (float) (1.0 - std::exp (-dt / (patch.glideMs * 0.001 * 0.35))) : 1.0f;
    const float n = juce::jlimit (0.0f, 1.0f, patch.noiseFreq);
    c.noiseFactor = patch.noiseKeyTrack ? std::exp2 ((patch.noiseFreq - 0.5) * 4.0) : std::pow (180.0, (double) n) * 180.0;
    c.noiseScale = patch.noise7Bit ? 127.0 : 32.0;
    c.noiseDecays = stepsOf (patch.noiseDecay, 0.005f) < 290;
    const int envelopePeriod = juce::jlimit (1, 7, (int) std::lround (patch.noiseDecay * 64.0f / 15.0f));
    c.noiseEnvelopeStep = (float) envelopePeriod / 64.0f;
}

// Advances one voice by one output sample and sets what its chip ticks play;
// false once it has fallen silent.
bool GbSoundChip::updateVoice (Voice& v, const GbPatchParams& patch)
{
    const float fdt = (float) dt;
    switch (v.stage)
    {
        case attack:
            v.level += fdt / std::max (patch.attackSec, 0.002f);
            if (v.level >= 1.0f)
            {
                v.level = 1.0f;
                v.stage = decay;
            }
            break;
        case decay:
            v.level -= (v.level - patch.sustainLvl) * std::min (4.5f * fdt / std::max (patch.decaySec, 0.01f), 1.0f);
            if (std::abs (v.level - patch.sustainLvl) <= 0.002f)
                v.stage = sustain;
            break;
        case sustain:
            v.level += (patch.sustainLvl - v.level) * std::min (30.0f * fdt, 1.0f);
            break;
        case release:
        {
            const float f = fdt / std::max (patch.releaseSec, 0.01f);
            v.level -= std::min (5.0f * f, 1.0f) * v.level + 0.08f * f;
            if (v.level <= 0.0005f)
            {
                v.level = 0.0f;
                v.stage = idle;
                v.active = false;
                return false;
            }
            break;
        }
        default:
            return false;
    }

    float gain = v.level * v.velocityGain;
    if (patch.retroMode)
    {
        v.holdTimer += fdt;
        if (v.stage == attack)
        {
            v.heldGain = gain;
        }
        else if (v.holdTimer >= kRetroHoldPeriod)
        {
            v.holdTimer = std::fmod (v.holdTimer, kRetroHoldPeriod);
            v.heldGain = gain;
        }
        gain = v.heldGain;
    }

    auto pulseLevel = [&v, gain] (float channelLevel)
    {
        int level = roundNonNegative (juce::jlimit (0.0f, 1.0f, channelLevel * gain) * 15.0f);
        if (v.stage != release && v.level > 0.02f && channelLevel > 0.001f)
            level = std::max (level, 1);
        return level;
    };
    v.level1 = pulseLevel (patch.ch1Level);
    v.level2 = pulseLevel (patch.ch2Level);
    const float wave = juce::jlimit (0.0f, 1.0f, gain * patch.ch3Level);
    v.shift3 = wave >= 0.7f ? 0 : wave >= 0.35f ? 1 : wave >= 0.12f ? 2 : 4;

    v.pitch += (v.targetPitch - v.pitch) * constants.glide;

    const auto& arp = kArpTables[(size_t) juce::jlimit (0, 7, patch.arpMode)];
    int arpOffset = 0;
    if (arp.size >= 2)
    {
        const float stepTime = 1.0f / juce::jlimit (15.0f, 60.0f, patch.arpSpeedHz);
        v.arpTimer += fdt;
        while (v.arpTimer >= stepTime)
        {
            v.arpTimer -= stepTime;
            v.arpStep = (v.arpStep + 1) % arp.size;
        }
        arpOffset = arp.steps[(size_t) (v.arpStep % arp.size)];
    }

    const float vibratoDepth = (modWheel * 0.65f + patch.vibDepth) * 0.85f;
    v.vibratoPhase += juce::jlimit (0.5f, 14.0f, patch.vibRateHz) * fdt;
    v.vibratoPhase -= std::floor (v.vibratoPhase);
    const float vibrato = vibratoDepth > 0.0001f ? std::sin ((float) kTwoPi * v.vibratoPhase) * vibratoDepth : 0.0f;

    const double note = (double) v.pitch + arpOffset + bend + vibrato;
    if (note != v.lastNote)
    {
        v.lastNote = note;
        v.lastHz = noteFrequency (note);
        v.lastPeriod = pulseRegister (v.lastHz);
    }
    const double hz = v.lastHz;
    const int period = v.lastPeriod;

    if (v.sweepSetUp)
    {
        v.sweepSetUp = false;
        const auto sweep = searchSweep (period, patch.ch1SweepSemi, patch.ch1SweepMs);
        v.sweepPeriod = sweep.period;
        v.sweepShift = sweep.shift;
        v.shadow = v.startRegister = period;
        v.sweepTimer = 0.0f;
        v.overflow = false;
    }

    int period1 = period;
    if (v.sweepPeriod > 0 && ! v.overflow)
    {
        const float sweepStep = (float) v.sweepPeriod / 128.0f;
        v.sweepTimer += fdt;
        while (v.sweepTimer >= sweepStep && ! v.overflow)
        {
            v.sweepTimer -= sweepStep;
            const int delta = v.shadow >> v.sweepShift;
            v.shadow += patch.ch1SweepSemi > 0.0f ? delta : -delta;
            v.overflow = v.shadow > 2047;
        }
        if (! v.overflow)
            period1 = pulseRegister (hz * (2048 - v.startRegister) / std::max (2048 - v.shadow, 1));
    }
    if (v.overflow)
        v.level1 = 0;

    v.increment1 = 1.0 / (2048 - period1);
    // The other two channels sit a fixed interval from the first: their
    // frequencies are its own times the interval's ratio, one exponential
    // a pitch instead of three.
    const double offset2 = 12.0 * patch.ch2Octave + patch.ch2Detune / 100.0;
    const double offset3 = 12.0 * patch.ch3Octave;
    if (offset2 != constants.offset2)
    {
        constants.offset2 = offset2;
        constants.ratio2 = std::exp2 (offset2 / 12.0);
    }
    if (offset3 != constants.offset3)
    {
        constants.offset3 = offset3;
        constants.ratio3 = std::exp2 (offset3 / 12.0);
    }
    const double note2 = note + offset2;
    if (note2 != v.lastNote2)
    {
        v.lastNote2 = note2;
        v.lastIncrement2 = 1.0 / (2048 - pulseRegister (hz * constants.ratio2));
    }
    v.increment2 = v.lastIncrement2;
    const double note3 = note + offset3;
    if (note3 != v.lastNote3)
    {
        v.lastNote3 = note3;
        const double hz3 = hz * constants.ratio3;
        const int register3 = juce::jlimit (0, 2047, 2048 - (int) roundNonNegative (65536.0 / std::max (hz3, 32.0)));
        v.lastIncrement3 = (65536.0 / (2048 - register3)) / kTickRate;
    }
    v.increment3 = v.lastIncrement3;

    const double target = patch.noiseKeyTrack ? hz * constants.noiseFactor * constants.noiseScale : constants.noiseFactor;
    if (target != v.noiseTarget)
    {
        v.noiseTarget = target;
        v.noiseClock = std::min (nearestNoiseRate (target) / kTickRate, 1.0);
    }

    if (constants.noiseDecays)
    {
        const float envelopeStep = constants.noiseEnvelopeStep;
        v.noiseTimer += fdt;
        while (v.noiseTimer >= envelopeStep)
        {
            v.noiseTimer -= envelopeStep;
            v.noiseVolume = std::max (0, v.noiseVolume - 1);
        }
    }
    v.level4 = patch.ch4Level > 0.001f
                   ? roundNonNegative (juce::jlimit (0.0f, 1.0f, v.noiseVolume / 15.0f * patch.ch4Level * gain) * 15.0f)
                   : 0;
    v.active = true;
    return true;
}

GbStereo GbSoundChip::chipTick()
{
    GbStereo out;
    for (auto& v : voices)
    {
        if (! v.active)
            continue;
        // No increment reaches a whole cycle, so a phase wraps by one at most.
        v.phase1 += v.increment1;
        v.phase1 -= v.phase1 >= 1.0 ? 1.0 : 0.0;
        v.phase2 += v.increment2;
        v.phase2 -= v.phase2 >= 1.0 ? 1.0 : 0.0;
        v.phase3 += v.increment3;
        v.phase3 -= v.phase3 >= 1.0 ? 1.0 : 0.0;
        v.noiseAccumulator += v.noiseClock;
        if (v.noiseAccumulator >= 1.0)
        {
            v.noiseAccumulator -= 1.0;
            const std::uint32_t bit = (v.lfsr ^ (v.lfsr >> 1)) & 1u;
            v.lfsr = (v.lfsr >> 1) | (bit << 14);
            if (tick.sevenBit)
                v.lfsr = (v.lfsr & ~(1u << 6)) | (bit << 6);
        }

        const bool duty1 = ((tick.duty1 >> (int) (8.0 * v.phase1)) & 1) != 0;
        const bool duty2 = ((tick.duty2 >> (int) (8.0 * v.phase2)) & 1) != 0;
        const int sample3 = v.shift3 >= 4 ? 0 : tick.wave[(size_t) ((int) (32.0 * v.phase3) & 31)] >> v.shift3;
        const bool noiseOn = (v.lfsr & 1u) == 0;

        float ch1, ch2, ch3, ch4;
        if (tick.quantised)
        {
            ch1 = (duty1 ? v.level1 : 0) / -7.5f;
            ch2 = (duty2 ? v.level2 : 0) / -7.5f;
            ch3 = sample3 / -7.5f;
            ch4 = (noiseOn ? v.level4 : 0) / -7.5f;
        }
        else
        {
            ch1 = (duty1 ? v.level1 : -v.level1) / 15.0f;
            ch2 = (duty2 ? v.level2 : -v.level2) / 15.0f;
            ch3 = v.shift3 >= 4 ? 0.0f : (float) ((sample3 - (15 >> v.shift3) / 2.0) / 7.5);
            ch4 = (noiseOn ? v.level4 : -v.level4) / 15.0f;
        }
        ch3 *= 0.5f;
        out.left += ch1 * tick.pan1L + ch2 * tick.pan2L + ch3 + ch4 * tick.pan4L;
        out.right += ch1 * tick.pan1R + ch2 * tick.pan2R + ch3 + ch4 * tick.pan4R;
    }
    return out;
}

GbStereo GbSoundChip::outputStage (GbStereo in, const GbPatchParams& patch)
{
    std::array<float, 2> x { in.left, in.right };
    for (int c = 0; c < 2; ++c)
    {
        auto& s = sides[(size_t) c];
        const float y = x[(size_t) c] - s.dcIn + dcPole * s.dcOut;
        s.dcIn = x[(size_t) c];
        s.dcOut = y;
        x[(size_t) c] = y * 0.44f;
    }

    const int mode = juce::jlimit (0, 2, patch.dmgOutputMode);
    if (mode == 0)
    {
        for (int c = 0; c < 2; ++c)
        {
            auto& s = sides[(size_t) c];
            const float y = x[(size_t) c] - s.cleanIn + 0.9975f * s.cleanOut;
            s.cleanIn = x[(size_t) c];
            s.cleanOut = y;
            x[(size_t) c] = y;
        }
    }
    else if (mode == 1)
    {
        for (int c = 0; c < 2; ++c)
        {
            auto& s = sides[(size_t) c];
            const float high = x[(size_t) c] - s.headphoneLow.process (x[(size_t) c], aHeadphoneLow);
            x[(size_t) c] = s.headphoneSmooth.process (high, aHeadphoneSmooth);
        }
    }
    else
    {
        std::array<float, 2> shaped {};
        for (int c = 0; c < 2; ++c)
        {
            auto& s = sides[(size_t) c];
            const float h = x[(size_t) c] - s.speakerLow.process (x[(size_t) c], aSpeakerLow);
            const float band = s.speakerBand.process (h, aSpeakerBand);
            shaped[(size_t) c] = s.speakerSmooth.process (h + 0.55f * (h - band), aSpeakerSmooth);
        }
        // The tiny speaker is one cone: most of the picture folds to the middle.
        const float mid = (shaped[0] + shaped[1]) * 0.5f * 0.65f;
        for (int c = 0; c < 2; ++c)
            x[(size_t) c] = 0.92f * fastTanh (1.45f * (0.35f * shaped[(size_t) c] + mid));
    }

    if (patch.retroMode)
    {
        for (int c = 0; c < 2; ++c)
        {
            auto& s = sides[(size_t) c];
            const float h = x[(size_t) c] - s.retroLow.process (x[(size_t) c], aRetroLow);
            const float band = s.retroBand.process (h, aRetroBand);
            x[(size_t) c] = 0.94f * fastTanh (1.25f * s.retroSmooth.process (h + 0.42f * (h - band), aRetroSmooth));
        }
    }

    const float gain = juce::jlimit (0.0f, 1.0f, patch.masterGain) * 1.15f;
    // The saturators bend a pulse of uneven duty off centre, so the offset
    // they make is blocked after them as the chip's own is before.
    std::array<float, 2> y { fastTanh (gain * x[0]), fastTanh (gain * x[1]) };
    for (int c = 0; c < 2; ++c)
    {
        auto& s = sides[(size_t) c];
        const float blocked = y[(size_t) c] - s.outDcIn + dcPole * s.outDcOut;
        s.outDcIn = y[(size_t) c];
        s.outDcOut = blocked;
        y[(size_t) c] = blocked;
    }
    GbStereo out { y[0], y[1] };

    if (++scopeDecimation >= 2)
    {
        scopeDecimation = 0;
        const int at = scopeWrite.load (std::memory_order_relaxed);
        scope[(size_t) at].store ((out.left + out.right) * 0.5f, std::memory_order_relaxed);
        scopeWrite.store ((at + 1) % kScopeSize, std::memory_order_relaxed);
    }
    return out;
}

GbStereo GbSoundChip::renderSample (const GbPatchParams& patch)
{
    tick.wave = getPlayingWave (patch);
    tick.duty1 = kDutyPatterns[(size_t) juce::jlimit (0, 3, patch.ch1Duty)];
    tick.duty2 = kDutyPatterns[(size_t) juce::jlimit (0, 3, patch.ch2Duty)];
    tick.sevenBit = patch.noise7Bit;
    tick.quantised = patch.dmgQuantize || patch.retroMode;
    const float g = juce::jlimit (0.0f, 1.0f, patch.stereoWidth) * (patch.retroMode ? 0.45f : 1.0f);
    tick.pan1L = 0.5f + 0.32f * g;
    tick.pan1R = 0.5f - 0.32f * g;
    tick.pan2L = 0.5f - 0.32f * g;
    tick.pan2R = 0.5f + 0.32f * g;
    tick.pan4L = 0.5f + 0.22f * g;
    tick.pan4R = 0.5f - 0.22f * g;

    updatePatchConstants (patch);
    int sounding = 0;
    for (int i = 0; i < kNumVoices; ++i)
        if (voices[(size_t) i].stage != idle && updateVoice (voices[(size_t) i], patch))
            ++sounding;
    activeVoiceCount.store (sounding, std::memory_order_relaxed);

    const auto raw = resampler.next ([this] { return chipTick(); });
    return outputStage (raw, patch);
}

//==============================================================================
void GbSoundChip::selectCustomWave (int slot)
{
    customSlot.store (slot == 0 || slot == 1 ? slot : -1, std::memory_order_relaxed);
}

void GbSoundChip::writeCustomWave (int slot, const Wave& samples)
{
    if (slot != 0 && slot != 1)
        return;
    for (int i = 0; i < kWaveLength; ++i)
        customWaves[(size_t) slot][(size_t) i].store ((std::uint8_t) std::min<int> (samples[(size_t) i], 15),
                                                      std::memory_order_relaxed);
}

GbSoundChip::Wave GbSoundChip::getPlayingWave (const GbPatchParams& patch) const
{
    const int slot = customSlot.load (std::memory_order_relaxed);
    if (slot < 0)
        return wavePreset (patch.ch3WavePreset);
    Wave wave;
    for (int i = 0; i < kWaveLength; ++i)
        wave[(size_t) i] = customWaves[(size_t) slot][(size_t) i].load (std::memory_order_relaxed);
    return wave;
}

void GbSoundChip::readScope (float* destination) const
{
    const int start = scopeWrite.load (std::memory_order_relaxed);
    for (int i = 0; i < kScopeSize; ++i)
        destination[i] = scope[(size_t) ((start + i) % kScopeSize)].load (std::memory_order_relaxed);
}
} // namespace gameboy
