/*
 * Runs the engine's sampler operations against real audio files and a live song, then checks three
 * places for each result: the instrument record, the decoded slot the sampler plays, and the files
 * in the song's sample folder. The tests write short sines or junk text to disk, pass the file to
 * the engine and read the outcome back through record(), slotOf() and pad(). Several count the
 * folder's files before and after a call, so an unwanted copy shows up even when the call reports
 * failure. Steps inside a test often build on one another, because they share one engine and one
 * instrument.
 */
#include "engine/AudioEngine.h"
#include "document/ProjectSerializer.h"
#include "document/FolderSettings.h"
#include "tests/engine/SamplerTestSupport.h"
#include "tests/support/MemoryLimit.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace velmora
{
namespace
{
// Adds file writing and lookup helpers to the shared song fixture. Source files normally go under
// scratch(); writing straight into folder is how a test sets up a sample that already belongs to
// the song.
class SamplerOperationsTest : public test::SamplerSongTest
{
protected:
    // Writes a sine of the given length; AIFF when the name says so.
    juce::File writeAudio (const juce::File& file, double seconds, double rate = 44100.0, int channels = 1, float gainDb = 0.0f)
    {
        file.getParentDirectory().createDirectory();
        // FileOutputStream appends to an existing file, so a second write under the same name, as
        // in the loop over in/src.wav, would leave the old audio at the front.
        file.deleteFile();
        juce::AudioBuffer<float> audio (channels, (int) (seconds * rate));
        // The sine peaks at 0.5 times this gain. At 6 dB the gain is about 1.995 and the peak
        // about 0.998, which is louder than the default yet still below full scale.
        const auto gain = juce::Decibels::decibelsToGain (gainDb);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (c, i, 0.5f * gain * std::sin (0.05f * (float) i));

        std::unique_ptr<juce::AudioFormat> format;
        if (file.hasFileExtension ("aiff"))
            format = std::make_unique<juce::AiffAudioFormat>();
        else
            format = std::make_unique<juce::WavAudioFormat>();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        // Sources are written with 16 bits. The engine's own copies are expected to have 24, so
        // the bit depth alone tells a converted copy from the source's bytes.
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), rate, (unsigned) channels, 16, {}, 0));
        EXPECT_NE (writer, nullptr);
        // The writer owns the stream from here on and deletes it, so the unique_ptr has to let go
        // or the stream would be deleted twice. The file is complete once the writer is destroyed,
        // which happens before the caller goes on.
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }

    // Opens the file strictly as WAV and returns its bit depth, or -1 when it does not parse. AIFF
    // data under a .wav name therefore gives -1. The reader takes over the stream, and the true
    // flag deletes it if opening fails.
    static int wavBits (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        return reader != nullptr ? (int) reader->bitsPerSample : -1;
    }

    // A copy, so it outlives the instrument record it was found in.
    static std::optional<SamplerPad> pad (const Instrument& instrument, int index)
    {
        // Pads are looked up by padIndex, since a pad's position in the vector need not match its
        // number.
        for (const auto& p : instrument.samplerPads)
            if (p.padIndex == index)
                return p;
        // No entry at all differs from an entry whose cleared flag is set. Tests that expect a
        // cleared pad check has_value() or dereference the result.
        return std::nullopt;
    }

    // Counts files of every type, directly in the folder and not in subfolders. Callers compare
    // two counts, so a stray copy in any format is noticed.
    int wavCount() const { return folder.findChildFiles (juce::File::findFiles, false, "*").size(); }
};

