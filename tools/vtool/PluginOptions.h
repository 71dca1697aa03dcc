#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vtool
{
// Applies the options the instrument plug-in commands take before their
// operation, in the order given: "--program N" and "--set ID=VALUE" (VALUE in
// parameter units, a choice as its index). Returns the index of the first
// argument after them, or -1 once it has printed why an option was refused.
int applyPluginOptions (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters,
                        const juce::StringArray& args, const juce::String& pluginName);

// The arguments after the operation at `at`.
juce::StringArray operationArguments (const juce::StringArray& args, int at);
} // namespace vtool
