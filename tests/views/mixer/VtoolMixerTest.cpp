/*
 * Saves a small mixer song to disk, runs the vtool command line on it and checks the JSON and
 * images that come back. Runs that should succeed go through run(), which also demands exit code 0
 * and strict JSON. Runs that should be refused call test::runVtool directly and look at the exit
 * code and error text. The fixture keeps the song in memory as well, so printed EQ figures can be
 * compared with what the display's own function computes.
 */
#include "MixerTestSupport.h"

#include "document/ProjectSerializer.h"
#include "views/mixer/EqCurveDisplay.h"

using namespace velmora;

namespace
{
class VtoolMixerTest : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        // These edits must come before the save, since the tool sees only the file. The EQ cut
        // shows up as the -6 dB checked at 420 Hz, the group type as the "[GRP]" title, and the
        // routing of track 0 as "-> Track 2".
        auto song = test::mixerSong();
        song.tracks[2].eq.bands[1].gainDb = -6.0f;
        song.tracks[1].trackType = TrackType::GroupTrack;
        song.tracks[0].outputTargetId = song.tracks[1].id;
        scratch().createDirectory();
        ASSERT_TRUE (ProjectSerializer::saveToFile (song, songFile));
        saved = song;
    }

    // Uses EXPECT rather than ASSERT because gtest's fatal assertions need a function returning
    // void. After a failed run the caller therefore still gets whatever the output parsed to.
    juce::var run (const juce::StringArray& args)
    {
        juce::String out, err;
        EXPECT_EQ (test::runVtool (args, &out, &err), 0) << err;
        EXPECT_TRUE (test::isStrictJson (out)) << out;
        return juce::JSON::parse (out);
    }

    juce::File songFile = scratch().getChildFile ("mix.velmora");
    Project saved;
};
} // namespace

TEST_F (VtoolMixerTest, PrintsTheMixerModelAsTheViewComputesIt)
{
    const auto model = run ({ "mixer", songFile.getFullPathName(), "--size", "900x500", "--track", "1" });
    const auto* strips = model["strips"].getArray();
    ASSERT_NE (strips, nullptr);
    ASSERT_EQ (strips->size(), 3);
    // Every x in the mixer view's pixels: the strips' viewport starts inside
    // the view's 4-pixel border, the master strip stands at the right edge.
    const auto& first = (*strips)[0];
    EXPECT_EQ ((int) first["x"], 4);
    EXPECT_EQ ((int) first["width"], 124);
    EXPECT_EQ (first["output"].toString(), "-> Track 2");
    EXPECT_EQ (first["inserts"][1]["name"].toString(), "Multimode Filter");
    EXPECT_NEAR ((double) first["inserts"][1]["wet"], 0.6, 1.0e-6);
    EXPECT_EQ (first["sends"][1]["name"].toString(), "(empty slot)");
    EXPECT_EQ ((*strips)[1]["title"].toString(), "[GRP] Track 2");
    EXPECT_TRUE ((bool) (*strips)[1]["removeButton"]);
    // Two strips further on: 256 is 2 * 128, which fits the 124-pixel width plus 4 pixels between
    // strips.
    EXPECT_EQ ((int) (*strips)[2]["x"], 4 + 256);
    EXPECT_EQ (model["master"]["title"].toString(), "MASTER");
    // The master is 132 wide and stands inside the right border, so at a width of 900 it starts at
    // 764.
    EXPECT_EQ ((int) model["master"]["x"], 900 - 4 - 132);
    EXPECT_EQ (model["master"]["inserts"][0]["name"].toString(), "Limiter");
    EXPECT_GT ((int) model["insertListHeight"], 0);
    // The --track option counts from 0 while titles count from 1, so --track 1 gives track 2.
    EXPECT_EQ (model["inspector"]["title"].toString(), "TRACK 2 INSPECTOR");
    EXPECT_EQ (model["globalFx"][0]["slot"].toString(), "0");
    EXPECT_EQ (model["globalFx"][0]["badge"].toString(), "VLM");
    EXPECT_EQ (model["globalFx"][0]["detail"].toString(), "Send  0xx  -  return 0.0 dB");
}

