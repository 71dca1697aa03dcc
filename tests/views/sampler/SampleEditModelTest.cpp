/*
 * Runs the sample editor's model against a real offline engine and compares what the model reports
 * with what the engine and the files on disk hold. The fixture writes a known signal, loads it as
 * an instrument and points the model at it; edits then change the model's working slot and are
 * committed to the project. Tests read the outcome back through the engine, so an edit that only
 * reached the model would be noticed. Further tests cover undo limits, analysis jobs, slice
 * markers and export, audio clips and single pads.
 */
#include "views/sampler/SampleEditModel.h"

#include "engine/AudioEngine.h"
#include "tests/support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace velmora
{
namespace
{
using Op = SampleEditModel::Op;

// An offline engine with one sample instrument over a known stereo signal:
// frame i reads (i % 997) / 1000 on the left and its negation on the right.
class SampleEditModelTest : public test::TempHomeTest
{
protected:
    // The project gets a file path before the sample is added, placing the song in the scratch
    // folder. A failed ASSERT here makes GoogleTest skip the test body, so tests can rely on a
    // loaded sample.
    void SetUp() override
    {
        scratch().createDirectory();
        engine.mutateProject ([&] (Project& p) { p.filePath = scratch().getChildFile ("song.velmora").getFullPathName(); });
        source = writeWav (scratch().getChildFile ("in/Loop.wav"), signal (kFrames));
        instrument = engine.addSampleInstrument (source);
        ASSERT_GE (instrument, 0);
        model.showInstrumentSample (instrument, -1);
        ASSERT_EQ (model.frames(), kFrames);
    }

    // The ramp rises by 0.001 a frame, so a shift of a few frames shows up as a wrong value. It
    // repeats after 997 frames: frame 1516 reads 0.519, like frame 519. The opposite sign on the
    // right reveals swapped channels.
    static juce::AudioBuffer<float> signal (int frames)
    {
        juce::AudioBuffer<float> b (2, frames);
        for (int i = 0; i < frames; ++i)
        {
            b.setSample (0, i, (float) (i % 997) / 1000.0f);
            b.setSample (1, i, -(float) (i % 997) / 1000.0f);
        }
        return b;
    }

    static juce::File writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
    {
        file.getParentDirectory().createDirectory();
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), 44100.0, (unsigned) audio.getNumChannels(), 32, {}, 0));
        EXPECT_NE (writer, nullptr);
        // A writer that was created owns the stream and deletes it, so the unique_ptr must let go
        // here or the stream would be deleted twice. The writer's own destructor completes the WAV
        // header when the function returns.
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }

    // An unreadable file gives an empty buffer, which the callers' frame counts then report as a
    // failure.
    static juce::AudioBuffer<float> readWav (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        juce::AudioBuffer<float> b;
        if (reader == nullptr)
            return b;
        b.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&b, 0, b.getNumSamples(), 0, true, true);
        return b;
    }

    // What the engine now plays for the instrument.
    SampleSlot committed()
    {
        SampleSlot slot;
        juce::String path;
        // The final -1 asks for the instrument's own sample; a number from 0 up would pick one of
        // its pads.
        EXPECT_TRUE (engine.getInstrumentSampleSlot (instrument, slot, path, -1));
        return slot;
    }

    static constexpr int kFrames = 4000;
    // The engine must be declared before the model, which is constructed with it: members are
    // built in this order and destroyed in reverse, so the engine outlives the model.
    AudioEngine engine { AudioEngine::Role::offline };
    SampleEditModel model { engine };
    juce::File source;
    int instrument = -1;
};

