#pragma once

#include "effects/NativeFxProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

// Helpers for the filter, tone and stereo effect tests: parameter setting,
// block-wise rendering, tone measurement and reference values from SciPy.
namespace velmora::fx::test
{
using Signal = std::vector<float>;

struct StereoSignal
{
    Signal left, right;
};

// Prepares the effect the way a host does, so that reset() re-prepares it.
void prepare (NativeFxProcessor& fx, double sampleRate, int blockSize = 512);

// Sets a parameter by its plain value (a choice by its index).
void setParameter (NativeFxProcessor& fx, const juce::String& id, float plainValue);

// Runs the signal through processBlock in blocks of blockSize samples.
StereoSignal render (NativeFxProcessor& fx, const StereoSignal& input, int blockSize = 512);

Signal sine (double frequencyHz, double sampleRate, int length, float amplitude = 0.5f);
Signal silence (int length);
Signal impulse (int length, float height = 1.0f);

// The amplitude of the frequency component of samples [start, start + length).
// Exact when the window holds a whole number of cycles.
double toneAmplitude (const Signal& signal, double frequencyHz, double sampleRate, int start, int length);

// The steady gain of a sine at frequencyHz (amplitude on the left, times
// rightScale on the right), over the last second of two seconds of output on
// the given channel, as a linear factor. The effect is reset first.
double measuredGain (NativeFxProcessor& fx, double frequencyHz, double sampleRate, int channel = 0,
                     float rightScale = 1.0f, float amplitude = 0.25f);

inline double toDb (double gain) { return 20.0 * std::log10 (gain); }

bool allFinite (const StereoSignal& signal);

// Runs a Python script (numpy and scipy imported as np and signal) that
// prints one JSON array of numbers. Empty when Python with SciPy is missing;
// a script that fails on a working Python fails the test.
std::optional<std::vector<double>> pythonNumbers (const juce::String& script);

// Python definitions of the audio EQ cookbook sections, each returning
// (b, a): hp(fs, f, q), lp(fs, f, q), peak(fs, f, q, db), allpass(fs, f, q),
// and cascade_db(sections, fs, freqs) giving the cascade's response in dB.
extern const char* const kPythonCookbook;

// The values as a Python list literal.
juce::String pythonList (const std::vector<double>& values);

#define VELMORA_REQUIRE_PYTHON(result)                                   \
    if (! (result).has_value())                                          \
        GTEST_SKIP() << "/usr/bin/python3 with numpy and scipy is missing"
} // namespace velmora::fx::test
