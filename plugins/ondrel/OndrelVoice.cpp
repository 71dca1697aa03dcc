/*
 * Renders the voices of the synthesiser. A voice keeps its phases, noise, envelopes and filter
 * memory between blocks; OndrelVoiceLanes::render brings them into vector lanes, runs envelopes,
 * oscillators and filter, adds the sound to the buffer and stores the state back. In a group each
 * lane is one voice, while a voice alone spreads its own oscillators and its two sides over the
 * lanes. Both paths must compute the same sound, so a change to one belongs in the other.
 */
#include "plugins/ondrel/OndrelVoice.h"

#include "plugins/ondrel/OndrelMath.h"

#include <cmath>

namespace ondrel
{
namespace
{
// Unison oscillators are taken from the front: one is centred, three add the 0.45 pair and five
// the outer pair. The signs match kPanTable's, so flat oscillators lean left and sharp ones right.
constexpr std::array<float, 5> kDetuneTable { 0.0f, -0.45f, 0.45f, -1.0f, 1.0f };
constexpr std::array<float, 5> kPanTable { 0.0f, -0.55f, 0.55f, -1.0f, 1.0f };

// The step per sample that covers the span in the given time: 1 over 0.5 s at 48000 Hz is 1 /
// 24000. No time gives -1 and no span gives 0; the envelope treats both as a stage to skip.
float rateFor (float span, float seconds, double sampleRate)
{
    return seconds > 0.0f ? (float) (span / (seconds * sampleRate)) : -1.0f;
}

// The top 24 bits of a 32-bit state as a value in 0 .. 1.
double unitOf (juce::uint32 state)
{
    return (double) (state >> 8) / 16777216.0;
}

// A phase in turns as 32-bit fixed point, whole turns dropped.
juce::uint32 fixedTurns (double turns)
{
    // A turn of -0.25 becomes 0.75, or 3221225472 units. Going through 64 bits lets a fraction
    // that rounded up to a whole turn wrap to 0 instead of overflowing the cast.
    return (juce::uint32) (juce::uint64) ((turns - std::floor (turns)) * 4294967296.0);
}

// The top 24 bits of each lane's phase as turns in 0 .. 1.
Float4 turnsOf (Uint4 phase)
{
    // After the shift the value has 24 bits, which fit a signed int and a float exactly, so the
    // result stays below 1.
    return __builtin_convertvector ((Int4) (phase >> 8), Float4) * (1.0f / 16777216.0f);
}

// Whole fixed-point units (truncated), for |x| < 2^31; a negative one wraps
// the phase backwards.
Uint4 unitsOf (Float4 x)
{
    return (Uint4) __builtin_convertvector (x, Int4);
}

// The longest stretch for which envelopes are run ahead of the oscillators; it also sizes their
// arrays in render.
constexpr int kChunk = 64;

// The wave of four oscillators at once, inlined into the bank so that the
// unison oscillators' waves overlap.
[[gnu::always_inline]] inline Float4 waveOf (int wave, Float4 p, Float4 dt)
{
    const Float4 s1 = sinOfTurns (p);
    if (wave == 0)
    {
        // The polynomial band-limiting step at the wrap, from either side.
        const Float4 rise = p / dt, fall = (p - 1.0f) / dt;
        // The step b cancels the jump of the saw: at p = 0 it is -1 and the saw 2p - 1 - b gives
        // 0; as p nears 1 it tends to 1 and the saw again to 0. The bend reaches one sample's
        // phase step dt to either side.
        Float4 b = 2.0f * rise - rise * rise - 1.0f;
        // The choice is made lane by lane, so all the candidates are computed for all lanes.
        b = p < dt ? b : (p > 1.0f - dt ? fall * fall + 2.0f * fall + 1.0f : Float4 {});
        return 0.28f * s1 + 0.72f * (2.0f * p - 1.0f - b);
    }
    // The upper harmonics from one sine and cosine: sin kθ = 2 cos θ sin (k-1)θ - sin (k-2)θ.
    const Float4 twoCos = 2.0f * sinOfTurns (p + 0.25f);
    // The recurrence starts from sin 0 = 0, so the second harmonic needs no subtraction.
    const Float4 s2 = twoCos * s1;
    // The triangle is -1 at p = 0 and 1 at p = 0.5.
    if (wave == 1)
        return 0.82f * (1.0f - 4.0f * absOf (p - 0.5f)) + 0.18f * s2;
    // Besides index 4 this catches any number outside the list, which an unclamped patch can hold.
    if (wave != 2 && wave != 3)
        return 0.84f * s1 + 0.16f * s2;
    const Float4 s3 = twoCos * s2 - s1;
    const Float4 s4 = twoCos * s3 - s2;
    const Float4 s5 = twoCos * s4 - s3;
    if (wave == 2)
    {
        const Float4 s6 = twoCos * s5 - s4;
        return 0.44f * s1 + 0.28f * s2 + 0.22f * s3 + 0.14f * s4 + 0.09f * s5 + 0.06f * s6;
    }
    // The inner bracket is the sixth harmonic, needed here just to reach the seventh.
    const Float4 s7 = twoCos * (twoCos * s5 - s4) - s5;
    return 0.5f * s1 + 0.24f * s2 + 0.16f * s3 + 0.11f * s5 + 0.07f * s7;
}

} // namespace

//==============================================================================
void OndrelEnvelope::setTimes (float attackSeconds, float decaySeconds, float sustainValue, float releaseSeconds)
{
    // Runs at each note start with a patch and at the start of each rendered block, so a stage
    // already under way follows a moved control.
    attackTime = attackSeconds;
    decayTime = decaySeconds;
    sustainLevel = sustainValue;
    releaseTime = releaseSeconds;
    attackRate = rateFor (1.0f, attackTime, sampleRate);
    // Decay covers the way from 1 to the sustain level: sustain 0.85 in 1.2 s at 48000 Hz falls
    // 0.15 / 57600 a sample. A sustain of 1 gives rate 0, and the decay is skipped.
    decayRate = rateFor (1.0f - sustainLevel, decayTime, sampleRate);
    // A running stage whose rate has gone could not reach its end, so it moves on here.
    if (stage == attack && attackRate <= 0.0f)
        stage = decayRate > 0.0f ? decay : sustain;
    // A sustain level raised to or above the present level also ends the decay; next() then
    // returns the new level.
    if (stage == decay && (decayRate <= 0.0f || level <= sustainLevel))
        stage = sustain;
    // The release rate is not renewed above: noteOff sets it from the level at that moment, so a
    // new release time waits for the next noteOff.
    if (stage == release && releaseRate <= 0.0f)
        stop();
}

// The attack leaves the level alone, so a voice restarted at 0.4 rises from there and takes 60 %
// of the attack time, without a drop to zero.
void OndrelEnvelope::start()
{
    if (attackRate > 0.0f)
    {
        stage = attack;
    }
    else if (decayRate > 0.0f)
    {
        stage = decay;
        level = 1.0f;
    }
    else
    {
        stage = sustain;
        level = sustainLevel;
    }
}

void OndrelEnvelope::noteOff()
{
    if (stage == idle)
        return;
    // The rate is scaled to the present level, so the release lasts its full time from 0.4 as from
    // 1. A second call during the release starts that time again from what is left.
    releaseRate = rateFor (level, releaseTime, sampleRate);
    if (releaseRate > 0.0f)
        stage = release;
    else
        stop();
}

void OndrelEnvelope::stop()
{
    stage = idle;
    level = 0.0f;
}

// The level moves first and is then returned, so the first attack sample is already one step up.
// Passing an end point clamps the level before the stage changes.
float OndrelEnvelope::next()
{
    switch (stage)
    {
        case attack:
            level += attackRate;
            if (level >= 1.0f)
            {
                level = 1.0f;
                stage = decayRate > 0.0f ? decay : sustain;
            }
            break;
        case decay:
            level -= decayRate;
            if (level <= sustainLevel)
            {
                level = sustainLevel;
                stage = sustain;
            }
            break;
        case sustain:
            level = sustainLevel;
            break;
        case release:
            level -= releaseRate;
            // Reaching zero makes the envelope idle, and that is how the render loops learn that a
            // voice has ended.
            if (level <= 0.0f)
                stop();
            break;
        default:
            break;
    }
    return level;
}

//==============================================================================
void OndrelVoiceFilter::reset()
{
    sections = {};
    // No real cutoff is negative, so the next setCutoffs is bound to compute its coefficients.
    lastCutoff = splat (-1.0f);
}

// One step of a state-variable filter in trapezoidal form: the return value is the low-pass and
// `band` the band-pass. g is the tangent that places the cutoff, and a1 must have been made from
// that same g and the damping.
Float4 OndrelVoiceFilter::Section::run (Float4 x, Float4 g, Float4 a1, Float4& band)
{
    const Float4 v3 = x - ic2;
    const Float4 v1 = a1 * (ic1 + g * v3);
    const Float4 v2 = ic2 + g * v1;
    // ic1 and ic2 carry the filter to the next sample; they may change only after v1 and v2 have
    // been taken from the old values.
    ic1 = 2.0f * v1 - ic1;
    ic2 = 2.0f * v2 - ic2;
    band = v1;
    return v2;
}

void OndrelVoiceFilter::setResonance (float resonance)
{
    // Damping 2 is no resonance; full resonance (0.9) leaves 0.38, a peak of
    // about +8 dB, loud but never self-oscillating.
    const float damping = 2.0f - 1.8f * juce::jlimit (0.0f, 0.9f, resonance);
    // The coefficients depend on k, so a new damping has to invalidate the remembered cutoff;
    // otherwise setCutoffs would return early with the old ones. A resonance of 0.16 gives a
    // damping of 1.712.
    if (damping != k)
    {
        k = damping;
        lastCutoff = splat (-1.0f);
    }
}

void OndrelVoiceFilter::setCutoffs (Float4 cutoffHz, double rate, int mode)
{
    // One changed lane recomputes all four. The mode is compared too, because the extra
    // coefficients below are made just for the mode that needs them.
    const Int4 changed = cutoffHz != lastCutoff;
    if ((changed[0] | changed[1] | changed[2] | changed[3]) == 0 && rate == lastRate && mode == lastMode)
        return;
    lastCutoff = cutoffHz;
    lastRate = rate;
    lastMode = mode;
    const auto inverse = (float) (1.0 / rate);
    // Callers clamp the main cutoff to this same limit, 21120 Hz at 48000 Hz, since the tangent
    // grows without bound towards half the rate.
    const auto limit = (float) (0.44 * rate);
    constexpr float root2 = 1.4142136f;
    g = tanOfHalfTurns (cutoffHz * inverse);
    a1 = 1.0f / (1.0f + g * (g + k));
    // The second section of the steeper low-pass has a fixed damping of root 2, which adds no
    // peak; resonance acts through the first section alone.
    if (mode == 1)
        a1Second = 1.0f / (1.0f + g * (g + root2));
    if (mode == 3)
    {
        // The second formant sits 2.5 times higher, clamped like the first.
        const Float4 high = 2.5f * cutoffHz;
        // At 48000 Hz a cutoff of 10000 Hz would put this one at 25000, so it is held at 21120.
        g2 = tanOfHalfTurns ((high < splat (limit) ? high : splat (limit)) * inverse);
        a1High = 1.0f / (1.0f + g2 * (g2 + k));
        a1HighBody = 1.0f / (1.0f + g2 * (g2 + root2));
    }
}

Float4 OndrelVoiceFilter::runMode (std::array<Section, 3>& s, Float4 x, int mode) const
{
    Float4 band {}, unused {};
    switch (mode)
    {
        case 1:
            // The inner call runs first, and its low-pass output feeds the second section.
            return s[1].run (s[0].run (x, g, a1, band), g, a1Second, unused);
        case 2:
            s[0].run (x, g, a1, band);
            // The band output peaks at 1 / k, so multiplying by k keeps the centre at unit gain at
            // any resonance.
            return band * k;
        case 3:
        {
            Float4 band2 {};
            s[0].run (x, g, a1, band);
            s[1].run (x, g2, a1High, band2);
            // The body is a plain low-pass at the upper formant; it fills in what the two narrow
            // bands leave out.
            const Float4 body = s[2].run (x, g2, a1HighBody, unused);
            return 0.55f * band * k + 0.35f * band2 * k + 0.3f * body;
        }
        default:
            // Mode 0 and any number outside the list take the single low-pass.
            return s[0].run (x, g, a1, band);
    }
}

void OndrelVoiceFilter::processLanes (Float4& left, Float4& right, int mode)
{
    // Left and right have three sections of their own, so the sides share coefficients but no
    // memory.
    left = runMode (sections[0], left, mode);
    right = runMode (sections[1], right, mode);
}

// Left is in lane 0 and right in lane 1; what comes out in lanes 2 and 3 has no meaning. The
// cutoff must be the same in all lanes, because the formants are run side by side.
void OndrelVoiceFilter::processPair (Float4& leftAndRight, int mode)
{
    if (mode != 3)
    {
        leftAndRight = runMode (sections[0], leftAndRight, mode);
        return;
    }
    // The two formants side by side in one section, the body in another.
    const Float4 x = __builtin_shufflevector (leftAndRight, leftAndRight, 0, 1, 0, 1);
    Float4 bands {}, unused {};
    // The shuffles take lanes 0 and 1 of the first formant's coefficients and lanes 2 and 3 of the
    // second's, so one run filters left and right through both.
    sections[0][0].run (x, __builtin_shufflevector (g, g2, 0, 1, 6, 7), __builtin_shufflevector (a1, a1High, 0, 1, 6, 7), bands);
    const Float4 body = sections[1][0].run (leftAndRight, g2, a1HighBody, unused);
    // Brings the second formant's left and right down to lanes 0 and 1, beside the first's.
    const Float4 upper = __builtin_shufflevector (bands, bands, 2, 3, 0, 1);
    leftAndRight = 0.55f * bands * k + 0.35f * upper * k + 0.3f * body;
}

void OndrelVoiceFilter::load (const Memory& memory, int lane)
{
    // The six entries are three sections of the left side, then three of the right: entry 4 is the
    // right side's second section.
    for (size_t i = 0; i < 6; ++i)
    {
        sections[i / 3][i % 3].ic1[lane] = memory.ic1[i];
        sections[i / 3][i % 3].ic2[lane] = memory.ic2[i];
    }
}

// A voice alone keeps each section's left and right in lanes 0 and 1; in
// "Choir Halo" the second formant's sit beside the first's, in lanes 2 and 3,
// and the body takes the second section.
std::pair<OndrelVoiceFilter::Section*, int> OndrelVoiceFilter::pairPlace (size_t section, int side, int mode)
{
    if (mode == 3 && section == 1)
        return { &sections[0][0], side + 2 };
    if (mode == 3 && section == 2)
        return { &sections[1][0], side };
    return { &sections[0][section], side };
}

// The same mode has to go to loadPair, processPair and storePair, because it decides which lane
// holds which section's memory.
void OndrelVoiceFilter::loadPair (const Memory& memory, int mode)
{
    for (size_t i = 0; i < 6; ++i)
    {
        const auto [section, lane] = pairPlace (i % 3, (int) (i / 3), mode);
        section->ic1[lane] = memory.ic1[i];
        section->ic2[lane] = memory.ic2[i];
    }
}

void OndrelVoiceFilter::storePair (Memory& memory, int mode)
{
    for (size_t i = 0; i < 6; ++i)
    {
        const auto [section, lane] = pairPlace (i % 3, (int) (i / 3), mode);
        memory.ic1[i] = section->ic1[lane];
        memory.ic2[i] = section->ic2[lane];
    }
}

void OndrelVoiceFilter::store (Memory& memory, int lane) const
{
    for (size_t i = 0; i < 6; ++i)
    {
        memory.ic1[i] = sections[i / 3][i % 3].ic1[lane];
        memory.ic2[i] = sections[i / 3][i % 3].ic2[lane];
    }
}

void OndrelVoiceFilter::process (float& left, float& right, float cutoffHz, float resonance, int mode, double rate)
{
    // Resonance goes first: the coefficients made by setCutoffs use the damping set here.
    setResonance (resonance);
    setCutoffs (splat (std::min (cutoffHz, (float) (0.44 * rate))), rate, mode);
    // All lanes carry the same sample, and lane 0 is read back.
    Float4 l = splat (left), r = splat (right);
    processLanes (l, r, mode);
    left = l[0];
    right = r[0];
}

//==============================================================================
OndrelSynthVoice::OndrelSynthVoice (const OndrelPatchParams* patchToRead, int voiceIndex)
    : patch (patchToRead), index (voiceIndex)
{
}

bool OndrelSynthVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<OndrelSynthSound*> (sound) != nullptr;
}

