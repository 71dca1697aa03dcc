// The processor as a host drives it: parameters, programs, state, MIDI and
// the speaker stage.
#include "tests/chirpel/ChirpelTestSupport.h"
#include "tests/support/CorruptStates.h"
#include "tests/support/PluginRender.h"
#include "tests/support/Polling.h"

namespace gameboy::test
{
namespace
{
using ChirpelProcessor = ChirpelTest;

// Prepares the processor afresh, then plays one held note at velocity 100 through blocks of 256
// samples. The note goes into the block that contains `noteAt`, at its offset there: 300 falls in
// the block starting at 256, at offset 44. No note-off is sent, so the note lasts to the end of
// the returned buffer.
juce::AudioBuffer<float> render (GbAudioProcessor& p, int samples, int noteAt = 0, int channels = 2)
{
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> out (channels, samples);
    juce::AudioBuffer<float> block (channels, 256);
    juce::MidiBuffer midi;
    for (int start = 0; start < samples; start += 256)
    {
        midi.clear();
        if (noteAt >= start && noteAt < start + 256)
            midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), noteAt - start);
        p.processBlock (block, midi);
        // The processor always renders a full block, but the last copy is cut to what the buffer
        // still holds: for 9600 samples, 37 blocks fill 9472 and the last one gives 128.
        for (int c = 0; c < channels; ++c)
            out.copyFrom (c, start, block, c, 0, std::min (256, samples - start));
    }
    return out;
}

TEST_F (ChirpelProcessor, OffersItsOwnParametersThenTheSpeakersWithTheirDefaults)
{
    GbAudioProcessor p;
    const auto& all = p.getParameters();
    // An assertion rather than an expectation, as the loops below index into the list and must not
    // run past its end.
    ASSERT_EQ (all.size(), 43);
    for (int i = 0; i < kNumOwnParameters; ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        EXPECT_EQ (parameter->getParameterID(), parameterSpecs()[(size_t) i].id);
        // JUCE's Audio Unit wrapper orders parameters by version hint, so the first 28 must stay
        // at hint 0 and the later ones at 1. Changing a hint could move parameters in hosts that
        // find them by position.
        const bool hinted = i >= 28;
        EXPECT_EQ (parameter->getVersionHint(), hinted ? 1 : 0) << parameter->getParameterID();
    }
    // The speaker's parameters follow directly after the processor's own, in the order of their id
    // table.
    for (int i = 0; i < retrospeaker::numParameters; ++i)
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (all[kNumOwnParameters + i])->getParameterID(),
                   retrospeaker::parameterIds[i]);

    const std::map<juce::String, juce::String> choices { { "ch1Duty", "50% (Square)" },   { "ch2Duty", "25% (Hollow)" },
                                                          { "ch3WavePreset", "Quest Triangle" }, { "arpMode", "Off" },
                                                          { "dmgOutputMode", "DMG Headphone HPF" } };
    for (const auto& [id, text] : choices)
    {
        // The default is held in the normalised 0 to 1 range, which is also what getText takes; 64
        // is the longest text allowed.
        auto* parameter = p.getValueTreeState().getParameter (id);
        EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), 64), text) << id;
    }
    EXPECT_EQ (wavePresetName (11), "8-Bit Pluck");
    // Indices out of range still give a name: 99 reads as 11 does, and -3 gives an output mode
    // rather than failing.
    EXPECT_EQ (wavePresetName (99), "8-Bit Pluck");
    EXPECT_EQ (outputModeName (-3), "Clean Line Out");
}

