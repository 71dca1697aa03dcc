// Sampler instruments in the pool: duplicating them, restoring them from
// their records, their banks and programs, and edited audio clip samples.
#include "engine/AudioEngine.h"
#include "document/AudioFileFrames.h"
#include "tests/engine/ClipTestSupport.h"
#include "tests/engine/SamplerTestSupport.h"
#include "tests/support/MemoryLimit.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace velmora
{
namespace
{
// Extends the song fixture with helpers that write audio files, put records and clips straight
// into the song and read them back as copies. A copy stays as it was when the engine changes
// later, so a test can compare the state before and after a call.
class SamplerPoolTest : public test::SamplerSongTest
{
protected:
    // A sine of `frames` samples; AIFF when the name says so.
    static juce::File writeAudio (const juce::File& file, int frames, double rate = 44100.0)
    {
        file.getParentDirectory().createDirectory();
        // FileOutputStream opens an existing file at its end, so without the delete a second write
        // to the same path would land behind the old audio.
        file.deleteFile();
        juce::AudioBuffer<float> audio (1, frames);
        // The phase step of 0.05 radians is a tone of about 351 Hz at 44100 Hz (44100 x 0.05 / 2
        // pi). The peak of 0.5 keeps the signal clear of clipping and far enough from zero to
        // count as audio.
        for (int i = 0; i < frames; ++i)
            audio.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));

        std::unique_ptr<juce::AudioFormat> format;
        if (file.hasFileExtension ("aiff"))
            format = std::make_unique<juce::AiffAudioFormat>();
        else
            format = std::make_unique<juce::WavAudioFormat>();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), rate, 1, 16, {}, 0));
        EXPECT_NE (writer, nullptr);
        // A writer that was created owns the stream and deletes it, so the unique_ptr must let go
        // first or the stream would be deleted twice.
        stream.release();
        // The writer completes the file's header when it is destroyed on leaving this function, so
        // callers get a finished file.
        writer->writeFromAudioSampleBuffer (audio, 0, frames);
        return file;
    }

    // Asks the WAV format alone to open the file, so audio in another container fails here even
    // when its name ends in .wav. The reader takes over the released stream, and the true makes a
    // failed open delete it.
    static bool isWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        return reader != nullptr;
    }

    // The tests use poolSize() - 1 as the index of an instrument the engine has just added, which
    // relies on new instruments going to the end of the pool.
    int poolSize() { return (int) engine.copyProject().instruments.size(); }

    // Adds the record directly to the song instead of through one of the engine's load calls, so a
    // test can start from any combination of fields, including a path to no file. The index is
    // read after mutateProject returns, so the lambda must have run by then.
    int appendRecord (const Instrument& instrument)
    {
        int index = -1;
        engine.mutateProject ([&] (Project& p) { index = p.addInstrument (instrument); });
        return index;
    }

    // Looks the clip up by id, not by position. An unknown id gives a default AudioClip, so a
    // wrong id shows up as failed field checks and not as a crash.
    AudioClip clip (int id)
    {
        AudioClip copy;
        engine.readProject ([&] (const Project& p) {
            for (const auto& c : p.audioClips)
                if (c.id == id)
                    copy = c;
        });
        return copy;
    }

    int addClip (const juce::File& file, const juce::String& label)
    {
        int id = -1;
        engine.mutateProject ([&] (Project& p) {
            AudioClip c;
            c.id = p.takeNextId();
            c.trackIndex = 0;
            c.label = label;
            c.filePath = file.getFullPathName();
            c.lengthBeats = 4.0;
            c.syncToProjectBPM = false;
            // The source tempo differs from the song's 120 BPM on purpose: one second is 1.5 beats
            // at 90 BPM but 2 beats at 120, so a clip length worked out from the wrong tempo is
            // noticed.
            c.sourceBPM = 90.0;
            p.bpm = 120.0;
            p.audioClips.push_back (c);
            id = c.id;
        });
        return id;
    }

    // Stands for a sample that comes back from an editor. The constant 0.25 cannot be mistaken for
    // the sine of writeAudio, and the loop end covers the whole buffer, so a test that wants a
    // smaller region sets the loop points itself.
    static SampleSlot editedSlot (int frames, double rate)
    {
        SampleSlot slot;
        slot.sampleRate = rate;
        slot.buffer.setSize (1, frames);
        for (int i = 0; i < frames; ++i)
            slot.buffer.setSample (0, i, 0.25f);
        slot.loopEnd = frames;
        return slot;
    }
};
} // namespace

