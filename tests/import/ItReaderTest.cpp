// The Impulse Tracker reader and its sample decoders over modules built byte by byte.
#include "DamagedModules.h"
#include "ItFixture.h"

#include "import/module/ItReader.h"
#include "import/module/ItSampleDecoder.h"
#include "import/module/ModuleImport.h"
#include "support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::ItFixture;

namespace
{
// Hands back the reader's own result and message, for the tests that expect a refusal.
bool readIt (const juce::MemoryBlock& bytes, ImportedSong& song, juce::String& error)
{
    return parseItModule (ModuleBytes (bytes.getData(), bytes.getSize()), song, error);
}

// EXPECT is used because ASSERT needs a function that returns void. After a failed read the song
// still comes back, so later checks in the same test may fail as a consequence.
ImportedSong readOk (const ItFixture& fixture)
{
    ImportedSong song;
    juce::String error;
    EXPECT_TRUE (readIt (fixture.build(), song, error)) << error;
    return song;
}

// at() throws for a pattern, row or channel that is not there, so a wrong shape fails the test
// instead of reading past a vector. The reference lives only as long as the song, which must
// therefore be a named variable.
const ImportedCell& cellOf (const ImportedSong& song, int pattern, int row, int channel)
{
    return song.patterns.at ((size_t) pattern).cells.at ((size_t) row).at ((size_t) channel);
}

// A wave that needs every width: small steps, large jumps and the extremes.
std::vector<int> testWave (int frames, bool sixteenBit)
{
    const int top = sixteenBit ? 32767 : 127;
    std::vector<int> values;
    for (int i = 0; i < frames; ++i)
    {
        // A sine at 60 % of full scale, with a small sawtooth of -3 to 3 on top so that
        // neighbouring deltas differ. There is nothing random in it, so encoder input and expected
        // audio come out the same on each call.
        int v = (int) std::lround (std::sin (i * 0.05) * top * 0.6) + (i % 7) - 3;
        // Frames 250, 750 and so on take the lowest value and the frame after each takes the
        // highest, a step that overflows the sample size and has to wrap. A wave of 250 frames or
        // fewer never gets there.
        if (i % 500 == 250)
            v = -top - 1;
        if (i % 500 == 251)
            v = top;
        values.push_back (std::clamp (v, -top - 1, top));
    }
    return values;
}

// Stores the low byte first, in two's complement: -2 becomes FE in 8 bits and FE FF in 16.
std::vector<uint8_t> pcmBytes (const std::vector<int>& values, bool sixteenBit)
{
    std::vector<uint8_t> bytes;
    for (auto v : values)
    {
        bytes.push_back ((uint8_t) (v & 0xFF));
        if (sixteenBit)
            bytes.push_back ((uint8_t) ((v >> 8) & 0xFF));
    }
    return bytes;
}

// Compares with no tolerance: a 16-bit integer times a power of two is exact in a float. The
// ASSERT lines leave only this function, so the calling test goes on after them.
void expectAudio (const juce::AudioBuffer<float>& audio, int channel, const std::vector<int>& values, float scale, const char* what)
{
    ASSERT_GT (audio.getNumChannels(), channel) << what;
    ASSERT_EQ (audio.getNumSamples(), (int) values.size()) << what;
    int differing = 0;
    // The counter rises only on a mismatch, and only the first three are reported, which keeps a
    // wholly wrong sample of 40000 frames readable.
    for (int f = 0; f < audio.getNumSamples(); ++f)
        if (audio.getSample (channel, f) != (float) values[(size_t) f] * scale && differing++ < 3)
            ADD_FAILURE() << what << " frame " << f << ": " << audio.getSample (channel, f) * (1.0f / scale) << " for " << values[(size_t) f];
}
} // namespace

TEST (ItReader, RefusesDataWithoutTheSignature)
{
    const juce::String expected = "Invalid IT header (expected IMPM).";
    auto bytes = ItFixture {}.build();
    // No bytes at all, the signature alone, and one byte less than the 192 of the header. All
    // three must give the same message as a wrong signature.
    for (size_t size : { (size_t) 0, (size_t) 4, (size_t) 191 })
    {
        ImportedSong song;
        juce::String error;
        EXPECT_FALSE (readIt (juce::MemoryBlock (bytes.getData(), size), song, error)) << size;
        EXPECT_EQ (error, expected);
    }
    // Now the length is right and only the last letter of the signature is wrong.
    static_cast<char*> (bytes.getData())[3] = 'X';
    ImportedSong song;
    juce::String error;
    EXPECT_FALSE (readIt (bytes, song, error));
    EXPECT_EQ (error, expected);
}

