// The MultiTracker reader over modules built byte by byte, and against
// libopenmpt (patterns, pitch) and libxmp (sample PCM) as independent oracles.
#include "DamagedModules.h"
#include "MtmFixture.h"
#include "RenderedPitch.h"

#include "import/module/ModuleImport.h"
#include "import/module/MtmReader.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::MtmFixture;

namespace
{
// Calls the MTM parser directly, so these tests do not depend on how readTrackerModuleData picks a
// reader; RefusesWhatItCannotRead goes through that route once.
bool readMtm (const juce::MemoryBlock& bytes, ImportedSong& song, juce::String& error)
{
    return parseMtmModule (ModuleBytes (bytes.getData(), bytes.getSize()), song, error);
}

// A failed read is recorded but does not stop the test: the song comes back as far as the parser
// filled it. Callers therefore check sizes with ASSERT or index with at() before they rely on its
// contents.
ImportedSong readOk (const MtmFixture& fixture)
{
    ImportedSong song;
    juce::String error;
    EXPECT_TRUE (readMtm (fixture.build(), song, error)) << error;
    return song;
}

// The reverse of readOk: a module that parses after all fails the expectation here, before the
// caller compares the message.
juce::String readError (const juce::MemoryBlock& bytes)
{
    ImportedSong song;
    juce::String error;
    EXPECT_FALSE (readMtm (bytes, song, error));
    return error;
}

// Each level is indexed with at(), so a pattern, row or channel the reader did not make throws
// instead of reading out of bounds. The reference points into the song, which must outlive it.
const ImportedCell& cellOf (const ImportedSong& song, int pattern, int row, int channel)
{
    return song.patterns.at ((size_t) pattern).cells.at ((size_t) row).at ((size_t) channel);
}
} // namespace

TEST (MtmReader, RefusesWhatItCannotRead)
{
    const auto good = MtmFixture::example().build();
    // The header takes 66 bytes, so 65 is the longest file that must still be refused for its size
    // alone.
    EXPECT_EQ (readError (juce::MemoryBlock (good.getData(), 65)), "Invalid MTM header.");
    auto wrong = good;
    static_cast<char*> (wrong.getData())[2] = 'X';
    EXPECT_EQ (readError (wrong), "Invalid MTM header.");
    // The example's records end at 66 + 4 x 37, its order list 128 bytes later.
    EXPECT_EQ (readError (juce::MemoryBlock (good.getData(), 66 + 37 + 10)), "Truncated MTM sample table.");
    // One byte short of the 128-byte order list. The cut above it falls ten bytes into the second
    // 37-byte sample record.
    EXPECT_EQ (readError (juce::MemoryBlock (good.getData(), 66 + 4 * 37 + 127)), "Truncated MTM order list.");
    // The example has five tracks of 192 bytes, 64 rows of three bytes each; the last byte of the
    // fifth is missing.
    EXPECT_EQ (readError (juce::MemoryBlock (good.getData(), 66 + 4 * 37 + 128 + 5 * 192 - 1)), "Truncated MTM track pool.");

    // Nothing is cut here: the header claims 100 tracks, 19,200 bytes, over a pool of three. The
    // size check has to use the declared count.
    MtmFixture lying;
    lying.tracks.resize (3);
    lying.declaredTracks = 100;
    EXPECT_EQ (readError (lying.build()), "Truncated MTM track pool.");

    ImportedSong song;
    juce::String error;
    EXPECT_TRUE (readTrackerModuleData (good.getData(), good.getSize(), "song.mtm", song, error)) << error;
    EXPECT_EQ (song.formatName, "MultiTracker (.MTM)");
    EXPECT_EQ (song.title, "generated mtm");
}

