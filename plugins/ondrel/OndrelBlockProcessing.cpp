/*
 * Turns held keys into timed arpeggio notes and shapes stereo audio in place with a DC blocker, a
 * rhythmic gate and a chain of chorus, delay, shimmer, comb reverb and width. The four processors
 * are independent and share just the patch values and tempo they are handed. Prepare must run
 * first, since it stores rates, filter coefficients and buffer sizes before resetting. Phases,
 * filter memories and write positions carry over from block to block, so a pattern or echo
 * continues across a block boundary. Tempo is a divisor in beats per minute and has to be above
 * zero.
 */
#include "plugins/ondrel/OndrelBlockProcessing.h"

#include <cmath>

namespace ondrel
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
// Enough room for a long block of dense MIDI, reserved at prepare.
constexpr size_t kMidiBytes = 32768;

// Length of an arpeggio step in beats. Rate 2 and unknown rates take the default sixteenth: at 120
// BPM and 48 kHz that is 0.5 s * 0.25 * 48000 = 6000 samples.
double arpDivision (int rate)
{
    switch (rate)
    {
        case 0: return 1.0;
        case 1: return 0.5;
        case 3: return 1.0 / 3.0;
        case 4: return 1.0 / 6.0;
        default: return 0.25;
    }
}

// Sixteen steps of levels per gate pattern; pattern 0 is never read.
constexpr float kGatePatterns[8][16] = {
    { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 },
    { 1, 0.2f, 1, 0.2f, 1, 0.2f, 1, 0.2f, 1, 0.2f, 1, 0.2f, 1, 0.2f, 1, 0.2f },
    { 1, 0, 0.8f, 0, 1, 0, 0.7f, 0, 1, 0, 0.85f, 0, 1, 0, 0.75f, 0.4f },
    { 0.1f, 0.35f, 0.75f, 1, 0.1f, 0.35f, 0.75f, 1, 0.1f, 0.35f, 0.75f, 1, 0.1f, 0.35f, 0.75f, 1 },
    { 1, 0, 0.85f, 1, 0, 0.85f, 1, 0, 1, 0, 0.85f, 1, 0, 0.85f, 1, 0.6f },
    { 1, 0, 0, 0.9f, 0, 0, 0.85f, 0, 1, 0, 0.7f, 0, 0.95f, 0, 0.6f, 0 },
    { 1, 0.5f, 0.9f, 0.1f, 0.85f, 0, 1, 0.5f, 0.9f, 0.1f, 0.85f, 0, 1, 0.6f, 0.9f, 0.3f },
    { 1, 0.8f, 0, 1, 0.6f, 0, 1, 0.8f, 0, 0.9f, 0.5f, 0, 1, 0, 0.8f, 0.4f },
};

// Comb delays in samples at 44.1 kHz, rescaled in prepare: 1367 becomes 1488 at 48 kHz. Even
// entries feed the left side and odd ones the right, so changing the order changes the stereo
// image.
constexpr std::array<int, 8> kCombLengths { 1367, 1619, 1933, 2269, 2609, 2953, 3299, 3671 };
} // namespace

//==============================================================================
void OndrelArpeggiator::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    output.ensureSize (kMidiBytes);
    reset();
}

// Forgets sounding notes without sending their note-offs, so whatever plays this output has to be
// silenced separately.
void OndrelArpeggiator::reset()
{
    heldCount = 0;
    soundingCount = 0;
    output.clear();
    phase = 0.0;
    stepCounter = 0;
    wasOn = false;
    noteLength = 0.0;
}

