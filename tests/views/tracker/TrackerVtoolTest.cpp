// vtool tracker and snapshot tracker, run as a reviewer runs them.
#include "tests/views/tracker/TrackerViewRig.h"

#include "document/ProjectSerializer.h"

using namespace velmora;

namespace
{
// Runs the command-line tool on a song file written anew for each test and reads its answer as
// JSON.
class TrackerVtool : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        scratch().createDirectory();
        auto song = createUntitledProject();
        auto* p = song.addPattern ("Riff", 4, 4, 2, 0);
        song.clips.push_back ({ song.takeNextId(), 0, p->id, 8.0, 4.0, {} });
        ASSERT_TRUE (ProjectSerializer::saveToFile (song, songFile));
    }

    // Checks the exit code and keeps the error output in `lastError`. Standard output is parsed
    // only when success is expected; otherwise the result is an empty var.
    juce::var run (juce::StringArray args, int expectedExit = 0)
    {
        juce::String out, err;
        EXPECT_EQ (test::runVtool (args, &out, &err), expectedExit) << err;
        lastError = err;
        return expectedExit == 0 ? juce::JSON::parse (out) : juce::var();
    }

    // The tool lists cells with their row and column. A cell that is not listed gives an empty
    // var, whose text is empty and whose number reads as 0.
    static juce::var cellAt (const juce::var& result, int row, int col)
    {
        if (auto* cells = result["cells"].getArray())
            for (const auto& cell : *cells)
                if ((int) cell["row"] == row && (int) cell["col"] == col)
                    return cell;
        return {};
    }

    juce::File songFile = scratch().getChildFile ("song.velmora");
    juce::String lastError;
};
} // namespace

TEST_F (TrackerVtool, TypesKeysReshapesAndSavesTheSong)
{
    // The "z" fills row 0 and moves to row 1. Two steps right reach the volume, where 4 and 2
    // write 0x42 on row 1 and move the cursor on to row 2.
    const auto out = scratch().getChildFile ("out.velmora");
    const auto result = run ({ "tracker", songFile.getFullPathName(), "key:z", "key:right", "key:right", "key:4",
                               "key:2", "combo:length:16", "--out", out.getFullPathName() });
    EXPECT_EQ (cellAt (result, 0, 0)["text"].toString(), "C-4");
    EXPECT_EQ ((int) cellAt (result, 1, 0)["volume"], 0x42);
    EXPECT_EQ ((int) result["pattern"]["beats"], 16);
    EXPECT_EQ ((double) result["clipLength"], 16.0);
    EXPECT_EQ (result["combos"]["length"].toString(), "16 Beats");
    EXPECT_EQ (result["header"].toString(), "Track 1 : Riff");
    EXPECT_EQ ((int) result["cursor"]["row"], 2);

    Project saved;
    // Loads the file named by --out to show that the edits were saved and not merely reported.
    ASSERT_TRUE (ProjectSerializer::loadFromFile (out, saved));
    EXPECT_EQ (saved.patterns.back().beats, 16);
    EXPECT_EQ (saved.patterns.back().rows[0].notes[0].note, 60);
}

TEST_F (TrackerVtool, HoldsChordsAndRecordsMidi)
{
    auto result = run ({ "tracker", songFile.getFullPathName(), "hold:z+c+b:50" });
    EXPECT_EQ ((int) cellAt (result, 0, 2)["note"], 67);
    EXPECT_EQ ((int) result["pattern"]["noteColumns"], 3);

    // The clip starts at beat 8 with 4 lines per beat, so the note at beat 9 falls on row (9 - 8)
    // * 4 = 4. The release at 9.1 comes to 4.4 and is written on row 5, after the note and not
    // over it.
    result = run ({ "tracker", songFile.getFullPathName(), "menu:midi:2", "midi:on:60:90@9", "midi:off:60@9.1" });
    EXPECT_EQ (result["midiButton"].toString(), "MIDI: Live");
    EXPECT_EQ ((int) result["midiSettings"]["mode"], 1);
    EXPECT_EQ ((int) cellAt (result, 4, 0)["volume"], 90);
    EXPECT_EQ (cellAt (result, 5, 0)["text"].toString(), "OFF");

    // Id 102 is edit step 2; the other figures in the tooltip come from the song itself.
    result = run ({ "tracker", songFile.getFullPathName(), "combo:octave:5", "combo:step:102", "button:savedefaults" });
    EXPECT_EQ (result["saveDefaultsTooltip"].toString(), "Saved. New patterns will start as 4b, 4 LPB, 2 col, Oct 5, Step 2");
}

TEST_F (TrackerVtool, RefusesWhatItCannotDo)
{
    // An unknown key, a length the box does not offer, a clip id the song lacks and a file that
    // does not exist.
    for (const auto& args : { juce::StringArray { "tracker", songFile.getFullPathName(), "key:nope" },
                              juce::StringArray { "tracker", songFile.getFullPathName(), "combo:length:12" },
                              juce::StringArray { "tracker", songFile.getFullPathName(), "--clip", "9999" },
                              juce::StringArray { "tracker", scratch().getChildFile ("missing.velmora").getFullPathName() } })
    {
        run (args, 1);
        // An error has to be a finished line with some text in it, not just a failing exit code.
        EXPECT_TRUE (lastError.endsWith ("\n")) << lastError;
        EXPECT_GT (lastError.trim().length(), 7) << args.joinIntoString (" ");
    }
}

TEST_F (TrackerVtool, SnapshotsTheView)
{
    const auto png = scratch().getChildFile ("tracker.png");
    const auto result = run ({ "snapshot", "tracker", songFile.getFullPathName(), png.getFullPathName(), "--size", "800x400" });
    EXPECT_EQ (result["view"].toString(), "tracker");
    // Decoding the file proves that it is a real image, and its size shows that --size was obeyed.
    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 800);
    EXPECT_EQ (image.getHeight(), 400);
}