TEST (ItReader, MptmModulesReadThroughTheImportEntry)
{
    // A newer tracker's own files keep the layout and append their extensions.
    ItFixture fixture;
    fixture.compatibleWith = 0x0889;
    fixture.samples.push_back ({});
    fixture.samples[0].length = 4;
    fixture.samples[0].data = { 1, 2, 3, 4 };
    fixture.patterns[0].events = { { 0, 0, 60, 1 } };
    // These bytes follow all the sample data, and the four frames of the sample must still be read
    // as they are.
    fixture.trailer = { 'S', 'T', 'P', 'M', '.', '.', '.', 'T', 1, 0, 0, 0, 9 };
    const auto bytes = fixture.build();
    ImportedSong song;
    juce::String error;
    // This entry also takes a file name, unlike readIt, so the .mptm ending is part of what is
    // tested.
    ASSERT_TRUE (readTrackerModuleData (bytes.getData(), bytes.getSize(), "song.mptm", song, error)) << error;
    EXPECT_EQ (song.formatName, "Impulse Tracker IT");
    EXPECT_EQ (cellOf (song, 0, 0, 0).note, 60);
    EXPECT_EQ (song.samples.at (0).audio.getNumSamples(), 4);
}

TEST (ItReader, HeaderOrdersAndChannelPans)
{
    struct Case
    {
        uint8_t speed, tempo;
        int expectedSpeed, expectedTempo;
    };
    // A speed of 0 is raised to 1 and a tempo of 20 to 32, while a speed of 255 stays as it is.
    for (const auto& c : { Case { 0, 20, 1, 32 }, Case { 40, 125, 40, 125 }, Case { 255, 125, 255, 125 } })
    {
        ItFixture fixture;
        fixture.speed = c.speed;
        fixture.tempo = c.tempo;
        const auto song = readOk (fixture);
        EXPECT_EQ (song.speed, c.expectedSpeed);
        EXPECT_EQ ((int) song.tempo, c.expectedTempo);
    }

    ItFixture fixture;
    fixture.patterns.resize (3);
    // 254 is passed over and 255 ends the list, so the 2 behind it is never reached. In the next
    // list order 5 is dropped, because there are only three patterns.
    fixture.orders = { 0, 254, 1, 255, 2 };
    EXPECT_EQ (readOk (fixture).orders, (std::vector<int> { 0, 1 }));
    fixture.orders = { 5, 2, 0 };
    EXPECT_EQ (readOk (fixture).orders, (std::vector<int> { 2, 0 }));

    // Patterns using channels 0 and 1 still make four; a cell of channel 40 is dropped.
    fixture.patterns[0].events = { { 0, 1, 60 }, { 1, 40, 61 } };
    // Pans from 0 to 64 map onto -1 to 1. The 100 and the 160 lie outside that range and come out
    // in the centre.
    fixture.pans[0] = 0;
    fixture.pans[1] = 64;
    fixture.pans[2] = 100;
    fixture.pans[3] = 160;
    const auto song = readOk (fixture);
    EXPECT_EQ (song.channelCount, 4);
    EXPECT_EQ (song.channelPans, (std::vector<float> { -1.0f, 1.0f, 0.0f, 0.0f }));
    for (const auto& pattern : song.patterns)
    {
        EXPECT_EQ (pattern.channels, 4);
        for (const auto& row : pattern.cells)
            EXPECT_EQ (row.size(), 4u);
    }
    EXPECT_TRUE (cellOf (song, 0, 1, 0).isEmpty());

    // The highest channel used is 9, counted from 0, which makes ten channels: the count grows
    // past four as soon as a pattern needs it.
    fixture.patterns[1].events = { { 0, 9, 60 } };
    EXPECT_EQ (readOk (fixture).channelCount, 10);
}

