#include "document/FolderSettings.h"
#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"
#include "tests/support/TestSupport.h"

#include <csignal>
#include <sys/resource.h>

namespace velmora
{
namespace
{
class AudioEngineSaveTest : public test::TempHomeTest
{
protected:
    void SetUp() override { scratch().createDirectory(); }

    // A file in the unsaved song's own folder under the project samples.
    juce::File recording (const juce::String& name, const juce::String& content, const juce::String& tag = "song-id")
    {
        // The tag has to match the song's projectUuid, or "default" when that is empty, for the
        // save to count the file as the song's own.
        auto folder = FolderSettings::getDefaultFolder (FolderSettings::projectSamples).getChildFile (tag);
        folder.createDirectory();
        auto file = folder.getChildFile (name);
        file.replaceWithText (content);
        return file;
    }

    // Makes one sampler per file in the order given, so instrument n uses the nth file. A file
    // listed twice gives two instruments sharing one path.
    Project songUsing (std::initializer_list<juce::File> files, const juce::String& uuid = "song-id")
    {
        Project song;
        song.projectUuid = uuid;
        song.instruments.clear();
        for (const auto& f : files)
        {
            Instrument sampler;
            sampler.kind = InstrumentKind::Sampler;
            sampler.sampleFilePath = f.getFullPathName();
            song.instruments.push_back (sampler);
        }
        return song;
    }

    AudioEngine engine { AudioEngine::Role::offline };
};

TEST_F (AudioEngineSaveTest, CarriesTheSongsOwnFilesIntoTheProjectFolder)
{
    const auto take = recording ("Rec_take.wav", "take");
    const auto library = scratch().getChildFile ("library/loop.wav");
    library.create();
    library.replaceWithText ("library loop");
    // The take is listed twice to show that two instruments end up sharing one copy. The library
    // file lies outside the song's own folder, so it must keep its path and not be copied.
    engine.loadProject (songUsing ({ take, take, library }));

    const auto file = scratch().getChildFile ("D/song.velmora");
    file.getParentDirectory().createDirectory();
    juce::String error;
    ASSERT_TRUE (engine.saveProject (file, &error)) << error;

    const auto copy = scratch().getChildFile ("D/song/Samples/Rec_take.wav");
    EXPECT_EQ (copy.loadFileAsString(), "take");
    const auto live = engine.copyProject();
    EXPECT_EQ (live.filePath, file.getFullPathName());
    EXPECT_EQ (live.instruments[0].sampleFilePath, copy.getFullPathName());
    EXPECT_EQ (live.instruments[1].sampleFilePath, copy.getFullPathName());
    EXPECT_EQ (live.instruments[2].sampleFilePath, library.getFullPathName());
    EXPECT_EQ (copy.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);

    // In the project file the copied sample is stored relative to the project, while the library
    // file keeps its full path.
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("\"song/Samples/Rec_take.wav\"")) << text;
    // JSON may write a slash as \/, so either spelling of the path is accepted.
    EXPECT_TRUE (text.contains (library.getFullPathName().replace ("/", "\\/"))
                 || text.contains (library.getFullPathName()));

    // Saved again under the same name, the files already lie in place.
    ASSERT_TRUE (engine.saveProject (file, &error)) << error;
    EXPECT_EQ (copy.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);

