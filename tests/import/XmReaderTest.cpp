// The FastTracker II reader over modules built byte by byte.
#include "DamagedModules.h"
#include "XmFixture.h"

#include "import/module/ModuleImport.h"
#include "import/module/XmReader.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::XmFixture;

namespace
{
bool readXm (const juce::MemoryBlock& bytes, ImportedSong& song, juce::String& error)
{
    return readXmModule (ModuleBytes (bytes.getData(), bytes.getSize()), song, error);
}

// A failed read is recorded with the reader's message but does not stop the test, and the song
// comes back in whatever state the reader left it. A test that indexes into it with [] should
// therefore check the size first.
ImportedSong readOk (const XmFixture& fixture)
{
    ImportedSong song;
    juce::String error;
    EXPECT_TRUE (readXm (fixture.build(), song, error)) << error;
    return song;
}

// at() throws on a pattern, row or channel that was not read, which fails the test instead of
// reading past a vector. The reference points into the song, which must outlive it.
const ImportedCell& cellOf (const ImportedSong& song, int pattern, int row, int channel)
{
    return song.patterns.at ((size_t) pattern).cells.at ((size_t) row).at ((size_t) channel);
}

// Frame i holds (i * 7) % 200 - 100, so values run from -100 to 99 and fit 8 bits; 16-bit samples
// are scaled by 300. Frame 15 gives 105 - 100 = 5, or 1500 in 16 bits. Tests repeat this formula
// to check each frame, so the two must change together.
XmFixture::Sample rampSample (int frames, bool is16Bit = false)
{
    XmFixture::Sample sample;
    sample.is16Bit = is16Bit;
    for (int i = 0; i < frames; ++i)
        sample.values.push_back (((i * 7) % 200 - 100) * (is16Bit ? 300 : 1));
    return sample;
}
} // namespace

TEST (XmReader, RefusesDataWithoutTheSignatureOrPatterns)
{
    auto bytes = XmFixture {}.build();
    struct Case
    {
        size_t size;
        const char* error;
    };
    // At 79 bytes the signature text is intact, yet the signature message is expected, so a header
    // that is far too short counts as none. From 200 bytes on the message is about what should
    // follow: in the usual layout the XM header ends at byte 336, so that copy has a full header
    // and no pattern data.
    for (const auto& c : { Case { 79, "Invalid XM header signature." }, Case { 336, "XM file truncated after header." },
                           Case { 200, "XM file truncated after header." } })
    {
        ImportedSong song;
        juce::String error;
        EXPECT_FALSE (readXm (juce::MemoryBlock (bytes.getData(), c.size), song, error)) << c.size;
        EXPECT_EQ (error, c.error) << c.size;
    }
    // The text starts with "Extended Module: ", so byte 9 is its capital M. Changing just the case
    // must be refused, which pins an exact comparison.
    static_cast<char*> (bytes.getData())[9] = 'm';
    ImportedSong song;
    juce::String error;
    EXPECT_FALSE (readXm (bytes, song, error));
    EXPECT_EQ (error, "Invalid XM header signature.");

    auto good = XmFixture {}.build();
    EXPECT_TRUE (readTrackerModuleData (good.getData(), good.getSize(), "song.xm", song, error)) << error;
    EXPECT_EQ (song.formatName, "FastTracker II XM");
}

TEST (XmReader, HeaderFieldsAreClamped)
{
    struct Case
    {
        int songLength, channels;
        uint16_t speed, bpm;
        int expectedPositions, expectedChannels, expectedSpeed, expectedTempo;
    };
    // The rows push fields past their limits: channels stay in 1 to 32, speed in 1 to 31 and tempo
    // in 32 to 255. A song length of 0 still gives one position, and 300 gives 256.
    const Case cases[] = {
        { 0, 0, 0, 300, 1, 1, 1, 255 },
        { 3, 40, 40, 20, 3, 32, 31, 32 },
        { 300, 8, 3, 140, 256, 8, 3, 140 },
    };
    for (const auto& c : cases)
    {
        XmFixture fixture;
        fixture.songLength = c.songLength;
        fixture.channels = c.channels;
        fixture.speed = c.speed;
        fixture.bpm = c.bpm;
        const auto song = readOk (fixture);
        EXPECT_EQ ((int) song.orders.size(), c.expectedPositions) << c.songLength;
        EXPECT_EQ (song.channelCount, c.expectedChannels) << c.channels;
        EXPECT_EQ (song.channelPans, std::vector<float> ((size_t) c.expectedChannels, 0.0f));
        EXPECT_EQ (song.speed, c.expectedSpeed) << c.speed;
        EXPECT_EQ ((int) song.tempo, c.expectedTempo) << c.bpm;
    }
}

