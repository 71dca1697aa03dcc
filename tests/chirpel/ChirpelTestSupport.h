#pragma once

#include "plugins/chirpel/GbAudioProcessor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace gameboy::test
{
// A private HOME, so the user bank folder is a fresh one for every test.
class ChirpelTest : public velmora::test::TempHomeTest
{
protected:
    static juce::File bankFolder() { return GbPresetLibrary::getUserBankFolder(); }

    static void writeText (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
    }

    static void setParameter (GbAudioProcessor& p, const char* id, float value)
    {
        auto* parameter = p.getValueTreeState().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
};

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
