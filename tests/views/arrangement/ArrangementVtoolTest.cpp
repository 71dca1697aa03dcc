// The arrangement's harness commands as a reviewer runs them.
#include "ArrangementSongs.h"
#include "document/ProjectSerializer.h"
#include "support/TestSupport.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

using namespace velmora;

// Runs the harness's `arrangement`, `snapshot`, `drag-parse` and `peaks` commands and checks their
// JSON answers. Commands that need a song get one saved to the scratch directory and passed by
// path. Edits go to a second file named with `--out`, so a later run in the same test can start
// from the saved song again. Refused command lines go through test::runVtool, which gives the exit
// code and the error text that the JSON helper does not return.
class ArrangementVtool : public test::TempHomeTest
{
protected:
    juce::File saveSong (const Project& song)
    {
        const auto file = scratch().getChildFile ("song.velmora");
        scratch().createDirectory();
        juce::String error;
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and
        // would not compile in a function that returns a File.
        EXPECT_TRUE (ProjectSerializer::saveToFile (song, file, &error)) << error;
        return file;
    }

    juce::var run (const juce::StringArray& args) { return test::runVtoolForJson (args); }
};

TEST_F (ArrangementVtool, ArrangementReportsGeometryHitsAndToolbar)
{
    const auto wav = test::writeSineWav (scratch().getChildFile ("a.wav"), 2.0, 0.5f);
    auto song = test::arrangementSong();
    song.audioClips.push_back (test::wholeFileClip (700, 1, wav, 2.0, 4.0));
    const auto file = saveSong (song);

    // The hits are expected at the zoom the wheel leaves, 36 pixels a beat instead of the default
    // 24. The clip then ends at 186 + 10 * 36 = 546, so x 540 is 6 pixels inside it; at 24 it
    // would end at 426 and the hit would miss. The audio clip starts at beat 4, x 330, so x 333 is
    // 3 pixels inside its left edge. y 40 is above the rows, which begin at 52.
    const auto result = run ({ "arrangement", file.getFullPathName(), "--size", "1000x400", "--grid", "0.25",
                               "--wheel", "0,1,ctrl", "--hit", "540,80", "--hit", "333,120", "--hit", "190,40" });
    EXPECT_EQ ((double) result["pixelsPerBeat"], 36.0);
    EXPECT_EQ ((double) result["gridBeats"], 0.25);
    EXPECT_EQ ((int) result["rowsHeight"], 3 * 58);
    EXPECT_EQ (result["tracks"].size(), 3);
    EXPECT_EQ (result["tracks"][2]["y"].toString(), "116");
    EXPECT_EQ (result["clips"][0]["label"].toString(), "Hook [10b / 4lpb]");
    // 10 beats at 36 pixels each.
    EXPECT_EQ ((double) result["clips"][0]["width"], 360.0);
    EXPECT_EQ (result["audioClips"][0]["info"].toString(), "120.0 BPM | TONAL");
    EXPECT_EQ (result["rulerLabels"][0].toString(), "B1 (0)");

    const auto& hits = result["hits"];
    EXPECT_EQ ((int) hits[0]["clip"], song.clips[0].id);
    EXPECT_TRUE ((bool) hits[0]["onRightEdge"]) << "540 is within 9 pixels of the clip end at 186 + 10 * 36";
    EXPECT_EQ ((int) hits[1]["audioClip"], 700);
    EXPECT_EQ ((int) hits[1]["zone"], 2); // trim start: left edge, upper half
    EXPECT_EQ ((int) hits[1]["track"], 1);
    EXPECT_EQ ((int) hits[2]["loopHandle"], 1);
    EXPECT_EQ (result["toolbar"]["quantize"].toString(), "Quantize: 1/16 Bar");
    EXPECT_TRUE ((bool) result["toolbar"]["follow"]);
    EXPECT_EQ (result["toolbar"]["auto"].toString(), "+ Auto");

    // The play position past the visible beats moves the view while stopped.
    const auto followed = run ({ "arrangement", file.getFullPathName(), "--size", "1000x400", "--position", "100" });
    // 1000 pixels less the 186 header and the 14 scroll bar leave 800, or 33.33 beats at zoom 24.
    // The play position lands a tenth of that from the left: 100 - 3.33 = 96.67.
    EXPECT_NEAR ((double) followed["scrollBeats"], 100.0 - 800.0 / 24.0 * 0.1, 1e-9);

    juce::String err;
    // A grid of 3, a wheel with one number and a song that does not exist each have to end in a
    // nonzero exit code.
    EXPECT_NE (test::runVtool ({ "arrangement", file.getFullPathName(), "--grid", "3" }, nullptr, &err), 0);
    EXPECT_TRUE (err.endsWith ("\n"));
    EXPECT_NE (test::runVtool ({ "arrangement", file.getFullPathName(), "--wheel", "1" }, nullptr, &err), 0);
    EXPECT_NE (test::runVtool ({ "arrangement", scratch().getChildFile ("none.velmora").getFullPathName() }, nullptr, &err), 0);
}

