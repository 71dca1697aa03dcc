/*
 * Serialises an editable description of a module into the bytes of a file. The fields hold the
 * song in plain form, example() fills them with a varied song for one version, and build() turns
 * them into a memory block without changing the fixture. build() grows a single zero-filled byte
 * vector region by region and stores the offset of each new region in a slot of one laid down
 * earlier, so an unfilled slot reads as offset 0. The version decides the width of the note cells
 * and how the play order is stored.
 */
#pragma once

// Small OctaMED modules of the MMD0 to MMD3 layouts built byte by byte,
// big-endian: header, song record, blocks, samples and the expansion record
// with names, fine tunes and long loops.
#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace velmora::test
{
struct MedFixture
{
    struct Note
    {
        // build() uses row and track directly to place the cell, so they must lie inside the
        // block. Two notes on one cell overwrite each other and the later one stays.
        int row, track, note = 0, instrument = 0, command = 0, parameter = 0;
    };
    struct Block
    {
        // The row count is stored minus one, in a single byte for MMD0, so rows must be 1 to 256
        // there.
        int tracks = 4, rows = 64;
        std::vector<Note> notes;
        bool absent = false; // offset 0 in the block array
    };
    struct Sample
    {
        std::vector<uint8_t> data; // as stored: 8-bit bytes or big-endian pairs, channel after channel
        int16_t type = 0;          // 0x10 16-bit, 0x20 stereo, negative synthetic
        uint16_t repeatStart = 0, repeatLength = 0; // words
        uint8_t volume = 64;
        int8_t transpose = 0, fineTune = 0;
        std::string name;
        // Both reach the output only through the expansion record, so they have no effect when
        // expansion is false.
        uint32_t longStart = 0, longLength = 0;
        // Zero or more replaces the length in the sample header while the stored bytes stay as
        // they are, so a header can disagree with its data. Any negative value means the real size
        // of data.
        int64_t declaredLength = -1;
        bool absent = false; // offset 0 in the sample array
    };

    // Must be a single digit, because it becomes the fourth character of the file's identifier.
    int version = 0;
    std::vector<Block> blocks { Block {} };
    std::vector<Sample> samples { Sample {} };
    std::vector<uint8_t> playSequence { 0 };                  // MMD0 and MMD1
    std::vector<std::vector<uint16_t>> playSequences { { 0 } }; // MMD2 and MMD3
    std::vector<uint16_t> sections { 0 };
    // When false, the section count is still written but the table's offset stays 0.
    bool sectionTable = true;
    uint16_t tempo = 125;
    int8_t playTranspose = 0;
    uint8_t flags = 0, flags2 = 0x20 | 3, ticks = 6; // BPM mode, four lines a beat
    uint8_t masterVolume = 64, trackVolume = 64;
    std::vector<int8_t> trackPans; // MMD2 and MMD3: a table of one pan a track (-16..16) when not empty
    std::string title = "generated med";
    bool expansion = true;

    // Keeps the low eight bits of each value: -90 becomes 0xA6. Larger values wrap, which
    // example() uses to turn the 16-bit ramp into 8-bit data, where -30000 gives 0xD0.
    static std::vector<uint8_t> signed8 (const std::vector<int>& values)
    {
        std::vector<uint8_t> out;
        for (int v : values)
            out.push_back ((uint8_t) (int8_t) v);
        return out;
    }

    // Puts the high byte first, so -30000 becomes 0x8A 0xD0.
    static std::vector<uint8_t> signed16 (const std::vector<int>& values)
    {
        std::vector<uint8_t> out;
        for (int v : values)
        {
            out.push_back ((uint8_t) ((v >> 8) & 0xFF));
            out.push_back ((uint8_t) (v & 0xFF));
        }
        return out;
    }

    // Blocks of different sizes over every note and command this reader
    // reads (notes within the three octaves every layout plays as stored), 8- and 16-bit samples, mono and stereo, short and long loops.
    static MedFixture example (int version)
    {
        MedFixture f;
        f.version = version;
        f.blocks.resize (3);
        // MMD0 has four bits for the command, so 0x19 would be cut to 0x09 there; that version
        // gets command 0 with a parameter instead.
        f.blocks[0].notes = { { 0, 0, 25, 1 }, { 0, 3, 13, 2, 0x0C, 0x20 }, { 4, 1, 35, 3, 0x0D, 0x02 }, { 8, 2, 30, 4, 0x01, 0x03 },
                              { 16, 0, 20, 1, version == 0 ? 0x00 : 0x19, version == 0 ? 0x37 : 0x03 }, { 20, 3, 29, 2, 0x04, 0x44 } };
        f.blocks[1].tracks = version == 0 ? 4 : 6;
        f.blocks[1].rows = 32;
        // Row 31 is the last of this block's 32, so an error of one in the stored row count shows
        // up as a lost note.
        f.blocks[1].notes = { { 0, 1, 27, 2 }, { 31, 3, 12, 1, 0x03, 0x10 } };
        f.blocks[2].rows = 16;
        f.blocks[2].notes = { { 2, 2, 33, 3 }, { 15, 0, 18, 4 } };
        if (version == 0)
            f.blocks[2].notes.push_back ({ 6, 1, 22, 17 }); // needs the note byte's instrument bits
        f.playSequence = { 0, 1, 2, 1 };
        // Taken through sections 0 and 1, these two lists give blocks 0, 1, 2, 1, the same order
        // as the flat list above.
        f.playSequences = { { 0, 1 }, { 2, 1 } };
        f.sections = { 0, 1 };

        std::vector<int> wave, ramp;
        for (int i = 0; i < 256; ++i)
        {
            // A square wave with a period of 32 samples, eight periods in all.
            wave.push_back ((i % 32) < 16 ? 90 : -90);
            // The product peaks at 255 * 211 = 53805, so the modulo never wraps and the ramp
            // climbs steadily from -30000 to 23805.
            ramp.push_back ((i * 211) % 60000 - 30000);
        }
        // MMD0 needs 17 entries so that instrument 17 exists; those between the fourth and the
        // last stay empty and get offset 0.
        f.samples.assign (version == 0 ? 17 : 4, {});
        // The loop is in words: start 16 and length 112 cover bytes 32 to 256, from the second
        // period of the wave to the exact end of the data.
        f.samples[0] = { signed8 (wave), 0, 16, 112, 64, 0, 0, "square" };
        f.samples[1] = { signed16 (ramp), 0x10, 0, 0, 48, 0, 2, "ramp16" };
        f.samples[1].longStart = 20;
        f.samples[1].longLength = 200;
        // The left channel's 100 bytes come first and the right channel's 100 follow, not
        // interleaved.
        auto stereo = signed8 (std::vector<int> (wave.begin(), wave.begin() + 100));
        const auto right = signed8 (std::vector<int> (ramp.begin(), ramp.begin() + 100));
        stereo.insert (stereo.end(), right.begin(), right.end());
        f.samples[2] = { stereo, 0x20, 0, 0, 64, 0, 0, "stereo8" };
        auto stereo16 = signed16 (std::vector<int> (ramp.begin(), ramp.begin() + 64));
        const auto right16 = signed16 (std::vector<int> (64, 1000));
        stereo16.insert (stereo16.end(), right16.begin(), right16.end());
        // 0x30 joins the 16-bit and stereo bits; 64 values a channel make 256 bytes.
        f.samples[3] = { stereo16, 0x30, 0, 0, 64, 0, 0, "stereo16" };
        if (version == 0)
            f.samples[16] = { signed8 (wave), 0, 0, 0, 64, 0, 0, "seventeen" };
        return f;
    }

    juce::MemoryBlock build() const
    {
        std::vector<uint8_t> out (52, 0);
        const auto put8 = [&] (size_t at, uint32_t v) { out[at] = (uint8_t) v; };
        const auto put16 = [&] (size_t at, uint32_t v) {
            out[at] = (uint8_t) (v >> 8);
            out[at + 1] = (uint8_t) v;
        };
        const auto put32 = [&] (size_t at, uint32_t v) {
            put16 (at, v >> 16);
            put16 (at + 2, v & 0xFFFF);
        };
        // Pads to an even offset, appends zeroed bytes and returns where they start. Growing the
        // vector can move its storage, so the code keeps offsets, and the put helpers may only
        // write to space already reserved.
        const auto reserve = [&] (size_t bytes) {
            while (out.size() % 2 != 0)
                out.push_back (0);
            const size_t at = out.size();
            out.resize (at + bytes, 0);
            return at;
        };
        std::memcpy (out.data(), ("MMD" + std::to_string (version)).c_str(), 4);

        const size_t song = reserve (788);
        put32 (8, (uint32_t) song);
        // 63 entries of 8 bytes fill the first 504 bytes of the song record, right up to the block
        // count; further samples have no room here.
        for (size_t i = 0; i < samples.size() && i < 63; ++i)
        {
            const auto& s = samples[i];
            put16 (song + 8 * i, s.repeatStart);
            put16 (song + 8 * i + 2, s.repeatLength);
            put8 (song + 8 * i + 6, s.volume);
            put8 (song + 8 * i + 7, (uint8_t) s.transpose);
        }
        put16 (song + 504, (uint32_t) blocks.size());
        if (version < 2)
        {
            put16 (song + 506, (uint32_t) playSequence.size());
            // The list has 256 bytes, 508 to 763, and the tempo follows at 764. The count above is
            // not capped.
            for (size_t i = 0; i < playSequence.size() && i < 256; ++i)
                put8 (song + 508 + i, playSequence[i]);
        }
        else
        {
            put16 (song + 506, (uint32_t) sections.size());
            put16 (song + 522, (uint32_t) playSequences.size());
            // The song declares the widest block, and at least 4 tracks: example() gives 6 for
            // versions 2 and 3.
            int tracks = 4;
            for (const auto& block : blocks)
                tracks = std::max (tracks, block.tracks);
            put16 (song + 520, (uint32_t) tracks);
        }
        put16 (song + 764, tempo);
        put8 (song + 766, (uint8_t) playTranspose);
        put8 (song + 767, flags);
        put8 (song + 768, flags2);
        put8 (song + 769, ticks);
        for (size_t t = 0; t < 16; ++t)
            put8 (song + 770 + t, trackVolume);
        put8 (song + 786, masterVolume);
        put8 (song + 787, (uint8_t) samples.size());

        if (version >= 2)
        {
            const size_t table = reserve (4 * playSequences.size());
            put32 (song + 508, (uint32_t) table);
            for (size_t p = 0; p < playSequences.size(); ++p)
            {
                // Each sequence has a 42-byte header whose last two bytes hold the entry count,
                // followed by 16-bit block numbers.
                const size_t at = reserve (42 + 2 * playSequences[p].size());
                put32 (table + 4 * p, (uint32_t) at);
                put16 (at + 40, (uint32_t) playSequences[p].size());
                for (size_t i = 0; i < playSequences[p].size(); ++i)
                    put16 (at + 42 + 2 * i, playSequences[p][i]);
            }
            if (! trackPans.empty())
            {
                const size_t at = reserve (trackPans.size());
                put32 (song + 524, (uint32_t) at);
                for (size_t t = 0; t < trackPans.size(); ++t)
                    put8 (at + t, (uint8_t) trackPans[t]);
            }
            if (sectionTable)
            {
                const size_t at = reserve (2 * sections.size());
                put32 (song + 512, (uint32_t) at);
                for (size_t i = 0; i < sections.size(); ++i)
                    put16 (at + 2 * i, sections[i]);
            }
        }

        const size_t blockArray = reserve (4 * blocks.size());
        put32 (16, (uint32_t) blockArray);
        for (size_t b = 0; b < blocks.size(); ++b)
        {
            const auto& block = blocks[b];
            // The offset in the array stays 0, but the block keeps its index, so play sequences
            // still refer to the right blocks.
            if (block.absent)
                continue;
            const size_t noteBytes = version == 0 ? 3 : 4, headerBytes = version == 0 ? 2 : 8;
            const size_t at = reserve (headerBytes + (size_t) block.rows * (size_t) block.tracks * noteBytes);
            put32 (blockArray + 4 * b, (uint32_t) at);
            if (version == 0)
            {
                put8 (at, (uint32_t) block.tracks);
                put8 (at + 1, (uint32_t) block.rows - 1);
            }
            else
            {
                put16 (at, (uint32_t) block.tracks);
                put16 (at + 2, (uint32_t) block.rows - 1);
            }
            for (const auto& n : block.notes)
            {
                // Cells run track by track within a row. In an MMD0 block of 4 tracks, row 4,
                // track 1 lies (4 * 4 + 1) * 3 = 51 bytes past the header.
                const size_t note = at + headerBytes + ((size_t) n.row * (size_t) block.tracks + (size_t) n.track) * noteBytes;
                if (version == 0)
                {
                    // Bit 4 of the instrument moves to bit 7 and bit 5 to bit 6, above the six
                    // note bits; the low four go in the next byte. Note 22 with instrument 17
                    // gives 0x96 0x10.
                    put8 (note, (uint32_t) ((n.note & 0x3F) | ((n.instrument & 0x10) << 3) | ((n.instrument & 0x20) << 1)));
                    put8 (note + 1, (uint32_t) (((n.instrument & 0x0F) << 4) | (n.command & 0x0F)));
                    put8 (note + 2, (uint32_t) n.parameter);
                }
                else
                {
                    put8 (note, (uint32_t) n.note);
                    put8 (note + 1, (uint32_t) n.instrument);
                    put8 (note + 2, (uint32_t) n.command);
                    put8 (note + 3, (uint32_t) n.parameter);
                }
            }
        }

        const size_t sampleArray = reserve (4 * samples.size());
        put32 (24, (uint32_t) sampleArray);
        for (size_t i = 0; i < samples.size(); ++i)
        {
            const auto& s = samples[i];
            // A sample without data gets no record unless its type is negative, in which case a
            // record is written even when empty.
            if (s.absent || (s.data.empty() && s.type >= 0))
                continue;
            const size_t at = reserve (6 + s.data.size());
            put32 (sampleArray + 4 * i, (uint32_t) at);
            put32 (at, (uint32_t) (s.declaredLength >= 0 ? s.declaredLength : (int64_t) s.data.size()));
            put16 (at + 4, (uint16_t) s.type);
            // The iterator is taken after reserve(), since one from before could be invalid once
            // the vector has grown.
            std::copy (s.data.begin(), s.data.end(), out.begin() + (long) at + 6);
        }

        if (expansion)
        {
            const size_t exp = reserve (64);
            put32 (32, (uint32_t) exp);
            // One 18-byte entry a sample; count and entry size are stored beside the offset, as
            // for the names below.
            const size_t extensions = reserve (18 * samples.size());
            put32 (exp + 4, (uint32_t) extensions);
            put16 (exp + 8, (uint32_t) samples.size());
            put16 (exp + 10, 18);
            for (size_t i = 0; i < samples.size(); ++i)
            {
                put8 (extensions + 18 * i + 3, (uint8_t) samples[i].fineTune);
                put32 (extensions + 18 * i + 10, samples[i].longStart);
                put32 (extensions + 18 * i + 14, samples[i].longLength);
            }
            const size_t names = reserve (40 * samples.size());
            put32 (exp + 20, (uint32_t) names);
            put16 (exp + 24, (uint32_t) samples.size());
            put16 (exp + 26, 40);
            // Names are cut at 40 bytes; one that fills the field has no terminating zero.
            for (size_t i = 0; i < samples.size(); ++i)
                for (size_t k = 0; k < samples[i].name.size() && k < 40; ++k)
                    out[names + 40 * i + k] = (uint8_t) samples[i].name[k];
            // The extra byte leaves a zero after the title, which the stored length does not
            // count.
            const size_t name = reserve (title.size() + 1);
            std::copy (title.begin(), title.end(), out.begin() + (long) name);
            put32 (exp + 44, (uint32_t) name);
            put32 (exp + 48, (uint32_t) title.size());
        }
        // Written last, because only now is the total size final.
        put32 (4, (uint32_t) out.size());
        return juce::MemoryBlock (out.data(), out.size());
    }
};
} // namespace velmora::test