TEST (ItReader, CellsIntoTrackerCells)
{
    // The event holds the bytes as the file stores them, and the other fields what the cell must
    // contain. -1 is an empty field and an fx of 0 means no command.
    struct Case
    {
        ItFixture::Event event;
        int note, instrument, volume;
        char fx;
        int fxParam;
    };
    // Three samples, no instruments. The note is the byte itself: C-5 (60) plays at the sample's C5 speed.
    const Case cases[] = {
        { { 0, 0, 60, 1 }, 60, 0, -1, 0, 0 },
        { { 0, 0, 0, 3 }, 0, 2, -1, 0, 0 },
        { { 0, 0, 119, 4 }, 119, -1, -1, 0, 0 },
        { { 0, 0, 120 }, -1, -1, -1, 0, 0 },
        { { 0, 0, 253 }, -1, -1, -1, 0, 0 },
        { { 0, 0, 254 }, ImportedCell::kNoteOff, -1, -1, 'E', 0xC0 }, // a cut, which no fade outlasts
        { { 0, 0, 255 }, ImportedCell::kNoteOff, -1, -1, 0, 0 },
        { { 0, 0, -1, -1, 64 }, -1, -1, 127, 0, 0 },
        { { 0, 0, -1, -1, 32 }, -1, -1, 64, 0, 0 },
        { { 0, 0, -1, -1, 65 }, -1, -1, -1, 0, 0 },
        { { 0, 0, -1, -1, -1, 4, 0x0F }, -1, -1, -1, 'A', 0x0F },
        { { 0, 0, -1, -1, -1, 4, 0x3F }, -1, -1, -1, 0, 0 }, // fine slides would go many times too far
        { { 0, 0, -1, -1, -1, 5, 0xF2 }, -1, -1, -1, 0, 0 },
        { { 0, 0, -1, -1, -1, 6, 0xE2 }, -1, -1, -1, 0, 0 },
        { { 0, 0, -1, -1, -1, 6, 0x12 }, -1, -1, -1, '1', 0x12 },
        { { 0, 0, -1, -1, -1, 7, 0x00 }, -1, -1, -1, '3', 0x00 },
        { { 0, 0, -1, -1, -1, 10, 0x47 }, -1, -1, -1, '0', 0x47 },
        { { 0, 0, -1, -1, -1, 15, 0x20 }, -1, -1, -1, '9', 0x20 },
        { { 0, 0, -1, -1, -1, 19, 0xD3 }, -1, -1, -1, 'E', 0xD3 },
        { { 0, 0, -1, -1, -1, 19, 0xB2 }, -1, -1, -1, 0, 0 },
        { { 0, 0, -1, -1, -1, 20, 0x1F }, -1, -1, -1, 0, 0 },
        { { 0, 0, -1, -1, -1, 20, 0x80 }, -1, -1, -1, 'F', 0x80 },
    };
    // Each case is read from a module of its own, so no remembered value can pass from one event
    // to another.
    for (const auto& c : cases)
    {
        ItFixture fixture;
        // With three samples, number 3 becomes index 2, the last one, and number 4 names no
        // sample, so the cell's instrument stays empty.
        fixture.samples.resize (3);
        fixture.patterns[0].events = { c.event };
        const auto song = readOk (fixture);
        const auto& cell = cellOf (song, 0, 0, 0);
        const auto what = testing::Message() << "note " << c.event.note << " instrument " << c.event.instrument << " volume "
                                             << c.event.volume << " command " << c.event.command << " parameter " << c.event.parameter;
        EXPECT_EQ (cell.note, c.note) << what;
        EXPECT_EQ (cell.instrument, c.instrument) << what;
        // Volumes are doubled and stop at 127: 32 becomes 64, and 64 becomes 127 instead of 128. A
        // byte of 65 is no volume and leaves the field empty.
        EXPECT_EQ (cell.volume, c.volume) << what;
        EXPECT_EQ (cell.fxCommand, c.fx) << what;
        EXPECT_EQ (cell.fxParam, c.fx != 0 ? c.fxParam : 0) << what;
    }
}

TEST (ItReader, FlowCommandsDelaysAndChannelMemory)
{
    ItFixture fixture;
    // The speed is chosen for the delay below: three of four ticks is 192 of 256.
    fixture.speed = 4;
    fixture.samples.resize (2);
    fixture.patterns.resize (2);
    fixture.patterns[0].events = {
        { 0, 0, -1, -1, -1, 3, 0x20 },  // a plain row number
        { 0, 1, -1, -1, -1, 19, 0xD3 }, // three ticks of four
        { 0, 2, -1, -1, -1, 1, 0x05 },
        { 0, 3, -1, -1, -1, 2, 0x04 },
        { 1, 0, 50, 2, 40, 7, 0x10 },
        { 2, 0, -1, -1, -1, -1, 0, 0xF0 }, // everything remembered
        { 3, 1, 51, 1, -1, -1, 0, 0x03 },
        { 4, 1, 52, 2, -1, -1, 0, 0x03, true }, // no mask byte: the channel's previous mask again
    };
    // Memory starts clean in every pattern: a remembered note with no earlier one is 0.
    fixture.patterns[1].events = { { 0, 0, -1, -1, -1, -1, 0, 0x10 }, { 1, 1, -1, -1, -1, -1, 0, 0x20 } };
    const auto song = readOk (fixture);
    EXPECT_TRUE (cellOf (song, 0, 0, 0).hasBreak);
    // 0x20 is read as the plain number 32. A reader that took it for two decimal digits would
    // break to row 20.
    EXPECT_EQ (cellOf (song, 0, 0, 0).breakRow, 32);
    EXPECT_EQ (cellOf (song, 0, 0, 1).delay, 192);
    EXPECT_EQ (cellOf (song, 0, 0, 2).speed, 5);
    EXPECT_TRUE (cellOf (song, 0, 0, 3).hasJump);
    EXPECT_EQ (cellOf (song, 0, 0, 3).jumpOrder, 4);
    // The mask 0xF0 brings back all four values of row 1: note 50, instrument 2 as index 1, volume
    // 40 doubled to 80, and the glide with its parameter.
    const auto& remembered = cellOf (song, 0, 2, 0);
    EXPECT_EQ (remembered.note, 50);
    EXPECT_EQ (remembered.instrument, 1);
    EXPECT_EQ (remembered.volume, 80);
    EXPECT_EQ (remembered.fxCommand, '3');
    EXPECT_EQ (remembered.fxParam, 0x10);
    EXPECT_EQ (cellOf (song, 0, 3, 1).note, 51);
    EXPECT_EQ (cellOf (song, 0, 4, 1).note, 52);
    // The event without a mask byte uses the mask 0x03 of row 3, so its two bytes are a note and
    // an instrument. Were the mask lost or taken from another channel, the rest of the pattern
    // would be read out of step.
    EXPECT_EQ (cellOf (song, 0, 4, 1).instrument, 1);
    // Note 0 is a real note and not an empty field, which is how the test can see that memory from
    // pattern 0 did not come through.
    EXPECT_EQ (cellOf (song, 1, 0, 0).note, 0);
    EXPECT_EQ (cellOf (song, 1, 1, 1).instrument, ImportedCell::kEmpty); // remembered instrument 0: none
}