TEST_F (SamplerPoolTest, DuplicatingASampleInstrumentGivesItARealWavOfItsOwn)
{
    // An AIFF source outside the song, and a WAV one: the copies are both WAV.
    for (const auto* name : { "loop.aiff", "loop.wav" })
    {
        const auto source = writeAudio (scratch().getChildFile ("outside").getChildFile (name), 4000);
        // The loop points, root note and fine tuning all get distinct values, so a field that is
        // dropped or swapped on the way to the copy's slot fails its own check below.
        const auto index = appendRecord ([&] {
            Instrument r;
            r.kind = InstrumentKind::Sampler;
            r.name = "Lead";
            r.sampleSlot = 0;
            r.sampleFilePath = source.getFullPathName();
            r.sampleLoopMode = 1;
            r.sampleLoopStart = 100;
            r.sampleLoopEnd = 900;
            r.sampleRootNote = 48;
            r.sampleFineCents = 12.0f;
            return r;
        }());

        ASSERT_TRUE (engine.duplicateInstrument (index)) << name;
        const auto copy = poolSize() - 1;
        EXPECT_EQ (engine.getSelectedInstrument(), copy);
        const auto duplicate = record (copy);
        // The second pass expects the same name although a "Lead Copy" is already in the pool:
        // instrument names may repeat, and the file names are told apart by their suffix.
        EXPECT_EQ (duplicate.name, "Lead Copy");
        // The source record must still point at the outside file. Duplicating may redirect the
        // copy, not the instrument it was made from.
        EXPECT_EQ (record (index).sampleFilePath, source.getFullPathName());

        const juce::File file (duplicate.sampleFilePath);
        EXPECT_TRUE (file.isAChildOf (folder)) << file.getFullPathName();
        // Eight question marks stand for exactly eight characters after the underscore, and the
        // false makes the match case-sensitive.
        EXPECT_TRUE (file.getFileName().matchesWildcard ("Lead Copy_????????.wav", false)) << file.getFileName();
        EXPECT_TRUE (isWav (file)) << name;
        if (juce::String (name).endsWith (".wav"))
        {
            // A WAV source can be carried over byte for byte. The AIFF source has to change its
            // container, so its copy is checked by format and frame count instead.
            EXPECT_TRUE (file.hasIdenticalContentTo (source));
        }

        // Reads the running sampler, not the record: the copy must have its audio and settings
        // loaded by the time duplicateInstrument returns.
        const auto slot = slotOf (copy, 0);
        EXPECT_EQ (slot.buffer.getNumSamples(), 4000);
        EXPECT_EQ (slot.loopMode, 1);
        EXPECT_EQ (slot.loopStart, 100);
        EXPECT_EQ (slot.loopEnd, 900);
        EXPECT_EQ (slot.rootNote, 48);
        EXPECT_FLOAT_EQ (slot.fineCents, 12.0f);
    }
}

TEST_F (SamplerPoolTest, DuplicatingWithAMissingFileOrAFullPoolLeavesNothingBehind)
{
    Instrument missing;
    missing.kind = InstrumentKind::Sampler;
    missing.name = "Gone";
    missing.sampleSlot = 0;
    missing.sampleFilePath = scratch().getChildFile ("gone.wav").getFullPathName();
    const auto index = appendRecord (missing);

    // A missing file does not make duplicating fail. The copy keeps the path it cannot load and
    // its slot stays silent, so the reference is not lost.
    ASSERT_TRUE (engine.duplicateInstrument (index));
    const auto copy = poolSize() - 1;
    EXPECT_EQ (record (copy).sampleFilePath, missing.sampleFilePath);
    EXPECT_FALSE (BuiltinSampler::hasAudio (slotOf (copy, 0).buffer)); // not the factory kick

    // The same record now names a real AIFF outside the song, so a duplicate would have a file to
    // write. That gives the refused call below something it could leave behind.
    const auto source = writeAudio (scratch().getChildFile ("full.aiff"), 2000);
    engine.mutateProject ([&] (Project& p) {
        p.instruments[(size_t) index].sampleFilePath = source.getFullPathName();
        while ((int) p.instruments.size() < kMaxInstruments)
            p.addInstrument (Instrument {});
    });
    // Counted after the pool is full and directly before the call, so a file written ahead of the
    // pool check would raise the second count.
    const auto before = folder.findChildFiles (juce::File::findFiles, false).size();
    EXPECT_FALSE (engine.duplicateInstrument (index));
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), before);
}