// Picks the notes of one step without touching any state, and returns how many were written to
// `out`. Held notes and octaves form one ladder of count * octaves positions; it climbs in pitch
// because noteOn keeps the notes sorted. Unknown modes write nothing.
int OndrelArpeggiator::notesForStep (int mode, int octaves, const Note* notes, int count, int step, Note* out, int capacity)
{
    if (count <= 0 || capacity <= 0)
        return 0;
    octaves = juce::jlimit (1, 3, octaves);
    step = std::max (0, step);
    const int length = count * octaves;
    // Maps a ladder position to a note. With 60, 64, 67 held, position 4 is note index 1, one
    // octave up: 64 + 12 = 76.
    auto at = [&] (int position) {
        const auto& n = notes[position % count];
        return Note { n.note + 12 * (position / count), n.velocity };
    };
    int written = 0;
    // Notes above 127 are dropped rather than folded down, so a high step can be silent while
    // still taking its time.
    auto emit = [&] (Note n) {
        if (n.note <= 127 && written < capacity)
            out[written++] = n;
    };
    switch (mode)
    {
        case 1: // Up through the held notes, then the same an octave higher.
            emit (at (step % length));
            break;
        case 2: // Down from the top of the highest octave.
            emit (at (length - 1 - step % length));
            break;
        case 3: // Up and back down, the turning notes played once.
        {
            // Three positions give a period of 4 and the order 0, 1, 2, 1. A single position would
            // give 0, hence the minimum of 1 before the modulo.
            const int period = std::max (1, 2 * length - 2);
            const int i = step % period;
            emit (at (i < length ? i : period - i));
            break;
        }
        case 4: // Sparkle: a scattered but repeatable order, softer off the beat.
        {
            // Hashes the step number with wrapping unsigned arithmetic, so the same step gives the
            // same note on every run. Adding 1 keeps step 0 from hashing to 0.
            const juce::uint32 h = ((juce::uint32) step + 1u) * 2654435761u;
            auto n = at ((int) ((h >> 16) % (juce::uint32) length));
            // Every fourth step keeps its velocity; the others are scaled by 0.7 to 0.95 using
            // three other bits of the hash.
            n.velocity *= (step % 4) == 0 ? 1.0f : 0.7f + 0.25f * (float) ((h >> 8) & 7u) / 7.0f;
            emit (n);
            break;
        }
        case 5: // Chord Pulse: the whole chord, one octave per step, accented on the beat.
        {
            const int octave = step % octaves;
            for (int i = 0; i < count; ++i)
                emit ({ notes[i].note + 12 * octave, notes[i].velocity * ((step % 4) == 0 ? 1.0f : 0.8f) });
            break;
        }
        default:
            break;
    }
    return written;
}

// Adds a key in ascending pitch order and returns true just when it starts a phrase, that is, when
// nothing was held. A repeated key updates its velocity, and a key beyond the array's capacity is
// ignored.
bool OndrelArpeggiator::noteOn (int note, float velocity)
{
    for (int i = 0; i < heldCount; ++i)
        if (held[(size_t) i].note == note)
        {
            held[(size_t) i].velocity = velocity;
            return false;
        }
    if (heldCount == (int) held.size())
        return false;
    const bool wasEmpty = heldCount == 0;
    int at = heldCount;
    // Shifts higher notes up to open a slot: adding 64 to 60, 67 moves 67 to slot 2 and puts 64 in
    // slot 1.
    while (at > 0 && held[(size_t) at - 1].note > note)
    {
        held[(size_t) at] = held[(size_t) at - 1];
        --at;
    }
    held[(size_t) at] = { note, velocity };
    ++heldCount;
    if (wasEmpty)
        stepCounter = 0;
    return wasEmpty;
}

// Closes the gap so the order stays sorted; a key that isn't held is ignored.
void OndrelArpeggiator::noteOff (int note)
{
    for (int i = 0; i < heldCount; ++i)
        if (held[(size_t) i].note == note)
        {
            for (int j = i; j < heldCount - 1; ++j)
                held[(size_t) j] = held[(size_t) j + 1];
            --heldCount;
            return;
        }
}

// Ends the notes that were actually sent, which may differ from the held keys in octave and
// number. Clearing the count makes a second call harmless.
void OndrelArpeggiator::silence (int sample)
{
    for (int i = 0; i < soundingCount; ++i)
        output.addEvent (juce::MidiMessage::noteOff (1, sounding[(size_t) i].note), sample);
    soundingCount = 0;
}

// Overwrites the list of sounding notes, so silence has to run first or their note-offs would be
// lost. The step advances even if no note was emitted.
void OndrelArpeggiator::fireStep (int sample, int mode, int octaves)
{
    soundingCount = notesForStep (mode, octaves, held.data(), heldCount, stepCounter, sounding.data(), (int) sounding.size());
    for (int i = 0; i < soundingCount; ++i)
        output.addEvent (juce::MidiMessage::noteOn (1, sounding[(size_t) i].note, sounding[(size_t) i].velocity), sample);
    ++stepCounter;
}

