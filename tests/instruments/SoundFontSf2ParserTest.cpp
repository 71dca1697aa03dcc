/*
 * Checks parseSoundFont, which turns the bytes of an SF2 file into banks, presets and zones, or
 * returns null with an error text. Tests start from a small bank holding one sine sample, change
 * its records, build it into file bytes and inspect the parsed result. The later tests feed it
 * cut, damaged and oversized files, where either a refusal or data within its limits is accepted.
 * Generator numbers and units follow the SoundFont 2 standard: time in timecents, levels in
 * centibels, pitch in cents.
 */
#include "instruments/soundfont/Sf2Parser.h"
#include "tests/instruments/SoundFontTestBank.h"
#include "tests/support/MemoryLimit.h"

#include <gtest/gtest.h>

#include <random>

using namespace velmora;
using velmora::test::sf2Gen;
using velmora::test::sf2Range;
using velmora::test::TestSf2;

namespace
{
// Supplies a fallback name and a path, which tests can then look for in the result. Passing no
// error pointer is allowed.
std::shared_ptr<const SoundFontData> parse (const TestSf2& bank, juce::String* error = nullptr)
{
    const auto bytes = bank.build();
    return parseSoundFont (bytes.data(), bytes.size(), "fallback", "/tmp/x.sf2", error);
}

// The reference points into `data`, so it lasts only as long as the data does, and `data` must not
// be null. An empty list makes at() throw, which fails the test instead of reading past a vector.
const SoundFontZone& onlyZone (const std::shared_ptr<const SoundFontData>& data)
{
    return data->banks.at (0).presets.at (0).zones.at (0);
}

// The sine bank with extra generators on its instrument zone and preset zone.
TestSf2 sineWith (std::vector<test::Sf2Gen> instrumentGens, std::vector<test::Sf2Gen> presetGens = {})
{
    // Extra generators go in front because in SoundFont 2 the instrument (41) and sample (53)
    // generators close a zone's list, and what follows them is ignored.
    auto bank = TestSf2::sine();
    auto& iz = bank.instruments[0].zones[0];
    iz.insert (iz.begin(), instrumentGens.begin(), instrumentGens.end());
    auto& pz = bank.presets[0].zones[0];
    pz.insert (pz.begin(), presetGens.begin(), presetGens.end());
    return bank;
}
} // namespace

TEST (SoundFontSf2Parser, ReadsSampleDataBanksAndZoneDefaults)
{
    const auto data = parse (TestSf2::sine());
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (data->name, "Test Bank");
    EXPECT_EQ (data->filePath, "/tmp/x.sf2");
    // The 46 extra points are the zero padding that the format puts after a sample.
    ASSERT_EQ (data->pcmSize(), 44100u + 46u);
    EXPECT_NEAR ((*data->pcm)[25], std::sin (2.0 * M_PI * 440.0 * 25 / 44100.0) * 16000.0 / 32768.0, 1e-4);

    ASSERT_EQ (data->banks.size(), 1u);
    EXPECT_EQ (data->banks[0].name, "Bank 000 (GM)");
    ASSERT_EQ (data->banks[0].presets.size(), 1u);
    EXPECT_EQ (data->banks[0].presets[0].name, "Sine");

    const auto& z = onlyZone (data);
    EXPECT_EQ (z.name, "Sine");
    EXPECT_EQ (z.start, 0u);
    EXPECT_EQ (z.end, 44100u);
    EXPECT_EQ (z.loopStart, 1000u);
    EXPECT_EQ (z.loopEnd, 43000u);
    EXPECT_EQ (z.rootKey, 69);
    EXPECT_EQ (z.loopMode, 0);
    EXPECT_DOUBLE_EQ (z.sampleRate, 44100.0);
    // The default of -12000 timecents is about 1 ms, below the lowest attack, decay and release
    // allowed, so these values are those floors. The delay's floor is 0, so it vanishes
    // altogether.
    EXPECT_FLOAT_EQ (z.attackSec, 0.0015f);
    EXPECT_FLOAT_EQ (z.releaseSec, 0.025f);
    EXPECT_FLOAT_EQ (z.decaySec, 0.002f);
    EXPECT_FLOAT_EQ (z.delaySec, 0.0f);
    EXPECT_FLOAT_EQ (z.sustainLevel, 1.0f);
    EXPECT_FLOAT_EQ (z.gain, 1.0f);
    EXPECT_FLOAT_EQ (z.keytrack, 1.0f);
    EXPECT_EQ (z.fixedKey, -1);
    EXPECT_EQ (z.fixedVelocity, -1);
    // The default cutoff of 13500 cents would be about 19912 Hz and is held at the ceiling of
    // 19900.
    EXPECT_NEAR (z.cutoffHz, 19900.0f, 0.01f);
    EXPECT_FLOAT_EQ (z.q, 0.707f);
}