void OndrelSynthVoice::prepare (double newSampleRate)
{
    // A rate of 1000 Hz or less counts as not set and becomes 44100. The envelopes keep copies of
    // the rate, so they have to be told as well.
    sampleRate = newSampleRate > 1000.0 ? newSampleRate : 44100.0;
    amp.sampleRate = sampleRate;
    mod.sampleRate = sampleRate;
    setCurrentPlaybackSampleRate (sampleRate);
    // Phases, filter memory and envelopes belong to the old rate, so any sounding note is cut.
    resetVoice();
}

void OndrelSynthVoice::resetVoice()
{
    unisonPhases = {};
    osc2PhaseLeft = 0;
    osc2PhaseRight = kQuarterTurn;
    noiseState = 0;
    noisePrevL = noiseDiffL = noiseLowL = noisePrevR = noiseDiffR = noiseLowR = 0.0f;
    filter = {};
    amp.stop();
    mod.stop();
    ignoreNextHardStop = false;
    // The note counter seeds each note's phases: starting it over makes every
    // render of the same notes alike, while the notes within one still differ.
    noteCounter = 0;
    clearCurrentNote();
}

float OndrelSynthVoice::waveShape (int wave, double p, double dt)
{
    return waveShapeFour (wave, splat ((float) p), splat ((float) dt))[0];
}

