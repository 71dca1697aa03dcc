/*
 * Drives an offline audio engine through loading, playing, editing, exporting, previewing and
 * reloading SoundFont instruments. Banks are built in memory, written to a scratch folder and
 * passed to the engine as files, so loading goes through the real parser. Results are checked on
 * two sides: the project record, read as a copy, and the sound, read as the peak of rendered
 * chunks. Note and preview calls come before a render that makes them audible, so the chunk counts
 * serve as the tests' clock. Instrument 0 is the default project's synth and serves as the
 * instrument of another kind.
 */
#include "engine/AudioEngine.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/instruments/SoundFontTestBank.h"

#include "support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::sf2Gen;
using velmora::test::TestSf2;

namespace
{
// At 48 kHz one chunk lasts about 10.7 ms, so 48000 / kChunk gives 93 chunks, just under a second.
constexpr int kChunk = 512;

// GoogleTest builds a new fixture for each test, so instruments, edits and sounding voices of one
// test do not reach the next.
class SoundFontInstrumentTest : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        scratch().createDirectory();
        // The preview tests count positions in output samples and rely on this rate; the file
        // preview test prepares the engine again with another one.
        engine.prepare (48000.0, kChunk);
    }

    // Writes the bank under the given name, replacing an earlier file of that name. The name
    // matters to callers: the engine puts it in error messages and falls back on it for unnamed
    // banks.
    juce::File writeBank (const TestSf2& bank, const juce::String& name) const
    {
        auto file = scratch().getChildFile (name);
        const auto bytes = bank.build();
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    // The sine bank with a named, tuned zone: 2.3 semitones up, looped as given.
    static TestSf2 stringsBank (int sampleMode)
    {
        auto bank = TestSf2::sine();
        bank.samples[0].name = "Strings C4";
        // Coarse tune (51) gives 2 semitones and fine tune (52) 30 cents, 230 cents in all; 54
        // sets the loop mode. The sample link (53) comes last because the SoundFont format ends an
        // instrument zone's generators with it.
        bank.instruments[0].zones = { { sf2Gen (51, 2), sf2Gen (52, 30), sf2Gen (54, sampleMode), sf2Gen (53, 0) } };
        return bank;
    }

    int addSine (const juce::String& name = "sine.sf2")
    {
        juce::String error;
        const auto index = engine.addSoundFontInstrument (writeBank (TestSf2::sine(), name), &error);
        // An ASSERT cannot be used in a function that returns a value, so a failure is recorded
        // here and a negative index still goes back to the caller.
        EXPECT_GE (index, 0) << error;
        return index;
    }

    float renderPeak (int chunks)
    {
        return test::renderPeak (engine, chunks, kChunk);
    }

    // Returns a copy, so a test can look at the record after the read callback has ended and
    // compare it across later edits. An index out of range throws from at() and fails the test.
    Instrument record (int index) const
    {
        Instrument copy;
        engine.readProject ([&] (const Project& p) { copy = p.instruments.at ((size_t) index); });
        return copy;
    }

    int instrumentCount() const
    {
        int count = 0;
        engine.readProject ([&] (const Project& p) { count = (int) p.instruments.size(); });
        return count;
    }

    // Nothing here opens a sound device: the tests pull the audio themselves, chunk by chunk,
    // which makes timing repeatable.
    AudioEngine engine { AudioEngine::Role::offline };
};
} // namespace

TEST_F (SoundFontInstrumentTest, AddsAnInstrumentNamedAfterTheBankOrTheFile)
{
    const auto before = engine.getEditGeneration();
    const auto named = addSine();
    ASSERT_GE (named, 0);
    // Adding an instrument has to count as an edit, and it also moves the selection to the new
    // instrument.
    EXPECT_GT (engine.getEditGeneration(), before);
    EXPECT_EQ (engine.getSelectedInstrument(), named);

    const auto r = record (named);
    EXPECT_EQ (r.name, "Test Bank");
    EXPECT_EQ (r.kind, InstrumentKind::SoundFont);
    EXPECT_EQ (r.sf2FilePath, scratch().getChildFile ("sine.sf2").getFullPathName());
    EXPECT_EQ (r.bankIndex, 0);
    EXPECT_EQ (r.programIndex, 0);
    EXPECT_EQ (r.bankName, "Bank 000 (GM)");
    EXPECT_EQ (r.presetName, "Sine");
    // Records and runtimes are parallel lists addressed by one index, so adding an instrument must
    // grow both.
    EXPECT_EQ (engine.numInstrumentRuntimes(), instrumentCount());

    auto unnamed = TestSf2::sine();
    // With no name inside the bank the file name without its extension is used, so "Grand
    // Piano.sf2" gives "Grand Piano".
    unnamed.infoName.clear();
    juce::String error;
    const auto second = engine.addSoundFontInstrument (writeBank (unnamed, "Grand Piano.sf2"), &error);
    ASSERT_GE (second, 0) << error;
    EXPECT_EQ (record (second).name, "Grand Piano");
    EXPECT_NE (engine.getSoundFontData (second), nullptr);
}

