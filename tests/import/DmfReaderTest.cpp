// The X-Tracker reader over modules built byte by byte, and against
// libopenmpt (patterns by song position, pitch, packed samples by rendering).
#include "DamagedModules.h"
#include "DmfFixture.h"
#include "RenderedPitch.h"

#include "import/module/DmfReader.h"
#include "import/module/ModuleImport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::DmfFixture;

namespace
{
// Calls the format's parser directly, so these tests do not depend on how a file name or its
// content selects a reader.
bool readDmf (const juce::MemoryBlock& bytes, ImportedSong& song, juce::String& error)
{
    return parseDmfModule (ModuleBytes (bytes.getData(), bytes.getSize()), song, error);
}

// Uses EXPECT because a function that returns a value cannot use ASSERT. After a failure the
// caller goes on with whatever the parser left in the song.
ImportedSong readOk (const DmfFixture& fixture)
{
    ImportedSong song;
    juce::String error;
    EXPECT_TRUE (readDmf (fixture.build(), song, error)) << error;
    return song;
}

// at() throws when the song is smaller than expected, which fails the test instead of reading
// outside the vectors. The result refers into `song`, so the song has to outlive it.
const ImportedCell& cellOf (const ImportedSong& song, int pattern, int row, int channel)
{
    return song.patterns.at ((size_t) pattern).cells.at ((size_t) row).at ((size_t) channel);
}

// Renders up to `frames` frames at 48 kHz; the result is shorter if the module ends first. Callers
// check that Openmpt::load() is not null before this, since it is dereferenced here. Without the
// module or the read function the buffer comes back as full-length silence.
std::vector<float> renderMono (const juce::MemoryBlock& module, int frames)
{
    using ReadMono = size_t (*) (void*, int32_t, size_t, float*);
    // The lookup runs once, on the first call, and later calls reuse the pointer.
    static const auto readMono = reinterpret_cast<ReadMono> (dlsym (dlopen ("libopenmpt.so.0", RTLD_NOW | RTLD_LOCAL),
                                                                    "openmpt_module_read_float_mono"));
    test::OracleModule oracle (*test::Openmpt::load(), module);
    std::vector<float> audio ((size_t) frames, 0.0f);
    if (oracle.module != nullptr && readMono != nullptr)
        audio.resize (readMono (oracle.module, 48000, audio.size(), audio.data()));
    return audio;
}
} // namespace

TEST (DmfReader, RefusesWhatItCannotRead)
{
    const auto good = DmfFixture::example().build();
    ImportedSong song;
    juce::String error;
    // The header takes 66 bytes, so 65 is one short of it.
    EXPECT_FALSE (readDmf (juce::MemoryBlock (good.getData(), 65), song, error));
    EXPECT_EQ (error, "Invalid X-Tracker (.DMF) header.");
    // The whole header passes, but no chunk follows, so the complaint moves on to the patterns.
    EXPECT_FALSE (readDmf (juce::MemoryBlock (good.getData(), 66), song, error));
    EXPECT_EQ (error, "X-Tracker (.DMF) contains no patterns.");

    // This goes through the general entry point with a file name, to show that a .dmf module
    // reaches this reader.
    EXPECT_TRUE (readTrackerModuleData (good.getData(), good.getSize(), "song.dmf", song, error)) << error;
    EXPECT_EQ (song.formatName, "X-Tracker (.DMF)");
    EXPECT_EQ (song.title, "generated dmf");
    EXPECT_EQ (song.tempo, 150.0); // the global track's tempo on the first row
    EXPECT_EQ (song.channelCount, 6);
    EXPECT_EQ (song.orders, (std::vector<int> { 0, 1, 2, 1 }));
}

