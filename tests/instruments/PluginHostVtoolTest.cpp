/*
 * Runs vtool commands and checks their exit codes, JSON output and error text for scanning,
 * listing and creating plug-ins and for loading presets. One helper runs a command, compares its
 * exit code and hands back the parsed output. Later commands build on what earlier ones left
 * behind, so a scan comes before the list and create steps that use its results, and a song is
 * written before a preset is loaded into it.
 */
#include "PluginHostTestSupport.h"

#include "document/JsonText.h"

using namespace velmora;

namespace
{
class PluginsCommandTest : public test::PluginHostTest
{
protected:
    // Output is parsed only on exit code 0, so a command that fails gives back a void var, and
    // tests that expect failure read err instead. A wrong exit code is reported with the error
    // text but does not stop the test.
    juce::var run (const juce::StringArray& args, int expectedExit = 0, juce::String* err = nullptr)
    {
        juce::String out, errText;
        const auto exit = test::runVtool (args, &out, &errText);
        EXPECT_EQ (exit, expectedExit) << args.joinIntoString (" ") << "\n" << errText;
        if (err != nullptr)
            *err = errText;
        juce::var parsed;
        juce::String error;
        if (exit == 0)
        {
            EXPECT_TRUE (json::parse (out, parsed, error)) << out;
        }
        return parsed;
    }
};
} // namespace

TEST_F (PluginsCommandTest, ScanListAndCreate)
{
    const auto scanned = run ({ "plugins", "scan", fixtureFolder().getFullPathName() });
    EXPECT_EQ ((int) scanned["count"], 3);

    const auto listed = run ({ "plugins", "list" });
    juce::String fxId;
    for (const auto& p : *listed["plugins"].getArray())
        if (p["name"] == "Velmora Test Fx")
            fxId = p["identifier"].toString();
    // The prefix check also catches a plug-in missing from the list, since fxId then stays empty.
    ASSERT_TRUE (fxId.startsWith ("VST3-Velmora Test Fx-"));

    const auto fx = run ({ "plugins", "create", fxId });
    EXPECT_EQ (fx["name"].toString(), "Velmora Test Fx");
    EXPECT_EQ ((int) fx["inputs"], 2);
    EXPECT_EQ ((int) fx["outputs"], 2);
    EXPECT_EQ ((int) fx["latency"], 32);
    // Stops the test if the list is too short, as the next line indexes into it.
    ASSERT_GE (fx["parameters"].size(), 2);
    EXPECT_EQ (fx["parameters"][0]["name"].toString(), "Gain");

    const auto drums = run ({ "plugins", "create", "velmora.bundled.VDrB" });
    EXPECT_EQ (drums["name"].toString(), "Drum Synth");
}

TEST_F (PluginsCommandTest, ScanNamesTheFilesItSkipped)
{
    const auto folder = scratch().getChildFile ("plugins");
    ASSERT_TRUE (fixtureBundle ("Velmora Test Fx").copyDirectoryTo (folder.getChildFile ("Velmora Test Fx.vst3")));
    const auto crashed = folder.getChildFile ("Velmora Test Fx.vst3");
    ASSERT_TRUE (getSettingsFolder().createDirectory());
    // Leaves the marker of a scan that stopped at this bundle: the next scan finds the path in it
    // and skips the file.
    ASSERT_TRUE (getSettingsFolder().getChildFile ("scan_in_progress.txt").replaceWithText (crashed.getFullPathName()));

    const auto scanned = run ({ "plugins", "scan", folder.getFullPathName() });
    ASSERT_EQ (scanned["skipped"].size(), 1);
    EXPECT_EQ (scanned["skipped"][0]["file"].toString(), crashed.getFullPathName());
    EXPECT_TRUE (scanned["skipped"][0]["reason"].toString().contains ("crashed an earlier scan"));
}

TEST_F (PluginsCommandTest, FailuresExitNonZeroWithAMessage)
{
    const struct
    {
        juce::StringArray args;
        juce::String message;
    } cases[] = {
        { { "plugins", "create", "VST3-Missing-1-2" }, "Plugin not found in scanned library: VST3-Missing-1-2" },
        { { "plugins", "scan", scratch().getChildFile ("nope").getFullPathName() }, "not a folder: " },
        { { "plugins", "frobnicate" }, "unexpected \"frobnicate\"\nusage: vtool plugins " },
    };
    for (const auto& c : cases)
    {
        juce::String err;
        run (c.args, 1, &err);
        EXPECT_TRUE (err.contains (c.message)) << err;
        EXPECT_TRUE (err.endsWith ("\n")) << err;
    }
}

TEST_F (PluginsCommandTest, PresetLoadOfAFileThatIsNoPresetFails)
{
    const auto folder = scratch().getChildFile ("songs");
    run ({ "demo", folder.getFullPathName() });
    const auto demo = folder.getChildFile ("Neon Pulse (Demo).velmora");
    const auto song = folder.getChildFile ("drums.velmora");
    run ({ "instruments", "add-plugin", demo.getFullPathName(), "velmora.bundled.VDrB", song.getFullPathName() });
    // -1 marks not found, since 0 is a valid index.
    int drums = -1;
    const auto listed = run ({ "instruments", song.getFullPathName() });
    for (const auto& i : *listed["instruments"].getArray())
        if (i["name"].toString() == "Drum Synth")
            drums = (int) i["index"];
    ASSERT_GE (drums, 0);

    const auto deep = folder.getChildFile ("deep.json");
    // Valid JSON that nests 1 << 20, or 1,048,576, arrays deep: the load has to end in an error
    // message and exit code 1, not in an exhausted stack.
    ASSERT_TRUE (deep.replaceWithText (juce::String::repeatedString ("[", 1 << 20) + juce::String::repeatedString ("]", 1 << 20)));
    const auto out = folder.getChildFile ("out.velmora");
    juce::String err;
    run ({ "presets", "load", song.getFullPathName(), juce::String (drums), deep.getFullPathName(), out.getFullPathName() }, 1, &err);
    EXPECT_TRUE (err.contains ("The plug-in rejected the preset state in deep.json.")) << err;
    // A refused preset must leave no output song behind.
    EXPECT_FALSE (out.exists());
}

