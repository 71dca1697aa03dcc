/*
 * Checks how files are replaced whole on disk and how the leftovers of writes that did not finish
 * are cleared away. The tests plant files of a chosen age in the scratch folder, run a save or a
 * sweep, and then look at what the folder holds, so a forgotten temporary shows up as one entry
 * too many. The guard for a command's outputs is tested through block scope: its destructor does
 * the cleanup unless the outputs were kept. The last test makes real links, a pipe and, as root, a
 * device with POSIX calls, so it needs a Unix file system.
 */
#include "document/AtomicFile.h"
#include "document/Project.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace velmora;

class AtomicFileTest : public test::TempHomeTest
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
    // folder.
    void SetUp() override { ASSERT_TRUE (scratch().createDirectory()); }

    // Counts direct children, hidden ones included, and does not follow links, so a temporary
    // whose name starts with a dot raises the number too.
    int allEntries() const { return (int) scratch().findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).size(); }
};

TEST_F (AtomicFileTest, ReplacesWholeAndLeavesNoTemporaryFile)
{
    const auto target = scratch().getChildFile ("a.json");
    // The old text has 25 bytes and the new one 6, so a write over the old bytes without cutting
    // the file would leave a tail behind.
    ASSERT_TRUE (target.replaceWithText ("a much longer old content"));
    ASSERT_TRUE (replaceFileAtomically (target, juce::String (juce::CharPointer_UTF8 ("new \xc3\xa9"))));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), juce::String (juce::CharPointer_UTF8 ("new \xc3\xa9")));
    // Four bytes for "new " and two for the accented letter in UTF-8 make 6; a byte-order mark or
    // an added line ending would make it more.
    EXPECT_EQ (bytes.getSize(), 6u);
    EXPECT_EQ (allEntries(), 1);
}

TEST_F (AtomicFileTest, FailuresKeepTheOldStateAndSayWhy)
{
    juce::String error;
    // The parent folder does not exist, and a save is not expected to make it. The count at the
    // end of the test would be 2 if it did.
    EXPECT_FALSE (replaceFileAtomically (scratch().getChildFile ("missing/x.json"), "x", &error));
    EXPECT_TRUE (error.contains ("missing/x.json")) << error;

    const auto folder = scratch().getChildFile ("taken");
    // Creating the inner file also creates the folder around it. A folder with something in it
    // cannot be replaced by renaming a file over it.
    ASSERT_TRUE (folder.getChildFile ("inner").create().wasOk());
    // Emptied so that the message of the first failure cannot satisfy the check after the second.
    error = {};
    EXPECT_FALSE (replaceFileAtomically (folder, "x", &error));
    EXPECT_FALSE (error.isEmpty());
    EXPECT_TRUE (folder.getChildFile ("inner").existsAsFile());
    EXPECT_EQ (allEntries(), 1);
}

TEST_F (AtomicFileTest, ASaveRemovesTheTemporariesAKilledSaveLeftBehind)
{
    const auto target = scratch().getChildFile ("song.velmora");
    const auto old = juce::RelativeTime::hours (1);
    const auto make = [&] (const juce::File& file, juce::RelativeTime age) { return test::plantFile (file, age, "{}"); };
    const auto stale = make (test::temporaryOf (target), old);
    // Same target as the stale one, so the age alone decides: one hour is old enough to be swept,
    // five seconds is not. The mark given here keeps the two names apart.
    const auto running = make (test::temporaryOf (target, "0000beef"), juce::RelativeTime::seconds (5)); // a save still under way
    const auto otherSong = make (test::temporaryOf (scratch().getChildFile ("other.velmora")), old);
    // Named like the temporaries of earlier versions, or of other programs:
    // a user's files, never taken.
    const auto hiddenLookalike = make (scratch().getChildFile (".song_temp1a2b3c4d.velmora"), old);
    const auto visibleLookalike = make (scratch().getChildFile ("song_temp20240101.velmora"), old);
    // The mark has four characters where "0000beef" has eight, so the name resembles a temporary
    // without being one.
    const auto shortMark = make (scratch().getChildFile (".velmora-temp-1a2b-song.velmora"), old);

    // The target does not exist yet; this one call both creates it and sweeps the old temporary
    // beside it.
    ASSERT_TRUE (replaceFileAtomically (target, "{}"));
    EXPECT_FALSE (stale.exists());
    for (const auto& kept : { running, otherSong, hiddenLookalike, visibleLookalike, shortMark })
        EXPECT_TRUE (kept.exists()) << kept.getFileName();
    EXPECT_EQ (target.loadFileAsString(), "{}");
}

