// The Scream Tracker 3 reader over modules built byte by byte.
#include "DamagedModules.h"
#include "S3mFixture.h"

#include "import/module/ModuleImport.h"
#include "import/module/S3mReader.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::S3mFixture;

namespace
{
// Calls the S3M reader directly, without the choice of format that readTrackerModuleData makes.
bool readS3m (const juce::MemoryBlock& bytes, ImportedSong& song, juce::String& error)
{
    return readS3mModule (ModuleBytes (bytes.getData(), bytes.getSize()), song, error);
}

// A failed read is reported but does not stop the test, since gtest's ASSERT macros cannot be used
// in a function that returns a value. The song comes back as the reader left it, so later checks
// may fail as well.
ImportedSong readOk (const S3mFixture& fixture)
{
    ImportedSong song;
    juce::String error;
    EXPECT_TRUE (readS3m (fixture.build(), song, error)) << error;
    return song;
}

// Indexes with at(), so a pattern, row or channel the song lacks throws instead of reading out of
// bounds. The reference points into the song, which must outlive it.
const ImportedCell& cellOf (const ImportedSong& song, int pattern, int row, int channel)
{
    return song.patterns.at ((size_t) pattern).cells.at ((size_t) row).at ((size_t) channel);
}

// Steps by 7 and wraps within -100 to 99, so it fits a signed byte: frame 0 is -100, frame 28 is
// 96 and frame 29 is back at -97.
std::vector<uint8_t> signed8Ramp (int frames)
{
    std::vector<uint8_t> data;
    for (int i = 0; i < frames; ++i)
        data.push_back ((uint8_t) (int8_t) ((i * 7) % 200 - 100));
    return data;
}
} // namespace

TEST (S3mReader, RefusesDataWithoutTheSignature)
{
    const juce::String expected = "Invalid S3M signature (expected SCRM at offset 44).";
    auto bytes = S3mFixture {}.build();
    // At 48 bytes the signature at 44 to 47 is complete, yet the file is still refused, with the
    // same message, because the 96-byte header is not.
    for (size_t size : { (size_t) 0, (size_t) 48, (size_t) 95 })
    {
        ImportedSong song;
        juce::String error;
        EXPECT_FALSE (readS3m (juce::MemoryBlock (bytes.getData(), size), song, error)) << size;
        EXPECT_EQ (error, expected);
    }
    static_cast<char*> (bytes.getData())[45] = 'X';
    ImportedSong song;
    juce::String error;
    EXPECT_FALSE (readS3m (bytes, song, error));
    EXPECT_EQ (error, expected);

    // The import entry picks the reader by the signature.
    auto good = S3mFixture {}.build();
    EXPECT_TRUE (readTrackerModuleData (good.getData(), good.getSize(), "song.s3m", song, error)) << error;
    EXPECT_EQ (song.formatName, "Scream Tracker 3 S3M");
}

