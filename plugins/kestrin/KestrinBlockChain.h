#pragma once

#include "plugins/kestrin/KestrinParameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <vector>

namespace kestrin
{
// The stages of a block after MIDI comes in, each with its own state. All of
// them are prepared off the audio thread and never allocate while processing.

// Once a block: a sine, a falling ramp, a square or a sample-and-hold value.
class KestrinLfo
{
public:
    void reset();
    float advance (const KestrinPatchParams& patch, int numSamples, double sampleRate);

private:
    double phase = 0.0;
    float heldValue = 0.0f;
    juce::uint32 seed = 0x51A60001u;
};

class KestrinArpeggiator
{
public:
    void prepare (double sampleRate);
    void reset();

    // Turns the block's MIDI into the events the synthesiser plays.
    const juce::MidiBuffer& process (const juce::MidiBuffer& input, int numSamples, const KestrinPatchParams& patch,
                                     double tempo);

private:
    struct Note
    {
        int note, velocity, channel;
    };

    void endSoundingNotes (int sample);
    void playStep (int sample, const KestrinPatchParams& patch);
    void holdNote (const Note& note);
    void releaseNote (int note);

    double sampleRate = 44100.0;
    std::array<Note, 128> held {};
    int numHeld = 0;
    std::array<Note, 128 * 3> sounding {};
    int numSounding = 0;
    double samplesSinceStep = 0.0;
    double gateSamples = 0.0;
    juce::uint32 stepCounter = 0;
    bool notesSounding = false;
    int lastMode = 0;
    juce::uint32 seed = 0x78A03A01u;
    juce::MidiBuffer output;
};

// Wavefolder, asymmetric clip (four times oversampled), slew limit, bit crush
// and a DC blocker, mixed with the dry signal.
class KestrinDestructionChain
{
public:
    void prepare (double sampleRate);
    void reset();
    void process (float* left, float* right, int numSamples, const KestrinPatchParams& patch, float lfoValue);

private:
    struct Channel
    {
        float previousInput = 0, stage1 = 0, stage2 = 0, slewOut = 0, crushPhase = 0, held = 0, dcIn = 0, dcOut = 0;
    };

    // What the patch and the LFO set for a whole block.
    struct BlockValues
    {
        bool folding, clipping, slewing, crushing;
        float foldGain, clipBias, clipGain, clipOffset, slewLimit, crushStep, crushLevels;
    };

    BlockValues blockValues (float fold, const KestrinPatchParams& patch) const;
    float processSample (Channel& c, float x, const BlockValues& values);

    double sampleRate = 44100.0;
    float smoothing = 0.0f;
    float dcCoefficient = 0.0f;
    std::array<Channel, 2> channels {};
};

// The 16-step trance gate: a level per side for the voice, one for the sub.
class KestrinTranceGate
{
public:
    void prepare (double sampleRate);
    void reset();
    void process (juce::AudioBuffer<float>& voiceBuffer, int numSamples, const KestrinPatchParams& patch, double tempo);
    int getStep() const { return step; }

private:
    double sampleRate = 44100.0;
    double position = 0.0;
    float levelLeft = 1.0f, levelRight = 1.0f, levelMono = 1.0f;
    int step = 0;
};

extern const std::array<std::array<float, 16>, kNumGatePatterns> kGatePatterns;

// The editor's oscilloscope: every second output sample, read without a lock.
struct KestrinScope
{
    static constexpr int size = 160;
    std::array<std::atomic<float>, size> ring {};
    std::atomic<int> writeIndex { 0 };
    int decimation = 0;

    void push (float value)
    {
        if (++decimation < 2)
            return;
        decimation = 0;
        const int at = writeIndex.fetch_add (1, std::memory_order_relaxed);
        ring[(size_t) (((at % size) + size) % size)].store (value, std::memory_order_relaxed);
    }

    void clear()
    {
        for (auto& v : ring)
            v.store (0.0f, std::memory_order_relaxed);
        decimation = 0;
    }
};

// The cross-feedback grime delay and the output stage: sub added back, DC
// blocked, saturated and blocked again into the output.
class KestrinGrimeOutput
{
public:
    void prepare (double sampleRate);
    void reset();
    // Returns the peaks of the main output and of the clean sub over the block.
    std::pair<float, float> process (const juce::AudioBuffer<float>& voiceBuffer, juce::AudioBuffer<float>& output,
                                     int numSamples, const KestrinPatchParams& patch,
                                     KestrinScope& scope);

private:
    float readDelayed (const std::vector<float>& line, double delay) const;

    double sampleRate = 44100.0;
    std::vector<float> lineLeft, lineRight;
    int writeIndex = 0;
    float smoothLeft = 0, smoothRight = 0;
    float dcCoefficient = 0;
    float dcInLeft = 0, dcOutLeft = 0, dcInRight = 0, dcOutRight = 0;
    float outDcInLeft = 0, outDcOutLeft = 0, outDcInRight = 0, outDcOutRight = 0;
};
} // namespace kestrin
