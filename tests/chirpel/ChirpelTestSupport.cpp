/*
 * Sets up the message thread for the test program and provides the helpers that render and measure
 * the chip. A test usually takes a patch from soloPatch, renders it with renderChip and hands the
 * samples to crossingFrequency or to a Python program.
 */
#include "tests/chirpel/ChirpelTestSupport.h"
#include "tests/support/Polling.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace gameboy::test
{
namespace
{
// The processor posts program changes to the message thread: the test thread
// is it. JUCE stays initialised for the whole program, so an editor test's own
// initialiser going out of scope cannot shut the timers down under later tests.
class MessageThreadEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { gui.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// environment and deletes it.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment (new MessageThreadEnvironment);
} // namespace

// A channel outside 1 to 4 leaves all four levels at zero.
GbPatchParams soloPatch (int channel)
{
    GbPatchParams p;
    p.ch1Level = channel == 1 ? 1.0f : 0.0f;
    p.ch2Level = channel == 2 ? 1.0f : 0.0f;
    p.ch3Level = channel == 3 ? 1.0f : 0.0f;
    p.ch4Level = channel == 4 ? 1.0f : 0.0f;
    p.ch2Detune = 0.0f;
    p.ch3Octave = 0;
    // Above 1.45, where the noise holds instead of decaying.
    p.noiseDecay = 1.5f;
    p.attackSec = 0.002f;
    p.sustainLvl = 1.0f;
    p.dmgQuantize = false;
    p.retroMode = false;
    p.dmgOutputMode = 0;
    p.stereoWidth = 0.0f;
    p.masterGain = 0.5f;
    p.vibDepth = 0.0f;
    return p;
}

std::vector<float> renderChip (GbSoundChip& chip, const GbPatchParams& patch, int note, double seconds, double rate)
{
    chip.prepare (rate);
    chip.noteOn (note, 1.0f, patch);
    std::vector<float> out ((size_t) (seconds * rate));
    for (auto& s : out)
        s = chip.renderSample (patch).left;
    return out;
}

juce::String runPython (const juce::String& program, const std::vector<float>& samples, double rate, const juce::File& folder)
{
    folder.createDirectory();
    const auto raw = folder.getChildFile ("render.f32");
    raw.replaceWithData (samples.data(), samples.size() * sizeof (float));
    juce::ChildProcess python;
    if (! python.start (juce::StringArray { "/usr/bin/python3", "-c", program, raw.getFullPathName(), juce::String (rate) }))
        return {};
    // Reading comes before waiting: a child that fills its output pipe would otherwise block and
    // never exit.
    const auto out = python.readAllProcessOutput();
    python.waitForProcessToFinish (60000);
    return python.getExitCode() == 0 ? out : juce::String();
}

// Divides the whole periods between the first and last crossing by their time, so partial periods
// at the edges do not count. Crossings at samples 100, 200 and 300 at 48000 Hz give 2 * 48000 /
// 200 = 480 Hz. Fewer than two crossings give 0.
double crossingFrequency (const std::vector<float>& samples, double rate, double from, double to)
{
    const auto begin = (size_t) (from * rate), end = std::min (samples.size(), (size_t) (to * rate));
    int first = -1, last = -1, count = 0;
    for (size_t i = begin + 1; i < end; ++i)
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            if (first < 0)
                first = (int) i;
            last = (int) i;
            ++count;
        }
    return count < 2 ? 0.0 : (count - 1) * rate / (last - first);
}

void pumpMessages()
{
    velmora::test::pumpPostedMessages();
}
} // namespace gameboy::test