TEST (S3mReader, HeaderSpeedTempoAndChannelMap)
{
    // Values below the floor are raised to it, speed 0 to 1 and tempo 20 to 32, while speed 40 and
    // tempo 255 pass unchanged.
    struct Case
    {
        uint8_t speed, tempo;
        int expectedSpeed, expectedTempo;
    };
    for (const auto& c : { Case { 0, 20, 1, 32 }, Case { 40, 125, 40, 125 }, Case { 3, 255, 3, 255 } })
    {
        S3mFixture fixture;
        fixture.speed = c.speed;
        fixture.tempo = c.tempo;
        const auto song = readOk (fixture);
        EXPECT_EQ (song.speed, c.expectedSpeed);
        EXPECT_EQ ((int) song.tempo, c.expectedTempo);
    }

    S3mFixture fixture;
    // The spaces at both ends and the control byte must all be gone from the title.
    fixture.title = "  Title\x01 ";
    fixture.channelSettings.fill (255);
    fixture.channelSettings[0] = 0;
    fixture.channelSettings[1] = 8;
    fixture.channelSettings[2] = 255;
    // Channel 2 is off, so source channels 0, 1 and 3 close up into song channels 0, 1 and 2. The
    // events below use source numbers and the checks use song numbers.
    fixture.channelSettings[3] = 3;
    // A cell of the channel that is off, and one of a channel with no setting, are dropped.
    fixture.patterns[0].events = { { 0, 0, 0x40, 1 }, { 0, 2, 0x41, 1 }, { 0, 3, 0x42, 1 }, { 1, 7, 0x43, 1 } };
    fixture.instruments.resize (1);
    fixture.masterVolume = 0xB0; // stereo
    const auto song = readOk (fixture);
    EXPECT_EQ (song.title, "Title");
    EXPECT_EQ (song.channelCount, 3);
    EXPECT_EQ (song.channelPans, (std::vector<float> { -0.38f, 0.38f, -0.38f }));
    // Differs from 0xB0 only in its top bit, the stereo flag. The song read before this change is
    // the one the cell checks below still use.
    fixture.masterVolume = 0x30; // mono: every channel centred
    EXPECT_EQ (readOk (fixture).channelPans, (std::vector<float> (3, 0.0f)));
    EXPECT_EQ (cellOf (song, 0, 0, 0).note, 60);
    EXPECT_EQ (cellOf (song, 0, 0, 2).note, 62); // source channel 3
    EXPECT_EQ (cellOf (song, 0, 0, 1).note, ImportedCell::kEmpty);
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE (cellOf (song, 0, 1, c).isEmpty());

    // With each channel off, the reader falls back to four channels in source order rather than an
    // empty song, so the cell on channel 3 stays on channel 3. The mono master volume set above
    // still applies.
    fixture.channelSettings.fill (255);
    fixture.patterns[0].events = { { 0, 3, 0x40, 1 } };
    const auto unset = readOk (fixture);
    EXPECT_EQ (unset.channelCount, 4);
    EXPECT_EQ (unset.channelPans, (std::vector<float> (4, 0.0f)));
    EXPECT_EQ (cellOf (unset, 0, 0, 3).note, 60);
}

TEST (S3mReader, OrdersStopAtTheEndMarkerAndSkipMissingPatterns)
{
    S3mFixture fixture;
    fixture.patterns.resize (3);
    // 254 is skipped, 255 ends the list, and the 2 after it is not reached.
    fixture.orders = { 0, 254, 1, 255, 2 };
    EXPECT_EQ (readOk (fixture).orders, (std::vector<int> { 0, 1 }));
    // With three patterns only 0 to 2 exist, so 5 and 3 are dropped; with no 255, the list runs to
    // its stated count.
    fixture.orders = { 2, 5, 3, 0 };
    EXPECT_EQ (readOk (fixture).orders, (std::vector<int> { 2, 0 }));
}

