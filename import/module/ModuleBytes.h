#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <algorithm>
#include <cstdint>

namespace velmora
{
// A read-only view of a module file's bytes. Every read takes an absolute
// offset; a value whose bytes are not all inside the data reads as 0 and a
// text that starts at or past the end reads as empty, so a truncated or
// lying file never reads outside its buffer. Offsets are 64-bit and every
// sum is checked, so no offset a file announces can wrap around.
class ModuleBytes
{
public:
    ModuleBytes() = default;
    ModuleBytes (const void* data, uint64_t size) noexcept
        : bytes (static_cast<const uint8_t*> (data)), length (data != nullptr ? size : 0)
    {
    }

    uint64_t size() const noexcept { return length; }
    const uint8_t* data() const noexcept { return bytes; }

    // True when `count` bytes from `offset` lie inside the data.
    bool has (uint64_t offset, uint64_t count) const noexcept { return offset <= length && count <= length - offset; }

    // offset + count, or the largest value when that would not fit (a position no data reaches).
    static uint64_t advance (uint64_t offset, uint64_t count) noexcept
    {
        return count > UINT64_MAX - offset ? UINT64_MAX : offset + count;
    }

    uint8_t u8 (uint64_t offset) const noexcept { return has (offset, 1) ? bytes[offset] : 0; }
    uint16_t u16le (uint64_t offset) const noexcept;
    uint16_t u16be (uint64_t offset) const noexcept;
    uint32_t u32le (uint64_t offset) const noexcept;
    uint32_t u32be (uint64_t offset) const noexcept;

    // True when the bytes at the offset are exactly the text (false past the end).
    bool matches (uint64_t offset, const char* text) const noexcept;

    // At most maxLength bytes, stopping before a zero byte or the end; keeps
    // only the characters 32 to 126 and trims white space at both ends.
    juce::String readFixedAsciiString (uint64_t offset, uint64_t maxLength) const;

private:
    const uint8_t* bytes = nullptr;
    uint64_t length = 0;
};

// The decoded audio one file may make, in sample values (frames x channels),
// counted while its reader decodes: a fixed multiple of the file's size. A
// file whose samples claim more (headers sharing the same bytes, compressed
// blocks of no length, a FLAC header announcing millions of frames) fails
// instead of taking memory and disk its bytes cannot account for.
class AudioBudget
{
public:
    // Values one byte may decode to: IT's compression needs at least one bit
    // a value, FLAC seldom packs real samples tighter; silence in FLAC may,
    // which the floor leaves room for in small files.
    static constexpr uint64_t kValuesPerByte = 32;
    static constexpr uint64_t kFloorValues = uint64_t (1) << 22;

    explicit AudioBudget (const ModuleBytes& bytes) noexcept
        : fileBytes (bytes.size()), left (kFloorValues + std::min<uint64_t> (bytes.size(), UINT64_MAX / 64) * kValuesPerByte)
    {
    }

    // Takes a sample's values from what is left; false, taking nothing, when
    // they do not fit.
    bool take (uint64_t frames, uint64_t channels) noexcept
    {
        if (channels != 0 && frames > left / channels)
            return false;
        left -= frames * channels;
        return true;
    }

    // The reader's failure once a sample did not fit.
    juce::String refusal (const juce::String& format) const
    {
        return format + " file claims more sample audio than its " + juce::String ((juce::int64) fileBytes)
               + " bytes can hold; it is damaged or was made to exhaust memory.";
    }

private:
    uint64_t fileBytes = 0, left = 0;
};

// ModPlug's 4-bit packing of 8-bit samples: a table of 16 signed deltas,
// then two values a byte, each 4-bit value (low half of the byte first)
// picking the delta from the one before. `frames` values from `at`.
void decodePacked4BitSample (const ModuleBytes& bytes, uint64_t at, int frames, float* out);

// Bytes `frames` values take so packed.
inline uint64_t packed4BitBytes (uint64_t frames) noexcept
{
    return 16 + (frames + 1) / 2;
}

// Values so packed that `bytes` bytes hold at most.
inline uint64_t packed4BitFrames (uint64_t bytes) noexcept
{
    return bytes > 16 ? (bytes - 16) * 2 : 0;
}

// The channel count announced by the four-character signature at offset 1080,
// or 0 when there is none (or the data is shorter than 1084 bytes).
int getModChannelCount (const ModuleBytes& bytes);
} // namespace velmora