TEST_F (SampleEditModelTest, TrimCommitsExactFramesToAProjectCopyAndLeavesTheSourceAlone)
{
    const auto before = source.getLastModificationTime();
    model.setSelection (1000, 3000);
    // The loop reaches past the selection on both sides. Moved by the 1000 frames removed in
    // front, 500 to 3500 becomes -500 to 2500, which is clamped to 0 to 2000 in the trimmed
    // sample.
    model.working.loopStart = 500;
    model.working.loopEnd = 3500;
    ASSERT_TRUE (model.perform (Op::trim));
    EXPECT_EQ (model.getStatus(), "Trimmed to selection  |  Saved to project copy");
    EXPECT_EQ (model.frames(), 2000);
    EXPECT_EQ (model.working.loopStart, 0);
    EXPECT_EQ (model.working.loopEnd, 2000);
    EXPECT_EQ (model.undoDepth(), 1);
    EXPECT_FALSE (model.hasSelection());

    // The file the song now uses holds exactly the kept frames.
    EXPECT_NE (model.sourceFile, source);
    EXPECT_TRUE (model.sourceFile.isAChildOf (engine.getProjectSampleFolder()));
    const auto onDisk = readWav (model.sourceFile);
    ASSERT_EQ (onDisk.getNumSamples(), 2000);
    ASSERT_EQ (onDisk.getNumChannels(), 2);
    // Frame i on disk came from frame i + 1000 of the source. A stride of 37 samples the whole
    // length without comparing 2000 frames.
    for (int i = 0; i < 2000; i += 37)
    {
        EXPECT_NEAR (onDisk.getSample (0, i), (float) ((i + 1000) % 997) / 1000.0f, 1e-6f) << i;
        EXPECT_NEAR (onDisk.getSample (1, i), -(float) ((i + 1000) % 997) / 1000.0f, 1e-6f) << i;
    }
    EXPECT_EQ (committed().buffer.getNumSamples(), 2000);
    EXPECT_EQ (source.getLastModificationTime(), before);
    EXPECT_EQ (readWav (source).getNumSamples(), kFrames);

    // Undo and redo commit as well, so the engine's copy has to follow the model's in both
    // directions.
    model.undo();
    EXPECT_EQ (model.getStatus(), "Undo  |  Saved to project copy");
    EXPECT_EQ (model.frames(), kFrames);
    EXPECT_EQ (committed().buffer.getNumSamples(), kFrames);
    EXPECT_EQ (model.redoDepth(), 1);
    model.redo();
    EXPECT_EQ (model.frames(), 2000);
    EXPECT_EQ (committed().buffer.getNumSamples(), 2000);
}

TEST_F (SampleEditModelTest, RefusedEditsTakeNoUndoStepAndKeepRedoAndMarkers)
{
    // An edit followed by its undo leaves one redo step and no undo step. A refused edit that
    // wrongly took a step or cleared redo would change those counts.
    model.perform (Op::invert);
    model.undo();
    ASSERT_EQ (model.redoDepth(), 1);
    model.setUserMarkers ({ 100, 2000 });
    const auto generation = model.getAnalysisGeneration();
    const auto file = model.sourceFile;

    struct Case
    {
        Op op;
        int start, end;
        // Selections exclude their end: 100 to 110 is 10 frames, under the minimum of 16, and
        // cutting 0 to 3985 would leave 15. Auto trim finds nothing to remove because the quiet
        // start of the ramp fits in the 32 frames it keeps before the first loud one.
        const char* status;
    } cases[] = {
        { Op::trim, 100, 110, "Trim needs at least 16 frames and less than the whole sample" },
        { Op::trim, 0, kFrames, "Trim needs at least 16 frames and less than the whole sample" },
        { Op::cut, 0, kFrames - 15, "Cut must leave at least 16 frames" },
        { Op::autoTrim, 0, 0, "No leading/trailing silence to trim" },
    };
    // Besides the message, the loop verifies that undo and redo, markers, analysis generation,
    // length and file are unchanged after a refusal.
    for (const auto& c : cases)
    {
        model.setSelection (c.start, c.end);
        EXPECT_FALSE (model.perform (c.op));
        EXPECT_EQ (model.getStatus(), c.status);
        EXPECT_EQ (model.undoDepth(), 0);
        EXPECT_EQ (model.redoDepth(), 1);
        EXPECT_EQ (model.getMarkers().size(), 2u);
        EXPECT_EQ (model.getAnalysisGeneration(), generation);
        EXPECT_EQ (model.frames(), kFrames);
        EXPECT_EQ (model.sourceFile, file);
    }
}