TEST (S3mReader, PackedCellsIntoTrackerCells)
{
    // One packed event and the cell it must become. A note is (octave + 1) * 12 + semitone: 0x45
    // gives 5 * 12 + 5 = 65, 0x9B gives 131 and is held at 127, and 0x4C has no valid semitone and
    // gives none. Instruments go from one-based to zero-based. Volumes scale from 64 to 127, so 32
    // gives 63.5, rounded to 64, and 65 is out of range and ignored. Commands are numbered from A
    // = 1, so 4 is D and 19 is S.
    struct Case
    {
        S3mFixture::Event event;
        int note, instrument, volume;
        char fx;
        int fxParam;
    };
    // Note bytes: octave digit and semitone; the instrument count is 2.
    const Case cases[] = {
        { { 0, 0, 0x45, 1 }, 65, 0, -1, 0, 0 },
        { { 0, 0, 0x40, 2 }, 60, 1, -1, 0, 0 },
        { { 0, 0, 0x9B, 3 }, 127, -1, -1, 0, 0 }, // instrument past the count
        { { 0, 0, 0x4C, 0 }, -1, -1, -1, 0, 0 },
        { { 0, 0, 0x00, 0 }, 12, -1, -1, 0, 0 },
        { { 0, 0, 254, 0 }, ImportedCell::kNoteOff, -1, -1, 0, 0 },
        { { 0, 0, 255, 1 }, -1, 0, -1, 0, 0 },
        { { 0, 0, -1, 0, 64 }, -1, -1, 127, 0, 0 },
        { { 0, 0, -1, 0, 32 }, -1, -1, 64, 0, 0 },
        { { 0, 0, -1, 0, 0 }, -1, -1, 0, 0, 0 },
        { { 0, 0, -1, 0, 65 }, -1, -1, -1, 0, 0 },
        { { 0, 0, -1, 0, -1, 4, 0x0F }, -1, -1, -1, 'A', 0x0F },
        { { 0, 0, -1, 0, -1, 4, 0xF0 }, -1, -1, -1, 'A', 0xF0 },
        { { 0, 0, -1, 0, -1, 4, 0x00 }, -1, -1, -1, 0, 0 },
        { { 0, 0, -1, 0, -1, 5, 0x20 }, -1, -1, -1, '2', 0x20 },
        { { 0, 0, -1, 0, -1, 6, 0xDF }, -1, -1, -1, '1', 0xDF },
        { { 0, 0, -1, 0, -1, 6, 0x00 }, -1, -1, -1, 0, 0 },
        { { 0, 0, -1, 0, -1, 7, 0x00 }, -1, -1, -1, '3', 0x00 },
        { { 0, 0, -1, 0, -1, 8, 0x00 }, -1, -1, -1, '4', 0x00 },
        { { 0, 0, -1, 0, -1, 10, 0x37 }, -1, -1, -1, '0', 0x37 },
        { { 0, 0, -1, 0, -1, 10, 0x00 }, -1, -1, -1, 0, 0 },
        { { 0, 0, -1, 0, -1, 15, 0x10 }, -1, -1, -1, '9', 0x10 },
        { { 0, 0, -1, 0, -1, 19, 0xC2 }, -1, -1, -1, 'E', 0xC2 },
        { { 0, 0, -1, 0, -1, 19, 0xB2 }, -1, -1, -1, 0, 0 },
        { { 0, 0, -1, 0, -1, 19, 0xE1 }, -1, -1, -1, 0, 0 },
        { { 0, 0, -1, 0, -1, 20, 0x20 }, -1, -1, -1, 'F', 0x20 },
        { { 0, 0, -1, 0, -1, 20, 0x1F }, -1, -1, -1, 0, 0 },
        // K and L: the vibrato or the glide goes on, its volume slide beside it.
        { { 0, 0, -1, 0, -1, 11, 0x10 }, -1, -1, -1, '4', 0x00 },
        { { 0, 0, -1, 0, -1, 12, 0x02 }, -1, -1, -1, '3', 0x00 },
        // Fine and extra-fine slides move once a row; as plain slides they would go many times too far.
        { { 0, 0, -1, 0, -1, 4, 0x3F }, -1, -1, -1, 0, 0 },
        { { 0, 0, -1, 0, -1, 4, 0xF3 }, -1, -1, -1, 0, 0 },
        { { 0, 0, -1, 0, -1, 5, 0xE4 }, -1, -1, -1, 0, 0 },
        { { 0, 0, -1, 0, -1, 5, 0xF4 }, -1, -1, -1, 0, 0 },
        { { 0, 0, -1, 0, -1, 6, 0xE4 }, -1, -1, -1, 0, 0 },
        { { 0, 0, -1, 0, -1, 6, 0xFF }, -1, -1, -1, 0, 0 },
    };
    for (const auto& c : cases)
    {
        S3mFixture fixture;
        // Two slots make instrument 3 the first number past the end.
        fixture.instruments.resize (2);
        fixture.patterns[0].events = { c.event };
        const auto song = readOk (fixture);
        const auto& cell = cellOf (song, 0, 0, 0);
        const auto what = testing::Message() << "note " << c.event.note << " volume " << c.event.volume << " command "
                                             << c.event.command << " parameter " << c.event.parameter;
        // All the fields are checked for each event, so a group that is absent must leave its
        // field empty, not just the present one be right.
        EXPECT_EQ (cell.note, c.note) << what;
        EXPECT_EQ (cell.instrument, c.instrument) << what;
        EXPECT_EQ (cell.volume, c.volume) << what;
        EXPECT_EQ (cell.fxCommand, c.fx) << what;
        // Where no command is expected, the parameter must be 0 too, so a dropped command leaves
        // nothing behind.
        EXPECT_EQ (cell.fxParam, c.fx != 0 ? c.fxParam : 0) << what;
    }
}

