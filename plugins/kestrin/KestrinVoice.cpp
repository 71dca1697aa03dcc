/*
 * Produces the sound of a voice: envelopes and glide set level and pitch, the oscillator and its
 * sub feed the filter, and addOutput mixes the result into the buffer. Two paths do this.
 * renderNextBlock runs one voice through renderSource sample by sample, while loadLanes, stepFour
 * and storeLanes run four voices side by side on copies of their state. beginSource must come
 * first on either path, as it computes the constants the steps read. Both paths are meant to give
 * the same samples and draw noise in the same order, so a change to one needs its twin in the
 * other.
 */
#include "plugins/kestrin/KestrinVoice.h"

#include "plugins/kestrin/KestrinMath.h"

#include <cmath>
#include <cstring>

namespace kestrin
{
namespace
{
constexpr juce::uint32 kNoiseSeed = 0x7A091337u;
constexpr double kTwoPi = 6.283185307179586;

double wrap (double phase)
{
    // Also right for negative phases: -0.25 becomes 0.75.
    return phase - std::floor (phase);
}

// Per-block constants of one envelope: the patch cannot change within a block.
KestrinEnvelopeSteps envelopeSteps (float a, float d, float s, float r, double dt)
{
    // The lower limits keep the divisions away from zero. The attack is linear: 0.5 s at 48 kHz
    // adds 1/24000 per sample. Decay and release are exponential: after one decay time about 1% of
    // the distance to sustain is left (e^-4.6), after one release time about 0.7% of the level
    // (e^-5). The sustain follow is capped at 1 so it cannot overshoot.
    return { (float) (dt / std::max (a, 0.002f)), s, (float) std::exp (-4.6 * dt / std::max (d, 0.01f)),
             (float) std::min (35.0 * dt, 1.0), (float) std::exp (-5.0 * dt / std::max (r, 0.01f)) };
}

float stepEnvelope (KestrinEnvelope& env, const KestrinEnvelopeSteps& c)
{
    switch (env.state)
    {
        case KestrinEnvelope::attack:
            // Adds to whatever level is there, so a retriggered voice climbs from where it was and
            // not from zero.
            env.level += c.attackStep;
            if (env.level >= 1.0f)
            {
                env.level = 1.0f;
                env.state = KestrinEnvelope::decay;
            }
            break;
        case KestrinEnvelope::decay:
            // The distance to sustain shrinks by a fixed factor and would take very long to
            // vanish, so the check below closes it. From 1 down to a sustain of 0.8 that happens
            // after about 1.06 decay times.
            env.level = c.sustain + (env.level - c.sustain) * c.decayFactor;
            if (std::abs (env.level - c.sustain) < 0.0015f)
            {
                env.level = c.sustain;
                env.state = KestrinEnvelope::sustain;
            }
            break;
        case KestrinEnvelope::sustain:
            // A sustain value changed while the note is held is approached smoothly instead of
            // jumping.
            env.level += (c.sustain - env.level) * c.sustainFollow;
            break;
        case KestrinEnvelope::release:
            env.level *= c.releaseFactor;
            // This threshold is what ends a note. Falling from full level takes about 1.6 release
            // times to reach it, and the callers free the voice once they see idle.
            if (env.level < 0.0003f)
            {
                env.level = 0.0f;
                env.state = KestrinEnvelope::idle;
            }
            break;
        default:
            env.level = 0.0f;
            break;
    }
    return env.level;
}
} // namespace

KestrinSynthVoice::KestrinSynthVoice (int voiceIndex, const KestrinPatchParams* patchToRead)
    : index (voiceIndex), spreadSign (voiceIndex % 2 == 1 ? 1.0f : -1.0f), patch (patchToRead)
{
}

void KestrinSynthVoice::prepare (double newSampleRate)
{
    // The floor keeps inverseRate finite even when a rate of 0 comes in.
    sampleRate = std::max (newSampleRate, 8000.0);
    inverseRate = 1.0 / sampleRate;
    resetPhasesAndFilter();
    noiseSeed = kNoiseSeed;
    ampEnv = {};
    modEnv = {};
    // A voice silenced here must also be free for the synthesiser's next note,
    // and its first note after a prepare glides from nowhere, so every render
    // of the same notes starts alike.
    ignoreNextHardStop = false;
    clearCurrentNote();
    // Only a starting value: while hasPlayed is false, startNote replaces it with the note played.
    currentNote = targetNote = 48.0;
    hasPlayed = false;
}

void KestrinSynthVoice::resetPhasesAndFilter()
{
    masterPhase = slavePhase = subPhase = 0.0;
    // Starts away from the main oscillator's phase, so the two do not begin in step.
    osc2Phase = 0.17;
    history1 = history2 = 0.0f;
    filter.reset();
}

bool KestrinSynthVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<KestrinSynthSound*> (sound) != nullptr;
}

