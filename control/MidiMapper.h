#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace velmora
{
class AudioEngine;

// Maps controller messages to song actions through controller profiles and
// MIDI learn. This form has no profiles yet, so it consumes nothing and every
// message goes on to the engine's routing.
class MidiMapper
{
public:
    explicit MidiMapper (AudioEngine& owner) : engine (owner) {}

    // MIDI thread: true when the message was consumed by a mapping.
    bool handleIncoming (const juce::String& portName, const juce::MidiMessage& message);

private:
    [[maybe_unused]] AudioEngine& engine;
};
} // namespace velmora