TEST (S3mReader, FlowCommandsAndNoteDelays)
{
    S3mFixture fixture;
    // Not the default 6, because the delay expected below depends on it.
    fixture.speed = 3;
    fixture.patterns[0].events = {
        { 0, 0, -1, 0, -1, 1, 0x04 }, { 0, 1, -1, 0, -1, 1, 0x20 }, { 1, 0, -1, 0, -1, 2, 0x07 },
        { 1, 1, -1, 0, -1, 3, 0x32 }, { 2, 0, -1, 0, -1, 19, 0xD2 }, { 2, 1, -1, 0, -1, 20, 0x96 },
    };
    const auto song = readOk (fixture);
    EXPECT_EQ (cellOf (song, 0, 0, 0).speed, 4);
    EXPECT_EQ (cellOf (song, 0, 0, 1).speed, 32); // speeds run to 255
    EXPECT_TRUE (cellOf (song, 0, 1, 0).hasJump);
    EXPECT_EQ (cellOf (song, 0, 1, 0).jumpOrder, 7);
    EXPECT_TRUE (cellOf (song, 0, 1, 1).hasBreak);
    // The parameter 0x32 is read as 3 * 10 + 2, not as 50.
    EXPECT_EQ (cellOf (song, 0, 1, 1).breakRow, 32); // decimal digits
    // Two ticks of a song that starts at three per row: two thirds of the row.
    EXPECT_EQ (cellOf (song, 0, 2, 0).fxCommand, 'E');
    // Delays are in 256ths of a row: 2 * 256 / 3 = 170.7, rounded to 171. The starting speed
    // counts here, not the 4 and 32 that row 0 sets, which would give 128 and 16.
    EXPECT_EQ (cellOf (song, 0, 2, 0).delay, 171);
    EXPECT_EQ (cellOf (song, 0, 2, 1).tempo, 0x96);
}

TEST (S3mReader, PatternsEndAtTheirStatedLengthOrTheirPointer)
{
    S3mFixture fixture;
    fixture.instruments.resize (1);
    fixture.patterns.resize (4);
    fixture.patterns[0].events = { { 0, 0, 0x40, 1 }, { 2, 1, 0x41, 1 } };
    // Rows 0 and 1 are "20 40 01 00 00"; the third row's cell lies past the length.
    fixture.patterns[0].declaredLength = 5;
    // The group's instrument byte would lie past the end: the whole group reads as absent.
    fixture.patterns[1].events = { { 0, 0, 0x40, 1 } };
    fixture.patterns[1].declaredLength = 2;
    // Its pointer stays 0, but the slot must still come out as an empty pattern of full size, or
    // the patterns after it would change number.
    fixture.patterns[2].absent = true;
    // A cell in the last row is found only if the 63 empty rows before it are each counted.
    fixture.patterns[3].events = { { 63, 0, 0x40, 1 } };
    const auto song = readOk (fixture);
    ASSERT_EQ (song.patterns.size(), 4u);
    EXPECT_EQ (cellOf (song, 0, 0, 0).note, 60);
    EXPECT_EQ (cellOf (song, 0, 2, 1).note, ImportedCell::kEmpty);
    EXPECT_TRUE (cellOf (song, 1, 0, 0).isEmpty());
    // The size is 64 rows by four channels for the short and the absent patterns too, so cells can
    // be indexed without asking how much was stored.
    for (const auto& pattern : song.patterns)
    {
        EXPECT_EQ (pattern.rows, 64);
        EXPECT_EQ (pattern.channels, 4);
    }
    EXPECT_EQ (cellOf (song, 3, 63, 0).note, 60);

    // Cut inside the pattern data: what is there is read, the rest stays empty.
    auto bytes = fixture.build();
    ImportedSong cut;
    juce::String error;
    // The first pattern starts at 192, so 200 bytes leave its length and six packed bytes, 20 40
    // 01 00 00 21: a whole cell, two row ends and the start of a cell whose note is gone. Pattern
    // 3 lies wholly past the end.
    EXPECT_TRUE (readS3m (juce::MemoryBlock (bytes.getData(), 200), cut, error));
}

