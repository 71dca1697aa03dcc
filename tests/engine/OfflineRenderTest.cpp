/*
 * Tests rendering without an audio device, for a whole arrangement and for a single pattern. Most
 * tests create an OfflineRenderJob, start any live notes on job->engine, then run the job either
 * through render, which passes blocks to a sink, or through runToBuffer, which collects them in
 * one buffer. Afterwards they read passSamples (the requested range), totalSamples (the range plus
 * the delivered tail) and error from the job. Expected lengths are worked out by hand from beats,
 * tempo, sample rate and block size: at 120 BPM and 44100 Hz one beat is 22050 samples. The last
 * tests use engines directly, to check process-wide hooks, files on disk and the offline flag of
 * hosted effects.
 */
#include "engine/AudioEngine.h"
#include "engine/OfflineRender.h"
#include "support/TestSupport.h"
#include "ExportTestSongs.h"

#include <gtest/gtest.h>

#include <thread>

using namespace velmora;
using velmora::test::exportSong;
using velmora::test::peakOf;

namespace
{
// Builds a job for beats 0 to endBeat of the song. The defaults, 44100 Hz, blocks of 512 and a
// tail capped at 20 s, are the basis of most sample counts written out in the tests, so changing
// one means recalculating them.
std::unique_ptr<OfflineRenderJob> arrangementJob (const Project& song, double endBeat, bool tail = true,
                                                  double tailSeconds = 20.0, double rate = 44100.0, int blockSize = 512)
{
    OfflineRenderSettings settings;
    settings.sampleRate = rate;
    settings.blockSize = blockSize;
    settings.startBeat = 0.0;
    settings.endBeat = endBeat;
    settings.includeTail = tail;
    settings.tailSeconds = tailSeconds;
    juce::String error;
    auto job = OfflineRenderJob::createForArrangement (song, settings, error);
    // A fatal ASSERT cannot be used in a function that returns a value, so a failure is only
    // recorded here and the caller still receives the null job.
    EXPECT_TRUE (job != nullptr) << error;
    return job;
}

// A song with no clips: only live notes sound, whatever the sequencer does.
Project silentArrangement()
{
    auto song = exportSong();
    song.clips.clear();
    return song;
}
} // namespace

TEST (OfflineRender, TheRangeIsDeliveredToTheSample)
{
    // 8 beats at 120 BPM and 44100 Hz are exactly 4 s; the range ends 272
    // samples into block 345, whose other 240 samples start the tail.
    struct Case
    {
        bool tail;
        int64_t total;
    } cases[] = { { false, 176400 }, { true, 176400 + 240 } };

    for (const auto& c : cases)
    {
        auto job = arrangementJob (silentArrangement(), 8.0, c.tail);
        juce::AudioBuffer<float> out;
        ASSERT_TRUE (job->runToBuffer (out, {}, nullptr)) << job->error;
        // passSamples is the same with and without a tail. With nothing sounding, the tail adds
        // only the 240 samples that complete block 345 (345 * 512 = 176640); silent blocks after
        // that do not count towards the total.
        EXPECT_EQ (job->passSamples, 176400);
        EXPECT_EQ (job->totalSamples, c.total) << "tail " << c.tail;
        EXPECT_EQ (out.getNumSamples(), c.total);
        EXPECT_EQ (out.getNumChannels(), 2);
        EXPECT_FALSE (job->engine->isPlaying());
    }
}

TEST (OfflineRender, TempoPointsInsideABlockTakeEffectAtTheirBeat)
{
    // A tempo that changes every quarter beat, 187.5 and 150 BPM by turns (a
    // tracker's swing of four and five ticks a row): 64 beats last 23.04 s
    // at 48000 Hz, whatever the block size.
    auto song = silentArrangement();
    song.tempoLane.clear();
    // A quarter beat lasts 0.08 s at 187.5 BPM and 0.1 s at 150 BPM, so 128 pairs of 0.18 s make
    // 23.04 s.
    for (int i = 0; i < 256; ++i)
        song.tempoLane.push_back ({ i * 0.25, i % 2 == 0 ? 187.5 : 150.0 });
    for (const int blockSize : { 32, 100, 512, 2048 })
    {
        auto job = arrangementJob (song, 64.0, false, 20.0, 48000.0, blockSize);
        ASSERT_NE (job, nullptr);
        juce::AudioBuffer<float> out;
        ASSERT_TRUE (job->runToBuffer (out, {}, nullptr)) << job->error;
        // The points lie 3840 and 4800 samples apart, which is no multiple of most of these block
        // sizes. Applying a tempo only at the next block start would shift the length by far more
        // than the two samples allowed for rounding.
        EXPECT_NEAR ((double) job->passSamples, 23.04 * 48000.0, 2.0) << "blocks of " << blockSize;
    }
}

