/*
 * Reads a PolyTracker file from a 608-byte header that holds the channel pans, the order list and
 * a table of pattern offsets, followed by the sample headers. Sample headers and the offset table
 * point anywhere in the file, so each target is checked before it is read. Samples come first and
 * are charged against one audio budget, which can refuse the whole file. Patterns are then
 * unpacked from a byte stream, and one that is absent or cut short keeps blank rows.
 */
#include "import/module/PtmReader.h"

#include "import/module/ModuleEffects.h"

namespace velmora
{
namespace
{
constexpr uint64_t kHeaderBytes = 608;
constexpr uint64_t kOrderList = 96;
constexpr uint64_t kPatternOffsets = 352;
constexpr uint64_t kSampleHeaderBytes = 80;
constexpr int kRowsPerPattern = 64;

// Fills the slot's name, rate and volume first, so a header without usable audio still yields a
// named, silent sample. The name is the 28-byte title, else the 12-byte file name field, else a
// numbered one.
void readSample (const ModuleBytes& bytes, uint64_t at, int index, ImportedSample& sample)
{
    const int type = bytes.u8 (at);
    sample.name = bytes.readFixedAsciiString (at + 48, 28);
    if (sample.name.isEmpty())
        sample.name = bytes.readFixedAsciiString (at + 1, 12);
    if (sample.name.isEmpty())
        sample.name = "PTM " + juce::String (index + 1).paddedLeft ('0', 2);
    const int rate = bytes.u16le (at + 14);
    // A rate below 2000, 0 included, is replaced by 8363.
    sample.c5Speed = rate >= 2000 ? (double) rate : 8363.0;
    sample.rootNote = 60;
    sample.volume = (float) std::min<int> (bytes.u8 (at + 13), 64) / 64.0f;

    const uint64_t offset = bytes.u32le (at + 18);
    const uint32_t length = bytes.u32le (at + 22), loopStart = bytes.u32le (at + 26), loopEnd = bytes.u32le (at + 30);
    // Only a type whose low two bits are exactly 1 has audio here; offset 0 means none is stored.
    if ((type & 3) != 1 || offset == 0 || offset >= bytes.size() || length < 2)
        return;
    const bool is16Bit = (type & 0x10) != 0;
    const uint64_t valueBytes = is16Bit ? 2 : 1;
    // A sample that runs past the end of the file is cut to the bytes there are.
    const uint64_t stored = std::min<uint64_t> (length, bytes.size() - offset);
    const auto frames = (int) (stored / valueBytes);
    if (frames < 2)
        return;

    // Both widths keep one running sum over the bytes; a 16-bit frame is
    // then two decoded bytes, low byte first.
    sample.audio.setSize (1, frames);
    auto* out = sample.audio.getWritePointer (0);
    uint8_t sum = 0;
    for (int f = 0; f < frames; ++f)
    {
        const uint64_t position = offset + (uint64_t) f * valueBytes;
        // Each byte is a change from the one before, wrapping at 256: 1, 2, 255 decode to 1, 3, 2.
        sum = (uint8_t) (sum + bytes.u8 (position));
        if (! is16Bit)
        {
            out[f] = (float) (int8_t) sum / 128.0f;
            continue;
        }
        // The low byte must be saved before the sum moves on to the high one. Bytes 10 02 (hex) at
        // the start decode to 10 and 12, the value 1210, and the next frame goes on from 12.
        const uint8_t low = sum;
        sum = (uint8_t) (sum + bytes.u8 (position + 1));
        out[f] = (float) (int16_t) (uint16_t) (low | (sum << 8)) / 32768.0f;
    }

    const uint64_t start = loopStart / valueBytes;
    // Loop points count bytes, so 16-bit ones are halved to frames. Loops of two frames or less,
    // or starting past the audio, are ignored.
    if ((type & 4) != 0 && (uint64_t) loopStart + 2 * valueBytes < loopEnd && start < (uint64_t) frames)
    {
        sample.loopMode = (type & 8) != 0 ? 2 : 1;
        sample.loopStart = (int) start;
        sample.loopEnd = (int) std::min<uint64_t> (loopEnd / valueBytes, (uint64_t) frames);
    }
}

// Each entry opens with a flag byte: the low five bits are the channel, and 20, 40 and 80 (hex)
// announce note with instrument, effect and volume, in that order. A2 is channel 2 with a note, an
// instrument and a volume, four bytes in all. A 0 byte ends the row. When the bytes run out, the
// cells read so far stay.
void readPattern (const ModuleBytes& bytes, uint64_t position, int sampleCount, ImportedPattern& pattern, ImportOmissions& omitted)
{
    for (int row = 0; row < kRowsPerPattern;)
    {
        if (! bytes.has (position, 1))
            return;
        const auto flags = bytes.u8 (position++);
        if (flags == 0)
        {
            ++row;
            continue;
        }
        // Volume starts at -1 because 0 is a real volume.
        int note = 0, instrument = 0, command = 0, parameter = 0, volume = -1;
        if ((flags & 0x20) != 0)
        {
            if (! bytes.has (position, 2))
                return;
            note = bytes.u8 (position);
            instrument = bytes.u8 (position + 1);
            position += 2;
        }
        if ((flags & 0x40) != 0)
        {
            if (! bytes.has (position, 2))
                return;
            command = bytes.u8 (position);
            parameter = bytes.u8 (position + 1);
            position += 2;
        }
        if ((flags & 0x80) != 0)
        {
            if (! bytes.has (position, 1))
                return;
            volume = bytes.u8 (position++);
        }
        const int channel = flags & 0x1F;
        // This test must come after the entry's fields are consumed; skipping earlier would read
        // them as the next flag byte.
        if (channel >= pattern.channels)
            continue;

        auto& cell = pattern.cells[(size_t) row][(size_t) channel];
        // 254 is a note-off. Other notes move up by 11, so 49 becomes 60, the root, and 117 to 120
        // are held at 127.
        if (note == 254)
            cell.note = ImportedCell::kNoteOff;
        else if (note >= 1 && note <= 120)
            cell.note = (int16_t) (note < 117 ? note + 11 : 127);
        if (instrument >= 1 && instrument <= sampleCount)
            cell.instrument = (int16_t) (instrument - 1);
        if (volume >= 0 && volume <= 64)
            cell.volume = (int16_t) (volume < 64 ? volume * 2 : 127);
        // Command 15 from 32 up sets the tempo and is written directly. Other commands below 16 go
        // through the MOD translation, where 0 with parameter 0 means no effect, and commands from
        // 16 up are only counted as omitted.
        if (command == 15 && parameter >= 32)
        {
            cell.fxCommand = 'F';
            cell.fxParam = (uint8_t) parameter;
        }
        else if (command < 16 && (command == 15 || command != 0 || parameter != 0))
            translateCounted (cell, omitted, [&] (ImportedCell& c) { translateModEffect (command, (uint8_t) parameter, c); });
        else if (command >= 16)
            ++omitted.commandsNotTranslated;
    }
}
} // namespace

// The size check covers the reads at fixed offsets below. The caps of 32 channels, 256 orders and
// 128 patterns keep each header table within its own bytes: 64 to 95, 96 to 351 and 352 to 607.
bool parsePtmModule (const ModuleBytes& bytes, ImportedSong& song, juce::String& error)
{
    if (bytes.size() < kHeaderBytes || ! bytes.matches (44, "PTMF"))
    {
        error = "Invalid PolyTracker (.PTM) header.";
        return false;
    }
    song.formatName = "PolyTracker (.PTM)";
    song.title = bytes.readFixedAsciiString (0, 28);
    song.tempo = 125.0;
    song.speed = 6;
    const int orderCount = juce::jlimit (1, 256, (int) bytes.u16le (32));
    const int sampleCount = std::min<int> (bytes.u16le (34), 255);
    const int patternCount = juce::jlimit (1, 128, (int) bytes.u16le (36));
    song.channelCount = juce::jlimit (1, 32, (int) bytes.u16le (38));
    song.channelPans.clear();
    for (int c = 0; c < song.channelCount; ++c)
        song.channelPans.push_back (((float) (bytes.u8 (64 + (uint64_t) c) & 0x0F) - 7.5f) / 7.5f);

    song.orders.clear();
    for (int i = 0; i < orderCount; ++i)
    {
        const int order = bytes.u8 (kOrderList + (uint64_t) i);
        // 255 ends the list, while a position naming a missing pattern is only skipped and the
        // list goes on.
        if (order == 255)
            break;
        if (order < patternCount)
            song.orders.push_back (order);
    }
    if (song.orders.empty())
        song.orders.push_back (0);

    AudioBudget budget (bytes);
    song.samples.assign ((size_t) sampleCount, {});
    for (int i = 0; i < sampleCount; ++i)
    {
        const uint64_t at = kHeaderBytes + (uint64_t) i * kSampleHeaderBytes;
        // Slots past a cut in the header table stay empty but present, so instrument numbers in
        // the cells still point at a slot.
        if (! bytes.has (at, kSampleHeaderBytes))
            break;
        auto& sample = song.samples[(size_t) i];
        readSample (bytes, at, i, sample);
        // Samples may share their data; the whole must still fit in the file's bytes.
        if (! budget.take ((uint64_t) sample.audio.getNumSamples(), (uint64_t) sample.audio.getNumChannels()))
        {
            song.samples.clear();
            error = budget.refusal ("PTM");
            return false;
        }
    }

    song.patterns.assign ((size_t) patternCount, {});
    for (int p = 0; p < patternCount; ++p)
    {
        auto& pattern = song.patterns[(size_t) p];
        setImportedPatternShape (pattern, kRowsPerPattern, song.channelCount);
        // Offsets are stored in units of 16 bytes: 38 means byte 608. The pattern gets its shape
        // beforehand, so an offset of 0 or past the end leaves 64 silent rows.
        const uint64_t offset = (uint64_t) bytes.u16le (kPatternOffsets + 2 * (uint64_t) p) * 16;
        if (offset != 0 && offset < bytes.size())
            readPattern (bytes, offset, sampleCount, pattern, song.omitted);
    }
    return true;
}
} // namespace velmora
