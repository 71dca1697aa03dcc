/*
 * Exercises the path from an audio file or a live input to a clip in the song, both through
 * AudioEngine and through the command-line tool. The import tests check the copied file, the
 * clip's fields and what a refusal leaves behind. The recording tests push known input through the
 * device callback. Arming, stopping and finishing a take are shared between the audio callback and
 * recordingHousekeeping(), so the order of the two calls decides which slot state a test sees. The
 * tool tests run whole commands and read back their JSON, warnings and saved songs.
 */
#include "document/AudioFileFrames.h"
#include "tests/engine/ClipTestSupport.h"

#include "document/ProjectSerializer.h"

#include <csignal>
#include <cstring>
#include <functional>
#include <iostream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace velmora
{
namespace
{
// Shared by the engine and most of the generated files, so frame counts carry over unchanged. At
// 120 BPM one beat is 24,000 frames.
constexpr double kRate = 48000.0;

// Gives each test a song with two tracks: index 0 is the audio track that test::audioSong()
// brings, index 1 is a tracker track, which cannot hold audio clips. Tests rely on these indices.
class ClipImportTest : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        auto song = test::audioSong();
        Track tracker;
        tracker.id = song.takeNextId();
        tracker.name = "Lead";
        song.tracks.push_back (tracker);
        // The samples folder is derived from the song's path, so the path has to be set before the
        // project is loaded.
        song.filePath = scratch().getChildFile ("Song.velmora").getFullPathName();
        engine.prepare (kRate, 512);
        engine.loadProject (song);
    }

    // Spelled out by hand, so that the folder layout is checked against a fixed expectation:
    // Song.velmora keeps its samples in Song/Samples beside it.
    juce::File sampleFolder() const { return scratch().getChildFile ("Song").getChildFile ("Samples"); }

    AudioEngine engine { AudioEngine::Role::offline };
};

TEST_F (ClipImportTest, CopiesIntoTheSampleFolderAndAddsATonalClip)
{
    const auto file = scratch().getChildFile ("in").getChildFile ("Drum Loop 120bpm.wav");
    test::writeTestWav (file, test::sineBuffer (2, (int) kRate * 2, kRate, 220.0), kRate);

    // A marker value: a successful import must not write to the error string.
    juce::String error ("untouched");
    const auto id = engine.importAudioClipToTrack (file, 0, 8.0, &error);
    ASSERT_GE (id, 0);
    EXPECT_EQ (error, "untouched");

    const auto p = engine.copyProject();
    ASSERT_EQ (p.audioClips.size(), 1u);
    const auto& clip = p.audioClips[0];
    EXPECT_EQ (clip.id, id);
    EXPECT_EQ (clip.trackIndex, 0);
    EXPECT_EQ (clip.startBeat, 8.0);
    EXPECT_EQ (clip.sourceBPM, 120.0);
    EXPECT_TRUE (clip.syncToProjectBPM);
    EXPECT_EQ (clip.stretchMode, 1);
    EXPECT_EQ (clip.label, "Drum Loop 120bpm");
    // Two seconds at 120 BPM are 2 * 120 / 60 = 4 beats.
    EXPECT_DOUBLE_EQ (clip.lengthBeats, 4.0);

    const juce::File copy (clip.filePath);
    EXPECT_EQ (copy.getParentDirectory(), sampleFolder());
    const auto name = copy.getFileName();
    EXPECT_TRUE (name.startsWith ("Drum Loop 120bpm_")) << name;
    EXPECT_TRUE (name.endsWith (".wav")) << name;
    // The name is the original stem and an underscore (17 characters), then eight more characters,
    // then ".wav", 29 in all. The eight are not compared, because only their number is fixed.
    EXPECT_EQ (name.length(), juce::String ("Drum Loop 120bpm_").length() + 8 + 4);
    // The pool loads in the background, so its entry can be checked for readiness only after the
    // wait.
    EXPECT_TRUE (engine.getClipPool().waitForPendingLoads (10000));
    EXPECT_TRUE (engine.getClipPool().get (clip.filePath)->ready);
}