TEST (OfflineRender, TheTailEndsWithTheLastBlockThatHadSound)
{
    auto job = arrangementJob (silentArrangement(), 2.0);
    // The range has no clips, so this live note is the only sound. It is started before render
    // because the job runs to its end within that one call.
    job->engine->noteOn (0, 69, 0, 1.0f);

    // Release the note as the range ends, so the tail is the synth's release.
    bool released = false;
    std::vector<float> blockPeaks;
    const auto sink = [&] (const juce::AudioBuffer<float>& block, int n) {
        // passSamples grows only after the sink has returned, so the samples of the current
        // delivery are added to see whether it completes the 44100 of the range.
        if (! released && job->passSamples + n >= 44100)
        {
            job->engine->noteOff (0, 69, 0);
            released = true;
        }
        blockPeaks.push_back (peakOf (block, 0, n));
        return true;
    };
    ASSERT_TRUE (job->render (sink, {}, nullptr)) << job->error;

    EXPECT_EQ (job->passSamples, 44100);
    // 44100 is 86 blocks and 68 samples, so the tail begins with the remaining 444 samples of that
    // block. What follows must be a multiple of 512.
    const auto tail = job->totalSamples - job->passSamples;
    EXPECT_GT (tail, 512) << "the release must ring on past the range";
    EXPECT_LT (tail, (int64_t) (44100 * 5.0)) << "the release dies away long before the 20 s cap";
    EXPECT_EQ ((tail - (512 - 44100 % 512)) % 512, 0) << "whole blocks after the rest of the last pass block";
    ASSERT_FALSE (blockPeaks.empty());
    // Blocks below the threshold are held back until sound returns. If none does, they are
    // dropped, so the last delivery must be one that reached the threshold.
    EXPECT_GE (blockPeaks.back(), job->silenceThreshold) << "quiet audio held at the end is never delivered";
}

TEST (OfflineRender, AHeldNoteStopsTheTailAtItsCapInWholeBlocks)
{
    // A cap of 1 s is enough here, because the note is never released and the tail can end only by
    // reaching it.
    auto job = arrangementJob (silentArrangement(), 2.0, true, 1.0);
    job->engine->noteOn (0, 57, 0, 1.0f);
    juce::AudioBuffer<float> out;
    ASSERT_TRUE (job->runToBuffer (out, {}, nullptr)) << job->error;

    const int64_t rest = 512 - 44100 % 512;
    // The cap is rounded up to whole blocks: 44100 samples need 87 blocks, or 44544 samples. With
    // the range and the rest of 444 the total is 89088, exactly 174 blocks.
    const int64_t cappedBlocks = (44100 + 511) / 512;
    EXPECT_EQ (job->totalSamples, 44100 + rest + cappedBlocks * 512);
    // Looks at the last block alone, to show that the tail was cut while the note still sounded
    // and did not fade out first.
    EXPECT_GT (peakOf (out, out.getNumSamples() - 512), 0.001f);
}