TEST (MtmReader, HeaderPansOrdersAndShape)
{
    // Pans run from 0 to 15 over -1 to 1, as pan / 7.5 - 1: 7 gives -0.0667, and 0xF0 keeps only
    // its low four bits, 0, which is hard left.
    MtmFixture fixture;
    fixture.channels = 4;
    fixture.pans[0] = 0;
    fixture.pans[1] = 7;
    fixture.pans[2] = 15;
    fixture.pans[3] = 0xF0; // the high bits are not a pan
    // A pattern length of 0 is read as one row, so every pattern has a row to play.
    fixture.rows = 0;
    fixture.orders = { 5, 9 };
    auto song = readOk (fixture);
    ASSERT_EQ (song.channelPans.size(), 4u);
    EXPECT_FLOAT_EQ (song.channelPans[0], -1.0f);
    EXPECT_NEAR (song.channelPans[1], -0.0667f, 1e-3);
    EXPECT_FLOAT_EQ (song.channelPans[2], 1.0f);
    EXPECT_FLOAT_EQ (song.channelPans[3], -1.0f);
    EXPECT_EQ (song.orders, std::vector<int> { 0 }); // every entry past the one pattern
    EXPECT_EQ (song.patterns.at (0).rows, 1);

    // Channel counts are held to 1 to 32: 0 becomes 1 and 40 becomes 32.
    fixture.channels = 0;
    EXPECT_EQ (readOk (fixture).channelCount, 1);
    fixture.channels = 40;
    EXPECT_EQ (readOk (fixture).channelCount, 32);
}

TEST (MtmReader, CellsComeFromTheSharedTracks)
{
    // Tracks are stored 64 rows long even in 16-row patterns, as libopenmpt
    // reads them; the second track starts 192 bytes into the pool.
    MtmFixture fixture;
    // Shorter than a stored track on purpose: if the reader stepped by 16 rows instead of 64, the
    // second track would be read from the wrong place.
    fixture.rows = 16;
    fixture.samples.resize (2);
    fixture.tracks = { {}, { { 0, 1, 1 }, { 1, 63, 2 }, { 2, 10, 3 }, { 3, 0, 0, 12, 40 }, { 4, 0, 0, 12, 64 }, { 5, 0, 0, 15, 3 },
                         { 6, 0, 0, 15, 0x7D }, { 7, 0, 0, 0xA, 0x20 }, { 8, 0, 0, 0xD, 0x12 } } };
    // Entries number tracks from 1 and 0 means none. Channels 0 and 1 share the second track, 7 is
    // past the two stored, and the last two channels must stay empty.
    fixture.patterns = { { 2, 2, 7, 0 } };
    const auto song = readOk (fixture);
    for (int channel : { 0, 1 })
    {
        // Note values are 36 below the imported notes, 1 to 37 and 63 to 99, while sample numbers
        // count from 1 and instruments from 0.
        EXPECT_EQ (cellOf (song, 0, 0, channel).note, 37);
        EXPECT_EQ (cellOf (song, 0, 0, channel).instrument, 0);
        EXPECT_EQ (cellOf (song, 0, 1, channel).note, 99);
        EXPECT_EQ (cellOf (song, 0, 1, channel).instrument, 1);
    }
    EXPECT_EQ (cellOf (song, 0, 2, 0).instrument, ImportedCell::kEmpty); // sample 3 of 2
    EXPECT_EQ (cellOf (song, 0, 3, 0).volume, 80);
    // Volumes double from the file's 0 to 64, as 40 to 80 above; 64 would give 128 and is held at
    // 127.
    EXPECT_EQ (cellOf (song, 0, 4, 0).volume, 127);
    EXPECT_EQ (cellOf (song, 0, 5, 0).speed, 3);
    // Parameter 3 sets the speed, but 0x7D stays a raw F command, and the cell's tempo is left
    // empty.
    EXPECT_EQ (cellOf (song, 0, 6, 0).fxCommand, 'F');
    EXPECT_EQ (cellOf (song, 0, 6, 0).fxParam, 0x7D);
    EXPECT_EQ (cellOf (song, 0, 6, 0).tempo, ImportedCell::kEmpty);
    EXPECT_EQ (cellOf (song, 0, 7, 0).fxCommand, 'A');
    EXPECT_TRUE (cellOf (song, 0, 8, 0).hasBreak);
    // The break row is written as two decimal digits, so 0x12 means row 12, not 18.
    EXPECT_EQ (cellOf (song, 0, 8, 0).breakRow, 12);
    EXPECT_EQ (song.patterns[0].rows, 16);
    for (int row = 0; row < 16; ++row)
    {
        EXPECT_TRUE (cellOf (song, 0, row, 2).isEmpty()) << "track 7 of 2, row " << row;
        EXPECT_TRUE (cellOf (song, 0, row, 3).isEmpty()) << "track 0, row " << row;
    }
}

