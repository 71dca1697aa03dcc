#pragma once

#include "plugins/ondrel/OndrelMath.h"
#include "plugins/ondrel/OndrelParameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace ondrel
{
class OndrelSynthSound : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

// Linear segments. The release rate is taken once, at note-off, from the level
// the envelope has then, and kept: recomputing it per block from the sustain
// level would cut notes at sustain 0 and let low sustains ring far past R.
struct OndrelEnvelope
{
    enum Stage
    {
        idle,
        attack,
        decay,
        sustain,
        release
    };

    int stage = idle;
    float attackTime = 0.0f, decayTime = 0.0f, releaseTime = 0.0f, sustainLevel = 1.0f;
    double sampleRate = 44100.0;
    float level = 0.0f;
    float attackRate = -1.0f, decayRate = -1.0f, releaseRate = -1.0f;

    void setTimes (float attackSeconds, float decaySeconds, float sustainValue, float releaseSeconds);
    void start();
    void noteOff();
    void stop();
    float next();
    bool isActive() const { return stage != idle; }
};

// The voice's stereo filter: Zavalishin's trapezoidal state-variable filter,
// which stays stable up to just below Nyquist at any damping above zero. The
// four modes are one section (12 dB low-pass), two cascaded sections (24 dB
// low-pass), the normalised band-pass, and a blend of two band-pass formants
// a major tenth apart over a gentle low-pass (a sung "ah" around the cutoff).
class OndrelVoiceFilter
{
public:
    void reset();
    void process (float& left, float& right, float cutoffHz, float resonance, int mode, double sampleRate);

private:
    struct Section
    {
        float ic1 = 0.0f, ic2 = 0.0f;
        // Returns the low-pass output; `band` receives the band-pass output.
        float run (float x, float g, float k, float& band);
    };
    std::array<std::array<Section, 3>, 2> sections {};
    // The tangents of the last cutoff, reused while it holds, as it does
    // whenever the modulation envelope rests.
    float lastCutoff = -1.0f, lastCutoff2 = -1.0f;
    double lastRate = 0.0;
    float lastG = 0.0f, lastG2 = 0.0f;
};

// One note: up to five detuned, panned unison oscillators phase-modulated by a
// detuned stereo pair of second oscillators, breath noise, the stereo filter,
// an amplitude and a modulation envelope.
class OndrelSynthVoice : public juce::SynthesiserVoice
{
public:
    OndrelSynthVoice (const OndrelPatchParams* patch, int index);

    void prepare (double newSampleRate);
    void resetVoice();

    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int note, float velocity, juce::SynthesiserSound*, int pitchWheel) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int value) override;
    void controllerMoved (int controller, int value) override;
    using juce::SynthesiserVoice::renderNextBlock;
    void renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    void setLfoValue (float value) { lfoValue = value; }

    // A stock synthesiser stops a voice hard before starting a note on it; for
    // the mono hand-over that stop is skipped so the legato rules can apply.
    void keepEnvelopesThroughNextHardStop() { ignoreNextHardStop = true; }

    int getIndex() const { return index; }
    const OndrelEnvelope& getAmpEnvelope() const { return amp; }
    double getCurrentFrequency() const { return currentFrequency; }

    // The oscillator bank's per-block constants (detune ratios, pan laws),
    // from the patch; the block render takes them at its start.
    void updateBlockConstants();
    // The oscillator bank for one sample at frequency `f` (already clamped);
    // public so that tests can look at one unison bank without the envelopes.
    void renderOscillators (double f, float airLevel, float& left, float& right);

    static float waveShape (int wave, double phase, double dt);
    static Float4 waveShapeFour (int wave, Float4 phase, Float4 dt);

private:
    void seedPhases();
    void applyTimes();

    const OndrelPatchParams* patch;
    const int index;
    juce::uint32 noteCounter = 0;

    int note = 60;
    float velocity = 1.0f;
    double targetFrequency = 0.0, currentFrequency = 0.0;
    float bendSemitones = 0.0f, modWheel = 0.0f, lfoValue = 0.0f;

    double sampleRate = 44100.0, inverseRate = 1.0 / 44100.0;
    std::array<double, 5> unisonPhases {};
    double osc2PhaseLeft = 0.0, osc2PhaseRight = 0.25;
    juce::uint32 noiseState = 0;
    float noisePrevL = 0.0f, noiseDiffL = 0.0f, noiseLowL = 0.0f;
    float noisePrevR = 0.0f, noiseDiffR = 0.0f, noiseLowR = 0.0f;
    OndrelVoiceFilter filter;
    OndrelEnvelope amp, mod;
    bool ignoreNextHardStop = false;

    int unisonVoices = 1;
    std::array<double, 5> unisonRatio {};
    std::array<float, 5> unisonLeft {}, unisonRight {};
    std::array<bool, 5> unisonOnLeft {};
    double osc2Ratio = 2.0, osc2Spread = 0.0;
    float osc2Mix = 0.0f, bellFm = 0.0f;
};
} // namespace ondrel