TEST_F (ArrangementVtool, SnapshotPaintsThePanel)
{
    const auto file = saveSong (test::arrangementSong());
    const auto png = scratch().getChildFile ("arrangement.png");
    const auto result = run ({ "snapshot", "arrangement", file.getFullPathName(), png.getFullPathName(), "--size", "900x300" });
    EXPECT_EQ (result["view"].toString(), "arrangement");
    // Reads the picture back from disk, so the size is checked on the written PNG and not on what
    // the command reports.
    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 900);
    EXPECT_EQ (image.getHeight(), 300);
}

TEST_F (ArrangementVtool, DragParseAndPeaksUseTheRealReaders)
{
    // Results come in the order of the arguments. Only the first bar splits name from plugin path,
    // so the path keeps its own bar as "a|b", and the empty entry in "4,,9" is dropped, leaving
    // two ids.
    const auto parsed = run ({ "drag-parse", "VELMORA_BLOCK:CELL:2:0:7", "VELMORA_VSTI:Pad|a|b", "VELMORA_PATTERNS:4,,9",
                               "VELMORA_FILE:/x.wav" });
    const auto& results = parsed["results"];
    ASSERT_EQ (results.size(), 4);
    EXPECT_TRUE ((bool) results[0]["block"]["valid"]);
    EXPECT_EQ ((int) results[0]["block"]["row"], 2);
    EXPECT_TRUE (results[0]["instrument"].isVoid());
    EXPECT_EQ (results[1]["instrument"]["pluginPath"].toString(), "a|b");
    EXPECT_EQ (results[2]["patternIds"].size(), 2);
    EXPECT_TRUE ((bool) results[3]["isFile"]);

    const auto wav = test::writeSineWav (scratch().getChildFile ("p.wav"), 1.0, 0.5f);
    // 44100 frames over 10 columns is 4410 a column. Column 4 covers frames 17640 up to 22050 and
    // has to reach the sine's full amplitude both ways.
    const auto peaks = run ({ "peaks", wav.getFullPathName(), "--first", "0", "--end", "44100", "--columns", "10" });
    EXPECT_TRUE ((bool) peaks["ok"]);
    EXPECT_EQ ((int) peaks["level"], 3);
    EXPECT_EQ (peaks["maxs"].size(), 10);
    EXPECT_NEAR ((double) peaks["maxs"][4], 0.5, 0.01);
    EXPECT_NEAR ((double) peaks["mins"][4], -0.5, 0.01);
}