TEST_F (ChirpelProcessor, ProgramsAreTheFactoryPresetsAndStepAround)
{
    GbAudioProcessor p;
    ASSERT_EQ (p.getNumPrograms(), 36);
    EXPECT_EQ (p.getProgramName (0), "Init [DMG Classics]");
    // A program index out of range falls back to the first program, unlike the wave names above,
    // where 99 gives the same name as 11.
    EXPECT_EQ (p.getProgramName (99), "Init [DMG Classics]");
    EXPECT_EQ (p.getProgramName (16), "Mono Wave Bass [Chip Bass & Arps]");
    EXPECT_EQ (p.getCurrentPresetName(), "Init");

    // Stepping wraps at both ends: 0 - 1 becomes 35, and 35 + 1 becomes 0.
    p.stepProgram (-1);
    EXPECT_EQ (p.getCurrentProgram(), 35);
    EXPECT_EQ (p.getCurrentBankName(), "Wave RAM & SFX");
    p.stepProgram (1);
    EXPECT_EQ (p.getCurrentProgram(), 0);

    p.setCurrentProgram (16);
    // The patch is read back after the program change, so these values show that the program
    // reached the parameters and not just the program index. The floats get a tolerance because a
    // parameter need not hand back the exact decimal it was given.
    const auto patch = p.captureCurrentPatch();
    EXPECT_TRUE (patch.monoMode);
    EXPECT_EQ (patch.dmgOutputMode, 0);
    EXPECT_NEAR (patch.ch3Level, 0.96f, 1.0e-4f);
    EXPECT_NEAR (patch.glideMs, 16.0f, 1.0e-3f);
}

TEST_F (ChirpelProcessor, StateRestoresItsValuesAndProgramAndClampsTheBank)
{
    juce::MemoryBlock state;
    {
        // The saving instance is gone before the restore, so the memory block is all that can
        // carry the values over. Two parameters are changed after the program is chosen, so the
        // state differs from the plain preset.
        GbAudioProcessor p;
        p.setCurrentProgram (20);
        setParameter (p, "ch1Level", 0.33f);
        setParameter (p, "spkModel", 4.0f);
        p.getStateInformation (state);
    }
    // Counts the notifications that flag a program change. A restore has to announce exactly one,
    // however many parameters it sets.
    struct ProgramListener : juce::AudioProcessorListener
    {
        int programChanges = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            programChanges += details.programChanged ? 1 : 0;
        }
    } listener;
    GbAudioProcessor restored;
    restored.addListener (&listener);
    restored.setStateInformation (state.getData(), (int) state.getSize());
    // The listener comes off here so that the count covers the first restore alone.
    restored.removeListener (&listener);
    EXPECT_EQ (listener.programChanges, 1);
    EXPECT_EQ (restored.getCurrentProgram(), 20);
    EXPECT_EQ (restored.getCurrentBank(), 1);
    // The edited level has to win over the preset's own: a restore that loaded program 20 after
    // the parameters would lose the 0.33.
    EXPECT_NEAR (restored.captureCurrentPatch().ch1Level, 0.33f, 1.0e-4f);
    EXPECT_EQ (restored.captureCurrentSpeaker().model, 4);

    // The state is XML in JUCE's binary wrapping, so it is unwrapped, given indices beyond the
    // library and wrapped again.
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    xml->setAttribute ("bankIndex", 99);
    xml->setAttribute ("presetIndex", 99);
    juce::MemoryBlock beyond;
    juce::AudioProcessor::copyXmlToBinary (*xml, beyond);
    restored.setStateInformation (beyond.getData(), (int) beyond.getSize());
    // Both indices clamp to the last entry: bank 2, preset 9. As that is program 35, bank 2 starts
    // at program 26, which also places program 20 in bank 1.
    EXPECT_EQ (restored.getCurrentBank(), 2);
    EXPECT_EQ (restored.getCurrentPreset(), 9);
    EXPECT_EQ (restored.getCurrentProgram(), 35);

    // Another plug-in's state is not ours.
    xml->setTagName ("KestrinSynthState");
    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (*xml, foreign);
    restored.setStateInformation (foreign.getData(), (int) foreign.getSize());
    EXPECT_EQ (restored.getCurrentProgram(), 35);
}

TEST_F (ChirpelProcessor, MidiProgramChangesArriveOnTheMessageThread)
{
    GbAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::programChange (1, 30), 10);
    p.processBlock (block, midi);
    // The block has already taken the event, yet the program is still the old one: the change
    // waits for the message thread, which has not run since.
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // The processor takes program changes up on a timer of the message thread.
    velmora::test::pumpUntil ([&] { return p.getCurrentProgram() == 30; });
    EXPECT_EQ (p.getCurrentProgram(), 30);
}

