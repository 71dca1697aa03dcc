/*
 * Runs the vtool command line program through test::runVtool and checks what its demo, load and
 * resave commands print, write and return. Successful runs go through runJson, which expects exit
 * status 0 and JSON on standard output; failing runs are called directly so that their status and
 * error text can be examined. The songs are either the demo that vtool writes or small JSON texts
 * composed in the test, kept in the fixture's scratch folder. What one command writes is often the
 * input of the next, so the order of the calls within a test matters.
 */
#include "document/JsonText.h"
#include "support/TestSupport.h"

using namespace velmora;

class VtoolDocument : public test::TempHomeTest
{
protected:
    // A non-zero status or unreadable output is recorded as a failure without stopping the caller:
    // EXPECT is used because ASSERT cannot return from a method with a result. The caller then
    // goes on with whatever value holds, so its own checks may fail as well.
    juce::var runJson (const juce::StringArray& args)
    {
        juce::String out, err;
        EXPECT_EQ (test::runVtool (args, &out, &err), 0) << err;
        juce::var value;
        juce::String error;
        EXPECT_TRUE (json::parse (out, value, error)) << out;
        return value;
    }
};

TEST_F (VtoolDocument, DemoLoadAndResave)
{
    const auto folder = scratch().getChildFile ("songs");
    auto result = runJson ({ "demo", folder.getFullPathName() });
    EXPECT_TRUE ((bool) result["written"]);
    const auto demo = result["file"].toString();
    // The same folder is passed again, so the second run finds the song of the first and must
    // report that it wrote nothing.
    EXPECT_FALSE ((bool) runJson ({ "demo", folder.getFullPathName() })["written"]);

    const auto summary = runJson ({ "load", demo });
    EXPECT_EQ (summary["name"].toString(), "Neon Pulse (Demo)");
    EXPECT_EQ ((double) summary["bpm"], 126.0);
    EXPECT_EQ ((int) summary["instruments"], 5);
    EXPECT_EQ ((int) summary["tracks"], 4);
    EXPECT_EQ ((int) summary["patterns"], 6);
    EXPECT_EQ ((int) summary["clips"], 13);
    EXPECT_EQ ((int) summary["audioClips"], 0);
    EXPECT_EQ ((int) summary["scenes"], 8);
    EXPECT_EQ ((int) summary["nextIdCounter"], 125);
    ASSERT_TRUE (summary["leftOut"].isArray());
    EXPECT_EQ (summary["leftOut"].size(), 0) << "the demo song fits";

    const auto copy = scratch().getChildFile ("copy.velmora");
    runJson ({ "resave", demo, copy.getFullPathName() });
    // Compares the whole text, so a field that is dropped, reordered or formatted differently
    // between loading and writing fails here even if the summary counts still agree.
    EXPECT_EQ (copy.loadFileAsString(), juce::File (demo).loadFileAsString());
}

TEST_F (VtoolDocument, LoadSaysWhatASongCouldNotHold)
{
    ASSERT_TRUE (scratch().createDirectory());
    juce::String tracks, clips;
    // Track t has identifier 100 + t and carries exactly one clip, 200 + t, which points at the
    // shared pattern 300. Losing tracks 32 to 63 therefore has to lose exactly 32 clips, which
    // makes both counts below predictable.
    for (int t = 0; t < 64; ++t)
    {
        tracks << (t > 0 ? ", " : "") << "{\"id\": " << (100 + t) << "}";
        clips << (t > 0 ? ", " : "") << "{\"id\": " << (200 + t) << ", \"trackIndex\": " << t << ", \"patternId\": 300}";
    }
    const auto song = scratch().getChildFile ("wide.velmora");
    ASSERT_TRUE (song.replaceWithText ("{\"tracks\": [" + tracks + "], \"patterns\": [{\"id\": 300}], \"clips\": [" + clips + "]}"));

    const auto summary = runJson ({ "load", song.getFullPathName() });
    EXPECT_EQ ((int) summary["tracks"], 32);
    EXPECT_EQ ((int) summary["clips"], 32);
    // Stops the test here if the size differs, because the next two lines index into the array.
    ASSERT_EQ (summary["leftOut"].size(), 2) << juce::JSON::toString (summary["leftOut"]);
    EXPECT_EQ (summary["leftOut"][0].toString(), "32 of its 64 tracks (a song holds 32)");
    EXPECT_EQ (summary["leftOut"][1].toString(), "32 clips on those tracks");

    // The resave writes the 32 tracks and only their clips.
    const auto copy = scratch().getChildFile ("copy.velmora");
    runJson ({ "resave", song.getFullPathName(), copy.getFullPathName() });
    const auto again = runJson ({ "load", copy.getFullPathName() });
    EXPECT_EQ ((int) again["clips"], 32);
    // The copy is already within the limit, so a second load has nothing to leave out.
    EXPECT_EQ (again["leftOut"].size(), 0);
}

