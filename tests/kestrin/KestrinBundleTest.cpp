// The built bundle, loaded by path through JUCE's VST3 format as any host
// loads it (vtool vst3), and by a third-party scanner.
#include "tests/kestrin/KestrinTestSupport.h"
#include "tests/support/PluginBundleTest.h"

namespace kestrin::test
{
namespace
{
using velmora::test::runVtool;
using velmora::test::vtoolJson;

// Holds what the tests of the built bundle share. They reach the plug-in by its path through
// vtool; only the test of parameter steps also creates a processor directly.
class KestrinBundle : public KestrinTest
{
protected:
    static juce::String bundle() { return KESTRIN_BUNDLE_PATH; }

    // The strongest frequency of the left channel from 0.3 s to 1.3 s, by numpy.
    static double dominantFrequency (const juce::File& wav)
    {
        // Takes one second of audio, so the spectrum's bins are 1 Hz apart, and a Hann window
        // keeps a tone between bins from smearing. The file needs at least two channels, since the
        // script indexes the channel axis, and 1.3 s of sound to fill the window. Returns -1.0
        // when Python cannot start or the script fails, for example because numpy is missing; no
        // real frequency is negative, so callers can test for it.
        juce::ChildProcess python;
        const juce::StringArray command { "/usr/bin/python3", "-c",
                                          "import sys, numpy as np\n"
                                          "from scipy.io import wavfile\n"
                                          "rate, data = wavfile.read(sys.argv[1])\n"
                                          "x = data[int(0.3 * rate):int(1.3 * rate), 0].astype(float)\n"
                                          "spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x))))\n"
                                          "print(np.fft.rfftfreq(len(x), 1 / rate)[np.argmax(spectrum)])\n",
                                          wav.getFullPathName() };
        if (! python.start (command))
            return -1.0;
        // Reads to the end of the output before waiting, so the script cannot block on a full
        // pipe. The 30 s limit covers only the wait after that, which is needed for the exit code.
        const auto out = python.readAllProcessOutput();
        python.waitForProcessToFinish (30000);
        return python.getExitCode() == 0 ? out.trim().getDoubleValue() : -1.0;
    }
};

TEST_F (KestrinBundle, AHostSeesItsIdentityBusesAndParameters)
{
    const auto info = vtoolJson ({ "vst3", "info", bundle() });
    EXPECT_EQ (info["name"].toString(), "Kestrin");
    EXPECT_EQ (info["vendor"].toString(), "Velmora Audio");
    EXPECT_EQ (info["version"].toString(), "0.1.0");
    EXPECT_EQ (info["category"].toString(), "Instrument|Synth");
    EXPECT_EQ ((int) info["inputs"], 0);
    EXPECT_EQ ((int) info["outputs"], 2);
    EXPECT_TRUE ((bool) info["acceptsMidi"]);
    EXPECT_DOUBLE_EQ ((double) info["tail"], 2.0);
    EXPECT_FALSE ((bool) info["layouts"]["mono"]);
    EXPECT_TRUE ((bool) info["layouts"]["stereo"]);
    EXPECT_FALSE ((bool) info["layouts"]["5.1"]);

    // The 54 of the layout, then the bypass and program parameters the VST3 client adds.
    const auto* parameters = info["parameters"].getArray();
    // These two stop the test, because the lines below index into the array.
    ASSERT_NE (parameters, nullptr);
    ASSERT_EQ (parameters->size(), 56);
    const auto& wave = (*parameters)[0];
    EXPECT_EQ (wave["name"].toString(), "Osc Wave");
    // Printed on one line, the whole list is compared at once, so a missing, extra or reordered
    // choice fails.
    EXPECT_EQ (juce::JSON::toString (wave["valueTexts"], true), R"(["Raw Saw", "Hard Pulse", "Fold Tri", "Grime Saw"])");
    const auto& gate = (*parameters)[49];
    EXPECT_EQ (gate["name"].toString(), "Trance Gate");
    EXPECT_EQ (gate["maxText"].toString(), "Broken Piston");
    EXPECT_EQ ((*parameters)[15]["name"].toString(), "Filter Cutoff");
    // getDoubleValue reads the leading number and ignores what follows, so a unit in the text does
    // not matter.
    EXPECT_EQ ((*parameters)[15]["defaultText"].toString().getDoubleValue(), 620.0);
    // Indices start at 0, so 53 is the last of the layout's 54; the two added by the client follow
    // it.
    EXPECT_EQ ((*parameters)[53]["name"].toString(), "Tempo BPM");
}

TEST_F (KestrinBundle, ProgramsAreTheFactoryPresetsThenTheUserBanks)
{
    // Written before the bundle is loaded, so that the bank is there when the programs are listed.
    // Its single preset makes the count 96 + 1 = 97 and takes the last index, 96.
    writeText (bankFolder().getChildFile ("mine.kstbank"), R"({"name": "Mine", "presets": [{"name": "Hum", "oscWave": 2}]})");
    const auto list = vtoolJson ({ "vst3", "programs", bundle() });
    ASSERT_EQ ((int) list["count"], 97);
    EXPECT_EQ (list["programs"][0]["name"].toString(), "Rusted Girder Bass [Industrial Assault]");
    EXPECT_EQ (list["programs"][96]["name"].toString(), "Hum [Mine]");

    // A program's values reach the host's parameters.
    const auto state = vtoolJson ({ "vst3", "save-state", bundle(), scratch().getChildFile ("s").getFullPathName(),
                                    "--program", "36" });
    // The values are read back by the parameters' displayed names, not by the ids used in bank
    // files.
    EXPECT_EQ ((int) state["program"], 36);
    EXPECT_EQ (state["values"]["Trance Gate"].toString(), "Trance Slash");
    EXPECT_EQ (state["values"]["Tempo BPM"].toString().getDoubleValue(), 138.0);
}

TEST_F (KestrinBundle, StateSavedByOneInstanceRestoresInAnotherWithItsProgram)
{
    const auto file = scratch().getChildFile ("kestrin.state").getFullPathName();
    // Parameters can be given by id, as filterCutoff, or by displayed name, as Arp Mode, and a
    // choice by index or by text. Index 2 of the wave list is Fold Tri. The settings differ from
    // the chosen program on purpose, to be told apart after the reload.
    const auto saved = vtoolJson ({ "vst3", "save-state", bundle(), file, "--program", "50", "--set", "filterCutoff=4321",
                                    "--set", "oscWave=2", "--set", "Arp Mode=Chaos" });
    EXPECT_EQ (saved["values"]["Osc Wave"].toString(), "Fold Tri");
    EXPECT_EQ (saved["values"]["Arp Mode"].toString(), "Chaos");

    // No program is passed here, so 50 can only come from the state file. The edited cutoff, wave
    // and arp mode must come back too: restoring the program must not put its own values over
    // them.
    const auto restored = vtoolJson ({ "vst3", "load-state", bundle(), file });
    EXPECT_EQ ((int) restored["program"], 50);
    EXPECT_EQ (restored["programName"].toString(), "Sync Screamer [Cyberpunk Leads & Screamers]");
    EXPECT_EQ (restored["values"]["Filter Cutoff"].toString().getDoubleValue(), 4321.0);
    EXPECT_EQ (restored["values"]["Osc Wave"].toString(), "Fold Tri");
    EXPECT_EQ (restored["values"]["Arp Mode"].toString(), "Chaos");

    juce::String err;
    // An unknown parameter has to fail the command and be named in the message, rather than be
    // skipped.
    EXPECT_NE (runVtool ({ "vst3", "save-state", bundle(), file, "--set", "noSuchParameter=1" }, nullptr, &err), 0);
    EXPECT_TRUE (err.contains ("noSuchParameter")) << err;
    EXPECT_NE (runVtool ({ "vst3", "info", scratch().getChildFile ("none.vst3").getFullPathName() }, nullptr, &err), 0);
}

TEST_F (KestrinBundle, RendersSilenceWithoutNotesAndTheSubOctaveItIsSetTo)
{
    const auto silent = vtoolJson ({ "vst3", "render", bundle(), scratch().getChildFile ("silent.wav").getFullPathName(),
                                     "--seconds", "1" });
    // Exactly zero, so even a faint idle noise or a note that starts by itself fails.
    EXPECT_EQ ((double) silent["peak"], 0.0);

    // Only the clean sub sounds: the main oscillator is filtered away.
    const juce::StringArray subOnly { "--set", "filterCutoff=30", "--set", "filterEnvAmt=0", "--set", "filterKeyTrk=0",
                                      "--set", "lfoToFilter=0", "--set", "filterDrive=0", "--set", "osc2Mix=0",
                                      "--set", "ringMod=0", "--set", "grimeMix=0", "--set", "Sub Level=1" };
    // Note 69 is A4 at 440 Hz. One octave down is 440 / 2 = 220 and two are 440 / 4 = 110, far
    // enough apart that the wrong octave cannot pass.
    for (const auto& [octave, hz] : { std::pair { "-1", 220.0 }, std::pair { "-2", 110.0 } })
    {
        SCOPED_TRACE (octave);
        const auto wav = scratch().getChildFile (juce::String ("sub") + octave + ".wav");
        juce::StringArray args { "vst3", "render", bundle(), wav.getFullPathName(), "--notes", "69:0:1.5",
                                 "--set", juce::String ("subOctave=") + octave };
        // The same settings follow for both octaves, so subOctave is the only parameter that
        // differs between the two renders.
        args.addArray (subOnly);
        const auto stats = vtoolJson (args);
        EXPECT_EQ ((int) stats["nonFinite"], 0);
        EXPECT_GT ((double) stats["peak"], 0.1);
        const double measured = dominantFrequency (wav);
        // Skipping leaves the test at once, so the second octave is not rendered either. The
        // silence check and this octave's level checks have already run by then.
        if (measured < 0.0)
            GTEST_SKIP() << "/usr/bin/python3 with numpy and scipy is missing";
        // Allows two of the 1 Hz bins either way.
        EXPECT_NEAR (measured, hz, 2.0);
    }
}

TEST_F (KestrinBundle, EveryFactoryProgramPlaysAFiniteAudibleSound)
{
    const auto folder = scratch().getChildFile ("audition");
    const auto programs = velmora::test::expectEveryProgramPlays (bundle(), folder, "48:0:0.5,55:0:0.5", "0.8", 96, 0.05);
    // Each program leaves its own file, named by its index padded to three digits, so program 7 is
    // 007.wav. A missing one is reported by program name.
    for (int i = 0; i < programs.size(); ++i)
        EXPECT_TRUE (folder.getChildFile (juce::String (i).paddedLeft ('0', 3) + ".wav").existsAsFile()) << programs[i]["name"].toString();
}

TEST_F (KestrinBundle, ArdoursScannerLoadsItAndReportsOurIdentity)
{
    // The scanner is a separate program that may not be usable here; the test is then skipped with
    // the reason instead of failing.
    if (const auto why = velmora::test::whyArdourScannerCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    // The name, vendor, category, version and bus counts repeat what the info test expects, this
    // time as seen by a host other than JUCE's.
    velmora::test::expectArdourScannerReports (bundle(), { R"(name="Kestrin")", R"(vendor="Velmora Audio")", R"(category="Instrument|Synth")",
                                                           R"(version="0.1.0")", R"(sdk-version="VST 3.8.0")", R"(n_inputs="0")",
                                                           R"(n_outputs="2")", R"(n_midi_inputs="1")" });
}

TEST_F (KestrinBundle, TheProcessorsFileOperationsRunInProcess)
{
    // Starts from program 3, changes one value and stores the result as preset Take in a new bank
    // Live.
    const auto stored = vtoolJson ({ "kestrin", "--program", "3", "--set", "filterCutoff=1234", "store", "Live", "Take" });
    EXPECT_TRUE ((bool) stored["ok"]);
    // The new bank is the ninth entry, after the eight at indices 0 to 7.
    EXPECT_EQ (stored["banks"][8]["name"].toString(), "Live");
    EXPECT_EQ ((double) stored["values"]["filterCutoff"], 1234.0);

    // Reads the file back with a separate command, which proves that the bank reached the disk
    // under its own name and that the edited cutoff was kept.
    const auto read = vtoolJson ({ "kestrin", "read", bankFolder().getChildFile ("Live.kstbank").getFullPathName() });
    EXPECT_EQ (read["kind"].toString(), "bank");
    EXPECT_EQ (read["presets"][0]["name"].toString(), "Take");
    EXPECT_EQ ((double) read["presets"][0]["params"]["filterCutoff"], 1234.0);

    const auto patch = scratch().getChildFile ("one.kstpatch").getFullPathName();
    // A patch holds one sound, yet it reads back in the same shape as a bank, with a presets list;
    // only its kind differs.
    vtoolJson ({ "kestrin", "--set", "oscWave=3", "save-patch", patch, "Single" });
    const auto single = vtoolJson ({ "kestrin", "read", patch });
    EXPECT_EQ (single["kind"].toString(), "patch");
    EXPECT_EQ ((int) single["presets"][0]["params"]["oscWave"], 3);

    juce::String err;
    EXPECT_NE (runVtool ({ "kestrin", "import", scratch().getChildFile ("missing.kstbank").getFullPathName() }, nullptr, &err), 0);
    EXPECT_TRUE (err.endsWith ("\n"));
}
TEST_F (KestrinBundle, EveryIntegerAndChoiceParameterReportsItsStepsToTheHost)
{
    const auto info = vtoolJson ({ "vst3", "info", bundle() });
    // Created in this process as the reference for what the host was told about each parameter.
    KestrinAudioProcessor processor;
    // Joining the offenders into one string makes a failure print their names; an empty string
    // means there are none.
    EXPECT_EQ (velmora::test::parametersWithoutTheirSteps (info["parameters"], processor).joinIntoString (", "), "");
    const auto& subOctave = info["parameters"][11];
    EXPECT_EQ (subOctave["name"].toString(), "Sub Octave");
    // The texts run from the lowest value up, so the first step is two octaves down and the second
    // is one.
    EXPECT_EQ (juce::JSON::toString (subOctave["valueTexts"], true), R"(["-2", "-1"])");
}

TEST_F (KestrinBundle, TheProgramAHostShowsIsTheProgramThatPlaysAtEveryValue)
{
    // Compared as text with one disagreement per line, so a failure lists them all at once.
    EXPECT_EQ (velmora::test::programTextsThatDisagree (bundle()).joinIntoString ("\n"), "");
}

VELMORA_BUNDLE_REFUSES_DAMAGED_INPUT (KestrinBundle, KestrinAudioProcessor, 48)
} // namespace
} // namespace kestrin::test
