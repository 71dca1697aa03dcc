// The Oktalyzer reader over modules built chunk by chunk, and against
// libopenmpt (patterns, pitch) and libxmp (sample PCM) as independent oracles.
#include "DamagedModules.h"
#include "OktFixture.h"
#include "RenderedPitch.h"

#include "import/module/ModuleImport.h"
#include "import/module/OktReader.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::OktFixture;

namespace
{
// Calls the format's own parser directly, so no file name or extension plays a part in the result.
bool readOkt (const juce::MemoryBlock& bytes, ImportedSong& song, juce::String& error)
{
    return parseOktModule (ModuleBytes (bytes.getData(), bytes.getSize()), song, error);
}

// EXPECT is used because gtest's fatal ASSERT macros need a function returning void. After a
// failed read the caller therefore still gets the song, as far as it was filled.
ImportedSong readOk (const OktFixture& fixture)
{
    ImportedSong song;
    juce::String error;
    EXPECT_TRUE (readOkt (fixture.build(), song, error)) << error;
    return song;
}

// Bounds-checked access turns a missing pattern, row or channel into an exception that fails the
// test. The reference points into the song, which must outlive it.
const ImportedCell& cellOf (const ImportedSong& song, int pattern, int row, int channel)
{
    return song.patterns.at ((size_t) pattern).cells.at ((size_t) row).at ((size_t) channel);
}
} // namespace

TEST (OktReader, RefusesWhatItCannotRead)
{
    ImportedSong song;
    juce::String error;
    const auto good = OktFixture::example().build();
    // Seven bytes are one short of the eight-byte signature.
    EXPECT_FALSE (readOkt (juce::MemoryBlock (good.getData(), 7), song, error));
    EXPECT_EQ (error, "Invalid Oktalyzer header.");
    auto wrong = good;
    // Byte 7 is the last letter of the signature, so a check of the first seven alone would let
    // this copy through.
    static_cast<char*> (wrong.getData())[7] = 'X';
    EXPECT_FALSE (readOkt (wrong, song, error));
    EXPECT_EQ (error, "Invalid Oktalyzer header.");
    OktFixture none;
    // With no patterns the file states a count of zero and has no PBOD chunk, though its header is
    // sound.
    none.patterns.clear();
    EXPECT_FALSE (readOkt (none.build(), song, error));
    EXPECT_EQ (error, "Oktalyzer file contains no pattern blocks.");

    // The undamaged bytes also go through the general entry point. It reuses the song and error
    // left by the refused reads, so this also covers a read into objects used before.
    EXPECT_TRUE (readTrackerModuleData (good.getData(), good.getSize(), "song.okt", song, error)) << error;
    EXPECT_EQ (song.formatName, "Oktalyzer (.OKT)");
    EXPECT_EQ (song.speed, 5);
}

