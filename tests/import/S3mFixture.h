/*
 * Turns a plain description of a song into the bytes of an S3M file, so a reader can be fed exact
 * and deliberately inconsistent input. A test fills in the fields, then build() writes the header,
 * the tables, the instrument headers, the packed patterns and last the sample data, patching each
 * pointer once the offset it names is known. The declared lengths change only the numbers written,
 * not the bytes stored, which is how a test makes a file that misstates its size. build() keeps
 * nothing between calls, so one fixture can be changed and built again.
 */
#pragma once

// Small Scream Tracker 3 modules built byte by byte, so each test shows the bytes it is about.
#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::test
{
struct S3mFixture
{
    struct Instrument
    {
        // Written as it stands: build() lays out the same header and data whatever the type.
        uint8_t type = 1;
        std::string name;
        std::vector<uint8_t> data; // the stored bytes, all channels
        int64_t declaredFrames = -1; // -1: the data's frames
        uint32_t loopStart = 0, loopEnd = 0;
        uint8_t volume = 64;
        uint8_t flags = 0; // 1 loop, 2 stereo, 4 16-bit
        uint32_t c2Speed = 8363;
    };

    // One entry of a packed row: -1 leaves the group out.
    struct Event
    {
        // A row outside 0 to 63 is never packed, and the channel keeps only its low five bits.
        int row, channel;
        int note = -1, instrument = 0, volume = -1, command = -1, parameter = 0;
    };

    struct Pattern
    {
        std::vector<Event> events;
        int declaredLength = -1; // -1: the packed data's length
        bool absent = false;     // pointer 0
    };

    std::string title = "fixture";
    uint8_t speed = 6, tempo = 125;
    uint8_t globalVolume = 0, masterVolume = 0; // 64 and 0xB0: full, in stereo
    uint16_t sampleFormat = 1; // 1 signed
    uint16_t trackerVersion = 0; // the top four bits name the tracker: 1 Scream Tracker, 3 Impulse Tracker
    // 0 to 7 sit left and 8 to 15 right, so the default is four channels panned left, right, left,
    // right; 255 leaves the other 28 off.
    std::array<uint8_t, 32> channelSettings = [] {
        std::array<uint8_t, 32> settings {};
        settings.fill (255);
        settings[0] = 0;
        settings[1] = 8;
        settings[2] = 1;
        settings[3] = 9;
        return settings;
    }();
    std::vector<uint8_t> panTable; // 32 entries after the pattern pointers, 0x20 | pan; empty: none
    std::vector<uint8_t> orders { 0, 255 };
    std::vector<Instrument> instruments;
    std::vector<Pattern> patterns { Pattern {} };

    // Packs 64 rows, each row's events in list order and then a 0. An event { 0, 0, 0x40, 1 }
    // becomes 20 40 01, and a pattern with no events becomes 64 zeros.
    static std::vector<uint8_t> pack (const std::vector<Event>& events)
    {
        std::vector<uint8_t> out;
        for (int row = 0; row < 64; ++row)
        {
            for (const auto& e : events)
            {
                if (e.row != row)
                    continue;
                // The low five bits carry the channel and the top three say which groups follow.
                // With no group set, channel 0 would give a plain 0, which reads as the row's end.
                uint8_t what = (uint8_t) (e.channel & 31);
                if (e.note >= 0)
                    what |= 0x20;
                if (e.volume >= 0)
                    what |= 0x40;
                if (e.command >= 0)
                    what |= 0x80;
                out.push_back (what);
                // Note and instrument share one group, so an instrument alone needs note 255, the
                // empty note.
                if (e.note >= 0)
                {
                    out.push_back ((uint8_t) e.note);
                    out.push_back ((uint8_t) e.instrument);
                }
                if (e.volume >= 0)
                    out.push_back ((uint8_t) e.volume);
                if (e.command >= 0)
                {
                    out.push_back ((uint8_t) e.command);
                    out.push_back ((uint8_t) e.parameter);
                }
            }
            out.push_back (0);
        }
        return out;
    }

    // Instrument and pattern pointers are 16-bit counts of 16-byte units, so what they name must
    // start below 1 MB. Putting the sample data last keeps large samples from pushing it past
    // that.
    juce::MemoryBlock build() const
    {
        std::vector<uint8_t> out (96, 0);
        const auto put16 = [&] (size_t at, uint32_t v) {
            out[at] = (uint8_t) (v & 0xFF);
            out[at + 1] = (uint8_t) ((v >> 8) & 0xFF);
        };
        const auto put32 = [&] (size_t at, uint32_t v) {
            put16 (at, v & 0xFFFF);
            put16 (at + 2, v >> 16);
        };
        // Pads to the next multiple of 16 and returns that offset; without it, dividing by 16 for
        // a pointer would lose the remainder.
        const auto align = [&] {
            while (out.size() % 16 != 0)
                out.push_back (0);
            return out.size();
        };
        for (size_t i = 0; i < title.size() && i < 28; ++i)
            out[i] = (uint8_t) title[i];
        out[29] = 16; // the file type, which the players check
        put16 (32, (uint32_t) orders.size());
        put16 (34, (uint32_t) instruments.size());
        put16 (36, (uint32_t) patterns.size());
        put16 (40, trackerVersion);
        put16 (42, sampleFormat);
        std::memcpy (out.data() + 44, "SCRM", 4);
        out[48] = globalVolume;
        out[49] = speed;
        out[50] = tempo;
        out[51] = masterVolume;
        for (size_t c = 0; c < 32; ++c)
            out[64 + c] = channelSettings[c];
        out.insert (out.end(), orders.begin(), orders.end());
        const size_t instrumentTable = out.size();
        const size_t patternTable = instrumentTable + 2 * instruments.size();
        out.resize (patternTable + 2 * patterns.size(), 0);
        // The marker at 53 announces the table, and the final resize cuts or pads it to exactly 32
        // entries.
        if (! panTable.empty())
        {
            out[53] = 0xFC;
            out.insert (out.end(), panTable.begin(), panTable.end());
            out.resize (patternTable + 2 * patterns.size() + 32, 0);
        }

        // Kept because the headers are placed now but filled in only when the sample data has its
        // offsets.
        std::vector<size_t> headers;
        for (size_t i = 0; i < instruments.size(); ++i)
        {
            const size_t at = align();
            headers.push_back (at);
            out.resize (at + 80, 0);
            put16 (instrumentTable + 2 * i, (uint32_t) (at / 16));
        }
        for (size_t p = 0; p < patterns.size(); ++p)
        {
            if (patterns[p].absent)
                continue;
            const size_t at = align();
            put16 (patternTable + 2 * p, (uint32_t) (at / 16));
            const auto packed = pack (patterns[p].events);
            out.resize (at + 2, 0);
            put16 (at, (uint32_t) (patterns[p].declaredLength >= 0 ? patterns[p].declaredLength : (int) packed.size()));
            out.insert (out.end(), packed.begin(), packed.end());
        }
        for (size_t i = 0; i < instruments.size(); ++i)
        {
            const auto& instrument = instruments[i];
            const size_t at = headers[i];
            const size_t data = align();
            out.insert (out.end(), instrument.data.begin(), instrument.data.end());
            out[at] = instrument.type;
            // The data pointer has 24 bits: its high byte comes first, apart from the low word at
            // 14.
            out[at + 13] = (uint8_t) ((data / 16) >> 16);
            put16 (at + 14, (uint32_t) ((data / 16) & 0xFFFF));
            const int bytesPerFrame = ((instrument.flags & 2) ? 2 : 1) * ((instrument.flags & 4) ? 2 : 1);
            // The length counts frames per channel: 300 bytes of 16-bit stereo are 300 / 4 = 75.
            put32 (at + 16, (uint32_t) (instrument.declaredFrames >= 0 ? instrument.declaredFrames
                                                                       : (int64_t) instrument.data.size() / bytesPerFrame));
            put32 (at + 20, instrument.loopStart);
            put32 (at + 24, instrument.loopEnd);
            out[at + 28] = instrument.volume;
            out[at + 31] = instrument.flags;
            put32 (at + 32, instrument.c2Speed);
            for (size_t k = 0; k < instrument.name.size() && k < 28; ++k)
                out[at + 48 + k] = (uint8_t) instrument.name[k];
            std::memcpy (out.data() + at + 76, "SCRS", 4);
        }
        return juce::MemoryBlock (out.data(), out.size());
    }
};
} // namespace velmora::test
