#pragma once

#include "control/OscController.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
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

// Keeps the lines written to JUCE's log while it lives.
struct CapturedLog final : public juce::Logger
{
    CapturedLog() { juce::Logger::setCurrentLogger (this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }

    juce::StringArray lines;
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

// OSC on the wire, written by hand so a test can also write it wrong.
namespace osc
{
using Bytes = std::vector<uint8_t>;

inline Bytes join (std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& part : parts)
        out.insert (out.end(), part.begin(), part.end());
    return out;
}

// The text, its NUL and the NULs up to a multiple of four.
inline Bytes str (const std::string& text)
{
    Bytes out (text.begin(), text.end());
    out.push_back (0);
    while (out.size() % 4 != 0)
        out.push_back (0);
    return out;
}

inline Bytes i32 (uint32_t v)
{
    return { (uint8_t) (v >> 24), (uint8_t) (v >> 16), (uint8_t) (v >> 8), (uint8_t) v };
}

inline Bytes f32 (float f)
{
    uint32_t v;
    std::memcpy (&v, &f, 4);
    return i32 (v);
}

inline Bytes message (const std::string& address, const std::string& tags, const Bytes& arguments = {})
{
    return join ({ str (address), str ("," + tags), arguments });
}

inline Bytes bundle (std::initializer_list<Bytes> elements)
{
    auto out = join ({ str ("#bundle"), i32 (0), i32 (1) });
    for (const auto& e : elements)
        out = join ({ out, i32 ((uint32_t) e.size()), e });
    return out;
}
} // namespace osc

// A UDP port nobody on this machine is bound to at the moment of asking.
inline int freeUdpPort()
{
    juce::DatagramSocket probe (false);
    probe.bindToPort (0, "127.0.0.1");
    return probe.getBoundPort();
}
} // namespace velmora::test
