/*
 * Implements the multi-byte and text reads of the byte view, and two decoders that work through
 * it. Each read checks its range with `has` before touching the buffer, so callers can probe any
 * offset and get a zero, false or empty result instead of handling errors. The sample decoder and
 * the signature lookup hold no state and rely on those results.
 */
#include "import/module/ModuleBytes.h"

#include <cstring>

namespace velmora
{
uint16_t ModuleBytes::u16le (uint64_t offset) const noexcept
{
    if (! has (offset, 2))
        return 0;
    return (uint16_t) (bytes[offset] | (bytes[offset + 1] << 8));
}

uint16_t ModuleBytes::u16be (uint64_t offset) const noexcept
{
    if (! has (offset, 2))
        return 0;
    return (uint16_t) ((bytes[offset] << 8) | bytes[offset + 1]);
}

uint32_t ModuleBytes::u32le (uint64_t offset) const noexcept
{
    if (! has (offset, 4))
        return 0;
    // Each byte is widened before shifting, since a byte of 0x80 or more shifted by 24 as a plain
    // int would reach the sign bit.
    return (uint32_t) bytes[offset] | ((uint32_t) bytes[offset + 1] << 8) | ((uint32_t) bytes[offset + 2] << 16)
           | ((uint32_t) bytes[offset + 3] << 24);
}

uint32_t ModuleBytes::u32be (uint64_t offset) const noexcept
{
    if (! has (offset, 4))
        return 0;
    return ((uint32_t) bytes[offset] << 24) | ((uint32_t) bytes[offset + 1] << 16) | ((uint32_t) bytes[offset + 2] << 8)
           | (uint32_t) bytes[offset + 3];
}

bool ModuleBytes::matches (uint64_t offset, const char* text) const noexcept
{
    const auto count = (uint64_t) std::strlen (text);
    // The terminator is not compared, so a shorter text matches as a prefix: "FA0" matches "FA04"
    // and "FA08".
    return has (offset, count) && std::memcmp (bytes + offset, text, (size_t) count) == 0;
}

juce::String ModuleBytes::readFixedAsciiString (uint64_t offset, uint64_t maxLength) const
{
    if (offset >= length)
        return {};
    // The check above keeps this subtraction from wrapping.
    const auto end = offset + std::min (maxLength, length - offset);
    juce::String text;
    for (auto at = offset; at < end && bytes[at] != 0; ++at)
        if (bytes[at] >= 32 && bytes[at] <= 126)
            text += (juce::juce_wchar) bytes[at];
    return text.trim();
}

void decodePacked4BitSample (const ModuleBytes& bytes, uint64_t at, int frames, float* out)
{
    int8_t deltas[16];
    for (int i = 0; i < 16; ++i)
        deltas[i] = (int8_t) bytes.u8 (at + (uint64_t) i);
    int8_t value = 0;
    for (int f = 0; f < frames; ++f)
    {
        const auto byte = bytes.u8 (at + 16 + (uint64_t) f / 2);
        // The sum is kept in 8 bits and wraps, so 127 plus 1 gives -128. Byte 0x21 applies
        // deltas[1], then deltas[2]; with 5 and -3 from 0, the values are 5 and 2.
        value = (int8_t) (value + deltas[(f % 2 == 0 ? byte : byte >> 4) & 0x0F]);
        out[f] = (float) value / 128.0f;
    }
}

int getModChannelCount (const ModuleBytes& bytes)
{
    if (bytes.size() < 1084)
        return 0;
    static const std::pair<const char*, int> named[] = {
        { "M.K.", 4 }, { "M!K!", 4 }, { "M&K!", 4 }, { "N.T.", 4 }, { "FLT4", 4 }, { "EXO4", 4 },
        { "NSMS", 4 }, { "FA04", 4 }, { "FA06", 6 }, { "CD61", 6 }, { "OCTA", 8 }, { "CD81", 8 },
        { "FLT8", 8 }, { "EXO8", 8 }, { "FA08", 8 },
    };
    for (const auto& [signature, channels] : named)
        if (bytes.matches (1080, signature))
            return channels;

    const auto c0 = bytes.u8 (1080), c1 = bytes.u8 (1081);
    const auto isDigit = [] (uint8_t c) { return c >= '0' && c <= '9'; };
    if (c0 >= '1' && c0 <= '9' && bytes.matches (1081, "CHN"))
        return c0 - '0';
    if (c0 >= '0' && c0 <= '3' && isDigit (c1) && bytes.matches (1082, "CH"))
    {
        const int channels = (c0 - '0') * 10 + (c1 - '0');
        // Two digits can spell 00 to 39, so "16CH" gives 16 but "33CH" gives 0.
        return channels >= 2 && channels <= 32 ? channels : 0;
    }
    const auto c3 = bytes.u8 (1083);
    if (bytes.matches (1080, "TDZ") && c3 >= '1' && c3 <= '9')
        return c3 - '0';
    return 0;
}
} // namespace velmora
