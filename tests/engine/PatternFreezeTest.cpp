/*
 * Checks how the engine freezes a pattern, replacing its notes with a rendered WAV file, and how
 * it takes that back. The fixture loads a small song into an offline engine; the tests edit or
 * freeze its first pattern and read the result from the project. A freeze has two steps,
 * createPatternFreezeJob and commitPatternFreeze, and freezePattern goes through the whole of it,
 * so a commit can be tried alone with hand-made audio. The song's path decides where the files
 * land, and the tests follow them on disk through refreezing, unfreezing, saving and loading.
 */
#include "engine/AudioEngine.h"
#include "engine/OfflineRender.h"
#include "support/TestSupport.h"
#include "ExportTestSongs.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::exportSong;

namespace
{
// Asks SoX's soxi tool for one property of the file, so the format is judged by a program other
// than the engine. If soxi cannot be started the result is empty, and the comparisons in the
// commit test fail.
juce::String soxi (const char* flag, const juce::File& file)
{
    juce::ChildProcess process;
    if (! process.start (juce::StringArray { "soxi", flag, file.getFullPathName() }, juce::ChildProcess::wantStdOut))
        return {};
    return process.readAllProcessOutput().trim();
}
} // namespace

class PatternFreeze : public velmora::test::TempHomeTest
{
protected:
    void SetUp() override
    {
        auto song = exportSong (2);
        // The path is only assigned; no song file is written here. Freezes take their folder from
        // it: Song.velmora in the scratch directory puts them in Song/Samples beside it.
        song.filePath = scratch().getChildFile ("Song.velmora").getFullPathName();
        // The colon, slash and question mark do not belong in a file name. The commit test expects
        // them dropped and the space turned into an underscore, which gives Verse_AB.
        song.patterns[0].name = "Verse: A/B?";
        patternId = song.patterns[0].id;
        engine.loadProject (song);
    }

    // Copies the pattern out by id, so a result taken before an edit can be compared with one
    // taken after it. If no pattern has the id, a default Pattern comes back.
    Pattern pattern() const
    {
        Pattern copy;
        engine.readProject ([&] (const Project& p) {
            for (const auto& pat : p.patterns)
                if (pat.id == patternId)
                    copy = pat;
        });
        return copy;
    }

    AudioEngine engine { AudioEngine::Role::offline };
    int patternId = 0;
};

TEST_F (PatternFreeze, TheTrackIsChosenWhereThePatternPlays)
{
    engine.mutateProject ([&] (Project& p) {
        Track audio;
        audio.isAudio = true;
        audio.trackType = TrackType::AudioTrack;
        p.tracks.insert (p.tracks.begin(), audio); // track 0 is not eligible
        // The insertion moved the existing tracks up by one, so each clip's index has to follow or
        // the clip would play on its neighbour.
        for (auto& clip : p.clips)
            clip.trackIndex += 1;
        p.clips.erase (p.clips.begin()); // the pattern now plays on track 2 only
    });

    EXPECT_EQ (engine.findFreezeTrack (patternId, 2), 2) << "a clip plays it there";
    EXPECT_EQ (engine.findFreezeTrack (patternId, 1), 2) << "the first clip's track wins over an unused preference";
    EXPECT_EQ (engine.findFreezeTrack (patternId, -1), 2);

    engine.mutateProject ([&] (Project& p) {
        p.clips.clear();
        // The scenes must exist before a cell is written through the pointer. The arguments are
        // scene and track, so the pattern now sits in scene 1 on track 2 and in no clip.
        p.ensureLiveScenes (2);
        *p.liveCell (1, 2) = patternId;
    });
    EXPECT_EQ (engine.findFreezeTrack (patternId, 1), 1) << "played nowhere: the preferred track";
    // Track 0 is the audio track, so this preference cannot be used and the search goes on to the
    // live grid. Preference 1 above was eligible and came before the grid.
    EXPECT_EQ (engine.findFreezeTrack (patternId, 0), 2) << "the live slot's track";

    engine.mutateProject ([&] (Project& p) { *p.liveCell (1, 2) = -1; });
    EXPECT_EQ (engine.findFreezeTrack (patternId, -1), 1) << "the first tracker or MIDI track";

    engine.mutateProject ([&] (Project& p) {
        // With group tracks only, nothing is left to choose. The search answers -1, and the job
        // creation below turns that into a null job and a message.
        for (auto& track : p.tracks)
            track.trackType = TrackType::GroupTrack;
    });
    EXPECT_EQ (engine.findFreezeTrack (patternId, -1), -1);
    juce::String error;
    EXPECT_EQ (engine.createPatternFreezeJob (patternId, -1, error), nullptr);
    EXPECT_EQ (error, "Pick a track to freeze the pattern on.");
}

