/*
 * Describes a Digital Tracker module as plain data and serialises it into the bytes that the tests
 * hand to the reader and to the outside players. A test starts from the defaults or from
 * example(), changes the fields it cares about and calls build(), which is const and can be
 * repeated. build() writes the D.T. and S.Q. chunks first, then PATT, INST and the DAPT patterns
 * in the order patternsFirst picks, and the DAIT samples last. Some fields exist so that a count
 * or number in one chunk can disagree with the contents of another.
 */
#pragma once

// Small Digital Tracker modules built chunk by chunk, big-endian, in the 2.04
// pattern layout or the ProTracker cells older versions wrote.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::test
{
struct DtmFixture
{
    // Tests fill this by position, so the member order matters: { 0, 5, 0x45, 40, 2, 12, 30 } is
    // row 0, channel 5, note 0x45, volume 40, instrument 2, command 12, parameter 30.
    struct Cell
    {
        // With ProTracker cells, `note` is the Amiga period and `volume` is not stored.
        int row, channel, note = 0, volume = 0, instrument = 0, command = 0, parameter = 0;
    };
    struct Pattern
    {
        int number = -1; // -1: its index
        int rows = 64;
        std::vector<Cell> cells;
        int extraCells = 0; // stored past rows x channels
    };
    struct Instrument
    {
        std::string name;
        std::vector<int> values; // interleaved frames
        bool stereo = false;
        int bits = 8;
        // Offsets into the interleaved data, so frames must be multiplied by the frame size:
        // frames 10 to 210 of a mono 16-bit sample are start 20, length 400.
        uint32_t loopStart = 0, loopLength = 0; // bytes
        uint8_t volume = 64;
        uint32_t rate = 8363;
        int daitNumber = -1; // -1: its index; -2: no DAIT chunk
    };

    std::string title = "generated dtm";
    int speed = 6, tempo = 125;
    int channels = 4;
    int declaredPatterns = -1; // -1: patterns.size()
    std::vector<uint8_t> orders { 0 };
    // One empty pattern is there from the start, which lets a test assign patterns[0].cells
    // without resizing first.
    std::vector<Pattern> patterns { Pattern {} };
    std::vector<Instrument> instruments;
    bool patternsFirst = false; // DAPT chunks before PATT and INST
    bool proTrackerCells = false; // PATT's pattern format 0, as versions before 2.04 wrote

    // Six channels over three patterns, 8- and 16-bit samples, mono and stereo, with loops.
    static DtmFixture example()
    {
        DtmFixture f;
        f.channels = 6;
        f.speed = 5;
        f.tempo = 140;
        f.orders = { 0, 1, 2, 1 };
        f.patterns.resize (3);
        f.patterns[0].cells = { { 0, 0, 0x31, 0, 1 }, { 0, 5, 0x45, 40, 2, 12, 30 }, { 3, 2, 0x28, 0, 3, 0xA, 0x04 },
                                { 12, 3, 0x3C, 20, 4 }, { 20, 1, 0x51, 0, 1, 1, 0x02 } };
        f.patterns[1].rows = 32;
        f.patterns[1].cells = { { 0, 1, 0x33, 0, 2 }, { 31, 4, 0x2A, 0, 3, 4, 0x44 } };
        f.patterns[2].rows = 16;
        f.patterns[2].cells = { { 2, 2, 0x41, 0, 4 }, { 15, 0, 0x37, 0, 1 } };
        std::vector<int> wave, ramp, both, both16;
        for (int i = 0; i < 256; ++i)
        {
            wave.push_back ((i % 32) < 16 ? 90 : -90);
            // Climbs by 211 a frame from -30000 to 23805 at i = 255, so it stays within 16 bits.
            ramp.push_back ((i * 211) % 60000 - 30000);
        }
        for (int i = 0; i < 100; ++i)
        {
            both.push_back (wave[(size_t) i]);
            // Stays within -100 to 99, which fits a signed byte.
            both.push_back ((i * 37) % 200 - 100);
            both16.push_back (ramp[(size_t) i]);
            both16.push_back (-ramp[(size_t) i]);
        }
        f.instruments = { { "square", wave, false, 8, 32, 224, 64, 8363 }, { "ramp16", ramp, false, 16, 20, 400, 48, 16000 },
                          { "stereo8", both, true, 8, 0, 0, 64, 8363 }, { "stereo16", both16, true, 16, 40, 200, 64, 22050 } };
        return f;
    }

    juce::MemoryBlock build() const
    {
        std::vector<uint8_t> out;
        // Keeps only the low 16 bits, so a negative sample cast to uint32_t comes out in two's
        // complement: -2 is written as FF FE.
        const auto put16 = [] (std::vector<uint8_t>& v, uint32_t x) {
            v.push_back ((uint8_t) (x >> 8));
            v.push_back ((uint8_t) x);
        };
        const auto put32 = [&] (std::vector<uint8_t>& v, uint32_t x) {
            put16 (v, x >> 16);
            put16 (v, x & 0xFFFF);
        };
        const auto chunk = [&] (const char* id, const std::vector<uint8_t>& data) {
            out.insert (out.end(), id, id + 4);
            // The size counts the data alone, not the eight bytes of id and size.
            put32 (out, (uint32_t) data.size());
            out.insert (out.end(), data.begin(), data.end());
        };
        std::vector<uint8_t> header;
        put16 (header, 0);   // type
        header.push_back (0xFF); // stereo mode
        header.push_back (8);    // bit depth
        put16 (header, 0);
        put16 (header, (uint32_t) speed);
        put16 (header, (uint32_t) tempo);
        put32 (header, 0);
        header.insert (header.end(), title.begin(), title.end());
        // The fields before the title take 14 bytes. The resize pads a short title with zeros and
        // cuts one longer than 20 characters.
        header.resize (14 + 20, 0);
        chunk ("D.T.", header);

        std::vector<uint8_t> sq;
        put16 (sq, (uint32_t) orders.size());
        put16 (sq, 0);
        put32 (sq, 0);
        sq.insert (sq.end(), orders.begin(), orders.end());
        chunk ("S.Q.", sq);

        std::vector<std::vector<uint8_t>> dapts;
        for (size_t p = 0; p < patterns.size(); ++p)
        {
            const auto& pattern = patterns[p];
            std::vector<uint8_t> d;
            put32 (d, 0xFFFFFFFF);
            put16 (d, (uint32_t) (pattern.number >= 0 ? pattern.number : (int) p));
            put16 (d, (uint32_t) pattern.rows);
            // Eight bytes of pattern header, then four per cell, zero-filled so that cells not
            // listed stay empty. Six channels by 64 rows make 8 + 4 * 384 = 1544 bytes.
            d.resize (8 + 4 * ((size_t) pattern.rows * (size_t) channels + (size_t) pattern.extraCells), 0);
            for (const auto& c : pattern.cells)
            {
                // Cells lie row by row. The index is not checked, so row and channel must be
                // inside the pattern.
                const size_t at = 8 + 4 * ((size_t) c.row * (size_t) channels + (size_t) c.channel);
                if (proTrackerCells)
                {
                    // The high nibble of the instrument shares a byte with the top of the period:
                    // instrument 17 on period 214 with command 0xA and parameter 4 becomes 10 D6
                    // 1A 04.
                    d[at] = (uint8_t) ((c.instrument & 0xF0) | ((c.note >> 8) & 0x0F));
                    d[at + 1] = (uint8_t) (c.note & 0xFF);
                }
                else
                {
                    d[at] = (uint8_t) c.note;
                    // Volume has six bits and the instrument's upper part two, so volume must stay
                    // below 64 and instrument below 64. Volume 40 with instrument 2 gives A0 here.
                    d[at + 1] = (uint8_t) ((c.volume << 2) | ((c.instrument >> 4) & 3));
                }
                d[at + 2] = (uint8_t) (((c.instrument & 15) << 4) | (c.command & 15));
                d[at + 3] = (uint8_t) c.parameter;
            }
            dapts.push_back (d);
        }
        if (patternsFirst)
            for (const auto& d : dapts)
                chunk ("DAPT", d);

        std::vector<uint8_t> patt;
        put16 (patt, (uint32_t) channels);
        put16 (patt, (uint32_t) (declaredPatterns >= 0 ? declaredPatterns : (int) patterns.size()));
        if (proTrackerCells)
            put32 (patt, 0);
        else
            patt.insert (patt.end(), { '2', '.', '0', '4' });
        chunk ("PATT", patt);

        std::vector<uint8_t> inst;
        put16 (inst, (uint32_t) instruments.size());
        for (const auto& i : instruments)
        {
            // Counts values, not frames, so stereo data is already included; the number that leads
            // each DAIT chunk is not.
            const uint32_t bytes = (uint32_t) i.values.size() * (i.bits == 16 ? 2u : 1u);
            put32 (inst, 0);
            put32 (inst, bytes);
            inst.push_back (0);
            inst.push_back (i.volume);
            put32 (inst, i.loopStart);
            put32 (inst, i.loopLength);
            std::vector<uint8_t> name (i.name.begin(), i.name.end());
            name.resize (22, 0);
            inst.insert (inst.end(), name.begin(), name.end());
            inst.push_back (i.stereo ? 1 : 0);
            inst.push_back ((uint8_t) i.bits);
            put16 (inst, 0);
            put16 (inst, 0);
            put32 (inst, i.rate);
        }
        chunk ("INST", inst);
        if (! patternsFirst)
            for (const auto& d : dapts)
                chunk ("DAPT", d);
        for (size_t n = 0; n < instruments.size(); ++n)
        {
            const auto& i = instruments[n];
            if (i.daitNumber == -2)
                continue;
            std::vector<uint8_t> d;
            // The number ties the audio to an INST entry, counted from 0. Overriding it can point
            // the data at an instrument that was not declared.
            put16 (d, (uint32_t) (i.daitNumber >= 0 ? i.daitNumber : (int) n));
            for (int v : i.values)
            {
                if (i.bits == 16)
                    put16 (d, (uint32_t) v);
                else
                    d.push_back ((uint8_t) v);
            }
            chunk ("DAIT", d);
        }
        return juce::MemoryBlock (out.data(), out.size());
    }
};
} // namespace velmora::test
