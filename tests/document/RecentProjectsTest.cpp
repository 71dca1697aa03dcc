/*
 * Checks the list of recently used projects, both in memory and in the JSON file behind it. Paths
 * are added newest first, cut to ten and kept free of duplicates, and several tests open a second
 * object on the same file to see what was really saved. Others write the file by hand before
 * constructing the object, because the constructor is where stored content is read. The last test
 * calls the static list function directly, with no file involved.
 */
#include "document/FolderSettings.h"
#include "document/JsonText.h"
#include "document/RecentProjects.h"
#include "support/TestSupport.h"

using namespace velmora;

namespace
{
class RecentProjectsTest : public test::TempHomeTest
{
protected:
    juce::File settingsFile() const { return getSettingsFolder().getChildFile ("recent.json"); }
    // Only a path is built here; no file is created. Plain add accepts such paths, so tests create
    // a file only where existence matters.
    juce::String project (int n) const { return scratch().getChildFile ("song" + juce::String (n) + ".velmora").getFullPathName(); }

    static juce::StringArray names (const juce::Array<juce::File>& files)
    {
        juce::StringArray out;
        for (const auto& f : files)
            out.add (f.getFileName());
        return out;
    }

    // The settings folder has to be created first, since the hand-written file may be the first
    // thing placed in it.
    void writeStored (const juce::String& text) const
    {
        ASSERT_TRUE (getSettingsFolder().createDirectory());
        ASSERT_TRUE (settingsFile().replaceWithText (text));
    }
};
} // namespace

TEST_F (RecentProjectsTest, KeepsTheTenNewestWithoutDuplicates)
{
    RecentProjects recent (settingsFile());
    // Eleven adds against a limit of ten push out song1, leaving song11 at the front and song2 at
    // the end.
    for (int i = 1; i <= 11; ++i)
        recent.add (project (i));

    auto list = recent.getList();
    ASSERT_EQ (list.size(), 10);
    EXPECT_EQ (list.getFirst().getFullPathName(), project (11));
    EXPECT_EQ (list.getLast().getFullPathName(), project (2));

    // The same file spelled with redundant parts moves to the front once.
    recent.add (scratch().getFullPathName() + "/./sub/../song5.velmora");
    list = recent.getList();
    ASSERT_EQ (list.size(), 10);
    EXPECT_EQ (list.getFirst().getFullPathName(), project (5));
    // The search starts at index 1 to skip the front entry, so -1 means no second song5 is left
    // further down.
    EXPECT_EQ (names (list).indexOf ("song5.velmora", false, 1), -1);

    // Linux tells letter cases apart, so these are two files.
    recent.add (scratch().getChildFile ("SONG5.velmora").getFullPathName());
    EXPECT_EQ (names (recent.getList()).indexOf ("song5.velmora"), 1);
}

TEST_F (RecentProjectsTest, RelativePathChangesNothingButSaves)
{
    RecentProjects recent (settingsFile());
    recent.add (project (1));
    // Deleting the file makes the save visible: the relative path leaves the list at one entry,
    // yet the file must be back afterwards.
    ASSERT_TRUE (settingsFile().deleteFile());
    recent.add ("songs/relative.velmora");
    EXPECT_EQ (recent.getList().size(), 1);
    EXPECT_TRUE (settingsFile().existsAsFile());
}

TEST_F (RecentProjectsTest, FileIsCrlfJsonInKeyOrder)
{
    {
        RecentProjects recent (settingsFile());
        recent.add (project (1));
        recent.add (project (2));
        recent.setShowAtStartup (false);
    }
    const auto text = settingsFile().loadFileAsString();
    juce::String reason;
    EXPECT_TRUE (test::isStrictJson (text, &reason)) << reason;
    // Once each CRLF pair is removed, a remaining line feed would be one written without its
    // carriage return.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_LT (text.indexOf ("\"recent\""), text.indexOf ("\"showAtStartup\""));

    // A fresh object sees only what is on disk, so the order and the startup flag must have
    // survived the round trip.
    RecentProjects reloaded (settingsFile());
    EXPECT_FALSE (reloaded.getShowAtStartup());
    EXPECT_EQ (names (reloaded.getList()), juce::StringArray ({ "song2.velmora", "song1.velmora" }));
}

