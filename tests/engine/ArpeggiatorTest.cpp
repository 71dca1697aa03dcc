/*
 * Tests the arpeggiator and gate at three levels. stepArpGate is asked for single steps by index,
 * ArpRuntime turns held notes into timed note-on and note-off events per block, and AudioEngine is
 * checked to route live notes through it. In the runtime tests the settings are applied first,
 * then notes are held, then runBlock fills an ArpOutput. Positions and steps are in beats, event
 * offsets in samples.
 */
#include "engine/AudioEngine.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace
{
// The press order differs from the pitch order, so As Played can be told apart from Up. The second
// value is the velocity.
const std::vector<ArpNote> cEG { { 64, 100 }, { 60, 100 }, { 67, 100 } }; // pressed E, C, G

// The mode numbers used here are 0 Up, 1 Down, 2 Up-Down, 3 Down-Up, 4 Random, 5 As Played and 6
// chord.
arpgate::Settings arp (int mode, int octaves = 1)
{
    arpgate::Settings s;
    s.arpOn = true;
    s.mode = mode;
    s.octaves = octaves;
    return s;
}

// Asks for steps 0, 1, 2 and so on and keeps the first note of each, with -1 for a step that stays
// silent.
std::vector<int> firstNotes (const std::vector<ArpNote>& held, const arpgate::Settings& s, int steps)
{
    std::vector<int> notes;
    for (int a = 0; a < steps; ++a)
    {
        const auto step = stepArpGate (held.data(), (int) held.size(), s, a);
        notes.push_back (step.hasNotes ? step.notes[0].note : -1);
    }
    return notes;
}
} // namespace

