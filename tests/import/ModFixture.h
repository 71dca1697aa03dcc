/*
 * Turns a module described in plain public fields into the bytes of a MOD file. A test sets fields
 * and calls setCell, which packs cells into a map; build then writes header, signature, extra
 * bytes, patterns and sample data in that order, asking patternCount how much pattern space to
 * reserve. Nothing is cached, so a test can change a fixture and build it again.
 */
#pragma once

// Small ProTracker modules built byte by byte, so each test shows the bytes it is about.
#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace velmora::test
{
struct ModFixture
{
    struct Sample
    {
        std::string name;
        std::vector<int8_t> data;
        // Changes only the length in the header; build still writes the whole of data, so a larger
        // value gives a file that ends early.
        int declaredBytes = -1; // -1: the data's size
        uint8_t fineTune = 0;   // the raw byte
        uint8_t volume = 64;
        int loopStartBytes = 0;
        int loopLengthBytes = 0;
    };

    std::string title = "fixture";
    std::string signature = "M.K.";
    int channels = 4;
    std::vector<uint8_t> afterSignature;      // bytes a writer puts between the signature and the patterns
    int songLength = 1;                       // the byte at 950
    std::array<uint8_t, 128> orderTable {};   // all 128 entries
    std::array<Sample, 31> samples {};
    std::map<std::tuple<int, int, int>, std::array<uint8_t, 4>> cells; // (pattern, row, channel)

    // period 0 = no note; sample 0 = no sample number.
    void setCell (int pattern, int row, int channel, int period, int sample, int command = 0, int parameter = 0)
    {
        // The sample number is split over two bytes: period 214, sample 31, command 0xE, parameter
        // 0xD1 become 10 D6 FE D1 in hex. A second call for the same cell replaces the first.
        cells[{ pattern, row, channel }] = { (uint8_t) ((sample & 0xF0) | ((period >> 8) & 0x0F)), (uint8_t) (period & 0xFF),
                                             (uint8_t) (((sample & 0x0F) << 4) | (command & 0x0F)), (uint8_t) parameter };
    }

    int storedPatterns = -1; // -1: one more than the highest order entry

    int patternCount() const
    {
        if (storedPatterns >= 0)
            return storedPatterns;
        int count = 0;
        // Entries past songLength count too: a 3 anywhere in the table means four patterns, and an
        // all-zero table means one.
        for (auto o : orderTable)
            count = std::max (count, o + 1);
        return count;
    }

    juce::MemoryBlock build() const
    {
        std::vector<uint8_t> out (1084, 0);
        for (size_t i = 0; i < title.size() && i < 20; ++i)
            out[i] = (uint8_t) title[i];
        for (int s = 0; s < 31; ++s)
        {
            const auto& sample = samples[(size_t) s];
            const size_t at = 20 + 30 * (size_t) s;
            for (size_t i = 0; i < sample.name.size() && i < 22; ++i)
                out[at + i] = (uint8_t) sample.name[i];
            const int bytes = sample.declaredBytes >= 0 ? sample.declaredBytes : (int) sample.data.size();
            const auto put16 = [&] (size_t offset, int value) {
                out[offset] = (uint8_t) ((value >> 8) & 0xFF);
                out[offset + 1] = (uint8_t) (value & 0xFF);
            };
            // Lengths and loop points are stored in 16-bit words, so 40 bytes are written as 20
            // and an odd byte is dropped.
            put16 (at + 22, bytes / 2);
            out[at + 24] = sample.fineTune;
            out[at + 25] = sample.volume;
            put16 (at + 26, sample.loopStartBytes / 2);
            put16 (at + 28, sample.loopLengthBytes / 2);
        }
        out[950] = (uint8_t) songLength;
        out[951] = 127;
        for (size_t i = 0; i < 128; ++i)
            out[952 + i] = orderTable[i];
        for (size_t i = 0; i < 4 && i < signature.size(); ++i)
            out[1080 + i] = (uint8_t) signature[i];

        out.insert (out.end(), afterSignature.begin(), afterSignature.end());
        // Taken after the insert, so the extra bytes push patterns and samples back together.
        const size_t patternStart = out.size();
        const size_t patternBytes = (size_t) patternCount() * 64 * (size_t) channels * 4;
        out.resize (patternStart + patternBytes, 0);
        for (const auto& [key, bytes] : cells)
        {
            const auto [pattern, row, channel] = key;
            // Such a cell has no reserved space. Row and channel are not checked, so callers must
            // keep them in range.
            if (pattern >= patternCount())
                continue;
            // With 4 channels, pattern 3, row 63, channel 3 lands at 4092, the last cell of 4096
            // bytes.
            const size_t at = patternStart + (((size_t) pattern * 64 + (size_t) row) * (size_t) channels + (size_t) channel) * 4;
            std::copy (bytes.begin(), bytes.end(), out.begin() + (long) at);
        }
        for (const auto& sample : samples)
            for (auto v : sample.data)
                out.push_back ((uint8_t) v);
        return juce::MemoryBlock (out.data(), out.size());
    }
};

// A sample of `frames` bytes of a ramp.
inline std::vector<int8_t> rampSample (int frames)
{
    std::vector<int8_t> data ((size_t) frames);
    // Values start -100, -93 and wrap at frame 29 to -97, staying within int8_t.
    for (int i = 0; i < frames; ++i)
        data[(size_t) i] = (int8_t) ((i * 7) % 200 - 100);
    return data;
}
} // namespace velmora::test
