#include "plugins/ondrel/OndrelVoice.h"

#include "plugins/ondrel/OndrelMath.h"

#include <cmath>

namespace ondrel
{
namespace
{
constexpr std::array<float, 5> kDetuneTable { 0.0f, -0.45f, 0.45f, -1.0f, 1.0f };
constexpr std::array<float, 5> kPanTable { 0.0f, -0.55f, 0.55f, -1.0f, 1.0f };

float rateFor (float span, float seconds, double sampleRate)
{
    return seconds > 0.0f ? (float) (span / (seconds * sampleRate)) : -1.0f;
}

// The top 24 bits of a 32-bit state as a value in 0 .. 1.
double unitOf (juce::uint32 state)
{
    return (double) (state >> 8) / 16777216.0;
}

double wrap (double phase)
{
    return phase - std::floor (phase);
}
} // namespace

//==============================================================================
void OndrelEnvelope::setTimes (float attackSeconds, float decaySeconds, float sustainValue, float releaseSeconds)
{
    attackTime = attackSeconds;
    decayTime = decaySeconds;
    sustainLevel = sustainValue;
    releaseTime = releaseSeconds;
    attackRate = rateFor (1.0f, attackTime, sampleRate);
    decayRate = rateFor (1.0f - sustainLevel, decayTime, sampleRate);
    if (stage == attack && attackRate <= 0.0f)
        stage = decayRate > 0.0f ? decay : sustain;
    if (stage == decay && (decayRate <= 0.0f || level <= sustainLevel))
        stage = sustain;
    if (stage == release && releaseRate <= 0.0f)
        stop();
}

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
}

float OndrelVoiceFilter::Section::run (float x, float g, float k, float& band)
{
    const float a1 = 1.0f / (1.0f + g * (g + k));
    const float v3 = x - ic2;
    const float v1 = a1 * (ic1 + g * v3);
    const float v2 = ic2 + g * v1;
    ic1 = 2.0f * v1 - ic1;
    ic2 = 2.0f * v2 - ic2;
    band = v1;
    return v2;
}

void OndrelVoiceFilter::process (float& left, float& right, float cutoffHz, float resonance, int mode, double rate)
{
    const double limit = 0.44 * rate;
    if (cutoffHz != lastCutoff || rate != lastRate)
    {
        lastCutoff = cutoffHz;
        lastRate = rate;
        lastG = tanOfHalfTurns ((float) (std::min ((double) cutoffHz, limit) / rate));
        lastCutoff2 = -1.0f;
    }
    const float g = lastG;
    // Damping 2 is no resonance; full resonance (0.9) leaves 0.38, a peak of
    // about +8 dB, loud but never self-oscillating.
    const float k = 2.0f - 1.8f * juce::jlimit (0.0f, 0.9f, resonance);
    float* io[2] = { &left, &right };
    for (size_t c = 0; c < 2; ++c)
    {
        auto& s = sections[c];
        const float x = *io[c];
        float band = 0.0f;
        switch (mode)
        {
            case 1:
            {
                float unused = 0.0f;
                const float first = s[0].run (x, g, k, band);
                *io[c] = s[1].run (first, g, 1.4142136f, unused);
                break;
            }
            case 2:
                s[0].run (x, g, k, band);
                *io[c] = band * k;
                break;
            case 3:
            {
                // The second formant sits 2.5 times higher, clamped like the first.
                if (lastCutoff2 != cutoffHz)
                {
                    lastCutoff2 = cutoffHz;
                    lastG2 = tanOfHalfTurns ((float) (std::min (2.5 * (double) cutoffHz, limit) / rate));
                }
                const float g2 = lastG2;
                float band2 = 0.0f, unused = 0.0f;
                s[0].run (x, g, k, band);
                s[1].run (x, g2, k, band2);
                const float body = s[2].run (x, g2, 1.4142136f, unused);
                *io[c] = 0.55f * band * k + 0.35f * band2 * k + 0.3f * body;
                break;
            }
            default:
                *io[c] = s[0].run (x, g, k, band);
                break;
        }
    }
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
    sampleRate = newSampleRate > 1000.0 ? newSampleRate : 44100.0;
    inverseRate = 1.0 / sampleRate;
    amp.sampleRate = sampleRate;
    mod.sampleRate = sampleRate;
    setCurrentPlaybackSampleRate (sampleRate);
    unisonPhases = {};
    osc2PhaseLeft = 0.0;
    osc2PhaseRight = 0.25;
    noiseState = 0;
    noisePrevL = noiseDiffL = noiseLowL = noisePrevR = noiseDiffR = noiseLowR = 0.0f;
    filter.reset();
    // The note counter seeds each note's phases: starting it over makes every
    // render of the same notes alike, while the notes within one still differ.
    noteCounter = 0;
    amp.stop();
    mod.stop();
    ignoreNextHardStop = false;
    clearCurrentNote();
}

