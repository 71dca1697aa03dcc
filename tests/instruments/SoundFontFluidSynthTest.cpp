// Checks the parser and player against FluidSynth on a real General MIDI bank.
#include "instruments/soundfont/SoundFontPlayer.h"

#include "support/TestSupport.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace velmora;

namespace
{
// Both paths are fixed, so the comparison runs just on a machine that has the program and the bank
// at these places; SetUp skips the tests elsewhere.
const juce::File kBank ("/usr/share/sounds/sf2/TimGM6mb.sf2");
const juce::File kFluidSynth ("/usr/bin/fluidsynth");
constexpr double kRate = 48000.0;

class SoundFontFluidSynthTest : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        // A skip raised in SetUp also keeps the test body from running, so the tests below need no
        // check of their own for a missing bank or program.
        if (! kBank.existsAsFile() || ! kFluidSynth.existsAsFile())
            GTEST_SKIP() << "needs fluidsynth and the TimGM6mb bank";
        scratch().createDirectory();
    }

    // Starts FluidSynth with the shared options, adds the caller's and returns what it printed.
    // Reverb and chorus are off because a wet signal would blur the pitch and onset comparison,
    // and the rate matches kRate so both renderings share one time base. Reading the output comes
    // before the wait, so a long listing cannot fill the pipe and stall the process.
    juce::String runFluidSynth (const juce::StringArray& extra) const
    {
        juce::StringArray args { kFluidSynth.getFullPathName(), "-n", "-i", "-q", "-R", "0", "-C", "0", "-r", juce::String ((int) kRate) };
        args.addArray (extra);
        juce::ChildProcess process;
        EXPECT_TRUE (process.start (args));
        auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        return output;
    }

    // FluidSynth's rendering of one note held for a second, left channel.
    std::vector<float> renderWithFluidSynth (int bank, int program, int note, int velocity) const
    {
        // Format 0, 480 ticks a beat: bank select, program, note on, and note off two beats later.
        const juce::uint8 events[] = { 0x00, 0xb0, 0x00, (juce::uint8) bank, 0x00, 0xc0, (juce::uint8) program,
                                       0x00, 0x90, (juce::uint8) note, (juce::uint8) velocity,
                                       0x87, 0x40, 0x80, (juce::uint8) note, 0x00, 0x00, 0xff, 0x2f, 0x00 };
        juce::MemoryOutputStream midi;
        // The header holds zero bytes, so its length is given explicitly: 4 for the tag, 4 for the
        // size and 6 of data. Its last two bytes, 0x01e0, are the 480 ticks. The note-off delta
        // 0x87 0x40 is 7 * 128 + 64 = 960 ticks, one second at MIDI's default 120 beats a minute.
        midi.write ("MThd\0\0\0\6\0\0\0\1\x01\xe0", 14);
        // A track length takes four big-endian bytes. Three zeros here and one byte below are
        // enough while the events stay under 256 bytes; they are 20 now.
        midi.write ("MTrk\0\0\0", 7);
        midi.writeByte ((char) sizeof (events));
        midi.write (events, sizeof (events));
        auto midiFile = scratch().getChildFile ("note.mid");
        midiFile.replaceWithData (midi.getData(), midi.getDataSize());
        auto wavFile = scratch().getChildFile ("fluid.wav");
        runFluidSynth ({ "-F", wavFile.getFullPathName(), kBank.getFullPathName(), midiFile.getFullPathName() });

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wavFile));
        // An empty result stands for a rendering that could not be read, and the caller asserts on
        // it before measuring anything.
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return { audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples() };
    }

    // Bank and preset are positions in the parsed lists, not MIDI numbers, unlike the arguments of
    // renderWithFluidSynth. Velocity becomes a fraction, so 100 is passed as about 0.787.
    static std::vector<float> renderWithPlayer (int bankIndex, int presetIndex, int note, int velocity)
    {
        SoundFontPlayer player;
        player.setSampleRate (kRate);
        EXPECT_TRUE (player.loadFile (kBank));
        player.setBankAndPreset (bankIndex, presetIndex);
        player.noteOn (0, note, (float) velocity / 127.0f, 0.0f, 0);
        juce::AudioBuffer<float> out (2, (int) kRate * 2);
        out.clear();
        for (int pos = 0; pos < out.getNumSamples(); pos += 512)
        {
            if (pos == (int) kRate)
                player.noteOff (0, 0);
            player.renderNextBlock (out, pos, 512, -1);
        }
        return { out.getReadPointer (0), out.getReadPointer (0) + out.getNumSamples() };
    }

    // The first sample reaching a tenth of the peak of the first half second.
    static double onsetSeconds (const std::vector<float>& x)
    {
        // The threshold follows each rendering's own peak, so a difference in level between the
        // two synths does not move the onset. An empty input returns -1; an all-zero one returns
        // 0, because its first sample already reaches a threshold of zero.
        const size_t span = std::min<size_t> (x.size(), (size_t) (kRate / 2));
        float peak = 0;
        for (size_t i = 0; i < span; ++i)
            peak = std::max (peak, std::abs (x[i]));
        for (size_t i = 0; i < span; ++i)
            if (std::abs (x[i]) >= peak * 0.1f)
                return (double) i / kRate;
        return -1;
    }

    // The fundamental from the normalised autocorrelation peak near ten
    // periods of the expected frequency (within a quarter tone), refined by a
    // parabola through the peak; 0 when the peak sits on the edge of the search.
    static double fundamental (const std::vector<float>& x, double expectedHz)
    {
        // Measuring starts 0.15 s in, past the attack, and compares half a second of sound with
        // itself shifted by the lag.
        const int from = (int) (0.15 * kRate), length = (int) (0.5 * kRate);
        if ((int) x.size() < from + length + 4000)
            return 0;
        // Ten periods make whole-sample lags finer: at 440 Hz the guess is 1090.9 samples, so one
        // step is about 0.09 % of the pitch instead of 0.9 %. The search then covers lags 1074 to
        // 1107.
        const double lagGuess = 10.0 * kRate / expectedHz;
        auto correlation = [&] (int lag) {
            double sum = 0, energyA = 0, energyB = 0;
            for (int i = from; i < from + length; ++i)
            {
                const double a = x[(size_t) i], b = x[(size_t) (i + lag)];
                sum += a * b, energyA += a * a, energyB += b * b;
            }
            // The tiny term keeps silence from dividing by zero. Silence then scores 0 at every
            // lag, the first lag stays best, and the edge check returns 0.
            return sum / std::sqrt (energyA * energyB + 1e-30);
        };
        const int lowest = (int) (lagGuess * 0.985), highest = (int) (lagGuess * 1.015);
        int best = lowest;
        double bestValue = -2;
        for (int lag = lowest; lag <= highest; ++lag)
            if (const double c = correlation (lag); c > bestValue)
                bestValue = c, best = lag;
        if (best == lowest || best == highest)
            return 0;
        const double a = correlation (best - 1), b = bestValue, c = correlation (best + 1);
        // With neighbours 0.90 and 0.96 around a peak of 0.99, the shift is 0.5 * -0.06 / -0.12 =
        // 0.25 samples towards the higher side.
        const double shift = 0.5 * (a - c) / (a - 2 * b + c);
        return 10.0 * kRate / (best + shift);
    }
};
} // namespace