Float4 OndrelSynthVoice::waveShapeFour (int wave, Float4 p, Float4 dt)
{
    return waveOf (wave, p, dt);
}

// The patch is not clamped when it is read from a file, so the limits here keep the oscillator
// count within the five table entries and the depths within 0 .. 1.
void OndrelBankConstants::update (const OndrelPatchParams& p, double rate)
{
    unisonVoices = juce::jlimit (1, 5, p.unisonCount);
    osc1Wave = p.osc1Wave;
    osc2Wave = p.osc2Wave;
    const double detune = juce::jlimit (0.0f, 1.0f, p.unisonDetune);
    const float spread = juce::jlimit (0.0f, 1.0f, p.stereoSpread);
    const float mix = juce::jlimit (0.0f, 1.0f, p.osc2Mix);
    // Dividing by the root of the count keeps the loudness of detuned oscillators about even. Five
    // of them with a mix of 0.38 get 0.447 * 0.867, about 0.388 each.
    const float level = 1.0f / std::sqrt ((float) unisonVoices) * (1.0f - 0.35f * mix);
    for (size_t i = 0; i < 5; ++i)
    {
        // Full detune puts the outer oscillators 34 cents off: 0.36 gives 12.24 cents, a ratio of
        // about 1.0071.
        unisonRatio[i] = (float) std::pow (2.0, detune * kDetuneTable[i] * 34.0 / 1200.0);
        const float a = spread * kPanTable[i];
        // An equal-power pan: a = 0 gives an eighth of a circle and 0.707 on both sides, a = -1
        // gives left alone.
        const float phi = (a * 0.5f + 0.5f) * juce::MathConstants<float>::halfPi;
        unisonLeft[i] = std::cos (phi) * level;
        unisonRight[i] = std::sin (phi) * level;
        // The centre oscillator counts as left, which settles whose bend it takes; with no spread
        // all five do.
        unisonOnLeft[i] = a <= 0.0f;
    }
    const double ratio = std::pow (2.0, (double) p.osc2Semi / 12.0);
    // At full spread the two sides lie 0.18 % below and above the pitch, about 3 cents each way.
    const double q = 0.0018 * spread;
    osc2Left = (float) ((1.0 - q) * ratio);
    osc2Right = (float) ((1.0 + q) * ratio);
    osc2Gain = 0.72f * mix;
    // The deepest bend is 0.22 turns; a setting of 0.08 allows 0.0176.
    fmDepth = juce::jlimit (0.0f, 1.0f, p.bellFm) * 0.22f;
    inverseRate = (float) (1.0 / rate);
    unitsPerHz = (float) (4294967296.0 / rate);
    // A step at this limit is 0.45 * 2^32 units, about 1.93e9, which still fits the signed
    // conversion in unitsOf.
    top = (float) (0.45 * rate);
}