TEST_F (SampleEditModelTest, CutAutoTrimAndSettingsCommit)
{
    model.setSelection (1000, 1500);
    ASSERT_TRUE (model.perform (Op::cut));
    EXPECT_EQ (model.frames(), kFrames - 500);
    // With its frames gone, the selection collapses to the point of the cut.
    EXPECT_EQ (model.selStart, 1000);
    EXPECT_EQ (model.selEnd, 1000);
    // Past the 16-frame ramp the join holds the frames after the cut.
    EXPECT_FLOAT_EQ (model.working.buffer.getSample (0, 1016), (float) (1516 % 997) / 1000.0f);
    EXPECT_EQ (committed().buffer.getNumSamples(), kFrames - 500);

    // Silence at both ends: AutoTrim keeps 32 frames before and 64 after.
    model.setSelection (0, 600);
    ASSERT_TRUE (model.perform (Op::silence));
    model.setSelection (3000, 3500);
    ASSERT_TRUE (model.perform (Op::silence));
    // The selection is emptied first, so auto trim looks at the whole sample.
    model.setSelection (0, 0);
    ASSERT_TRUE (model.perform (Op::autoTrim));
    EXPECT_EQ (model.getStatus(), "Auto-trimmed leading & trailing silence  |  Saved to project copy");
    // Frame 600 of the cut sample was 600 % 997 = 0.6 ... the first loud one is 600.
    EXPECT_EQ (model.frames(), (2999 + 64) - (600 - 32));
    EXPECT_EQ (model.working.loopEnd, model.frames());
    // The four steps are the cut, the two silences and the auto trim.
    EXPECT_EQ (model.undoDepth(), 4);

    model.setLoopMode (1);
    EXPECT_EQ (model.getStatus(), "Updated Loop Mode  |  Saved to project copy");
    model.setRootNote (61);
    EXPECT_EQ (model.getStatus(), "Root note set to C#4  |  Saved to project copy");
    // The message drops the fraction towards zero and shows -12, while the project record keeps
    // -12.7.
    model.setFineCents (-12.7f);
    EXPECT_EQ (model.getStatus(), "Fine tune: -12 ct  |  Saved to project copy");
    model.setOneShot (false);
    EXPECT_EQ (model.getStatus(), "Chromatic pitched mode enabled  |  Saved to project copy");
    EXPECT_EQ (model.undoDepth(), 4); // settings take no undo step

    Instrument record;
    engine.readProject ([&] (const Project& p) { record = p.instruments[(size_t) instrument]; });
    EXPECT_EQ (record.sampleLoopMode, 1);
    EXPECT_EQ (record.sampleRootNote, 61);
    EXPECT_FALSE (record.sampleOneShot);
    EXPECT_NEAR (record.sampleFineCents, -12.7f, 1e-4f);
}

TEST_F (SampleEditModelTest, LoopSettingsFollowTheirRules)
{
    // A loop of 10 frames is not kept when looping is switched on; it is replaced by the full
    // sample.
    model.working.loopStart = 0;
    model.working.loopEnd = 10;
    model.setLoopMode (1);
    EXPECT_EQ (model.working.loopStart, 0);
    EXPECT_EQ (model.working.loopEnd, kFrames);

    model.setLoopMode (0);
    model.setSelection (100, 900);
    // Looping was off, yet this operation turns it on along with setting the region. It counts as
    // a setting and so adds no undo step.
    ASSERT_TRUE (model.perform (Op::loopSel));
    EXPECT_EQ (model.working.loopMode, 1);
    EXPECT_EQ (model.working.loopStart, 100);
    EXPECT_EQ (model.working.loopEnd, 900);
    EXPECT_EQ (model.getStatus(), "Set Loop region to selection  |  Saved to project copy");
    EXPECT_EQ (model.undoDepth(), 0);

    // Normalize of silence still commits.
    model.setSelection (0, 0);
    model.perform (Op::silence);
    EXPECT_TRUE (model.perform (Op::normalize));
    EXPECT_EQ (model.getStatus(), "Normalized to -0.3 dBFS  |  Saved to project copy");
}

TEST_F (SampleEditModelTest, UndoKeepsAtMost24StepsOverBothStacks)
{
    // Thirty edits exceed the limit by six, so the oldest six steps are lost. The extra undo and
    // redo calls below run into empty stacks and must do nothing.
    for (int i = 0; i < 30; ++i)
        model.perform (i % 2 == 0 ? Op::gainDown : Op::invert);
    EXPECT_EQ (model.undoDepth(), 24);
    // A copy of the final audio, compared exactly after the full trip through undo and redo.
    const auto last = model.working.buffer;
    for (int i = 0; i < 30; ++i)
        model.undo();
    EXPECT_EQ (model.undoDepth(), 0);
    EXPECT_EQ (model.redoDepth(), 24);
    for (int i = 0; i < 30; ++i)
        model.redo();
    EXPECT_EQ (model.undoDepth() + model.redoDepth(), 24);
    for (int i = 0; i < kFrames; i += 101)
        EXPECT_EQ (model.working.buffer.getSample (1, i), last.getSample (1, i));

    // A new edit after an undo starts another branch, so the steps waiting in redo are discarded.
    model.undo();
    model.perform (Op::reverse);
    EXPECT_EQ (model.redoDepth(), 0);

    // Showing the sample again starts afresh, even though it is the same instrument.
    model.showInstrumentSample (instrument, -1);
    EXPECT_EQ (model.undoDepth(), 0);
    EXPECT_EQ (model.redoDepth(), 0);
}