TEST_F (ClipImportTest, NonAudioTargetGetsANewAudioTrackNamedAfterTheFile)
{
    const auto file = scratch().getChildFile ("A very long name for a sample.WAV");
    test::writeTestWav (file, test::sineBuffer (1, 4800, kRate, 220.0), kRate);

    // Track 1 is the tracker track, so the engine has to append an audio track. The negative beat
    // must be clamped to 0, and a null error pointer must be accepted.
    ASSERT_GE (engine.importAudioClipToTrack (file, 1, -3.0, nullptr), 0);
    const auto p = engine.copyProject();
    ASSERT_EQ (p.tracks.size(), 3u);
    // The track name is the file's stem cut to its first 18 characters.
    EXPECT_EQ (p.tracks[2].name, "A very long name f");
    EXPECT_TRUE (p.tracks[2].isAudio);
    EXPECT_EQ (p.tracks[2].trackType, (int) TrackType::AudioTrack);
    // Each scene row needs one slot per track, so adding a track must widen it from two to three.
    EXPECT_EQ (p.liveSceneSlots[0].size(), 3u);
    EXPECT_EQ (p.audioClips[0].trackIndex, 2);
    EXPECT_EQ (p.audioClips[0].startBeat, 0.0);
    // 0.1 s is shorter than a beat: one-shot at its own speed.
    EXPECT_FALSE (p.audioClips[0].syncToProjectBPM);
    // 0.1 s at 120 BPM is 0.2 beats, but the clip gets a quarter of a beat.
    EXPECT_DOUBLE_EQ (p.audioClips[0].lengthBeats, 0.25);
    // The source ends in ".WAV"; the copy's extension is written in lower case.
    EXPECT_TRUE (juce::File (p.audioClips[0].filePath).getFileName().endsWith (".wav"));
}

TEST_F (ClipImportTest, NameOfOnlyIllegalCharactersIsCopiedAsAudio)
{
    // No character of this stem survives in the copy's name, so the stem falls back to "audio".
    // The mixed-case extension must still be recognised.
    const auto file = scratch().getChildFile ("#@;,.Wav");
    test::writeTestWav (file, test::sineBuffer (2, 4800, kRate, 220.0), kRate);

    ASSERT_GE (engine.importAudioClipToTrack (file, 0, 0.0, nullptr), 0);
    const auto name = juce::File (engine.copyProject().audioClips[0].filePath).getFileName();
    EXPECT_TRUE (name.startsWith ("audio_")) << name;
    EXPECT_TRUE (name.endsWith (".wav")) << name;
    EXPECT_EQ (name.length(), 6 + 8 + 4) << name;
}

TEST_F (ClipImportTest, FailuresSayWhyAndLeaveTheSongAlone)
{
    // Read before the failing imports and compared after them, ahead of the deliberate edit
    // further down: a refused import must not count as an edit.
    const auto generation = engine.getEditGeneration();
    juce::String error;
    EXPECT_EQ (engine.importAudioClipToTrack (scratch().getChildFile ("missing.wav"), 0, 0.0, &error), -1);
    EXPECT_EQ (error, "Unsupported or missing audio file.");

    // The file exists but gets the same message as a missing one, whereas bogus.wav below gets as
    // far as having its headers read.
    const auto text = scratch().getChildFile ("notes.m4a");
    text.replaceWithText ("x");
    EXPECT_EQ (engine.importAudioClipToTrack (text, 0, 0.0, &error), -1);
    EXPECT_EQ (error, "Unsupported or missing audio file.");

    const auto bogus = scratch().getChildFile ("bogus.wav");
    bogus.replaceWithText ("not audio at all");
    EXPECT_EQ (engine.importAudioClipToTrack (bogus, 0, 0.0, &error), -1);
    EXPECT_EQ (error, "Could not read audio file headers.");
    const auto slow = scratch().getChildFile ("slow.wav");
    // The header is readable and names a rate of 1 Hz, so this reaches the sample rate check
    // rather than the header error.
    test::writeRawWav (slow, 1, 1, 8000);
    EXPECT_EQ (engine.importAudioClipToTrack (slow, 0, 0.0, &error), -1);
    EXPECT_EQ (error, "The audio file's sample rate of 1 Hz is below the lowest the program reads (1000 Hz).");
    // 4 MB at 1 kHz and one byte a frame: brought to the song's rate it would
    // take gigabytes, which the pool refuses only once the clip is in the song.
    const auto dense = scratch().getChildFile ("dense.wav");
    // 4,000,000 frames at 1000 Hz last 4000 s, which is 192,000,000 frames at 48 kHz. The file
    // itself is 4,000,000 bytes and a header, shown as 3.8 MB.
    test::writeRawWav (dense, 1000, 1, 4000000, 0, 8);
    EXPECT_EQ (engine.importAudioClipToTrack (dense, 0, 0.0, &error), -1);
    EXPECT_TRUE (error.startsWith ("The audio file would take ")) << error;
    // The limit depends on the size of the file, so the expected text is built from the same
    // allowance function instead of a fixed number.
    EXPECT_TRUE (error.contains (" more than a file of 3.8 MB may take ("
                                 + juce::File::descriptionOfSizeInBytes (audioDecodeAllowance (dense.getSize())) + ")."))
        << error;
    EXPECT_EQ (engine.getEditGeneration(), generation);

    // A full song and a tracker target: no clip, and the copy made for it goes again.
    engine.mutateProject ([] (Project& p) {
        // With every track place taken, the import can't append the audio track that a tracker
        // target needs.
        while ((int) p.tracks.size() < kMaxTracks)
            p.tracks.push_back (Track {});
    });
    const auto file = scratch().getChildFile ("ok.wav");
    test::writeTestWav (file, test::sineBuffer (1, 4800, kRate, 220.0), kRate);
    // This refusal returns -1 without a message, so the earlier text must still be there.
    error = "before";
    EXPECT_EQ (engine.importAudioClipToTrack (file, 1, 0.0, &error), -1);
    EXPECT_EQ (error, "before");
    EXPECT_TRUE (engine.copyProject().audioClips.empty());
    // The pattern matches the stem and underscore that a copy of ok.wav would carry, so a leftover
    // is found whatever its last eight characters are.
    EXPECT_EQ (sampleFolder().findChildFiles (juce::File::findFiles, false, "ok_*.wav").size(), 0);
}