TEST_F (SoundFontInstrumentTest, RefusedFilesSayWhy)
{
    // The count is taken before the first refusal and compared after the last, so a half-added
    // instrument left behind by one of the failures would show.
    const auto count = instrumentCount();
    juce::String error;
    EXPECT_EQ (engine.addSoundFontInstrument (scratch().getChildFile ("none.sf2"), &error), -1);
    EXPECT_EQ (error, "SoundFont / SFZ file does not exist.");

    auto compressed = TestSf2::sine();
    // Changing the sample type is enough to have the otherwise valid sine bank refused. The
    // message then names the file on its first line and gives the reason after it.
    compressed.samples[0].type = 0x11;
    EXPECT_EQ (engine.addSoundFontInstrument (writeBank (compressed, "bank.sf3"), &error), -1);
    EXPECT_TRUE (error.startsWith ("Could not parse SoundFont (.sf2) file: bank.sf3\n")) << error;
    EXPECT_TRUE (error.contains ("SF3")) << error;

    // The upper-case extension shows that the choice between the SFZ and SF2 loaders ignores case:
    // the error is the SFZ one.
    const auto sfz = scratch().getChildFile ("Kit.SFZ");
    sfz.replaceWithText ("<region> sample=missing.wav\n");
    juce::StringArray warnings;
    EXPECT_EQ (engine.addSoundFontInstrument (sfz, &error, &warnings), -1);
    EXPECT_TRUE (error.startsWith ("Could not load SFZ instrument: Kit.SFZ\n")) << error;
    EXPECT_EQ (error.upToFirstOccurrenceOf ("\n", false, false), "Could not load SFZ instrument: Kit.SFZ");
    // The first line names the file; at least one more has to say what went wrong inside it.
    EXPECT_GE (juce::StringArray::fromLines (error).size(), 2);
    EXPECT_TRUE (warnings.isEmpty()); // a failed load hands out no warnings

    EXPECT_FALSE (engine.loadSoundFontIntoInstrument (0, sfz, &error));
    EXPECT_EQ (instrumentCount(), count);
}

TEST_F (SoundFontInstrumentTest, FullPoolIsReportedAfterTheParse)
{
    // Fills the project straight up to the limit, whatever number it starts with, so the next add
    // is the first one too many.
    engine.mutateProject ([] (Project& p) {
        while ((int) p.instruments.size() < kMaxInstruments)
            p.instruments.push_back ({});
    });
    juce::String error;
    // The bank itself is valid, so the full list is the sole reason left for refusing it.
    EXPECT_EQ (engine.addSoundFontInstrument (writeBank (TestSf2::sine(), "sine.sf2"), &error), -1);
    EXPECT_EQ (error, "Maximum number of instruments (256) reached.");
    EXPECT_EQ (instrumentCount(), kMaxInstruments);
}

TEST_F (SoundFontInstrumentTest, LoadingReplacesTheInstrumentAndItsTweaks)
{
    const auto index = addSine();
    // An override addresses a zone by bank, preset and zone index. The defaults point at the first
    // zone of the first preset, which is why setting just keyLo is enough here.
    Sf2ZoneOverride edit;
    edit.keyLo = 10;
    Sf2Modifiers loud;
    loud.gainDb = 6.0f;
    ASSERT_TRUE (engine.setSf2ZoneOverride (index, edit));
    ASSERT_TRUE (engine.setSf2Modifiers (index, loud));

    // A synth instrument turns into a SoundFont one.
    juce::String error;
    ASSERT_TRUE (engine.loadSoundFontIntoInstrument (0, writeBank (stringsBank (1), "strings.sf2"), &error)) << error;
    const auto r = record (0);
    EXPECT_EQ (r.kind, InstrumentKind::SoundFont);
    EXPECT_EQ (r.name, "Test Bank");
    EXPECT_EQ (r.sf2Modifiers, Sf2Modifiers {});
    EXPECT_TRUE (r.sf2ZoneOverrides.empty());
    ASSERT_NE (engine.getSoundFontData (0), nullptr);
    EXPECT_EQ (engine.getSoundFontData (0)->banks[0].presets[0].zones[0].name, "Strings C4");

    // This load hits the instrument that carries the tweaks. Both the 6 dB gain and the low key of
    // 10 belong to the old bank and must be gone, with the new zone back at its parsed low key of
    // 0.
    ASSERT_TRUE (engine.loadSoundFontIntoInstrument (index, writeBank (TestSf2::sine(), "again.sf2"), &error));
    EXPECT_EQ (engine.getSf2Modifiers (index), Sf2Modifiers {});
    EXPECT_TRUE (engine.getSf2ZoneOverrides (index).empty());
    EXPECT_EQ (engine.getSoundFontData (index)->banks[0].presets[0].zones[0].keyLo, 0);

    // An index past the list is refused even though the file is good.
    EXPECT_FALSE (engine.loadSoundFontIntoInstrument (999, writeBank (TestSf2::sine(), "x.sf2"), &error));
}