TEST_F (ChirpelProcessor, TheSpeakerAtModelOffLeavesTheChipUntouched)
{
    GbAudioProcessor p;
    const auto processed = render (p, 9600);
    // A bare chip gets the same rate, note, velocity and patch as the processor inside render. It
    // must be prepared before the note and then asked for one sample at a time.
    GbSoundChip chip;
    chip.prepare (48000.0);
    const auto patch = p.captureCurrentPatch();
    chip.noteOn (64, 100.0f / 127.0f, patch);
    for (int i = 0; i < 9600; ++i)
    {
        const auto s = chip.renderSample (patch);
        // Exact equality, not a tolerance: with the model off, the speaker stage may not even
        // round a sample.
        ASSERT_EQ (processed.getSample (0, i), s.left) << i;
        ASSERT_EQ (processed.getSample (1, i), s.right) << i;
    }

    // The counterpart: with a model chosen, one differing sample is enough, and the loop stops
    // there. Without this, a speaker stage that never ran would pass.
    setParameter (p, "spkModel", 5.0f);
    const auto radio = render (p, 9600);
    bool differs = false;
    for (int i = 0; i < 9600 && ! differs; ++i)
        differs = radio.getSample (0, i) != processed.getSample (0, i);
    EXPECT_TRUE (differs);
}

TEST_F (ChirpelProcessor, MonoBuffersTakeTheLeftSideAndLateEventsWaitForTheBlockEnd)
{
    GbAudioProcessor p;
    const auto stereo = render (p, 4096);
    // The same processor can serve for both renders because render prepares it each time, which
    // starts the sound over.
    const auto mono = render (p, 4096, 0, 1);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (mono.getSample (0, i), stereo.getSample (0, i)) << i;

    // The note of the last render was never released. Preparing again has to clear it, or the
    // first block below would not be silent.
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    // Offset 5000 lies far beyond the 256 samples of the block. The note must not be dropped: it
    // takes effect at the end of this block, so the next one sounds.
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 5000);
    p.processBlock (block, midi);
    EXPECT_EQ (block.getMagnitude (0, 256), 0.0f);
    midi.clear();
    p.processBlock (block, midi);
    EXPECT_GT (block.getMagnitude (0, 256), 0.01f);

    // A block of no samples has nothing to check but that the call returns.
    juce::AudioBuffer<float> empty (2, 0);
    p.processBlock (empty, midi);
}

TEST_F (ChirpelProcessor, NoiseDecayOnTheHoldStepKeepsTheNoiseAtFullVolume)
{
    // 1.45 is the first value that holds; the parameter stores it as 1.4499999.
    for (const auto& [decay, holds] : { std::pair { 1.45f, true }, std::pair { 1.44f, false } })
    {
        GbAudioProcessor p;
        // The three other channels are muted and the sustain is full, so the level measured is
        // that of the noise and its decay.
        for (const auto* id : { "ch1Level", "ch2Level", "ch3Level" })
            setParameter (p, id, 0.0f);
        setParameter (p, "ch4Level", 1.0f);
        setParameter (p, "sustainLvl", 1.0f);
        setParameter (p, "noiseDecay", decay);
        const auto out = render (p, 48000 * 2);
        // Compares 0.1 to 0.3 s with 1.8 to 2.0 s of a two-second render. A held noise must keep
        // over 70 % of its early level, a decaying one must fall below 5 %.
        const float early = out.getRMSLevel (0, 4800, 9600), late = out.getRMSLevel (0, 86400, 9600);
        if (holds)
            EXPECT_GT (late, early * 0.7f) << decay;
        else
            EXPECT_LT (late, early * 0.05f) << decay;
    }
}
TEST_F (ChirpelProcessor, AHeldNoteOfEveryFactoryPresetCarriesNoSteadyOffset)
{
    GbAudioProcessor p;
    const int factoryPrograms = p.getNumPrograms();
    ASSERT_GT (factoryPrograms, 0);
    const auto measured = velmora::test::heldNoteOffsets (p, factoryPrograms, 60);
    // Not every program has to yield a measurement, but most must, or the loop below would check
    // too little: of 36 programs at least 27.
    EXPECT_GE ((int) measured.size(), factoryPrograms * 3 / 4);
    // The mean may be at most a thousandth of the RMS level, which is 60 dB below it.
    for (const auto& m : measured)
        EXPECT_LT (m.mean, m.rms * 1.0e-3) << m.name << ": mean " << m.mean << ", rms " << m.rms;
}

