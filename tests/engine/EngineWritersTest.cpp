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
#include "drums/VelmoraDrumsProcessor.h"
#include "tests/instruments/SoundFontTestBank.h"

using namespace velmora;

namespace
{
// Put where a writer's target or neighbour stands before the writer runs. Comparing the text
// afterwards catches a target that was truncated, replaced or deleted.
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

// The id has to belong to a pattern of the loaded song, since the lookup's result is dereferenced
// at once. The flag is copied out inside the callback, so no reference into the project outlives
// the read.
bool isFrozen (AudioEngine& engine, int patternId)
{
    bool frozen = false;
    engine.readProject ([&] (const Project& p) { frozen = p.findPattern (patternId)->frozen; });
    return frozen;
}

// An engine over a song saved as "Song.velmora" in `folder`.
std::unique_ptr<AudioEngine> engineWithSongIn (const juce::File& folder, Project song = test::audioSong())
{
    // The path has to be set before the song is loaded, because the engine derives the song's
    // sample folder from it. The song itself is not saved here: in the small disk table
    // "Song.velmora" holds the old text, and the engine works from the project in memory.
    song.filePath = folder.getChildFile ("Song.velmora").getFullPathName();
    auto engine = std::make_unique<AudioEngine> (AudioEngine::Role::offline);
    engine->prepare (48000.0, 512);
    engine->loadProject (song);
    return engine;
}

// What a writer of the song's samples made: the sample folder, empty, which
// the table's check of the song's folder then need not see.
void expectNoSampleWritten (const juce::File& folder)
{
    const auto samples = getProjectSamplesFolder (folder.getChildFile ("Song.velmora"));
    EXPECT_EQ (test::namesIn (samples), juce::StringArray()) << "no partial sample file";
    // The sample folder sits inside another folder. Deleting just the inner one would leave the
    // outer one behind, and the table's check of the names in the song's folder would report it.
    samples.getParentDirectory().deleteRecursively();
}

// The error names a new file "<prefix>...": `prefix` in the song's sample folder.
void expectSampleWriteError (const juce::String& error, const juce::File& folder, const juce::String& prefix,
                             const juce::String& reason, const juce::String& after = {})
{
    // The last part of the file name is generated, so the message is checked from both ends: up to
    // the prefix, and from the closing quote on. An empty prefix leaves the folder's own path,
    // which accepts whatever name the file got. `after` is text that follows the full stop, such
    // as the note about a lost take.
    const auto samples = getProjectSamplesFolder (folder.getChildFile ("Song.velmora"));
    EXPECT_TRUE (error.contains ("Could not write \"" + samples.getChildFile (prefix).getFullPathName())) << error;
    EXPECT_TRUE (error.endsWith ("\": " + reason + "." + after)) << error;
}

// The pattern plays `file` as its frozen audio.
void markFrozen (Pattern& pattern, const juce::File& file)
{
    // Changes the song's data alone and makes no audio. A test that needs the file on disk has to
    // plant it itself.
    pattern.frozen = true;
    pattern.freezeFile = file.getFullPathName();
    pattern.freezePassSamples = 100;
}
} // namespace

class EngineWritersTest : public test::TempHomeTest
{
protected:
    // A failed assertion here makes the test framework skip the test's body, so no test runs
    // without its scratch folder.
    void SetUp() override { ASSERT_TRUE (scratch().createDirectory()); }
};