TEST (ItReader, InstrumentsChooseTheSampleACellPlays)
{
    ItFixture fixture;
    fixture.flags = 4;
    fixture.samples.resize (4);
    // The samples are told apart by name because their indices change: the reader places each
    // instrument's own sample at the instrument's index and the others elsewhere.
    for (size_t i = 0; i < fixture.samples.size(); ++i)
        fixture.samples[i].name = "s" + std::to_string (i + 1);
    fixture.instruments.resize (3);
    fixture.instruments[0].keyboardSamples[60] = 3;
    fixture.instruments[0].keyboardSamples[10] = 1;
    fixture.instruments[1].keyboardSamples[70] = 4; // nothing at middle C
    fixture.instruments[1].keyboardSamples[90] = 2;
    fixture.instruments[2].keyboardSamples[60] = 9; // past the sample count, and nothing else
    // The events of rows 1 and 2 give no instrument, so the channel's last one decides. On channel
    // 0 that is instrument 1, whose key 10 names sample 1; on channel 1 it is instrument 2, whose
    // keys 70 and 90 name samples 4 and 2.
    fixture.patterns[0].events = { { 0, 0, 60, 1 }, { 0, 1, 60, 2 }, { 0, 2, 60, 3 }, { 1, 0, 10 }, { 1, 1, 70 }, { 2, 1, 90 } };
    auto song = readOk (fixture);
    // The lambda refers to song itself and not to a copy. An empty or unknown index gives "none",
    // which fails the comparison instead of reading outside the list.
    const auto sampleName = [&] (int row, int channel) {
        const int index = cellOf (song, 0, row, channel).instrument;
        return index >= 0 && index < (int) song.samples.size() ? song.samples[(size_t) index].name : juce::String ("none");
    };
    // Each key plays the sample its instrument's keyboard names for it.
    EXPECT_EQ (cellOf (song, 0, 0, 0).instrument, 0); // the instrument's own: the one at middle C
    EXPECT_EQ (sampleName (0, 0), "s3");
    EXPECT_EQ (sampleName (1, 0), "s1");
    EXPECT_EQ (sampleName (1, 1), "s4");
    EXPECT_EQ (sampleName (2, 1), "s2");
    // A key that names no sample plays nothing.
    EXPECT_TRUE (cellOf (song, 0, 0, 1).isNoteOff());
    EXPECT_TRUE (cellOf (song, 0, 0, 2).isNoteOff());

    fixture.flags = 0; // the same bytes without instruments in use name samples
    song = readOk (fixture);
    // Numbers 1 and 3 are now sample numbers and become indices 0 and 2. The note-offs of the
    // first reading are gone, since no keyboard is consulted.
    EXPECT_EQ (cellOf (song, 0, 0, 0).instrument, 0);
    EXPECT_EQ (cellOf (song, 0, 0, 2).instrument, 2);
}

TEST (ItReader, PcmSamplesByWidthSignAndChannels)
{
    const auto wave16 = testWave (100, true), wave8 = testWave (100, false);
    std::vector<int> right16;
    // -v - 1 stays in range even for -32768, which becomes 32767, and it never equals v, so
    // swapped channels cannot pass.
    for (auto v : wave16)
        right16.push_back (-v - 1);

    ItFixture fixture;
    fixture.samples.resize (4);
    auto& stereo = fixture.samples[0];
    stereo.flags = 1 | 2 | 4;
    stereo.length = 100;
    stereo.data = pcmBytes (wave16, true);
    const auto right = pcmBytes (right16, true);
    // Stereo data is not interleaved: the whole left channel comes first, then the whole right
    // one.
    stereo.data.insert (stereo.data.end(), right.begin(), right.end());
    auto& unsigned8 = fixture.samples[1];
    // Without the signed bit, zero level lies at the middle of the range: 0x00, 0x80 and 0xFF are
    // -128, 0 and 127. In 16 bits, the bytes 01 80 are 0x8001, which is 1.
    unsigned8.conversion = 0;
    unsigned8.length = 3;
    unsigned8.data = { 0x00, 0x80, 0xFF };
    auto& unsigned16 = fixture.samples[2];
    unsigned16.conversion = 0;
    unsigned16.flags = 1 | 2;
    unsigned16.length = 2;
    unsigned16.data = { 0x00, 0x00, 0x01, 0x80 };
    auto& signed8 = fixture.samples[3];
    signed8.length = 100;
    signed8.data = pcmBytes (wave8, false);
    const auto song = readOk (fixture);
    expectAudio (song.samples[0].audio, 0, wave16, 1.0f / 32768.0f, "stereo left");
    expectAudio (song.samples[0].audio, 1, right16, 1.0f / 32768.0f, "stereo right");
    expectAudio (song.samples[1].audio, 0, { -128, 0, 127 }, 1.0f / 128.0f, "unsigned 8-bit");
    expectAudio (song.samples[2].audio, 0, { -32768, 1 }, 1.0f / 32768.0f, "unsigned 16-bit");
    expectAudio (song.samples[3].audio, 0, wave8, 1.0f / 128.0f, "signed 8-bit");

    // 100 stereo 16-bit frames need 400 bytes; with 300 there are 75 a channel, the right one 150 bytes in.
    stereo.data.resize (300);
    fixture.samples.resize (1);
    const auto cut = readOk (fixture);
    ASSERT_EQ (cut.samples[0].audio.getNumSamples(), 75);
    // The split moves with the shortened length. Byte 150 still belongs to the old left channel,
    // as its 16-bit value number 75, so that is what the right channel must begin with.
    EXPECT_EQ (cut.samples[0].audio.getSample (1, 0), (float) wave16[75] / 32768.0f);
}