// Returns a reference to the internal buffer, which the next call clears.
const juce::MidiBuffer& OndrelArpeggiator::process (const juce::MidiBuffer& input, int numSamples,
                                                    const OndrelPatchParams& patch, double tempo)
{
    output.clear();
    const int mode = patch.arpMode;
    if (mode < 1 || mode > 5)
    {
        // On switching off, ends the arpeggio's own notes before the input passes through, and
        // forgets the held keys because their releases will no longer be tracked here.
        if (wasOn)
        {
            silence (0);
            heldCount = 0;
            wasOn = false;
        }
        output.addEvents (input, 0, numSamples, 0);
        return output;
    }
    wasOn = true;

    const double stepLength = std::max (64.0, 60.0 / tempo * arpDivision (patch.arpRate) * sampleRate);
    // The gate stays below a full step, so at a steady tempo a note ends before the next one
    // starts.
    const double armedLength = stepLength * juce::jlimit (0.12f, 0.98f, patch.arpGateLen);

    auto event = input.cbegin();
    auto handle = [&] (const juce::MidiMessage& message, int sample) {
        if (message.isNoteOn())
        {
            // The first note of a phrase plays at once.
            if (noteOn (message.getNoteNumber(), message.getFloatVelocity()))
                phase = stepLength;
        }
        else if (message.isNoteOff())
        {
            noteOff (message.getNoteNumber());
            // Releasing the last key cuts the note at once instead of waiting for its gate to run
            // out.
            if (heldCount == 0)
                silence (sample);
        }
        else if (message.isAllNotesOff() || message.isAllSoundOff())
        {
            heldCount = 0;
            silence (sample);
            output.addEvent (message, sample);
        }
        else
        {
            output.addEvent (message, sample);
        }
    };

    for (int s = 0; s < numSamples; ++s)
    {
        // Events are handled before the clock is checked, so the first key of a phrase, which sets
        // the phase to a full step, sounds on its own sample.
        for (; event != input.cend() && (*event).samplePosition <= s; ++event)
            handle ((*event).getMessage(), s);
        // The clock stands still while no key is held.
        if (heldCount == 0)
            continue;
        if (soundingCount > 0 && phase >= noteLength)
            silence (s);
        if (phase >= stepLength)
        {
            // Keeps the fraction so steps don't drift: with 5512.5-sample steps, firing at 5513
            // leaves 0.5 for the next one.
            phase -= stepLength;
            // After a jump to a much shorter step, the leftover could fire steps on consecutive
            // samples; restarting at zero avoids that burst.
            if (phase > stepLength)
                phase = 0.0;
            // Still needed after the gate check: if the step has just become shorter, the old
            // note's length may not have elapsed yet.
            silence (s);
            fireStep (s, mode, patch.arpOctaves);
            // Fixed when the note starts, so a changed gate setting applies from the next note.
            noteLength = armedLength;
        }
        phase += 1.0;
    }
    // Events stamped at or past the block's end are handled on its last sample rather than lost;
    // an empty block uses sample 0.
    for (; event != input.cend(); ++event)
        handle ((*event).getMessage(), std::max (0, numSamples - 1));
    return output;
}

//==============================================================================
void OndrelDcBlocker::prepare (double sampleRate)
{
    // One-pole coefficient for a 20 Hz corner, about 0.9974 at 48 kHz.
    coefficient = (float) std::exp (-juce::MathConstants<double>::twoPi * 20.0 / sampleRate);
    reset();
}

void OndrelDcBlocker::reset()
{
    for (auto& side : stages)
        for (auto& stage : side)
            stage = {};
}

void OndrelDcBlocker::process (float* left, float* right, int numSamples)
{
    float* const sides[] = { left, right };
    for (int c = 0; c < 2; ++c)
    {
        float* x = sides[c];
        for (int i = 0; i < numSamples; ++i)
        {
            float y = x[i];
            for (auto& stage : stages[c])
            {
                // The difference cancels a constant input while the feedback term keeps the
                // audible range: a steady 1 gives 1, then 0.997, and decays towards 0. Stages run
                // in series, each with its own memory.
                const float out = y - stage.lastIn + coefficient * stage.lastOut;
                stage.lastIn = y;
                stage.lastOut = out;
                y = out;
            }
            x[i] = y;
        }
    }
}

//==============================================================================
void OndrelGate::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    reset();
}

void OndrelGate::reset()
{
    phase = 0.0;
    levelL = levelR = 1.0f;
    step = 0;
}

