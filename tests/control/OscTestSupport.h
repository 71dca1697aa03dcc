#pragma once

#include "control/OscController.h"

#include <memory>
#include <vector>

namespace velmora::test
{
// Keeps every feedback message the controller sends, so a test reads what a
// peer would have received without a socket.
struct RecordingFeedbackPort final : public sync::OscFeedbackPort
{
    using Log = std::vector<juce::OSCMessage>;

    explicit RecordingFeedbackPort (std::shared_ptr<Log> sink) : sent (std::move (sink)) {}

    bool connect (const juce::String& h, int p) override
    {
        host = h;
        port = p;
        return true;
    }
    void disconnect() override {}
    void send (const juce::OSCMessage& message) override { sent->push_back (message); }

    std::shared_ptr<Log> sent;
    juce::String host;
    int port = 0;
};

inline juce::OSCMessage oscMessage (const juce::String& address, const std::vector<juce::OSCArgument>& args = {})
{
    juce::OSCMessage message { juce::OSCAddressPattern (address) };
    for (const auto& arg : args)
        message.addArgument (arg);
    return message;
}

// "address arg arg" with ints, floats and strings as oscdump prints them.
inline juce::String describe (const juce::OSCMessage& message)
{
    auto text = message.getAddressPattern().toString();
    for (const auto& arg : message)
    {
        if (arg.isInt32())
            text << " i" << arg.getInt32();
        else if (arg.isFloat32())
            text << " f" << juce::String (arg.getFloat32(), 4);
        else if (arg.isString())
            text << " s" << arg.getString();
        else
            text << " ?";
    }
    return text;
}

// A UDP port nobody on this machine is bound to at the moment of asking.
inline int freeUdpPort()
{
    juce::DatagramSocket probe (false);
    probe.bindToPort (0, "127.0.0.1");
    return probe.getBoundPort();
}
} // namespace velmora::test