TEST (ItReader, SampleHeaderFields)
{
    struct Case
    {
        uint8_t flags;
        uint32_t loopBegin, loopEnd, c5Speed;
        // Loop modes are 0 for none, 1 for forward and 2 for ping-pong. The underscore only keeps
        // the expected end apart from the header's loopEnd.
        int loopMode, loopStart, loopEnd_;
        double expectedSpeed;
    };
    // The rows sit on the limits: a loop of 2 frames is dropped and one of 3 kept, and an end of
    // 5000 is cut to the 4000 frames there are. Speeds of 2000 and 192000 are kept, while 1999 and
    // 200000 fall back to 8363.
    const Case cases[] = {
        { 1 | 0x10, 10, 12, 1999, 0, 0, 0, 8363.0 },
        { 1 | 0x10, 10, 13, 200000, 1, 10, 13, 8363.0 },
        { 1 | 0x10 | 0x40, 100, 5000, 44100, 2, 100, 4000, 44100.0 },
        { 1, 100, 500, 2000, 0, 0, 0, 2000.0 },           // no loop flag
        { 1 | 0x10, 4000, 4100, 192000, 0, 0, 0, 192000.0 }, // begins past the audio
    };
    for (const auto& c : cases)
    {
        ItFixture fixture;
        fixture.samples.resize (1);
        auto& sample = fixture.samples[0];
        sample.name = "snare";
        sample.flags = c.flags;
        sample.length = 4000;
        sample.data.assign (4000, 7);
        sample.loopBegin = c.loopBegin;
        sample.loopEnd = c.loopEnd;
        sample.c5Speed = c.c5Speed;
        // Above the format's 64, so the expected 1.0 shows that the volume is capped and not
        // scaled to 1.25.
        sample.volume = 80;
        const auto song = readOk (fixture);
        const auto& s = song.samples[0];
        EXPECT_EQ (s.name, "snare");
        EXPECT_EQ (s.loopMode, c.loopMode) << c.loopBegin << ".." << c.loopEnd;
        EXPECT_EQ (s.loopStart, c.loopStart);
        EXPECT_EQ (s.loopEnd, c.loopEnd_);
        EXPECT_EQ (s.c5Speed, c.expectedSpeed);
        EXPECT_EQ (s.rootNote, 60);
        EXPECT_EQ (s.volume, 1.0f);
    }

    // Without data, or without a header, the sample stays silent and keeps its default name.
    ItFixture fixture;
    fixture.samples.resize (3);
    // The bytes are there, but the flag that announces data is not, so they must not be read.
    fixture.samples[0].flags = 0;
    fixture.samples[0].length = 4;
    fixture.samples[0].data = { 1, 2, 3, 4 };
    fixture.samples[1].noHeader = true;
    // A single frame does not make a usable sample, even with a second byte stored behind it.
    fixture.samples[2].length = 1;
    fixture.samples[2].data = { 1, 2 };
    const auto song = readOk (fixture);
    EXPECT_FALSE (song.samples[0].isUsable());
    EXPECT_EQ (song.samples[1].name, "IT Sample 02");
    EXPECT_FALSE (song.samples[1].isUsable());
    EXPECT_FALSE (song.samples[2].isUsable());
}

