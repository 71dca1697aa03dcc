/*
 * Runs the command-line tool with argument lists and checks its exit code, its JSON output and the
 * files it leaves. Songs are built in memory and saved to the scratch folder, then handed to the
 * commands by path. Commands that should work go through one helper that returns the parsed
 * output, and those that should fail go through another that returns the error text. After an
 * import the written song is loaded again, so the tests judge the file itself as well as the
 * tool's report.
 */
#include "document/JsonText.h"
#include "document/LoopLibrary.h"
#include "document/ProjectSerializer.h"
#include "document/SampleSlot.h"
#include "support/TestSupport.h"

using namespace velmora;

namespace
{
class BundleCommandsTest : public test::TempHomeTest
{
protected:
    void SetUp() override { scratch().createDirectory(); }

    // The checks are non-fatal because GoogleTest's fatal ones work only in functions returning
    // void. After a failure the test goes on with whatever was parsed.
    juce::var runOk (const juce::StringArray& args)
    {
        juce::String out, err;
        EXPECT_EQ (test::runVtool (args, &out, &err), 0) << args.joinIntoString (" ") << ": " << err;
        // The whole standard output has to be one JSON text, so a progress line printed there
        // would break it.
        EXPECT_TRUE (test::isStrictJson (out)) << out;
        juce::var parsed;
        juce::String error;
        json::parse (out, parsed, error);
        return parsed;
    }

    // Expects exactly 1, so a crash or another exit code does not pass for a reported error.
    juce::String runFailing (const juce::StringArray& args)
    {
        juce::String err;
        EXPECT_EQ (test::runVtool (args, nullptr, &err), 1) << args.joinIntoString (" ");
        return err;
    }

    // A song with one sampler playing a real WAV file and one pattern using it.
    juce::File writeSong (const juce::String& name, int& patternId)
    {
        SampleSlot slot;
        slot.buffer.setSize (1, 64);
        slot.buffer.setSample (0, 3, 0.5f);
        const auto wav = scratch().getChildFile ("src/kick.wav");
        EXPECT_TRUE (slot.saveAsWav (wav));

        Project project;
        Instrument sampler;
        sampler.name = "Kick";
        sampler.kind = InstrumentKind::Sampler;
        sampler.sampleSlot = 0;
        sampler.sampleFilePath = wav.getFullPathName();
        // The unused default instrument takes index 0 and puts the sampler at index 1, the number
        // the note below uses. An export that took instruments by position instead of by use would
        // be found out.
        project.instruments = { Instrument {}, sampler };
        auto* pattern = project.addPattern ("Beat", 4, 4, 1, 0);
        pattern->rows[0].notes[0].note = 36;
        pattern->rows[0].notes[0].instrument = 1;
        patternId = pattern->id;

        const auto file = scratch().getChildFile (name);
        juce::String error;
        EXPECT_TRUE (ProjectSerializer::saveToFile (project, file, &error)) << error;
        return file;
    }

    // The value must hold an array, since getArray gives null for anything else.
    static std::vector<int> ints (const juce::var& array)
    {
        std::vector<int> out;
        for (const auto& v : *array.getArray())
            out.push_back ((int) v);
        return out;
    }
};
} // namespace

TEST_F (BundleCommandsTest, ExportThenImportAddsPatternsAndOnlyNewInstruments)
{
    int id = 0;
    const auto song = writeSong ("song.velmora", id);
    const auto bundle = scratch().getChildFile ("beat.velmorapat");

    const auto exported = runOk ({ "bundle-export", song.getFullPathName(), bundle.getFullPathName(), juce::String (id) });
    EXPECT_EQ ((int) exported["patterns"], 1);
    // The song has two instruments but its note uses only the sampler, so one goes into the
    // bundle.
    EXPECT_EQ ((int) exported["instruments"], 1);
    EXPECT_EQ ((int) exported["missingSamples"], 0);
    ASSERT_EQ (exported["entries"].size(), 2);
    EXPECT_EQ (exported["entries"][0].toString(), "manifest.json");
    // Just the end of the name is compared, as the entry has a prefix in front of the sample's own
    // file name.
    EXPECT_TRUE (exported["entries"][1].toString().endsWith ("_kick.wav"));

    // Into the song it came from: the sampler is already there.
    const auto same = scratch().getChildFile ("same.velmora");
    // The result goes to a third file. It holds the song's one pattern plus the imported one, so
    // 2, and the new note still points to instrument 1 because the sampler was found in the song.
    auto imported = runOk ({ "bundle-import", song.getFullPathName(), bundle.getFullPathName(), same.getFullPathName() });
    EXPECT_TRUE (ints (imported["addedInstrumentIndices"]).empty());
    EXPECT_EQ (ints (imported["patternIds"]).size(), 1u);

    Project back;
    ASSERT_TRUE (ProjectSerializer::loadFromFile (same, back));
    ASSERT_EQ (back.patterns.size(), 2u);
    EXPECT_EQ (back.patterns[1].rows[0].notes[0].instrument, 1);

    // Into a new song: the sampler comes along with its sample beside the new song.
    const Project empty;
    const auto emptySong = scratch().getChildFile ("empty.velmora");
    ASSERT_TRUE (ProjectSerializer::saveToFile (empty, emptySong));
    const auto grown = scratch().getChildFile ("grown.velmora");
    imported = runOk ({ "bundle-import", emptySong.getFullPathName(), bundle.getFullPathName(), grown.getFullPathName() });
    Project reloaded;
    ASSERT_TRUE (ProjectSerializer::loadFromFile (emptySong, reloaded));
    // Counted from the reloaded file rather than assumed. With n instruments before the import,
    // the new one gets index n and the total becomes n + 1, whatever n is.
    const auto added = (int) reloaded.instruments.size();
    EXPECT_EQ (ints (imported["addedInstrumentIndices"]), (std::vector<int> { added }));
    ASSERT_TRUE (ProjectSerializer::loadFromFile (grown, back));
    ASSERT_EQ ((int) back.instruments.size(), added + 1);
    const juce::File sample (back.instruments[(size_t) added].sampleFilePath);
    // The sample must have been copied to the samples folder of the new song; a path still leading
    // to src/kick.wav would fail here.
    EXPECT_EQ (sample.getParentDirectory(), getProjectSamplesFolder (grown));
    EXPECT_TRUE (sample.existsAsFile());
}

