/*
 * Runs vtool as a command over songs saved in the scratch folder and checks its exit code, its
 * JSON output and the WAV it writes. The fixture saves a project, runs a command that has to exit
 * with 0 and hands back its parsed output. The refusal test calls the runner directly, because
 * there a non-zero exit is the wanted result.
 */
#include "document/DemoProject.h"
#include "document/ProjectSerializer.h"
#include "tests/support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace velmora
{
namespace
{
class EngineVtoolTest : public test::TempHomeTest
{
protected:
    juce::File writeSong (const Project& project)
    {
        scratch().createDirectory();
        const auto file = scratch().getChildFile ("song.velmora");
        juce::String error;
        EXPECT_TRUE (ProjectSerializer::saveToFile (project, file, &error)) << error;
        return file;
    }

    juce::var run (const juce::StringArray& args)
    {
        juce::String out, err;
        EXPECT_EQ (test::runVtool (args, &out, &err), 0) << err;
        return juce::JSON::parse (out);
    }
};

TEST_F (EngineVtoolTest, PlanPutsGroupMembersBeforeTheirBus)
{
    auto project = createDemoProject();
    project.tracks[0].trackType = TrackType::GroupTrack;
    // Track 2 now feeds track 0, so the plan has to list index 2 before index 0: a bus can mix its
    // members only once they are rendered. Track 1 is left alone and serves as the contrast, with
    // a parent of -1.
    project.tracks[2].outputTargetId = project.tracks[0].id;
    const auto plan = run ({ "plan", writeSong (project).getFullPathName() });

    const auto* order = plan["order"].getArray();
    ASSERT_NE (order, nullptr);
    ASSERT_EQ (order->size(), (int) project.tracks.size());
    EXPECT_LT (order->indexOf (2), order->indexOf (0));
    EXPECT_EQ ((int) plan["tracks"][2]["parentBus"], 0);
    EXPECT_EQ ((int) plan["tracks"][1]["parentBus"], -1);
    EXPECT_FALSE ((bool) plan["tracks"][1]["isSidechainSource"]);
}

TEST_F (EngineVtoolTest, NoteSoundsUntilReleasedAndThenDecays)
{
    const auto song = writeSong (createDemoProject());
    const auto wav = scratch().getChildFile ("note.wav");
    const auto result = run ({ "note", song.getFullPathName(), wav.getFullPathName(), "--instrument", "1", "--note", "48",
                               "--off", "0.5", "--seconds", "2", "--rate", "44100" });
    // 2 seconds at 44100 Hz make 88200 samples.
    EXPECT_EQ ((int) result["samples"], 88200);
    EXPECT_GT ((double) result["peak"], 0.05);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wav));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    EXPECT_GT (audio.getRMSLevel (0, 0, 22050), 0.01f);
    // The windows are half a second long (22050 samples). The first ends as the note is released
    // at 0.5 s; the second starts at 66150, which is 1.5 s, a full second into the release. By
    // then the level has to be below a twentieth of the held note's.
    EXPECT_LT (audio.getRMSLevel (0, 66150, 22050), audio.getRMSLevel (0, 0, 22050) * 0.05f);
}

TEST_F (EngineVtoolTest, NoteRefusesBadArgumentsAndWritesNothing)
{
    const auto song = writeSong (createDemoProject()).getFullPathName();
    auto trackless = createDemoProject();
    trackless.tracks.clear();
    trackless.clips.clear();
    const auto noTracks = scratch().getChildFile ("trackless.velmora");
    juce::String saveError;
    ASSERT_TRUE (ProjectSerializer::saveToFile (trackless, noTracks, &saveError)) << saveError;
    const auto wav = scratch().getChildFile ("bad.wav");
    // Apart from its one defect each row is a plausible call: no tracks, no note, a note one above
    // MIDI's 127, an instrument out of range, no length, too low a rate, no song file.
    const std::vector<juce::StringArray> cases = {
        { "note", noTracks.getFullPathName(), wav.getFullPathName(), "--note", "60", "--seconds", "1" },
        { "note", song, wav.getFullPathName(), "--seconds", "1" },
        { "note", song, wav.getFullPathName(), "--note", "128", "--seconds", "1" },
        { "note", song, wav.getFullPathName(), "--note", "60", "--instrument", "99", "--seconds", "1" },
        { "note", song, wav.getFullPathName(), "--note", "60", "--seconds", "0" },
        { "note", song, wav.getFullPathName(), "--note", "60", "--rate", "100" },
        { "note", scratch().getChildFile ("missing.velmora").getFullPathName(), wav.getFullPathName(), "--note", "60" },
    };
    for (const auto& args : cases)
    {
        juce::String err;
        EXPECT_NE (test::runVtool (args, nullptr, &err), 0) << args.joinIntoString (" ");
        EXPECT_TRUE (err.isNotEmpty()) << args.joinIntoString (" ");
        // The rows share one output path, so a file left by one row fails the later ones too.
        EXPECT_FALSE (wav.exists()) << args.joinIntoString (" ");
    }
}
} // namespace
} // namespace velmora