TEST (XmReader, OrdersPastTheLastPatternStayOutOfRange)
{
    // The conversion skips such an entry; playing the last pattern instead would add music the song lacks.
    XmFixture fixture;
    // Patterns 0 to 3 exist, so 9 is past the end while 1 and 3 are valid. The 9 must come back as
    // written, because dropping it here would shift the entry after it.
    fixture.patterns.resize (4);
    fixture.songLength = 3;
    fixture.orders = { 1, 9, 3 };
    EXPECT_EQ (readOk (fixture).orders, (std::vector<int> { 1, 9, 3 }));
}

TEST (XmReader, CellsIntoTrackerCells)
{
    struct Case
    {
        // Filled in the order row, channel, note, instrument, volume, type, parameter; -1 stands
        // for a field the cell leaves out. Volume, type and parameter are raw bytes as the file
        // holds them.
        XmFixture::Cell cell;
        // The expected note is the file's plus 11, so 1 gives 12 and 49 gives 60; instruments
        // count from 0, with -1 for one the module lacks. Volume bytes 0x10 to 0x50 stand for 0 to
        // 64 and are stretched to 127: 0x30 is 32, and 32 * 127 / 64 = 63.5 gives 64. Pan is the
        // low digit times 8, so 0xC8 is 64 and 0xCF is 120.
        int note, instrument, volume, pan;
        char fx;
        int fxParam;
        int notTranslated = 0; // what the summary counts as left out
        int volumeSlide = 0;
        int fineVolumeSlide = 0;
    };
    // Two instruments.
    const Case cases[] = {
        { { 0, 0, 1 }, 12, -1, -1, -1, 0, 0 },
        { { 0, 0, 49, 2 }, 60, 1, -1, -1, 0, 0 },
        { { 0, 0, 96, 3 }, 107, -1, -1, -1, 0, 0 },
        { { 0, 0, 97 }, ImportedCell::kNoteOff, -1, -1, -1, 0, 0 },
        { { 0, 0, 98 }, -1, -1, -1, -1, 0, 0 },
        { { 0, 0, -1, -1, 0x50 }, -1, -1, 127, -1, 0, 0 },
        { { 0, 0, -1, -1, 0x30 }, -1, -1, 64, -1, 0, 0 },
        { { 0, 0, -1, -1, 0x10 }, -1, -1, 0, -1, 0, 0 },
        { { 0, 0, -1, -1, 0x51 }, -1, -1, -1, -1, 0, 0 },
        { { 0, 0, -1, -1, 0xC8 }, -1, -1, -1, 64, 0, 0 },
        { { 0, 0, -1, -1, 0xCF }, -1, -1, -1, 120, 0, 0 },
        { { 0, 0, -1, -1, 0x65 }, -1, -1, -1, -1, 'A', 0x05 }, // a volume slide: not a level, the slide's effect
        { { 0, 0, -1, -1, 0x75 }, -1, -1, -1, -1, 'A', 0x50 },
        { { 0, 0, -1, -1, 0x65, 0x4, 0x11 }, -1, -1, -1, -1, '4', 0x11, 0, -5 }, // the effect column holds another: beside it
        { { 0, 0, -1, -1, 0x85 }, -1, -1, -1, -1, 0, 0, 0, 0, -5 },          // a fine slide: once, on the row's first tick
        { { 0, 0, -1, -1, 0x93 }, -1, -1, -1, -1, 0, 0, 0, 0, 3 },
        { { 0, 0, -1, -1, -1, 0x14, 0x03 }, -1, -1, -1, -1, 'E', 0xC3 },     // K: the key goes on the tick, a cut
        { { 0, 0, -1, -1, -1, 0x14, 0x06 }, -1, -1, -1, -1, 0, 0 },          // past the row's ticks: nothing happens
        { { 0, 0, 49, 2, -1, 0x14, 0x02 }, 60, 1, -1, -1, 0, 0, 1 },         // beside a note: left out
        { { 0, 0, -1, -1, -1, 0xA, 0x0F }, -1, -1, -1, -1, 'A', 0x0F },
        { { 0, 0, -1, -1, -1, 0x3, 0x00 }, -1, -1, -1, -1, '3', 0x00 },
        { { 0, 0, -1, -1, -1, 0xC, 0x40 }, -1, -1, 127, -1, 0, 0 },
        { { 0, 0, -1, -1, -1, 0x10, 0x40 }, -1, -1, -1, -1, 0, 0, 0 }, // G: the global volume, carried beside the effect
        { { 0, 0, -1, -1, -1, 0x21, 0x12 }, -1, -1, -1, -1, 0, 0, 1 }, // X: extra-fine slide
    };
    // The packed form stores just the fields a cell has, the unpacked one all five, and both must
    // decode to the same cell.
    for (const bool packed : { true, false })
        for (const auto& c : cases)
        {
            XmFixture fixture;
            fixture.instruments.resize (2);
            fixture.patterns[0].packed = packed;
            fixture.patterns[0].cells = { c.cell };
            const auto song = readOk (fixture);
            const auto& cell = cellOf (song, 0, 0, 0);
            const auto what = testing::Message() << (packed ? "packed" : "unpacked") << " note " << c.cell.note << " volume "
                                                 << c.cell.volume << " type " << c.cell.type << " parameter " << c.cell.parameter;
            EXPECT_EQ (cell.note, c.note) << what;
            EXPECT_EQ (cell.instrument, c.instrument) << what;
            EXPECT_EQ (cell.volume, c.volume) << what;
            EXPECT_EQ (cell.pan, c.pan) << what;
            EXPECT_EQ (cell.fxCommand, c.fx) << what;
            EXPECT_EQ (cell.fxParam, c.fx != 0 ? c.fxParam : 0) << what;
            EXPECT_EQ (song.omitted.commandsNotTranslated, c.notTranslated) << what;
            EXPECT_EQ (cell.volumeSlide, c.volumeSlide) << what;
            EXPECT_EQ (cell.fineVolumeSlide, c.fineVolumeSlide) << what;
            // A cell decoded with the wrong number of bytes would spill into the next channel, so
            // that one has to stay empty.
            EXPECT_TRUE (cellOf (song, 0, 0, 1).isEmpty()) << what;
        }
}