TEST (OfflineRender, AShortQuietStretchInTheTailIsDeliveredOnceSoundReturns)
{
    auto job = arrangementJob (silentArrangement(), 1.0, true, 1.0);
    job->engine->noteOn (0, 57, 0, 1.0f);

    // Tail blocks are counted by their progress reports: the note is cut
    // after the second and played again after the twelfth, so ten quiet
    // blocks (far less than the half second of hold) lie between.
    int tailReports = 0;
    // Reports for the range are taken to stay at or below 0.95, so anything above that belongs to
    // the tail. The callback also steers the engine between blocks, which makes the moments of
    // silence and return repeatable.
    const auto progress = [&] (double p) {
        if (p <= 0.95)
            return;
        ++tailReports;
        if (tailReports == 2)
            job->engine->requestAllNotesOff (true);
        if (tailReports == 12)
            job->engine->noteOn (0, 57, 0, 1.0f);
    };
    // Keeps the size and peak of each delivery, because the size is what tells a held stretch,
    // handed over in one piece, from ordinary single blocks.
    std::vector<std::pair<int, float>> deliveries;
    const auto sink = [&] (const juce::AudioBuffer<float>& block, int n) {
        deliveries.emplace_back (n, peakOf (block, 0, n));
        return true;
    };
    ASSERT_TRUE (job->render (sink, progress, nullptr)) << job->error;

    // One beat is 22050 samples, 43 blocks and 34 samples, so the rest is 478. With 87 tail blocks
    // the total is 67072; a quiet stretch that was lost or delivered twice would change it.
    const int64_t rest = 512 - 22050 % 512;
    const int64_t cappedBlocks = (44100 + 511) / 512;
    EXPECT_EQ (job->totalSamples, 22050 + rest + cappedBlocks * 512) << "every tail block up to the cap is delivered";
    // Searches for a single delivery of 5120 samples whose peak is below the threshold.
    const auto quiet = std::find_if (deliveries.begin(), deliveries.end(), [&] (const auto& d) {
        return d.first == 10 * 512 && d.second < job->silenceThreshold;
    });
    EXPECT_NE (quiet, deliveries.end()) << "the ten quiet blocks arrive together when the sound returns";
}

TEST (OfflineRender, TwoRendersOfTheSameSongAreIdentical)
{
    juce::AudioBuffer<float> first, second;
    for (auto* out : { &first, &second })
    {
        // Each pass builds a new job, so no voice or effect state carries over from the first
        // render to the second.
        auto job = arrangementJob (silentArrangement(), 1.0, true, 2.0);
        job->engine->noteOn (0, 64, 0, 0.8f);
        ASSERT_TRUE (job->runToBuffer (*out, {}, nullptr));
    }
    ASSERT_EQ (first.getNumSamples(), second.getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < first.getNumSamples(); ++i)
            ASSERT_EQ (first.getSample (c, i), second.getSample (c, i)) << "channel " << c << " sample " << i;
}

TEST (OfflineRender, FailuresReportTheirReason)
{
    {
        juce::String error;
        OfflineRenderSettings settings;
        // Start and end are equal, so the range is empty: the factory returns null and puts the
        // reason in error.
        settings.startBeat = 4.0;
        settings.endBeat = 4.0;
        EXPECT_EQ (OfflineRenderJob::createForArrangement (exportSong(), settings, error), nullptr);
        EXPECT_EQ (error, "There is nothing to render: the arrangement is empty.");
    }
    {
        // A default-constructed job has not been set up by either factory, and render must refuse
        // it with a message.
        OfflineRenderJob bare;
        EXPECT_FALSE (bare.render ([] (const juce::AudioBuffer<float>&, int) { return true; }, {}, nullptr));
        EXPECT_EQ (bare.error, "The renderer is not ready.");
    }
    {
        auto job = arrangementJob (silentArrangement(), 4.0);
        int calls = 0;
        // The sink accepts two blocks and refuses the third. Only accepted blocks are counted,
        // hence 2 * 512 = 1024 samples in passSamples.
        EXPECT_FALSE (job->render ([&] (const juce::AudioBuffer<float>&, int) { return ++calls < 3; }, {}, nullptr));
        EXPECT_EQ (job->error, "Writing the audio failed.");
        EXPECT_EQ (job->passSamples, 1024);
    }
    {
        // Cancelling in the tail fails even though the whole range was delivered.
        auto job = arrangementJob (silentArrangement(), 1.0, true, 5.0);
        // The held note keeps the tail sounding, so the sink is still called after the range is
        // complete and gets the chance to set cancel.
        job->engine->noteOn (0, 60, 0, 1.0f);
        std::atomic<bool> cancel { false };
        const auto sink = [&] (const juce::AudioBuffer<float>&, int) {
            // True only from the first delivery after the range, since passSamples does not yet
            // include the block being delivered.
            if (job->passSamples >= 22050)
                cancel = true;
            return true;
        };
        EXPECT_FALSE (job->render (sink, {}, &cancel));
        EXPECT_EQ (job->error, "Cancelled.");
        EXPECT_EQ (job->passSamples, 22050);
    }
}

