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

TEST_F (AtomicFileTest, ASaveRemovesTheTemporariesAKilledSaveLeftBehind)
{
    const auto target = scratch().getChildFile ("song.velmora");
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    const auto make = [&] (const char* name, juce::Time modified)
    {
        const auto file = scratch().getChildFile (name);
        EXPECT_TRUE (file.replaceWithText ("{}"));
        EXPECT_TRUE (file.setLastModificationTime (modified));
        return file;
    };
    const auto stale = make (".song_temp1a2b3c4d.velmora", old);
    const auto staleNumbered = make (".song_temp9f2.velmora", old);
    const auto running = make (".song_temp77.velmora", juce::Time::getCurrentTime()); // a save still under way
    const auto otherSong = make (".other_temp1a2b.velmora", old);
    const auto notOurs = make (".song_tempest.velmora", old);
    const auto otherType = make (".song_temp1a2b.json", old);

    ASSERT_TRUE (replaceFileAtomically (target, "{}"));
    EXPECT_FALSE (stale.exists());
    EXPECT_FALSE (staleNumbered.exists());
    for (const auto& kept : { running, otherSong, notOurs, otherType })
        EXPECT_TRUE (kept.exists()) << kept.getFileName();
    EXPECT_EQ (target.loadFileAsString(), "{}");
}
