/*
 * Plays notes on voices that each have two pulses, a wave table and shift-register noise. noteOn
 * and noteOff only change voice state; render fixes the patch for a run, then for each output
 * sample advances the envelopes, finds the pitches, sets the registers and runs the chip ticks
 * that fall due. The resampler gathers those ticks and filters them down a chunk at a time, and
 * the output stage colours the result. Slow state sits in `voices`; what a tick needs sits in
 * `tick` and, two voices to a pair, in `lanes`. Call prepare before rendering, as it computes the
 * filters' coefficients.
 */
#include "plugins/chirpel/GbSoundChip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gameboy
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr double kTickRate = GbSoundChip::kTickRate;
constexpr float kRetroHoldPeriod = 1.0f / 64.0f;
// Bit n is the pulse's level in step n of the eight steps of a cycle. beginRun needs either the
// high or the low steps of a pattern to form one unbroken run.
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

// `size` tells how many of the steps, in semitones, are played; the others are zero and unused.
struct ArpTable
{
    int size;
    std::array<int, 4> steps;
};

// A table of one step means no arpeggio, as advanceVoice runs its timer only from two steps up.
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
// line, four samples at a time; the library's tanhf cost more than the rest
// of the output stage.
chipmath::Float4 fastTanh (chipmath::Float4 x)
{
    constexpr float limit = 7.90531110763549805f;
    // Past the limit the fit would run away, since its numerator has the higher degree, so larger
    // inputs are held where tanh is all but 1.
    x = chipmath::select (x > limit, chipmath::splat4 (limit), x);
    x = chipmath::select (x < -limit, chipmath::splat4 (-limit), x);
    const chipmath::Float4 x2 = x * x;
    chipmath::Float4 p = x2 * -2.76076847742355e-16f + 2.00018790482477e-13f;
    p = x2 * p + -8.60467152213735e-11f;
    p = x2 * p + 5.12229709037114e-08f;
    p = x2 * p + 1.48572235717979e-05f;
    p = x2 * p + 6.37261928875436e-04f;
    p = x2 * p + 4.89352455891786e-03f;
    chipmath::Float4 q = x2 * 1.19825839466702e-06f + 1.18534705686654e-04f;
    q = x2 * q + 2.26843463243900e-03f;
    q = x2 * q + 4.89352518554385e-03f;
    return x * p / q;
}

// x = after * tanh (before * x) over a chunk, four samples at a time: the
// saturators sit outside the filters' loops, so they need not wait on them.
void saturate (std::array<float, GbSoundChip::kChunk>& x, int count, float before, float after)
{
    // Works in whole groups of four: a count of 5 also rewrites places 5 to 7, past the samples in
    // use. kChunk must therefore be a multiple of four.
    for (int k = 0; k < count; k += 4)
    {
        chipmath::Float4 v;
        // Copied with memcpy because the array need not have a vector's alignment.
        std::memcpy (&v, x.data() + k, sizeof (v));
        v = after * fastTanh (before * v);
        std::memcpy (x.data() + k, &v, sizeof (v));
    }
}

// std::lround for a value at or above zero, without the library call: the
// sum is exact in double for every float and for every double below 2^52.
int roundNonNegative (double x)
{
    // The cast cuts toward zero, so 2.5 gives 3, but -0.7 would give 0 instead of -1.
    return (int) (x + 0.5);
}

// The weight of the new sample in a one-pole low-pass with its corner at `hz`: 85 Hz at 48000
// gives about 0.011. The clamp keeps it above zero and below one at any ratio.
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
                // Divisor code 0 counts as one half, so the rates run from 524288 Hz (shift 1,
                // code 0) down to about 4.6 Hz (shift 14, code 7).
                const double rate = 524288.0 / (r == 0 ? 0.5 : (double) r) / std::exp2 ((double) s);
                bool seen = false;
                // An exact comparison is enough: where rates coincide, as shift 1 with code 2 and
                // shift 2 with code 1 do at 131072, the divisors differ only by powers of two,
                // which bring no rounding. The first one found stays, with its lower order.
                for (int i = 0; i < count && ! seen; ++i)
                    seen = sorted[(size_t) i].rate == rate;
                if (! seen)
                    sorted[(size_t) count++] = { std::log (rate), rate, order };
            }
        std::sort (sorted.begin(), sorted.begin() + count,
                   [] (const NoiseRate& a, const NoiseRate& b) { return a.logRate < b.logRate; });
    }
};

// Built on the first call and then shared; the language makes that first call thread-safe.
const NoiseRates& noiseRates()
{
    static const NoiseRates rates;
    return rates;
}

// Set up as the library loads, so no audio thread is the first to ask.
const std::array<double, 256> kFractionPowers = []
{
    std::array<double, 256> powers {};
    for (int i = 0; i < 256; ++i)
        powers[(size_t) i] = std::exp2 (i / 256.0);
    return powers;
}();

// 131072 / f for the frequencies f of two notes: the chip's ticks in one period.
chipmath::Double2 ticksPerPeriod (chipmath::Double2 note)
{
    // Note 69 gives 131072 / 440, about 297.9 ticks, and note 81, an octave up, half of that.
    return kTickRate / 440.0 * chipmath::powerOfTwo ((69.0 - note) * (1.0 / 12.0));
}

// The period register of the pulse channels for a period of `ticks`, as the
// chip's 11 bits; periods beyond the register's longest are its longest.
int pulseRegisterOfTicks (double ticks)
{
    // 297.9 ticks give 2048 - 298 = 1750. Limiting the ticks first keeps the cast in range, and a
    // period that rounds to 0 becomes register 2047, one tick.
    return juce::jlimit (0, 2047, 2048 - roundNonNegative (std::min (ticks, 2048.0)));
}
} // namespace

const std::array<double, 256>& chipmath::fractionPowers()
{
    return kFractionPowers;
}