TEST_F (ChirpelProcessor, APreparedProcessorRendersTheSameNotesSampleForSample)
{
    GbAudioProcessor p;
    // The notes overlap, and the block size of 333 does not divide the 72000 samples, so events
    // and block edges fall at uneven places.
    const std::vector<velmora::test::TimedNote> notes { { 48, 100, 30000 }, { 55, 7000, 40000 }, { 60, 20000, 60000 } };
    // Prepared only, as a host activates it: nothing but the prepare may set the state.
    p.prepareToPlay (48000.0, 333);
    const auto first = velmora::test::renderNotes (p, notes, 72000, 333, 48000.0, false);
    p.releaseResources();
    p.prepareToPlay (48000.0, 333);
    const auto second = velmora::test::renderNotes (p, notes, 72000, 333, 48000.0, false);
    // Two silent renders would also be equal, so the first one has to sound.
    ASSERT_GT (first.getMagnitude (0, first.getNumSamples()), 0.01f);
    EXPECT_EQ (velmora::test::firstDifference (first, second), -1);
}

TEST_F (ChirpelProcessor, NoCorruptStateCrashesOrSilencesIt)
{
    // The lambda supplies new processors on request. The two names are the state attributes that
    // hold indices, where a bad number could reach past the library.
    velmora::test::expectCorruptStatesAreSurvived ([] { return std::make_unique<GbAudioProcessor>(); },
                                                   { "bankIndex", "presetIndex" }, 64, 1.0f);
}

TEST_F (ChirpelProcessor, SoundsTheSameAtEveryHostBlockSize)
{
    GbAudioProcessor processor;
    // A speaker model with wow keeps state that moves over time, which is where a dependence on
    // the block size would show.
    setParameter (processor, "spkModel", 4.0f);
    setParameter (processor, "spkWow", 0.6f);
    const std::vector<velmora::test::TimedNote> notes { { 60, 0, 20000 }, { 67, 9000, 30000 }, { 72, 26000, 44000 } };
    EXPECT_LT (velmora::test::blockSizeDifferenceDb (processor, notes, 48000), -60.0);
}

TEST_F (ChirpelProcessor, EveryParameterTypedInComesBackAsShown)
{
    GbAudioProcessor processor;
    // The offending texts are joined, so a failure lists them by itself; an empty string means
    // that none was found.
    EXPECT_EQ (velmora::test::textsThatDoNotRoundTrip (processor).joinIntoString ("\n"), "");
}

TEST_F (ChirpelProcessor, EveryParameterAtItsMaximumStaysWithinFullScale)
{
    GbAudioProcessor processor;
    // Values are normalised, so 1.0 is the top of each range, and for a choice its last entry.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (1.0f);
    const auto audio = velmora::test::renderNotes (processor, { { 60, 0, 40000 }, { 64, 0, 40000 }, { 67, 0, 40000 } },
                                                   48000, 512);
    EXPECT_LE (audio.getMagnitude (0, 0, audio.getNumSamples()), 1.0f);
    EXPECT_LE (audio.getMagnitude (1, 0, audio.getNumSamples()), 1.0f);
    // Guards the two limits above against passing on silence.
    EXPECT_GT (audio.getMagnitude (0, 0, audio.getNumSamples()), 0.1f);
}

TEST_F (ChirpelProcessor, AfterAResetItSoundsAsAFreshInstance)
{
    // A gliding line through the speaker stage: no filter, glide or resampler state may outlast the reset.
    const auto make = []
    {
        auto processor = std::make_unique<GbAudioProcessor>();
        // The host-side setter takes 0 to 1, so the 120 is converted through the parameter's own
        // range first.
        if (auto* p = processor->getValueTreeState().getParameter ("glideMs"))
            p->setValueNotifyingHost (p->convertTo0to1 (120.0f));
        return std::unique_ptr<juce::AudioProcessor> (std::move (processor));
    };
    // The two lists share no pitch: a glide left over from 64 or 67 would bend the start of the
    // 45.
    const std::vector<velmora::test::TimedNote> before { { 64, 0, 20000 }, { 67, 12000, 40000 } };
    const std::vector<velmora::test::TimedNote> notes { { 45, 0, 30000 }, { 52, 20000, 60000 } };
    EXPECT_LT (velmora::test::resetDifferenceDb (make, before, notes, 72000), -60.0);
}
} // namespace
} // namespace gameboy::test