// A disk that fills during the copy: a small tmpfs where this test may mount
// one (as root), and a file-size limit, which the kernel enforces as it
// enforces a full disk, everywhere.
TEST_F (ClipImportTest, ACopyThatDoesNotFitSaysSoAndLeavesNothing)
{
    const auto file = scratch().getChildFile ("in").getChildFile ("Long.wav");
    // Written before either limit applies and outside the small disk, so only the copy can run out
    // of room. It is well over 64 KiB in size.
    test::writeTestWav (file, test::sineBuffer (2, (int) kRate * 2, kRate, 220.0), kRate); // about 384 KB

    // Moves the song to songFile, so that the copy goes to a folder under the limit being tested,
    // then expects the import to fail with the given reason and leave no partial file, clip or
    // edit.
    const auto expectNothingCopied = [&] (const juce::File& songFile, const char* disk, const char* reason)
    {
        engine.mutateProject ([&] (Project& p) { p.filePath = songFile.getFullPathName(); });
        // Read after the path change, because that change is itself an edit of the project.
        const auto generation = engine.getEditGeneration();
        juce::String error;
        EXPECT_EQ (engine.importAudioClipToTrack (file, 0, 0.0, &error), -1) << disk;
        EXPECT_EQ (error, juce::String ("Failed to copy audio file into project pool: ") + reason + ".") << disk;
        const auto folder = getProjectSamplesFolder (songFile);
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 0) << disk << ": nothing left in Samples";
        EXPECT_EQ (engine.getEditGeneration(), generation) << disk;
        EXPECT_TRUE (engine.copyProject().audioClips.empty()) << disk;
    };

    const auto small = scratch().getChildFile ("small-disk");
    ASSERT_TRUE (small.createDirectory());
    // Mounting needs privileges. A process that is not root skips the attempt, and a root process
    // that is refused, as in some containers, also takes the fallback message.
    if (::geteuid() == 0 && ::mount ("tmpfs", small.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=64k") == 0)
    {
        expectNothingCopied (small.getChildFile ("Song.velmora"), "a 64 KiB tmpfs", "the disk is full");
        EXPECT_EQ (::umount2 (small.getFullPathName().toRawUTF8(), MNT_DETACH), 0); // detached even while a reader holds a file there
    }
    else
        std::cout << "[ NOTE     ] no tmpfs could be mounted here; the file-size limit stands in\n";

    // The file-size limit belongs to the whole process, so the old value is kept and put back for
    // the tests that follow.
    struct rlimit before {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &before), 0);
    // The default action of SIGXFSZ ends the process, so it has to be ignored before the limit is
    // lowered.
    auto* const previousHandler = std::signal (SIGXFSZ, SIG_IGN); // a refused write then fails with EFBIG
    auto limited = before;
    // Only the soft limit is lowered. With the hard limit unchanged, an unprivileged process may
    // raise it again afterwards.
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limited), 0);
    expectNothingCopied (scratch().getChildFile ("limited").getChildFile ("Song.velmora"), "a 64 KiB file-size limit",
                         "the file is larger than this disk or system allows");
    // The limit is lifted before the old signal handler returns, so no write can meet the limit
    // with the default action in place.
    EXPECT_EQ (::setrlimit (RLIMIT_FSIZE, &before), 0);
    std::signal (SIGXFSZ, previousHandler);
}

// --- recording ------------------------------------------------------------------
class RecordingTest : public ClipImportTest
{
protected:
    // Leaves track 0 armed on a stereo pair starting at input 0, with a slot waiting for the
    // transport. Slot states checked in these tests are 0 for free, 1 for armed and 3 for a take
    // that has ended and awaits housekeeping.
    void SetUp() override
    {
        ClipImportTest::SetUp();
        // No device is open, so the engine has to be told how many inputs there are before a track
        // can record from them.
        engine.setInputChannelCountOverride (2);
        engine.setTrackAudioInput (0, 0, true);
        ASSERT_TRUE (engine.setTrackRecordArm (0, true));
        // Arming only sets the track's switch; it is housekeeping that prepares a slot and its
        // file. Without this call no slot would be in state 1.
        engine.recordingHousekeeping();
        ASSERT_EQ (engine.recSlot (0).state.load(), 1);
    }