float OndrelGate::patternValue (int pattern, int stepIndex)
{
    // The double modulo also wraps negative steps: -1 reads step 15.
    return kGatePatterns[juce::jlimit (0, 7, pattern)][((stepIndex % 16) + 16) % 16];
}

void OndrelGate::process (float* left, float* right, int numSamples, const OndrelPatchParams& patch, double tempo)
{
    const float depth = juce::jlimit (0.0f, 1.0f, patch.gateDepth);
    const bool active = patch.gatePattern > 0 && patch.gatePattern < kNumGatePatterns && depth > 0.001f;
    if (! active)
    {
        for (int s = 0; s < numSamples; ++s)
        {
            // When the gate is off the gains glide back to 1 instead of jumping, which would
            // click. The phase is left alone, so the pattern resumes where it stopped.
            levelL += (1.0f - levelL) * 0.004f;
            levelR += (1.0f - levelR) * 0.004f;
            left[s] *= levelL;
            right[s] *= levelR;
        }
        return;
    }

    const float smooth = juce::jlimit (0.0f, 1.0f, patch.gateSmooth);
    const float pan = juce::jlimit (0.0f, 1.0f, patch.gatePan);
    const double g = std::max (64.0, 60.0 / tempo * 0.25 * sampleRate);
    const double cycle = 16.0 * g;
    // Per-sample smoothing factors: the time constant runs from 3 to 51 ms when opening and from
    // 12 to 157 ms when closing, as smoothing goes from 0 to 1.
    const float rise = (float) (1.0 - std::exp (-1.0 / ((0.003 + 0.048 * smooth) * sampleRate)));
    const float fall = (float) (1.0 - std::exp (-1.0 / ((0.012 + 0.145 * smooth) * sampleRate)));
    for (int s = 0; s < numSamples; ++s)
    {
        step = (int) (phase / g);
        const int j = step % 16;
        const float b = patternValue (patch.gatePattern, j);
        // Depth blends between fully open and the pattern: level 0.2 at depth 0.5 gives 1 - 0.5 +
        // 0.1 = 0.6.
        const float c = 1.0f - depth + b * depth;
        // Even steps lean left and odd steps right, in proportion to the step's level. At full
        // pan, depth and level, an odd step aims for 0.62 left and 1.38 right, the latter capped
        // at 1.25.
        const float u = 0.38f * pan * b * ((j % 2) == 1 ? 1.0f : -1.0f);
        const float targetL = juce::jlimit (0.0f, 1.25f, (1.0f - u) * c);
        const float targetR = juce::jlimit (0.0f, 1.25f, (1.0f + u) * c);
        levelL += (targetL - levelL) * (targetL > levelL ? rise : fall);
        levelR += (targetR - levelR) * (targetR > levelR ? rise : fall);
        left[s] *= levelL;
        right[s] *= levelR;
        phase += 1.0;
        // A tempo rise shortens the cycle and can leave the phase several cycles past its end, so
        // one subtraction may not be enough.
        while (phase >= cycle)
            phase -= cycle;
    }
    step %= 16;
}

//==============================================================================
float OndrelEffects::Line::read (double delaySamples, int writePosition) const
{
    // Reads a fractional delay by linear interpolation in the ring; the line must already be
    // sized. With length 10, write position 2 and delay 3.5, the position is -1.5, wrapped to 8.5:
    // halfway between slots 8 and 9.
    const int length = (int) data.size();
    double d = (double) writePosition - delaySamples;
    while (d < 0.0)
        d += length;
    const int i0 = (int) d % length;
    const int i1 = (i0 + 1) % length;
    const float frac = (float) (d - std::floor (d));
    return data[(size_t) i0] + (data[(size_t) i1] - data[(size_t) i0]) * frac;
}

double OndrelEffects::delaySeconds (int division, double tempo)
{
    static constexpr double beats[] = { 0.5, 0.75, 1.0, 1.5 };
    return beats[juce::jlimit (0, 3, division)] * 60.0 / tempo;
}

float OndrelEffects::combFeedback (float size)
{
    // 0.72 for a small room up to 0.97 for the cathedral: always below 1.
    return 0.72f + 0.25f * juce::jlimit (0.0f, 1.0f, size);
}