TEST (ItSampleDecoder, CompressedSamplesDecodeExactly)
{
    struct Case
    {
        const char* what;
        bool sixteenBit, secondOrder, stereo;
        int frames;
    };
    // 40000 frames are two 8-bit blocks (32768 values, then 7232) and three 16-bit ones.
    const Case cases[] = {
        { "8-bit", false, false, false, 40000 },     { "8-bit second order", false, true, false, 40000 },
        { "16-bit", true, false, false, 40000 },     { "16-bit second order", true, true, false, 40000 },
        { "16-bit stereo", true, true, true, 5000 }, { "8-bit stereo", false, false, true, 5000 },
    };
    for (const auto& c : cases)
    {
        const auto left = testWave (c.frames, c.sixteenBit);
        std::vector<int> right;
        for (auto v : left)
            right.push_back (c.sixteenBit ? -v / 2 : -v / 2);
        ItFixture fixture;
        fixture.samples.resize (1);
        auto& sample = fixture.samples[0];
        // Flags and conversion have to describe what the encoder did: 8 marks compression, 2 the
        // 16-bit variant, 4 stereo, and conversion bit 4 the second-order deltas. A mismatch would
        // decode to other values.
        sample.flags = (uint8_t) (1 | 8 | (c.sixteenBit ? 2 : 0) | (c.stereo ? 4 : 0));
        sample.conversion = (uint8_t) (1 | (c.secondOrder ? 4 : 0));
        // Frames of one channel, for stereo too.
        sample.length = (uint32_t) c.frames;
        sample.data = test::encodeItSample (left, c.sixteenBit, c.secondOrder);
        if (c.stereo)
        {
            // The right channel is a list of blocks of its own, starting after the left one's last
            // block, so a decoder has to carry its position from one channel to the next.
            const auto more = test::encodeItSample (right, c.sixteenBit, c.secondOrder);
            sample.data.insert (sample.data.end(), more.begin(), more.end());
        }
        const auto song = readOk (fixture);
        const float scale = c.sixteenBit ? 1.0f / 32768.0f : 1.0f / 128.0f;
        expectAudio (song.samples[0].audio, 0, left, scale, c.what);
        if (c.stereo)
            expectAudio (song.samples[0].audio, 1, right, scale, c.what);
    }
}

TEST (ItSampleDecoder, BadWidthsAndShortDataAreHandled)
{
    // A width-17 field with bit 16 set and low byte 20 asks for width 21: the sample has no audio.
    std::vector<uint8_t> block { 0, 0 };
    const uint32_t field = 0x10000 | 20;
    // The field is written lowest bits first, as the bytes 14 00 01. The low byte is one less than
    // the width it asks for, so 20 means 21, more than the 17 there can be.
    block.push_back ((uint8_t) field);
    block.push_back ((uint8_t) (field >> 8));
    block.push_back ((uint8_t) (field >> 16));
    block.push_back (0);
    // The prefix counts only what follows it: 6 - 2 = 4 bytes.
    block[0] = (uint8_t) (block.size() - 2);
    ItFixture fixture;
    fixture.samples.resize (2);
    fixture.samples[0].flags = 1 | 2 | 8;
    fixture.samples[0].length = 100;
    fixture.samples[0].data = block;
    fixture.samples[0].name = "broken";
    // A block list that ends early: what is there plays, the rest is silent.
    const auto wave = testWave (40000, false);
    auto encoded = test::encodeItSample (wave, false, false);
    // Two prefix bytes plus the length they hold. One byte more is kept, so the second block
    // breaks off in the middle of its own prefix.
    const size_t firstBlock = 2 + encoded[0] + 256u * encoded[1];
    encoded.resize (firstBlock + 1);
    fixture.samples[1].flags = 1 | 8;
    fixture.samples[1].length = 40000;
    fixture.samples[1].data = encoded;
    const auto song = readOk (fixture);
    EXPECT_EQ (song.samples[0].name, "broken");
    EXPECT_EQ (song.samples[0].audio.getNumChannels(), 0);
    EXPECT_FALSE (song.samples[0].isUsable());
    const auto& audio = song.samples[1].audio;
    ASSERT_EQ (audio.getNumSamples(), 40000);
    // Frame 32767 is the last value of the first block and must be exact. From 32768 on everything
    // is zero, while the sample keeps its claimed 40000 frames.
    EXPECT_EQ (audio.getSample (0, 32767), (float) wave[32767] / 128.0f);
    EXPECT_EQ (audio.getMagnitude (0, 32768, 40000 - 32768), 0.0f);

    // The decoders on their own: the position moves past each block read.
    const auto two = test::encodeItSample ({ 5, -5, 100 }, true, false);
    const ModuleBytes bytes (two.data(), two.size());
    uint64_t position = 0;
    float out[3] {};
    EXPECT_TRUE (decodeItSample16 (bytes, position, out, 3, false));
    // Three values make one block, so the position has to end at the size of the data, prefix
    // included.
    EXPECT_EQ (position, two.size());
    EXPECT_EQ (out[2], 100.0f / 32768.0f);
    position = 0;
    // A single byte cannot hold the two-byte length prefix, so the decoder reports failure.
    EXPECT_FALSE (decodeItSample8 (ModuleBytes (two.data(), 1), position, out, 3, false));
}