    // Plays `frames` of the known input through the device callback.
    void feed (const juce::AudioBuffer<float>& input, int from, int frames, int block = 512)
    {
        juce::AudioBuffer<float> out (2, block);
        const juce::AudioIODeviceCallbackContext context {};
        for (int done = 0; done < frames; done += block)
        {
            // The last block may be short: 24,000 frames are 46 blocks of 512 and one of 448. The
            // caller must keep from + frames within the input buffer.
            const auto n = juce::jmin (block, frames - done);
            const float* ins[2] = { input.getReadPointer (0, from + done), input.getReadPointer (1, from + done) };
            engine.audioDeviceIOCallbackWithContext (ins, 2, out.getArrayOfWritePointers(), 2, n, context);
        }
    }

    // Four seconds are 192,000 frames, enough for the longest feed in these tests, 180 * 1024 =
    // 184,320 frames.
    juce::AudioBuffer<float> input = test::sineBuffer (2, (int) kRate * 4, kRate, 330.0);
};

TEST_F (RecordingTest, TakeHoldsTheInputAndBecomesAClipAtTheStartBeat)
{
    engine.requestLocate (2.0);
    engine.setPlaying (true);
    feed (input, 0, 24000);
    EXPECT_TRUE (engine.isTrackRecording (engine.copyProject().tracks[0].id));
    EXPECT_GT (engine.trackInputLevel (engine.copyProject().tracks[0].id), 0.4f);
    engine.setPlaying (false);
    // The audio callback ends the take, so one more block must run after the transport stops. Its
    // 512 frames are not part of the take, which stays at 24,000.
    feed (input, 24000, 512);
    EXPECT_EQ (engine.recSlot (0).state.load(), 3);
    // Disarmed before housekeeping, so that the finished take becomes a clip without the track
    // being armed for another.
    engine.setTrackRecordArm (0, false);
    engine.recordingHousekeeping();

    const auto p = engine.copyProject();
    ASSERT_EQ (p.audioClips.size(), 1u);
    const auto& clip = p.audioClips[0];
    EXPECT_EQ (clip.label, "Rec 1");
    EXPECT_EQ (clip.startBeat, 2.0);
    EXPECT_EQ (clip.sourceTotalSamples, 24000);
    EXPECT_EQ (clip.sourceEndSample, 24000);
    EXPECT_FALSE (clip.syncToProjectBPM);
    EXPECT_NEAR (clip.lengthBeats, 24000 / kRate * 120.0 / 60.0, 1e-9);

    const juce::File take (clip.filePath);
    EXPECT_TRUE (take.getFileName().startsWith ("Rec_Vox_")) << take.getFileName();
    EXPECT_EQ (take.getParentDirectory(), sampleFolder());

    double rate = 0.0;
    const auto written = test::readTestWav (take, &rate);
    EXPECT_EQ (rate, kRate);
    ASSERT_EQ (written.getNumChannels(), 2);
    ASSERT_EQ (written.getNumSamples(), 24000);
    // The tolerance is 2^-22, two steps of a 24-bit sample, which a take stored with 16 bits would
    // miss. The stride of 7 keeps the check quick while landing on different places in successive
    // blocks.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 24000; i += 7)
            ASSERT_NEAR (written.getSample (c, i), input.getSample (c, i), 1.0 / (1 << 22)) << c << " " << i;
}

TEST_F (RecordingTest, SecondTakeIsNumberedAndShortTakesAreDeleted)
{
    int announced = 0;
    engine.onTakeRecorded = [&announced] { ++announced; };
    for (int take = 0; take < 2; ++take)
    {
        engine.setPlaying (true);
        // 4800 frames are 100 ms, long enough to be kept.
        feed (input, 0, 4800);
        engine.setPlaying (false);
        feed (input, 0, 512);
        engine.recordingHousekeeping(); // finishes the take, re-arms the track
    }
    auto p = engine.copyProject();
    ASSERT_EQ (p.audioClips.size(), 2u);
    EXPECT_EQ (p.audioClips[0].label, "Rec 1");
    EXPECT_EQ (p.audioClips[1].label, "Rec 2");

    // 1024 samples are under 50 ms: the file goes, no clip comes.
    const auto armedFile = engine.recSlot (0).filePath;
    engine.setPlaying (true);
    // 1024 frames at 48 kHz last about 21 ms; the limit of 50 ms is 2400 frames.
    feed (input, 0, 1024);
    engine.setPlaying (false);
    feed (input, 0, 512);
    engine.recordingHousekeeping();
    EXPECT_EQ (engine.copyProject().audioClips.size(), 2u);
    EXPECT_FALSE (juce::File (armedFile).exists());
    EXPECT_EQ (announced, 2) << "a dropped take adds no clip and is not announced";
}