TEST_F (SamplerPoolTest, DuplicatedPadSamplerSoundsAtOnceWithPadsAndLayers)
{
    const auto pads = engine.addBuiltinSamplerInstrument ("Kit");
    ASSERT_GE (pads, 0);
    // The three pads tell three cases apart: pad 20 has its own sample and a layer, pad 2 is
    // cleared, and pad 0 keeps its factory sound.
    ASSERT_TRUE (engine.loadPadSample (pads, 20, writeAudio (scratch().getChildFile ("hit.aiff"), 3000)));
    const auto soft = writeAudio (folder.getChildFile ("soft.wav"), 1500);
    // The layer ends at velocity 40 and the main sample starts at 41, so the two ranges meet
    // without overlapping. The copy has to keep both ends of that split.
    ASSERT_TRUE (engine.setPadLayers (pads, 20, { PadLayer { "Soft", soft.getFullPathName(), 1, 40, -6.0f, 1.0f } }, 41, 127, 0));
    ASSERT_TRUE (engine.clearPad (pads, 2));

    ASSERT_TRUE (engine.duplicateInstrument (pads));
    const auto copy = poolSize() - 1;
    EXPECT_EQ (record (copy).samplerPads, record (pads).samplerPads);

    const auto slot = slotOf (copy, 20);
    EXPECT_EQ (slot.buffer.getNumSamples(), 3000);
    // Stops the test when the layer is missing, because the next lines index layers[0].
    ASSERT_EQ (slot.layers.size(), 1u);
    EXPECT_EQ (slot.layers[0].audio.getNumSamples(), 1500);
    EXPECT_EQ (slot.layers[0].velHi, 40);
    EXPECT_EQ (slot.mainVelLo, 41);
    // A copy that was given the factory kit without the pad records applied on top would sound
    // here again.
    EXPECT_FALSE (BuiltinSampler::hasAudio (slotOf (copy, 2).buffer));
    EXPECT_TRUE (BuiltinSampler::hasAudio (slotOf (copy, 0).buffer)); // the factory kit stays
}

TEST_F (SamplerPoolTest, RebuildRestoresEverySamplerFromItsRecord)
{
    const auto hit = writeAudio (folder.getChildFile ("hit.wav"), 2500);

    Instrument single;
    single.kind = InstrumentKind::Sampler;
    // Slot 1 instead of 0, so a restore that ignores the slot number and fills the first slot is
    // caught.
    single.sampleSlot = 1;
    single.sampleFilePath = hit.getFullPathName();
    single.sampleLoopMode = 2;
    single.sampleLoopStart = 10;
    single.sampleLoopEnd = 2000;
    // Differs from the working record in the path alone, so whatever comes out differently for it
    // is due to the missing file.
    Instrument gone = single;
    gone.sampleFilePath = scratch().getChildFile ("gone.wav").getFullPathName();

    // A pad sampler with a slot selected is still a pad sampler.
    Instrument pads;
    pads.kind = InstrumentKind::Sampler;
    pads.sampleSlot = 5;
    SamplerPad loaded;
    loaded.padIndex = 5;
    loaded.name = "Hit";
    loaded.sampleFilePath = hit.getFullPathName();
    loaded.loopEnd = 1200;
    loaded.rootNote = 50;
    SamplerPad cleared;
    cleared.padIndex = 0;
    // The cleared flag has to win over the path: this pad names a file that exists and loads for
    // pad 5, yet it must stay silent.
    cleared.cleared = true;
    cleared.sampleFilePath = hit.getFullPathName();
    pads.samplerPads = { loaded, cleared };

    const auto a = appendRecord (single), b = appendRecord (gone), c = appendRecord (pads);
    for (const auto index : { a, b, c })
        engine.importPatternBundleInstruments (index, record (index));

    auto slot = slotOf (a, 1);
    EXPECT_EQ (slot.buffer.getNumSamples(), 2500);
    EXPECT_EQ (slot.loopMode, 2);
    EXPECT_EQ (slot.loopStart, 10);
    EXPECT_EQ (slot.loopEnd, 2000);

    // Compares the whole record: a restore that finds no file may not erase the path, the slot or
    // the loop points, or the sample could not come back when the file does.
    EXPECT_EQ (record (b), gone);
    EXPECT_FALSE (BuiltinSampler::hasAudio (slotOf (b, 1).buffer));

    slot = slotOf (c, 5);
    EXPECT_EQ (slot.name, "Hit");
    EXPECT_EQ (slot.buffer.getNumSamples(), 2500);
    // The pad's loop end of 1200 lies inside the 2500 frames, so it can be told from a default
    // that spans the whole sample.
    EXPECT_EQ (slot.loopEnd, 1200);
    EXPECT_EQ (slot.rootNote, 50);
    EXPECT_FALSE (BuiltinSampler::hasAudio (slotOf (c, 0).buffer));
}

