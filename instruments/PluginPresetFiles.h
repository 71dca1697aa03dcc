#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace velmora
{
// Puts a preset file into a plug-in instance: the host's own ".velmorapreset"
// (the instance's raw state), a VST3 ".vstpreset" (through the VST3 client's
// preset call) or a VST 2 ".fxp" program (a parameter list, or an opaque
// chunk that becomes the VST3 component state). A file whose content is not
// what its extension says is refused with a message, never handed over as raw
// state. Message thread; the caller keeps the audio thread off the instance.
bool loadPluginPresetFile (juce::AudioProcessor* instance, const juce::File& file, juce::String* error = nullptr);

// Replaces the component state of a VST3 instance with an opaque VST 2 chunk
// and keeps its edit-controller state.
bool applyVstPresetToState (juce::AudioProcessor* instance, const juce::MemoryBlock& chunk);

// Writes the instance's preset in the form the file's extension names:
// ".vstpreset" through the VST3 client, ".fxp" as an opaque-chunk program of
// the VST3 component state, anything else as raw state (".velmorapreset").
// The target is replaced whole through a temporary file.
bool savePluginPresetFileAs (juce::AudioProcessor* instance, const juce::File& file, juce::String* error = nullptr);

// The instance's raw state bytes into a file, replaced whole.
bool writePresetBytes (const juce::File& file, const juce::MemoryBlock& bytes, juce::String* error = nullptr);

// Calls `use` with the VST3 client of a hosted VST3 instance and returns
// true; false for any other processor. JUCE's client lives on the stack of
// the visit, so it is only good inside `use`.
bool withVst3Client (juce::AudioProcessor* instance, const std::function<void (const juce::ExtensionsVisitor::VST3Client&)>& use);
} // namespace velmora
