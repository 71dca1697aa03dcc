// The engine: voices and mono hand-over, arpeggiator, trance gate, and the
// processor's block chain.
#include "tests/kestrin/KestrinTestSupport.h"

namespace kestrin::test
{
namespace
{
// The synthesiser and its eight voices without the processor around them. They all work from the
// one patch, so a test changes a setting by writing to it between calls. The patch is declared
// before the synthesiser, which takes it on construction, and so also outlives it.
struct SynthRig
{
    KestrinPatchParams patch;
    KestrinSynthesiser synth { patch };
    juce::AudioBuffer<float> buffer { 4, 480 };

    SynthRig()
    {
        // The synthesiser takes ownership of the sound and the voices, so nothing is deleted here.
        synth.addSound (new KestrinSynthSound());
        for (int i = 0; i < 8; ++i)
            synth.addVoice (new KestrinSynthVoice (i, &patch));
        synth.setCurrentPlaybackSampleRate (48000.0);
        for (int i = 0; i < 8; ++i)
            synth.voice (i).prepare (48000.0);
    }

    // A block is 480 samples, 10 ms at 48 kHz, so the default renders 100 ms. Notes are started by
    // direct calls to the synthesiser, which is why the MIDI buffer stays empty.
    void render (int blocks = 10)
    {
        juce::MidiBuffer none;
        for (int b = 0; b < blocks; ++b)
        {
            // JUCE synthesisers add to the buffer they are given, so the previous block has to be
            // cleared first.
            buffer.clear();
            synth.renderNextBlock (buffer, none, 0, buffer.getNumSamples());
        }
    }

