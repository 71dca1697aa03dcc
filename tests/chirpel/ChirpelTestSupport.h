#pragma once

#include "plugins/chirpel/GbAudioProcessor.h"
#include "support/TestSupport.h"
#include "tests/support/PluginTestFixture.h"

#include <gtest/gtest.h>

namespace gameboy::test
{
using ChirpelTest = velmora::test::PluginTest<GbAudioProcessor, GbPresetLibrary>;

// One channel alone, clean and unfiltered but for the DC blockers, so a
// measurement sees the chip's own wave.
GbPatchParams soloPatch (int channel);

// `seconds` of the chip playing `note` from the start, the left side.
std::vector<float> renderChip (GbSoundChip& chip, const GbPatchParams& patch, int note, double seconds, double rate = 48000.0);

// Runs a Python program over a float32 raw file of the samples (argv[1]) with
// the rate as argv[2]; returns its standard output, or empty on failure.
juce::String runPython (const juce::String& program, const std::vector<float>& samples, double rate, const juce::File& folder);

// Rising zero crossings per second over [from, to) seconds.
double crossingFrequency (const std::vector<float>& samples, double rate, double from, double to);

// Runs the message loop until the updates posted so far have arrived.
void pumpMessages();
} // namespace gameboy::test