void KestrinSynthVoice::startNote (int note, float noteVelocity, juce::SynthesiserSound*, int pitchWheel)
{
    // A request left unused would otherwise swallow a later, real hard stop.
    ignoreNextHardStop = false;
    pitchWheelMoved (pitchWheel);
    const bool mono = patch != nullptr && patch->monoMode;
    // A range test, so it depends on attack, decay and sustain standing together in that order in
    // the enum. In a mono takeover the state survives startVoice's hard stop because stopNote
    // skipped that stop.
    const bool legato = mono && ampEnv.state >= KestrinEnvelope::attack && ampEnv.state <= KestrinEnvelope::sustain;
    const bool glideFromLast = patch != nullptr && patch->glideMs > 0.5f && hasPlayed;

    targetNote = note;
    // Without glide the pitch is at the target from the first sample; with it currentNote stays
    // where the last note left it and stepEnvelopes moves it on.
    if (! glideFromLast)
        currentNote = note;
    hasPlayed = true;
    velocity = juce::jlimit (0.08f, 1.0f, noteVelocity);

    if (! legato)
    {
        resetPhasesAndFilter();
        // Derived from the note and the voice index, so a repeated note on the same voice gets the
        // same noise while other voices get another sequence.
        noiseSeed = (juce::uint32) note * 31u + (juce::uint32) index * 997u + kNoiseSeed;
        if (noiseSeed == 0)
            noiseSeed = kNoiseSeed;
        // Neither level is reset: the attack starts from where the voice still is.
        ampEnv.state = KestrinEnvelope::attack;
        modEnv.state = KestrinEnvelope::attack;
    }
    else if (modEnv.level < 0.35f)
    {
        // In legato the filter movement restarts only once the mod envelope has sunk below 0.35;
        // above that it carries on undisturbed.
        modEnv.state = KestrinEnvelope::attack;
    }
}

void KestrinSynthVoice::stopNote (float, bool allowTailOff)
{
    if (! allowTailOff)
    {
        // The exchange reads and clears the flag in one go, so one request skips exactly one hard
        // stop.
        if (std::exchange (ignoreNextHardStop, false))
            return;
        ampEnv = {};
        modEnv = {};
        clearCurrentNote();
        return;
    }
    // The voice stays busy through the release; clearCurrentNote follows when the amp envelope
    // turns idle during rendering.
    if (ampEnv.state != KestrinEnvelope::idle)
        ampEnv.state = KestrinEnvelope::release;
    if (modEnv.state != KestrinEnvelope::idle)
        modEnv.state = KestrinEnvelope::release;
}

void KestrinSynthVoice::pitchWheelMoved (int value)
{
    // Two semitones each way from the centre at 8192: 0 gives -2 and 16383 gives just under +2.
    pitchBend = juce::jlimit (-12.0f, 12.0f, (float) (value - 8192) / 8192.0f * 2.0f);
}

void KestrinSynthVoice::controllerMoved (int controller, int value)
{
    if (controller == 1)
        modWheel = (float) value / 127.0f;
}

float KestrinSynthVoice::nextNoise()
{
    // The multiplication wraps in 32 bits on purpose. nextNoiseFour uses the same constants and
    // must keep doing so.
    noiseSeed = noiseSeed * 1664525u + 1013904223u;
    // The signed shift keeps the top 24 bits, which a float holds exactly, giving values from -1
    // to just below 1.
    return (float) (((juce::int32) noiseSeed) >> 8) * (1.0f / 8388608.0f);
}

KestrinSynthVoice::WaveShape KestrinSynthVoice::waveShapeOf (float shape)
{
    const double w = juce::jlimit (0.05, 0.95, (double) shape);
    // The width is the rising share of the cycle and the slopes carry the ramp from -1 to 1 and
    // back. A width of 0.5 gives 4 and 4; the clamp keeps both divisors above zero.
    return { w, 2.0 / w, 2.0 / (1.0 - w) };
}

