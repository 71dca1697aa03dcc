/*
 * Backs the engine's port interface with the system's MIDI devices through JUCE. Outputs are
 * opened directly and handed to the caller as owned objects, while inputs go through a shared
 * juce::AudioDeviceManager, which keeps the open devices and calls the receivers. Ports are
 * addressed by identifier; the name is just carried along for the lists.
 */
#include "engine/MidiPorts.h"

namespace velmora
{
namespace
{
    juce::Array<MidiPortInfo> toPortInfos (const juce::Array<juce::MidiDeviceInfo>& devices)
    {
        juce::Array<MidiPortInfo> result;
        for (const auto& d : devices)
            result.add ({ d.name, d.identifier });
        return result;
    }

    class DeviceOutputPort final : public MidiOutputPort
    {
    public:
        // The device must not be null: sendNow uses it unchecked, and openOutput builds a port
        // only after the open succeeded.
        explicit DeviceOutputPort (std::unique_ptr<juce::MidiOutput> d) : device (std::move (d)) {}
        void sendNow (const juce::MidiMessage& message) override { device->sendMessageNow (message); }

    private:
        std::unique_ptr<juce::MidiOutput> device;
    };

    class DevicePortSystem final : public MidiPortSystem
    {
    public:
        explicit DevicePortSystem (juce::AudioDeviceManager& m) : manager (m) {}

        juce::Array<MidiPortInfo> inputs() override { return toPortInfos (juce::MidiInput::getAvailableDevices()); }
        juce::Array<MidiPortInfo> outputs() override { return toPortInfos (juce::MidiOutput::getAvailableDevices()); }

        std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
        {
            if (auto device = juce::MidiOutput::openDevice (identifier))
                return std::make_unique<DeviceOutputPort> (std::move (device));
            return nullptr;
        }

        bool enableInput (const juce::String& identifier, juce::MidiInputCallback* callback) override
        {
            manager.setMidiInputDeviceEnabled (identifier, true);
            // Enabling returns no result, so the manager is asked afterwards; on failure no
            // callback has been registered.
            if (! manager.isMidiInputDeviceEnabled (identifier))
                return false;
            manager.addMidiInputDeviceCallback (identifier, callback);
            return true;
        }

        void disableInput (const juce::String& identifier, juce::MidiInputCallback* callback) override
        {
            // The reverse order of enableInput: the receiver is detached before the device is
            // switched off.
            manager.removeMidiInputDeviceCallback (identifier, callback);
            manager.setMidiInputDeviceEnabled (identifier, false);
        }

    private:
        // Held by reference, so the manager must outlive this object.
        juce::AudioDeviceManager& manager;
    };
} // namespace

std::unique_ptr<MidiPortSystem> MidiPortSystem::createForDevices (juce::AudioDeviceManager& deviceManager)
{
    return std::make_unique<DevicePortSystem> (deviceManager);
}
} // namespace velmora