TEST (SoundFontSf2Parser, ConvertsGeneratorsIntoZoneValues)
{
    // One row adds generators to the instrument zone, the preset zone or both, and checks the
    // single zone that comes out.
    struct Case
    {
        const char* what;
        std::vector<test::Sf2Gen> instrument, preset;
        std::function<void (const SoundFontZone&)> check;
    };
    // Preset amounts are added to the instrument's before conversion and limits. Attenuation
    // counts 0.04 dB per unit: 100 + 50 gives 6 dB, and 1440 gives 57.6 dB. Pan 250 + 500 passes
    // the limit of 500 and becomes 1. Cutoff 6900 cents is 440 Hz. Resonance 100 is 10 dB, so q is
    // 0.707 * 3.162; 200 would give 7.07 and stops at 6. Sustain 200 is 20 dB down, or 0.1.
    // Release 0 + 1200 is 2 s. Tune 2 + 1 semitones less 50 cents is 2.5.
    const std::vector<Case> cases = {
        { "full attenuation", { sf2Gen (48, 1440) }, {}, [] (auto& z) { EXPECT_NEAR (z.gain, std::pow (10.0, -57.6 / 20.0), 1e-7); } },
        { "attenuation adds up", { sf2Gen (48, 100) }, { sf2Gen (48, 50) }, [] (auto& z) { EXPECT_NEAR (z.gain, std::pow (10.0, -6.0 / 20.0), 1e-6); } },
        { "pan", { sf2Gen (17, 250) }, { sf2Gen (17, 500) }, [] (auto& z) { EXPECT_FLOAT_EQ (z.pan, 1.0f); } },
        { "cutoff", { sf2Gen (8, 6900) }, {}, [] (auto& z) { EXPECT_NEAR (z.cutoffHz, 8.175799 * std::pow (2.0, 6900 / 1200.0), 0.01); } },
        { "cutoff floor", { sf2Gen (8, 0) }, {}, [] (auto& z) { EXPECT_FLOAT_EQ (z.cutoffHz, 40.0f); } },
        { "resonance", { sf2Gen (9, 100) }, {}, [] (auto& z) { EXPECT_NEAR (z.q, 0.707 * std::sqrt (10.0), 1e-5); } },
        { "resonance ceiling", { sf2Gen (9, 200) }, {}, [] (auto& z) { EXPECT_FLOAT_EQ (z.q, 6.0f); } },
        { "sustain", { sf2Gen (37, 200) }, {}, [] (auto& z) { EXPECT_NEAR (z.sustainLevel, 0.1f, 1e-6); } },
        { "sustain silent", { sf2Gen (37, 960) }, {}, [] (auto& z) { EXPECT_FLOAT_EQ (z.sustainLevel, 0.0f); } },
        { "attack 1 s", { sf2Gen (34, 0) }, {}, [] (auto& z) { EXPECT_NEAR (z.attackSec, 1.0f, 1e-6); } },
        { "release from both levels", { sf2Gen (38, 0) }, { sf2Gen (38, 1200) }, [] (auto& z) { EXPECT_NEAR (z.releaseSec, 2.0f, 1e-5); } },
        { "tune", { sf2Gen (51, 2), sf2Gen (52, -50) }, { sf2Gen (51, 1) }, [] (auto& z) { EXPECT_NEAR (z.tune, 2.5f, 1e-5); } },
        { "scale tuning", { sf2Gen (56, 50) }, {}, [] (auto& z) { EXPECT_NEAR (z.keytrack, 0.5f, 1e-6); } },
        { "root key override", { sf2Gen (58, 60) }, {}, [] (auto& z) { EXPECT_EQ (z.rootKey, 60); } },
        { "root key override out of range", { sf2Gen (58, 300) }, {}, [] (auto& z) { EXPECT_EQ (z.rootKey, 69); } },
        { "fixed key and velocity", { sf2Gen (46, 200), sf2Gen (47, 0) }, {}, [] (auto& z) {
             // Key 200 is limited to 127, and velocity 0 is raised to 1.
             EXPECT_EQ (z.fixedKey, 127);
             EXPECT_EQ (z.fixedVelocity, 1);
         } },
        { "sample modes and exclusive class", { sf2Gen (54, 3), sf2Gen (57, 4) }, {}, [] (auto& z) {
             EXPECT_EQ (z.loopMode, 3);
             EXPECT_EQ (z.exclusiveClass, 4);
         } },
        { "preset-level sample modes are ignored", {}, { sf2Gen (54, 1) }, [] (auto& z) { EXPECT_EQ (z.loopMode, 0); } },
        { "offsets", { sf2Gen (0, 10), sf2Gen (1, -100), sf2Gen (2, 5), sf2Gen (3, 7) }, {}, [] (auto& z) {
             // Offsets are signed and count sample points from the header's own positions: 44100 -
             // 100 = 44000 for the end and 1000 + 5 = 1005 for the loop start.
             EXPECT_EQ (z.start, 10u);
             EXPECT_EQ (z.end, 44000u);
             EXPECT_EQ (z.loopStart, 1005u);
             // The next case uses the coarse loop-end generator, which counts in steps of 32768
             // points: 43000 + 65536 lies beyond 44100, so the loop ends where the zone does.
             EXPECT_EQ (z.loopEnd, 43007u);
         } },
        { "loop past the end is clamped", { sf2Gen (50, 2) }, {}, [] (auto& z) { EXPECT_EQ (z.loopEnd, z.end); } },
    };
    for (const auto& c : cases)
    {
        // Names the row in a failure message, since the checks themselves sit in lambdas up in the
        // table.
        SCOPED_TRACE (c.what);
        const auto data = parse (sineWith (c.instrument, c.preset));
        ASSERT_NE (data, nullptr);
        c.check (onlyZone (data));
    }
}

