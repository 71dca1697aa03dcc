// Hand-made modules whose channels' state must follow their notes from track
// to track, and whose effects change a note's level or length: split by
// instrument must sound as split by track does, and both as libopenmpt (used
// here only as an independent oracle) plays them, window by window. Skipped
// where libopenmpt cannot be had.
#include "ModFixture.h"
#include "S3mFixture.h"
#include "XmFixture.h"
#include "RenderedLoudness.h"
#include "RenderedPitch.h"

#include "import/module/ModuleImport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace
{
constexpr double kRate = 48000.0, kWindowSeconds = 0.24; // two rows at speed 6, 125 BPM

struct LayoutCase
{
    juce::String what;
    juce::MemoryBlock bytes;
    juce::String extension = ".mod";
};

// A looped square wave at the given default volume.
test::ModFixture::Sample loopedTone (uint8_t volume)
{
    test::ModFixture::Sample sample;
    for (const auto v : test::squareWave (16, 64, 100))
        sample.data.push_back ((int8_t) v);
    sample.volume = volume;
    sample.loopLengthBytes = (int) sample.data.size();
    return sample;
}

// An XM of one looped tone without an envelope, its cells given.
juce::MemoryBlock xmTone (const std::vector<test::XmFixture::Cell>& cells)
{
    test::XmFixture xm;
    test::XmFixture::Sample sample;
    sample.values = test::squareWave (16, 64, 100);
    sample.loopLength = (uint32_t) sample.values.size();
    sample.loopType = 1;
    test::XmFixture::Instrument instrument;
    instrument.samples = { sample };
    xm.instruments.push_back (instrument);
    xm.patterns[0].cells = cells;
    return xm.build();
}

std::vector<LayoutCase> layoutCases()
{
    std::vector<LayoutCase> cases;
    {
        // A sample number alone gives the sounding note its sample's volume;
        // the note after it, without a number, plays that sample.
        test::ModFixture swap;
        swap.samples[0] = loopedTone (64);
        swap.samples[1] = loopedTone (16);
        swap.setCell (0, 0, 0, 428, 1);
        swap.setCell (0, 16, 0, 0, 2);
        swap.setCell (0, 32, 0, 320, 0);
        swap.setCell (0, 48, 0, 0, 1);
        cases.push_back ({ "sample swap", swap.build() });
    }
    {
        // A note without a sample number in a channel that has had none
        // plays nothing; once a number is given, such a note plays it.
        test::ModFixture unnamed;
        unnamed.samples[0] = loopedTone (64);
        unnamed.setCell (0, 0, 0, 428, 0);
        unnamed.setCell (0, 16, 0, 428, 1);
        unnamed.setCell (0, 32, 0, 320, 0);
        unnamed.setCell (0, 40, 1, 428, 0);
        cases.push_back ({ "notes without a sample number", unnamed.build() });

        cases.push_back ({ "XM notes without an instrument number", xmTone ({ { 0, 0, 49 }, { 16, 0, 49, 1 }, { 32, 0, 56 }, { 40, 1, 49 } }),
                           ".xm" });
    }
    {
        // The slide on a note's own row starts from the note's full volume.
        test::ModFixture slide;
        slide.samples[0] = loopedTone (64);
        slide.setCell (0, 0, 0, 254, 1, 0xA, 0x06);
        slide.setCell (0, 32, 0, 428, 1, 0xA, 0x03);
        cases.push_back ({ "slide on the note's row", slide.build() });
    }
    {
        // A note without a loop sounds on through the next pattern, which
        // has nothing on its channel, until its sample ends.
        test::ModFixture mod;
        mod.samples[0] = loopedTone (64);
        mod.samples[0].data.resize (32000, 0);
        for (size_t i = 0; i < mod.samples[0].data.size(); ++i)
            mod.samples[0].data[i] = (int8_t) ((i % 64) < 32 ? 100 : -100);
        mod.samples[0].loopLengthBytes = 0;
        mod.songLength = 2;
        mod.orderTable[1] = 1;
        mod.setCell (0, 48, 1, 428, 1);
        cases.push_back ({ "MOD note past its pattern", mod.build() });

        test::XmFixture xm;
        test::XmFixture::Sample sample;
        sample.values = test::squareWave (500, 64, 100);
        test::XmFixture::Instrument instrument;
        instrument.samples = { sample };
        xm.instruments.push_back (instrument);
        xm.songLength = 2;
        xm.orders = { 0, 1 };
        xm.patterns.resize (2);
        xm.patterns[0].cells.push_back ({ 48, 1, 49, 1 });
        cases.push_back ({ "XM note past its pattern", xm.build(), ".xm" });
    }
    return cases;
}

std::vector<LayoutCase> effectCases()
{
    std::vector<LayoutCase> cases;
    // Kxx: the key goes xx ticks into the row, and a key let go without an envelope stops the note.
    cases.push_back ({ "XM key-off after ticks", xmTone ({ { 0, 0, 49, 1 }, { 16, 0, -1, -1, -1, 20, 3 }, { 32, 0, 49, 1 },
                                                           { 40, 0, -1, -1, -1, 20, 1 } }),
                       ".xm" });
    // The volume column's fine slides move the volume once, on the row's first tick.
    std::vector<test::XmFixture::Cell> fine { { 0, 0, 49, 1, 0x50 } };
    for (int row = 4; row < 32; row += 4)
        fine.push_back ({ row, 0, -1, -1, 0x88 });
    for (int row = 36; row < 64; row += 4)
        fine.push_back ({ row, 0, -1, -1, 0x98 });
    cases.push_back ({ "XM volume-column fine slides", xmTone (fine), ".xm" });

    {
        // An offset past the sample's end plays nothing; 900 goes on with the channel's last offset.
        test::ModFixture offsets;
        offsets.samples[0] = loopedTone (64);
        offsets.samples[0].data.resize (8192);
        for (size_t i = 0; i < offsets.samples[0].data.size(); ++i)
            offsets.samples[0].data[i] = (int8_t) ((i % 64) < 32 ? 100 : -100);
        offsets.samples[0].loopLengthBytes = 0;
        offsets.setCell (0, 0, 0, 428, 1, 0x9, 0x40);
        offsets.setCell (0, 16, 0, 428, 1, 0x9, 0x10);
        offsets.setCell (0, 32, 0, 428, 1, 0x9, 0x00);
        cases.push_back ({ "MOD sample offsets", offsets.build() });
    }

    // L00 and K00 slide the volume with the channel's last parameter:
    // Scream Tracker's, shared by every command, or Impulse Tracker's, D's.
    for (const uint16_t tracker : { 0x1320, 0x3214 })
    {
        test::S3mFixture s3m;
        s3m.trackerVersion = tracker;
        s3m.globalVolume = 64; // 0 would play silence
        s3m.masterVolume = 0xB0;
        test::S3mFixture::Instrument tone;
        for (const auto v : test::squareWave (16, 64, 100))
            tone.data.push_back ((uint8_t) (int8_t) v);
        tone.loopEnd = (uint32_t) tone.data.size();
        tone.flags = 1;
        s3m.instruments.push_back (tone);
        s3m.patterns[0].events = { { 0, 0, 0x40, 1 }, { 8, 0, -1, 0, -1, 4, 0x01 } };
        // Down to 4 of 64 by row 20, short of the silence where a tick's difference would show.
        for (int row = 9; row < 20; ++row)
            s3m.patterns[0].events.push_back ({ row, 0, -1, 0, -1, row < 16 ? 12 : 11, 0 });
        cases.push_back ({ "S3M slides from memory, tracker " + juce::String::toHexString (tracker), s3m.build(), ".s3m" });
    }
    return cases;
}

class SplitLayoutOracleTest : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        if (test::Openmpt::load() == nullptr)
            GTEST_SKIP() << "libopenmpt is not installed; scripts/install-deps.sh installs it";
    }

    // Both split layouts against the reference, window by window.
    void expectBothLayoutsFollowTheReference (const LayoutCase& c)
    {
        const auto reference = test::referenceLoudness (c.bytes, kRate, kWindowSeconds);
        ASSERT_GT (reference.frames, 0) << c.what;
        ASSERT_GT (reference.rmsDb(), -100.0) << c.what << ": the reference plays nothing";
        const auto byTrack = imported (c, ModuleImportMode::splitByTrack);
        const auto byInstrument = imported (c, ModuleImportMode::splitByInstrument);
        // The players' mix level and ours may differ by a constant; the shape may not.
        const double offset = byTrack.rmsDb() - reference.rmsDb();
        for (size_t i = 0; i < test::comparedWindows (reference, byInstrument); ++i)
        {
            if (reference.windowDb (i) < -50.0)
            {
                // Where the reference is silent, so is the song.
                EXPECT_LT (byTrack.windowDb (i) - offset, -50.0) << c.what << " by track, window " << i;
                EXPECT_LT (byInstrument.windowDb (i) - offset, -50.0) << c.what << " by instrument, window " << i;
                continue;
            }
            EXPECT_NEAR (byTrack.windowDb (i) - offset, reference.windowDb (i), 2.0) << c.what << " by track, window " << i;
            EXPECT_NEAR (byInstrument.windowDb (i) - offset, reference.windowDb (i), 2.0) << c.what << " by instrument, window " << i;
        }
    }

    test::Loudness imported (const LayoutCase& c, ModuleImportMode mode)
    {
        Project project;
        const auto result = importTrackerModuleData (c.bytes.getData(), c.bytes.getSize(), c.what + c.extension, project, scratch(), mode);
        EXPECT_TRUE (result.ok) << c.what << ": " << result.error;
        return test::importedLoudness (project, kRate, kWindowSeconds);
    }
};
} // namespace

TEST_F (SplitLayoutOracleTest, SplitByInstrumentSoundsAsSplitByTrackAndTheReference)
{
    for (const auto& c : layoutCases())
        expectBothLayoutsFollowTheReference (c);
}

// Effects that change a note's level or length, translated.
TEST_F (SplitLayoutOracleTest, EffectsOfLevelAndLengthSoundAsTheReferencePlaysThem)
{
    for (const auto& c : effectCases())
        expectBothLayoutsFollowTheReference (c);
}
