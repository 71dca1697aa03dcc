#pragma once

#include "engine/MidiPorts.h"

#include <map>
#include <memory>
#include <vector>

namespace velmora
{
// MIDI ports laid out by hand, for machines without a MIDI sequencer: tests
// and the harness plug and unplug ports by name and read back every message
// the engine sent to each output, keyed by the output's identifier.
class StandInMidiPorts final : public MidiPortSystem
{
public:
    using SentMessages = std::map<juce::String, std::vector<juce::MidiMessage>>;

    juce::Array<MidiPortInfo> ins, outs;
    juce::StringArray busyInputs; // another program holds these
    juce::StringArray enabled;    // inputs the engine has open
    std::shared_ptr<SentMessages> sent = std::make_shared<SentMessages>();

    juce::Array<MidiPortInfo> inputs() override;
    juce::Array<MidiPortInfo> outputs() override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;
    bool enableInput (const juce::String& identifier, juce::MidiInputCallback* callback) override;
    void disableInput (const juce::String& identifier, juce::MidiInputCallback* callback) override;

    bool isEnabled (const juce::String& identifier) const;
    // Copies of what went to one output, and the same while forgetting it.
    std::vector<juce::MidiMessage> sentTo (const juce::String& identifier) const;
    std::vector<juce::MidiMessage> take (const juce::String& identifier);

private:
    // Outputs may be written from the audio thread while a test reads them.
    std::shared_ptr<juce::SpinLock> sentLock = std::make_shared<juce::SpinLock>();
    juce::CriticalSection portsLock;
};
} // namespace velmora