void OndrelSynthVoice::updateBlockConstants()
{
    if (patch != nullptr)
        bank.update (*patch, sampleRate);
}

// The working state of up to four voices, one lane each. load and store copy it from and to the
// voices.
struct OndrelVoiceLanes::State
{
    std::array<Uint4, 5> unison {};
    Uint4 osc2Left {}, osc2Right {}, noise {};
    Float4 prevL {}, diffL {}, lowL {}, prevR {}, diffR {}, lowR {};
    OndrelVoiceFilter filter;
};

// Plays one sample of the oscillators through lane 0 and writes the advanced phases back. It uses
// the voice's own bank, so updateBlockConstants has to run first; render makes a bank of its own.
void OndrelSynthVoice::renderOscillators (double f, float airLevel, float& left, float& right)
{
    OndrelVoiceLanes::State lanes;
    OndrelVoiceLanes::load (lanes, *this, 0);
    Float4 l {}, r {};
    OndrelVoiceLanes::oscillators (lanes, bank, splat ((float) f), splat (airLevel), l, r);
    OndrelVoiceLanes::store (lanes, *this, 0);
    left = l[0];
    right = r[0];
}

void OndrelSynthVoice::seedPhases()
{
    // Voice number, note and note count all enter the seed, so the same note on two voices, or
    // twice on one, starts at different phases. The products are meant to wrap at 32 bits.
    juce::uint32 seed = ((juce::uint32) index * 40503u) ^ ((juce::uint32) note * 0x9E3779B1u)
                        ^ ((noteCounter + 1u) * 1103515245u);
    seed ^= 0xA8150001u;
    // The seed equals the constant just when the mix before it was zero; that case gets another
    // start value.
    if (seed == 0xA8150001u)
        seed = 0xA815E001u;
    const juce::uint32 first = seed * 1664525u + 1013904223u;
    const double u = unitOf (first);
    // Golden-ratio steps scatter the phases for any count: offsets 0, 0.618, 0.236, 0.854 and
    // 0.472 turns.
    for (size_t i = 0; i < unisonPhases.size(); ++i)
        unisonPhases[i] = fixedTurns (u + 0.618034 * (double) i);
    // The breath noise carries on from this state, which also places the second pair.
    noiseState = first * 389569705u + 1196435762u;
    const double v = unitOf (noiseState);
    osc2PhaseLeft = fixedTurns (v);
    osc2PhaseRight = fixedTurns (v + 0.381966);
}

void OndrelSynthVoice::applyTimes()
{
    // The patch must not be null; both callers have checked it.
    const auto& p = *patch;
    // The lower limits keep the attack and release from being skipped, so a patch with a time of 0
    // still fades in and out over a few milliseconds.
    amp.setTimes (juce::jlimit (0.002f, 6.0f, p.ampAttack), juce::jlimit (0.015f, 4.0f, p.ampDecay),
                  juce::jlimit (0.0f, 1.0f, p.ampSustain), juce::jlimit (0.025f, 6.0f, p.ampRelease));
    mod.setTimes (juce::jlimit (0.002f, 5.0f, p.modAttack), juce::jlimit (0.015f, 4.0f, p.modDecay),
                  juce::jlimit (0.0f, 1.0f, p.modSustain), juce::jlimit (0.025f, 5.0f, p.modRelease));
}