TEST_F (SamplerOperationsTest, SampleInstrumentCopiesARealWavWithItsOwnName)
{
    const auto aiff = writeAudio (scratch().getChildFile ("in/Lead Hit.aiff"), 2.0);
    // The same source is added twice on purpose: each instrument has to get a file of its own, so
    // editing one cannot change the other.
    const auto first = engine.addSampleInstrument (aiff);
    const auto second = engine.addSampleInstrument (aiff);
    ASSERT_GE (first, 0);
    ASSERT_GE (second, 0);

    const auto a = record (first), b = record (second);
    EXPECT_EQ (a.name, "Lead Hit");
    EXPECT_EQ (a.kind, InstrumentKind::Sampler);
    EXPECT_EQ (a.sampleSlot, 16); // after the sixteen factory sounds
    EXPECT_TRUE (a.sampleOneShot);
    EXPECT_NE (a.sampleFilePath, b.sampleFilePath);

    const juce::File copy (a.sampleFilePath);
    EXPECT_TRUE (copy.isAChildOf (folder));
    // Each ? matches exactly one character, so the copy must carry the source name, an underscore
    // and eight more characters.
    EXPECT_TRUE (copy.getFileName().matchesWildcard ("Lead Hit_????????.wav", false)) << copy.getFileName();
    EXPECT_EQ (wavBits (copy), 24); // a real WAV, not the AIFF bytes renamed

    // The 2 second sample above became a one-shot and this 3 second one must not, so the limit
    // lies somewhere from 2 up to 3 seconds.
    const auto longer = engine.addSampleInstrument (writeAudio (scratch().getChildFile ("in/pad.wav"), 3.0));
    EXPECT_FALSE (record (longer).sampleOneShot);
    EXPECT_EQ (engine.addSampleInstrument (scratch().getChildFile ("in/missing.wav")), -1);
}

TEST_F (SamplerOperationsTest, DecodingKeepsThirtySecondsAndTwoChannels)
{
    struct Case
    {
        double seconds;
        int channels, wantFrames, wantChannels;
        bool oneShot;
    };
    // 32 s at 44100 Hz is 1,411,200 frames, of which the first 30 s, 1,323,000 frames, are kept.
    // Six channels are reduced to two, while mono stays mono. The short files lose nothing: 0.1 s
    // is 4410 frames.
    for (const auto c : { Case { 32.0, 1, 1323000, 1, false }, Case { 0.1, 6, 4410, 2, true }, Case { 0.1, 2, 4410, 2, true } })
    {
        const auto i = engine.addSampleInstrument (writeAudio (scratch().getChildFile ("in/src.wav"), c.seconds, 44100.0, c.channels));
        ASSERT_GE (i, 0);
        const auto slot = slotOf (i, record (i).sampleSlot);
        EXPECT_EQ (slot.buffer.getNumSamples(), c.wantFrames) << c.seconds;
        EXPECT_EQ (slot.buffer.getNumChannels(), c.wantChannels) << c.channels;
        EXPECT_EQ (record (i).sampleOneShot, c.oneShot);
    }
}

TEST_F (SamplerOperationsTest, LoadingIntoAnInstrumentCopiesOnlyFilesFromOutsideTheSongFolder)
{
    const auto i = engine.addSampleInstrument (writeAudio (scratch().getChildFile ("in/first.wav"), 0.2));
    ASSERT_GE (i, 0);
    // A name unlike any file name shows which of the loads below rename the instrument.
    engine.mutateProject ([&] (Project& p) { p.instruments[(size_t) i].name = "Mine"; });

    // Already in the folder, whatever its format: used as it is, the name stays.
    const auto inside = writeAudio (folder.getChildFile ("there.aiff"), 0.2);
    // Counted after there.aiff is written into the folder, so the test's own file is not mistaken
    // for a copy made by the engine.
    const auto files = wavCount();
    ASSERT_TRUE (engine.loadSampleIntoInstrument (i, inside, 3));
    EXPECT_EQ (wavCount(), files);
    EXPECT_EQ (record (i).name, "Mine");
    EXPECT_EQ (record (i).sampleFilePath, inside.getFullPathName());
    EXPECT_EQ (record (i).sampleSlot, 3);
    // Slot 3 keeps the colour and choke group it had (the factory clap's colour 3).
    EXPECT_EQ (slotOf (i, 3).params.colorIndex, 3);
    EXPECT_EQ (slotOf (i, 3).name, "there");

    // From outside: copied under its own name, which the instrument takes.
    ASSERT_TRUE (engine.loadSampleIntoInstrument (i, writeAudio (scratch().getChildFile ("in/Other Hit.wav"), 0.2), -1));
    EXPECT_EQ (record (i).name, "Other Hit");
    EXPECT_TRUE (juce::File (record (i).sampleFilePath).getFileName().matchesWildcard ("Other Hit_????????.wav", false));
    // With -1 the engine picks the slot. The factory sounds fill 0 to 15 and the instrument's
    // first sample took 16, so 17 comes next.
    EXPECT_EQ (record (i).sampleSlot, 17);

    // An unknown instrument and an unreadable file both have to make the load return false.
    EXPECT_FALSE (engine.loadSampleIntoInstrument (99, inside, 0));
    EXPECT_FALSE (engine.loadSampleIntoInstrument (i, scratch().getChildFile ("in/none.wav"), 0));
}