// Unusable header values are replaced instead of losing the sample: rates of 0 and 200000 both
// become 44100, key 255 becomes 60 and an empty name is built from the sample's index. The
// correction is in cents, so -20 is -0.2 semitones.
TEST (SoundFontSf2Parser, SampleHeaderFallbacks)
{
    auto bank = TestSf2::sine();
    bank.samples[0].rate = 0;
    bank.samples[0].key = 255;
    bank.samples[0].correction = -20;
    bank.samples[0].name = "";
    auto data = parse (bank);
    ASSERT_NE (data, nullptr);
    EXPECT_DOUBLE_EQ (onlyZone (data).sampleRate, 44100.0);
    EXPECT_EQ (onlyZone (data).rootKey, 60);
    EXPECT_NEAR (onlyZone (data).tune, -0.2f, 1e-6);
    EXPECT_EQ (onlyZone (data).name, "Sample 0");

    bank.samples[0].rate = 200000;
    EXPECT_DOUBLE_EQ (onlyZone (parse (bank)).sampleRate, 44100.0);
}

// A zone sounds only where both levels agree: keys 50-127 and 0-60 leave 50-60. Only the preset
// limits velocity here, so its 10-100 passes through unchanged.
TEST (SoundFontSf2Parser, IntersectsPresetAndInstrumentRanges)
{
    auto overlapping = sineWith ({ sf2Range (43, 50, 127) }, { sf2Range (43, 0, 60), sf2Range (44, 10, 100) });
    const auto data = parse (overlapping);
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (onlyZone (data).keyLo, 50);
    EXPECT_EQ (onlyZone (data).keyHi, 60);
    EXPECT_EQ (onlyZone (data).velLo, 10);
    EXPECT_EQ (onlyZone (data).velHi, 100);

    // No overlap leaves the preset without zones, and so the bank without presets.
    EXPECT_EQ (parse (sineWith ({ sf2Range (43, 50, 127) }, { sf2Range (43, 0, 40) })), nullptr);
}