// Puts the limits of notes, volumes and tempos into a few rows and checks what becomes of each
// one.
TEST (DmfReader, TracksRunRowByRow)
{
    DmfFixture fixture;
    fixture.patterns.resize (2);
    fixture.orders = { 1, 5 }; // 5 stays: the conversion skips it
    fixture.patterns[0].globals = { { 1, 2, 150 } }; // not the first row: no tempo
    // Notes 1, 104 and 108 are plain notes, 129 and 236 are the same range with 128 added, 255 is
    // a note off, and 0 and 110 are no notes. Instruments are numbered from 1 here and from 0 in
    // the song.
    fixture.patterns[0].events = { { 0, 0, 1, 1, 1 }, { 0, 1, 104, 2, 255 }, { 0, 2, 108 }, { 0, 3, 129 }, { 1, 0, 255 },
                                   { 1, 1, 0, 3 }, { 1, 2, 110 }, { 5, 3, 236, -1, -1, true }, { 6, 3, 60 } };
    // Pattern 1 comes first in the orders and has this tempo on its first row, yet the song keeps
    // 125 and the command is counted as not translated.
    fixture.patterns[1].globals = { { 0, 2, 31 } };
    const auto song = readOk (fixture);
    EXPECT_EQ (song.tempo, 125.0);
    EXPECT_EQ (song.orders, (std::vector<int> { 1, 5 }));
    // Notes move up by 23, so 1 becomes 24 and 104 becomes 127.
    EXPECT_EQ (cellOf (song, 0, 0, 0).note, 24);
    EXPECT_EQ (cellOf (song, 0, 0, 0).instrument, 0);
    // Volume 1 comes in as 0 and 255 as 127.
    EXPECT_EQ (cellOf (song, 0, 0, 0).volume, 0);
    EXPECT_EQ (cellOf (song, 0, 0, 1).note, 127);
    EXPECT_EQ (cellOf (song, 0, 0, 1).volume, 127);
    // 108 + 23 would be 131, so the note stops at 127.
    EXPECT_EQ (cellOf (song, 0, 0, 2).note, 127);
    // 129 - 128 = 1, which lands on 24 like the plain note 1.
    EXPECT_EQ (cellOf (song, 0, 0, 3).note, 24);
    EXPECT_TRUE (cellOf (song, 0, 1, 0).isNoteOff());
    EXPECT_EQ (cellOf (song, 0, 1, 1).note, ImportedCell::kEmpty);
    // The row has no note but keeps its instrument, 3 in the file and 2 here.
    EXPECT_EQ (cellOf (song, 0, 1, 1).instrument, 2);
    EXPECT_EQ (cellOf (song, 0, 1, 2).note, ImportedCell::kEmpty);
    // 236 - 128 = 108, which again stops at 127.
    EXPECT_EQ (cellOf (song, 0, 5, 3).note, 127);
    // 60 + 23 = 83. A wrong length for the effect on row 5 would have shifted this event.
    EXPECT_EQ (cellOf (song, 0, 6, 3).note, 83); // after a skipped effect
    EXPECT_EQ (song.omitted.commandsNotTranslated, 2); // the two tempos not taken; the empty effect is no command
}

TEST (DmfReader, SequenceOfFourBytesPlaysEveryPattern)
{
    DmfFixture fixture;
    fixture.patterns.resize (3);
    // The SEQU chunk is still written, with its two leading words and no orders. The reader then
    // plays the patterns once each, in stored order.
    fixture.orders.clear();
    EXPECT_EQ (readOk (fixture).orders, (std::vector<int> { 0, 1, 2 }));
}

