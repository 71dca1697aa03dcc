#include "document/AtomicFile.h"
#include "document/Project.h"
#include "support/SmallDisk.h"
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

TEST_F (AtomicFileTest, WritersThatNameEveryFileAfreshSweepTheirOwnTemporariesOnly)
{
    const auto old = juce::RelativeTime::hours (1);
    const auto make = [&] (const char* name, juce::RelativeTime age)
    {
        const auto file = scratch().getChildFile (name);
        EXPECT_TRUE (file.replaceWithText ("partial"));
        EXPECT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() - age));
        return file;
    };
    const auto staleFreeze = make (".Freeze_Verse_1a2b3c4d_temp5e6f.wav", old);
    const auto runningFreeze = make (".Freeze_Verse_99aa00bb_temp77.wav", juce::RelativeTime::seconds (5));
    const auto finishedFreeze = make ("Freeze_Verse_1a2b3c4d.wav", old);
    const auto otherWriters = make (".take_temp1a2b.wav", old);
    const auto visible = make ("Freeze_Chorus_temp1a2b3c4d.wav", old);

    removeStaleTemporariesIn (scratch(), "Freeze_*.wav");
    EXPECT_FALSE (staleFreeze.exists());
    for (const auto& kept : { runningFreeze, finishedFreeze, otherWriters, visible })
        EXPECT_TRUE (kept.exists()) << kept.getFileName();

    // Earlier exports used juce::TemporaryFile's visible names; a user's own
    // file that merely ends in "_temp" and a few letters is not one.
    const auto staleVisible = make ("out_temp1a2b3c4d.wav", old);
    const auto usersOwn = make ("out_tempfade.wav", old);
    removeStaleTemporaries (scratch().getChildFile ("out.wav"), TemporaryNames::hiddenAndVisible);
    EXPECT_FALSE (staleVisible.exists());
    EXPECT_TRUE (usersOwn.exists());
    EXPECT_TRUE (isAtomicWriteTemporary (runningFreeze));
    EXPECT_FALSE (isAtomicWriteTemporary (finishedFreeze));
}

TEST_F (AtomicFileTest, AFailedCommandRemovesTheFoldersAndSamplesItMadeAndNothingElse)
{
    const auto song = scratch().getChildFile ("out/song.velmora");
    {
        CommandOutputs made (song);
        ASSERT_TRUE (getProjectSamplesFolder (song).getChildFile ("take.wav").create().wasOk());
    }
    EXPECT_FALSE (scratch().getChildFile ("out").exists());

    const auto samples = getProjectSamplesFolder (song);
    ASSERT_TRUE (samples.getChildFile ("kept.wav").create().wasOk());
    ASSERT_TRUE (scratch().getChildFile ("out/notes.txt").create().wasOk());
    {
        CommandOutputs made (song);
        ASSERT_TRUE (samples.getChildFile ("new.wav").create().wasOk());
        ASSERT_TRUE (scratch().getChildFile ("out/other.txt").create().wasOk()); // not the command's to judge
    }
    EXPECT_EQ (test::namesIn (samples), juce::StringArray ("kept.wav"));
    EXPECT_TRUE (scratch().getChildFile ("out/other.txt").existsAsFile());

    {
        CommandOutputs made (scratch().getChildFile ("done/song.velmora"));
        ASSERT_TRUE (getProjectSamplesFolder (scratch().getChildFile ("done/song.velmora")).getChildFile ("a.wav").create().wasOk());
        made.keep();
    }
    EXPECT_TRUE (scratch().getChildFile ("done/song/Samples/a.wav").existsAsFile());
}