// A first zone that names no sample or instrument gives defaults to the zones after it. A later
// zone's own value replaces the default at the same level and is not added to it: pan -500 over a
// global 500 gives -1, not 0.
TEST (SoundFontSf2Parser, GlobalZonesAreInheritedAndMakeNoSound)
{
    auto bank = TestSf2::sine();
    // Instrument: a global zone (pan, key range) and two sample zones, one with its own range.
    bank.instruments[0].zones = { { sf2Range (43, 40, 80), sf2Gen (17, 500) },
                                  { sf2Gen (53, 0) },
                                  { sf2Range (43, 60, 70), sf2Gen (17, -500), sf2Gen (53, 0) } };
    // Preset: a global zone with attenuation, then a zone naming the instrument.
    bank.presets[0].zones = { { sf2Gen (48, 100) }, { sf2Gen (41, 0) } };
    const auto data = parse (bank);
    ASSERT_NE (data, nullptr);
    const auto& zones = data->banks[0].presets[0].zones;
    ASSERT_EQ (zones.size(), 2u);
    EXPECT_EQ (zones[0].keyLo, 40);
    EXPECT_EQ (zones[0].keyHi, 80);
    EXPECT_FLOAT_EQ (zones[0].pan, 1.0f);
    EXPECT_EQ (zones[1].keyLo, 60);
    EXPECT_FLOAT_EQ (zones[1].pan, -1.0f);
    // The preset's global attenuation of 100 units is 4 dB, about 0.631, and reaches both zones.
    for (const auto& z : zones)
        EXPECT_NEAR (z.gain, std::pow (10.0, -4.0 / 20.0), 1e-6);

    // The only zone here names no sample, so nothing playable is left and the bank is refused.
    auto onlyGlobal = TestSf2::sine();
    onlyGlobal.instruments[0].zones = { { sf2Gen (17, 100) } };
    EXPECT_EQ (parse (onlyGlobal), nullptr);
}

TEST (SoundFontSf2Parser, SkipsRomSamplesAndBadIndexes)
{
    // Bit 0x8000 marks a sample held in a synthesizer's ROM, whose audio is not in the file.
    auto rom = TestSf2::sine();
    rom.samples[0].type = 0x8001;
    EXPECT_EQ (parse (rom), nullptr);

    auto badInstrument = TestSf2::sine();
    // Instrument 7 and sample 9 do not exist. A bad reference costs only the preset or zone that
    // makes it, so the original preset survives with its one good zone.
    badInstrument.presets.push_back ({ "Broken", 1, 0, { { sf2Gen (41, 7) } } });
    badInstrument.instruments[0].zones.push_back ({ sf2Gen (53, 9) });
    const auto data = parse (badInstrument);
    ASSERT_NE (data, nullptr);
    ASSERT_EQ (data->banks[0].presets.size(), 1u);
    EXPECT_EQ (data->banks[0].presets[0].zones.size(), 1u);
}

TEST (SoundFontSf2Parser, Reads24BitSamplesOnlyWhenSm24CoversThemAll)
{
    auto bank = TestSf2::sine();
    bank.writeSm24 = true;
    // The low bytes must cover the padding points as well, which gives the 46.
    const size_t n = bank.pcm.size() + 46;
    bank.sm24.assign (n, 0x80);
    auto data = parse (bank);
    ASSERT_NE (data, nullptr);
    // The extra byte extends the 16-bit value at its low end: value * 256 + 128, divided by 2^23.
    EXPECT_FLOAT_EQ ((*data->pcm)[1], (float) (bank.pcm[1] * 256 + 0x80) / 8388608.0f);

    // With one byte too few the whole extra chunk is ignored and the points are read as plain
    // 16-bit, not as a mix of both.
    bank.sm24.assign (n - 1, 0x80);
    data = parse (bank);
    ASSERT_NE (data, nullptr);
    EXPECT_FLOAT_EQ ((*data->pcm)[1], (float) bank.pcm[1] / 32768.0f);
}

TEST (SoundFontSf2Parser, OrdersAndNamesBanksAndPresets)
{
    auto bank = TestSf2::sine();
    // Banks and presets are given out of order to show the sorting by bank number and then
    // program: program 7 comes before 9 within bank 5. The unnamed preset is called after its
    // program number, not its place in the list.
    bank.presets = { { "Kit", 0, 128, { { sf2Gen (41, 0) } } },
                     { "B", 9, 5, { { sf2Gen (41, 0) } } },
                     { "", 7, 5, { { sf2Gen (41, 0) } } },
                     { "Piano", 0, 0, { { sf2Gen (41, 0) } } } };
    const auto data = parse (bank);
    ASSERT_NE (data, nullptr);
    ASSERT_EQ (data->banks.size(), 3u);
    EXPECT_EQ (data->banks[0].name, "Bank 000 (GM)");
    EXPECT_EQ (data->banks[1].name, "Bank 005");
    EXPECT_EQ (data->banks[2].name, "Bank 128 (Drums)");
    ASSERT_EQ (data->banks[1].presets.size(), 2u);
    EXPECT_EQ (data->banks[1].presets[0].name, "Preset 7");
    EXPECT_EQ (data->banks[1].presets[1].name, "B");
    EXPECT_EQ (soundFontBankName (1), "Bank 001");
    EXPECT_EQ (soundFontBankName (1234), "Bank 1234");
}

