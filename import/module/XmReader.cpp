#include "import/module/XmReader.h"

#include "import/module/ModuleEffects.h"

namespace velmora
{
namespace
{
constexpr uint64_t kHeaderBytes = 80;
constexpr uint64_t kOrderTableOffset = 80;
constexpr uint64_t kMinInstrumentHeaderBytes = 29;
constexpr uint64_t kMinSampleHeaderBytes = 40;
constexpr int kKeyOffCommand = 20; // K

// Bytes of one pattern's packed data; past its end they read as 0.
struct PackedData
{
    const ModuleBytes& bytes;
    uint64_t position, end;

    bool atEnd() const noexcept { return position >= end; }
    uint8_t next() noexcept { return position < end ? bytes.u8 (position++) : 0; }
};

// Returns the offset after the pattern. Before version 1.03 the row count
// was one byte, counting from 1.
// `slides` is each channel's last volume slide, which FastTracker's A00
// goes on with, and `globalSlides` its last global volume slide (H00).
// The patterns are read in the file's order, the order most songs play
// them in.
uint64_t readPattern (const ModuleBytes& bytes, uint64_t at, int version, int channels, int instrumentCount,
                      int initialSpeed, ImportedPattern& pattern, ImportOmissions& omitted, std::vector<uint8_t>& slides,
                      std::vector<uint8_t>& globalSlides)
{
    const uint64_t headerLength = bytes.u32le (at);
    const bool shortHeader = version <= 0x0102;
    const int rows = juce::jlimit (1, 256, shortHeader ? bytes.u8 (at + 5) + 1 : (int) bytes.u16le (at + 5));
    const uint64_t packedSize = bytes.u16le (shortHeader ? at + 6 : at + 7);
    setImportedPatternShape (pattern, rows, channels);
    const uint64_t start = ModuleBytes::advance (at, headerLength);
    const uint64_t after = ModuleBytes::advance (start, packedSize);
    if (packedSize == 0)
        return after;

    if (! bytes.has (start, packedSize))
        ++omitted.patternsNotRead; // cut short by the end of the file
    PackedData data { bytes, start, std::min<uint64_t> (after, bytes.size()) };
    for (int row = 0; row < rows && ! data.atEnd(); ++row)
        for (int channel = 0; channel < channels && ! data.atEnd(); ++channel)
        {
            int note = 0, instrument = 0, volume = 0, type = 0, parameter = 0;
            const auto first = data.next();
            if ((first & 0x80) != 0)
            {
                if ((first & 0x01) != 0) note = data.next();
                if ((first & 0x02) != 0) instrument = data.next();
                if ((first & 0x04) != 0) volume = data.next();
                if ((first & 0x08) != 0) type = data.next();
                if ((first & 0x10) != 0) parameter = data.next();
            }
            else
            {
                note = first;
                instrument = data.next();
                volume = data.next();
                type = data.next();
                parameter = data.next();
            }

            auto& cell = pattern.cells[(size_t) row][(size_t) channel];
            if (note == 97)
                cell.note = ImportedCell::kNoteOff;
            else if (note >= 1 && note <= 96)
                cell.note = (int16_t) (note + 11);
            if (instrument >= 1 && instrument <= instrumentCount)
                cell.instrument = (int16_t) (instrument - 1);
            if (volume >= 0x10 && volume <= 0x50)
                cell.volume = (int16_t) std::min ((volume - 0x10) * 2, 127);
            else if (volume >= 0xC0 && volume <= 0xCF)
                cell.pan = (int16_t) ((volume - 0xC0) * 8);
            // A volume slide of 0 goes on with the channel's last, which the glide's and vibrato's slides share.
            if (type == 0xA || type == 0x5 || type == 0x6)
                parameter = recallOrRemember (slides[(size_t) channel], parameter);
            if (type <= 0xF && (type != 0 || parameter != 0))
                translateCounted (cell, omitted, [&] (ImportedCell& c) { translateModEffect (type, (uint8_t) parameter, c, initialSpeed); });
            else if (type == kKeyOffCommand && note == 0 && parameter < initialSpeed)
            {
                // Kxx lets the key go xx ticks into the row, which stops a
                // note without an envelope there: a cut at that tick.
                cell.fxCommand = 'E';
                cell.fxParam = (uint8_t) (0xC0 | parameter);
            }
            else if (type == 0x10) // G: the global volume, of 64
                cell.globalVolume = (int16_t) (std::min (parameter, 64) * 2);
            else if (type == 0x11) // H: slides it, up x or else down y a tick; 00 goes on with the last
            {
                const int slide = recallOrRemember (globalSlides[(size_t) channel], parameter);
                cell.globalVolumeSlide = (int8_t) (2 * ((slide >> 4) != 0 ? slide >> 4 : -(slide & 0x0F)));
            }
            else if (type > 0xF && ! (type == kKeyOffCommand && parameter >= initialSpeed)) // else the row ends before the key goes
                ++omitted.commandsNotTranslated;
            // The column's volume slides play as the effect's where the effect column leaves room, else beside it.
            const int amount = volume & 0x0F;
            if (volume >= 0x60 && volume <= 0x7F && cell.fxCommand == 0 && amount != 0)
            {
                cell.fxCommand = 'A';
                cell.fxParam = (uint8_t) (volume >= 0x70 ? amount << 4 : amount);
            }
            else if (volume >= 0x60 && volume <= 0x7F && amount != 0)
                cell.volumeSlide = (int8_t) (cell.volumeSlide + (volume >= 0x70 ? amount : -amount));
            else if (volume >= 0x80 && volume <= 0x9F)
                cell.fineVolumeSlide = (int8_t) (cell.fineVolumeSlide + (volume >= 0x90 ? amount : -amount));
            else if (volume >= 0x60 && (volume < 0xC0 || volume > 0xCF))
                ++omitted.commandsNotTranslated; // the column's other slides, vibratos and glides
        }
    return after;
}

struct XmSampleHeader
{
    uint32_t length = 0, loopStart = 0, loopLength = 0; // bytes; frames when packed
    int volume = 64, fineTune = 0, type = 0, relativeNote = 0;
    bool packed4Bit = false;
    juce::String name;