TEST_F (PatternFreeze, ACommitWritesAFloatFileAndMarksThePattern)
{
    juce::String error;
    auto job = engine.createPatternFreezeJob (patternId, -1, error);
    ASSERT_NE (job, nullptr) << error;

    // A known signal stands in for the render, so the file can be checked.
    job->passSamples = 1000;
    // 1500 frames against a pass of 1000 leave a tail of 500, so the checks below can tell the
    // pass length from the total.
    juce::AudioBuffer<float> audio (2, 1500);
    for (int i = 0; i < 1500; ++i)
    {
        audio.setSample (0, i, 0.25f);
        audio.setSample (1, i, -0.5f);
    }

    const auto generation = engine.getEditGeneration();
    const auto outcome = engine.commitPatternFreeze (patternId, 1, audio, *job);
    ASSERT_TRUE (outcome.ok) << outcome.error;
    EXPECT_GT (engine.getEditGeneration(), generation);
    EXPECT_TRUE (engine.isPatternFrozen (patternId));

    const auto frozen = pattern();
    const juce::File file (frozen.freezeFile);
    EXPECT_EQ (file.getParentDirectory(), scratch().getChildFile ("Song/Samples"));
    EXPECT_TRUE (file.getFileName().matchesWildcard ("Freeze_Verse_AB_????????.wav", false)) << file.getFileName();
    // A question mark in the wildcard accepts any character, so the eight-character suffix is
    // checked again for lower-case hex digits.
    EXPECT_TRUE (file.getFileNameWithoutExtension().getLastCharacters (8).containsOnly ("0123456789abcdef"));
    EXPECT_EQ (soxi ("-e", file), "Floating Point PCM");
    EXPECT_EQ (soxi ("-b", file), "32");
    EXPECT_EQ (soxi ("-c", file), "2");
    EXPECT_EQ (soxi ("-s", file), "1500");
    EXPECT_EQ (soxi ("-r", file), "44100");
    EXPECT_EQ (frozen.freezePassSamples, 1000);
    EXPECT_EQ (frozen.freezeTotalSamples, 1500);
    EXPECT_EQ (frozen.freezeSampleRate, 44100.0);
    EXPECT_EQ (frozen.freezeBpm, 120.0);
    // The commit was given track index 1, but the pattern stores that track's id, so the index is
    // translated before comparing.
    int secondTrackId = 0;
    engine.readProject ([&] (const Project& p) { secondTrackId = p.tracks[1].id; });
    EXPECT_EQ (frozen.freezeTrackId, secondTrackId);

    // A second freeze makes a new file; the first, written here and saved
    // nowhere, is no longer used and goes.
    ASSERT_TRUE (engine.commitPatternFreeze (patternId, 1, audio, *job).ok);
    // The earlier copy still holds the first path, while pattern() reads the project anew.
    EXPECT_NE (pattern().freezeFile, frozen.freezeFile);
    EXPECT_FALSE (file.existsAsFile());
    const juce::File second (pattern().freezeFile);
    EXPECT_TRUE (second.existsAsFile());

    EXPECT_TRUE (engine.unfreezePattern (patternId));
    EXPECT_FALSE (engine.isPatternFrozen (patternId));
    const auto thawed = pattern();
    EXPECT_FALSE (thawed.frozen);
    EXPECT_TRUE (thawed.freezeFile.isEmpty());
    EXPECT_EQ (thawed.freezeTrackId, -1);
    EXPECT_FALSE (second.existsAsFile()) << "the file nothing uses any more goes with the freeze";

    const auto before = engine.getEditGeneration();
    EXPECT_FALSE (engine.unfreezePattern (patternId));
    EXPECT_EQ (engine.getEditGeneration(), before) << "unfreezing a pattern that is not frozen changes nothing";
}

TEST_F (PatternFreeze, CommitsRefuseEmptyRendersAndDeletedPatterns)
{
    juce::String error;
    auto job = engine.createPatternFreezeJob (patternId, 0, error);
    ASSERT_NE (job, nullptr) << error;
    juce::AudioBuffer<float> audio (2, 100);
    audio.clear();

    EXPECT_EQ (engine.commitPatternFreeze (patternId, 0, audio, *job).error, "The render produced no audio.");

    // With a pass length set, the next refusal has to come from the missing pattern and not from
    // an empty render.
    job->passSamples = 50;
    const auto before = engine.copyProject();
    engine.mutateProject ([&] (Project& p) { p.patterns.erase (p.patterns.begin()); });
    const auto outcome = engine.commitPatternFreeze (patternId, 0, audio, *job);
    EXPECT_FALSE (outcome.ok);
    EXPECT_EQ (outcome.error, "The pattern was deleted while it was being frozen.");
    EXPECT_FALSE (scratch().getChildFile ("Song/Samples").exists()) << "nothing is written for a deleted pattern";
}

