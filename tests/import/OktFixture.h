/*
 * Turns a module described by plain fields into the bytes of an Oktalyzer file, so that a test can
 * state exactly what a reader will meet. A test sets the fields itself or starts from example(),
 * and build() serialises them without changing them. Values that the file states apart from its
 * data, such as the song length or a sample's length, can be made to contradict that data. The
 * channel flags settle the width of a pattern row through channelCount(), so cells have to suit
 * the flags in force when build() runs.
 */
#pragma once

// Small Oktalyzer modules built chunk by chunk, big-endian.
#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::test
{
struct OktFixture
{
    // Brace lists rely on this member order: { 0, 5, 20, 2, 31, 40 } is row 0, channel 5, note 20,
    // sample 2, command 31, parameter 40. Note 0 means no note, while samples count from zero.
    struct Cell
    {
        int row, channel, note = 0, sample = 0, command = 0, parameter = 0;
    };
    struct Pattern
    {
        int rows = 64;
        std::vector<Cell> cells;
        int extraCells = 0; // cells stored past rows x channels
    };
    struct Sample
    {
        std::string name;
        uint32_t length = 0; // the entry's length; the data chunk holds `data`
        std::vector<uint8_t> data; // signed 8-bit; empty: no SBOD chunk
        uint16_t loopStart = 0, loopLength = 0, volume = 64; // loop in words
        uint16_t mode = 2;
    };

    std::array<uint16_t, 4> channelFlags { 0, 0, 0, 0 };
    int speed = 6;
    int songLength = -1; // -1: the order list's size
    std::vector<uint8_t> orders { 0 };
    std::vector<Pattern> patterns { Pattern {} };
    std::vector<Sample> samples;
    size_t sampleSlots = 36; // entries the directory holds, as Oktalyzer always writes

    // Keeps the low eight bits in two's complement, so -90 is stored as 0xA6 and -128 as 0x80.
    static std::vector<uint8_t> signedData (const std::vector<int>& values)
    {
        std::vector<uint8_t> out;
        for (int v : values)
            out.push_back ((uint8_t) (int8_t) v);
        return out;
    }

    // Six channels over three patterns of different lengths, samples with
    // and without loops and an entry without data between them.
    static OktFixture example()
    {
        OktFixture f;
        f.channelFlags = { 0, 1, 1, 0 };
        f.speed = 5;
        f.orders = { 0, 1, 2, 1 };
        f.patterns.resize (3);
        f.patterns[0].cells = { { 0, 0, 13, 0 }, { 0, 5, 20, 2, 31, 40 }, { 3, 2, 1, 0 }, { 7, 3, 36, 2 }, { 12, 1, 0, 0, 31, 64 } };
        f.patterns[1].rows = 32;
        f.patterns[1].cells = { { 0, 4, 25, 2 }, { 31, 5, 12, 0, 31, 10 } };
        f.patterns[2].rows = 16;
        f.patterns[2].cells = { { 2, 1, 30, 0 }, { 15, 0, 6, 2 } };
        std::vector<int> wave, ramp;
        for (int i = 0; i < 256; ++i)
            wave.push_back ((i % 32) < 16 ? 90 : -90);
        for (int i = 0; i < 300; ++i)
            ramp.push_back ((i * 37) % 200 - 100);
        // Loop fields count words: start 16 and length 112 cover bytes 32 to 256, which is the end
        // of the square wave.
        f.samples = { { "square", 256, signedData (wave), 16, 112, 64 }, { "empty", 0, {}, 0, 0, 64 },
                      { "", 300, signedData (ramp), 0, 0, 40 } };
        return f;
    }

    // A flag of exactly 1 adds a channel to the base four and any other value adds none: { 0, 1,
    // 1, 0 } gives 6, { 2, 0, 0, 0 } gives 4.
    int channelCount() const
    {
        int channels = 4;
        for (auto f : channelFlags)
            channels += f == 1 ? 1 : 0;
        return channels;
    }

    juce::MemoryBlock build() const
    {
        std::vector<uint8_t> out { 'O', 'K', 'T', 'A', 'S', 'O', 'N', 'G' };
        const auto put16 = [] (std::vector<uint8_t>& v, uint32_t x) {
            v.push_back ((uint8_t) (x >> 8));
            v.push_back ((uint8_t) x);
        };
        const auto put32 = [&] (std::vector<uint8_t>& v, uint32_t x) {
            put16 (v, x >> 16);
            put16 (v, x & 0xFFFF);
        };
        // Appends the four id bytes, the data size as 32 bits, then the data. No padding follows
        // an odd size.
        const auto chunk = [&] (const char* id, const std::vector<uint8_t>& data) {
            out.insert (out.end(), id, id + 4);
            put32 (out, (uint32_t) data.size());
            out.insert (out.end(), data.begin(), data.end());
        };
        std::vector<uint8_t> cmod;
        for (auto f : channelFlags)
            put16 (cmod, f);
        chunk ("CMOD", cmod);
        std::vector<uint8_t> samp;
        auto entries = samples;
        // Pads the directory with default entries but never cuts it: with more samples than
        // sampleSlots, all are still written.
        entries.resize (std::max (entries.size(), sampleSlots));
        for (const auto& s : entries)
        {
            // Names are cut at 20 bytes or zero-filled; the length and four 16-bit fields bring
            // the entry to 32 bytes.
            std::vector<uint8_t> entry (20, 0);
            for (size_t i = 0; i < s.name.size() && i < 20; ++i)
                entry[i] = (uint8_t) s.name[i];
            put32 (entry, s.length);
            put16 (entry, s.loopStart);
            put16 (entry, s.loopLength);
            put16 (entry, s.volume);
            put16 (entry, s.mode);
            samp.insert (samp.end(), entry.begin(), entry.end());
        }
        chunk ("SAMP", samp);
        std::vector<uint8_t> spee;
        put16 (spee, (uint32_t) speed);
        chunk ("SPEE", spee);
        std::vector<uint8_t> slen;
        put16 (slen, (uint32_t) patterns.size());
        chunk ("SLEN", slen);
        std::vector<uint8_t> plen;
        put16 (plen, (uint32_t) (songLength >= 0 ? songLength : (int) orders.size()));
        chunk ("PLEN", plen);
        chunk ("PATT", orders);
        const int channels = channelCount();
        for (const auto& p : patterns)
        {
            std::vector<uint8_t> body;
            put16 (body, (uint32_t) p.rows);
            // A pattern stating zero rows still gets one row of cells. The resize also zeroes
            // them, so cells not listed stay empty.
            body.resize (2 + (size_t) (std::max (1, p.rows) * channels + p.extraCells) * 4, 0);
            for (const auto& c : p.cells)
            {
                // Row 12, channel 1 of six channels lands at 2 + (12 * 6 + 1) * 4 = 294. A cell
                // past the stated rows needs enough extraCells to hold it.
                const size_t at = 2 + ((size_t) c.row * (size_t) channels + (size_t) c.channel) * 4;
                body[at] = (uint8_t) c.note;
                body[at + 1] = (uint8_t) c.sample;
                body[at + 2] = (uint8_t) c.command;
                body[at + 3] = (uint8_t) c.parameter;
            }
            chunk ("PBOD", body);
        }
        // Sample chunks carry no index, so their order alone ties them to the directory entries.
        for (const auto& s : samples)
            if (! s.data.empty())
                chunk ("SBOD", s.data);
        return juce::MemoryBlock (out.data(), out.size());
    }
};
} // namespace velmora::test
