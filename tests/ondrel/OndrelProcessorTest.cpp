// The processor's parameters, programs, state and file operations.
#include "tests/ondrel/OndrelTestSupport.h"
#include "tests/support/CorruptStates.h"

namespace ondrel::test
{
namespace
{
// Drives whole processor instances as a host would: choosing programs, setting parameters, saving
// and restoring state, loading files and rendering notes. The values in force are read back with
// captureCurrentPatch, while bank, preset and program come from their own getters, so the tests
// can tell the selection from the sound. The audio comparisons set one rendering against another
// rather than against stored samples: stereo with mono, one block size with another, a reset
// instance with a new one.
class OndrelProcessor : public OndrelTest
{
};

TEST_F (OndrelProcessor, ANewInstanceSoundsTheFirstFactoryPresetNotTheParameterDefaults)
{
    OndrelAudioProcessor processor;
    EXPECT_EQ (processor.getParameters().size(), kNumParameters);
    const auto first = OndrelPresetLibrary::createFactoryBanks()[0].presets[0];
    expectSameSound (processor.captureCurrentPatch(), first.params);
    // The parameter's own default is 2.2 while the first preset asks for 2.6, so a constructor
    // that left the defaults standing would fail the sound check above.
    EXPECT_NEAR (processor.getValueTreeState().getParameter ("ampRelease")->getDefaultValue(),
                 processor.getValueTreeState().getParameterRange ("ampRelease").convertTo0to1 (2.2f), 1.0e-6f);
    EXPECT_EQ (processor.getCurrentPresetName(), first.name);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getPresetChangeCounter(), 2); // 1 at construction, then the first selection
}

TEST_F (OndrelProcessor, ApplyingClampsAndSnapsAndCapturingReadsItBack)
{
    OndrelAudioProcessor processor;
    OndrelPatchParams patch;
    // Here 9 stops at 3 and -4 at 0, while 7.4 snaps to 7 and 1000.4 to 1000, because applying
    // goes through the parameters' ranges and steps.
    patch.filterMode = 9;
    patch.arpMode = -4;
    patch.osc2Semi = 7.4f;
    patch.delayFeedback = 0.99f;
    patch.unisonCount = 8;
    patch.filterCutoff = 1000.4f;
    processor.applyPatchToParameters (patch);
    const auto back = processor.captureCurrentPatch();
    EXPECT_EQ (back.filterMode, 3);
    EXPECT_EQ (back.arpMode, 0);
    EXPECT_EQ (back.osc2Semi, 7.0f);
    EXPECT_FLOAT_EQ (back.delayFeedback, 0.84f);
    EXPECT_EQ (back.unisonCount, 5);
    EXPECT_FLOAT_EQ (back.filterCutoff, 1000.0f);
}

TEST_F (OndrelProcessor, ProgramsAreClampedAndStepAround)
{
    OndrelAudioProcessor processor;
    ASSERT_EQ (processor.getNumPrograms(), 96);
    EXPECT_EQ (processor.getProgramName (-1), "Cloud Cathedral Pad [Heavenly Pads & Choirs]");
    // Program 13 is 1 * 12 + 1: bank 1, preset 1.
    EXPECT_EQ (processor.getProgramName (13), processor.getPresetNames (1)[1] + " [Soft Leads & Bells]");

    struct Case
    {
        int bank, preset, expectedBank, expectedPreset;
    };
    // The pair 99, 99 ends at the last bank and preset, 7 and 11, which is program 7 * 12 + 11 =
    // 95.
    for (const auto& c : { Case { 99, 99, 7, 11 }, Case { -3, -1, 0, 0 }, Case { 2, 5, 2, 5 } })
    {
        processor.selectPreset (c.bank, c.preset);
        EXPECT_EQ (processor.getCurrentBank(), c.expectedBank);
        EXPECT_EQ (processor.getCurrentPreset(), c.expectedPreset);
        EXPECT_EQ (processor.getCurrentProgram(), c.expectedBank * 12 + c.expectedPreset);
    }
    processor.setCurrentProgram (0);
    // Stepping wraps where selecting clamps: 0 - 1 goes to 95, and from there 95 + 2 = 97 goes to
    // 1.
    processor.stepProgram (-1);
    EXPECT_EQ (processor.getCurrentProgram(), 95);
    processor.stepProgram (2);
    EXPECT_EQ (processor.getCurrentProgram(), 1);
    expectSameSound (processor.captureCurrentPatch(), OndrelPresetLibrary::createFactoryBanks()[0].presets[1].params);
}

TEST_F (OndrelProcessor, BusesAreOneMonoOrStereoOutput)
{
    OndrelAudioProcessor processor;
    auto layout = [] (juce::AudioChannelSet out, bool withInput) {
        juce::AudioProcessor::BusesLayout l;
        l.outputBuses.add (out);
        if (withInput)
            l.inputBuses.add (juce::AudioChannelSet::stereo());
        return l;
    };
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (juce::AudioChannelSet::stereo(), false)));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (juce::AudioChannelSet::mono(), false)));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (juce::AudioChannelSet::create5point1(), false)));
    // The stereo output passed on its own above, so the input bus must be what causes the refusal.
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (juce::AudioChannelSet::stereo(), true)));
}