TEST (MtmReader, PatternsPastACutTableAreStillShaped)
{
    // Without samples and comment the pattern table is the last thing in the file, so a cut
    // measured from the end lands in it. Entries take 64 bytes: removing 94 drops the third whole
    // and leaves 34 bytes of the second.
    auto fixture = MtmFixture::example();
    fixture.samples.clear();
    fixture.comment.clear();
    const auto full = fixture.build();
    // Cut inside the second pattern's entry.
    const auto cut = full.getSize() - 64 - 30;
    ImportedSong song;
    juce::String error;
    ASSERT_TRUE (readMtm (juce::MemoryBlock (full.getData(), cut), song, error)) << error;
    // All three patterns keep the full 64 rows and 6 channels, so a cell of the lost one can be
    // looked up and is simply empty.
    ASSERT_EQ (song.patterns.size(), 3u);
    for (const auto& pattern : song.patterns)
    {
        EXPECT_EQ (pattern.rows, 64);
        EXPECT_EQ (pattern.channels, 6);
        EXPECT_EQ (pattern.cells.size(), 64u);
    }
    EXPECT_EQ (cellOf (song, 0, 0, 0).note, 61);
    EXPECT_TRUE (cellOf (song, 2, 0, 0).isEmpty());
}

TEST (MtmReader, SamplesDecodeUnsignedAndLoop)
{
    MtmFixture fixture;
    fixture.comment = "abc";
    // The samples are stored back to back. Were the single byte of the second not stepped over,
    // the 16-bit words of the third would be read one byte off. The cut one comes last because its
    // declared 1,000 bytes would swallow any sample after it.
    fixture.samples = {
        { "eight", { 0x80, 0x00, 0xFF, 0x40 }, -1, 1, 4, 0x0F, 80, 0 },
        { "", { 0x07 }, -1, 0, 0, 0, 64, 0 }, // one byte: no audio, but it is stored
        { "sixteen", { 0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0xC0 }, -1, 0, 8, 0, 32, 1 },
        { "cut", { 0x80, 0x90 }, 1000, 0, 0, 0, 64, 0 },
    };
    const auto song = readOk (fixture);
    ASSERT_EQ (song.samples.size(), 4u);
    const auto& eight = song.samples[0];
    ASSERT_EQ (eight.audio.getNumSamples(), 4);
    // Unsigned bytes are centred on 0x80: 0x00 gives -1 and 0xFF gives 127/128. The 16-bit words
    // below are little-endian and centred on 0x8000, so 0xC000 gives 0.5.
    EXPECT_FLOAT_EQ (eight.audio.getSample (0, 0), 0.0f);
    EXPECT_FLOAT_EQ (eight.audio.getSample (0, 1), -1.0f);
    EXPECT_FLOAT_EQ (eight.audio.getSample (0, 2), 127.0f / 128.0f);
    EXPECT_EQ (eight.loopMode, 1);
    EXPECT_EQ (eight.loopStart, 1);
    EXPECT_EQ (eight.loopEnd, 4);
    // The fine tune is a signed four-bit number of eighths of a semitone: 0x0F is -1, or -12.5
    // cents. A volume of 80 is above the full 64 and is held at 1.
    EXPECT_FLOAT_EQ (eight.fineTuneCents, -12.5f);
    EXPECT_FLOAT_EQ (eight.volume, 1.0f);
    EXPECT_EQ (eight.rootNote, 60);
    EXPECT_DOUBLE_EQ (eight.c5Speed, 8363.0);

    EXPECT_EQ (song.samples[1].name, "MTM 02");
    EXPECT_FALSE (song.samples[1].isUsable());

    const auto& sixteen = song.samples[2];
    ASSERT_EQ (sixteen.audio.getNumSamples(), 4);
    EXPECT_FLOAT_EQ (sixteen.audio.getSample (0, 0), 0.0f);
    EXPECT_FLOAT_EQ (sixteen.audio.getSample (0, 1), -1.0f);
    EXPECT_FLOAT_EQ (sixteen.audio.getSample (0, 2), 32767.0f / 32768.0f);
    EXPECT_FLOAT_EQ (sixteen.audio.getSample (0, 3), 0.5f);
    EXPECT_EQ (sixteen.loopMode, 1); // bytes 0..8: frames 0..4
    EXPECT_EQ (sixteen.loopEnd, 4);

    // The file ends inside the last sample: what is there is read.
    ASSERT_EQ (song.samples[3].audio.getNumSamples(), 2);
    EXPECT_FLOAT_EQ (song.samples[3].audio.getSample (0, 1), 16.0f / 128.0f);
}

