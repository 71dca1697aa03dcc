/*
 * Turns the bytes of a SoundFont 2 bank into flat zones a voice can play. parseSoundFont guards
 * parseChecked, which finds the RIFF chunks, reads the sample headers, converts the samples to
 * float and then walks preset, preset zone, instrument and instrument zone. Each matching pair of
 * preset and instrument zone is merged by makeZone into one SoundFontZone with absolute sample
 * positions, seconds, Hz and linear gain. Indices taken from the file are checked or clamped
 * before use, and two running counts bound the work a small file can ask for.
 */
#include "instruments/soundfont/Sf2Parser.h"

#include <array>
#include <bitset>
#include <cmath>
#include <cstring>
#include <new>

namespace velmora
{
// 1200 timecents double the time, counted from one second: 0 gives 1 s, 1200 gives 2 s, -1200
// gives 0.5 s. From -12000 down the answer is exactly the minimum, so a delay with minimum 0
// really is 0 and not the 0.00098 s the formula would give.
float timecentsToSeconds (int timecents, float minimum, float maximum)
{
    if (timecents <= -12000)
        return minimum;
    return juce::jlimit (minimum, maximum, (float) std::pow (2.0, timecents / 1200.0));
}

namespace
{
// Every read is checked against the bytes; reads past the end give 0, but
// the parser only asks for ranges it has already checked.
class Bytes
{
public:
    Bytes (const uint8_t* dataIn, size_t sizeIn) : data (dataIn), size (sizeIn) {}

    uint32_t u32 (size_t at) const
    {
        // The second test catches an offset so large that adding 4 wraps round to a small number.
        if (at + 4 > size || at + 4 < at)
            return 0;
        return (uint32_t) data[at] | ((uint32_t) data[at + 1] << 8) | ((uint32_t) data[at + 2] << 16) | ((uint32_t) data[at + 3] << 24);
    }

    uint16_t u16 (size_t at) const
    {
        if (at + 2 > size || at + 2 < at)
            return 0;
        return (uint16_t) (data[at] | (data[at + 1] << 8));
    }

