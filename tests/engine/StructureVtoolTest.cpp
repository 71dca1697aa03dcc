/*
 * Checks that the structure-editing commands of vtool change a saved song as asked, or refuse with
 * a telling message and leave no output. The fixture builds a small two-track song on disk and
 * keeps the ids it handed out, which the tests turn into command-line arguments. Results are
 * judged by loading the written file again, so an edit that is made but not saved fails. The song
 * must be written before its ids are used.
 */
#include "document/ProjectSerializer.h"
#include "tests/support/TestSupport.h"

namespace velmora
{
namespace
{
class StructureVtoolTest : public test::TempHomeTest
{
protected:
    // Besides writing the file, this fills in clipId and patternId, so call it before building any
    // arguments from them.
    juce::File song()
    {
        Project project;
        project.tracks.resize (2);
        project.tracks[1].id = project.takeNextId();
        Instrument synth;
        synth.kind = InstrumentKind::Synth;
        project.instruments = { synth, synth, synth };
        auto* pattern = project.addPattern ("Riff", 4, 4, 1, 0);
        // Copied out because the pattern belongs to the local project, which is gone once this
        // function returns.
        patternId = pattern->id;
        pattern->rows[0].notes[0] = { 60, 1, -1, -1, 0 };
        // The two notes differ in their second value, 1 and 2. Splitting on 2 is expected to work,
        // while 7 is refused as not playing in the pattern.
        pattern->rows[4].notes[0] = { 62, 2, -1, -1, 0 };
        Clip clip;
        clip.id = clipId = project.takeNextId();
        clip.trackIndex = 1;
        clip.patternId = pattern->id;
        project.clips.push_back (clip);

        scratch().createDirectory();
        const auto file = scratch().getChildFile ("in.velmora");
        EXPECT_TRUE (ProjectSerializer::saveToFile (project, file));
        return file;
    }

    // A failed load is reported but does not stop the test, so callers check the track count
    // before indexing.
    Project load (const juce::File& file)
    {
        Project project;
        EXPECT_TRUE (ProjectSerializer::loadFromFile (file, project));
        return project;
    }

    // Both ids stay -1 until song() has run.
    int clipId = -1;
    int patternId = -1;
};

TEST_F (StructureVtoolTest, SplitsAndTrackEditsAreSaved)
{
    const auto in = song().getFullPathName();
    const auto out = scratch().getChildFile ("out.velmora");
    juce::String stdOut, stdErr;

    ASSERT_EQ (test::runVtool ({ "split", in, "--clip", juce::String (clipId), "--instruments", "2", out.getFullPathName() },
                               &stdOut, &stdErr), 0) << stdErr;
    // The song starts with tracks 0 and 1, so the track added by the split comes out at index 2.
    EXPECT_EQ ((int) juce::JSON::parse (stdOut)["newTrackIndex"], 2);
    auto result = load (out);
    ASSERT_EQ (result.tracks.size(), 3u);
    EXPECT_EQ (result.clips.back().trackIndex, 2);
    EXPECT_EQ (result.patterns.back().name, "Riff (Split B)");

    // Input and output are the same path here, so this also covers editing a song in place.
    // Duplicating track 0 makes four tracks, which is what gives the next command an index 3 to
    // remove.
    ASSERT_EQ (test::runVtool ({ "track", "duplicate", out.getFullPathName(), "0", out.getFullPathName() }, &stdOut, &stdErr), 0)
        << stdErr;
    ASSERT_EQ (test::runVtool ({ "track", "remove", out.getFullPathName(), "3", out.getFullPathName() }, &stdOut, &stdErr), 0)
        << stdErr;
    result = load (out);
    ASSERT_EQ (result.tracks.size(), 3u);
    // The copy is expected right after its source, at index 1. That pushes the old track 1 to 2
    // and the split track to 3, so the removal takes the split track and leaves the copy.
    EXPECT_EQ (result.tracks[1].name, result.tracks[0].name + " Copy");
}

TEST_F (StructureVtoolTest, RefusalsFailLoudlyAndWriteNothing)
{
    const auto in = song().getFullPathName();
    const auto out = scratch().getChildFile ("never.velmora");
    // Makes sure song() has set the id; otherwise the pattern case below could be refused for the
    // wrong reason.
    ASSERT_GT (patternId, 0);
    // Each case pairs the arguments with text the error must contain, so a command refused for
    // some other reason still fails.
    const std::vector<std::pair<juce::StringArray, juce::String>> cases = {
        { { "split", in, "--clip", "9999", "--instruments", "2", out.getFullPathName() }, "Clip not found." },
        { { "split", in, "--pattern", juce::String (patternId), "--instruments", "7", out.getFullPathName() },
          "None of the selected instruments play in this pattern." },
        { { "split", in, "--track", "1", "--instruments", "x", out.getFullPathName() }, "--instruments" },
        { { "track", "remove", in, "7", out.getFullPathName() }, "remove" },
        // Without OUT_SONG the instrument list must not be taken for the file to write.
        { { "split", in, "--clip", juce::String (clipId), "--instruments", "2" }, "usage" },
        { { "split", in, "--instruments", "2", "--clip", juce::String (clipId) }, "usage" },
        { { "track", "explode", in, "0", out.getFullPathName() }, "usage" },
    };
    for (const auto& [args, message] : cases)
    {
        juce::String stdErr;
        EXPECT_NE (test::runVtool (args, nullptr, &stdErr), 0) << args.joinIntoString (" ");
        EXPECT_TRUE (stdErr.contains (message)) << stdErr;
        // Checked on every pass, so a stray file shows up at the first case that wrote it.
        EXPECT_FALSE (out.exists());
    }
}
} // namespace
} // namespace velmora

namespace velmora
{
namespace
{
// The fixture is still visible here because unnamed namespaces reopened in one translation unit
// are the same namespace.
TEST_F (StructureVtoolTest, SaveWithFilesCarriesTheSongsOwnSamples)
{
    // A take in the old project's own samples folder travels with the song.
    const auto in = song();
    const auto take = getProjectSamplesFolder (in).getChildFile ("Rec_take.wav");
    take.getParentDirectory().createDirectory();
    // Plain text is enough, as the test only compares the file's contents after the copy.
    take.replaceWithText ("take");
    auto project = load (in);
    project.instruments[0].kind = InstrumentKind::Sampler;
    project.instruments[0].sampleFilePath = take.getFullPathName();
    // Saved back over the input, since the tool reads the song from disk and would otherwise not
    // know about the sample.
    ASSERT_TRUE (ProjectSerializer::saveToFile (project, in));

    const auto out = scratch().getChildFile ("moved/out.velmora");
    out.getParentDirectory().createDirectory();
    juce::String stdOut, stdErr;
    ASSERT_EQ (test::runVtool ({ "save-with-files", in.getFullPathName(), out.getFullPathName() }, &stdOut, &stdErr), 0) << stdErr;
    // The samples folder sits under a folder named after the song file: moved/out.velmora gives
    // moved/out/Samples.
    const auto copy = scratch().getChildFile ("moved/out/Samples/Rec_take.wav");
    EXPECT_EQ (copy.loadFileAsString(), "take");
    // The saved song must point at the copy, or it would still depend on the old project's folder.
    EXPECT_EQ (load (out).instruments[0].sampleFilePath, copy.getFullPathName());

    EXPECT_NE (test::runVtool ({ "save-with-files", in.getFullPathName() }, nullptr, &stdErr), 0);
}
} // namespace
} // namespace velmora