TEST_F (RecentProjectsTest, LoadsTheFirstTenDistinctAbsoluteEntries)
{
    juce::StringArray stored;
    stored.add (project (1));
    // The relative path and the second song1 must not use up any of the ten places. The result
    // therefore runs from song1 to song10, and song11 to song14 are left out.
    stored.add ("relative.velmora");
    stored.add (project (2));
    stored.add (project (1));
    for (int i = 3; i <= 14; ++i)
        stored.add (project (i));

    juce::Array<juce::var> entries;
    for (const auto& s : stored)
        entries.add (s);
    entries.add (42);
    auto* object = new juce::DynamicObject();
    object->setProperty ("recent", entries);
    // The var takes shared ownership of the object through its reference count, so the raw pointer
    // needs no delete.
    writeStored (json::toString (juce::var (object)));

    RecentProjects recent (settingsFile());
    EXPECT_TRUE (recent.getShowAtStartup()) << "absent showAtStartup means true";
    EXPECT_EQ (names (recent.getList()),
               juce::StringArray ({ "song1.velmora", "song2.velmora", "song3.velmora", "song4.velmora", "song5.velmora",
                                    "song6.velmora", "song7.velmora", "song8.velmora", "song9.velmora", "song10.velmora" }));
}

TEST_F (RecentProjectsTest, UnreadableFilesGiveAnEmptyList)
{
    // The inputs include text that is not JSON, an array at the top level, a number where the list
    // belongs, and a hundred nested objects that are never closed.
    for (const juce::String& text : juce::StringArray { "", "not json", "[1,2]", "{\"recent\": 3, \"showAtStartup\": false}",
                                     juce::String::repeatedString ("{\"a\":", 100) })
    {
        writeStored (text);
        RecentProjects recent (settingsFile());
        EXPECT_TRUE (recent.getList().isEmpty()) << text;
        // The two settings are read independently: a wrong type for the list does not discard a
        // valid startup flag. The other texts hold no flag and fall back to true.
        EXPECT_EQ (recent.getShowAtStartup(), text.contains ("showAtStartup") ? false : true) << text;
    }
}

TEST_F (RecentProjectsTest, FirstRunSeedsOnlyWithoutAFile)
{
    {
        RecentProjects recent (settingsFile());
        // No settings file exists yet, so the path is added and saved at once.
        recent.addOnFirstRun (project (1));
        EXPECT_EQ (recent.getList().size(), 1);
        EXPECT_TRUE (settingsFile().existsAsFile());
    }

    // A file with an empty list still counts as an earlier run. Seeding depends on the file being
    // absent, not on the list being empty, so a list the user emptied stays empty.
    writeStored ("{\"recent\": [], \"showAtStartup\": true}");
    RecentProjects recent (settingsFile());
    recent.addOnFirstRun (project (2));
    EXPECT_TRUE (recent.getList().isEmpty());
}

TEST_F (RecentProjectsTest, OnlyExistingFilesAreAddedIfTheyExist)
{
    RecentProjects recent (settingsFile());
    recent.add (project (1));
    // Nothing exists at this path yet, so the call is ignored, although plain add took the equally
    // absent song1.
    recent.addIfExists (juce::File (project (2)));
    EXPECT_EQ (names (recent.getList()), juce::StringArray ({ "song1.velmora" }));

    ASSERT_TRUE (scratch().createDirectory());
    ASSERT_TRUE (juce::File (project (2)).replaceWithText ("{}"));
    recent.addIfExists (juce::File (project (2)));
    // Repeating the call once the file exists must not create a second entry.
    recent.addIfExists (juce::File (project (2)));
    EXPECT_EQ (names (recent.getList()), juce::StringArray ({ "song2.velmora", "song1.velmora" }));
}

TEST_F (RecentProjectsTest, RemoveDropsEveryEntryNamingTheFile)
{
    RecentProjects recent (settingsFile());
    recent.add (project (1));
    recent.add (project (2));
    recent.add (project (3));
    // The path takes a detour through another folder name, so it matches song2 only after being
    // normalised.
    recent.remove (juce::File (scratch().getFullPathName() + "/x/../song2.velmora"));
    EXPECT_EQ (names (recent.getList()), juce::StringArray ({ "song3.velmora", "song1.velmora" }));
    // Loading the file again shows that the removal was saved and not just applied in memory.
    EXPECT_EQ (names (RecentProjects (settingsFile()).getList()), names (recent.getList()));
}

TEST (RecentProjectsWithPathFirst, NegativeMaximumKeepsEverything)
{
    std::vector<juce::String> list;
    for (int i = 0; i < 20; ++i)
        list = RecentProjects::withPathFirst (std::move (list), "/p/" + juce::String (i), -1);
    // A maximum of -1 means no limit, so all 20 distinct paths remain.
    EXPECT_EQ (list.size(), 20u);
    // A maximum of 0 drops everything, including the path just put in front.
    EXPECT_EQ (RecentProjects::withPathFirst (list, "/q", 0).size(), 0u);
    // A relative path returns the list as it was, without even applying the maximum of 3.
    EXPECT_EQ (RecentProjects::withPathFirst (list, "rel", 3).size(), 20u);
}