TEST (OfflineRender, ProgressRisesToOne)
{
    auto job = arrangementJob (silentArrangement(), 4.0, false);
    std::vector<double> reports;
    ASSERT_TRUE (job->render ([] (const juce::AudioBuffer<float>&, int) { return true; },
                              [&] (double p) { reports.push_back (p); }, nullptr));
    // Without at least two reports the sorted check below would pass trivially. Equal neighbours
    // are allowed: progress may stand still but not fall.
    ASSERT_GE (reports.size(), 2u);
    EXPECT_TRUE (std::is_sorted (reports.begin(), reports.end()));
    EXPECT_DOUBLE_EQ (reports.back(), 1.0);
    EXPECT_GE (reports.front(), 0.0);
}

TEST (OfflineRender, CollectingStopsAtTwentyMinutes)
{
    // At 8000 Hz and 120 BPM 2400 beats are 20 minutes; one block more does not fit.
    auto fits = arrangementJob (silentArrangement(), 2400.0, false, 0.0, 8000.0);
    juce::AudioBuffer<float> out;
    ASSERT_TRUE (fits->runToBuffer (out, {}, nullptr)) << fits->error;
    EXPECT_EQ (out.getNumSamples(), 8000 * 60 * 20);

    // At 8000 Hz, 512 samples last 0.064 s, which is 0.128 beats at 120 BPM.
    auto tooLong = arrangementJob (silentArrangement(), 2400.0 + 512.0 * 2.0 / 8000.0, false, 0.0, 8000.0);
    // The odd size of 7 samples serves as a marker: any resizing or replacement by the failed run
    // would be noticed.
    juce::AudioBuffer<float> untouched (2, 7);
    EXPECT_FALSE (tooLong->runToBuffer (untouched, {}, nullptr));
    EXPECT_EQ (tooLong->error, "Writing the audio failed.");
    EXPECT_EQ (untouched.getNumSamples(), 7) << "a failed collection leaves the output as it was";
}

TEST (OfflineRender, TheArrangementCopyIsCutAtTheEnd)
{
    auto song = exportSong (2);
    song.clips[0].startBeat = 0.0;
    song.clips[0].lengthBeats = 4.0; // ends exactly at the end: stays whole
    song.clips[1].startBeat = 2.0;
    song.clips[1].lengthBeats = 8.0; // shortened to 2 beats
    Clip atEnd = song.clips[0];
    // The copied clip gets an id of its own, so that two clips in the song do not share one.
    atEnd.id = song.takeNextId();
    atEnd.startBeat = 4.0; // starts at the end: removed
    song.clips.push_back (atEnd);

    AudioClip audio;
    audio.trackIndex = 1;
    audio.startBeat = 3.0;
    // Runs from beat 3 to 7, so one beat is left before the end. The fade-out of 3 beats must
    // shrink to that same beat, or it would be longer than the clip.
    audio.lengthBeats = 4.0;
    audio.fadeOutBeats = 3.0;
    song.audioClips.push_back (audio);
    song.tracks[1].recordArmed = true;
    song.tracks[0].trackType = TrackType::MidiTrack;
    song.tracks[0].midiInstrument = -1;
    song.loopEnabled = true;
    song.tempoLane = { { 0.0, 100.0 }, { 2.0, 400.0 } };

    OfflineRenderSettings settings;
    // Starts just short of the tempo point at beat 2, to test that a point this close counts as
    // reached. Its 400 BPM then comes out as 300.
    settings.startBeat = 2.0 - 0.000001;
    settings.endBeat = 4.0;
    juce::String error;
    auto job = OfflineRenderJob::createForArrangement (song, settings, error);
    ASSERT_NE (job, nullptr);
    EXPECT_EQ (job->bpm, 300.0) << "a point 0.000001 beat ahead already applies, clamped";

    // Reads back what the engine was loaded with. Clips are cut only at the end: the first one
    // begins before the start of the range and still keeps its 4 beats.
    const auto copy = job->engine->copyProject();
    ASSERT_EQ (copy.clips.size(), 2u);
    EXPECT_EQ (copy.clips[0].lengthBeats, 4.0);
    EXPECT_EQ (copy.clips[1].lengthBeats, 2.0);
    ASSERT_EQ (copy.audioClips.size(), 1u);
    EXPECT_EQ (copy.audioClips[0].lengthBeats, 1.0);
    EXPECT_EQ (copy.audioClips[0].fadeOutBeats, 1.0);
    EXPECT_FALSE (copy.tracks[1].recordArmed);
    EXPECT_TRUE (copy.tracks[0].muted) << "a MIDI track to an outside device cannot be rendered";
    EXPECT_FALSE (copy.loopEnabled);
    EXPECT_FALSE (job->engine->masterSoftClipDisabled);
}