float KestrinSynthVoice::wave (double p, int waveIndex, const WaveShape& shape, float dirt)
{
    const double w = shape.width;
    // Slopes from the block, not a division in the oscillator's feedback chain.
    const double t = p < w ? p * shape.rise - 1.0 : 1.0 - (p - w) * shape.fall;
    switch (waveIndex)
    {
        case 1:
            return p < w ? 1.0f : -1.0f;
        case 2:
            // With no dirt the triangle spans a quarter turn either way, a plain sine. More dirt
            // pushes the angle past the peak so the wave folds back: 0.22 reaches about 2.19
            // radians, beyond the 1.57 of the peak.
            return sinOfTurns ((float) ((dirt * 2.8 + 1.5707963) * t * (1.0 / kTwoPi)));
        case 3:
        {
            // A ramp squeezed by tanh, harder with a larger width. Noise is added and drawn only
            // in the first 8% of the cycle, so the phase decides how far the generator moves.
            double y = fastTanh ((float) ((2.0 * p - 1.0) * (w * 2.4 + 1.2)));
            if (p < 0.08)
                y += nextNoise() * (dirt * 0.45 + 0.25);
            return (float) juce::jlimit (-1.2, 1.2, y);
        }
        default:
            return (float) t;
    }
}

float KestrinSynthVoice::renderOscillator (double frequency, float feedback, float syncModulation, float& sub)
{
    const auto& p = *patch;
    // The upper limit keeps the increment below half a cycle per sample.
    const double f = juce::jlimit (16.0, 0.44 * sampleRate, frequency);
    const double inc = f * inverseRate;
    // Sync ratio and envelope can add up to 14 by their ranges, hence the limit of 12.
    const double ratio = juce::jlimit (1.0, 12.0, (double) p.syncRatio + syncModulation);

    double d = 0.0;
    // Dirt jitters the phase. This draw comes before those inside wave, and since they share one
    // seed the order matters.
    if (p.oscDirt > 0.002f)
        d = nextNoise() * p.oscDirt * 0.018;

    masterPhase += inc;
    if (masterPhase >= 1.0 && ratio > 1.01)
    {
        masterPhase = wrap (masterPhase);
        // Hard sync: when the master completes a cycle the slave restarts in proportion to the
        // overshoot. With the master 0.02 past the turn and a ratio of 2.5, the slave lands on
        // 0.05. At ratios up to 1.01 it runs free instead.
        slavePhase = wrap (masterPhase * ratio);
    }
    else
    {
        masterPhase = wrap (masterPhase);
        slavePhase = wrap (slavePhase + std::min (ratio * inc, 0.47));
    }

    // Averaging the last two outputs tempers the feedback, which bends the phase by less than 0.48
    // of a cycle.
    double phase = wrap (fastTanh ((history1 + history2) * 0.5f * 1.45f) * feedback * 0.48 + slavePhase + d);
    // Holds the phase on a coarse grid; zero steps means off and must not reach the division.
    if (crushSteps > 0.0)
        phase = std::floor (crushSteps * phase) / crushSteps;

    float y = wave (phase, p.oscWave, mainShape, p.oscDirt);
    // The feedback remembers the first oscillator alone, before the second one and the ring
    // modulation are mixed in.
    history2 = history1;
    history1 = y;

    if (p.osc2Mix > 0.001f || p.ringMod > 0.001f)
    {
        // The second oscillator's phase stands still while both its mix and the ring modulation
        // are off.
        const double inc2 = juce::jlimit (0.0001, 0.47, osc2Ratio * inc);
        osc2Phase = wrap (osc2Phase + inc2);
        // With a pulse as main wave, the second oscillator plays the ramp shape instead.
        const float y2 = wave (osc2Phase, p.oscWave == 1 ? 0 : p.oscWave, osc2Shape, p.oscDirt * 0.5f);
        y = (1.0f - p.osc2Mix * 0.45f) * y + p.osc2Mix * 0.72f * y2 + y2 * y * 1.35f * (p.ringMod * 0.85f);
    }

    // One octave down is half the increment, two octaves a quarter.
    const double subInc = juce::jlimit (0.00005, 0.4, (p.subOctave < -1 ? 0.25 : 0.5) * inc);
    subPhase = wrap (subPhase + subInc);
    const double shape = p.subShape == 0 ? (double) sinOfTurns ((float) subPhase)
                                         : (subPhase < 0.5 ? 4.0 * subPhase - 1.0 : 3.0 - 4.0 * subPhase);
    sub = (float) shape * juce::jlimit (0.0f, 1.0f, p.subLevel);
    return fastTanh (y * 1.15f);
}

