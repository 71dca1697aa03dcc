#pragma once

#include "plugins/ondrel/OndrelParameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace ondrel
{
// The stages of a block around the synthesiser. Each is sized in prepare and
// never allocates while processing.

class OndrelArpeggiator
{
public:
    void prepare (double sampleRate);
    void reset();

    // Turns the block's MIDI into the events the synthesiser plays.
    const juce::MidiBuffer& process (const juce::MidiBuffer& input, int numSamples, const OndrelPatchParams& patch,
                                     double tempo);

    // Which notes step `step` sends for the held notes (sorted by note), as
    // (note, velocity) pairs; returns how many were written.
    struct Note
    {
        int note;
        float velocity;
    };
    static int notesForStep (int mode, int octaves, const Note* held, int heldCount, int step, Note* out, int capacity);

private:
    // True when this note starts a phrase (nothing was held).
    bool noteOn (int note, float velocity);
    void noteOff (int note);
    void silence (int sample);
    void fireStep (int sample, int mode, int octaves);

    double sampleRate = 44100.0;
    std::array<Note, 128> held {};
    int heldCount = 0;
    std::array<Note, 128> sounding {};
    int soundingCount = 0;
    juce::MidiBuffer output;
    double phase = 0.0;
    int stepCounter = 0;
    bool wasOn = false;
    double noteLength = 0.0;
};

// The voices' offset taken out before the gate. Bell FM between oscillators a
// seeded phase apart bends the wave off centre, by a different amount on every
// note and drifting at the slow beat of the second oscillators' stereo spread
// (a fraction of a hertz), so two 20 Hz blockers run in series on each side.
class OndrelDcBlocker
{
public:
    void prepare (double sampleRate);
    void reset();
    void process (float* left, float* right, int numSamples);

private:
    struct Stage
    {
        float lastIn = 0.0f, lastOut = 0.0f;
    };
    float coefficient = 0.0f;
    Stage stages[2][2] {};
};

// The sixteen-step gate on the stereo pair.
class OndrelGate
{
public:
    void prepare (double sampleRate);
    void reset();
    void process (float* left, float* right, int numSamples, const OndrelPatchParams& patch, double tempo);
    int getStep() const { return step; }

    static float patternValue (int pattern, int step);

private:
    double sampleRate = 44100.0;
    double phase = 0.0;
    float levelL = 1.0f, levelR = 1.0f;
    int step = 0;
};

// Chorus, tempo delay, shimmer reverb and width, in that order.
class OndrelEffects
{
public:
    void prepare (double sampleRate);
    void reset();
    void process (float* left, float* right, int numSamples, const OndrelPatchParams& patch, double tempo);

    // The delay time of a sync division at a tempo, in seconds.
    static double delaySeconds (int division, double tempo);
    // The comb feedback at a size: below 1 at full size, so the tail decays.
    static float combFeedback (float size);

private:
    struct Line
    {
        std::vector<float> data;
        float read (double delaySamples, int writePosition) const;
    };

    double sampleRate = 44100.0;
    std::array<Line, 2> chorus;
    int chorusWrite = 0;
    double chorusPhase = 0.0;
    std::array<Line, 2> delay;
    int delayWrite = 0;
    std::array<float, 2> delayTone {};
    struct Comb
    {
        std::vector<float> data;
        int position = 0;
        float damp = 0.0f, dc = 0.0f;
    };
    std::array<Comb, 8> combs;
    std::array<std::vector<float>, 2> shimmer;
    int shimmerWrite = 0;
    double shimmerPhase = 0.0;
    float crossfade = 0.5f;
    float shimmerCoefficient = 0.0f;
    std::array<float, 2> shimmerLow {};
    std::array<float, 2> reverbOut {};
    int shimmerWindow = 512;
};
} // namespace ondrel