TEST_F (VtoolDocument, BadFilesFailLoudly)
{
    ASSERT_TRUE (scratch().createDirectory());
    const auto bad = scratch().getChildFile ("bad.velmora");
    ASSERT_TRUE (bad.replaceWithText ("[1, 2]"));
    const auto out = scratch().getChildFile ("out.velmora");

    // message is a fragment that standard error must contain, not the whole text.
    struct Case { juce::StringArray args; const char* message; };
    for (const auto& c : { Case { { "load", bad.getFullPathName() }, "does not hold" },
                           Case { { "load", scratch().getChildFile ("none").getFullPathName() }, "does not exist" },
                           Case { { "resave", bad.getFullPathName(), out.getFullPathName() }, "does not hold" },
                           Case { { "load" }, "usage" } })
    {
        juce::String stdOut, stdErr;
        EXPECT_NE (test::runVtool (c.args, &stdOut, &stdErr), 0);
        EXPECT_TRUE (stdErr.contains (c.message)) << stdErr;
        // Exactly one line break ends the message: none, or an empty line after it, fails.
        EXPECT_TRUE (stdErr.endsWith ("\n") && ! stdErr.endsWith ("\n\n")) << stdErr;
        EXPECT_TRUE (stdOut.isEmpty());
    }
    // The failed resave must not leave an output file behind, not even an empty one.
    EXPECT_FALSE (out.exists());
}

TEST_F (VtoolDocument, LoadAndResaveAgreeOnASongWithoutIdentifiersForItsEffects)
{
    // Opening a song gives each of its effects a fresh identifier; the demo
    // has two global effects. With fewer than two identifiers left neither
    // command takes the song, with two both do.
    const auto folder = scratch().getChildFile ("songs");
    const auto demo = runJson ({ "demo", folder.getFullPathName() })["file"].toString();
    juce::var document;
    juce::String error;
    ASSERT_TRUE (json::parse (juce::File (demo).loadFileAsString(), document, error)) << error;

    // The counter is the next identifier to hand out. With top = 2147483647, a counter of top
    // leaves none, top - 1 leaves one and top - 2 leaves two, which is just enough for the two
    // effects of the demo.
    const int top = std::numeric_limits<int>::max();
    for (const auto& [counter, accepted] : { std::pair { top, false }, std::pair { top - 1, false }, std::pair { top - 2, true } })
    {
        SCOPED_TRACE (counter);
        // Changes the parsed demo in place; each round overwrites the counter of the round before,
        // and the rest of the song stays as it was.
        document.getDynamicObject()->setProperty ("nextIdCounter", counter);
        const auto song = folder.getChildFile ("counter.velmora");
        ASSERT_TRUE (song.replaceWithText (juce::JSON::toString (document)));
        const auto out = folder.getChildFile ("out.velmora");
        // The rounds share this path, so a file from an earlier one must go before its existence
        // can say anything about this round.
        out.deleteFile();
        for (const juce::StringArray& args : { juce::StringArray { "load", song.getFullPathName() },
                                               juce::StringArray { "resave", song.getFullPathName(), out.getFullPathName() } })
        {
            juce::String stdOut, stdErr;
            const auto exit = test::runVtool (args, &stdOut, &stdErr);
            EXPECT_EQ (exit == 0, accepted) << args[0] << ": " << stdErr;
            if (! accepted)
            {
                // A debug build's JUCE names itself on standard error first.
                EXPECT_TRUE (stdErr.endsWith ("\nvtool: The song has no identifiers left for new tracks, patterns, clips or effects.\n")
                             || stdErr == "vtool: The song has no identifiers left for new tracks, patterns, clips or effects.\n")
                    << args[0] << ": " << stdErr;
            }
        }
        EXPECT_EQ (out.exists(), accepted);
    }
}