TEST_F (SoundFontFluidSynthTest, ListsTheSamePresets)
{
    auto commands = scratch().getChildFile ("commands.txt");
    commands.replaceWithText ("inst 1\n");
    // The file driver writing to /dev/null lets FluidSynth run without a sound device, and the
    // command file asks for the presets of font 1, the one bank loaded.
    const auto listing = runFluidSynth ({ "-a", "file", "-o", "audio.file.name=/dev/null", "-f", commands.getFullPathName(), kBank.getFullPathName() });

    juce::StringArray expected;
    // Keeps just the preset rows among whatever else is printed: "000-024 Name" passes and becomes
    // "0:24 Name", the form built from our parser below.
    for (const auto& line : juce::StringArray::fromLines (listing))
        if (line.length() > 8 && line[3] == '-' && line.substring (0, 3).containsOnly ("0123456789"))
            expected.add (juce::String (line.substring (0, 3).getIntValue()) + ":" + juce::String (line.substring (4, 7).getIntValue())
                          + " " + line.substring (8).trim());
    // Guards against a listing that was not understood; without it a changed output format would
    // show up as a confusing mismatch.
    ASSERT_GT (expected.size(), 100);

    SoundFontPlayer player;
    ASSERT_TRUE (player.loadFile (kBank));
    juce::StringArray ours;
    for (const auto& bank : player.getPlayingData()->banks)
        for (const auto& preset : bank.presets)
            ours.add (juce::String (bank.number) + ":" + juce::String (preset.number) + " " + preset.name);
    // The arrays compare element by element, so the order of banks and presets has to agree as
    // well as their names.
    EXPECT_EQ (ours, expected);
}

TEST_F (SoundFontFluidSynthTest, PlaysTheSamePitchAtTheSameTime)
{
    struct Case
    {
        int program, note;
        double expectedHz;
    };
    // Piano, organ, guitar, bass, flute and banjo of General MIDI bank 0.
    for (const auto& c : { Case { 0, 69, 440.0 }, Case { 19, 60, 261.63 }, Case { 24, 57, 220.0 }, Case { 33, 45, 110.0 },
                           Case { 73, 76, 659.26 }, Case { 105, 69, 440.0 } })
    {
        SCOPED_TRACE ("program " + std::to_string (c.program));
        const auto theirs = renderWithFluidSynth (0, c.program, c.note, 100);
        ASSERT_FALSE (theirs.empty());
        const auto ours = renderWithPlayer (0, c.program, c.note, 100); // bank 0 holds programs 0..127 in order

        const double theirPitch = fundamental (theirs, c.expectedHz);
        const double ourPitch = fundamental (ours, c.expectedHz);
        // The tolerance is 0.2 %, which is 0.88 Hz at 440 Hz or about 3.5 cents. The onset below
        // may differ by 5 ms, 240 samples.
        EXPECT_NEAR (ourPitch, theirPitch, theirPitch * 0.002) << "fluidsynth " << theirPitch << " Hz, ours " << ourPitch << " Hz";
        EXPECT_NEAR (onsetSeconds (ours), onsetSeconds (theirs), 0.005);
    }
}
