/*
 * Turns a MultiTracker file into an ImportedSong in one forward pass over the bytes. The header's
 * counts fix where the sample table, order list, track pool, pattern table, comment text and
 * sample data lie, so each position is worked out from the sizes before it. Patterns hold no notes
 * of their own: each names one track of the pool per channel, and several may name the same one.
 * The sample records are read early but their audio comes last, so they are kept until then. A
 * file cut short before the end of the pool is refused, while later cuts cost only patterns or
 * audio.
 */
#include "import/module/MtmReader.h"

#include "import/module/ModuleEffects.h"

namespace velmora
{
namespace
{
constexpr uint64_t kHeaderBytes = 66;
constexpr uint64_t kSampleRecordBytes = 37;
constexpr uint64_t kOrderListBytes = 128;
constexpr uint64_t kPatternEntryBytes = 64;
// A pattern entry is 32 two-byte track numbers, which makes its 64 bytes.
constexpr int kTracksPerPattern = 32;

struct MtmSampleRecord
{
    juce::String name;
    // Length and loop points count bytes, also for 16-bit samples; readSampleData turns them into
    // frames.
    uint32_t length = 0, loopStart = 0, loopEnd = 0;
    int fineTune = 0, volume = 64;
    bool is16Bit = false;
};

MtmSampleRecord readSampleRecord (const ModuleBytes& bytes, uint64_t at)
{
    MtmSampleRecord record;
    record.name = bytes.readFixedAsciiString (at, 22);
    record.length = bytes.u32le (at + 22);
    record.loopStart = bytes.u32le (at + 26);
    record.loopEnd = bytes.u32le (at + 30);
    // The low four bits are a signed number: 0 to 7 stay, 8 to 15 become -8 to -1. At 12.5 cents a
    // step that spans -100 to 87.5 cents.
    const int nibble = bytes.u8 (at + 34) & 0x0F;
    record.fineTune = nibble >= 8 ? nibble - 16 : nibble;
    record.volume = std::min<int> (bytes.u8 (at + 35), 64);
    record.is16Bit = (bytes.u8 (at + 36) & 1) != 0;
    return record;
}

// Unpacks one three-byte cell: six bits of note, six of instrument, four of command, then the
// parameter. Bytes 61 2C 20 (hex) give note 24, stored as 60, instrument 18, stored as index 17,
// and command 12 with parameter 32, a volume of 64.
void readTrackCell (const ModuleBytes& bytes, uint64_t at, int sampleCount, ImportedCell& cell, ImportOmissions& omitted)
{
    const auto a = bytes.u8 (at), b = bytes.u8 (at + 1), parameter = bytes.u8 (at + 2);
    // MultiTracker's note 1 is two octaves and a semitone under the sample's root.
    if (const int value = a >> 2; value != 0)
        cell.note = (int16_t) (value + 36);
    const int instrument = ((a & 3) << 4) | (b >> 4);
    // Number 0 means no instrument, and a number past the sample table would index a slot that
    // does not exist, so both leave the cell's instrument unset.
    if (instrument >= 1 && instrument <= sampleCount)
        cell.instrument = (int16_t) (instrument - 1);
    const int command = b & 0x0F;
    // The file's volumes run to 64 and the cell's to 127, so doubling 64 would go one too far; 64
    // and above become 127.
    if (command == 12)
        cell.volume = (int16_t) (parameter < 64 ? parameter * 2 : 127);
    else if (command == 15 && parameter >= 32)
    {
        cell.fxCommand = 'F';
        cell.fxParam = parameter;
        cell.speed = 6; // the player sets one and resets the other
    }
    else if (command == 15 || command != 0 || parameter != 0)
        translateCounted (cell, omitted, [&] (ImportedCell& c) { translateModEffect (command, parameter, c); });
    // The other half of the same rule: a parameter of 1 to 31 sets the speed, so the tempo returns
    // to 125. A parameter of 0 resets neither.
    if (command == 15 && parameter >= 1 && parameter < 32)
        cell.tempo = 125;
}

void readSampleData (const ModuleBytes& bytes, uint64_t position, uint64_t available, const MtmSampleRecord& record,
                     ImportedSample& sample)
{
    const uint64_t valueBytes = record.is16Bit ? 2 : 1;
    // An odd last byte of a 16-bit sample is dropped by the division. Fewer than two frames leave
    // the audio empty.
    const auto frames = (int) (available / valueBytes);
    if (frames < 2)
        return;
    sample.audio.setSize (1, frames);
    auto* out = sample.audio.getWritePointer (0);
    // Samples are unsigned, so the middle value is silence: for 8 bits, 0 becomes -1, 128 becomes
    // 0 and 255 just under 1.
    for (int f = 0; f < frames; ++f)
        out[f] = record.is16Bit ? ((float) bytes.u16le (position + 2 * (uint64_t) f) - 32768.0f) / 32768.0f
                                : ((float) bytes.u8 (position + (uint64_t) f) - 128.0f) / 128.0f;

    const uint64_t start = record.loopStart / valueBytes, end = record.loopEnd / valueBytes;
    // The loop must span more than two frames in the file and start inside the audio that was
    // read. For 16 bits, bytes 100 to 200 become frames 50 to 100; an end past the audio is pulled
    // back to it.
    if ((uint64_t) record.loopStart + 2 * valueBytes < record.loopEnd && start < (uint64_t) frames)
    {
        sample.loopMode = 1;
        sample.loopStart = (int) start;
        sample.loopEnd = (int) std::min<uint64_t> (end, (uint64_t) frames);
    }
}
} // namespace

// A false return after the header check leaves the song partly filled, so its contents count only
// when this returns true.
bool parseMtmModule (const ModuleBytes& bytes, ImportedSong& song, juce::String& error)
{
    if (bytes.size() < kHeaderBytes || ! bytes.matches (0, "MTM"))
    {
        error = "Invalid MTM header.";
        return false;
    }
    song.formatName = "MultiTracker (.MTM)";
    song.title = bytes.readFixedAsciiString (4, 20);

    const uint64_t trackCount = bytes.u16le (24);
    // The header stores the last pattern and last order position, not counts, so a stored 0 means
    // one.
    const int patternCount = bytes.u8 (26) + 1;
    const int orderCount = std::min (bytes.u8 (27) + 1, (int) kOrderListBytes);
    const uint64_t commentBytes = bytes.u16le (28);
    const int sampleCount = bytes.u8 (30);
    const int rows = std::max<int> (1, bytes.u8 (32));
    const int channels = juce::jlimit (1, 32, (int) bytes.u8 (33));

    song.channelCount = channels;
    song.channelPans.clear();
    // The low four bits place the channel: 0 is -1, 15 is 1, and no value falls exactly on the
    // centre.
    for (int c = 0; c < channels; ++c)
        song.channelPans.push_back (((float) (bytes.u8 (34 + (uint64_t) c) & 0x0F) - 7.5f) / 7.5f);

    std::vector<MtmSampleRecord> records;
    uint64_t position = kHeaderBytes;
    for (int i = 0; i < sampleCount; ++i, position += kSampleRecordBytes)
    {
        if (! bytes.has (position, kSampleRecordBytes))
        {
            error = "Truncated MTM sample table.";
            return false;
        }
        records.push_back (readSampleRecord (bytes, position));
    }

    if (! bytes.has (position, kOrderListBytes))
    {
        error = "Truncated MTM order list.";
        return false;
    }
    song.orders.clear();
    // Positions naming a pattern past the last are dropped. Pattern 0 stands in for an empty list;
    // it exists because patternCount is at least 1.
    for (int i = 0; i < orderCount; ++i)
        if (const int order = bytes.u8 (position + (uint64_t) i); order < patternCount)
            song.orders.push_back (order);
    if (song.orders.empty())
        song.orders.push_back (0);
    position += kOrderListBytes;

    // A track always holds 64 rows, whatever the patterns use of them.
    const uint64_t trackBytes = 192;
    const uint64_t pool = position;
    if (! bytes.has (pool, trackCount * trackBytes))
    {
        error = "Truncated MTM track pool.";
        return false;
    }
    const uint64_t patternTable = pool + trackCount * trackBytes;

    // Every pattern gets its shape first, so one cut short in the table still plays as silence.
    song.patterns.assign ((size_t) patternCount, {});
    for (auto& pattern : song.patterns)
        setImportedPatternShape (pattern, rows, channels);
    for (int p = 0; p < patternCount; ++p)
    {
        const uint64_t entry = patternTable + (uint64_t) p * kPatternEntryBytes;
        if (! bytes.has (entry, kPatternEntryBytes))
            break;
        auto& pattern = song.patterns[(size_t) p];
        for (int c = 0; c < std::min (channels, kTracksPerPattern); ++c)
        {
            const uint64_t track = bytes.u16le (entry + 2 * (uint64_t) c);
            // Track 0 means an empty channel, so numbers count from 1: track 3 starts 384 bytes
            // into the pool.
            if (track < 1 || track > trackCount)
                continue;
            const uint64_t start = pool + (track - 1) * trackBytes;
            for (int r = 0; r < rows; ++r)
                readTrackCell (bytes, start + 3 * (uint64_t) r, sampleCount, pattern.cells[(size_t) r][(size_t) c], song.omitted);
        }
    }

    // The comment text lies between the pattern table and the audio and must be skipped, or every
    // sample would start too early.
    position = ModuleBytes::advance (patternTable + (uint64_t) patternCount * kPatternEntryBytes, commentBytes);
    song.samples.assign ((size_t) sampleCount, {});
    for (int i = 0; i < sampleCount; ++i)
    {
        const auto& record = records[(size_t) i];
        // Each record keeps its slot even without audio, since cells refer to samples by index.
        auto& sample = song.samples[(size_t) i];
        sample.name = record.name.isNotEmpty() ? record.name : "MTM " + juce::String (i + 1).paddedLeft ('0', 2);
        sample.c5Speed = 8363.0;
        sample.rootNote = 60;
        sample.fineTuneCents = (float) record.fineTune * 12.5f;
        sample.volume = (float) record.volume / 64.0f;
        if (position >= bytes.size())
            continue;
        // A sample too short to play still holds its bytes, so the next one starts after them.
        const uint64_t available = std::min<uint64_t> (record.length, bytes.size() - position);
        if (record.length >= 2)
            readSampleData (bytes, position, available, record, sample);
        position += available;
    }
    return true;
}
} // namespace velmora