void OndrelSynthVoice::startNote (int midiNote, float newVelocity, juce::SynthesiserSound*, int pitchWheel)
{
    ignoreNextHardStop = false;
    note = midiNote;
    velocity = juce::jlimit (0.08f, 1.0f, newVelocity);
    pitchWheelMoved (pitchWheel);
    const double frequency = juce::MidiMessage::getMidiNoteInHertz (midiNote, 440.0);

    // Legato only while the key is held: a note in its release restarts the
    // envelopes from the level it has, or it would fade out as it begins.
    const bool legato = patch != nullptr && patch->polyMode == 1 && amp.isActive() && amp.stage != OndrelEnvelope::release;
    // A legato note changes the target alone, and render moves the current pitch towards it sample
    // by sample.
    targetFrequency = frequency;
    if (legato)
    {
        // The glide carries the pitch; a voice that never had a pitch jumps to it.
        if (currentFrequency < 15.0)
        {
            currentFrequency = frequency;
            seedPhases();
        }
    }
    else
    {
        // The current pitch starts on the target, so glide is heard between legato notes and
        // nowhere else.
        currentFrequency = frequency;
        seedPhases();
    }
    // Counted after the seeding, so the next note on this voice gets another seed.
    ++noteCounter;

    if (patch == nullptr)
        return;
    // The rates must be ready before start(), which picks the first stage by them.
    applyTimes();
    if (! legato)
    {
        amp.start();
        mod.start();
    }
}

void OndrelSynthVoice::stopNote (float, bool allowTailOff)
{
    // Passes over the one hard stop that startVoice sends to a busy mono voice. The note is not
    // cleared, because the new one takes its place at once.
    if (! allowTailOff && ignoreNextHardStop)
    {
        ignoreNextHardStop = false;
        return;
    }
    if (allowTailOff)
    {
        amp.noteOff();
        mod.noteOff();
        // If the release is over at once, no later block would hand the voice back, so it is freed
        // here.
        if (! amp.isActive())
            clearCurrentNote();
        return;
    }
    amp.stop();
    mod.stop();
    clearCurrentNote();
}

void OndrelSynthVoice::pitchWheelMoved (int value)
{
    // The wheel's 0 .. 16383 with its centre at 8192 becomes up to 2 semitones either way: 12288
    // is one semitone up.
    bendSemitones = juce::jlimit (-1.0f, 1.0f, ((float) value - 8192.0f) / 8192.0f) * 2.0f;
}

void OndrelSynthVoice::controllerMoved (int controller, int value)
{
    // The modulation wheel is the one controller heeded; render adds up to 0.35 of LFO depth for
    // it.
    if (controller == 1)
        modWheel = juce::jlimit (0.0f, 1.0f, (float) value / 127.0f);
}

void OndrelSynthVoice::renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (! isVoiceActive() || patch == nullptr)
        return;
    // render takes an array of voice pointers, and the address of this local is an array of one.
    OndrelSynthVoice* const self = this;
    OndrelVoiceLanes::render (&self, 1, buffer, startSample, numSamples);
}

// load and store mirror each other; a state field added to one needs its line in the other, or it
// would be lost between blocks.
void OndrelVoiceLanes::load (State& lanes, const OndrelSynthVoice& v, int j)
{
    for (size_t i = 0; i < 5; ++i)
        lanes.unison[i][j] = v.unisonPhases[i];
    lanes.osc2Left[j] = v.osc2PhaseLeft;
    lanes.osc2Right[j] = v.osc2PhaseRight;
    lanes.noise[j] = v.noiseState;
    lanes.prevL[j] = v.noisePrevL;
    lanes.diffL[j] = v.noiseDiffL;
    lanes.lowL[j] = v.noiseLowL;
    lanes.prevR[j] = v.noisePrevR;
    lanes.diffR[j] = v.noiseDiffR;
    lanes.lowR[j] = v.noiseLowR;
    lanes.filter.load (v.filter, j);
}

void OndrelVoiceLanes::store (const State& lanes, OndrelSynthVoice& v, int j)
{
    for (size_t i = 0; i < 5; ++i)
        v.unisonPhases[i] = lanes.unison[i][j];
    v.osc2PhaseLeft = lanes.osc2Left[j];
    v.osc2PhaseRight = lanes.osc2Right[j];
    v.noiseState = lanes.noise[j];
    v.noisePrevL = lanes.prevL[j];
    v.noiseDiffL = lanes.diffL[j];
    v.noiseLowL = lanes.lowL[j];
    v.noisePrevR = lanes.prevR[j];
    v.noiseDiffR = lanes.diffR[j];
    v.noiseLowR = lanes.lowR[j];
    lanes.filter.store (v.filter, j);
}

