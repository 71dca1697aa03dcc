/*
 * Turns a plain description of a module (title, orders, patterns, instruments, samples) into the
 * bytes of a DigiBooster Pro file for the import tests. A test starts from the defaults or from
 * example(), changes fields, then calls build(), which appends the chunks in file order to one
 * byte vector. Counts come from the sizes of the vectors, while references between parts, such as
 * an instrument's sample number, are written as given, so a module that contradicts itself can be
 * described too.
 */
#pragma once

// Small DigiBooster Pro modules built chunk by chunk, big-endian.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::test
{
struct DbmFixture
{
    // One packed entry: -1 leaves a field out of the mask.
    struct Event
    {
        int row, channel; // channel 1-based, as stored
        // The order matters twice: tests fill these by position, and build() gives them mask bits
        // 0 to 5 in this order. Zero is a real value that gets stored; only a negative number
        // means absent.
        int note = -1, instrument = -1, command1 = -1, parameter1 = -1, command2 = -1, parameter2 = -1;
    };
    struct Pattern
    {
        int rows = 64;
        std::vector<Event> events;
    };
    struct Instrument
    {
        std::string name;
        // The sample number is 1-based, so 1 names samples[0].
        uint16_t sample = 1, volume = 64;
        // The loop is a start and a length in frames: 10 and 200 end at frame 210.
        uint32_t rate = 8363, loopStart = 0, loopLength = 0;
        uint16_t flags = 0; // 1 forward loop, 2 ping-pong
    };
    struct Sample
    {
        int bits = 8; // 8, 16 or 32
        std::vector<int64_t> values;
        // At -1 build() writes values.size(); from 0 up this number is written instead, so the
        // header can claim more frames than follow it.
        int64_t declaredFrames = -1;
    };

    std::string title = "generated dbm";
    int channels = 4;
    std::vector<uint16_t> orders { 0 };
    std::vector<Pattern> patterns { Pattern {} };
    std::vector<Instrument> instruments;
    std::vector<Sample> samples;
    bool pattBeforeInfo = false;

    // Six channels over three patterns, 8-, 16- and 32-bit samples, two
    // instruments sharing one sample with loops of their own.
    static DbmFixture example()
    {
        DbmFixture f;
        f.channels = 6;
        f.orders = { 0, 1, 2, 1 };
        f.patterns.resize (3);
        f.patterns[0].events = { { 0, 1, 0x30, 1 }, { 0, 6, 0x45, 2, 12, 40 }, { 3, 2, 0x52, 3, 0xA, 0x04 }, { 8, 3, 31 },
                                 { 12, 4, 0x37, 4, -1, -1, 1, 0x02 }, { 20, 5, 0x60, 1, 15, 4 } };
        f.patterns[1].rows = 32;
        f.patterns[1].events = { { 0, 2, 0x41, 2 }, { 31, 6, 0x29, 3, 4, 0x44 } };
        f.patterns[2].rows = 16;
        f.patterns[2].events = { { 2, 3, 0x3B, 4 }, { 15, 1, 0x50, 1 } };
        std::vector<int64_t> wave, ramp, wide;
        for (int i = 0; i < 256; ++i)
        {
            wave.push_back ((i % 32) < 16 ? 90 : -90);
            ramp.push_back ((i * 211) % 60000 - 30000);
            // The product passes 32 bits (255 * 16777259 is about 4.28 billion), hence the 64-bit
            // arithmetic; the result stays within a signed 32-bit sample.
            wide.push_back (((int64_t) i * 16777259) % 4000000000LL - 2000000000LL);
        }
        f.samples = { { 8, wave }, { 16, ramp }, { 32, wide } };
        f.instruments = { { "square", 1, 64, 8363, 32, 224, 1 }, { "ramp16", 2, 48, 16000, 10, 200, 2 },
                          { "wide32", 3, 64, 22050 }, { "", 1, 32, 1999, 0, 100, 1 } };
        return f;
    }

    juce::MemoryBlock build() const
    {
        std::vector<uint8_t> out { 'D', 'B', 'M', '0', 2, 0, 0, 0 };
        const auto put16 = [] (std::vector<uint8_t>& v, uint32_t x) {
            v.push_back ((uint8_t) (x >> 8));
            v.push_back ((uint8_t) x);
        };
        const auto put32 = [&] (std::vector<uint8_t>& v, uint32_t x) {
            put16 (v, x >> 16);
            put16 (v, x & 0xFFFF);
        };
        // The stored size counts the data alone, without the 8 bytes of id and size.
        const auto chunk = [&] (const char* id, const std::vector<uint8_t>& data) {
            out.insert (out.end(), id, id + 4);
            put32 (out, (uint32_t) data.size());
            out.insert (out.end(), data.begin(), data.end());
        };
        std::vector<uint8_t> name (title.begin(), title.end());
        name.resize (44, 0);
        chunk ("NAME", name);

        std::vector<uint8_t> patt;
        for (const auto& p : patterns)
        {
            std::vector<uint8_t> packed;
            for (int row = 0; row < p.rows; ++row)
            {
                for (const auto& e : p.events)
                {
                    // Events may be listed in any row order; one whose row is not below p.rows is
                    // never written.
                    if (e.row != row)
                        continue;
                    const int fields[] = { e.note, e.instrument, e.command1, e.parameter1, e.command2, e.parameter2 };
                    // For { 12, 4, 0x37, 4, -1, -1, 1, 0x02 } bits 0, 1, 4 and 5 are set, so the
                    // entry is 04 33 37 04 01 02 in hex.
                    uint8_t mask = 0;
                    for (int k = 0; k < 6; ++k)
                        if (fields[k] >= 0)
                            mask |= (uint8_t) (1 << k);
                    packed.push_back ((uint8_t) e.channel);
                    packed.push_back (mask);
                    for (int k = 0; k < 6; ++k)
                        if (fields[k] >= 0)
                            packed.push_back ((uint8_t) fields[k]);
                }
                // A zero where a channel number would stand ends the row, which is why channels
                // start at 1. An empty row is this one byte.
                packed.push_back (0);
            }
            put16 (patt, (uint32_t) p.rows);
            put32 (patt, (uint32_t) packed.size());
            patt.insert (patt.end(), packed.begin(), packed.end());
        }
        if (pattBeforeInfo)
            chunk ("PATT", patt);

        std::vector<uint8_t> info;
        // Five 16-bit counts, 10 bytes in all; the pattern count sits at byte 6.
        for (auto v : { instruments.size(), samples.size(), (size_t) 1, patterns.size(), (size_t) channels })
            put16 (info, (uint32_t) v);
        chunk ("INFO", info);

        std::vector<uint8_t> songChunk (44, 0);
        put16 (songChunk, (uint32_t) orders.size());
        for (auto o : orders)
            put16 (songChunk, o);
        chunk ("SONG", songChunk);

        std::vector<uint8_t> inst;
        for (const auto& i : instruments)
        {
            std::vector<uint8_t> entry (i.name.begin(), i.name.end());
            // Pads or cuts the name to 30 bytes; with the 20 bytes of numbers below, each entry is
            // 50 bytes long.
            entry.resize (30, 0);
            put16 (entry, i.sample);
            put16 (entry, i.volume);
            put32 (entry, i.rate);
            put32 (entry, i.loopStart);
            put32 (entry, i.loopLength);
            put16 (entry, 0x80); // panning, not read
            put16 (entry, i.flags);
            inst.insert (inst.end(), entry.begin(), entry.end());
        }
        chunk ("INST", inst);
        if (! pattBeforeInfo)
            chunk ("PATT", patt);

        std::vector<uint8_t> smpl;
        for (const auto& s : samples)
        {
            put32 (smpl, s.bits == 32 ? 4u : s.bits == 16 ? 2u : 1u);
            put32 (smpl, (uint32_t) (s.declaredFrames >= 0 ? s.declaredFrames : (int64_t) s.values.size()));
            for (auto v : s.values)
            {
                // The unsigned casts keep the low bits, so negative values come out as two's
                // complement: -90 in 8 bits is 0xA6.
                if (s.bits == 32)
                    put32 (smpl, (uint32_t) v);
                else if (s.bits == 16)
                    put16 (smpl, (uint32_t) v);
                else
                    smpl.push_back ((uint8_t) v);
            }
        }
        chunk ("SMPL", smpl);
        return juce::MemoryBlock (out.data(), out.size());
    }
};
} // namespace velmora::test