TEST (OktReader, ChannelFlagsSpeedAndOrders)
{
    struct Case
    {
        std::array<uint16_t, 4> flags;
        int channels;
    };
    // The last case holds a flag of 2, which must not split a channel: the count stays at 4.
    for (const auto& c : { Case { { 0, 1, 1, 0 }, 6 }, Case { { 1, 1, 1, 1 }, 8 }, Case { { 2, 0, 0, 0 }, 4 } })
    {
        OktFixture fixture;
        fixture.channelFlags = c.flags;
        const auto song = readOk (fixture);
        EXPECT_EQ (song.channelCount, c.channels);
        // Fatal on purpose, since the next lines index the pans without a bounds check.
        ASSERT_EQ ((int) song.channelPans.size(), c.channels);
        EXPECT_FLOAT_EQ (song.channelPans[1], 0.55f);
        EXPECT_FLOAT_EQ (song.channelPans[3], -0.55f);
    }
    // A stored speed is brought into the range 1 to 31: 0 becomes 1, 50 becomes 31, and 3 is kept.
    for (const auto& [stored, expected] : { std::pair { 0, 1 }, std::pair { 50, 31 }, std::pair { 3, 3 } })
    {
        OktFixture fixture;
        fixture.speed = stored;
        EXPECT_EQ (readOk (fixture).speed, expected);
    }

    struct Orders
    {
        int songLength;
        std::vector<uint8_t> stored;
        std::vector<int> expected;
    };
    // The module has two patterns. A length past the stored list uses the five orders there are, a
    // length of 0 uses the whole list, and 2 cuts it after two. Orders 7, 2 and 9 name no pattern
    // and are dropped; when nothing is left, the song falls back to pattern 0.
    for (const auto& c : { Orders { 10, { 0, 1, 0, 1, 1 }, { 0, 1, 0, 1, 1 } }, Orders { 0, { 1, 0, 1 }, { 1, 0, 1 } },
                           Orders { 2, { 1, 0, 1 }, { 1, 0 } }, Orders { -1, { 0, 7, 1, 2 }, { 0, 1 } },
                           Orders { -1, { 9 }, { 0 } } })
    {
        OktFixture fixture;
        fixture.patterns.resize (2);
        fixture.songLength = c.songLength;
        fixture.orders = c.stored;
        EXPECT_EQ (readOk (fixture).orders, c.expected) << c.songLength;
    }
}

TEST (OktReader, CellsNotesAndVolumes)
{
    OktFixture fixture;
    fixture.samples.resize (2);
    // Keeps the directory at two entries; the default 36 would make sample 9 a valid reference.
    fixture.sampleSlots = 2;
    // Pattern 0 states no rows and must come back with one. The cells under test go into pattern
    // 1, which has the default 64.
    fixture.patterns[0].rows = 0;
    fixture.patterns.push_back ({});
    // Row 0 holds the lowest and highest notes, a sample without a note, and note 37, one past the
    // top. Row 1 names a sample that does not exist, and row 2 tries command 31 on both sides of
    // its limit of 64, then a command that is not translated.
    fixture.patterns[1].cells = { { 0, 0, 1, 1 }, { 0, 1, 36, 0 }, { 0, 2, 0, 1 }, { 0, 3, 37, 1 }, { 1, 0, 5, 9 },
                                  { 2, 0, 0, 0, 31, 65 }, { 2, 1, 0, 0, 31, 40 }, { 2, 2, 0, 0, 31, 64 }, { 2, 3, 0, 0, 12, 3 } };
    const auto song = readOk (fixture);
    EXPECT_EQ (song.patterns[0].rows, 1);
    // Stored notes come out 47 higher: 1 becomes 48, 36 becomes 83 and 5 becomes 52.
    EXPECT_EQ (cellOf (song, 1, 0, 0).note, 48);
    EXPECT_EQ (cellOf (song, 1, 0, 0).instrument, 1);
    EXPECT_EQ (cellOf (song, 1, 0, 1).note, 83);
    EXPECT_EQ (cellOf (song, 1, 0, 1).instrument, 0);
    EXPECT_TRUE (cellOf (song, 1, 0, 2).isEmpty()); // a sample without a note is nothing
    EXPECT_TRUE (cellOf (song, 1, 0, 3).isEmpty());
    EXPECT_EQ (cellOf (song, 1, 1, 0).note, 52);
    EXPECT_EQ (cellOf (song, 1, 1, 0).instrument, ImportedCell::kEmpty); // sample 9 of 2
    EXPECT_EQ (cellOf (song, 1, 2, 0).volume, ImportedCell::kEmpty);
    // The expected values fit doubling with a cap at 127: 40 gives 80, and 64 would give 128.
    EXPECT_EQ (cellOf (song, 1, 2, 1).volume, 80);
    EXPECT_EQ (cellOf (song, 1, 2, 2).volume, 127);
    EXPECT_TRUE (cellOf (song, 1, 2, 3).isEmpty());
    EXPECT_EQ (song.omitted.commandsNotTranslated, 2); // the volume past 64 and command 12
}