// `clipped` names what a strip's controls lose at the bottom of the view:
// nothing in a mixer of ordinary height, the lower controls of the track
// strips (which then scroll) in one lower than they need.
TEST_F (VtoolMixerTest, ClippedNamesTheControlsTheViewCutsOff)
{
    const auto roomy = run ({ "mixer", songFile.getFullPathName(), "--size", "900x500" });
    for (const auto& strip : *roomy["strips"].getArray())
        EXPECT_EQ (strip["clipped"].size(), 0) << juce::JSON::toString (strip["clipped"], true);
    EXPECT_EQ (roomy["master"]["clipped"].size(), 0);

    const auto low = run ({ "mixer", songFile.getFullPathName(), "--size", "900x250" });
    for (const auto& strip : *low["strips"].getArray())
    {
        juce::StringArray names;
        for (const auto& name : *strip["clipped"].getArray())
            names.add (name.toString());
        EXPECT_TRUE (names.contains ("fader") && names.contains ("dB")) << names.joinIntoString (", ");
        EXPECT_FALSE (names.contains ("EQ")) << "the top of the strip stays in view";
    }
    EXPECT_EQ (low["master"]["clipped"].size(), 0) << "the master shortens its fader instead";
}

TEST_F (VtoolMixerTest, EqCurvePrintsTheResponseAndRefusesBadInput)
{
    const auto curve = run ({ "eq-curve", songFile.getFullPathName(), "--track", "2", "--freqs", "100,420,5000" });
    EXPECT_TRUE ((bool) curve["enabled"]);
    ASSERT_EQ (curve["responseDb"].size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        const double f = std::array<double, 3> { 100.0, 420.0, 5000.0 }[(size_t) i];
        EXPECT_NEAR ((double) curve["responseDb"][i], ui::EqCurveDisplay::responseDb (saved.tracks[2].eq, f, 44100.0), 0.05);
    }
    // The middle frequency, 420 Hz, must show the full cut set in SetUp. This pins the result to a
    // known number as well as to the display's function.
    EXPECT_NEAR ((double) curve["responseDb"][1], -6.0, 0.05);

    juce::String err;
    // The song has three tracks, so index 9 must be refused, with an error that ends its line.
    EXPECT_NE (test::runVtool ({ "eq-curve", songFile.getFullPathName(), "--track", "9", "--freqs", "100" }, nullptr, &err), 0);
    EXPECT_TRUE (err.endsWith ("\n"));
    EXPECT_NE (test::runVtool ({ "eq-curve", songFile.getFullPathName(), "--freqs", "abc" }, nullptr, &err), 0);
}

TEST_F (VtoolMixerTest, SnapshotsPaintTheMixerViews)
{
    for (const char* view : { "mixer", "track-eq", "inspector", "globalfx" })
    {
        const auto png = scratch().getChildFile (juce::String (view) + ".png");
        juce::StringArray args { "snapshot", view, songFile.getFullPathName(), png.getFullPathName(), "--skin", "obsidian_studio" };
        // For these two views the run must also succeed with a track index of -1.
        if (juce::String (view) == "track-eq" || juce::String (view) == "inspector")
            args.addArray ({ "--track", "-1" });
        const auto result = run (args);
        EXPECT_EQ (result["view"].toString(), view);
        const auto image = juce::ImageFileFormat::loadFrom (png);
        EXPECT_TRUE (image.isValid()) << view;
        // The width reported in the JSON must be that of the PNG really written.
        EXPECT_EQ (image.getWidth(), (int) result["width"]);
    }
    juce::String err;
    EXPECT_NE (test::runVtool ({ "snapshot", "nothing", songFile.getFullPathName(), "x.png" }, nullptr, &err), 0);
    EXPECT_TRUE (err.contains ("globalfx")) << "the usage names the views: " << err;
}