TEST_F (SampleEditModelTest, StacksDropOldStepsPastTheMemoryLimit)
{
    // A step of this sample is 32000 bytes; the limit fits three.
    model.setUndoByteLimit (3 * 32000 + 1);
    for (int i = 0; i < 6; ++i)
        model.perform (Op::invert);
    EXPECT_EQ (model.undoDepth(), 3);
    model.undo();
    model.undo();
    EXPECT_EQ (model.undoDepth() + model.redoDepth(), 3);
    // A step larger than the limit still keeps the latest one.
    model.setUndoByteLimit (1000);
    model.perform (Op::invert);
    EXPECT_EQ (model.undoDepth(), 1);
    EXPECT_EQ (model.redoDepth(), 0);
    EXPECT_EQ (SampleEditModel::kMaxUndoBytes, (int64_t) 1 << 30);
}

TEST_F (SampleEditModelTest, AnalysisResultsOfAnOlderSampleAreDropped)
{
    std::vector<std::pair<std::shared_ptr<const std::vector<float>>, uint64_t>> queued;
    // The hook only queues the job, which lets the test deliver results later and in an order of
    // its choosing. The generation number ties a result to the version of the sample it was
    // computed from.
    model.runAnalysis = [&] (std::shared_ptr<const std::vector<float>> mono, double, uint64_t generation) {
        queued.push_back ({ mono, generation });
    };
    model.reloadSample();
    ASSERT_EQ (queued.size(), 1u);
    EXPECT_EQ (model.exportButtonText(), "Analysing...");
    EXPECT_FALSE (model.exportEnabled());

    model.perform (Op::reverse); // a new version: the first job is stale
    ASSERT_EQ (queued.size(), 2u);
    // The first result carries the generation from before the reverse, so it must be refused and
    // must not make the analysis valid.
    EXPECT_FALSE (model.acceptAnalysis (computeOnsetCurve (queued[0].first, 44100.0, queued[0].second)));
    EXPECT_FALSE (model.getAnalysis().valid);
    EXPECT_TRUE (model.acceptAnalysis (computeOnsetCurve (queued[1].first, 44100.0, queued[1].second)));
    EXPECT_TRUE (model.getAnalysis().valid);
    EXPECT_TRUE (model.getMarkers().empty() || model.exportEnabled());
}

