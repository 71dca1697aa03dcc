#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace velmora
{
struct MidiPortInfo
{
    juce::String name;
    juce::String identifier;
};

// One open MIDI output. sendNow may be called from the audio thread.
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;
    virtual void sendNow (const juce::MidiMessage& message) = 0;
};

// The machine's MIDI ports as the engine sees them. The default one lists and
// opens the system's devices through JUCE; a machine without a MIDI
// sequencer simply lists none, and tests put a stand-in in its place.
class MidiPortSystem
{
public:
    virtual ~MidiPortSystem() = default;

    virtual juce::Array<MidiPortInfo> inputs() = 0;
    virtual juce::Array<MidiPortInfo> outputs() = 0;
    virtual std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) = 0;
    // Enables the input with `callback` as its receiver; false when the port
    // could not be enabled (another program may hold it).
    virtual bool enableInput (const juce::String& identifier, juce::MidiInputCallback* callback) = 0;
    virtual void disableInput (const juce::String& identifier, juce::MidiInputCallback* callback) = 0;

    static std::unique_ptr<MidiPortSystem> createForDevices (juce::AudioDeviceManager& deviceManager);
};
} // namespace velmora