namespace
{
// The voices' noise, four generators side by side, each moving on only in
// the lanes of `step`.
inline __attribute__ ((always_inline)) Float4 nextNoiseFour (UInt4& seed, Int4 step)
{
    // A fresh value is computed in all four lanes, but a lane outside `step` keeps its old seed.
    // Callers must ignore the noise in those lanes.
    const UInt4 next = seed * 1664525u + 1013904223u;
    seed = step ? next : seed;
    return __builtin_convertvector ((Int4) next >> 8, Float4) * (1.0f / 8388608.0f);
}

inline __attribute__ ((always_inline)) Float4 waveFour (Double4 p, int waveIndex, const KestrinSynthVoice::WaveShape& shape, float dirt, UInt4& seed,
                        Int4 live)
{
    const double w = shape.width;
    const Mask4 rising = p < w;
    switch (waveIndex)
    {
        case 1:
            return narrow (rising) ? splat (1.0f) : splat (-1.0f);
        case 3:
        {
            Double4 y = toDouble (fastTanh (toFloat ((2.0 * p - 1.0) * (w * 2.4 + 1.2))));
            // Mirrors the conditional draw of the scalar wave: a lane's generator moves only if
            // its phase is in the first 8% and its voice still sounds.
            const Int4 noisy = narrow (p < 0.08) & live;
            const Float4 noise = nextNoiseFour (seed, noisy);
            // The doubles sit in two pairs, so the four 32-bit flags are split and sign-extended;
            // a true lane of -1 stays all ones.
            const Mask4 noisyWide { __builtin_convertvector (__builtin_shufflevector (noisy, noisy, 0, 1), Long2),
                                    __builtin_convertvector (__builtin_shufflevector (noisy, noisy, 2, 3), Long2) };
            y = select (noisyWide, y + toDouble (noise) * (dirt * 0.45 + 0.25), y);
            return toFloat (clampDouble (y, -1.2, 1.2));
        }
        default: break;
    }
    const Double4 t = select (rising, p * shape.rise - 1.0, 1.0 - (p - w) * shape.fall);
    if (waveIndex == 2)
        return sinOfTurns (toFloat ((dirt * 2.8 + 1.5707963) * t * (1.0 / kTwoPi)));
    return toFloat (t);
}
} // namespace

void KestrinSynthVoice::loadLanes (SourceLanes& o, const std::array<SourceBlock, 4>& blocks, int length)
{
    for (size_t j = 0; j < 4; ++j)
        if (auto* v = o.voices[j])
        {
            const auto& b = blocks[j];
            // The first sounding voice provides the constants for the whole four, which holds
            // because the voices read one patch at one sample rate. The caller clears `leader`
            // beforehand, or the constants of an earlier piece would remain.
            if (o.leader == nullptr)
            {
                o.leader = v;
                o.amp = b.amp;
                o.mod = b.mod;
                o.glide = b.glide;
                o.cutoffTop = b.cutoffTop;
            }
            o.length[j] = length;
            o.master.set (j, v->masterPhase);
            o.slave.set (j, v->slavePhase);
            o.osc2.set (j, v->osc2Phase);
            o.sub.set (j, v->subPhase);
            o.note.set (j, v->currentNote);
            o.target.set (j, v->targetNote);
            // The pitch adds up from the left, as the scalar voice adds it.
            o.pitchOffset.set (j, b.pitchLfo + v->pitchBend);
            o.lastPitch.set (j, b.lastPitch);
            o.frequency.set (j, b.frequency);
            o.history1[j] = v->history1;
            o.history2[j] = v->history2;
            o.ampLevel[j] = v->ampEnv.level;
            o.modLevel[j] = v->modEnv.level;
            o.ampState[j] = v->ampEnv.state;
            o.modState[j] = v->modEnv.state;
            o.feedback[j] = b.feedback;
            // Constant through the piece, so it is worked out once: full velocity gives 1 and the
            // lowest, 0.08, gives 0.402.
            o.voiceGain[j] = v->velocity * 0.65f + 0.35f;
            o.lfoCutoff[j] = v->lfoValue * v->patch->lfoToFilter * 3.0f;
            o.seed[j] = v->noiseSeed;
        }
        else
        {
            // With a length of 0 the lane is never live, so its leftover values neither move the
            // envelopes nor draw noise.
            o.length[j] = 0;
        }
}