TEST (SoundFontSf2Parser, CleansNames)
{
    auto bank = TestSf2::sine();
    // Outer spaces are trimmed, the control character becomes a space, and byte 0xff is read as
    // the single character U+00FF. The literal's bytes are not valid UTF-8, so they cannot be
    // taken as that.
    bank.presets[0].name = "  Str\x01ngs\xff  ";
    bank.infoName = "";
    const auto data = parse (bank);
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (data->banks[0].presets[0].name, juce::String ("Str ngs") + juce::String::charToString (0xff));
    EXPECT_EQ (data->name, "fallback");
}

TEST (SoundFontSf2Parser, RefusesWhatIsNotAPlayableBank)
{
    juce::String error;
    auto other = TestSf2::sine();
    other.formType = "WAVE";
    EXPECT_EQ (parse (other, &error), nullptr);
    EXPECT_TRUE (error.contains ("not a SoundFont"));

    auto compressed = TestSf2::sine();
    compressed.samples[0].type = 0x11;
    EXPECT_EQ (parse (compressed, &error), nullptr);
    EXPECT_TRUE (error.contains ("SF3")) << error;

    auto noSamples = TestSf2::sine();
    noSamples.samples.clear();
    EXPECT_EQ (parse (noSamples, &error), nullptr);
    EXPECT_FALSE (error.isEmpty());

    // A null pointer is refused even though the size claims 100 bytes.
    EXPECT_EQ (parseSoundFont (nullptr, 100, {}, {}, &error), nullptr);
    // A well-formed RIFF header of 12 bytes with the right form type and no chunks. Its size field
    // of 4 covers just that type, and the - 1 leaves out the literal's closing zero.
    const char tiny[] = "RIFF\x04\0\0\0sfbk";
    EXPECT_EQ (parseSoundFont (tiny, sizeof (tiny) - 1, {}, {}, &error), nullptr);
}

// Two outcomes are accepted for damaged input: null, or zones that keep the limits a player relies
// on when it indexes the sample data.
TEST (SoundFontSf2Parser, ToleratesTruncationAndCorruption)
{
    const auto valid = TestSf2::sine().build();

    // A RIFF size far past the end is cut at the data.
    auto oversized = valid;
    // These four bytes are the RIFF chunk's size field.
    oversized[4] = oversized[5] = oversized[6] = oversized[7] = 0xff;
    EXPECT_NE (parseSoundFont (oversized.data(), oversized.size(), {}, {}), nullptr);

    // Cuts at every byte of the first 200 and the last 1200 or so, where headers and tables lie,
    // and at every 997th byte in the long run of sample data between, where one cut is much like
    // another.
    for (size_t cut = 0; cut < valid.size(); cut += (cut < 200 || cut > valid.size() - 1200) ? 1 : 997)
    {
        // A copy of exactly the cut length puts any read past the cut outside the allocation,
        // where a memory checker can notice it.
        const std::vector<uint8_t> truncated (valid.begin(), valid.begin() + (long) cut);
        const auto data = parseSoundFont (truncated.data(), truncated.size(), {}, {});
        if (data == nullptr)
            continue;
        for (const auto& b : data->banks)
            for (const auto& p : b.presets)
                for (const auto& z : p.zones)
                {
                    // A zone needs at least two points and must end within the data.
                    ASSERT_TRUE (z.start + 1 < z.end && z.end <= data->pcmSize());
                }
    }

    // The seed is fixed and the standard defines this generator's sequence, so a failing round
    // comes back on the next run.
    std::mt19937 random (1234);
    for (int round = 0; round < 3000; ++round)
    {
        auto mutated = valid;
        const int edits = 1 + (int) (random() % 8);
        for (int e = 0; e < edits; ++e)
        {
            // Mostly hit the headers and tables, where the counts and offsets are.
            const size_t at = random() % 4 == 0 ? random() % mutated.size() : mutated.size() - 1 - random() % std::min<size_t> (mutated.size(), 1100);
            mutated[at] = (uint8_t) random();
        }
        const auto data = parseSoundFont (mutated.data(), mutated.size(), {}, {});
        if (data == nullptr)
            continue;
        for (const auto& b : data->banks)
            for (const auto& p : b.presets)
                for (const auto& z : p.zones)
                {
                    ASSERT_TRUE (z.start + 1 < z.end && z.end <= data->pcmSize());
                    // The loop must start inside the zone and may be empty, but it must not run
                    // backwards or past the zone's end.
                    ASSERT_TRUE (z.loopStart >= z.start && z.loopStart < z.end && z.loopEnd >= z.loopStart && z.loopEnd <= z.end);
                    ASSERT_TRUE (z.keyLo <= z.keyHi && z.velLo <= z.velHi);
                }
    }
}

