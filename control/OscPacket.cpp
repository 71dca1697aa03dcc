/*
 * Turns the raw bytes of one OSC datagram into a list of messages, and rejects the whole datagram
 * at the first thing that does not fit. parseOscPacket keeps a stack of byte spans: a span
 * starting with '/' is read as a message, and one starting with the bundle mark is split into
 * further spans. PacketReader holds only the data pointer; the position travels through its read
 * methods as `at`, which moves past what was taken and is bounded by `end`. Results gather in a
 * local list and reach the caller only after the last span has passed.
 */
#include "control/OscPacket.h"

#include "control/McpHttp.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

namespace velmora::sync
{
namespace
{
// Rounds up to a multiple of four: 5 gives 8, and 8 stays 8. Close to the largest size_t the sum
// would wrap to a small value, so n has to be bounded first.
constexpr size_t padded (size_t n) noexcept { return (n + 3) & ~(size_t) 3; }

// Reads one datagram between fixed limits; every read checks the bytes it
// needs are there before it looks at them.
class PacketReader
{
public:
    // Keeps the pointer without copying, so the datagram must outlive the reader.
    explicit PacketReader (const uint8_t* d) : data (d) {}

    bool readInt32 (size_t& at, size_t end, uint32_t& value) const
    {
        // `at > end` is tested first because the subtraction is unsigned and would wrap to a huge
        // count. On failure neither `at` nor `value` changes.
        if (at > end || end - at < 4)
            return false;
        value = ((uint32_t) data[at] << 24) | ((uint32_t) data[at + 1] << 16) | ((uint32_t) data[at + 2] << 8)
                | (uint32_t) data[at + 3];
        at += 4;
        return true;
    }

    // An OSC string: its bytes, a NUL, then NULs up to a multiple of four,
    // all before `end`. `bytes` and `length` give the text without its NULs.
    bool readString (size_t& at, size_t end, const char*& bytes, size_t& length) const
    {
        if (at >= end)
            return false;
        const auto* start = data + at;
        const auto* nul = static_cast<const uint8_t*> (std::memchr (start, 0, end - at));
        if (nul == nullptr)
            return false;
        length = (size_t) (nul - start);
        // The NUL counts towards the padding: "abc" takes 4 bytes, while "abcd" takes 8.
        const auto total = padded (length + 1);
        if (total > end - at)
            return false;
        for (size_t i = length; i < total; ++i)
            if (start[i] != 0)
                return false;
        bytes = reinterpret_cast<const char*> (start);
        at += total;
        return true;
    }

    bool readText (size_t& at, size_t end, juce::String& text) const
    {
        const char* bytes = nullptr;
        size_t length = 0;
        if (! readString (at, end, bytes, length))
            return false;
        if (length == 0)
        {
            text = {};
            return true;
        }
        return mcp::decodeUtf8 (bytes, length, text);
    }

    bool readBlob (size_t& at, size_t end, juce::MemoryBlock& blob) const
    {
        uint32_t length = 0;
        // The raw length is compared before it is padded: with a 32-bit size_t, 0xffffffff would
        // pad to 0 and pass the last test. A blob of 5 bytes needs 8 after its length word.
        if (! readInt32 (at, end, length) || (size_t) length > end - at || padded (length) > end - at)
            return false;
        for (size_t i = length; i < padded (length); ++i)
            if (data[at + i] != 0)
                return false;
        blob.replaceAll (data + at, length);
        at += padded (length);
        return true;
    }