TEST_F (SampleEditModelTest, MarkerEditsAndSliceExport)
{
    model.setSliceModeCombo (3); // grid 8
    // Zero-crossing snap is off so that markers stay at the positions they are given; with it on,
    // the exact checks below could be shifted.
    model.setZeroCross (false);
    ASSERT_EQ (model.getMarkers().size(), 8u);
    EXPECT_EQ (model.exportButtonText(), "Export 8 Slices -> Multi-Pad");

    const auto second = model.getMarkers()[1];
    // Markers may not meet or pass each other. With the first at 0, a request for -5 ends at 1,
    // and one for 100000 ends a frame before the third marker.
    model.moveMarker (second.id, -5); // held after the first
    EXPECT_EQ (model.getMarkers()[1].samplePosition, 1);
    model.moveMarker (second.id, 100000);    // and before the next
    EXPECT_EQ (model.getMarkers()[1].samplePosition, model.getMarkers()[2].samplePosition - 1);
    EXPECT_TRUE (model.getMarkers()[1].userEdited);
    // 31 frames after an existing marker is too close for another, whereas 200 frames is far
    // enough.
    EXPECT_FALSE (model.addMarkerAt (model.getMarkers()[3].samplePosition + 31));
    int largest = 0;
    for (const auto& m : model.getMarkers())
        largest = juce::jmax (largest, m.id);
    EXPECT_TRUE (model.addMarkerAt (model.getMarkers()[3].samplePosition + 200));
    // The new marker takes its place by position, directly after the fourth, and gets a fresh id
    // above the largest in use.
    EXPECT_EQ (model.getMarkers()[4].id, largest + 1);
    EXPECT_TRUE (model.removeMarker (model.getMarkers()[0].id));
    ASSERT_EQ (model.getMarkers().size(), 8u);

    // A setting change re-picks the grid, and the user's markers stay.
    model.setSliceModeCombo (2); // grid 4
    int user = 0;
    for (const auto& m : model.getMarkers())
        user += m.userEdited ? 1 : 0;
    // The two survivors are the marker that was moved and the one that was added; the removed
    // marker was neither.
    EXPECT_EQ (user, 2);

    ASSERT_TRUE (model.selectSliceAt (10));
    EXPECT_EQ (model.selStart, 0);
    EXPECT_GT (model.selEnd, 0);
    model.stop();

    // The number of markers is taken before the export, since both the status text and the pads in
    // use are checked against it.
    const auto count = (int) model.getMarkers().size();
    ASSERT_TRUE (model.exportSlices (true));
    const auto index = model.lastExportedInstrument();
    EXPECT_EQ (model.getStatus(), "Exported " + juce::String (count) + " slices to IN "
                                      + juce::String::toHexString (index).toUpperCase().paddedLeft ('0', 2)
                                      + " + pattern added to the Pattern Palette");
    Instrument record;
    engine.readProject ([&] (const Project& p) { record = p.instruments[(size_t) index]; });
    EXPECT_EQ (record.name, "Loop Slices");
    int pads = 0;
    for (const auto& pad : record.samplerPads)
        if (! pad.cleared)
        {
            ++pads;
            // Sharing choke group 1 is checked on the pads in use only; cleared pads are passed
            // over.
            EXPECT_EQ (pad.params.chokeGroup, 1);
        }
    EXPECT_EQ (pads, count);
}

TEST_F (SampleEditModelTest, SeventyMarkersExportTheFirst64)
{
    std::vector<int64_t> positions;
    // The last marker is at 69 * 50 = 3450, inside the 4000 frames, so it is the number of markers
    // and not their position that triggers the cut-off at 64.
    for (int i = 0; i < 70; ++i)
        positions.push_back (i * 50);
    model.setUserMarkers (positions);
    ASSERT_TRUE (model.exportSlices (false));
    EXPECT_TRUE (model.getStatus().endsWith (" (first 64 only)")) << model.getStatus();
}

TEST_F (SampleEditModelTest, TextsAndViewLimits)
{
    EXPECT_EQ (model.titleText(), "SAMPLE EDITOR  //  IN " + juce::String::toHexString (instrument).toUpperCase().paddedLeft ('0', 2)
                                      + "  " + model.working.name);
    // 4000 frames at 44100 Hz last 0.0907 s, shown as 0.091; the 441 selected below last exactly
    // 0.010 s.
    EXPECT_EQ (model.infoText(), "44.1 kHz  |  Stereo  |  0.091 s (4000 smps)");
    model.setSelection (0, 441);
    EXPECT_EQ (model.infoText(), "44.1 kHz  |  Stereo  |  0.091 s (4000 smps)  |  Sel: 0.010 s");

    for (int i = 0; i < 20; ++i)
        model.zoomIn();
    // Zooming in stops at a view of 64 frames, however often it is repeated.
    EXPECT_EQ (model.viewLength, 64.0);
    model.zoomToFit();
    // One wheel step scales the view to 0.72 of its length, 2880 frames. To hold frame 1000 a
    // quarter of the way across, the view has to start at 1000 - 720 = 280.
    model.zoomWheel (1.0f, 0.25);
    // The frame a quarter across stays there.
    EXPECT_NEAR (model.viewStart + model.viewLength * 0.25, 1000.0, 1e-6);
    EXPECT_NEAR (model.viewLength, 4000.0 * 0.72, 1e-6);

    SampleEditModel empty (engine);
    // No instrument 999 exists, so the model stays without a sample and refuses edits. Its title
    // still shows the number, 3E7 in hex: padding to two digits does not shorten a longer one.
    empty.showInstrumentSample (999, -1);
    EXPECT_FALSE (empty.hasSample());
    EXPECT_FALSE (empty.perform (Op::normalize));
    EXPECT_EQ (empty.titleText(), "SAMPLE EDITOR  //  IN 3E7  ");
    SampleEditModel clip (engine);
    clip.showAudioClip (5);
    // An audio clip has no instrument number, so two dots stand in its place.
    EXPECT_EQ (clip.titleText(), "SAMPLE EDITOR  //  IN ..  ");
}
} // namespace
} // namespace velmora

