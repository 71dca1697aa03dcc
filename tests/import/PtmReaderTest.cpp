// The PolyTracker reader over modules built byte by byte, and against
// libopenmpt (patterns, pitch) and libxmp (sample PCM) as independent oracles.
#include "DamagedModules.h"
#include "PtmFixture.h"
#include "RenderedPitch.h"

#include "import/module/ModuleImport.h"
#include "import/module/PtmReader.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::PtmFixture;

namespace
{
// Goes straight to the PolyTracker parser; the general entry point is tried separately in the
// first test.
bool readPtm (const juce::MemoryBlock& bytes, ImportedSong& song, juce::String& error)
{
    return parsePtmModule (ModuleBytes (bytes.getData(), bytes.getSize()), song, error);
}

// Records a failed read without stopping the test, and returns the song either way.
ImportedSong readOk (const PtmFixture& fixture)
{
    ImportedSong song;
    juce::String error;
    EXPECT_TRUE (readPtm (fixture.build(), song, error)) << error;
    return song;
}

// Throws if the position does not exist, so a song with too few rows or channels fails cleanly.
// Keep the song alive while using the reference.
const ImportedCell& cellOf (const ImportedSong& song, int pattern, int row, int channel)
{
    return song.patterns.at ((size_t) pattern).cells.at ((size_t) row).at ((size_t) channel);
}
} // namespace

TEST (PtmReader, RefusesWhatItCannotRead)
{
    const auto good = PtmFixture::example().build();
    ImportedSong song;
    juce::String error;
    // One byte less than the 608-byte fixed header.
    EXPECT_FALSE (readPtm (juce::MemoryBlock (good.getData(), 607), song, error));
    EXPECT_EQ (error, "Invalid PolyTracker (.PTM) header.");
    auto wrong = good;
    // Byte 47 is the final letter of the PTMF mark, which starts at 44.
    static_cast<char*> (wrong.getData())[47] = 'X';
    EXPECT_FALSE (readPtm (wrong, song, error));
    EXPECT_EQ (error, "Invalid PolyTracker (.PTM) header.");

    EXPECT_TRUE (readTrackerModuleData (good.getData(), good.getSize(), "song.ptm", song, error)) << error;
    EXPECT_EQ (song.formatName, "PolyTracker (.PTM)");
    EXPECT_EQ (song.title, "generated ptm");
    EXPECT_EQ (song.channelCount, 5);
    ASSERT_EQ (song.channelPans.size(), 5u);
    // The 4-bit pans span the full width: 0 is hard left and 15 hard right.
    EXPECT_FLOAT_EQ (song.channelPans[0], -1.0f);
    EXPECT_FLOAT_EQ (song.channelPans[1], 1.0f);
}

TEST (PtmReader, OrdersStopAtTheEndMarker)
{
    struct Case
    {
        std::vector<uint8_t> stored;
        std::vector<int> expected;
    };
    // In the first case the marker comes at once and in the last order 7 names no pattern, so both
    // fall back to pattern 0. In the middle case 5 is dropped as it lies past the two patterns,
    // and the 0 after the marker is not read.
    for (const auto& c : { Case { { 255, 0 }, { 0 } }, Case { { 1, 0, 5, 1, 255, 0 }, { 1, 0, 1 } }, Case { { 7 }, { 0 } } })
    {
        PtmFixture fixture;
        fixture.patterns.resize (2);
        fixture.orders = c.stored;
        EXPECT_EQ (readOk (fixture).orders, c.expected);
    }
}