TEST (OktReader, APatternBodyIsReadNoFurtherThanItsRows)
{
    OktFixture fixture;
    fixture.patterns[0].rows = 2;
    // The body grows to 2 + (2 * 4 + 4000) * 4 = 16034 bytes, so a reader that sized the pattern
    // by its chunk would find far more than two rows.
    fixture.patterns[0].extraCells = 4000;
    // The row 5 cell sits at byte 2 + 5 * 4 * 4 = 82, inside the extra cells.
    fixture.patterns[0].cells = { { 1, 3, 10, 0 }, { 5, 0, 12, 0 } }; // row 5 lies past the two rows
    const auto song = readOk (fixture);
    ASSERT_EQ (song.patterns[0].rows, 2);
    EXPECT_EQ (cellOf (song, 0, 1, 3).note, 57);
}

TEST (OktReader, SampleChunksGoToEntriesWithALength)
{
    OktFixture fixture;
    std::vector<int> values { 0, 64, -128, 127, 10 };
    // The second entry has neither length nor data, so the second SBOD chunk belongs to the third
    // entry. Matching chunks to entries by position alone would give the third sample's bytes to
    // the empty one.
    fixture.samples = { { "first", 1000, OktFixture::signedData (values), 1, 2, 80 }, { "", 0, {}, 0, 0, 64 },
                        { "third", 3, OktFixture::signedData ({ 5, 6, 7, 8 }), 0, 1, 10 } };
    fixture.sampleSlots = 3;
    const auto song = readOk (fixture);
    ASSERT_EQ (song.samples.size(), 3u);
    const auto& first = song.samples[0];
    ASSERT_EQ (first.audio.getNumSamples(), 5); // the chunk is shorter than the entry says
    // Signed bytes are divided by 128, so 64 becomes 0.5 and -128 becomes exactly -1.
    EXPECT_FLOAT_EQ (first.audio.getSample (0, 1), 0.5f);
    EXPECT_FLOAT_EQ (first.audio.getSample (0, 2), -1.0f);
    EXPECT_EQ (first.loopMode, 1);
    EXPECT_EQ (first.loopStart, 2);
    // Start 1 and length 2 are words, so the loop covers bytes 2 to 6; its end is then cut to the
    // five frames present.
    EXPECT_EQ (first.loopEnd, 5);
    // The stored volume of 80 lies past the maximum of 64 and is held at full volume.
    EXPECT_FLOAT_EQ (first.volume, 1.0f);
    EXPECT_DOUBLE_EQ (first.c5Speed, 8287.0);
    EXPECT_EQ (first.rootNote, 60);
    EXPECT_FALSE (song.samples[1].isUsable());
    // An entry without a name is named after its position, counted from one.
    EXPECT_EQ (song.samples[1].name, "OKT 02");
    // Length 3 rounds down to 2; a loop of one word (two bytes) is too short.
    ASSERT_EQ (song.samples[2].audio.getNumSamples(), 2);
    EXPECT_FLOAT_EQ (song.samples[2].audio.getSample (0, 1), 6.0f / 128.0f);
    EXPECT_EQ (song.samples[2].loopMode, 0);
}

TEST (OktReader, DamagedCopiesImportOrFailWithTheReadersMessages)
{
    // The temporary home is declared first, so it still exists while the damaged copies are read
    // and the scratch folder is in use.
    test::ScopedTempHome home;
    test::expectDamagedCopiesImportOrFail (OktFixture::example().build(), "damaged.okt",
                                           { "Invalid Oktalyzer header.", "Oktalyzer file contains no pattern blocks." },
                                           home.home().getChildFile ("scratch"));
}

// Adds nothing to its base; it gives these tests a suite name of their own.
class OktOracleTest : public test::TempHomeTest
{
};

