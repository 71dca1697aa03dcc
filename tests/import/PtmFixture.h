/*
 * Lays out a module described by plain fields as the bytes of a PolyTracker file, little-endian
 * and with offsets worked out as the data is appended. A test sets the fields or starts from
 * example(), codes its sample values with deltaCode8() or deltaCode16(), and calls build(), which
 * packs the patterns through pack(). The fixed header and sample entries come first, then the
 * patterns, then the sample bytes. Sample bytes are written as given, so a test can store any
 * sequence and state a length that disagrees with it.
 */
#pragma once

// Small PolyTracker modules built byte by byte: packed patterns at paragraph
// offsets and delta-coded samples.
#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace velmora::test
{
struct PtmFixture
{
    // One entry of a packed row: -1 leaves the group out.
    struct Event
    {
        int row, channel;
        int note = -1, instrument = 0, command = -1, parameter = 0, volume = -1;
    };
    struct Pattern
    {
        std::vector<Event> events;
        bool absent = false; // offset 0
    };
    struct Sample
    {
        uint8_t type = 1; // 1 data, 4 loop, 8 ping-pong, 16 16-bit
        std::string fileName, name;
        std::vector<uint8_t> stored; // the delta-coded bytes as the file holds them
        // A negative value states the true number of stored bytes; zero or more is written in its
        // place.
        int64_t declaredLength = -1;
        uint32_t loopStart = 0, loopEnd = 0; // bytes
        uint8_t volume = 64;
        uint16_t rate = 8363;
    };

    std::string title = "fixture";
    uint16_t channels = 4;
    std::array<uint8_t, 32> pans = [] {
        std::array<uint8_t, 32> p {};
        p.fill (7);
        return p;
    }();
    std::vector<uint8_t> orders { 0 };
    std::vector<Pattern> patterns { Pattern {} };
    std::vector<Sample> samples;

    // The stored bytes of these values: one running byte sum, as the player decodes them.
    static std::vector<uint8_t> deltaCode8 (const std::vector<int>& values)
    {
        std::vector<uint8_t> out;
        uint8_t previous = 0;
        for (int v : values)
        {
            out.push_back ((uint8_t) ((uint8_t) v - previous));
            previous = (uint8_t) v;
        }
        return out;
    }

    // Splits values into low and high bytes and runs a single sum across both. 0x1234, 0x5678
    // gives the bytes 34 12 78 56, stored as 34 DE 66 DE; a sum over whole 16-bit values would
    // give something else.
    static std::vector<uint8_t> deltaCode16 (const std::vector<int>& values)
    {
        std::vector<int> bytes;
        for (int v : values)
        {
            bytes.push_back (v & 0xFF);
            bytes.push_back ((v >> 8) & 0xFF);
        }
        return deltaCode8 (bytes);
    }

    // Five channels over three patterns (one without data), 8- and 16-bit
    // samples with forward and ping-pong loops, and one of type 2.
    static PtmFixture example()
    {
        PtmFixture f;
        f.title = "generated ptm";
        f.channels = 5;
        // Assigning a shorter list sets the other 27 pans to 0, not to the default 7.
        f.pans = { 0, 15, 4, 11, 7 };
        f.orders = { 0, 1, 2, 1 };
        f.patterns.resize (3);
        f.patterns[0].events = { { 0, 0, 49, 1, -1, 0, 40 }, { 0, 4, 61, 2, 0xC, 0x20 }, { 3, 1, 37, 3 }, { 8, 2, 254, 0 },
                                 { 12, 3, 73, 1, 0xA, 0x04, 64 }, { 20, 0, 25, 2, 0x1, 0x02 } };
        f.patterns[1].events = { { 0, 1, 55, 2, 0xF, 4 }, { 5, 2, 30, 1, 0x4, 0x44 }, { 63, 4, 85, 3, -1, 0, 0 } };
        f.patterns[2].absent = true;
        std::vector<int> wave, ramp;
        for (int i = 0; i < 256; ++i)
        {
            wave.push_back ((i % 32) < 16 ? 90 : -90);
            // 255 * 211 = 53805 stays below 60000, so the ramp climbs from -30000 to 23805 without
            // a jump.
            ramp.push_back ((i * 211) % 60000 - 30000);
        }
        f.samples.resize (3);
        f.samples[0].name = "square";
        f.samples[0].type = 1 | 4;
        f.samples[0].stored = deltaCode8 (wave);
        f.samples[0].loopStart = 32;
        f.samples[0].loopEnd = 256;
        f.samples[1].fileName = "RAMP16.WAV";
        f.samples[1].type = 1 | 4 | 8 | 16;
        f.samples[1].stored = deltaCode16 (ramp);
        // Loop points are bytes even for 16-bit data: 100 to 400 are frames 50 to 200.
        f.samples[1].loopStart = 100;
        f.samples[1].loopEnd = 400;
        f.samples[1].rate = 16000;
        f.samples[1].volume = 40;
        f.samples[2].type = 2;
        f.samples[2].stored = deltaCode8 (std::vector<int> (wave.begin(), wave.begin() + 64));
        return f;
    }

    // Walks the 64 rows in order, so events may be listed in any row order, and ends every row
    // with a zero byte. An empty pattern thus packs to 64 zeros.
    static std::vector<uint8_t> pack (const std::vector<Event>& events)
    {
        std::vector<uint8_t> out;
        for (int row = 0; row < 64; ++row)
        {
            for (const auto& e : events)
            {
                if (e.row != row)
                    continue;
                // The low five bits hold the channel and the top three say which groups follow. {
                // 0, 4, 61, 2, 0xC, 0x20 } gives 4 + 0x20 + 0x40 = 0x64, then 61, 2, 0x0C, 0x20.
                // An event on channel 0 needs at least one group, as a flag byte of 0 means the
                // end of the row.
                uint8_t flags = (uint8_t) (e.channel & 31);
                if (e.note >= 0)
                    flags |= 0x20;
                if (e.command >= 0)
                    flags |= 0x40;
                if (e.volume >= 0)
                    flags |= 0x80;
                out.push_back (flags);
                if (e.note >= 0)
                {
                    out.push_back ((uint8_t) e.note);
                    out.push_back ((uint8_t) e.instrument);
                }
                if (e.command >= 0)
                {
                    out.push_back ((uint8_t) e.command);
                    out.push_back ((uint8_t) e.parameter);
                }
                if (e.volume >= 0)
                    out.push_back ((uint8_t) e.volume);
            }
            out.push_back (0);
        }
        return out;
    }

    juce::MemoryBlock build() const
    {
        // Reserves the 608-byte header and 80 bytes for each sample entry up front, so the offsets
        // can be filled in later, once the data's place is known.
        std::vector<uint8_t> out (608 + 80 * samples.size(), 0);
        // Writes by index into the vector, not through a kept pointer, so it stays valid when
        // appending moves the storage.
        const auto put16 = [&] (size_t at, uint32_t v) {
            out[at] = (uint8_t) (v & 0xFF);
            out[at + 1] = (uint8_t) ((v >> 8) & 0xFF);
        };
        const auto put32 = [&] (size_t at, uint32_t v) {
            put16 (at, v & 0xFFFF);
            put16 (at + 2, v >> 16);
        };
        for (size_t i = 0; i < title.size() && i < 28; ++i)
            out[i] = (uint8_t) title[i];
        out[28] = 0x1A;
        put16 (29, 0x0203);
        put16 (32, (uint32_t) orders.size());
        put16 (34, (uint32_t) samples.size());
        put16 (36, (uint32_t) patterns.size());
        put16 (38, channels);
        std::memcpy (out.data() + 44, "PTMF", 4);
        for (size_t c = 0; c < 32; ++c)
            out[64 + c] = pans[c];
        for (size_t i = 0; i < orders.size() && i < 256; ++i)
            out[96 + i] = orders[i];
        // Fills the rest of the 256 order slots with the end marker.
        for (size_t i = orders.size(); i < 256; ++i)
            out[96 + i] = 255;
        for (size_t p = 0; p < patterns.size(); ++p)
        {
            // An absent pattern keeps the zero already in its offset slot and adds no bytes.
            if (patterns[p].absent)
                continue;
            // Offsets count 16-byte units, so a pattern has to start on a multiple of 16. With
            // three samples the first starts at 608 + 240 = 848, stored as 53. The slots from 352
            // to 608 have room for 128 patterns.
            while (out.size() % 16 != 0)
                out.push_back (0);
            put16 (352 + 2 * p, (uint32_t) (out.size() / 16));
            const auto packed = pack (patterns[p].events);
            out.insert (out.end(), packed.begin(), packed.end());
        }
        for (size_t i = 0; i < samples.size(); ++i)
        {
            const auto& s = samples[i];
            const size_t at = 608 + 80 * i;
            out[at] = s.type;
            for (size_t k = 0; k < s.fileName.size() && k < 12; ++k)
                out[at + 1 + k] = (uint8_t) s.fileName[k];
            out[at + 13] = s.volume;
            put16 (at + 14, s.rate);
            // The current size is where this sample's bytes will start, so it must be taken before
            // the insert below. A sample without bytes gets offset 0.
            put32 (at + 18, s.stored.empty() ? 0 : (uint32_t) out.size());
            put32 (at + 22, (uint32_t) (s.declaredLength >= 0 ? s.declaredLength : (int64_t) s.stored.size()));
            put32 (at + 26, s.loopStart);
            put32 (at + 30, s.loopEnd);
            for (size_t k = 0; k < s.name.size() && k < 28; ++k)
                out[at + 48 + k] = (uint8_t) s.name[k];
            std::memcpy (out.data() + at + 76, "PTMS", 4);
            out.insert (out.end(), s.stored.begin(), s.stored.end());
        }
        return juce::MemoryBlock (out.data(), out.size());
    }
};
} // namespace velmora::test