TEST (XmReader, PatternsShapesAndTheirEnds)
{
    XmFixture fixture;
    // The delay expected in pattern 2 depends on this speed: two of three ticks are 2 / 3 of a
    // row, and 2 * 256 / 3 rounds to 171.
    fixture.speed = 3;
    fixture.patterns.resize (4);
    fixture.patterns[0].rows = 0; // read as one row
    fixture.patterns[1].rows = 300;
    fixture.patterns[1].cells = { { 255, 3, 49 } };
    fixture.patterns[2].rows = 16;
    fixture.patterns[2].cells = { { 0, 0, -1, -1, -1, 0xE, 0xD2 }, { 15, 3, 50 } };
    fixture.patterns[3].rows = 8;
    fixture.patterns[3].declaredSize = 0; // nothing stored: an empty pattern, and the next data follows at once
    fixture.instruments.resize (1);
    // The name is read from the bytes right after the last pattern, so a wrong step over the
    // patterns would garble it. An instrument without samples still takes its place in
    // song.samples.
    fixture.instruments[0].name = "after the patterns";
    const auto song = readOk (fixture);
    ASSERT_EQ (song.patterns.size(), 4u);
    EXPECT_EQ (song.patterns[1].rows, 256);
    EXPECT_EQ (cellOf (song, 1, 255, 3).note, 60);
    EXPECT_EQ (song.patterns[2].rows, 16);
    // Two ticks at the initial three per row.
    EXPECT_EQ (cellOf (song, 2, 0, 0).delay, 171);
    EXPECT_EQ (cellOf (song, 2, 15, 3).note, 61);
    EXPECT_EQ (song.patterns[3].rows, 8);
    ASSERT_EQ (song.samples.size(), 1u);
    EXPECT_EQ (song.samples[0].name, "after the patterns");
}