TEST (DmfReader, SamplesRawAndPacked)
{
    auto fixture = DmfFixture::example();
    // An empty name is replaced by one made from the sample's position. A speed of 1999 falls back
    // to 8363, while 2000 on the next sample is kept.
    fixture.samples.push_back ({ "", { 1, 2 }, false, false, false, 0, 0, 1999 });
    fixture.samples.push_back ({ "odd", { 1, 2, 3 }, false, false, false, 0, 0, 2000, 0, 2 });
    const auto song = readOk (fixture);
    ASSERT_EQ (song.samples.size(), 6u);
    for (size_t s = 0; s < 4; ++s)
    {
        const auto& source = fixture.samples[s];
        const auto& audio = song.samples[s].audio;
        ASSERT_EQ (audio.getNumSamples(), (int) source.values.size()) << s;
        // Raw and packed samples face the same exact comparison. Dividing by a power of two loses
        // nothing in a float, so no tolerance is needed.
        for (int f = 0; f < audio.getNumSamples(); ++f)
            ASSERT_EQ (audio.getSample (0, f), (float) source.values[(size_t) f] / (source.is16Bit ? 32768.0f : 128.0f))
                << "sample " << s << " frame " << f;
    }
    EXPECT_EQ (song.samples[0].loopMode, 1);
    EXPECT_EQ (song.samples[0].loopEnd, 256);
    // Loop points are bytes in the file and frames in the song: 20 and 400 halve to 10 and 200 for
    // 16-bit data.
    EXPECT_EQ (song.samples[1].loopStart, 10);
    EXPECT_EQ (song.samples[1].loopEnd, 200);
    EXPECT_NEAR (song.samples[1].volume, 128.0f / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ (song.samples[0].volume, 1.0f);
    EXPECT_DOUBLE_EQ (song.samples[1].c5Speed, 16000.0);
    EXPECT_EQ (song.samples[4].name, "DMF 05");
    EXPECT_DOUBLE_EQ (song.samples[4].c5Speed, 8363.0);
    EXPECT_DOUBLE_EQ (song.samples[5].c5Speed, 2000.0);
    EXPECT_FALSE (song.samples[5].isUsable()); // compression 2 is not read
}

TEST (DmfReader, PackedStreamEdges)
{
    std::vector<int8_t> out;
    const uint8_t none[] = { 0, 0, 0 };
    // Three bytes are too few for any stream, whatever they hold.
    EXPECT_FALSE (decodeDmfPackedSample (none, 3, out, 10));
    const uint8_t four[] = { 0, 0, 0, 0 };
    // Asking for no output is refused as well, although the stream itself is good enough for the
    // next check.
    EXPECT_FALSE (decodeDmfPackedSample (four, 4, out, 0));

    // A lone leaf of value 0: every byte is 0.
    EXPECT_TRUE (decodeDmfPackedSample (four, 4, out, 8));
    EXPECT_EQ (out, std::vector<int8_t> (8, 0));

    // A lone leaf of value 1 (7 bits 1, then no children), then sign bits 0: a ramp that wraps.
    DmfFixture::BitWriter bits;
    bits.write (1, 7);
    bits.write (0, 2);
    // The leaf takes 9 bits and each output byte just one sign bit, since a lone leaf has no path.
    // 23 + 4 * 32 = 151 sign bits are enough for the 130 bytes asked for.
    bits.write (0, 23);
    bits.write (0, 32);
    bits.write (0, 32);
    bits.write (0, 32);
    bits.write (0, 32);
    EXPECT_TRUE (decodeDmfPackedSample (bits.bytes.data(), bits.bytes.size(), out, 130));
    EXPECT_EQ (out[0], 1);
    EXPECT_EQ (out[126], 127);
    // 127 + 1 wraps to -128 as the sum is kept in eight bits.
    EXPECT_EQ (out[127], -128);

    // A set sign adds the value's complement: 1 XOR 0xFF is -2.
    DmfFixture::BitWriter signs;
    signs.write (1, 7);
    signs.write (0, 2);
    // The signs are read as 1, 0, 1, so the steps are -2, +1 and -2, giving -2, -1, -3. The zeros
    // after them fill the stream to exactly 32 bits, the four bytes it needs.
    signs.write (0b101, 3);
    signs.write (0, 20);
    EXPECT_TRUE (decodeDmfPackedSample (signs.bytes.data(), signs.bytes.size(), out, 3));
    EXPECT_EQ (out, (std::vector<int8_t> { -2, -1, -3 }));

    // A path deeper than the tree was built: the walk meets a node never
    // made and the rest of the sample stays silent.
    DmfFixture::BitWriter deep;
    for (int d = 0; d < 40; ++d)
    {
        deep.write (5, 7);
        deep.write (1, 2); // a left child only
    }
    deep.write (0, 32);
    // The call still succeeds: a tree that is too deep costs the sample its sound, not the import.
    EXPECT_TRUE (decodeDmfPackedSample (deep.bytes.data(), deep.bytes.size(), out, 6));
    EXPECT_EQ (out, std::vector<int8_t> (6, 0));
}

TEST (DmfReader, APackedSampleDecodesNoMoreThanItsBitsCanHold)
{
    // Four bytes of packed data claiming five million bytes of sample.
    DmfFixture fixture;
    fixture.samples = { { "tiny", { 1, 2, 3, 4 }, false, true } };
    auto bytes = fixture.build();
    auto* data = static_cast<uint8_t*> (bytes.getData());
    // The search starts behind the 66-byte header and changes only the first SMPI it finds.
    for (size_t at = 66; at + 8 <= bytes.getSize(); ++at)
        if (std::memcmp (data + at, "SMPI", 4) == 0)
        {
            const size_t length = at + 8 + 1 + 1 + 4; // count, name length, name "tiny"
            const uint32_t claimed = 5000000;
            std::memcpy (data + length, &claimed, 4);
            break;
        }
    ImportedSong song;
    juce::String error;
    ASSERT_TRUE (readDmf (bytes, song, error)) << error;
    // The differences are all 1, so the leaves are 1 and the added 2: 27 bits of tree and 4 * 2
    // bits of data fill 5 bytes. At one bit or more per sample byte, 40 is the most they can hold.
    const auto stored = DmfFixture::pack ({ 1, 2, 3, 4 }).size();
    EXPECT_LE (song.samples.at (0).audio.getNumSamples(), (int) (8 * stored));
    // The real data in front still decodes, whatever length is claimed.
    EXPECT_EQ (song.samples[0].audio.getSample (0, 3), 4.0f / 128.0f);
}

TEST (DmfReader, DamagedCopiesImportOrFailWithTheReadersMessages)
{
    test::ScopedTempHome home;
    // A damaged copy may still import. If it fails, the message has to be one of those listed, so
    // a new refusal text in the reader belongs here too.
    test::expectDamagedCopiesImportOrFail (DmfFixture::example().build(), "damaged.dmf",
                                           { "Invalid X-Tracker (.DMF) header.", "X-Tracker (.DMF) contains no patterns." },
                                           home.home().getChildFile ("scratch"));
}

class DmfOracleTest : public test::TempHomeTest
{
};

// libopenmpt keeps one pattern per song position, the global track as its channel 0.
TEST_F (DmfOracleTest, PatternsAgreeByPosition)
{
    const auto* api = test::Openmpt::load();
    if (api == nullptr)
        GTEST_SKIP() << "libopenmpt is not installed; scripts/install-deps.sh installs it";
    const auto bytes = DmfFixture::example().build();
    // Set KEEP to a path to save the module, for instance to open it in a player after a mismatch.
    if (getenv ("KEEP")) juce::File (getenv ("KEEP")).replaceWithData (bytes.getData(), bytes.getSize());
    ImportedSong song;
    juce::String error;
    ASSERT_TRUE (readDmf (bytes, song, error)) << error;
    test::OracleModule oracle (*api, bytes);
    ASSERT_NE (oracle.module, nullptr);
    ASSERT_EQ (api->numOrders (oracle.module), (int) song.orders.size());
    int mismatches = 0, notes = 0;
    for (int position = 0; position < (int) song.orders.size(); ++position)
    {
        // Patterns are compared by position because pattern 1 is played twice: the song keeps it
        // once, while the oracle has one for each position.
        const auto& pattern = song.patterns.at ((size_t) song.orders[(size_t) position]);
        const int theirs = api->orderPattern (oracle.module, position);
        ASSERT_EQ (api->patternRows (oracle.module, theirs), pattern.rows) << position;
        for (int r = 0; r < pattern.rows; ++r)
            for (int c = 0; c < song.channelCount; ++c)
            {
                const auto& cell = pattern.cells[(size_t) r][(size_t) c];
                const int note = api->command (oracle.module, theirs, r, c + 1, test::Openmpt::kNote);
                const int instrument = api->command (oracle.module, theirs, r, c + 1, test::Openmpt::kInstrument);
                // Both sides are brought to one scale: 0 for nothing, 1 to 120 for notes, 255 for
                // a note off. File note 37 is 60 in the song and 61 here.
                const int ourNote = cell.isNoteOff() ? 255 : cell.note >= 0 ? cell.note + 1 : 0;
                const int theirNote = note >= 1 && note <= 120 ? note : note >= 254 ? 255 : 0;
                notes += ourNote > 0 ? 1 : 0;
                // The counter only moves on a mismatch, and just the first five are reported, so a
                // wrong offset does not flood the log.
                if ((ourNote != theirNote || cell.instrument + 1 != instrument) && mismatches++ < 5)
                    ADD_FAILURE() << "position " << position << " row " << r << " channel " << c << ": note " << ourNote
                                  << " instrument " << cell.instrument + 1 << ", the oracle says " << theirNote << " and " << instrument;
            }
    }
    // Guards against a comparison of empty cells. The example gives 12: 6 from pattern 0, 2 from
    // pattern 1 played twice, and 2 from pattern 2, the note off included.
    EXPECT_GT (notes, 10);
}

TEST_F (DmfOracleTest, NotesSoundAtThePitchTheOraclePlays)
{
    if (test::Openmpt::load() == nullptr)
        GTEST_SKIP() << "libopenmpt is not installed; scripts/install-deps.sh installs it";
    // The notes are an octave apart, so an error in the pitch scale shows as well as a fixed
    // offset.
    for (int note : { 25, 37, 49, 61 })
        for (bool is16Bit : { false, true })
        {
            DmfFixture fixture;
            fixture.patterns[0].events = { { 0, 0, note, 1 } };
            const auto wave = test::squareWave (64, 32, is16Bit ? 20000 : 90);
            // The loop covers the whole wave. Its end is in bytes, hence the doubling for 16-bit
            // samples.
            fixture.samples = { { "wave", wave, is16Bit, false, true, 0, (uint32_t) wave.size() * (is16Bit ? 2u : 1u) } };
            const auto song = readOk (fixture);
            const double theirs = test::renderedFrequency (fixture.build());
            const double ours = test::importedFrequency (song.samples.at (0), cellOf (song, 0, 0, 0).note, 32);
            // One percent is about 17 cents, far less than the six percent of a semitone, so a
            // note off by one fails.
            EXPECT_NEAR (ours / theirs, 1.0, 0.01) << "note " << note << (is16Bit ? " 16-bit" : " 8-bit") << ": " << ours
                                                   << " Hz against " << theirs;
        }
}

// The oracle gives no sample data, but a packed sample it decodes as the
// generator encoded it renders exactly as the same sample stored raw.
TEST_F (DmfOracleTest, PackedSamplesRenderAsTheirRawForm)
{
    if (test::Openmpt::load() == nullptr)
        GTEST_SKIP() << "libopenmpt is not installed; scripts/install-deps.sh installs it";
    for (bool is16Bit : { false, true })
    {
        DmfFixture fixture;
        fixture.patterns[0].events = { { 0, 0, 49, 1 } };
        std::vector<int> values;
        // Irregular values spread the differences over many leaves, so the packed form gets a
        // large tree with long paths.
        for (int i = 0; i < 4000; ++i)
            values.push_back (is16Bit ? (i * 7919) % 50000 - 25000 : (i * 37 + (i * i) % 23) % 240 - 120);
        fixture.samples = { { "noise", values, is16Bit, false } };
        const auto raw = renderMono (fixture.build(), 6000);
        fixture.samples[0].packed = true;
        const auto packed = renderMono (fixture.build(), 6000);
        ASSERT_EQ (raw.size(), packed.size());
        const auto loudest = *std::max_element (raw.begin(), raw.end());
        // Two silent renders would also be equal, so the raw one must be heard before the
        // comparison means anything.
        EXPECT_GT (loudest, 0.01f) << "the raw sample renders silent";
        int differing = 0;
        for (size_t f = 0; f < raw.size(); ++f)
            differing += raw[f] != packed[f] ? 1 : 0;
        EXPECT_EQ (differing, 0) << (is16Bit ? "16-bit" : "8-bit");
    }
}
