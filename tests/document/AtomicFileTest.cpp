#include "document/AtomicFile.h"
#include "support/TestSupport.h"

using namespace velmora;

class AtomicFileTest : public test::TempHomeTest
{
protected:
    void SetUp() override { ASSERT_TRUE (scratch().createDirectory()); }

    int allEntries() const { return (int) scratch().findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).size(); }
};

TEST_F (AtomicFileTest, ReplacesWholeAndLeavesNoTemporaryFile)
{
    const auto target = scratch().getChildFile ("a.json");
    ASSERT_TRUE (target.replaceWithText ("a much longer old content"));
    ASSERT_TRUE (replaceFileAtomically (target, juce::String (juce::CharPointer_UTF8 ("new \xc3\xa9"))));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), juce::String (juce::CharPointer_UTF8 ("new \xc3\xa9")));
    EXPECT_EQ (bytes.getSize(), 6u);
    EXPECT_EQ (allEntries(), 1);
}

TEST_F (AtomicFileTest, FailuresKeepTheOldStateAndSayWhy)
{
    juce::String error;
    EXPECT_FALSE (replaceFileAtomically (scratch().getChildFile ("missing/x.json"), "x", &error));
    EXPECT_TRUE (error.contains ("missing/x.json")) << error;

    const auto folder = scratch().getChildFile ("taken");
    ASSERT_TRUE (folder.getChildFile ("inner").create().wasOk());
    error = {};
    EXPECT_FALSE (replaceFileAtomically (folder, "x", &error));
    EXPECT_FALSE (error.isEmpty());
    EXPECT_TRUE (folder.getChildFile ("inner").existsAsFile());
    EXPECT_EQ (allEntries(), 1);
}
