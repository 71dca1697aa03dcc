/*
 * Turns an X-Tracker module into an ImportedSong. One pass over the little-endian chunks fills the
 * orders and patterns and collects the sample descriptions, while the sample data area is only
 * noted by position. Bodies are decoded after that pass, because pairing each one with its
 * description needs both chunks, whichever came first. Packed bodies go through a bit reader that
 * first builds a tree and then walks it once per output byte. Sizes read from the data are clamped
 * to their chunk or to a fixed limit before use.
 */
#include "import/module/DmfReader.h"

namespace velmora
{
namespace
{
constexpr uint64_t kHeaderBytes = 66;
constexpr int kMaxTreeNodes = 255;
constexpr int kMaxTreeDepth = 32;
// A child sits at a later index than its parent, so a walk cannot circle; this bounds its length
// as well.
constexpr int kMaxWalkSteps = 63;
constexpr uint64_t kMaxPackedOutputBytes = 5292000;
// Every decoded byte reads its sign bit, so a stream of n bytes decodes at
// most 8n of them; a sample claiming more would only add silence, and a few
// bytes could otherwise ask for megabytes per sample.
constexpr uint64_t kMaxOutputBytesPerPackedByte = 8;

// Least significant bit first; a read the data cannot complete returns 0 and consumes nothing.
class DmfBitReader
{
public:
    DmfBitReader (const uint8_t* d, size_t n) noexcept : data (d), size (n) {}

    // Bytes are added above the bits still held, and callers ask for at most 7 bits, so the shifts
    // stay well inside the 32-bit accumulator.
    uint32_t read (int bits) noexcept
    {
        while (count < bits && position < size)
        {
            accumulator |= (uint32_t) data[position++] << count;
            count += 8;
        }
        if (count < bits)
        {
            // The held bits stay in place, so a shorter read can still succeed: with 3 bits left,
            // read (7) fails but three calls of read (1) work.
            ended = true;
            return 0;
        }
        const uint32_t value = accumulator & ((1u << bits) - 1);
        accumulator >>= bits;
        count -= bits;
        return value;
    }

    bool hasEnded() const noexcept { return ended; }

private:
    const uint8_t* data;
    size_t size, position = 0;
    uint32_t accumulator = 0;
    int count = 0;
    bool ended = false;
};

// Each node: 7 value bits, then a flag for each child, whose subtree follows when set.
void buildDmfHuffmanTree (std::vector<DmfHuffmanNode>& nodes, DmfBitReader& bits, int depth)
{
    // Both limits are tested before a node is made, so the list stops at 255 nodes and recursion
    // ends whatever the flags say. The root has depth 0.
    if (depth > kMaxTreeDepth || (int) nodes.size() >= kMaxTreeNodes)
        return;
    // The node is reached by index throughout, because the recursive calls append to the same
    // vector and could invalidate a reference.
    const auto index = nodes.size();
    nodes.push_back ({});
    nodes[index].value = (uint8_t) bits.read (7);
    // Both flags are stored ahead of either subtree, so they must be read together here, left
    // first, before any recursion consumes more bits.
    const bool hasLeft = bits.read (1) != 0, hasRight = bits.read (1) != 0;
    if (hasLeft)
    {
        // The child takes the next free index, so the link is written before the call. If a limit
        // stops the call, the link can name an index past the end, which the decoder checks before
        // use.
        nodes[index].left = (int16_t) nodes.size();
        buildDmfHuffmanTree (nodes, bits, depth + 1);
    }
    if (hasRight)
    {
        nodes[index].right = (int16_t) nodes.size();
        buildDmfHuffmanTree (nodes, bits, depth + 1);
    }
}

// Length and loop points count bytes, not frames. In flags, bit 0 marks a loop, bit 1 marks 16-bit
// data and bits 2 and 3 give the compression type.
struct DmfSampleInfo
{
    juce::String name;
    uint32_t length = 0, loopStart = 0, loopEnd = 0;
    int c5Speed = 0, volume = 0, flags = 0;
};

// Absolute offsets into the module. Reading at or past the end gives 0 without moving, so a
// cut-off entry decodes as if its remaining fields were empty.
struct PatternCursor
{
    uint64_t position, end;