    int activeVoices()
    {
        int n = 0;
        for (int i = 0; i < 8; ++i)
            n += synth.voice (i).isVoiceActive() ? 1 : 0;
        return n;
    }
};

TEST (KestrinMono, EveryNoteGoesToVoiceZeroLegatoWhileHeldAndRestartsFromItsLevelAfterRelease)
{
    SynthRig rig;
    rig.patch.monoMode = true;
    // Without glide the new pitch is reached within the one block rendered after the second note.
    rig.patch.glideMs = 0.0f;
    auto& first = rig.synth.voice (0);

    rig.synth.noteOn (1, 48, 0.8f);
    // The 100 ms take the envelope through its attack, so a wrongly restarted one would show as
    // attack instead of decay.
    rig.render();
    ASSERT_EQ (first.getAmpEnvelope().state, KestrinEnvelope::decay);
    const float levelBefore = first.getAmpEnvelope().level;

    // The key of 48 is still down, which makes this note legato.
    rig.synth.noteOn (1, 60, 0.8f);
    EXPECT_EQ (rig.activeVoices(), 1);
    EXPECT_EQ (first.getCurrentlyPlayingNote(), 60);
    // Legato: the amplitude envelope goes on where it was.
    EXPECT_EQ (first.getAmpEnvelope().state, KestrinEnvelope::decay);
    EXPECT_EQ (first.getAmpEnvelope().level, levelBefore);
    rig.render (1);
    EXPECT_DOUBLE_EQ (first.getCurrentNote(), 60.0);

    // Letting go of the older key leaves the sounding note alone.
    rig.synth.noteOff (1, 48, 0.0f, true);
    rig.render (1);
    EXPECT_NE (first.getAmpEnvelope().state, KestrinEnvelope::release);

    rig.synth.noteOff (1, 60, 0.0f, true);
    // Two blocks, 20 ms, are enough to enter the release but too short to fade out; the level must
    // still be above 0.01 for the restart to mean anything.
    rig.render (2);
    ASSERT_EQ (first.getAmpEnvelope().state, KestrinEnvelope::release);
    const float releasing = first.getAmpEnvelope().level;
    ASSERT_GT (releasing, 0.01f);

    // A note during the release restarts the attack from the level it has.
    rig.synth.noteOn (1, 55, 0.8f);
    // Read before any further rendering, so the level must equal the old one exactly.
    EXPECT_EQ (first.getAmpEnvelope().state, KestrinEnvelope::attack);
    EXPECT_EQ (first.getAmpEnvelope().level, releasing);
    EXPECT_EQ (rig.activeVoices(), 1);
}

TEST (KestrinPoly, NotesTakeTheirOwnVoicesAndOnlyAVoiceThatHasPlayedGlides)
{
    SynthRig rig;
    rig.patch.monoMode = false;
    rig.patch.glideMs = 100.0f;
    for (const int note : { 48, 52, 55 })
        rig.synth.noteOn (1, note, 0.8f);
    EXPECT_EQ (rig.activeVoices(), 3);
    rig.render (1);
    // A voice's first note starts on its pitch.
    for (int i = 0; i < 8; ++i)
    {
        if (rig.synth.voice (i).isVoiceActive())
        {
            EXPECT_DOUBLE_EQ (rig.synth.voice (i).getCurrentNote(), rig.synth.voice (i).getCurrentlyPlayingNote());
        }
    }

    // Channel 0 stands for all channels, and without a tail the voices stop at once.
    rig.synth.allNotesOff (0, false);
    EXPECT_EQ (rig.activeVoices(), 0);
    rig.synth.noteOn (1, 72, 0.8f);
    rig.render (1);
    int gliding = 0;
    for (int i = 0; i < 8; ++i)
        if (rig.synth.voice (i).isVoiceActive())
            gliding += rig.synth.voice (i).getCurrentNote() < 71.0 ? 1 : 0;
    // The note went to a voice that has played before. After 10 ms of a 100 ms glide it is still
    // more than a semitone short of 72; a voice without a past would already be there.
    EXPECT_EQ (gliding, 1);
}

// A note event at its sample counted from the start of the run. The defaulted comparison lets
// whole lists be checked at once.
struct ArpEvent
{
    int sample;
    bool on;
    int note;
    bool operator== (const ArpEvent&) const = default;
};

// Runs the arpeggiator alone and collects its notes. The held notes go in with the first block and
// are never released, so they stay down for the whole run.
std::vector<ArpEvent> runArp (int mode, int octaves, std::initializer_list<int> heldNotes, int blocks)
{
    KestrinPatchParams patch;
    patch.arpMode = mode;
    patch.arpRate = 2; // 1/16: 6000 samples at 120 BPM and 48 kHz
    patch.arpOctaves = octaves;
    patch.arpGateLen = 0.5f;
    KestrinArpeggiator arp;
    arp.prepare (48000.0);
    std::vector<ArpEvent> events;
    // A block of 3000 samples is half a step. With the gate length of 0.5, each note ends where
    // the second block of its step begins.
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer input;
        if (b == 0)
            for (const int n : heldNotes)
                input.addEvent (juce::MidiMessage::noteOn (1, n, (juce::uint8) 90), 0);
        const auto& output = arp.process (input, 3000, patch, 120.0);
        for (const auto m : output)
        {
            const auto msg = m.getMessage();
            if (msg.isNoteOnOrOff())
                events.push_back ({ b * 3000 + m.samplePosition, msg.isNoteOn(), msg.getNoteNumber() });
        }
    }
    return events;
}

TEST (KestrinArpeggiator, StepsThroughTheHeldNotesAtTheRateWithTheGateLength)
{
    // The keys go in as 64, 60 but play from the lowest up. Four blocks are 12000 samples, so
    // exactly two steps fit.
    const auto up = runArp (1, 1, { 64, 60 }, 4);
    const std::vector<ArpEvent> expectedUp { { 0, true, 60 }, { 3000, false, 60 }, { 6000, true, 64 }, { 9000, false, 64 } };
    EXPECT_EQ (up, expectedUp);

    struct Case
    {
        int mode, octaves;
        std::vector<int> notes;
    };
    // Mode 1 goes up, 2 down, and 3 up and down without repeating the top or bottom note. The
    // lists run past one round to show how it starts again.
    const Case cases[] = {
        { 1, 2, { 60, 64, 72, 76, 60 } },
        { 2, 2, { 76, 72, 64, 60, 76 } },
        { 3, 2, { 60, 64, 72, 76, 72, 64, 60, 64 } },
        { 1, 3, { 60, 64, 72, 76, 84, 88, 60 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        std::vector<int> played;
        // Two blocks for each expected note, as a step is two blocks long.
        for (const auto& e : runArp (c.mode, c.octaves, { 60, 64 }, (int) c.notes.size() * 2))
            if (e.on)
                played.push_back (e.note);
        EXPECT_EQ (played, c.notes);
    }

    // Chord Slam plays every held note at once, an octave higher on every other step.
    std::vector<std::vector<int>> chords;
    // No event has this position, so the first note always opens a chord before anything is
    // appended to one.
    int lastSample = -1;
    for (const auto& e : runArp (5, 2, { 60, 64 }, 6))
        if (e.on)
        {
            if (e.sample != lastSample)
                chords.emplace_back();
            chords.back().push_back (e.note);
            lastSample = e.sample;
        }
    EXPECT_EQ (chords, (std::vector<std::vector<int>> { { 60, 64 }, { 72, 76 }, { 60, 64 } }));

    // Chaos picks from the list it would play.
    for (const auto& e : runArp (4, 2, { 60, 64 }, 20))
        EXPECT_TRUE (e.note == 60 || e.note == 64 || e.note == 72 || e.note == 76) << e.note;
}

TEST (KestrinTranceGate, EachPatternShapesItsSixteenStepsAtTheTempo)
{
    constexpr int stepLength = 6000; // a 16th at 120 BPM and 48 kHz
    // Starts at 1 because pattern 0 is the gate switched off.
    for (int pattern = 1; pattern < kNumGatePatterns; ++pattern)
    {
        SCOPED_TRACE (kGatePatternNames[(size_t) pattern]);
        KestrinPatchParams patch;
        patch.gatePattern = pattern;
        // Full depth without smoothing or panning leaves the bare pattern, so on a signal of ones
        // the output is the gain itself.
        patch.gateDepth = 1.0f;
        patch.gateSmooth = 0.0f;
        patch.gatePan = 0.0f;
        KestrinTranceGate gate;
        gate.prepare (48000.0);
        juce::AudioBuffer<float> ones (4, 16 * stepLength);
        for (int c = 0; c < 4; ++c)
            juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, ones.getNumSamples());
        gate.process (ones, ones.getNumSamples(), patch, 120.0);
        for (int step = 0; step < 16; ++step)
        {
            // Taken in the middle of the step, sample 3000 for the first one, to stay clear of the
            // edges.
            const int middle = step * stepLength + stepLength / 2;
            EXPECT_NEAR (ones.getSample (2, middle), kGatePatterns[(size_t) pattern][(size_t) step], 0.01f) << step;
            EXPECT_NEAR (ones.getSample (0, middle), ones.getSample (2, middle), 0.01f);
        }
    }
}

class KestrinBlocks : public KestrinTest
{
};

TEST_F (KestrinBlocks, NoNotesGiveExactSilenceOnEveryProgram)
{
    KestrinAudioProcessor processor;
    for (int program = 0; program < processor.getNumPrograms(); ++program)
    {
        processor.setCurrentProgram (program);
        // The wavefolder at full, swept by the LFO, must still fold silence to silence.
        if (program == 0)
        {
            // Set after the program is loaded, and replaced when the loop loads the next one.
            setParameter (processor, "foldAmt", 1.0f);
            setParameter (processor, "lfoToFold", 1.0f);
        }
        const auto audio = renderNotes (processor, {}, 4800, 480);
        EXPECT_EQ (audio.getMagnitude (0, audio.getNumSamples()), 0.0f) << processor.getProgramName (program);
    }
}

TEST_F (KestrinBlocks, BlocksLongerThanPreparedRenderInPiecesLikeShortOnes)
{
    const std::vector<TimedNote> notes { { 48, 100, 60000 }, { 55, 9000, 50000 }, { 60, 30000, 70000 } };
    auto renderWithBlock = [&notes] (int block)
    {
        KestrinAudioProcessor processor;
        processor.setCurrentProgram (47); // arpeggiator, gate, destruction and delay all on
        // Both block sizes used here, 512 and 4096, are longer than the 256 announced, so both
        // have to be cut up.
        processor.prepareToPlay (48000.0, 256);
        return renderNotes (processor, notes, 96000, block, 48000.0, false);
    };
    const auto pieces = renderWithBlock (4096);
    const auto reference = renderWithBlock (512);
    // Two silent renders would match as well, so the reference must be audible.
    ASSERT_GT (reference.getMagnitude (0, reference.getNumSamples()), 0.1f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < reference.getNumSamples(); ++i)
            ASSERT_EQ (pieces.getSample (c, i), reference.getSample (c, i)) << c << " " << i;
}

// A host that reports a tempo and nothing else about its position.
class FixedTempo : public juce::AudioPlayHead
{
public:
    explicit FixedTempo (double tempo) : bpm (tempo) {}
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }
    double bpm;
};

TEST_F (KestrinBlocks, TheGateRunsAtTheHostTempoWithinRangeElseAtItsOwn)
{
    struct Case
    {
        double hostBpm; // 0: no play head
        int expectedStep;
    };
    // The step of sample 29999 at 48 kHz: a 16th lasts 12000 samples at 60 BPM, 5000 at the preset's 144.
    for (const auto& c : { Case { 0.0, 5 }, Case { 60.0, 2 }, Case { 40.0, 1 }, Case { 300.0, 5 }, Case { 39.0, 5 } })
    {
        SCOPED_TRACE (c.hostBpm);
        KestrinAudioProcessor processor;
        processor.setCurrentProgram (41); // a trance gate preset at 144 BPM
        FixedTempo playHead (c.hostBpm);
        if (c.hostBpm > 0.0)
            processor.setPlayHead (&playHead);
        renderNotes (processor, { { 48, 0, 60000 } }, 30000, 500);
        EXPECT_EQ (processor.getGateStep(), c.expectedStep);
        // The play head is destroyed before the processor, so the pointer to it is taken back
        // first.
        processor.setPlayHead (nullptr);
    }
}

TEST_F (KestrinBlocks, AMonoNoteStopsTheVoicesLeftFromPolyphonicPlaying)
{
    KestrinAudioProcessor processor;
    setParameter (processor, "monoMode", 0.0f);
    // The three notes last far beyond the 4800 samples rendered, so their voices still sound when
    // the mode changes.
    renderNotes (processor, { { 48, 0, 96000 }, { 52, 0, 96000 }, { 55, 0, 96000 } }, 4800, 480);
    EXPECT_EQ (processor.getActiveVoiceCount(), 3);

    setParameter (processor, "monoMode", 1.0f);
    renderNotes (processor, { { 60, 0, 96000 } }, 960, 480, 48000.0, false);
    EXPECT_EQ (processor.getActiveVoiceCount(), 1);
}
TEST_F (KestrinBlocks, AHeldNoteOfEveryFactoryPresetCarriesNoSteadyOffset)
{
    KestrinAudioProcessor processor;
    ASSERT_EQ (processor.getNumPrograms(), 96);
    const auto measured = velmora::test::heldNoteOffsets (processor, 96, 48);
    // Only a few stabs and drums have died away after half a second.
    EXPECT_GE (measured.size(), 80u);
    for (const auto& m : measured)
        EXPECT_LT (m.mean, m.rms * 1.0e-3) << m.name << ": mean " << m.mean << ", rms " << m.rms;
}

TEST_F (KestrinBlocks, APreparedProcessorRendersTheSameNotesSampleForSample)
{
    // The layout's LFO on the filter and the fold, and the chaos arpeggiator.
    for (const auto* name : { "Rusted Girder Bass", "Random Acid Sequence" })
    {
        KestrinAudioProcessor processor;
        const int program = programNamed (processor, name);
        // Selecting a negative program would quietly give program 0, so a name that is not found
        // must end the test here.
        ASSERT_GE (program, 0) << name;
        processor.setCurrentProgram (program);
        SCOPED_TRACE (processor.getProgramName (program));
        // The last note still sounds when the first render ends.
        const std::vector<TimedNote> notes { { 48, 100, 30000 }, { 55, 7000, 40000 }, { 60, 20000, 90000 } };
        // Prepared only, as a host activates it: nothing but the prepare may set the state.
        processor.prepareToPlay (48000.0, 333);
        const auto first = renderNotes (processor, notes, 72000, 333, 48000.0, false);
        // A host deactivates and prepares the processor again before the next render.
        processor.releaseResources();
        // The note 60 still sounds at this point, so this prepare has to clear the voices, the
        // arpeggiator and the LFO for the second render to match.
        processor.prepareToPlay (48000.0, 333);
        const auto second = renderNotes (processor, notes, 72000, 333, 48000.0, false);
        ASSERT_GT (first.getMagnitude (0, first.getNumSamples()), 0.01f);
        // A result of -1 means that no sample differs.
        EXPECT_EQ (velmora::test::firstDifference (first, second), -1);
    }
}

} // namespace
} // namespace kestrin::test
