#include "import/module/S3mReader.h"

#include "import/module/ModuleEffects.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
constexpr uint64_t kHeaderBytes = 96;
constexpr int kSourceChannels = 32;
constexpr int kRowsPerPattern = 64;
constexpr uint64_t kInstrumentHeaderBytes = 80;

// Fine (xF, Fx) and extra-fine (xE, Ex) slides move once per row; the
// tracker's own slide letters move on every tick, so passed on they would
// slide many times too far.
bool isFineVolumeSlide (uint8_t p) noexcept
{
    const int x = p >> 4, y = p & 0x0F;
    return x != 0 && y != 0 && (x == 0xF || y == 0xF);
}

bool isFinePitchSlide (uint8_t p) noexcept
{
    return p >= 0xE0;
}

// A fine volume slide's change (of 64), made once on the row's first tick.
int8_t fineVolumeSlideOf (uint8_t p) noexcept
{
    return (int8_t) ((p & 0x0F) == 0x0F ? p >> 4 : -(p & 0x0F));
}

// What a command of 00 goes on with, for each of the file's channels.
// Scream Tracker keeps one value for all its commands, the last that was
// not 00; Impulse Tracker, Schism Tracker and Imago Orpheus keep one for
// each command (E and F share theirs). Kept from pattern to pattern in the
// file's order, the order most songs play them in.
struct EffectMemory
{
    bool sharedByAllCommands = true;
    struct Channel
    {
        uint8_t shared = 0, volumeSlide = 0, pitchSlide = 0, arpeggio = 0;
    };
    Channel channels[32] {};

    uint8_t recall (int channel, int command, uint8_t parameter) noexcept
    {
        auto& c = channels[channel & 31];
        if (sharedByAllCommands)
        {
            const bool remembers = command == 4 || command == 5 || command == 6 || command == 10 || command == 11 || command == 12;
            if (parameter != 0)
                c.shared = parameter;
            else if (remembers)
                parameter = c.shared;
            return parameter;
        }
        // K and L slide the volume as D does, from D's memory.
        const bool slidesVolume = command == 4 || command == 11 || command == 12;
        uint8_t* own = slidesVolume ? &c.volumeSlide : command == 5 || command == 6 ? &c.pitchSlide : command == 10 ? &c.arpeggio : nullptr;
        return own != nullptr ? recallOrRemember (*own, parameter) : parameter;
    }
};

struct ChannelMap
{
    int target[kSourceChannels];
    int count = 0;
};

ChannelMap mapChannels (const ModuleBytes& bytes, ImportedSong& song)
{
    ChannelMap map;
    song.channelPans.clear();
    for (int c = 0; c < kSourceChannels; ++c)
    {
        const auto setting = bytes.u8 (64 + (uint64_t) c);
        map.target[c] = -1;
        if ((setting & 0x80) != 0)
            continue;
        map.target[c] = map.count++;
        song.channelPans.push_back (setting <= 7 ? -0.38f : 0.38f);
    }
    if (map.count == 0)
    {
        for (int c = 0; c < 4; ++c)
            map.target[c] = c;
        map.count = 4;
        song.channelPans.assign (4, 0.0f);
    }
    return map;
}

// In stereo the players pan each channel where the file's pan table puts
// it (a default of 3 on the left, 12 on the right), left against right in
// proportion: a channel at the side plays louder than a centred one, by up
// to 3 dB. The sampler pans at an even loudness, so each channel's volume
// carries the difference; the song's level is that of the loudest channel.
void readStereoPans (const ModuleBytes& bytes, uint64_t panTable, const ChannelMap& map, ImportedSong& song)
{
    const bool hasTable = bytes.u8 (53) == 0xFC;
    std::vector<float> gains ((size_t) map.count, 1.0f);
    for (int c = 0; c < kSourceChannels; ++c)
    {
        const int target = map.target[c];
        if (target < 0 || target >= (int) song.channelPans.size())
            continue;
        int pan = bytes.u8 (64 + (uint64_t) c) <= 7 ? 3 : 12;
        if (const auto entry = bytes.u8 (panTable + (uint64_t) c); hasTable && (entry & 0x20) != 0)
        {
            pan = entry & 0x0F;
            song.channelPans[(size_t) target] = (float) (pan - 7.5) / 4.5f * 0.38f; // as wide as the defaults
        }
        const float x = (float) pan / 15.0f;
        gains[(size_t) target] = std::sqrt (2.0f * ((1.0f - x) * (1.0f - x) + x * x));
    }
    const float loudest = *std::max_element (gains.begin(), gains.end());
    song.mixingVolume *= loudest;
    song.channelVolumes.resize ((size_t) map.count);
    for (size_t c = 0; c < gains.size(); ++c)
        song.channelVolumes[c] = gains[c] / loudest;
}