// Each instrument becomes one entry of song.samples, taken from its first sample that holds audio.
// An instrument with nothing usable keeps its entry, so the instrument numbers in the cells still
// match.
TEST (XmReader, FirstSampleWithAudioPerInstrument)
{
    XmFixture fixture;
    fixture.instruments.resize (4);
    // An empty first sample: the second one plays, and the third one's data is passed over.
    auto& first = fixture.instruments[0];
    first.samples.push_back ({});
    first.samples.back().name = "silent";
    first.samples.push_back (rampSample (300));
    first.samples.back().name = "ramp";
    // The expected root note is 60 - 12 = 48: the sample sounds an octave higher, so its root lies
    // an octave lower. Fine tuning counts 128 steps to a semitone, so -64 is -50 cents, and volume
    // 32 of 64 is 0.5.
    first.samples.back().relativeNote = 12;
    first.samples.back().fineTune = -64;
    first.samples.back().volume = 32;
    first.samples.back().loopType = 2;
    first.samples.back().loopStart = 100;
    // 100 + 500 runs past the 300 frames, so the loop end is expected to stop at 300.
    first.samples.back().loopLength = 500;
    first.samples.push_back (rampSample (50));
    auto& second = fixture.instruments[1];
    // An instrument's own name wins over its sample's; the first instrument has none and takes
    // "ramp" from the sample it plays.
    second.name = "lead";
    second.samples.push_back (rampSample (1000, true));
    second.samples.back().name = "not the instrument's";
    // 60 + 60 would put the root note at 120, but the expected result stops at 108.
    second.samples.back().relativeNote = -60;
    second.samples.back().loopType = 1;
    second.samples.back().loopStart = 200; // bytes: 100 frames
    second.samples.back().loopLength = 6;  // 3 frames
    auto& short16 = fixture.instruments[2];
    // Too short to play, so the entry stays but is not usable, and with no name stored it is
    // called after its number counted from 1.
    short16.samples.push_back (rampSample (1, true)); // one frame
    auto& shortLoop = fixture.instruments[3];
    shortLoop.samples.push_back (rampSample (100));
    shortLoop.samples.back().loopType = 1;
    shortLoop.samples.back().loopStart = 10;
    // Two frames are too short for a loop, so it is switched off, while the three frames of the
    // second instrument are kept.
    shortLoop.samples.back().loopLength = 2;

    const auto song = readOk (fixture);
    ASSERT_EQ (song.samples.size(), 4u);
    const auto& a = song.samples[0];
    EXPECT_EQ (a.name, "ramp");
    ASSERT_EQ (a.audio.getNumSamples(), 300);
    EXPECT_EQ (a.audio.getNumChannels(), 1);
    for (int f = 0; f < 300; ++f)
        ASSERT_EQ (a.audio.getSample (0, f), (float) ((f * 7) % 200 - 100) / 128.0f) << f;
    EXPECT_EQ (a.rootNote, 48);
    EXPECT_EQ (a.fineTuneCents, -50.0f);
    EXPECT_EQ (a.volume, 0.5f);
    EXPECT_EQ (a.c5Speed, 8363.0);
    EXPECT_EQ (a.loopMode, 2);
    EXPECT_EQ (a.loopStart, 100);
    EXPECT_EQ (a.loopEnd, 300);

    const auto& b = song.samples[1];
    EXPECT_EQ (b.name, "lead");
    ASSERT_EQ (b.audio.getNumSamples(), 1000);
    for (int f = 0; f < 1000; ++f)
        ASSERT_EQ (b.audio.getSample (0, f), (float) (((f * 7) % 200 - 100) * 300) / 32768.0f) << f;
    EXPECT_EQ (b.rootNote, 108);
    EXPECT_EQ (b.loopMode, 1);
    EXPECT_EQ (b.loopStart, 100);
    EXPECT_EQ (b.loopEnd, 103);

    EXPECT_EQ (song.samples[2].name, "XM Inst 03");
    EXPECT_FALSE (song.samples[2].isUsable());
    EXPECT_EQ (song.samples[3].loopMode, 0);
    // The first instrument's third sample is one no key plays: nothing is left out.
    EXPECT_EQ (song.omitted.samplesNotRead, 0);
}