TEST_F (OndrelProcessor, StateRestoresValuesAndIndexesUnclampedAndNamesTheirProgram)
{
    juce::MemoryBlock saved;
    {
        // Scoped so that the saved block is all that outlives the first processor.
        OndrelAudioProcessor processor;
        processor.setCurrentProgram (30);
        // Set after the program, so that applying the preset again on restore would overwrite it.
        setParameter (processor, "filterCutoff", 2345.0f);
        processor.getStateInformation (saved);
    }
    OndrelAudioProcessor restored;
    const int counter = restored.getPresetChangeCounter();
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (restored.getCurrentProgram(), 30);
    // 30 is 2 * 12 + 6, hence bank 2 and preset 6.
    EXPECT_EQ (restored.getCurrentBank(), 2);
    EXPECT_EQ (restored.getCurrentPreset(), 6);
    EXPECT_FLOAT_EQ (restored.captureCurrentPatch().filterCutoff, 2345.0f); // not re-applied from the preset
    EXPECT_EQ (restored.getPresetChangeCounter(), counter + 1);

    // Indexes that name no program stand as stored; readers bound them.
    auto state = restored.getValueTreeState().copyState();
    state.setProperty ("bankIdx", 40, nullptr);
    state.setProperty ("presetIdx", -2, nullptr);
    juce::MemoryBlock odd;
    // Wrapped by JUCE's own helper, so the block is well formed and just the two indexes are odd.
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), odd);
    restored.setStateInformation (odd.getData(), (int) odd.getSize());
    EXPECT_EQ (restored.getCurrentBank(), 40);
    EXPECT_EQ (restored.getCurrentPreset(), -2);
    // The program does not follow the odd pair; it stays at 30, while the names fall back to
    // Custom and an empty string.
    EXPECT_EQ (restored.getCurrentProgram(), 30);
    EXPECT_EQ (restored.getCurrentPresetName(), "Custom");
    EXPECT_EQ (restored.getCurrentBankName(), "");

    // Not our state: nothing changes.
    juce::MemoryBlock other;
    // Well-formed XML under a foreign tag; the four bytes further down are no such block at all.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SOMETHING_ELSE"), other);
    restored.setStateInformation (other.getData(), (int) other.getSize());
    restored.setStateInformation ("junk", 4);
    EXPECT_EQ (restored.getCurrentBank(), 40);
}

TEST_F (OndrelProcessor, PatchAndBankFilesGoThroughTheProcessor)
{
    OndrelAudioProcessor processor;
    processor.selectPreset (3, 4);
    const auto name = processor.getCurrentPresetName();
    setParameter (processor, "bellFm", 0.5f);
    const auto patch = scratch().getChildFile ("mine.ondrelpatch");
    scratch().createDirectory();
    // An empty name makes the file take the current preset's name.
    ASSERT_TRUE (processor.savePatchFile (patch, ""));
    OndrelPreset written;
    ASSERT_TRUE (OndrelPresetLibrary::readPatchFile (patch, written));
    EXPECT_EQ (written.name, name);
    EXPECT_EQ (written.category, "User");

    processor.selectPreset (0, 0);
    // The values come from the file, but the selected preset, and with it the name shown, stays
    // where it was.
    ASSERT_TRUE (processor.loadPatchFile (patch));
    EXPECT_FLOAT_EQ (processor.captureCurrentPatch().bellFm, 0.5f);
    EXPECT_EQ (processor.getCurrentPresetName(), "Cloud Cathedral Pad");
    EXPECT_FALSE (processor.loadPatchFile (scratch().getChildFile ("none.ondrelpatch")));

    const auto bank = scratch().getChildFile ("extra.ondrelbank");
    writeText (bank, R"({"name": "Extra", "presets": [{"name": "Lone", "params": {"osc1Wave": 4}}]})");
    // A patch has no presets array, so it is refused as a bank, and the program count must stay as
    // it was.
    EXPECT_FALSE (processor.importBankFile (patch));
    EXPECT_EQ (processor.getNumPrograms(), 96);
    ASSERT_TRUE (processor.importBankFile (bank));
    EXPECT_EQ (processor.getNumBanks(), 9);
    // The import also selects the new bank's first preset: the factory banks fill 0 to 95, so it
    // is 96.
    EXPECT_EQ (processor.getCurrentProgram(), 96);
    EXPECT_EQ (processor.getProgramName (96), "Lone [Extra]");
    EXPECT_EQ (processor.captureCurrentPatch().osc1Wave, 4);
    // Imported banks are not kept on disk.
    EXPECT_TRUE (OndrelPresetLibrary::getUserBankFolder().findChildFiles (juce::File::findFiles, false).isEmpty());
}
} // namespace
} // namespace ondrel::test

