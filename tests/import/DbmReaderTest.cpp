// The DigiBooster Pro reader over modules built chunk by chunk, and against
// libopenmpt (patterns, pitch) and libxmp (sample PCM) as independent oracles.
#include "DamagedModules.h"
#include "DbmFixture.h"
#include "RenderedPitch.h"

#include "import/module/DbmReader.h"
#include "import/module/ModuleImport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::DbmFixture;

namespace
{
// Calls the DBM parser directly, without the format detection of readTrackerModuleData, so the
// error texts compared below are the parser's own.
bool readDbm (const juce::MemoryBlock& bytes, ImportedSong& song, juce::String& error)
{
    return parseDbmModule (ModuleBytes (bytes.getData(), bytes.getSize()), song, error);
}

// EXPECT is used because ASSERT needs a function returning void. After a failed read the song is
// still returned, and the caller's own checks go on to run against it.
ImportedSong readOk (const DbmFixture& fixture)
{
    ImportedSong song;
    juce::String error;
    EXPECT_TRUE (readDbm (fixture.build(), song, error)) << error;
    return song;
}

// All indices are 0-based, while the fixture's channels count from 1: an event on channel 1 is
// found at channel 0 here. The at() calls throw on a missing cell, which fails the test rather
// than reading out of range. The reference points into song, which must outlive it.
const ImportedCell& cellOf (const ImportedSong& song, int pattern, int row, int channel)
{
    return song.patterns.at ((size_t) pattern).cells.at ((size_t) row).at ((size_t) channel);
}
} // namespace

TEST (DbmReader, RefusesWhatItCannotRead)
{
    const auto good = DbmFixture::example().build();
    ImportedSong song;
    juce::String error;
    // Seven bytes are one short of the 8-byte file header.
    EXPECT_FALSE (readDbm (juce::MemoryBlock (good.getData(), 7), song, error));
    EXPECT_EQ (error, "Invalid DigiBooster Pro header.");
    auto wrong = good;
    static_cast<char*> (wrong.getData())[3] = '1';
    EXPECT_FALSE (readDbm (wrong, song, error));
    EXPECT_EQ (error, "Invalid DigiBooster Pro header.");
    auto early = DbmFixture::example();
    // With PATT ahead of INFO the pattern count is not yet known when the pattern data is met, and
    // the reader reports a module without patterns.
    early.pattBeforeInfo = true;
    EXPECT_FALSE (readDbm (early.build(), song, error));
    EXPECT_EQ (error, "DigiBooster Pro file contains no patterns.");

    // The same bytes through the general entry point, which has to recognise the format and fill
    // in its name.
    EXPECT_TRUE (readTrackerModuleData (good.getData(), good.getSize(), "song.dbm", song, error)) << error;
    EXPECT_EQ (song.formatName, "DigiBooster Pro (.DBM)");
    EXPECT_EQ (song.title, "generated dbm");
    EXPECT_EQ (song.channelCount, 6);
    EXPECT_EQ (song.orders, (std::vector<int> { 0, 1, 2, 1 }));
}

// Each event in the fixture has its expectation below, found by row and by channel minus one.
// Volumes of 0 to 64 are scaled to 0 to 127 and rounded: 32 gives 63.5, stored as 64, and 20 gives
// 39.7, stored as 40. Command 15 sets the speed for 6 but stays a plain 'F' effect for 140, with
// the tempo field left empty.
TEST (DbmReader, CellsNotesAndBothEffects)
{
    DbmFixture fixture;
    fixture.patterns.resize (2);
    fixture.orders = { 1, 2, 0 }; // 2 is the pattern count: left out
    fixture.patterns[0].events = {
        { 0, 1, 0x30, 1 }, { 0, 2, 0x9B }, { 0, 3, 31 }, { 0, 9, 0x40, 1 }, // channel 9 of 4 is dropped
        { 1, 1, -1, -1, 12, 64 }, { 1, 2, -1, -1, 12, 32 }, { 1, 3, -1, -1, 15, 6 }, { 1, 4, -1, -1, 15, 140 },
        { 2, 1, -1, -1, 0xA, 0x04, 12, 20 }, { 2, 2, -1, -1, 12, 20, 15, 3 }, { 2, 3, -1, -1, 0x13, 0x01 },
    };
    const auto song = readOk (fixture);
    EXPECT_EQ (song.orders, (std::vector<int> { 1, 0 }));
    EXPECT_EQ (cellOf (song, 0, 0, 0).note, 48);
    EXPECT_EQ (cellOf (song, 0, 0, 0).instrument, 0);
    EXPECT_EQ (cellOf (song, 0, 0, 1).note, 127);
    EXPECT_TRUE (cellOf (song, 0, 0, 2).isNoteOff());
    EXPECT_EQ (cellOf (song, 0, 1, 0).volume, 127);
    EXPECT_EQ (cellOf (song, 0, 1, 1).volume, 64);
    EXPECT_EQ (cellOf (song, 0, 1, 2).speed, 6);
    EXPECT_EQ (cellOf (song, 0, 1, 3).fxCommand, 'F');
    EXPECT_EQ (cellOf (song, 0, 1, 3).fxParam, 140);
    EXPECT_EQ (cellOf (song, 0, 1, 3).tempo, ImportedCell::kEmpty);
    // Both effects survive when they land in different fields: the slide keeps the effect column
    // while the volume command goes to the volume field.
    EXPECT_EQ (cellOf (song, 0, 2, 0).fxCommand, 'A');
    EXPECT_EQ (cellOf (song, 0, 2, 0).volume, 40);
    EXPECT_EQ (cellOf (song, 0, 2, 1).volume, 40);
    EXPECT_EQ (cellOf (song, 0, 2, 1).speed, 3);
    // Command 0x13 leaves nothing behind, so the cell counts as empty.
    EXPECT_TRUE (cellOf (song, 0, 2, 2).isEmpty());
}

