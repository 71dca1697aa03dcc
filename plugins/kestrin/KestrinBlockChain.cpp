/*
 * Turns each audio block's MIDI and sound through a chain of stages: an LFO value, an arpeggiator,
 * a distortion, a step gate and a delay with the output saturation. The stages share no state with
 * one another; the LFO's value reaches the distortion as an argument, and the gate and the output
 * stage take a buffer whose channels 0 and 1 are the voice and 2 and 3 the sub. State is carried
 * from block to block, so block borders are not heard as restarts. Stages with a prepare() derive
 * their rate-dependent values there and end it with reset(), so it has to run before process().
 * Tempo only sets step lengths; positions are counted in samples by the stages themselves.
 */
#include "plugins/kestrin/KestrinBlockChain.h"

#include "plugins/kestrin/KestrinMath.h"

#include <cmath>

namespace kestrin
{
namespace
{
constexpr double kPi = 3.141592653589793;

// A one-pole high-pass: a constant input cancels against lastIn, and what is left of the output
// shrinks by the coefficient each sample. Each signal needs its own lastIn and lastOut pair,
// carried over between blocks.
float dcBlock (float x, float& lastIn, float& lastOut, float coefficient)
{
    const float y = x - lastIn + coefficient * lastOut;
    lastIn = x;
    lastOut = y;
    return y;
}
} // namespace

// One level per sixteenth step, from 0 (closed) to 1 (open). The gate clamps its row index to
// 0..7, so that limit has to follow if rows are added or removed.
const std::array<std::array<float, 16>, kNumGatePatterns> kGatePatterns { {
    { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 },
    { 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0 },
    { 1, 0.15f, 0.9f, 0, 1, 0.15f, 0.85f, 0, 1, 0.15f, 0.9f, 0, 1, 0.25f, 0.95f, 0.4f },
    { 0, 0.25f, 0.85f, 1, 0, 0.25f, 0.85f, 1, 0, 0.25f, 0.85f, 1, 0, 0.25f, 0.85f, 1 },
    { 1, 0, 0.9f, 1, 0, 0.9f, 1, 0, 1, 0, 0.9f, 1, 0, 0.9f, 1, 0.5f },
    { 1, 0, 0, 1, 0, 0, 0.95f, 0, 1, 0, 0.85f, 0, 1, 0, 0.8f, 0 },
    { 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 1 },
    { 1, 0.9f, 0, 1, 0, 0.85f, 1, 0, 0, 1, 0.9f, 0, 1, 0, 0.9f, 0 },
} };

//==============================================================================
void KestrinLfo::reset()
{
    phase = 0.0;
    heldValue = 0.0f;
    seed = 0x51A60001u;
}

// Moves the phase by a whole block at once and returns a single value for it, so the output
// changes in steps of one block.
float KestrinLfo::advance (const KestrinPatchParams& patch, int numSamples, double sampleRate)
{
    phase += juce::jlimit (0.1f, 28.0f, patch.lfoRateHz) * numSamples / sampleRate;
    if (phase >= 1.0)
    {
        // A long block can pass more than one cycle, so all whole turns are removed: 2.8 becomes
        // 0.8. The random value is drawn once per call that wraps, not once per cycle, and stays 0
        // until the first wrap.
        phase -= std::floor (phase);
        seed = seed * 1664525u + 1013904223u;
        // The arithmetic shift leaves a signed 24-bit number, and dividing by 2^23 brings it into
        // -1 up to just below 1.
        heldValue = (float) (((juce::int32) seed) >> 8) * (1.0f / 8388608.0f);
    }
    switch (juce::jlimit (0, 3, patch.lfoShape))
    {
        // Falls from 1 at the start of the cycle towards -1 at its end; a phase of 0.25 gives 0.5.
        case 1: return (float) (1.0 - 2.0 * phase);
        case 2: return phase < 0.5 ? 1.0f : -1.0f;
        case 3: return heldValue;
        default: return (float) std::sin (2.0 * kPi * phase);
    }
}

//==============================================================================
void KestrinArpeggiator::prepare (double rate)
{
    // An unusable rate, zero included, falls back to 44100 so that step lengths stay meaningful.
    sampleRate = rate <= 1000.0 ? 44100.0 : rate;
    // Room for a busy block, so adding events on the audio thread never allocates.
    output.ensureSize (16384);
    reset();
}

void KestrinArpeggiator::reset()
{
    lastMode = 0;
    seed = 0x78A03A01u;
    numHeld = 0;
    numSounding = 0;
    samplesSinceStep = 0.0;
    gateSamples = 0.0;
    stepCounter = 0;
    notesSounding = false;
    output.clear();
}

// Sends a note-off for each note as it was actually played, with its octave shift and channel.
// That is why sounding is kept apart from held, which may have changed since the step began.
void KestrinArpeggiator::endSoundingNotes (int sample)
{
    for (int i = 0; i < numSounding; ++i)
        output.addEvent (juce::MidiMessage::noteOff (sounding[(size_t) i].channel, sounding[(size_t) i].note), sample);
    numSounding = 0;
    notesSounding = false;
}

// Keeps held sorted by pitch with no pitch twice, which the up and down modes rely on. Keys are
// matched by note number alone, so a repeated key on another channel only updates the velocity.
void KestrinArpeggiator::holdNote (const Note& note)
{
    for (int i = 0; i < numHeld; ++i)
        if (held[(size_t) i].note == note.note)
        {
            held[(size_t) i].velocity = note.velocity;
            return;
        }
    if (numHeld >= (int) held.size())
        return;
    int at = numHeld++;
    // Insertion from the top: with 60 and 67 held, a new 64 moves 67 up one slot and lands between
    // them.
    while (at > 0 && held[(size_t) at - 1].note > note.note)
    {
        held[(size_t) at] = held[(size_t) at - 1];
        --at;
    }
    held[(size_t) at] = note;
}

void KestrinArpeggiator::releaseNote (int note)
{
    for (int i = 0; i < numHeld; ++i)
        if (held[(size_t) i].note == note)
        {
            // Closes the gap by moving the higher notes down, which keeps the order sorted.
            for (int j = i; j < numHeld - 1; ++j)
                held[(size_t) j] = held[(size_t) j + 1];
            --numHeld;
            return;
        }
}

// Starts the notes of one step and records them for the later note-offs. The caller ends the
// previous step first, so sounding is empty on entry.
void KestrinArpeggiator::playStep (int sample, const KestrinPatchParams& patch)
{
    const int octaves = juce::jlimit (1, 3, patch.arpOctaves);
    auto sound = [this, sample] (const Note& n)
    {
        if (numSounding >= (int) sounding.size())
            return;
        sounding[(size_t) numSounding++] = n;
        output.addEvent (juce::MidiMessage::noteOn (n.channel, n.note, (juce::uint8) n.velocity), sample);
    };

    if (patch.arpMode == 5)
    {
        // The whole chord moves up an octave per step and then starts over: with three octaves the
        // shifts are 0, 12, 24, 0. Notes that would pass 127 are held at 127 here, while the
        // single-note modes leave them out.
        const int shift = (int) (stepCounter % (juce::uint32) octaves) * 12;
        for (int i = 0; i < numHeld; ++i)
        {
            auto n = held[(size_t) i];
            n.note = juce::jlimit (0, 127, n.note + shift);
            sound (n);
        }
    }
    else
    {
        // Lists the held notes once per octave, lowest octave first, so 60 and 64 over two octaves
        // become 60, 64, 72, 76. The size covers 128 held notes in three octaves.
        std::array<Note, 128 * 3> list;
        int length = 0;
        for (int octave = 0; octave < octaves; ++octave)
            for (int i = 0; i < numHeld; ++i)
            {
                auto n = held[(size_t) i];
                n.note += octave * 12;
                if (n.note <= 127)
                    list[(size_t) length++] = n;
            }
        if (length == 0)
            return;
        const auto len = (juce::uint32) length;
        juce::uint32 index = 0;
        switch (patch.arpMode)
        {
            // Walks the list from the top: with four entries the indices are 3, 2, 1, 0.
            case 2: index = len - 1 - stepCounter % len; break;
            case 3:
                // A single entry would make the period below zero and the modulo a division by
                // zero, so it keeps index 0.
                if (len >= 2)
                {
                    // Up and back without repeating either end: four entries give a period of 6
                    // and the indices 0, 1, 2, 3, 2, 1.
                    const auto position = stepCounter % (2 * len - 2);
                    index = position < len ? position : 2 * len - 2 - position;
                }
                break;
            case 4:
                seed = seed * 1664525u + 1013904223u;
                // Uses the upper half of the seed, because the low bits of such a generator repeat
                // after short periods.
                index = (seed >> 16) % len;
                break;
            default: index = stepCounter % len; break;
        }
        sound (list[(size_t) index]);
    }
    ++stepCounter;
    notesSounding = numSounding > 0;
}

// Returns a reference either to the caller's input or to the member output. The latter is
// overwritten by the next call, so it has to be used up before then.
const juce::MidiBuffer& KestrinArpeggiator::process (const juce::MidiBuffer& input, int numSamples,
                                                     const KestrinPatchParams& patch, double tempo)
{
    output.clear();
    const int mode = juce::jlimit (0, 5, patch.arpMode);
    if (mode == 0)
    {
        // Switching the arpeggiator off ends its notes at the start of the block and forgets the
        // held keys. The note-offs come ahead of the block's own events.
        if (lastMode != 0)
        {
            endSoundingNotes (0);
            numHeld = 0;
        }
        lastMode = 0;
        // With nothing of its own to send, the input is passed through without a copy.
        if (output.isEmpty())
            return input;
        output.addEvents (input, 0, numSamples, 0);
        return output;
    }
    lastMode = mode;

    // Step lengths in beats: a quarter, an eighth, a sixteenth, then eighth and sixteenth
    // triplets. At 120 BPM and 44100 Hz the sixteenth is 0.5 * 0.25 * 44100 = 5512.5 samples.
    static constexpr double kFractions[] = { 1.0, 0.5, 0.25, 1.0 / 3.0, 1.0 / 6.0 };
    const double bpm = juce::jlimit (40.0, 240.0, tempo);
    const double step = std::max (60.0 / bpm * kFractions[juce::jlimit (0, 4, patch.arpRate)] * sampleRate, 64.0);
    // The gate stays below a full step, so notes close before the next step is due.
    const double gateTime = step * juce::jlimit (0.12f, 0.98f, patch.arpGateLen);

    auto event = input.cbegin();
    const auto end = input.cend();
    for (int sample = 0; sample < numSamples; ++sample)
    {
        // Events are handled before the step logic, so a key can sound on the very sample it
        // arrives. Positions past the block's end are pulled to its last sample instead of being
        // lost.
        for (; event != end && std::min ((*event).samplePosition, numSamples - 1) <= sample; ++event)
        {
            const auto message = (*event).getMessage();
            if (message.isNoteOn())
            {
                const bool wasEmpty = numHeld == 0;
                holdNote ({ message.getNoteNumber(), message.getVelocity(), message.getChannel() });
                if (wasEmpty)
                {
                    // The first key makes a step due at once and restarts the pattern. Keys added
                    // while others are held join the running pattern without disturbing its
                    // timing.
                    samplesSinceStep = step;
                    stepCounter = 0;
                }
            }
            else if (message.isNoteOff())
            {
                releaseNote (message.getNoteNumber());
                if (numHeld == 0)
                    endSoundingNotes (sample);
            }
            else if (message.isAllNotesOff() || message.isAllSoundOff())
            {
                numHeld = 0;
                endSoundingNotes (sample);
                output.addEvent (message, sample);
            }
            else
            {
                output.addEvent (message, sample);
            }
        }

        if (numHeld == 0)
            continue;
        // Closing is checked before the next step, against the gate time stored when the step
        // began; a changed gate length applies from the next step on.
        if (notesSounding && samplesSinceStep >= gateSamples)
            endSoundingNotes (sample);
        if (samplesSinceStep >= step)
        {
            // Keeping the remainder stops drift: steps of 5512.5 samples alternate between gaps of
            // 5513 and 5512. If the step has become much shorter meanwhile, counting starts from 0
            // rather than playing a burst of overdue steps.
            samplesSinceStep = samplesSinceStep >= 2.0 * step ? 0.0 : samplesSinceStep - step;
            // The note-offs have to precede the new note-ons at the same sample, or a repeated
            // pitch would be cut off by its own predecessor.
            endSoundingNotes (sample);
            playStep (sample, patch);
            gateSamples = gateTime;
        }
        samplesSinceStep += 1.0;
    }
    return output;
}

//==============================================================================
void KestrinDestructionChain::prepare (double rate)
{
    sampleRate = rate;
    // The smoothing runs at four times the sample rate with its corner at 0.42 of the base rate,
    // so the rate cancels out and the coefficient is about 0.48 everywhere.
    smoothing = (float) (1.0 - std::exp (-2.0 * kPi * 0.42 / 4.0));
    dcCoefficient = (float) std::exp (-2.0 * kPi * 10.0 / rate);
    reset();
}

void KestrinDestructionChain::reset()
{
    channels = {};
}

// Works out the powers and gains once per block, so that the sample loop only does cheap
// arithmetic. A stage whose amount is near zero gets a false flag and is skipped.
KestrinDestructionChain::BlockValues KestrinDestructionChain::blockValues (float fold, const KestrinPatchParams& p) const
{
    BlockValues v;
    v.folding = fold > 0.002f;
    v.foldGain = fold * 7.5f + 1.0f;
    v.clipping = p.asymClip > 0.002f;
    v.clipBias = p.asymClip * 0.42f;
    v.clipGain = p.asymClip * 8.5f + 1.0f;
    // This is what the biased clipper gives for silence; subtracting it later keeps zero input at
    // zero.
    v.clipOffset = fastTanh (v.clipBias * v.clipGain);
    v.slewing = p.slewAmt > 0.003f;
    // The limit is a change per sample, so it is scaled by the rate to allow the same slope per
    // second. At full amount and 44100 Hz it is 0.022 * 0.55 = 0.0121.
    v.slewLimit = v.slewing ? std::pow (0.022f, p.slewAmt) * 0.55f * (float) (44100.0 / sampleRate) : 0.0f;
    v.crushing = p.crushAmt > 0.003f;
    // The share of a hold period that passes per sample: at full amount 0.032, so a new value is
    // taken about every 31 samples.
    v.crushStep = v.crushing ? std::pow (0.032f, p.crushAmt * p.crushAmt) : 0.0f;
    v.crushLevels = v.crushing ? std::max (std::pow (1.0f - 0.9f * p.crushAmt, 2.2f) * 180.0f, 3.0f) : 1.0f;
    return v;
}

inline float KestrinDestructionChain::processSample (Channel& c, float input, const BlockValues& v)
{
    // The four points between the last input and this one go through the
    // shapers side by side; only the smoothing after them is a chain.
    Float4 x = c.previousInput + (input - c.previousInput) * Float4 { 1.0f, 2.0f, 3.0f, 4.0f } * 0.25f;
    if (v.folding)
    {
        // The triangle term is shifted a quarter period so that silence stays silent.
        const Float4 u = x * v.foldGain / 4.0f + 0.25f;
        // Mixes a sine and a triangle of the same period. With a gain of 2 an input of 1 gives u =
        // 0.75, where the triangle has already folded back to 0.
        x = sinOfTurns (x * v.foldGain * 0.25f) * 0.65f + (absOf (2.0f * (u - fastRound (u))) * 2.0f - 1.0f) * 0.35f;
    }
    if (v.clipping)
    {
        Float4 y = fastTanh ((x + v.clipBias) * v.clipGain) - v.clipOffset;
        // Only the negative half gets a share of this hard-limited copy, held between -1 and 0.
        // Both branches are 0 at x = 0, so the curve has no jump there.
        Float4 low = x * v.clipGain * 0.55f;
        low = low < -1.0f ? splat (-1.0f) : (0.0f < low ? splat (0.0f) : low);
        y = x < 0.0f ? low * 0.22f + y * 0.88f : y;
        x = fastTanh (y * 1.15f);
    }
    // Two one-pole low-passes run over all four points and only the last result is kept, which
    // brings the signal back to the base rate. They run even when folding and clipping are off.
    for (int sub = 0; sub < 4; ++sub)
    {
        c.stage1 += (x[sub] - c.stage1) * smoothing;
        c.stage2 += (c.stage1 - c.stage2) * smoothing;
    }
    float out = c.stage2;
    // Stores the unshaped input, since the next call interpolates from it before shaping.
    c.previousInput = input;

    if (v.slewing)
    {
        c.slewOut += juce::jlimit (-v.slewLimit, v.slewLimit, out - c.slewOut);
        out = c.slewOut;
    }
    if (v.crushing)
    {
        c.crushPhase += v.crushStep;
        if (c.crushPhase >= 1.0f)
        {
            // The fraction is kept so that hold lengths average out to the wanted rate.
            c.crushPhase -= std::floor (c.crushPhase);
            c.held = fastRound (out * v.crushLevels) / v.crushLevels;
        }
        out = c.held;
    }
    return dcBlock (out, c.dcIn, c.dcOut, dcCoefficient);
}

void KestrinDestructionChain::process (float* left, float* right, int numSamples, const KestrinPatchParams& p,
                                       float lfoValue)
{
    if (p.destMix <= 0.0005f)
        return;
    // The LFO pushes the fold amount both ways around the patch value: with 0.5 and full depth, an
    // LFO of 1 gives 0.95 and of -1 gives 0.05.
    const float fold = juce::jlimit (0.0f, 1.0f, lfoValue * p.lfoToFold * 0.45f + p.foldAmt);
    const float mix = juce::jlimit (0.0f, 1.0f, p.destMix);
    // The patch and the LFO hold still through a block.
    const auto values = blockValues (fold, p);
    // Both sides a sample at a time: each side's smoothing is a chain from
    // one point to the next, and the other side's runs while it waits.
    float* sides[] = { left, right };
    for (int i = 0; i < numSamples; ++i)
        for (size_t side = 0; side < 2; ++side)
            if (sides[side] != nullptr)
            {
                // Processing is in place, so the dry sample is read before it is overwritten.
                const float dry = sides[side][i];
                sides[side][i] = (1.0f - mix) * dry + mix * processSample (channels[side], dry, values);
            }
}

//==============================================================================
void KestrinTranceGate::prepare (double rate)
{
    sampleRate = rate;
    reset();
}

void KestrinTranceGate::reset()
{
    position = 0.0;
    levelLeft = levelRight = levelMono = 1.0f;
    step = 0;
}

void KestrinTranceGate::process (juce::AudioBuffer<float>& buffer, int numSamples, const KestrinPatchParams& p,
                                 double tempo)
{
    const int numChannels = buffer.getNumChannels();
    auto channel = [&buffer, numChannels] (int index) { return index < numChannels ? buffer.getWritePointer (index) : nullptr; };
    float* const ch[] = { channel (0), channel (1), channel (2), channel (3) };
    auto apply = [&ch] (int i, float left, float right, float mono)
    {
        if (ch[0] != nullptr) ch[0][i] *= left;
        if (ch[1] != nullptr) ch[1][i] *= right;
        if (ch[2] != nullptr) ch[2][i] *= mono;
        if (ch[3] != nullptr) ch[3][i] *= mono;
    };

    // With the gate off the levels glide back to 1 instead of jumping, so switching off during a
    // closed step does not click. The position stands still meanwhile.
    if (p.gatePattern <= 0 || p.gateDepth <= 0.001f)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            levelLeft += (1.0f - levelLeft) * 0.006f;
            levelRight += (1.0f - levelRight) * 0.006f;
            levelMono += (1.0f - levelMono) * 0.006f;
            apply (i, levelLeft, levelRight, levelMono);
        }
        return;
    }

    const auto& row = kGatePatterns[(size_t) juce::jlimit (0, 7, p.gatePattern)];
    const float depth = juce::jlimit (0.0f, 1.0f, p.gateDepth);
    const float smooth = juce::jlimit (0.0f, 1.0f, p.gateSmooth);
    const float pan = juce::jlimit (0.0f, 1.0f, p.gatePan);
    const double bpm = juce::jlimit (40.0, 240.0, tempo);
    const double stepLength = std::max (60.0 / bpm * 0.25 * sampleRate, 64.0);
    const double cycle = 16.0 * stepLength;
    // Turns a time constant into a per-sample coefficient: 1.2 to 29.2 ms for opening, 4 to 99 ms
    // for closing, depending on the smoothing.
    const float rise = (float) (1.0 - std::exp (-1.0 / ((smooth * 0.028 + 0.0012) * sampleRate)));
    const float fall = (float) (1.0 - std::exp (-1.0 / ((smooth * 0.095 + 0.004) * sampleRate)));
    auto follow = [rise, fall] (float& level, float target) { level += (target - level) * (target > level ? rise : fall); };

    for (int i = 0; i < numSamples; ++i)
    {
        const int k = (int) (position / stepLength);
        // After a rise in tempo the old position can lie beyond the new cycle, and the modulo
        // keeps the row index valid until the wrap below catches up.
        step = k % 16;
        const float v = row[(size_t) step];
        // Depth sets how far a closed step drops: at 0.5 a pattern value of 0 still passes half
        // the level.
        const float g = 1.0f - depth + v * depth;
        // Leans left on even steps and right on odd ones, in proportion to the step's level. At
        // full pan an open even step asks for 1.42 on the left, capped at 1.3, and 0.58 on the
        // right.
        const float o = pan * 0.42f * v * (k % 2 == 1 ? 1.0f : -1.0f);
        follow (levelLeft, juce::jlimit (0.0f, 1.3f, (1.0f - o) * g));
        follow (levelRight, juce::jlimit (0.0f, 1.3f, (1.0f + o) * g));
        follow (levelMono, g);
        apply (i, levelLeft, levelRight, levelMono);
        position += 1.0;
        if (position >= cycle)
            position -= cycle;
    }
}

