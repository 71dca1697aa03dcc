// The engine's writers on a disk too small for what they write, after a
// killed run of their own, and as commands that fail: the old file keeps its
// bytes, the error names the cause, and nothing they made is left.
#include "document/AtomicFile.h"
#include "document/FolderSettings.h"
#include "document/PatternBundle.h"
#include "document/ProjectSerializer.h"
#include "engine/AudioEngine.h"
#include "engine/MixdownExport.h"
#include "instruments/PluginPresetFiles.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"

#include "ClipTestSupport.h"
#include "ExportTestSongs.h"

using namespace velmora;

namespace
{
const juce::String kOld = "the old file, which must survive";

MixdownSettings wav24()
{
    MixdownSettings settings;
    settings.format = 0;
    settings.wavBitDepth = 24;
    settings.includeTail = false;
    return settings;
}

juce::File freezeFolderOf (const juce::File& songFile) { return getProjectSamplesFolder (songFile); }

bool isFrozen (AudioEngine& engine, int patternId)
{
    bool frozen = false;
    engine.readProject ([&] (const Project& p) { frozen = p.findPattern (patternId)->frozen; });
    return frozen;
}

// The pattern plays `file` as its frozen audio.
void markFrozen (Pattern& pattern, const juce::File& file)
{
    pattern.frozen = true;
    pattern.freezeFile = file.getFullPathName();
    pattern.freezePassSamples = 100;
}
} // namespace

class EngineWritersTest : public test::TempHomeTest
{
protected:
    void SetUp() override { ASSERT_TRUE (scratch().createDirectory()); }
};