void KestrinSynthVoice::storeLanes (const SourceLanes& o)
{
    for (size_t j = 0; j < 4; ++j)
        if (auto* v = o.voices[j])
        {
            // Hands the advanced state back to the voices. It has to run after the last stepFour
            // of a piece and before anything else reads or restarts them.
            v->masterPhase = o.master.get (j);
            v->slavePhase = o.slave.get (j);
            v->osc2Phase = o.osc2.get (j);
            v->subPhase = o.sub.get (j);
            v->currentNote = o.note.get (j);
            v->history1 = o.history1[j];
            v->history2 = o.history2[j];
            v->ampEnv = { (juce::uint8) o.ampState[j], o.ampLevel[j] };
            v->modEnv = { (juce::uint8) o.modState[j], o.modLevel[j] };
            v->noiseSeed = o.seed[j];
            // The stepping works on copies and leaves the voices alone, so a voice that ended in
            // the piece is freed here.
            if (v->ampEnv.state == KestrinEnvelope::idle)
                v->clearCurrentNote();
        }
}

namespace
{
// The scalar envelope's step in every lane of `step`; the other lanes keep
// their level and state.
Int4 splatState (int state)
{
    return Int4 { state, state, state, state };
}

void stepEnvelopeFour (Float4& level, Int4& state, const KestrinEnvelopeSteps& c, Int4 step)
{
    // The outcome of each state is computed for all lanes and the right one picked afterwards, as
    // lanes may be in different states.
    const Float4 attack = level + c.attackStep;
    const Int4 attackDone = attack >= 1.0f;
    const Float4 decay = c.sustain + (level - c.sustain) * c.decayFactor;
    const Int4 decayDone = absOf (decay - c.sustain) < 0.0015f;
    const Float4 sustain = level + (c.sustain - level) * c.sustainFollow;
    const Float4 release = level * c.releaseFactor;
    const Int4 releaseDone = release < 0.0003f;

    const Int4 inAttack = state == splatState (KestrinEnvelope::attack), inDecay = state == splatState (KestrinEnvelope::decay);
    const Int4 inSustain = state == splatState (KestrinEnvelope::sustain), inRelease = state == splatState (KestrinEnvelope::release);
    // Idle lanes match none of the masks below and so get 0, like the default case of the scalar
    // step.
    Float4 next = splat (0.0f);
    next = inAttack ? (attackDone ? splat (1.0f) : attack) : next;
    next = inDecay ? (decayDone ? splat (c.sustain) : decay) : next;
    next = inSustain ? sustain : next;
    next = inRelease ? (releaseDone ? splat (0.0f) : release) : next;
    // The masks were taken from the old state, so a lane changes state at most once per sample.
    Int4 nextState = state;
    nextState = (inAttack & attackDone) ? splatState (KestrinEnvelope::decay) : nextState;
    nextState = (inDecay & decayDone) ? splatState (KestrinEnvelope::sustain) : nextState;
    nextState = (inRelease & releaseDone) ? splatState (KestrinEnvelope::idle) : nextState;
    level = step ? next : level;
    state = step ? nextState : state;
}
} // namespace