    bool is16Bit() const noexcept { return (type & 0x10) != 0; }

    // Bytes the sample takes in the file: ModPlug's 4-bit packing stores a
    // table of 16 deltas and then two values a byte.
    uint64_t storedBytes() const noexcept { return packed4Bit ? packed4BitBytes (length) : length; }
};

XmSampleHeader readSampleHeader (const ModuleBytes& bytes, uint64_t at)
{
    XmSampleHeader header;
    header.length = bytes.u32le (at);
    header.loopStart = bytes.u32le (at + 4);
    header.loopLength = bytes.u32le (at + 8);
    header.volume = bytes.u8 (at + 12);
    header.fineTune = (int8_t) bytes.u8 (at + 13);
    header.type = bytes.u8 (at + 14);
    header.relativeNote = (int8_t) bytes.u8 (at + 16);
    header.packed4Bit = bytes.u8 (at + 17) == 0xAD && ! header.is16Bit();
    header.name = bytes.readFixedAsciiString (at + 18, 22);
    return header;
}

// Sample data is stored as differences from the previous value.
void decodeDeltaSample (const ModuleBytes& bytes, uint64_t at, int frames, bool is16Bit, float* out)
{
    if (is16Bit)
    {
        int16_t value = 0;
        for (int f = 0; f < frames; ++f)
        {
            value = (int16_t) (value + (int16_t) bytes.u16le (at + 2 * (uint64_t) f));
            out[f] = (float) value / 32768.0f;
        }
    }
    else
    {
        int8_t value = 0;
        for (int f = 0; f < frames; ++f)
        {
            value = (int8_t) (value + (int8_t) bytes.u8 (at + (uint64_t) f));
            out[f] = (float) value / 128.0f;
        }
    }
}

// The instrument's volume envelope (when switched on) and its fade-out,
// which FastTracker takes from 32768 each tick after the key is released.
void readVolumeEnvelope (const ModuleBytes& bytes, uint64_t at, ImportedSample& sample)
{
    sample.fadeOut = (float) std::min<int> (bytes.u16le (at + 239), 0x8000) / 32768.0f;
    const int type = bytes.u8 (at + 233);
    const int count = std::min<int> (bytes.u8 (at + 225), 12);
    if ((type & 1) == 0 || count < 1)
        return;
    auto& envelope = sample.volumeEnvelope;
    for (int i = 0; i < count; ++i)
    {
        const int tick = bytes.u16le (at + 129 + 4 * (uint64_t) i);
        const float level = (float) std::min<int> (bytes.u16le (at + 131 + 4 * (uint64_t) i), 64) / 64.0f;
        // Points go forward in time (two may share a tick: a jump); one that goes back ends the envelope there.
        if (! envelope.points.empty() && tick < envelope.points.back().tick)
            break;
        envelope.points.push_back ({ tick, level });
    }
    const int last = (int) envelope.points.size() - 1;
    const int sustain = bytes.u8 (at + 227), loopStart = bytes.u8 (at + 228), loopEnd = bytes.u8 (at + 229);
    if ((type & 2) != 0 && sustain <= last)
        envelope.sustainStart = envelope.sustainEnd = sustain;
    if ((type & 4) != 0 && loopStart <= loopEnd && loopEnd <= last)
    {
        envelope.loopStart = loopStart;
        envelope.loopEnd = loopEnd;
    }
}

// An instrument's header and its sample headers, read ahead of its sample data.
struct XmInstrument
{
    bool defaultName = true;
    std::vector<XmSampleHeader> headers;
    std::array<uint8_t, 96> sampleOfKey {}; // for the notes C-0 to B-7
};

// Reads an instrument's header and sample headers; returns the offset after them.
uint64_t readInstrumentHeaders (const ModuleBytes& bytes, uint64_t at, int index, ImportedSample& sample, XmInstrument& instrument)
{
    const auto name = bytes.readFixedAsciiString (at + 4, 22);
    instrument.defaultName = name.isEmpty();
    sample.name = instrument.defaultName ? "XM Inst " + juce::String (index + 1).paddedLeft ('0', 2) : name;
    const int sampleCount = bytes.u16le (at + 27);
    const uint64_t headerSize = bytes.u32le (at);
    if (sampleCount > 0 && headerSize >= 241 && bytes.has (at, 241))
        readVolumeEnvelope (bytes, at, sample);
    if (sampleCount > 1 && headerSize >= 129)
        for (size_t key = 0; key < instrument.sampleOfKey.size(); ++key)
            instrument.sampleOfKey[key] = bytes.u8 (at + 33 + key);
    const uint64_t sampleHeaderSize = std::max<uint64_t> (bytes.u32le (at + 29), kMinSampleHeaderBytes);
    uint64_t position = ModuleBytes::advance (at, std::max<uint64_t> (bytes.u32le (at), kMinInstrumentHeaderBytes));
    for (int s = 0; s < sampleCount && position < bytes.size(); ++s)
    {
        instrument.headers.push_back (readSampleHeader (bytes, position));
        position = ModuleBytes::advance (position, sampleHeaderSize);
    }
    return position;
}

// Reads the sample data of an instrument from `position` into `parts`, one
// for each of its samples (no audio where one holds none), each with what
// the instrument adds; returns the offset after it.
uint64_t readInstrumentSamples (const ModuleBytes& bytes, uint64_t position, const XmInstrument& instrument,
                                const ImportedSample& shape, std::vector<ImportedSample>& parts, ImportOmissions& omitted)
{
    for (const auto& header : instrument.headers)
    {
        auto& sample = parts.emplace_back (shape);
        const uint64_t left = position < bytes.size() ? bytes.size() - position : 0;
        const uint64_t valueBytes = header.is16Bit() ? 2 : 1;
        const uint64_t available = header.packed4Bit ? packed4BitFrames (left) : left / valueBytes;
        const auto frames = (int) std::min<uint64_t> (std::min<uint64_t> (header.packed4Bit ? header.length : header.length / valueBytes,
                                                                          available),
                                                      INT32_MAX);
        const bool holdsAudio = (header.packed4Bit ? header.length : header.length / valueBytes) >= 2;
        if (holdsAudio && frames < 2)
            ++omitted.samplesNotRead;
        if (frames >= 2)
        {
            sample.audio.setSize (1, frames);
            if (header.packed4Bit)
                decodePacked4BitSample (bytes, position, frames, sample.audio.getWritePointer (0));
            else
                decodeDeltaSample (bytes, position, frames, header.is16Bit(), sample.audio.getWritePointer (0));
            sample.c5Speed = 8363.0;
            sample.rootNote = juce::jlimit (12, 108, 60 - header.relativeNote);
            sample.fineTuneCents = (float) header.fineTune / 128.0f * 100.0f;
            sample.volume = (float) std::min (header.volume, 64) / 64.0f;
            if (instrument.defaultName && header.name.isNotEmpty())
                sample.name = header.name;
            const int loopType = header.type & 3;
            const uint64_t loopStart = header.loopStart / valueBytes, loopLength = header.loopLength / valueBytes;
            if ((loopType == 1 || loopType == 2) && loopLength >= 3 && loopStart < (uint64_t) frames)
            {
                sample.loopMode = loopType;
                sample.loopStart = (int) loopStart;
                sample.loopEnd = (int) std::min<uint64_t> (loopStart + loopLength, (uint64_t) frames);
            }
        }
        position = ModuleBytes::advance (position, header.storedBytes());
    }
    return position;
}

// Places an instrument's samples: the first with audio plays it where its
// keys name none other (at `index`, the instrument's own), and every other
// one its keys name comes after all instruments, in `extras`; the key map
// says which key plays which.
ImportedKeyMap placeInstrumentSamples (int index, int instrumentCount, const XmInstrument& instrument,
                                       std::vector<ImportedSample>& parts, ImportedSample& main,
                                       std::vector<ImportedSample>& extras)
{
    ImportedKeyMap map (index);
    const auto first = std::find_if (parts.begin(), parts.end(), [] (const ImportedSample& s) { return s.isUsable(); });
    if (first == parts.end())
        return map;
    const int mainPart = (int) (first - parts.begin());
    const auto name = main.name;
    main = std::move (*first);
    if (parts.size() < 2)
        return map;
    std::vector<int> placed (parts.size(), -1);
    placed[(size_t) mainPart] = index;
    for (size_t key = 0; key < instrument.sampleOfKey.size(); ++key)
    {
        const int part = instrument.sampleOfKey[key];
        auto& sample = map.sample[key + 12]; // FastTracker's C-0 is note 12
        if (part >= (int) parts.size())
            continue;
        if (placed[(size_t) part] < 0 && parts[(size_t) part].isUsable())
        {
            placed[(size_t) part] = instrumentCount + (int) extras.size();
            auto& extra = extras.emplace_back (std::move (parts[(size_t) part]));
            if (! instrument.defaultName || extra.name == name)
                extra.name = name + " " + juce::String (part + 1);
        }
        sample = (int16_t) placed[(size_t) part];
    }
    return map;
}

// An old ModPlug Tracker signs its XMs as FastTracker 2.00 but pads the
// title with NULs, where FastTracker pads it with spaces. The players
// recognise it so and mix it at ModPlug's old levels.
bool madeWithOldModPlug (const ModuleBytes& bytes)
{
    if (! bytes.matches (38, "FastTracker v2.00   ") || bytes.u32le (60) != 276 || bytes.u16le (58) < 0x0104)
        return false;
    for (uint64_t i = 17; i < 37; ++i)
        if (bytes.u8 (i) == 0)
            return true;
    return false;
}

// The players pan the XMs of FastTracker and of the trackers that play as
// it does at an even loudness, and every other tracker's (converters,
// DigiBooster, SoundTracker, MadTracker...) in proportion, left against
// right: there a centred channel plays 3 dB below FastTracker's level.
bool pansAsFastTracker (const ModuleBytes& bytes)
{
    for (const char* name : { "FastTracker v2.00", "FastTracker v 2.00", "Fasttracker II clone", "MilkyTracker", "OpenMPT" })
        if (bytes.matches (38, name))
            return true;
    return false;
}

// ModPlug's old levels against FastTracker's: 0.3535 of FastTracker's
// level at a pre-amp divisor of 128, less the more channels the song has.
float oldModPlugLevel (int channels)
{
    return 0.3535f * 128.0f / (float) oldModPlugPreAmp (channels);
}

// The mixing settings OpenMPT writes after the instruments, in its "STPM"
// block of fields (a four-character code, stored reversed, a 16-bit size
// and the value): its mix-level mode, sample pre-amp and global volume
// (of 256). -1 where the file gives none.
struct MixBlock
{
    int mode = -1, preAmp = -1, globalVolume = -1;