TEST_F (OktOracleTest, GeneratedModulesAgreeWithIndependentPlayers)
{
    // Both libraries are needed here: the song goes through both comparisons. Skipping comes
    // before any file is written.
    if (test::Openmpt::load() == nullptr || test::Xmp::load() == nullptr)
        GTEST_SKIP() << "libopenmpt or libxmp is not installed; scripts/install-deps.sh installs them";
    scratch().createDirectory();
    const auto file = scratch().getChildFile ("generated.okt");
    const auto bytes = OktFixture::example().build();
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    // libopenmpt silences an 8-bit sample on a mixed channel by naming
    // another instrument there, a player's choice, so instruments are
    // compared as present or not.
    const auto tally = test::compareWithOracles ({ file }, scratch().getChildFile ("samples"), test::xmEffectTiming,
                                                 [] (const juce::MemoryBlock&) { return false; }, false, 0, false);
    // Guards against a run in which the generated file was passed over and nothing was compared.
    EXPECT_EQ (tally.compared, 1);

    // libxmp keeps only the entries with data and doubles every value, as
    // it plays Oktalyzer's samples as 7-bit ones; the bytes it read are the same.
    ImportedSong song;
    juce::String error;
    ASSERT_TRUE (readOkt (bytes, song, error)) << error;
    const auto decoded = test::Xmp::load()->decodedSamples (bytes);
    // Counts decoded samples apart from our own list, since libxmp has no entry for the empty one.
    // It moves on past usable samples alone, which keeps the two lists in step.
    size_t next = 0;
    int compared = 0;
    for (const auto& sample : song.samples)
    {
        if (! sample.isUsable())
            continue;
        ASSERT_LT (next, decoded.size());
        const auto& theirs = decoded[next++].frames;
        ASSERT_EQ ((int) theirs.size(), sample.audio.getNumSamples()) << sample.name;
        for (int f = 0; f < sample.audio.getNumSamples(); ++f)
        {
            // Multiplying by 128 undoes the reader's scaling and gives back the signed byte as
            // stored.
            const auto stored = (int8_t) std::lround (sample.audio.getSample (0, f) * 128.0f);
            // The doubling is compared in eight bits because it overflows for loud values: 90 * 2
            // = 180 wraps to -76, and -100 * 2 = -200 wraps to 56. Casting our side through
            // uint8_t makes it wrap the same way.
            ASSERT_EQ ((int8_t) (uint8_t) (stored * 2), (int8_t) std::lround (theirs[(size_t) f] * 128.0f)) << sample.name << " frame " << f;
        }
        ++compared;
    }
    // The example has three entries and one is empty. Without this check, a reader that found no
    // usable sample would pass the loop unnoticed.
    EXPECT_EQ (compared, 2);
}

TEST_F (OktOracleTest, NotesSoundAtThePitchTheOraclePlays)
{
    if (test::Openmpt::load() == nullptr)
        GTEST_SKIP() << "libopenmpt is not installed; scripts/install-deps.sh installs it";
    // 1, 13 and 25 lie an octave apart, and 36 is the highest note the reader accepts.
    for (int note : { 1, 13, 25, 36 })
    {
        OktFixture fixture;
        fixture.patterns[0].cells = { { 0, 0, note, 0 } };
        const auto wave = test::squareWave (64, 32, 90);
        // Loop lengths are in words, so half the byte count loops the whole wave. Unlooped, so
        // short a sample would end after a few milliseconds, leaving little to measure.
        fixture.samples = { { "wave", (uint32_t) wave.size(), OktFixture::signedData (wave), 0, (uint16_t) (wave.size() / 2), 64 } };
        const auto song = readOk (fixture);
        const double theirs = test::renderedFrequency (fixture.build());
        const double ours = test::importedFrequency (song.samples.at (0), cellOf (song, 0, 0, 0).note, 32);
        // A semitone is a ratio of about 1.06, so a tolerance of 1% still catches a note that is
        // one step out.
        EXPECT_NEAR (ours / theirs, 1.0, 0.01) << "note " << note << ": " << ours << " Hz against " << theirs;
    }
}