    // One message filling [at, end) exactly; `out` stays empty for one that
    // is well formed but has an address no command can match.
    bool readMessage (size_t at, size_t end, std::optional<OscReceivedMessage>& out) const
    {
        const char* addressBytes = nullptr;
        size_t addressLength = 0;
        if (! readString (at, end, addressBytes, addressLength) || addressLength == 0 || addressBytes[0] != '/')
            return false;
        bool matchable = true;
        for (size_t i = 0; i < addressLength; ++i)
        {
            const auto c = (unsigned char) addressBytes[i];
            if (c < 0x21 || c > 0x7e || c == '#')
                matchable = false;
        }
        if (! matchable)
        {
            // An address that will be dropped must still be UTF-8, or the datagram fails. A
            // matchable one is plain ASCII, so it needs no such check.
            juce::String ignored;
            if (! mcp::decodeUtf8 (addressBytes, addressLength, ignored))
                return false;
        }

        const char* tags = nullptr;
        size_t tagCount = 0;
        if (! readString (at, end, tags, tagCount) || tagCount == 0 || tags[0] != ',')
            return false;

        // The whole message is checked before any of it is built.
        std::vector<juce::OSCArgument> arguments;
        // The leading comma is counted in tagCount: ",if" gives 3 and has two arguments.
        arguments.reserve (tagCount - 1);
        for (size_t i = 1; i < tagCount; ++i)
        {
            uint32_t word = 0;
            switch (tags[i])
            {
                case 'i':
                    if (! readInt32 (at, end, word))
                        return false;
                    arguments.emplace_back ((juce::int32) word);
                    break;
                case 'f':
                {
                    if (! readInt32 (at, end, word))
                        return false;
                    float value;
                    // The word is already in host order, so copying its bits gives the float:
                    // 0x3f800000 becomes 1.0.
                    std::memcpy (&value, &word, sizeof (value));
                    arguments.emplace_back (value);
                    break;
                }
                case 's':
                {
                    juce::String text;
                    if (! readText (at, end, text))
                        return false;
                    arguments.emplace_back (text);
                    break;
                }
                case 'b':
                {
                    juce::MemoryBlock blob;
                    if (! readBlob (at, end, blob))
                        return false;
                    arguments.emplace_back (std::move (blob));
                    break;
                }
                case 'r':
                    if (! readInt32 (at, end, word))
                        return false;
                    arguments.emplace_back (juce::OSCColour::fromInt32 (word));
                    break;
                default:
                    // The size of an unknown argument is not known either, so it cannot be skipped
                    // to reach the next one.
                    return false;
            }
        }
        if (at != end)
            return false;

        out.reset();
        // Dropped only here, after its arguments have been checked like those of any other
        // message.
        if (! matchable)
            return true;
        const auto address = juce::String::fromUTF8 (addressBytes, (int) addressLength);
        OscReceivedMessage received { address, juce::OSCMessage (juce::OSCAddressPattern (address)) };
        for (auto& argument : arguments)
            received.message.addArgument (std::move (argument));
        out = std::move (received);
        return true;
    }

    const uint8_t* const data;
};

bool isBundleAt (const uint8_t* data, size_t at, size_t end)
{
    // Needs at <= end, as the subtraction is unsigned; the caller turns away empty spans first.
    return end - at >= 8 && std::memcmp (data + at, "#bundle\0", 8) == 0;
}
} // namespace

bool parseOscPacket (const void* bytes, size_t size, std::vector<OscReceivedMessage>& messages)
{
    messages.clear();
    if (bytes == nullptr || size == 0 || size % 4 != 0 || size > kMaxOscDatagramBytes)
        return false;

    const auto* data = static_cast<const uint8_t*> (bytes);
    const PacketReader reader (data);
    std::vector<OscReceivedMessage> found;

    // Elements still to read, the next one last; a bundle pushes its
    // elements in reverse, so any depth needs no recursion.
    struct Span
    {
        size_t begin, end;
    };
    std::vector<Span> pending { { 0, size } };
    while (! pending.empty())
    {
        const auto span = pending.back();
        pending.pop_back();
        if (span.begin >= span.end)
            return false;

        if (data[span.begin] == '/')
        {
            std::optional<OscReceivedMessage> message;
            if (! reader.readMessage (span.begin, span.end, message))
                return false;
            if (message)
                found.push_back (std::move (*message));
            continue;
        }

        if (! isBundleAt (data, span.begin, span.end) || span.end - span.begin < 16)
            return false;
        auto at = span.begin + 16; // "#bundle" and the time tag
        // Entries below this index are later elements of enclosing bundles and must keep their
        // order.
        const auto firstChild = pending.size();
        while (at < span.end)
        {
            uint32_t length = 0;
            // `at` is now past the length word, so the length is compared with what follows it. In
            // a 32-byte bundle holding one 12-byte message, the word is at 16 and the child spans
            // 20 to 32. Each child is therefore smaller than its bundle, which is why the outer
            // loop ends.
            if (! reader.readInt32 (at, span.end, length) || length == 0 || length % 4 != 0
                || (size_t) length > span.end - at)
                return false;
            pending.push_back ({ at, at + length });
            at += length;
        }
        // Children A, B, C end up stacked as C, B, A, so A is read next. If A is itself a bundle,
        // its children go on top and are read before B.
        std::reverse (pending.begin() + (std::ptrdiff_t) firstChild, pending.end());
    }

    messages = std::move (found);
    return true;
}
} // namespace velmora::sync