TEST_F (AtomicFileTest, WritersThatNameEveryFileAfreshSweepTheirOwnTemporariesOnly)
{
    const auto old = juce::RelativeTime::hours (1);
    const auto make = [&] (const juce::File& file, juce::RelativeTime age) { return test::plantFile (file, age); };
    // A freeze file gets a new name each time, so no later save to the same target would sweep
    // this one. That is why a sweep by name pattern is needed.
    const auto staleFreeze = make (test::temporaryOf (scratch().getChildFile ("Freeze_Verse_1a2b3c4d.wav"), "5e6f7a8b"), old);
    const auto runningFreeze = make (test::temporaryOf (scratch().getChildFile ("Freeze_Verse_99aa00bb.wav")),
                                     juce::RelativeTime::seconds (5));
    const auto finishedFreeze = make (scratch().getChildFile ("Freeze_Verse_1a2b3c4d.wav"), old);
    const auto otherWriters = make (test::temporaryOf (scratch().getChildFile ("take.wav")), old);
    // Old enough and a match for the pattern passed below, yet it must stay because it is not a
    // temporary. The finished freeze file is the same case.
    const auto usersOwn = make (scratch().getChildFile ("Freeze_tempdecade.wav"), old);

    // The pattern describes the names the files were to get in the end: the temporary of take.wav
    // is just as old but stays.
    removeStaleTemporariesIn (scratch(), "Freeze_*.wav");
    EXPECT_FALSE (staleFreeze.exists());
    for (const auto& kept : { runningFreeze, finishedFreeze, otherWriters, usersOwn })
        EXPECT_TRUE (kept.exists()) << kept.getFileName();
    // Age plays no part in this question: the five-second-old file that the sweep spared still
    // counts as a temporary.
    EXPECT_TRUE (isAtomicWriteTemporary (runningFreeze));
    EXPECT_FALSE (isAtomicWriteTemporary (finishedFreeze));
    EXPECT_FALSE (isAtomicWriteTemporary (usersOwn));
}

TEST_F (AtomicFileTest, AFailedCommandRemovesTheFoldersAndSamplesItMadeAndNothingElse)
{
    const auto song = scratch().getChildFile ("out/song.velmora");
    {
        // Must be constructed before the command writes anything, since what exists at that moment
        // decides what is removed later. The block ends without keep(), so the destructor takes
        // away the sample and the folders made for it, up to "out" itself.
        CommandOutputs made (song);
        ASSERT_TRUE (getProjectSamplesFolder (song).getChildFile ("take.wav").create().wasOk());
    }
    EXPECT_FALSE (scratch().getChildFile ("out").exists());

    const auto samples = getProjectSamplesFolder (song);
    ASSERT_TRUE (samples.getChildFile ("kept.wav").create().wasOk());
    ASSERT_TRUE (scratch().getChildFile ("out/notes.txt").create().wasOk());
    {
        // This time the samples folder and kept.wav are there beforehand. At the end of the block
        // only new.wav goes from that folder, and the folder stays.
        CommandOutputs made (song);
        ASSERT_TRUE (samples.getChildFile ("new.wav").create().wasOk());
        ASSERT_TRUE (scratch().getChildFile ("out/other.txt").create().wasOk()); // not the command's to judge
    }
    EXPECT_EQ (test::namesIn (samples), juce::StringArray ("kept.wav"));
    EXPECT_TRUE (scratch().getChildFile ("out/other.txt").existsAsFile());

    {
        CommandOutputs made (scratch().getChildFile ("done/song.velmora"));
        ASSERT_TRUE (getProjectSamplesFolder (scratch().getChildFile ("done/song.velmora")).getChildFile ("a.wav").create().wasOk());
        // Tells the destructor to leave the outputs alone; it has to come before the block ends.
        made.keep();
    }
    EXPECT_TRUE (scratch().getChildFile ("done/song/Samples/a.wav").existsAsFile());
}

