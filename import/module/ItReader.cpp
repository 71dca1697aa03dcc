#include "import/module/ItReader.h"

#include "import/module/ItSampleDecoder.h"
#include "import/module/ModuleEffects.h"
#include "import/module/S3mReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace velmora
{
namespace
{
constexpr uint64_t kHeaderBytes = 192;
constexpr uint64_t kInstrumentHeaderBytes = 304;
constexpr uint64_t kSampleHeaderBytes = 80;
constexpr int kMaxCompressedFrames = 1323000;
constexpr int kMaxFlacFrames = 2646000;
constexpr int kPatternChannels = 32;
constexpr int kSourceChannels = 64;

enum SampleFlags
{
    kHasData = 1,
    k16Bit = 2,
    kStereo = 4,
    kCompressed = 8,
    kLoop = 0x10,
    kPingPong = 0x40
};

uint64_t tableEntry (const ModuleBytes& bytes, uint64_t table, int index)
{
    return bytes.u32le (table + 4 * (uint64_t) index);
}

// The sample an instrument plays: the one at middle C, else the first its keyboard names.
int instrumentSample (const ModuleBytes& bytes, uint64_t at, int sampleCount)
{
    if (at == 0 || ! bytes.has (at, kInstrumentHeaderBytes) || ! bytes.matches (at, "IMPI"))
        return -1;
    const auto sampleOfKey = [&] (int key) { return (int) bytes.u8 (at + 65 + 2 * (uint64_t) key); };
    if (sampleOfKey (60) >= 1 && sampleOfKey (60) <= sampleCount)
        return sampleOfKey (60) - 1;
    for (int key = 0; key < 120; ++key)
        if (sampleOfKey (key) >= 1 && sampleOfKey (key) <= sampleCount)
            return sampleOfKey (key) - 1;
    return -1;
}

// What an instrument adds to the sample it plays: its global volume, its
// volume envelope (when switched on) and its fade-out, which Impulse
// Tracker takes from 1024 each tick after the note is let go.
void readInstrumentShape (const ModuleBytes& bytes, uint64_t at, ImportedSample& sample)
{
    constexpr uint64_t kEnvelope = 0x130, kEnvelopeBytes = 6 + 25 * 3;
    sample.instrumentVolume = (float) std::min<int> (bytes.u8 (at + 0x18), 128) / 128.0f;
    sample.fadeOut = (float) std::min<int> (bytes.u16le (at + 0x14), 1024) / 1024.0f;
    sample.keyOffFades = true;
    sample.newNoteAction = bytes.u8 (at + 0x11) <= 3 ? bytes.u8 (at + 0x11) : 0;
    sample.duplicateCheck = bytes.u8 (at + 0x12) <= 3 ? bytes.u8 (at + 0x12) : 0;
    sample.duplicateAction = bytes.u8 (at + 0x13) <= 2 ? bytes.u8 (at + 0x13) : 0;
    if (! bytes.has (at, kEnvelope + kEnvelopeBytes))
        return;
    const int flags = bytes.u8 (at + kEnvelope);
    const int count = std::min<int> (bytes.u8 (at + kEnvelope + 1), 25);
    if ((flags & 1) == 0 || count < 1)
        return;
    auto& envelope = sample.volumeEnvelope;
    for (int i = 0; i < count; ++i)
    {
        const uint64_t node = at + kEnvelope + 6 + 3 * (uint64_t) i;
        const int tick = bytes.u16le (node + 1);
        // Two points may share a tick (a jump); one that goes back ends the envelope there.
        if (! envelope.points.empty() && tick < envelope.points.back().tick)
            break;
        envelope.points.push_back ({ tick, (float) std::min<int> (bytes.u8 (node), 64) / 64.0f });
    }
    const int last = (int) envelope.points.size() - 1;
    const int loopStart = bytes.u8 (at + kEnvelope + 2), loopEnd = bytes.u8 (at + kEnvelope + 3);
    const int sustainStart = bytes.u8 (at + kEnvelope + 4), sustainEnd = bytes.u8 (at + kEnvelope + 5);
    if ((flags & 2) != 0 && loopStart <= loopEnd && loopEnd <= last)
    {
        envelope.loopStart = loopStart;
        envelope.loopEnd = loopEnd;
    }
    if ((flags & 4) != 0 && sustainStart <= sustainEnd && sustainEnd <= last)
    {
        envelope.sustainStart = sustainStart;
        envelope.sustainEnd = sustainEnd;
    }
}

// Gives each instrument samples of its own, with its shape, in place of the
// file's samples it plays: the one it plays at middle C (else the first
// its keyboard names) at its own index, and each other one its keys name
// after all instruments. Two instruments that play one sample each have
// their own copy, shaped as the instrument is. Returns the key maps that
// give each key's sample and note.
std::vector<ImportedKeyMap> playInstrumentKeys (const ModuleBytes& bytes, uint64_t instrumentTable, int instrumentCount,
                                                bool shaped, ImportedSong& song, std::vector<bool>& filtered)
{
    const auto files = std::move (song.samples);
    const int sampleCount = (int) files.size();
    song.samples.assign ((size_t) instrumentCount, {});
    std::vector<ImportedKeyMap> maps;
    for (int i = 0; i < instrumentCount; ++i)
    {
        auto& map = maps.emplace_back (i);
        const uint64_t at = tableEntry (bytes, instrumentTable, i);
        const int main = instrumentSample (bytes, at, sampleCount);
        song.samples[(size_t) i].name = "IT Instrument " + juce::String (i + 1).paddedLeft ('0', 2);
        if (main < 0)
        {
            map.sample.fill (-1); // its keys name no sample: it plays nothing
            continue;
        }
        const auto shapedCopy = [&] (int file) {
            auto sample = files[(size_t) file];
            if (shaped)
                readInstrumentShape (bytes, at, sample);
            return sample;
        };
        song.samples[(size_t) i] = shapedCopy (main);
        // Its filter: a cutoff below the top, or a resonance, each switched on by its top bit.
        const int cutoff = bytes.u8 (at + 58), resonance = bytes.u8 (at + 59);
        const bool filters = shaped
                             && (((cutoff & 0x80) != 0 && (cutoff & 0x7F) < 127) || ((resonance & 0x80) != 0 && (resonance & 0x7F) > 0));
        const auto firstOfItsOwn = song.samples.size();
        std::vector<int> placed ((size_t) sampleCount, -1);
        placed[(size_t) main] = i;
        for (int key = 0; key < ImportedKeyMap::kKeys; ++key)
        {
            const int note = bytes.u8 (at + 64 + 2 * (uint64_t) key), file = bytes.u8 (at + 65 + 2 * (uint64_t) key) - 1;
            map.note[(size_t) key] = (int16_t) (note < ImportedKeyMap::kKeys ? note : key);
            if (file < 0 || file >= sampleCount)
            {
                map.sample[(size_t) key] = -1;
                continue;
            }
            if (placed[(size_t) file] < 0)
            {
                placed[(size_t) file] = (int) song.samples.size();
                song.samples.push_back (shapedCopy (file));
            }
            map.sample[(size_t) key] = (int16_t) placed[(size_t) file];
        }
        filtered.resize (song.samples.size(), false);
        if (filters)
        {
            filtered[(size_t) i] = true;
            std::fill (filtered.begin() + (std::ptrdiff_t) firstOfItsOwn, filtered.end(), true);
        }
    }
    return maps;
}

// The notes that play a sample of a filtered instrument, each channel's
// instrument going on from cell to cell in the file's order.
int countFilteredNotes (const ImportedSong& song, const std::vector<bool>& filtered)
{
    int notes = 0;
    std::vector<int> playing ((size_t) kPatternChannels, -1);
    for (const auto& pattern : song.patterns)
        for (const auto& row : pattern.cells)
            for (size_t c = 0; c < row.size() && c < playing.size(); ++c)
            {
                if (row[c].instrument >= 0)
                    playing[c] = row[c].instrument;
                if (row[c].hasNote() && playing[c] >= 0 && playing[c] < (int) filtered.size() && filtered[(size_t) playing[c]])
                    ++notes;
            }
    return notes;
}

// How reading one sample's audio ended.
enum class SampleRead
{
    noData,     // the header claims none
    read,
    notRead,    // claimed, but missing, short or undecodable
    overBudget  // more than the file's bytes can hold
};

SampleRead readFlacSample (const ModuleBytes& bytes, uint64_t dataOffset, AudioBudget& budget, ImportedSample& sample)
{
#if JUCE_USE_FLAC
    auto stream = std::make_unique<juce::MemoryInputStream> (bytes.data() + dataOffset, (size_t) (bytes.size() - dataOffset), false);
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (stream.release(), true));
    if (reader == nullptr || reader->lengthInSamples < 2)
        return SampleRead::notRead;
    const auto frames = (int) std::min<juce::int64> (reader->lengthInSamples, kMaxFlacFrames);
    const int channels = juce::jlimit (1, 2, (int) reader->numChannels);
    if (! budget.take ((uint64_t) frames, (uint64_t) channels))
        return SampleRead::overBudget;
    sample.audio.setSize (channels, frames);
    sample.audio.clear();
    reader->read (&sample.audio, 0, frames, 0, true, channels > 1);
    return SampleRead::read;
#else
    juce::ignoreUnused (bytes, dataOffset, budget, sample);
    return SampleRead::notRead;
#endif
}

SampleRead readCompressedSample (const ModuleBytes& bytes, uint64_t dataOffset, uint32_t length, int flags, int conversion,
                                 int channels, AudioBudget& budget, ImportedSample& sample)
{
    // Every value takes at least one bit of the blocks, so no channel is
    // longer than eight values a byte of what follows the data offset.
    const uint64_t fillable = (bytes.size() - dataOffset) * 8 / (uint64_t) channels;
    const auto frames = (int) std::min<uint64_t> ({ length, (uint64_t) kMaxCompressedFrames, fillable });
    if (frames < 2)
        return SampleRead::notRead;
    if (! budget.take ((uint64_t) frames, (uint64_t) channels))
        return SampleRead::overBudget;
    sample.audio.setSize (channels, frames);
    sample.audio.clear();
    uint64_t position = dataOffset;
    const bool secondOrder = (conversion & 4) != 0;
    for (int c = 0; c < channels; ++c)
    {
        auto* out = sample.audio.getWritePointer (c);
        const bool ok = (flags & k16Bit) != 0 ? decodeItSample16 (bytes, position, out, frames, secondOrder)
                                              : decodeItSample8 (bytes, position, out, frames, secondOrder);
        if (! ok)
        {
            sample.audio.setSize (0, 0);
            return SampleRead::notRead;
        }
    }
    return SampleRead::read;
}

SampleRead readPcmSample (const ModuleBytes& bytes, uint64_t dataOffset, uint32_t length, int flags, int conversion, int channels,
                          AudioBudget& budget, ImportedSample& sample)
{
    const uint64_t valueBytes = (flags & k16Bit) != 0 ? 2 : 1;
    const auto frames = (int) std::min<uint64_t> (length, (bytes.size() - dataOffset) / ((uint64_t) channels * valueBytes));
    if (frames < 2)
        return SampleRead::notRead;
    if (! budget.take ((uint64_t) frames, (uint64_t) channels))
        return SampleRead::overBudget;
    const bool signedData = (conversion & 1) != 0;
    sample.audio.setSize (channels, frames);
    for (int c = 0; c < channels; ++c)
    {
        auto* out = sample.audio.getWritePointer (c);
        const uint64_t start = dataOffset + (uint64_t) c * (uint64_t) frames * valueBytes;
        for (int f = 0; f < frames; ++f)
        {
            const uint64_t at = start + (uint64_t) f * valueBytes;
            if (valueBytes == 2)
            {
                const auto value = bytes.u16le (at);
                out[f] = signedData ? (float) (int16_t) value / 32768.0f : ((float) value - 32768.0f) / 32768.0f;
            }
            else
            {
                const auto value = bytes.u8 (at);
                out[f] = signedData ? (float) (int8_t) value / 128.0f : ((float) value - 128.0f) / 128.0f;
            }
        }
    }
    return SampleRead::read;
}

SampleRead readSample (const ModuleBytes& bytes, uint64_t at, AudioBudget& budget, ImportedSample& sample)
{
    if (at == 0 || ! bytes.has (at, kSampleHeaderBytes) || ! bytes.matches (at, "IMPS"))
        return at == 0 ? SampleRead::noData : SampleRead::notRead;
    const auto name = bytes.readFixedAsciiString (at + 20, 26);
    if (name.isNotEmpty())
        sample.name = name;
    const int flags = bytes.u8 (at + 18);
    const int conversion = bytes.u8 (at + 46);
    const uint32_t length = bytes.u32le (at + 48);
    const uint64_t dataOffset = bytes.u32le (at + 72);
    if ((flags & kHasData) == 0 || length < 2)
        return SampleRead::noData;
    if (dataOffset == 0 || ! bytes.has (dataOffset, 2))
        return SampleRead::notRead;
    const int channels = (flags & kStereo) != 0 ? 2 : 1;

    SampleRead read;
    if (bytes.matches (dataOffset, "fLaC"))
        read = readFlacSample (bytes, dataOffset, budget, sample);
    else if ((flags & kCompressed) != 0)
        read = readCompressedSample (bytes, dataOffset, length, flags, conversion, channels, budget, sample);
    else
        read = readPcmSample (bytes, dataOffset, length, flags, conversion, channels, budget, sample);
    if (read != SampleRead::read)
        return read;

    const int frames = sample.audio.getNumSamples();
    const auto c5Speed = bytes.u32le (at + 60);
    sample.c5Speed = c5Speed >= 2000 && c5Speed <= 192000 ? (double) c5Speed : 8363.0;
    sample.rootNote = 60;
    sample.volume = (float) std::min<int> (bytes.u8 (at + 19), 64) / 64.0f;
    sample.globalVolume = (float) std::min<int> (bytes.u8 (at + 17), 64) / 64.0f;
    const uint32_t loopBegin = bytes.u32le (at + 52), loopEnd = bytes.u32le (at + 56);
    if ((flags & kLoop) != 0 && loopEnd > loopBegin && loopEnd - loopBegin > 2 && loopBegin < (uint32_t) frames)
    {
        sample.loopMode = (flags & kPingPong) != 0 ? 2 : 1;
        sample.loopStart = (int) loopBegin;
        sample.loopEnd = (int) std::min<uint32_t> (loopEnd, (uint32_t) frames);
    }
    return SampleRead::read;
}

struct ChannelMemory
{
    uint8_t mask = 0, note = 0, instrument = 0, volume = 0, command = 0, parameter = 0;
};

struct CellContext
{
    bool instrumentsInUse;
    int instrumentCount, sampleCount, initialSpeed;
    ImportOmissions& omitted;
    // Each channel's last volume slide, which D00 goes on with; kept from
    // pattern to pattern in the file's order, the order most songs play them in.
    std::vector<uint8_t>& slides;
    std::vector<uint8_t>& channelVolumeSlides; // each channel's last N, which N00 goes on with
    std::vector<uint8_t>& globalVolumeSlides;  // and its last W
    // Each channel's last E or F, which E00 and F00 go on with, and its last
    // G; unless the song asks for a compatible G, G shares E's and F's.
    std::vector<uint8_t>& pitchSlides;
    std::vector<uint8_t>& glides;
};

void writeCell (const CellContext& context, int note, int instrument, int volume, int command, int parameter, ImportedCell& cell)
{
    // The byte is the note itself: 60 is C-5, the pitch at the sample's C5 speed.
    if (note == 254 || note == 255)
        cell.note = ImportedCell::kNoteOff;
    else if (note <= 119)
        cell.note = (int16_t) note;
    // A note cut stops the note where a note-off may let it fade.
    if (note == 254 && command == 0)
    {
        cell.fxCommand = 'E';
        cell.fxParam = 0xC0;
    }
    // An instrument's number names its key map (see playInstrumentKeys), else a sample's its sample.
    if (instrument >= 1 && instrument <= (context.instrumentsInUse ? context.instrumentCount : context.sampleCount))
        cell.instrument = (int16_t) (instrument - 1);
    if (volume <= 64)
        cell.volume = (int16_t) std::min (volume * 2, 127);
    if (command == 13)
    {
        if (parameter <= 64) // the players ignore a higher one
            cell.channelVolume = (int8_t) parameter;
    }
    else if (command == 14)
        cell.channelVolumeSlide = (uint8_t) parameter;
    else if (command == 22) // V: the global volume; the players ignore one above 128
    {
        if (parameter <= 128)
            cell.globalVolume = (int16_t) parameter;
    }
    else if (command == 23) // W: slides it as N slides the channel's volume
    {
        const auto slide = channelVolumeSlideOf ((uint8_t) parameter);
        cell.fineGlobalVolumeSlide = (int8_t) slide.first;
        cell.globalVolumeSlide = (int8_t) slide.later;
    }
    else if (command != 0)
        translateCounted (cell, context.omitted,
                          [&] (ImportedCell& c) { translateS3mEffect (command, (uint8_t) parameter, c, context.initialSpeed, false); });
    // The volume column's slides play as the effect's where the effect leaves room, else beside it.
    const int up = volume >= 85 && volume <= 94 ? volume - 85 : 0, down = volume >= 95 && volume <= 104 ? volume - 95 : 0;
    if ((up != 0 || down != 0) && cell.fxCommand == 0)
    {
        cell.fxCommand = 'A';
        cell.fxParam = (uint8_t) (up != 0 ? up << 4 : down);
    }
    else if (up != 0 || down != 0)
        cell.volumeSlide = (int8_t) (cell.volumeSlide + (up != 0 ? up : -down));
    else if (volume > 64 && volume != 255)
        ++context.omitted.commandsNotTranslated; // the volume column's pans, other slides, glides and vibratos
}

// Unpacks one pattern; returns the highest channel below 32 that it names, at least `highest`.
int readPattern (const ModuleBytes& bytes, uint64_t at, const CellContext& context, int highest, ImportedPattern& pattern)
{
    if (at == 0 || ! bytes.has (at, 8))
    {
        if (at != 0)
            ++context.omitted.patternsNotRead;
        setImportedPatternShape (pattern, 64, 4);
        return highest;
    }
    const int rows = juce::jlimit (1, 256, (int) bytes.u16le (at + 2));
    setImportedPatternShape (pattern, rows, kPatternChannels);
    const uint64_t end = std::min<uint64_t> (ModuleBytes::advance (at + 8, bytes.u16le (at)), bytes.size());
    uint64_t position = at + 8;
    // Every pattern starts with a clean memory, so a remembered value without an earlier one is 0.
    ChannelMemory memory[kSourceChannels] {};
    int row = 0;
    while (position < end && row < rows)
    {
        const auto what = bytes.u8 (position++);
        if (what == 0)
        {
            ++row;
            continue;
        }
        const int channel = (what - 1) & 63;
        auto& last = memory[channel];
        if ((what & 0x80) != 0)
        {
            if (position >= end)
                break;
            last.mask = bytes.u8 (position++);
        }
        const auto mask = last.mask;
        int note = 253, instrument = 0, volume = 255, command = 0, parameter = 0;
        const auto readByte = [&] (uint8_t& remembered, int& value) {
            if (position < end)
            {
                remembered = bytes.u8 (position++);
                value = remembered;
            }
        };
        if ((mask & 1) != 0) readByte (last.note, note);
        if ((mask & 2) != 0) readByte (last.instrument, instrument);
        if ((mask & 4) != 0) readByte (last.volume, volume);
        if ((mask & 8) != 0 && position + 2 <= end)
        {
            last.command = bytes.u8 (position);
            last.parameter = bytes.u8 (position + 1);
            command = last.command;
            parameter = last.parameter;
            position += 2;
        }
        if ((mask & 0x10) != 0) note = last.note;
        if ((mask & 0x20) != 0) instrument = last.instrument;
        if ((mask & 0x40) != 0) volume = last.volume;
        if ((mask & 0x80) != 0)
        {
            command = last.command;
            parameter = last.parameter;
        }
        if (channel >= kPatternChannels)
        {
            // The song holds 32 channels; a note struck beyond them is lost, and said so.
            if ((mask & 0x11) != 0 && note < 120)
                ++context.omitted.notesOverChannelCap;
            continue;
        }
        highest = std::max (highest, channel);
        // D, K and L share the channel's volume slide memory.
        const bool slidesVolume = command == 4 || command == 11 || command == 12;
        if (slidesVolume)
            parameter = recallOrRemember (context.slides[(size_t) channel], parameter);
        else if (command == 14)
            parameter = recallOrRemember (context.channelVolumeSlides[(size_t) channel], parameter);
        else if (command == 23)
            parameter = recallOrRemember (context.globalVolumeSlides[(size_t) channel], parameter);
        else if (command == 5 || command == 6)
            parameter = recallOrRemember (context.pitchSlides[(size_t) channel], parameter);
        else if (command == 7)
            parameter = recallOrRemember (context.glides[(size_t) channel], parameter);
        writeCell (context, note, instrument, volume, command, parameter, pattern.cells[(size_t) row][(size_t) channel]);
    }
    return highest;
}
} // namespace