TEST (PtmReader, CellsNotesVolumesAndEffects)
{
    PtmFixture fixture;
    fixture.samples.resize (2);
    fixture.patterns.resize (2);
    // Row 0 tries both ends of the note range, row 1 a note-off, row 2 volumes around the limit of
    // 64, and row 3 effects. The fixture has the default four channels, so the event on channel 9
    // must be skipped with all its bytes; the note in row 5 shows that the reader kept its place.
    fixture.patterns[0].events = {
        { 0, 0, 1, 1 }, { 0, 1, 116, 2 }, { 0, 2, 120, 3 }, { 0, 3, 121, 1 }, { 1, 0, 254, 0 },
        { 2, 0, -1, 0, -1, 0, 64 }, { 2, 1, -1, 0, -1, 0, 65 }, { 2, 2, -1, 0, -1, 0, 0 },
        { 3, 0, -1, 0, 0xF, 3 }, { 3, 1, -1, 0, 0xF, 0x90 }, { 3, 2, -1, 0, 0xD, 0x10 }, { 3, 3, -1, 0, 0x11, 0x22 },
        { 4, 9, 50, 1 }, // a channel past the count is read and dropped
        { 5, 0, 50, 1 },
    };
    fixture.patterns[1].absent = true;
    const auto song = readOk (fixture);
    // Notes come out 11 higher, so 1 becomes 12 and 50 becomes 61.
    EXPECT_EQ (cellOf (song, 0, 0, 0).note, 12);
    EXPECT_EQ (cellOf (song, 0, 0, 0).instrument, 0);
    EXPECT_EQ (cellOf (song, 0, 0, 1).note, 127);
    // 120 + 11 = 131 is held at 127, while 121 is past the last note and leaves the cell without
    // one.
    EXPECT_EQ (cellOf (song, 0, 0, 2).note, 127);
    EXPECT_EQ (cellOf (song, 0, 0, 2).instrument, ImportedCell::kEmpty); // sample 3 of 2
    EXPECT_EQ (cellOf (song, 0, 0, 3).note, ImportedCell::kEmpty);
    // Stored note 254 is the note-off.
    EXPECT_TRUE (cellOf (song, 0, 1, 0).isNoteOff());
    EXPECT_EQ (cellOf (song, 0, 2, 0).volume, 127);
    // 65 is past the maximum and is ignored, not held at 64. Volume 0 is a real value and must not
    // be mistaken for an absent one.
    EXPECT_EQ (cellOf (song, 0, 2, 1).volume, ImportedCell::kEmpty);
    EXPECT_EQ (cellOf (song, 0, 2, 2).volume, 0);
    EXPECT_EQ (cellOf (song, 0, 3, 0).speed, 3);
    EXPECT_EQ (cellOf (song, 0, 3, 1).fxCommand, 'F');
    // Command F with 3 sets the speed, but 0x90 is kept as a plain effect and sets no tempo.
    EXPECT_EQ (cellOf (song, 0, 3, 1).tempo, ImportedCell::kEmpty);
    // The break row is read as two decimal digits: 0x10 is row 10, not 16.
    EXPECT_EQ (cellOf (song, 0, 3, 2).breakRow, 10);
    EXPECT_TRUE (cellOf (song, 0, 3, 3).isEmpty());
    EXPECT_EQ (cellOf (song, 0, 5, 0).note, 61);
    // A pattern without data must still be in the list, so that order numbers go on pointing at
    // the right patterns.
    for (const auto& row : song.patterns[1].cells)
        for (const auto& cell : row)
            EXPECT_TRUE (cell.isEmpty());
}

TEST (PtmReader, SamplesUndoOneRunningByteSum)
{
    PtmFixture fixture;
    fixture.samples.resize (4);
    // The running sum gives 10, 20 and 0: -20 is stored as 236, and 20 + 236 = 256 wraps to 0.
    fixture.samples[0].stored = { 10, 10, (uint8_t) -20 };
    // This rate is not taken over: the sample comes out at 8363.
    fixture.samples[0].rate = 1999;
    fixture.samples[0].fileName = "FILE.SMP";
    // 0x1234 then 0x5678: bytes 34 12 78 56, stored as their running differences.
    fixture.samples[1].type = 1 | 4 | 8 | 16;
    // -2 becomes the bytes FE FF, which tests the sum across the sign bits too.
    fixture.samples[1].stored = PtmFixture::deltaCode16 ({ 0x1234, 0x5678, -2, 0 });
    fixture.samples[1].loopStart = 2;
    fixture.samples[1].loopEnd = 8;
    fixture.samples[1].rate = 22050;
    fixture.samples[2].type = 2;
    fixture.samples[2].stored = { 1, 2, 3, 4 };
    fixture.samples[3].stored = { 1, 2 };
    // Two bytes are stored but the entry states one, and the reader leaves the sample unusable.
    fixture.samples[3].declaredLength = 1;
    const auto song = readOk (fixture);
    const auto& eight = song.samples.at (0);
    ASSERT_EQ (eight.audio.getNumSamples(), 3);
    EXPECT_FLOAT_EQ (eight.audio.getSample (0, 0), 10.0f / 128.0f);
    EXPECT_FLOAT_EQ (eight.audio.getSample (0, 1), 20.0f / 128.0f);
    EXPECT_FLOAT_EQ (eight.audio.getSample (0, 2), 0.0f);
    EXPECT_DOUBLE_EQ (eight.c5Speed, 8363.0);
    // Without a name of its own, a sample takes its file name; with neither, as in the next one,
    // it is numbered from one.
    EXPECT_EQ (eight.name, "FILE.SMP");
    const auto& sixteen = song.samples.at (1);
    ASSERT_EQ (sixteen.audio.getNumSamples(), 4);
    EXPECT_FLOAT_EQ (sixteen.audio.getSample (0, 0), (float) 0x1234 / 32768.0f);
    EXPECT_FLOAT_EQ (sixteen.audio.getSample (0, 1), (float) 0x5678 / 32768.0f);
    EXPECT_FLOAT_EQ (sixteen.audio.getSample (0, 2), -2.0f / 32768.0f);
    EXPECT_EQ (sixteen.loopMode, 2);
    // Byte positions 2 and 8 are halved to frames 1 and 4, as these are 16-bit frames.
    EXPECT_EQ (sixteen.loopStart, 1);
    EXPECT_EQ (sixteen.loopEnd, 4);
    EXPECT_DOUBLE_EQ (sixteen.c5Speed, 22050.0);
    EXPECT_EQ (sixteen.name, "PTM 02");
    EXPECT_FALSE (song.samples.at (2).isUsable());
    EXPECT_FALSE (song.samples.at (3).isUsable());
}