// Follows one note from silence to silence, looking at both the reported keys and the sound. The
// last argument of noteOn is the voice tag, 3 here, and a note-off has to carry the same tag to
// end that voice.
TEST_F (SoundFontInstrumentTest, PlaysThroughTheTrackAndReleases)
{
    const auto index = addSine();
    EXPECT_LT (renderPeak (2), 1.0e-6f);

    engine.noteOn (0, 69, index, 0.8f, 3);
    EXPECT_GT (renderPeak (4), 0.05f);

    std::array<bool, 128> keys {};
    engine.getSoundFontActiveKeys (keys, index);
    EXPECT_TRUE (keys[69]);
    EXPECT_EQ (std::count (keys.begin(), keys.end(), true), 1);

    // The note-off finds the voice by its voice tag.
    engine.noteOff (0, 69, index, 2);
    // The note-off with tag 2 does not match, so after two more chunks the key still counts as
    // held.
    renderPeak (2);
    engine.getSoundFontActiveKeys (keys, index);
    EXPECT_TRUE (keys[69]);
    engine.noteOff (0, 69, index, 3);
    renderPeak (1);
    engine.getSoundFontActiveKeys (keys, index);
    // The key goes off one chunk after the matching note-off, whether or not the release still
    // sounds; the 93 chunks below give the release time to fade out.
    EXPECT_FALSE (keys[69]);
    renderPeak (48000 / kChunk);
    EXPECT_LT (renderPeak (2), 1.0e-5f);

    // An all-notes-off silences at once.
    engine.noteOn (0, 69, index, 0.8f);
    renderPeak (2);
    engine.requestAllNotesOff (false);
    // This chunk leaves room for a short fade; the level is judged on the chunk after it.
    renderPeak (1);
    EXPECT_LT (renderPeak (1), 1.0e-3f); // a release would still be far louder
}

TEST_F (SoundFontInstrumentTest, ReadersAndModifiers)
{
    const auto index = addSine();
    // Readers answer an index they cannot serve with defaults, an empty list or null, so callers
    // need no range check before asking.
    EXPECT_EQ (engine.getSf2Modifiers (-1), Sf2Modifiers {});
    EXPECT_TRUE (engine.getSf2ZoneOverrides (-1).empty());
    EXPECT_EQ (engine.getSoundFontData (0), nullptr); // the demo's synth
    EXPECT_EQ (engine.getSoundFontData (index + 1), nullptr);

    Sf2Modifiers wild;
    wild.maxPolyphony = 100;
    wild.gainDb = -80.0f;
    wild.filterCutoffHz = 5.0f;
    const auto before = engine.getEditGeneration();
    // Values out of range are clamped and stored, not refused, so the call succeeds: polyphony 100
    // becomes 48, gain -80 dB becomes -24 and cutoff 5 Hz becomes 40.
    ASSERT_TRUE (engine.setSf2Modifiers (index, wild));
    EXPECT_GT (engine.getEditGeneration(), before);
    const auto stored = engine.getSf2Modifiers (index);
    EXPECT_EQ (stored.maxPolyphony, 48);
    EXPECT_FLOAT_EQ (stored.gainDb, -24.0f);
    EXPECT_FLOAT_EQ (stored.filterCutoffHz, 40.0f);

    // Edits refuse instruments of other kinds.
    EXPECT_FALSE (engine.setSf2Modifiers (0, wild));
    EXPECT_FALSE (engine.setSf2ZoneOverride (0, {}));
    EXPECT_FALSE (engine.revertSf2Zone (0, 0, 0, 0));
    EXPECT_FALSE (engine.resetSf2Tweaks (-1));
    // A refused edit must not leave its values in the record of the synth either.
    EXPECT_EQ (record (0).sf2Modifiers, Sf2Modifiers {});
}

