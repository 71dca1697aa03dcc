// The Digital Tracker reader over modules built chunk by chunk, and against
// libopenmpt (patterns, pitch) and libxmp (sample PCM) as independent oracles.
#include "DamagedModules.h"
#include "DtmFixture.h"
#include "RenderedPitch.h"

#include "import/module/DtmReader.h"
#include "import/module/ModuleImport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::DtmFixture;

namespace
{
// Goes straight to the DTM parser, without the file name that readTrackerModuleData takes.
bool readDtm (const juce::MemoryBlock& bytes, ImportedSong& song, juce::String& error)
{
    return parseDtmModule (ModuleBytes (bytes.getData(), bytes.getSize()), song, error);
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
// parse the song is still returned, and the caller's checks run on whatever it holds.
ImportedSong readOk (const DtmFixture& fixture)
{
    ImportedSong song;
    juce::String error;
    EXPECT_TRUE (readDtm (fixture.build(), song, error)) << error;
    return song;
}

// Takes a pattern index, not a position in the order list. at() throws when the reader made fewer
// patterns, rows or channels than expected, instead of reading out of bounds. The reference points
// into song, which must outlive it.
const ImportedCell& cellOf (const ImportedSong& song, int pattern, int row, int channel)
{
    return song.patterns.at ((size_t) pattern).cells.at ((size_t) row).at ((size_t) channel);
}
} // namespace

TEST (DtmReader, RefusesWhatItCannotRead)
{
    const auto good = DtmFixture::example().build();
    ImportedSong song;
    juce::String error;
    // Seven bytes are one short of a chunk's id and size.
    EXPECT_FALSE (readDtm (juce::MemoryBlock (good.getData(), 7), song, error));
    EXPECT_EQ (error, "Invalid Digital Tracker (.DTM) header.");
    auto wrong = good;
    // Changes the first dot of the D.T. id in a deep copy, so good is still intact for the checks
    // below.
    static_cast<char*> (wrong.getData())[1] = 'X';
    EXPECT_FALSE (readDtm (wrong, song, error));
    EXPECT_EQ (error, "Invalid Digital Tracker (.DTM) header.");
    // Header, orders and nothing else.
    EXPECT_FALSE (readDtm (juce::MemoryBlock (good.getData(), 8 + 34 + 8 + 12), song, error));
    // The cut falls on a chunk boundary: 8 + 34 bytes are the D.T. chunk and 8 + 12 the S.Q.
    // chunk, whose data is eight bytes of fields and four orders.
    EXPECT_EQ (error, "Digital Tracker file contains no patterns.");

    EXPECT_TRUE (readTrackerModuleData (good.getData(), good.getSize(), "song.dtm", song, error)) << error;
    EXPECT_EQ (song.formatName, "Digital Tracker (.DTM)");
    EXPECT_EQ (song.title, "generated dtm");
    EXPECT_EQ (song.speed, 5);
    EXPECT_EQ (song.tempo, 140.0);
    EXPECT_EQ (song.channelCount, 6);
}

TEST (DtmReader, HeaderValuesOutsideTheirRangeKeepTheDefaults)
{
    // The pairs sit at the edges: speeds 0 and 32, tempos 31 and 256. The fixture's own 6 and 125
    // are overwritten first, so the expected values must come from the reader.
    for (const auto& [speed, tempo] : { std::pair { 0, 31 }, std::pair { 32, 256 } })
    {
        DtmFixture fixture;
        fixture.speed = speed;
        fixture.tempo = tempo;
        const auto song = readOk (fixture);
        EXPECT_EQ (song.speed, 6);
        EXPECT_EQ (song.tempo, 125.0);
    }
}

TEST (DtmReader, CellsNotesVolumesAndEffects)
{
    DtmFixture fixture;
    // Blank instruments are enough, since only their number decides whether a cell's instrument is
    // kept.
    fixture.instruments.resize (2);
    fixture.patterns[0].cells = { { 0, 0, 0x31, 0, 1 }, { 0, 1, 0x8C, 10, 2 }, { 0, 2, 0x30, 0, 3 }, { 0, 3, 0x3D, 5 },
                                  { 1, 0, 0, 10, 0, 12, 64 }, { 1, 1, 0, 0, 0, 15, 4 }, { 1, 2, 0, 0, 0, 15, 0x80 },
                                  { 1, 3, 0, 0, 0, 0xB, 2 } };
    const auto song = readOk (fixture);
    // Expected notes follow octave * 12 + semitone + 11, with the octave in the high nibble: 0x31
    // gives 36 + 1 + 11 = 48 and 0x8C gives 96 + 12 + 11 = 119. The low nibbles 0 and 13 in
    // channels 2 and 3 name none of the twelve semitones, so those notes stay empty.
    EXPECT_EQ (cellOf (song, 0, 0, 0).note, 48);
    EXPECT_EQ (cellOf (song, 0, 0, 0).instrument, 0);
    EXPECT_EQ (cellOf (song, 0, 0, 1).note, 119);
    // The stored 10 is doubled. The same scale would take the 64 of the volume command below to
    // 128, which is held at 127.
    EXPECT_EQ (cellOf (song, 0, 0, 1).volume, 20);
    EXPECT_EQ (cellOf (song, 0, 0, 2).note, ImportedCell::kEmpty);
    EXPECT_EQ (cellOf (song, 0, 0, 2).instrument, ImportedCell::kEmpty); // instrument 3 of 2
    EXPECT_EQ (cellOf (song, 0, 0, 3).note, ImportedCell::kEmpty);
    EXPECT_EQ (cellOf (song, 0, 1, 0).volume, 127); // the command replaces the column's volume
    EXPECT_EQ (cellOf (song, 0, 1, 1).speed, 4);
    // Parameter 0x80 stays a plain F command and sets no tempo, whereas 4 in the channel before it
    // becomes a speed.
    EXPECT_EQ (cellOf (song, 0, 1, 2).fxCommand, 'F');
    EXPECT_EQ (cellOf (song, 0, 1, 2).tempo, ImportedCell::kEmpty);
    EXPECT_TRUE (cellOf (song, 0, 1, 3).hasJump);
}

// Before 2.04, Digital Tracker wrote ProTracker cells (pattern format 0):
// a period, the sample number split over two nibbles, command and parameter.
DtmFixture proTrackerExample()
{
    auto f = DtmFixture::example();
    f.proTrackerCells = true;
    const int periods[] = { 428, 214, 856, 381, 170, 1016 };
    // Runs on across patterns, so the nine cells of example() take the six periods in turn and the
    // last three start over at 428. Replacing the notes is necessary because the old layout stores
    // a period where the new one has a note byte.
    int next = 0;
    for (auto& pattern : f.patterns)
        for (auto& cell : pattern.cells)
            cell.note = periods[next++ % 6];
    return f;
}

TEST (DtmReader, ProTrackerCellsOfVersionsBefore204)
{
    DtmFixture fixture;
    fixture.proTrackerCells = true;
    // With 18 instruments, 17 is valid yet needs both nibbles of the split number, while 19 is
    // just out of range.
    fixture.instruments.resize (18);
    fixture.patterns[0].cells = { { 0, 0, 428, 0, 1 }, { 0, 1, 214, 0, 17, 0xA, 0x04 }, { 0, 2, 856, 0, 2, 12, 0x20 },
                                  { 0, 3, 0, 0, 0, 15, 3 }, { 1, 0, 27, 0, 19 } };
    const auto song = readOk (fixture);
    // Halving the period raises the note by an octave: 428 is 60, 214 is 72 and 856 is 48.
    EXPECT_EQ (cellOf (song, 0, 0, 0).note, 60);
    EXPECT_EQ (cellOf (song, 0, 0, 0).instrument, 0);
    EXPECT_EQ (cellOf (song, 0, 0, 1).note, 72);
    EXPECT_EQ (cellOf (song, 0, 0, 1).instrument, 16);
    EXPECT_EQ (cellOf (song, 0, 0, 1).fxCommand, 'A');
    EXPECT_EQ (cellOf (song, 0, 0, 2).note, 48);
    // Parameter 0x20 is 32, doubled to 64 as in the newer layout.
    EXPECT_EQ (cellOf (song, 0, 0, 2).volume, 64);
    EXPECT_EQ (cellOf (song, 0, 0, 3).speed, 3);
    EXPECT_EQ (cellOf (song, 0, 1, 0).note, ImportedCell::kEmpty); // period 27
    EXPECT_EQ (cellOf (song, 0, 1, 0).instrument, ImportedCell::kEmpty); // 19 of 18
}

TEST (DtmReader, ChunksInAnyOrderAndCountsTheyDoNotKeep)
{
    // Patterns before the instruments and the channel count: no instrument, eight channels.
    auto early = DtmFixture::example();
    early.patternsFirst = true;
    auto song = readOk (early);
    // Row 0 keeps its place even when rows of six cells are taken as rows of eight. From row 1 on,
    // cells would shift: the seventh cell in the file is row 1, channel 0, but counts as row 0,
    // channel 6 at a width of eight.
    EXPECT_EQ (cellOf (song, 0, 0, 0).note, 48);
    EXPECT_EQ (cellOf (song, 0, 0, 0).instrument, ImportedCell::kEmpty);
    EXPECT_EQ (song.patterns[0].channels, 8);

    // A pattern numbered past the announced count grows the list; the gap is silent.
    DtmFixture grown;
    // The only pattern stored carries number 10, so the list must reach 11 entries although PATT
    // announces four.
    grown.declaredPatterns = 4;
    grown.patterns[0].number = 10;
    grown.patterns[0].cells = { { 0, 0, 0x31 } };
    song = readOk (grown);
    ASSERT_EQ (song.patterns.size(), 11u);
    EXPECT_EQ (cellOf (song, 10, 0, 0).note, 48);
    // Pattern 5 has no chunk of its own; it is expected to have 64 rows and the channel count from
    // PATT.
    EXPECT_EQ (song.patterns[5].rows, 64);
    EXPECT_EQ (song.patterns[5].channels, 4);

    // A body longer than its rows is read no further; a number past 255 is dropped.
    DtmFixture bounded;
    // The first pattern needs 2 * 4 = 8 cells but carries 5008. The second is numbered 300, and
    // its note must not turn up in slot 1, which exists only because PATT announces two patterns.
    bounded.patterns = { { -1, 2, { { 1, 3, 0x31 } }, 5000 }, { 300, 64, { { 0, 0, 0x31 } } } };
    song = readOk (bounded);
    ASSERT_EQ (song.patterns.size(), 2u);
    EXPECT_EQ (song.patterns[0].rows, 2);
    EXPECT_EQ (cellOf (song, 0, 1, 3).note, 48);
    EXPECT_TRUE (cellOf (song, 1, 0, 0).isEmpty());
}

TEST (DtmReader, SamplesFillOnlyInstrumentsThatExist)
{
    DtmFixture fixture;
    std::vector<int> stereo16;
    // The right channel is the negated left one, so swapped or wrongly split channels show up in
    // the checks of frame 7.
    for (int i = 0; i < 2500; ++i)
    {
        stereo16.push_back (i);
        stereo16.push_back (-i);
    }
    fixture.instruments = { { "", stereo16, true, 16, 0, 40, 64, 3999 }, { "eight", { 1, 2, 3, -128 }, false, 8, 1, 3, 80, 8000 },
                            { "orphan", { 5, 6 }, false, 8 } };
    // The chunk is still written, but instrument 2 gets no audio from it. It keeps its place in
    // the sample list and is merely not usable.
    fixture.instruments[2].daitNumber = 7; // names no instrument
    const auto song = readOk (fixture);
    ASSERT_EQ (song.samples.size(), 3u);
    const auto& wide = song.samples[0];
    EXPECT_EQ (wide.name, "DTM 01");
    // The rate of 3999 is not carried over as it stands; the reader is expected to put 24585 in
    // its place.
    EXPECT_DOUBLE_EQ (wide.c5Speed, 24585.0);
    ASSERT_EQ (wide.audio.getNumChannels(), 2);
    ASSERT_EQ (wide.audio.getNumSamples(), 2500);
    EXPECT_FLOAT_EQ (wide.audio.getSample (0, 7), 7.0f / 32768.0f);
    EXPECT_FLOAT_EQ (wide.audio.getSample (1, 7), -7.0f / 32768.0f);
    EXPECT_EQ (wide.loopMode, 1); // 40 bytes of four-byte frames
    EXPECT_EQ (wide.loopEnd, 10);
    const auto& eight = song.samples[1];
    ASSERT_EQ (eight.audio.getNumSamples(), 4);
    // Eight-bit values are divided by 128, so -128 lands on exactly -1.
    EXPECT_FLOAT_EQ (eight.audio.getSample (0, 3), -1.0f);
    EXPECT_EQ (eight.loopMode, 1);
    EXPECT_EQ (eight.loopStart, 1);
    // The end is exclusive: start 1 plus length 3 gives 4, the full length of the sample.
    EXPECT_EQ (eight.loopEnd, 4);
    EXPECT_FALSE (song.samples[2].isUsable());
}

TEST (DtmReader, DamagedCopiesImportOrFailWithTheReadersMessages)
{
    test::ScopedTempHome home;
    // The list holds the same two refusals as the first test. A reader that gains another message
    // needs it added here.
    test::expectDamagedCopiesImportOrFail (DtmFixture::example().build(), "damaged.dtm",
                                           { "Invalid Digital Tracker (.DTM) header.", "Digital Tracker file contains no patterns." },
                                           home.home().getChildFile ("scratch"));
}

// TEST_F takes the suite name from a class; this one adds nothing to its base, which supplies the
// scratch() folder used below.
class DtmOracleTest : public test::TempHomeTest
{
};

TEST_F (DtmOracleTest, GeneratedModulesAgreeWithIndependentPlayers)
{
    if (test::Openmpt::load() == nullptr || test::Xmp::load() == nullptr)
        GTEST_SKIP() << "libopenmpt or libxmp is not installed; scripts/install-deps.sh installs them";
    // The folder has to exist before the modules can be written into it.
    scratch().createDirectory();
    const auto file = scratch().getChildFile ("generated.dtm");
    const auto bytes = DtmFixture::example().build();
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto tally = test::compareWithOracles ({ file }, scratch().getChildFile ("samples"), test::xmEffectTiming,
                                                 [] (const juce::MemoryBlock&) { return true; }, false, 0, false);
    // Checking the count makes the test fail if the module was passed over instead of compared.
    EXPECT_EQ (tally.compared, 1);

    // Repeats the comparison with the same song in ProTracker cells, so both branches of the cell
    // writer are covered.
    const auto older = scratch().getChildFile ("older.dtm");
    const auto olderBytes = proTrackerExample().build();
    ASSERT_TRUE (older.replaceWithData (olderBytes.getData(), olderBytes.getSize()));
    EXPECT_EQ (test::compareWithOracles ({ older }, scratch().getChildFile ("samples"), test::xmEffectTiming,
                                         [] (const juce::MemoryBlock&) { return true; }, false, 0, false)
                   .compared,
               1);

    // libxmp takes a DAIT chunk's leading sample number for two bytes of
    // audio (libopenmpt skips it, as the reader does): past those, the
    // mono samples' bytes are the same.
    ImportedSong song;
    juce::String error;
    ASSERT_TRUE (readDtm (bytes, song, error)) << error;
    const auto decoded = test::Xmp::load()->decodedSamples (bytes);
    // Guards the indexing below, which reads the first two samples: the 8-bit square and the
    // 16-bit ramp, both mono.
    ASSERT_GE (decoded.size(), 2u);
    for (int s = 0; s < 2; ++s)
    {
        const auto& audio = song.samples[(size_t) s].audio;
        const int width = s == 1 ? 2 : 1;
        const auto& theirs = decoded[(size_t) s].frames;
        // Both sides have the same length although their contents are offset, so the loop has to
        // stop early by the shift. Of 256 frames, 254 are compared at 8 bits and 255 at 16 bits.
        ASSERT_EQ ((int) theirs.size(), audio.getNumSamples());
        const int shift = width == 1 ? 2 : 1;
        for (int f = 0; f + shift < audio.getNumSamples(); ++f)
        {
            // The flag belongs to the oracle's frame, so it is looked up at f + shift, the index
            // that would be compared.
            if (decoded[(size_t) s].isPlayerFrame (f + shift))
                continue;
            // Two bytes on: two 8-bit frames or one 16-bit frame.
            ASSERT_EQ (audio.getSample (0, f), theirs[(size_t) (f + shift)]) << "sample " << s << " frame " << f;
        }
    }
}

TEST_F (DtmOracleTest, NotesSoundAtThePitchTheOraclePlays)
{
    if (test::Openmpt::load() == nullptr)
        GTEST_SKIP() << "libopenmpt is not installed; scripts/install-deps.sh installs it";
    // Two cell layouts, four notes and two sample widths make 16 modules. The notes are periods in
    // one layout and octave and semitone nibbles in the other.
    for (bool proTrackerCells : { false, true })
    for (int note : proTrackerCells ? std::vector<int> { 856, 428, 226, 113 } : std::vector<int> { 0x21, 0x31, 0x45, 0x5C })
        for (int bits : { 8, 16 })
        {
            DtmFixture fixture;
            fixture.proTrackerCells = proTrackerCells;
            fixture.patterns[0].cells = { { 0, 0, note, 0, 1 } };
            const auto wave = test::squareWave (64, 32, bits == 16 ? 20000 : 90);
            // The loop covers the whole wave, so the tone does not end with the sample. Its length
            // is in bytes, hence twice the frame count at 16 bits.
            fixture.instruments = { { "wave", wave, false, bits, 0, (uint32_t) wave.size() * (uint32_t) (bits / 8), 64, 8363 } };
            const auto song = readOk (fixture);
            // Building again gives the same bytes that readOk parsed, so both frequencies describe
            // one module.
            const double theirs = test::renderedFrequency (fixture.build());
            const double ours = test::importedFrequency (song.samples.at (0), cellOf (song, 0, 0, 0).note, 32);
            // Comparing the ratio applies the same tolerance at every pitch. One percent is about
            // a sixth of a semitone, so a note that is off by one fails.
            EXPECT_NEAR (ours / theirs, 1.0, 0.01) << "note " << note << " " << bits << "-bit: " << ours << " Hz against " << theirs;
        }
}