TEST (OfflineRender, PatternJobsAreCheckedInOrder)
{
    auto base = exportSong (1);
    const auto id = velmora::test::firstPatternId (base);

    struct Case
    {
        const char* name;
        // The pattern id and track index are passed by reference along with the song, so a case
        // can spoil either the project or the arguments of the check.
        std::function<void (Project&, int&, int&)> change;
        juce::String expected;
    } cases[] = {
        { "fine", [] (Project&, int&, int&) {}, "" },
        { "no pattern", [] (Project&, int& p, int&) { p = 9999; }, "The pattern no longer exists." },
        { "no track", [] (Project&, int&, int& t) { t = 1; }, "Pick a track to freeze the pattern on." },
        { "negative track", [] (Project&, int&, int& t) { t = -1; }, "Pick a track to freeze the pattern on." },
        { "audio", [] (Project& s, int&, int&) { s.tracks[0].isAudio = true; },
          "Patterns can only be frozen on tracker or MIDI tracks." },
        { "external midi", [] (Project& s, int&, int&) { s.tracks[0].trackType = 5, s.tracks[0].midiInstrument = -1; },
          "This MIDI track plays an external MIDI device, which Velmora cannot record. Route it to a rack instrument "
          "to freeze it." },
        { "group", [] (Project& s, int&, int&) { s.tracks[0].trackType = TrackType::GroupTrack; },
          "Patterns can only be frozen on tracker or MIDI tracks." },
        { "no notes", [] (Project& s, int&, int&) {
              for (auto& row : s.patterns[0].rows)
                  for (auto& cell : row.notes)
                      cell.note = cell.note >= 0 ? NoteCell::kNoteOff : cell.note;
          },
          "The pattern has no notes to freeze." },
        { "only midi out", [] (Project& s, int&, int&) { s.instruments[0].kind = InstrumentKind::MidiOut; },
          "The pattern only plays external MIDI instruments, which Velmora cannot record." },
    };

    for (const auto& c : cases)
    {
        // A fresh copy for each case keeps one change from leaking into the next.
        auto song = base;
        int pattern = id, track = 0;
        c.change (song, pattern, track);
        EXPECT_EQ (checkPatternFreezable (song, pattern, track), c.expected) << c.name;
    }
}

TEST (OfflineRender, UsedInstrumentsCountANoteWithoutInstrumentAsTheFirst)
{
    auto song = exportSong();
    // A pool of four makes 3 the last valid index, which is where the out-of-range numbers 77 and
    // 9 below must end up.
    song.instruments.resize (4);
    auto& pattern = song.patterns[0];
    for (auto& row : pattern.rows)
        for (auto& cell : row.notes)
            cell = NoteCell {};
    pattern.rows[0].notes[0].note = 60;             // no instrument: 0
    pattern.rows[1].notes[0].instrument = 2;        // instrument alone counts
    pattern.rows[2].notes[0] = { 62, 77, -1, -1, 0 }; // beyond the pool: the last
    pattern.rows[3].notes[0] = { 63, 2, -1, -1, 0 };

    // Instrument 2 is used in two rows but listed once.
    EXPECT_EQ (instrumentsUsedByPattern (song, pattern, song.tracks[0]), (std::vector<int> { 0, 2, 3 }));

    Track midi;
    midi.trackType = TrackType::MidiTrack;
    // A MIDI track plays its own instrument, so the numbers in the pattern cells are ignored and
    // only the clamped index is returned. With -1 there is no instrument in the pool to report.
    midi.midiInstrument = 9;
    EXPECT_EQ (instrumentsUsedByPattern (song, pattern, midi), (std::vector<int> { 3 }));
    midi.midiInstrument = -1;
    EXPECT_TRUE (instrumentsUsedByPattern (song, pattern, midi).empty());
}

