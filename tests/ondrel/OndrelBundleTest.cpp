// The built bundle, loaded by path through JUCE's VST3 format as any host
// loads it (vtool vst3), measured by numpy and scipy, and seen by a
// third-party scanner.
#include "tests/ondrel/OndrelTestSupport.h"
#include "tests/support/PluginBundleTest.h"

namespace ondrel::test
{
namespace
{
using velmora::test::runVtool;
using velmora::test::vtoolJson;

class OndrelBundle : public OndrelTest
{
protected:
    static juce::String bundle() { return ONDREL_BUNDLE_PATH; }

    // Runs a numpy program over the WAV file (argv[1]) and returns what it prints.
    static juce::String python (const juce::File& wav, const char* program)
    {
        // The header leaves the first channel in x and the sample rate in rate for the program to
        // use. A process that cannot start and one that exits with an error both give an empty
        // string, so a caller need only test for that.
        juce::ChildProcess process;
        const juce::String header = "import sys, json, numpy as np\nfrom scipy.io import wavfile\nfrom scipy.signal import find_peaks\n"
                                    "rate, data = wavfile.read(sys.argv[1])\nx = data[:, 0].astype(float)\n";
        if (! process.start (juce::StringArray { "/usr/bin/python3", "-c", header + program, wav.getFullPathName() }))
            return {};
        // The output is read to its end before the wait, so a child that prints a lot cannot block
        // on a full pipe. The exit code is asked for only after the process has finished.
        const auto out = process.readAllProcessOutput();
        process.waitForProcessToFinish (30000);
        return process.getExitCode() == 0 ? out.trim() : juce::String();
    }

