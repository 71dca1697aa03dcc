// The datagram reader every received byte goes through before any command:
// well-formed datagrams give their messages in order, and any fault refuses
// the whole datagram, so nothing of it reaches the song.
#include "control/OscCommand.h"
#include "control/OscTestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test::osc;
using sync::OscReceivedMessage;
using sync::parseOscPacket;

namespace
{
// "address arg arg", the address as it arrived.
juce::String describeAll (const std::vector<OscReceivedMessage>& messages)
{
    // Each message becomes one entry and the entries are joined with a bar, so a single string
    // compare checks count, order, addresses and arguments at once. No messages give an empty
    // string, which is what the empty bundle expects.
    juce::StringArray lines;
    for (const auto& m : messages)
    {
        auto line = m.address;
        for (const auto& arg : m.message)
        {
            // The letter in front keeps types apart: an int 1 reads "i1" and a float 1 reads
            // "f1.00", so one cannot pass for the other. A blob shows only its size, so its bytes
            // are not compared here.
            if (arg.isInt32())
                line << " i" << arg.getInt32();
            else if (arg.isFloat32())
                line << " f" << juce::String (arg.getFloat32(), 2);
            else if (arg.isString())
                line << " s" << arg.getString();
            else if (arg.isBlob())
                line << " b" << (int) arg.getBlob().getSize();
            else if (arg.isColour())
                line << " r" << juce::String::toHexString ((int) arg.getColour().toInt32());
        }
        lines.add (line);
    }
    return lines.joinIntoString ("|");
}

// Wraps a packet in bundles from the inside out. Each level puts 20 bytes in front: 8 for the
// "#bundle" string, 8 for the time tag and 4 for the element size. At 3000 levels around a 20-byte
// query that is 60,020 bytes, which still fits in one UDP datagram.
Bytes nested (int levels, const Bytes& innermost)
{
    auto packet = innermost;
    // The size field is taken from the packet as it stands before this turn replaces it, so each
    // bundle states exactly the length of what it encloses.
    for (int i = 0; i < levels; ++i)
        packet = join ({ str ("#bundle"), i32 (0), i32 (1), i32 ((uint32_t) packet.size()), packet });
    return packet;
}
} // namespace

// Both the verdict and the exact messages are compared, because a reader that accepts a datagram
// but loses or reorders messages would be wrong too.
TEST (OscPacket, WellFormedDatagramsGiveTheirMessagesInOrder)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        juce::String messages;
    };
    // The row with every type sends -7 as its unsigned 32-bit pattern and expects a signed value
    // back. Its blob has three bytes and one zero of padding, and only the three count. UTF-8
    // beyond ASCII is kept in a string argument, while the last row leaves out an address that
    // holds it.
    const std::vector<Case> cases {
        { "one float", message ("/velmora/track/1/volume", "f", f32 (0.5f)), "/velmora/track/1/volume f0.50" },
        { "every type JUCE takes",
          message ("/velmora/x", "isbr",
                   join ({ i32 ((uint32_t) -7), str ("Caf\xc3\xa9"), i32 (3), { 1, 2, 3, 0 }, i32 (0x11223344) })),
          juce::String::fromUTF8 ("/velmora/x i-7 sCaf\xc3\xa9 b3 r11223344") },
        { "no arguments", message ("/velmora/ping", ""), "/velmora/ping" },
        // JUCE's address pattern would drop the slash; the command table needs it.
        { "a trailing slash is kept", message ("/velmora/track/1/volume/", "f", f32 (1.0f)), "/velmora/track/1/volume/ f1.00" },
        { "bundles in element order",
          bundle ({ message ("/a", "i", i32 (1)), bundle ({ message ("/b", "i", i32 (2)) }), message ("/c", "i", i32 (3)) }),
          "/a i1|/b i2|/c i3" },
        { "an empty bundle", bundle ({}), "" },
        { "deep nesting, no recursion", nested (3000, message ("/velmora/query", "")), "/velmora/query" },
        // Well formed, but no command can match them: left out, the rest kept.
        { "addresses outside printable ASCII",
          bundle ({ message ("/velmora/caf\xc3\xa9", ""), message ("/velmora/a b", ""), message ("/velmora/#", ""),
                    message ("/velmora/ping", "") }),
          "/velmora/ping" },
    };
    for (const auto& c : cases)
    {
        std::vector<OscReceivedMessage> messages;
        EXPECT_TRUE (parseOscPacket (c.bytes.data(), c.bytes.size(), messages)) << c.what;
        EXPECT_EQ (describeAll (messages), c.messages) << c.what;
    }
}