TEST_F (EngineWritersTest, OnADiskTooSmallEveryWriterKeepsTheOldFileAndNamesTheCause)
{
    struct Case
    {
        const char* writer;
        const char* fileName; // the old file beside what is written
        std::function<juce::String (const juce::File& folder, const juce::String& reason)> run; // empty when all is well
    };
    const std::vector<Case> cases {
        { "mixdown", "out.wav",
          [] (const juce::File& folder, const juce::String& reason)
          {
              const auto target = folder.getChildFile ("out.wav");
              const auto result = runMixdownExport (test::exportSong(), wav24(), target, {}, nullptr);
              EXPECT_FALSE (result.ok);
              EXPECT_EQ (result.error, test::writeError (target, reason));
              return juce::String();
          } },
        { "freeze", "Song.velmora",
          [] (const juce::File& folder, const juce::String& reason)
          {
              auto song = test::exportSong();
              song.filePath = folder.getChildFile ("Song.velmora").getFullPathName();
              AudioEngine engine { AudioEngine::Role::offline };
              engine.loadProject (song);
              const auto patternId = test::firstPatternId (song);
              const auto outcome = engine.freezePattern (patternId, 0);
              EXPECT_FALSE (outcome.ok);
              const auto samples = freezeFolderOf (folder.getChildFile ("Song.velmora"));
              EXPECT_TRUE (outcome.error.startsWith ("Could not write \"" + samples.getChildFile ("Freeze_").getFullPathName()))
                  << outcome.error;
              EXPECT_TRUE (outcome.error.endsWith ("\": " + reason + ".")) << outcome.error;
              EXPECT_FALSE (isFrozen (engine, patternId));
              EXPECT_EQ (test::namesIn (samples), juce::StringArray()) << "no partial freeze file";
              samples.getParentDirectory().deleteRecursively(); // what the song's sample folder lookup made
              return juce::String();
          } },
        { "preset", "Lead.velmorapreset",
          [] (const juce::File& folder, const juce::String& reason)
          {
              const auto target = folder.getChildFile ("Lead.velmorapreset");
              juce::String error;
              EXPECT_FALSE (writePresetBytes (target, test::noise (40000, 11), &error));
              EXPECT_EQ (error, test::writeError (target, reason));
              return juce::String();
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.writer);
        test::onSmallDisks (
            scratch().getChildFile (c.writer), 16384,
            [&] (const juce::File& folder) { ASSERT_TRUE (folder.getChildFile (c.fileName).replaceWithText (kOld)); },
            [&] (const test::SmallDisk& disk)
            {
                SCOPED_TRACE (disk.name);
                c.run (disk.folder, disk.reason);
                EXPECT_EQ (disk.folder.getChildFile (c.fileName).loadFileAsString(), kOld);
                EXPECT_EQ (test::namesIn (disk.folder), juce::StringArray (c.fileName)) << "nothing left";
            });
    }
}

TEST_F (EngineWritersTest, VtoolMixdownOnAFullDiskFailsAndKeepsTheOldFile)
{
    const auto song = scratch().getChildFile ("song.velmora");
    ASSERT_TRUE (ProjectSerializer::saveToFile (test::exportSong(), song));
    test::onSmallDisks (
        scratch(), 16384, [&] (const juce::File& folder) { ASSERT_TRUE (folder.getChildFile ("out.wav").replaceWithText (kOld)); },
        [&] (const test::SmallDisk& disk)
        {
            const auto target = disk.folder.getChildFile ("out.wav");
            juce::String out, err;
            EXPECT_NE (test::runVtool ({ "mixdown", song.getFullPathName(), target.getFullPathName(), "--format", "wav24" }, &out, &err),
                       0) << disk.name << ": " << out;
            EXPECT_TRUE (err.contains (test::writeError (target, disk.reason))) << disk.name << ": " << err;
            EXPECT_EQ (target.loadFileAsString(), kOld) << disk.name;
            EXPECT_EQ (test::namesIn (disk.folder), juce::StringArray ("out.wav")) << disk.name;
        });
}

// A run killed between writing and renaming leaves its temporary; the next
// run of the same writer removes the stale ones and keeps those a run still
// under way may be writing.
TEST_F (EngineWritersTest, EachWriterSweepsTheTemporariesAKilledRunOfItsOwnLeft)
{
    const auto longAgo = juce::RelativeTime::minutes (30);
    const auto justNow = juce::RelativeTime::seconds (5);
    const auto songFile = scratch().getChildFile ("Song.velmora");
    const auto samples = getProjectSamplesFolder (songFile);
    const auto unsaved = FolderSettings::instance().getFolder (FolderSettings::projectSamples).getChildFile ("unsaved-song");
    const auto audio = scratch().getChildFile ("in/loop.wav");
    test::writeTestWav (audio, test::sineBuffer (2, 4800, 48000.0, 220.0), 48000.0);

    struct Case
    {
        const char* writer;
        std::vector<juce::File> stale, kept;
        std::function<void()> run;
    };
    std::vector<Case> cases {
        { "mixdown",
          { scratch().getChildFile ("out_temp1a2b3c4d.wav"), scratch().getChildFile (".out_temp9f2e.wav") },
          { scratch().getChildFile (".out_temp5e6f.wav") },
          [&] { EXPECT_TRUE (runMixdownExport (test::exportSong(), wav24(), scratch().getChildFile ("out.wav"), {}, nullptr).ok); } },
        // A freeze killed before its song was saved leaves a file no song names;
        // one a copy of the song names is not left over.
        { "freeze",
          { samples.getChildFile (".Freeze_Verse_A_1a2b3c4d_temp77.wav"), samples.getChildFile ("Freeze_Verse_A_0badf00d.wav") },
          { samples.getChildFile (".Freeze_Verse_A_5e6f7a8b_temp12.wav"), samples.getChildFile (".take_1a2b3c4d_temp77.wav"),
            samples.getChildFile ("Freeze_Verse_A_12345678.wav") },
          [&]
          {
              auto song = test::exportSong();
              ASSERT_TRUE (ProjectSerializer::saveToFile (song, songFile));
              auto copy = song;
              markFrozen (copy.patterns.front(), samples.getChildFile ("Freeze_Verse_A_12345678.wav"));
              ASSERT_TRUE (ProjectSerializer::saveToFile (copy, scratch().getChildFile ("Song copy.velmora")));
              song.filePath = songFile.getFullPathName();
              AudioEngine engine { AudioEngine::Role::offline };
              engine.loadProject (song);
              EXPECT_TRUE (engine.freezePattern (test::firstPatternId (song), 0).ok);
          } },
        // The same in an unsaved song's folder, which no song file names: one
        // the live song plays stays.
        { "freeze of an unsaved song",
          { unsaved.getChildFile ("Freeze_Verse_A_0badf00d.wav"), unsaved.getChildFile (".Freeze_Verse_A_1a2b3c4d_temp77.wav") },
          { unsaved.getChildFile ("Freeze_Verse_A_5e6f7a8b.wav"), unsaved.getChildFile ("Freeze_Verse_A_12345678.wav"),
            unsaved.getChildFile ("take_0badf00d.wav") },
          [&]
          {
              auto song = test::exportSong();
              song.projectUuid = "unsaved-song";
              song.filePath = {};
              markFrozen (song.patterns.back(), unsaved.getChildFile ("Freeze_Verse_A_12345678.wav"));
              AudioEngine engine { AudioEngine::Role::offline };
              engine.loadProject (song);
              ASSERT_EQ (engine.getProjectSampleFolder(), unsaved);
              EXPECT_TRUE (engine.freezePattern (test::firstPatternId (song), 0).ok);
          } },
        { "import-audio",
          { samples.getChildFile (".loop_1a2b3c4d_temp9.wav") },
          { samples.getChildFile (".loop_2b3c4d5e_temp1.wav"), samples.getChildFile (".loop_temp1.wav") },
          [&]
          {
              auto song = test::exportSong();
              song.filePath = songFile.getFullPathName();
              AudioEngine engine { AudioEngine::Role::offline };
              engine.loadProject (song);
              juce::String error;
              EXPECT_GE (engine.importAudioClipToTrack (audio, -1, 0.0, &error), 0) << error;
              engine.getClipPool().waitForPendingLoads (20000);
          } },
        { "preset",
          { scratch().getChildFile ("presets/.Other_tempab.velmorapreset") },
          { scratch().getChildFile ("presets/.Other_tempcd.velmorapreset"), scratch().getChildFile ("presets/.Other_tempab.fxp") },
          [&] { EXPECT_TRUE (writePresetBytes (scratch().getChildFile ("presets/Lead.velmorapreset"), test::noise (100, 11))); } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.writer);
        for (const auto& file : c.stale)
            test::plantFile (file, longAgo);
        for (size_t i = 0; i < c.kept.size(); ++i)
            test::plantFile (c.kept[i], i == 0 ? justNow : longAgo);
        c.run();
        for (const auto& file : c.stale)
            EXPECT_FALSE (file.exists()) << file.getFileName();
        for (const auto& file : c.kept)
            EXPECT_TRUE (file.exists()) << file.getFileName();
    }
}

// Commands that write a song into OUT_SONG and fail at the last step, the
// song's own save (a folder stands where it goes): what they made on the way
// (the song's sample folders, copies, frozen audio, extracted samples) goes.
TEST_F (EngineWritersTest, ACommandWhoseSongCannotBeSavedLeavesNothingItMade)
{
    const auto audio = scratch().getChildFile ("in/loop.wav");
    test::writeTestWav (audio, test::sineBuffer (2, 4800, 48000.0, 220.0), 48000.0);

    // A song with a take recorded into its unsaved-song folder, which a save carries along.
    auto song = test::exportSong();
    song.projectUuid = "song-id";
    const auto take = FolderSettings::getDefaultFolder (FolderSettings::projectSamples).getChildFile ("song-id/take.wav");
    test::writeTestWav (take, test::sineBuffer (1, 4800, 48000.0, 330.0), 48000.0);
    Instrument sampler;
    sampler.name = "Take";
    sampler.kind = InstrumentKind::Sampler;
    sampler.sampleFilePath = take.getFullPathName();
    song.instruments.push_back (sampler);
    const auto songFile = scratch().getChildFile ("in/song.velmora");
    ASSERT_TRUE (ProjectSerializer::saveToFile (song, songFile));

    PatternBundle bundle;
    bundle.patterns.push_back (song.patterns.front());
    bundle.patterns.front().rows[0].notes[0].instrument = 0;
    Instrument bundled = sampler;
    bundled.sampleFilePath = audio.getFullPathName();
    bundle.instruments.push_back (bundled);
    const auto bundleFile = scratch().getChildFile ("in/beat.velmorapat");
    ASSERT_TRUE (writePatternBundle (bundle, bundleFile));

    const auto patternId = juce::String (test::firstPatternId (song));
    const struct
    {
        const char* command;
        juce::StringArray args; // OUT_SONG is appended
    } cases[] = {
        { "freeze", { "freeze", songFile.getFullPathName(), patternId } },
        { "import-audio", { "import-audio", songFile.getFullPathName(), audio.getFullPathName(), "--track", "-1", "--beat", "0" } },
        { "sample-instrument", { "sample-instrument", songFile.getFullPathName(), audio.getFullPathName() } },
        { "bundle-import", { "bundle-import", songFile.getFullPathName(), bundleFile.getFullPathName() } },
        { "bundle-import-engine", { "bundle-import-engine", songFile.getFullPathName(), bundleFile.getFullPathName() } },
        { "save-with-files", { "save-with-files", songFile.getFullPathName() } },
    };
    for (const auto& c : cases)
    {
        const auto out = scratch().getChildFile (juce::String ("out-") + c.command);
        const auto outSong = out.getChildFile ("song.velmora");
        ASSERT_TRUE (outSong.getChildFile ("in-the-way").create().wasOk());
        auto args = c.args;
        args.add (outSong.getFullPathName());
        juce::String err;
        EXPECT_NE (test::runVtool (args, nullptr, &err), 0) << c.command;
        EXPECT_TRUE (err.contains (test::writeError (outSong, "a folder of that name is in the way"))) << c.command << ": " << err;
        EXPECT_EQ (test::namesIn (out), juce::StringArray ("song.velmora")) << c.command << ": no song/Samples left";
    }
    EXPECT_TRUE (take.existsAsFile());
}