// 50 ms at 22050 Hz is 1102.5 samples: 1102 is too short, 1103 is kept.
TEST_F (RecordingTest, ShortTakeLimitIsNotRoundedDown)
{
    engine.setTrackRecordArm (0, false);
    // The first pass stops the armed slot and the second frees it, so no slot opened at 48 kHz is
    // left when the engine is prepared at the new rate.
    engine.recordingHousekeeping();
    engine.recordingHousekeeping();
    engine.prepare (22050.0, 512);
    ASSERT_TRUE (engine.setTrackRecordArm (0, true));

    for (const auto& [frames, kept] : { std::pair { 1102, false }, std::pair { 1103, true } })
    {
        engine.recordingHousekeeping();
        ASSERT_EQ (engine.recSlot (0).state.load(), 1);
        const auto take = engine.recSlot (0).filePath;
        engine.setPlaying (true);
        // Using the frame count as the block size sends the whole take in one callback, so its
        // length is exactly 1102 or 1103.
        feed (input, 0, frames, frames);
        engine.setPlaying (false);
        feed (input, 0, 512);
        engine.recordingHousekeeping();
        // The counts are totals: the first take is dropped and leaves none, the second leaves one.
        EXPECT_EQ (engine.copyProject().audioClips.size(), kept ? 1u : 0u) << frames;
        EXPECT_EQ (juce::File (take).exists(), kept) << frames;
    }
}

TEST_F (RecordingTest, RefusedSamplesAreLostNotWritten)
{
    // A writer whose disk thread has stalled fills its buffer and then refuses.
    engine.getRecordWriterThread().stopThread (1000);
    engine.setPlaying (true);
    feed (input, 0, 180 * 1024);
    engine.setPlaying (false);
    feed (input, 0, 512);
    const auto handed = engine.recSlot (0).samplesWritten.load();
    const auto lost = engine.recSlot (0).samplesLost.load();
    EXPECT_LT (handed, 131072);
    // Each frame is counted once, as handed over or as lost. With fewer than 131,072 handed over,
    // at least 53,249 are lost.
    EXPECT_EQ (handed + lost, 180 * 1024);
    EXPECT_EQ (engine.getRecordedSamplesLost(), lost);

    engine.setTrackRecordArm (0, false);
    engine.recordingHousekeeping();
    const auto p = engine.copyProject();
    ASSERT_EQ (p.audioClips.size(), 1u);
    EXPECT_EQ (p.audioClips[0].sourceTotalSamples, handed);
    // Finishing the take must still bring all buffered frames to the file, and the clip's length
    // must agree with the file rather than with the time played.
    EXPECT_EQ (test::readTestWav (juce::File (p.audioClips[0].filePath)).getNumSamples(), handed);
}

TEST_F (RecordingTest, DisarmingStopsArmedAndRecordingSlots)
{
    // Armed, then disarmed before the transport rolls: nothing is kept.
    const auto armedFile = engine.recSlot (0).filePath;
    engine.setTrackRecordArm (0, false);
    engine.recordingHousekeeping();
    // A slot that never rolled takes two passes to clear: the first moves it from 1 to 3, the
    // second deletes its file and returns it to 0.
    EXPECT_EQ (engine.recSlot (0).state.load(), 3);
    engine.recordingHousekeeping();
    EXPECT_EQ (engine.recSlot (0).state.load(), 0);
    EXPECT_FALSE (juce::File (armedFile).exists());

    // Recording, then disarmed: the audio thread ends the take.
    engine.setTrackRecordArm (0, true);
    engine.recordingHousekeeping();
    engine.setPlaying (true);
    feed (input, 0, 4800);
    engine.setTrackRecordArm (0, false);
    engine.recordingHousekeeping();
    // While a take is running, housekeeping only asks for a stop. The slot reaches state 3 in the
    // next audio callback, so that the writer is not ended from another thread in the middle of a
    // block.
    EXPECT_TRUE (engine.recSlot (0).stopRequest.load());
    feed (input, 0, 512);
    EXPECT_EQ (engine.recSlot (0).state.load(), 3);
    engine.recordingHousekeeping();
    EXPECT_EQ (engine.copyProject().audioClips.size(), 1u);
}