TEST (ItReader, FlacCodedSamples)
{
    juce::AudioBuffer<float> source (2, 3000);
    // Every value is a whole number of 1/32768 steps, and FLAC is lossless at 16 bits, so the
    // comparison below can be exact. The two channels follow different patterns, which would show
    // a swap.
    for (int f = 0; f < 3000; ++f)
    {
        source.setSample (0, f, (float) ((f * 37) % 2000 - 1000) / 32768.0f);
        source.setSample (1, f, (float) ((f * 11) % 600 - 300) / 32768.0f);
    }
    juce::MemoryBlock flacBytes;
    {
        juce::FlacAudioFormat flac;
        auto* stream = new juce::MemoryOutputStream (flacBytes, false);
        // The writer takes over the stream. Both go at the end of this scope, which finishes the
        // FLAC data before flacBytes is read below.
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream, 22050, 2, 16, {}, 5));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (source, 0, 3000));
    }
    ItFixture fixture;
    fixture.samples.resize (2);
    // The stream's own length and channels count, not the header's.
    fixture.samples[0].flags = 1 | 2;
    fixture.samples[0].length = 10;
    fixture.samples[0].c5Speed = 22050;
    const auto* data = static_cast<const uint8_t*> (flacBytes.getData());
    fixture.samples[0].data.assign (data, data + flacBytes.getSize());
    // A stream that does not open leaves the sample silent.
    fixture.samples[1].length = 100;
    // The marker makes it look like a FLAC stream, but the zeros behind it are no usable stream
    // header.
    fixture.samples[1].data = { 'f', 'L', 'a', 'C', 0, 0, 0, 0 };
    const auto song = readOk (fixture);
    const auto& audio = song.samples[0].audio;
    ASSERT_EQ (audio.getNumChannels(), 2);
    ASSERT_EQ (audio.getNumSamples(), 3000);
    for (int c = 0; c < 2; ++c)
        for (int f = 0; f < 3000; ++f)
            ASSERT_EQ (audio.getSample (c, f), source.getSample (c, f)) << c << " " << f;
    EXPECT_EQ (song.samples[0].c5Speed, 22050.0);
    EXPECT_FALSE (song.samples[1].isUsable());
}

TEST (ItReader, PatternsShapesAndTruncatedData)
{
    ItFixture fixture;
    fixture.patterns.resize (4);
    // The row count is held between 1 and 256: 0 becomes 1 and 300 becomes 256. The note on row
    // 255 shows that the last row allowed is still filled.
    fixture.patterns[0].rows = 0;
    fixture.patterns[1].rows = 300;
    fixture.patterns[1].events = { { 255, 2, 60 } };
    // A pattern with no offset reads as 64 empty rows, so its place in the numbering is kept.
    fixture.patterns[2].absent = true;
    fixture.patterns[3].rows = 32;
    fixture.patterns[3].events = { { 0, 0, 60, -1, -1, 1, 3 }, { 5, 1, 61 } };
    // Five bytes are the event, the sixth ends row 0 and the seventh ends row 1, so reading stops
    // well before row 5.
    fixture.patterns[3].declaredLength = 7; // row 0's event and its end; the note at row 5 lies past it
    const auto song = readOk (fixture);
    EXPECT_EQ (song.patterns[0].rows, 1);
    EXPECT_EQ (song.patterns[1].rows, 256);
    EXPECT_EQ (cellOf (song, 1, 255, 2).note, 60);
    EXPECT_EQ (song.patterns[2].rows, 64);
    EXPECT_EQ (cellOf (song, 3, 0, 0).speed, 3);
    EXPECT_EQ (cellOf (song, 3, 5, 1).note, ImportedCell::kEmpty);
}

TEST (ItReader, WhatItCannotReadIsCounted)
{
    ItFixture fixture;
    fixture.samples.resize (3);
    fixture.samples[0].length = 100; // data claimed, none stored
    fixture.samples[1].noHeader = true; // no sample at all: nothing to count
    fixture.samples[2].length = 4;
    fixture.samples[2].data = pcmBytes ({ 1, 2, 3, 4 }, false);
    fixture.patterns.resize (2);
    fixture.patterns[0].events = { { 0, 0, 60, 3, 128 },          // the volume column's pan
                                   { 1, 0, -1, -1, -1, 9, 0x11 }, // I (tremor)
                                   { 2, 0, -1, -1, -1, 1, 3 },    // A (speed), translated
                                   { 3, 40, 60, 1 },              // a note beyond the 32 channels
                                   { 4, 40, 255 } };              // a note-off there: no note lost
    auto bytes = fixture.build();
    // The second pattern's offset points past the end of the file.
    const auto* header = static_cast<uint8_t*> (bytes.getData());
    // The header, the orders and the sample table come first, and the last 4 steps over the first
    // pattern's entry: 192 + 2 + 12 + 4 = 210. There is no instrument table, as the fixture has no
    // instruments.
    const size_t patternTable = 192 + fixture.orders.size() + 4 * fixture.samples.size() + 4;
    // Makes sure that a real offset stands at the computed place before it is changed.
    ASSERT_NE (header[patternTable] | header[patternTable + 1], 0);
    // The third byte of a little-endian offset: 0x7F there points more than 8 million bytes into a
    // file of well under a thousand.
    static_cast<uint8_t*> (bytes.getData())[patternTable + 2] = 0x7F;
    ImportedSong song;
    juce::String error;
    ASSERT_TRUE (readIt (bytes, song, error)) << error;
    EXPECT_EQ (song.omitted.samplesNotRead, 1);
    EXPECT_EQ (song.omitted.patternsNotRead, 1);
    // The pan in the volume column and command 9 are counted. The speed change was translated, so
    // it is not.
    EXPECT_EQ (song.omitted.commandsNotTranslated, 2);
    EXPECT_EQ (song.omitted.notesOverChannelCap, 1);
    EXPECT_TRUE (song.samples[2].isUsable());
}