// The scalar voice's steps for four voices at once, for one or two fours.
// Each stage runs for every four before the next stage begins: a four's
// stages are a chain from one sample to the next, and the other four's
// stage runs while this one's waits.
//
// A lane outside `live` belongs to a voice that fell silent in this piece:
// its next note starts its phases and its history afresh, so they may run
// on; only its noise is held, as the scalar oscillator holds it.
template <int fours>
void KestrinSynthVoice::stepFours (SourceLanes* const* lanes, int i)
{
    // The patch, wave shapes, detune ratio and crush steps are read from this one voice for all
    // lanes of both fours. beginSource has set them alike in each.
    const auto& first = *lanes[0]->leader;
    const auto& p = *first.patch;
    Int4 live[fours];
    Double4 inc[fours], ratio[fours], phase[fours];
    Float4 y[fours];

    for (int n = 0; n < fours; ++n)
    {
        auto& o = *lanes[n];
        // The sum is formed before the comparison: sample i is live while i is below the lane's
        // length. A true lane has all bits set, which the masks below rely on.
        live[n] = Int4 {} + i < o.length;
        stepEnvelopeFour (o.ampLevel, o.ampState, o.amp, live[n]);
        // A voice whose level has died away ends here, its other state as it was.
        const Int4 ended = live[n] & (o.ampState == splatState (KestrinEnvelope::idle));
        // Sample i itself is not counted, so a voice ending at i = 5 delivers samples 0 to 4, just
        // as renderSource returns 5.
        o.length = ended ? Int4 {} + i : o.length;
        live[n] &= ~ended;
        // Runs after the ended lanes are removed, since the scalar path also leaves the mod
        // envelope alone once the amp envelope is idle.
        stepEnvelopeFour (o.modLevel, o.modState, o.mod, live[n]);
        const Mask4 wide { __builtin_convertvector (__builtin_shufflevector (live[n], live[n], 0, 1), Long2),
                           __builtin_convertvector (__builtin_shufflevector (live[n], live[n], 2, 3), Long2) };
        o.note = select (wide, o.note + (o.target - o.note) * o.glide, o.note);
    }

    for (int n = 0; n < fours; ++n)
    {
        auto& o = *lanes[n];
        // The pitch only moves while gliding or bending; skip the exponential otherwise.
        const Double4 pitch = o.pitchOffset + o.note - 69.0;
        // Lanes are checked one by one, so one gliding voice does not cost the others an
        // exponential.
        for (size_t j = 0; j < 4; ++j)
            if (live[n][j] != 0 && pitch.get (j) != o.lastPitch.get (j))
            {
                // Note 69 is 440 Hz and twelve notes double it: pitch 12 gives 880.
                o.frequency.set (j, 440.0 * std::exp2 (pitch.get (j) / 12.0));
                o.lastPitch.set (j, pitch.get (j));
            }
        inc[n] = clampDouble (o.frequency, 16.0, 0.44 * first.sampleRate) * first.inverseRate;
        ratio[n] = clampDouble ((double) p.syncRatio + toDouble (p.syncEnvAmt * o.modLevel), 1.0, 12.0);
    }

    for (int n = 0; n < fours; ++n)
    {
        auto& o = *lanes[n];
        Double4 d = splatDouble (0.0);
        if (p.oscDirt > 0.002f)
            d = toDouble (nextNoiseFour (o.seed, live[n]) * p.oscDirt) * 0.018;

        o.master = o.master + inc[n];
        // Must be read before the wrap on the next line, which erases the sign that a cycle was
        // completed.
        const Mask4 turned = o.master >= 1.0;
        o.master = wrapFour (o.master);
        const Double4 slaveStep = ratio[n] * inc[n];
        const Double4 free = wrapFour (o.slave + select (0.47 < slaveStep, splatDouble (0.47), slaveStep));
        // Both outcomes are computed; the synced one is taken where the master turned and the
        // ratio is above 1.01, the free one elsewhere.
        o.slave = select (turned, select (1.01 < ratio[n], wrapFour (o.master * ratio[n]), free), free);
        phase[n] = toDouble (fastTanh ((o.history1 + o.history2) * 0.5f * 1.45f) * o.feedback) * 0.48 + o.slave + d;
    }

    for (int n = 0; n < fours; ++n)
    {
        phase[n] = wrapFour (phase[n]);
        // Uses the wrapped phase, as the scalar oscillator does, so the same grid points come out.
        if (first.crushSteps > 0.0)
            phase[n] = floorFour (first.crushSteps * phase[n]) / first.crushSteps;
    }

    for (int n = 0; n < fours; ++n)
    {
        auto& o = *lanes[n];
        y[n] = waveFour (phase[n], p.oscWave, first.mainShape, p.oscDirt, o.seed, live[n]);
        // The older value is saved first; swapping these lines would lose it.
        o.history2 = o.history1;
        o.history1 = y[n];
    }

    if (p.osc2Mix > 0.001f || p.ringMod > 0.001f)
    {
        for (int n = 0; n < fours; ++n)
        {
            auto& o = *lanes[n];
            o.osc2 = wrapFour (o.osc2 + clampDouble (first.osc2Ratio * inc[n], 0.0001, 0.47));
            const Float4 y2 = waveFour (o.osc2, p.oscWave == 1 ? 0 : p.oscWave, first.osc2Shape, p.oscDirt * 0.5f, o.seed,
                                        live[n]);
            y[n] = (1.0f - p.osc2Mix * 0.45f) * y[n] + p.osc2Mix * 0.72f * y2 + y2 * y[n] * 1.35f * (p.ringMod * 0.85f);
        }
    }

    for (int n = 0; n < fours; ++n)
    {
        auto& o = *lanes[n];
        o.sub = wrapFour (o.sub + clampDouble ((p.subOctave < -1 ? 0.25 : 0.5) * inc[n], 0.00005, 0.4));
        // A float taken to double and back is itself.
        const Float4 shape = p.subShape == 0 ? sinOfTurns (toFloat (o.sub))
                                             : toFloat (select (o.sub < 0.5, 4.0 * o.sub - 1.0, 3.0 - 4.0 * o.sub));
        const Float4 sub = shape * juce::jlimit (0.0f, 1.0f, p.subLevel);
        const Float4 main = fastTanh (y[n] * 1.15f);

        // With the bypass on, the sub skips the filter and travels separately in `clean`;
        // otherwise it is blended into the filter input and `clean` is silent.
        const Float4 in = p.subBypass ? main : sub * 0.65f + main * 0.85f;
        const Float4 kept = p.subBypass ? sub : splat (0.0f);
        // The modulation adds up in octaves. With full key tracking note 72 raises the cutoff by
        // one octave, and an envelope amount of 0.68 at full mod level adds about 3.5.
        Float4 c = p.filterCutoff
                   * fastExp2 (toFloat ((o.note - 60.0) / 12.0) * p.filterKeyTrk + o.modLevel * p.filterEnvAmt * 5.2f
                               + o.lfoCutoff);
        c = c < 25.0f ? splat (25.0f) : (18500.0f < c ? splat (18500.0f) : c);
        // The second limit follows the sample rate. At 44.1 kHz it is 19404, so 18500 above
        // decides; at 32 kHz it is 14080 and takes over.
        c = c < 22.0f ? splat (22.0f) : (o.cutoffTop < c ? splat (o.cutoffTop) : c);
        const Float4 g = o.voiceGain * o.ampLevel * 0.46f;
        // Samples are interleaved by lane, voice j at 4 * i + j, the layout that renderSource also
        // fills with a stride of 4.
        std::memcpy (o.x + 4 * i, &in, sizeof (in));
        std::memcpy (o.clean + 4 * i, &kept, sizeof (kept));
        std::memcpy (o.cutoff + 4 * i, &c, sizeof (c));
        std::memcpy (o.gain + 4 * i, &g, sizeof (g));
    }
}