TEST_F (RecordingTest, ArmingNeedsAnInputThatTheDeviceHas)
{
    // Channel -1 means that no input is chosen, so arming is refused outright.
    engine.setTrackAudioInput (0, -1, false);
    EXPECT_FALSE (engine.setTrackRecordArm (0, true));
    EXPECT_FALSE (engine.setTrackRecordArm (1, true)); // a tracker track

    // A stereo pair starting on the last channel has no second channel.
    engine.setTrackAudioInput (0, 1, true);
    // The switch itself is accepted, because an input is chosen. The missing second channel shows
    // later, when housekeeping leaves all slots free.
    EXPECT_TRUE (engine.setTrackRecordArm (0, true));
    engine.recordingHousekeeping(); // stops the old slot
    engine.recordingHousekeeping();
    for (int s = 0; s < AudioEngine::kNumRecSlots; ++s)
        EXPECT_EQ (engine.recSlot (s).state.load(), 0) << s;
}

TEST_F (RecordingTest, OnlyAudioTracksRecordWhateverTheSongSays)
{
    // A song can carry an arm switch on a track that cannot record.
    engine.setTrackRecordArm (0, false);
    engine.mutateProject ([] (Project& p) {
        // Written straight into the project, since setTrackRecordArm() would refuse a tracker
        // track. Housekeeping has to check the track type itself.
        p.tracks[1].audioInputChannel = 0;
        p.tracks[1].recordArmed = true;
    });
    engine.recordingHousekeeping();
    engine.recordingHousekeeping();
    for (int s = 0; s < AudioEngine::kNumRecSlots; ++s)
        EXPECT_EQ (engine.recSlot (s).state.load(), 0) << s;
}

// A device with 40 inputs and 10 outputs: the capture sees the first 32
// inputs only, and no output past the stereo mix keeps what it held.
TEST_F (RecordingTest, TheCallbackTakesAtMost32InputsAndClearsEveryOtherOutput)
{
    engine.setInputChannelCountOverride (40);
    // All 40 inputs carry the same signal, so a silent channel 32 can only come from the limit and
    // not from its content.
    std::vector<const float*> ins (40, input.getReadPointer (0));
    juce::AudioBuffer<float> out (10, 512);

    for (const auto& [channel, heard] : { std::pair { 31, true }, std::pair { 32, false } })
    {
        engine.setTrackAudioInput (0, channel, false);
        ASSERT_TRUE (engine.setTrackRecordArm (0, true));
        engine.recordingHousekeeping(); // stops the slot on the old input
        engine.recordingHousekeeping();
        // The new slot may be opened while the old one is still stopping, so it can be slot 0 or
        // slot 1. A sum of 1 means that one is armed and the other free.
        ASSERT_EQ (engine.recSlot (0).state.load() + engine.recSlot (1).state.load(), 1) << channel;

        // Filled with ones, so that an output the callback fails to write shows up as a level of
        // 1.
        for (int c = 0; c < 10; ++c)
            juce::FloatVectorOperations::fill (out.getWritePointer (c), 1.0f, 512);
        engine.audioDeviceIOCallbackWithContext (ins.data(), 40, out.getArrayOfWritePointers(), 10, 512, {});

        const auto level = engine.trackInputLevel (engine.copyProject().tracks[0].id);
        if (heard)
            EXPECT_GT (level, 0.4f) << channel;
        else
            EXPECT_EQ (level, 0.0f) << channel;
        // Channels 0 and 1 carry the stereo mix; the remaining ones must be cleared.
        for (int c = 2; c < 10; ++c)
            EXPECT_EQ (out.getMagnitude (c, 0, 512), 0.0f) << c;
    }
}

TEST_F (RecordingTest, DeviceLatencyIsSkippedByTheClipStart)
{
    struct LatencyDevice : juce::AudioIODevice
    {
        LatencyDevice() : juce::AudioIODevice ("fake", "fake") {}
        juce::StringArray getOutputChannelNames() override { return { "1", "2" }; }
        juce::StringArray getInputChannelNames() override { return { "1", "2" }; }
        juce::Array<double> getAvailableSampleRates() override { return { kRate }; }
        juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
        int getDefaultBufferSize() override { return 512; }
        juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
        void close() override {}
        bool isOpen() override { return true; }
        void start (juce::AudioIODeviceCallback*) override {}
        void stop() override {}
        bool isPlaying() override { return true; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return 512; }
        double getCurrentSampleRate() override { return kRate; }
        int getCurrentBitDepth() override { return 24; }
        // The value is a bit mask: 3 sets bits 0 and 1, the first two channels.
        juce::BigInteger getActiveOutputChannels() const override { return 3; }
        juce::BigInteger getActiveInputChannels() const override { return 3; }
        int getOutputLatencyInSamples() override { return 300; }
        int getInputLatencyInSamples() override { return 200; }
    } device;
    // The engine learns the latencies here, so this has to come before the take is recorded.
    engine.audioDeviceAboutToStart (&device);
    engine.recordingHousekeeping();

    engine.setPlaying (true);
    feed (input, 0, 4800);
    engine.setPlaying (false);
    feed (input, 0, 512);
    engine.setTrackRecordArm (0, false);
    engine.recordingHousekeeping();
    const auto p = engine.copyProject();
    ASSERT_EQ (p.audioClips.size(), 1u);
    // 300 frames of output latency and 200 of input latency put the performance 500 frames late in
    // the file. The clip starts there, which leaves 4800 - 500 = 4300 frames, about 0.18 beats at
    // 120 BPM.
    EXPECT_EQ (p.audioClips[0].sourceStartSample, 500);
    EXPECT_NEAR (p.audioClips[0].lengthBeats, 4300 / kRate * 2.0, 1e-9);
}

