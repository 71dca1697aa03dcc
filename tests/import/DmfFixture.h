/*
 * Builds X-Tracker modules in memory from plain values that a test can change first. The nested
 * structs describe the song, and build() turns them into one block: a fixed header, then the SEQU,
 * PATT, SMPI and SMPD chunks. Sample values pass through storedBytes() and, when packed, through
 * pack(), which writes its bits with BitWriter. build() changes nothing in the fixture, so a test
 * may build, alter a field and build again to compare two modules.
 */
#pragma once

// Small X-Tracker modules built byte by byte, little-endian: run-length
// packed patterns (a global track and note tracks, row by row) and raw or
// packed samples, with the packed form's encoder.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace velmora::test
{
struct DmfFixture
{
    // The numbers are the file's own, so a test states what the reader should make of them. A
    // field left at -1 is not stored at all, which differs from 0: note 0 still sets its flag and
    // writes a zero byte. Tests fill this by position, so the field order matters.
    struct Event
    {
        int row, track, note = -1, instrument = -1, volume = -1;
        bool effect = false; // one instrument effect, stored and skipped
    };
    struct Global
    {
        // The command shares its byte with the 0x80 run flag and so has to stay below 0x80.
        // Command 0 writes no parameter.
        int row, command, parameter = 0;
    };
    struct Pattern
    {
        int rows = 64, tracks = 4;
        std::vector<Event> events;
        std::vector<Global> globals;
    };
    struct Sample
    {
        std::string name;
        std::vector<int> values; // 8-bit or 16-bit signed
        bool is16Bit = false, packed = false, loop = false;
        // A 16-bit loop over frames 10 to 200 is therefore given as 20 to 400.
        uint32_t loopStart = 0, loopEnd = 0; // bytes
        uint16_t c5Speed = 8363;
        uint8_t volume = 255;
        // A value of 0 or more overrides `packed`. Numbers other than 1 store the bytes raw under
        // that label, so a test can claim a compression the reader does not handle.
        int compression = -1; // -1: from `packed`
    };

    int version = 8;
    std::string title = "generated dmf";
    int channels = 4;
    std::vector<uint16_t> orders { 0 };
    bool sequence = true;
    std::vector<Pattern> patterns { Pattern {} };
    std::vector<Sample> samples;

    // Least significant bit first.
    struct BitWriter
    {
        std::vector<uint8_t> bytes;
        // Starting at 8 counts as a full byte, so the first bit opens byte 0 and an unused writer
        // stays empty.
        int used = 8;
        void write (uint32_t value, int bits)
        {
            for (int b = 0; b < bits; ++b)
            {
                if (used == 8)
                {
                    bytes.push_back (0);
                    used = 0;
                }
                if ((value >> b) & 1)
                    bytes.back() |= (uint8_t) (1 << used);
                ++used;
            }
        }
    };

    // A balanced tree over the 7-bit values the bytes need, then per byte
    // its sign bit and the path to its value (1 = right); a set sign adds
    // the value's complement.
    static std::vector<uint8_t> pack (const std::vector<int8_t>& data)
    {
        std::vector<int> values;
        uint8_t previous = 0;
        std::set<int> needed;
        for (auto b : data)
        {
            // The difference wraps modulo 256. From 0 to -2 it is 0xFE, above 127, so the value
            // needed is 0xFE ^ 0xFF = 1 and the sign bit carries the rest.
            const uint8_t delta = (uint8_t) ((uint8_t) b - previous);
            previous = (uint8_t) b;
            needed.insert (delta <= 127 ? delta : (delta ^ 0xFF));
        }
        std::vector<int> leaves (needed.begin(), needed.end());
        // A second leaf gives the root two children and each value a path of at least one bit. The
        // mask turns 127 + 1 into 0, which still differs from the first leaf.
        if (leaves.size() < 2)
            leaves.push_back (leaves.empty() ? 0 : (leaves[0] + 1) & 0x7F);
        BitWriter bits;
        std::vector<std::vector<int>> paths (128);
        // Nodes are written parent first, then the whole left side, then the right: 7 value bits
        // and two child flags, left flag first. It is a std::function because the lambda has to
        // call itself.
        std::function<void (size_t, size_t, std::vector<int>)> node = [&] (size_t first, size_t last, std::vector<int> path) {
            if (last - first == 1)
            {
                bits.write ((uint32_t) leaves[first], 7);
                bits.write (0, 2);
                paths[(size_t) leaves[first]] = path;
                return;
            }
            bits.write (0, 7);
            bits.write (3, 2);
            // Halving the range keeps paths short: three leaves split into one and two, and all
            // 128 values need only 7 steps.
            const size_t middle = (first + last) / 2;
            auto left = path, right = path;
            left.push_back (0);
            right.push_back (1);
            node (first, middle, left);
            node (middle, last, right);
        };
        node (0, leaves.size(), {});
        // The second pass has to start from 0 like the first, or its differences would ask for
        // values that have no leaf and so an empty path.
        previous = 0;
        for (auto b : data)
        {
            const uint8_t delta = (uint8_t) ((uint8_t) b - previous);
            previous = (uint8_t) b;
            const bool negative = delta > 127;
            bits.write (negative ? 1 : 0, 1);
            for (int step : paths[(size_t) (negative ? (delta ^ 0xFF) : delta)])
                bits.write ((uint32_t) step, 1);
        }
        // The decoder refuses a stream under four bytes, so short ones are filled with zeros.
        while (bits.bytes.size() < 4)
            bits.bytes.push_back (0);
        return bits.bytes;
    }

    // Splits 16-bit values low byte first: -30000 is 0x8AD0 and becomes D0, 8A. Packing then works
    // on these single bytes, so its differences run between low and high bytes in turn.
    static std::vector<int8_t> storedBytes (const Sample& s)
    {
        std::vector<int8_t> out;
        for (int v : s.values)
        {
            if (s.is16Bit)
            {
                out.push_back ((int8_t) (uint8_t) (v & 0xFF));
                out.push_back ((int8_t) (uint8_t) ((v >> 8) & 0xFF));
            }
            else
                out.push_back ((int8_t) v);
        }
        return out;
    }

    // Six channels over three patterns, a tempo on the first row, raw and
    // packed samples of both widths with loops.
    static DmfFixture example()
    {
        DmfFixture f;
        f.channels = 6;
        f.orders = { 0, 1, 2, 1 };
        f.patterns.resize (3);
        f.patterns[0].tracks = 6;
        f.patterns[0].globals = { { 0, 2, 150 } };
        // Note 255 on row 12 is a note off. The event on row 63 sits on the last row, so its track
        // has a run of empty rows that must end exactly there.
        f.patterns[0].events = { { 0, 0, 37, 1, 200 }, { 0, 5, 49, 2 }, { 3, 2, 44, 3, -1, true }, { 12, 3, 255 },
                                 { 20, 1, 41, 4, 100 }, { 63, 4, 30, 1 } };
        f.patterns[1].rows = 32;
        f.patterns[1].tracks = 6;
        f.patterns[1].globals = { { 4, 5, 3 } };
        f.patterns[1].events = { { 0, 1, 40, 2 }, { 31, 3, 25, 3 } };
        f.patterns[2].rows = 16;
        f.patterns[2].tracks = 6;
        f.patterns[2].events = { { 2, 2, 33, 4, 255 }, { 15, 0, 50, 1 } };
        std::vector<int> wave, ramp, noise;
        for (int i = 0; i < 256; ++i)
        {
            wave.push_back ((i % 32) < 16 ? 90 : -90);
            ramp.push_back ((i * 211) % 60000 - 30000);
            noise.push_back ((i * 97 + (i * i) % 31) % 256 - 128);
        }
        f.samples.resize (4);
        // The square wave repeats every 32 values, so the loop from 32 to 256 holds seven whole
        // periods.
        f.samples[0] = { "square", wave, false, false, true, 32, 256 };
        f.samples[1] = { "ramp16", ramp, true, false, true, 20, 400, 16000, 128 };
        f.samples[2] = { "packed", noise, false, true, true, 0, 200 };
        f.samples[3] = { "packed16", ramp, true, true };
        return f;
    }

    juce::MemoryBlock build() const
    {
        std::vector<uint8_t> out (66, 0);
        const auto put16 = [] (std::vector<uint8_t>& v, uint32_t x) {
            v.push_back ((uint8_t) x);
            v.push_back ((uint8_t) (x >> 8));
        };
        const auto put32 = [&] (std::vector<uint8_t>& v, uint32_t x) {
            put16 (v, x & 0xFFFF);
            put16 (v, x >> 16);
        };
        // Writes the four id characters, the data length and the data. The length excludes these
        // eight bytes.
        const auto chunk = [&] (const char* id, const std::vector<uint8_t>& data) {
            out.insert (out.end(), id, id + 4);
            put32 (out, (uint32_t) data.size());
            out.insert (out.end(), data.begin(), data.end());
        };
        std::memcpy (out.data(), "DDMF", 4);
        out[4] = (uint8_t) version;
        std::memcpy (out.data() + 5, "XTRACKER", 8);
        for (size_t i = 0; i < title.size() && i < 30; ++i)
            out[13 + i] = (uint8_t) title[i];

        if (sequence)
        {
            std::vector<uint8_t> sequ;
            put16 (sequ, 0);
            // The second word is the index of the last order. With no orders it is 0 and the chunk
            // holds just these four bytes.
            put16 (sequ, (uint32_t) (orders.empty() ? 0 : orders.size() - 1));
            for (auto o : orders)
                put16 (sequ, o);
            chunk ("SEQU", sequ);
        }

        std::vector<uint8_t> patt;
        put16 (patt, (uint32_t) patterns.size());
        patt.push_back ((uint8_t) channels);
        for (const auto& p : patterns)
        {
            std::vector<uint8_t> data;
            // Rows still covered by the last run, for the global track in slot 0 and for track t
            // in slot t + 1.
            std::vector<int> pending ((size_t) p.tracks + 1, 0);
            const auto globalAt = [&] (int row) -> const Global* {
                for (const auto& g : p.globals)
                    if (g.row == row)
                        return &g;
                return nullptr;
            };
            // The first match wins, so a second event on the same row and track is ignored. Events
            // beyond the pattern's rows or tracks are never asked for and do not reach the file.
            const auto eventAt = [&] (int row, int track) -> const Event* {
                for (const auto& e : p.events)
                    if (e.row == row && e.track == track)
                        return &e;
                return nullptr;
            };
            // Rows after this one with nothing on the track, at most 255.
            const auto emptyAfter = [&] (int row, int track) {
                int count = 0;
                for (int r = row + 1; r < p.rows && count < 255; ++r, ++count)
                    if (track < 0 ? globalAt (r) != nullptr : eventAt (r, track) != nullptr)
                        break;
                return count;
            };
            // Each row stores the global track first, then the tracks in order, leaving out those
            // inside a run. An event on row 0 alone in 64 rows stores a count of 63, and its track
            // is silent in the data until the end.
            for (int row = 0; row < p.rows; ++row)
            {
                if (pending[0] > 0)
                    --pending[0];
                else
                {
                    const auto* g = globalAt (row);
                    const int skip = emptyAfter (row, -1);
                    // Tempo 150 alone on row 0 of 64 rows gives 0x82, 63, 150.
                    data.push_back ((uint8_t) ((g != nullptr ? g->command : 0) | (skip > 0 ? 0x80 : 0)));
                    if (skip > 0)
                        data.push_back ((uint8_t) skip);
                    if (g != nullptr && g->command != 0)
                        data.push_back ((uint8_t) g->parameter);
                    pending[0] = skip;
                }
                for (int t = 0; t < p.tracks; ++t)
                {
                    auto& left = pending[(size_t) t + 1];
                    if (left > 0)
                    {
                        --left;
                        continue;
                    }
                    const auto* e = eventAt (row, t);
                    const int skip = emptyAfter (row, t);
                    uint8_t info = skip > 0 ? 0x80 : 0;
                    // The flags announce which bytes follow, in the order instrument, note,
                    // volume, effect. Note 37, instrument 1 and volume 200 with 63 empty rows
                    // after them give 0xF0, 63, 1, 37, 200.
                    if (e != nullptr)
                        info |= (uint8_t) ((e->instrument >= 0 ? 0x40 : 0) | (e->note >= 0 ? 0x20 : 0) | (e->volume >= 0 ? 0x10 : 0)
                                           | (e->effect ? 0x08 : 0));
                    data.push_back (info);
                    if (skip > 0)
                        data.push_back ((uint8_t) skip);
                    if (e != nullptr)
                    {
                        if (e->instrument >= 0)
                            data.push_back ((uint8_t) e->instrument);
                        if (e->note >= 0)
                            data.push_back ((uint8_t) e->note);
                        if (e->volume >= 0)
                            data.push_back ((uint8_t) e->volume);
                        if (e->effect)
                        {
                            data.push_back (0); // no effect, its parameter still stored
                            data.push_back (0x10);
                        }
                    }
                    left = skip;
                }
            }
            patt.push_back ((uint8_t) p.tracks);
            patt.push_back (4);
            put16 (patt, (uint32_t) p.rows);
            put32 (patt, (uint32_t) data.size());
            patt.insert (patt.end(), data.begin(), data.end());
        }
        chunk ("PATT", patt);

        std::vector<uint8_t> smpi { (uint8_t) samples.size() };
        std::vector<uint8_t> smpd;
        for (const auto& s : samples)
        {
            const auto bytes = storedBytes (s);
            smpi.push_back ((uint8_t) s.name.size());
            smpi.insert (smpi.end(), s.name.begin(), s.name.end());
            // This is the unpacked length in bytes; SMPD carries the stored length. The two differ
            // for packed samples.
            put32 (smpi, (uint32_t) bytes.size());
            put32 (smpi, s.loopStart);
            put32 (smpi, s.loopEnd);
            put16 (smpi, s.c5Speed);
            smpi.push_back (s.volume);
            const int compression = s.compression >= 0 ? s.compression : (s.packed ? 1 : 0);
            // Bit 0 is the loop, bit 1 the width and the compression starts at bit 2: a looped,
            // packed 8-bit sample gives 1 + 4 = 5.
            smpi.push_back ((uint8_t) ((s.loop ? 1 : 0) | (s.is16Bit ? 2 : 0) | (compression << 2)));
            // The zero filler after each entry depends on the version, and a wrong size would
            // shift all later entries. Version 8 takes 14 bytes.
            smpi.resize (smpi.size() + (version < 2 ? 0 : version < 8 ? 6 : 14), 0);
            std::vector<uint8_t> stored;
            if (compression == 1)
                stored = pack (bytes);
            else
                for (auto b : bytes)
                    stored.push_back ((uint8_t) b);
            // SMPD has no names or indexes, so its blocks must follow the order of the SMPI
            // entries.
            put32 (smpd, (uint32_t) stored.size());
            smpd.insert (smpd.end(), stored.begin(), stored.end());
        }
        chunk ("SMPI", smpi);
        chunk ("SMPD", smpd);
        return juce::MemoryBlock (out.data(), out.size());
    }
};
} // namespace velmora::test
