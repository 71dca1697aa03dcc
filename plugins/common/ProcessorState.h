#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace plugincommon
{
// The program a saved state names beside the parameter values: the bank and
// preset it was on and the name of a patch loaded from a file (empty for a
// bank preset).
struct StoredProgram
{
    int bankIndex = 0;
    int presetIndex = 0;
    juce::String customPresetName;
};

// The parameter tree with the program's properties ("bankIndex",
// "presetIndex", "customPresetName"), as XML in JUCE's binary wrapper.
void writeProcessorState (juce::AudioProcessorValueTreeState& parameters, const StoredProgram& program,
                          juce::MemoryBlock& destData);

// Replaces the parameter state with a saved one and returns the program it
// names; nothing when the data is not a state of this tree. A parameter value
// that is not a finite number counts as absent, so the parameter takes its
// default rather than a NaN the sound would play. Absent or unreadable indexes
// read as 0, huge ones saturate.
std::optional<StoredProgram> readProcessorState (juce::AudioProcessorValueTreeState& parameters, const void* data,
                                                 int sizeInBytes);
} // namespace plugincommon