void OndrelEffects::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    for (auto& line : chorus)
        line.data.assign ((size_t) std::max (1024, (int) (0.06 * sampleRate)), 0.0f);
    // Holds 2.2 s, enough for the longest division of 1.5 beats down to about 41 BPM; process
    // clamps slower tempos to the line's length.
    for (auto& line : delay)
        line.data.assign ((size_t) std::max (4096, (int) (2.2 * sampleRate)), 0.0f);
    for (size_t i = 0; i < combs.size(); ++i)
        combs[i].data.assign ((size_t) std::max (256, (int) std::lround (kCombLengths[i] * sampleRate / 44100.0)), 0.0f);
    shimmerWindow = std::max (512, (int) (0.075 * sampleRate));
    for (auto& buffer : shimmer)
        buffer.assign ((size_t) (4 * shimmerWindow), 0.0f);
    shimmerCoefficient = (float) std::exp (-twoPi * 12.0 / sampleRate);
    reset();
}

void OndrelEffects::reset()
{
    for (auto& line : chorus)
        std::fill (line.data.begin(), line.data.end(), 0.0f);
    for (auto& line : delay)
        std::fill (line.data.begin(), line.data.end(), 0.0f);
    for (auto& comb : combs)
    {
        std::fill (comb.data.begin(), comb.data.end(), 0.0f);
        comb.position = 0;
        comb.damp = comb.dc = 0.0f;
    }
    for (auto& buffer : shimmer)
        std::fill (buffer.begin(), buffer.end(), 0.0f);
    chorusWrite = delayWrite = shimmerWrite = 0;
    chorusPhase = shimmerPhase = 0.0;
    crossfade = 0.5f;
    delayTone = {};
    shimmerLow = {};
    reverbOut = {};
}