void OndrelSynthVoice::resetVoice()
{
    unisonPhases = {};
    osc2PhaseLeft = 0.0;
    osc2PhaseRight = 0.25;
    noiseState = 0;
    noisePrevL = noiseDiffL = noiseLowL = noisePrevR = noiseDiffR = noiseLowR = 0.0f;
    filter.reset();
    amp.stop();
    mod.stop();
    ignoreNextHardStop = false;
    noteCounter = 0;
    clearCurrentNote();
}

float OndrelSynthVoice::waveShape (int wave, double p, double dt)
{
    const auto turns = (float) p;
    const double s1 = sinOfTurns (turns);
    if (wave == 0)
    {
        double b = 0.0;
        if (dt > 0.0)
        {
            if (p < dt)
            {
                const double t = p / dt;
                b = 2.0 * t - t * t - 1.0;
            }
            else if (p > 1.0 - dt)
            {
                const double t = (p - 1.0) / dt;
                b = t * t + 2.0 * t + 1.0;
            }
        }
        return (float) (0.28 * s1 + 0.72 * (2.0 * p - 1.0 - b));
    }

    // The upper harmonics from one sine and cosine: sin kθ = 2 cos θ sin (k-1)θ - sin (k-2)θ.
    const double twoCos = 2.0 * sinOfTurns (turns + 0.25f);
    const double s2 = twoCos * s1;
    if (wave == 1)
        return (float) (0.82 * (1.0 - 4.0 * std::abs (p - 0.5)) + 0.18 * s2);
    if (wave != 2 && wave != 3)
        return (float) (0.84 * s1 + 0.16 * s2);
    const double s3 = twoCos * s2 - s1;
    const double s4 = twoCos * s3 - s2;
    const double s5 = twoCos * s4 - s3;
    if (wave == 2)
    {
        const double s6 = twoCos * s5 - s4;
        return (float) (0.44 * s1 + 0.28 * s2 + 0.22 * s3 + 0.14 * s4 + 0.09 * s5 + 0.06 * s6);
    }
    const double s7 = twoCos * (twoCos * s5 - s4) - s5;
    return (float) (0.5 * s1 + 0.24 * s2 + 0.16 * s3 + 0.11 * s5 + 0.07 * s7);
}

// The wave of four oscillators at once, in float: the scalar form's terms.
Float4 OndrelSynthVoice::waveShapeFour (int wave, Float4 p, Float4 dt)
{
    const Float4 s1 = sinOfTurns (p);
    if (wave == 0)
    {
        const Float4 rise = p / dt, fall = (p - 1.0f) / dt;
        Float4 b = 2.0f * rise - rise * rise - 1.0f;
        b = p < dt ? b : (p > 1.0f - dt ? fall * fall + 2.0f * fall + 1.0f : Float4 {});
        return 0.28f * s1 + 0.72f * (2.0f * p - 1.0f - b);
    }
    const Float4 twoCos = 2.0f * sinOfTurns (p + 0.25f);
    const Float4 s2 = twoCos * s1;
    if (wave == 1)
        return 0.82f * (1.0f - 4.0f * absOf (p - 0.5f)) + 0.18f * s2;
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
    const Float4 s7 = twoCos * (twoCos * s5 - s4) - s5;
    return 0.5f * s1 + 0.24f * s2 + 0.16f * s3 + 0.11f * s5 + 0.07f * s7;
}