TEST (ItReader, AudioIsCappedByWhatTheFilesBytesCanHold)
{
    // 256 compressed sample headers, each claiming a million frames, all
    // pointing at the same 16 KB of blocks of no length: before the cap a
    // 40 KB file made a gigabyte of audio.
    ItFixture fixture;
    fixture.samples.resize (256);
    for (auto& sample : fixture.samples)
    {
        sample.flags = 1 | 8;
        sample.length = 1000000;
        sample.data = { 0, 0 };
    }
    // Only the first sample gets the large data. Each pair of zeros in it reads as a block of
    // length 0.
    fixture.samples[0].data.assign (16384, 0);
    auto bytes = fixture.build();
    auto* raw = static_cast<uint8_t*> (bytes.getData());
    const size_t sampleTable = 192 + fixture.orders.size();
    // Reads four bytes with the lowest first. Nested calls follow the file's own pointers: the
    // table gives a header's offset, and the field 72 bytes into that header gives the data's
    // offset.
    const auto u32 = [raw] (size_t at) { return (uint32_t) raw[at] | (uint32_t) raw[at + 1] << 8 | (uint32_t) raw[at + 2] << 16 | (uint32_t) raw[at + 3] << 24; };
    const uint32_t shared = u32 (u32 (sampleTable) + 72);
    // Copies the first sample's data offset over that of every other sample, so 256 headers claim
    // the same bytes. The check after the loop confirms it on the last one.
    for (size_t i = 1; i < 256; ++i)
        std::memcpy (raw + u32 (sampleTable + 4 * i) + 72, raw + u32 (sampleTable) + 72, 4);
    ASSERT_EQ (u32 (u32 (sampleTable + 4 * 255) + 72), shared);

    ImportedSong song;
    juce::String error;
    EXPECT_FALSE (readIt (bytes, song, error));
    EXPECT_TRUE (error.startsWith ("IT file claims more sample audio than its " + juce::String ((int) bytes.getSize()) + " bytes can hold"))
        << error;
    Project project;
    const auto result = importTrackerModuleData (bytes.getData(), bytes.getSize(), "shared.it", project, juce::File(),
                                                 ModuleImportMode::straight);
    EXPECT_FALSE (result.ok);
    // Importing into a project must refuse the file too, with the reader's message unchanged.
    EXPECT_EQ (result.error, error);

    // One such sample is no longer than eight values a byte of the data after its offset.
    ItFixture one;
    one.samples.resize (1);
    one.samples[0].flags = 1 | 8;
    one.samples[0].length = 100000;
    one.samples[0].data.assign (100, 0);
    const auto single = readOk (one);
    // The 100 data bytes are the last in the file, so the cap is 8 * 100 = 800 frames out of the
    // 100000 claimed.
    EXPECT_EQ (single.samples[0].audio.getNumSamples(), 800);
}

class ItDamage : public test::TempHomeTest
{
};

TEST_F (ItDamage, CopiesImportOrFailWithTheReadersMessage)
{
    // The module mixes instruments, a looped compressed sample, a stereo 16-bit one, remembered
    // fields, a jump, a break and a delay, so that damage can strike many different parts of the
    // reader.
    ItFixture fixture;
    fixture.flags = 4;
    fixture.orders = { 0, 1, 254, 0, 255 };
    fixture.instruments.resize (2);
    fixture.instruments[0].keyboardSamples[60] = 1;
    fixture.instruments[1].keyboardSamples[60] = 2;
    fixture.samples.resize (2);
    fixture.samples[0].flags = 1 | 8 | 0x10;
    fixture.samples[0].length = 300;
    fixture.samples[0].loopEnd = 300;
    fixture.samples[0].data = test::encodeItSample (testWave (300, false), false, true);
    fixture.samples[1].flags = 1 | 2 | 4;
    // Frames of one channel: the 100 values stored below are 50 for the left and 50 for the right.
    fixture.samples[1].length = 50;
    fixture.samples[1].data = pcmBytes (testWave (100, true), true);
    fixture.patterns.resize (2);
    fixture.patterns[0].events = { { 0, 0, 60, 1, 40, 1, 3 }, { 5, 3, 72, 2, -1, 3, 0x10 }, { 9, 1, 255 }, { 10, 0, -1, -1, -1, -1, 0, 0xF0 } };
    fixture.patterns[1].rows = 32;
    fixture.patterns[1].events = { { 1, 2, 48, 1, -1, 19, 0xD2 }, { 7, 0, -1, -1, -1, 2, 0 } };
    // The list holds the one message that a refused copy may give here, so a new refusal in the
    // reader that these copies can reach has to be added to it.
    test::expectDamagedCopiesImportOrFail (fixture.build(), "damaged.it", { "Invalid IT header (expected IMPM)." }, scratch());
}