// Checks that zone edits work on a copy: the parsed bank stays as it was loaded, and the data in
// use is built from it plus the list of overrides.
TEST_F (SoundFontInstrumentTest, ZoneOverridesShareTheSampleData)
{
    const auto index = addSine();
    // Holding on to the parsed data lets the test compare it by pointer and by content after the
    // edits.
    const auto parsed = engine.getSoundFontData (index);
    ASSERT_NE (parsed, nullptr);

    Sf2ZoneOverride first;
    first.zoneIndex = 0;
    first.keyLo = 20;
    // Same zone as the first override, so setting it replaces the stored one as a whole instead of
    // adding an entry. That leaves two overrides, with the one for zone 3 second.
    auto second = first;
    second.keyLo = 70; // the sine's note 69 falls outside
    second.rootKey = 69;
    ASSERT_TRUE (engine.setSf2ZoneOverride (index, first));
    ASSERT_TRUE (engine.setSf2ZoneOverride (index, second));
    // An override of a zone the data lacks is kept but changes nothing.
    Sf2ZoneOverride elsewhere;
    elsewhere.zoneIndex = 3;
    ASSERT_TRUE (engine.setSf2ZoneOverride (index, elsewhere));

    const auto overrides = engine.getSf2ZoneOverrides (index);
    ASSERT_EQ (overrides.size(), 2u);
    EXPECT_EQ (overrides[0], second);
    EXPECT_EQ (overrides[1], elsewhere);

    const auto edited = engine.getSoundFontData (index);
    EXPECT_NE (edited, parsed);
    EXPECT_EQ (edited->pcm, parsed->pcm); // the tables were copied, not the audio
    EXPECT_EQ (edited->banks[0].presets[0].zones[0].keyLo, 70);
    EXPECT_EQ (parsed->banks[0].presets[0].zones[0].keyLo, 0);

    engine.noteOn (0, 69, index, 0.8f);
    // Note 69 lies below the new low key of 70, so no zone answers and the chunks stay silent.
    EXPECT_LT (renderPeak (3), 1.0e-6f);

    ASSERT_TRUE (engine.revertSf2Zone (index, 0, 0, 0));
    // Reverting is repeatable: the second call finds no override for the zone and still succeeds,
    // and the override of the other zone survives both.
    ASSERT_TRUE (engine.revertSf2Zone (index, 0, 0, 0)); // nothing left to remove
    EXPECT_EQ (engine.getSf2ZoneOverrides (index), std::vector<Sf2ZoneOverride> { elsewhere });
    EXPECT_EQ (engine.getSoundFontData (index)->banks[0].presets[0].zones[0].keyLo, 0);
    engine.noteOn (0, 69, index, 0.8f);
    EXPECT_GT (renderPeak (3), 0.05f);

    Sf2Modifiers tweak;
    tweak.coarseTune = 5;
    ASSERT_TRUE (engine.setSf2Modifiers (index, tweak));
    ASSERT_TRUE (engine.resetSf2Tweaks (index));
    EXPECT_TRUE (engine.getSf2ZoneOverrides (index).empty());
    EXPECT_EQ (engine.getSf2Modifiers (index), Sf2Modifiers {});
    // With the edits gone the engine hands out the very same parsed object again, not an equal
    // copy of it.
    EXPECT_EQ (engine.getSoundFontData (index), parsed);
}

TEST_F (SoundFontInstrumentTest, ExportsAZoneAsASampleInstrument)
{
    const auto song = scratch().getChildFile ("Song.velmora");
    // The song's path decides where exported samples go, so it has to be set before the first
    // export.
    engine.mutateProject ([&] (Project& p) { p.filePath = song.getFullPathName(); });

    struct Case
    {
        int sampleMode;
        bool loop, oneShot;
    };
    // The zone's loop mode turns into two separate settings. Mode 1 loops, 0 plays as a one-shot,
    // 2 does neither, and 3, which in a SoundFont loops until the key is released, becomes a plain
    // loop.
    for (const auto c : { Case { 1, true, false }, Case { 0, false, true }, Case { 2, false, false }, Case { 3, true, false } })
    {
        juce::String error;
        const auto sf = engine.addSoundFontInstrument (writeBank (stringsBank (c.sampleMode), "strings.sf2"), &error);
        ASSERT_GE (sf, 0) << error;
        // The bank has a single zone, so zone 1 does not exist and the export is refused.
        EXPECT_EQ (engine.extractSf2ZoneToSampleInstrument (sf, 0, 0, 1), -1);

        const auto added = engine.extractSf2ZoneToSampleInstrument (sf, 0, 0, 0);
        ASSERT_GE (added, 0) << c.sampleMode;
        EXPECT_EQ (engine.getSelectedInstrument(), added);
        const auto r = record (added);
        EXPECT_EQ (r.name, "Strings C4");
        EXPECT_EQ (r.kind, InstrumentKind::Sampler);
        EXPECT_EQ (r.sampleLoopMode, c.loop ? 1 : 0) << c.sampleMode;
        EXPECT_EQ (r.sampleOneShot, c.oneShot) << c.sampleMode;
        // The zone's 30 cents arrive as fine tuning and the root key stays 69. The loop points
        // come along in each of the four modes, including those that do not loop.
        EXPECT_NEAR (r.sampleFineCents, 30.0f, 0.01f);
        EXPECT_EQ (r.sampleRootNote, 69);
        EXPECT_EQ (r.sampleLoopStart, 1000);
        EXPECT_EQ (r.sampleLoopEnd, 43000);

        ASSERT_GE (r.sampleSlot, 0);
        // An ASSERT inside this callback leaves just the callback, so the checks on the written
        // file below run even when the slot is missing.
        engine.withInstrumentRuntime (added, [&] (Instrument*, InstrumentRuntime* runtime) {
            const auto* slot = runtime->sampler.getSlot (r.sampleSlot);
            ASSERT_NE (slot, nullptr);
            EXPECT_EQ (slot->name, "Strings C4");
            EXPECT_EQ (slot->buffer.getNumSamples(), 44100);
            EXPECT_EQ (slot->rootNote, 69);
            EXPECT_EQ (slot->oneShot, c.oneShot);
        });

        const juce::File file (r.sampleFilePath);
        EXPECT_EQ (file.getParentDirectory(), getProjectSamplesFolder (song));
        const auto stem = file.getFileNameWithoutExtension();
        EXPECT_TRUE (stem.startsWith ("Strings C4_")) << stem;
        // The zone name is followed by an underscore and eight hex digits, so two exports of zones
        // with one name can sit side by side in the folder.
        EXPECT_EQ (stem.length(), juce::String ("Strings C4_").length() + 8);
        EXPECT_TRUE (stem.fromLastOccurrenceOf ("_", false, false).containsOnly ("0123456789abcdef"));
        EXPECT_EQ (file.getFileExtension(), ".wav");

        juce::WavAudioFormat wav;
        // The reader takes over the released stream, and the true makes the format delete it if no
        // reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 1u);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        EXPECT_EQ (reader->lengthInSamples, 44100);
        EXPECT_DOUBLE_EQ (reader->sampleRate, 44100.0);
        // No temporary file may remain next to the finished one.
        EXPECT_FALSE (file.getSiblingFile (file.getFileName() + ".tmp").exists());
    }

    EXPECT_EQ (engine.extractSf2ZoneToSampleInstrument (0, 0, 0, 0), -1); // not a SoundFont
}