void OndrelSynthVoice::updateBlockConstants()
{
    const auto& p = *patch;
    unisonVoices = juce::jlimit (1, 5, p.unisonCount);
    const double detune = juce::jlimit (0.0f, 1.0f, p.unisonDetune);
    const float spread = juce::jlimit (0.0f, 1.0f, p.stereoSpread);
    for (size_t i = 0; i < 5; ++i)
    {
        unisonRatio[i] = std::pow (2.0, detune * kDetuneTable[i] * 34.0 / 1200.0);
        const float a = spread * kPanTable[i];
        const float phi = (a * 0.5f + 0.5f) * juce::MathConstants<float>::halfPi;
        unisonLeft[i] = std::cos (phi);
        unisonRight[i] = std::sin (phi);
        unisonOnLeft[i] = a <= 0.0f;
    }
    osc2Ratio = std::pow (2.0, (double) p.osc2Semi / 12.0);
    osc2Spread = 0.0018 * spread;
    osc2Mix = juce::jlimit (0.0f, 1.0f, p.osc2Mix);
    bellFm = juce::jlimit (0.0f, 1.0f, p.bellFm);
}

void OndrelSynthVoice::renderOscillators (double f, float airLevel, float& left, float& right)
{
    const auto& p = *patch;
    const double top = 0.45 * sampleRate;
    const double fLeft = juce::jlimit (16.0, top, (1.0 - osc2Spread) * osc2Ratio * f);
    const double fRight = juce::jlimit (16.0, top, (1.0 + osc2Spread) * osc2Ratio * f);
    const Float4 pair = waveShapeFour (p.osc2Wave, Float4 { (float) osc2PhaseLeft, (float) osc2PhaseRight, 0.0f, 0.0f },
                                       Float4 { (float) (fLeft * inverseRate), (float) (fRight * inverseRate), 0.5f, 0.5f });
    const float oL = pair[0], oR = pair[1];
    osc2PhaseLeft = wrap (osc2PhaseLeft + fLeft * inverseRate);
    osc2PhaseRight = wrap (osc2PhaseRight + fRight * inverseRate);

    // The unison oscillators' waves side by side, four to a group; their
    // phases stay in double, as they accumulate.
    std::array<float, 8> samples {};
    for (size_t group = 0; group < (size_t) unisonVoices; group += 4)
    {
        Float4 phases {}, steps { 0.5f, 0.5f, 0.5f, 0.5f };
        for (size_t j = 0; j < 4 && group + j < (size_t) unisonVoices; ++j)
        {
            const size_t i = group + j;
            const double dt = juce::jlimit (16.0, top, f * unisonRatio[i]) * inverseRate;
            phases[j] = (float) wrap (unisonPhases[i] + bellFm * (unisonOnLeft[i] ? oL : oR) * 0.22);
            steps[j] = (float) dt;
            unisonPhases[i] = wrap (unisonPhases[i] + dt);
        }
        const Float4 waves = waveShapeFour (p.osc1Wave, phases, steps);
        for (size_t j = 0; j < 4; ++j)
            samples[group + j] = waves[j];
    }
    float sumL = 0.0f, sumR = 0.0f;
    for (size_t i = 0; i < (size_t) unisonVoices; ++i)
    {
        sumL += unisonLeft[i] * samples[i];
        sumR += unisonRight[i] * samples[i];
    }
    const float norm = 1.0f / std::sqrt ((float) unisonVoices);
    left = sumL * norm * (1.0f - 0.35f * osc2Mix) + 0.72f * osc2Mix * oL;
    right = sumR * norm * (1.0f - 0.35f * osc2Mix) + 0.72f * osc2Mix * oR;

    if (airLevel > 0.001f)
    {
        const juce::uint32 first = noiseState * 1664525u + 1013904223u;
        noiseState = first * 389569705u + 1196435762u;
        const float xL = (float) (2.0 * unitOf (first) - 1.0);
        const float xR = (float) (2.0 * unitOf (noiseState) - 1.0);
        noiseDiffL = 0.88f * (xL - noisePrevL + noiseDiffL);
        noiseDiffR = 0.88f * (xR - noisePrevR + noiseDiffR);
        noisePrevL = xL;
        noisePrevR = xR;
        noiseLowL += 0.32f * (noiseDiffL - noiseLowL);
        noiseLowR += 0.32f * (noiseDiffR - noiseLowR);
        left += noiseLowL * airLevel * 0.24f;
        right += noiseLowR * airLevel * 0.24f;
    }
}

void OndrelSynthVoice::seedPhases()
{
    juce::uint32 seed = ((juce::uint32) index * 40503u) ^ ((juce::uint32) note * 0x9E3779B1u)
                        ^ ((noteCounter + 1u) * 1103515245u);
    seed ^= 0xA8150001u;
    if (seed == 0xA8150001u)
        seed = 0xA815E001u;
    const juce::uint32 first = seed * 1664525u + 1013904223u;
    const double u = unitOf (first);
    for (size_t i = 0; i < unisonPhases.size(); ++i)
        unisonPhases[i] = wrap (u + 0.618034 * (double) i);
    noiseState = first * 389569705u + 1196435762u;
    const double v = unitOf (noiseState);
    osc2PhaseLeft = v;
    osc2PhaseRight = wrap (v + 0.381966);
}