//==============================================================================
void GbSoundChip::Resampler::design (double inputRate, double outputRate)
{
    // Works out the ticks per output sample and a table of low-pass kernels, one row for each
    // fraction of a tick at which a sample may fall. The floors keep the divisions away from zero.
    inputRate = std::max (inputRate, 1000.0);
    outputRate = std::max (outputRate, 1000.0);
    step = inputRate / outputRate;
    // Every sample pushes at most the whole step and one more tick.
    maxChunk = std::clamp ((kMaxTicks - 8) / ((int) step + 1), 1, kChunk);
    // The cutoff in cycles per tick, at 94% of the lower of the two Nyquist rates: from 131072 to
    // 48000 it is about 0.172, or 22560 Hz.
    const double fc = std::min (outputRate / inputRate, 1.0) * 0.5 * 0.94;
    // One row more than kRows, since filter blends row e with row e + 1 and e can be kRows - 1.
    for (int i = 0; i <= kRows; ++i)
    {
        double sum = 0.0;
        std::array<double, kTaps> row {};
        for (int k = 0; k < kTaps; ++k)
        {
            // The distance of tap k from the output instant, which lies between taps 7 and 8, i /
            // kRows of the way along.
            const double d = k - 7 - i / (double) kRows;
            // At zero distance the sinc is 0 / 0, so its limit, 2 * fc, is used.
            const double h = std::abs (d) < 1.0e-9 ? 2.0 * fc : std::sin (kTwoPi * fc * d) / (juce::MathConstants<double>::pi * d);
            const double x = juce::jlimit (0.0, 1.0, (d + 8.0) / 16.0);
            // A four-term Blackman-Harris window over the 16 ticks. It fades out the cut ends of
            // the sinc, which would otherwise let more of what lies above the cutoff fold back
            // into the sound.
            const double window = 0.35875 - 0.48829 * std::cos (kTwoPi * x) + 0.14128 * std::cos (2.0 * kTwoPi * x)
                                  - 0.01168 * std::cos (3.0 * kTwoPi * x);
            row[(size_t) k] = h * window;
            sum += row[(size_t) k];
        }
        // Scaling each row to a sum of one gives a steady input the same level at every fraction;
        // otherwise the output would ripple as the phase moves.
        for (int k = 0; k < kTaps; ++k)
            table[(size_t) i][(size_t) k] = (float) (sum != 0.0 ? row[(size_t) k] / sum : 0.0);
    }
    clear();
}

void GbSoundChip::Resampler::clear()
{
    left.fill (0.0f);
    right.fill (0.0f);
    // Starts at kTaps and not at 0: the zeros before it are the past that the first sample's
    // kernel reaches back into.
    ticks = kTaps;
    phase = 0.0;
    primed = false;
}

// Runs the chip up to output sample `index` of the chunk and notes where its kernel ends and which
// fraction it needs; filter does the sums later. No more than chunkLimit() samples may pass before
// filter is called, or the tick buffers would overrun.
template <typename Tick>
void GbSoundChip::Resampler::advance (int index, Tick&& tick)
{
    auto push = [&]
    {
        const auto s = tick();
        left[(size_t) ticks] = s.left;
        right[(size_t) ticks] = s.right;
        ++ticks;
    };
    if (! primed)
    {
        // Eight extra ticks, once after a clear, put ticks on both sides of the output instant,
        // which from then on trails the newest tick by about half a kernel.
        for (int i = 0; i < 8; ++i)
            push();
        primed = true;
    }
    // With a step of 2.73 the first sample pushes two ticks and leaves a phase of 0.73; the next,
    // at 3.46, pushes three and leaves 0.46.
    phase += step;
    while (phase >= 1.0)
    {
        phase -= 1.0;
        push();
    }

    const double u = phase * kRows;
    // The limit keeps row e + 1 inside the table.
    const int e = std::min ((int) u, kRows - 1);
    ends[(size_t) index] = ticks;
    rows[(size_t) index] = e;
    fractions[(size_t) index] = (float) (u - e);
}

void GbSoundChip::Resampler::filter (Chunk& outLeft, Chunk& outRight, int count)
{
    using chipmath::Float4;
    auto load = [] (const float* at)
    {
        Float4 v;
        std::memcpy (&v, at, sizeof (v));
        return v;
    };
    for (int k = 0; k < count; ++k)
    {
        // Blending the two nearest rows gives a kernel for the exact fraction, so the table need
        // not be as fine as the phase.
        const auto& lower = table[(size_t) rows[(size_t) k]];
        const auto& upper = table[(size_t) rows[(size_t) k] + 1];
        const float fraction = fractions[(size_t) k];
        // The last kTaps ticks up to the sample, oldest first.
        const float* fromLeft = left.data() + ends[(size_t) k] - kTaps;
        const float* fromRight = right.data() + ends[(size_t) k] - kTaps;
        Float4 sumLeft {}, sumRight {};
        // Takes four taps at a time, so kTaps must be a multiple of four.
        for (int tap = 0; tap < kTaps; tap += 4)
        {
            const Float4 below = load (lower.data() + tap);
            const Float4 c = below + (load (upper.data() + tap) - below) * fraction;
            sumLeft += c * load (fromLeft + tap);
            sumRight += c * load (fromRight + tap);
        }
        outLeft[(size_t) k] = (sumLeft[0] + sumLeft[1]) + (sumLeft[2] + sumLeft[3]);
        outRight[(size_t) k] = (sumRight[0] + sumRight[1]) + (sumRight[2] + sumRight[3]);
    }
    // The newest kTaps ticks move to the front as the past of the next chunk, so that chunks join
    // without a seam. Apart from clear, only this brings `ticks` back down, so each run of advance
    // calls must end in filter.
    std::copy_n (left.data() + ticks - kTaps, kTaps, left.data());
    std::copy_n (right.data() + ticks - kTaps, kTaps, right.data());
    ticks = kTaps;
}

//==============================================================================
GbSoundChip::GbSoundChip()
{
    // A first design for the default rate; prepare repeats it for the real one.
    resampler.design (kTickRate, sampleRate);
    reset();
}

const GbSoundChip::Wave& GbSoundChip::wavePreset (int index)
{
    return kWavePresets[(size_t) juce::jlimit (0, 11, index)];
}

void GbSoundChip::prepare (double newSampleRate)
{
    // The floor keeps `dt` and the coefficients finite for a rate of 0.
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
    // The pole of a DC blocker with its corner near 30 Hz, about 0.996 at 48000.
    dcPole = (float) std::exp (-kTwoPi * 30.0 / sampleRate);
    // Filter memory and resampler history from the old rate don't fit the new one.
    reset();
}

// Besides silencing the voices this empties what lies behind them, the output filters, the
// resampler and the scope, so nothing of the old sound rings on.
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

// Cuts the voices at once, without a release. The values cached for a voice's last pitch may stay,
// since they depend on the note and not on the voice's state.
void GbSoundChip::allVoicesOff()
{
    pedalDown = false;
    heldCount = 0;
    bend = 0.0f;
    modWheel = 0.0f;
    for (int i = 0; i < kNumVoices; ++i)
    {
        auto& v = voices[(size_t) i];
        v.stage = idle;
        v.level = 0.0f;
        v.heldByPedal = false;
        restartLanes (i);
        silenceLanes (i);
        v.active = false;
        v.level1 = v.level2 = v.level4 = 0;
        v.shift3 = 4;
        v.sweepSetUp = true;
        v.sweepPeriod = 0;
        v.sweepShift = 1;
        v.shadow = v.startRegister = 0;
        v.sweepTimer = 0.0f;
        v.overflow = false;
        v.noiseVolume = 15;
    }
    lanes.soundingCount = 0;
    activeVoiceCount.store (0, std::memory_order_relaxed);
}

