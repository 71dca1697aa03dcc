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

// The voice's stereo filter, four voices side by side: Zavalishin's
// trapezoidal state-variable filter, which stays stable up to just below
// Nyquist at any damping above zero. The four modes are one section (12 dB
// low-pass), two cascaded sections (24 dB low-pass), the normalised band-pass,
// and a blend of two band-pass formants a major tenth apart over a gentle
// low-pass (a sung "ah" around the cutoff).
class OndrelVoiceFilter
{
public:
    // One voice's stored state, taken into and out of a lane.
    struct Memory
    {
        std::array<float, 6> ic1 {}, ic2 {};
    };

    void setResonance (float resonance);
    // The tangents for each lane's cutoff (in Hz, already within 0.44 x rate),
    // kept while the cutoffs hold, as they do whenever the modulation
    // envelopes rest.
    void setCutoffs (Float4 cutoffHz, double sampleRate, int mode);
    void processLanes (Float4& left, Float4& right, int mode);
    // One voice alone, its left and right side by side in lanes 0 and 1
    // (taken in and out with loadPair and storePair for the same mode).
    void processPair (Float4& leftAndRight, int mode);

    void load (const Memory& memory, int lane);
    void store (Memory& memory, int lane) const;
    void loadPair (const Memory& memory, int mode);
    void storePair (Memory& memory, int mode);

    // One voice in lane 0, for a look at the filter on its own.
    void process (float& left, float& right, float cutoffHz, float resonance, int mode, double sampleRate);
    void reset();

private:
    struct Section
    {
        Float4 ic1 {}, ic2 {};
        // Returns the low-pass output; `band` receives the band-pass output.
        Float4 run (Float4 x, Float4 g, Float4 a1, Float4& band);
    };
    Float4 runMode (std::array<Section, 3>& s, Float4 x, int mode) const;
    std::pair<Section*, int> pairPlace (size_t section, int side, int mode);

    std::array<std::array<Section, 3>, 2> sections {};
    float k = 2.0f;
    Float4 lastCutoff { -1.0f, -1.0f, -1.0f, -1.0f };
    double lastRate = 0.0;
    int lastMode = -1;
    Float4 g {}, g2 {}, a1 {}, a1Second {}, a1High {}, a1HighBody {};
};

// The oscillator bank's constants for a block, the same for every voice of
// one patch at one rate.
struct OndrelBankConstants
{
    int unisonVoices = 1, osc1Wave = 0, osc2Wave = 0;
    // Frequency factors of the unison oscillators and the second pair.
    std::array<float, 5> unisonRatio {};
    float osc2Left = 2.0f, osc2Right = 2.0f;
    // Equal-power pan gains with the bank's level folded in.
    std::array<float, 5> unisonLeft {}, unisonRight {};
    std::array<bool, 5> unisonOnLeft {};
    float osc2Gain = 0.0f, fmDepth = 0.0f;
    float inverseRate = 1.0f / 44100.0f, unitsPerHz = 4294967296.0f / 44100.0f, top = 0.45f * 44100.0f;

    void update (const OndrelPatchParams& patch, double sampleRate);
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
    // Voices side by side must share both.
    const OndrelPatchParams* getPatch() const { return patch; }
    double getVoiceRate() const { return sampleRate; }

    // The oscillator bank's constants (detune ratios, pan laws) from the
    // patch, for renderOscillators; a block render takes its own at its start.
    void updateBlockConstants();
    // The oscillator bank for one sample at frequency `f` (already clamped);
    // public so that tests can look at one unison bank without the envelopes.
    void renderOscillators (double f, float airLevel, float& left, float& right);

    static float waveShape (int wave, double phase, double dt);
    static Float4 waveShapeFour (int wave, Float4 phase, Float4 dt);

private:
    friend class OndrelVoiceLanes;
    void seedPhases();
    void applyTimes();

    const OndrelPatchParams* patch;
    const int index;
    juce::uint32 noteCounter = 0;

    int note = 60;
    float velocity = 1.0f;
    double targetFrequency = 0.0, currentFrequency = 0.0;
    float bendSemitones = 0.0f, modWheel = 0.0f, lfoValue = 0.0f;

    double sampleRate = 44100.0;
    // Phases in 32-bit fixed point: whole turns wrap away by themselves, and
    // a phase that grows over a long note is never rounded, as a float one
    // would be at every step.
    std::array<juce::uint32, 5> unisonPhases {};
    juce::uint32 osc2PhaseLeft = 0, osc2PhaseRight = kQuarterTurn;
    juce::uint32 noiseState = 0;
    float noisePrevL = 0.0f, noiseDiffL = 0.0f, noiseLowL = 0.0f;
    float noisePrevR = 0.0f, noiseDiffR = 0.0f, noiseLowR = 0.0f;
    OndrelVoiceFilter::Memory filter;
    OndrelEnvelope amp, mod;
    bool ignoreNextHardStop = false;
    OndrelBankConstants bank;

    static constexpr juce::uint32 kQuarterTurn = 0x40000000u;
};

// Up to four voices of one patch rendered side by side, lane by lane the
// same arithmetic one voice alone has, so a voice sounds the same whichever
// lane it takes and whatever sounds beside it.
class OndrelVoiceLanes
{
public:
    // The voices are playing and read one patch at one rate.
    static void render (OndrelSynthVoice* const* voices, int count, juce::AudioBuffer<float>& buffer, int startSample,
                        int numSamples);

    struct State;
    static void load (State& lanes, const OndrelSynthVoice& voice, int lane);
    static void store (const State& lanes, OndrelSynthVoice& voice, int lane);
    static void oscillators (State& lanes, const OndrelBankConstants& bank, Float4 f, Float4 air, Float4& left, Float4& right);
};
} // namespace ondrel