    bool has (uint64_t count) const noexcept { return position + count <= end; }
    int next (const ModuleBytes& bytes) noexcept { return position < end ? bytes.u8 (position++) : 0; }
};

// The cursor is a copy: the caller finds the next pattern from the stored length, not from where
// this reading stops.
void readPattern (const ModuleBytes& bytes, PatternCursor cursor, int tracks, bool firstPattern, ImportedSong& song,
                  ImportedPattern& pattern)
{
    int globalPending = 0;
    // Rows each track still has to skip. A count of 3 means the next three rows hold no bytes at
    // all for that track.
    std::vector<int> pending ((size_t) tracks, 0);
    // Row by row: the global track's entry, then each note track's in turn.
    for (int row = 0; row < pattern.rows && cursor.position < cursor.end; ++row)
    {
        if (globalPending > 0)
            --globalPending;
        else
        {
            // As in the note tracks, the count of empty rows comes first.
            const int info = cursor.next (bytes);
            if ((info & 0x80) != 0)
                globalPending = cursor.next (bytes);
            const int command = info & 0x3F;
            const int parameter = command != 0 ? cursor.next (bytes) : 0;
            // Only this command in the opening row becomes the song's starting tempo; any other
            // nonzero command, or a parameter below 32, is counted as omitted.
            if (firstPattern && row == 0 && command == 2 && parameter >= 32)
                song.tempo = parameter;
            else if (command != 0)
                ++song.omitted.commandsNotTranslated;
        }
        for (int track = 0; track < tracks && cursor.position < cursor.end; ++track)
        {
            if (pending[(size_t) track] > 0)
            {
                --pending[(size_t) track];
                continue;
            }
            // The info bits say which fields follow, in fixed order: empty rows, instrument, note,
            // volume, effects. For example, E0 03 02 25 in hex gives three empty rows afterwards,
            // instrument index 1 and note 37, stored as 60.
            const int info = cursor.next (bytes);
            if ((info & 0x80) != 0)
                pending[(size_t) track] = cursor.next (bytes);
            const int instrument = (info & 0x40) != 0 ? cursor.next (bytes) : 0;
            const int note = (info & 0x20) != 0 ? cursor.next (bytes) : 0;
            const int volume = (info & 0x10) != 0 ? cursor.next (bytes) : 0;
            // Each flagged effect takes two bytes, which must be skipped even when its type is 0
            // and nothing is counted, or the next track would start at the wrong byte.
            for (int effect : { 0x08, 0x04, 0x02 })
                if ((info & effect) != 0 && cursor.has (2))
                {
                    if (bytes.u8 (cursor.position) != 0)
                        ++song.omitted.commandsNotTranslated;
                    cursor.position += 2;
                }
            // A pattern may hold more tracks than the song has channels. Their bytes are consumed
            // above to keep the cursor aligned, then dropped.
            if (track >= pattern.channels)
                continue;
            auto& cell = pattern.cells[(size_t) row][(size_t) track];
            // 1 to 108 and 129 to 236 land on the same notes: 1 and 129 both become 24, and the
            // top of each range is capped at 127. Other values leave the note unset.
            if (note == 255)
                cell.note = ImportedCell::kNoteOff;
            else if (note >= 1 && note <= 108)
                cell.note = (int16_t) std::min (note + 23, 127);
            else if (note >= 129 && note <= 236)
                cell.note = (int16_t) std::min (note - 105, 127);
            if (instrument != 0)
                cell.instrument = (int16_t) (instrument - 1);
            // Stored volumes run from 1 to 255 and map to 0 to 127, so 1 is silence, while 0 means
            // no volume was given.
            if (volume != 0)
                cell.volume = (int16_t) ((volume - 1) / 2);
        }
    }
}

// The chunk starts with a 16-bit pattern count and a channel count byte. Each pattern then has an
// 8-byte header: tracks at 0, rows at 2, data length at 4.
void readPatterns (const ModuleBytes& bytes, uint64_t data, uint64_t length, ImportedSong& song)
{
    const uint64_t end = data + length;
    const int count = juce::jlimit (1, 256, (int) bytes.u16le (data));
    song.channelCount = juce::jlimit (1, 32, (int) bytes.u8 (data + 2));
    song.patterns.assign ((size_t) count, {});
    uint64_t position = data + 3;
    for (int p = 0; p < count; ++p)
    {
        auto& pattern = song.patterns[(size_t) p];
        // Patterns the chunk has no room for become 64 empty rows, so the list keeps its announced
        // size and later numbers stay valid.
        if (position + 8 > end)
        {
            setImportedPatternShape (pattern, 64, song.channelCount);
            continue;
        }
        const int tracks = juce::jlimit (1, 32, (int) bytes.u8 (position));
        setImportedPatternShape (pattern, std::max<int> (1, bytes.u16le (position + 2)), song.channelCount);
        // A length running past the chunk is cut to its end, which also makes the patterns after
        // it blank.
        const uint64_t dataEnd = std::min (ModuleBytes::advance (position + 8, bytes.u32le (position + 4)), end);
        readPattern (bytes, { position + 8, dataEnd }, tracks, p == 0, song, pattern);
        position = dataEnd;
    }
}

// The result has as many entries as the count byte says. If the chunk ends early, the remaining
// entries keep their zero defaults, so sample numbering does not shift.
std::vector<DmfSampleInfo> readSampleInfo (const ModuleBytes& bytes, uint64_t data, uint64_t length, int version)
{
    const uint64_t end = data + length;
    // Bytes in a record besides the name, including the name's length byte. The fields read below
    // need 17, the smallest of these; with 31 and a 10-character name the next record starts 41
    // bytes on.
    const uint64_t extra = version < 2 ? 17 : version < 8 ? 23 : 31;
    std::vector<DmfSampleInfo> samples (bytes.u8 (data));
    uint64_t position = data + 1;
    for (auto& sample : samples)
    {
        const uint64_t nameLength = bytes.u8 (position);
        if (position + extra + nameLength > end)
            break;
        const uint64_t at = position + 1 + nameLength;
        sample.name = bytes.readFixedAsciiString (position + 1, nameLength);
        sample.length = bytes.u32le (at);
        sample.loopStart = bytes.u32le (at + 4);
        sample.loopEnd = bytes.u32le (at + 8);
        sample.c5Speed = bytes.u16le (at + 12);
        sample.volume = bytes.u8 (at + 14);
        sample.flags = bytes.u8 (at + 15);
        position += extra + nameLength;
    }
    return samples;
}

// Leaves the sample without audio when the compression type is neither 0 nor 1, unpacking fails or
// fewer than two frames result.
void decodeSample (const DmfSampleInfo& info, const uint8_t* stored, uint64_t storedBytes, ImportedSample& sample)
{
    const int compression = (info.flags >> 2) & 3;
    // Declared out here because pcm may point into it until the conversion below is finished.
    std::vector<int8_t> decoded;
    const uint8_t* pcm = stored;
    uint64_t bytes = storedBytes;
    if (compression == 1)
    {
        const uint64_t outputBytes = std::min ({ (uint64_t) info.length, kMaxPackedOutputBytes,
                                                 storedBytes * kMaxOutputBytesPerPackedByte });
        if (! decodeDmfPackedSample (stored, (size_t) storedBytes, decoded, (size_t) outputBytes))
            return;
        pcm = reinterpret_cast<const uint8_t*> (decoded.data());
        bytes = decoded.size();
    }
    else if (compression != 0)
        return;

    const bool is16Bit = (info.flags & 2) != 0;
    const uint64_t width = is16Bit ? 2 : 1;
    const uint64_t frames = bytes / width;
    if (frames < 2)
        return;
    sample.audio.setSize (1, (int) frames);
    auto* out = sample.audio.getWritePointer (0);
    for (uint64_t f = 0; f < frames; ++f)
        out[f] = is16Bit ? (float) (int16_t) (uint16_t) (pcm[2 * f] | (pcm[2 * f + 1] << 8)) / 32768.0f
                         : (float) (int8_t) pcm[f] / 128.0f;
    // Byte offsets become frames here. With 16-bit data, 200 to 1000 becomes 100 to 500, or 100 to
    // 400 if only 400 frames exist. A loop of two frames or less is ignored.
    if ((info.flags & 1) != 0 && (uint64_t) info.loopStart + 2 * width < info.loopEnd && info.loopStart / width < frames)
    {
        sample.loopMode = 1;
        sample.loopStart = (int) (info.loopStart / width);
        sample.loopEnd = (int) std::min<uint64_t> (info.loopEnd / width, frames);
    }
}
} // namespace

bool decodeDmfPackedSample (const uint8_t* packed, size_t packedBytes, std::vector<int8_t>& output, size_t outputBytes)
{
    if (packed == nullptr || packedBytes < 4 || outputBytes == 0)
        return false;
    // Zeroed up front, so returning in the middle of the loop leaves silence in what was not
    // reached.
    output.assign (outputBytes, 0);
    DmfBitReader bits (packed, packedBytes);
    std::vector<DmfHuffmanNode> nodes;
    nodes.reserve (256);
    buildDmfHuffmanTree (nodes, bits, 0);

    const auto count = (int) nodes.size();
    // The running level wraps modulo 256 and is read back as signed: 250, meaning -6, plus 10
    // gives 4.
    uint8_t sum = 0;
    for (auto& out : output)
    {
        const bool negative = bits.read (1) != 0;
        int index = 0, steps = 0;
        for (;;)
        {
            if (index < 0 || index >= count)
                return true; // a walk into a node never made: the rest stays silent
            const auto& node = nodes[(size_t) index];
            // A missing left child alone marks a leaf; a right child is looked at only on nodes
            // that also have a left one.
            if (node.left < 0 || steps == kMaxWalkSteps)
                break;
            index = bits.read (1) != 0 ? node.right : node.left;
            ++steps;
        }
        const uint8_t value = nodes[(size_t) index].value;
        // Flipping the bits of a value v adds -v - 1, so 5 with the sign bit set lowers the level
        // by 6, and 0 lowers it by 1.
        sum = (uint8_t) (sum + (negative ? (uint8_t) (value ^ 0xFF) : value));
        out = (int8_t) sum;
    }
    return true;
}

// Fails only on a bad header or when no patterns were read; damaged samples or orders still give a
// song.
bool parseDmfModule (const ModuleBytes& bytes, ImportedSong& song, juce::String& error)
{
    if (bytes.size() < kHeaderBytes || ! bytes.matches (0, "DDMF"))
    {
        error = "Invalid X-Tracker (.DMF) header.";
        return false;
    }
    song.formatName = "X-Tracker (.DMF)";
    song.title = bytes.readFixedAsciiString (13, 30);
    song.tempo = 125.0;
    song.speed = 6;
    song.orders.clear();
    song.patterns.clear();
    const int version = bytes.u8 (4);

    std::vector<DmfSampleInfo> infos;
    uint64_t sampleArea = 0, sampleAreaBytes = 0;
    for (uint64_t at = kHeaderBytes; bytes.has (at, 8);)
    {
        const uint64_t length = bytes.u32le (at + 4), data = at + 8;
        // A chunk that claims more than the module holds ends the walk, keeping what was read
        // before it.
        if (! bytes.has (data, length))
            break;
        if (bytes.matches (at, "SEQU") && length >= 4)
        {
            song.orders.clear();
            // Entries are 16-bit and start after 4 bytes, hence the 2 in the test: a length of 10
            // gives three orders.
            for (uint64_t i = 0; i + 2 < length / 2; ++i)
                song.orders.push_back (bytes.u16le (data + 4 + 2 * i));
        }
        else if (bytes.matches (at, "PATT") && length >= 3)
            readPatterns (bytes, data, length, song);
        else if (bytes.matches (at, "SMPI") && length >= 1)
            infos = readSampleInfo (bytes, data, length, version);
        else if (bytes.matches (at, "SMPD"))
        {
            sampleArea = data;
            sampleAreaBytes = length;
        }
        at = data + length;
    }
    if (song.patterns.empty())
    {
        error = "X-Tracker (.DMF) contains no patterns.";
        return false;
    }

    // One sample per description, even if it ends up without audio, because cells refer to samples
    // by index.
    song.samples.assign (infos.size(), {});
    const uint64_t areaEnd = sampleArea + sampleAreaBytes;
    uint64_t position = sampleArea;
    for (size_t i = 0; i < infos.size(); ++i)
    {
        const auto& info = infos[i];
        auto& sample = song.samples[i];
        sample.name = info.name.isNotEmpty() ? info.name : "DMF " + juce::String ((int) i + 1).paddedLeft ('0', 2);
        sample.c5Speed = info.c5Speed >= 2000 ? (double) info.c5Speed : 8363.0;
        sample.rootNote = 60;
        sample.volume = info.volume == 0 ? 1.0f : (float) info.volume / 255.0f;
        // Chunk data cannot start at offset 0, so 0 means that no SMPD chunk was found.
        if (sampleArea == 0 || position + 4 > areaEnd)
            break;
        // Each body follows its own 32-bit size. The check above guarantees 4 bytes remain, so the
        // subtraction cannot wrap.
        const uint64_t stored = std::min<uint64_t> (bytes.u32le (position), areaEnd - position - 4);
        if (info.length >= 2 && stored != 0)
            decodeSample (info, bytes.data() + position + 4, stored, sample);
        // Advances even when the body was not decoded, since the next size field lies right behind
        // it.
        position += 4 + stored;
    }

    // Pans repeat as minus, plus, plus, minus over each group of four channels.
    song.channelPans.clear();
    for (int c = 0; c < song.channelCount; ++c)
        song.channelPans.push_back (c % 4 == 1 || c % 4 == 2 ? 0.5f : -0.5f);
    // Without an order list, the patterns play once each in stored order.
    if (song.orders.empty())
        for (int p = 0; p < (int) song.patterns.size(); ++p)
            song.orders.push_back (p);
    return true;
}
} // namespace velmora
