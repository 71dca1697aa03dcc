#pragma once

#include <juce_osc/juce_osc.h>

#include <cstddef>
#include <vector>

namespace velmora::sync
{
// One message of a received datagram. `address` is the text as it arrived,
// so a trailing "/" is still there (JUCE's address pattern drops it);
// `message` carries the arguments.
struct OscReceivedMessage
{
    juce::String address;
    juce::OSCMessage message;
};

// The largest datagram the receive socket takes in one read.
inline constexpr size_t kMaxOscDatagramBytes = 65536;

// Reads one OSC datagram (a message or a bundle, bundles nested at any depth)
// into its messages in element order, time tags dropped. Every size, offset,
// padding byte, type tag and text is checked against the bytes before anything
// is built, and strings must be UTF-8: a datagram with any fault gives false
// and no messages at all. Argument types are those JUCE's own receiver takes
// (i, f, s, b, r). Messages whose address no command can match (characters
// outside printable ASCII, blanks, '#') are left out, so the address pattern
// JUCE builds for the rest can never throw.
bool parseOscPacket (const void* data, size_t size, std::vector<OscReceivedMessage>& messages);
} // namespace velmora::sync