    bool any() const noexcept { return mode >= 0 || preAmp >= 0 || globalVolume >= 0; }
};

MixBlock readMixBlock (const ModuleBytes& bytes, uint64_t from)
{
    MixBlock block;
    uint64_t at = from;
    while (at + 4 <= bytes.size() && ! bytes.matches (at, "STPM"))
        ++at;
    for (at += 4; bytes.has (at, 6);)
    {
        const uint64_t size = bytes.u16le (at + 4), value = at + 6;
        uint32_t number = 0;
        for (uint64_t i = 0; i < std::min<uint64_t> (size, 4); ++i)
            number |= (uint32_t) bytes.u8 (value + i) << (8 * i);
        if (bytes.matches (at, ".MMP"))
            block.mode = (int) std::min<uint32_t> (number, 255);
        else if (bytes.matches (at, ".APS"))
            block.preAmp = (int) std::min<uint32_t> (number, 2000);
        else if (bytes.matches (at, ".VGD"))
            block.globalVolume = (int) std::min<uint32_t> (number, 256);
        at = ModuleBytes::advance (value, size);
    }
    return block;
}

// The level a mix block sets against FastTracker's (OpenMPT's mode 5 at its
// sample pre-amp of 48): its compatible mode pans in proportion, its RC3
// mode mixes 3 dB louder, and its first three mix as old ModPlug did.
float mixBlockLevel (const MixBlock& block, int channels, float trackersLevel)
{
    float level = trackersLevel;
    if (block.mode >= 0 && block.mode <= 2)
        level = oldModPlugLevel (channels);
    else if (block.mode == 3)
        level = 1.4142f;
    else if (block.mode == 4)
        level = 0.7071f;
    else if (block.mode == 5)
        level = 1.0f;
    return level * (float) (block.preAmp >= 0 ? block.preAmp : 48) / 48.0f;
}
} // namespace

bool readXmModule (const ModuleBytes& bytes, ImportedSong& song, juce::String& error)
{
    if (bytes.size() < kHeaderBytes || ! bytes.matches (0, "Extended Module: "))
    {
        error = "Invalid XM header signature.";
        return false;
    }
    song.formatName = "FastTracker II XM";
    song.mixingVolume = 0.5f; // the players mix FastTracker's channels at 64 of 128
    song.title = bytes.readFixedAsciiString (17, 20);
    const int songLength = juce::jlimit (1, 256, (int) bytes.u16le (64));
    const int channels = juce::jlimit (1, 32, (int) bytes.u16le (68));
    const int patternCount = std::min<int> (bytes.u16le (70), 256);
    const int instrumentCount = std::min<int> (bytes.u16le (72), 128);
    song.channelCount = channels;
    song.channelPans.assign ((size_t) channels, 0.0f);
    song.speed = juce::jlimit (1, 31, (int) bytes.u16le (76));
    song.tempo = juce::jlimit (32, 255, (int) bytes.u16le (78));

    // An entry past the last pattern stays as it is: the conversion skips it,
    // as it does for every format, rather than playing music the song lacks.
    song.orders.clear();
    for (int i = 0; i < songLength; ++i)
        song.orders.push_back (bytes.u8 (kOrderTableOffset + (uint64_t) i));

    uint64_t position = ModuleBytes::advance (60, bytes.u32le (60));
    if (position >= bytes.size())
    {
        error = "XM file truncated after header.";
        return false;
    }

    // Versions before 1.04 store every instrument's headers first, then the
    // patterns, then the sample data of all instruments.
    const int version = bytes.u16le (58);
    const bool instrumentsFirst = version <= 0x0103;
    const auto readPatterns = [&] {
        song.patterns.assign ((size_t) patternCount, {});
        std::vector<uint8_t> slides ((size_t) channels, 0), globalSlides ((size_t) channels, 0);
        for (int p = 0; p < patternCount; ++p)
            position = readPattern (bytes, position, version, channels, instrumentCount, song.speed, song.patterns[(size_t) p],
                                   song.omitted, slides, globalSlides);
    };
    if (! instrumentsFirst)
        readPatterns();

    song.samples.assign ((size_t) instrumentCount, {});
    std::vector<XmInstrument> instruments ((size_t) instrumentCount);
    std::vector<ImportedSample> extras;
    std::vector<ImportedKeyMap> keyMaps;
    for (int i = 0; i < instrumentCount; ++i)
        keyMaps.emplace_back (i);
    const auto readSamples = [&] (int i) {
        std::vector<ImportedSample> parts;
        auto& sample = song.samples[(size_t) i];
        position = readInstrumentSamples (bytes, position, instruments[(size_t) i], sample, parts, song.omitted);
        keyMaps[(size_t) i] = placeInstrumentSamples (i, instrumentCount, instruments[(size_t) i], parts, sample, extras);
    };
    for (int i = 0; i < instrumentCount; ++i)
    {
        auto& sample = song.samples[(size_t) i];
        auto& instrument = instruments[(size_t) i];
        if (position >= bytes.size())
        {
            sample.name = "XM Inst " + juce::String (i + 1).paddedLeft ('0', 2);
            continue;
        }
        position = readInstrumentHeaders (bytes, position, i, sample, instrument);
        if (! instrumentsFirst)
            readSamples (i);
    }
    if (instrumentsFirst)
    {
        readPatterns();
        for (int i = 0; i < instrumentCount; ++i)
            readSamples (i);
    }
    for (auto& extra : extras)
        song.samples.push_back (std::move (extra));
    if (std::any_of (instruments.begin(), instruments.end(), [] (const XmInstrument& i) { return i.headers.size() > 1; }))
        applyKeyMaps (song, keyMaps);
    float trackersLevel = 1.0f;
    if (madeWithOldModPlug (bytes))
        trackersLevel = oldModPlugLevel (channels);
    else if (! pansAsFastTracker (bytes))
        trackersLevel = 0.7071f; // the level of a centred channel; the sampler keeps its own pan law
    // A mix block says how the players mix the file, whatever tracker it names.
    const auto block = readMixBlock (bytes, position);
    song.mixingVolume *= block.any() ? mixBlockLevel (block, channels, trackersLevel) : trackersLevel;
    if (block.globalVolume >= 0)
        song.globalVolume = (float) block.globalVolume / 256.0f;
    return true;
}
} // namespace velmora