// The song gets one sample per instrument, not per stored sample: three stored samples and four
// instruments give four.
TEST (DbmReader, InstrumentsCopyTheSamplesTheyName)
{
    auto fixture = DbmFixture::example();
    fixture.samples[2].declaredFrames = 100000; // the chunk ends after 256
    const auto song = readOk (fixture);
    ASSERT_EQ (song.samples.size(), 4u);
    const auto& square = song.samples[0];
    ASSERT_EQ (square.audio.getNumSamples(), 256);
    EXPECT_FLOAT_EQ (square.audio.getSample (0, 0), 90.0f / 128.0f);
    EXPECT_EQ (square.loopMode, 1);
    // Start 32 plus length 224; the loop end is one past the last looped frame.
    EXPECT_EQ (square.loopEnd, 256);
    const auto& ramp = song.samples[1];
    ASSERT_EQ (ramp.audio.getNumSamples(), 256);
    // Frame 1 of the ramp is 211 - 30000, scaled by 32768.
    EXPECT_FLOAT_EQ (ramp.audio.getSample (0, 1), 211.0f / 32768.0f - 30000.0f / 32768.0f);
    EXPECT_EQ (ramp.loopMode, 2);
    EXPECT_EQ (ramp.loopEnd, 210);
    EXPECT_DOUBLE_EQ (ramp.c5Speed, 16000.0);
    const auto& wide = song.samples[2];
    ASSERT_EQ (wide.audio.getNumSamples(), 256);
    EXPECT_NEAR (wide.audio.getSample (0, 0), -2000000000.0 / 2147483648.0, 1e-6);
    // The fourth shares the first's audio with a loop and volume of its own.
    const auto& shared = song.samples[3];
    // An instrument with an empty name is named after its 1-based position.
    EXPECT_EQ (shared.name, "DBM 04");
    ASSERT_EQ (shared.audio.getNumSamples(), 256);
    EXPECT_EQ (shared.audio.getSample (0, 17), square.audio.getSample (0, 17));
    EXPECT_EQ (shared.loopEnd, 100);
    EXPECT_FLOAT_EQ (shared.volume, 0.5f);
    // The stored rate of 1999 is not kept and reads as 8363, whereas the 16000 of the second
    // instrument passes through.
    EXPECT_DOUBLE_EQ (shared.c5Speed, 8363.0);
}

TEST (DbmReader, ASampleLongerThanItsChunkIsCut)
{
    DbmFixture fixture;
    // The second sample declares 1000 frames but the chunk ends after 3. The intact first sample
    // shows that the cut touches only the one that runs out.
    fixture.samples = { { 8, { 1, 2, 3 } }, { 8, { 5, 6, 7 }, 1000 } };
    fixture.instruments = { { "a", 1 }, { "b", 2 } };
    const auto song = readOk (fixture);
    ASSERT_EQ (song.samples.at (0).audio.getNumSamples(), 3);
    ASSERT_EQ (song.samples.at (1).audio.getNumSamples(), 3);
    EXPECT_FLOAT_EQ (song.samples[1].audio.getSample (0, 0), 5.0f / 128.0f);
}

