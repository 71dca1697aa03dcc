#include "import/module/ModReader.h"

#include "import/module/ModuleEffects.h"

#include <cmath>

namespace velmora
{
namespace
{
constexpr int kSampleCount = 31;
// The PAL Amiga's period clock in Hz.
constexpr double kPalClock = 3546895.0;
constexpr uint64_t kSongLengthOffset = 950;
constexpr uint64_t kOrderTableOffset = 952;
constexpr int kOrderTableSize = 128;
constexpr uint64_t kPatternDataOffset = 1084;
constexpr int kRowsPerPattern = 64;

ModSampleHeader readSampleHeader (const ModuleBytes& bytes, int index)
{
    const uint64_t at = 20 + 30 * (uint64_t) index;
    ModSampleHeader header;
    header.name = bytes.readFixedAsciiString (at, 22);
    header.length = bytes.u16be (at + 22) * 2u;
    const int nibble = bytes.u8 (at + 24) & 0x0F;
    header.fineTune = nibble >= 8 ? nibble - 16 : nibble;
    header.volume = std::min<int> (bytes.u8 (at + 25), 64);
    header.loopStart = bytes.u16be (at + 26) * 2u;
    header.loopLength = bytes.u16be (at + 28) * 2u;
    return header;
}

struct ModCell
{
    int period = 0, sample = 0, command = 0;
    uint8_t parameter = 0;
};

ModCell readCell (const ModuleBytes& bytes, uint64_t at)
{
    const auto a = bytes.u8 (at), b = bytes.u8 (at + 1), c = bytes.u8 (at + 2), d = bytes.u8 (at + 3);
    return { (a & 0x0F) * 256 + b, (a & 0xF0) + (c >> 4), c & 0x0F, d };
}

// Where a writer put the patterns: Digital Tracker's signatures are followed
// by four bytes of its own, and Startrekker's 8-channel files store each
// pattern as two 4-channel halves one after the other, with the order table
// counting halves.
struct PatternLayout
{
    uint64_t start = kPatternDataOffset;
    bool splitInHalves = false;

    explicit PatternLayout (const ModuleBytes& bytes)
    {
        if (bytes.matches (1080, "FA0"))
            start += 4;
        splitInHalves = bytes.matches (1080, "FLT8");
    }

    int patternOfOrder (int entry) const { return splitInHalves ? entry / 2 : entry; }