TEST (S3mReader, SamplesByFormatWidthAndChannels)
{
    // Stored bytes and the expected values, one inner list per channel. Unsigned data is shifted
    // down by half its range, so 0x80 is silence in 8 bits, and the 16-bit bytes 01 80 are 0x8001
    // - 0x8000 = 1. Stereo data holds the whole left channel and then the whole right one, not
    // alternating frames. A single frame is too short to keep and gives no channels.
    struct Case
    {
        const char* what;
        uint16_t format;
        uint8_t flags;
        std::vector<uint8_t> data;
        std::vector<std::vector<float>> expected;
    };
    const Case cases[] = {
        { "8-bit signed", 1, 0, { 0x80, 0x00, 0x7F }, { { -1.0f, 0.0f, 127 / 128.0f } } },
        { "8-bit unsigned", 2, 0, { 0x00, 0x80, 0xFF }, { { -1.0f, 0.0f, 127 / 128.0f } } },
        { "16-bit signed", 1, 4, { 0x00, 0x80, 0x01, 0x00 }, { { -1.0f, 1 / 32768.0f } } },
        { "16-bit unsigned", 2, 4, { 0x00, 0x00, 0x01, 0x80 }, { { -1.0f, 1 / 32768.0f } } },
        { "8-bit stereo", 1, 2, { 1, 2, 3, 0xFF, 0xFE, 0xFD },
          { { 1 / 128.0f, 2 / 128.0f, 3 / 128.0f }, { -1 / 128.0f, -2 / 128.0f, -3 / 128.0f } } },
        { "one frame", 1, 0, { 5 }, {} },
    };
    for (const auto& c : cases)
    {
        S3mFixture fixture;
        fixture.sampleFormat = c.format;
        fixture.instruments.push_back ({});
        fixture.instruments[0].flags = c.flags;
        fixture.instruments[0].data = c.data;
        const auto song = readOk (fixture);
        ASSERT_EQ (song.samples.size(), 1u);
        const auto& audio = song.samples[0].audio;
        // Must stop the test on a mismatch, since the loops below index the expected lists by the
        // audio's own sizes.
        ASSERT_EQ (audio.getNumChannels(), (int) c.expected.size()) << c.what;
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        {
            ASSERT_EQ (audio.getNumSamples(), (int) c.expected[(size_t) ch].size()) << c.what;
            // Exact comparison works because the scales, 128 and 32768, are powers of two and
            // divide without rounding.
            for (int f = 0; f < audio.getNumSamples(); ++f)
                EXPECT_EQ (audio.getSample (ch, f), c.expected[(size_t) ch][(size_t) f]) << c.what << " " << ch << " " << f;
        }
    }
}