void KestrinSynthVoice::stepFour (SourceLanes& lanes, int i)
{
    SourceLanes* const one[] = { &lanes };
    stepFours<1> (one, i);
}

void KestrinSynthVoice::stepFour (SourceLanes& first, SourceLanes& second, int i)
{
    SourceLanes* const two[] = { &first, &second };
    stepFours<2> (two, i);
}

void KestrinSynthVoice::renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // One voice alone: the same stages as the side-by-side render, with the
    // filter one sample at a time.
    std::array<float, kChunk> x, cutoff, gain, clean, y;
    for (int done = 0; done < numSamples; done += kChunk)
    {
        const int length = std::min (kChunk, numSamples - done);
        const int rendered = renderSource (length, x.data(), cutoff.data(), gain.data(), clean.data(), 1);
        for (int i = 0; i < rendered; ++i)
            y[(size_t) i] = filter.process (x[(size_t) i], cutoff[(size_t) i], inverseRate, patch->filterReso,
                                            patch->filterDrive, patch->filterMode);
        addOutput (buffer, startSample + done, rendered, y.data(), gain.data(), clean.data(), 1);
        // Fewer samples than asked for means the voice was idle or has just ended, so the
        // remaining pieces would be silent.
        if (rendered < length)
            return;
    }
}

bool KestrinSynthVoice::beginSource (SourceBlock& b)
{
    // An idle voice reports false before any constant is computed, and the caller then skips it.
    if (ampEnv.state == KestrinEnvelope::idle || patch == nullptr)
        return false;
    const auto& p = *patch;
    b.amp = envelopeSteps (p.ampAttack, p.ampDecay, p.ampSustain, p.ampRelease, inverseRate);
    b.mod = envelopeSteps (p.modAttack, p.modDecay, p.modSustain, p.modRelease, inverseRate);
    // The time constant is 35% of the glide time, so after the full time about 6% of the interval
    // is left. At 0.5 ms or less the factor is 1 and the pitch jumps at once.
    b.glide = p.glideMs <= 0.5f ? 1.0 : 1.0 - std::exp (-1.0 / (std::max (p.glideMs * 0.001 * 0.35, 0.001) * sampleRate));
    b.feedback = juce::jlimit (0.0f, 1.0f, p.oscFeedback + modWheel * 0.25f);
    // In semitones: the LFO reaches 2 at full depth, and the mod wheel adds up to 0.45 of its own.
    b.pitchLfo = (p.lfoToPitch * 2.0 + modWheel * 0.45) * lfoValue;
    b.cutoffTop = (float) (0.44 * sampleRate);
    // No real pitch equals this, so the first sample is sure to compute the frequency.
    b.lastPitch = -1.0e9;
    b.frequency = 0.0;
    // Cents and semitones combined: a detune of 16 with no semitones gives a ratio of about
    // 1.0093.
    osc2Ratio = std::exp2 ((p.osc2Detune * 0.01 + p.osc2Semi) / 12.0);
    mainShape = waveShapeOf (p.oscShape);
    // More dirt means a coarser phase grid: 0.22 gives about 166 steps, and at 1 the formula falls
    // to 3.7 so the floor of 12 applies. Zero switches the effect off.
    crushSteps = p.oscDirt > 0.05f ? std::max (256.0 * std::pow (1.0 - 0.88 * p.oscDirt, 2.0), 12.0) : 0.0;
    return true;
}