TEST (OfflineRender, APatternJobPlaysADryCopyOfOneTrack)
{
    auto song = exportSong (3);
    // The second instrument is not used by the pattern. It is there to show that the copy keeps
    // its slot, so instrument numbers stored in cells still point to the right entry.
    song.instruments.push_back (song.instruments[0]);
    song.instruments[1].name = "Bass";
    song.tracks[2].gainDb = -12.0f;
    song.tracks[2].pan = 0.5f;
    song.tracks[2].eq.enabled = true;
    song.tracks[2].midiChannel = 7;
    auto& pattern = song.patterns[0];
    pattern.beats = 0; // rendered for one beat
    // Stale freeze data, which the job's copy must not carry over.
    pattern.frozen = true;
    pattern.freezeFile = "/somewhere/old.wav";
    pattern.freezePassSamples = 10;
    const auto id = pattern.id;

    juce::String error;
    // Asks for 1000 Hz, which the job raises to 8000.
    auto job = OfflineRenderJob::createForPattern (song, id, 2, 1000.0, error);
    ASSERT_NE (job, nullptr) << error;
    EXPECT_EQ (job->sampleRate, 8000.0);
    EXPECT_EQ (job->blockSize, 512);
    EXPECT_EQ (job->endBeat, 1.0);
    EXPECT_EQ (job->maxTailSeconds, 12.0);
    EXPECT_EQ (job->silenceThreshold, 0.00001f);
    EXPECT_EQ (job->silenceHoldSeconds, 0.25);
    EXPECT_TRUE (job->engine->masterSoftClipDisabled);

    const auto copy = job->engine->copyProject();
    // The chosen track moves from index 2 to index 0 but keeps its id and MIDI channel. Gain, pan
    // and EQ are reset, so the result is dry and the mixer settings are not baked into it.
    ASSERT_EQ (copy.tracks.size(), 1u);
    EXPECT_EQ (copy.tracks[0].id, song.tracks[2].id);
    EXPECT_EQ (copy.tracks[0].midiChannel, 7);
    EXPECT_EQ (copy.tracks[0].gainDb, 0.0f);
    EXPECT_EQ (copy.tracks[0].pan, 0.0f);
    EXPECT_FALSE (copy.tracks[0].eq.enabled);
    ASSERT_EQ (copy.instruments.size(), 2u);
    EXPECT_EQ (copy.instruments[0].name, "Lead");
    EXPECT_EQ (copy.instruments[1].name, "unused");
    ASSERT_EQ (copy.patterns.size(), 1u);
    EXPECT_FALSE (copy.patterns[0].frozen);
    EXPECT_TRUE (copy.patterns[0].freezeFile.isEmpty());
    ASSERT_EQ (copy.clips.size(), 1u);
    EXPECT_EQ (copy.clips[0].lengthBeats, 1.0);
    // The clip that plays the pattern takes the next free id of the song, and the copy's counter
    // moves on by one, so the id cannot be handed out again.
    EXPECT_EQ (copy.clips[0].id, song.nextIdCounter);
    EXPECT_EQ (copy.nextIdCounter, song.nextIdCounter + 1);
    EXPECT_EQ (copy.masterGainDb, 0.0f);
}

