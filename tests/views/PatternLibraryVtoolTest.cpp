/*
 * Drives the vtool command line against a demo song and checks the JSON report it prints. Each
 * test makes several runs in a row, and later ones depend on what earlier ones left in the pattern
 * library, so their order matters. Files the tool writes are read back by a separate Python
 * process, so an error shared by the tool's own reader and writer cannot hide.
 */
#include "document/DemoProject.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Python as the independent reader of what the tools wrote.
juce::String python (const juce::String& script)
{
    juce::ChildProcess process;
    if (! process.start (juce::StringArray { "python3", "-c", script }))
        return "python3 missing";
    // Reads until the process closes its output, then waits for it to end. Error output is
    // captured as well, so a Python traceback shows up in the failed comparison.
    auto out = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    return out.trim();
}
} // namespace

class PatternLibraryVtool : public velmora::test::TempHomeTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (velmora::writeDemoProjectFile (scratch()));
        song = scratch().getChildFile (velmora::kDemoProjectFileName).getFullPathName();
    }

    juce::var run (const juce::StringArray& args, int expectedCode = 0)
    {
        juce::String out, err;
        // EXPECT rather than ASSERT, because ASSERT can only return from a void function. Output
        // that is not JSON parses to a void var, whose entries then fail the caller's checks.
        EXPECT_EQ (velmora::test::runVtool (args, &out, &err), expectedCode) << err;
        return juce::JSON::parse (out);
    }

    juce::String song;
};

TEST_F (PatternLibraryVtool, StoresExportsAndAddsThroughThePanel)
{
    auto report = run ({ "library", song, "store:106,107" });
    ASSERT_EQ (report["entries"].size(), 2);
    EXPECT_EQ (report["status"].toString(), "Saved 2 patterns to the library");
    EXPECT_EQ (report["entries"][0]["name"].toString(), "Bass Groove A");

    const auto target = scratch().getChildFile ("both");
    // The target has no extension; the tool adds .velmorapat, as the status text and the zip path
    // below show.
    report = run ({ "library", song, "export:Bass Groove A|Drums A=" + target.getFullPathName() });
    EXPECT_EQ (report["status"].toString(), "Exported 2 library entries to both.velmorapat");
    const auto listing = python ("import zipfile,json,sys\n"
                                 "z=zipfile.ZipFile('" + target.getFullPathName() + ".velmorapat')\n"
                                 "m=json.loads(z.read('manifest.json'))\n"
                                 "print(len(m['patterns']))");
    EXPECT_EQ (listing, "2");

    const auto out = scratch().getChildFile ("added.velmora");
    report = run ({ "library", song, "--out", out.getFullPathName(),
                    "add:" + target.getFullPathName() + ".velmorapat|" + scratch().getChildFile ("none.velmorapat").getFullPathName() });
    // One of the two paths does not exist. It costs one alert, while both patterns of the good
    // file are still added.
    EXPECT_EQ (report["addedPatternIds"].size(), 2);
    ASSERT_EQ (report["alerts"].size(), 1);
    EXPECT_EQ (report["alerts"][0]["title"].toString(), "Add Patterns");
    EXPECT_EQ (python ("import json; print(len(json.load(open('" + out.getFullPathName() + "'))['patterns']))"), "8");

    juce::String err;
    EXPECT_NE (velmora::test::runVtool ({ "library", song, "remove:Nope" }, nullptr, &err), 0);
    EXPECT_TRUE (err.endsWith ("\n"));
}

TEST_F (PatternLibraryVtool, LoopDialogSavesAndPlays)
{
    auto report = run ({ "loop-dialog", song, "category:3", "select:drums.boom-bap", "save:My Groove", "play:300", "close" });
    EXPECT_EQ (report["titles"][0].toString(), "KICK");
    EXPECT_EQ (report["playButton"].toString(), "Play");
    const auto events = report["events"];
    ASSERT_GT (events.size(), 2);
    EXPECT_EQ (events[0]["type"].toString(), "on");
    EXPECT_EQ (events[events.size() - 1]["type"].toString(), "silence");

    // A new run finds the groove saved by the one before; the lower-case search text matches "My
    // Groove".
    report = run ({ "loop-dialog", song, "category:3", "search:my groove" });
    ASSERT_EQ (report["rows"].size(), 1);
    EXPECT_EQ (report["rows"][0]["id"].toString(), "user.my-groove");
    EXPECT_TRUE ((bool) report["rows"][0]["user"]);

    run ({ "loop-dialog", song, "select:nothing" }, 1);
}