    int16_t s16 (size_t at) const { return (int16_t) u16 (at); }
    uint8_t u8 (size_t at) const { return at < size ? data[at] : 0; }
    bool idIs (size_t at, const char* id) const { return at + 4 <= size && std::memcmp (data + at, id, 4) == 0; }
    // A bare pointer without a range check: the caller must know how many bytes may be read from
    // it, as readName does by counting them through u8 first.
    const uint8_t* at (size_t offset) const { return data + offset; }

private:
    const uint8_t* data;
    size_t size;
};

// A half-open byte range in the file. A chunk that was never found has length 0 like an empty one;
// only `present` tells them apart.
struct Span
{
    size_t begin = 0, end = 0;
    bool present = false;
    size_t length() const { return end - begin; }
};

// Walks the chunks of [begin, end): each chunk's data is cut at the enclosing
// end, and the walk stops when the next 8-byte header would not fit.
template <typename Visit>
void walkChunks (const Bytes& bytes, size_t begin, size_t end, Visit&& visit)
{
    // 64 bits wide, so that adding a declared size of up to 4 GB cannot wrap where size_t has 32
    // bits.
    uint64_t pos = begin;
    while (pos + 8 <= end)
    {
        const uint32_t declared = bytes.u32 ((size_t) pos + 4);
        const uint64_t dataBegin = pos + 8;
        const uint64_t dataEnd = std::min<uint64_t> (dataBegin + declared, end);
        visit ((size_t) pos, Span { (size_t) dataBegin, (size_t) dataEnd, true });
        // Steps by the declared size, not the cut one, plus the pad byte after odd data: 5
        // declared bytes at position 100 put the next header at 114. A size that overruns the end
        // thus ends the walk.
        pos = dataBegin + declared + (declared & 1u);
    }
}

struct Sf2Chunks
{
    Span inam, smpl, sm24, phdr, pbag, pgen, inst, ibag, igen, shdr;
};

// Two nested walks: the outer one starts after the 12 bytes of RIFF id, size and form type, the
// inner one after each LIST's 4-byte type. A chunk counts only inside its own list type, and where
// one occurs twice the later one wins.
Sf2Chunks findChunks (const Bytes& bytes, size_t riffEnd)
{
    Sf2Chunks chunks;
    walkChunks (bytes, 12, riffEnd, [&] (size_t header, Span list) {
        if (! bytes.idIs (header, "LIST") || list.length() < 4)
            return;
        const size_t type = list.begin;
        walkChunks (bytes, list.begin + 4, list.end, [&] (size_t sub, Span span) {
            auto take = [&] (const char* id, Span& into) {
                if (bytes.idIs (sub, id))
                    into = span;
            };
            if (bytes.idIs (type, "INFO"))
                take ("INAM", chunks.inam);
            else if (bytes.idIs (type, "sdta"))
            {
                take ("smpl", chunks.smpl);
                take ("sm24", chunks.sm24);
            }
            else if (bytes.idIs (type, "pdta"))
            {
                take ("phdr", chunks.phdr);
                take ("pbag", chunks.pbag);
                take ("pgen", chunks.pgen);
                take ("inst", chunks.inst);
                take ("ibag", chunks.ibag);
                take ("igen", chunks.igen);
                take ("shdr", chunks.shdr);
            }
        });
    });
    return chunks;
}

// Ends at a zero byte, at maxLength or at the end of the data, where u8 gives 0. Text that is not
// valid UTF-8 is taken byte by byte, each byte becoming the character of the same code.
juce::String readName (const Bytes& bytes, size_t at, size_t maxLength)
{
    size_t length = 0;
    while (length < maxLength && bytes.u8 (at + length) != 0)
        ++length;

    const auto* text = reinterpret_cast<const char*> (bytes.at (at));
    juce::String raw;
    if (juce::CharPointer_UTF8::isValidString (text, (int) length))
        raw = juce::String::fromUTF8 (text, (int) length);
    else
        for (size_t i = 0; i < length; ++i)
            raw += juce::String::charToString ((juce::juce_wchar) (uint8_t) text[i]);

    juce::String cleaned;
    // Control characters become spaces before the trim, so a name made of nothing else comes out
    // empty and the callers' fallback names apply.
    for (auto c : raw)
        cleaned += juce::String::charToString (c < 32 || c == 127 ? (juce::juce_wchar) ' ' : c);
    return cleaned.trim();
}

// A record list inside one chunk; a trailing partial record is ignored.
struct Records
{
    const Bytes* bytes = nullptr;
    Span span;
    size_t recordSize = 1;

    // Rounds down: 100 bytes of 38-byte records count as 2.
    size_t count() const { return span.length() / recordSize; }
    size_t offset (size_t index) const { return span.begin + index * recordSize; }
    uint16_t u16 (size_t index, size_t field) const { return bytes->u16 (offset (index) + field); }
};

constexpr int kGenStartOffset = 0, kGenEndOffset = 1, kGenLoopStartOffset = 2, kGenLoopEndOffset = 3;
constexpr int kGenStartCoarse = 4, kGenCutoff = 8, kGenResonance = 9, kGenEndCoarse = 12, kGenPan = 17;
constexpr int kGenDelay = 33, kGenAttack = 34, kGenHold = 35, kGenDecay = 36, kGenSustain = 37, kGenRelease = 38;
constexpr int kGenInstrument = 41, kGenKeyRange = 43, kGenVelRange = 44, kGenLoopStartCoarse = 45;
constexpr int kGenKeyNumber = 46, kGenVelocity = 47, kGenAttenuation = 48, kGenLoopEndCoarse = 50;
constexpr int kGenCoarseTune = 51, kGenFineTune = 52, kGenSampleId = 53, kGenSampleModes = 54;
constexpr int kGenScaleTuning = 56, kGenExclusiveClass = 57, kGenRootKey = 58;
// Generators numbered 60 or higher are dropped in generatorsOfBag, so a constant added above must
// stay below this.
constexpr int kGeneratorSlots = 60;

// The generators of one zone. `set` keeps a value of 0 written in the file apart from one that is
// absent, which matters where the fallback is not 0. Key and velocity ranges stand apart because
// their amount packs two bytes.
struct GeneratorSet
{
    std::array<int16_t, kGeneratorSlots> amount {};
    std::bitset<kGeneratorSlots> set;
    int keyLo = 0, keyHi = 127, velLo = 0, velHi = 127;
    bool hasKeyRange = false, hasVelRange = false;