TEST_F (EngineWritersTest, OnADiskTooSmallEveryWriterKeepsTheOldFileAndNamesTheCause)
{
    // What the writers read lies outside the small disks.
    const auto outside = scratch().getChildFile ("outside");
    const auto noiseWav = outside.getChildFile ("noise.wav");
    {
        // Two channels of 20000 samples at 16 bits are 80000 bytes, far beyond the 16384 most of
        // the rows leave free. Noise hardly compresses, so what is built from it stays large, and
        // the fixed seed makes the same noise in each run.
        juce::AudioBuffer<float> noise (2, 20000);
        juce::Random random (5);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 20000; ++i)
                noise.setSample (c, i, random.nextFloat() - 0.5f);
        test::writeTestWav (noiseWav, noise, 48000.0, 16);
    }
    const auto soundFont = outside.getChildFile ("sine.sf2");
    {
        const auto bytes = test::TestSf2::sine().build();
        ASSERT_TRUE (soundFont.replaceWithData (bytes.data(), bytes.size()));
    }
    // A library entry and a bundle to import, each larger than the room left.
    PatternBundle big;
    big.patterns.push_back (test::exportSong().patterns.front());
    Instrument sampler;
    sampler.kind = InstrumentKind::Sampler;
    // The sampler points at the noise file, and that sample is what makes the bundle big. The
    // instrument copy row uses this same sampler again, so the file has to stay in place for the
    // whole test.
    sampler.sampleFilePath = noiseWav.getFullPathName();
    big.instruments.push_back (sampler);
    const auto bundle = outside.getChildFile ("Big.velmorapat");
    ASSERT_TRUE (writePatternBundle (big, bundle));
    // vtool reads the folders from this test's settings file, which the
    // process's own settings (made for an earlier test's home) may not be.
    const auto library = FolderSettings::getDefaultFolder (FolderSettings::patternLibrary);
    ASSERT_TRUE (library.createDirectory());
    // The export row asks for this entry by its name, "Stored".
    ASSERT_TRUE (copyFileAtomically (bundle, library.getChildFile ("Stored.velmorapat")));
    const auto songFile = outside.getChildFile ("song.velmora");
    ASSERT_TRUE (ProjectSerializer::saveToFile (test::exportSong(), songFile));
    // vtool reads its folders from the settings file, which the import points
    // at the small disk before the disk is filled.
    const auto runLibrary = [&] (const juce::String& action, const juce::File& target, const juce::String& reason)
    {
        // A failed library command has to show it in three places: the exit code, the write error
        // on the error stream, and the status in the printed report, which may not begin like a
        // success.
        juce::String out, err;
        EXPECT_NE (test::runVtool ({ "library", songFile.getFullPathName(), action }, &out, &err), 0) << out;
        EXPECT_TRUE (err.contains (test::writeError (target, reason))) << err;
        const auto report = juce::JSON::parse (out);
        EXPECT_FALSE (report["status"].toString().startsWith ("Exported")) << out;
        EXPECT_FALSE (report["status"].toString().startsWith ("Imported")) << out;
        return juce::String();
    };

    struct Case
    {
        const char* writer;
        const char* fileName; // the old file beside what is written
        std::function<juce::String (const juce::File& folder, const juce::String& reason)> run; // empty when all is well
        // Has to be less than the writer puts out, or the write succeeds and the row fails. The
        // kit save row lowers it to 4096 for that reason; the others use the default.
        juce::int64 room = 16384; // what the disk still takes
    };
    const std::vector<Case> cases {
        { "mixdown", "out.wav",
          [] (const juce::File& folder, const juce::String& reason)
          {
              const auto target = folder.getChildFile ("out.wav");
              const auto result = runMixdownExport (test::exportSong(), wav24(), target, {}, nullptr);
              EXPECT_FALSE (result.ok);
              // The caller chose the target, so the whole message is known and compared exactly.
              // Writers that generate their file names can be checked just by the message's start
              // and end.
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
              // A freeze does not touch "Song.velmora"; it writes a new file with a generated name
              // into the song's sample folder. Hence the separate look into that folder, besides
              // the table's check that the old file kept its text.
              const auto samples = freezeFolderOf (folder.getChildFile ("Song.velmora"));
              EXPECT_TRUE (outcome.error.startsWith ("Could not write \"" + samples.getChildFile ("Freeze_").getFullPathName()))
                  << outcome.error;
              EXPECT_TRUE (outcome.error.endsWith ("\": " + reason + ".")) << outcome.error;
              // A failed freeze also has to leave the pattern unfrozen, or the song would play
              // from a file that does not exist.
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
              // 40000 of noise against room for 16384, so the write runs out of space part of the
              // way through.
              EXPECT_FALSE (writePresetBytes (target, test::noise (40000, 11), &error));
              EXPECT_EQ (error, test::writeError (target, reason));
              return juce::String();
          } },
        { "library export", "Stored.velmorapat",
          [&] (const juce::File& folder, const juce::String& reason)
          {
              const auto target = folder.getChildFile ("Stored.velmorapat");
              return runLibrary ("export:Stored=" + target.getFullPathName(), target, reason);
          } },
        { "library import", "Big.velmorapat",
          [&] (const juce::File& folder, const juce::String& reason)
          {
              // "Big.velmorapat" is already taken by the old file, so the import has to choose the
              // next free name, and the error names "Big 2.velmorapat". The old file is thus a
              // neighbour of the target here and not the target itself.
              return runLibrary ("import:" + bundle.getFullPathName(), folder.getChildFile ("Big 2.velmorapat"), reason);
          } },
        { "recording", "Song.velmora",
          [] (const juce::File& folder, const juce::String& reason)
          {
              auto engine = engineWithSongIn (folder);
              juce::String lost;
              // Has to be set before the take ends: the loss is reported through this callback,
              // and the message is checked after the last housekeeping call.
              engine->onTakeLost = [&lost] (const juce::String& message) { lost = message; };
              engine->setInputChannelCountOverride (2);
              engine->setTrackAudioInput (0, 0, true);
              EXPECT_TRUE (engine->setTrackRecordArm (0, true));
              // Arming by itself is a request; the housekeeping call after it gets the take ready,
              // and the one after disarming finishes it and reports the loss. The test makes these
              // calls by hand, around the audio callbacks it also drives itself.
              engine->recordingHousekeeping();
              const auto input = test::sineBuffer (2, 24576, 48000.0, 330.0);
              juce::AudioBuffer<float> out (2, 512);
              engine->setPlaying (true);
              // The bound is inclusive: 48 blocks of 512 samples carry the take of 24576, and a
              // 49th runs after playback was stopped so that the engine can notice the stop inside
              // a callback. That block does not count towards the take, as the lost total of 24576
              // shows.
              for (int done = 0; done <= 24576; done += 512)
              {
                  if (done == 24576)
                      engine->setPlaying (false);
                  // The wrap matters for the stopping block alone: 24576 % 24576 is 0, which keeps
                  // the read inside the input buffer.
                  const float* ins[2] = { input.getReadPointer (0, done % 24576), input.getReadPointer (1, done % 24576) };
                  engine->audioDeviceIOCallbackWithContext (ins, 2, out.getArrayOfWritePointers(), 2, 512, {});
              }
              engine->setTrackRecordArm (0, false);
              engine->recordingHousekeeping();
              EXPECT_TRUE (engine->copyProject().audioClips.empty());
              EXPECT_EQ (engine->getRecordedSamplesLost(), 24576);
              // 24576 samples at 48000 Hz are 0.512 s, which the message rounds to 0.5 s.
              expectSampleWriteError (lost, folder, "Rec_", reason, " The take was lost: 24576 samples (0.5 s).");
              expectNoSampleWritten (folder);
              return juce::String();
          } },
        { "zone extraction", "Song.velmora",
          [&] (const juce::File& folder, const juce::String& reason)
          {
              auto engine = engineWithSongIn (folder);
              juce::String error;
              const auto sf = engine->addSoundFontInstrument (soundFont, &error);
              EXPECT_GE (sf, 0) << error;
              // Counted after the SoundFont instrument was added, so that the later comparison
              // sees just what the failed extraction might have added.
              const auto before = engine->copyProject().instruments.size();
              // A negative index means failure; on success the call returns the new instrument's
              // index.
              EXPECT_LT (engine->extractSf2ZoneToSampleInstrument (sf, 0, 0, 0, &error), 0);
              expectSampleWriteError (error, folder, "", reason);
              EXPECT_EQ (engine->copyProject().instruments.size(), before);
              expectNoSampleWritten (folder);
              return juce::String();
          } },
        { "instrument copy", "Song.velmora",
          [&] (const juce::File& folder, const juce::String& reason)
          {
              auto song = test::audioSong();
              Instrument own = sampler;
              own.name = "Noise";
              song.instruments.push_back (own);
              auto engine = engineWithSongIn (folder, song);
              const auto index = (int) song.instruments.size() - 1;
              juce::String error;
              // Unlike the other rows, this one succeeds in part. The instrument is duplicated
              // although its sample could not be copied, so the call returns true, the error
              // explains what is missing, and the copy goes on using the original's sample file.
              EXPECT_TRUE (engine->duplicateInstrument (index, &error));
              EXPECT_TRUE (error.startsWith ("The copy plays no sample of its own. ")) << error;
              expectSampleWriteError (error, folder, "Noise", reason);
              EXPECT_EQ (engine->copyProject().instruments.back().sampleFilePath, noiseWav.getFullPathName());
              expectNoSampleWritten (folder);
              return juce::String();
          } },
        { "kit save", "Kit.vdkit",
          [] (const juce::File& folder, const juce::String& reason)
          {
              VelmoraDrumsProcessor drums;
              const auto target = folder.getChildFile ("Kit.vdkit");
              juce::String error;
              EXPECT_FALSE (drums.saveKitFile (target, &error));
              EXPECT_EQ (error, test::writeError (target, reason));
              return juce::String();
          },
          4096 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.writer);
        test::onSmallDisks (
            scratch().getChildFile (c.writer), c.room,
            [&] (const juce::File& folder)
            {
                // Runs before the disk is filled, so there is still room for the old file. An
                // assertion that fails in this callback leaves the callback and not the whole
                // test.
                ASSERT_TRUE (folder.getChildFile (c.fileName).replaceWithText (kOld));
                // Only the import writes into the library folder, so only that row points it at
                // the small disk. The setting is not put back, which is why the export row, which
                // looks up "Stored" in the default library, has to come earlier in the table.
                if (juce::String (c.writer) == "library import")
                {
                    FolderSettings settings (getSettingsFolder().getChildFile ("folders.json"));
                    ASSERT_TRUE (settings.setFolder (FolderSettings::patternLibrary, folder, nullptr));
                }
            },
            [&] (const test::SmallDisk& disk)
            {
                SCOPED_TRACE (disk.name);
                c.run (disk.folder, disk.reason);
                // The two checks complement each other: the text shows that the old file was not
                // touched, and the list of names shows that no temporary, partial file or folder
                // was left next to it.
                EXPECT_EQ (disk.folder.getChildFile (c.fileName).loadFileAsString(), kOld);
                EXPECT_EQ (test::namesIn (disk.folder), juce::StringArray (c.fileName)) << "nothing left";
            });
    }
}