    uint64_t cellOffset (int pattern, int row, int channel, int channels) const
    {
        if (splitInHalves)
        {
            const uint64_t half = (uint64_t) pattern * 2 + (uint64_t) (channel / 4);
            return start + ((half * kRowsPerPattern + (uint64_t) row) * 4 + (uint64_t) (channel % 4)) * 4;
        }
        return start + (((uint64_t) pattern * kRowsPerPattern + (uint64_t) row) * (uint64_t) channels + (uint64_t) channel) * 4;
    }
};

// Mod's Grave wrote its 8-channel files signed "M.K.", every sample at
// volume 64 and finetune 0; the players tell them by their size, which
// holds the patterns of 8 channels and the samples exactly.
bool isEightChannelsSignedFour (const ModuleBytes& bytes, const std::vector<ModSampleHeader>& headers, int patternCount)
{
    if (! bytes.matches (1080, "M.K."))
        return false;
    uint64_t sampleBytes = 0;
    for (const auto& header : headers)
    {
        if (header.fineTune != 0 || (header.length > 0 && header.volume != 64))
            return false;
        sampleBytes += header.length;
    }
    return bytes.size() == kPatternDataOffset + (uint64_t) patternCount * kRowsPerPattern * 8 * 4 + sampleBytes;
}

// The players give a module of more than four channels less room each, as
// its channel count says: a sample pre-amp of 256 / channels (at least 32)
// against four channels' 64.
float modMixLevel (int channels)
{
    return channels > 4 ? (float) std::max (32, 256 / channels) / 64.0f : 1.0f;
}
} // namespace

int modPeriodToNote (int period) noexcept
{
    if (period < 28 || period > 1800)
        return -1;
    const auto note = std::round (12.0 * std::log2 (428.0 / period)) + 60.0;
    return juce::jlimit (12, 108, (int) note);
}

bool readModModule (const ModuleBytes& bytes, ImportedSong& song, juce::String& error)
{
    int channels = getModChannelCount (bytes);
    if (channels < 1)
    {
        error = "Unrecognized MOD signature at offset 1080.";
        return false;
    }
    std::vector<ModSampleHeader> headers;
    for (int i = 0; i < kSampleCount; ++i)
        headers.push_back (readSampleHeader (bytes, i));
    const PatternLayout layout (bytes);
    // Patterns past the song length are stored too (the sample data follows
    // all of them), so every entry of the table counts.
    int patternCount = 0;
    for (int i = 0; i < kOrderTableSize; ++i)
        patternCount = std::max (patternCount, layout.patternOfOrder (bytes.u8 (kOrderTableOffset + (uint64_t) i)) + 1);
    if (isEightChannelsSignedFour (bytes, headers, patternCount))
        channels = 8;
    song.formatName = "ProTracker MOD (" + juce::String (channels) + "ch)";
    song.title = bytes.readFixedAsciiString (0, 20);
    song.channelCount = channels;
    song.tempo = 125.0;
    song.speed = 6;
    const bool proTrackerFourChannels = channels == 4 && bytes.matches (1080, "M.K.");
    song.vblankTimingCandidate = proTrackerFourChannels;
    // The players mix ProTracker's channels at 64 of 128, and their side-panned
    // pairs sum a little louder than centred channels: together 0.55.
    song.mixingVolume = 0.55f * modMixLevel (channels);
    song.channelPans.clear();
    for (int i = 0; i < channels; ++i)
        song.channelPans.push_back (i % 4 == 0 || i % 4 == 3 ? -0.42f : 0.42f);

    int songLength = bytes.u8 (kSongLengthOffset);
    songLength = juce::jlimit (1, kOrderTableSize, songLength);
    song.orders.clear();
    for (int i = 0; i < songLength; ++i)
        song.orders.push_back (layout.patternOfOrder (bytes.u8 (kOrderTableOffset + (uint64_t) i)));

    const uint64_t patternBytes = (uint64_t) patternCount * kRowsPerPattern * (uint64_t) channels * 4;
    if (! bytes.has (layout.start, patternBytes))
    {
        error = "MOD file truncated inside pattern data.";
        return false;
    }

    // The song starts at the speed set on the first row it plays, and note
    // delays count their ticks at that speed.
    const int first = song.orders.front();
    for (int channel = 0; channel < channels; ++channel)
    {
        const auto cell = readCell (bytes, layout.cellOffset (first, 0, channel, channels));
        if (cell.command == 0xF && cell.parameter >= 0x20)
            song.tempo = cell.parameter;
        else if (cell.command == 0xF && cell.parameter != 0)
            song.speed = cell.parameter;
    }

    // An M.K. module whose commands are all NoiseTracker's (no 7, 8, 9, no E
    // but the filter's, no tempo) plays as NoiseTracker played it, where a
    // pattern break always goes to the next pattern's first row.
    bool noiseTracker = proTrackerFourChannels;
    for (int p = 0; p < patternCount && noiseTracker; ++p)
        for (int row = 0; row < kRowsPerPattern && noiseTracker; ++row)
            for (int channel = 0; channel < channels && noiseTracker; ++channel)
            {
                const auto cell = readCell (bytes, layout.cellOffset (p, row, channel, channels));
                noiseTracker = ! (cell.command == 0x7 || cell.command == 0x8 || cell.command == 0x9
                                  || (cell.command == 0xE && (cell.parameter >> 4) != 0)
                                  || (cell.command == 0xF && cell.parameter >= 0x20));
            }

    song.patterns.assign ((size_t) patternCount, {});
    for (int p = 0; p < patternCount; ++p)
    {
        auto& pattern = song.patterns[(size_t) p];
        setImportedPatternShape (pattern, kRowsPerPattern, channels);
        for (int row = 0; row < kRowsPerPattern; ++row)
            for (int channel = 0; channel < channels; ++channel)
            {
                const auto source = readCell (bytes, layout.cellOffset (p, row, channel, channels));
                auto& cell = pattern.cells[(size_t) row][(size_t) channel];
                const int note = modPeriodToNote (source.period);
                if (note >= 0)
                    cell.note = (int16_t) note;
                if (source.sample >= 1 && source.sample <= kSampleCount)
                    cell.instrument = (int16_t) (source.sample - 1);
                if (source.command != 0 || source.parameter != 0)
                    translateCounted (cell, song.omitted, [&] (ImportedCell& c) {
                        translateModEffect (source.command, source.parameter, c, song.speed);
                    });
                if (noiseTracker)
                    cell.breakRow = 0;
            }
    }

    song.samples.assign ((size_t) kSampleCount, {});
    uint64_t position = layout.start + patternBytes;
    for (int i = 0; i < kSampleCount; ++i)
    {
        const auto& header = headers[(size_t) i];
        auto& sample = song.samples[(size_t) i];
        sample.name = header.name.isNotEmpty() ? header.name : "MOD Sample " + juce::String (i + 1).paddedLeft ('0', 2);
        // The players clock ProTracker's periods at the PAL Amiga's rate, where C-2 is period 428.
        sample.c5Speed = kPalClock / 428.0;
        sample.rootNote = 60;
        sample.fineTuneCents = header.fineTune * 12.5f;
        sample.volume = header.volume / 64.0f;

        const uint64_t left = position < bytes.size() ? bytes.size() - position : 0;
        const auto taken = (int) std::min<uint64_t> (header.length, left);
        if (taken >= 2)
        {
            sample.audio.setSize (1, taken);
            auto* out = sample.audio.getWritePointer (0);
            const auto* in = bytes.data() + position;
            for (int f = 0; f < taken; ++f)
                out[f] = (float) (int8_t) in[f] / 128.0f;
            if (header.loopLength > 2 && header.loopStart < (uint32_t) taken)
            {
                sample.loopMode = 1;
                sample.loopStart = (int) header.loopStart;
                sample.loopEnd = (int) std::min<uint64_t> ((uint64_t) header.loopStart + header.loopLength, (uint64_t) taken);
            }
        }
        if (taken < 2 && header.length >= 2)
            ++song.omitted.samplesNotRead;
        position = ModuleBytes::advance (position, (uint64_t) taken);
    }
    return true;
}
} // namespace velmora
