/*
 * Plays the part of the MIDI system from lists held in memory. Opening a listed output returns a
 * port that appends each message to a shared map under its identifier, and sentTo and take read
 * that map back. The port lists and the message map have separate locks, so sending a message
 * never waits for a port query.
 */
#include "engine/StandInMidiPorts.h"

namespace velmora
{
namespace
{
    class RecordingOutput final : public MidiOutputPort
    {
    public:
        RecordingOutput (juce::String i, std::shared_ptr<StandInMidiPorts::SentMessages> s, std::shared_ptr<juce::SpinLock> l)
            : id (std::move (i)), sink (std::move (s)), lock (std::move (l))
        {
        }

        void sendNow (const juce::MidiMessage& m) override
        {
            const juce::SpinLock::ScopedLockType guard (*lock);
            (*sink)[id].push_back (m);
        }

    private:
        juce::String id;
        // Shared ownership keeps the map and its lock alive for a port that outlives the object
        // which opened it.
        std::shared_ptr<StandInMidiPorts::SentMessages> sink;
        std::shared_ptr<juce::SpinLock> lock;
    };
} // namespace

juce::Array<MidiPortInfo> StandInMidiPorts::inputs()
{
    const juce::ScopedLock guard (portsLock);
    return ins;
}

juce::Array<MidiPortInfo> StandInMidiPorts::outputs()
{
    const juce::ScopedLock guard (portsLock);
    return outs;
}

std::unique_ptr<MidiOutputPort> StandInMidiPorts::openOutput (const juce::String& identifier)
{
    const juce::ScopedLock guard (portsLock);
    for (const auto& o : outs)
        if (o.identifier == identifier)
            return std::make_unique<RecordingOutput> (identifier, sent, sentLock);
    return nullptr;
}

bool StandInMidiPorts::enableInput (const juce::String& identifier, juce::MidiInputCallback*)
{
    const juce::ScopedLock guard (portsLock);
    // A busy input is refused and the enabled list stays as it was. The callback is neither kept
    // nor called.
    if (busyInputs.contains (identifier))
        return false;
    enabled.addIfNotAlreadyThere (identifier);
    return true;
}

void StandInMidiPorts::disableInput (const juce::String& identifier, juce::MidiInputCallback*)
{
    const juce::ScopedLock guard (portsLock);
    enabled.removeString (identifier);
}

bool StandInMidiPorts::isEnabled (const juce::String& identifier) const
{
    const juce::ScopedLock guard (portsLock);
    return enabled.contains (identifier);
}

std::vector<juce::MidiMessage> StandInMidiPorts::sentTo (const juce::String& identifier) const
{
    const juce::SpinLock::ScopedLockType guard (*sentLock);
    const auto found = sent->find (identifier);
    return found != sent->end() ? found->second : std::vector<juce::MidiMessage> {};
}

std::vector<juce::MidiMessage> StandInMidiPorts::take (const juce::String& identifier)
{
    const juce::SpinLock::ScopedLockType guard (*sentLock);
    // Indexing adds an empty entry for an identifier not seen before, so the result is then an
    // empty list. The clear gives the moved-from vector a defined, empty state for later messages.
    auto messages = std::move ((*sent)[identifier]);
    (*sent)[identifier].clear();
    return messages;
}
} // namespace velmora