TEST (SoundFontSf2Parser, RefusesPresetsThatMultiplyIntoTooManyZones)
{
    // 30000 presets over one instrument of 60000 bags: a 2 MB file whose
    // walks would take 1.8 billion steps, each making a zone when the bags
    // name a sample. Here they name none, so only the walk itself is long.
    auto bank = TestSf2::sine();
    bank.instruments[0].zones.assign (60000, { sf2Gen (17, 0) });
    bank.presets.assign (30000, { "Many", 0, 0, { { sf2Gen (41, 0) } } });

    // Both limits on zones give this same text, so a refusal for another reason, such as an
    // unreadable table, would not pass.
    juce::String error;
    EXPECT_EQ (parse (bank, &error), nullptr);
    EXPECT_EQ (error, "The SoundFont has more zones than can be loaded.");
}

TEST (SoundFontSf2Parser, AFewKilobytesOfPresetsCannotMakeMillionsOfZones)
{
    // 2048 presets over one instrument of 2047 bags that all name the sine:
    // about 100 KB, within the walks allowed, and every walk makes a zone.
    auto bank = TestSf2::sine();
    // The audio shrinks to 64 points with end and loop moved inside it, so the file's size is
    // nearly all tables.
    bank.sm24.clear();
    bank.pcm.resize (64);
    bank.samples[0].end = 60;
    bank.samples[0].loopStart = 10;
    bank.samples[0].loopEnd = 50;
    // 2048 presets times 2047 zones would make 4,192,256 zones.
    bank.instruments[0].zones.assign (2047, { sf2Gen (53, 0) });
    bank.presets.assign (2048, { "Many", 0, 0, { { sf2Gen (41, 0) } } });
    const auto bytes = bank.build();
    ASSERT_LT (bytes.size(), 128u * 1024u);

    // The lambda's result comes back as the exit code, 0 standing for a refusal with the right
    // message. The limit is 512 MiB, so a parser that built the zones before counting them would
    // show up in the memory use.
    const auto run = test::runWithinMemory (512ll << 20, [&bytes] {
        juce::String error;
        const auto data = parseSoundFont (bytes.data(), bytes.size(), {}, {}, &error);
        return data == nullptr && error == "The SoundFont has more zones than can be loaded." ? 0 : 1;
    });
    // The exit code means something only if the run came to its end, so this stops the test
    // otherwise.
    ASSERT_TRUE (run.finished);
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_LT (run.peakGrowth, 512ll << 20);

    // A large real bank's count still loads.
    bank.presets.resize (200);
    const auto data = parse (bank);
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (data->banks[0].presets[0].zones.size(), 2047u);
}

// Seconds are 2^(timecents / 1200), held between the two limits: 1200 gives 2 s, 8000 would give
// about 102 s and stops at 12, and -11999 gives just under 0.001 and is raised to it.
TEST (SoundFontSf2Parser, TimecentsConversion)
{
    EXPECT_FLOAT_EQ (timecentsToSeconds (-12000, 0.5f, 2.0f), 0.5f);
    EXPECT_FLOAT_EQ (timecentsToSeconds (-32768, 0.0f, 2.0f), 0.0f);
    EXPECT_FLOAT_EQ (timecentsToSeconds (1200, 0.0f, 10.0f), 2.0f);
    EXPECT_FLOAT_EQ (timecentsToSeconds (8000, 0.0f, 12.0f), 12.0f);
    EXPECT_FLOAT_EQ (timecentsToSeconds (-11999, 0.001f, 12.0f), 0.001f);
}
