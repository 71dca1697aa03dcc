// Every vtool command refuses an option or a word its usage does not name,
// before it does anything: a word meant for an option it has no flag for
// would otherwise be dropped and the command would report success.
#include "document/DemoProject.h"
#include "support/TestSupport.h"

using namespace velmora;

namespace
{
class VtoolArguments : public test::TempHomeTest
{
};
} // namespace

TEST_F (VtoolArguments, UnknownOptionsAndWordsEndWithTheUsageAndAFailure)
{
    ASSERT_TRUE (scratch().createDirectory());
    juce::String song;
    // Gives back the path of the demo song, which the cases below pass on as a real, readable
    // file. A refusal can then come only from the arguments.
    writeDemoProjectFile (scratch(), &song);
    const auto out = scratch().getChildFile ("out.velmora").getFullPathName();
    const auto wav = scratch().getChildFile ("out.wav").getFullPathName();
    const auto png = scratch().getChildFile ("out.png").getFullPathName();

    // The first argument is the command, and the expected message and usage line are built from
    // it. The other field is the rest of the message after the colon.
    struct Case
    {
        juce::StringArray args;
        juce::String refused;
    };
    // Most rows are near misses of a real call. Row two, with --acton, must print "vtool
    // arrangement: unknown option --acton" and then a line starting "usage: vtool arrangement ".
    // Only the first misfit is named: for "--tracks 1" that is the option and not the 1 left over
    // behind it.
    const Case cases[] = {
        { { "arrangement", song, "press:1,2", "--out", out }, "unexpected \"press:1,2\"" },
        { { "arrangement", song, "--acton", "press:1,2", "--out", out }, "unknown option --acton" },
        { { "mixer", song, "--track", "1", "strips" }, "unexpected \"strips\"" },
        { { "mixer", song, "--tracks", "1" }, "unknown option --tracks" },
        { { "render", song, wav, "--beats", "4", "--loops", "on" }, "unknown option --loops" },
        { { "render", song, wav, "twice", "--beats", "4" }, "unexpected \"twice\"" },
        { { "fx", "lst" }, "unexpected \"lst\"" },
        { { "fx", "list", "--all" }, "unknown option --all" },
        { { "note", song, wav, "--note", "60", "--seconds", "1", "--synt", "1" }, "unknown option --synt" },
        { { "tracker", song, "key:z", "--save", out }, "unknown option --save" },
        { { "live", song, "--out", out, "press:10,10", "--png" , png, "--zoom", "2" }, "unknown option --zoom" },
        { { "shell", "--opne", song }, "unknown option --opne" },
        { { "shell", song }, "unexpected \"" + song + "\"" },
        { { "snapshot", "tracker", song, png, "--zoom", "2" }, "unknown option --zoom" },
        { { "snapshot", "track-eq", song, png, "--track", "0", "--band", "1" }, "unknown option --band" },
        { { "snapshot", "main", song, png, "extra" }, "unexpected \"extra\"" },
        { { "window", "sample-editor", song, "--instrument", "0", "--loop" }, "unknown option --loop" },
        { { "load", song, "again" }, "unexpected \"again\"" },
        { { "track", "duplicat", song, "0", out }, "unexpected \"duplicat\"" },
        { { "recent", "startup", "on", "now" }, "unexpected \"now\"" },
        { { "sync", "--aply" }, "unknown option --aply" },
        { { "kestrin", "--programme", "1", "read", song }, "unknown option --programme" },
        { { "loop-pattern", "any", "--bars", "2" }, "unknown option --bars" },
    };
    for (const auto& c : cases)
    {
        const auto line = c.args.joinIntoString (" ");
        juce::String stdOut, stdErr;
        EXPECT_EQ (test::runVtool (c.args, &stdOut, &stdErr), 1) << line;
        // Standard output stays empty, so a script reading it cannot take a refusal for a result.
        EXPECT_TRUE (stdOut.isEmpty()) << line << ": " << stdOut;
        juce::StringArray lines;
        // The trailing line break is cut off first, so that it cannot add an empty line to the
        // count below.
        lines.addLines (stdErr.trimEnd());
        // A debug build of JUCE names its version on standard error first.
        for (int i = lines.size(); --i >= 0;)
            if (lines[i].startsWith ("JUCE v"))
                lines.remove (i);
        ASSERT_EQ (lines.size(), 2) << line << ": " << stdErr;
        EXPECT_EQ (lines[0], "vtool " + c.args[0] + ": " + c.refused) << line;
        EXPECT_TRUE (lines[1].startsWith ("usage: vtool " + c.args[0] + " ")) << line << ": " << lines[1];
        // The cases share one output path and nothing deletes it in between, so the first command
        // that writes before refusing is caught here.
        EXPECT_FALSE (juce::File (out).exists()) << line << " wrote its song";
    }

    // The same commands run once the arguments fit.
    EXPECT_EQ (test::runVtool ({ "arrangement", song, "--out", out, "--action", "press:1,2" }), 0);
    EXPECT_TRUE (juce::File (out).existsAsFile());
    EXPECT_EQ (test::runVtool ({ "mixer", song, "--track", "1" }), 0);
    EXPECT_EQ (test::runVtool ({ "fx", "list" }), 0);
}