    // Saved under a new name, the old project's samples come along.
    const auto renamed = scratch().getChildFile ("E/other.velmora");
    renamed.getParentDirectory().createDirectory();
    ASSERT_TRUE (engine.saveProject (renamed, &error)) << error;
    EXPECT_TRUE (scratch().getChildFile ("E/other/Samples/Rec_take.wav").existsAsFile());
}

TEST_F (AudioEngineSaveTest, OnlyIdenticalFilesAreReused)
{
    // The target folder already holds two candidates. kick.wav has the same four-byte size but
    // other content, so comparing sizes would wrongly reuse it; kick_2.wav is identical and must
    // be reused without a kick_3.wav being made.
    const auto kick = recording ("kick.wav", "abcd");
    const auto samples = scratch().getChildFile ("D/song/Samples");
    samples.createDirectory();
    samples.getChildFile ("kick.wav").replaceWithText ("wxyz"); // same size, other sound
    samples.getChildFile ("kick_2.wav").replaceWithText ("abcd");
    engine.loadProject (songUsing ({ kick }));

    ASSERT_TRUE (engine.saveProject (scratch().getChildFile ("D/song.velmora")));
    EXPECT_EQ (engine.copyProject().instruments[0].sampleFilePath, samples.getChildFile ("kick_2.wav").getFullPathName());
    EXPECT_EQ (samples.getChildFile ("kick.wav").loadFileAsString(), "wxyz");
    EXPECT_FALSE (samples.getChildFile ("kick_3.wav").exists());

    // Now neither existing name holds "abcd", so the copy must take the next free one, kick_3.wav.
    samples.getChildFile ("kick_2.wav").replaceWithText ("longer text");
    // The first save pointed the live instrument at kick_2.wav, which has just been overwritten,
    // so the song is loaded again to start from the original recording.
    engine.loadProject (songUsing ({ kick }));
    ASSERT_TRUE (engine.saveProject (scratch().getChildFile ("D/song.velmora")));
    EXPECT_EQ (samples.getChildFile ("kick_3.wav").loadFileAsString(), "abcd");
}

TEST_F (AudioEngineSaveTest, ASongWithoutIdentifierUsesTheDefaultTag)
{
    // The empty uuid below makes the save look in the folder tagged "default".
    const auto take = recording ("a.wav", "a", "default");
    engine.loadProject (songUsing ({ take }, ""));
    ASSERT_TRUE (engine.saveProject (scratch().getChildFile ("song.velmora")));
    EXPECT_TRUE (scratch().getChildFile ("song/Samples/a.wav").existsAsFile());
}

TEST_F (AudioEngineSaveTest, FailuresLeaveTheLiveSongAlone)
{
    const auto take = recording ("take.wav", "take");
    engine.loadProject (songUsing ({ take }));
    const auto before = engine.copyProject();

    // A file where the project's folder would go: the samples folder cannot be made.
    const auto blocked = scratch().getChildFile ("blocked");
    blocked.createDirectory();
    blocked.getChildFile ("song").replaceWithText ("not a folder");
    juce::String error;
    EXPECT_FALSE (engine.saveProject (blocked.getChildFile ("song.velmora"), &error));
    EXPECT_EQ (error, "Could not create " + blocked.getChildFile ("song/Samples").getFullPathName());
    EXPECT_FALSE (blocked.getChildFile ("song.velmora").exists());
    EXPECT_TRUE (engine.copyProject() == before);

    // A samples folder that takes no new files, even for a superuser.
    const auto refusing = scratch().getChildFile ("W");
    refusing.getChildFile ("song").createDirectory();
    // The link resolves to an existing folder, so creating Samples is no obstacle and the failure
    // comes from the copy itself.
    ASSERT_TRUE (juce::File ("/proc/sys/kernel").createSymbolicLink (refusing.getChildFile ("song/Samples"), true));
    EXPECT_FALSE (engine.saveProject (refusing.getChildFile ("song.velmora"), &error));
    // The kernel's own folder takes no files; the reason is its own.
    EXPECT_TRUE (error.startsWith ("Could not copy take.wav into " + refusing.getChildFile ("song/Samples").getFullPathName() + ": "))
        << error;
    EXPECT_FALSE (refusing.getChildFile ("song.velmora").exists());
    EXPECT_TRUE (engine.copyProject() == before);

    // A project file that cannot be written.
    engine.loadProject (songUsing ({}));
    const auto noFolder = scratch().getChildFile ("missing/deeper/song.velmora");
    // A plain file named "missing" stands where a parent folder is needed, which gives the "not a
    // directory" reason.
    scratch().getChildFile ("missing").replaceWithText ("a file");
    EXPECT_FALSE (engine.saveProject (noFolder, &error));
    EXPECT_EQ (error, "Could not write \"" + noFolder.getFullPathName() + "\": not a directory.");
    EXPECT_TRUE (engine.copyProject().filePath.isEmpty());

    // A disk that fills during the copy (a file-size limit stands in for it,
    // as the kernel refuses the write alike): the copy is not taken as done.
    const auto big = recording ("big.wav", juce::String::repeatedString ("take", 64 * 1024));
    engine.loadProject (songUsing ({ big }));
    const auto bigBefore = engine.copyProject();
    struct rlimit limits {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &limits), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the save can report.
    auto* const previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    auto limited = limits;
    // Only the soft limit is lowered; the hard one stays, so the old value can be restored without
    // special rights.
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limited), 0);
    const auto full = scratch().getChildFile ("F/song.velmora");
    full.getParentDirectory().createDirectory();
    // The outcome is kept and checked only after the limit and the signal handler are back, so
    // that the checks and later tests run under normal conditions.
    const auto saved = engine.saveProject (full, &error);
    EXPECT_EQ (::setrlimit (RLIMIT_FSIZE, &limits), 0);
    std::signal (SIGXFSZ, previousHandler);
    EXPECT_FALSE (saved);
    EXPECT_EQ (error, "Could not copy big.wav into " + scratch().getChildFile ("F/song/Samples").getFullPathName()
                          + ": the file is larger than this disk or system allows.");
    // The partly written big.wav must be gone too, or a broken sample would be left in the
    // project's folder.
    EXPECT_EQ (scratch().getChildFile ("F/song/Samples").findChildFiles (juce::File::findFiles, false, "*").size(), 0);
    EXPECT_FALSE (full.exists());
    EXPECT_TRUE (engine.copyProject() == bigBefore);
}

TEST_F (AudioEngineSaveTest, ASaveThatFailsAfterCopyingRemovesTheCopiesAndTheFoldersMadeForThem)
{
    const auto take = recording ("take.wav", "take");
    engine.loadProject (songUsing ({ take }));
    const auto before = engine.copyProject();
    const auto target = scratch().getChildFile ("out/song.velmora");
    // Creating a child turns song.velmora itself into a folder. The sample folder out/song can
    // still be made and filled, so the save fails only at its last step, with copies already on
    // disk.
    ASSERT_TRUE (target.getChildFile ("in-the-way").create().wasOk()); // only the song itself cannot be written

    juce::String error;
    EXPECT_FALSE (engine.saveProject (target, &error));
    EXPECT_EQ (error, "Could not write \"" + target.getFullPathName() + "\": a folder of that name is in the way.");
    EXPECT_FALSE (scratch().getChildFile ("out/song").exists()) << "the copy and its Samples folder go again";
    // Samples are copied, not moved, so undoing the save must leave the original recording where
    // it was.
    EXPECT_TRUE (take.existsAsFile());
    EXPECT_TRUE (engine.copyProject() == before);
}
} // namespace
} // namespace velmora