void GbSoundChip::restartLanes (int voice)
{
    // Voice 5, for example, is lane 1 of pair 2.
    const auto pair = (size_t) (voice >> 1);
    const int lane = voice & 1;
    lanes.phase1[pair][lane] = lanes.phase2[pair][lane] = lanes.phase3[pair][lane] = 0.0;
    lanes.noise[pair][lane] = 0.0;
    // The noise register must not start at zero: its feedback would then stay zero and the noise
    // would never change.
    lanes.lfsr[pair][lane] = 0x7FFF;
}

void GbSoundChip::releaseAllNotes()
{
    pedalDown = false;
    // With the held list emptied too, a mono line has no earlier note to fall back to.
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
    // Lifting the pedal releases the voices whose keys went up while it was down; a voice whose
    // key is still held carries no mark and plays on.
    for (auto& v : voices)
        if (v.heldByPedal)
        {
            v.heldByPedal = false;
            // A voice that has already ended must not be woken into a release.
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
    // Takes effect at the next run, where updatePatchConstants folds it into the vibrato depth.
    modWheel = juce::jlimit (0.0f, 1.0f, amount);
}

void GbSoundChip::noteOn (int note, float velocity, const GbPatchParams& patch)
{
    // MIDI allows a note-off to be sent as a note-on with velocity 0.
    if (velocity <= 0.0001f)
    {
        noteOff (note, patch);
        return;
    }

    // Takes the note out of the held list before appending it, so that it is there once and the
    // newest is last, which noteOff relies on. When the list is full the note still sounds but
    // can't be fallen back to.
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
        // A mono line lives in voice 0; voices still sounding from polyphonic play are let go.
        // `legato` means that voice 0 has a note not yet released.
        chosen = 0;
        for (int i = 1; i < kNumVoices; ++i)
            if (voices[(size_t) i].stage != idle)
                startRelease (voices[(size_t) i]);
        legato = voices[0].stage != idle && voices[0].stage != release;
    }
    else
    {
        // The order of choice is a voice already on this note, an idle one, the oldest in release,
        // and last the oldest of all. Reusing the note's own voice keeps repeats from stacking up.
        for (int i = 0; i < kNumVoices && chosen < 0; ++i)
            if (voices[(size_t) i].stage != idle && voices[(size_t) i].note == note)
                chosen = i;
        for (int i = 0; i < kNumVoices && chosen < 0; ++i)
            if (voices[(size_t) i].stage == idle)
                chosen = i;
        // A lower `serial` is an older note, as each note-on takes the next count.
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
    // Starts right on the note unless the voice is sounding and the glide is above 0.5 ms (50
    // steps of 0.01); then `pitch` stays and advanceVoice slides it. The test must come before the
    // stage changes below, or no voice would be idle.
    if (v.stage == idle || stepsOf (patch.glideMs, 0.01f) <= 50)
        v.pitch = (float) note;
    v.heldByPedal = false;
    v.velocityGain = juce::jlimit (0.05f, 1.0f, velocity);
    v.serial = ++noteCounter;

    // A legato note skips this: its envelope, phases and arpeggio run on and only the pitch moves.
    if (! legato)
    {
        v.stage = attack;
        v.level = 0.0f;
        // Longer than the hold period, so that in retro mode the gain is taken up at once when the
        // attack ends.
        v.holdTimer = 1.0f;
        v.arpTimer = 0.0f;
        v.arpStep = 0;
        v.vibratoPhase = 0.0f;
        restartLanes (chosen);
        v.sweepSetUp = true;
    }
    else if (stepsOf (std::abs (patch.ch1SweepSemi), 0.01f) > 10)
    {
        // The sweep runs from the note it began on, so a legato note starts it afresh when it
        // spans more than 0.10 semitones.
        v.sweepSetUp = true;
    }
    // The noise envelope starts over even on a legato note.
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
            // The newest held note is last: with 60 and then 64 held, letting go of 64 takes voice
            // 0 back to 60 without a new attack.
            const int top = heldNotes[(size_t) heldCount - 1];
            bool playedElsewhere = false;
            // If another voice still sounds that note, voice 0 doesn't double it and is let go
            // below.
            for (int j = 1; j < kNumVoices; ++j)
                playedElsewhere = playedElsewhere || (voices[(size_t) j].stage != idle && voices[(size_t) j].note == top);
            if (top != note && ! playedElsewhere)
            {
                v.note = top;
                v.targetPitch = (float) top;
                if (stepsOf (patch.glideMs, 0.01f) <= 50)
                    v.pitch = (float) top;
                // Another key holds the voice now, so it must skip the pedal mark and the release.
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
    // Tries the 49 settings of the chip's sweep from register `start` and keeps the one that ends
    // nearest to `semitones` after `sweepMs`. Below 0.05 semitones there is no search and the
    // default setting comes back.
    SweepSetting best;
    if (stepsOf (std::abs (semitones), 0.01f) < 5)
        return best;
    double bestError = 0.0;
    bool found = false;
    for (int period = 1; period <= 7; ++period)
    {
        // The sweep steps at 128 Hz over the period: 80 ms is 10.24 units, so 10 steps for period
        // 1 and 3 for period 3.
        const int steps = std::max (1, (int) std::lround (sweepMs * 0.001 * 128.0 / period));
        for (int shift = 1; shift <= 7; ++shift)
        {
            int x = start;
            // The same arithmetic as the running sweep in setRegisters. The two must stay alike,
            // or the setting chosen here wouldn't reach the wanted pitch there.
            for (int n = 0; n < steps && x <= 2047; ++n)
                x += semitones > 0.0f ? (x >> shift) : -(x >> shift);
            const double divisor = x > 2046 ? 1.0 : (double) (2048 - std::min (x, 2047));
            // Pitch goes with 1 / (2048 - register): from 1750 to 1899 the period falls from 298
            // to 149 ticks, which is 12 semitones up.
            const double error = std::abs (12.0 * std::log2 ((2048 - start) / divisor) - semitones);
            // Only a smaller error replaces the best, so among equals the shorter period wins,
            // then the smaller shift.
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
    // Nearness goes by ratio, hence the logs: 190000 Hz is closer to 131072 in hertz but goes to
    // 262144, a ratio of 1.38 against 1.45. The floor of 1 keeps the log finite.
    const double wanted = std::log (std::max (target, 1.0));
    const auto* begin = rates.sorted.data();
    const auto* end = begin + rates.count;
    const auto* above = std::lower_bound (begin, end, wanted, [] (const NoiseRate& r, double v) { return r.logRate < v; });
    // A target beyond either end takes the end itself, so past these two tests both neighbours
    // exist.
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
    // Turns patch values into per-sample factors once a run, which spares the voices these
    // divisions and exponentials on each sample.
    auto& c = constants;
    const float fdt = (float) dt;
    c.fdt = fdt;
    c.attackStep = fdt / std::max (patch.attackSec, 0.002f);
    // 4.5 time constants fit into the decay time, so about 1% of the way to the sustain level is
    // left at its end. The cap at 1 keeps a short time from overshooting.
    c.decayFactor = std::min (4.5f * fdt / std::max (patch.decaySec, 0.01f), 1.0f);
    c.sustainFactor = std::min (30.0f * fdt, 1.0f);
    const float releaseStep = fdt / std::max (patch.releaseSec, 0.01f);
    c.releaseFactor = std::min (5.0f * releaseStep, 1.0f);
    // A fixed amount on top of the proportional fall shortens the tail: from full level a release
    // ends after about 0.82 of `releaseSec`.
    c.releaseLinear = 0.08f * releaseStep;
    c.arpMode = juce::jlimit (0, 7, patch.arpMode);
    c.arpStepTime = 1.0f / juce::jlimit (15.0f, 60.0f, patch.arpSpeedHz);
    c.vibratoStep = juce::jlimit (0.5f, 14.0f, patch.vibRateHz) * fdt;
    // In semitones: a full wheel with no vibrato in the patch gives 0.55.
    c.vibratoDepth = (modWheel * 0.65f + patch.vibDepth) * 0.85f;

    // The other two channels sit a fixed interval from the first: their
    // periods are its own over the interval's ratio, one exponential a pitch
    // instead of three.
    const double offset2 = 12.0 * patch.ch2Octave + patch.ch2Detune / 100.0;
    const double offset3 = 12.0 * patch.ch3Octave;
    if (offset2 != c.offset2)
    {
        c.offset2 = offset2;
        // The minus sign makes this a factor for periods, not frequencies: an octave up gives 0.5.
        c.inverseRatio2 = std::exp2 (-offset2 / 12.0);
    }
    if (offset3 != c.offset3)
    {
        c.offset3 = offset3;
        c.inverseRatio3 = std::exp2 (-offset3 / 12.0);
    }

    // What follows costs exponentials, so it is kept until something it uses changes. A patch
    // field newly used below must join this comparison, or a change to it would go unheard.
    if (c.glideMs == patch.glideMs && c.noiseFreq == patch.noiseFreq && c.noiseDecay == patch.noiseDecay
        && c.noiseKeyTrack == patch.noiseKeyTrack && c.noise7Bit == patch.noise7Bit && c.dt == dt)
        return;
    c.glideMs = patch.glideMs;
    c.noiseFreq = patch.noiseFreq;
    c.noiseDecay = patch.noiseDecay;
    c.noiseKeyTrack = patch.noiseKeyTrack;
    c.noise7Bit = patch.noise7Bit;
    c.dt = dt;
    // The time constant is 0.35 of the glide time, so about 94% of the way is covered when that
    // time is up. A factor of 1 jumps straight to the target, below the same 0.5 ms limit as in
    // noteOn.
    c.glide = stepsOf (patch.glideMs, 0.01f) > 50 ? (float) (1.0 - std::exp (-dt / (patch.glideMs * 0.001 * 0.35))) : 1.0f;
    const float n = juce::jlimit (0.0f, 1.0f, patch.noiseFreq);
    // With key tracking this is a multiple of the note's frequency, 1/4 to 4 for `noiseFreq` from
    // 0 to 1; without it, a rate from 180 Hz to 32400 Hz.
    c.noiseFactor = patch.noiseKeyTrack ? std::exp2 ((patch.noiseFreq - 0.5) * 4.0) : std::pow (180.0, (double) n) * 180.0;
    // The short noise repeats every 127 steps, so a clock of 127 times the note's frequency makes
    // it sound at the note.
    c.noiseScale = patch.noise7Bit ? 127.0 : 32.0;
    // From 290 steps of 0.005, or 1.45 s, the noise keeps its volume.
    c.noiseDecays = stepsOf (patch.noiseDecay, 0.005f) < 290;
    // 0.14 s gives 0.597, which rounds to 1: one level is lost each 1/64 s, and the 15 levels last
    // 0.23 s.
    const int envelopePeriod = juce::jlimit (1, 7, (int) std::lround (patch.noiseDecay * 64.0f / 15.0f));
    c.noiseEnvelopeStep = (float) envelopePeriod / 64.0f;
}

// Advances one voice's envelope, levels and modulations by one output
// sample; false once it has fallen silent. Its pitch and registers follow
// once every voice has come this far, so the voices' exponentials overlap.
bool GbSoundChip::advanceVoice (int index, const GbPatchParams& patch)
{
    auto& v = voices[(size_t) index];
    const auto& c = constants;
    switch (v.stage)
    {
        case attack:
            v.level += c.attackStep;
            if (v.level >= 1.0f)
            {
                v.level = 1.0f;
                v.stage = decay;
            }
            break;
        case decay:
            v.level -= (v.level - patch.sustainLvl) * c.decayFactor;
            // The decay only ever closes in on its goal, so a gap of 0.002 counts as there. The
            // sustain stage goes on following `sustainLvl`, so a change during a held note glides
            // instead of jumping.
            if (std::abs (v.level - patch.sustainLvl) <= 0.002f)
                v.stage = sustain;
            break;
        case sustain:
            v.level += (patch.sustainLvl - v.level) * c.sustainFactor;
            break;
        case release:
            v.level -= c.releaseFactor * v.level + c.releaseLinear;
            if (v.level <= 0.0005f)
            {
                v.level = 0.0f;
                v.stage = idle;
                return false;
            }
            break;
        default:
            return false;
    }

    float gain = v.level * v.velocityGain;
    if (patch.retroMode)
    {
        // In retro mode the gain moves in steps, 64 a second, except in the attack, which passes
        // straight through.
        v.holdTimer += c.fdt;
        if (v.stage == attack)
        {
            v.heldGain = gain;
        }
        else if (v.holdTimer >= kRetroHoldPeriod)
        {
            // Within two periods the subtraction is the exact remainder.
            v.holdTimer = v.holdTimer < 2.0f * kRetroHoldPeriod ? v.holdTimer - kRetroHoldPeriod
                                                                : std::fmod (v.holdTimer, kRetroHoldPeriod);
            v.heldGain = gain;
        }
        gain = v.heldGain;
    }

    auto pulseLevel = [&v, gain] (float channelLevel)
    {
        // A four-bit volume: level 0.45 at a gain of 0.05 gives 0.34, which rounds to 0. The floor
        // of 1 below keeps such a held note audible, while a releasing one may fade to nothing.
        int level = roundNonNegative (juce::jlimit (0.0f, 1.0f, channelLevel * gain) * 15.0f);
        if (v.stage != release && v.level > 0.02f && channelLevel > 0.001f)
            level = std::max (level, 1);
        return level;
    };
    v.level1 = pulseLevel (patch.ch1Level);
    v.level2 = pulseLevel (patch.ch2Level);
    const float wave = juce::jlimit (0.0f, 1.0f, gain * patch.ch3Level);
    // The wave channel's volume is a shift of its samples: 0 full, 1 half, 2 a quarter, and 4
    // selects the silent row. At a gain of 1 a `ch3Level` of 0.4 gives shift 1.
    v.shift3 = wave >= 0.7f ? 0 : wave >= 0.35f ? 1 : wave >= 0.12f ? 2 : 4;

    v.pitch += (v.targetPitch - v.pitch) * c.glide;

    const auto& arp = kArpTables[(size_t) c.arpMode];
    int arpOffset = 0;
    if (arp.size >= 2)
    {
        v.arpTimer += c.fdt;
        while (v.arpTimer >= c.arpStepTime)
        {
            v.arpTimer -= c.arpStepTime;
            v.arpStep = (v.arpStep + 1) % arp.size;
        }
        // The remainder matters when the mode has just changed to a shorter table and `arpStep`
        // still points past its end.
        arpOffset = arp.steps[(size_t) (v.arpStep % arp.size)];
    }

    // No step reaches a whole turn, so the phase wraps by one at most.
    v.vibratoPhase += c.vibratoStep;
    v.vibratoPhase -= v.vibratoPhase >= 1.0f ? 1.0f : 0.0f;

    if (c.noiseDecays)
    {
        const float envelopeStep = c.noiseEnvelopeStep;
        v.noiseTimer += c.fdt;
        while (v.noiseTimer >= envelopeStep)
        {
            v.noiseTimer -= envelopeStep;
            v.noiseVolume = std::max (0, v.noiseVolume - 1);
        }
    }
    // Unlike the pulses the noise has no floor of 1, so its envelope can end in silence.
    v.level4 = patch.ch4Level > 0.001f
                   ? roundNonNegative (juce::jlimit (0.0f, 1.0f, v.noiseVolume / 15.0f * patch.ch4Level * gain) * 15.0f)
                   : 0;
    // The vibrato is still missing here; nextSample adds it for four voices at a time.
    v.baseNote = (double) v.pitch + arpOffset + bend;
    return true;
}

// The registers of a voice whose pitch is set: the sweep, the three
// channels' steps per tick, the noise clock and what each channel adds.
void GbSoundChip::setRegisters (int index, const GbPatchParams& patch)
{
    auto& v = voices[(size_t) index];
    const auto& c = constants;
    // nextSample must already have brought these three values up to date for this sample.
    const double note = v.lastNote;
    const double ticks = v.lastTicks;
    const int period = v.lastPeriod;

    if (v.sweepSetUp)
    {
        v.sweepSetUp = false;
        // Done here and not in noteOn because the search starts from the register of the pitch
        // that really sounds, with bend, arpeggio and vibrato in it.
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
        v.sweepTimer += c.fdt;
        while (v.sweepTimer >= sweepStep && ! v.overflow)
        {
            v.sweepTimer -= sweepStep;
            // Register 1750 with shift 4 moves by 109, up to 1859. Past 2047 the sweep has
            // overflowed and stops until it is set up again.
            const int delta = v.shadow >> v.sweepShift;
            v.shadow += patch.ch1SweepSemi > 0.0f ? delta : -delta;
            v.overflow = v.shadow > 2047;
        }
        // The swept frequency is the note's times (2048 - start) / (2048 - shadow).
        if (! v.overflow)
            period1 = pulseRegisterOfTicks (ticks * std::max (2048 - v.shadow, 1) * chipmath::reciprocal (2048 - v.startRegister));
    }
    // An overflow mutes the first pulse. advanceVoice works out `level1` anew for each sample, so
    // it has to be cleared each time.
    if (v.overflow)
        v.level1 = 0;

    const auto pair = (size_t) (index >> 1);
    const int lane = index & 1;
    // The share of a cycle covered in one tick: register 1750 gives 1 / 298.
    lanes.increment1[pair][lane] = chipmath::reciprocal (2048 - period1);
    const double note2 = note + c.offset2;
    // The sum of note and offset fixes the pitch, so an unchanged sum can keep its increment even
    // when both parts have moved.
    if (note2 != v.lastNote2)
    {
        v.lastNote2 = note2;
        v.lastIncrement2 = chipmath::reciprocal (2048 - pulseRegisterOfTicks (ticks * c.inverseRatio2));
    }
    lanes.increment2[pair][lane] = v.lastIncrement2;
    // The wave channel reaches an octave lower than the pulses: its longest period is 4096 ticks,
    // or 32 Hz, against 2048 ticks, or 64 Hz.
    const double note3 = note + c.offset3;
    if (note3 != v.lastNote3)
    {
        v.lastNote3 = note3;
        // The wave channel's register counts at half the pulse channels' rate.
        v.lastIncrement3 = 0.5 * chipmath::reciprocal (2048 - pulseRegisterOfTicks (0.5 * ticks * c.inverseRatio3));
    }
    lanes.increment3[pair][lane] = v.lastIncrement3;

    double target = c.noiseFactor;
    if (patch.noiseKeyTrack)
    {
        if (note != v.hzNote)
        {
            v.hzNote = note;
            v.lastHz = kTickRate / ticks;
        }
        target = v.lastHz * c.noiseFactor * c.noiseScale;
    }
    if (target != v.noiseTarget)
    {
        v.noiseTarget = target;
        // chipTick steps the noise once a tick at most, so faster rates are capped: 262144 Hz
        // would be 2 a tick and becomes 1.
        v.noiseClock = std::min (nearestNoiseRate (target) / kTickRate, 1.0);
    }
    lanes.noiseClock[pair][lane] = v.noiseClock;

    const auto level1 = (float) v.level1, level2 = (float) v.level2, level4 = (float) v.level4;
    // A span is what a high pulse or open noise adds to the base. The base sums up over the
    // voices, so nextSample must zero it first.
    lanes.span1[pair][lane] = level1 * tick.spanScale;
    lanes.span2[pair][lane] = level2 * tick.spanScale;
    lanes.span4[pair][lane] = level4 * tick.spanScale;
    tick.baseLeft += tick.baseScale * (level1 * tick.pan1L + level2 * tick.pan2L + level4 * tick.pan4L);
    tick.baseRight += tick.baseScale * (level1 * tick.pan1R + level2 * tick.pan2R + level4 * tick.pan4R);
    lanes.wave[(size_t) index] = tick.waveRows[(size_t) v.shift3].data();
}

void GbSoundChip::silenceLanes (int index)
{
    // chipTick runs both lanes of a pair, so a silent voice beside a sounding one must add
    // nothing: no steps, no spans and the silent wave row.
    const auto pair = (size_t) (index >> 1);
    const int lane = index & 1;
    lanes.increment1[pair][lane] = lanes.increment2[pair][lane] = lanes.increment3[pair][lane] = 0.0;
    lanes.noiseClock[pair][lane] = 0.0;
    lanes.span1[pair][lane] = lanes.span2[pair][lane] = lanes.span4[pair][lane] = 0.0;
    lanes.wave[(size_t) index] = tick.waveRows[4].data();
}

GbStereo GbSoundChip::chipTick()
{
    using namespace chipmath;
    const Double2 one = splat (1.0);
    const Bits2 lowBit = splatBits (1), sevenBit = tick.sevenBit;
    Double2 sum1 {}, sum2 {}, sum3 {}, sum4 {};
    // Only pairs with a sounding voice are run. Comparisons yield masks of all ones or all zeros,
    // which choose values for both lanes without a branch.
    for (int k = 0; k < lanes.soundingCount; ++k)
    {
        const auto p = (size_t) lanes.sounding[(size_t) k];
        // No increment reaches a whole cycle, so a phase wraps by one at most.
        Double2 phase1 = lanes.phase1[p] + lanes.increment1[p];
        phase1 -= maskOf (atLeast (phase1, one), one);
        lanes.phase1[p] = phase1;
        Double2 phase2 = lanes.phase2[p] + lanes.increment2[p];
        phase2 -= maskOf (atLeast (phase2, one), one);
        lanes.phase2[p] = phase2;
        Double2 phase3 = lanes.phase3[p] + lanes.increment3[p];
        phase3 -= maskOf (atLeast (phase3, one), one);
        lanes.phase3[p] = phase3;

        Double2 noise = lanes.noise[p] + lanes.noiseClock[p];
        // The clock works like a phase: when it passes one the register takes a step. The mask
        // picks the stepped or the old register for each lane, as the two may differ.
        const Bits2 steps = atLeast (noise, one);
        noise -= maskOf (steps, one);
        lanes.noise[p] = noise;
        const Bits2 lfsr = lanes.lfsr[p];
        // The two lowest bits make the feedback, which enters at bit 14 after the shift and, for
        // the short noise, at bit 6 as well. With the long noise the first step from 0x7FFF gives
        // 0x3FFF.
        const Bits2 bit = (lfsr ^ (lfsr >> 1)) & lowBit;
        Bits2 stepped = (lfsr >> 1) | (bit << 14);
        stepped = (stepped & ~sevenBit) | ((bit << 6) & sevenBit);
        const Bits2 next = (stepped & steps) | (lfsr & ~steps);
        lanes.lfsr[p] = next;

        // A phase is inside the run once it has passed edge A but not edge B; `invert1` flips this
        // for patterns whose run is the low part.
        const Bits2 high1 = atLeast (phase1, tick.edgeA1) ^ atLeast (phase1, tick.edgeB1) ^ tick.invert1;
        const Bits2 high2 = atLeast (phase2, tick.edgeA2) ^ atLeast (phase2, tick.edgeB2) ^ tick.invert2;
        // All ones where the register's low bit is clear: the noise is on.
        const Bits2 noiseOn = (next & lowBit) - lowBit;
        sum1 += maskOf (high1, lanes.span1[p]);
        sum2 += maskOf (high2, lanes.span2[p]);
        sum4 += maskOf (noiseOn, lanes.span4[p]);
        const Double2 step3 = phase3 * 32.0;
        sum3 += Double2 { lanes.wave[2 * p][(int) step3[0] & 31], lanes.wave[2 * p + 1][(int) step3[1] & 31] };
    }
    const double s1 = sum1[0] + sum1[1], s2 = sum2[0] + sum2[1], s3 = sum3[0] + sum3[1], s4 = sum4[0] + sum4[1];
    // The pans are the same for all voices, so they are applied once to the sums. The wave channel
    // has none, as its rows already hold the half for each side.
    return { (float) (tick.baseLeft + s1 * tick.pan1L + s2 * tick.pan2L + s3 + s4 * tick.pan4L),
             (float) (tick.baseRight + s1 * tick.pan1R + s2 * tick.pan2R + s3 + s4 * tick.pan4R) };
}

void GbSoundChip::outputStage (Chunk& left, Chunk& right, int count, const GbPatchParams& patch)
{
    // Takes a chunk in place through the DC blocker, the chosen output's filters, the retro
    // filters and the master saturator. The filters' memory in `sides` carries over to the next
    // chunk.
    auto& l = sides[0];
    auto& r = sides[1];
    auto dcBlock = [] (float& x, float& in, float& out, float pole)
    {
        // A steady input cancels against the one before, so only changes pass and what is left
        // fades by `pole` a sample. This centres the quantised levels, which lie at or below zero.
        const float y = x - in + pole * out;
        in = x;
        out = y;
        x = y;
    };
    for (int k = 0; k < count; ++k)
    {
        dcBlock (left[(size_t) k], l.dcIn, l.dcOut, dcPole);
        dcBlock (right[(size_t) k], r.dcIn, r.dcOut, dcPole);
        left[(size_t) k] *= 0.44f;
        right[(size_t) k] *= 0.44f;
    }

    const int mode = juce::jlimit (0, 2, patch.dmgOutputMode);
    if (mode == 0)
    {
        for (int k = 0; k < count; ++k)
        {
            // The pole is fixed, so this corner moves with the rate; at 48000 it is about 19 Hz.
            dcBlock (left[(size_t) k], l.cleanIn, l.cleanOut, 0.9975f);
            dcBlock (right[(size_t) k], r.cleanIn, r.cleanOut, 0.9975f);
        }
    }
    else if (mode == 1)
    {
        auto headphone = [this] (float& x, OutputSide& s)
        {
            // Subtracting the low-passed signal leaves what lies above about 85 Hz; the second
            // filter then softens the top from 11500 Hz.
            const float high = x - s.headphoneLow.process (x, aHeadphoneLow);
            x = s.headphoneSmooth.process (high, aHeadphoneSmooth);
        };
        for (int k = 0; k < count; ++k)
        {
            headphone (left[(size_t) k], l);
            headphone (right[(size_t) k], r);
        }
    }
    else
    {
        auto speaker = [this] (float& x, OutputSide& s)
        {
            const float h = x - s.speakerLow.process (x, aSpeakerLow);
            const float band = s.speakerBand.process (h, aSpeakerBand);
            // Adds 55% more of what lies above about 2200 Hz, then rolls off from 5200 Hz.
            x = s.speakerSmooth.process (h + 0.55f * (h - band), aSpeakerSmooth);
        };
        for (int k = 0; k < count; ++k)
        {
            speaker (left[(size_t) k], l);
            speaker (right[(size_t) k], r);
            // The tiny speaker is one cone: most of the picture folds to the middle.
            const float mid = (left[(size_t) k] + right[(size_t) k]) * 0.5f * 0.65f;
            // Equal sides keep their level (0.35 + 0.65), while a sound of 1 on the left alone
            // comes out as 0.675 left and 0.325 right.
            left[(size_t) k] = 0.35f * left[(size_t) k] + mid;
            right[(size_t) k] = 0.35f * right[(size_t) k] + mid;
        }
        saturate (left, count, 1.45f, 0.92f);
        saturate (right, count, 1.45f, 0.92f);
    }

    // Comes on top of the chosen output mode, not in place of it.
    if (patch.retroMode)
    {
        auto retro = [this] (float& x, OutputSide& s)
        {
            const float h = x - s.retroLow.process (x, aRetroLow);
            const float band = s.retroBand.process (h, aRetroBand);
            x = s.retroSmooth.process (h + 0.42f * (h - band), aRetroSmooth);
        };
        for (int k = 0; k < count; ++k)
        {
            retro (left[(size_t) k], l);
            retro (right[(size_t) k], r);
        }
        saturate (left, count, 1.25f, 0.94f);
        saturate (right, count, 1.25f, 0.94f);
    }

    // The gain acts inside the tanh, so raising it presses peaks toward 1 instead of past it, and
    // a gain of 0 is silence.
    const float gain = juce::jlimit (0.0f, 1.0f, patch.masterGain) * 1.15f;
    saturate (left, count, gain, 1.0f);
    saturate (right, count, gain, 1.0f);
    // The saturators bend a pulse of uneven duty off centre, so the offset
    // they make is blocked after them as the chip's own is before.
    for (int k = 0; k < count; ++k)
    {
        dcBlock (left[(size_t) k], l.outDcIn, l.outDcOut, dcPole);
        dcBlock (right[(size_t) k], r.outDcIn, r.outDcOut, dcPole);
        // Every second sample goes to the scope. The counter lives on across chunks, so odd chunk
        // lengths don't upset the pace.
        if (++scopeDecimation >= 2)
        {
            scopeDecimation = 0;
            const int at = scopeWrite.load (std::memory_order_relaxed);
            scope[(size_t) at].store ((left[(size_t) k] + right[(size_t) k]) * 0.5f, std::memory_order_relaxed);
            scopeWrite.store ((at + 1) % kScopeSize, std::memory_order_relaxed);
        }
    }
}

void GbSoundChip::beginRun (const GbPatchParams& patch)
{
    // Works out what stays fixed for a run: the wave, duty edges, pans, scales and the voices'
    // factors. A new patch value or custom wave is therefore heard from the next run on.
    tick.wave = getPlayingWave (patch);
    // The high steps of each duty pattern form one run around the cycle;
    // where step 0 is high, the low steps form one run instead.
    auto setEdges = [] (int duty, chipmath::Double2& a, chipmath::Double2& b, chipmath::Bits2& invert)
    {
        // 0x7E is high in steps 1 to 6, which gives the edges 0.125 and 0.875. 0x81 is high in
        // step 0, so its low steps 1 to 6 make the run: the same edges, with `invert` set.
        const int pattern = kDutyPatterns[(size_t) juce::jlimit (0, 3, duty)];
        const bool wraps = (pattern & 1) != 0;
        auto inRun = [&] (int step) { return step < 8 && (((pattern >> step) & 1) != 0) != wraps; };
        int first = 0;
        while (first < 8 && ! inRun (first))
            ++first;
        int last = first;
        while (inRun (last))
            ++last;
        a = chipmath::splat (first / 8.0);
        b = chipmath::splat (last / 8.0);
        invert = chipmath::splatBits (wraps ? ~std::uint64_t { 0 } : 0);
    };
    setEdges (patch.ch1Duty, tick.edgeA1, tick.edgeB1, tick.invert1);
    setEdges (patch.ch2Duty, tick.edgeA2, tick.edgeB2, tick.invert2);
    tick.sevenBit = chipmath::splatBits (patch.noise7Bit ? 1u << 6 : 0u);
    // Retro mode brings the four-bit levels with it, whatever the patch's own flag says.
    tick.quantised = patch.dmgQuantize || patch.retroMode;
    const float g = juce::jlimit (0.0f, 1.0f, patch.stereoWidth) * (patch.retroMode ? 0.45f : 1.0f);
    // At full width without retro mode the first pulse gets 0.82 left and 0.18 right, and the
    // second the reverse.
    tick.pan1L = 0.5f + 0.32f * g;
    tick.pan1R = 0.5f - 0.32f * g;
    tick.pan2L = 0.5f - 0.32f * g;
    tick.pan2R = 0.5f + 0.32f * g;
    tick.pan4L = 0.5f + 0.22f * g;
    tick.pan4R = 0.5f - 0.22f * g;

    // The chip renders its four-bit outputs as levels below zero; the clean
    // rendering swings each pulse and the noise evenly about zero.
    tick.spanScale = tick.quantised ? 1.0f / -7.5f : 2.0f / 15.0f;
    // At level 15 the clean scales give -1 when low and -1 + 2 = 1 when high; the quantised ones
    // give 0 and -2.
    tick.baseScale = tick.quantised ? 0.0f : -1.0f / 15.0f;
    if (tick.rowsWave != tick.wave || tick.rowsQuantised != (int) tick.quantised)
    {
        tick.rowsWave = tick.wave;
        tick.rowsQuantised = (int) tick.quantised;
        for (int shift = 0; shift < 4; ++shift)
            for (int i = 0; i < kWaveLength; ++i)
            {
                const int sample = tick.wave[(size_t) i] >> shift;
                // The clean middle follows the shift: at shift 1 the samples reach 7, so 3.5 is
                // taken off and the range is about -0.47 to 0.47.
                const float value = tick.quantised ? sample / -7.5f : (float) ((sample - (15 >> shift) / 2.0) / 7.5);
                // CH3 is mixed at half the others' level, in the middle.
                tick.waveRows[(size_t) shift][(size_t) i] = shift == 3 ? 0.0f : 0.5f * value;
            }
    }
    updatePatchConstants (patch);
}

void GbSoundChip::nextSample (int index, const GbPatchParams& patch)
{
    // The order within a sample matters: envelopes first, as they decide which voices sound and
    // their base pitch, then pitches, then registers, and the ticks last with all of these held
    // still.
    tick.baseLeft = tick.baseRight = 0.0;
    lanes.soundingCount = 0;
    int sounding = 0;
    std::array<int, kNumVoices> soundingVoices {};
    for (int pair = 0; pair < TickLanes::kPairs; ++pair)
    {
        bool pairSounds = false;
        for (int i = 2 * pair; i < 2 * pair + 2; ++i)
        {
            auto& v = voices[(size_t) i];
            if (v.stage != idle && advanceVoice (i, patch))
            {
                soundingVoices[(size_t) sounding++] = i;
                pairSounds = true;
                v.active = true;
            }
            else if (v.active)
            {
                // Silent lanes stay silent until the voice sounds again.
                silenceLanes (i);
                v.active = false;
            }
        }
        if (pairSounds)
            lanes.sounding[(size_t) lanes.soundingCount++] = pair;
    }

    // The pitches of all voices side by side: four vibrato sines in a lane,
    // two exponentials, each only where a note has moved.
    std::array<chipmath::Float4, 2> vibrato {};
    std::array<bool, 2> quadSounds {};
    for (int k = 0; k < lanes.soundingCount; ++k)
        quadSounds[(size_t) lanes.sounding[(size_t) k] >> 1] = true;
    if (constants.vibratoDepth > 0.0001f)
        for (int q = 0; q < 2; ++q)
        {
            if (! quadSounds[(size_t) q])
                continue;
            const auto* v = &voices[(size_t) q * 4];
            vibrato[(size_t) q] = chipmath::sinOfTurns (chipmath::Float4 { v[0].vibratoPhase, v[1].vibratoPhase, v[2].vibratoPhase,
                                                                            v[3].vibratoPhase })
                                  * constants.vibratoDepth;
        }
    for (int k = 0; k < lanes.soundingCount; ++k)
    {
        const int pair = lanes.sounding[(size_t) k];
        auto* v = &voices[(size_t) pair * 2];
        const auto& sines = vibrato[(size_t) pair >> 1];
        // Voices 6 and 7 are pair 3, so they take lanes 2 and 3 of the second group of four.
        const int lane = (pair & 1) * 2;
        const chipmath::Double2 note = chipmath::Double2 { v[0].baseNote, v[1].baseNote }
                                       + chipmath::Double2 { (double) sines[lane], (double) sines[lane + 1] };
        // Steady notes skip the exponential. If only one voice of the pair has moved, only its
        // values are replaced below.
        if (note[0] == v[0].lastNote && note[1] == v[1].lastNote)
            continue;
        const auto ticks = ticksPerPeriod (note);
        for (int i = 0; i < 2; ++i)
            if (note[i] != v[i].lastNote)
            {
                v[i].lastNote = note[i];
                v[i].lastTicks = ticks[i];
                v[i].lastPeriod = pulseRegisterOfTicks (ticks[i]);
            }
    }
    for (int k = 0; k < sounding; ++k)
        setRegisters (soundingVoices[(size_t) k], patch);
    activeVoiceCount.store (sounding, std::memory_order_relaxed);

    // Calls chipTick as often as ticks fall due, two or three times a sample at 48000.
    resampler.advance (index, [this] { return chipTick(); });
}

GbStereo GbSoundChip::renderSample (const GbPatchParams& patch)
{
    // Follows the path of render with a chunk of one, setting up a run for each sample, so render
    // is the cheaper way to longer stretches.
    beginRun (patch);
    Chunk left {}, right {};
    nextSample (0, patch);
    resampler.filter (left, right, 1);
    outputStage (left, right, 1, patch);
    return { left[0], right[0] };
}

void GbSoundChip::render (float* left, float* right, int count, const GbPatchParams& patch)
{
    if (count <= 0)
        return;
    beginRun (patch);
    Chunk chunkLeft {}, chunkRight {};
    for (int done = 0; done < count;)
    {
        // The limit keeps the resampler's tick buffers and the chunk arrays from overrunning.
        const int n = std::min (resampler.chunkLimit(), count - done);
        for (int k = 0; k < n; ++k)
            nextSample (k, patch);
        resampler.filter (chunkLeft, chunkRight, n);
        outputStage (chunkLeft, chunkRight, n, patch);
        std::copy_n (chunkLeft.data(), n, left + done);
        // Without a right buffer the left side is delivered alone, not a mix of both.
        if (right != nullptr)
            std::copy_n (chunkRight.data(), n, right + done);
        done += n;
    }
}

//==============================================================================
void GbSoundChip::selectCustomWave (int slot)
{
    // Any slot but 0 and 1 becomes -1, which goes back to the patch's preset.
    customSlot.store (slot == 0 || slot == 1 ? slot : -1, std::memory_order_relaxed);
}

void GbSoundChip::writeCustomWave (int slot, const Wave& samples)
{
    if (slot != 0 && slot != 1)
        return;
    // Values above 15 are held at 15, the top of the four-bit range. Writing a slot doesn't select
    // it.
    for (int i = 0; i < kWaveLength; ++i)
        customWaves[(size_t) slot][(size_t) i].store ((std::uint8_t) std::min<int> (samples[(size_t) i], 15),
                                                      std::memory_order_relaxed);
}

GbSoundChip::Wave GbSoundChip::getPlayingWave (const GbPatchParams& patch) const
{
    // The slot is read once, so that a change from another thread can't fall between the test and
    // its use as an index.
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
    // The next place to write holds the oldest value, so the copy runs from oldest to newest.
    // `destination` must have room for kScopeSize floats.
    const int start = scopeWrite.load (std::memory_order_relaxed);
    for (int i = 0; i < kScopeSize; ++i)
        destination[i] = scope[(size_t) ((start + i) % kScopeSize)].load (std::memory_order_relaxed);
}
} // namespace gameboy