// Two patterns of different lengths and two instruments of 8- and 16-bit samples.
XmFixture twoPatternsTwoInstruments()
{
    XmFixture fixture;
    fixture.songLength = 2;
    fixture.orders = { 1, 0 };
    fixture.patterns.resize (2);
    fixture.patterns[0].cells = { { 0, 0, 49, 1, 0x30 }, { 63, 3, 97 } };
    fixture.patterns[1].rows = 32;
    fixture.patterns[1].cells = { { 5, 2, 61, 2, -1, 0xF, 0x03 }, { 31, 1, 1, 1 } };
    fixture.instruments.resize (2);
    fixture.instruments[0].samples.push_back (rampSample (300));
    fixture.instruments[0].samples.push_back (rampSample (20)); // passed over
    fixture.instruments[1].name = "bass";
    fixture.instruments[1].samples.push_back (rampSample (100, true));
    return fixture;
}

TEST (XmReader, OlderVersionsStoreInstrumentsBeforePatterns)
{
    // 1.03 writes every instrument's headers, then the patterns, then all
    // sample data; 1.02 also counts a pattern's rows in one byte from 1.
    auto fixture = twoPatternsTwoInstruments();
    // The default version serves as the reference, so a mistake common to both layouts would pass
    // the comparison; the fixed values for note, speed and name further down guard against that.
    const auto current = readOk (fixture);
    for (uint16_t version : { 0x0103, 0x0102 })
    {
        fixture.version = version;
        const auto older = readOk (fixture);
        SCOPED_TRACE (version);
        ASSERT_EQ (older.patterns.size(), 2u);
        EXPECT_EQ (older.patterns[0].rows, 64);
        EXPECT_EQ (older.patterns[1].rows, 32);
        for (size_t p = 0; p < 2; ++p)
            for (int r = 0; r < current.patterns[p].rows; ++r)
                for (int c = 0; c < 4; ++c)
                {
                    const auto& a = cellOf (current, (int) p, r, c);
                    const auto& b = cellOf (older, (int) p, r, c);
                    ASSERT_EQ (std::tie (a.note, a.instrument, a.volume, a.speed), std::tie (b.note, b.instrument, b.volume, b.speed))
                        << "pattern " << p << " row " << r << " channel " << c;
                }
        EXPECT_EQ (cellOf (older, 0, 0, 0).note, 60);
        EXPECT_EQ (cellOf (older, 1, 5, 2).speed, 3);
        ASSERT_EQ (older.samples.size(), 2u);
        EXPECT_EQ (older.samples[1].name, "bass");
        for (size_t i = 0; i < 2; ++i)
        {
            ASSERT_EQ (older.samples[i].audio.getNumSamples(), current.samples[i].audio.getNumSamples());
            for (int f = 0; f < older.samples[i].audio.getNumSamples(); ++f)
                ASSERT_EQ (older.samples[i].audio.getSample (0, f), current.samples[i].audio.getSample (0, f)) << i << " " << f;
        }
    }
}

