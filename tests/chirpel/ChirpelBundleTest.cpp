// The built bundle, loaded by path through JUCE's VST3 format as any host
// loads it (vtool vst3), by a third-party scanner, and vtool chirpel.
#include "tests/chirpel/ChirpelTestSupport.h"
#include "tests/support/PluginBundleTest.h"
#include "tests/support/PluginRender.h"

namespace gameboy::test
{
namespace
{
using velmora::test::runVtool;
using velmora::test::vtoolJson;

// Runs the vtool commands on the built plug-in and on the processor, then compares the JSON they
// print with fixed values or with a GbAudioProcessor made in the test. bundle() gives the path
// that the vst3 commands load; files go into the scratch and bank folders of the ChirpelTest
// fixture. State passes from one command to the next through such files, so a test writes or saves
// first and reads back with a second command.
class ChirpelBundle : public ChirpelTest
{
protected:
    static juce::String bundle() { return CHIRPEL_BUNDLE_PATH; }
};

TEST_F (ChirpelBundle, AHostSeesItsIdentityBusesParametersAndPrograms)
{
    const auto info = vtoolJson ({ "vst3", "info", bundle() });
    EXPECT_EQ (info["name"].toString(), "Chirpel");
    EXPECT_EQ (info["vendor"].toString(), "Velmora Audio");
    EXPECT_EQ (info["version"].toString(), "0.1.0");
    EXPECT_EQ (info["category"].toString(), "Instrument|Synth");
    EXPECT_EQ ((int) info["inputs"], 0);
    EXPECT_EQ ((int) info["outputs"], 2);
    EXPECT_TRUE ((bool) info["acceptsMidi"]);
    EXPECT_DOUBLE_EQ ((double) info["tail"], 1.5);
    EXPECT_FALSE ((bool) info["layouts"]["mono"]);
    EXPECT_TRUE ((bool) info["layouts"]["stereo"]);

    // The 43 of the layout, then the bypass and program parameters the VST3 client adds.
    const auto* parameters = info["parameters"].getArray();
    // These two checks stop the test, because the lines below dereference the pointer and index
    // the list up to 31.
    ASSERT_NE (parameters, nullptr);
    ASSERT_EQ (parameters->size(), 45);
    EXPECT_EQ ((*parameters)[8]["name"].toString(), "CH3 Wave RAM");
    EXPECT_EQ ((*parameters)[8]["maxText"].toString(), "8-Bit Pluck");
    EXPECT_EQ ((*parameters)[27]["valueTexts"][0].toString(), "Clean Line Out");
    EXPECT_EQ ((*parameters)[30]["name"].toString(), "Retro Mode");
    EXPECT_EQ ((*parameters)[31]["name"].toString(), "Speaker Model");

    // The bank must be on disk before the programs command runs. Its one preset brings the count
    // to 37 and takes the last index, 36, after the factory programs. It names a single parameter
    // and is still listed.
    writeText (bankFolder().getChildFile ("mine.gbbank"), R"({"name": "Mine", "presets": [{"name": "Beep", "ch1Duty": 0}]})");
    const auto list = vtoolJson ({ "vst3", "programs", bundle() });
    ASSERT_EQ ((int) list["count"], 37);
    EXPECT_EQ (list["programs"][0]["name"].toString(), "Init [DMG Classics]");
    EXPECT_EQ (list["programs"][36]["name"].toString(), "Beep [Mine]");
}

TEST_F (ChirpelBundle, StateSavedByOneInstanceRestoresInAnotherWithItsProgram)
{
    const auto file = scratch().getChildFile ("chirpel.state").getFullPathName();
    // One parameter is given by its ID and a number, the other by its displayed name and a choice
    // text, so both spellings are covered.
    vtoolJson ({ "vst3", "save-state", bundle(), file, "--program", "20", "--set", "ch1Level=0.25", "--set",
                 "Speaker Model=Boombox" });
    const auto restored = vtoolJson ({ "vst3", "load-state", bundle(), file });
    EXPECT_EQ ((int) restored["program"], 20);
    EXPECT_EQ (restored["programName"].toString(), "Power Fifth Arp [Chip Bass & Arps]");
    // 0.25 is exact in binary, so the text can be compared for equality once it is read back as a
    // number.
    EXPECT_EQ (restored["values"]["CH1 Level"].toString().getDoubleValue(), 0.25);
    EXPECT_EQ (restored["values"]["Speaker Model"].toString(), "Boombox");
}

TEST_F (ChirpelBundle, EveryFactoryProgramPlaysAFiniteAudibleSound)
{
    // No user bank is written here, so 36 is the 37 of the identity test less its one user preset.
    velmora::test::expectEveryProgramPlays (bundle(), scratch().getChildFile ("audition"), "60:0:0.5,67:0:0.5", "0.8", 36, 0.02);
}

TEST_F (ChirpelBundle, ArdoursScannerLoadsItAndReportsOurIdentity)
{
    // An empty reason means the scanner can run; otherwise the reason becomes the skip message.
    if (const auto why = velmora::test::whyArdourScannerCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    velmora::test::expectArdourScannerReports (bundle(), { R"(name="Chirpel")", R"(vendor="Velmora Audio")", R"(category="Instrument|Synth")",
                                                           R"(version="0.1.0")", R"(n_inputs="0")", R"(n_outputs="2")", R"(n_midi_inputs="1")" });
}

TEST_F (ChirpelBundle, TheProcessorsFileOperationsRunInProcess)
{
    // The options take effect before the store, so the stored patch carries them. The speaker
    // model is reported in an object of its own, apart from the values.
    const auto stored = vtoolJson ({ "chirpel", "--program", "3", "--set", "spkModel=8", "--set", "ch2Detune=-20",
                                     "store", "Live", "Take" });
    EXPECT_TRUE ((bool) stored["ok"]);
    EXPECT_EQ (stored["banks"][3]["name"].toString(), "Live");
    EXPECT_EQ ((double) stored["values"]["ch2Detune"], -20.0);
    EXPECT_EQ ((int) stored["speaker"]["model"], 8);

    // Reads back the file that the store just wrote, which is named after its bank.
    const auto read = vtoolJson ({ "chirpel", "read", bankFolder().getChildFile ("Live.gbbank").getFullPathName() });
    EXPECT_EQ (read["kind"].toString(), "bank");
    EXPECT_EQ (read["presets"][0]["name"].toString(), "Take");
    EXPECT_EQ ((int) read["presets"][0]["speaker"]["model"], 8);

    const auto patch = scratch().getChildFile ("one.gbpatch").getFullPathName();
    // The second command does not set the wave itself. It loads the file over program 30, and the
    // 11 has to come back from there.
    vtoolJson ({ "chirpel", "--set", "ch3WavePreset=11", "save-patch", patch, "Single" });
    const auto loaded = vtoolJson ({ "chirpel", "--program", "30", "load-patch", patch });
    EXPECT_EQ ((int) loaded["values"]["ch3WavePreset"], 11);

    juce::String err;
    // runVtool is used because a non-zero exit code is the expected result.
    EXPECT_NE (runVtool ({ "chirpel", "import", scratch().getChildFile ("missing.gbbank").getFullPathName() }, nullptr, &err), 0);
    EXPECT_TRUE (err.endsWith ("\n"));
    EXPECT_NE (runVtool ({ "chirpel", "--set", "nothing=1", "read", patch }, nullptr, &err), 0);
    // Here a choice has to be given as a number, so the word is refused and the message names the
    // parameter. The vst3 command above does take a choice by its text.
    EXPECT_NE (runVtool ({ "chirpel", "--set", "ch1Duty=Thin", "read", patch }, nullptr, &err), 0);
    EXPECT_TRUE (err.contains ("ch1Duty")) << err;
}
TEST_F (ChirpelBundle, EveryIntegerAndChoiceParameterReportsItsStepsToTheHost)
{
    const auto info = vtoolJson ({ "vst3", "info", bundle() });
    // The processor made here is the reference for the bundle's list. The helper returns the
    // offending names, so a failure prints them.
    GbAudioProcessor processor;
    EXPECT_EQ (velmora::test::parametersWithoutTheirSteps (info["parameters"], processor).joinIntoString (", "), "");
}

TEST_F (ChirpelBundle, TheProgramAHostShowsIsTheProgramThatPlaysAtEveryValue)
{
    EXPECT_EQ (velmora::test::programTextsThatDisagree (bundle()).joinIntoString ("\n"), "");
}

VELMORA_BUNDLE_REFUSES_DAMAGED_INPUT (ChirpelBundle, GbAudioProcessor, 64)
} // namespace
} // namespace gameboy::test