TEST_F (SamplerPoolTest, BundleImportRestoresTheSamplesOfAddedSamplers)
{
    // The bundle carries a sample instrument; after the import it sounds.
    const auto hit = writeAudio (folder.getChildFile ("bundle_hit.wav"), 1800);
    PatternBundle bundle;
    Instrument single;
    single.kind = InstrumentKind::Sampler;
    single.name = "Bundled";
    single.sampleSlot = 0;
    single.sampleFilePath = hit.getFullPathName();
    bundle.instruments = { single };
    Pattern pattern;
    pattern.name = "P";
    pattern.rowAt (0).notes.at (0).note = 60;
    // Instrument 0 is an index into the bundle's own list, where the sampler is the first entry,
    // and not an index into the pool.
    pattern.rowAt (0).notes.at (0).instrument = 0;
    bundle.patterns = { pattern };

    const auto result = engine.importPatternBundle (bundle);
    ASSERT_TRUE (result.ok) << result.error;
    // The index below is right only if exactly one instrument was added, so the test ends here
    // otherwise.
    ASSERT_EQ (result.instrumentsAdded, 1);

    const auto added = poolSize() - 1;
    const auto path = record (added).sampleFilePath;
    EXPECT_TRUE (juce::File (path).existsAsFile()) << path;
    // The slot number is read from the added record instead of assumed to be the bundle's 0, so
    // the check holds wherever the import put the sample.
    EXPECT_EQ (slotOf (added, record (added).sampleSlot).buffer.getNumSamples(), 1800);
}

TEST_F (SamplerPoolTest, SamplerBanksNameTheSlotsOfItsRuntime)
{
    const auto pads = engine.addBuiltinSamplerInstrument ("Kit");
    // Renames a slot but hands back its own parameters, so the changed name is what the bank
    // listing has to pick up.
    ASSERT_TRUE (engine.updatePadSample (pads, 1, slotOf (pads, 1).params, -1, -1, "Snare Two"));

    auto info = engine.getInstrumentBankPresetInfo (pads, true);
    EXPECT_EQ (info.bankName, "Kit");
    EXPECT_EQ (info.bankNames, std::vector<juce::String> { "Factory Kit" });
    int slots = 0;
    engine.readSampler (pads, [&] (const BuiltinSampler& s) { slots = s.getNumSlots(); });
    // The later lines read presetNames[1], so there must be at least two slots.
    ASSERT_GT (slots, 1);
    EXPECT_EQ (info.presetCount, slots);
    ASSERT_EQ ((int) info.presetNames.size(), slots);
    EXPECT_EQ (info.presetNames[1], "Snare Two");
    // Without a chosen program the index is -1 and the name stands for the whole kit. Choosing
    // program 1 below switches to the name of that single slot.
    EXPECT_EQ (info.presetIndex, -1);
    EXPECT_EQ (info.presetName, "All Slots (GM Kit)");

    engine.setInstrumentProgram (pads, 1);
    info = engine.getInstrumentBankPresetInfo (pads, false);
    EXPECT_EQ (info.presetIndex, 1);
    EXPECT_EQ (info.presetName, "Snare Two");
    EXPECT_EQ (info.presetCount, slots);
    // With false as the second argument the name list is left empty while the count is still
    // filled in, so callers may not take the list's size for the count.
    EXPECT_TRUE (info.presetNames.empty());
    // Stepping is refused in both directions, even downwards from 1 where slot 0 exists: a
    // sampler's program changes through setInstrumentProgram.
    EXPECT_FALSE (engine.stepInstrumentProgram (pads, 1));
    EXPECT_FALSE (engine.stepInstrumentProgram (pads, -1));
}

