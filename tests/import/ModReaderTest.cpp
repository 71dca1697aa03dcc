// The bytes view, the ProTracker command translation and the MOD reader,
// over modules built byte by byte.
#include "ModFixture.h"
#include "TrackerOracle.h"

#include "import/module/ModReader.h"
#include "import/module/ModuleEffects.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::ModFixture;

namespace
{
bool readMod (const juce::MemoryBlock& bytes, ImportedSong& song, juce::String& error)
{
    return readModModule (ModuleBytes (bytes.getData(), bytes.getSize()), song, error);
}

ImportedSong readOk (const ModFixture& fixture)
{
    ImportedSong song;
    juce::String error;
    EXPECT_TRUE (readMod (fixture.build(), song, error)) << error;
    return song;
}
} // namespace

TEST (ModuleBytes, ReadsOutsideTheDataAsZeroWithoutWrapping)
{
    const uint8_t data[] = { 0x12, 0x34, 0x56, 0x78, ' ', 'A', 0x01, 'b', ' ', 0, 'z' };
    const ModuleBytes bytes (data, sizeof (data));
    EXPECT_EQ (bytes.u16be (0), 0x1234);
    EXPECT_EQ (bytes.u16le (0), 0x3412);
    EXPECT_EQ (bytes.u32be (0), 0x12345678u);
    EXPECT_EQ (bytes.u32le (0), 0x78563412u);
    EXPECT_EQ (bytes.u16be (10), 0); // one byte left
    EXPECT_EQ (bytes.u32le (8), 0u);
    // Offsets a hostile header can announce: the sums must not wrap back into the data.
    EXPECT_FALSE (bytes.has (UINT64_MAX - 1, 4));
    EXPECT_FALSE (bytes.has (2, UINT64_MAX));
    EXPECT_EQ (bytes.u32be (UINT64_MAX - 2), 0u);
    EXPECT_EQ (bytes.u8 (UINT64_MAX), 0);
    EXPECT_EQ (ModuleBytes::advance (UINT64_MAX - 1, 4), UINT64_MAX);
    EXPECT_FALSE (bytes.matches (UINT64_MAX - 1, "zz"));

    EXPECT_EQ (bytes.readFixedAsciiString (4, 6), "Ab"); // control byte dropped, blanks trimmed
    EXPECT_EQ (bytes.readFixedAsciiString (4, 100), "Ab"); // stops at the zero byte
    EXPECT_EQ (bytes.readFixedAsciiString (10, 100), "z");
    EXPECT_EQ (bytes.readFixedAsciiString (11, 4), "");
    EXPECT_EQ (bytes.readFixedAsciiString (UINT64_MAX, UINT64_MAX), "");
    EXPECT_EQ (ModuleBytes (nullptr, 100).size(), 0u);
}

TEST (ModuleBytes, ChannelCountFromTheSignature)
{
    const std::pair<const char*, int> cases[] = {
        { "M.K.", 4 }, { "M!K!", 4 }, { "M&K!", 4 }, { "N.T.", 4 }, { "FLT4", 4 }, { "EXO4", 4 }, { "NSMS", 4 },
        { "FA04", 4 }, { "FA06", 6 }, { "CD61", 6 }, { "OCTA", 8 }, { "CD81", 8 }, { "FLT8", 8 }, { "EXO8", 8 },
        { "FA08", 8 }, { "1CHN", 1 }, { "9CHN", 9 }, { "0CHN", 0 }, { "10CH", 10 }, { "32CH", 32 }, { "02CH", 2 },
        { "01CH", 0 }, { "33CH", 0 }, { "40CH", 0 }, { "TDZ1", 1 }, { "TDZ9", 9 }, { "TDZ0", 0 }, { "m.k.", 0 },
        { "\0\0\0\0", 0 },
    };
    for (const auto& [signature, channels] : cases)
    {
        std::vector<uint8_t> data (1084, 0);
        std::memcpy (data.data() + 1080, signature, 4);
        EXPECT_EQ (getModChannelCount (ModuleBytes (data.data(), data.size())), channels) << signature;
    }
    std::vector<uint8_t> shortData (1083, 0);
    std::memcpy (shortData.data() + 1079, "xM.K", 4);
    EXPECT_EQ (getModChannelCount (ModuleBytes (shortData.data(), shortData.size())), 0);
}