// Every row must be refused and must also leave no message behind, however much of the datagram
// was readable before the fault.
TEST (OscPacket, AnyFaultRefusesTheWholeDatagram)
{
    // A valid message that rows below combine with a fault, so that a reader which hands over what
    // it has read so far is caught.
    const auto mute = message ("/velmora/track/1/mute", "i", i32 (1));
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    // Rows that start with an empty bundle append the element by hand, which lets them state a
    // wrong size. For example, one promises 64 bytes where the mute message has only 32. The blob
    // size 0x7fffffff cannot be rounded up to a multiple of four in a signed 32-bit int without
    // overflow.
    const std::vector<Case> cases {
        // "/" and the lone byte 0xAF, which ended the program inside JUCE's receiver.
        { "address that is not UTF-8", { 0x2f, 0xaf, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00 } },
        { "address with an overlong UTF-8 form", message ("/velmora/\xc0\xaf", "") },
        { "size not a multiple of four", { '/', 'a', 0, 0, ',', 0, 0 } },
        { "empty", {} },
        { "address without its NUL", { '/', 'v', 'e', 'l', 'm', 'o', 'r', 'a' } },
        { "padding that is not zero", join ({ Bytes { '/', 'a', 0, 'x' }, str (",") }) },
        { "no type tags", str ("/velmora/ping") },
        { "type tags without the comma", join ({ str ("/velmora/transport/bpm"), str ("f"), f32 (120.0f) }) },
        { "a type JUCE does not take", message ("/velmora/transport/bpm", "d", join ({ i32 (0), i32 (0) })) },
        { "int promised, none there", message ("/velmora/transport/bpm", "i") },
        { "string not UTF-8", message ("/velmora/transport/bpm", "s", str ("\xff")) },
        { "string past the end", message ("/velmora/transport/bpm", "s", Bytes { '1', '2', '0', '0' }) },
        { "blob longer than the datagram", message ("/velmora/x", "b", join ({ i32 (0x7fffffff), i32 (0) })) },
        { "blob of negative size", message ("/velmora/x", "b", join ({ i32 (0xffffffff), i32 (0) })) },
        { "blob padding that is not zero", message ("/velmora/x", "b", join ({ i32 (1), { 7, 7, 0, 0 } })) },
        { "bytes after the arguments", join ({ mute, i32 (0) }) },
        { "bundle without its time tag", join ({ str ("#bundle"), i32 (0) }) },
        { "element longer than the bundle", join ({ bundle ({}), i32 (64), mute }) },
        { "element of size zero", join ({ bundle ({}), i32 (0) }) },
        { "element size not a multiple of four", join ({ bundle ({}), i32 (6), str ("/a"), Bytes { 0, 0, 0, 0 } }) },
        { "element that is neither message nor bundle", join ({ bundle ({}), i32 (4), Bytes { 'x', 0, 0, 0 } }) },
        // A good message beside a broken one: nothing of the datagram is carried out.
        { "good and broken in one bundle", bundle ({ mute, message ("/velmora/x", "s", str ("\xed\xa0\x80")) }) },
        { "broken deep inside", nested (3000, message ("/velmora/query", "i")) },
        { "neither message nor bundle", str ("velmora") },
    };
    for (const auto& c : cases)
    {
        // The vector starts with an old message in it, so finding it empty afterwards shows that a
        // refusal clears the output and does not merely add nothing.
        std::vector<OscReceivedMessage> messages { { "/stale", juce::OSCMessage (juce::OSCAddressPattern ("/stale")) } };
        EXPECT_FALSE (parseOscPacket (c.bytes.data(), c.bytes.size(), messages)) << c.what;
        EXPECT_TRUE (messages.empty()) << c.what;
    }
}

TEST (OscPacket, ATrailingOrDoubledSlashMatchesNoCommand)
{
    // The address is passed to the decoder separately, so the pattern inside this message plays no
    // part. The same valid float serves all the addresses.
    const juce::OSCMessage half (juce::OSCAddressPattern ("/x"), 0.5f);
    // The counterpart to the loop below: with this argument the plain address decodes to a track
    // command, so its variants with extra slashes fail because of the address alone.
    EXPECT_EQ (sync::decodeOscCommand ("/velmora/track/1/volume", half).kind, sync::OscCommand::Kind::track);
    for (const auto* address : { "/velmora/track/1/volume/", "/velmora/track//1/volume", "/velmora/ping/", "/velmora/" })
        EXPECT_EQ (sync::decodeOscCommand (address, half).kind, sync::OscCommand::Kind::none) << address;
}
