/*
 * Runs the vtool command line through test::runVtool on songs saved to the scratch folder, then
 * judges it by exit code, JSON output and rendered audio. Each test first writes a song file,
 * because the tool is handed paths and not objects in memory. The accepting tests go through a
 * helper that expects exit code 0 and parses standard output, while the refusal test calls the
 * tool directly to see its error text. Timing is checked in samples, so tempo, rate and clip
 * position in the test data must agree with the expected numbers.
 */
#include "document/DemoProject.h"
#include "document/ProjectSerializer.h"
#include "tests/engine/ClipTestSupport.h"
#include "tests/support/TestSupport.h"

namespace velmora
{
namespace
{
class SequencerVtoolTest : public test::TempHomeTest
{
protected:
    // Uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value. A
    // failed save is therefore reported, but the path is still returned and the test goes on.
    juce::File writeDemo()
    {
        scratch().createDirectory();
        const auto file = scratch().getChildFile ("demo.velmora");
        juce::String error;
        EXPECT_TRUE (ProjectSerializer::saveToFile (createDemoProject(), file, &error)) << error;
        return file;
    }

    // A non-zero exit is reported with the tool's error text, yet parsing still happens. Callers
    // may then get an empty var, whose fields read as zero or null.
    juce::var run (const juce::StringArray& args)
    {
        juce::String out, err;
        EXPECT_EQ (test::runVtool (args, &out, &err), 0) << err;
        return juce::JSON::parse (out);
    }
};
} // namespace

TEST_F (SequencerVtoolTest, RendersTheDemoSongAndListsItsEvents)
{
    const auto song = writeDemo();
    const auto wav = scratch().getChildFile ("demo.wav");
    const auto rendered = run ({ "render", song.getFullPathName(), wav.getFullPathName(), "--beats", "8" });
    EXPECT_TRUE (wav.existsAsFile());
    EXPECT_GT ((double) rendered["peak"], 0.01);
    EXPECT_NEAR ((double) rendered["beats"], 8.0, 0.01);
    EXPECT_EQ ((int) rendered["droppedEvents"], 0);

    const auto listed = run ({ "events", song.getFullPathName(), "--beats", "2" });
    const auto* events = listed["events"].getArray();
    ASSERT_NE (events, nullptr);
    ASSERT_FALSE (events->isEmpty());
    // Starting from 0 also rejects a negative first offset. Equal offsets are allowed, so several
    // events may share one sample position.
    int64_t previous = 0;
    for (const auto& e : *events)
    {
        const auto offset = (int64_t) (juce::int64) e["sampleOffset"];
        EXPECT_GE (offset, previous);
        // Offsets must be whole multiples of 32: 64 passes, 70 fails.
        EXPECT_EQ (offset % 32, 0);
        previous = offset;
    }

    const auto scene = run ({ "events", song.getFullPathName(), "--beats", "1", "--scene", "0" });
    EXPECT_EQ (scene["mode"].toString(), "scene");
    EXPECT_GT (scene["events"].getArray()->size(), 0);
}

TEST_F (SequencerVtoolTest, AudioClipsStartOnTheirBeat)
{
    // A long file at another rate than the render's takes a while to
    // decode; the render must wait for it, not start the clip whenever it
    // arrives.
    scratch().createDirectory();
    const auto tone = scratch().getChildFile ("tone.wav");
    test::writeTestWav (tone, test::sineBuffer (1, 44100 * 120, 44100.0, 440.0), 44100.0, 16);

    auto song = test::audioSong (120.0);
    AudioClip clip;
    clip.id = song.takeNextId();
    clip.filePath = tone.getFullPathName();
    clip.sourceSampleRate = 44100.0;
    clip.sourceTotalSamples = clip.sourceEndSample = 44100 * 120;
    clip.sourceBPM = 120.0;
    // Source and song tempo are both 120, so syncing should leave the playing speed alone.
    clip.syncToProjectBPM = true;
    clip.startBeat = 1.0;
    // Beats 1 to 5 last from 0.5 s to 2.5 s, so the clip is still sounding when the one-second
    // render ends.
    clip.lengthBeats = 4.0;
    song.audioClips.push_back (clip);
    const auto file = scratch().getChildFile ("clip.velmora");
    juce::String error;
    ASSERT_TRUE (ProjectSerializer::saveToFile (song, file, &error)) << error;

    const auto wav = scratch().getChildFile ("clip.wav");
    run ({ "render", file.getFullPathName(), wav.getFullPathName(), "--seconds", "1", "--rate", "48000" });
    const auto audio = test::readTestWav (wav);
    ASSERT_EQ (audio.getNumSamples(), 48000);
    // Stays -1 if the render is silent, which then fails the check against 24000.
    int onset = -1;
    for (int i = 0; i < audio.getNumSamples() && onset < 0; ++i)
        if (std::abs (audio.getSample (0, i)) > 1.0e-4f)
            onset = i;
    // Beat 1 at 120 BPM is half a second in (the resampler's first output
    // may round to nothing).
    EXPECT_NEAR (onset, 24000, 2);
    // The whole second half is measured, so a lone click at the right place is not enough to pass.
    EXPECT_GT (audio.getMagnitude (0, 24000, 24000), 0.3f);
}

TEST_F (SequencerVtoolTest, RefusesBadOptionsAndWritesNothing)
{
    const auto song = writeDemo();
    const auto wav = scratch().getChildFile ("bad.wav");
    // Every case breaks one command: no length, two lengths at once, or an option value the tool
    // must refuse. The last shows that events needs a length too.
    for (const auto& args : { juce::StringArray { "render", song.getFullPathName(), wav.getFullPathName() },
                              juce::StringArray { "render", song.getFullPathName(), wav.getFullPathName(), "--beats", "4", "--seconds", "1" },
                              juce::StringArray { "render", song.getFullPathName(), wav.getFullPathName(), "--beats", "4", "--pattern", "1" },
                              juce::StringArray { "render", song.getFullPathName(), wav.getFullPathName(), "--beats", "4", "--scene", "99" },
                              juce::StringArray { "render", song.getFullPathName(), wav.getFullPathName(), "--beats", "4", "--loop", "maybe" },
                              juce::StringArray { "events", song.getFullPathName() } })
    {
        juce::String err;
        EXPECT_NE (test::runVtool (args, nullptr, &err), 0) << args.joinIntoString (" ");
        EXPECT_TRUE (err.isNotEmpty());
    }
    // One check after the loop is enough, since all the render cases name the same output path and
    // nothing here deletes it.
    EXPECT_FALSE (wav.existsAsFile());
}
} // namespace velmora