TEST_F (SamplerOperationsTest, UnsavedSongWithoutIdentifierKeepsSamplesInDefault)
{
    // Both the path and the identifier are emptied, so neither is left to name the song's folder
    // and the fallback applies.
    engine.mutateProject ([] (Project& p) {
        p.filePath = {};
        p.projectUuid = {};
    });
    const auto unsaved = engine.getProjectSampleFolder();
    EXPECT_EQ (unsaved.getFileName(), "default");
    EXPECT_EQ (unsaved.getParentDirectory(), FolderSettings::instance().getFolder (FolderSettings::projectSamples));
    // Asking for the folder must also leave it existing on disk, so callers can write into it
    // straight away.
    EXPECT_TRUE (unsaved.isDirectory());
}

TEST_F (SamplerOperationsTest, FullPoolLeavesNoOrphanCopy)
{
    // Fills the song up to its instrument limit, so the next add has no place to go.
    engine.mutateProject ([] (Project& p) {
        while ((int) p.instruments.size() < kMaxInstruments)
            p.addInstrument (Instrument {});
    });
    const auto before = wavCount();
    // The source lies outside the counted folder. If the engine copied the sample first and only
    // then found the pool full, the count below would rise by one.
    EXPECT_EQ (engine.addSampleInstrument (writeAudio (scratch().getChildFile ("in/a.wav"), 0.5)), -1);
    EXPECT_EQ (wavCount(), before);
    EXPECT_EQ (engine.addBuiltinSamplerInstrument ("x"), -1);
}

TEST_F (SamplerOperationsTest, PadLayoutAndBaseNoteRules)
{
    // A name made only of spaces counts as no name and gives the default one.
    const auto i = engine.addBuiltinSamplerInstrument ("  ");
    ASSERT_GE (i, 0);
    EXPECT_EQ (record (i).name, "Pad Sampler");

    struct Step
    {
        int layout, base, wantLayout, wantBase;
    };
    // The steps run in order on one instrument, and each starts from the state the last one left.
    // With -1 the base note follows the layout, 60 for layout 4 and 36 for layout 1, until 50 is
    // set explicitly; after that, -1 keeps 50 through both layout changes. The last step goes out
    // of range: layout 9 becomes 4 and base 200 becomes 120.
    for (const auto s : { Step { 4, -1, 4, 60 }, Step { 1, -1, 1, 36 }, Step { 1, 50, 1, 50 }, Step { 4, -1, 4, 50 },
                          Step { 1, -1, 1, 50 }, Step { 9, 200, 4, 120 } })
    {
        ASSERT_TRUE (engine.setSamplerPadLayout (i, s.layout, s.base));
        EXPECT_EQ (engine.getSamplerPadLayout (i), s.wantLayout);
        EXPECT_EQ (engine.getSamplerBaseNote (i), s.wantBase);
    }
    // The getters answer an unknown instrument with layout 1 and base note 36 instead of failing.
    EXPECT_EQ (engine.getSamplerPadLayout (999), 1);
    EXPECT_EQ (engine.getSamplerBaseNote (-1), 36);
}

TEST_F (SamplerOperationsTest, LoadPadKeepsColoursAndCopiesOnlyWhatIsNotAWavInTheFolder)
{
    const auto i = engine.addBuiltinSamplerInstrument ("Kit");
    const auto wav = writeAudio (scratch().getChildFile ("in/hit.wav"), 0.3);
    // Pads run from 0 to 63, so 70 is refused.
    EXPECT_FALSE (engine.loadPadSample (i, 70, wav));

    ASSERT_TRUE (engine.loadPadSample (i, 20, wav));
    EXPECT_EQ (slotOf (i, 20).params.colorIndex, 4);
    ASSERT_TRUE (engine.loadPadSample (i, 5, wav));
    EXPECT_EQ (slotOf (i, 5).params.colorIndex, 4); // the factory Low Tom's colour

    const auto loaded = pad (record (i), 20);
    ASSERT_TRUE (loaded.has_value());
    // The loop end defaults to the full length, here 13230 frames. The expression matches the one
    // in writeAudio, so both truncate alike.
    EXPECT_EQ (loaded->loopEnd, (int) (0.3 * 44100));
    EXPECT_TRUE (loaded->layers.empty());
    EXPECT_TRUE (juce::File (loaded->sampleFilePath).isAChildOf (folder));

    // The upper-case extension checks that a WAV is recognised whatever the case of its suffix;
    // the unchanged path below shows it was used in place.
    const auto inside = writeAudio (folder.getChildFile ("LOUD.WAV"), 0.2);
    ASSERT_TRUE (engine.loadPadSample (i, 1, inside));
    EXPECT_EQ (pad (record (i), 1)->sampleFilePath, inside.getFullPathName());

    // Being in the folder is not enough for a pad: an AIFF there is still converted to a new WAV,
    // whereas loadSampleIntoInstrument uses such a file as it is.
    const auto aiff = writeAudio (folder.getChildFile ("soft.aiff"), 0.2);
    ASSERT_TRUE (engine.loadPadSample (i, 2, aiff));
    const juce::File copy (pad (record (i), 2)->sampleFilePath);
    EXPECT_TRUE (copy.getFileName().matchesWildcard ("soft_????????.wav", false));
    EXPECT_EQ (wavBits (copy), 24);
}

