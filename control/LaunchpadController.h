#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace velmora
{
class AudioEngine;

// 0 none, 1 first-generation Launchpad / Mini / S, 2 MK2, 3 Pro, 4 Mini MK3,
// 5 X, 6 Pro MK3.
using LaunchpadModel = int;

// The model a MIDI port's name belongs to, 0 when it is no Launchpad.
LaunchpadModel detectLaunchpadModel (const juce::String& portName);
juce::String launchpadModelName (LaunchpadModel model);

// Novation Launchpad grids connected as MIDI ports. This form recognises the
// ports and owns no outputs yet: grid presses are not translated and no LED
// frame is drawn, so a Launchpad's messages reach neither the mapper nor the
// instruments.
class LaunchpadController
{
public:
    explicit LaunchpadController (AudioEngine* owner) : engine (owner) {}

    // Message thread, from the engine's port scan.
    void openOutput() {}
    // Puts every open output back into its standalone mode and closes it.
    void closeOutputs() {}
    // MIDI thread: true when `translated` is a note for the engine's routing.
    bool mapIncoming (const juce::String& portName, const juce::MidiMessage& message, juce::MidiMessage& translated);

private:
    [[maybe_unused]] AudioEngine* engine;
};
} // namespace velmora
