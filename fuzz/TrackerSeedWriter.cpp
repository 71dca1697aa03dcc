// Writes the seeds of the S3M, XM, IT and rarer formats' fuzz targets from
// the test fixtures: usage: fuzz_tracker_seed_writer FOLDER (writes
// FOLDER/s3m/seed.s3m ...). The rarer formats' seeds are the generated
// modules their tests compare with the independent players.
#include "tests/import/DbmFixture.h"
#include "tests/import/DmfFixture.h"
#include "tests/import/DtmFixture.h"
#include "tests/import/ItFixture.h"
#include "tests/import/MedFixture.h"
#include "tests/import/MtmFixture.h"
#include "tests/import/OktFixture.h"
#include "tests/import/PtmFixture.h"
#include "tests/import/S3mFixture.h"
#include "tests/import/XmFixture.h"

namespace
{
// Signed 8-bit steps of 7 that wrap, stored as raw bytes: frame 0 is -100, frame 28 is 96 and
// frame 29 is back at -97. The result stays within -100 to 99, so the cast to int8_t loses
// nothing.
std::vector<uint8_t> ramp (int frames)
{
    std::vector<uint8_t> data;
    for (int i = 0; i < frames; ++i)
        data.push_back ((uint8_t) (int8_t) ((i * 7) % 200 - 100));
    return data;
}

juce::MemoryBlock s3mSeed()
{
    velmora::test::S3mFixture fixture;
    // The vectors must be sized before their elements are set by index, here and for the patterns.
    fixture.instruments.resize (2);
    fixture.instruments[0].data = ramp (64);
    fixture.instruments[0].flags = 1;
    // The loop lies inside the 64 bytes of data.
    fixture.instruments[0].loopStart = 8;
    fixture.instruments[0].loopEnd = 60;
    fixture.instruments[1].data = ramp (80);
    fixture.instruments[1].flags = 2 | 4;
    // Entries 0 and 1 name the two patterns below. 254 and 255 lie beyond them, so the reader also
    // meets order entries that are not patterns.
    fixture.orders = { 0, 1, 254, 0, 255 };
    fixture.patterns.resize (2);
    fixture.patterns[0].events = { { 0, 0, 0x40, 1, 40, 1, 3 }, { 5, 3, 0x52, 2, -1, 3, 0x10 }, { 9, 1, 254, 0, -1, 19, 0xD2 } };
    fixture.patterns[1].events = { { 1, 2, 0x30, 1, -1, 20, 0x90 }, { 7, 0, -1, 0, -1, 2, 0 } };
    return fixture.build();
}

juce::MemoryBlock xmSeed()
{
    velmora::test::XmFixture fixture;
    fixture.songLength = 3;
    // Three entries to match songLength, with pattern 0 played twice.
    fixture.orders = { 0, 1, 0 };
    fixture.patterns.resize (2);
    fixture.patterns[0].rows = 32;
    fixture.patterns[0].cells = { { 0, 0, 49, 1, 0x40, 0xF, 3 }, { 4, 2, 61, 2, 0xC4, 0xD, 0x10 }, { 9, 3, 97 } };
    // The other pattern keeps the fixture's default, so this one is stored differently and with
    // fewer rows.
    fixture.patterns[1].packed = false;
    fixture.patterns[1].rows = 16;
    fixture.patterns[1].cells = { { 1, 1, 30, 1, -1, 0xE, 0xD2 }, { 7, 0, -1, -1, -1, 0xB, 0 } };
    fixture.instruments.resize (2);
    velmora::test::XmFixture::Sample sample;
    for (int i = 0; i < 64; ++i)
        sample.values.push_back ((i * 7) % 200 - 100);
    sample.loopType = 1;
    sample.loopLength = 32;
    // The list copies the sample, so setting is16Bit afterwards changes only the second
    // instrument. The empty sample in front makes the reader step over one without data.
    fixture.instruments[0].samples = { {}, sample };
    sample.is16Bit = true;
    fixture.instruments[1].samples = { sample };
    return fixture.build();
}

// Instruments in use, one IT-compressed sample of each order and width, and stereo PCM.
juce::MemoryBlock itSeed()
{
    velmora::test::ItFixture fixture;
    fixture.flags = 4;
    fixture.orders = { 0, 1, 254, 0, 255 };
    fixture.instruments.resize (2);
    fixture.instruments[0].keyboardSamples[60] = 1;
    // Sample numbers count from one here: 3 means samples[2], the last of the three.
    fixture.instruments[1].keyboardSamples[30] = 3;
    std::vector<int> wave;
    // 37 shares no factor with 200, so the 200 frames take each value from -100 to 99 exactly
    // once, in jumps that give the compressor varied differences.
    for (int i = 0; i < 200; ++i)
        wave.push_back ((i * 37) % 200 - 100);
    fixture.samples.resize (3);
    fixture.samples[0].flags = 1 | 8 | 0x10;
    fixture.samples[0].length = 200;
    fixture.samples[0].loopEnd = 200;
    fixture.samples[0].data = velmora::test::encodeItSample (wave, false, true);
    // Must follow the first encoding, which needs values that fit 8 bits. Scaled, they run from
    // -30000 to 29700, which still fits 16 bits.
    for (auto& v : wave)
        v *= 300;
    fixture.samples[1].flags = 1 | 2 | 8;
    fixture.samples[1].conversion = 1 | 4;
    fixture.samples[1].length = 200;
    fixture.samples[1].data = velmora::test::encodeItSample (wave, true, false);
    fixture.samples[2].flags = 1 | 4;
    // The length counts frames, not bytes: 32 frames of two channels make the 64 bytes below.
    fixture.samples[2].length = 32;
    fixture.samples[2].data = ramp (64);
    fixture.patterns.resize (2);
    fixture.patterns[0].events = { { 0, 0, 60, 1, 40, 1, 3 }, { 5, 3, 72, 2, -1, 3, 0x10 }, { 9, 1, 255 }, { 10, 0, -1, -1, -1, -1, 0, 0xF0 } };
    // Shorter than the 64-row span common in trackers, so the reader cannot assume one fixed
    // length.
    fixture.patterns[1].rows = 32;
    fixture.patterns[1].events = { { 1, 2, 48, 1, -1, 19, 0xD2 }, { 7, 0, -1, -1, -1, 2, 0 } };
    return fixture.build();
}

// The format serves as both subfolder and extension. A folder that cannot be created stops the
// write, and an existing seed is replaced.
bool write (const juce::File& folder, const char* format, const juce::MemoryBlock& bytes, const juce::String& name = "seed")
{
    const auto child = folder.getChildFile (format);
    return child.createDirectory() && child.getChildFile (name + "." + format).replaceWithData (bytes.getData(), bytes.getSize());
}

bool writeMedSeeds (const juce::File& folder)
{
    // One file per version, seed-mmd0.med to seed-mmd3.med; the first failure ends the loop.
    for (int version = 0; version < 4; ++version)
        if (! write (folder, "med", velmora::test::MedFixture::example (version).build(), "seed-mmd" + juce::String (version)))
            return false;
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return 2;
    // A relative argument is resolved against the working directory.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    // The chain stops at the first failed write and returns 1, leaving the seeds already written
    // in place.
    return write (folder, "s3m", s3mSeed()) && write (folder, "xm", xmSeed()) && write (folder, "it", itSeed())
                   && write (folder, "mtm", velmora::test::MtmFixture::example().build())
                   && write (folder, "okt", velmora::test::OktFixture::example().build())
                   && write (folder, "ptm", velmora::test::PtmFixture::example().build()) && writeMedSeeds (folder)
                   && write (folder, "dbm", velmora::test::DbmFixture::example().build())
                   && write (folder, "dtm", velmora::test::DtmFixture::example().build())
                   && write (folder, "dmf", velmora::test::DmfFixture::example().build())
               ? 0
               : 1;
}