TEST (S3mReader, SampleHeaderFields)
{
    S3mFixture fixture;
    // Sized before the references below are taken; growing the vector later would leave them
    // dangling.
    fixture.instruments.resize (5);
    auto& looped = fixture.instruments[0];
    looped.name = "kick";
    looped.data = signed8Ramp (4000);
    looped.flags = 1;
    looped.loopStart = 10;
    // Past the 4000 frames of data, so it must come back as 4000.
    looped.loopEnd = 5000;
    // Above the top volume of 64, so it must be held at 1.0.
    looped.volume = 80;
    looped.c2Speed = 44100;
    auto& shortLoop = fixture.instruments[1];
    shortLoop.data = signed8Ramp (100);
    shortLoop.flags = 1;
    shortLoop.loopStart = 10;
    // Two frames are too short for a loop and it is dropped; the next instrument's three, from 10
    // to 13, are kept.
    shortLoop.loopEnd = 12;
    // Too low, as 200000 on the next instrument is too high; both fall back to 8363 rather than to
    // the nearest limit, while 44100 above is kept.
    shortLoop.c2Speed = 1999;
    shortLoop.volume = 32;
    auto& justLooped = fixture.instruments[2];
    justLooped.data = signed8Ramp (100);
    justLooped.flags = 1;
    justLooped.loopStart = 10;
    justLooped.loopEnd = 13;
    justLooped.c2Speed = 200000;
    fixture.instruments[3].type = 2; // an AdLib instrument: no PCM
    // Not expected to survive: the slot gets the numbered default name, the one an unnamed sample
    // gets, counted from 1.
    fixture.instruments[3].name = "adlib";
    fixture.instruments[3].data = signed8Ramp (100);
    fixture.instruments[4].data = signed8Ramp (100);
    // The flag alone decides whether there is a loop, so this end is ignored.
    fixture.instruments[4].loopEnd = 50; // no loop flag

    const auto song = readOk (fixture);
    ASSERT_EQ (song.samples.size(), 5u);
    const auto& a = song.samples[0];
    EXPECT_EQ (a.name, "kick");
    EXPECT_EQ (a.audio.getNumSamples(), 4000);
    EXPECT_EQ (a.c5Speed, 44100.0);
    EXPECT_EQ (a.volume, 1.0f);
    EXPECT_EQ (a.loopMode, 1);
    EXPECT_EQ (a.loopStart, 10);
    EXPECT_EQ (a.loopEnd, 4000);
    EXPECT_EQ (song.samples[1].name, "S3M Sample 02");
    EXPECT_EQ (song.samples[1].loopMode, 0);
    EXPECT_EQ (song.samples[1].c5Speed, 8363.0);
    EXPECT_EQ (song.samples[1].volume, 0.5f);
    EXPECT_EQ (song.samples[2].loopMode, 1);
    EXPECT_EQ (song.samples[2].loopEnd, 13);
    EXPECT_EQ (song.samples[2].c5Speed, 8363.0);
    EXPECT_EQ (song.samples[3].name, "S3M Sample 04");
    EXPECT_FALSE (song.samples[3].isUsable());
    EXPECT_EQ (song.samples[4].loopMode, 0);
}

TEST (S3mReader, TruncatedSampleDataGivesShorterSamples)
{
    // A stereo 16-bit sample of 100 frames needs 400 bytes; with 300 left it keeps 75 frames per channel.
    S3mFixture fixture;
    fixture.instruments.resize (1);
    auto& stereo = fixture.instruments[0];
    stereo.flags = 2 | 4;
    // Stores the 16-bit values 0 to 149, so a sample's value tells which stored frame it came
    // from.
    for (int i = 0; i < 150; ++i)
    {
        stereo.data.push_back ((uint8_t) i);
        stereo.data.push_back (0);
    }
    // Taken at its word, this would start the right channel at stored frame 100. The reader must
    // first cut the count to 300 / 4 = 75 and split the data there.
    stereo.declaredFrames = 100;
    const auto song = readOk (fixture);
    const auto& audio = song.samples[0].audio;
    ASSERT_EQ (audio.getNumChannels(), 2);
    ASSERT_EQ (audio.getNumSamples(), 75);
    EXPECT_EQ (audio.getSample (0, 74), 74 / 32768.0f);
    EXPECT_EQ (audio.getSample (1, 0), 75 / 32768.0f); // the right channel follows the kept left frames

    // Headers cut off mid-way or pointing past the end leave the sample without audio but keep its slot.
    auto bytes = fixture.build();
    // The instrument header runs from 112 to 192 and its data starts at 272. 200 bytes keep the
    // header but none of the data, and 130 cut the header after 18 bytes.
    for (size_t size : { (size_t) 200, (size_t) 130 })
    {
        ImportedSong cut;
        juce::String error;
        ASSERT_TRUE (readS3m (juce::MemoryBlock (bytes.getData(), size), cut, error)) << size;
        ASSERT_EQ (cut.samples.size(), 1u);
        EXPECT_FALSE (cut.samples[0].isUsable());
    }
}

