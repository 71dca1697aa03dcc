#pragma once

#include "plugins/kestrin/KestrinFilter.h"
#include "plugins/kestrin/KestrinMath.h"
#include "plugins/kestrin/KestrinParameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace kestrin
{
class KestrinSynthSound : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

struct KestrinEnvelope
{
    enum State : juce::uint8
    {
        idle,
        attack,
        decay,
        sustain,
        release
    };

    juce::uint8 state = idle;
    float level = 0.0f;
};

// What one envelope does each sample, fixed for a block.
struct KestrinEnvelopeSteps
{
    float attackStep, sustain, decayFactor, sustainFollow, releaseFactor;
};

// One voice: two envelopes, glide, the feedback oscillator with hard sync and
// dirt, a second oscillator with ring modulation, a sub oscillator and a
// driven state-variable filter. It adds the filtered voice into channels 0
// and 1 of the buffer and the clean sub into channels 2 and 3.
class KestrinSynthVoice : public juce::SynthesiserVoice
{
public:
    KestrinSynthVoice (int index, const KestrinPatchParams* patch);

    void prepare (double newSampleRate);

    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int note, float velocity, juce::SynthesiserSound*, int pitchWheel) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int value) override;
    void controllerMoved (int controller, int value) override;
    void aftertouchChanged (int) override {}
    void channelPressureChanged (int) override {}
    using juce::SynthesiserVoice::renderNextBlock;
    void renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    void setLfoValue (float value) { lfoValue = value; }

    // The side-by-side render, in pieces of at most `kChunk` samples: the
    // oscillators, envelopes and cutoff of up to `numSamples` samples into
    // the arrays (one value every `stride`), returning how many were made
    // before the voice fell silent; then, after the filter, the voice's
    // share added into the buffer.
    static constexpr int kChunk = 64;
    int renderSource (int numSamples, float* x, float* cutoff, float* gain, float* clean, int stride);
    void addOutput (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, const float* y, const float* gain,
                    const float* clean, int stride) const;
    KestrinFilter& getFilter() { return filter; }

    // The same a sample at a time for four voices side by side: `beginSource`
    // (false for a silent voice) makes each voice's values for a piece,
    // `loadLanes` gathers the state of the lanes' `voices` (null where none
    // sounds), `stepFour` makes one sample of each voice still sounding into
    // the lanes' arrays (lane j at 4 i + j), and `storeLanes` gives each
    // voice its state back.
    struct SourceBlock
    {
        KestrinEnvelopeSteps amp {}, mod {};
        double glide = 1.0, pitchLfo = 0.0, lastPitch = -1.0e9, frequency = 0.0;
        float feedback = 0.0f, cutoffTop = 0.0f, ampLevel = 0.0f, modLevel = 0.0f;
    };
    struct SourceLanes
    {
        std::array<KestrinSynthVoice*, 4> voices {};
        const KestrinSynthVoice* leader = nullptr;
        KestrinEnvelopeSteps amp {}, mod {};
        double glide = 1.0;
        float cutoffTop = 0.0f;
        // Each voice's samples in this piece; a voice falling silent ends it.
        Int4 length {};
        Double4 master, slave, osc2, sub, note, target, pitchOffset, lastPitch, frequency;
        Float4 history1, history2, ampLevel, modLevel, feedback, voiceGain, lfoCutoff;
        Int4 ampState, modState;
        UInt4 seed;
        // Where the samples go.
        float *x = nullptr, *cutoff = nullptr, *gain = nullptr, *clean = nullptr;
    };
    bool beginSource (SourceBlock& block);
    static void loadLanes (SourceLanes& lanes, const std::array<SourceBlock, 4>& blocks, int length);
    static void stepFour (SourceLanes& lanes, int i);
    // Two fours at once, sample by sample.
    static void stepFour (SourceLanes& first, SourceLanes& second, int i);
    static void storeLanes (const SourceLanes& lanes);
    const KestrinPatchParams* getPatch() const { return patch; }
    double getInverseRate() const { return inverseRate; }

    // A stock synthesiser stops a voice hard before it starts a new note on
    // it; for a mono hand-over the next hard stop is ignored, so the new note
    // can glide legato or restart from the envelope's current level.
    void keepEnvelopesThroughNextHardStop() { ignoreNextHardStop = true; }

    int getIndex() const { return index; }
    const KestrinEnvelope& getAmpEnvelope() const { return ampEnv; }
    double getCurrentNote() const { return currentNote; }

private:
    bool stepEnvelopes (SourceBlock& block);
    void finishSource (const SourceBlock& block, float main, float sub, float& x, float& cutoff, float& gain,
                       float& clean) const;
    // Every four's voices share the patch and the rate.
    template <int fours>
    static void stepFours (SourceLanes* const* lanes, int i);

    float renderOscillator (double frequency, float feedback, float syncModulation, float& sub);
    // Where the wave turns over, and its slopes either side.
public:
    struct WaveShape
    {
        double width, rise, fall;
    };
    static WaveShape waveShapeOf (float shape);

private:
    float wave (double p, int waveIndex, const WaveShape& shape, float dirt);
    float nextNoise();
    void resetPhasesAndFilter();

    const int index;
    const float spreadSign;
    const KestrinPatchParams* patch;

    double currentNote = 48.0, targetNote = 48.0;
    bool hasPlayed = false;
    float velocity = 1.0f;
    float pitchBend = 0.0f;
    float modWheel = 0.0f;
    float lfoValue = 0.0f;
    double sampleRate = 44100.0;
    double inverseRate = 1.0 / 44100.0;

    double masterPhase = 0.0, slavePhase = 0.0, osc2Phase = 0.17, subPhase = 0.0;
    float history1 = 0.0f, history2 = 0.0f;
    juce::uint32 noiseSeed = 0x7A091337u;
    KestrinFilter filter;
    KestrinEnvelope ampEnv, modEnv;
    bool ignoreNextHardStop = false;
    // Per-block constants of the oscillators.
    double osc2Ratio = 1.0, crushSteps = 0.0;
    WaveShape mainShape = waveShapeOf (0.5f), osc2Shape = waveShapeOf (0.5f);
};
} // namespace kestrin