    bool has (int op) const { return set[(size_t) op]; }
    int get (int op, int fallback = 0) const { return has (op) ? amount[(size_t) op] : fallback; }

    // Fills only what the zone leaves open, so its own values win over the global zone's. The
    // links to instrument and sample are never inherited, since they decide whether a bag is a
    // zone at all.
    void inheritFrom (const GeneratorSet& global)
    {
        for (int op = 0; op < kGeneratorSlots; ++op)
        {
            if (op == kGenInstrument || op == kGenKeyRange || op == kGenVelRange || op == kGenSampleId)
                continue;
            if (! has (op) && global.has (op))
            {
                amount[(size_t) op] = global.amount[(size_t) op];
                set.set ((size_t) op);
            }
        }
        if (! hasKeyRange)
        {
            keyLo = global.keyLo;
            keyHi = global.keyHi;
        }
        if (! hasVelRange)
        {
            velLo = global.velLo;
            velHi = global.velHi;
        }
    }
};

// Bags and generators of one level (presets or instruments).
struct ZoneLists
{
    Records bags, gens;

    // A bag stores only the index of its first generator; the next bag's index ends the run, and
    // the last bag runs to the end of the list. Both are cut to the generator count, and indices
    // that run backwards give an empty set.
    GeneratorSet generatorsOfBag (size_t bag) const
    {
        GeneratorSet result;
        const size_t genCount = gens.count();
        const size_t first = std::min<size_t> (bags.u16 (bag, 0), genCount);
        const size_t last = bag + 1 < bags.count() ? std::min<size_t> (bags.u16 (bag + 1, 0), genCount) : genCount;
        for (size_t g = first; g < last; ++g)
        {
            const int op = gens.u16 (g, 0);
            const uint16_t raw = gens.u16 (g, 2);
            if (op == kGenKeyRange || op == kGenVelRange)
            {
                // Low byte is the bottom of the range, high byte the top: 0x4830 means 48 to 72.
                const bool key = op == kGenKeyRange;
                (key ? result.keyLo : result.velLo) = raw & 0xff;
                (key ? result.keyHi : result.velHi) = raw >> 8;
                (key ? result.hasKeyRange : result.hasVelRange) = true;
            }
            else if (op < kGeneratorSlots)
            {
                // When a bag repeats a generator, the last one holds.
                result.amount[(size_t) op] = (int16_t) raw;
                result.set.set ((size_t) op);
            }
        }
        return result;
    }

