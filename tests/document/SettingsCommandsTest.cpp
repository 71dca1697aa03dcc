/*
 * Runs the "folders" and "recent" commands of the command-line tool and checks their exit code,
 * output and lasting effect. A successful command prints its state as JSON, which the fixture
 * parses for the test to look into; a refused one exits with 1 and explains itself on the error
 * stream. Steps within a test build on each other, since settings stored by one run are read by
 * the next.
 */
#include "document/JsonText.h"
#include "support/TestSupport.h"

using namespace velmora;

namespace
{
class SettingsCommandsTest : public test::TempHomeTest
{
protected:
    // Expects exit code 0 and nothing but JSON on standard output; a failure shows the arguments
    // and the error text.
    juce::var runOk (const juce::StringArray& args)
    {
        juce::String out, err;
        EXPECT_EQ (test::runVtool (args, &out, &err), 0) << args.joinIntoString (" ") << ": " << err;
        juce::var parsed;
        juce::String error;
        EXPECT_TRUE (json::parse (out, parsed, error)) << out;
        return parsed;
    }

    // Finds the entry of one folder kind, or gives a void value if there is none. The result must
    // hold a "folders" array, as the pointer is used directly.
    static juce::var folderEntry (const juce::var& result, const juce::String& kind)
    {
        for (const auto& f : *result["folders"].getArray())
            if (f["kind"] == kind)
                return f;
        return {};
    }
};
} // namespace

TEST_F (SettingsCommandsTest, FoldersSetResetAndRefuse)
{
    const auto chosen = scratch().getChildFile ("mine");
    auto result = runOk ({ "folders", "set", "presets", chosen.getFullPathName() });
    EXPECT_EQ (folderEntry (result, "presets")["stored"].toString(), chosen.getFullPathName());
    // The test never made this folder, so the command did.
    EXPECT_TRUE (chosen.isDirectory());

    result = runOk ({ "folders", "reset", "presets" });
    EXPECT_EQ (folderEntry (result, "presets")["stored"].toString(), "");

    const struct
    {
        juce::StringArray args;
        juce::String message;
    } refused[] = {
        { { "folders", "set", "bogus", "/tmp" }, "unknown folder kind \"bogus\"" },
        { { "folders", "set", "presets", "/proc" }, "Velmora cannot write to this folder:\n/proc" },
        { { "folders", "set" }, "usage: folders" },
    };
    for (const auto& r : refused)
    {
        juce::String err;
        EXPECT_EQ (test::runVtool (r.args, nullptr, &err), 1) << r.args.joinIntoString (" ");
        // Only part of the text is compared, which lets the usage message go on after its first
        // words.
        EXPECT_TRUE (err.contains (r.message)) << err;
    }
}

TEST_F (SettingsCommandsTest, RecentAddRemoveAndStartupFlag)
{
    const auto song = scratch().getChildFile ("a.velmora").getFullPathName();
    auto result = runOk ({ "recent", "add", song });
    ASSERT_EQ (result["recent"].size(), 1);
    EXPECT_EQ (result["recent"][0].toString(), song);

    result = runOk ({ "recent", "startup", "off" });
    EXPECT_FALSE ((bool) result["showAtStartup"]);
    EXPECT_EQ (result["recent"].size(), 1) << "the list persists between runs";

    result = runOk ({ "recent", "remove", song });
    EXPECT_EQ (result["recent"].size(), 0);
}
