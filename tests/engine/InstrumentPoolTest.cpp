/*
 * These tests change the instrument list of an offline AudioEngine and check that everything tied
 * to an instrument's index follows. Most load a project from songWithSynths, call the engine, then
 * compare the stored record, read through copyProject, with the live state reached through
 * withInstrumentRuntime. Records and runtimes share the same indexes, so both lists must grow and
 * shrink together. The bank tests also look at the MIDI messages a change leaves queued in the
 * runtime. The stress test edits the list on one thread while another renders.
 */
#include "engine/AudioEngine.h"
#include "support/StubProcessor.h"
#include "support/SilentChunkJudge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace velmora;

namespace
{
// The project's own tracks and instruments are cleared first, so indexes are known exactly: one
// track with id 1, and instruments named "Synth 0" upwards. The number in the name shows after a
// removal which instrument moved where.
Project songWithSynths (int instruments)
{
    Project project;
    project.tracks.clear();
    Track track;
    track.id = 1;
    project.tracks.push_back (track);
    project.instruments.clear();
    for (int i = 0; i < instruments; ++i)
    {
        Instrument synth;
        synth.kind = InstrumentKind::Synth;
        synth.name = "Synth " + juce::String (i);
        project.instruments.push_back (synth);
    }
    project.masterGainDb = 0.0f;
    return project;
}

int poolSize (AudioEngine& engine)
{
    int count = 0;
    // Only the count leaves the callback, which avoids copying the whole project each time the
    // stress test asks for the size.
    engine.readProject ([&] (const Project& p) { count = (int) p.instruments.size(); });
    return count;
}

// Returns a copy, so later edits don't change it. An index outside the list, including a -1 from a
// failed add, makes at() throw.
Instrument recordAt (AudioEngine& engine, int index)
{
    return engine.copyProject().instruments.at ((size_t) index);
}
} // namespace

TEST (InstrumentPool, AddsStopAtTheLimitAndEveryChangeAdvancesTheEditCounter)
{
    AudioEngine engine (AudioEngine::Role::offline);
    // One place is left free, so the first add succeeds at the last index and fills the pool.
    engine.loadProject (songWithSynths (kMaxInstruments - 1));

    auto generation = engine.getEditGeneration();
    EXPECT_EQ (engine.addBuiltinSynthInstrument (9, {}), kMaxInstruments - 1);
    EXPECT_GT (engine.getEditGeneration(), generation);
    EXPECT_EQ (engine.getSelectedInstrument(), kMaxInstruments - 1);
    EXPECT_EQ (engine.numInstrumentRuntimes(), kMaxInstruments);

    generation = engine.getEditGeneration();
    // With a full pool, each kind of add returns -1 and duplicating returns false. A refused call
    // must leave both the project and the edit counter untouched.
    const auto before = engine.copyProject();
    EXPECT_EQ (engine.addBuiltinSynthInstrument (0, "x"), -1);
    EXPECT_EQ (engine.addBuiltinSamplerInstrument ("x"), -1);
    EXPECT_EQ (engine.addMidiOutInstrument (1, "x"), -1);
    EXPECT_FALSE (engine.duplicateInstrument (0));
    EXPECT_EQ (engine.copyProject(), before);
    EXPECT_EQ (engine.getEditGeneration(), generation);

    generation = engine.getEditGeneration();
    // Removing one instrument frees the place that the duplicate below needs.
    EXPECT_TRUE (engine.removeInstrument (3));
    EXPECT_GT (engine.getEditGeneration(), generation);
    generation = engine.getEditGeneration();
    EXPECT_TRUE (engine.duplicateInstrument (0));
    EXPECT_GT (engine.getEditGeneration(), generation);
}

