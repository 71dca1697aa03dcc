/*
 * Reads a DigiBooster Pro module into an ImportedSong by walking its chunks, each a four-letter
 * name, a big-endian length and data. INFO supplies the counts that size the rest, so chunks other
 * than NAME are ignored until it has been seen. Patterns go straight into the song, while
 * instruments, decoded audio and the envelope position are held back and joined after the walk,
 * since those chunks may come in any order. Lengths and counts from the file are limited to the
 * bytes present before use, so a cut-off file yields what it still holds.
 */
#include "import/module/DbmReader.h"

#include "import/module/ModuleEffects.h"

#include <tuple>

namespace velmora
{
namespace
{
// A 30-byte name followed by the numeric fields that the INST branch reads by offset.
constexpr uint64_t kInstrumentBytes = 50;
// The order list names patterns by 16 bits, but a header of six bytes may
// claim a 256-row pattern; past this many, a small hostile file would ask
// for gigabytes of cells.
constexpr int kMaxPatterns = 256;
// Cells name instruments by one byte. Instruments sharing a sample each
// get a copy, so the copies past the first are bounded too.
constexpr uint64_t kMaxInstruments = 255;
// 2^26 is 67,108,864 frames, or 256 MiB as mono float.
constexpr uint64_t kMaxCopiedFrames = uint64_t (1) << 26;
// An envelope: instrument, flags, point count, sustain, loop start and end,
// a second sustain, then 32 points of tick and level (0..64).
constexpr uint64_t kEnvelopeBytes = 136;
// The entry size depends on this: 8 bytes of header plus 32 points of 4 bytes make 136.
constexpr int kMaxEnvelopePoints = 32;

// The counts as INFO states them; apart from channels they are not limited here, so each use
// applies its own bound.
struct DbmCounts
{
    bool seen = false;
    int instruments = 0, samples = 0, songs = 0, patterns = 0, channels = 4;
};

// One instrument entry as stored. sample counts from 1, and the loop and rate are checked only
// when the song's samples are built.
struct DbmInstrument
{
    juce::String name;
    int sample = 0, volume = 64, flags = 0;
    uint32_t rate = 8363, loopStart = 0, loopLength = 0;
};

// Puts one effect into the cell. Commands below 16 are handled as MOD effects, with volume and
// tempo done here directly; higher ones are counted as omitted. Global volume must be taken out by
// the caller, or it would be counted too.
void applyEffect (int command, int parameter, ImportedCell& cell, ImportOmissions& omitted)
{
    // Scales 0..64 to 0..127: 32 gives 64, 63 gives 126, and 64 or more gives 127.
    if (command == 12)
        cell.volume = (int16_t) (parameter < 64 ? parameter * 2 : 127);
    else if (command == 15 && parameter >= 32)
    {
        cell.fxCommand = 'F';
        cell.fxParam = (uint8_t) parameter;
    }
    else if (command < 16 && (command == 15 || command != 0 || parameter != 0))
        translateCounted (cell, omitted, [&] (ImportedCell& c) { translateModEffect (command, (uint8_t) parameter, c); });
    else if (command >= 16)
        ++omitted.commandsNotTranslated;
}

// Command 16 sets the song's global volume (0..64). The format has no
// volume of a channel's own, so every channel's volume carries it from the
// row on, which is what the players do with it.
constexpr int kGlobalVolumeCommand = 16;

void setGlobalVolume (std::vector<ImportedCell>& row, int volume)
{
    // Writes the whole row, including cells already unpacked. The limit of 64 also keeps a
    // parameter byte of up to 255 inside int8_t.
    for (auto& cell : row)
        cell.channelVolume = (int8_t) std::min (volume, 64);
}

// Unpacks one pattern into cells that already have their shape. A byte of 0 ends the row; any
// other is a channel counted from 1, followed by a mask telling which fields follow. Rows the data
// does not reach stay empty.
void unpackPattern (const ModuleBytes& bytes, uint64_t position, uint64_t end, ImportedPattern& pattern, ImportOmissions& omitted)
{
    for (int row = 0; row < pattern.rows && position < end;)
    {
        const int channel = bytes.u8 (position++);
        if (channel == 0)
        {
            ++row;
            continue;
        }
        if (position >= end)
            return;
        const int mask = bytes.u8 (position++);
        // Gives 0 once the data has run out, so a cut-off entry reads its missing fields as
        // absent.
        const auto next = [&] { return position < end ? bytes.u8 (position++) : 0; };
        // The fields lie in the stream in this order, so each line moves the position for the
        // next.
        const int note = (mask & 1) != 0 ? next() : 0;
        const int instrument = (mask & 2) != 0 ? next() : 0;
        const int command1 = (mask & 4) != 0 ? next() : 0;
        const int parameter1 = (mask & 8) != 0 ? next() : 0;
        const int command2 = (mask & 16) != 0 ? next() : 0;
        const int parameter2 = (mask & 32) != 0 ? next() : 0;
        // Checked after the fields are read, because an unused channel's bytes must still be
        // passed over to reach the next entry.
        if (channel > pattern.channels)
            continue;

        auto& cell = pattern.cells[(size_t) row][(size_t) channel - 1];
        if (note == 31)
            cell.note = ImportedCell::kNoteOff;
        else if (note != 0)
        {
            // The high four bits are the octave and the low four the semitone: 0x45 is 5 + 48 =
            // 53, stored as 65. From 116 up, adding 12 would pass 127, so the note is held there.
            const int value = (note & 0x0F) + 12 * (note >> 4);
            cell.note = (int16_t) (value < 116 ? value + 12 : 127);
        }
        if (instrument != 0)
            cell.instrument = (int16_t) (instrument - 1);
        // An effect counts as present if its command or its parameter was stored; a parameter
        // alone runs as command 0. The first effect is applied before the second.
        for (const auto& [present, command, parameter] : { std::tuple { (mask & 12) != 0, command1, parameter1 },
                                                            std::tuple { (mask & 48) != 0, command2, parameter2 } })
            if (present && command == kGlobalVolumeCommand)
                setGlobalVolume (pattern.cells[(size_t) row], parameter);
            else if (present)
                applyEffect (command, parameter, cell, omitted);
    }
}

// Reads the patterns one after another, each with a six-byte header of row count and packed size.
// The song ends up with the declared number of patterns, up to kMaxPatterns, even if the chunk is
// too short.
void readPatterns (const ModuleBytes& bytes, uint64_t start, uint64_t length, const DbmCounts& counts, ImportedSong& song)
{
    const uint64_t end = start + length;
    song.patterns.assign ((size_t) std::min (counts.patterns, kMaxPatterns), {});
    uint64_t position = start;
    bool fits = true;
    for (auto& pattern : song.patterns)
    {
        // Once a header does not fit, this stays false and the remaining patterns become empty
        // ones of 64 rows, so order numbers naming them still point at a pattern.
        fits = fits && position + 6 <= end;
        if (! fits)
        {
            setImportedPatternShape (pattern, 64, counts.channels);
            continue;
        }
        setImportedPatternShape (pattern, bytes.u16be (position), counts.channels);
        const uint64_t packed = bytes.u32be (position + 2);
        const uint64_t dataEnd = std::min (ModuleBytes::advance (position + 6, packed), end);
        unpackPattern (bytes, position + 6, dataEnd, pattern, song.omitted);
        // Continues from the declared size, not from where unpacking stopped, so a pattern with
        // spare bytes does not shift the next.
        position = dataEnd;
    }
}

// The volume envelopes, by instrument index; an instrument without one keeps an empty envelope.
void readVolumeEnvelopes (const ModuleBytes& bytes, uint64_t start, uint64_t length, std::vector<ImportedEnvelope>& envelopes)
{
    // The declared count is limited to the whole entries the chunk has room for.
    const uint64_t count = std::min<uint64_t> (bytes.u16be (start), length >= 2 ? (length - 2) / kEnvelopeBytes : 0);
    for (uint64_t i = 0; i < count; ++i)
    {
        const uint64_t entry = start + 2 + i * kEnvelopeBytes;
        const int instrument = bytes.u16be (entry), flags = bytes.u8 (entry + 2);
        const int points = std::min<int> (bytes.u8 (entry + 3), kMaxEnvelopePoints);
        // Instruments count from 1, bit 1 of the flags switches the envelope on, and it needs at
        // least one point. Entries failing this are passed over.
        if (instrument < 1 || instrument > (int) envelopes.size() || (flags & 1) == 0 || points < 1)
            continue;
        ImportedEnvelope envelope;
        for (int p = 0; p < points; ++p)
        {
            const uint64_t point = entry + 8 + 4 * (uint64_t) p;
            // Ticks are kept from running backwards: 0, 20, 10 becomes 0, 20, 20.
            const int tick = std::max<int> (envelope.points.empty() ? 0 : envelope.points.back().tick, bytes.u16be (point));
            envelope.points.push_back ({ tick, (float) std::min<int> (bytes.u16be (point + 2), 64) / 64.0f });
        }
        // A position past the last point is moved to it: 9 in a five-point envelope becomes 4.
        const auto index = [&] (uint64_t at) { return std::min<int> (bytes.u8 (at), points - 1); };
        if ((flags & 2) != 0)
            envelope.sustainStart = envelope.sustainEnd = index (entry + 4);
        // Compared after limiting, so the stored loop never ends before it starts.
        if ((flags & 4) != 0 && index (entry + 5) <= index (entry + 6))
        {
            envelope.loopStart = index (entry + 5);
            envelope.loopEnd = index (entry + 6);
        }
        envelopes[(size_t) instrument - 1] = std::move (envelope);
    }
}

// Decodes up to count samples to mono float. The result is shorter when the chunk ends early, so
// callers must check a sample number against its size.
std::vector<juce::AudioBuffer<float>> readSamples (const ModuleBytes& bytes, uint64_t start, uint64_t length, int count)
{
    std::vector<juce::AudioBuffer<float>> samples;
    const uint64_t end = start + length;
    uint64_t position = start;
    for (int i = 0; i < count && position + 8 <= end; ++i)
    {
        const uint32_t flags = bytes.u32be (position);
        const uint64_t declared = bytes.u32be (position + 4);
        // The flag for 32 bits wins over the one for 16; with neither the sample is 8-bit.
        const uint64_t width = (flags & 4) != 0 ? 4 : (flags & 2) != 0 ? 2 : 1;
        position += 8;
        // Lengths are in frames, not bytes. With 100 bytes left, a 16-bit sample declaring 80
        // frames is cut to 50.
        const uint64_t frames = std::min (declared, (end - position) / width);
        juce::AudioBuffer<float> audio;
        if (frames >= 2)
        {
            audio.setSize (1, (int) frames);
            auto* out = audio.getWritePointer (0);
            for (uint64_t f = 0; f < frames; ++f)
            {
                const uint64_t at = position + f * width;
                // All three widths are signed and scaled so the lowest value becomes -1.0.
                out[f] = width == 4   ? (float) ((double) (int32_t) bytes.u32be (at) / 2147483648.0)
                         : width == 2 ? (float) (int16_t) bytes.u16be (at) / 32768.0f
                                      : (float) (int8_t) bytes.u8 (at) / 128.0f;
            }
        }
        // A sample too short to use is still added, as an empty buffer, so later samples keep
        // their numbers.
        samples.push_back (std::move (audio));
        position += frames * width;
    }
    return samples;
}
} // namespace

// Fills song from the file's bytes. On false, error holds the reason and song may be partly
// filled, so the caller should not use it.
bool parseDbmModule (const ModuleBytes& bytes, ImportedSong& song, juce::String& error)
{
    if (bytes.size() < 8 || ! bytes.matches (0, "DBM0"))
    {
        error = "Invalid DigiBooster Pro header.";
        return false;
    }
    song.formatName = "DigiBooster Pro (.DBM)";
    // The starting tempo and speed are fixed here; none of the chunks read below change them.
    song.tempo = 125.0;
    song.speed = 6;
    song.channelCount = 4;
    song.orders.clear();

    DbmCounts counts;
    std::vector<DbmInstrument> instruments;
    std::vector<juce::AudioBuffer<float>> decoded;
    uint64_t envelopesAt = 0, envelopesLength = 0;
    std::vector<bool> echoed; // by channel, where the file has a DSP echo
    // Each step needs a full eight-byte chunk header. A chunk claiming more bytes than remain ends
    // the walk, and what was read before it is kept.
    for (uint64_t at = 8; bytes.has (at, 8);)
    {
        const uint64_t length = bytes.u32be (at + 4), data = at + 8;
        if (! bytes.has (data, length))
            break;
        if (bytes.matches (at, "NAME"))
            song.title = bytes.readFixedAsciiString (data, std::min<uint64_t> (length, 44));
        else if (bytes.matches (at, "INFO") && length >= 10)
        {
            counts.seen = true;
            counts.instruments = bytes.u16be (data);
            counts.samples = bytes.u16be (data + 2);
            counts.songs = bytes.u16be (data + 4);
            counts.patterns = bytes.u16be (data + 6);
            counts.channels = juce::jlimit (1, 32, (int) bytes.u16be (data + 8));
            song.channelCount = counts.channels;
        }
        else if (! counts.seen)
        {
            // Every other chunk needs the counts.
        }
        else if (bytes.matches (at, "SONG") && counts.songs >= 1 && length >= 46)
        {
            // Only the first song's order list is read, even when INFO counts several. Entries
            // naming a pattern past those kept are dropped, so with 10 patterns an order of 10 or
            // more is left out.
            song.orders.clear();
            const int entries = bytes.u16be (data + 44);
            for (int i = 0; i < entries && 46 + 2 * (uint64_t) i + 2 <= length; ++i)
                if (const int order = bytes.u16be (data + 46 + 2 * (uint64_t) i);
                    counts.patterns == 0 || order < std::min (counts.patterns, kMaxPatterns))
                    song.orders.push_back (order);
        }
        else if (bytes.matches (at, "INST"))
        {
            instruments.clear();
            // The smallest of what the chunk holds, what INFO declares and 255. An INFO count of 0
            // is taken as unknown and leaves the other two limits.
            const uint64_t count = std::min<uint64_t> ({ length / kInstrumentBytes, counts.instruments > 0 ? (uint64_t) counts.instruments : 256,
                                                         kMaxInstruments });
            for (uint64_t i = 0; i < count; ++i)
            {
                const uint64_t entry = data + i * kInstrumentBytes;
                DbmInstrument instrument;
                instrument.name = bytes.readFixedAsciiString (entry, 30);
                instrument.sample = bytes.u16be (entry + 30);
                instrument.volume = std::min<int> (bytes.u16be (entry + 32), 64);
                instrument.rate = bytes.u32be (entry + 34);
                instrument.loopStart = bytes.u32be (entry + 38);
                instrument.loopLength = bytes.u32be (entry + 42);
                instrument.flags = bytes.u16be (entry + 48);
                instruments.push_back (instrument);
            }
        }
        else if (bytes.matches (at, "PATT") && counts.patterns >= 1)
            readPatterns (bytes, data, length, counts, song);
        else if (bytes.matches (at, "SMPL") && counts.samples >= 1)
            decoded = readSamples (bytes, data, length, counts.samples);
        else if (bytes.matches (at, "DSPE") && length >= 2)
        {
            // One byte a channel; 0 sends the channel through the echo.
            const uint64_t channels = std::min<uint64_t> (bytes.u16be (data), length - 2);
            echoed.assign ((size_t) channels, false);
            for (uint64_t c = 0; c < channels; ++c)
                echoed[(size_t) c] = bytes.u8 (data + 2 + c) == 0;
        }
        else if (bytes.matches (at, "VENV") && length >= 2)
        {
            // Just the place is noted, as the instruments may not be known yet. Chunk data never
            // starts at 0, so 0 can mean that there was none.
            envelopesAt = data;
            envelopesLength = length;
        }
        at = data + length;
    }
    if (song.patterns.empty())
    {
        error = "DigiBooster Pro file contains no patterns.";
        return false;
    }

    // The echo is the player's own effect, which the song has no part for.
    for (const auto& pattern : song.patterns)
        for (const auto& row : pattern.cells)
            for (size_t c = 0; c < std::min (row.size(), echoed.size()); ++c)
                if (echoed[c] && row[c].hasNote())
                    ++song.omitted.notesWithoutEcho;

    song.channelPans.clear();
    // Channels repeat left, right, right, left, as on the Amiga, at a little over half width.
    for (int c = 0; c < song.channelCount; ++c)
        song.channelPans.push_back (c % 4 == 1 || c % 4 == 2 ? 0.55f : -0.55f);

    // An instrument shares its sample with any other naming it, each with its own loop and volume.
    song.samples.assign (instruments.size(), {});
    // The envelopes may come before the instruments they name.
    std::vector<ImportedEnvelope> envelopes (instruments.size());
    if (envelopesAt != 0)
        readVolumeEnvelopes (bytes, envelopesAt, envelopesLength, envelopes);
    uint64_t copiedFrames = 0;
    // Marks samples already given to an instrument. The first use is free and each further one
    // adds its length: three instruments on one sample of a million frames count as two million
    // copied.
    std::vector<bool> used (decoded.size(), false);
    for (size_t i = 0; i < instruments.size(); ++i)
    {
        const auto& instrument = instruments[i];
        auto& sample = song.samples[i];
        sample.name = instrument.name.isNotEmpty() ? instrument.name : "DBM " + juce::String ((int) i + 1).paddedLeft ('0', 2);
        // Rates outside 2000..192000 fall back to 8363 Hz, the usual module rate for middle C.
        sample.c5Speed = instrument.rate >= 2000 && instrument.rate <= 192000 ? (double) instrument.rate : 8363.0;
        sample.rootNote = 60;
        sample.volume = (float) instrument.volume / 64.0f;
        sample.volumeEnvelope = envelopes[i];
        // The entry stays without audio rather than being removed, since cells name instruments by
        // position.
        if (instrument.sample < 1 || instrument.sample > (int) decoded.size())
            continue;
        const auto& audio = decoded[(size_t) instrument.sample - 1];
        if (audio.getNumSamples() < 2)
            continue;
        if (used[(size_t) instrument.sample - 1])
            copiedFrames += (uint64_t) audio.getNumSamples();
        used[(size_t) instrument.sample - 1] = true;
        // Tested before the copy below, so the limit is never passed in memory.
        if (copiedFrames > kMaxCopiedFrames)
        {
            error = "DigiBooster Pro instruments share more sample data than can be imported.";
            return false;
        }
        sample.audio = audio;
        const auto frames = (uint32_t) audio.getNumSamples();
        // Either loop flag is enough, and when both are set mode 2 wins. Loops shorter than 3
        // frames or starting past the audio are ignored.
        if ((instrument.flags & 3) != 0 && instrument.loopLength >= 3 && instrument.loopStart < frames)
        {
            sample.loopMode = (instrument.flags & 2) != 0 ? 2 : 1;
            sample.loopStart = (int) instrument.loopStart;
            // Added in 64 bits so two large values cannot wrap round. With 1000 frames, a start of
            // 900 and a length of 300 the loop ends at 1000.
            sample.loopEnd = (int) std::min<uint64_t> ((uint64_t) instrument.loopStart + instrument.loopLength, frames);
        }
    }
    // Without a usable order list the patterns play once each, in file order.
    if (song.orders.empty())
        for (int p = 0; p < (int) song.patterns.size(); ++p)
            song.orders.push_back (p);
    return true;
}
} // namespace velmora