TEST_F (EngineWritersTest, VtoolMixdownOnAFullDiskFailsAndKeepsTheOldFile)
{
    const auto song = scratch().getChildFile ("song.velmora");
    ASSERT_TRUE (ProjectSerializer::saveToFile (test::exportSong(), song));
    // The same failure as in the mixdown row above, but through the command line: here the cause
    // has to reach the error stream and the exit code has to be non-zero. The song is read from
    // outside the small disks.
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
    // The two ages stand on either side of the limit after which a temporary counts as left over:
    // half an hour is stale, five seconds may belong to a run still writing.
    const auto longAgo = juce::RelativeTime::minutes (30);
    const auto justNow = juce::RelativeTime::seconds (5);
    const auto songFile = scratch().getChildFile ("Song.velmora");
    const auto samples = getProjectSamplesFolder (songFile);
    // An unsaved song's samples lie in a folder named after its project id, so "unsaved-song" has
    // to match the id set in that row below.
    const auto unsaved = FolderSettings::instance().getFolder (FolderSettings::projectSamples).getChildFile ("unsaved-song");
    const auto audio = scratch().getChildFile ("in/loop.wav");
    test::writeTestWav (audio, test::sineBuffer (2, 4800, 48000.0, 220.0), 48000.0);

    struct Case
    {
        const char* writer;
        // The order in `kept` matters: the first file is planted as just written and the rest as
        // old. The first therefore survives by its age, and the others have to survive by their
        // name or because a song uses them.
        std::vector<juce::File> stale, kept;
        std::function<void()> run;
    };
    const auto tmp = [] (const juce::File& target, const char* hex = "1a2b3c4d") { return test::temporaryOf (target, hex); };
    // A user's files named like the temporaries of other programs or of our
    // own first versions, beside every writer's real stale temporaries.
    const auto usersOwn = [] (const juce::File& folder, const juce::String& extension)
    {
        // These names are near misses. "fade" and "decade" consist of hex letters and "20240101"
        // of eight hex digits, so a sweep that looked for "_temp" followed by hex digits would
        // delete them. All of them are planted old, so age does not protect them.
        return std::vector<juce::File> { folder.getChildFile ("Lead_tempfade" + extension),
                                         folder.getChildFile ("x_tempdecade" + extension),
                                         folder.getChildFile ("x_temp20240101" + extension),
                                         folder.getChildFile (".x_temp1a2b3c4d" + extension) };
    };
    const auto with = [] (std::vector<juce::File> files, const std::vector<juce::File>& more)
    {
        // Appended at the end, so that the writer's own fresh temporary stays first and gets the
        // recent time.
        files.insert (files.end(), more.begin(), more.end());
        return files;
    };
    const auto engineOverSong = [&]
    {
        auto song = test::audioSong();
        song.filePath = songFile.getFullPathName();
        auto engine = std::make_unique<AudioEngine> (AudioEngine::Role::offline);
        engine->prepare (48000.0, 512);
        engine->loadProject (song);
        return engine;
    };
    const auto libraryFolder = FolderSettings::getDefaultFolder (FolderSettings::patternLibrary);
    ASSERT_TRUE (ProjectSerializer::saveToFile (test::exportSong(), scratch().getChildFile ("library-song.velmora")));

    std::vector<Case> cases {
        { "mixdown",
          { tmp (scratch().getChildFile ("out.wav")) },
          with ({ tmp (scratch().getChildFile ("out.wav"), "00005e6f") }, usersOwn (scratch(), ".wav")),
          [&] { EXPECT_TRUE (runMixdownExport (test::exportSong(), wav24(), scratch().getChildFile ("out.wav"), {}, nullptr).ok); } },
        // A freeze killed before its song was saved leaves a file no song names;
        // one a copy of the song names is not left over, and a file that is
        // no song keeps none of them.
        { "freeze",
          { tmp (samples.getChildFile ("Freeze_Verse_A_1a2b3c4d.wav"), "00000077"), samples.getChildFile ("Freeze_Verse_A_0badf00d.wav") },
          with ({ tmp (samples.getChildFile ("Freeze_Verse_A_5e6f7a8b.wav"), "00000012"), tmp (samples.getChildFile ("take_1a2b3c4d.wav")),
                  samples.getChildFile ("Freeze_Verse_A_12345678.wav") },
                usersOwn (samples, ".wav")),
          [&]
          {
              auto song = test::exportSong();
              ASSERT_TRUE (ProjectSerializer::saveToFile (song, songFile));
              auto copy = song;
              // The copy is the one song on disk that names this file. It is planted old and has
              // the name of a leftover freeze, so without a look into the neighbouring songs it
              // would be swept.
              markFrozen (copy.patterns.front(), samples.getChildFile ("Freeze_Verse_A_12345678.wav"));
              ASSERT_TRUE (ProjectSerializer::saveToFile (copy, scratch().getChildFile ("Song copy.velmora")));
              // A file that cannot be read as a song must not hold up the sweep either:
              // Freeze_Verse_A_0badf00d.wav still has to go with this one lying next to the songs.
              ASSERT_TRUE (scratch().getChildFile ("notes.velmora").replaceWithText ("my notes"));
              song.filePath = songFile.getFullPathName();
              AudioEngine engine { AudioEngine::Role::offline };
              engine.loadProject (song);
              EXPECT_TRUE (engine.freezePattern (test::firstPatternId (song), 0).ok);
          } },
        // The same in an unsaved song's folder, which no song file names: one
        // the live song plays stays.
        { "freeze of an unsaved song",
          { unsaved.getChildFile ("Freeze_Verse_A_0badf00d.wav"), tmp (unsaved.getChildFile ("Freeze_Verse_A_1a2b3c4d.wav"), "00000077") },
          { unsaved.getChildFile ("Freeze_Verse_A_5e6f7a8b.wav"), unsaved.getChildFile ("Freeze_Verse_A_12345678.wav"),
            unsaved.getChildFile ("take_0badf00d.wav") },
          [&]
          {
              auto song = test::exportSong();
              song.projectUuid = "unsaved-song";
              song.filePath = {};
              // No file on disk refers to this audio, just the project in memory. The sweep has to
              // ask the loaded song as well, or it would delete what a pattern is playing.
              markFrozen (song.patterns.back(), unsaved.getChildFile ("Freeze_Verse_A_12345678.wav"));
              AudioEngine engine { AudioEngine::Role::offline };
              engine.loadProject (song);
              // Guards the row itself: if the engine used another folder, the planted files would
              // lie where no freeze looks, and the kept ones would pass without proving anything.
              ASSERT_EQ (engine.getProjectSampleFolder(), unsaved);
              EXPECT_TRUE (engine.freezePattern (test::firstPatternId (song), 0).ok);
          } },
        { "import-audio",
          { tmp (samples.getChildFile ("loop_1a2b3c4d.wav"), "00000009") },
          { tmp (samples.getChildFile ("loop_2b3c4d5e.wav")), tmp (samples.getChildFile ("loop.wav")) },
          [&]
          {
              auto song = test::exportSong();
              song.filePath = songFile.getFullPathName();
              AudioEngine engine { AudioEngine::Role::offline };
              engine.loadProject (song);
              juce::String error;
              EXPECT_GE (engine.importAudioClipToTrack (audio, -1, 0.0, &error), 0) << error;
              // Lets the clip's background load finish before the engine goes out of scope and the
              // files are checked.
              engine.getClipPool().waitForPendingLoads (20000);
          } },
        { "sample instrument",
          { tmp (samples.getChildFile ("loop_0badf00d.wav")), tmp (samples.getChildFile ("Strings_0badf00d.wav")) },
          { tmp (samples.getChildFile ("loop_5e6f7a8b.wav")), tmp (samples.getChildFile ("loop.wav")) },
          [&]
          {
              juce::String error;
              // The sweep reaches beyond the file being added: the old temporary of
              // Strings_0badf00d.wav has to go although the sample here is "loop". The one of
              // plain loop.wav stays, as that name lacks the generated ending.
              EXPECT_GE (engineOverSong()->addSampleInstrument (audio, &error), 0) << error;
          } },
        { "record",
          { tmp (samples.getChildFile ("Rec_Vox_0badf00d.wav")) },
          with ({ tmp (samples.getChildFile ("Rec_Vox_5e6f7a8b.wav")) }, usersOwn (samples, ".wav")),
          [&]
          {
              auto engine = engineOverSong();
              engine->setInputChannelCountOverride (2);
              engine->setTrackAudioInput (0, 0, true);
              EXPECT_TRUE (engine->setTrackRecordArm (0, true));
              engine->recordingHousekeeping();
              // Shows that a take was really under way. No audio is fed in: arming and one
              // housekeeping call are enough to reach the sweep, and disarming with a second call
              // ends the take.
              EXPECT_EQ (engine->recSlot (0).state.load(), 1);
              engine->setTrackRecordArm (0, false);
              engine->recordingHousekeeping();
          } },
        { "library store",
          { tmp (libraryFolder.getChildFile ("Verse A 2.velmorapat")) },
          with ({ tmp (libraryFolder.getChildFile ("Verse A 3.velmorapat"), "00005e6f") }, usersOwn (libraryFolder, ".velmorapat")),
          [&]
          {
              // The id comes from a new copy of the export song, while the command reads the one
              // saved earlier. This works as long as the helper gives its patterns the same ids on
              // each call.
              const auto id = juce::String (test::firstPatternId (test::exportSong()));
              EXPECT_EQ (test::runVtool ({ "library", scratch().getChildFile ("library-song.velmora").getFullPathName(), "store:" + id }), 0);
          } },
        { "preset",
          { tmp (scratch().getChildFile ("presets/Other.velmorapreset"), "000000ab") },
          { tmp (scratch().getChildFile ("presets/Other.velmorapreset"), "000000cd"), tmp (scratch().getChildFile ("presets/Other.fxp"), "000000ab") },
          [&] { EXPECT_TRUE (writePresetBytes (scratch().getChildFile ("presets/Lead.velmorapreset"), test::noise (100, 11))); } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.writer);
        // Planted right before the row runs, so that the sweep of an earlier row cannot have
        // removed them and made this row pass for nothing.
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
    // Has to equal the folder name in the take's path below; that is what makes the take part of
    // this song's unsaved samples.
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
    // Notes in a bundle refer to the bundle's own list of instruments, where the one added below
    // has index 0. With a note using it, the import has a sample to bring along and so something
    // to clean up.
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
        // Each command gets its own output folder, so a leftover can be traced to the command that
        // made it.
        const auto out = scratch().getChildFile (juce::String ("out-") + c.command);
        const auto outSong = out.getChildFile ("song.velmora");
        // Creating this file also creates its parents, which turns "song.velmora" into a folder.
        // As that folder is not empty, the song's final save can neither rename over it nor remove
        // it as an empty one.
        ASSERT_TRUE (outSong.getChildFile ("in-the-way").create().wasOk());
        auto args = c.args;
        args.add (outSong.getFullPathName());
        juce::String err;
        EXPECT_NE (test::runVtool (args, nullptr, &err), 0) << c.command;
        EXPECT_TRUE (err.contains (test::writeError (outSong, "a folder of that name is in the way"))) << c.command << ": " << err;
        EXPECT_EQ (test::namesIn (out), juce::StringArray ("song.velmora")) << c.command << ": no song/Samples left";
    }
    // The take belongs to the input song. Cleaning up after a failed command may remove the copies
    // it made, but not the files they were copied from.
    EXPECT_TRUE (take.existsAsFile());
}