//==============================================================================
void KestrinGrimeOutput::prepare (double rate)
{
    sampleRate = rate;
    // Room for 0.45 seconds plus a margin, allocated here so that process() never has to.
    const auto length = (size_t) (0.45 * rate) + 64;
    lineLeft.assign (length, 0.0f);
    lineRight.assign (length, 0.0f);
    dcCoefficient = (float) std::exp (-2.0 * kPi * 10.0 / rate);
    reset();
}

void KestrinGrimeOutput::reset()
{
    std::fill (lineLeft.begin(), lineLeft.end(), 0.0f);
    std::fill (lineRight.begin(), lineRight.end(), 0.0f);
    writeIndex = 0;
    smoothLeft = smoothRight = 0.0f;
    dcInLeft = dcOutLeft = dcInRight = dcOutRight = 0.0f;
    outDcInLeft = outDcOutLeft = outDcInRight = outDcOutRight = 0.0f;
}

// Reads between two stored samples by linear interpolation. In a line of 100 with writeIndex 10, a
// delay of 20.25 gives position 89.75: slots 89 and 90, weighted 0.25 and 0.75.
float KestrinGrimeOutput::readDelayed (const std::vector<float>& line, double delay) const
{
    const int length = (int) line.size();
    double at = writeIndex - delay;
    while (at < 0.0)
        at += length;
    const int i0 = (int) at % length;
    const int i1 = (i0 + 1) % length;
    const float frac = (float) (at - std::floor (at));
    return line[(size_t) i0] + (line[(size_t) i1] - line[(size_t) i0]) * frac;
}