// --- harness ---------------------------------------------------------------------
class ClipVtoolTest : public test::TempHomeTest
{
protected:
    // Runs a command that must succeed and print nothing but strict JSON on standard output. It
    // uses EXPECT, since the fatal ASSERT forms cannot be used in a function that returns a value.
    juce::var run (const juce::StringArray& args)
    {
        juce::String out, err;
        EXPECT_EQ (test::runVtool (args, &out, &err), 0) << err;
        EXPECT_TRUE (test::isStrictJson (out)) << out;
        return juce::JSON::parse (out);
    }

    // Writes the song afresh on each call to the same path, so every command starts from an
    // unchanged song.
    juce::File song()
    {
        const auto file = scratch().getChildFile ("in.velmora");
        scratch().createDirectory();
        EXPECT_TRUE (ProjectSerializer::saveToFile (test::audioSong(), file));
        return file;
    }
};

TEST_F (ClipVtoolTest, ClipInfoImportAndRecord)
{
    const auto audio = scratch().getChildFile ("Loop 128bpm.wav");
    test::writeTestWav (audio, test::sineBuffer (2, (int) (7.5 * kRate), kRate, 220.0), kRate, 24);

    const auto info = run ({ "clip-info", audio.getFullPathName(), "--bpm", "120" });
    // The tempo comes from the file and not from --bpm: 7.5 s at 128 BPM are 16 beats, where 120
    // BPM would give 15.
    EXPECT_EQ ((double) info["bpm"], 128.0);
    EXPECT_EQ ((double) info["beats"], 16.0);
    EXPECT_EQ ((int) info["source"], 1);

    const auto imported = scratch().getChildFile ("imported.velmora");
    const auto import = run ({ "import-audio", song().getFullPathName(), audio.getFullPathName(), "--track", "0",
                               "--beat", "4", imported.getFullPathName() });
    EXPECT_TRUE ((bool) import["decoded"]);
    EXPECT_EQ ((double) import["clip"]["startBeat"], 4.0);
    Project back;
    // The saved song is loaded again, so the check covers what reached the disk and not just the
    // command's report.
    ASSERT_TRUE (ProjectSerializer::loadFromFile (imported, back));
    ASSERT_EQ (back.audioClips.size(), 1u);
    EXPECT_TRUE (juce::File (back.audioClips[0].filePath).existsAsFile());

    const auto recorded = scratch().getChildFile ("recorded.velmora");
    const auto take = run ({ "record", song().getFullPathName(), audio.getFullPathName(), "--track", "0", "--seconds",
                             "1", recorded.getFullPathName() });
    EXPECT_EQ ((juce::String) take["clip"]["label"], "Rec 1");
    EXPECT_EQ ((juce::int64) take["samplesLost"], 0);
    // One second at 48 kHz is 48,000 frames; the take may run a little longer but not shorter.
    EXPECT_GE ((juce::int64) take["clip"]["sourceTotalSamples"], 48000);

    juce::String err;
    EXPECT_NE (test::runVtool ({ "clip-info", scratch().getChildFile ("none.wav").getFullPathName() }, nullptr, &err), 0);
    EXPECT_TRUE (err.contains ("Could not read audio file headers")) << err;
}
// A sample instrument takes the first 30 s of a file, and its copy in the
// project holds only those: the command says so, a file within it says nothing.
TEST_F (ClipVtoolTest, ASampleInstrumentSaysWhenItCutsTheFileTo30Seconds)
{
    for (const int seconds : { 31, 29 })
    {
        const auto audio = scratch().getChildFile ("long" + juce::String (seconds) + ".wav");
        // One byte a frame keeps the files small: 31 s are 1,367,100 frames and 29 s are
        // 1,278,900, either side of the limit of 30 * 44,100 = 1,323,000.
        test::writeRawWav (audio, 44100, 1, seconds * 44100, 0, 8);
        const auto out = scratch().getChildFile ("sampled" + juce::String (seconds) + ".velmora");
        juce::String stdOut, err;
        ASSERT_EQ (test::runVtool ({ "sample-instrument", song().getFullPathName(), audio.getFullPathName(), out.getFullPathName() },
                                   &stdOut, &err),
                   0)
            << err;
        const auto report = juce::JSON::parse (stdOut);
        const auto note = report["note"].toString();
        // Read from the copied file itself, so that the cut is proven there and not only in the
        // report.
        const auto copy = readClipFileInfo (juce::File (report["sampleFilePath"].toString()));
        if (seconds > 30)
        {
            EXPECT_EQ ((int) report["frames"], 1323000);
            EXPECT_EQ (copy.lengthInSamples, 1323000);
            EXPECT_EQ (note, "Only the first 1323000 frames (30.0 s) of \"" + audio.getFileName()
                                 + "\" were taken, and the copy kept in the project holds only those: the file holds "
                                 + juce::String (seconds * 44100) + " frames (" + juce::String (seconds) + ".0 s).");
            EXPECT_TRUE (err.contains ("warning: " + note)) << err;
        }
        else
        {
            EXPECT_EQ ((int) report["frames"], seconds * 44100);
            EXPECT_EQ (note, "");
        }
    }
}