// Commands that fail on a disk too small for what they write, or on input
// they cannot read: the folders they made for the song's samples go again
// when they are left empty, and a samples folder that was there before stays.
TEST_F (EngineWritersTest, AFailedCommandLeavesNoEmptyFolderItMade)
{
    const auto audio = scratch().getChildFile ("in/loop.wav");
    test::writeTestWav (audio, test::sineBuffer (2, 4800, 48000.0, 220.0), 48000.0);
    // Plain text under a module's extension: the import row fails because it cannot read its
    // input, however much room the disk has.
    const auto notAModule = scratch().getChildFile ("in/tune.xm");
    ASSERT_TRUE (notAModule.replaceWithText ("no module here"));
    const auto songFile = scratch().getChildFile ("in/song.velmora");
    // The record command needs the index of an audio track, which is known once the engine has
    // added one. The project is then copied back out of the engine and saved as the input song.
    int audioTrack = -1;
    {
        AudioEngine engine { AudioEngine::Role::offline };
        engine.loadProject (test::exportSong());
        audioTrack = engine.addAudioTrack ("Vox");
        ASSERT_GE (audioTrack, 0);
        ASSERT_TRUE (ProjectSerializer::saveToFile (engine.copyProject(), songFile));
    }

    const struct
    {
        const char* command;
        // A function and not a fixed list, because the output song differs for each disk and
        // prefix, and the import row also derives its samples folder from it.
        std::function<juce::StringArray (const juce::File& outSong)> args;
    } cases[] = {
        { "sample-instrument",
          [&] (const juce::File& out) {
              return juce::StringArray { "sample-instrument", songFile.getFullPathName(), audio.getFullPathName(), out.getFullPathName() };
          } },
        { "slice",
          [&] (const juce::File& out) {
              // The audio has 4800 samples, so markers at 0 and 2400 cut it into two equal slices.
              return juce::StringArray { "slice", audio.getFullPathName(), "--markers", "0,2400", "--name", "Cut",
                                         songFile.getFullPathName(), out.getFullPathName() };
          } },
        { "record",
          [&] (const juce::File& out) {
              return juce::StringArray { "record", songFile.getFullPathName(), audio.getFullPathName(), "--track", juce::String (audioTrack),
                                         "--seconds", "1", out.getFullPathName() };
          } },
        { "import",
          [&] (const juce::File& out) {
              return juce::StringArray { "import", notAModule.getFullPathName(), "--samples",
                                         getProjectSamplesFolder (out).getFullPathName(), "--out", out.getFullPathName() };
          } },
    };
    auto emptyFoldersIn = [] (const juce::File& folder) {
        juce::StringArray empty;
        // Lists the innermost empty folders: one that holds just another empty folder is not empty
        // itself, so a bare samples folder shows up once, by its full relative path. Links are not
        // followed, which keeps the search inside the disk.
        for (const auto& f : folder.findChildFiles (juce::File::findDirectories, true, "*", juce::File::FollowSymlinks::no))
            if (f.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
                empty.add (f.getRelativePathFrom (folder));
        // The file system returns folders in no fixed order; sorting lets two lists be compared as
        // text.
        empty.sort (false);
        return empty;
    };

    test::onSmallDisks (
        scratch().getChildFile ("disks"), 4096,
        [&] (const juce::File& folder) {
            // Made while the disk still has room. Creating the samples folder also creates the
            // folders above it, so each command starts with exactly one empty innermost folder on
            // the disk.
            for (const auto& c : cases)
                ASSERT_TRUE (getProjectSamplesFolder (folder.getChildFile (juce::String ("was-there-") + c.command + "/song.velmora"))
                                 .createDirectory()
                                 .wasOk());
        },
        [&] (const test::SmallDisk& disk) {
            const auto before = emptyFoldersIn (disk.folder);
            // Four commands, four empty folders. If the setup had gone wrong, the comparisons
            // below would be made against a false starting point.
            ASSERT_EQ (before.size(), (int) std::size (cases)) << before.joinIntoString (", ");
            for (const auto& c : cases)
                for (const auto* prefix : { "new-", "was-there-" })
                {
                    // For "new-" not even the song's own folder exists yet, so whatever the
                    // command creates on the way has to go again. For "was-there-" the samples
                    // folder exists and has to stay, although it is just as empty after the
                    // failure.
                    const auto out = disk.folder.getChildFile (juce::String (prefix) + c.command + "/song.velmora");
                    juce::String err;
                    EXPECT_NE (test::runVtool (c.args (out), nullptr, &err), 0) << c.command << " on " << disk.name;
                    // Comparing the whole disk works in both directions: an extra entry is a
                    // folder the command left behind, and a missing one is a folder it removed
                    // although it had not made it.
                    EXPECT_EQ (emptyFoldersIn (disk.folder).joinIntoString (", "), before.joinIntoString (", "))
                        << c.command << " on " << disk.name << ": " << err;
                }
        });
}