TEST_F (SamplerOperationsTest, ClearedFactoryPadStaysSilentAfterReload)
{
    const auto i = engine.addBuiltinSamplerInstrument ("Kit");
    ASSERT_TRUE (engine.clearPad (i, 0));
    // Clearing keeps the pad's entry and marks it. That mark travels with the project, so a load
    // can tell a cleared factory pad from one that was never touched.
    EXPECT_TRUE (pad (record (i), 0)->cleared);
    EXPECT_FALSE (BuiltinSampler::hasAudio (slotOf (i, 0).buffer));
    EXPECT_FALSE (engine.copyPad (i, 0, 3)); // nothing to copy from an empty pad
    // Copying a pad onto itself is refused, even though pad 4 has a sound.
    EXPECT_FALSE (engine.copyPad (i, 4, 4));

    engine.loadProject (engine.copyProject());
    EXPECT_FALSE (BuiltinSampler::hasAudio (slotOf (i, 0).buffer));
    // Pad 1 must still sound, or the silence of pad 0 could simply mean that the load dropped all
    // the factory sounds.
    EXPECT_TRUE (BuiltinSampler::hasAudio (slotOf (i, 1).buffer));
}

// What a note plays, read from the engine's own sampler.
TEST_F (SamplerOperationsTest, ClearedPadIsSilentUnderAnyLayoutBeforeAndAfterReopening)
{
    // The note under test is base + pad: 50, 40 and 39 for the three cases. Counted from note 36
    // instead, the first two would name slots 14 and 4, which hold factory sounds, so a fallback
    // to that mapping would make the cleared pad audible.
    struct Case { int layout; int base; int pad; };
    const Case cases[] = {
        { 3, 50, 0 },  // the note also names factory slot 14
        { 3, 0, 40 },  // a pad past the sixteen sounds; note 40 names slot 4
        { 1, 36, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pad);
        const auto i = engine.addBuiltinSamplerInstrument ("Kit");
        ASSERT_TRUE (engine.setSamplerPadLayout (i, c.layout, c.base));
        ASSERT_TRUE (engine.clearPad (i, c.pad));

        const auto playedSlot = [&] (int note) {
            // Starts at -2 so that a callback that never ran cannot pass for the -1 that
            // slotForNote gives when no slot plays.
            int slot = -2;
            engine.readSampler (i, [&] (const BuiltinSampler& s) { slot = s.slotForNote (note); });
            return slot;
        };
        EXPECT_EQ (playedSlot (c.base + c.pad), -1);

        const auto file = scratch().getChildFile ("reopened.velmora");
        ASSERT_TRUE (engine.saveProject (file));
        Project reopened;
        ASSERT_TRUE (ProjectSerializer::loadFromFile (file, reopened));
        // The reloaded project replaces the running one with its instruments in the same order, so
        // index i still refers to this kit.
        engine.loadProject (std::move (reopened));
        EXPECT_EQ (playedSlot (c.base + c.pad), -1);
        EXPECT_TRUE (BuiltinSampler::hasAudio (slotOf (i, 1).buffer)); // the factory sounds stay
    }
}