TEST (InstrumentPool, AddsNameAndSelectTheirInstruments)
{
    AudioEngine engine (AudioEngine::Role::offline);
    engine.loadProject (songWithSynths (1));
    engine.setSelectedTrack (0);

    // Preset 9 is clamped to 4, the last one, and the empty name is replaced by that preset's
    // name. The record and the running synth must agree on the clamped value.
    const auto sub = engine.addBuiltinSynthInstrument (9, {});
    EXPECT_EQ (recordAt (engine, sub).synthPreset, 4);
    EXPECT_EQ (recordAt (engine, sub).name, "Sub Sine");
    EXPECT_EQ (recordAt (engine, sub).presetName, "Sub Sine");
    engine.withInstrumentRuntime (sub, [] (Instrument*, InstrumentRuntime* r) { EXPECT_EQ (r->synth.getPreset(), 4); });

    // Spaces around a given name are trimmed.
    EXPECT_EQ (recordAt (engine, engine.addBuiltinSynthInstrument (1, "  Lead  ")).name, "Lead");

    // A name of nothing but white space counts as no name, so the default is used.
    const auto pads = engine.addBuiltinSamplerInstrument (" \t ");
    const auto padRecord = recordAt (engine, pads);
    EXPECT_EQ (padRecord.name, "Pad Sampler");
    EXPECT_EQ (padRecord.kind, InstrumentKind::Sampler);
    EXPECT_EQ (padRecord.sampleSlot, -1);
    EXPECT_TRUE (engine.isSamplerInstrument (pads));
    EXPECT_TRUE (engine.isPadSamplerInstrument (pads));
    EXPECT_FALSE (engine.isSoundFontInstrument (pads));
    EXPECT_FALSE (engine.isSamplerInstrument (sub));
    // Indexes outside the pool answer false.
    EXPECT_FALSE (engine.isSamplerInstrument (-1));
    EXPECT_FALSE (engine.isPadSamplerInstrument (1000));
    EXPECT_EQ (engine.getSelectedInstrument(), pads);

    struct MidiCase { int channel; const char* name; int expectChannel; const char* expectName; };
    // Channels are clamped to 1 to 16 before the default name is built, so channel 20 with a blank
    // name gives "MIDI Ch 16", not "MIDI Ch 20".
    for (const auto& c : { MidiCase { 0, "", 1, "MIDI Ch 1" }, MidiCase { 20, " ", 16, "MIDI Ch 16" }, MidiCase { 5, "Ext", 5, "Ext" } })
    {
        const auto index = engine.addMidiOutInstrument (c.channel, c.name);
        const auto r = recordAt (engine, index);
        EXPECT_EQ (r.midiChannel, c.expectChannel);
        EXPECT_EQ (r.name, c.expectName);
        EXPECT_EQ (r.bankName, "MIDI Bank 0");
        EXPECT_EQ (r.presetName, "000 Acoustic Piano");
        EXPECT_EQ (engine.getSelectedInstrument(), index);
    }
}

TEST (InstrumentPool, SelectionIsClampedIntoThePool)
{
    AudioEngine engine (AudioEngine::Role::offline);
    engine.loadProject (songWithSynths (4));
    EXPECT_EQ (engine.setSelectedInstrument (-5), 0);
    EXPECT_EQ (engine.getSelectedInstrument(), 0);
    // The call returns 0 although the selection lands on 3, so the return value is not the new
    // selection; that has to be read back separately.
    EXPECT_EQ (engine.setSelectedInstrument (1000), 0);
    EXPECT_EQ (engine.getSelectedInstrument(), 3);

    // Removing the selected last instrument selects the new last one.
    EXPECT_TRUE (engine.removeInstrument (3));
    EXPECT_EQ (engine.getSelectedInstrument(), 2);
}

