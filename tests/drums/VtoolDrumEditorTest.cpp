/*
 * Drives the drum editor through the vtool command line and checks the JSON it prints. A demo song
 * is generated first, and the later commands open it or the copy saved from it. The first run
 * edits and saves, the second reopens that copy, and the rest cover a missing project, two
 * snapshots and bad arguments. Pads count from 1 on the command line but from 0 in the JSON array.
 */
#include "DrumTestSupport.h"

#include "document/JsonText.h"

using drumtest::DrumsTest;

namespace
{
// Uses EXPECT and not ASSERT because gtest's fatal checks work only in functions returning void.
// After a failure the caller still gets a value, so its own checks go on and may fail as well.
juce::var runJson (const juce::StringArray& args)
{
    juce::String out, err;
    EXPECT_EQ (velmora::test::runVtool (args, &out, &err), 0) << args.joinIntoString (" ") << "\n" << err;
    juce::var json;
    juce::String error;
    EXPECT_TRUE (velmora::json::parse (out, json, error)) << error << "\n" << out;
    return json;
}
} // namespace

TEST_F (DrumsTest, VtoolDrivesTheRealEditorAndPaintsItAndTheSpeakerCard)
{
    scratch().createDirectory();
    juce::String out, err;
    ASSERT_EQ (velmora::test::runVtool ({ "demo", scratch().getFullPathName() }, &out, &err), 0) << err;
    const auto song = scratch().getChildFile ("Neon Pulse (Demo).velmora").getFullPathName();
    const auto saved = scratch().getChildFile ("saved.velmora").getFullPathName();

    // The order of the options matters: clicking pad 3 selects it, and the crunch and choke
    // presses that follow act on the selected pad. The kit is chosen before these edits, and the
    // save comes last so that it holds them all.
    auto json = runJson ({ "drums", "editor", song, "--kit", "5", "--click-pad", "3", "1", "--press", "crunch", "--press", "choke",
                           "--click-solo", "7", "--set", "spkHiss=0.3", "--press", "patterns", "--loop", "1", "--press", "beats4",
                           "--press", "create", "--save", saved });
    EXPECT_EQ ((int) json["program"], 5);
    EXPECT_EQ ((int) json["selected_pad"], 3);
    EXPECT_EQ (json["buttons"]["crunch"]["text"].toString(), "CRUNCH: 12-BIT");
    EXPECT_EQ (json["buttons"]["choke"]["text"].toString(), "CHOKE 1");
    EXPECT_TRUE ((bool) json["buttons"]["patterns"]["on"]);
    EXPECT_TRUE ((bool) json["buttons"]["beats4"]["on"]);
    EXPECT_EQ (json["speaker"]["text"].toString(), "SPK: FX");
    EXPECT_TRUE ((bool) json["speaker"]["lit"]);
    // Command-line pad 7 is array entry 6, and likewise pad 3 is entry 2 below.
    EXPECT_TRUE ((bool) json["pads"][6]["soloed"]);
    EXPECT_EQ ((int) json["pads"][2]["hits"], 1);
    EXPECT_TRUE (json["pattern_status"].toString().startsWith ("Created pattern"));
    const int patterns = (int) json["patterns"];

    // The saved song holds the new pattern and the drum machine as it was left.
    json = runJson ({ "drums", "editor", saved, "--instrument", "5" });
    // This run passes no editing options, so the values can only come from the saved song.
    EXPECT_EQ ((int) json["patterns"], patterns);
    EXPECT_EQ ((int) json["program"], 5);
    EXPECT_EQ (json["buttons"]["choke"]["text"].toString(), "CHOKE 1");

    // Without a project the press still exits with 0, as runJson requires, and the refusal appears
    // only in the status text.
    json = runJson ({ "drums", "editor", song, "--no-hooks", "--press", "create" });
    EXPECT_EQ (json["pattern_status"].toString(), "There is no project to add the pattern to.");

    const auto editorPng = scratch().getChildFile ("editor.png");
    json = runJson ({ "snapshot", "drum-editor", song, editorPng.getFullPathName(), "--pad", "4", "--patterns", "--speaker" });
    EXPECT_EQ ((int) json["width"], 1120);
    EXPECT_EQ ((int) json["height"], 650);
    // Reads the picture back from disk instead of relying on the reported size. An unreadable file
    // would give a null image of width 0.
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (editorPng).getWidth(), 1120);

    const auto cardPng = scratch().getChildFile ("card.png");
    json = runJson ({ "snapshot", "speaker-card", song, cardPng.getFullPathName(), "--set", "spkModel=3" });
    EXPECT_EQ ((int) json["width"], 700);
    EXPECT_EQ ((int) json["height"], 318);
    EXPECT_EQ (json["name"].toString(), "Tape Player Headphones");
    EXPECT_EQ (json["curve"].size(), 96);

    // Each command has one bad argument, such as pad 17 of 16 or pad 0 where counting starts at 1.
    // All must exit with a nonzero code and end their message with a newline.
    const juce::StringArray failing[] = {
        { "drums", "editor", song, "--instrument", "0" },
        { "drums", "editor", song, "--click-pad", "17", "0.5" },
        { "drums", "editor", song, "--click-pad", "1", "2" },
        { "drums", "editor", song, "--press", "nothing" },
        { "drums", "editor", song, "--kit", "99" },
        { "drums", "editor", song, "--set", "spkVolume=2" },
        { "drums", "editor", scratch().getChildFile ("none.velmora").getFullPathName() },
        { "snapshot", "drum-editor", song, cardPng.getFullPathName(), "--pad", "0" },
    };
    for (const auto& args : failing)
    {
        EXPECT_NE (velmora::test::runVtool (args, &out, &err), 0) << args.joinIntoString (" ");
        EXPECT_TRUE (err.endsWith ("\n")) << args.joinIntoString (" ");
    }
}