// Produces one sample for all lanes and advances their phases. The second pair comes first because
// its output bends the unison phases of the same sample.
void OndrelVoiceLanes::oscillators (State& lanes, const OndrelBankConstants& c, Float4 f, Float4 air, Float4& left,
                                    Float4& right)
{
    const Float4 fLeft = clampOf (f * c.osc2Left, 16.0f, c.top);
    const Float4 fRight = clampOf (f * c.osc2Right, 16.0f, c.top);
    const Float4 oL = waveOf (c.osc2Wave, turnsOf (lanes.osc2Left), fLeft * c.inverseRate);
    const Float4 oR = waveOf (c.osc2Wave, turnsOf (lanes.osc2Right), fRight * c.inverseRate);
    lanes.osc2Left += unitsOf (fLeft * c.unitsPerHz);
    lanes.osc2Right += unitsOf (fRight * c.unitsPerHz);

    // The second pair bends the unison phases, each side its own.
    const Uint4 bendL = unitsOf (oL * (c.fmDepth * 4294967296.0f));
    const Uint4 bendR = unitsOf (oR * (c.fmDepth * 4294967296.0f));
    Float4 sumL {}, sumR {};
    for (size_t i = 0; i < (size_t) c.unisonVoices; ++i)
    {
        const Float4 fi = clampOf (f * c.unisonRatio[i], 16.0f, c.top);
        // The bend goes into the phase that is read, not into the stored one, so the modulation
        // does not add up to a drift in pitch.
        const Float4 wave = waveOf (
            c.osc1Wave, turnsOf (lanes.unison[i] + (c.unisonOnLeft[i] ? bendL : bendR)), fi * c.inverseRate);
        lanes.unison[i] += unitsOf (fi * c.unitsPerHz);
        sumL += c.unisonLeft[i] * wave;
        sumR += c.unisonRight[i] * wave;
    }
    left = sumL + c.osc2Gain * oL;
    right = sumR + c.osc2Gain * oR;

    const Int4 breathing = air > splat (0.001f);
    // With no breath in any lane the noise is skipped altogether, and its state stays put.
    if ((breathing[0] | breathing[1] | breathing[2] | breathing[3]) == 0)
        return;
    // Two generator steps a sample: the first value is the left noise, the second the right and
    // also the new state.
    const Uint4 first = lanes.noise * 1664525u + 1013904223u;
    const Uint4 next = first * 389569705u + 1196435762u;
    const Float4 xL = 2.0f * turnsOf (first) - 1.0f;
    const Float4 xR = 2.0f * turnsOf (next) - 1.0f;
    // A high-pass on the raw noise, then a low-pass on its result, leaves a soft middle band. Both
    // must use the old state, which is replaced further down.
    const Float4 diffL = 0.88f * (xL - lanes.prevL + lanes.diffL);
    const Float4 diffR = 0.88f * (xR - lanes.prevR + lanes.diffR);
    const Float4 lowL = lanes.lowL + 0.32f * (diffL - lanes.lowL);
    const Float4 lowR = lanes.lowR + 0.32f * (diffR - lanes.lowR);
    // A voice without breath keeps its noise where it was.
    lanes.noise = breathing ? next : lanes.noise;
    lanes.prevL = breathing ? xL : lanes.prevL;
    lanes.prevR = breathing ? xR : lanes.prevR;
    lanes.diffL = breathing ? diffL : lanes.diffL;
    lanes.diffR = breathing ? diffR : lanes.diffR;
    lanes.lowL = breathing ? lowL : lanes.lowL;
    lanes.lowR = breathing ? lowR : lanes.lowR;
    left += breathing ? lowL * air * 0.24f : Float4 {};
    right += breathing ? lowR * air * 0.24f : Float4 {};
}