TEST (InstrumentPool, RemovalRenumbersEveryReferenceToTheInstruments)
{
    auto song = songWithSynths (5);
    auto* pattern = song.addPattern ("P", 1, 4, 2, 0);
    ASSERT_NE (pattern, nullptr);
    // Instruments 0 to 3 go into the first column of rows 0 to 3, and instrument 4 wraps to row 0,
    // second column.
    for (int i = 0; i < 5; ++i)
        pattern->rows[(size_t) i % 4].notes[(size_t) i / 4].instrument = (int16_t) i;
    pattern->rows[3].notes[1].note = 60; // a note cell without an instrument stays as it is

    song.tracks[0].midiInstrument = 3;
    Track second;
    second.id = 2;
    second.midiInstrument = 2;
    song.tracks.push_back (second);

    // Kinds 2 and 3 count as instrument targets in this test, while the index of kind 1 means an
    // insert slot. The single point lets the test see whether a lane keeps its data when its
    // target goes away.
    const auto lane = [] (int kind, int index) {
        AutomationLane l;
        l.targetKind = kind;
        l.slotOrInstIdx = index;
        l.points = { { 0.0, 0.5f, 0.0f } };
        return l;
    };
    song.tracks[0].automationLanes = { lane (2, 4), lane (3, 2), lane (1, 4), lane (2, 1) };

    AudioEngine engine (AudioEngine::Role::offline);
    engine.loadProject (song);
    // With index 2 removed, references below it stay, references to it become -1, and those above
    // drop by one, so 3 becomes 2 and 4 becomes 3. Note cells, track instruments and automation
    // lanes must all follow this rule; a reference left as it was would point at a different
    // instrument.
    ASSERT_TRUE (engine.removeInstrument (2));

    const auto after = engine.copyProject();
    ASSERT_EQ (after.instruments.size(), 4u);
    EXPECT_EQ (after.instruments[2].name, "Synth 3");
    EXPECT_EQ (engine.numInstrumentRuntimes(), 4);

    const auto& rows = after.patterns.back().rows;
    EXPECT_EQ (rows[0].notes[0].instrument, 0);
    EXPECT_EQ (rows[1].notes[0].instrument, 1);
    EXPECT_EQ (rows[2].notes[0].instrument, -1);
    EXPECT_EQ (rows[3].notes[0].instrument, 2);
    EXPECT_EQ (rows[0].notes[1].instrument, 3);
    EXPECT_EQ (rows[3].notes[1].instrument, -1);
    EXPECT_EQ (rows[3].notes[1].note, 60);

    EXPECT_EQ (after.tracks[0].midiInstrument, 2);
    EXPECT_EQ (after.tracks[1].midiInstrument, -1);

    const auto& lanes = after.tracks[0].automationLanes;
    EXPECT_EQ (lanes[0].slotOrInstIdx, 3);
    EXPECT_FALSE (lanes[0].muted);
    // A lane whose instrument was removed is muted and loses its target, but it is not deleted and
    // its point survives.
    EXPECT_EQ (lanes[1].slotOrInstIdx, -1);
    EXPECT_TRUE (lanes[1].muted);
    EXPECT_EQ (lanes[1].points.size(), 1u);
    EXPECT_EQ (lanes[2].slotOrInstIdx, 4); // an insert slot, not an instrument
    EXPECT_EQ (lanes[3].slotOrInstIdx, 1);

    // The last instrument is never removed; bad indexes change nothing.
    AudioEngine single (AudioEngine::Role::offline);
    single.loadProject (songWithSynths (1));
    EXPECT_FALSE (single.removeInstrument (0));
    EXPECT_FALSE (engine.removeInstrument (-1));
    // The pool now holds four instruments, so 4 is the first index past the end.
    EXPECT_FALSE (engine.removeInstrument (4));
    EXPECT_EQ (poolSize (engine), 4);
}