TEST (S3mReader, SamplesSharingTheirDataMayNotMakeMoreAudioThanTheFileCanHold)
{
    // 99 headers naming the same 200 KB: ten times the audio a file this size may make.
    S3mFixture fixture;
    fixture.instruments.resize (99);
    for (auto& instrument : fixture.instruments)
    {
        // A stand-alone scrap of data for each header at first; the pointers are redirected after
        // building, because the fixture itself cannot make two instruments share data.
        instrument.data = { 0, 0 };
        instrument.declaredFrames = 200000;
    }
    fixture.instruments[0].data.assign (200000, 1);
    auto bytes = fixture.build();
    auto* raw = static_cast<uint8_t*> (bytes.getData());
    // The instrument table follows the 96-byte header and the orders. Each entry is a
    // little-endian count of 16-byte units, so the lambda multiplies by 16 to get the header's
    // offset.
    const size_t instrumentTable = 0x60 + fixture.orders.size();
    const auto header = [&] (size_t i) { return ((size_t) raw[instrumentTable + 2 * i] | (size_t) raw[instrumentTable + 2 * i + 1] << 8) * 16; };
    // Bytes 13 to 15 are the data pointer, high byte and low word together, so all three are
    // copied. Each header already claims 200000 frames, so together they ask for 99 * 200000 =
    // 19.8 million.
    for (size_t i = 1; i < 99; ++i)
        std::memcpy (raw + header (i) + 13, raw + header (0) + 13, 3);
    ImportedSong song;
    juce::String error;
    EXPECT_FALSE (readS3m (bytes, song, error));
    EXPECT_TRUE (error.startsWith ("S3M file claims more sample audio than its")) << error;

    // A few sharing it fit.
    for (size_t i = 3; i < 99; ++i)
        std::memset (raw + header (i) + 16, 0, 4); // no frames
    // Clearing the length at offset 16 from the fourth header on leaves three samples, 600000
    // frames in all, still more than the data stored, so sharing as such is allowed.
    ImportedSong some;
    ASSERT_TRUE (readS3m (bytes, some, error)) << error;
    // Its own data was two bytes, so this length can only come from the shared block.
    EXPECT_EQ (some.samples[2].audio.getNumSamples(), 200000);
}

TEST (S3mReader, WhatItCannotReadIsCounted)
{
    S3mFixture fixture;
    fixture.instruments.resize (2);
    fixture.instruments[0].data = { 1, 2, 3, 4 };
    // Its data pointer lands exactly on the end of the file, so none of the 50 claimed frames can
    // be read.
    fixture.instruments[1].declaredFrames = 50; // no data stored
    fixture.patterns[0].events = { { 0, 0, 0x40, 1, -1, 9, 0x11 }, // I (tremor)
                                   { 1, 0, -1, 0, -1, 1, 3 } };    // A (speed), translated
    const auto song = readOk (fixture);
    // Only the tremor counts; the speed command is carried out through the cell's speed field and
    // must not be reported as lost.
    EXPECT_EQ (song.omitted.commandsNotTranslated, 1);
    EXPECT_EQ (song.omitted.samplesNotRead, 1);
}

// Like the other damage test's class, it exists for the scratch() of its base.
class S3mDamage : public test::TempHomeTest
{
};

// The module mixes what the reader handles in different ways, so that damage can land on each: a
// looped 8-bit sample, a 16-bit stereo one of 400 / 4 = 100 frames, a skipped order, and cells
// with notes, a note-off, a volume, a speed, a break, a jump and a note delay.
TEST_F (S3mDamage, CopiesImportOrFailWithTheReadersMessage)
{
    S3mFixture fixture;
    fixture.instruments.resize (2);
    fixture.instruments[0].data = signed8Ramp (300);
    fixture.instruments[0].flags = 1;
    fixture.instruments[0].loopStart = 20;
    fixture.instruments[0].loopEnd = 280;
    fixture.instruments[1].flags = 2 | 4;
    fixture.instruments[1].data = signed8Ramp (400);
    // Holds both a skip marker and an end marker, so a changed byte here can lengthen the list or
    // point it at a pattern that does not exist.
    fixture.orders = { 0, 1, 254, 0, 255 };
    fixture.patterns.resize (2);
    fixture.patterns[0].events = { { 0, 0, 0x40, 1, 40, 1, 3 }, { 5, 3, 0x52, 2, -1, 3, 0x10 }, { 63, 1, 254, 0 } };
    fixture.patterns[1].events = { { 1, 2, 0x30, 1, -1, 19, 0xD2 }, { 7, 0, -1, 0, -1, 2, 0 } };
    test::expectDamagedCopiesImportOrFail (fixture.build(), "damaged.s3m", { "Invalid S3M signature (expected SCRM at offset 44)." },
                                           scratch());
}
