/*
 * Reads an Oktalyzer file in two stages. The first walks the chunks once, taking simple settings
 * at once and noting where the order list, pattern bodies and sample bodies lie. The second builds
 * samples, patterns and orders from those notes, so the chunks may come in any order: the channel
 * count and the sample table are known before a pattern is unpacked. Sample bodies carry no number
 * and are matched to the table's entries by their sequence in the file.
 */
#include "import/module/OktReader.h"

namespace velmora
{
namespace
{
constexpr uint64_t kSampleEntryBytes = 32;
constexpr int kSetVolumeCommand = 31;
// Cells name samples and the order list names patterns by one byte, so
// entries past these could never play; a hostile file of empty chunks
// would otherwise ask for millions of patterns.
constexpr size_t kMaxPatterns = 256, kMaxSamples = 256;

struct Chunk
{
    // The range of the chunk's data, after its eight-byte header. The walk stores only ranges that
    // lie inside the file.
    uint64_t start = 0, length = 0;
};

struct OktSampleEntry
{
    juce::String name;
    uint32_t length = 0;
    uint32_t loopStart = 0, loopLength = 0; // in bytes
    int volume = 64;
};

// Fills one pattern from a row count and four-byte cells stored row by row. With four channels,
// cell 6 lands in row 1, channel 2. A chunk with fewer cells than its rows need leaves the rest
// blank, and one too short for a row count becomes 64 blank rows.
void readPattern (const ModuleBytes& bytes, const Chunk& chunk, int channels, int sampleCount, ImportedPattern& pattern,
                  ImportOmissions& omitted)
{
    if (chunk.length < 2)
    {
        setImportedPatternShape (pattern, 64, channels);
        return;
    }
    setImportedPatternShape (pattern, std::max<int> (1, bytes.u16be (chunk.start)), channels);
    // A chunk longer than its rows hold says nothing more.
    const uint64_t cells = std::min<uint64_t> ((chunk.length - 2) / 4, (uint64_t) pattern.rows * (uint64_t) channels);
    for (uint64_t i = 0; i < cells; ++i)
    {
        const uint64_t at = chunk.start + 2 + 4 * i;
        auto& cell = pattern.cells[(size_t) (i / (uint64_t) channels)][(size_t) (i % (uint64_t) channels)];
        const int note = bytes.u8 (at), sampleNumber = bytes.u8 (at + 1);
        const int command = bytes.u8 (at + 2), parameter = bytes.u8 (at + 3);
        // Notes 1 to 36 become 48 to 83, so 13 lands on 60, the samples' root. The sample number
        // counts from 0, so 0 is a real sample and the byte is looked at only when there is a
        // note.
        if (note >= 1 && note <= 36)
        {
            cell.note = (int16_t) (note + 47);
            if (sampleNumber < sampleCount)
                cell.instrument = (int16_t) sampleNumber;
        }
        // Volume is the one command carried over: 32 becomes 64, and 64 becomes 127 rather than
        // 128. Any other command, or a volume above 64, is added to the omissions.
        if (command == kSetVolumeCommand && parameter <= 64)
            cell.volume = (int16_t) (parameter < 64 ? parameter * 2 : 127);
        else if (command != 0)
            ++omitted.commandsNotTranslated;
    }
}
} // namespace

bool parseOktModule (const ModuleBytes& bytes, ImportedSong& song, juce::String& error)
{
    if (bytes.size() < 8 || ! bytes.matches (0, "OKTASONG"))
    {
        error = "Invalid Oktalyzer header.";
        return false;
    }
    song.formatName = "Oktalyzer (.OKT)";
    // These values stand when the file has no chunk that sets them.
    song.tempo = 125.0;
    song.speed = 6;
    song.channelCount = 4;

    std::vector<OktSampleEntry> entries;
    std::vector<Chunk> patternChunks, sampleChunks;
    Chunk orderChunk;
    int songLength = 0;
    for (uint64_t at = 8; bytes.has (at, 8);)
    {
        // Lengths are big-endian and leave out the eight-byte header, so even an empty chunk moves
        // the walk forward. A chunk that claims more than the file holds ends the walk, and what
        // was found before it is still used.
        const uint64_t length = bytes.u32be (at + 4), data = at + 8;
        if (! bytes.has (data, length))
            break;
        if (bytes.matches (at, "CMOD") && length >= 8)
        {
            // Each of four words set to 1 adds a channel, so 1, 0, 0, 1 gives six. Starting again
            // from 4 keeps a second such chunk from adding to the first.
            song.channelCount = 4;
            for (uint64_t f = 0; f < 4; ++f)
                song.channelCount += bytes.u16be (data + 2 * f) == 1 ? 1 : 0;
        }
        else if (bytes.matches (at, "SAMP"))
        {
            // A later sample table replaces an earlier one instead of extending it, which would
            // shift the sample numbers the cells use.
            entries.clear();
            for (uint64_t e = 0; e < std::min<uint64_t> (length / kSampleEntryBytes, kMaxSamples); ++e)
            {
                const uint64_t entry = data + e * kSampleEntryBytes;
                OktSampleEntry sample;
                sample.name = bytes.readFixedAsciiString (entry, 20);
                // Lengths are rounded down to an even number, 101 to 100. The loop fields count
                // two-byte words and are doubled to bytes.
                sample.length = bytes.u32be (entry + 20) & ~1u;
                sample.loopStart = bytes.u16be (entry + 24) * 2u;
                sample.loopLength = bytes.u16be (entry + 26) * 2u;
                sample.volume = std::min<int> (bytes.u16be (entry + 28), 64);
                entries.push_back (sample);
            }
        }
        else if (bytes.matches (at, "SPEE") && length >= 2)
            song.speed = juce::jlimit (1, 31, (int) bytes.u16be (data));
        else if (bytes.matches (at, "PLEN") && length >= 2)
            songLength = bytes.u16be (data);
        else if (bytes.matches (at, "PATT"))
            orderChunk = { data, length };
        else if (bytes.matches (at, "PBOD") && patternChunks.size() < kMaxPatterns)
            patternChunks.push_back ({ data, length });
        else if (bytes.matches (at, "SBOD") && sampleChunks.size() < kMaxSamples)
            sampleChunks.push_back ({ data, length });
        at = data + length;
    }
    // At least one pattern is needed, as the order list falls back on pattern 0.
    if (patternChunks.empty())
    {
        error = "Oktalyzer file contains no pattern blocks.";
        return false;
    }

    song.channelPans.clear();
    // Channels go left, right, right, left, and the same again from the fifth on.
    for (int c = 0; c < song.channelCount; ++c)
        song.channelPans.push_back (c % 4 == 1 || c % 4 == 2 ? 0.55f : -0.55f);

    song.samples.assign (entries.size(), {});
    size_t nextChunk = 0;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        auto& sample = song.samples[i];
        sample.name = entry.name.isNotEmpty() ? entry.name : "OKT " + juce::String ((int) i + 1).paddedLeft ('0', 2);
        sample.c5Speed = 8287.0;
        sample.rootNote = 60;
        sample.volume = (float) entry.volume / 64.0f;
        // An entry of length 0 has no body and must not use one up: lengths 100, 0 and 50 take
        // bodies 0, none and 1. Otherwise every later sample would get its neighbour's audio.
        if (entry.length == 0 || nextChunk >= sampleChunks.size())
            continue;
        const auto& chunk = sampleChunks[nextChunk++];
        // The table and the body may disagree on the length; the shorter one keeps reads inside
        // the chunk.
        const auto frames = (int) std::min<uint64_t> (chunk.length, entry.length);
        if (frames < 2)
            continue;
        sample.audio.setSize (1, frames);
        auto* out = sample.audio.getWritePointer (0);
        for (int f = 0; f < frames; ++f)
            out[f] = (float) (int8_t) bytes.u8 (chunk.start + (uint64_t) f) / 128.0f;
        // Loop lengths are even here, so this asks for at least four bytes; a stored length of one
        // word means no loop. A loop from 200 of length 400 in 500 frames ends at 500.
        if (entry.loopLength >= 3 && entry.loopStart < (uint32_t) frames)
        {
            sample.loopMode = 1;
            sample.loopStart = (int) entry.loopStart;
            sample.loopEnd = (int) std::min<uint64_t> ((uint64_t) entry.loopStart + entry.loopLength, (uint64_t) frames);
        }
    }

    song.patterns.assign (patternChunks.size(), {});
    for (size_t p = 0; p < patternChunks.size(); ++p)
        readPattern (bytes, patternChunks[p], song.channelCount, (int) entries.size(), song.patterns[p], song.omitted);

    // A song length of 0, or none at all, means the whole order chunk. Without an order chunk its
    // length is 0, and the song plays pattern 0 alone.
    const uint64_t positions = songLength >= 1 ? std::min<uint64_t> ((uint64_t) songLength, orderChunk.length) : orderChunk.length;
    song.orders.clear();
    for (uint64_t i = 0; i < positions; ++i)
        if (const int order = bytes.u8 (orderChunk.start + i); order < (int) song.patterns.size())
            song.orders.push_back (order);
    if (song.orders.empty())
        song.orders.push_back (0);
    return true;
}
} // namespace velmora