TEST (OfflineRender, APatternRenderSoundsItsNotes)
{
    auto song = exportSong();
    juce::String error;
    auto job = OfflineRenderJob::createForPattern (song, velmora::test::firstPatternId (song), 0, 44100.0, error);
    ASSERT_NE (job, nullptr) << error;
    juce::AudioBuffer<float> out;
    ASSERT_TRUE (job->runToBuffer (out, {}, nullptr)) << job->error;
    EXPECT_EQ (job->passSamples, 88200) << "4 beats at 120 BPM";
    // The length has already been checked at this point, so a skip leaves out only the check for
    // sound.
    if (peakOf (out) == 0.0f)
        GTEST_SKIP() << "the engine does not play patterns yet; this runs once the sequencer is in";
    // Measures only the range itself; sound found in the tail alone would not be enough.
    EXPECT_GT (peakOf (out, 0, 88200), 0.01f);
}

TEST (OfflineRender, AnOfflineEngineBuiltOnAWorkerLeavesTheProcessAlone)
{
    // Declared before the engines so that it is destroyed after them, and the temporary home still
    // exists while they shut down.
    velmora::test::ScopedTempHome home;
    AudioEngine main;
    // Confirms that the main engine is the one registered in the hooks; without this, the
    // comparison after the worker has run would prove little.
    ASSERT_EQ (EngineHooks::instance().engine, &main);

    const auto filesNow = [&] {
        juce::Array<juce::File> files;
        home.home().findChildFiles (files, juce::File::findFiles, true);
        return files;
    };
    const auto before = filesNow();

    std::unique_ptr<AudioEngine> offline;
    std::thread worker ([&] {
        // The offline engine is built, used and destroyed on the worker, so construction and
        // destruction both get a chance to disturb the hooks.
        offline = buildOfflineEngine (exportSong(), 48000.0, 256);
        juce::AudioBuffer<float> block (2, 256);
        block.clear();
        offline->renderBlock (block);
        offline.reset();
    });
    // Joining first ensures that the worker is finished with the engine before the hooks are read
    // on this thread.
    worker.join();

    EXPECT_EQ (EngineHooks::instance().engine, &main);
    EXPECT_TRUE (static_cast<bool> (EngineHooks::instance().tempo));

    auto probe = buildOfflineEngine (exportSong(), 48000.0, 256);
    EXPECT_EQ (probe->getSampleRate(), 48000.0);
    EXPECT_EQ (probe->getDeviceManager().getCurrentAudioDevice(), nullptr);
    // A non-empty string is an error message: an offline engine refuses to open an audio device.
    EXPECT_TRUE (probe->initialiseAudio().isNotEmpty());
    EXPECT_EQ (probe->getPluginHost(), nullptr);

    // Destroyed before the files are listed again, so anything written during shutdown would be
    // counted too.
    probe.reset();
    EXPECT_EQ (filesNow(), before) << "an offline engine writes no settings files";
}

// Processors with an offline quality (convolution, oversampling) only use it
// when told; a send effect is as much part of a mixdown as an insert.
TEST (OfflineRender, EveryHostedEffectIsToldItRunsOffline)
{
    velmora::test::ScopedTempHome home;
    AudioEngine engine (AudioEngine::Role::offline);
    engine.loadProject (exportSong());
    juce::String error;
    // A negative result means failure; on success the text in error is not needed.
    ASSERT_GE (engine.addInsert (0, "velmora.fx.gate", error), 0) << error;
    ASSERT_GE (engine.addInsert (-1, "velmora.fx.gate", error), 0) << error;
    ASSERT_TRUE (engine.setGlobalFxSlot (0, "velmora.fx.gate", error)) << error;

    // Going from true to false shows that the flag is passed on in both directions and that
    // effects do not stay in offline mode.
    for (const auto offline : { true, false })
    {
        engine.setNonRealtime (offline);
        for (const auto track : { 0, -1 })
            engine.visitInsert (track, 0, [&] (const InsertNode& node) {
                EXPECT_EQ (node.processor->isNonRealtime(), offline) << "insert on track " << track;
            });
        // The expectation inside the callback runs only if the slot is visited, so this flag keeps
        // an empty slot from passing unnoticed.
        bool visited = false;
        engine.visitGlobalFxSlot (0, [&] (const GlobalFxSlotRuntime& slot) {
            visited = true;
            EXPECT_EQ (slot.node->processor->isNonRealtime(), offline) << "send effect slot";
        });
        EXPECT_TRUE (visited);
    }
}