TEST_F (PatternFreeze, AFrozenPatternNeedsItsFileAndAPass)
{
    engine.mutateProject ([&] (Project& p) {
        p.patterns[0].frozen = true;
        p.patterns[0].freezePassSamples = 10;
    });
    EXPECT_FALSE (engine.isPatternFrozen (patternId)) << "no file";
    // Now the path is there and the pass length is zero. Either gap alone makes the frozen flag
    // count for nothing.
    engine.mutateProject ([&] (Project& p) {
        p.patterns[0].freezeFile = "/x.wav";
        p.patterns[0].freezePassSamples = 0;
    });
    EXPECT_FALSE (engine.isPatternFrozen (patternId)) << "no pass";
    EXPECT_FALSE (engine.isPatternFrozen (12345));
}

TEST_F (PatternFreeze, AWholeFreezeRendersTheNotesNotTheOldFreeze)
{
    const auto outcome = engine.freezePattern (patternId, -1);
    ASSERT_TRUE (outcome.ok) << outcome.error;
    const auto first = pattern();
    // Four beats at 120 BPM last 2 seconds, and 2 * 44100 gives 88200 frames. The total may be
    // longer, since it also covers the tail after the pass.
    EXPECT_EQ (first.freezePassSamples, 88200) << "4 beats at 120 BPM";
    EXPECT_GE (first.freezeTotalSamples, first.freezePassSamples);
    EXPECT_EQ (first.freezeTrackId, engine.copyProject().tracks[0].id);

    ASSERT_TRUE (engine.freezePattern (patternId, -1).ok);
    EXPECT_EQ (pattern().freezePassSamples, 88200);
    EXPECT_NE (pattern().freezeFile, first.freezeFile);
}

TEST_F (PatternFreeze, UnfreezingLetsGoOfTheAudioAndOnlyOfFilesWrittenHereAndSavedNowhere)
{
    engine.prepare (44100.0, 512);
    auto& pool = engine.getClipPool();
    const auto poolSize = pool.size();
    const auto samples = scratch().getChildFile ("Song/Samples");
    const auto freezeFiles = [&] { return samples.findChildFiles (juce::File::findFiles, false, "Freeze_*").size(); };

    // Each cycle plays the frozen audio, so a player holds it too.
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        ASSERT_TRUE (engine.freezePattern (patternId, -1).ok);
        const auto path = pattern().freezeFile;
        // Only a weak reference is kept. A shared_ptr held here would keep the audio alive, and
        // the expiry check below could not pass.
        std::weak_ptr<AudioAsset> audio = pool.get (path);
        ASSERT_FALSE (audio.expired());
        engine.setPositionBeats (0.0);
        engine.setPlaying (true);
        juce::AudioBuffer<float> block (2, 512);
        // 20 blocks of 512 frames are 10240 frames, about 0.23 s of the 2 s pass, so playback
        // stops in the middle of the frozen audio.
        for (int b = 0; b < 20; ++b)
            engine.renderOfflineBlock (block);
        engine.setPlaying (false);
        ASSERT_NE (engine.frozenPlayer (0)->asset, nullptr) << "the player took the audio";

        ASSERT_TRUE (engine.unfreezePattern (patternId));
        EXPECT_TRUE (audio.expired()) << "cycle " << cycle << ": the decoded audio is freed";
        EXPECT_EQ (pool.get (path), nullptr);
        EXPECT_EQ (pool.size(), poolSize);
        EXPECT_FALSE (juce::File (path).exists()) << "cycle " << cycle;
    }
    EXPECT_EQ (freezeFiles(), 0);

    // A file the saved song refers to stays when the song stops using it.
    ASSERT_TRUE (engine.freezePattern (patternId, -1).ok);
    // The path is read before unfreezing, which clears it in the pattern.
    const juce::File saved (pattern().freezeFile);
    juce::String error;
    ASSERT_TRUE (engine.saveProject (scratch().getChildFile ("Song.velmora"), &error)) << error;
    ASSERT_TRUE (engine.unfreezePattern (patternId));
    EXPECT_TRUE (saved.existsAsFile()) << "the saved song still plays it";

    // Nor does a freeze file a loaded song brought, nor anything else there.
    const auto other = samples.getChildFile ("Freeze_Other_0123abcd.wav");
    ASSERT_TRUE (saved.copyFileTo (other));
    // The path goes straight into the project without a commit, the way a loaded song would bring
    // it.
    engine.mutateProject ([&] (Project& p) {
        p.patterns[0].frozen = true;
        p.patterns[0].freezeFile = other.getFullPathName();
        p.patterns[0].freezePassSamples = 1000;
    });
    ASSERT_TRUE (engine.unfreezePattern (patternId));
    EXPECT_TRUE (other.existsAsFile());

    // A freeze never saved goes when another song is loaded in its place.
    ASSERT_TRUE (engine.freezePattern (patternId, -1).ok);
    const juce::File unsaved (pattern().freezeFile);
    ASSERT_TRUE (unsaved.existsAsFile());
    // Loading replaces the song without an unfreeze. The last freeze's file is named by no saved
    // song and goes; the one Song.velmora names stays.
    engine.loadProject (Project {});
    EXPECT_FALSE (unsaved.exists());
    EXPECT_TRUE (saved.existsAsFile());
}