TEST_F (ArrangementVtool, ActionsEditThroughTheViewAndTheEditedSongIsWritten)
{
    auto song = test::arrangementSong();
    // Two instruments, used on rows 0 and 8 of one pattern, give the split dialog below something
    // to separate.
    song.instruments.resize (2);
    song.patterns[0].rowAt (0).notes[0].instrument = 0;
    song.patterns[0].rowAt (8).notes[0].instrument = 1;
    const auto file = saveSong (song);
    const auto out = scratch().getChildFile ("edited.velmora");

    // Resize the clip from 10 to 6 beats at a 1-beat grid, then open its menu and duplicate it.
    auto result = run ({ "arrangement", file.getFullPathName(), "--size", "1000x400", "--grid", "1", "--action",
                         "press:424,80", "--action", "drag:328,80", "--action", "release:328,80", "--action",
                         "press:200,80,right", "--action", "choose:2", "--out", out.getFullPathName() });
    // The clip ends at 186 + 10 * 24 = 426, so the press at 424 takes its right edge, and dragging
    // 96 pixels left removes 4 beats. The actions share one view and run in order: the copy
    // therefore starts at beat 6, where the shortened clip now ends.
    ASSERT_TRUE (result["menu"].isArray());
    EXPECT_EQ (result["menu"][1]["text"].toString(), "Duplicate Clip (+8 Beats)");
    Project edited;
    ASSERT_TRUE (ProjectSerializer::loadFromFile (out, edited));
    ASSERT_EQ (edited.clips.size(), 2u);
    EXPECT_EQ (edited.clips[0].lengthBeats, 6.0);
    EXPECT_EQ (edited.clips[1].startBeat, 6.0);
    EXPECT_EQ ((int) result["selectedClip"], edited.clips[1].id);
    EXPECT_GT (result["callbacks"].size(), 0);

    // The track menu's split: nothing ticked leaves Split disabled; one tick splits.
    result = run ({ "arrangement", file.getFullPathName(), "--size", "1000x400", "--action", "press:60,60,right",
                    "--action", "choose:2" });
    // With no further action the dialog is still open when the run ends, which is why its state
    // can be read here. Each run starts with a new view, so the next one has to open the menu and
    // the dialog again.
    ASSERT_TRUE (result["dialog"].isObject());
    EXPECT_EQ ((int) result["dialog"]["width"], 420);
    EXPECT_EQ ((int) result["dialog"]["height"], 222);
    EXPECT_FALSE ((bool) result["dialog"]["splitEnabled"]);
    result = run ({ "arrangement", file.getFullPathName(), "--size", "1000x400", "--action", "press:60,60,right",
                    "--action", "choose:2", "--action", "split:tick:1", "--action", "split:split", "--out",
                    out.getFullPathName() });
    // Splitting closes the dialog, so none is reported, and the song goes from three tracks to
    // four.
    EXPECT_TRUE (result["dialog"].isVoid());
    ASSERT_TRUE (ProjectSerializer::loadFromFile (out, edited));
    EXPECT_EQ (edited.tracks.size(), 4u);
    EXPECT_EQ ((int) result["selectedTrack"], 1);

    juce::String err;
    EXPECT_NE (test::runVtool ({ "arrangement", file.getFullPathName(), "--action", "wiggle:1,2" }, nullptr, &err), 0);
    EXPECT_TRUE (err.endsWith ("\n"));
    // No menu has been opened in this run, so there is nothing to choose from.
    EXPECT_NE (test::runVtool ({ "arrangement", file.getFullPathName(), "--action", "choose:3" }, nullptr, &err), 0);
}

TEST_F (ArrangementVtool, TheCustomControllerQuestionIsAnsweredAndAHoverShowsItsHint)
{
    const auto file = saveSong (test::arrangementSong());
    const auto out = scratch().getChildFile ("edited.velmora");
    // y 180 is in the header of track 2, whose row starts at 52 + 2 * 58 = 168. `choose` takes the
    // item's id, not its position in the menu.
    auto result = run ({ "arrangement", file.getFullPathName(), "--size", "1000x400", "--action", "press:120,180",
                         "--action", "choose:900001", "--action", "answer:1:cc=200;name= Hold ", "--out",
                         out.getFullPathName() });
    ASSERT_EQ (result["alerts"].size(), 1);
    EXPECT_EQ (result["alerts"][0]["title"].toString(), "Add Custom Controller Lane");
    Project edited;
    ASSERT_TRUE (ProjectSerializer::loadFromFile (out, edited));
    ASSERT_EQ (edited.tracks[2].automationLanes.size(), 1u);
    // Controller numbers end at 127, so the answer 200 is clamped, and the spaces around "Hold"
    // are trimmed.
    EXPECT_EQ (edited.tracks[2].automationLanes[0].paramName, "CC 127: Hold");

    // The pattern id comes from a newly built song, so it matches the saved file only as long as
    // arrangementSong() gives the same ids on each call.
    result = run ({ "arrangement", file.getFullPathName(), "--size", "1000x400", "--action",
                    "hover:600,140=VELMORA_BLOCK:PALETTE:" + juce::String (test::arrangementSong().patterns[0].id) });
    ASSERT_TRUE (result["hint"].isObject());
    EXPECT_TRUE (result["hint"]["text"].toString().isNotEmpty());
}
