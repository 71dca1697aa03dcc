/*
 * Runs vtool's offline commands in sequence: one renders a kit to a WAV file and the next plays
 * that file through a speaker model, so the second depends on the first. The failing commands come
 * last, when the WAV exists, so that each is refused for its own bad argument.
 */
#include "DrumTestSupport.h"

#include "document/JsonText.h"

using drumtest::DrumsTest;

TEST_F (DrumsTest, VtoolRendersAKitAndRunsTheSpeaker)
{
    scratch().createDirectory();
    const auto drums = scratch().getChildFile ("drums.wav").getFullPathName();
    const auto radio = scratch().getChildFile ("radio.wav").getFullPathName();

    juce::String out, err;
    // In the note list, the parts after @ and : are optional. Notes map to pads upwards from 36,
    // so 51 is pad index 15, checked below.
    ASSERT_EQ (velmora::test::runVtool ({ "drums", "render", "3", drums, "--notes", "36,38@0.1:90,51@0.2", "--seconds", "1" }, &out, &err), 0) << err;
    juce::var json;
    juce::String error;
    ASSERT_TRUE (velmora::json::parse (out, json, error)) << error;
    EXPECT_EQ ((int) json["samples"], 44100);
    EXPECT_EQ ((int) json["padHits"][15], 1);
    EXPECT_GT ((double) json["peak"], 0.0);

    ASSERT_EQ (velmora::test::runVtool ({ "speaker", drums, radio, "--model", "5", "--set", "spkRoom=0.3" }, &out, &err), 0) << err;
    ASSERT_TRUE (velmora::json::parse (out, json, error)) << error;
    EXPECT_EQ (json["name"].toString(), "Transistor Radio");
    EXPECT_TRUE (juce::File (radio).existsAsFile());

    // Kits count from 0, so 32 is the first number past the end. The kit argument may also be a
    // path, here to a file that doesn't exist.
    const juce::StringArray failing[] = {
        { "drums", "render", "32", drums, "--notes", "36" },
        { "drums", "render", "0", drums, "--notes", "36:0" },
        { "drums", "render", scratch().getChildFile ("none.vdkit").getFullPathName(), drums, "--notes", "36" },
        { "speaker", drums, radio, "--model", "10" },
        { "speaker", drums, radio, "--model", "1", "--set", "spkVolume=3" },
        { "speaker", scratch().getChildFile ("none.wav").getFullPathName(), radio, "--model", "1" },
    };
    for (const auto& args : failing)
    {
        EXPECT_NE (velmora::test::runVtool (args, &out, &err), 0) << args.joinIntoString (" ");
        EXPECT_TRUE (err.isNotEmpty());
    }
}