// Returns false when the header claims audio that could not be read.
bool readSample (const ModuleBytes& bytes, uint64_t at, bool signedData, ImportedSample& sample)
{
    if (at == 0 || ! bytes.has (at, kInstrumentHeaderBytes) || bytes.u8 (at) != 1)
        return true;
    const auto name = bytes.readFixedAsciiString (at + 48, 28);
    if (name.isNotEmpty())
        sample.name = name;

    const uint64_t dataOffset = (((uint64_t) bytes.u8 (at + 13) << 16) | bytes.u16le (at + 14)) * 16;
    const uint32_t length = bytes.u32le (at + 16);
    const uint32_t loopStart = bytes.u32le (at + 20), loopEnd = bytes.u32le (at + 24);
    const int flags = bytes.u8 (at + 31);
    const int channels = (flags & 2) != 0 ? 2 : 1;
    const uint64_t valueBytes = (flags & 4) != 0 ? 2 : 1;

    // ModPlug packs 8-bit mono samples with its 4-bit deltas (pack byte 4).
    const bool packed4Bit = bytes.u8 (at + 30) == 4 && channels == 1 && valueBytes == 1;

    const uint64_t left = dataOffset < bytes.size() ? bytes.size() - dataOffset : 0;
    const auto frames = (int) std::min<uint64_t> (length, packed4Bit ? packed4BitFrames (left) : left / ((uint64_t) channels * valueBytes));
    if (frames < 2)
        return length < 2;

    sample.audio.setSize (channels, frames);
    if (packed4Bit)
        decodePacked4BitSample (bytes, dataOffset, frames, sample.audio.getWritePointer (0));
    for (int c = 0; c < channels && ! packed4Bit; ++c)
    {
        auto* out = sample.audio.getWritePointer (c);
        const uint64_t start = dataOffset + (uint64_t) c * (uint64_t) frames * valueBytes;
        for (int f = 0; f < frames; ++f)
        {
            const uint64_t position = start + (uint64_t) f * valueBytes;
            if (valueBytes == 2)
            {
                const auto value = bytes.u16le (position);
                out[f] = signedData ? (float) (int16_t) value / 32768.0f : ((float) value - 32768.0f) / 32768.0f;
            }
            else
            {
                const auto value = bytes.u8 (position);
                out[f] = signedData ? (float) (int8_t) value / 128.0f : ((float) value - 128.0f) / 128.0f;
            }
        }
    }
    const auto c2Speed = bytes.u32le (at + 32);
    sample.c5Speed = c2Speed >= 2000 && c2Speed <= 192000 ? (double) c2Speed : 8363.0;
    sample.rootNote = 60;
    sample.volume = (float) std::min<int> (bytes.u8 (at + 28), 64) / 64.0f;
    if ((flags & 1) != 0 && (uint64_t) loopStart + 2 < loopEnd && loopStart < (uint32_t) frames)
    {
        sample.loopMode = 1;
        sample.loopStart = (int) loopStart;
        sample.loopEnd = (int) std::min<uint32_t> (loopEnd, (uint32_t) frames);
    }
    return true;
}