TEST (InstrumentPool, ArpGateSettingsAreSanitisedAndCommitted)
{
    AudioEngine engine (AudioEngine::Role::offline);
    engine.loadProject (songWithSynths (2));

    // Nearly every field lies outside its range, some above and some below, so the stored copy
    // shows one limit of each: rate 9 becomes 5, mode -3 becomes 0, length 0 becomes 0.1. The
    // arpOn flag has no range and must come through unchanged.
    arpgate::Settings wild;
    wild.rate = 9;
    wild.mode = -3;
    wild.octaves = 7;
    wild.length = 0.0f;
    wild.gateSteps = 40;
    wild.gate[0] = 3.0f;
    wild.arpOn = true;

    const auto generation = engine.getEditGeneration();
    engine.setInstrumentArpGate (1, wild);
    EXPECT_GT (engine.getEditGeneration(), generation);
    const auto stored = engine.instrumentArpGate (1);
    EXPECT_EQ (stored.rate, 5);
    EXPECT_EQ (stored.mode, 0);
    EXPECT_EQ (stored.octaves, 4);
    EXPECT_FLOAT_EQ (stored.length, 0.1f);
    EXPECT_EQ (stored.gateSteps, 16);
    EXPECT_FLOAT_EQ (stored.gate[0], 1.0f);
    EXPECT_TRUE (stored.arpOn);

    // Reading from an index outside the pool gives default settings, and writing to one changes no
    // instrument.
    EXPECT_EQ (engine.instrumentArpGate (7), arpgate::Settings {});
    const auto before = engine.copyProject();
    engine.setInstrumentArpGate (7, wild);
    EXPECT_EQ (engine.copyProject().instruments, before.instruments);
    EXPECT_FALSE (engine.setInstrumentParameter (0, 0, 0.5f)); // no plug-in
}

