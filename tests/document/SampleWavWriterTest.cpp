/*
 * Saves sample slots as WAV files and reads them back with JUCE's own reader, to check format,
 * rate and audio separately from the writer. Audio within full scale is expected as 24-bit
 * integers, louder audio as 32-bit float. The later tests look at the folder instead of the sound:
 * what an empty slot, a replaced file, a blocked target or a full disk leaves behind. Each test
 * works in the scratch folder of its fixture.
 */
#include "document/SampleSlot.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace velmora;

namespace
{
// Fills each channel with a sine of half scale whose pitch rises with the channel number, so
// swapped or doubled channels show up. Counting from i + 1 keeps the first frame from being
// silent. Zero channels or frames give an empty slot.
SampleSlot makeSlot (int channels, int frames, double rate)
{
    SampleSlot slot;
    slot.sampleRate = rate;
    slot.buffer.setSize (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            slot.buffer.setSample (c, i, (float) std::sin (0.01 * (i + 1) * (c + 1)) * 0.5f);
    return slot;
}

// What a file turned out to hold. The starting values match no expected result, floatingPoint
// included, so a file without a reader fails the checks that follow.
struct ReadBack
{
    double rate = 0;
    int channels = 0;
    int bits = 0;
    bool floatingPoint = true;
    juce::AudioBuffer<float> audio;
};

ReadBack readWav (const juce::File& file)
{
    juce::WavAudioFormat format;
    // The reader takes over the released stream, and the true makes the format delete it if no
    // reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
    ReadBack r;
    if (reader == nullptr)
        return r;
    r.rate = reader->sampleRate;
    r.channels = (int) reader->numChannels;
    r.bits = (int) reader->bitsPerSample;
    r.floatingPoint = reader->usesFloatingPointData;
    r.audio.setSize (r.channels, (int) reader->lengthInSamples);
    reader->read (&r.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return r;
}

class SampleWavWriterTest : public test::TempHomeTest
{
};
} // namespace

TEST_F (SampleWavWriterTest, WritesTwentyFourBitAtTheSlotRateAndChannelCount)
{
    // A sample sounds the same after a save only when its file carries its
    // own rate over the same frames, low rates included.
    const struct
    {
        int channels;
        double rate;
        // The rate expected in the file. It equals the slot's own rate except for zero and NaN,
        // which are no usable rates and become 8000.
        double writtenRate;
    } cases[] = {
        { 1, 4000.0, 4000.0 },   { 2, 7999.0, 7999.0 },   { 1, 8000.0, 8000.0 }, { 2, 11025.0, 11025.0 },
        { 1, 44100.0, 44100.0 }, { 2, 192000.0, 192000.0 }, { 2, 0.0, 8000.0 },  { 1, std::nan (""), 8000.0 },
    };

    for (const auto& c : cases)
    {
        const auto slot = makeSlot (c.channels, 300, c.rate);
        const auto target = scratch().getChildFile ("out.wav");
        ASSERT_TRUE (slot.saveAsWav (target)) << c.rate;

        const auto back = readWav (target);
        EXPECT_EQ (back.rate, c.writtenRate);
        EXPECT_EQ (back.channels, c.channels);
        EXPECT_EQ (back.bits, 24);
        EXPECT_FALSE (back.floatingPoint);
        ASSERT_EQ (back.audio.getNumSamples(), 300);
        // A 24-bit step is about 1.2e-7, so the tolerance allows for rounding but would catch
        // 16-bit output, whose step is about 3e-5. Nine frames per channel are compared, 0 to 296.
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < 300; i += 37)
                EXPECT_NEAR (back.audio.getSample (ch, i), slot.buffer.getSample (ch, i), 1.0e-6);
        EXPECT_FALSE (juce::File (target.getFullPathName() + ".tmp").exists());
    }
}

TEST_F (SampleWavWriterTest, AudioBeyondFullScaleIsWrittenAsFloat)
{
    auto loud = makeSlot (2, 300, 48000.0);
    // One sample beyond full scale in each channel, one of each sign. Integer samples would have
    // to clip both.
    loud.buffer.setSample (1, 123, -3.5f);
    loud.buffer.setSample (0, 7, 1.25f);
    const auto target = scratch().getChildFile ("loud.wav");
    ASSERT_TRUE (loud.saveAsWav (target));

    const auto back = readWav (target);
    EXPECT_EQ (back.bits, 32);
    EXPECT_TRUE (back.floatingPoint);
    EXPECT_EQ (back.rate, 48000.0);
    ASSERT_EQ (back.audio.getNumSamples(), 300);
    // Float output stores the samples unchanged, so they are compared exactly, and all of them.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ (back.audio.getSample (ch, i), loud.buffer.getSample (ch, i)) << ch << ":" << i;

    // Exactly full scale still fits 24 bits.
    auto full = makeSlot (1, 300, 48000.0);
    full.buffer.setSample (0, 5, -1.0f);
    // This goes over the float file just written, so the format is chosen anew for each save.
    ASSERT_TRUE (full.saveAsWav (target));
    EXPECT_EQ (readWav (target).bits, 24);
}

TEST_F (SampleWavWriterTest, EmptySlotCreatesNothing)
{
    // The folder is not created here, so its absence afterwards shows that an empty slot is
    // refused before any folder is made.
    const auto folder = scratch().getChildFile ("never");
    EXPECT_FALSE (makeSlot (0, 100, 44100.0).saveAsWav (folder.getChildFile ("a.wav")));
    EXPECT_FALSE (makeSlot (2, 0, 44100.0).saveAsWav (folder.getChildFile ("a.wav")));
    EXPECT_FALSE (folder.exists());
}

TEST_F (SampleWavWriterTest, ReplacesTheTargetAndClearsAStaleTemporaryFile)
{
    const auto target = scratch().getChildFile ("deep/inside/kick.wav");
    ASSERT_TRUE (makeSlot (1, 100, 44100.0).saveAsWav (target)); // creates the folders

    // What a killed save left, and what a user named like the temporary of
    // the sample writer's first versions: only the first is ours to sweep.
    const auto stale = test::plantFile (test::temporaryOf (target), juce::RelativeTime::minutes (10), "left over from a crash");
    const auto usersOwn = test::plantFile (juce::File (target.getFullPathName() + ".tmp"), juce::RelativeTime::minutes (10));

    // Channels, length and rate all differ from the first save, so what is read back can only come
    // from this one.
    ASSERT_TRUE (makeSlot (2, 250, 48000.0).saveAsWav (target));
    const auto back = readWav (target);
    EXPECT_EQ (back.channels, 2);
    EXPECT_EQ (back.audio.getNumSamples(), 250);
    EXPECT_FALSE (stale.exists());
    EXPECT_TRUE (usersOwn.exists());
}

TEST_F (SampleWavWriterTest, FailedSaveKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    // A folder in the target's place makes the save fail before anything is written.
    const auto target = scratch().getChildFile ("blocked.wav");
    // Creating the inner file also creates its parent, which turns "blocked.wav" into a folder
    // with something in it.
    ASSERT_TRUE (target.getChildFile ("keep.txt").create().wasOk());

    juce::String error;
    EXPECT_FALSE (makeSlot (1, 100, 44100.0).saveAsWav (target, &error));
    EXPECT_EQ (error, test::writeError (target, "a folder of that name is in the way"));
    EXPECT_TRUE (target.getChildFile ("keep.txt").existsAsFile());
    EXPECT_EQ (test::namesIn (scratch()), juce::StringArray ("blocked.wav"));
    // The same string is used again: a second failure has to replace the first message.
    EXPECT_FALSE (SampleSlot().saveAsWav (scratch().getChildFile ("empty.wav"), &error));
    EXPECT_EQ (error, test::writeError (scratch().getChildFile ("empty.wav"), "the sample holds no audio"));
}

// A copy into a song's sample folder that does not exist yet: a failed save
// takes the folders it made with it.
TEST_F (SampleWavWriterTest, AFailedSaveRemovesTheFoldersItMade)
{
    // The disk starts out empty, so there is nothing to prepare.
    test::onSmallDisks (scratch(), 4096, [] (const juce::File&) {},
                        [&] (const test::SmallDisk& disk)
                        {
                            const auto target = disk.folder.getChildFile ("Song/Samples/kick.wav");
                            juce::String error;
                            // Two channels of 20000 frames at 3 bytes need 120000 bytes, far more
                            // than the 4096 available.
                            EXPECT_FALSE (makeSlot (2, 20000, 44100.0).saveAsWav (target, &error));
                            EXPECT_EQ (error, test::writeError (target, disk.reason)) << disk.name;
                            // An empty listing means that "Song" and "Samples" are gone as well,
                            // not just the unfinished file.
                            EXPECT_EQ (test::namesIn (disk.folder), juce::StringArray()) << disk.name;
                        });
}
