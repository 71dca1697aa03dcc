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

// A saved state of this tree, with every parameter value that is not a finite
// number ("nan", "abc", "") taken out, so the parameter takes its default
// rather than a NaN the sound would play or a 0 that silences it
// (out-of-range numbers are clamped by the parameters themselves); nothing
// when the data is not a state of this tree or nests deeper than one does.
std::optional<juce::ValueTree> readStateTree (juce::AudioProcessorValueTreeState& parameters, const void* data,
                                              int sizeInBytes);

// A stored index as an int: absent, non-finite or unreadable values give 0,
// and huge ones saturate instead of wrapping.
int storedIndex (const juce::var& value);

// Replaces the parameter state with a saved one and returns the program it
// names; nothing when the data is not a state of this tree. A parameter value
// that is not a finite number (or no number at all) counts as absent, so the
// parameter takes its default rather than a NaN the sound would play. Absent
// or unreadable indexes read as 0, huge ones saturate.
std::optional<StoredProgram> readProcessorState (juce::AudioProcessorValueTreeState& parameters, const void* data,
                                                 int sizeInBytes);
} // namespace plugincommon