TEST (DbmReader, HostileCountsStayBounded)
{
    // INFO claims 65535 patterns of which one is stored: no more than 256 are made.
    auto fixture = DbmFixture::example();
    auto bytes = fixture.build();
    auto* data = static_cast<uint8_t*> (bytes.getData());
    // Starts past the 8-byte file header and looks for the chunk id. The bound of 18 covers the
    // id, the size and the five counts, so the two writes stay inside the block.
    for (size_t at = 8; at + 18 <= bytes.getSize(); ++at)
        if (std::memcmp (data + at, "INFO", 4) == 0)
        {
            // Skips 8 bytes of id and size, then three 16-bit counts, to reach the pattern count.
            data[at + 8 + 6] = 0xFF;
            data[at + 8 + 7] = 0xFF;
            break;
        }
    ImportedSong song;
    juce::String error;
    ASSERT_TRUE (readDbm (bytes, song, error)) << error;
    EXPECT_EQ (song.patterns.size(), 256u);
    // Pattern 200 was never stored; it is made with the default 64 rows.
    EXPECT_EQ (song.patterns[200].rows, 64);

    // Instruments sharing one large sample: copies past the first are bounded.
    DbmFixture shared;
    shared.samples = { { 8, std::vector<int64_t> ((size_t) 1 << 20, 5) } };
    // One hundred instruments on a sample of 1048576 frames ask for 99 copies past the first and
    // are refused. The 39 copies left after the resize below are accepted, so the limit lies
    // between the two.
    shared.instruments.assign (100, { "copy", 1 });
    EXPECT_FALSE (readDbm (shared.build(), song, error));
    EXPECT_EQ (error, "DigiBooster Pro instruments share more sample data than can be imported.");
    shared.instruments.resize (40);
    EXPECT_TRUE (readDbm (shared.build(), song, error)) << error;
}

// The DSP echo is the player's own; the summary says how many notes play without it.
TEST (DbmReader, TheSummaryNamesTheEchoLeftOut)
{
    const auto folder = test::testDataDir().getChildFile ("import/classes");
    // The second module is the control: with no echo in use the count is 0 and the sentence must
    // be absent from the summary.
    for (const auto& [fixture, notes] : { std::pair { "l2_dbm_echo.dbm", 4 }, std::pair { "l2_dbm_no_echo.dbm", 0 } })
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (folder.getChildFile (fixture).loadFileAsData (bytes)) << fixture;
        ImportedSong song;
        juce::String error;
        ASSERT_TRUE (readDbm (bytes, song, error)) << error;
        EXPECT_EQ (song.omitted.notesWithoutEcho, notes) << fixture;
        EXPECT_EQ (describeOmissions (song.omitted).contains ("4 note(s) without their echo"), notes == 4) << fixture;
    }
}

TEST (DbmReader, DamagedCopiesImportOrFailWithTheReadersMessages)
{
    // The folder handed over lies inside the temporary home because the helper deletes it after
    // each successful conversion.
    test::ScopedTempHome home;
    test::expectDamagedCopiesImportOrFail (DbmFixture::example().build(), "damaged.dbm",
                                           { "Invalid DigiBooster Pro header.", "DigiBooster Pro file contains no patterns." },
                                           home.home().getChildFile ("scratch"));
}

class DbmOracleTest : public test::TempHomeTest
{
};

TEST_F (DbmOracleTest, GeneratedModulesAgreeWithIndependentPlayers)
{
    // Both libraries are needed for this comparison, so the test is skipped, not failed, when
    // either is missing.
    if (test::Openmpt::load() == nullptr || test::Xmp::load() == nullptr)
        GTEST_SKIP() << "libopenmpt or libxmp is not installed; scripts/install-deps.sh installs them";
    scratch().createDirectory();
    const auto file = scratch().getChildFile ("generated.dbm");
    const auto bytes = DbmFixture::example().build();
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto tally = test::compareWithOracles ({ file }, scratch().getChildFile ("samples"), test::xmEffectTiming,
                                                 [] (const juce::MemoryBlock&) { return true; }, true);
    EXPECT_EQ (tally.compared, 1);
    // Four instruments give four imported samples; without the one that plays the 32-bit sample,
    // three remain.
    EXPECT_EQ (tally.samplesCompared, 3); // libxmp reads no 32-bit samples
}

TEST_F (DbmOracleTest, NotesSoundAtThePitchTheOraclePlays)
{
    if (test::Openmpt::load() == nullptr)
        GTEST_SKIP() << "libopenmpt is not installed; scripts/install-deps.sh installs it";
    // Notes spread over several octaves, each with 8-bit and 16-bit data, so an error in the note
    // mapping or in the sample width shows up as a wrong frequency.
    for (int note : { 0x21, 0x30, 0x45, 0x5B })
        for (int bits : { 8, 16 })
        {
            DbmFixture fixture;
            fixture.patterns[0].events = { { 0, 1, note, 1 } };
            std::vector<int64_t> wave;
            // The amplitude follows the width: 20000 would not fit in 8 bits.
            for (int v : test::squareWave (64, 32, bits == 16 ? 20000 : 90))
                wave.push_back (v);
            fixture.samples = { { bits, wave } };
            // The loop spans the whole wave, so the note keeps sounding after the short sample has
            // played once.
            fixture.instruments = { { "wave", 1, 64, 8363, 0, (uint32_t) wave.size(), 1 } };
            const auto song = readOk (fixture);
            const double theirs = test::renderedFrequency (fixture.build());
            const double ours = test::importedFrequency (song.samples.at (0), cellOf (song, 0, 0, 0).note, 32);
            // One percent is far less than a semitone, which is about 6 percent, so a note off by
            // a single step fails.
            EXPECT_NEAR (ours / theirs, 1.0, 0.01) << "note " << note << " " << bits << "-bit: " << ours << " Hz against " << theirs;
        }
}