TEST_F (SoundFontInstrumentTest, ExportedZonesKeepALowSampleRate)
{
    // A 4 kHz sample written or played as 8 kHz would sound an octave high.
    const auto song = scratch().getChildFile ("Song.velmora");
    engine.mutateProject ([&] (Project& p) { p.filePath = song.getFullPathName(); });
    auto bank = TestSf2::sine();
    // Just the stated rate changes and the sample data stays the same. The rate is then checked in
    // the sampler slot and in the written file, as either could be raised on its own.
    bank.samples[0].rate = 4000;
    juce::String error;
    const auto sf = engine.addSoundFontInstrument (writeBank (bank, "low.sf2"), &error);
    ASSERT_GE (sf, 0) << error;

    const auto added = engine.extractSf2ZoneToSampleInstrument (sf, 0, 0, 0);
    ASSERT_GE (added, 0);
    const auto r = record (added);
    engine.withInstrumentRuntime (added, [&] (Instrument*, InstrumentRuntime* runtime) {
        const auto* slot = runtime->sampler.getSlot (r.sampleSlot);
        ASSERT_NE (slot, nullptr);
        EXPECT_DOUBLE_EQ (slot->sampleRate, 4000.0);
    });
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (juce::File (r.sampleFilePath).createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_DOUBLE_EQ (reader->sampleRate, 4000.0);
}

TEST_F (SoundFontInstrumentTest, BufferPreviewRanges)
{
    // A single sample is too short to preview: the call is refused and no preview starts.
    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    EXPECT_FALSE (engine.previewAudioBuffer (one, 44100.0, 0, 1));
    EXPECT_FALSE (engine.isPreviewPlaying());

    // Each sample is 0.5, so a chunk peaks above 0.2 wherever the range begins, even when it holds
    // just two samples.
    juce::AudioBuffer<float> ramp (1, 4000);
    for (int i = 0; i < 4000; ++i)
        ramp.setSample (0, i, 0.5f);

    struct Case
    {
        int start, end;
        double displayAfterStart; // -1: already over after one chunk
    };
    // At equal rates one chunk advances 512 samples.
    const Case cases[] = {
        { 100, 3000, 100 + kChunk },   // a plain range
        { 9000, 9500, -1 },            // start moved to the second-to-last sample
        { 3000, 99999, 3000 + kChunk }, // an end past the buffer plays to its end
        { 3600, 3601, -1 },             // end not beyond start + 1: to the end, 400 samples
    };
    // After one chunk the first case stands at 100 + 512 = 612. A start of 9000 moves to 3998,
    // which leaves two samples, so it is over within the chunk, as are the 400 samples left from
    // 3600. Ten more chunks, 5120 samples, outlast the longest range of 2900.
    for (const auto& c : cases)
    {
        ASSERT_TRUE (engine.previewAudioBuffer (ramp, 48000.0, c.start, c.end));
        EXPECT_TRUE (engine.isPreviewPlaying());
        EXPECT_GT (renderPeak (1), 0.2f);
        EXPECT_DOUBLE_EQ (engine.getPreviewDisplayPosition(), c.displayAfterStart) << c.start;
        renderPeak (10);
        EXPECT_FALSE (engine.isPreviewPlaying()) << c.start;
        EXPECT_DOUBLE_EQ (engine.getPreviewDisplayPosition(), -1.0);
    }

    ASSERT_TRUE (engine.previewAudioBuffer (ramp, 48000.0, 0, 4000));
    // Stopped before any render, the preview is gone at once and the next chunk carries none of
    // it.
    engine.stopAudition();
    EXPECT_FALSE (engine.isPreviewPlaying());
    EXPECT_DOUBLE_EQ (engine.getPreviewDisplayPosition(), -1.0);
    EXPECT_LT (renderPeak (1), 1.0e-6f);
}

TEST_F (SoundFontInstrumentTest, FilePreviewReadsAtMostTwelveSecondsAtTheFileRate)
{
    const auto file = scratch().getChildFile ("long.wav");
    {
        // The inner block destroys the writer before the file is opened again; that is when the
        // WAV header gets its final lengths.
        juce::AudioBuffer<float> audio (1, 4000 * 30);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (0, i, 0.25f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), 4000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    EXPECT_FALSE (engine.previewAudioFile (scratch().getChildFile ("none.wav")));
    const auto text = scratch().getChildFile ("text.wav");
    text.replaceWithText ("not audio");
    EXPECT_FALSE (engine.previewAudioFile (text));

    // A 4 kHz file at 8 kHz output steps half a sample per sample: at its
    // own pitch, not an octave up, and the cursor shows how far it read.
    engine.prepare (8000.0, 1024);
    ASSERT_TRUE (engine.previewAudioFile (file));
    juce::AudioBuffer<float> chunk (2, 2048);
    // After 46 chunks the cursor is at 46 * 1024 = 47104 of the 48000 samples allowed. The next
    // chunk would end at 48128, past the limit, so the preview finishes in it.
    for (int i = 0; i < 46; ++i)
    {
        chunk.clear();
        engine.renderBlock (chunk);
    }
    EXPECT_TRUE (engine.isPreviewPlaying());
    EXPECT_DOUBLE_EQ (engine.getPreviewDisplayPosition(), 46.0 * 2048 / 2);
    chunk.clear();
    engine.renderBlock (chunk);
    EXPECT_FALSE (engine.isPreviewPlaying()); // 12 s of 4000 samples, not 30 s

    // A buffer previews at its own rate too.
    juce::AudioBuffer<float> buffer (1, 4000);
    // Silence is enough here, as the check is on the position: 2048 output samples at half speed
    // read 1024.
    buffer.clear();
    ASSERT_TRUE (engine.previewAudioBuffer (buffer, 4000.0, 0, 4000));
    chunk.clear();
    engine.renderBlock (chunk);
    EXPECT_DOUBLE_EQ (engine.getPreviewDisplayPosition(), 2048.0 / 2);
}

TEST_F (SoundFontInstrumentTest, FilePreviewOfAClaimedHugeRateStaysSmall)
{
    // An 8-bit mono WAV header claiming 100 MHz and 800 million frames, with
    // no data: twelve seconds of the claim would be 4.8 GB of floats.
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // The RIFF size counts what follows it: 36 bytes of headers plus the claimed data. The stream
    // writes integers in little-endian order, as WAV needs.
    out.writeInt (36 + 800000000);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (1);
    out.writeInt (100000000);
    out.writeInt (100000000);
    out.writeShort (1);
    out.writeShort (8);
    out.write ("data", 4);
    out.writeInt (800000000);
    const auto file = scratch().getChildFile ("claims.wav");
    file.replaceWithData (out.getData(), out.getDataSize());

    // At most 12 s of 768 kHz is read; at 48 kHz output that many frames of
    // a 100 MHz source play within 2 x 48000 output samples.
    ASSERT_TRUE (engine.previewAudioFile (file));
    // The limit leaves 12 * 768000 = 9216000 frames. Each output sample steps about 2083 of them,
    // so playback ends after roughly 4424 samples, and the 187 chunks rendered here are ample.
    renderPeak (96000 / kChunk);
    EXPECT_FALSE (engine.isPreviewPlaying());
}

TEST_F (SoundFontInstrumentTest, SoundFontPreviewReleasesItsNote)
{
    EXPECT_FALSE (engine.previewSoundFontFile (scratch().getChildFile ("none.sf2")));
    const auto bad = scratch().getChildFile ("bad.sf2");
    // Four bytes give the start of a bank and nothing more, so the parser has to refuse it without
    // reading on.
    bad.replaceWithText ("RIFF");
    EXPECT_FALSE (engine.previewSoundFontFile (bad));

    ASSERT_TRUE (engine.previewSoundFontFile (writeBank (TestSf2::sine(), "sine.sf2")));
    EXPECT_TRUE (engine.isPreviewPlaying());
    EXPECT_GT (renderPeak (10), 0.05f);

    // 0.85 s of note, then the release.
    renderPeak (48000 * 3 / kChunk);
    // The note takes 0.85 s, about 80 chunks. After three seconds the release has ended too, and
    // the preview must report its own end without a stop call.
    EXPECT_FALSE (engine.isPreviewPlaying());
    EXPECT_LT (renderPeak (2), 1.0e-6f);

    // A failed preview leaves the playing one alone; a stop ends it.
    ASSERT_TRUE (engine.previewSoundFontFile (writeBank (TestSf2::sine(), "sine.sf2")));
    // The new file has to be opened before the old preview is dropped, so a file that cannot be
    // read changes nothing.
    EXPECT_FALSE (engine.previewAudioFile (bad));
    EXPECT_TRUE (engine.isPreviewPlaying());
    engine.stopAudition();
    EXPECT_FALSE (engine.isPreviewPlaying());
    EXPECT_LT (renderPeak (2), 1.0e-6f);
}

TEST_F (SoundFontInstrumentTest, ASavedSongBringsBackItsBankAndEdits)
{
    auto bank = TestSf2::sine();
    // The second preset has number 5 in bank 0 and its zone links (41) to instrument 0, the same
    // sine. It sits at index 1, and the calls below use that index, not the number 5.
    bank.presets.push_back ({ "Second", 5, 0, { { sf2Gen (41, 0) } } });
    const auto file = writeBank (bank, "two.sf2");
    juce::String error;
    const auto index = engine.addSoundFontInstrument (file, &error);
    ASSERT_GE (index, 0) << error;

    engine.setInstrumentProgram (index, 1);
    Sf2Modifiers tweak;
    tweak.coarseTune = -3;
    ASSERT_TRUE (engine.setSf2Modifiers (index, tweak));
    Sf2ZoneOverride edit;
    edit.presetIndex = 1;
    edit.keyLo = 50;
    ASSERT_TRUE (engine.setSf2ZoneOverride (index, edit));
    // The new name shows whether loading a project keeps the user's name; taking it from the bank
    // again would give "Test Bank".
    engine.mutateProject ([&] (Project& p) { p.instruments[(size_t) index].name = "My Strings"; });

    AudioEngine reloaded { AudioEngine::Role::offline };
    // The second engine receives just the project copy, so it has to read the bank from the stored
    // path and apply the saved override again.
    reloaded.loadProject (engine.copyProject());
    Instrument r;
    reloaded.readProject ([&] (const Project& p) { r = p.instruments.at ((size_t) index); });
    EXPECT_EQ (r.name, "My Strings");
    EXPECT_EQ (r.programIndex, 1);
    EXPECT_EQ (r.presetName, "Second");
    EXPECT_EQ (reloaded.getSf2Modifiers (index), tweak);
    EXPECT_EQ (reloaded.getSf2ZoneOverrides (index), std::vector<Sf2ZoneOverride> { edit });
    const auto data = reloaded.getSoundFontData (index);
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (data->banks[0].presets[1].zones[0].keyLo, 50);
    // The edit names preset 1, so preset 0 keeps its low key of 0 although both use the same
    // instrument.
    EXPECT_EQ (data->banks[0].presets[0].zones[0].keyLo, 0);

    // A bank that went missing leaves the record as it was saved.
    auto song = engine.copyProject();
    song.instruments[(size_t) index].sf2FilePath = scratch().getChildFile ("gone.sf2").getFullPathName();
    reloaded.loadProject (song);
    // There is no playable data now, yet the override and name stay, so saving the song again
    // would not lose them.
    EXPECT_EQ (reloaded.getSoundFontData (index), nullptr);
    reloaded.readProject ([&] (const Project& p) { r = p.instruments.at ((size_t) index); });
    EXPECT_EQ (r.sf2ZoneOverrides.size(), 1u);
    EXPECT_EQ (r.name, "My Strings");
}

TEST_F (SoundFontInstrumentTest, ADuplicatePlaysTheSameBankWithItsEdits)
{
    const auto index = addSine();
    Sf2ZoneOverride edit;
    edit.keyHi = 80;
    ASSERT_TRUE (engine.setSf2ZoneOverride (index, edit));
    ASSERT_TRUE (engine.duplicateInstrument (index));
    // Duplicating selects the new instrument, which is how the test learns its index.
    const auto copy = engine.getSelectedInstrument();
    ASSERT_NE (copy, index);
    EXPECT_EQ (record (copy).name, "Test Bank Copy");

    const auto original = engine.getSoundFontData (index);
    const auto duplicate = engine.getSoundFontData (copy);
    ASSERT_NE (duplicate, nullptr);
    // Both instruments use the same audio, while the override is applied to the copy as well. The
    // note below shows that the copy can play by itself.
    EXPECT_EQ (duplicate->pcm, original->pcm);
    EXPECT_EQ (duplicate->banks[0].presets[0].zones[0].keyHi, 80);

    engine.noteOn (0, 69, copy, 0.8f);
    EXPECT_GT (renderPeak (3), 0.05f);
}

TEST_F (SoundFontInstrumentTest, BankAndPresetMenusFollowThePlayer)
{
    auto bank = TestSf2::sine();
    // The fields are name, preset number and bank number, so these two are presets 0 and 8 of bank
    // 128. That bank becomes index 1 in the list of banks.
    bank.presets.push_back ({ "Kit", 0, 128, { { sf2Gen (41, 0) } } });
    bank.presets.push_back ({ "Kit 2", 8, 128, { { sf2Gen (41, 0) } } });
    juce::String error;
    const auto index = engine.addSoundFontInstrument (writeBank (bank, "gm.sf2"), &error);
    ASSERT_GE (index, 0) << error;

    auto info = engine.getInstrumentBankPresetInfo (index, true);
    EXPECT_TRUE (info.isSoundFont);
    EXPECT_EQ (info.bankNames, (std::vector<juce::String> { "Bank 000 (GM)", "Bank 128 (Drums)" }));
    EXPECT_EQ (info.presetNames, std::vector<juce::String> { "000 Sine" });
    EXPECT_EQ (info.bankName, "Bank 000 (GM)");

    engine.setInstrumentBank (index, 1);
    // The bank has two presets, so index 7 becomes 1. The menus show "008 Kit 2", with the preset
    // number in three digits, while the record stores the bare name.
    engine.setInstrumentProgram (index, 7); // clamped to the bank's last preset
    auto r = record (index);
    EXPECT_EQ (r.bankIndex, 1);
    EXPECT_EQ (r.programIndex, 1);
    EXPECT_EQ (r.presetName, "Kit 2");
    info = engine.getInstrumentBankPresetInfo (index, true);
    EXPECT_EQ (info.presetNames, (std::vector<juce::String> { "000 Kit", "008 Kit 2" }));
    EXPECT_EQ (info.bankIndex, 1);
    EXPECT_EQ (info.presetIndex, 1);

    // Without lists only the names mean something.
    info = engine.getInstrumentBankPresetInfo (index, false);
    EXPECT_EQ (info.bankCount, 0);
    EXPECT_EQ (info.presetIndex, 0);
    EXPECT_EQ (info.presetName, "Kit 2");

    // A SoundFont record whose bank never loaded.
    engine.mutateProject ([] (Project& p) {
        Instrument empty;
        empty.kind = InstrumentKind::SoundFont;
        p.instruments.push_back (empty);
    });
    // The record has no bank data behind it, so the menu falls back to placeholder texts instead
    // of failing.
    info = engine.getInstrumentBankPresetInfo (instrumentCount() - 1, true);
    EXPECT_EQ (info.bankName, "No SF2");
    EXPECT_EQ (info.presetName, "Empty");
}

TEST_F (SoundFontInstrumentTest, PreviewNotesStartSamplerVoices)
{
    const auto sampler = engine.addBuiltinSamplerInstrument ("Pads");
    ASSERT_GE (sampler, 0);
    engine.setSelectedTrack (1);

    struct Case
    {
        int baseNote, pad;
        float velocity;
        int note, tag;
        float expectedVelocity;
    };
    // The note is the base note plus the pad: 126 + 5 = 131 is clamped to 127, and 36 + 9 gives
    // 45. Pad 9 gets tag 1, as 9 & 7 = 1, while pads 5 and 2 keep their own numbers. Velocity is
    // held between 0.05 and 1.
    const Case cases[] = {
        { 126, 5, 0.5f, 127, 5, 0.5f }, // note clamped
        { 36, 9, 0.0f, 45, 1, 0.05f },  // tag from the pad's low bits, velocity raised
        { 36, 2, 2.0f, 38, 2, 1.0f },   // velocity lowered
    };
    for (const auto& c : cases)
    {
        engine.withInstrumentRuntime (sampler, [&] (Instrument* record, InstrumentRuntime* runtime) {
            record->samplerBaseNote = c.baseNote;
            // Voices of the previous case are cleared first, so the single active voice counted
            // below belongs to this one.
            runtime->sampler.resetVoices();
        });
        engine.triggerPreviewNote (sampler, c.pad, c.velocity);
        engine.withInstrumentRuntime (sampler, [&] (Instrument*, InstrumentRuntime* runtime) {
            ASSERT_EQ (runtime->sampler.getActiveVoiceCount(), 1) << c.pad;
            // The test does not assume which voice the sampler picks; it scans the pool and checks
            // the active one.
            for (int i = 0; i < BuiltinSampler::kNumVoices; ++i)
            {
                const auto& v = runtime->sampler.getVoice (i);
                if (! v.active)
                    continue;
                EXPECT_FLOAT_EQ (v.note, (float) c.note) << c.pad;
                EXPECT_EQ (v.voiceTag, c.tag) << c.pad;
                EXPECT_EQ (v.slot, c.pad) << c.pad;
                EXPECT_EQ (v.track, 1) << c.pad;
                EXPECT_NEAR (v.velocity, c.expectedVelocity, 1.0e-6f) << c.pad;
            }
            // The preview also assigns the instrument to the selected track, 1.
            EXPECT_EQ (runtime->assignedTrack.load(), 1);
        });
    }

    // Other kinds and bad indexes are ignored.
    const auto sf = addSine();
    engine.triggerPreviewNote (sf, 0, 1.0f);
    engine.triggerPreviewNote (-1, 0, 1.0f);
    engine.triggerPreviewNote (999, 0, 1.0f);
    engine.withInstrumentRuntime (sf, [&] (Instrument*, InstrumentRuntime* runtime) {
        // A SoundFont instrument has a sampler in its runtime too, so both players are checked for
        // staying quiet.
        EXPECT_FALSE (runtime->sampler.anyVoiceActive());
        EXPECT_FALSE (runtime->soundFont.hasActiveVoices());
    });
}