// The factory kit costs every runtime its copy, so only samplers carry one:
// a synth has none until an edit or a loaded sample makes it a sampler,
// which then finds the kit beside its own sample as before.
TEST_F (SamplerPoolTest, OnlySamplersCarryTheFactoryKit)
{
    const auto slotCount = [&] (int instrument) {
        // The -1 tells a callback that did not run from a sampler that has no slots, which gives
        // the 0 expected of a synth.
        int slots = -1;
        engine.readSampler (instrument, [&] (const BuiltinSampler& s) { slots = s.getNumSlots(); });
        return slots;
    };

    const auto synth = engine.addBuiltinSynthInstrument (0, "Lead");
    const auto pads = engine.addBuiltinSamplerInstrument ("Kit");
    ASSERT_GE (synth, 0);
    EXPECT_EQ (slotCount (synth), 0);
    EXPECT_EQ (slotCount (pads), BuiltinSampler::kFactorySounds);
    EXPECT_EQ (slotOf (pads, 0).name, "Punch Kick");

    engine.mutateProject ([&] (Project& p) {
        // Changes the kind through an ordinary song edit, without a load call. The runtime has to
        // notice the change and gain the kit from that alone.
        p.instruments[(size_t) synth].kind = InstrumentKind::Sampler;
        p.instruments[(size_t) synth].sampleSlot = -1;
    });
    EXPECT_EQ (slotCount (synth), BuiltinSampler::kFactorySounds);

    const auto other = engine.addBuiltinSynthInstrument (1, "Bass");
    ASSERT_TRUE (engine.loadSampleIntoInstrument (other, writeAudio (scratch().getChildFile ("hit.wav"), 4000), -1));
    // The sample goes into the first slot behind the kit. With N factory sounds in slots 0 to N -
    // 1 it takes slot N, which makes N + 1 slots.
    EXPECT_EQ (record (other).sampleSlot, BuiltinSampler::kFactorySounds);
    EXPECT_EQ (slotCount (other), BuiltinSampler::kFactorySounds + 1);
}