TEST (Arpeggiator, ModesWalkTheSequenceAsNamed)
{
    struct Case
    {
        const char* name;
        arpgate::Settings settings;
        std::vector<ArpNote> held;
        std::vector<int> expected;
    };
    // The length of each expected list sets how many steps are run, and most run past the end to
    // show the wrap. Up-Down does not repeat its end notes, so three notes make a cycle of four.
    // In the last case 110 and 120 over three octaves leave just 110, 120 and 122, as 132 and
    // higher fall out, and step 3 is 110 again.
    const std::vector<Case> cases = {
        { "Up", arp (0), cEG, { 60, 64, 67, 60, 64 } },
        { "Up over two octaves", arp (0, 2), cEG, { 60, 64, 67, 72, 76, 79, 60 } },
        { "Down", arp (1), cEG, { 67, 64, 60, 67 } },
        { "Up-Down", arp (2), cEG, { 60, 64, 67, 64, 60, 64, 67 } },
        { "Down-Up", arp (3), cEG, { 67, 64, 60, 64, 67, 64 } },
        { "Up-Down with one note", arp (2), { { 50, 90 } }, { 50, 50, 50 } },
        { "Random by the step hash", arp (4), cEG, { 60, 67, 60, 67, 64, 64, 64, 64 } },
        { "As Played", arp (5), cEG, { 64, 60, 67, 64 } },
        { "notes above 127 are left out", arp (0, 3), { { 110, 100 }, { 120, 100 } }, { 110, 120, 122, 110 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (firstNotes (c.held, c.settings, (int) c.expected.size()), c.expected) << c.name;
}

TEST (Arpeggiator, ChordsGatesLevelsAndLengths)
{
    auto chord = arp (6, 2);
    auto step = stepArpGate (cEG.data(), 3, chord, 1);
    ASSERT_EQ (step.count, 3);
    EXPECT_EQ (step.notes[0].note, 76); // every held note an octave up on odd steps
    EXPECT_EQ (step.notes[1].note, 72);

    // The gate works here without arpOn, passing the held note through at a level set per step.
    arpgate::Settings gate;
    gate.gateOn = true;
    gate.gateSteps = 4;
    gate.gate = { 1.0f, 0.0f, 0.5f, 0.001f };
    const std::vector<ArpNote> held { { 60, 100 } };
    EXPECT_TRUE (stepArpGate (held.data(), 1, gate, 0).hasNotes);
    EXPECT_FALSE (stepArpGate (held.data(), 1, gate, 1).hasNotes);
    // The gate level scales the velocity: 100 * 0.5 is 50.
    EXPECT_EQ (stepArpGate (held.data(), 1, gate, 2).notes[0].velocity, 50);
    EXPECT_FALSE (stepArpGate (held.data(), 1, gate, 3).hasNotes); // 0.001 counts as off
    // Step 4 wraps around to the first of the four gate steps.
    EXPECT_TRUE (stepArpGate (held.data(), 1, gate, 4).hasNotes);

    // 100 * 0.004 is 0.4, yet the velocity stays at 1, since a MIDI note-on with velocity 0 means
    // note-off.
    gate.gate[0] = 0.004f;
    EXPECT_EQ (stepArpGate (held.data(), 1, gate, 0).notes[0].velocity, 1);

    auto staccato = arp (0);
    staccato.legato = false;
    // A length of 0.05 is raised to the minimum of 0.1 of a step; legato overrides the length with
    // a full step.
    staccato.length = 0.05f;
    EXPECT_FLOAT_EQ (stepArpGate (held.data(), 1, staccato, 0).length, 0.1f);
    staccato.legato = true;
    EXPECT_FLOAT_EQ (stepArpGate (held.data(), 1, staccato, 0).length, 1.0f);

    EXPECT_FALSE (stepArpGate (held.data(), 0, arp (0), 0).hasNotes);
}

// Rates 3 and 4 are triplets, a third and a sixth of a beat. An index below the range falls back
// to a quarter beat.
TEST (Arpeggiator, GridRates)
{
    const double expected[] = { 1.0, 0.5, 0.25, 1.0 / 3.0, 1.0 / 6.0, 0.125, 0.25 };
    for (int rate = 0; rate <= 6; ++rate)
        EXPECT_DOUBLE_EQ (arpGridBeats (rate), expected[rate]) << rate;
    EXPECT_DOUBLE_EQ (arpGridBeats (-1), 0.25);
}

TEST (Arpeggiator, RunBlockStepsOnTheGridWithSampleOffsets)
{
    // 120 BPM at 48 kHz: a quarter-beat step is 6000 samples.
    ArpRuntime runtime;
    auto settings = arp (0);
    // Half-length notes end 3000 samples after they start. The third starts at 12000 and would end
    // at 15000, beyond this block of 13000, so its note-off is not in the list.
    settings.legato = false;
    settings.length = 0.5f;
    runtime.applySettings (settings);
    for (const auto& n : cEG)
        runtime.holdNote (n.note, n.velocity, -1.0);

    ArpOutput out;
    // At 120 BPM two beats pass per second, so one sample is 2 / 48000 beats.
    runtime.runBlock (13000, 2.0 / 48000.0, out);
    std::vector<std::tuple<int, bool, int>> got;
    for (int i = 0; i < out.count; ++i)
        got.emplace_back (out.events[(size_t) i].sampleOffset, out.events[(size_t) i].noteOn, out.events[(size_t) i].note);

    const std::vector<std::tuple<int, bool, int>> expected {
        { 0, true, 60 }, { 3000, false, 60 }, { 6000, true, 64 }, { 9000, false, 64 }, { 12000, true, 67 },
    };
    EXPECT_EQ (got, expected);
    EXPECT_EQ (runtime.displayStep.load(), 2);
}

TEST (Arpeggiator, ATapShorterThanAStepStillPlaysOneStep)
{
    ArpRuntime runtime;
    runtime.applySettings (arp (0));
    runtime.holdNote (60, 90, -1.0);
    // The key is up before any block has run; finalStepPending is what keeps the note from being
    // lost.
    runtime.releaseNote (60);
    EXPECT_TRUE (runtime.finalStepPending);
    EXPECT_FALSE (runtime.running);

    ArpOutput out;
    // The block spans two steps, but only one note plays, with its note-off at the end of the
    // first step.
    runtime.runBlock (12000, 2.0 / 48000.0, out);
    ASSERT_EQ (out.count, 2);
    EXPECT_TRUE (out.events[0].noteOn);
    EXPECT_EQ (out.events[0].sampleOffset, 0);
    EXPECT_EQ (out.events[0].velocity, 90);
    EXPECT_FALSE (out.events[1].noteOn);
    EXPECT_EQ (out.events[1].sampleOffset, 6000);
    EXPECT_TRUE (runtime.isIdle());
}

TEST (Arpeggiator, AStartWhileRollingWaitsForTheNextGridLine)
{
    ArpRuntime runtime;
    runtime.applySettings (arp (0));
    // Position 1.1 lies between the lines at 1.0 and 1.25. A start exactly on a line, as at 1.0
    // below, has nothing to wait for.
    runtime.holdNote (60, 100, 1.1); // grid 0.25: next line 0.15 beats away
    EXPECT_NEAR (runtime.nextStepBeat, 0.15, 1e-12);
    ArpRuntime onLine;
    onLine.applySettings (arp (0));
    onLine.holdNote (60, 100, 1.0);
    EXPECT_EQ (onLine.nextStepBeat, 0.0);
}

TEST (Arpeggiator, SwitchingBothPartsOffDropsTheHeldNotesAndFlushes)
{
    ArpRuntime runtime;
    runtime.applySettings (arp (0));
    runtime.holdNote (60, 100, -1.0);
    runtime.holdNote (64, 100, -1.0);
    ArpOutput out;
    // 100 samples are enough to start the first note and far too few to end it, so it is still
    // sounding when the settings change.
    runtime.runBlock (100, 2.0 / 48000.0, out);
    ASSERT_EQ (out.count, 1); // C sounds

    runtime.applySettings (arpgate::Settings {});
    EXPECT_EQ (runtime.heldCount, 0);
    EXPECT_FALSE (runtime.running);
    // This block covers eight quarter-beat steps, so an arpeggiator still running would add
    // events. The same ArpOutput is used again, and runBlock has to start its list over.
    runtime.runBlock (48000, 2.0 / 48000.0, out);
    ASSERT_EQ (out.count, 1); // only C's note-off, and no further step
    EXPECT_FALSE (out.events[0].noteOn);
    EXPECT_EQ (out.events[0].note, 60);
    EXPECT_EQ (out.events[0].sampleOffset, 0);
    EXPECT_TRUE (runtime.isIdle());
    EXPECT_EQ (runtime.displayStep.load(), -1);
}

TEST (Arpeggiator, OutputIsCappedPerBlock)
{
    ArpRuntime runtime;
    auto settings = arp (0);
    // Rate 5 is an eighth of a beat. At 300 BPM and 8 kHz that is 200 samples, so the block holds
    // 240 steps, each with a note-on and a note-off. Events beyond the cap are counted in dropped.
    settings.rate = 5;
    runtime.applySettings (settings);
    runtime.holdNote (60, 100, -1.0);
    ArpOutput out;
    runtime.runBlock (48000, 300.0 / 60.0 / 8000.0, out); // far more than 160 steps in one block
    EXPECT_EQ (out.count, kArpMaxEventsPerBlock);
    EXPECT_GT (out.dropped, 0);
}

TEST (Arpeggiator, LiveNotesGoThroughTheEnginesArpeggiator)
{
    AudioEngine engine (AudioEngine::Role::offline);
    Project song;
    song.tracks.assign (2, Track {});
    Instrument synth;
    synth.kind = InstrumentKind::Synth;
    synth.arpGate = arp (0);
    song.instruments = { synth };
    engine.loadProject (song);
    engine.prepare (48000.0, 512);

    engine.noteOn (1, 60, 0, 100 / 127.0f, 0, 1);
    engine.noteOn (1, 67, 0, 100 / 127.0f, 0, 1);
    juce::AudioBuffer<float> block (2, 512);
    std::vector<std::pair<int64_t, SequencerEvent>> seen;
    // Thirty blocks of 512 make 15360 samples, more than two steps. Offsets are relative to their
    // block, so b * 512 is added: 5625 is offset 505 in block 10.
    for (int b = 0; b < 30; ++b)
    {
        block.clear();
        engine.renderBlock (block);
        for (const auto& e : engine.lastBlockEvents())
            seen.emplace_back (b * 512 + e.sampleOffset, e);
    }
    ASSERT_GE (seen.size(), 3u);
    EXPECT_EQ (seen[0].first, 0);
    EXPECT_EQ (seen[0].second.note, 60);
    EXPECT_EQ (seen[0].second.track, 1);
    EXPECT_EQ (seen[0].second.patternId, -1);
    // Tempo 128 by default: a quarter beat is 48000 * 60 / 128 / 4 = 5625 samples.
    EXPECT_EQ (seen[1].first, 5625);
    // The old note ends before the next one starts, so the note-off comes first in the list.
    EXPECT_EQ (seen[1].second.kind, SequencerEvent::NoteOff);
    EXPECT_EQ (seen[2].second.note, 67);

    // The notes carried the record flag, so the arpeggiator's notes are queued.
    std::vector<midirec::Event> recorded;
    EXPECT_GE (engine.drainMidiRecordEvents (recorded), 3);
    EXPECT_EQ (recorded[0].channel, -1);
    EXPECT_EQ (recorded[0].note, 60);
    // The transport was never started in this test, so the recorded event is marked as not
    // playing.
    EXPECT_FALSE (recorded[0].playing);
}