// A save keeps what the target is: a link stays a link and the file it names
// gets the new text; a pipe or a device is refused and stays what it was; a
// private file stays private.
TEST_F (AtomicFileTest, ASaveFollowsALinkRefusesWhatIsNoFileAndKeepsThePermissions)
{
    const auto real = scratch().getChildFile ("songs/song.velmora");
    ASSERT_TRUE (real.getParentDirectory().createDirectory());
    ASSERT_TRUE (real.replaceWithText ("old"));
    const auto links = scratch().getChildFile ("links");
    ASSERT_TRUE (links.createDirectory());
    const auto link = links.getChildFile ("song.velmora");
    // A relative link is resolved from the folder that holds it, here "links", hence the "../".
    // The second link is absolute and leads to the first, so a chain is followed as well.
    ASSERT_EQ (::symlink ("../songs/song.velmora", link.getFullPathName().toRawUTF8()), 0);
    const auto linkToLink = links.getChildFile ("again.velmora");
    ASSERT_EQ (::symlink (link.getFullPathName().toRawUTF8(), linkToLink.getFullPathName().toRawUTF8()), 0);

    juce::String error;
    ASSERT_TRUE (replaceFileAtomically (link, "new", &error)) << error;
    // Renaming a temporary over the link's own name would turn the link into a plain file and
    // leave the real song with its old text.
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (real.loadFileAsString(), "new");
    ASSERT_TRUE (replaceFileAtomically (linkToLink, "newer", &error)) << error;
    EXPECT_TRUE (linkToLink.isSymbolicLink() && link.isSymbolicLink());
    EXPECT_EQ (real.loadFileAsString(), "newer");
    // Neither the folder of the links nor that of the real file may hold a leftover temporary.
    EXPECT_EQ (test::namesIn (links), juce::StringArray ({ "again.velmora", "song.velmora" }));
    EXPECT_EQ (test::namesIn (real.getParentDirectory()), juce::StringArray ("song.velmora"));

    // A link to a file not made yet makes that file.
    const auto dangling = links.getChildFile ("later.velmora");
    ASSERT_EQ (::symlink ("../songs/later.velmora", dangling.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (replaceFileAtomically (dangling, "first", &error)) << error;
    EXPECT_TRUE (dangling.isSymbolicLink());
    EXPECT_EQ (real.getSiblingFile ("later.velmora").loadFileAsString(), "first");

    // A newly created file gets its mode from the umask, often 0644, so a replacement would open
    // this file to others unless the mode is carried over.
    ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (replaceFileAtomically (real, "private", &error)) << error;
    struct stat info {};
    ASSERT_EQ (::stat (real.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0600u);

    struct Node
    {
        const char* name;
        mode_t mode;
        const char* reason;
    };
    std::vector<Node> nodes { { "pipe.velmora", S_IFIFO | 0666, "it is a named pipe, not a file" } };
    // Making a device node needs root's rights, while any user can make a named pipe.
    if (::geteuid() == 0)
        nodes.push_back ({ "null.velmora", S_IFCHR | 0666, "it is a device, not a file" });
    else
        std::cout << "[ NOTE     ] not root: no device node can be made, so only the pipe is tried\n";
    for (const auto& node : nodes)
    {
        SCOPED_TRACE (node.name);
        const auto target = scratch().getChildFile (node.name);
        // The device is made like /dev/null (major 1, minor 3).
        ASSERT_EQ (::mknod (target.getFullPathName().toRawUTF8(), node.mode, S_ISCHR (node.mode) ? makedev (1, 3) : 0), 0);
        const auto throughLink = scratch().getChildFile (juce::String ("link-to-") + node.name);
        ASSERT_EQ (::symlink (node.name, throughLink.getFullPathName().toRawUTF8()), 0);
        for (const auto& file : { target, throughLink })
        {
            EXPECT_FALSE (replaceFileAtomically (file, "a song", &error));
            // The message names the path that was asked for: through the link it shows the link,
            // not the node it leads to.
            EXPECT_EQ (error, test::writeError (file, node.reason));
        }
        // lstat looks at the entry itself, and S_IFMT keeps just the type bits, so a node replaced
        // by a regular file would be noticed.
        ASSERT_EQ (::lstat (target.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & S_IFMT, node.mode & S_IFMT) << "still what it was";
        EXPECT_TRUE (throughLink.isSymbolicLink());
    }
}