bool parseItModule (const ModuleBytes& bytes, ImportedSong& song, juce::String& error)
{
    if (bytes.size() < kHeaderBytes || ! bytes.matches (0, "IMPM"))
    {
        error = "Invalid IT header (expected IMPM).";
        return false;
    }
    song.formatName = "Impulse Tracker IT";
    song.title = bytes.readFixedAsciiString (4, 26);
    song.speed = std::max (1, (int) bytes.u8 (50));
    song.tempo = std::max (32, (int) bytes.u8 (51));
    song.globalVolume = (float) std::min<int> (bytes.u8 (48), 128) / 128.0f;
    song.mixingVolume = (float) std::min<int> (bytes.u8 (49), 128) / 128.0f;

    // The tables sit where the stored counts place them, whatever is read of them.
    const uint64_t storedOrders = bytes.u16le (32), storedInstruments = bytes.u16le (34), storedSamples = bytes.u16le (36);
    const int orderCount = std::min<int> ((int) storedOrders, 256);
    const int instrumentCount = std::min<int> ((int) storedInstruments, 256);
    const int sampleCount = std::min<int> ((int) storedSamples, 256);
    const int patternCount = std::min<int> (bytes.u16le (38), 256);
    const uint64_t instrumentTable = kHeaderBytes + storedOrders;
    const uint64_t sampleTable = instrumentTable + 4 * storedInstruments;
    const uint64_t patternTable = sampleTable + 4 * storedSamples;

    song.orders.clear();
    for (int i = 0; i < orderCount; ++i)
    {
        const int order = bytes.u8 (kHeaderBytes + (uint64_t) i);
        if (order == 255)
            break;
        if (order != 254 && order < patternCount)
            song.orders.push_back (order);
    }

    AudioBudget budget (bytes);
    song.samples.assign ((size_t) sampleCount, {});
    for (int i = 0; i < sampleCount; ++i)
    {
        auto& sample = song.samples[(size_t) i];
        sample.name = "IT Sample " + juce::String (i + 1).paddedLeft ('0', 2);
        const auto read = readSample (bytes, tableEntry (bytes, sampleTable, i), budget, sample);
        if (read == SampleRead::overBudget)
        {
            song.samples.clear();
            error = budget.refusal ("IT");
            return false;
        }
        if (read == SampleRead::notRead)
            ++song.omitted.samplesNotRead;
    }

    const bool instrumentsInUse = (bytes.u16le (44) & 4) != 0 && instrumentCount > 0;
    // Instruments of the old format keep their envelope elsewhere; they get none.
    std::vector<ImportedKeyMap> keyMaps;
    std::vector<bool> filtered;
    if (instrumentsInUse)
        keyMaps = playInstrumentKeys (bytes, instrumentTable, instrumentCount, bytes.u16le (42) >= 0x0200, song, filtered);
    std::vector<uint8_t> slides (kPatternChannels, 0), channelVolumeSlides (kPatternChannels, 0),
        globalVolumeSlides (kPatternChannels, 0), pitchSlides (kPatternChannels, 0), ownGlides (kPatternChannels, 0);
    const bool compatibleG = (bytes.u16le (44) & 0x20) != 0;
    const CellContext context { instrumentsInUse, instrumentCount, sampleCount, song.speed,
                                song.omitted, slides, channelVolumeSlides, globalVolumeSlides,
                                pitchSlides, compatibleG ? ownGlides : pitchSlides };
    int highest = 3;
    song.patterns.assign ((size_t) patternCount, {});
    for (int p = 0; p < patternCount; ++p)
        highest = readPattern (bytes, tableEntry (bytes, patternTable, p), context, highest, song.patterns[(size_t) p]);

    if (instrumentsInUse)
    {
        applyKeyMaps (song, keyMaps);
        // The sampler has no filter of an instrument's own: the summary says which notes lose it.
        song.omitted.filteredNotes = countFilteredNotes (song, filtered);
    }

    song.channelCount = juce::jlimit (1, kPatternChannels, highest + 1);
    if (bytes.u16le (40) == 0x0217 && bytes.u16le (42) == 0x0200 && bytes.u32le (60) == 0)
    {
        // Written by an old ModPlug Tracker: the players mix it as that did,
        // quieter the more channels the song has.
        song.mixingVolume *= 64.0f / (float) oldModPlugPreAmp (song.channelCount);
    }
    song.channelPans.assign ((size_t) song.channelCount, 0.0f);
    for (int c = 0; c < song.channelCount; ++c)
    {
        const int pan = bytes.u8 (64 + (uint64_t) c) & 0x7F;
        if (pan <= 64)
            song.channelPans[(size_t) c] = (float) (pan - 32) / 32.0f;
    }
    song.channelVolumes.assign ((size_t) song.channelCount, 1.0f);
    for (int c = 0; c < song.channelCount; ++c)
        song.channelVolumes[(size_t) c] = (float) std::min<int> (bytes.u8 (128 + (uint64_t) c), 64) / 64.0f;
    for (auto& pattern : song.patterns)
    {
        pattern.channels = song.channelCount;
        for (auto& row : pattern.cells)
            row.resize ((size_t) song.channelCount);
    }
    return true;
}
} // namespace velmora