    // Renders one note with every effect, the noise, the filter and the LFO out of the way.
    juce::File renderDry (const char* name, const char* notes, double seconds, const juce::StringArray& sets)
    {
        const auto wav = scratch().getChildFile (name);
        juce::StringArray args { "vst3", "render", bundle(), wav.getFullPathName(), "--notes", notes, "--seconds",
                                 juce::String (seconds) };
        // What is left is one oscillator on wave 4, the fifth choice, Warm Sine. A sine gives each
        // unison oscillator a single spectral peak, which the pitch measurements depend on.
        for (const auto* set : { "chorusMix=0", "delayMix=0", "reverbMix=0", "shimmerAmt=0", "stereoWidth=0.5",
                                 "airLevel=0", "lfoDepth=0", "osc2Mix=0", "bellFm=0", "filterCutoff=18000",
                                 "filterEnvAmt=0", "filterKeyTrk=0", "osc1Wave=4", "ampAttack=0.002" })
            args.addArray ({ "--set", set });
        for (const auto& set : sets)
            args.addArray ({ "--set", set });
        const auto stats = vtoolJson (args);
        // Each render is checked as it is made, so a silent or broken file fails here rather than
        // as a puzzling measurement later.
        EXPECT_EQ ((int) stats["nonFinite"], 0);
        EXPECT_GT ((double) stats["peak"], 0.05);
        return wav;
    }
};

TEST_F (OndrelBundle, AHostSeesItsIdentityBusesAndParameters)
{
    const auto info = vtoolJson ({ "vst3", "info", bundle() });
    EXPECT_EQ (info["name"].toString(), "Ondrel");
    EXPECT_EQ (info["vendor"].toString(), "Velmora Audio");
    EXPECT_EQ (info["version"].toString(), "0.1.0");
    EXPECT_EQ (info["category"].toString(), "Instrument|Synth");
    EXPECT_EQ ((int) info["inputs"], 0);
    EXPECT_EQ ((int) info["outputs"], 2);
    EXPECT_TRUE ((bool) info["acceptsMidi"]);
    EXPECT_DOUBLE_EQ ((double) info["tail"], 4.5);
    EXPECT_TRUE ((bool) info["layouts"]["mono"]);
    EXPECT_TRUE ((bool) info["layouts"]["stereo"]);
    EXPECT_FALSE ((bool) info["layouts"]["5.1"]);

    // The 45 of the layout, then the bypass and program parameters the VST3 client adds.
    const auto* parameters = info["parameters"].getArray();
    ASSERT_NE (parameters, nullptr);
    ASSERT_EQ (parameters->size(), 47);
    // Positions are those of the parameter layout, not the order in which the editor makes its
    // controls: the play mode is number 41 here but 34 among the editor's controls.
    EXPECT_EQ ((*parameters)[0]["name"].toString(), "Osc 1 Wave");
    EXPECT_EQ ((*parameters)[29]["maxText"].toString(), "Dotted Cascade");
    EXPECT_EQ ((*parameters)[36]["defaultText"].toString(), "3/16 Dot");
    EXPECT_EQ ((*parameters)[41]["maxText"].toString(), "Mono Legato");
    EXPECT_EQ ((*parameters)[44]["name"].toString(), "Master Gain");
}

TEST_F (OndrelBundle, ProgramsAndStateAsAHostKeepsThem)
{
    writeText (bankFolder().getChildFile ("mine.ondrelbank"), R"({"name": "Mine", "presets": [{"name": "Hum"}]})");
    const auto list = vtoolJson ({ "vst3", "programs", bundle() });
    // The user's bank was written before the plug-in was loaded, and its one preset follows the 96
    // factory programs, at index 96. Program names carry their bank in square brackets.
    ASSERT_EQ ((int) list["count"], 97);
    EXPECT_EQ (list["programs"][0]["name"].toString(), "Cloud Cathedral Pad [Heavenly Pads & Choirs]");
    EXPECT_EQ (list["programs"][96]["name"].toString(), "Hum [Mine]");

    const auto file = scratch().getChildFile ("ondrel.state").getFullPathName();
    // A parameter can be set by its ID or by its displayed name; one of each is used here. Both
    // edits are made on top of program 40, so the state has to keep the program number and the
    // changed values together.
    const auto saved = vtoolJson ({ "vst3", "save-state", bundle(), file, "--program", "40", "--set", "filterCutoff=4321",
                                    "--set", "Play Mode=Mono Legato" });
    EXPECT_EQ (saved["values"]["Play Mode"].toString(), "Mono Legato");
    const auto restored = vtoolJson ({ "vst3", "load-state", bundle(), file });
    EXPECT_EQ ((int) restored["program"], 40);
    // The value comes back as display text, and getDoubleValue reads the number at its start, so a
    // unit after it does no harm.
    EXPECT_EQ (restored["values"]["Filter Cutoff"].toString().getDoubleValue(), 4321.0);
    EXPECT_EQ (restored["values"]["Play Mode"].toString(), "Mono Legato");
}

TEST_F (OndrelBundle, PitchUnisonPartialsAndReleaseMeasureAsSet)
{
    const auto single = renderDry ("single.wav", "69:0:2", 2.0, { "unisonCount=1" });
    // The attack and the end of the note are cut off, leaving 1.6 s. Padding to 16 times that
    // length spaces the bins about 0.04 Hz apart, fine enough for the 0.2 Hz tolerance.
    const auto pitch = python (single, "seg = x[int(0.2 * rate):int(1.8 * rate)]\n"
                                       "s = np.abs(np.fft.rfft(seg * np.hanning(len(seg)), 16 * len(seg)))\n"
                                       "print(np.fft.rfftfreq(16 * len(seg), 1 / rate)[np.argmax(s)])\n");
    // This first measurement also decides whether the rest can run: an empty answer skips the
    // remainder of the test.
    if (pitch.isEmpty())
        GTEST_SKIP() << "/usr/bin/python3 with numpy and scipy is missing";
    EXPECT_NEAR (pitch.getDoubleValue(), 440.0, 0.2);

    // Five unison oscillators at full detune: 0, -0.45, 0.45, -1 and 1 times 34 cents.
    const auto five = renderDry ("five.wav", "69:0:6", 6.0, { "unisonCount=5", "unisonDetune=1" });
    // The 5.6 s segment keeps lines about 4 Hz apart well separated. Peaks must lie at least 2 Hz
    // from each other, so ripples beside a strong one are not counted. The five strongest are then
    // sorted by frequency to line up with the table of detunes below.
    const auto peaks = python (five, "seg = x[int(0.2 * rate):int(5.8 * rate)]\n"
                                     "s = np.abs(np.fft.rfft(seg * np.hanning(len(seg)), 4 * len(seg)))\n"
                                     "f = np.fft.rfftfreq(4 * len(seg), 1 / rate)\n"
                                     "band = (f > 400) & (f < 480)\n"
                                     "p, _ = find_peaks(s[band], distance=int(2 / (f[1] - f[0])))\n"
                                     "top = sorted(p, key=lambda i: -s[band][i])[:5]\n"
                                     "print(json.dumps(sorted(float(f[band][i]) for i in top)))\n");
    const auto found = juce::JSON::parse (peaks);
    ASSERT_EQ (found.size(), 5) << peaks;
    const double detunes[] = { -1.0, -0.45, 0.0, 0.45, 1.0 };
    // For example, 0.45 is 15.3 cents, which puts that oscillator at about 443.9 Hz; full detune
    // of 34 cents gives about 448.7 Hz.
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR ((double) found[i], 440.0 * std::pow (2.0, detunes[i] * 34.0 / 1200.0), 0.3) << peaks;

    // At sustain 0 a released note still fades over its release time from where it was.
    const auto released = renderDry ("release.wav", "69:0:0.3", 2.0,
                                     { "unisonCount=1", "ampSustain=0", "ampDecay=4", "ampRelease=0.8" });
    // With a 4 s decay the note is still well above zero when it is released at 0.3 s, although
    // the sustain is 0. The last sample above 0.001 should therefore come one release time later,
    // at 1.1 s.
    const auto end = python (released, "loud = np.nonzero(np.abs(x) > 1e-3)[0]\nprint(loud[-1] / rate)\n");
    EXPECT_NEAR (end.getDoubleValue(), 0.3 + 0.8, 0.02);
}

TEST_F (OndrelBundle, EveryFactoryProgramPlaysAFiniteAudibleSound)
{
    velmora::test::expectEveryProgramPlays (bundle(), scratch().getChildFile ("audition"), "48:0:2.5,55:0:2.5,64:0:2.5", "3", 96,
                                            0.03);
}

TEST_F (OndrelBundle, ArdoursScannerLoadsItAndReportsOurIdentity)
{
    // The scanner is a program of the machine, not of this build, so its absence skips the test
    // and gives the reason.
    if (const auto why = velmora::test::whyArdourScannerCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    velmora::test::expectArdourScannerReports (bundle(), { R"(name="Ondrel")", R"(vendor="Velmora Audio")", R"(category="Instrument|Synth")",
                                                           R"(version="0.1.0")", R"(sdk-version="VST 3.8.0")", R"(n_inputs="0")",
                                                           R"(n_outputs="2")", R"(n_midi_inputs="1")" });
}

TEST_F (OndrelBundle, TheProcessorsFileOperationsRunInProcess)
{
    const auto patch = scratch().getChildFile ("one.ondrelpatch").getFullPathName();
    scratch().createDirectory();
    const auto saved = vtoolJson ({ "ondrel", "--program", "5", "--set", "osc1Wave=2", "save-patch", patch, "Single" });
    EXPECT_TRUE ((bool) saved["ok"]);
    const auto read = vtoolJson ({ "ondrel", "read", patch });
    EXPECT_EQ (read["kind"].toString(), "patch");
    EXPECT_EQ (read["name"].toString(), "Single");
    EXPECT_EQ ((int) read["presets"][0]["params"]["osc1Wave"], 2);

    // Each call is a process of its own, so the waveform can only have come from the patch file.
    // The preset name stays that of the first program: loading a patch changes the sound, not the
    // selection.
    const auto loaded = vtoolJson ({ "ondrel", "load-patch", patch });
    EXPECT_EQ ((int) loaded["values"]["osc1Wave"], 2);
    EXPECT_EQ (loaded["preset"].toString(), "Cloud Cathedral Pad");

    const auto bank = scratch().getChildFile ("set.ondrelbank");
    writeText (bank, R"({"name": "Set", "presets": [{"name": "A"}, {"name": "B"}]})");
    const auto imported = vtoolJson ({ "ondrel", "import", bank.getFullPathName() });
    // Importing also selects the new bank's first preset. It is program 96, straight after the
    // factory programs, and its bank is index 8.
    EXPECT_EQ ((int) imported["program"], 96);
    EXPECT_EQ (imported["banks"][8]["name"].toString(), "Set");

    juce::String err;
    // Failures are reported by a non-zero exit code with a message ending in a newline. The last
    // command fails on its option value alone, as the patch it names was read without trouble
    // above.
    EXPECT_NE (runVtool ({ "ondrel", "import", scratch().getChildFile ("missing.ondrelbank").getFullPathName() }, nullptr, &err), 0);
    EXPECT_TRUE (err.endsWith ("\n"));
    EXPECT_NE (runVtool ({ "ondrel", "--set", "osc1Wave=soft", "read", patch }, nullptr, &err), 0);
}
TEST_F (OndrelBundle, EveryIntegerAndChoiceParameterReportsItsStepsToTheHost)
{
    const auto info = vtoolJson ({ "vst3", "info", bundle() });
    OndrelAudioProcessor processor;
    // The helper returns the names of parameters that disagree. Comparing the joined list with an
    // empty string makes a failure print them all.
    EXPECT_EQ (velmora::test::parametersWithoutTheirSteps (info["parameters"], processor).joinIntoString (", "), "");
    const auto& unison = info["parameters"][1];
    EXPECT_EQ (unison["name"].toString(), "Unison Voices");
    EXPECT_EQ (juce::JSON::toString (unison["valueTexts"], true), R"(["1", "2", "3", "4", "5"])");
}

TEST_F (OndrelBundle, TheProgramAHostShowsIsTheProgramThatPlaysAtEveryValue)
{
    // Each disagreement becomes a line of the failure message, so one run shows all of them.
    EXPECT_EQ (velmora::test::programTextsThatDisagree (bundle()).joinIntoString ("\n"), "");
}

VELMORA_BUNDLE_REFUSES_DAMAGED_INPUT (OndrelBundle, OndrelAudioProcessor, 60)
} // namespace
} // namespace ondrel::test