TEST_F (SamplerPoolTest, CommittedClipSamplesGoWhereNothingElseChanges)
{
    const auto outside = writeAudio (scratch().getChildFile ("take.wav"), 1000);
    // Kept to show that a commit does not write to a file outside the song's folder.
    const auto original = outside.loadFileAsString();
    const auto id = addClip (outside, "Take");

    // Outside the folder: a new file named after the label; tempo from the song.
    auto edit = editedSlot (48000, 48000.0);
    ASSERT_TRUE (engine.commitEditedAudioClipSample (id, edit));
    auto c = clip (id);
    const juce::File written (c.filePath);
    EXPECT_TRUE (written.isAChildOf (folder));
    EXPECT_TRUE (written.getFileName().matchesWildcard ("Take_????????.wav", false)) << written.getFileName();
    EXPECT_EQ (outside.loadFileAsString(), original);
    EXPECT_DOUBLE_EQ (c.sourceSampleRate, 48000.0);
    EXPECT_EQ (c.sourceTotalSamples, 48000);
    EXPECT_EQ (c.sourceStartSample, 0);
    EXPECT_EQ (c.sourceEndSample, 48000);
    EXPECT_FALSE (c.loopEnabled);
    // 48000 frames at 48000 Hz last one second, which is 2 beats at the song's 120 BPM. The clip's
    // own 90 BPM would give 1.5, and the old length was 4.
    EXPECT_DOUBLE_EQ (c.lengthBeats, 2.0);

    SampleSlot back;
    juce::String path;
    ASSERT_TRUE (engine.getAudioClipSample (id, back, path));
    EXPECT_EQ (back.buffer.getNumSamples(), 48000);
    // The tolerance is wider than one 16-bit step of about 0.00003, so rounding in the file passes
    // while wrong audio does not.
    EXPECT_NEAR (back.buffer.getSample (0, 100), 0.25f, 1.0e-4f);

    // Inside the folder and used by nothing else: rewritten in place, and a
    // one-sample region at 44100 Hz is the shortest clip.
    edit = editedSlot (44100, 44100.0);
    edit.loopStart = 500;
    edit.loopEnd = 501;
    ASSERT_TRUE (engine.commitEditedAudioClipSample (id, edit));
    c = clip (id);
    EXPECT_EQ (c.filePath, written.getFullPathName());
    EXPECT_EQ (c.sourceStartSample, 500);
    EXPECT_EQ (c.sourceEndSample, 501);
    // One sample at 44100 Hz is about 0.000045 beats at 120 BPM. The length is raised to 1/16 beat
    // so that the clip does not all but vanish.
    EXPECT_DOUBLE_EQ (c.lengthBeats, 0.0625);

    // A looping edit keeps the clip's length.
    edit.loopMode = 1;
    // 3.0 matches neither the shortest length nor the length of the file, so finding it again
    // proves it was left alone. Index 0 works because the song has one clip at this point.
    engine.mutateProject ([&] (Project& p) { p.audioClips[0].lengthBeats = 3.0; });
    ASSERT_TRUE (engine.commitEditedAudioClipSample (id, edit));
    EXPECT_TRUE (clip (id).loopEnabled);
    EXPECT_DOUBLE_EQ (clip (id).lengthBeats, 3.0);

    // A second clip on the same file keeps its audio: the edit gets a new file.
    const auto before = written.loadFileAsString();
    // The empty label also covers the fallback name: with nothing to name the file after, it
    // starts with "audio_".
    const auto other = addClip (written, "");
    ASSERT_TRUE (engine.commitEditedAudioClipSample (other, editedSlot (800, 44100.0)));
    EXPECT_NE (clip (other).filePath, written.getFullPathName());
    EXPECT_TRUE (juce::File (clip (other).filePath).getFileName().startsWith ("audio_"));
    EXPECT_EQ (written.loadFileAsString(), before);
    EXPECT_EQ (clip (id).filePath, written.getFullPathName());

    EXPECT_FALSE (engine.commitEditedAudioClipSample (9999, edit));
    // A buffer of one frame is refused, although a one-sample region inside a longer buffer was
    // accepted above. The limit is on the audio, not on the region.
    EXPECT_FALSE (engine.commitEditedAudioClipSample (id, editedSlot (1, 44100.0)));
}