std::pair<float, float> KestrinGrimeOutput::process (const juce::AudioBuffer<float>& voices,
                                                     juce::AudioBuffer<float>& output, int numSamples,
                                                     const KestrinPatchParams& p, KestrinScope& scope)
{
    const int length = (int) lineLeft.size();
    const float mix = juce::jlimit (0.0f, 1.0f, p.grimeMix);
    const float fb = juce::jlimit (0.0f, 0.85f, p.grimeFb);
    // Staying a few samples short of the line's length keeps the read point from running into the
    // write point.
    const double maxDelay = std::max (16.0, (double) length - 4.0);
    const double delayLeft = juce::jlimit (16.0, maxDelay, sampleRate * p.grimeTimeMs * 0.001);
    // The right side repeats 1.17 times later than the left, until the line's length caps it.
    const double delayRight = juce::jlimit (16.0, maxDelay, 1.17 * delayLeft);
    const float gain = juce::jlimit (0.0f, 1.0f, p.masterGain) * 1.15f;
    // The length check also keeps an unprepared, empty line away from readDelayed(), whose wrap
    // could not finish with a length of 0.
    const bool delayOn = mix > 0.001f && length > 32;

    const int voiceChannels = voices.getNumChannels();
    auto in = [&voices, voiceChannels] (int c) { return c < voiceChannels ? voices.getReadPointer (c) : nullptr; };
    const float* const source[] = { in (0), in (1), in (2), in (3) };
    float* outLeft = output.getNumChannels() > 0 ? output.getWritePointer (0) : nullptr;
    float* outRight = output.getNumChannels() > 1 ? output.getWritePointer (1) : nullptr;

    float peakMain = 0.0f, peakSub = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        float left = source[0] != nullptr ? source[0][i] : 0.0f;
        float right = source[1] != nullptr ? source[1][i] : left;
        if (delayOn)
        {
            const float delayedLeft = readDelayed (lineLeft, delayLeft);
            const float delayedRight = readDelayed (lineRight, delayRight);
            smoothLeft += (delayedLeft - smoothLeft) * 0.35f;
            smoothRight += (delayedRight - smoothRight) * 0.35f;
            // Each line is fed from the other side's smoothed echo, so repeats cross over. Both
            // reads come before either write, the dry signal goes in before the mix below replaces
            // it, and the tanh bounds what circulates.
            lineLeft[(size_t) writeIndex] = fastTanh (smoothRight * fb + left);
            lineRight[(size_t) writeIndex] = fastTanh (smoothLeft * fb + right);
            writeIndex = (writeIndex + 1) % length;
            left = delayedLeft * mix * 0.72f + left * (1.0f - mix * 0.35f);
            right = delayedRight * mix * 0.72f + right * (1.0f - mix * 0.35f);
        }
        // The sub joins after the delay, so it gets no echoes; a missing right sub channel repeats
        // the left one.
        const float subLeft = source[2] != nullptr ? source[2][i] : 0.0f;
        const float subRight = source[3] != nullptr ? source[3][i] : subLeft;
        // The saturator bends an asymmetric wave into an offset of its own, so
        // the signal is blocked on both sides of it.
        left = fastTanh (dcBlock (left + subLeft, dcInLeft, dcOutLeft, dcCoefficient) * gain);
        right = fastTanh (dcBlock (right + subRight, dcInRight, dcOutRight, dcCoefficient) * gain);
        left = dcBlock (left, outDcInLeft, outDcOutLeft, dcCoefficient);
        right = dcBlock (right, outDcInRight, outDcOutRight, dcCoefficient);
        if (outLeft != nullptr) outLeft[i] = left;
        if (outRight != nullptr) outRight[i] = right;
        scope.push ((left + right) * 0.5f);
        peakMain = std::max ({ peakMain, std::abs (left), std::abs (right) });
        // The sub's peak is taken before gain and saturation, whereas the main peak is that of the
        // finished output.
        peakSub = std::max ({ peakSub, std::abs (subLeft), std::abs (subRight) });
    }
    return { peakMain, peakSub };
}
} // namespace kestrin