void OndrelVoiceLanes::render (OndrelSynthVoice* const* voices, int count, juce::AudioBuffer<float>& buffer,
                               int startSample, int numSamples)
{
    // All voices in the group must share this patch and rate, since they are read from the first
    // one; the count must be 1 to 4.
    const auto& p = *voices[0]->patch;
    const double rate = voices[0]->sampleRate;
    OndrelBankConstants bank;
    bank.update (p, rate);
    State lanes;
    lanes.filter.setResonance (p.filterReso);

    const float g = juce::jlimit (0.0f, 0.5f, p.glide);
    // Each sample covers this part of the way left, so after the glide time about 63 % is done.
    // With 0.04 s at 48000 Hz it is about 1 / 1920; at 1 ms or less it is 1 and the pitch jumps.
    const double glideCoefficient = g > 0.001f ? 1.0 - std::exp (-1.0 / (rate * g)) : 1.0;
    const auto top = (float) (0.44 * rate);
    // The envelope's full reach in octaves: an amount of 0.34 opens the filter by about 1.29, and
    // a negative amount closes it.
    const float envelopeOctaves = p.filterEnvAmt * 3.8f;

    // What each voice brings for the block; lanes without a voice stay silent.
    std::array<double, 4> current {}, target {}, pitch { 1.0, 1.0, 1.0, 1.0 };
    Float4 air {}, keyOctaves {}, gainL {}, gainR {};
    std::array<bool, 4> live {};
    for (int j = 0; j < count; ++j)
    {
        auto& v = *voices[j];
        // Must come before the envelopes run, so that this block uses the patch's present times.
        v.applyTimes();
        load (lanes, v, j);
        live[(size_t) j] = true;
        const float depth = juce::jlimit (0.0f, 1.0f, v.modWheel * 0.35f + p.lfoDepth);
        // The LFO is read once for the block, so what it moves stays still within the block.
        const float e = v.lfoValue * depth;
        const float filterLfo = p.lfoTarget == 0 ? 1.8f * e : 0.0f;
        const float vibrato = p.lfoTarget == 1 ? 0.45f * e : 0.0f;
        // For the breath target the LFO is shifted from -1 .. 1 to 0 .. 1, so it adds between 0
        // and 0.35.
        air[j] = juce::jlimit (0.0f, 1.0f, p.airLevel + (p.lfoTarget == 3 ? 0.35f * (0.5f * e + 0.5f) : 0.0f));

        // The gentlest velocity, 0.08, still gives 0.466 of full level. Mono mode gets the larger
        // factor because one voice carries the sound.
        const float voiceGain = (v.velocity * 0.58f + 0.42f) * (p.polyMode == 1 ? 0.52f : 0.28f);
        // This is (index / 2) modulo 3. At full spread voices 0 to 5 sit at -0.08, 0.08, -0.14,
        // 0.14, -0.2 and 0.2, and voices 6 to 11 repeat those places.
        const int k = (v.index / 2) - 3 * (v.index / 6);
        const float spread = juce::jlimit (0.0f, 1.0f, p.stereoSpread);
        const float voicePan = (0.06f * (float) k + 0.08f) * ((v.index % 2) == 1 ? 1.0f : -1.0f) * spread;
        const float pan = p.lfoTarget == 2 ? juce::jlimit (-0.95f, 0.95f, voicePan + 0.65f * e) : voicePan;
        // Panning lowers the far side and leaves the near one: a pan of 0.2 gives the left 0.89
        // and the right 1.
        gainL[j] = voiceGain * juce::jlimit (0.25f, 1.15f, 1.0f - 0.55f * std::max (pan, 0.0f));
        gainR[j] = voiceGain * juce::jlimit (0.25f, 1.15f, 1.0f + 0.55f * std::min (pan, 0.0f));
        pitch[(size_t) j] = std::pow (2.0, (v.bendSemitones + vibrato) / 12.0);
        // All terms are octaves around note 60: note 72 with tracking 0.45 adds 0.45, and full
        // velocity adds 0.325.
        keyOctaves[j] = (float) ((v.note - 60) / 12.0 * p.filterKeyTrk + (v.velocity - 0.5) * 0.65 + filterLfo);
        current[(size_t) j] = v.currentFrequency;
        target[(size_t) j] = v.targetFrequency;
    }

    float* outL = buffer.getWritePointer (0, startSample);
    // A buffer with one channel gets the left side alone.
    float* outR = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, startSample) : nullptr;
    std::array<Float4, kChunk> ampLanes {}, modLanes {};
    // The cutoffs follow the modulation envelopes; while those rest, as they
    // mostly do, the cutoffs (and the filter's tangents) stay as they are.
    Float4 lastMod = splat (-1.0f), cutoff {};

    if (count == 1)
    {
        // A voice alone spreads across the lanes itself: its unison
        // oscillators four to a group, its second pair and a fifth unison
        // oscillator two samples at a time (their phases need no output of
        // the sample before), its left and right through one filter. Each
        // lane does what that oscillator or side does in a lane of its own,
        // so the voice sounds as it would beside others.
        auto& v = *voices[0];
        const int n = bank.unisonVoices;
        Uint4 unison {};
        Float4 ratio {};
        Int4 onLeft {}, used {};
        for (int i = 0; i < 4; ++i)
        {
            unison[i] = v.unisonPhases[(size_t) i];
            ratio[i] = bank.unisonRatio[(size_t) i];
            // A lane of a vector condition is true when all its bits are set, which is -1.
            onLeft[i] = bank.unisonOnLeft[(size_t) i] ? -1 : 0;
            // The mask holds back the phases of oscillators that do not play, just as the group
            // path leaves them alone.
            used[i] = i < n ? -1 : 0;
        }
        juce::uint32 fifth = v.unisonPhases[4];
        const bool fifthOnLeft = bank.unisonOnLeft[4];
        const Float4 pairRatio { bank.osc2Left, bank.osc2Right, bank.osc2Left, bank.osc2Right };
        juce::uint32 pairL = v.osc2PhaseLeft, pairR = v.osc2PhaseRight;
        juce::uint32 noise = v.noiseState;
        Float4 prev { v.noisePrevL, v.noisePrevR }, diff { v.noiseDiffL, v.noiseDiffR }, low { v.noiseLowL, v.noiseLowR };
        lanes.filter.loadPair (v.filter, p.filterMode);
        const Float4 gains { gainL[0], gainR[0] };
        const bool breathing = air[0] > 0.001f;

        bool ended = false;
        for (int chunk = 0; chunk < numSamples && ! ended; chunk += kChunk)
        {
            const int length = std::min (kChunk, numSamples - chunk);
            int end = 0;
            for (; end < length && v.amp.isActive(); ++end)
            {
                ampLanes[(size_t) end][0] = v.amp.next();
                modLanes[(size_t) end][0] = v.mod.next();
            }
            // The envelope was found idle before the chunk was full. If it goes idle on the very
            // last sample, the next block finds it so and ends the note there.
            ended = end < length;
            for (int s = 0; s < end; s += 2)
            {
                // An odd stretch ends with one sample by itself. The second sample's glide and
                // phase steps must then be left out, or the voice would run a sample ahead.
                const bool both = s + 1 < end;
                current[0] += (target[0] - current[0]) * glideCoefficient;
                const auto f0 = (float) juce::jlimit (16.0, (double) top, current[0] * pitch[0]);
                float f1 = f0;
                if (both)
                {
                    current[0] += (target[0] - current[0]) * glideCoefficient;
                    f1 = (float) juce::jlimit (16.0, (double) top, current[0] * pitch[0]);
                }
                const Float4 fs { f0, f1 };

                // The second pair: left and right of this sample, then of the next.
                const Float4 fPair = clampOf (Float4 { f0, f0, f1, f1 } * pairRatio, 16.0f, bank.top);
                const Uint4 pairStep = unitsOf (fPair * bank.unitsPerHz);
                // Lanes 2 and 3 hold the next sample's phases, reached by adding this sample's
                // steps.
                const Uint4 pair { pairL, pairR, pairL + pairStep[0], pairR + pairStep[1] };
                const Float4 o = waveOf (bank.osc2Wave, turnsOf (pair), fPair * bank.inverseRate);
                pairL = both ? pair[2] + pairStep[2] : pair[2];
                pairR = both ? pair[3] + pairStep[3] : pair[3];
                const Uint4 bend = unitsOf (o * (bank.fmDepth * 4294967296.0f));

                Float4 lastWave {};
                if (n > 4)
                {
                    const Float4 fi = clampOf (fs * bank.unisonRatio[4], 16.0f, bank.top);
                    const Uint4 step = unitsOf (fi * bank.unitsPerHz);
                    // The bend lanes are left and right of this sample, then left and right of the
                    // next, hence 0 or 1 here and 2 or 3 there.
                    const Uint4 phases { fifth + bend[fifthOnLeft ? 0 : 1], fifth + step[0] + bend[fifthOnLeft ? 2 : 3] };
                    lastWave = waveOf (bank.osc1Wave, turnsOf (phases), fi * bank.inverseRate);
                    fifth = both ? fifth + step[0] + step[1] : fifth + step[0];
                }

                for (int t = 0; t < (both ? 2 : 1); ++t)
                {
                    const Uint4 bendL = Uint4 {} + bend[2 * t], bendR = Uint4 {} + bend[2 * t + 1];
                    const Float4 fi = clampOf (fs[t] * ratio, 16.0f, bank.top);
                    const Float4 waves = waveOf (bank.osc1Wave, turnsOf (unison + (onLeft ? bendL : bendR)), fi * bank.inverseRate);
                    // The waves above are read at the phase before this step, as in oscillators().
                    unison += unitsOf (fi * bank.unitsPerHz) & (Uint4) used;
                    float sumL = 0.0f, sumR = 0.0f;
                    // Added up in the same order as in the group path, because float sums depend
                    // on their order.
                    for (int i = 0; i < n; ++i)
                    {
                        const float wave = i < 4 ? waves[i] : lastWave[t];
                        sumL += bank.unisonLeft[(size_t) i] * wave;
                        sumR += bank.unisonRight[(size_t) i] * wave;
                    }
                    Float4 sides { sumL + bank.osc2Gain * o[2 * t], sumR + bank.osc2Gain * o[2 * t + 1] };

                    if (breathing)
                    {
                        const juce::uint32 first = noise * 1664525u + 1013904223u;
                        noise = first * 389569705u + 1196435762u;
                        // Lane 0 is the left noise and lane 1 the right; the other two lanes are
                        // not read.
                        const Float4 x = 2.0f * turnsOf (Uint4 { first, noise }) - 1.0f;
                        diff = 0.88f * (x - prev + diff);
                        prev = x;
                        low = low + 0.32f * (diff - low);
                        sides += low * air[0] * 0.24f;
                    }

                    const auto at = (size_t) (s + t);
                    // lastMod starts at -1, which no envelope value equals, so the first sample
                    // computes a cutoff.
                    if (modLanes[at][0] != lastMod[0])
                    {
                        lastMod = modLanes[at];
                        cutoff = clampOf (p.filterCutoff * fastExp2 (keyOctaves + envelopeOctaves * lastMod), 60.0f, top);
                    }
                    // Lane 0 is spread over all lanes because processPair mixes coefficients from
                    // different lanes.
                    lanes.filter.setCutoffs (splat (cutoff[0]), rate, p.filterMode);
                    lanes.filter.processPair (sides, p.filterMode);
                    const Float4 out = sides * ampLanes[at][0] * gains;
                    outL[chunk + (int) at] += out[0];
                    if (outR != nullptr)
                        outR[chunk + (int) at] += out[1];
                }
            }
        }
        // Everything taken into locals above has to go back, or the next block would start with a
        // click.
        for (int i = 0; i < 4; ++i)
            v.unisonPhases[(size_t) i] = unison[i];
        v.unisonPhases[4] = fifth;
        v.osc2PhaseLeft = pairL;
        v.osc2PhaseRight = pairR;
        v.noiseState = noise;
        v.noisePrevL = prev[0];
        v.noisePrevR = prev[1];
        v.noiseDiffL = diff[0];
        v.noiseDiffR = diff[1];
        v.noiseLowL = low[0];
        v.noiseLowR = low[1];
        lanes.filter.storePair (v.filter, p.filterMode);
        v.currentFrequency = current[0];
        // The state is stored first; then the voice is free for another note.
        if (ended)
            v.clearCurrentNote();
        return;
    }

    // Saves a voice's lane and its glide position, when its note ends or the block does.
    auto keep = [&] (int j) {
        auto& v = *voices[j];
        store (lanes, v, j);
        v.currentFrequency = current[(size_t) j];
    };

    int sounding = count;
    for (int chunk = 0; chunk < numSamples && sounding > 0; chunk += kChunk)
    {
        const int length = std::min (kChunk, numSamples - chunk);
        // The envelopes ahead of the oscillators, each voice's own; a voice
        // ends at the sample its amplitude envelope is found idle.
        std::array<int, 4> end { length, length, length, length };
        for (int j = 0; j < 4; ++j)
        {
            int s = 0;
            if (j < count && live[(size_t) j])
            {
                auto& v = *voices[j];
                for (; s < length && v.amp.isActive(); ++s)
                {
                    ampLanes[(size_t) s][j] = v.amp.next();
                    modLanes[(size_t) s][j] = v.mod.next();
                }
                end[(size_t) j] = s;
            }
            // The rest of an ended lane, and all of an empty one, is silent: its amplitude is
            // zero.
            for (; s < length; ++s)
                ampLanes[(size_t) s][j] = modLanes[(size_t) s][j] = 0.0f;
        }

        // Renders the chunk in stretches that stop wherever a voice ends. With a length of 64 and
        // ends at 64, 20 and 64, it runs 0 .. 19, stores and frees the second voice, then runs 20
        // .. 63.
        for (int from = 0;;)
        {
            int to = length;
            for (int j = 0; j < count; ++j)
                if (live[(size_t) j])
                    to = std::min (to, end[(size_t) j]);
            for (int s = from; s < to; ++s)
            {
                Float4 f;
                for (size_t j = 0; j < 4; ++j)
                {
                    // Lanes of ended voices move on too, without effect, because their state is
                    // already stored and their amplitude is zero.
                    current[j] += (target[j] - current[j]) * glideCoefficient;
                    f[j] = (float) juce::jlimit (16.0, (double) top, current[j] * pitch[j]);
                }
                Float4 left, right;
                oscillators (lanes, bank, f, air, left, right);
                const Int4 moved = modLanes[(size_t) s] != lastMod;
                // One moved envelope recomputes all lanes; the others get the same cutoff again.
                if ((moved[0] | moved[1] | moved[2] | moved[3]) != 0)
                {
                    lastMod = modLanes[(size_t) s];
                    cutoff = clampOf (p.filterCutoff * fastExp2 (keyOctaves + envelopeOctaves * lastMod), 60.0f, top);
                }
                lanes.filter.setCutoffs (cutoff, rate, p.filterMode);
                lanes.filter.processLanes (left, right, p.filterMode);
                const Float4 a = ampLanes[(size_t) s];
                const Float4 l = left * a * gainL, r = right * a * gainR;
                // Voice after voice into the mix, as they would sound alone.
                const int at = chunk + s;
                for (int j = 0; j < count; ++j)
                    outL[at] += l[j];
                if (outR != nullptr)
                    for (int j = 0; j < count; ++j)
                        outR[at] += r[j];
            }
            // No live voice ends before the chunk does. This also holds once none is left, and the
            // outer loop then stops on the count.
            if (to == length)
                break;
            for (int j = 0; j < count; ++j)
                if (live[(size_t) j] && end[(size_t) j] == to)
                {
                    // Stored at its last sample, before the lane runs on without it.
                    keep (j);
                    voices[j]->clearCurrentNote();
                    live[(size_t) j] = false;
                    --sounding;
                }
            from = to;
        }
    }
    // Voices that ended were stored at their end; saving them again would overwrite that with a
    // lane that had run on.
    for (int j = 0; j < count; ++j)
        if (live[(size_t) j])
            keep (j);
}
} // namespace ondrel
