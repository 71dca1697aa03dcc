/*
 * Turns a Digital Tracker module into an ImportedSong in one pass over big-endian chunks, the
 * header itself being the first. PATT and INST set up the channel count, cell format and
 * instruments, and the DAPT and DAIT chunks that follow fill in cells and audio using whatever has
 * been set up so far. Their order therefore matters: cells read before INST find no samples to
 * name. Once the pass ends, the forced sample rate, blank patterns, pans and a default order list
 * are settled.
 */
#include "import/module/DtmReader.h"

#include "import/module/ModReader.h"
#include "import/module/ModuleEffects.h"

namespace velmora
{
namespace
{
constexpr uint64_t kInstrumentBytes = 50;
// The order list names patterns by one byte; a chunk naming a pattern past
// these could never play, and would otherwise grow the list by thousands.
constexpr int kMaxPatterns = 256;

// Loop start and length are kept in bytes as stored; they become frames only when the audio is
// read and the frame size is applied.
struct DtmInstrument
{
    uint32_t loopStart = 0, loopLength = 0;
    bool stereo = false, is16Bit = false;
};

// Digital Tracker 2.04 and later write notes as octave and semitone; older
// versions (a pattern format of 0 in PATT) wrote ProTracker cells.
enum class PatternFormat
{
    proTracker,
    octaveAndSemitone
};

// Decodes one 4-byte cell. The two formats differ in note, volume and instrument, but share the
// command in the low half of the third byte and its parameter in the fourth.
void readCell (const ModuleBytes& bytes, uint64_t at, PatternFormat format, int sampleCount, ImportedCell& cell,
               ImportOmissions& omitted)
{
    const int n = bytes.u8 (at), a = bytes.u8 (at + 1), b = bytes.u8 (at + 2), p = bytes.u8 (at + 3);
    int instrument = 0;
    if (format == PatternFormat::proTracker)
    {
        if (const int note = modPeriodToNote (((n & 0x0F) << 8) | a); note >= 0)
            cell.note = (int16_t) note;
        // The instrument number is split over two bytes: 0x1x in the first and 0x2x in the third
        // give 0x12, or 18.
        instrument = (n & 0xF0) | (b >> 4);
    }
    else
    {
        if (const int semitone = n & 0x0F; n != 0 && semitone >= 1 && semitone <= 12)
        {
            // Semitone 1 of octave 4 is middle C, the sample's root.
            const int x = semitone + 12 * (n >> 4);
            // A first byte of 0x41 gives x = 49 and note 60. The highest octaves would pass 127
            // and are capped.
            cell.note = (int16_t) (x + 11 <= 127 ? x + 11 : 127);
        }
        // The upper six bits hold the volume and the lower two belong to the instrument. With a =
        // 0x82 and b = 0x30, the volume is 32, stored as 64, and the instrument is 0x23, or 35.
        if (const int volume = a >> 2; volume != 0)
            cell.volume = (int16_t) (volume * 2);
        instrument = ((a & 3) << 4) | (b >> 4);
    }
    // Cell instruments count from 0, stored ones from 1. Zero, or a number beyond the samples
    // known so far, leaves the field unset.
    if (instrument >= 1 && instrument <= sampleCount)
        cell.instrument = (int16_t) (instrument - 1);
    const int command = b & 0x0F;
    // Runs after the volume column has been read, so a set-volume command overrides it. 63 becomes
    // 126, and 64 or more becomes 127.
    if (command == 12)
        cell.volume = (int16_t) (p < 64 ? p * 2 : 127);
    else if (command == 15 && p >= 32)
    {
        // Parameters from 32 up are written directly, bypassing the translator; smaller ones go
        // through it below.
        cell.fxCommand = 'F';
        cell.fxParam = (uint8_t) p;
    }
    else if (command == 15 || command != 0 || p != 0)
        translateCounted (cell, omitted, [&] (ImportedCell& c) { translateModEffect (command, (uint8_t) p, c); });
}

// Splits interleaved big-endian frames into one buffer per channel. Bytes that do not fill a whole
// frame are dropped, and fewer than two frames leave the sample without audio.
void readSampleData (const ModuleBytes& bytes, uint64_t data, uint64_t length, const DtmInstrument& instrument,
                     ImportedSample& sample)
{
    const int channels = instrument.stereo ? 2 : 1;
    const uint64_t width = instrument.is16Bit ? 2 : 1;
    const uint64_t frameBytes = width * (uint64_t) channels;
    const uint64_t frames = length / frameBytes;
    if (frames < 2)
        return;
    sample.audio.setSize (channels, (int) frames);
    for (int c = 0; c < channels; ++c)
    {
        auto* out = sample.audio.getWritePointer (c);
        for (uint64_t f = 0; f < frames; ++f)
        {
            // In 16-bit stereo a frame is 4 bytes, so frame 10 of the second channel starts 42
            // bytes into the data.
            const uint64_t at = data + f * frameBytes + (uint64_t) c * width;
            out[f] = instrument.is16Bit ? (float) (int16_t) bytes.u16be (at) / 32768.0f : (float) (int8_t) bytes.u8 (at) / 128.0f;
        }
    }
    // For 16-bit stereo, a start of 400 and a length of 2000 bytes become frames 100 to 600, cut
    // to the audio's end. Loops shorter than three frames are ignored.
    const uint64_t loopLength = instrument.loopLength / frameBytes, loopStart = instrument.loopStart / frameBytes;
    if (loopLength >= 3 && loopStart < frames)
    {
        sample.loopMode = 1;
        sample.loopStart = (int) loopStart;
        sample.loopEnd = (int) std::min (loopStart + loopLength, frames);
    }
}
} // namespace

bool parseDtmModule (const ModuleBytes& bytes, ImportedSong& song, juce::String& error)
{
    if (bytes.size() < 8 || ! bytes.matches (0, "D.T."))
    {
        error = "Invalid Digital Tracker (.DTM) header.";
        return false;
    }
    song.formatName = "Digital Tracker (.DTM)";
    song.tempo = 125.0;
    song.speed = 6;
    song.orders.clear();
    song.patterns.clear();
    song.samples.clear();

    // Used to shape patterns until a PATT chunk gives the real count.
    int shapingChannels = 8;
    uint32_t forcedRate = 0;
    auto format = PatternFormat::octaveAndSemitone;
    std::vector<DtmInstrument> instruments;
    // Runs parallel to song.patterns and must be resized with it; it marks the patterns a DAPT
    // chunk has shaped.
    std::vector<bool> filled;
    for (uint64_t at = 0; bytes.has (at, 8);)
    {
        const uint64_t length = bytes.u32be (at + 4), data = at + 8;
        if (! bytes.has (data, length))
            break;
        if (bytes.matches (at, "D.T.") && length >= 14)
        {
            // Speeds outside 1 to 31 and tempos outside 32 to 255 leave the defaults of 6 and 125
            // in place.
            if (const int speed = bytes.u16be (data + 6); speed >= 1 && speed <= 31)
                song.speed = speed;
            if (const int tempo = bytes.u16be (data + 8); tempo >= 32 && tempo <= 255)
                song.tempo = tempo;
            // Only stored for now, since whether it applies depends on the format found in PATT.
            forcedRate = bytes.u32be (data + 10);
            if (length >= 34)
                song.title = bytes.readFixedAsciiString (data + 14, 20);
        }
        else if (bytes.matches (at, "S.Q.") && length >= 8)
        {
            song.orders.clear();
            // The entries start 8 bytes in, so the count is limited to the bytes that remain.
            const uint64_t count = std::min<uint64_t> (bytes.u16be (data), length - 8);
            for (uint64_t i = 0; i < count; ++i)
                song.orders.push_back (bytes.u8 (data + 8 + i));
        }
        else if (bytes.matches (at, "PATT") && length >= 4)
        {
            song.channelCount = shapingChannels = juce::jlimit (1, 32, (int) bytes.u16be (data));
            // A chunk too short to hold the format field keeps the octave and semitone layout.
            if (length >= 8 && bytes.u32be (data + 4) == 0)
                format = PatternFormat::proTracker;
            const auto count = (size_t) juce::jlimit (1, kMaxPatterns, (int) bytes.u16be (data + 2));
            song.patterns.resize (count);
            filled.resize (count, false);
        }
        else if (bytes.matches (at, "INST") && length >= 2)
        {
            // Only whole 50-byte records are counted. Both lists below get this size, which is why
            // one index serves for an instrument and its sample.
            const uint64_t count = std::min<uint64_t> (bytes.u16be (data), (length - 2) / kInstrumentBytes);
            instruments.assign ((size_t) count, {});
            song.samples.assign ((size_t) count, {});
            for (uint64_t i = 0; i < count; ++i)
            {
                const uint64_t entry = data + 2 + i * kInstrumentBytes;
                auto& sample = song.samples[(size_t) i];
                const auto name = bytes.readFixedAsciiString (entry + 18, 22);
                sample.name = name.isNotEmpty() ? name : "DTM " + juce::String ((int) i + 1).paddedLeft ('0', 2);
                const auto rate = bytes.u32be (entry + 46);
                // Rates outside 4000 to 192000 are replaced by the fixed default.
                sample.c5Speed = rate >= 4000 && rate <= 192000 ? (double) rate : 24585.0;
                sample.rootNote = 60;
                sample.volume = (float) std::min<int> (bytes.u8 (entry + 9), 64) / 64.0f;
                auto& instrument = instruments[(size_t) i];
                instrument.loopStart = bytes.u32be (entry + 10);
                instrument.loopLength = bytes.u32be (entry + 14);
                instrument.stereo = (bytes.u8 (entry + 40) & 1) != 0;
                instrument.is16Bit = bytes.u8 (entry + 41) == 16;
            }
        }
        else if (bytes.matches (at, "DAPT") && length >= 8)
        {
            const int number = bytes.u16be (data + 4);
            if (number < kMaxPatterns)
            {
                // A pattern number beyond the list extends it; any gap this opens stays unmarked
                // and is shaped as blank at the end.
                if ((size_t) number >= song.patterns.size())
                {
                    song.patterns.resize ((size_t) number + 1);
                    filled.resize ((size_t) number + 1, false);
                }
                auto& pattern = song.patterns[(size_t) number];
                setImportedPatternShape (pattern, std::max<int> (1, bytes.u16be (data + 6)), shapingChannels);
                filled[(size_t) number] = true;
                // A chunk longer than its rows hold says nothing more.
                const uint64_t cells = std::min<uint64_t> ((length - 8) / 4, (uint64_t) pattern.rows * (uint64_t) pattern.channels);
                // Cells are stored row by row: with 4 channels, cell 9 belongs to row 2, channel
                // 1.
                for (uint64_t i = 0; i < cells; ++i)
                    readCell (bytes, data + 8 + 4 * i, format, (int) song.samples.size(),
                              pattern.cells[(size_t) (i / (uint64_t) pattern.channels)][(size_t) (i % (uint64_t) pattern.channels)],
                              song.omitted);
            }
        }
        else if (bytes.matches (at, "DAIT") && length >= 3)
        {
            // Only an instrument the INST chunk made has a sample to fill.
            if (const size_t number = bytes.u16be (data); number < instruments.size())
                readSampleData (bytes, data + 2, length - 2, instruments[number], song.samples[number]);
        }
        // Moves by the stated length whatever was handled, so unknown chunks are passed over. The
        // 8-byte header alone guarantees progress.
        at = data + length;
    }
    if (song.patterns.empty())
    {
        error = "Digital Tracker file contains no patterns.";
        return false;
    }
    // Digital Tracker 2.03 plays every sample at the rate its header forces,
    // whatever the instrument says.
    if (format == PatternFormat::proTracker && forcedRate >= 4000 && forcedRate <= 192000)
        for (auto& sample : song.samples)
            sample.c5Speed = (double) forcedRate;
    // Patterns that were announced or skipped over but had no data get 64 empty rows, so an order
    // naming one still finds a pattern with a shape.
    for (size_t p = 0; p < song.patterns.size(); ++p)
        if (! filled[p])
            setImportedPatternShape (song.patterns[p], 64, song.channelCount);

    song.channelPans.clear();
    for (int c = 0; c < song.channelCount; ++c)
        song.channelPans.push_back (c % 4 == 1 || c % 4 == 2 ? 0.55f : -0.55f);
    if (song.orders.empty())
        for (int p = 0; p < (int) song.patterns.size(); ++p)
            song.orders.push_back (p);
    return true;
}
} // namespace velmora