TEST (InstrumentBanks, SynthMidiOutAndSamplerBanksAndPrograms)
{
    AudioEngine engine (AudioEngine::Role::offline);
    engine.loadProject (songWithSynths (1));
    // Program 4 is the last of five, so a step up wraps to 0 and the step down that follows wraps
    // back to 4.
    engine.setInstrumentProgram (0, 4);

    auto info = engine.getInstrumentBankPresetInfo (0, true);
    EXPECT_EQ (info.bankName, "Factory");
    EXPECT_EQ (info.presetIndex, 4);
    EXPECT_EQ (info.presetName, "Sub Sine");
    EXPECT_EQ (info.presetNames.size(), 5u);

    EXPECT_TRUE (engine.stepInstrumentProgram (0, 1));
    EXPECT_EQ (recordAt (engine, 0).synthPreset, 0);
    EXPECT_EQ (recordAt (engine, 0).presetName, "Acid Bass");
    engine.withInstrumentRuntime (0, [] (Instrument*, InstrumentRuntime* r) { EXPECT_EQ (r->synth.getPreset(), 0); });
    EXPECT_TRUE (engine.stepInstrumentProgram (0, -1));
    EXPECT_EQ (recordAt (engine, 0).synthPreset, 4);
    // A synth has a single bank, so there is nothing to step to. A program step of zero is refused
    // as well.
    EXPECT_FALSE (engine.stepInstrumentBank (0, 1));
    EXPECT_FALSE (engine.stepInstrumentProgram (0, 0));

    const auto midi = engine.addMidiOutInstrument (3, "Ext");
    engine.setInstrumentBank (midi, 15);
    // The program is clamped to 127. Bank 15 is the last of 16, which makes the bank step below
    // wrap to 0.
    engine.setInstrumentProgram (midi, 200);
    info = engine.getInstrumentBankPresetInfo (midi, true);
    EXPECT_TRUE (info.isMidiOut);
    EXPECT_EQ (info.bankName, "MIDI Bnk 15");
    EXPECT_EQ (info.presetName, "127 Sound FX 8");
    EXPECT_EQ (info.bankNames.size(), 16u);
    EXPECT_EQ (info.presetNames.size(), 128u);
    EXPECT_TRUE (engine.stepInstrumentBank (midi, 1));
    EXPECT_EQ (recordAt (engine, midi).bankIndex, 0);

    // Setting bank and program together also clamps 130 to 127, but stores the plain "MIDI Prog"
    // form of the name instead of the General MIDI one.
    engine.setMidiOutBankProgram (midi, 3, 130);
    EXPECT_EQ (recordAt (engine, midi).bankName, "MIDI Bnk 3");
    EXPECT_EQ (recordAt (engine, midi).presetName, "MIDI Prog 127");
    engine.withInstrumentRuntime (midi, [] (Instrument*, InstrumentRuntime* r) {
        std::vector<juce::MidiMessage> queued;
        // Bank select comes as controller 0 and then controller 32, ahead of the program change,
        // because a receiver applies the chosen bank when the program change arrives. Exactly
        // three messages are expected despite the earlier bank and program calls, so nothing from
        // those may still be queued.
        for (const auto m : r->pendingMidi)
            queued.push_back (m.getMessage());
        // This guards the indexing below; on failure it leaves only the lambda, not the whole
        // test.
        ASSERT_EQ (queued.size(), 3u);
        EXPECT_TRUE (queued[0].isControllerOfType (0) && queued[0].getControllerValue() == 3 && queued[0].getChannel() == 3);
        EXPECT_TRUE (queued[1].isControllerOfType (32) && queued[1].getControllerValue() == 0);
        EXPECT_TRUE (queued[2].isProgramChange() && queued[2].getProgramChangeNumber() == 127);
    });

    const auto pads = engine.addBuiltinSamplerInstrument ({});
    // The pad sampler has nothing to step through in either direction, yet it still reports a
    // readable bank and preset name.
    EXPECT_FALSE (engine.stepInstrumentProgram (pads, 1));
    EXPECT_FALSE (engine.stepInstrumentBank (pads, -1));
    info = engine.getInstrumentBankPresetInfo (pads, true);
    EXPECT_EQ (info.bankName, "Kit");
    EXPECT_EQ (info.presetName, "All Slots (GM Kit)");

    Instrument font;
    font.kind = InstrumentKind::SoundFont;
    // The record is added directly, with no sound font loaded, so the reading has to fall back to
    // its placeholder texts.
    engine.mutateProject ([&] (Project& p) { p.addInstrument (font); });
    info = engine.getInstrumentBankPresetInfo (poolSize (engine) - 1, false);
    EXPECT_TRUE (info.isSoundFont);
    EXPECT_EQ (info.bankName, "No SF2");
    EXPECT_EQ (info.presetName, "Empty");

    // An unknown index gives neutral names instead of failing.
    info = engine.getInstrumentBankPresetInfo (99, true);
    EXPECT_EQ (info.bankName, "Bank");
    EXPECT_EQ (info.presetName, "Default");
    EXPECT_FALSE (engine.stepInstrumentProgram (99, 1));
}

TEST (InstrumentBanks, GeneralMidiProgramNames)
{
    struct Case { int program; const char* name; };
    // Programs are clamped to 0 to 127 and shown with three digits. The numbered names count
    // within groups of eight: 42 is 5 * 8 + 2, the third of its group, hence "Strings 3".
    for (const auto& c : { Case { -5, "000 Acoustic Piano" }, Case { 0, "000 Acoustic Piano" }, Case { 15, "015 Dulcimer" },
                           Case { 16, "016 Organ 1" }, Case { 42, "042 Strings 3" }, Case { 127, "127 Sound FX 8" },
                           Case { 200, "127 Sound FX 8" } })
        EXPECT_EQ (gmProgramName (c.program), c.name) << c.program;
}