void OndrelEffects::process (float* left, float* right, int numSamples, const OndrelPatchParams& patch, double tempo)
{
    // Before prepare the lines are empty, so the audio passes through unchanged.
    if (chorus[0].data.empty())
        return;
    const float chorusMix = juce::jlimit (0.0f, 1.0f, patch.chorusMix);
    const float delayMix = juce::jlimit (0.0f, 1.0f, patch.delayMix);
    // The cap stays below 1 and the tone filter adds no gain, so repeats die away.
    const float feedback = juce::jlimit (0.0f, 0.84f, patch.delayFeedback);
    const float reverbMix = juce::jlimit (0.0f, 1.0f, patch.reverbMix);
    const float size = juce::jlimit (0.0f, 1.0f, patch.reverbSize);
    // Applied through `crossfade`, which moves a thousandth of the way towards it per sample, so
    // changes don't step.
    const float shimmerTarget = juce::jlimit (0.0f, 1.0f, patch.shimmerAmt);
    const float width = juce::jlimit (0.0f, 1.0f, patch.stereoWidth);

    // Ensemble: two voices 14 ms behind, swept 4.5 ms at 0.42 Hz in quadrature.
    const double chorusStep = 0.42 / sampleRate;
    const double chorusBase = 0.014 * sampleRate, chorusDepth = 0.0045 * sampleRate;
    const int chorusLength = (int) chorus[0].data.size();

    const int delayLength = (int) delay[0].data.size();
    const double delaySamples = juce::jlimit (1.0, (double) delayLength - 2.0,
                                              delaySeconds (patch.delaySync, tempo) * sampleRate);

    const float combGain = combFeedback (size);
    // Bigger halls are also darker.
    const float dampCoefficient = 0.5f - 0.25f * size;
    const int shimmerLength = (int) shimmer[0].size();
    const double window = (double) shimmerWindow;

    for (int s = 0; s < numSamples; ++s)
    {
        float l = left[s], r = right[s];

        // Chorus.
        chorus[0].data[(size_t) chorusWrite] = l;
        chorus[1].data[(size_t) chorusWrite] = r;
        const double sweep = twoPi * chorusPhase;
        const float wetL = chorus[0].read (chorusBase + chorusDepth * std::sin (sweep), chorusWrite);
        const float wetR = chorus[1].read (chorusBase + chorusDepth * std::cos (sweep), chorusWrite);
        chorusWrite = (chorusWrite + 1) % chorusLength;
        chorusPhase += chorusStep;
        if (chorusPhase >= 1.0)
            chorusPhase -= 1.0;
        l = l * (1.0f - 0.5f * chorusMix) + wetL * 0.7f * chorusMix;
        r = r * (1.0f - 0.5f * chorusMix) + wetR * 0.7f * chorusMix;

        // Air delay: the repeats cross sides and darken as they go.
        const float echoL = delay[0].read (delaySamples, delayWrite);
        const float echoR = delay[1].read (delaySamples, delayWrite);
        // The filtered echo goes just into the feedback, so the first repeat is heard undamped and
        // later ones get darker.
        delayTone[0] += 0.45f * (echoL - delayTone[0]);
        delayTone[1] += 0.45f * (echoR - delayTone[1]);
        delay[0].data[(size_t) delayWrite] = l + feedback * delayTone[1];
        delay[1].data[(size_t) delayWrite] = r + feedback * delayTone[0];
        delayWrite = (delayWrite + 1) % delayLength;
        l += echoL * 0.8f * delayMix;
        r += echoR * 0.8f * delayMix;

        // Shimmer: the reverb's own output an octave up (two crossfaded taps
        // whose delay shrinks by a sample per sample), fed back into it.
        crossfade += (shimmerTarget - crossfade) * 0.001f;
        // This is the reverb output of the previous sample; that one-sample lag lets the shimmer
        // and reverb feed each other.
        shimmer[0][(size_t) shimmerWrite] = reverbOut[0];
        shimmer[1][(size_t) shimmerWrite] = reverbOut[1];
        const double tapA = shimmerPhase, tapB = shimmerPhase + 0.5 - std::floor (shimmerPhase + 0.5);
        // Each tap's gain is zero at the moment its delay jumps back to a full window, which hides
        // the jump. The taps sit half a window apart and their gains sum to 1.
        const float gainA = (float) (0.5 - 0.5 * std::cos (twoPi * tapA));
        const float gainB = 1.0f - gainA;
        float up[2];
        for (size_t c = 0; c < 2; ++c)
        {
            const auto& buffer = shimmer[c];
            auto tap = [&] (double t) {
                // The extra sample keeps the interpolation's second point no newer than the sample
                // just written.
                double d = (double) shimmerWrite - (window * (1.0 - t) + 1.0);
                while (d < 0.0)
                    d += shimmerLength;
                const int i0 = (int) d % shimmerLength;
                const float frac = (float) (d - std::floor (d));
                return buffer[(size_t) i0] + (buffer[(size_t) ((i0 + 1) % shimmerLength)] - buffer[(size_t) i0]) * frac;
            };
            const float x = gainA * tap (tapA) + gainB * tap (tapB);
            // Tracks content below about 12 Hz so the next line can subtract it, keeping slow
            // offsets out of the feedback loop.
            shimmerLow[c] = x + shimmerCoefficient * (shimmerLow[c] - x);
            up[c] = x - shimmerLow[c];
        }
        shimmerWrite = (shimmerWrite + 1) % shimmerLength;
        shimmerPhase += 1.0 / window;
        if (shimmerPhase >= 1.0)
            shimmerPhase -= 1.0;

        // Eight damped combs, alternating sides.
        const float input = (l + r) * 0.06f;
        float sum[2] = { 0.0f, 0.0f };
        for (size_t i = 0; i < combs.size(); ++i)
        {
            auto& comb = combs[i];
            // The slot holds what was written one full comb length ago, so it has to be read
            // before it is overwritten below.
            const float y = comb.data[(size_t) comb.position];
            comb.damp += dampCoefficient * (y - comb.damp);
            // A very slow average of the loop signal; subtracting it from the feedback stops a
            // constant offset from building up at high comb gains.
            comb.dc += 0.0005f * (comb.damp - comb.dc);
            const float feed = input + up[i % 2] * crossfade * 0.22f;
            comb.data[(size_t) comb.position] = feed + combGain * (comb.damp - comb.dc);
            comb.position = (comb.position + 1) % (int) comb.data.size();
            sum[i % 2] += y;
        }
        reverbOut[0] = sum[0] * 0.25f;
        reverbOut[1] = sum[1] * 0.25f;
        l = l * (1.0f - 0.4f * reverbMix) + reverbOut[0] * reverbMix;
        r = r * (1.0f - 0.4f * reverbMix) + reverbOut[1] * reverbMix;

        // Width: the side signal from none (0) through as is (0.5) to doubled (1).
        const float mid = 0.5f * (l + r), side = 0.5f * (l - r) * 2.0f * width;
        // Left plus right is twice mid at any width, so a mono sum doesn't change. For input 1 and
        // 0, width 0.5 returns 1 and 0, while width 1 gives 1.5 and -0.5.
        left[s] = mid + side;
        right[s] = mid - side;
    }
}
} // namespace ondrel