TEST (XmReader, FourBitPackedSamplesAreDecoded)
{
    // ModPlug's packing: 16 signed deltas, then 4-bit indices into them, two
    // a byte, low half first; the header's reserved byte says 0xAD.
    XmFixture fixture;
    fixture.instruments.resize (2);
    XmFixture::Sample packed;
    packed.packed4Bit = true;
    packed.deltaTable = { 0, 1, 2, 4, 8, 16, 32, 64, -1, -2, -4, -8, -16, -32, -64, -128 };
    packed.values = { 6, 5, 1, 0, 14, 13, 9, 7, 15, 2, 3 }; // an odd count: the last byte's high half is unused
    packed.loopType = 1;
    packed.loopStart = 2;
    packed.loopLength = 6;
    fixture.instruments[0].samples.push_back (packed);
    fixture.instruments[1].samples.push_back (rampSample (50));

    const auto song = readOk (fixture);
    const auto& a = song.samples[0].audio;
    ASSERT_EQ (a.getNumSamples(), 11);
    int value = 0;
    for (int f = 0; f < 11; ++f)
    {
        // Each output value adds a delta to the one before: index 6 gives 32, index 5 adds 16 for
        // 48, then index 1 gives 49. The cast wraps the sum into a signed byte.
        value = (int8_t) (value + packed.deltaTable[(size_t) packed.values[(size_t) f]]);
        ASSERT_EQ (a.getSample (0, f), (float) value / 128.0f) << f;
    }
    EXPECT_EQ (song.samples[0].loopStart, 2);
    EXPECT_EQ (song.samples[0].loopEnd, 8);
    // The next instrument's data starts after the table and the six packed bytes.
    ASSERT_EQ (song.samples[1].audio.getNumSamples(), 50);
    for (int f = 0; f < 50; ++f)
        ASSERT_EQ (song.samples[1].audio.getSample (0, f), (float) ((f * 7) % 200 - 100) / 128.0f) << f;
}

TEST (XmReader, TruncatedInstrumentsGiveShorterOrEmptySamples)
{
    XmFixture fixture;
    fixture.instruments.resize (2);
    fixture.instruments[0].samples.push_back (rampSample (400, true));
    fixture.instruments[1].name = "cut off";
    fixture.instruments[1].samples.push_back (rampSample (400));
    const auto whole = fixture.build();
    // Taken off from the end: the second sample's 400 bytes, its 40-byte header, the 263-byte
    // instrument header before it, then 300 bytes of the first sample. That sample had 400 frames
    // of two bytes, so 500 of its 800 bytes remain, which are 250 frames.
    const size_t size = whole.getSize() - 400 - 40 - 263 - 300; // 50 frames of the first sample are left
    ImportedSong song;
    juce::String error;
    ASSERT_TRUE (readXm (juce::MemoryBlock (whole.getData(), size), song, error)) << error;
    ASSERT_EQ (song.samples.size(), 2u);
    EXPECT_EQ (song.samples[0].audio.getNumSamples(), 250);
    // The cut took the whole second instrument, name included, so it gets a numbered name and the
    // import still succeeds.
    EXPECT_EQ (song.samples[1].name, "XM Inst 02");
    EXPECT_FALSE (song.samples[1].isUsable());
}

class XmDamage : public test::TempHomeTest
{
};

// A damaged copy may import or be refused, but a refusal must carry one of the two messages listed
// at the end. A new message in the reader has to be added there.
TEST_F (XmDamage, CopiesImportOrFailWithTheReadersMessage)
{
    // The module mixes what the reader treats differently: a packed and an unpacked pattern, 8-
    // and 16-bit samples, a loop, a note-off, and effects that delay, jump and break, so that
    // damage can land in each.
    XmFixture fixture;
    fixture.songLength = 3;
    fixture.orders = { 0, 1, 0 };
    fixture.patterns.resize (2);
    fixture.patterns[0].rows = 32;
    fixture.patterns[0].cells = { { 0, 0, 49, 1, 0x40, 0xF, 3 }, { 4, 2, 61, 2, 0xC4, 0xD, 0x10 }, { 9, 3, 97 } };
    fixture.patterns[1].packed = false;
    fixture.patterns[1].rows = 16;
    fixture.patterns[1].cells = { { 1, 1, 30, 1, -1, 0xE, 0xD2 }, { 7, 0, -1, -1, -1, 0xB, 0 } };
    fixture.instruments.resize (2);
    fixture.instruments[0].samples.push_back (rampSample (200));
    fixture.instruments[0].samples.back().loopType = 1;
    fixture.instruments[0].samples.back().loopLength = 100;
    fixture.instruments[1].samples.push_back (rampSample (150, true));
    test::expectDamagedCopiesImportOrFail (fixture.build(), "damaged.xm",
                                           { "Invalid XM header signature.", "XM file truncated after header." }, scratch());
}
