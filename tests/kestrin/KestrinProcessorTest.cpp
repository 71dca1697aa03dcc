// The processor's programs, user banks and saved state.
#include "tests/kestrin/KestrinTestSupport.h"
#include "tests/support/CorruptStates.h"
#include "tests/support/Polling.h"

namespace kestrin::test
{
namespace
{
class KestrinProcessor : public KestrinTest
{
protected:
    // Text of a bank file with a single preset that sets only its name and its wave. Tests tell
    // two such banks apart by the preset's name or by the wave.
    static juce::String bankText (const juce::String& name, const juce::String& preset, int wave = 1)
    {
        return R"({"name": ")" + name + R"(", "presets": [{"name": ")" + preset + R"(", "oscWave": )" + juce::String (wave) + "}]}";
    }
};

TEST_F (KestrinProcessor, HostsStoreTheseIdsInThisOrder)
{
    // Changing, moving or removing an entry here means that sessions and automation stored by
    // hosts no longer find their parameters.
    const char* ids[] = { "oscWave", "oscShape", "oscFeedback", "syncRatio", "syncEnvAmt", "oscDirt", "osc2Mix", "osc2Semi",
                          "osc2Detune", "ringMod", "subLevel", "subOctave", "subShape", "subBypass", "filterMode",
                          "filterCutoff", "filterReso", "filterDrive", "filterEnvAmt", "filterKeyTrk", "foldAmt", "asymClip",
                          "slewAmt", "crushAmt", "destMix", "ampAttack", "ampDecay", "ampSustain", "ampRelease", "modAttack",
                          "modDecay", "modSustain", "modRelease", "lfoShape", "lfoRateHz", "lfoToFilter", "lfoToPitch",
                          "lfoToFold", "grimeMix", "grimeTimeMs", "grimeFb", "monoMode", "glideMs", "stereoWidth",
                          "masterGain", "arpMode", "arpRate", "arpOctaves", "arpGateLen", "gatePattern", "gateDepth",
                          "gateSmooth", "gatePan", "internalBpm" };
    KestrinAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), kNumParameters);
    for (int i = 0; i < kNumParameters; ++i)
    {
        // JUCE's base parameter class has no getParameterID, so the cast is needed; it gives null
        // for a parameter without a string ID.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), ids[i]);
        EXPECT_EQ (withId->getVersionHint(), 1);
    }
    // The type is the root tag of the saved state. A state with another root is ignored, as the
    // restore test below shows, so renaming it would drop saved sessions.
    EXPECT_EQ (processor.getValueTreeState().state.getType().toString(), "KestrinSynthState");
}