bool KestrinSynthVoice::stepEnvelopes (SourceBlock& b)
{
    b.ampLevel = stepEnvelope (ampEnv, b.amp);
    if (ampEnv.state == KestrinEnvelope::idle)
    {
        // Frees the voice at the very sample it ends, before the mod envelope, glide or oscillator
        // move on.
        clearCurrentNote();
        return false;
    }
    b.modLevel = stepEnvelope (modEnv, b.mod);
    currentNote += (targetNote - currentNote) * b.glide;
    // The pitch only moves while gliding or bending; skip the exponential otherwise.
    const double pitch = b.pitchLfo + pitchBend + currentNote - 69.0;
    if (pitch != b.lastPitch)
    {
        b.frequency = 440.0 * std::exp2 (pitch / 12.0);
        b.lastPitch = pitch;
    }
    return true;
}

void KestrinSynthVoice::finishSource (const SourceBlock& b, float main, float sub, float& x, float& cutoff, float& gain,
                                      float& clean) const
{
    const auto& p = *patch;
    // The same routing and formulas as the end of stepFours; `x` goes on to the filter, `clean`
    // goes around it.
    x = p.subBypass ? main : sub * 0.65f + main * 0.85f;
    clean = p.subBypass ? sub : 0.0f;
    float c = p.filterCutoff
              * fastExp2 ((float) ((currentNote - 60.0) / 12.0) * p.filterKeyTrk + b.modLevel * p.filterEnvAmt * 5.2f
                          + lfoValue * p.lfoToFilter * 3.0f);
    c = juce::jlimit (25.0f, 18500.0f, c);
    cutoff = juce::jlimit (22.0f, b.cutoffTop, c);
    // Velocity scales between 0.35 and 1, so a soft note stays audible.
    gain = (velocity * 0.65f + 0.35f) * b.ampLevel * 0.46f;
}

int KestrinSynthVoice::renderSource (int numSamples, float* x, float* cutoff, float* gain, float* clean, int stride)
{
    SourceBlock b;
    if (numSamples <= 0 || ! beginSource (b))
        return 0;
    for (int i = 0; i < numSamples; ++i)
    {
        // The samples before i are complete and nothing is written at i, so callers must use just
        // the returned count.
        if (! stepEnvelopes (b))
            return i;
        float sub = 0.0f;
        const float main = renderOscillator (b.frequency, b.feedback, patch->syncEnvAmt * b.modLevel, sub);
        // The stride lets one voice fill a single lane of buffers shared by four.
        finishSource (b, main, sub, x[i * stride], cutoff[i * stride], gain[i * stride], clean[i * stride]);
    }
    return numSamples;
}

void KestrinSynthVoice::addOutput (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, const float* y,
                                   const float* gain, const float* clean, int stride) const
{
    if (numSamples <= 0)
        return;
    const auto& p = *patch;
    // In poly mode the voices lean to alternate sides by the sign of their index. A width of 0.35
    // gives voice 0 a spread of -0.168, so left is scaled by 1.168 and right by 0.832 before the
    // common 0.707.
    const float spread = p.monoMode ? 0.0f : juce::jlimit (0.0f, 1.0f, p.stereoWidth) * spreadSign * 0.48f;
    const int channels = buffer.getNumChannels();
    for (int n = 0; n < numSamples; ++n)
    {
        const int i = startSample + n;
        const float g = gain[n * stride];
        const float v = y[n * stride];
        buffer.addSample (0, i, v * g * (1.0f - spread) * 0.707f);
        if (channels > 1)
            buffer.addSample (1, i, v * g * (1.0f + spread) * 0.707f);
        // The unfiltered sub goes to the third and fourth channels and follows the same gain as
        // the voice, so it fades with the note. It has no spread and stays centred.
        if (channels > 2)
        {
            const float c2 = g * clean[n * stride] * 0.88f;
            if (c2 != 0.0f)
            {
                buffer.addSample (2, i, c2 * 0.707f);
                if (channels > 3)
                    buffer.addSample (3, i, c2 * 0.707f);
            }
        }
    }
}
} // namespace kestrin