namespace ondrel::test
{
namespace
{
TEST_F (OndrelProcessor, AMonoOutputGetsTheAverageOfTheStereoPair)
{
    OndrelAudioProcessor stereo, mono;
    // Set before prepareToPlay, so the processor is prepared with the layout it will render.
    ASSERT_TRUE (mono.setChannelLayoutOfBus (false, 0, juce::AudioChannelSet::mono()));
    const std::vector<TimedNote> notes { { 60, 0, 2000 }, { 67, 100, 3000 } };
    const auto wide = renderNotes (stereo, notes, 4800, 480);

    mono.prepareToPlay (48000.0, 480);
    mono.reset();
    // Reused without clearing, so each block has to be written over, not added to.
    juce::AudioBuffer<float> one (1, 480);
    for (int start = 0; start < 4800; start += 480)
    {
        juce::MidiBuffer midi;
        for (const auto& n : notes)
        {
            // Absolute positions become offsets in the block. The second note's release at 3000
            // falls in the block from 2880, at offset 120.
            if (n.onSample >= start && n.onSample < start + 480)
                midi.addEvent (juce::MidiMessage::noteOn (1, n.note, (juce::uint8) n.velocity), n.onSample - start);
            if (n.offSample >= start && n.offSample < start + 480)
                midi.addEvent (juce::MidiMessage::noteOff (1, n.note), n.offSample - start);
        }
        mono.processBlock (one, midi);
        for (int s = 0; s < 480; ++s)
            ASSERT_FLOAT_EQ (one.getSample (0, s), 0.5f * (wide.getSample (0, start + s) + wide.getSample (1, start + s)));
    }
    EXPECT_GT (wide.getMagnitude (0, 0, 4800), 0.001f); // the first preset swells in slowly
}
TEST_F (OndrelProcessor, NoCorruptStateCrashesOrSilencesIt)
{
    // A restore takes these two indexes unclamped, so corrupt values in them reach the code that
    // reads them.
    velmora::test::expectCorruptStatesAreSurvived ([] { return std::make_unique<OndrelAudioProcessor>(); },
                                                   { "bankIdx", "presetIdx" }, 60, 1.0f);
}

TEST_F (OndrelProcessor, SoundsTheSameAtEveryHostBlockSize)
{
    // A fast vibrato and a gliding mono line: what used to step once per host block.
    OndrelAudioProcessor processor;
    setParameter (processor, "lfoRate", 10.0f);
    setParameter (processor, "lfoDepth", 1.0f);
    setParameter (processor, "lfoTarget", 1.0f);
    setParameter (processor, "polyMode", 1.0f);
    setParameter (processor, "glide", 0.2f);
    // Each note starts while the one before is still held, 67 at 9000 and 60 until 20000, so the
    // mono line has a pitch to glide from.
    const std::vector<velmora::test::TimedNote> notes { { 60, 0, 20000 }, { 67, 9000, 30000 }, { 72, 26000, 44000 } };
    // -60 dB is a thousandth in amplitude, which leaves room for small numeric differences but not
    // for a control that moves in block-sized steps.
    EXPECT_LT (velmora::test::blockSizeDifferenceDb (processor, notes, 48000), -60.0);
}

TEST_F (OndrelProcessor, EveryParameterTypedInComesBackAsShown)
{
    OndrelAudioProcessor processor;
    // The failures are joined into the compared string, so a failing run lists them.
    EXPECT_EQ (velmora::test::textsThatDoNotRoundTrip (processor).joinIntoString ("\n"), "");
}

TEST_F (OndrelProcessor, AfterAResetItSoundsAsAFreshInstance)
{
    // A gliding mono line under the LFO: its first note after the reset must start where a fresh one does.
    const auto make = []
    {
        auto processor = std::make_unique<OndrelAudioProcessor>();
        // setValueNotifyingHost takes 0 to 1, so the real value is converted through the
        // parameter's range first.
        if (auto* p = processor->getValueTreeState().getParameter ("polyMode"))
            p->setValueNotifyingHost (p->convertTo0to1 (1.0f));
        if (auto* p = processor->getValueTreeState().getParameter ("glide"))
            p->setValueNotifyingHost (p->convertTo0to1 (0.2f));
        if (auto* p = processor->getValueTreeState().getParameter ("lfoDepth"))
            p->setValueNotifyingHost (p->convertTo0to1 (1.0f));
        return std::unique_ptr<juce::AudioProcessor> (std::move (processor));
    };
    // This run ends on 67 and the compared one begins on 45, so a glide start left over from
    // before the reset would change the opening pitch.
    const std::vector<velmora::test::TimedNote> before { { 64, 0, 20000 }, { 67, 12000, 40000 } };
    const std::vector<velmora::test::TimedNote> notes { { 45, 0, 30000 }, { 52, 20000, 60000 } };
    EXPECT_LT (velmora::test::resetDifferenceDb (make, before, notes, 72000), -60.0);
}
} // namespace
} // namespace ondrel::test
