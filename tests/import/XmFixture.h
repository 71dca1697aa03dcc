/*
 * Turns a description of a song into the bytes of an XM module in memory. A test sets the fields
 * and calls build(), which writes the header, has packPattern() encode the cells, and adds
 * instrument headers and sample data. The version field decides the order of these blocks and the
 * shape of the pattern header. Sizes and counts follow the real data unless a declared field
 * overrides them, so a header can disagree with what follows it.
 */
#pragma once

// Small FastTracker II modules built byte by byte, so each test shows the bytes it is about.
#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::test
{
struct XmFixture
{
    struct Sample
    {
        std::string name;
        std::vector<int> values; // decoded values; stored delta-coded
        bool is16Bit = false;
        int64_t declaredBytes = -1; // -1: the data's size
        uint32_t loopStart = 0, loopLength = 0; // bytes, as stored
        uint8_t loopType = 0, volume = 64;
        int8_t fineTune = 0, relativeNote = 0;
        // ModPlug's 4-bit packing: when set, `values` are 4-bit indices into
        // `deltaTable`, stored two a byte (low half first) after the table.
        bool packed4Bit = false;
        std::array<int8_t, 16> deltaTable {};
    };

    struct Instrument
    {
        std::string name;
        std::vector<Sample> samples;
        // The volume envelope's points (tick, level 0..64), stored with the
        // instrument's first sample; type 1 on, 2 sustain, 4 loop.
        std::vector<std::pair<int, int>> volumeEnvelope;
        uint8_t volumeType = 0, sustainPoint = 0, loopStart = 0, loopEnd = 0;
        uint16_t fadeOut = 0;
    };

    // One cell: -1 leaves a field out of a packed cell (packed = true) or stores 0.
    struct Cell
    {
        int row, channel;
        int note = -1, instrument = -1, volume = -1, type = -1, parameter = -1;
    };

    struct Pattern
    {
        int rows = 64;
        std::vector<Cell> cells;
        bool packed = true;
        int declaredSize = -1; // -1: the packed data's size; 0 stores no data, as trackers do for an empty pattern
    };

    std::string title = "fixture"; // NUL-padded to 20 bytes
    std::string trackerName;       // at 38, NUL-padded; FastTracker writes "FastTracker v2.00   "
    uint16_t version = 0x0104; // up to 0x0103: instruments before patterns; up to 0x0102: one-byte row counts
    // Counted from byte 60, where this field itself is stored: 20 bytes of fixed fields and 256
    // order slots make 276. It must not go below 20, because build() writes those fields without a
    // bounds check.
    uint32_t headerSize = 276;
    int songLength = 1;
    int channels = 4;
    uint16_t speed = 6, bpm = 125;
    std::vector<uint8_t> orders { 0 };
    std::vector<Pattern> patterns { Pattern {} };
    std::vector<Instrument> instruments;
    int declaredInstruments = -1; // -1: the instruments' count

    // Low byte first, so 0x0104 becomes 04 01; bits above the sixteenth are dropped. The two bytes
    // must already exist in the vector, so callers resize it before writing.
    static void put16 (std::vector<uint8_t>& out, size_t at, uint32_t v)
    {
        out[at] = (uint8_t) (v & 0xFF);
        out[at + 1] = (uint8_t) ((v >> 8) & 0xFF);
    }
    static void put32 (std::vector<uint8_t>& out, size_t at, uint32_t v)
    {
        put16 (out, at, v & 0xFFFF);
        put16 (out, at + 2, v >> 16);
    }

    // Walks the full grid of rows and channels, because the stored data carries no cell positions:
    // a cell missing from the list still takes one byte, 0x80, when packed, or five zeros when
    // not. A listed cell outside the grid is never reached and leaves no bytes.
    std::vector<uint8_t> packPattern (const Pattern& pattern) const
    {
        std::vector<uint8_t> out;
        for (int row = 0; row < pattern.rows; ++row)
            for (int channel = 0; channel < channels; ++channel)
            {
                Cell cell { row, channel };
                // There is no break, so when two cells name the same place the later one wins.
                for (const auto& c : pattern.cells)
                    if (c.row == row && c.channel == channel)
                        cell = c;
                const int fields[] = { cell.note, cell.instrument, cell.volume, cell.type, cell.parameter };
                if (pattern.packed)
                {
                    // The top bit tells a reader that this is a mask and not a note; bits 0 to 4
                    // say which fields follow, in the order of the array above. Note 49,
                    // instrument 1 and volume 0x30 give 0x87, 49, 1, 0x30.
                    uint8_t what = 0x80;
                    for (int f = 0; f < 5; ++f)
                        if (fields[f] >= 0)
                            what |= (uint8_t) (1 << f);
                    out.push_back (what);
                    for (int f = 0; f < 5; ++f)
                        if (fields[f] >= 0)
                            out.push_back ((uint8_t) fields[f]);
                }
                else
                    for (int f = 0; f < 5; ++f)
                        out.push_back ((uint8_t) std::max (0, fields[f]));
            }
        return out;
    }

    juce::MemoryBlock build() const
    {
        std::vector<uint8_t> out (60 + headerSize, 0);
        std::memcpy (out.data(), "Extended Module: ", 17);
        for (size_t i = 0; i < title.size() && i < 20; ++i)
            out[17 + i] = (uint8_t) title[i];
        out[37] = 0x1A;
        for (size_t i = 0; i < trackerName.size() && i < 20; ++i)
            out[38 + i] = (uint8_t) trackerName[i];
        put32 (out, 60, headerSize);
        put16 (out, 64, (uint32_t) songLength);
        put16 (out, 68, (uint32_t) channels);
        put16 (out, 70, (uint32_t) patterns.size());
        put16 (out, 72, (uint32_t) (declaredInstruments >= 0 ? declaredInstruments : (int) instruments.size()));
        put16 (out, 74, 1); // linear frequencies
        put16 (out, 76, speed);
        put16 (out, 78, bpm);
        for (size_t i = 0; i < orders.size() && 80 + i < out.size(); ++i)
            out[80 + i] = orders[i];

        put16 (out, 58, version);
        // Up to 0x0103 the file holds all instrument and sample headers, then the patterns, then
        // all sample data. Later versions hold the patterns first and put an instrument's data
        // right after its own headers.
        const bool instrumentsFirst = version <= 0x0103;
        const auto writePatterns = [&] {
            for (const auto& pattern : patterns)
            {
                // Only a declared size of 0 drops the data. A positive one changes the header
                // alone, so the bytes that follow may be more or fewer than it says.
                const auto packed = pattern.declaredSize == 0 ? std::vector<uint8_t> {} : packPattern (pattern);
                const size_t at = out.size();
                const int size = pattern.declaredSize >= 0 ? pattern.declaredSize : (int) packed.size();
                if (version <= 0x0102)
                {
                    out.resize (at + 8, 0);
                    put32 (out, at, 8);
                    // One byte holds the row count less one, so 32 rows are stored as 31 and 256
                    // still fit as 255.
                    out[at + 5] = (uint8_t) (pattern.rows - 1);
                    put16 (out, at + 6, (uint32_t) size);
                }
                else
                {
                    out.resize (at + 9, 0);
                    put32 (out, at, 9);
                    put16 (out, at + 5, (uint32_t) pattern.rows);
                    put16 (out, at + 7, (uint32_t) size);
                }
                out.insert (out.end(), packed.begin(), packed.end());
            }
        };
        if (! instrumentsFirst)
            writePatterns();

        std::vector<uint8_t> allData;
        for (const auto& instrument : instruments)
        {
            const size_t at = out.size();
            // Without samples the header ends after the sample count, 27 + 2 = 29 bytes, so the
            // envelope and fade-out of such an instrument are not written.
            const size_t headerBytes = instrument.samples.empty() ? 29 : 263;
            out.resize (at + headerBytes, 0);
            put32 (out, at, (uint32_t) headerBytes);
            for (size_t i = 0; i < instrument.name.size() && i < 22; ++i)
                out[at + 4 + i] = (uint8_t) instrument.name[i];
            put16 (out, at + 27, (uint32_t) instrument.samples.size());
            if (! instrument.samples.empty())
            {
                // Size of one sample header, matching the 40 bytes added per sample below. The
                // note map in bytes 33 to 128 stays zero, which sends all 96 notes to the first
                // sample.
                put32 (out, at + 29, 40);
                for (size_t i = 0; i < instrument.volumeEnvelope.size() && i < 12; ++i)
                {
                    // A point takes four bytes, tick then level, so the second one lands at 133
                    // and 135. Points past the twelfth are dropped, and the count at 225 is capped
                    // to match.
                    put16 (out, at + 129 + 4 * i, (uint32_t) instrument.volumeEnvelope[i].first);
                    put16 (out, at + 131 + 4 * i, (uint32_t) instrument.volumeEnvelope[i].second);
                }
                out[at + 225] = (uint8_t) std::min<size_t> (instrument.volumeEnvelope.size(), 12);
                out[at + 227] = instrument.sustainPoint;
                out[at + 228] = instrument.loopStart;
                out[at + 229] = instrument.loopEnd;
                out[at + 233] = instrument.volumeType;
                put16 (out, at + 239, instrument.fadeOut);
            }
            std::vector<uint8_t> data;
            for (const auto& sample : instrument.samples)
            {
                const size_t h = out.size();
                out.resize (h + 40, 0);
                std::vector<uint8_t> stored;
                if (sample.packed4Bit)
                {
                    stored.assign (sample.deltaTable.begin(), sample.deltaTable.end());
                    // Values 3 and 10 become 0xA3. With an odd count the last byte has 0 in its
                    // high half.
                    for (size_t i = 0; i < sample.values.size(); i += 2)
                        stored.push_back ((uint8_t) ((sample.values[i] & 15)
                                                     | (i + 1 < sample.values.size() ? (sample.values[i + 1] & 15) << 4 : 0)));
                }
                // The running value restarts at 0 for each sample. Differences wrap: from 100 to
                // -100 is -200, stored as 56, and 100 + 56 = 156 reads back as -100 in a signed
                // byte.
                int previous = 0;
                for (auto v : sample.packed4Bit ? std::vector<int> {} : sample.values)
                {
                    const int delta = v - previous;
                    previous = v;
                    stored.push_back ((uint8_t) (delta & 0xFF));
                    if (sample.is16Bit)
                        stored.push_back ((uint8_t) ((delta >> 8) & 0xFF));
                }
                // Packed samples declare their decoded length, without the table: 301 values take
                // 16 + 151 = 167 bytes but declare 301. Other samples declare stored bytes, so ten
                // 16-bit values declare 20.
                const int64_t length = sample.packed4Bit ? (int64_t) sample.values.size() : (int64_t) stored.size();
                put32 (out, h, (uint32_t) (sample.declaredBytes >= 0 ? sample.declaredBytes : length));
                put32 (out, h + 4, sample.loopStart);
                put32 (out, h + 8, sample.loopLength);
                out[h + 12] = sample.volume;
                out[h + 13] = (uint8_t) sample.fineTune;
                out[h + 14] = (uint8_t) (sample.loopType | (sample.is16Bit ? 0x10 : 0));
                out[h + 15] = 128;
                out[h + 16] = (uint8_t) sample.relativeNote;
                out[h + 17] = sample.packed4Bit ? 0xAD : 0;
                for (size_t i = 0; i < sample.name.size() && i < 22; ++i)
                    out[h + 18 + i] = (uint8_t) sample.name[i];
                data.insert (data.end(), stored.begin(), stored.end());
            }
            if (instrumentsFirst)
                allData.insert (allData.end(), data.begin(), data.end());
            else
                out.insert (out.end(), data.begin(), data.end());
        }
        if (instrumentsFirst)
        {
            writePatterns();
            out.insert (out.end(), allData.begin(), allData.end());
        }
        return juce::MemoryBlock (out.data(), out.size());
    }
};
} // namespace velmora::test
