#include "import/module/MedReader.h"

#include "import/module/ModuleEffects.h"

#include <array>
#include <cmath>

namespace velmora
{
namespace
{
constexpr uint64_t kHeaderBytes = 52;
constexpr uint64_t kSongBytes = 788;
constexpr int kSampleSlots = 63;
constexpr int kMaxPlaySequenceEntries = 512;

// Rows a second of the eight-channel mode's tempos 1 to 10 at six ticks, times 15.
constexpr std::array<double, 11> kEightChannelTempos { 0, 179, 164, 152, 141, 131, 123, 116, 110, 104, 99 };
// Ticks a second of the old tempo 1; tempo n plays 1 / n of them.
constexpr double kOldTempoTicks = 293.58;
// The players mix an OctaMED song this much below a tracker's channel at
// the same volume (3.3 dB), whatever its track count.
constexpr float kMedMixLevel = 11.0f / 16.0f;
// After its hold, a note dies in this many ticks over its decay.
constexpr int kDecayTicks = 80;
// Notes of a multi-octave instrument from this one play its lowest octave's
// data an octave down; notes below it, an octave up.
constexpr int kMultiOctaveSplit = 25;

struct MedSampleInfo
{
    int repeatStart = 0, repeatLength = 0; // in words
    int volume = 64, transpose = 0, fineTune = 0;
    uint32_t longRepeatStart = 0, longRepeatLength = 0; // in frames
    bool longLoop = false;
    bool multiOctave = false; // an instrument of several octaves' data, or synthetic
    bool octaveData = false;  // several octaves' data, of which the lowest is taken
    bool extended = false;    // type 7: its notes count two octaves lower, as MMD3's do
    int hold = 0, decay = 0;  // ticks at full volume, then the speed it dies at (0: at once)
    bool disabled = false;    // the player leaves it silent
    juce::String name;
};

struct MedHeader
{
    int version = 0;
    uint64_t song = 0, blocks = 0, samples = 0, expansion = 0;
    int blockCount = 1, sampleCount = 1, playTranspose = 0;
};

// Ticks a second of a tempo value, as the song's mode reads it; `lines` is
// the grouping BPM mode counts in. A line lasts the ticks per line.
double medTicksPerSecond (int tempo, int lines, const MedSongFacts& facts)
{
    if (facts.bpmMode)
        return lines * tempo / 10.0;
    // The eight-channel mode knows only its ten tempos; higher values play its fastest.
    if (facts.eightChannel && tempo >= 1)
        return kEightChannelTempos[(size_t) std::min (tempo, 10)] * 0.4;
    if (tempo > 10)
        return tempo * 1.5151515151515151;
    // The old tempos 1 to 10 count a tick as that many timer periods.
    if (tempo >= 1)
        return kOldTempoTicks / tempo;
    return 50.0;
}

double medRowsPerSecond (int tempo, int lines, const MedSongFacts& facts)
{
    return medTicksPerSecond (tempo, lines, facts) / std::max (1, facts.ticksPerLine);
}

// The song's timing as a tracker's: a tempo of ticks at tempo x 2 / 5 a
// second and the ticks per line as the speed, so a later change of either
// (commands 0F and 09) keeps the other.
void settleTempo (int defaultTempo, MedSongFacts& facts, ImportedSong& song)
{
    int grouping = 4;
    double ticks = 0.0;
    if (facts.bpmMode && defaultTempo >= 10 && defaultTempo <= 300)
    {
        grouping = facts.linesPerBeat;
        ticks = medTicksPerSecond (defaultTempo, grouping, facts);
    }
    else
    {
        auto classic = facts;
        classic.bpmMode = false;
        ticks = medTicksPerSecond (defaultTempo, 4, classic);
    }
    song.tempo = ticks * 2.5;
    song.speed = std::max (1, facts.ticksPerLine);
    song.rowsPerBeat = juce::jlimit (1, 16, grouping);

    // The rows per beat the BPM of a tempo command counts in.
    const auto bpm = [&] { return ticks / song.speed * 60.0 / grouping; };
    while (bpm() > 240.0 && grouping < 16)
        grouping = std::min (grouping * 2, 16);
    while (bpm() < 45.0 && grouping > 2 && grouping % 2 == 0)
        grouping /= 2;
    facts.rowsPerBeat = juce::jlimit (1, 16, grouping);
}

void readExpansion (const ModuleBytes& bytes, uint64_t at, std::array<MedSampleInfo, kSampleSlots>& info, ImportedSong& song)
{
    if (at == 0 || ! bytes.has (at, 52))
        return;
    const uint64_t extensions = bytes.u32be (at + 4);
    const int extensionCount = bytes.u16be (at + 8), extensionSize = bytes.u16be (at + 10);
    if (extensions != 0 && extensionCount != 0 && extensionSize >= 4)
        for (int i = 0; i < std::min (extensionCount, kSampleSlots); ++i)
        {
            const uint64_t entry = extensions + (uint64_t) i * (uint64_t) extensionSize;
            auto& sample = info[(size_t) i];
            sample.hold = bytes.u8 (entry);
            sample.decay = bytes.u8 (entry + 1);
            sample.fineTune = (int8_t) bytes.u8 (entry + 3);
            if (extensionSize >= 6)
                sample.disabled = (bytes.u8 (entry + 5) & 0x04) != 0;
            if (extensionSize >= 18 && bytes.u32be (entry + 14) > 2)
            {
                sample.longRepeatStart = bytes.u32be (entry + 10);
                sample.longRepeatLength = bytes.u32be (entry + 14);
                sample.longLoop = true;
            }
        }

    // The instrument names sit in the record's instrument-info array.
    const uint64_t names = bytes.u32be (at + 20);
    const int nameCount = bytes.u16be (at + 24), nameSize = bytes.u16be (at + 26);
    if (names != 0 && nameCount != 0 && nameSize >= 40)
        for (int i = 0; i < std::min (nameCount, kSampleSlots); ++i)
        {
            const uint64_t entry = names + (uint64_t) i * (uint64_t) nameSize;
            if (bytes.has (entry, 40))
                info[(size_t) i].name = bytes.readFixedAsciiString (entry, 40);
        }

    const uint64_t title = bytes.u32be (at + 44), titleLength = bytes.u32be (at + 48);
    if (title != 0 && titleLength != 0 && title < bytes.size())
        song.title = bytes.readFixedAsciiString (title, std::min<uint64_t> (titleLength, 64));
}

void appendMedPlaySequence (const ModuleBytes& bytes, uint64_t table, int number, int sequenceCount, int blockCount,
                            std::vector<int>& orders)
{
    if (table == 0 || number < 0 || number >= sequenceCount)
        return;
    const uint64_t entry = table + 4 * (uint64_t) number;
    if (! bytes.has (entry, 4))
        return;
    const uint64_t sequence = bytes.u32be (entry);
    if (sequence == 0 || ! bytes.has (sequence, 42))
        return;
    const int length = std::min<int> (bytes.u16be (sequence + 40), kMaxPlaySequenceEntries);
    for (int i = 0; i < length; ++i)
        if (const int block = bytes.u16be (sequence + 42 + 2 * (uint64_t) i); block < blockCount)
            orders.push_back (block);
}

void readOrders (const ModuleBytes& bytes, const MedHeader& header, ImportedSong& song)
{
    song.orders.clear();
    const uint64_t at = header.song;
    if (header.version < 2)
    {
        const int length = juce::jlimit (1, 256, (int) bytes.u16be (at + 506));
        for (int i = 0; i < length; ++i)
            if (const int block = bytes.u8 (at + 508 + (uint64_t) i); block < header.blockCount)
                song.orders.push_back (block);
        return;
    }
    const int sections = juce::jlimit (1, 256, (int) bytes.u16be (at + 506));
    const uint64_t sequences = bytes.u32be (at + 508), sectionTable = bytes.u32be (at + 512);
    const int sequenceCount = juce::jlimit (1, 256, (int) bytes.u16be (at + 522));
    if (sectionTable == 0 || ! bytes.has (sectionTable, 2))
        appendMedPlaySequence (bytes, sequences, 0, sequenceCount, header.blockCount, song.orders);
    else
        for (int s = 0; s < sections && bytes.has (sectionTable + 2 * (uint64_t) s, 2); ++s)
            appendMedPlaySequence (bytes, sequences, bytes.u16be (sectionTable + 2 * (uint64_t) s), sequenceCount,
                                   header.blockCount, song.orders);
    if (song.orders.empty())
        for (int b = 0; b < header.blockCount; ++b)
            song.orders.push_back (b);
}

void readBlock (const ModuleBytes& bytes, uint64_t at, const MedHeader& header,
                const std::array<MedSampleInfo, kSampleSlots>& info, const MedSongFacts& facts, ImportedPattern& pattern,
                ImportOmissions& omitted)
{
    const bool mmd0 = header.version == 0;
    const int storedTracks = mmd0 ? bytes.u8 (at) : bytes.u16be (at);
    const int tracks = juce::jlimit (1, 32, storedTracks);
    const int rows = std::min (256, (mmd0 ? bytes.u8 (at + 1) : bytes.u16be (at + 2)) + 1);
    setImportedPatternShape (pattern, rows, tracks);

    // Tracks past the 32 a pattern holds are stored all the same.
    const uint64_t noteBytes = mmd0 ? 3 : 4;
    const uint64_t rowBytes = (uint64_t) std::max (1, storedTracks) * noteBytes;
    const uint64_t data = at + (mmd0 ? 2 : 8);
    // MMD3 counts its notes two octaves lower than the older layouts, as
    // every layout does for an extended sample.
    const auto noteBaseOf = [&] (bool named, int instrument) {
        return header.version == 3 || (named && info[(size_t) instrument - 1].extended) ? 11 : 35;
    };
    for (int r = 0; r < rows; ++r)
        for (int t = 0; t < tracks; ++t)
        {
            const uint64_t note = data + (uint64_t) r * rowBytes + (uint64_t) t * noteBytes;
            if (! bytes.has (note, noteBytes))
                return;
            int value = 0, instrument = 0, command = 0, parameter = 0;
            const auto b0 = bytes.u8 (note), b1 = bytes.u8 (note + 1), b2 = bytes.u8 (note + 2);
            if (mmd0)
            {
                // The note byte's top bits extend the instrument number: bit 7 is its bit 4, bit 6 its bit 5.
                value = b0 & 0x3F;
                instrument = ((b0 & 0x80) >> 3) | ((b0 & 0x40) >> 1) | (b1 >> 4);
                command = b1 & 0x0F;
                parameter = b2;
            }
            else
            {
                value = b0;
                instrument = b1;
                command = b2;
                parameter = bytes.u8 (note + 3);
            }
            auto& cell = pattern.cells[(size_t) r][(size_t) t];
            if (! mmd0 && value == 0x80)
                cell.note = ImportedCell::kNoteOff;
            else if (value >= 1 && value <= 127)
            {
                const bool named = instrument >= 1 && instrument <= kSampleSlots;
                // Before MMD3 a sample of one octave has three octaves to play in: higher
                // notes sound in the third, as both independent players have it. They
                // fold the note with the song's transpose (which they leave out of
                // MMD0) and shift it by the sample's transpose after.
                int note = value + (header.version >= 1 ? header.playTranspose : 0);
                if (header.version < 3 && note > 36 && ! (named && info[(size_t) instrument - 1].multiOctave))
                    note = 25 + (note - 1) % 12;
                // Of a multi-octave instrument only the lowest octave's data is
                // taken; the players play it an octave down from note 25, and
                // below that play the next octave's data, an octave up.
                if (named && info[(size_t) instrument - 1].octaveData)
                    note += note >= kMultiOctaveSplit ? -12 : 12;
                note += named ? info[(size_t) instrument - 1].transpose : 0;
                cell.note = (int16_t) juce::jlimit (12, 108, note + noteBaseOf (named, instrument));
            }
            if (instrument >= 1 && instrument <= header.sampleCount)
                cell.instrument = (int16_t) (instrument - 1);
            if (command != 0 || parameter != 0)
                translateCounted (cell, omitted, [&] (ImportedCell& c) { translateMedEffect (command, (uint8_t) parameter, c, facts); });
        }
}

void readSample (const ModuleBytes& bytes, uint64_t at, int index, const MedSampleInfo& info, ImportedSample& sample)
{
    if (at == 0 || ! bytes.has (at, 6))
        return;
    const int type = (int16_t) bytes.u16be (at + 4);
    if (type < 0)
    {
        // Synthetic and hybrid instruments hold waveforms, not a sample to play.
        sample.synthFallback = true;
        sample.synthPreset = index % 4;
        return;
    }
    const uint64_t available = std::min<uint64_t> (bytes.u32be (at), bytes.size() - (at + 6));
    const bool is16Bit = (type & 0x10) != 0;
    const int channels = (type & 0x20) != 0 ? 2 : 1;
    const int octaves = type & 0x0F;
    uint64_t frames = 0;
    if (! is16Bit && octaves >= 1 && octaves <= 6 && available > 16)
        // A multi-octave instrument: the lowest octave comes first and is
        // the longest; only it is taken.
        frames = std::max<uint64_t> (available * (1u << octaves) / ((2u << octaves) - 1), 2) / (uint64_t) channels;
    else
        frames = available / (uint64_t) channels / (is16Bit ? 2 : 1);
    if (frames < 2)
        return;

    sample.audio.setSize (channels, (int) frames);
    const uint64_t data = at + 6;
    for (int c = 0; c < channels; ++c)
    {
        auto* out = sample.audio.getWritePointer (c);
        // Both widths store one channel after the other.
        const uint64_t start = data + (uint64_t) c * frames * (is16Bit ? 2 : 1);
        for (uint64_t f = 0; f < frames; ++f)
            out[f] = is16Bit ? (float) (int16_t) bytes.u16be (start + 2 * f) / 32768.0f : (float) (int8_t) bytes.u8 (start + f) / 128.0f;
    }

    const uint64_t start = info.longLoop ? info.longRepeatStart : 2 * (uint64_t) info.repeatStart;
    const uint64_t length = info.longLoop ? info.longRepeatLength : 2 * (uint64_t) info.repeatLength;
    if (length >= 3 && start < frames)
    {
        sample.loopMode = 1;
        sample.loopStart = (int) start;
        sample.loopEnd = (int) std::min (start + length, frames);
    }
}

// OctaMED's hold and decay as a volume envelope: full volume for the hold's
// ticks, then down to silence at the decay's speed (at once without one).
ImportedEnvelope holdAndDecay (const MedSampleInfo& info)
{
    ImportedEnvelope envelope;
    if (info.hold <= 0)
        return envelope;
    const int end = info.hold + (info.decay > 0 ? std::max (1, kDecayTicks / info.decay) : 1);
    envelope.points = { { 0, 1.0f }, { info.hold, 1.0f }, { end, 0.0f } };
    return envelope;
}

// The tracks' volumes (0..64) and, in MMD2 and MMD3, their pans (-16..16).
void readTrackLevels (const ModuleBytes& bytes, const MedHeader& header, ImportedSong& song)
{
    const uint64_t at = header.song;
    const int channels = song.channelCount;
    song.channelVolumes.assign ((size_t) channels, 1.0f);
    if (header.version < 2)
    {
        for (int c = 0; c < std::min (channels, 16); ++c)
            song.channelVolumes[(size_t) c] = (float) std::min<int> (bytes.u8 (at + 770 + (uint64_t) c), 64) / 64.0f;
        return;
    }
    const int tracks = std::min<int> (channels, bytes.u16be (at + 520));
    const uint64_t volumes = bytes.u32be (at + 516), pans = bytes.u32be (at + 524);
    for (int c = 0; c < tracks; ++c)
    {
        if (volumes != 0 && bytes.has (volumes + (uint64_t) c, 1))
            song.channelVolumes[(size_t) c] = (float) std::min<int> (bytes.u8 (volumes + (uint64_t) c), 64) / 64.0f;
        if (pans != 0 && bytes.has (pans + (uint64_t) c, 1))
            song.channelPans[(size_t) c] = juce::jlimit (-1.0f, 1.0f, (float) (int8_t) bytes.u8 (pans + (uint64_t) c) / 16.0f);
    }
}
} // namespace

void translateMedEffect (int command, uint8_t p, ImportedCell& cell, const MedSongFacts& song)
{
    const auto letter = [&] (char c, uint8_t value) {
        cell.fxCommand = c;
        cell.fxParam = value;
    };
    switch (command)
    {
        case 0x00: if (p != 0) letter ('0', p); break;
        case 0x01: if (p != 0) letter ('1', p); break;
        case 0x02: if (p != 0) letter ('2', p); break;
        case 0x03: letter ('3', p); break;
        case 0x04: letter ('4', p); break;
        case 0x09:
            if (p >= 1)
                cell.speed = p;
            break;
        case 0x0B:
            cell.hasJump = true;
            cell.jumpOrder = p;
            break;
        case 0x0C:
            if (song.hexVolumes)
                cell.volume = (int16_t) std::min<int> (p, 127);
            else
                cell.volume = (int16_t) std::min (((p >> 4) * 10 + (p & 0x0F)) * 2, 127);
            break;
        case 0x0D: if (p != 0) letter ('A', p); break;
        case 0x0F:
            if (p == 0xFE || p == 0xFF)
                cell.note = ImportedCell::kNoteOff;
            else if (p == 0xF2)
                cell.delay = 128; // half a row, whatever the ticks
            else if (p == 0)
                cell.hasBreak = true; // on to the next block
            else if (p <= 240)
            {
                const double rows = medRowsPerSecond (p, song.linesPerBeat, song);
                const auto bpm = (int) juce::jlimit (40.0, 240.0, std::round (rows * 60.0 / std::max (1, song.rowsPerBeat)));
                letter ('F', (uint8_t) bpm);
                cell.tempo = (int16_t) std::max (1.0, std::round (medTicksPerSecond (p, song.linesPerBeat, song) * 2.5));
            }
            break;
        case 0x16: cell.patternLoop = (int16_t) std::min<int> (p, 255); break; // 00 marks where the loop starts
        case 0x19: if (p != 0) letter ('9', p); break;
        case 0x1D:
            cell.hasBreak = true; // on to the next block, at this line
            cell.breakRow = p;
            break;
        case 0x1E: cell.patternDelay = p; break;
        case 0x1F:
            if (p >= 0x10)
                cell.delay = ticksToRowDelay (p >> 4, song.ticksPerLine);
            break;
        case 0x2E:
            if (const int s = (int8_t) p; s >= -16 && s <= 16)
                cell.pan = (int16_t) (s == 16 ? 127 : s * 4 + 64);
            break;
        default: break;
    }
}

bool parseMedModule (const ModuleBytes& bytes, ImportedSong& song, juce::String& error)
{
    if (bytes.size() < kHeaderBytes)
    {
        error = "OctaMED file is too small.";
        return false;
    }
    MedHeader header;
    header.version = bytes.matches (0, "MMD0") ? 0 : bytes.matches (0, "MMD1") ? 1 : bytes.matches (0, "MMD2") ? 2
                                                : bytes.matches (0, "MMD3") ? 3 : -1;
    if (header.version < 0)
    {
        error = "Unrecognized OctaMED header (expected MMD0, MMD1, MMD2, or MMD3).";
        return false;
    }
    song.formatName = "OctaMED MMD" + juce::String (header.version);
    header.song = bytes.u32be (8);
    header.blocks = bytes.u32be (16);
    header.samples = bytes.u32be (24);
    header.expansion = bytes.u32be (32);
    if (header.song == 0 || ! bytes.has (header.song, kSongBytes))
    {
        error = "OctaMED song header is missing or truncated.";
        return false;
    }

    const uint64_t at = header.song;
    std::array<MedSampleInfo, kSampleSlots> info;
    for (int i = 0; i < kSampleSlots; ++i)
    {
        const uint64_t entry = at + 8 * (uint64_t) i;
        auto& sample = info[(size_t) i];
        sample.repeatStart = bytes.u16be (entry);
        sample.repeatLength = bytes.u16be (entry + 2);
        sample.volume = std::min<int> (bytes.u8 (entry + 6), 64);
        sample.transpose = (int8_t) bytes.u8 (entry + 7);
    }
    readExpansion (bytes, header.expansion, info, song);
    for (int i = 0; i < kSampleSlots; ++i)
    {
        const uint64_t entry = header.samples + 4 * (uint64_t) i;
        const uint64_t sample = header.samples != 0 && bytes.has (entry, 4) ? bytes.u32be (entry) : 0;
        if (sample != 0 && bytes.has (sample, 6))
        {
            const int type = (int16_t) bytes.u16be (sample + 4);
            info[(size_t) i].multiOctave = type < 0 || (type & 0x0F) != 0;
            info[(size_t) i].octaveData = type >= 0 && (type & 0x10) == 0 && (type & 0x0F) >= 1 && (type & 0x0F) <= 6;
            info[(size_t) i].extended = type >= 0 && (type & 0x0F) == 7;
        }
    }

    header.blockCount = juce::jlimit (1, 256, (int) bytes.u16be (at + 504));
    header.sampleCount = juce::jlimit (1, kSampleSlots, (int) bytes.u8 (at + 787));
    header.playTranspose = (int8_t) bytes.u8 (at + 766);
    const int flags = bytes.u8 (at + 767), flags2 = bytes.u8 (at + 768);
    MedSongFacts facts;
    facts.hexVolumes = (flags & 0x10) != 0;
    facts.eightChannel = (flags & 0x40) != 0;
    facts.bpmMode = (flags2 & 0x20) != 0;
    facts.linesPerBeat = std::min (16, (flags2 & 0x1F) + 1);
    facts.ticksPerLine = std::max (1, (int) bytes.u8 (at + 769));
    // The master volume, 1..64; a file that leaves it 0 never set it.
    if (const int master = bytes.u8 (at + 786); master > 0)
        song.globalVolume = (float) std::min (master, 64) / 64.0f;
    song.mixingVolume *= kMedMixLevel;
    if (header.version >= 2)
    {
        // The song's volume adjustment, in percent; free pan mixes at half the level.
        if (const int adjust = bytes.u16be (at + 532); adjust > 0)
            song.mixingVolume *= (float) adjust / 100.0f;
        if ((bytes.u32be (at + 528) & 0x02) != 0)
            song.mixingVolume *= 0.5f;
    }
    // The mixer's echo (normal or cross) is the player's own, which the song has no part for.
    const bool echoed = header.version >= 2 && (bytes.u8 (at + 536) == 1 || bytes.u8 (at + 536) == 2);

    readOrders (bytes, header, song);
    settleTempo (bytes.u16be (at + 764), facts, song);

    int channels = 4;
    song.patterns.assign ((size_t) header.blockCount, {});
    for (int b = 0; b < header.blockCount; ++b)
    {
        auto& pattern = song.patterns[(size_t) b];
        const uint64_t entry = header.blocks + 4 * (uint64_t) b;
        const uint64_t block = header.blocks != 0 && bytes.has (entry, 4) ? bytes.u32be (entry) : 0;
        if (block == 0 || ! bytes.has (block, 8))
        {
            setImportedPatternShape (pattern, 64, 4);
            continue;
        }
        readBlock (bytes, block, header, info, facts, pattern, song.omitted);
        channels = std::max (channels, pattern.channels);
        if (echoed)
            for (const auto& row : pattern.cells)
                for (const auto& cell : row)
                    song.omitted.notesWithoutEcho += cell.hasNote() ? 1 : 0;
    }
    song.channelCount = channels;
    for (auto& pattern : song.patterns)
        if (pattern.channels < channels)
        {
            for (auto& row : pattern.cells)
                row.resize ((size_t) channels);
            pattern.channels = channels;
        }
    song.channelPans.clear();
    for (int c = 0; c < channels; ++c)
        song.channelPans.push_back (c % 4 == 1 || c % 4 == 2 ? 0.4f : -0.4f);
    readTrackLevels (bytes, header, song);

    AudioBudget budget (bytes);
    song.samples.assign ((size_t) header.sampleCount, {});
    for (int i = 0; i < header.sampleCount; ++i)
    {
        const auto& sampleInfo = info[(size_t) i];
        auto& sample = song.samples[(size_t) i];
        sample.name = sampleInfo.name.isNotEmpty() ? sampleInfo.name : "MED Inst " + juce::String (i + 1).paddedLeft ('0', 2);
        // The player's rate for its middle C, whatever the header's rate choice says.
        sample.c5Speed = 16574.3;
        sample.rootNote = 60;
        sample.fineTuneCents = (float) sampleInfo.fineTune * 12.5f;
        sample.volume = (float) sampleInfo.volume / 64.0f;
        const uint64_t entry = header.samples + 4 * (uint64_t) i;
        if (header.samples != 0 && bytes.has (entry, 4))
            readSample (bytes, bytes.u32be (entry), i, sampleInfo, sample);
        if (sampleInfo.disabled)
        {
            sample.audio.setSize (0, 0);
            sample.synthFallback = false;
        }
        sample.volumeEnvelope = holdAndDecay (sampleInfo);
        // Samples may share their data; the whole must still fit in the file's bytes.
        if (! budget.take ((uint64_t) sample.audio.getNumSamples(), (uint64_t) sample.audio.getNumChannels()))
        {
            song.samples.clear();
            error = budget.refusal ("OctaMED");
            return false;
        }
    }
    return true;
}
} // namespace velmora