TEST (InstrumentPool, DuplicatingASynthCopiesTheRecordAndSelectsIt)
{
    AudioEngine engine (AudioEngine::Role::offline);
    auto song = songWithSynths (2);
    song.instruments[1].name = "Lead";
    song.instruments[1].synthPreset = 3;
    song.instruments[1].arpGate.arpOn = true;
    engine.loadProject (song);

    // The copy is appended at index 2 and selected. Its runtime must take over preset 3 too, or it
    // would sound different from what its record says.
    ASSERT_TRUE (engine.duplicateInstrument (1));
    const auto copy = recordAt (engine, 2);
    EXPECT_EQ (copy.name, "Lead Copy");
    EXPECT_EQ (copy.synthPreset, 3);
    EXPECT_TRUE (copy.arpGate.arpOn);
    EXPECT_EQ (engine.getSelectedInstrument(), 2);
    engine.withInstrumentRuntime (2, [] (Instrument*, InstrumentRuntime* r) { EXPECT_EQ (r->synth.getPreset(), 3); });
    EXPECT_FALSE (engine.duplicateInstrument (5));
}

// The render runs as an audio thread would, while another thread adds and
// removes instruments thousands of times. Every writer section is short, so
// the render's bounded wait always gets the lock unless a thread was kept
// from its core.
TEST (InstrumentPoolStress, AddsAndRemovesWhileRendering)
{
    AudioEngine engine (AudioEngine::Role::offline);
    engine.loadProject (songWithSynths (2));
    engine.prepare (48000.0, 256);

    const auto writer = test::currentThreadId();
    std::atomic<bool> stop { false };
    std::atomic<int64_t> chunks { 0 };
    // Plain integers are enough here: the audio thread writes them once after its loop, and this
    // thread reads them only after join.
    int64_t longSections = 0, preempted = 0;
    std::thread audio ([&] {
        juce::AudioBuffer<float> out (2, 256);
        // The judge is told which thread does the editing and how long a render may wait for the
        // lock. It sorts silent chunks into those blamed on the writer and those excused because a
        // thread was waiting for a core.
        test::SilentChunkJudge judge (writer, engine.renderLockWait (256));
        while (! stop.load())
        {
            out.clear();
            // The two judge calls must enclose the render, so that a rise in the silent chunk
            // count is tied to this block.
            judge.beforeRender();
            engine.renderBlock (out);
            judge.afterRender (engine.getSilentChunkCount());
            chunks.fetch_add (1);
            // The pace of a device period, not a wait.
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        longSections = judge.writerFaults();
        preempted = judge.excused();
    });

    constexpr int rounds = 3000;
    for (int i = 0; i < rounds; ++i)
    {
        const auto added = engine.addBuiltinSynthInstrument (i % 5, {});
        ASSERT_GE (added, 0);
        // A note is started on the new instrument, so later removals can hit one that is still in
        // use.
        engine.noteOn (0, 48 + i % 24, added, 0.8f, i % 8);
        if (i % 3 == 0)
            engine.duplicateInstrument (added);
        // Even rounds remove the first instrument, which shifts all the others down, and odd
        // rounds remove the last. The pool is back at six or fewer after each round, which leaves
        // room for the next adds.
        while (poolSize (engine) > 6)
            ASSERT_TRUE (engine.removeInstrument (i % 2 == 0 ? 0 : poolSize (engine) - 1));
        if (i % 64 == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (100));
    }

    // If the edits finish early, the test still waits until at least 50 blocks have been rendered.
    while (chunks.load() < 50)
        std::this_thread::yield();
    stop.store (true);
    audio.join();

    EXPECT_EQ (longSections, 0) << preempted << " more chunks were lost to a thread waiting for a core";
    EXPECT_EQ (engine.numInstrumentRuntimes(), poolSize (engine));
    EXPECT_LE (poolSize (engine), 6);
}

TEST (InstrumentBanks, PluginProgramsBeyondOneBankSelectAndQueueTheirBank)
{
    // 301 unnamed programs: VST Bank 1 and 2 with 128 each, VST Bank 3 with 45.
    class ManyPrograms : public test::StubProcessor<>
    {
    public:
        const juce::String getName() const override { return "Many"; }
        int getNumPrograms() override { return 301; }
        int getCurrentProgram() override { return current; }
        void setCurrentProgram (int index) override { current = index; }
        // Public, so the test can change the program behind the engine's back, as a plug-in may do
        // by itself.
        int current = 0;
    };

    AudioEngine engine (AudioEngine::Role::offline);
    engine.loadProject (songWithSynths (1));
    engine.mutateProject ([] (Project& p) {
        p.instruments[0].kind = InstrumentKind::VST3;
        p.instruments[0].pluginName = "Many";
        p.instruments[0].midiChannel = 5;
    });
    ManyPrograms* plugin = nullptr;
    // Copies the queued messages and empties the queue, so the next check sees only what the
    // following call adds.
    const auto takeQueued = [&] {
        std::vector<juce::MidiMessage> queued;
        engine.withInstrumentRuntime (0, [&] (Instrument*, InstrumentRuntime* r) {
            for (const auto m : r->pendingMidi)
                queued.push_back (m.getMessage());
            r->pendingMidi.clear();
        });
        return queued;
    };
    // The record only claims to be a plug-in; the instance is put into the runtime by hand. The
    // runtime owns it from here on, and the raw pointer is good only while it stays there.
    engine.withInstrumentRuntime (0, [&] (Instrument*, InstrumentRuntime* r) {
        auto owned = std::make_unique<ManyPrograms>();
        plugin = owned.get();
        r->plugin = std::move (owned);
    });

    auto info = engine.getInstrumentBankPresetInfo (0, true);
    EXPECT_EQ (info.bankNames, (std::vector<juce::String> { "VST Bank 1", "VST Bank 2", "VST Bank 3" }));
    EXPECT_EQ (info.presetCount, 128);

    // Choosing a bank selects its first program: 2 * 128 = 256.
    engine.setInstrumentBank (0, 2);
    EXPECT_EQ (plugin->current, 256);
    // The messages of the bank change are dropped here, so they don't mix with those of the
    // program change.
    takeQueued();
    // The program number counts within the current bank: 2 * 128 + 44 = 300, the last one.
    engine.setInstrumentProgram (0, 44);
    EXPECT_EQ (plugin->current, 300);
    const auto queued = takeQueued();
    // The program change carries the number within the bank, 44, since a MIDI program cannot
    // exceed 127. The bank goes ahead of it as controller 0 alone, without the controller 32 that
    // a MIDI output instrument sends.
    ASSERT_EQ (queued.size(), 2u);
    EXPECT_TRUE (queued[0].isControllerOfType (0) && queued[0].getControllerValue() == 2 && queued[0].getChannel() == 5);
    EXPECT_TRUE (queued[1].isProgramChange() && queued[1].getProgramChangeNumber() == 44);

    const auto record = recordAt (engine, 0);
    EXPECT_EQ (record.bankIndex, 2);
    EXPECT_EQ (record.bankName, "VST Bank 3");
    EXPECT_EQ (record.programIndex, 44);
    // Programs without a name are numbered from one across all banks, so index 300 reads as 301.
    EXPECT_EQ (record.presetName, "Program 301");

    // The plug-in's own program decides what the reading shows.
    plugin->current = 130;
    // The record still says bank 2, program 44, but 130 = 1 * 128 + 2 is reported as bank 1,
    // preset 2.
    info = engine.getInstrumentBankPresetInfo (0, true);
    EXPECT_EQ (info.bankIndex, 1);
    EXPECT_EQ (info.presetIndex, 2);
    EXPECT_EQ (info.presetName, "Program 131");

    plugin->current = 300;
    // The program step wraps inside the short last bank, from 300 back to 256, and does not run on
    // into the first bank. The bank step then wraps from the third bank to the first and selects
    // program 0.
    ASSERT_TRUE (engine.stepInstrumentProgram (0, 1));
    EXPECT_EQ (plugin->current, 256);
    ASSERT_TRUE (engine.stepInstrumentBank (0, 1));
    EXPECT_EQ (plugin->current, 0);
}
