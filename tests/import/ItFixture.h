/*
 * Turns a plain description of a module into the bytes of an IT file. A test fills in an
 * ItFixture, and build() lays out header, orders, offset tables, instruments, sample headers,
 * patterns, sample data and trailer in that order, writing each offset into its table or header as
 * the position becomes known. pack() supplies the event stream of each pattern. encodeItSample()
 * stands apart: its result goes into a sample's data, and the test sets the matching flags,
 * conversion and length itself. Nothing checks that these fields agree, which lets a test describe
 * a damaged or contradictory file.
 */
#pragma once

// Small Impulse Tracker modules built byte by byte, with an encoder for
// IT-compressed sample data, so each test shows the bytes it is about.
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test
{
// Packs values into IT-compressed blocks the way a tracker's encoder may:
// each delta at the narrowest width that holds it, announcing every width
// change. `sixteenBit` picks the variant; `secondOrder` stores deltas of deltas.
inline std::vector<uint8_t> encodeItSample (const std::vector<int>& values, bool sixteenBit, bool secondOrder)
{
    // The start width is one bit more than a value, and that extra bit marks a width change. h is
    // half the number of codes reserved for such changes at the middle widths. A block covers
    // 32768 bytes of plain audio: 0x8000 8-bit values or 0x4000 16-bit ones.
    const int startWidth = sixteenBit ? 17 : 9, valueBits = sixteenBit ? 16 : 8, escapeBits = sixteenBit ? 4 : 3,
              h = sixteenBit ? 8 : 4, blockValues = sixteenBit ? 0x4000 : 0x8000;
    // Brings a difference back into the signed range of the sample size. In 8 bits a step from
    // -128 to 127 is 255, which wraps to -1; a decoder that adds modulo 256 still arrives at 127.
    const auto wrap = [&] (int v) {
        v &= (1 << valueBits) - 1;
        return v >= (1 << (valueBits - 1)) ? v - (1 << valueBits) : v;
    };
    // Tells whether a value can be written at width w without being taken for a width change. Up
    // to width 6 only the lowest value is reserved, so width 3 holds -3 to 3. Above that, 2 * h
    // codes around the sign change are reserved: 8-bit data at width 7 holds -60 to 59.
    const auto fits = [&] (int v, int w) {
        if (w == startWidth)
            return true;
        if (w <= 6)
            return v > -(1 << (w - 1)) && v < (1 << (w - 1));
        return v >= -(1 << (w - 1)) + h && v <= (1 << (w - 1)) - h - 1;
    };
    std::vector<uint8_t> out;
    for (size_t start = 0; start < values.size(); start += (size_t) blockValues)
    {
        // Each block starts over with an empty bit buffer, the start width and zero for both
        // previous values, so it can be decoded without the one before it.
        std::vector<uint8_t> block;
        uint64_t buffer = 0;
        int held = 0;
        // Bits go in from the lowest upwards, and whole bytes leave at once. Fewer than 8 bits are
        // waiting on entry, so even a 17-bit field fills only 24 bits of the buffer.
        const auto put = [&] (uint32_t v, int bits) {
            buffer |= (uint64_t) (v & ((1u << bits) - 1)) << held;
            held += bits;
            while (held >= 8)
            {
                block.push_back ((uint8_t) buffer);
                buffer >>= 8;
                held -= 8;
            }
        };
        int width = startWidth, previous = 0, previousDelta = 0;
        for (size_t i = start; i < std::min (values.size(), start + (size_t) blockValues); ++i)
        {
            const int delta = wrap (values[i] - previous);
            previous = values[i];
            // The values 5, -5, 100 have the deltas 5, -10, 105 and the second-order deltas 5,
            // -15, 115. The plain delta is remembered in both cases, since the next second-order
            // step is taken from it.
            const int stored = secondOrder ? wrap (delta - previousDelta) : delta;
            previousDelta = delta;
            // The search ends at the start width at the latest, because fits accepts everything
            // there. In 16-bit data a delta of 5 needs width 4, and 105 needs width 8.
            int wanted = 1;
            while (! fits (stored, wanted))
                ++wanted;
            if (wanted != width)
            {
                // The narrow form: the reserved value with only the top bit set, then the new
                // width in escapeBits bits. The current width is never announced, so it is skipped
                // in the numbering: from 4 to 5 writes 5 - 2 = 3, and from 4 to 3 writes 3 - 1 =
                // 2.
                if (width <= 6)
                {
                    put (1u << (width - 1), width);
                    put ((uint32_t) (wanted < width ? wanted - 1 : wanted - 2), escapeBits);
                }
                else if (width < startWidth)
                {
                    // The middle form is one reserved code in a single field. For 8-bit data at
                    // width 7 top is 63, so the codes run from 60 to 67: width 5 is 63 - 4 + 5 =
                    // 64, and width 9, past the skipped 7, is 67.
                    const uint32_t top = (uint32_t) ((1 << (width - 1)) - 1);
                    put (top - (uint32_t) h + (uint32_t) (wanted < width ? wanted : wanted - 1), width);
                }
                else
                    put ((1u << (startWidth - 1)) | (uint32_t) (wanted - 1), width);
                width = wanted;
            }
            // At the start width the top bit announces a width change, so a value keeps only its own bits.
            put ((uint32_t) stored & (width == startWidth ? (1u << valueBits) - 1 : ~0u), width);
        }
        // Zero bits fill the last byte, so the next block starts on a byte boundary.
        if (held > 0)
            put (0, 8 - held);
        // The length prefix is the low byte, then the high byte, of the packed size without the
        // prefix itself. It can be written only now, when the block is complete.
        out.push_back ((uint8_t) (block.size() & 0xFF));
        out.push_back ((uint8_t) (block.size() >> 8));
        out.insert (out.end(), block.begin(), block.end());
    }
    return out;
}

// The defaults build a valid module with one empty pattern of 64 rows and no samples, so a test
// sets only what it is about.
struct ItFixture
{
    struct Sample
    {
        std::string name;
        uint8_t flags = 1; // 1 data, 2 16-bit, 4 stereo, 8 compressed, 0x10 loop, 0x40 ping-pong
        uint8_t conversion = 1; // 1 signed, 4 second-order deltas
        uint8_t volume = 64;
        uint8_t globalVolume = 64;
        // Written to the header as given and not derived from data, so a test can claim more
        // frames than it stores.
        uint32_t length = 0; // frames
        uint32_t loopBegin = 0, loopEnd = 0, c5Speed = 8363;
        std::vector<uint8_t> data; // stored bytes
        // The sample still takes its slot in the table, but its offset stays 0 and neither header
        // nor data is written.
        bool noHeader = false; // offset 0
    };

    struct Instrument
    {
        // Sample numbers count from 1, and 0 names none. build() reads all 120 entries, so the
        // vector must not be made shorter.
        std::vector<uint8_t> keyboardSamples = std::vector<uint8_t> (120, 0); // the sample byte of each key
        uint8_t globalVolume = 128;
        uint8_t defaultPan = 0x80 | 32; // the channel's pan
        uint16_t fadeOut = 0;
        uint8_t newNoteAction = 0; // 0 cut, 1 continue, 2 note off, 3 note fade
        uint8_t duplicateCheck = 0, duplicateAction = 0;
        // The volume envelope: flags 1 on, 2 loop, 4 sustain loop; points as (level 0..64, tick).
        uint8_t envelopeFlags = 0;
        std::vector<std::pair<uint8_t, uint16_t>> envelope {};
        uint8_t loopStart = 0, loopEnd = 0, sustainStart = 0, sustainEnd = 0;
    };

    // One channel event; -1 leaves the field out. `mask` -1: the fields given, each with its bit.
    struct Event
    {
        // Tests fill this by position: { 0, 0, 60, 1 } is row 0, channel 0, note 60, instrument 1.
        // Rows and channels count from 0, instruments from 1.
        int row, channel;
        int note = -1, instrument = -1, volume = -1, command = -1, parameter = 0;
        int mask = -1;
        // The mask is still needed here, given or derived, because pack() uses it to choose the
        // fields it writes. It has to equal the channel's previous mask, or a reader takes the
        // bytes apart differently.
        bool reuseMask = false; // no mask byte: the channel's previous mask
    };

    struct Pattern
    {
        int rows = 64;
        std::vector<Event> events;
        bool absent = false;
        // A value of 0 or more replaces the packed size in the pattern's header, while the packed
        // bytes are still written in full.
        int declaredLength = -1;
    };

    std::string title = "fixture";
    uint16_t flags = 0; // 4: instruments in use
    uint8_t speed = 6, tempo = 125;
    uint8_t globalVolume = 128, mixingVolume = 48;
    uint16_t compatibleWith = 0x0214;
    std::vector<uint8_t> pans = std::vector<uint8_t> (64, 32);
    std::vector<uint8_t> channelVolumes = std::vector<uint8_t> (64, 64);
    // 254 marks an entry to skip and 255 the end of the song.
    std::vector<uint8_t> orders { 0, 255 };
    std::vector<Instrument> instruments;
    std::vector<Sample> samples;
    std::vector<Pattern> patterns { Pattern {} };
    std::vector<uint8_t> trailer; // bytes after everything, as newer trackers append

    static std::vector<uint8_t> pack (const Pattern& pattern)
    {
        std::vector<uint8_t> out;
        for (int row = 0; row < pattern.rows; ++row)
        {
            // Every row scans the whole list, so events may be given in any order of rows. Those
            // of one row keep their list order, and an event at or past the pattern's row count is
            // left out.
            for (const auto& e : pattern.events)
            {
                if (e.row != row)
                    continue;
                int mask = e.mask;
                if (mask < 0)
                    mask = (e.note >= 0 ? 1 : 0) | (e.instrument >= 0 ? 2 : 0) | (e.volume >= 0 ? 4 : 0) | (e.command >= 0 ? 8 : 0);
                // Channels are stored from 1, since a byte of 0 ends the row. The top bit says
                // that a mask byte follows.
                out.push_back ((uint8_t) ((e.channel + 1) | (e.reuseMask ? 0 : 0x80)));
                if (! e.reuseMask)
                    out.push_back ((uint8_t) mask);
                // Only the low four mask bits put fields into the stream. The high four ask for
                // the channel's remembered values, so a mask of 0xF0 is followed by no field.
                if (mask & 1) out.push_back ((uint8_t) e.note);
                if (mask & 2) out.push_back ((uint8_t) e.instrument);
                if (mask & 4) out.push_back ((uint8_t) e.volume);
                if (mask & 8)
                {
                    out.push_back ((uint8_t) e.command);
                    out.push_back ((uint8_t) e.parameter);
                }
            }
            // Empty rows are ended too, so a pattern of 64 empty rows packs to 64 zero bytes.
            out.push_back (0);
        }
        return out;
    }

    juce::MemoryBlock build() const
    {
        std::vector<uint8_t> out (192, 0);
        // These helpers index into out on every call and hold no pointer, so they stay valid when
        // the vector grows and moves.
        const auto put16 = [&] (size_t at, uint32_t v) {
            out[at] = (uint8_t) (v & 0xFF);
            out[at + 1] = (uint8_t) ((v >> 8) & 0xFF);
        };
        const auto put32 = [&] (size_t at, uint32_t v) {
            put16 (at, v & 0xFFFF);
            put16 (at + 2, v >> 16);
        };
        std::memcpy (out.data(), "IMPM", 4);
        for (size_t i = 0; i < title.size() && i < 26; ++i)
            out[4 + i] = (uint8_t) title[i];
        put16 (32, (uint32_t) orders.size());
        put16 (34, (uint32_t) instruments.size());
        put16 (36, (uint32_t) samples.size());
        put16 (38, (uint32_t) patterns.size());
        put16 (40, compatibleWith);
        put16 (42, 0x0200);
        put16 (44, flags);
        out[48] = globalVolume;
        out[49] = mixingVolume;
        out[50] = speed;
        out[51] = tempo;
        for (size_t c = 0; c < 64; ++c)
        {
            out[64 + c] = pans[c];
            out[128 + c] = channelVolumes[c];
        }
        out.insert (out.end(), orders.begin(), orders.end());
        const size_t instrumentTable = out.size();
        const size_t sampleTable = instrumentTable + 4 * instruments.size();
        const size_t patternTable = sampleTable + 4 * samples.size();
        // The tables are reserved before anything they point at. New entries are zero, and an
        // absent pattern or a sample without a header simply keeps that zero.
        out.resize (patternTable + 4 * patterns.size(), 0);

        for (size_t i = 0; i < instruments.size(); ++i)
        {
            const size_t at = out.size();
            put32 (instrumentTable + 4 * i, (uint32_t) at);
            out.resize (at + 554, 0);
            std::memcpy (out.data() + at, "IMPI", 4);
            out[at + 0x11] = instruments[i].newNoteAction;
            out[at + 0x12] = instruments[i].duplicateCheck;
            out[at + 0x13] = instruments[i].duplicateAction;
            out[at + 20] = (uint8_t) (instruments[i].fadeOut & 0xFF);
            out[at + 21] = (uint8_t) (instruments[i].fadeOut >> 8);
            out[at + 24] = instruments[i].globalVolume;
            out[at + 25] = instruments[i].defaultPan;
            const auto& in = instruments[i];
            const size_t envelope = at + 0x130;
            out[envelope] = in.envelopeFlags;
            // The count and the loop that writes the points are both held to 25, the room the
            // envelope has. A point takes three bytes: its level, then its tick with the low byte
            // first.
            out[envelope + 1] = (uint8_t) std::min<size_t> (in.envelope.size(), 25);
            out[envelope + 2] = in.loopStart;
            out[envelope + 3] = in.loopEnd;
            out[envelope + 4] = in.sustainStart;
            out[envelope + 5] = in.sustainEnd;
            for (size_t k = 0; k < in.envelope.size() && k < 25; ++k)
            {
                out[envelope + 6 + 3 * k] = in.envelope[k].first;
                put16 (envelope + 7 + 3 * k, in.envelope[k].second);
            }
            for (size_t key = 0; key < 120; ++key)
            {
                // Each key is a pair of note and sample. The note is the key itself, so these
                // instruments never transpose.
                out[at + 64 + 2 * key] = (uint8_t) key;
                out[at + 65 + 2 * key] = instruments[i].keyboardSamples[key];
            }
        }
        std::vector<size_t> headers;
        for (size_t i = 0; i < samples.size(); ++i)
        {
            const size_t at = out.size();
            // Noted even for a sample without a header, so that headers[i] keeps matching
            // samples[i] in the last loop.
            headers.push_back (at);
            if (samples[i].noHeader)
                continue;
            put32 (sampleTable + 4 * i, (uint32_t) at);
            out.resize (at + 80, 0);
        }
        for (size_t p = 0; p < patterns.size(); ++p)
        {
            if (patterns[p].absent)
                continue;
            const size_t at = out.size();
            put32 (patternTable + 4 * p, (uint32_t) at);
            const auto packed = pack (patterns[p]);
            out.resize (at + 8, 0);
            put16 (at, (uint32_t) (patterns[p].declaredLength >= 0 ? patterns[p].declaredLength : (int) packed.size()));
            put16 (at + 2, (uint32_t) patterns[p].rows);
            out.insert (out.end(), packed.begin(), packed.end());
        }
        for (size_t i = 0; i < samples.size(); ++i)
        {
            const auto& s = samples[i];
            if (s.noHeader)
                continue;
            const size_t at = headers[i];
            const size_t data = out.size();
            // The insertion can move the vector, so the header's address is taken from out.data()
            // only after it. Sample data comes last, which is why its offset is filled into a
            // header written earlier.
            out.insert (out.end(), s.data.begin(), s.data.end());
            std::memcpy (out.data() + at, "IMPS", 4);
            out[at + 17] = s.globalVolume;
            out[at + 18] = s.flags;
            out[at + 19] = s.volume;
            for (size_t k = 0; k < s.name.size() && k < 26; ++k)
                out[at + 20 + k] = (uint8_t) s.name[k];
            out[at + 46] = s.conversion;
            put32 (at + 48, s.length);
            put32 (at + 52, s.loopBegin);
            put32 (at + 56, s.loopEnd);
            put32 (at + 60, s.c5Speed);
            // Empty data gets offset 0 even when length claims frames.
            put32 (at + 72, s.data.empty() ? 0u : (uint32_t) data);
        }
        out.insert (out.end(), trailer.begin(), trailer.end());
        return juce::MemoryBlock (out.data(), out.size());
    }
};
} // namespace velmora::test