TEST (PtmReader, DamagedCopiesImportOrFailWithTheReadersMessage)
{
    // The home is created before the helper runs and removed after it returns, since the scratch
    // folder lies within reach of it.
    test::ScopedTempHome home;
    test::expectDamagedCopiesImportOrFail (PtmFixture::example().build(), "damaged.ptm", { "Invalid PolyTracker (.PTM) header." },
                                           home.home().getChildFile ("scratch"));
}

// Gives the tests that need the player libraries their own suite name; all behaviour comes from
// the base.
class PtmOracleTest : public test::TempHomeTest
{
};

TEST_F (PtmOracleTest, GeneratedModulesAgreeWithIndependentPlayers)
{
    if (test::Openmpt::load() == nullptr || test::Xmp::load() == nullptr)
        GTEST_SKIP() << "libopenmpt or libxmp is not installed; scripts/install-deps.sh installs them";
    scratch().createDirectory();
    const auto file = scratch().getChildFile ("generated.ptm");
    // libxmp refuses a pattern without data; the reader's side of that is checked above.
    auto fixture = PtmFixture::example();
    // The pattern has no events, so it now packs to 64 row ends: still silent, but with data to
    // point at.
    fixture.patterns[2].absent = false;
    const auto bytes = fixture.build();
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    // libopenmpt numbers PTM notes an octave under what it plays; the rendering test settles the pitch.
    const auto tally = test::compareWithOracles ({ file }, scratch().getChildFile ("samples"), test::xmEffectTiming,
                                                 [] (const juce::MemoryBlock&) { return true; }, false, -12);
    EXPECT_EQ (tally.compared, 1);
    // Two of three, because the last sample has type 2 and the reader does not make it usable.
    EXPECT_EQ (tally.samplesCompared, 2);
}

TEST_F (PtmOracleTest, NotesSoundAtThePitchTheOraclePlays)
{
    if (test::Openmpt::load() == nullptr)
        GTEST_SKIP() << "libopenmpt is not installed; scripts/install-deps.sh installs it";
    for (int note : { 25, 49, 61, 73 })
        for (bool is16Bit : { false, true })
        {
            PtmFixture fixture;
            // The instrument is 1 because this format counts samples from one; it selects
            // samples[0].
            fixture.patterns[0].events = { { 0, 0, note, 1 } };
            const auto wave = test::squareWave (64, 32, is16Bit ? 20000 : 90);
            fixture.samples.resize (1);
            fixture.samples[0].type = (uint8_t) (1 | 4 | (is16Bit ? 16 : 0));
            fixture.samples[0].stored = is16Bit ? PtmFixture::deltaCode16 (wave) : PtmFixture::deltaCode8 (wave);
            // The loop end is in bytes, so the stored size covers the whole wave at either width.
            // The start stays at its default of 0.
            fixture.samples[0].loopEnd = (uint32_t) fixture.samples[0].stored.size();
            const auto song = readOk (fixture);
            const double theirs = test::renderedFrequency (fixture.build());
            const double ours = test::importedFrequency (song.samples.at (0), cellOf (song, 0, 0, 0).note, 32);
            // The ratio is checked rather than the difference in Hz, so the same 1% holds for low
            // and high notes.
            EXPECT_NEAR (ours / theirs, 1.0, 0.01) << "note " << note << (is16Bit ? " 16-bit" : " 8-bit") << ": " << ours
                                                   << " Hz against " << theirs;
        }
}