namespace velmora
{
namespace
{
TEST_F (SampleEditModelTest, ClipSlicesWithPatternFollowTheClipTempo)
{
    // 4 s at a source tempo of 120: an 8-beat pattern.
    const auto file = writeWav (scratch().getChildFile ("in/Groove.wav"), signal (4 * 44100));
    juce::String error;
    const auto clip = engine.importAudioClipToTrack (file, -1, 0.0, &error);
    ASSERT_GE (clip, 0) << error;
    engine.mutateProject ([&] (Project& p) {
        // The project tempo differs from the clip's on purpose. Four seconds make 8 beats at 120
        // but only 6 at 90, so the result tells which tempo was used.
        p.bpm = 90.0;
        for (auto& c : p.audioClips)
            if (c.id == clip)
                c.sourceBPM = 120.0;
    });
    SampleEditModel clipModel (engine);
    clipModel.showAudioClip (clip);
    ASSERT_EQ (clipModel.frames(), 4 * 44100);
    EXPECT_EQ (clipModel.titleText(), "SAMPLE EDITOR  //  IN ..  " + clipModel.working.name);
    clipModel.setUserMarkers ({ 0, 44100, 88200 });
    ASSERT_TRUE (clipModel.exportSlices (true));
    // Starting from 0 makes the check fail if no pattern with the expected ending is found.
    int beats = 0;
    engine.readProject ([&] (const Project& p) {
        for (const auto& pattern : p.patterns)
            if (pattern.name.endsWith (" Slices"))
                beats = pattern.beats;
    });
    EXPECT_EQ (beats, 8);

    // An edit of the clip goes to a project copy the clip now plays.
    clipModel.perform (SampleEditModel::Op::reverse);
    EXPECT_EQ (clipModel.getStatus(), "Reversed audio  |  Saved to project copy");
    EXPECT_NE (clipModel.sourceFile, file);
}

TEST_F (SampleEditModelTest, AFailedCommitKeepsTheEditAndSaysSo)
{
    // Removing the instrument while the model still shows it leaves the commit without a target.
    ASSERT_TRUE (engine.removeInstrument (instrument));
    // Frame 500 reads 0.5, so the inversion is visible as a change of sign; on a zero sample it
    // would not be.
    const auto before = model.working.buffer.getSample (0, 500);
    model.perform (SampleEditModel::Op::invert);
    EXPECT_EQ (model.getStatus(), "Failed to commit sample edit");
    EXPECT_FLOAT_EQ (model.working.buffer.getSample (0, 500), -before);
    EXPECT_EQ (model.undoDepth(), 1);
}
} // namespace
} // namespace velmora

namespace velmora
{
namespace
{
TEST_F (SampleEditModelTest, RetargetingToAPadReadsItAndEmptiesTheStacks)
{
    // Two markers give two pads, so one can be edited while the other serves as the reference.
    model.setUserMarkers ({ 0, 2000 });
    ASSERT_TRUE (model.exportSlices (false));
    const auto pads = model.lastExportedInstrument();
    // This edit exists only to put a step on the undo stack, which switching to the pad must then
    // empty.
    model.perform (Op::invert);
    ASSERT_EQ (model.undoDepth(), 1);

    model.showInstrumentSample (pads, 1);
    EXPECT_EQ (model.undoDepth(), 0);
    EXPECT_EQ (model.redoDepth(), 0);
    ASSERT_TRUE (model.hasSample());
    // Pad index 1 appears as 02, because the names count from one.
    EXPECT_EQ (model.working.name, "Loop Slices 02");

    model.setSelection (0, 1000);
    ASSERT_TRUE (model.perform (Op::trim));
    SampleSlot pad, other;
    juce::String path, otherPath;
    ASSERT_TRUE (engine.getInstrumentSampleSlot (pads, pad, path, 1));
    EXPECT_EQ (pad.buffer.getNumSamples(), 1000);
    // The other pad shared the file and keeps its audio.
    ASSERT_TRUE (engine.getInstrumentSampleSlot (pads, other, otherPath, 0));
    // The untouched pad still holds all 4000 frames: the pads were exported with the whole sample,
    // and trimming one must give it a file of its own.
    EXPECT_EQ (other.buffer.getNumSamples(), kFrames);
    EXPECT_NE (path, otherPath);
}
} // namespace
} // namespace velmora