void readPattern (const ModuleBytes& bytes, uint64_t at, const ChannelMap& map, int instrumentCount, int initialSpeed,
                  ImportedPattern& pattern, ImportOmissions& omitted, EffectMemory& memory)
{
    setImportedPatternShape (pattern, kRowsPerPattern, map.count);
    if (at == 0 || ! bytes.has (at, 2))
    {
        if (at != 0)
            ++omitted.patternsNotRead;
        return;
    }
    const uint64_t end = std::min<uint64_t> (ModuleBytes::advance (at, (uint64_t) bytes.u16le (at) + 2), bytes.size());
    uint64_t position = at + 2;
    int row = 0;
    while (position < end && row < kRowsPerPattern)
    {
        const auto what = bytes.u8 (position++);
        if (what == 0)
        {
            ++row;
            continue;
        }
        int note = 255, instrument = 0, volume = 255, command = 0, parameter = 0;
        if ((what & 0x20) != 0)
        {
            if (position + 2 <= end)
            {
                note = bytes.u8 (position);
                instrument = bytes.u8 (position + 1);
            }
            position += 2;
        }
        if ((what & 0x40) != 0)
        {
            if (position + 1 <= end)
                volume = bytes.u8 (position);
            position += 1;
        }
        if ((what & 0x80) != 0)
        {
            if (position + 2 <= end)
            {
                command = bytes.u8 (position);
                parameter = bytes.u8 (position + 1);
            }
            position += 2;
        }
        const int channel = map.target[what & 31];
        if (channel < 0)
            continue;
        if (command != 0)
            parameter = memory.recall (what & 31, command, (uint8_t) parameter);

        auto& cell = pattern.cells[(size_t) row][(size_t) channel];
        if (note == 254)
            cell.note = ImportedCell::kNoteOff;
        else if (note != 255 && (note & 0x0F) < 12)
        {
            const int value = (note >> 4) * 12 + (note & 0x0F);
            cell.note = (int16_t) (value >= 116 ? 127 : value + 12);
        }
        if (instrument >= 1 && instrument <= instrumentCount)
            cell.instrument = (int16_t) (instrument - 1);
        if (volume <= 64)
            cell.volume = (int16_t) std::min (volume * 2, 127);
        if (command != 0)
            translateCounted (cell, omitted, [&] (ImportedCell& c) { translateS3mEffect (command, (uint8_t) parameter, c, initialSpeed, true); });
    }
}
} // namespace

void translateS3mEffect (int command, uint8_t p, ImportedCell& cell, int initialSpeed, bool decimalBreakRow)
{
    const auto letter = [&] (char c) {
        cell.fxCommand = c;
        cell.fxParam = p;
    };
    switch (command)
    {
        case 1: // A
            if (p >= 1)
                cell.speed = p;
            break;
        case 2: // B
            cell.hasJump = true;
            cell.jumpOrder = p;
            break;
        case 3: // C
            cell.hasBreak = true;
            cell.breakRow = decimalBreakRow ? (uint8_t) ((p >> 4) * 10 + (p & 0x0F)) : p;
            break;
        case 4: // D
            if (isFineVolumeSlide (p))
                cell.fineVolumeSlide = fineVolumeSlideOf (p);
            else if (p != 0)
                letter ('A');
            break;
        case 5: // E
            if (p != 0 && ! isFinePitchSlide (p))
                letter ('2');
            break;
        case 6: // F
            if (p != 0 && ! isFinePitchSlide (p))
                letter ('1');
            break;
        case 7: letter ('3'); break; // G
        case 8: letter ('4'); break; // H
        case 11: // K
        case 12: // L
            // The vibrato or the glide goes on as its 00 does, and the volume slides as D slides it.
            letter (command == 11 ? '4' : '3');
            cell.fxParam = 0;
            if (isFineVolumeSlide (p))
                cell.fineVolumeSlide = fineVolumeSlideOf (p);
            else if (p != 0)
                cell.volumeSlide = (int8_t) ((p >> 4) != 0 ? p >> 4 : -(p & 0x0F));
            break;
        case 10: // J
            if (p != 0)
                letter ('0');
            break;
        case 15: // O: O00 goes on with the channel's last offset
            letter ('9');
            break;
        case 19: // S
            if (p >> 4 == 0x6)
                cell.extraTicks = p & 0x0F;
            else if (p >> 4 == 0xB)
                cell.patternLoop = p & 0x0F;
            else if (p >> 4 == 0xE)
                cell.patternDelay = p & 0x0F;
            else if (p >= 0xC0 && p <= 0xDF)
            {
                letter ('E');
                if (p >= 0xD0)
                    cell.delay = ticksToRowDelay (p & 0x0F, initialSpeed);
            }
            break;
        case 20: // T
            if (p >= 0x20)
            {
                letter ('F');
                cell.tempo = p;
            }
            else if (p >> 4 == 0 && p != 0)
                cell.tempoSlide = (int8_t) -p;
            else if (p >> 4 == 1 && p != 0x10)
                cell.tempoSlide = (int8_t) (p & 0x0F);
            break;
        default: break;
    }
}