TEST_F (SamplerOperationsTest, CopyPadWritesItsOwnFileAndAddedLayersSpreadTheVelocities)
{
    const auto i = engine.addBuiltinSamplerInstrument ("Kit");
    ASSERT_TRUE (engine.copyPad (i, 2, 30));
    const auto copied = pad (record (i), 30);
    ASSERT_TRUE (copied.has_value());
    // The source is a factory sound, so the copy gets a file in the song folder, named after the
    // sound.
    EXPECT_TRUE (copied->sampleFilePath.startsWith (folder.getChildFile ("Crisp Snare_").getFullPathName()));
    EXPECT_EQ (slotOf (i, 30).buffer.getNumSamples(), slotOf (i, 2).buffer.getNumSamples());

    for (const auto* name : { "a.wav", "b.wav", "c.wav" })
        ASSERT_TRUE (engine.addSampleLayerToPad (i, 30, writeAudio (scratch().getChildFile (juce::String ("in/") + name), 0.1)));

    int lo = 0, hi = 0, mode = -1;
    const auto layers = engine.getPadLayers (i, 30, &lo, &hi, &mode);
    // Each added layer spreads the range again over the main sample and all layers. With four
    // parts, 128 / 4 = 32 velocities each: the main sample takes 1 to 31, since 0 is left out, and
    // the layers start at 32, 64 and 96.
    ASSERT_EQ (layers.size(), 3u);
    EXPECT_EQ (lo, 1);
    EXPECT_EQ (hi, 31);
    const int want[3][2] = { { 32, 63 }, { 64, 95 }, { 96, 127 } };
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (layers[(size_t) k].velLo, want[k][0]);
        EXPECT_EQ (layers[(size_t) k].velHi, want[k][1]);
    }
    // The playing slot has to hold the same three layers as the record.
    EXPECT_EQ (slotOf (i, 30).layers.size(), 3u);

    // A layer file that cannot be read fails the add and leaves the spread alone.
    const auto files = wavCount();
    EXPECT_FALSE (engine.addSampleLayerToPad (i, 30, scratch().getChildFile ("in/missing.wav")));
    // This file exists but does not decode, which is a separate failure from the missing file
    // above.
    scratch().getChildFile ("in/junk.wav").replaceWithText ("not audio");
    EXPECT_FALSE (engine.addSampleLayerToPad (i, 30, scratch().getChildFile ("in/junk.wav")));
    const auto unchanged = engine.getPadLayers (i, 30, &lo, &hi, &mode);
    ASSERT_EQ (unchanged.size(), 3u);
    EXPECT_EQ (hi, 31);
    EXPECT_EQ (unchanged[0].velLo, 32);
    EXPECT_EQ (wavCount(), files);

    // A layer for a pad without a main sample leaves no copy behind.
    EXPECT_FALSE (engine.addSampleLayerToPad (i, 50, writeAudio (scratch().getChildFile ("in/d.wav"), 0.1)));
    EXPECT_EQ (wavCount(), files);

    // A pad without a main sample takes no layers.
    engine.clearPad (i, 7);
    // The layers passed in are the valid ones read from pad 30, so the refusal comes from pad 7
    // having no main sample.
    EXPECT_FALSE (engine.setPadLayers (i, 7, layers, 1, 127, 0));
    // An instrument index of -1 reports no voices.
    EXPECT_EQ (engine.getPadStates (-1).voiceCount, 0);
}

TEST_F (SamplerOperationsTest, CommitRewritesInPlaceOnlyWhenNothingElseUsesTheFile)
{
    const auto i = engine.addSampleInstrument (writeAudio (scratch().getChildFile ("in/vox.wav"), 0.5));
    const auto own = record (i).sampleFilePath;

    SampleSlot slot;
    juce::String path;
    // Pad -1 stands for the instrument's own sample, here and in the commits below.
    ASSERT_TRUE (engine.getInstrumentSampleSlot (i, slot, path, -1));
    EXPECT_EQ (path, own);
    EXPECT_EQ (slot.loopEnd, slot.buffer.getNumSamples());

    slot.buffer.applyGain (0.5f);
    ASSERT_TRUE (engine.commitEditedInstrumentSample (i, slot, -1));
    // Only this instrument uses the file, so the edit may overwrite it and the path stays the
    // same.
    EXPECT_EQ (record (i).sampleFilePath, own);

    // A second instrument on the same file: the edit goes to a new file.
    Instrument twin = record (i);
    engine.mutateProject ([&] (Project& p) { p.addInstrument (twin); });
    ASSERT_TRUE (engine.commitEditedInstrumentSample (i, slot, -1));
    EXPECT_NE (record (i).sampleFilePath, own);
    // The old file has to survive, because the twin's record still points to it.
    EXPECT_TRUE (juce::File (own).existsAsFile());

    // A pad that the record lacks is created by its first commit.
    const auto k = engine.addBuiltinSamplerInstrument ("Kit");
    slot.name = "Edited";
    ASSERT_TRUE (engine.commitEditedInstrumentSample (k, slot, 40));
    ASSERT_TRUE (pad (record (k), 40).has_value());
    EXPECT_EQ (pad (record (k), 40)->name, "Edited");

    // An index past the last pad is refused before anything is written.
    const auto files = wavCount();
    // Remembers the length of the last pad's audio. If index 64 were clamped to 63 instead of
    // refused, the edited sample would land there and change it.
    const auto slots = slotOf (k, 63).buffer.getNumSamples();
    EXPECT_FALSE (engine.commitEditedInstrumentSample (k, slot, 64));
    EXPECT_EQ (wavCount(), files);
    EXPECT_FALSE (pad (record (k), 64).has_value());
    EXPECT_EQ (slotOf (k, 63).buffer.getNumSamples(), slots);
}