TEST_F (ClipVtoolTest, AFileShorterThanItsHeaderIsWarnedAboutAndKeptAsItIsByEveryCommand)
{
    // 16-bit stereo whose header claims 2^31 frames in front of 1,000 frames.
    const auto cut = scratch().getChildFile ("cut.wav");
    test::writeTestWav (cut, test::sineBuffer (2, 4800, kRate, 220.0), kRate, 16);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (cut.loadFileAsData (bytes));
    auto* data = static_cast<uint8_t*> (bytes.getData());
    // Chunks start after the 12-byte RIFF header. Each has a four-byte name, a little-endian size
    // and then its data, so a step is 8 plus the size. The loop stops at "data" or at the end of
    // the file.
    size_t dataChunk = 12;
    while (dataChunk + 8 <= bytes.getSize() && std::memcmp (data + dataChunk, "data", 4) != 0)
        dataChunk += 8 + (size_t) juce::ByteOrder::littleEndianInt (data + dataChunk + 4);
    ASSERT_LT (dataChunk + 8, bytes.getSize());
    // Unsigned arithmetic wraps here: the product becomes 0, and taking 4 away gives 0xFFFFFFFC,
    // still a multiple of the four bytes in a frame.
    const uint32_t claimed = 0x80000000u * 4u - 4u; // bytes of 2^31 - 1 stereo 16-bit frames, as 32 bits hold them
    // Stores the size with its low byte first, as WAV requires, over the field that follows the
    // chunk's name.
    for (int b = 0; b < 4; ++b)
        data[dataChunk + 4 + (size_t) b] = (uint8_t) (claimed >> (8 * b));
    constexpr int kHeld = 1000;
    // Cuts the file after 1000 frames of four bytes, leaving the header with its larger claim.
    ASSERT_TRUE (cut.replaceWithData (data, dataChunk + 8 + kHeld * 4));
    // Taken from the reader itself, so the commands below must pass on the very same text.
    const auto warning = readClipFileInfo (cut).warning;
    ASSERT_TRUE (warning.contains ("holds 1000 of ")) << warning;

    // Pairs each command with a way to fetch its frame count, because every report keeps it under
    // a different key.
    const struct
    {
        juce::StringArray args;
        std::function<juce::int64 (const juce::var&)> frames;
    } commands[] = {
        { { "clip-info", cut.getFullPathName() }, [] (const juce::var& r) { return (juce::int64) r["lengthInSamples"]; } },
        { { "import-audio", song().getFullPathName(), cut.getFullPathName(), "--track", "0", "--beat", "0",
            scratch().getChildFile ("imported.velmora").getFullPathName() },
          [] (const juce::var& r) { return (juce::int64) r["clip"]["sourceTotalSamples"]; } },
        { { "sample-instrument", song().getFullPathName(), cut.getFullPathName(),
            scratch().getChildFile ("sampled.velmora").getFullPathName() },
          [] (const juce::var& r) { return (juce::int64) r["frames"]; } },
    };
    for (const auto& c : commands)
    {
        juce::String out, err;
        ASSERT_EQ (test::runVtool (c.args, &out, &err), 0) << c.args[0] << ": " << err;
        EXPECT_TRUE (err.contains ("warning: " + warning)) << c.args[0] << ": " << err;
        // Each command must report the 1000 frames that are really there and not the number the
        // header claims.
        EXPECT_EQ (c.frames (juce::JSON::parse (out)), kHeld) << c.args[0];
    }
}
} // namespace
} // namespace velmora