bool readS3mModule (const ModuleBytes& bytes, ImportedSong& song, juce::String& error)
{
    if (bytes.size() < kHeaderBytes || ! bytes.matches (44, "SCRM"))
    {
        error = "Invalid S3M signature (expected SCRM at offset 44).";
        return false;
    }
    song.formatName = "Scream Tracker 3 S3M";
    song.title = bytes.readFixedAsciiString (0, 28);
    song.speed = std::max (1, (int) bytes.u8 (49));
    song.tempo = std::max (32, (int) bytes.u8 (50));
    song.globalVolume = (float) std::min<int> (bytes.u8 (48), 64) / 64.0f;
    // The master volume's low seven bits; the players take at least 16.
    song.mixingVolume = (float) std::max (16, bytes.u8 (51) & 0x7F) / 128.0f;

    const auto map = mapChannels (bytes, song);
    song.channelCount = map.count;

    // The tables sit where the stored counts place them, whatever is read of them.
    const uint64_t storedOrders = bytes.u16le (32), storedInstruments = bytes.u16le (34);
    const int orderCount = std::min<int> ((int) storedOrders, 256);
    const int instrumentCount = std::min<int> (bytes.u16le (34), 128);
    const int patternCount = std::min<int> (bytes.u16le (36), 256);
    const bool signedData = bytes.u16le (42) == 1;
    const uint64_t instrumentTable = kHeaderBytes + storedOrders;
    const uint64_t patternTable = instrumentTable + 2 * storedInstruments;
    if ((bytes.u8 (51) & 0x80) != 0)
        readStereoPans (bytes, patternTable + 2 * (uint64_t) bytes.u16le (36), map, song);
    else
    {
        // In mono every channel is centred, and Scream Tracker plays the song at 8/11 of a stereo one's level.
        song.channelPans.assign (song.channelPans.size(), 0.0f);
        song.mixingVolume *= 8.0f / 11.0f;
    }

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
    song.samples.assign ((size_t) instrumentCount, {});
    for (int i = 0; i < instrumentCount; ++i)
    {
        auto& sample = song.samples[(size_t) i];
        sample.name = "S3M Sample " + juce::String (i + 1).paddedLeft ('0', 2);
        if (! readSample (bytes, (uint64_t) bytes.u16le (instrumentTable + 2 * (uint64_t) i) * 16, signedData, sample))
            ++song.omitted.samplesNotRead;
        // Headers may share their data; the whole must still fit in the file's bytes.
        if (! budget.take ((uint64_t) sample.audio.getNumSamples(), (uint64_t) sample.audio.getNumChannels()))
        {
            song.samples.clear();
            error = budget.refusal ("S3M");
            return false;
        }
    }

    // The tracker that saved the file is in the version's top four bits.
    const int tracker = bytes.u16le (40) >> 12;
    EffectMemory memory;
    memory.sharedByAllCommands = tracker != 2 && tracker != 3 && tracker != 4;
    song.patterns.assign ((size_t) patternCount, {});
    for (int p = 0; p < patternCount; ++p)
        readPattern (bytes, (uint64_t) bytes.u16le (patternTable + 2 * (uint64_t) p) * 16, map, instrumentCount, song.speed,
                     song.patterns[(size_t) p], song.omitted, memory);
    return true;
}
} // namespace velmora