TEST_F (BundleCommandsTest, BadArgumentsAndBadBundlesFailLoudly)
{
    int id = 0;
    const auto song = writeSong ("song.velmora", id);
    const auto notBundle = scratch().getChildFile ("plain.velmorapat");
    notBundle.replaceWithText ("hello");

    EXPECT_TRUE (runFailing ({ "bundle-export", song.getFullPathName(), "x.velmorapat", "seven" }).contains ("not a pattern id"));
    // A well-formed number that belongs to no pattern gets past the argument check and fails
    // later, with a different message from "seven".
    EXPECT_TRUE (runFailing ({ "bundle-export", song.getFullPathName(), scratch().getChildFile ("x.velmorapat").getFullPathName(), "9999" })
                     .contains ("Nothing to export."));
    EXPECT_TRUE (runFailing ({ "bundle-import", song.getFullPathName(), notBundle.getFullPathName(), "out.velmora" })
                     .contains ("Not a Velmora pattern bundle (no manifest)."));
    EXPECT_FALSE (scratch().getChildFile ("out.velmora").exists());
    EXPECT_TRUE (runFailing ({ "bundle-import", song.getFullPathName() }).contains ("usage"));
}

TEST_F (BundleCommandsTest, LoopsListFactoryThenUserLoopsAndRenderAsRows)
{
    auto listed = runOk ({ "loops" });
    // The number of factory loops is fixed here, and the indices 60 and 61 below follow from it;
    // adding a factory loop means changing them all.
    ASSERT_EQ (listed["loops"].size(), 61);
    EXPECT_EQ (listed["loops"][0]["id"].toString(), "bass.root-eighths");
    EXPECT_EQ (listed["loops"][0]["category"].toString(), "Bass");
    EXPECT_EQ (listed["loops"][60]["category"].toString(), "Drums");

    const juce::File userFolder (listed["userFolder"].toString());
    // The loop saved below goes into this folder, so it should lie in the test's temporary home
    // and not in the real one.
    EXPECT_TRUE (userFolder.isAChildOf (tempHome.home()));
    // A copy of a factory loop with its own id and name; the listing must mark it as not built in
    // and put it after the 61 factory loops.
    LoopDefinition mine = getFactoryLoops()[0];
    mine.id = "user.mine";
    mine.name = "Mine";
    ASSERT_TRUE (saveUserLoop (mine, getUserLoopFile (userFolder, "Mine")));

    listed = runOk ({ "loops" });
    ASSERT_EQ (listed["loops"].size(), 62);
    EXPECT_EQ (listed["loops"][61]["id"].toString(), "user.mine");
    EXPECT_FALSE ((bool) listed["loops"][61]["builtIn"]);

    const auto rock = runOk ({ "loop-pattern", "drums.rock-beat", "--instrument", "3" });
    EXPECT_EQ ((int) rock["beats"], 4);
    // Four beats over 16 rows give four rows to a beat, so row 4, checked below, starts the second
    // beat.
    ASSERT_EQ (rock["rows"].size(), 16);
    EXPECT_EQ ((int) rock["rows"][0][0]["note"], 36);
    EXPECT_EQ ((int) rock["rows"][0][0]["instrument"], 3);
    EXPECT_EQ ((int) rock["rows"][4][1]["volume"], 112);
    // A place without a note reads as void and not as a cell with empty fields.
    EXPECT_TRUE (rock["rows"][1][0].isVoid());

    const auto scaled = runOk ({ "loop-pattern", "user.mine", "--beats", "6", "--transpose", "2" });
    EXPECT_EQ ((int) scaled["beats"], 6);
    // The loop's first note is 36, and a transpose of 2 makes it 38.
    EXPECT_EQ ((int) scaled["rows"][0][0]["note"], 38);

    EXPECT_TRUE (runFailing ({ "loop-pattern", "no.such" }).contains ("no loop with the id"));
}