void OndrelSynthVoice::applyTimes()
{
    const auto& p = *patch;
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
        currentFrequency = frequency;
        seedPhases();
    }
    ++noteCounter;

    if (patch == nullptr)
        return;
    applyTimes();
    if (! legato)
    {
        amp.start();
        mod.start();
    }
}

void OndrelSynthVoice::stopNote (float, bool allowTailOff)
{
    if (! allowTailOff && ignoreNextHardStop)
    {
        ignoreNextHardStop = false;
        return;
    }
    if (allowTailOff)
    {
        amp.noteOff();
        mod.noteOff();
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
    bendSemitones = juce::jlimit (-1.0f, 1.0f, ((float) value - 8192.0f) / 8192.0f) * 2.0f;
}

void OndrelSynthVoice::controllerMoved (int controller, int value)
{
    if (controller == 1)
        modWheel = juce::jlimit (0.0f, 1.0f, (float) value / 127.0f);
}

void OndrelSynthVoice::renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (! isVoiceActive() || patch == nullptr)
        return;
    const auto& p = *patch;
    applyTimes();
    updateBlockConstants();

    const float g = juce::jlimit (0.0f, 0.5f, p.glide);
    const double glideCoefficient = g > 0.001f ? 1.0 - std::exp (-1.0 / (sampleRate * g)) : 1.0;

    const float depth = juce::jlimit (0.0f, 1.0f, modWheel * 0.35f + p.lfoDepth);
    const float e = lfoValue * depth;
    const float filterLfo = p.lfoTarget == 0 ? 1.8f * e : 0.0f;
    const float vibrato = p.lfoTarget == 1 ? 0.45f * e : 0.0f;
    const float air = juce::jlimit (0.0f, 1.0f, p.airLevel + (p.lfoTarget == 3 ? 0.35f * (0.5f * e + 0.5f) : 0.0f));

    const float voiceGain = (velocity * 0.58f + 0.42f) * (p.polyMode == 1 ? 0.52f : 0.28f);
    const int k = (index / 2) - 3 * (index / 6);
    const float spread = juce::jlimit (0.0f, 1.0f, p.stereoSpread);
    const float voicePan = (0.06f * (float) k + 0.08f) * ((index % 2) == 1 ? 1.0f : -1.0f) * spread;
    const float pan = p.lfoTarget == 2 ? juce::jlimit (-0.95f, 0.95f, voicePan + 0.65f * e) : voicePan;
    const float gainL = juce::jlimit (0.25f, 1.15f, 1.0f - 0.55f * std::max (pan, 0.0f));
    const float gainR = juce::jlimit (0.25f, 1.15f, 1.0f + 0.55f * std::min (pan, 0.0f));
    const double pitch = std::pow (2.0, (bendSemitones + vibrato) / 12.0);
    const double keyExponent = (note - 60) / 12.0 * p.filterKeyTrk + (velocity - 0.5) * 0.65 + filterLfo;
    const double cutoffTop = 0.44 * sampleRate;

    float* outL = buffer.getWritePointer (0, startSample);
    float* outR = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, startSample) : nullptr;
    for (int s = 0; s < numSamples; ++s)
    {
        if (! amp.isActive())
        {
            clearCurrentNote();
            return;
        }
        const float a = amp.next();
        const float m = mod.next();
        currentFrequency += (targetFrequency - currentFrequency) * glideCoefficient;
        const double f = juce::jlimit (16.0, 0.44 * sampleRate, currentFrequency * pitch);
        float left = 0.0f, right = 0.0f;
        renderOscillators (f, air, left, right);
        const double exponent = keyExponent + p.filterEnvAmt * m * 3.8;
        const float cutoff = (float) juce::jlimit (60.0, cutoffTop, (double) p.filterCutoff * fastExp2 ((float) exponent));
        filter.process (left, right, cutoff, p.filterReso, p.filterMode, sampleRate);
        outL[s] += left * a * voiceGain * gainL;
        if (outR != nullptr)
            outR[s] += right * a * voiceGain * gainR;
    }
}
} // namespace ondrel