TEST_F (SamplerOperationsTest, SlicesBecomePadsOnOneSharedFile)
{
    SampleSlot source;
    source.buffer.setSize (1, 10000);
    source.buffer.clear();
    // One non-zero sample is enough to give the source audible content.
    source.buffer.setSample (0, 10, 0.5f);

    // Builds markers from frame positions, numbered in the order given.
    const auto markersAt = [] (std::initializer_list<int64_t> positions) {
        std::vector<SliceMarker> list;
        for (auto p : positions)
            list.push_back ({ (int) list.size(), p, 0.0f, false });
        return list;
    };

    MultiPadExportOptions options;
    options.chokeAll = true;
    options.addPattern = true;
    const auto result = engine.createSlicedSamplerInstrument (source, {}, markersAt ({ 0, 2000, 4000, 6000, 9990 }),
                                                              options, "Break", 3.2);
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (result.padCount, 5);
    const auto r = record (result.instrumentIndex);
    // Slices go to pads in marker order starting at note 36, so the fifth slice is pad 4 and plays
    // note 40, which the pattern check below relies on.
    EXPECT_EQ (r.samplerPadLayout, 0);
    EXPECT_EQ (r.samplerBaseNote, 36);
    EXPECT_EQ (pad (r, 0)->name, "Break 01");
    EXPECT_EQ (pad (r, 0)->params.startNorm, 0.0f);
    EXPECT_EQ (pad (r, 4)->params.endNorm, 1.0f);
    EXPECT_EQ (pad (r, 3)->params.chokeGroup, 1);
    // The slices share one file and differ in their start and end points. Both are normalised to
    // the whole file, so the first starts at 0 and the last ends at 1.
    EXPECT_EQ (pad (r, 0)->sampleFilePath, pad (r, 4)->sampleFilePath);
    // The remaining pads of the first sixteen would otherwise play factory sounds, so each needs
    // an entry marked as cleared.
    for (int k = 5; k < 16; ++k)
    {
        ASSERT_TRUE (pad (r, k).has_value());
        EXPECT_TRUE (pad (r, k)->cleared);
        EXPECT_FALSE (BuiltinSampler::hasAudio (slotOf (result.instrumentIndex, k).buffer));
    }

    engine.readProject ([&] (const Project& p) {
        const auto& pattern = p.patterns.back();
        // The new pattern is expected at the end of the list; comparing the id confirms it is the
        // one the result names.
        EXPECT_EQ (pattern.id, result.patternId);
        EXPECT_EQ (pattern.name, "Break Slices");
        EXPECT_EQ (pattern.rowCount(), 64);
        // 9990 / 10000 of 3.2 beats at 16 steps: row 51.
        EXPECT_EQ (pattern.rows[51].notes[0].note, 40);
        EXPECT_EQ (pattern.rows[51].notes[0].instrument, result.instrumentIndex);
    });

    // Seventy markers exceed the 64 pads, so six slices are dropped and the result is flagged as
    // truncated.
    std::vector<SliceMarker> many;
    for (int k = 0; k < 70; ++k)
        many.push_back ({ k, (int64_t) k * 100, 0.0f, false });
    const auto big = engine.createSlicedSamplerInstrument (source, {}, many, {}, "", 0.0);
    ASSERT_TRUE (big.ok);
    EXPECT_TRUE (big.truncated);
    EXPECT_EQ (big.padCount, 64);
    const auto last = pad (record (big.instrumentIndex), 63);
    // Positions are normalised by the last frame index, 9999. The last pad covers frames 6300 to
    // 6400, and its end lies half a frame further, about 0.64011. It must not stretch to the end
    // of the file just because later markers were dropped.
    EXPECT_NEAR (last->params.endNorm, (6400 + 0.5) / 9999.0, 1e-6); // ends at the 65th marker
    // With no name given, the file name falls back to one containing slices_.
    EXPECT_TRUE (last->sampleFilePath.contains ("slices_"));

    EXPECT_EQ (engine.createSlicedSamplerInstrument (source, {}, {}, {}, "x", 1.0).error, "Nothing to export.");

    // Up to 16 slices take layout 1, from 17 on layout 3.
    for (const auto& [count, layout] : { std::pair { 16, 1 }, std::pair { 17, 3 } })
    {
        std::vector<SliceMarker> list (many.begin(), many.begin() + count);
        EXPECT_EQ (record (engine.createSlicedSamplerInstrument (source, {}, list, {}, "L", 0.0).instrumentIndex).samplerPadLayout,
                   layout);
    }

    // Two slices on one row share it in two note columns; the second is delayed
    // by its fraction of a step in 256ths (10 / 10000 of 16 steps: 4 ticks).
    const auto shared = engine.createSlicedSamplerInstrument (source, {}, markersAt ({ 0, 10, 5000 }), options, "Pair", 1.0);
    ASSERT_TRUE (shared.ok);
    engine.readProject ([&] (const Project& p) {
        const auto& pattern = p.patterns.back();
        EXPECT_EQ (pattern.id, shared.patternId);
        EXPECT_EQ (pattern.noteColumns, 2);
        EXPECT_EQ (pattern.rows[0].notes[0].note, 36);
        EXPECT_EQ (pattern.rows[0].notes[0].delay, 0);
        EXPECT_EQ (pattern.rows[0].notes[1].note, 37);
        EXPECT_EQ (pattern.rows[0].notes[1].delay, 4);
        // Half of 16 steps is row 8, and the third slice plays 36 + 2. It has the row to itself,
        // so it returns to the first note column.
        EXPECT_EQ (pattern.rows[8].notes[0].note, 38);
    });
}