TEST (ModEffects, ProTrackerCommandsIntoTrackerCells)
{
    struct Case
    {
        int command;
        uint8_t parameter;
        char letter;
        uint8_t fxParam;
        int volume, pan, delay, speed, tempo, breakRow, jumpOrder;
    };
    // -1: the field stays empty (break and jump: not set).
    const Case cases[] = {
        { 0x0, 0x00, 0, 0, -1, -1, 0, -1, -1, -1, -1 },  { 0x0, 0x37, '0', 0x37, -1, -1, 0, -1, -1, -1, -1 },
        { 0x1, 0x00, 0, 0, -1, -1, 0, -1, -1, -1, -1 },   { 0x2, 0x05, '2', 0x05, -1, -1, 0, -1, -1, -1, -1 },
        { 0x3, 0x00, '3', 0x00, -1, -1, 0, -1, -1, -1, -1 }, { 0x4, 0x00, '4', 0x00, -1, -1, 0, -1, -1, -1, -1 },
        { 0x5, 0x34, '3', 0, -1, -1, 0, -1, -1, -1, -1 }, { 0x7, 0x34, 0, 0, -1, -1, 0, -1, -1, -1, -1 },
        { 0x6, 0x0F, '4', 0, -1, -1, 0, -1, -1, -1, -1 },
        { 0x8, 0xFF, 0, 0, -1, 127, 0, -1, -1, -1, -1 },  { 0x9, 0x00, '9', 0, -1, -1, 0, -1, -1, -1, -1 },
        { 0x9, 0x40, '9', 0x40, -1, -1, 0, -1, -1, -1, -1 }, { 0xA, 0x00, 0, 0, -1, -1, 0, -1, -1, -1, -1 },
        { 0xB, 0x07, 0, 0, -1, -1, 0, -1, -1, -1, 7 },    { 0xC, 0x40, 0, 0, 127, -1, 0, -1, -1, -1, -1 },
        { 0xC, 0x3F, 0, 0, 126, -1, 0, -1, -1, -1, -1 },  { 0xD, 0x3F, 0, 0, -1, -1, 0, -1, -1, 45, -1 },
        { 0xD, 0xFF, 0, 0, -1, -1, 0, -1, -1, 165, -1 },  { 0xE, 0x82, 0, 0, -1, 16, 0, -1, -1, -1, -1 },
        { 0xE, 0x93, 'E', 0x93, -1, -1, 0, -1, -1, -1, -1 }, { 0xE, 0xC2, 'E', 0xC2, -1, -1, 0, -1, -1, -1, -1 },
        { 0xE, 0xD3, 'E', 0xD3, -1, -1, 128, -1, -1, -1, -1 }, // 3 of 6 ticks: half a row
        { 0xE, 0x15, 0, 0, -1, -1, 0, -1, -1, -1, -1 },   { 0xE, 0xA1, 0, 0, -1, -1, 0, -1, -1, -1, -1 },
        { 0xE, 0xF1, 0, 0, -1, -1, 0, -1, -1, -1, -1 },   { 0xF, 0x00, 0, 0, -1, -1, 0, -1, -1, -1, -1 },
        { 0xF, 0x1F, 0, 0, -1, -1, 0, 31, -1, -1, -1 },   { 0xF, 0x20, 'F', 0x20, -1, -1, 0, -1, 32, -1, -1 },
    };
    for (const auto& c : cases)
    {
        ImportedCell cell;
        translateModEffect (c.command, c.parameter, cell);
        const auto what = juce::String::toHexString (c.command) + juce::String::toHexString (c.parameter);
        EXPECT_EQ (cell.fxCommand, c.letter) << what;
        EXPECT_EQ (cell.fxParam, c.fxParam) << what;
        EXPECT_EQ (cell.volume, c.volume) << what;
        EXPECT_EQ (cell.pan, c.pan) << what;
        EXPECT_EQ (cell.delay, c.delay) << what;
        EXPECT_EQ (cell.speed, c.speed) << what;
        EXPECT_EQ (cell.tempo, c.tempo) << what;
        EXPECT_EQ (cell.hasBreak, c.breakRow >= 0) << what;
        EXPECT_EQ (cell.breakRow, std::max (0, c.breakRow)) << what;
        EXPECT_EQ (cell.hasJump, c.jumpOrder >= 0) << what;
        EXPECT_EQ (cell.jumpOrder, std::max (0, c.jumpOrder)) << what;
        // 5xy and 6xy slide the volume beside the glide or the vibrato: x up, else y down.
        const int slide = c.command == 0x5 || c.command == 0x6 ? ((c.parameter >> 4) != 0 ? c.parameter >> 4 : -(c.parameter & 0x0F)) : 0;
        EXPECT_EQ (cell.volumeSlide, slide) << what;
    }
}