TEST_F (KestrinProcessor, ProgramsListEveryPresetOfEveryBankAndClampTheirIndex)
{
    // Written before the processor is constructed, which is how the new instance comes to list it.
    writeText (bankFolder().getChildFile ("mine.kstbank"), bankText ("Mine", "Hum"));
    KestrinAudioProcessor processor;
    // Eight factory banks of 12 presets and the one user preset make 97. User banks follow the
    // factory ones, so Hum has index 96.
    ASSERT_EQ (processor.getNumPrograms(), 97);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Rusted Girder Bass [Industrial Assault]");
    EXPECT_EQ (processor.getProgramName (96), "Hum [Mine]");
    // Asking for a name out of range gives that of program 0, whereas selecting a program out of
    // range, below, goes to the nearest end.
    EXPECT_EQ (processor.getProgramName (500), processor.getProgramName (0));

    struct Case
    {
        int requested, program, bank, preset;
    };
    // Program 14 is preset 2 of bank 1, as 14 = 1 * 12 + 2. The request for 1000 ends at 96, the
    // only preset of bank 8, and -5 at 0.
    for (const auto& c : { Case { 14, 14, 1, 2 }, Case { 1000, 96, 8, 0 }, Case { -5, 0, 0, 0 } })
    {
        processor.setCurrentProgram (c.requested);
        EXPECT_EQ (processor.getCurrentProgram(), c.program) << c.requested;
        EXPECT_EQ (processor.getCurrentBank(), c.bank);
        EXPECT_EQ (processor.getCurrentPreset(), c.preset);
    }
    // The loop ended on program 0, so 14 is selected again for the comparison and the steps that
    // follow.
    processor.setCurrentProgram (14);
    expectSameSound (processor.captureCurrentPatch(), processor.copyBanks()[1].presets[2].params);
    // Stepping wraps round instead of clamping: 14 - 15 = -1 becomes the last program, 96, and one
    // step on from there is 0.
    processor.stepProgram (-15);
    EXPECT_EQ (processor.getCurrentProgram(), 96);
    processor.stepProgram (1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST_F (KestrinProcessor, AProgramChangeArrivingAsMidiIsAppliedOnTheMessageThread)
{
    KestrinAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::programChange (1, 37), 10);
    processor.processBlock (buffer, midi);
    // The block has been processed but the program must not have moved yet: the change is not
    // carried out inside processBlock.
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // The processor takes program changes up on a timer of the message thread.
    velmora::test::pumpUntil ([&] { return processor.getCurrentProgram() == 37; });
    EXPECT_EQ (processor.getCurrentProgram(), 37);
}

TEST_F (KestrinProcessor, StoringWritesFirstAndKeepsEachBankInItsOwnFile)
{
    // A bank file whose name is taken by another bank's legal name.
    writeText (bankFolder().getChildFile ("Live Set.kstbank"), bankText ("Other Name", "Old"));
    KestrinAudioProcessor processor;
    ASSERT_EQ (processor.getNumBanks(), 9);

    setParameter (processor, "filterCutoff", 777.0f);
    // Spaces around both names are trimmed. The file name that fits the bank belongs to Other
    // Name, so the new bank goes to a file with a 2 appended while its own name stays Live Set.
    ASSERT_TRUE (processor.storePatchToUserBank ("  Live Set ", " Bright "));
    ASSERT_EQ (processor.getNumBanks(), 10);
    const auto newFile = bankFolder().getChildFile ("Live Set 2.kstbank");
    ASSERT_TRUE (newFile.existsAsFile());
    KestrinBank written;
    ASSERT_TRUE (KestrinPresetLibrary::readBankFile (newFile, written));
    EXPECT_EQ (written.name, "Live Set");
    EXPECT_EQ (written.presets[0].name, "Bright");
    EXPECT_EQ (written.presets[0].category, "User");
    EXPECT_FLOAT_EQ (written.presets[0].params.filterCutoff, 777.0f);
    // The other bank's file is untouched.
    KestrinBank other;
    ASSERT_TRUE (KestrinPresetLibrary::readBankFile (bankFolder().getChildFile ("Live Set.kstbank"), other));
    EXPECT_EQ (other.name, "Other Name");
    // The stored preset becomes the current one. Other Name is bank 8 with program 96, so the new
    // bank is 9 and its preset is program 97.
    EXPECT_EQ (processor.getCurrentBank(), 9);
    EXPECT_EQ (processor.getCurrentPresetName(), "Bright");
    EXPECT_EQ (processor.getCurrentProgram(), 97);

    // Storing into the bank again replaces the preset of that name, in the same file.
    setParameter (processor, "filterCutoff", 888.0f);
    ASSERT_TRUE (processor.storePatchToUserBank ("Live Set", "Bright"));
    // An empty preset name becomes My Kestrin. No preset has that name yet, so it is added after
    // Bright instead of replacing it.
    ASSERT_TRUE (processor.storePatchToUserBank ("Live Set", ""));
    ASSERT_TRUE (KestrinPresetLibrary::readBankFile (newFile, written));
    ASSERT_EQ (written.presets.size(), 2u);
    EXPECT_FLOAT_EQ (written.presets[0].params.filterCutoff, 888.0f);
    EXPECT_EQ (written.presets[1].name, "My Kestrin");
    // Finding the bank again goes by the name inside the file, not by the file's name; a search by
    // file name would have made a third file here.
    EXPECT_FALSE (bankFolder().getChildFile ("Live Set 3.kstbank").exists());

    // Empty names and names of only illegal characters.
    ASSERT_TRUE (processor.storePatchToUserBank ("", "P"));
    EXPECT_TRUE (bankFolder().getChildFile ("User Kestrin.kstbank").existsAsFile());
    // The quote, the asterisk and the question mark leave nothing to name a file with, so a
    // fallback name is used, and it differs from the one for an empty bank name.
    ASSERT_TRUE (processor.storePatchToUserBank ("\"*?", "P"));
    EXPECT_TRUE (bankFolder().getChildFile ("User Kestrin Bank.kstbank").existsAsFile());

    // A bank that cannot be written reports failure and changes nothing.
    const int banksBefore = processor.getNumBanks(), programsBefore = processor.getNumPrograms();
    // With a plain file in place of the folder no bank file can be created below it, whatever
    // rights the user running the test has.
    bankFolder().deleteRecursively();
    writeText (bankFolder(), "a file where the folder was");
    // One store would add a bank and the other would add a preset to a bank already in memory.
    // Both must fail before the lists change, so bank 9 still has its two presets.
    EXPECT_FALSE (processor.storePatchToUserBank ("Fresh", "P"));
    EXPECT_FALSE (processor.storePatchToUserBank ("Live Set", "Another"));
    EXPECT_EQ (processor.getNumBanks(), banksBefore);
    EXPECT_EQ (processor.getNumPrograms(), programsBefore);
    EXPECT_EQ (processor.getPresetNames (9), juce::StringArray ({ "Bright", "My Kestrin" }));
}

TEST_F (KestrinProcessor, ImportReplacesTheUserBankOfThatNameAndReportsAFailedWrite)
{
    writeText (bankFolder().getChildFile ("kept.kstbank"), bankText ("Shared", "First"));
    KestrinAudioProcessor processor;
    const auto outside = scratch().getChildFile ("incoming.kstbank");
    // The wave of 2 marks the incoming bank, as the one it replaces has wave 1.
    writeText (outside, bankText ("Shared", "Second", 2));
    ASSERT_TRUE (processor.importBankFile (outside));
    EXPECT_EQ (processor.getNumBanks(), 9);
    EXPECT_EQ (processor.getPresetNames (8), juce::StringArray ({ "Second" }));
    KestrinBank kept;
    // The replacement is written to the file the bank was read from, although that file is not
    // named after the bank.
    ASSERT_TRUE (KestrinPresetLibrary::readBankFile (bankFolder().getChildFile ("kept.kstbank"), kept));
    EXPECT_EQ (kept.presets[0].name, "Second");
    // Importing also selects the first preset of the bank and loads its sound: bank 8 starts at
    // program 8 * 12 = 96.
    EXPECT_EQ (processor.getCurrentProgram(), 96);
    EXPECT_EQ (processor.captureCurrentPatch().oscWave, 2);

    // Only user banks are replaced. One that shares its name with a factory bank is added beside
    // it, which brings the count to 10.
    writeText (outside, bankText ("Industrial Assault", "Not Factory"));
    ASSERT_TRUE (processor.importBankFile (outside));
    EXPECT_EQ (processor.getNumBanks(), 10);
    EXPECT_TRUE (bankFolder().getChildFile ("Industrial Assault.kstbank").existsAsFile());

    writeText (outside, "[]");
    EXPECT_FALSE (processor.importBankFile (outside));
    // The content is valid this time, so the import can fail only on writing into the folder that
    // is replaced below.
    writeText (outside, bankText ("Third", "P"));
    bankFolder().deleteRecursively();
    writeText (bankFolder(), "a file where the folder was");
    EXPECT_FALSE (processor.importBankFile (outside));
    EXPECT_EQ (processor.getNumBanks(), 10);
}

TEST_F (KestrinProcessor, PatchFilesLoadAsACustomPresetAndExportTakesTheCurrentBank)
{
    KestrinAudioProcessor processor;
    processor.setCurrentProgram (5);
    const auto patch = scratch().getChildFile ("Saved Name.kstpatch");
    // A blank name falls back to the file's name without its extension.
    ASSERT_TRUE (processor.savePatchFile (patch, "  "));
    KestrinPreset saved;
    ASSERT_TRUE (KestrinPresetLibrary::readPatchFile (patch, saved));
    EXPECT_EQ (saved.name, "Saved Name");
    expectSameSound (saved.params, processor.copyBanks()[0].presets[5].params);

    writeText (patch, R"({"name": "Loaded", "oscWave": 3, "filterCutoff": 333})");
    const int counter = processor.getPresetChangeCounter();
    ASSERT_TRUE (processor.loadPatchFile (patch));
    EXPECT_EQ (processor.getCurrentPresetName(), "Loaded");
    // A loaded patch belongs to no bank, so the program stays at 5 although the name and the sound
    // are those of the file.
    EXPECT_EQ (processor.getCurrentProgram(), 5);
    EXPECT_EQ (processor.getPresetChangeCounter(), counter + 1);
    EXPECT_EQ (processor.captureCurrentPatch().oscWave, 3);
    EXPECT_FLOAT_EQ (processor.captureCurrentPatch().filterCutoff, 333.0f);
    // A missing key takes the record's default, not the parameter's.
    EXPECT_FLOAT_EQ (processor.captureCurrentPatch().oscShape, KestrinPatchParams().oscShape);
    EXPECT_FALSE (processor.loadPatchFile (scratch().getChildFile ("none.kstpatch")));

    const auto exported = scratch().getChildFile ("out.kstbank");
    // The current bank is still that of program 5, even with the custom patch loaded, and
    // exporting adds no bank to the list.
    ASSERT_TRUE (processor.exportBankFile (exported));
    KestrinBank bank;
    ASSERT_TRUE (KestrinPresetLibrary::readBankFile (exported, bank));
    EXPECT_EQ (bank.name, "Industrial Assault");
    EXPECT_EQ (bank.presets.size(), 12u);
    EXPECT_EQ (processor.getNumBanks(), 8);
}

TEST_F (KestrinProcessor, RestoredStateKeepsItsValuesAndShowsItsPresetAsTheProgram)
{
    juce::MemoryBlock state;
    {
        KestrinAudioProcessor source;
        source.setCurrentProgram (50);
        // Set after the program, which would overwrite it. A restore that merely reloaded program
        // 50 would lose this value.
        setParameter (source, "filterCutoff", 4321.0f);
        source.getStateInformation (state);
    }
    KestrinAudioProcessor restored;
    const int counter = restored.getPresetChangeCounter();
    restored.setStateInformation (state.getData(), (int) state.getSize());
    // Program 50 is preset 2 of bank 4, from 4 * 12 + 2. The counter moves once for the whole
    // restore.
    EXPECT_EQ (restored.getCurrentProgram(), 50);
    EXPECT_EQ (restored.getCurrentBank(), 4);
    EXPECT_EQ (restored.getCurrentPreset(), 2);
    EXPECT_EQ (restored.getPresetChangeCounter(), counter + 1);
    EXPECT_FLOAT_EQ (restored.captureCurrentPatch().filterCutoff, 4321.0f);

    // Hostile values: indexes far out of range, a parameter that is not a number.
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    // Too large even for 64 bits, while the preset index is negative. The results are the last of
    // the 8 banks and its first preset, so the program is 7 * 12 = 84.
    xml->setAttribute ("bankIndex", "99999999999999999999");
    xml->setAttribute ("presetIndex", "-7");
    for (auto* child : xml->getChildIterator())
    {
        // Each parameter is a child element with an id and a value, so the bad numbers are written
        // in place of the stored ones.
        if (child->getStringAttribute ("id") == "filterCutoff")
            child->setAttribute ("value", "nan");
        if (child->getStringAttribute ("id") == "glideMs")
            child->setAttribute ("value", "1e999");
    }
    juce::MemoryBlock hostile;
    juce::AudioProcessor::copyXmlToBinary (*xml, hostile);
    restored.setStateInformation (hostile.getData(), (int) hostile.getSize());
    EXPECT_EQ (restored.getCurrentBank(), 7);
    EXPECT_EQ (restored.getCurrentPreset(), 0);
    EXPECT_EQ (restored.getCurrentProgram(), 84);
    const auto values = restored.captureCurrentPatch();
    EXPECT_TRUE (std::isfinite (values.filterCutoff) && std::isfinite (values.glideMs));
    // The value that is not a number is replaced by 620, not by the 380 of the selected preset:
    // the restore does not fill gaps from the preset.
    EXPECT_FLOAT_EQ (values.filterCutoff, 620.0f);

    // Anything else is ignored.
    juce::XmlElement wrong ("SomethingElse");
    // A well-formed state with a foreign root and four bytes that are no state at all; after both,
    // the program is still the one restored before.
    juce::MemoryBlock other;
    juce::AudioProcessor::copyXmlToBinary (wrong, other);
    restored.setStateInformation (other.getData(), (int) other.getSize());
    restored.setStateInformation ("junk", 4);
    EXPECT_EQ (restored.getCurrentProgram(), 84);
}
TEST_F (KestrinProcessor, NoCorruptStateCrashesOrSilencesIt)
{
    velmora::test::expectCorruptStatesAreSurvived ([] { return std::make_unique<KestrinAudioProcessor>(); },
                                                   { "bankIndex", "presetIndex" }, 48, 1.0f);
}

TEST_F (KestrinProcessor, SoundsTheSameAtEveryHostBlockSize)
{
    // A fast LFO on pitch and filter and a gliding mono line: what used to
    // step once per host block.
    KestrinAudioProcessor processor;
    setParameter (processor, "lfoRateHz", 20.0f);
    setParameter (processor, "lfoToPitch", 1.0f);
    setParameter (processor, "lfoToFilter", 0.6f);
    setParameter (processor, "glideMs", 120.0f);
    // Each note starts before the one ahead of it is let go, so the line is played legato and
    // glides between its pitches.
    const std::vector<velmora::test::TimedNote> notes { { 48, 0, 20000 }, { 55, 9000, 30000 }, { 60, 26000, 44000 } };
    EXPECT_LT (velmora::test::blockSizeDifferenceDb (processor, notes, 48000), -60.0);
}

TEST_F (KestrinProcessor, EveryParameterTypedInComesBackAsShown)
{
    KestrinAudioProcessor processor;
    // Joining the texts makes a failure print the parameters that do not come back, not just their
    // number.
    EXPECT_EQ (velmora::test::textsThatDoNotRoundTrip (processor).joinIntoString ("\n"), "");
}

TEST_F (KestrinProcessor, AfterAResetItSoundsAsAFreshInstance)
{
    // A gliding mono line: its first note after the reset must start where a fresh one does.
    const auto make = []
    {
        auto processor = std::make_unique<KestrinAudioProcessor>();
        processor->setCurrentProgram (51);
        // Converted here so that the lambda returns a pointer to the base class, not to the
        // Kestrin processor.
        return std::unique_ptr<juce::AudioProcessor> (std::move (processor));
    };
    // Ends on note 67. If the last pitch survived the reset, the first note of the second line,
    // 45, would slide down from there instead of starting on its pitch.
    const std::vector<velmora::test::TimedNote> before { { 64, 0, 20000 }, { 67, 12000, 40000 } };
    const std::vector<velmora::test::TimedNote> notes { { 45, 0, 30000 }, { 52, 20000, 60000 } };
    EXPECT_LT (velmora::test::resetDifferenceDb (make, before, notes, 72000), -60.0);
}
} // namespace
} // namespace kestrin::test