TEST_F (SamplerOperationsTest, KitImportSkipsUnreadableFilesAndRefusesOtherInstruments)
{
    // The folder's name becomes the instrument's name.
    const auto kit = scratch().getChildFile ("Vintage");
    kit.createDirectory();
    writeAudio (kit.getChildFile ("Kick.wav"), 0.2);
    kit.getChildFile ("Snare_v1.wav").replaceWithText ("not audio");
    writeAudio (kit.getChildFile ("Snare_v2.wav"), 0.2);
    // At 6 dB above v2, this file comes second both by name and by loudness, so v2 is expected as
    // the main sample and v3 as its layer.
    writeAudio (kit.getChildFile ("Snare_v3.wav"), 0.2, 44100.0, 1, 6.0f);

    const auto result = engine.importKitIntoPadSampler (kit, -1);
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (result.padsLoaded, 2);
    // Four files are found and one is junk: Kick fills one pad, and the two readable snares share
    // the other.
    EXPECT_EQ (result.samplesLoaded, 3);
    EXPECT_TRUE (result.messages.contains ("1 sample file(s) could not be read and were left out"));

    const auto r = record (result.instrumentIndex);
    EXPECT_EQ (r.name, "Vintage");
    const auto snare = pad (r, 1);
    ASSERT_TRUE (snare.has_value());
    // Accepts the sample either under its original file name or as a copy with a suffix.
    EXPECT_TRUE (snare->sampleFilePath.endsWith ("Snare_v2.wav") || snare->sampleFilePath.contains ("Snare_v2_"));
    ASSERT_EQ (snare->layers.size(), 1u);
    EXPECT_EQ (snare->layers[0].name, "Snare_v3");
    EXPECT_EQ (snare->params.colorIndex, 1);
    // A pad the kit does not fill may have no entry or a cleared one; both count as empty.
    for (int k = 2; k < 64; ++k)
        EXPECT_TRUE (! pad (r, k).has_value() || pad (r, k)->cleared) << k;
    EXPECT_FALSE (BuiltinSampler::hasAudio (slotOf (result.instrumentIndex, 5).buffer)); // no factory sound survives

    // Into an existing pad sampler: renamed after the kit.
    const auto target = engine.addBuiltinSamplerInstrument ("Old");
    EXPECT_TRUE (engine.importKitIntoPadSampler (kit, target).ok);
    EXPECT_EQ (record (target).name, "Vintage");

    Instrument soundFont;
    soundFont.kind = InstrumentKind::SoundFont;
    int sf = -1;
    engine.mutateProject ([&] (Project& p) { sf = p.addInstrument (soundFont); });
    EXPECT_EQ (engine.importKitIntoPadSampler (kit, sf).error, "The target instrument is not a pad sampler.");

    const auto empty = scratch().getChildFile ("Empty");
    empty.createDirectory();
    // Importing with -1 creates an instrument, so a kit with nothing in it must not leave a new
    // one behind.
    int before = 0;
    engine.readProject ([&] (const Project& p) { before = (int) p.instruments.size(); });
    const auto none = engine.importKitIntoPadSampler (empty, -1);
    EXPECT_FALSE (none.ok);
    EXPECT_EQ (none.error, "No audio files found in " + empty.getFullPathName());
    engine.readProject ([&] (const Project& p) { EXPECT_EQ ((int) p.instruments.size(), before); });
}