TEST_F (SamplerPoolTest, AClipFileThatClaimsMoreThanItHoldsIsHandedOutAsWhatItHolds)
{
    // 1,000 frames behind a header that claims 2^31 - 1: the claim would be
    // 8 GB of floats, filled with silence.
    const auto file = scratch().getChildFile ("cut.wav");
    test::writeRawWav (file, 44100, 1, 1000, 0x7fffffffu);
    const auto id = addClip (file, "Cut");
    // In a child under a memory limit: 0 when the clip's sample is handed out
    // as `expected` finds it, 1 when it is not handed out.
    const auto handOut = [&] (int clipId, const std::function<bool (const SampleSlot&)>& expected) {
        return test::runWithinMemory (512ll << 20, [&] {
            SampleSlot slot;
            juce::String path;
            if (! engine.getAudioClipSample (clipId, slot, path))
                return 1;
            // The 2 keeps a sample with wrong contents apart from one that was not handed out, so
            // the exit code says which check failed.
            return expected (slot) ? 0 : 2;
        });
    };
    const auto run = handOut (id, [] (const SampleSlot& slot) {
        return slot.buffer.getNumSamples() == 1000 && slot.loopEnd == 1000;
    });
    // The exit code means something only if the child came to its end, so this is asserted first.
    ASSERT_TRUE (run.finished);
    EXPECT_EQ (run.exitCode, 0);

    // The clip still names this path, but the file now has a sample rate of 1 Hz with an honest
    // length. Such a file is refused.
    test::writeRawWav (file, 1, 1, 1000);
    SampleSlot slot;
    juce::String path;
    EXPECT_FALSE (engine.getAudioClipSample (id, slot, path));

    // A FLAC file keeps its length in its stream header: 1,000 frames that
    // claim 2^30 are held to what the stream decodes to.
    const auto flac = scratch().getChildFile ("cut.flac");
    test::writeFlacClaiming (flac, 1, 1000, uint64_t { 1 } << 30);
    const auto held = 1000; // what the stream decodes to, not what its header claims
    const auto flacId = addClip (flac, "Cut FLAC");
    const auto flacRun = handOut (flacId, [held] (const SampleSlot& slot) { return slot.buffer.getNumSamples() == held; });
    ASSERT_TRUE (flacRun.finished);
    EXPECT_EQ (flacRun.exitCode, 0);
    // One channel of 2^30 float frames would take 4 GiB. The bound is far below that, so a reader
    // that reserves part of the claim before decoding is caught as well.
    EXPECT_LT (flacRun.peakGrowth, 64ll << 20);
}

TEST_F (SamplerPoolTest, ASongThatNamesOneFileForEveryLayerLoadsNoMoreThanTheFileHolds)
{
    // 64 pads of 64 layers on one sample of 44,100 frames: 4,096 copies,
    // 720 MB of floats, from a song of a few hundred kilobytes.
    const auto hit = writeAudio (folder.getChildFile ("hit.wav"), 44100);
    Instrument pads;
    pads.kind = InstrumentKind::Sampler;
    pads.sampleSlot = -1;
    for (int p = 0; p < 64; ++p)
    {
        SamplerPad pad;
        pad.padIndex = p;
        pad.sampleFilePath = hit.getFullPathName();
        PadLayer layer;
        layer.sampleFilePath = hit.getFullPathName();
        // With the pad's main sample the 63 layers make 64 copies a pad.
        pad.layers.assign (63, layer);
        pads.samplerPads.push_back (pad);
    }
    Project song;
    song.instruments.push_back (pads);
    song.tracks.emplace_back();

    const auto run = test::runWithinMemory (512ll << 20, [&] {
        engine.loadProject (song);
        int copies = 0;
        engine.readSampler (0, [&] (const BuiltinSampler& s) {
            // A pad counts only when its main sample is there at full length. It then adds one for
            // that sample and one for each layer entry.
            for (int p = 0; p < 64; ++p)
                if (const auto* slot = s.getSlot (p); slot != nullptr && slot->buffer.getNumSamples() == 44100)
                    copies += 1 + (int) slot->layers.size();
        });
        // Some copies must load, but not all 4,096: refusing the song outright would be as wrong
        // as loading everything it asks for.
        return copies >= 1 && copies < 4096 ? 0 : 1;
    });
    ASSERT_TRUE (run.finished);
    EXPECT_EQ (run.exitCode, 0);
    // One copy is 44,100 x 4 = 176,400 bytes, so 128 MiB holds about 760 of them.
    EXPECT_LT (run.peakGrowth, 128ll << 20);

    // Named a few times, it loads every time.
    engine.loadProject ([&] {
        auto few = song;
        few.instruments[0].samplerPads.resize (4);
        for (auto& pad : few.instruments[0].samplerPads)
            pad.layers.resize (3);
        return few;
    }());
    int loaded = 0;
    engine.readSampler (0, [&] (const BuiltinSampler& s) {
        for (int p = 0; p < 4; ++p)
            if (const auto* slot = s.getSlot (p); slot != nullptr && slot->buffer.getNumSamples() == 44100)
                loaded += 1 + (int) slot->layers.size();
    });
    // Four pads with one main sample and three layers make 4 x (1 + 3) = 16 copies. The limit may
    // not touch a song that reuses a file this modestly.
    EXPECT_EQ (loaded, 16);
}
} // namespace velmora