    // The zones of the bag range [first, last): a leading bag without the
    // linking generator is the global zone, later ones without it are skipped.
    std::vector<GeneratorSet> zones (size_t first, size_t last, int linkGenerator) const
    {
        std::vector<GeneratorSet> result;
        // The indices come from the file and may point past the bag list.
        last = std::min (last, bags.count());
        GeneratorSet global;
        for (size_t bag = first; bag < last; ++bag)
        {
            auto gens = generatorsOfBag (bag);
            if (! gens.has (linkGenerator))
            {
                if (bag == first)
                    global = gens;
                continue;
            }
            // Without a global zone `global` still has its defaults, and inheriting from it
            // changes nothing.
            gens.inheritFrom (global);
            result.push_back (gens);
        }
        return result;
    }
};

struct SampleHeader
{
    juce::String name;
    uint32_t start = 0, end = 0, loopStart = 0, loopEnd = 0, sampleRate = 0;
    int recordedKey = 60;
    int pitchCorrection = 0;
    uint16_t type = 0;
};

constexpr size_t kShdrSize = 46;

// Every preset zone walks all bags of its instrument, so a few megabytes of
// presets that share one large instrument would ask for billions of zones
// (or walks). Real banks stay far below this count of instrument bags walked.
constexpr size_t kMaxInstrumentBagWalks = size_t { 1 } << 22;
// Walks that do give zones are bounded more tightly: a zone takes some 150
// bytes, so an 84 KB file whose presets all share one instrument of many
// zones would otherwise hold 600 MB of them. Real banks have tens of
// thousands of zones at most.
constexpr size_t kMaxZones = size_t { 1 } << 19;
constexpr uint16_t kSampleTypeRom = 0x8000;
constexpr uint16_t kSampleTypeCompressed = 0x10;

// Offsets follow the 46-byte record: a 20-byte name, five 32-bit numbers, key, correction and
// type. The two bytes at 42 are not read.
SampleHeader readSampleHeader (const Bytes& bytes, const Records& shdr, size_t index)
{
    const size_t at = shdr.offset (index);
    SampleHeader h;
    h.name = readName (bytes, at, 20);
    h.start = bytes.u32 (at + 20);
    h.end = bytes.u32 (at + 24);
    h.loopStart = bytes.u32 (at + 28);
    h.loopEnd = bytes.u32 (at + 32);
    h.sampleRate = bytes.u32 (at + 36);
    h.recordedKey = bytes.u8 (at + 40);
    // A signed byte of cents: 0xFB is -5.
    h.pitchCorrection = (int8_t) bytes.u8 (at + 41);
    h.type = bytes.u16 (at + 44);
    return h;
}

template <typename T>
T clampTo (int64_t value, int64_t lo, int64_t hi)
{
    return (T) std::max (lo, std::min (hi, value));
}

// Overlap of two inclusive ranges: 0-60 with 48-72 gives 48-60, while 0-40 with 48-72 gives 48
// above 40 and so false. lo and hi are written either way.
bool intersectRange (int aLo, int aHi, int bLo, int bHi, int& lo, int& hi)
{
    lo = juce::jlimit (0, 127, std::max (aLo, bLo));
    hi = juce::jlimit (0, 127, std::min (aHi, bHi));
    return lo <= hi;
}

// Combines one instrument zone (after inheritance) with its preset zone.
bool makeZone (const GeneratorSet& i, const GeneratorSet& p, const SampleHeader& s, size_t sampleIndex, int64_t n,
               SoundFontZone& z)
{
    // A zone sounds only for keys and velocities that both levels allow; without such an overlap
    // there is nothing to build.
    if (! intersectRange (p.keyLo, p.keyHi, i.keyLo, i.keyHi, z.keyLo, z.keyHi)
        || ! intersectRange (p.velLo, p.velHi, i.velLo, i.velHi, z.velLo, z.velHi))
        return false;

    // Coarse offsets count in blocks of 32768 points: coarse 1 and fine 100 move the start by
    // 32868. The sum is taken in 64 bits because a 32-bit position plus offsets may leave the
    // 32-bit range or fall below 0. Only the instrument zone's offsets count here.
    const int64_t start = clampTo<int64_t> ((int64_t) s.start + 32768 * (int64_t) i.get (kGenStartCoarse) + i.get (kGenStartOffset), 0, n);
    const int64_t end = clampTo<int64_t> ((int64_t) s.end + 32768 * (int64_t) i.get (kGenEndCoarse) + i.get (kGenEndOffset), start, n);
    // Fewer than two points cannot make a zone; this also keeps end - 1 a valid upper bound for
    // the loop start.
    if (start + 1 >= end)
        return false;
    // Each clamp builds on the one before, so start <= loopStart < end and loopStart <= loopEnd <=
    // end hold whatever the file says.
    const int64_t loopStart = clampTo<int64_t> ((int64_t) s.loopStart + 32768 * (int64_t) i.get (kGenLoopStartCoarse) + i.get (kGenLoopStartOffset), start, end - 1);
    const int64_t loopEnd = clampTo<int64_t> ((int64_t) s.loopEnd + 32768 * (int64_t) i.get (kGenLoopEndCoarse) + i.get (kGenLoopEndOffset), loopStart, end);

    z.start = (unsigned int) start;
    z.end = (unsigned int) end;
    z.loopStart = (unsigned int) loopStart;
    z.loopEnd = (unsigned int) loopEnd;
    z.sampleRate = (s.sampleRate >= 4000 && s.sampleRate <= 192000) ? (double) s.sampleRate : 44100.0;
    z.loopMode = i.get (kGenSampleModes) & 3;

    // An overriding root of -1, or any other outside 0-127, falls back to the key in the sample
    // header, and a header key above 127 falls back to 60.
    const int overridingRoot = i.get (kGenRootKey, -1);
    if (i.has (kGenRootKey) && overridingRoot >= 0 && overridingRoot <= 127)
        z.rootKey = overridingRoot;
    else
        z.rootKey = s.recordedKey > 127 ? 60 : s.recordedKey;

    // -1 means that the played key or velocity applies; a fixed velocity is at least 1.
    z.fixedKey = i.has (kGenKeyNumber) ? juce::jlimit (0, 127, i.get (kGenKeyNumber)) : -1;
    z.fixedVelocity = i.has (kGenVelocity) ? juce::jlimit (1, 127, i.get (kGenVelocity)) : -1;
    // In semitones: coarse tune 2 with fine tune 30 and a correction of 5 cents gives 2.35. Preset
    // amounts add to the instrument's here and in most values below.
    z.tune = (float) (i.get (kGenCoarseTune) + p.get (kGenCoarseTune))
             + (float) (i.get (kGenFineTune) + p.get (kGenFineTune) + s.pitchCorrection) * 0.01f;
    // 100 cents per key is normal tracking, 1.0; a preset amount of -50 makes it 0.5.
    z.keytrack = (float) juce::jlimit (0, 1200, i.get (kGenScaleTuning, 100) + p.get (kGenScaleTuning)) * 0.01f;
    z.exclusiveClass = std::max (0, i.get (kGenExclusiveClass));

    // Each unit counts as 0.04 dB: 200 gives 8 dB, a gain of about 0.398.
    const int attenuation = juce::jlimit (0, 1440, i.get (kGenAttenuation) + p.get (kGenAttenuation));
    z.gain = (float) std::pow (10.0, -(attenuation * 0.04) / 20.0);
    z.pan = (float) juce::jlimit (-500, 500, i.get (kGenPan) + p.get (kGenPan)) / 500.0f;

    // Cents above 8.175799 Hz: 6900 gives 440 Hz. The default of 13500 comes to about 19912 Hz and
    // is held at 19900.
    const int cutoffCents = juce::jlimit (1500, 13500, i.get (kGenCutoff, 13500) + p.get (kGenCutoff));
    z.cutoffHz = juce::jlimit (40.0f, 19900.0f, (float) (8.175799 * std::pow (2.0, cutoffCents / 1200.0)));
    const int resonance = juce::jlimit (0, 960, i.get (kGenResonance) + p.get (kGenResonance));
    // A resonance of 0 gives 0.707 and 100 gives about 2.24; from about 186 upwards the limit of 6
    // holds.
    z.q = juce::jlimit (0.707f, 6.0f, (float) (0.707 * std::pow (10.0, resonance / 200.0)));

    // An absent instrument time counts as -12000, to which the preset's amount is added; with both
    // absent the result is the minimum. Instrument -1200 and preset 1200 make 0, one second. The
    // seconds are limited again, so 8000 timecents of attack, about 102 s, end up as 12 s.
    auto envTime = [&] (int op, int maxCents, float minimum, float maximum) {
        return timecentsToSeconds (juce::jlimit (-12000, maxCents, i.get (op, -12000) + p.get (op)), minimum, maximum);
    };
    z.delaySec = envTime (kGenDelay, 5000, 0.0f, 10.0f);
    z.attackSec = envTime (kGenAttack, 8000, 0.0015f, 12.0f);
    z.holdSec = envTime (kGenHold, 5000, 0.0f, 10.0f);
    z.decaySec = envTime (kGenDecay, 8000, 0.002f, 20.0f);
    // Sustain is a drop below full level: 200 gives 0.1, and 960 or more is silence.
    const int sustain = juce::jlimit (0, 1440, i.get (kGenSustain) + p.get (kGenSustain));
    z.sustainLevel = sustain < 960 ? (float) std::pow (10.0, -sustain / 200.0) : 0.0f;
    z.releaseSec = envTime (kGenRelease, 8000, 0.025f, 12.0f);

    z.name = s.name.isNotEmpty() ? s.name : "Sample " + juce::String ((juce::int64) sampleIndex);
    return true;
}

std::vector<float> convertSamples (const Bytes& bytes, const Sf2Chunks& chunks)
{
    const size_t n = chunks.smpl.length() / 2;
    std::vector<float> pcm (n);
    // The extra low bytes are used only if there is one for every point; otherwise the whole bank
    // is read as 16-bit.
    const bool use24 = chunks.sm24.present && chunks.sm24.length() >= n;
    for (size_t k = 0; k < n; ++k)
    {
        const int word = bytes.s16 (chunks.smpl.begin + 2 * k);
        // The signed word supplies the upper 16 bits and the unsigned byte the lower 8: 0x1234 and
        // 0x56 make 0x123456. Either divisor brings the result into [-1, 1).
        pcm[k] = use24 ? (float) (word * 256 + bytes.u8 (chunks.sm24.begin + k)) / 8388608.0f
                       : (float) word / 32768.0f;
    }
    return pcm;
}

// Each refusal sets `error` and returns null. Running out of memory is not handled here but thrown
// on to parseSoundFont.
std::shared_ptr<const SoundFontData> parseChecked (const Bytes& bytes, size_t size, const juce::String& name,
                                                   const juce::String& filePath, juce::String& error)
{
    if (size < 12 || ! bytes.idIs (0, "RIFF") || ! bytes.idIs (8, "sfbk"))
    {
        error = "The file is not a SoundFont 2 bank (no RIFF sfbk header).";
        return {};
    }
    // The RIFF size leaves out its own 8-byte header. The smaller of it and the real size counts,
    // so bytes after the RIFF chunk are ignored and a truncated file is read as far as it goes.
    const size_t riffEnd = (size_t) std::min<uint64_t> ((uint64_t) bytes.u32 (4) + 8, size);
    const auto chunks = findChunks (bytes, riffEnd);

    // Three bytes or fewer hold less than two 16-bit points; a missing smpl chunk has length 0 and
    // ends here too.
    if (chunks.smpl.length() <= 3)
    {
        error = "The SoundFont has no sample data.";
        return {};
    }
    for (const Span* s : { &chunks.phdr, &chunks.pbag, &chunks.pgen, &chunks.inst, &chunks.ibag, &chunks.igen, &chunks.shdr })
        if (! s->present)
        {
            error = "The SoundFont is missing part of its preset data (pdta).";
            return {};
        }

    const Records phdr { &bytes, chunks.phdr, 38 }, inst { &bytes, chunks.inst, 22 }, shdr { &bytes, chunks.shdr, kShdrSize };
    const ZoneLists presetLevel { { &bytes, chunks.pbag, 4 }, { &bytes, chunks.pgen, 4 } };
    const ZoneLists instrumentLevel { { &bytes, chunks.ibag, 4 }, { &bytes, chunks.igen, 4 } };
    // Each of these lists closes with a terminal record, so one entry needs two records.
    if (phdr.count() < 2 || inst.count() < 2 || shdr.count() < 2)
    {
        error = "The SoundFont lists no presets, instruments or samples.";
        return {};
    }

    const size_t sampleCount = shdr.count() - 1;
    std::vector<SampleHeader> samples;
    samples.reserve (sampleCount);
    for (size_t k = 0; k < sampleCount; ++k)
    {
        samples.push_back (readSampleHeader (bytes, shdr, k));
        // Compressed (SF3) samples would play as noise if read as PCM.
        if ((samples.back().type & kSampleTypeCompressed) != 0 && (samples.back().type & kSampleTypeRom) == 0)
        {
            // One such sample refuses the whole bank, whether or not a preset uses it. Samples
            // marked as ROM pass here, and zones that use them are skipped below.
            error = "SF3 files (compressed samples) are not supported; use an uncompressed SF2 bank.";
            return {};
        }
    }

    auto result = std::make_shared<SoundFontData>();
    result->pcm = std::make_shared<const SamplePoints> (convertSamples (bytes, chunks));
    const auto n = (int64_t) result->pcmSize();

    std::vector<SoundFontPreset> presets;
    const size_t instrumentCount = inst.count() - 1;
    size_t instrumentBagWalks = 0;
    size_t zoneCount = 0;
    // The last header only supplies the end of the bag range of the preset before it, so it makes
    // no preset itself.
    for (size_t pi = 0; pi + 1 < phdr.count(); ++pi)
    {
        SoundFontPreset preset;
        preset.number = phdr.u16 (pi, 20);
        preset.bank = phdr.u16 (pi, 22);
        preset.name = readName (bytes, phdr.offset (pi), 20);
        if (preset.name.isEmpty())
            preset.name = "Preset " + juce::String (preset.number);

        for (const auto& pz : presetLevel.zones (phdr.u16 (pi, 24), phdr.u16 (pi + 1, 24), kGenInstrument))
        {
            const int instrument = pz.get (kGenInstrument);
            if (instrument < 0 || (size_t) instrument >= instrumentCount)
                continue;
            const size_t firstBag = inst.u16 ((size_t) instrument, 20);
            // instrument + 1 is always a valid record, because instrumentCount leaves out the
            // terminal one.
            const size_t lastBag = std::min<size_t> (inst.u16 ((size_t) instrument + 1, 20), instrumentLevel.bags.count());
            // Counted before the bags are walked, so the limit stops the work rather than noticing
            // it afterwards. The sum runs over all presets: ten preset zones sharing an instrument
            // of 1000 bags count 10000.
            instrumentBagWalks += lastBag > firstBag ? lastBag - firstBag : 0;
            if (instrumentBagWalks > kMaxInstrumentBagWalks)
            {
                error = "The SoundFont has more zones than can be loaded.";
                return {};
            }
            // Every preset zone meets every zone of its instrument: two preset zones on an
            // instrument of three give up to six.
            for (const auto& iz : instrumentLevel.zones (firstBag, lastBag, kGenSampleId))
            {
                const int sample = iz.get (kGenSampleId);
                if (sample < 0 || (size_t) sample >= sampleCount)
                    continue;
                const auto& header = samples[(size_t) sample];
                // The data of ROM samples does not lie in the file. The sum is made in 64 bits so
                // that a start at the 32-bit limit cannot wrap to 0.
                if ((header.type & kSampleTypeRom) != 0 || (uint64_t) header.start + 1 >= header.end)
                    continue;
                SoundFontZone zone;
                if (! makeZone (iz, pz, header, (size_t) sample, n, zone))
                    continue;
                if (++zoneCount > kMaxZones)
                {
                    error = "The SoundFont has more zones than can be loaded.";
                    return {};
                }
                preset.zones.push_back (std::move (zone));
            }
        }
        // Added even when no zone survived; whether the bank has anything to play is judged after
        // the grouping.
        presets.push_back (std::move (preset));
    }

    result->banks = groupPresetsIntoBanks (std::move (presets));
    if (result->banks.empty())
    {
        error = "The SoundFont has no playable preset.";
        return {};
    }

    const auto infoName = chunks.inam.present ? readName (bytes, chunks.inam.begin, chunks.inam.length()) : juce::String();
    result->name = infoName.isNotEmpty() ? infoName : (name.isNotEmpty() ? name : juce::String ("SoundFont"));
    result->filePath = filePath;
    return result;
}
} // namespace

// Returns null on failure with the reason in `error`, if one is given; on success `error` is
// cleared, so no old message stays behind.
std::shared_ptr<const SoundFontData> parseSoundFont (const void* data, size_t size, const juce::String& name,
                                                     const juce::String& filePath, juce::String* error)
{
    juce::String reason;
    std::shared_ptr<const SoundFontData> result;
    // Null data counts as an empty file and is refused by the header check, whatever size was
    // passed.
    if (data == nullptr)
        size = 0;
    try
    {
        result = parseChecked (Bytes (static_cast<const uint8_t*> (data), size), size, name, filePath, reason);
    }
    catch (const std::bad_alloc&)
    {
        reason = "The SoundFont is too large to load into memory.";
        result.reset();
    }
    if (error != nullptr)
        *error = result != nullptr ? juce::String() : reason;
    return result;
}
} // namespace velmora