TEST_F (SamplerOperationsTest, AKitThatNamesOneFileForEveryLayerIsHeldToWhatTheFileHolds)
{
    // 37 KB of SFZ puts one 88 KB sample on all 64 layers of 64 pads: each
    // layer holds its own copy, 4,096 copies (720 MB of floats) in all.
    const auto folder = engine.getProjectSampleFolder().getChildFile ("Repeat");
    // One second is 44100 frames, 176,400 bytes as floats, and 4,096 separate copies of that make
    // up the 720 MB.
    writeAudio (folder.getChildFile ("hit.wav"), 1.0);
    juce::String text ("<global> sample=hit.wav\n");
    // Keys 36 to 99 give 64 groups, one per pad. The bare regions inherit the sample from the
    // global header and the key from their group.
    for (int key = 36; key < 100; ++key)
        text << "<group> key=" << key << "\n" << juce::String::repeatedString ("<region>\n", 64);
    const auto kit = folder.getChildFile ("Repeat.sfz");
    ASSERT_TRUE (kit.replaceWithText (text));

    // The outcome leaves the lambda as a number: 1 when the import failed or the layer count is
    // outside 2 to 4095, 2 when the message is absent, and 0 when all is as expected.
    const auto run = test::runWithinMemory (512ll << 20, [&] {
        const auto result = engine.importKitIntoPadSampler (kit, -1);
        if (! result.ok || result.samplesLoaded < 2 || result.samplesLoaded >= 4096)
            return 1;
        // Loaded and left-out layers must add up to 4096, so no layer may go missing without being
        // reported.
        const auto message = juce::String (4096 - result.samplesLoaded)
                             + " sample layer(s) were left out: the kit names its files more often than memory allows";
        return result.messages.contains (message) ? 0 : 2;
    });
    ASSERT_TRUE (run.finished);
    EXPECT_EQ (run.exitCode, 0);
    // Staying under the cap is not enough: the growth must also remain below 256 MB, far less than
    // the full set of copies would need.
    EXPECT_LT (run.peakGrowth, 256ll << 20);
}

TEST_F (SamplerOperationsTest, PadSamplerSoundsThroughTheEngine)
{
    const auto i = engine.addBuiltinSamplerInstrument ("Kit");
    // The engine is prepared before the note is sent, so the voice starts at the rate and block
    // size used for rendering.
    engine.prepare (48000.0, 512);
    engine.noteOn (0, 36, i, 1.0f);
    juce::AudioBuffer<float> out (2, 512);
    float peak = 0.0f;
    // Eight blocks of 512 frames are about 85 ms at 48 kHz. The buffer is cleared before each
    // block, so the peak comes from that block's output alone.
    for (int k = 0; k < 8; ++k)
    {
        out.clear();
        engine.renderBlock (out);
        peak = juce::jmax (peak, out.getMagnitude (0, 512));
    }
    EXPECT_GT (peak, 0.05f);
}
} // namespace
} // namespace velmora