TEST (MtmReader, DamagedCopiesImportOrFailWithTheReadersMessages)
{
    // This test has no TempHomeTest fixture, so it makes its own temporary home, which must last
    // until the call below returns.
    test::ScopedTempHome home;
    test::expectDamagedCopiesImportOrFail (MtmFixture::example().build(), "damaged.mtm",
                                           { "Invalid MTM header.", "Truncated MTM sample table.", "Truncated MTM order list.",
                                             "Truncated MTM track pool." },
                                           home.home().getChildFile ("scratch"));
}

class MtmOracleTest : public test::TempHomeTest
{
};

TEST_F (MtmOracleTest, GeneratedModulesAgreeWithIndependentPlayers)
{
    // Checked in each test, not in a shared SetUp, because the pitch test needs libopenmpt alone.
    if (test::Openmpt::load() == nullptr || test::Xmp::load() == nullptr)
        GTEST_SKIP() << "libopenmpt or libxmp is not installed; scripts/install-deps.sh installs them";
    scratch().createDirectory();
    const auto file = scratch().getChildFile ("generated.mtm");
    // libxmp reads every MTM sample as 8-bit, where libopenmpt plays the
    // 16-bit flag (and the rendering test below agrees); PCM is compared
    // on the 8-bit ones, the 16-bit decoding is checked above.
    auto fixture = MtmFixture::example();
    // With the flag cleared, the 16-bit sample's bytes stay as they are and count as 8-bit data
    // for every reader.
    for (auto& sample : fixture.samples)
        sample.attributes = 0;
    const auto bytes = fixture.build();
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto tally = test::compareWithOracles ({ file }, scratch().getChildFile ("samples"), test::xmEffectTiming,
                                                 [] (const juce::MemoryBlock&) { return true; });
    // The counts matter as much as the comparison: without them, a run that passed over the file
    // or its samples would look like agreement.
    EXPECT_EQ (tally.compared, 1);
    EXPECT_EQ (tally.samplesCompared, 3); // all but the one-byte sample
}

TEST_F (MtmOracleTest, NotesSoundAtThePitchTheOraclePlays)
{
    if (test::Openmpt::load() == nullptr)
        GTEST_SKIP() << "libopenmpt is not installed; scripts/install-deps.sh installs it";
    // The values lie an octave apart, imported as notes 49, 61 and 73, so an error in the note
    // offset or in the rate shows in each.
    for (int value : { 13, 25, 37 })
        for (bool is16Bit : { false, true })
        {
            MtmFixture fixture;
            fixture.tracks = { { { 0, value, 1 } } };
            fixture.patterns = { { 1 } };
            const auto wave = test::squareWave (64, 32, is16Bit ? 20000 : 90);
            // Loop ends are given in bytes, so a 16-bit wave needs twice its frame count to loop
            // over its whole length.
            fixture.samples = { { "wave", MtmFixture::unsignedData (wave, is16Bit), -1, 0, (uint32_t) wave.size() * (is16Bit ? 2u : 1u),
                                  0, 64, (uint8_t) (is16Bit ? 1 : 0) } };
            const auto bytes = fixture.build();
            const auto song = readOk (fixture);
            const double theirs = test::renderedFrequency (bytes);
            // The 32 is the wave's period in frames, as given to squareWave. The 1% allowed is
            // about 17 cents, well under the 5.9% of a semitone.
            const double ours = test::importedFrequency (song.samples.at (0), cellOf (song, 0, 0, 0).note, 32);
            EXPECT_NEAR (ours / theirs, 1.0, 0.01) << "note value " << value << (is16Bit ? " 16-bit" : " 8-bit") << ": " << ours
                                                   << " Hz against " << theirs;
        }
}