TEST (ModEffects, NoteDelayIsCountedInRowsAtTheSongsSpeed)
{
    // x ticks at speed s are x / s of a row, in 1/256 row, rounded up.
    EXPECT_EQ (ticksToRowDelay (1, 6), 43);
    EXPECT_EQ (ticksToRowDelay (1, 3), 86);
    EXPECT_EQ (ticksToRowDelay (2, 4), 128);
    EXPECT_EQ (ticksToRowDelay (5, 3), 255); // past the row: as late as a row allows
    EXPECT_EQ (ticksToRowDelay (0, 6), 0);
    EXPECT_EQ (ticksToRowDelay (15, 31), 124);
    // The player (six ticks a row) sounds a delayed note on the tick it was written for.
    for (int ticks = 1; ticks < 6; ++ticks)
        EXPECT_EQ (playerDelayTick (ticksToRowDelay (ticks, 6)), ticks) << ticks;
    EXPECT_EQ (playerDelayTick (0), 0);
    EXPECT_EQ (playerDelayTick (1), 1);

    ImportedCell atSpeed3;
    translateModEffect (0xE, 0xD1, atSpeed3, 3);
    EXPECT_EQ (atSpeed3.delay, 86);
}

TEST (ModEffects, SpeedAndTempoAsBeatsPerMinute)
{
    struct Case
    {
        double tempo;
        int speed, rowsPerBeat;
        bool beganAtSpeed6;
        double bpm;
    };
    const Case cases[] = {
        { 125, 6, 4, true, 125 },   { 125, 0, 4, true, 125 },  { 125, 3, 4, true, 250 }, { 125, 3, 8, true, 125 },
        { 150, 12, 4, true, 75 },   { 125, 3, 0, true, 300 },  { 125, 3, 1, true, 300 }, { 32, 31, 4, true, 30 },
        { 255, 1, 4, true, 300 },   { 20, 6, 4, true, 30 },
        // A song that began at speed 3 counts 8 rows a beat; speed 6 later is half its tempo.
        { 125, 6, 8, false, 62.5 }, { 125, 6, 4, false, 125 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (speedTempoToBpm (c.tempo, c.speed, c.rowsPerBeat, c.beganAtSpeed6), c.bpm, 1e-9)
            << c.tempo << " " << c.speed << " " << c.rowsPerBeat;
}

TEST (ModReader, PeriodsToNotes)
{
    const std::pair<int, int> cases[] = { { 428, 60 }, { 214, 72 }, { 856, 48 }, { 1712, 36 }, { 27, -1 }, { 1801, -1 },
                                          { 0, -1 },   { 28, 107 }, { 1800, 35 }, { 113, 83 }, { 404, 61 } };
    for (const auto& [period, note] : cases)
        EXPECT_EQ (modPeriodToNote (period), note) << period;
}

TEST (ModReader, HeaderOrdersAndPans)
{
    ModFixture fixture;
    fixture.title = "  Title\x01 ";
    fixture.signature = "FA06";
    fixture.afterSignature = { 0, 0, 0, 0 };
    fixture.channels = 6;
    fixture.songLength = 0; // counts as one position
    const auto song = readOk (fixture);
    EXPECT_EQ (song.formatName, "ProTracker MOD (6ch)");
    EXPECT_EQ (song.title, "Title");
    EXPECT_EQ (song.channelCount, 6);
    EXPECT_EQ (song.channelPans, (std::vector<float> { -0.42f, 0.42f, 0.42f, -0.42f, -0.42f, 0.42f }));
    EXPECT_EQ (song.orders, std::vector<int> { 0 });
    EXPECT_EQ (song.tempo, 125.0);
    EXPECT_EQ (song.speed, 6);

    fixture.songLength = 200;
    EXPECT_EQ (readOk (fixture).orders.size(), 128u);
}

TEST (ModReader, EveryOrderEntryCountsForThePatternsStored)
{
    // The song plays pattern 0 only, but pattern 3 sits in the table past the
    // song length: four patterns are stored and the samples follow all of them.
    ModFixture fixture;
    fixture.songLength = 1;
    fixture.orderTable[5] = 3;
    fixture.samples[0].data = velmora::test::rampSample (8);
    fixture.setCell (3, 63, 3, 428, 1);
    const auto song = readOk (fixture);
    ASSERT_EQ (song.patterns.size(), 4u);
    EXPECT_EQ (song.orders, std::vector<int> { 0 });
    EXPECT_EQ (song.patterns[3].cells[63][3].note, 60);
    ASSERT_EQ (song.samples[0].audio.getNumSamples(), 8);
    EXPECT_FLOAT_EQ (song.samples[0].audio.getSample (0, 1), -93.0f / 128.0f);

    auto bytes = fixture.build();
    bytes.setSize (1084 + 4 * 1024 - 1);
    ImportedSong truncated;
    juce::String error;
    EXPECT_FALSE (readMod (bytes, truncated, error));
    EXPECT_EQ (error, "MOD file truncated inside pattern data.");
}

TEST (ModReader, EightChannelLayoutsOfStartrekkerAndDigitalTracker)
{
    // Startrekker's FLT8 stores each 8-channel pattern as two 4-channel
    // halves, and its order table counts halves: the bytes of a 4-channel
    // module of four patterns played 0, 2 are an 8-channel module of two.
    ModFixture halves;
    halves.songLength = 2;
    halves.orderTable[1] = 2;
    halves.orderTable[2] = 3; // past the song length, but stored
    for (int quarter = 0; quarter < 4; ++quarter)
        for (int channel = 0; channel < 4; ++channel)
            halves.setCell (quarter, 63, channel, 428, quarter * 4 + channel + 1);
    halves.samples[0].data = velmora::test::rampSample (8);
    halves.signature = "FLT8";
    const auto flt8 = readOk (halves);
    EXPECT_EQ (flt8.channelCount, 8);
    EXPECT_EQ (flt8.orders, (std::vector<int> { 0, 1 }));
    ASSERT_EQ (flt8.patterns.size(), 2u);
    for (int p = 0; p < 2; ++p)
        for (int channel = 0; channel < 8; ++channel)
            EXPECT_EQ (flt8.patterns[(size_t) p].cells[63][(size_t) channel].instrument, p * 8 + channel)
                << "pattern " << p << " channel " << channel;
    ASSERT_EQ (flt8.samples[0].audio.getNumSamples(), 8); // right after the four halves
    EXPECT_FLOAT_EQ (flt8.samples[0].audio.getSample (0, 1), -93.0f / 128.0f);

    // Digital Tracker's FA0x signatures are followed by four bytes of its own.
    for (const auto& [signature, channels] : { std::pair { "FA08", 8 }, std::pair { "FA04", 4 }, std::pair { "FA06", 6 } })
    {
        ModFixture tracker;
        tracker.signature = signature;
        tracker.channels = channels;
        tracker.afterSignature = { 0, 0, 0, 0x40 };
        tracker.setCell (0, 0, channels - 1, 214, 2, 0xC, 0x10);
        tracker.setCell (0, 63, 0, 856, 3);
        tracker.samples[0].data = velmora::test::rampSample (8);
        const auto song = readOk (tracker);
        SCOPED_TRACE (signature);
        const auto& first = song.patterns[0].cells[0][(size_t) channels - 1];
        EXPECT_EQ (first.note, 72);
        EXPECT_EQ (first.instrument, 1);
        EXPECT_EQ (first.volume, 32);
        EXPECT_EQ (song.patterns[0].cells[63][0].note, 48);
        EXPECT_FLOAT_EQ (song.samples[0].audio.getSample (0, 1), -93.0f / 128.0f);
    }
}

TEST (ModReader, CellsAndTheSpeedOfTheFirstRowPlayed)
{
    ModFixture fixture;
    fixture.songLength = 2;
    fixture.orderTable[0] = 1; // the song starts with pattern 1
    fixture.orderTable[1] = 0;
    fixture.setCell (1, 0, 0, 0, 0, 0xF, 0x03);
    fixture.setCell (1, 0, 1, 0, 0, 0xF, 0x96);
    fixture.setCell (1, 1, 2, 214, 31, 0xE, 0xD1);
    fixture.setCell (0, 0, 3, 856, 0x10, 0xC, 0x20);
    const auto song = readOk (fixture);
    EXPECT_EQ (song.speed, 3);
    EXPECT_EQ (song.tempo, 150.0);
    const auto& delayed = song.patterns[1].cells[1][2];
    EXPECT_EQ (delayed.note, 72);
    EXPECT_EQ (delayed.instrument, 30);
    EXPECT_EQ (delayed.delay, 86); // one tick at speed 3
    const auto& other = song.patterns[0].cells[0][3];
    EXPECT_EQ (other.note, 48);
    EXPECT_EQ (other.instrument, 15);
    EXPECT_EQ (other.volume, 64);
    EXPECT_TRUE (song.patterns[0].cells[1][0].isEmpty());
    EXPECT_EQ (song.omitted.commandsNotTranslated, 0);
    fixture.setCell (0, 2, 0, 0, 0, 0x7, 0x01);  // tremolo
    fixture.setCell (0, 3, 0, 0, 0, 0xE, 0x11);  // fine slide up
    EXPECT_EQ (readOk (fixture).omitted.commandsNotTranslated, 2);

    ImportedSong none;
    juce::String error;
    fixture.signature = "M.K ";
    EXPECT_FALSE (readMod (fixture.build(), none, error));
    EXPECT_EQ (error, "Unrecognized MOD signature at offset 1080.");
}

TEST (ModReader, Samples)
{
    ModFixture fixture;
    auto& looped = fixture.samples[0];
    looped.name = "lead";
    looped.data = velmora::test::rampSample (64);
    looped.fineTune = 0x08;
    looped.volume = 80; // clamped to 64
    looped.loopStartBytes = 16;
    looped.loopLengthBytes = 100; // runs past the end: ends with the audio
    fixture.samples[1].data = velmora::test::rampSample (2);
    fixture.samples[1].fineTune = 0x07;
    fixture.samples[1].volume = 32;
    fixture.samples[1].loopLengthBytes = 2; // too short to loop
    fixture.samples[3].data = velmora::test::rampSample (10);
    fixture.samples[3].declaredBytes = 40; // the file ends early

    const auto song = readOk (fixture);
    ASSERT_EQ (song.samples.size(), 31u);
    const auto& a = song.samples[0];
    EXPECT_EQ (a.name, "lead");
    EXPECT_EQ (a.fineTuneCents, -100.0f);
    EXPECT_EQ (a.volume, 1.0f);
    EXPECT_EQ (a.loopMode, 1);
    EXPECT_EQ (a.loopStart, 16);
    EXPECT_EQ (a.loopEnd, 64);
    EXPECT_NEAR (a.c5Speed, 8287.14, 0.01); // period 428 of the PAL clock

    const auto& b = song.samples[1];
    EXPECT_EQ (b.name, "MOD Sample 02");
    EXPECT_EQ (b.audio.getNumSamples(), 2);
    EXPECT_TRUE (b.isUsable());
    EXPECT_EQ (b.fineTuneCents, 87.5f);
    EXPECT_EQ (b.volume, 0.5f);
    EXPECT_EQ (b.loopMode, 0);

    EXPECT_EQ (song.samples[2].audio.getNumSamples(), 0);
    EXPECT_FALSE (song.samples[2].isUsable());
    EXPECT_EQ (song.samples[3].audio.getNumSamples(), 10);
    EXPECT_EQ (song.omitted.samplesNotRead, 0); // the cut-off sample is read as far as it goes

    // A header claiming data the file no longer holds is counted.
    fixture.samples[4].declaredBytes = 64;
    EXPECT_EQ (readOk (fixture).omitted.samplesNotRead, 1);
}

class ModLayoutOracleTest : public test::TempHomeTest
{
};

TEST_F (ModLayoutOracleTest, EightChannelLayoutsAgreeWithIndependentPlayers)
{
    if (test::Openmpt::load() == nullptr || test::Xmp::load() == nullptr)
        GTEST_SKIP() << "libopenmpt or libxmp is not installed; scripts/install-deps.sh installs them";
    scratch().createDirectory();
    const int periods[] = { 428, 381, 339, 320, 285, 254, 226, 214 };
    for (const auto* signature : { "FLT8", "FA08" })
    {
        const bool halves = juce::String (signature) == "FLT8";
        ModFixture fixture;
        fixture.signature = signature;
        if (! halves)
        {
            fixture.channels = 8;
            fixture.afterSignature = { 0, 0, 0, 0 };
        }
        fixture.songLength = 3;
        fixture.orderTable = {};
        fixture.orderTable[0] = 0;
        fixture.orderTable[1] = (uint8_t) (halves ? 2 : 1);
        fixture.orderTable[2] = 0;
        // Startrekker names each pattern by its first half, and stores the second after it.
        const int stored = halves ? 4 : 2;
        fixture.storedPatterns = stored;
        for (int p = 0; p < stored; ++p)
            for (int r = 0; r < 64; r += 3)
                for (int c = 0; c < fixture.channels; ++c)
                    fixture.setCell (p, r, c, periods[(p + r + c) % 8], 1 + (p * 5 + r + c) % 4);
        for (int s = 0; s < 4; ++s)
            fixture.samples[(size_t) s].data = test::rampSample (100 + 20 * s);
        const auto bytes = fixture.build();
        const auto file = scratch().getChildFile (juce::String ("generated-") + signature + ".mod");
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        SCOPED_TRACE (signature);
        // libxmp reads Digital Tracker's patterns and samples without its four
        // bytes, as libopenmpt does not: only FLT8's samples are compared.
        const auto tally = test::compareWithOracles ({ file }, scratch().getChildFile ("samples"), test::xmEffectTiming,
                                                     [] (const juce::MemoryBlock&) { return true; }, false, 0, halves);
        EXPECT_EQ (tally.compared, 1);
        EXPECT_EQ (tally.samplesCompared, halves ? 4 : 0);
    }
}
