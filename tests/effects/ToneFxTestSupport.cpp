/*
 * Gives the effect tests one common path: parameters go in by plain value, signals run through
 * processBlock, and the result is measured or compared with numbers from a Python process.
 * measuredGain is built from sine, render and toneAmplitude, so their limits on block size and
 * whole cycles apply to it too. An effect has to be prepared before it is rendered. pythonNumbers
 * returns nullopt when SciPy is missing, so callers test the result before reading it.
 */
#include "tests/effects/ToneFxTestSupport.h"

#include <cmath>
#include <numbers>

namespace velmora::fx::test
{
void prepare (NativeFxProcessor& fx, double sampleRate, int blockSize)
{
    // Stores the rate and block size in the JUCE base class, which a direct prepareToPlay call
    // does not do.
    fx.setRateAndBufferSizeDetails (sampleRate, blockSize);
    fx.prepareToPlay (sampleRate, blockSize);
}

void setParameter (NativeFxProcessor& fx, const juce::String& id, float plainValue)
{
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (fx.apvts.getParameter (id));
    // An unknown id gives null; ASSERT_NE then returns from this helper before the pointer is
    // used.
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Processes a copy in place, so the input stays available for comparison. The effect's state
// carries over between blocks, and the last block may be short: 1000 samples at 512 run as 512 and
// 488. blockSize must be positive or the loop never advances, and the right channel must be at
// least as long as the left.
StereoSignal render (NativeFxProcessor& fx, const StereoSignal& input, int blockSize)
{
    StereoSignal output { input.left, input.right };
    juce::MidiBuffer midi;
    const auto total = (int) input.left.size();

    for (int start = 0; start < total; start += blockSize)
    {
        const auto count = std::min (blockSize, total - start);
        float* channels[] = { output.left.data() + start, output.right.data() + start };
        juce::AudioBuffer<float> block (channels, 2, count);
        fx.processBlock (block, midi);
    }

    return output;
}

Signal sine (double frequencyHz, double sampleRate, int length, float amplitude)
{
    Signal signal ((size_t) length);
    for (int i = 0; i < length; ++i)
        signal[(size_t) i] = amplitude * (float) std::sin (2.0 * std::numbers::pi * frequencyHz * i / sampleRate);
    return signal;
}

Signal silence (int length)
{
    return Signal ((size_t) length, 0.0f);
}

Signal impulse (int length, float height)
{
    auto signal = silence (length);
    signal[0] = height;
    return signal;
}

// Correlates the window with a cosine and a sine, then takes the length of that pair so the tone's
// phase drops out. A sine of amplitude A over N samples of whole cycles sums to A * N / 2, hence
// the factor 2 / length.
double toneAmplitude (const Signal& signal, double frequencyHz, double sampleRate, int start, int length)
{
    double re = 0.0, im = 0.0;
    for (int i = start; i < start + length; ++i)
    {
        const auto phase = 2.0 * std::numbers::pi * frequencyHz * i / sampleRate;
        re += signal[(size_t) i] * std::cos (phase);
        im += signal[(size_t) i] * std::sin (phase);
    }

    return 2.0 * std::hypot (re, im) / length;
}

double measuredGain (NativeFxProcessor& fx, double frequencyHz, double sampleRate, int channel, float rightScale,
                     float amplitude)
{
    // The first second lets the effect settle and the second one is measured. One second holds a
    // whole number of cycles for any integer frequency.
    const auto second = (int) sampleRate;
    const auto tone = sine (frequencyHz, sampleRate, 2 * second, amplitude);
    auto right = tone;
    for (auto& sample : right)
        sample *= rightScale;

    fx.reset();
    const auto output = render (fx, { tone, right });
    const auto& measured = channel == 0 ? output.left : output.right;
    // The left amplitude is the reference for both channels, so an effect that passes its input
    // reads 0.5 on the right when rightScale is 0.5.
    return toneAmplitude (measured, frequencyHz, sampleRate, second, second) / amplitude;
}

bool allFinite (const StereoSignal& signal)
{
    for (const auto* channel : { &signal.left, &signal.right })
        for (auto sample : *channel)
            if (! std::isfinite (sample))
                return false;

    return true;
}

namespace
{
    const char* const kPython = "/usr/bin/python3";

    // Returns whether the process started; whether the script succeeded is told by exitCode alone.
    bool runPython (const juce::String& script, juce::String& output, int& exitCode)
    {
        if (! juce::File (kPython).existsAsFile())
            return false;

        juce::ChildProcess process;
        if (! process.start (juce::StringArray { kPython, "-c", script }, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return false;

        // Reads until the output ends before waiting, since a child that fills the pipe would
        // otherwise block and never exit.
        output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        exitCode = (int) process.getExitCode();
        return true;
    }

    bool scipyAvailable()
    {
        // A static local runs the import check once per test process, so later calls cost nothing.
        static const bool available = [] {
            juce::String output;
            int exitCode = -1;
            return runPython ("import numpy, scipy.signal", output, exitCode) && exitCode == 0;
        }();
        return available;
    }
} // namespace

std::optional<std::vector<double>> pythonNumbers (const juce::String& script)
{
    if (! scipyAvailable())
        return std::nullopt;

    juce::String output;
    int exitCode = -1;
    const auto fullScript = "import json\nimport numpy as np\nfrom scipy import signal\n" + script;
    const auto ran = runPython (fullScript, output, exitCode);
    // EXPECT rather than ASSERT, because ASSERT returns void and cannot be used in a function with
    // a result.
    EXPECT_TRUE (ran && exitCode == 0) << "reference script failed:\n" << output << "\n" << fullScript;

    std::vector<double> numbers;
    // Output that is not a JSON array leaves numbers empty, which the check below reports.
    const auto parsed = juce::JSON::parse (output.trim());
    if (auto* array = parsed.getArray())
        for (const auto& value : *array)
            numbers.push_back ((double) value);

    EXPECT_FALSE (numbers.empty()) << "reference script printed no numbers:\n" << output;
    return numbers;
}

// Relies on the np and signal imports that pythonNumbers puts in front. Coefficients are not
// normalised: a[0] is 1 + al, which freqz divides out. cascade_db floors the magnitude at 1e-6, so
// a perfect null reads -120 dB instead of minus infinity.
const char* const kPythonCookbook = R"(
def _angles(fs, f, q):
    f = min(max(f, 10.0), 0.49 * fs)
    w = 2 * np.pi * f / fs
    return np.cos(w), np.sin(w) / (2 * max(q, 0.05))

def hp(fs, f, q):
    c, al = _angles(fs, f, q)
    return [(1 + c) / 2, -(1 + c), (1 + c) / 2], [1 + al, -2 * c, 1 - al]

def lp(fs, f, q):
    c, al = _angles(fs, f, q)
    return [(1 - c) / 2, 1 - c, (1 - c) / 2], [1 + al, -2 * c, 1 - al]

def peak(fs, f, q, db):
    c, al = _angles(fs, f, q)
    A = 10 ** (db / 40)
    return [1 + al * A, -2 * c, 1 - al * A], [1 + al / A, -2 * c, 1 - al / A]

def allpass(fs, f, q):
    f = min(f, 0.49 * fs)
    w = 2 * np.pi * f / fs
    al = np.sin(w) / (2 * q)
    return [1 - al, -2 * np.cos(w), 1 + al], [1 + al, -2 * np.cos(w), 1 - al]

def cascade_db(sections, fs, freqs):
    total = np.ones(len(freqs))
    for b, a in sections:
        _, h = signal.freqz(b, a, worN=np.array(freqs, dtype=float), fs=fs)
        total = total * np.abs(h)
    return list(20 * np.log10(np.maximum(total, 1e-6)))
)";

juce::String pythonList (const std::vector<double>& values)
{
    juce::StringArray items;
    for (auto value : values)
        items.add (juce::String (value, 10));

    return "[" + items.joinIntoString (", ") + "]";
}
} // namespace velmora::fx::test
