// The sound chip against the console's published rules (pulse and wave
// clocks, duty patterns, the noise register and divider, the sweep), which
// Python computes on its own and numpy measures in the renders.
#include "tests/chirpel/ChirpelTestSupport.h"

namespace gameboy::test
{
namespace
{
// Plays GbSoundChip directly, without the processor, and checks what it renders. In the first
// tests one Python program works out the expected number from the register formulas and a second
// measures the rendered samples, so a mistake in the chip's code cannot sit on both sides. The
// later tests need no Python: they compare renders with each other, or look at levels, zero
// crossings and the count of active voices. A chip is prepared for a sample rate, given notes, and
// then asked for one sample at a time with the patch passed in again on each call.
class ChirpelChip : public ChirpelTest
{
protected:
    // Runs a program and returns the text it printed. The programs read the samples as 32-bit
    // floats from the file in argv[1] and the rate from argv[2]. Empty output fails the test
    // without stopping it, and getDoubleValue() then turns the empty text into 0.
    juce::String python (const juce::String& program, const std::vector<float>& samples = {}, double rate = 48000.0)
    {
        const auto out = runPython (program, samples, rate, scratch());
        EXPECT_TRUE (out.isNotEmpty()) << "python3 with numpy failed";
        return out;
    }

    // The strongest frequency of a render, with parabolic interpolation between bins.
    static constexpr const char* kMeasure = "import sys, numpy as np\n"
                                            "x = np.fromfile(sys.argv[1], dtype=np.float32)[4800:].astype(float)\n"
                                            "rate = float(sys.argv[2])\n"
                                            "m = np.abs(np.fft.rfft(x * np.hanning(len(x))))\n"
                                            "k = int(np.argmax(m[1:])) + 1\n"
                                            "a, b, c = np.log(m[k - 1:k + 2] + 1e-30)\n"
                                            "peak = k + 0.5 * (a - c) / (a - 2 * b + c)\n"
                                            "print(peak * rate / len(x))\n";
};

TEST_F (ChirpelChip, PulseAndWaveChannelsPlayTheChipsRegisterFrequencies)
{
    struct Case
    {
        int channel, note;
    };
    // High notes land on the 11-bit register well away from equal temperament.
    for (const auto c : { Case { 1, 48 }, Case { 1, 84 }, Case { 1, 100 }, Case { 2, 70 }, Case { 3, 57 }, Case { 3, 96 } })
    {
        // The pitch is rounded to a whole divider, as the 11-bit register demands. Note 100 on
        // channel 1 wants 2637.02 Hz; 131072 / 2637.02 is 49.7, which rounds to 50 and plays
        // 2621.44 Hz, about 10 cents flat. Channel 3 has half the clock: note 57 gives 65536 / 220
        // = 297.9, so 298 and 219.92 Hz.
        const auto expected = python (juce::String ("import math\n"
                                                    "ch, n = ") + juce::String (c.channel) + ", " + juce::String (c.note) + "\n"
                                      "f = 440 * 2 ** ((n - 69) / 12)\n"
                                      "if ch == 3:\n"
                                      "    r = min(max(2048 - round(65536 / max(f, 32)), 0), 2047)\n"
                                      "    print(65536 / (2048 - r))\n"
                                      "else:\n"
                                      "    p = min(max(2048 - round(131072 / max(f, 64)), 0), 2047)\n"
                                      "    print(131072 / (2048 - p))\n")
                                  .getDoubleValue();
        GbSoundChip chip;
        // 1.1 seconds less the 4800 samples the measurement skips leaves 48000 samples, so the
        // bins of the spectrum lie 1 Hz apart. The interpolation in kMeasure finds the peak
        // between them.
        const auto render = renderChip (chip, soloPatch (c.channel), c.note, 1.1);
        const double measured = python (kMeasure, render).getDoubleValue();
        // 0.05% is under one cent. At note 100 that allows 1.3 Hz, while the equal-tempered pitch
        // is 15.6 Hz away, so a chip that skipped the register rounding would fail.
        EXPECT_NEAR (measured, expected, expected * 0.0005) << "channel " << c.channel << " note " << c.note;
    }
}

TEST_F (ChirpelChip, DutyPatternsGiveThePulseSpectraOfTheirWidths)
{
    // Measures the second harmonic against the first, so the level of the render drops out. Each
    // harmonic is taken as the largest of seven bins around its expected place, with the
    // fundamental at 131072 / 596 = 219.92 Hz for note 57.
    const juce::String ratio = "import sys, numpy as np\n"
                               "x = np.fromfile(sys.argv[1], dtype=np.float32)[4800:].astype(float)\n"
                               "rate = float(sys.argv[2])\n"
                               "f = 131072 / (2048 - (2048 - round(131072 / 220.0)))\n"
                               "m = np.abs(np.fft.rfft(x * np.hanning(len(x))))\n"
                               "band = lambda h: m[int(h * f * len(x) / rate) - 3:int(h * f * len(x) / rate) + 4].max()\n"
                               "print(band(2) / band(1))\n";
    // The patterns have 1, 2, 4 and 6 of their 8 bits set, so the widths are 0.125, 0.25, 0.5 and
    // 0.75. The formula reduces to |cos(pi d)|, which gives about 0.924, 0.707, 0 and 0.707.
    // Duties 1 and 3 share a value because pulses of a quarter and of three quarters have the same
    // magnitude spectrum.
    for (int duty = 0; duty < 4; ++duty)
    {
        // The harmonic ratio of a pulse of the published pattern's width, from its bits.
        const double expected = python ("import math\n"
                                        "pattern = [0x01, 0x81, 0x87, 0x7E][" + juce::String (duty) + "]\n"
                                        "d = bin(pattern).count('1') / 8\n"
                                        "print(abs(math.sin(2 * math.pi * d)) / (2 * abs(math.sin(math.pi * d))))\n")
                                    .getDoubleValue();
        auto patch = soloPatch (1);
        patch.ch1Duty = duty;
        GbSoundChip chip;
        const double measured = python (ratio, renderChip (chip, patch, 57, 1.1)).getDoubleValue();
        // The tolerance is absolute because the half-width pulse has an expected ratio of 0, where
        // a relative one would leave no room.
        EXPECT_NEAR (measured, expected, 0.03) << "duty " << duty;
    }
}

TEST_F (ChirpelChip, SevenBitNoiseRepeatsWithTheRegistersPeriodAtTheDividersRate)
{
    // The register rule and the divider search, in Python: the period in seconds.
    const double expected = python ("import math\n"
                                    "target = 180 ** 1.0 * 180\n"
                                    "rates = [524288 / (0.5 if r == 0 else r) / 2 ** s for s in range(1, 15) for r in range(8)]\n"
                                    "rate = min(rates, key=lambda q: abs(math.log(q) - math.log(max(target, 1))))\n"
                                    "clocks = min(rate / 131072, 1)\n"
                                    "lfsr, out = 0x7FFF, []\n"
                                    "for i in range(4000):\n"
                                    "    b = (lfsr ^ (lfsr >> 1)) & 1\n"
                                    "    lfsr = (lfsr >> 1) | (b << 14)\n"
                                    "    lfsr = (lfsr & ~(1 << 6)) | (b << 6)\n"
                                    "    out.append(lfsr & 1)\n"
                                    "period = next(p for p in range(1, 1000) if out[1000:3000] == out[1000 + p:3000 + p])\n"
                                    "print(period / clocks / 131072)\n")
                                .getDoubleValue();
    // If both programs failed, both numbers would be 0 and would agree, so the expected one must
    // be positive before anything is compared.
    ASSERT_GT (expected, 0.0);

    // Full noise frequency is the target 180 x 180 = 32400 in the program above. The nearest
    // divider rate is 32768, and the 7-bit register repeats after 127 steps, so the period is 127
    // / 32768 = 3.88 ms, or about 186 samples at 48 kHz.
    auto patch = soloPatch (4);
    patch.noise7Bit = true;
    patch.noiseFreq = 1.0f;
    GbSoundChip chip;
    // Finds the period by autocorrelation over lags from 1 to 30 ms. The mean is removed first,
    // because a constant offset would score at every lag, and each sum is divided by its overlap
    // so that long lags are not marked down for having fewer samples.
    const double measured = python ("import sys, numpy as np\n"
                                    "x = np.fromfile(sys.argv[1], dtype=np.float32)[4800:].astype(float)\n"
                                    "rate = float(sys.argv[2])\n"
                                    "x -= x.mean()\n"
                                    "lags = range(int(0.001 * rate), int(0.03 * rate))\n"
                                    "best = max(lags, key=lambda l: np.dot(x[:-l], x[l:]) / (len(x) - l))\n"
                                    "print(best / rate)\n",
                                    renderChip (chip, patch, 60, 0.6))
                                .getDoubleValue();
    // The lag is a whole number of samples while the true period is not, so the result may be off
    // by up to one and a half samples.
    EXPECT_NEAR (measured, expected, 1.5 / 48000.0);
}

TEST_F (ChirpelChip, SweepAndNoiseSearchesPickThePublishedRegisterSettings)
{
    // A sweep case: the register value the note starts from, the distance wanted and the time to
    // cover it in.
    struct Sweep
    {
        int start;
        float semitones, ms;
    };
    const std::vector<Sweep> sweeps { { 1500, 12.0f, 95.0f }, { 1800, -24.0f, 320.0f }, { 600, 7.0f, 24.0f },
                                      { 1000, -5.0f, 60.0f }, { 1985, 14.0f, 200.0f } };
    // Tries each period from 1 to 7 with each shift from 1 to 7. The time sets the number of
    // steps, at least one: 24 ms gives round(3.07) = 3 steps at period 1, and at period 7 the 0 is
    // raised to 1. The strict comparison keeps the first of equal errors, so the chip's search has
    // to settle ties in the same order.
    juce::String program = "import math\n"
                           "def search(p, semis, ms):\n"
                           "    best = None\n"
                           "    for i in range(1, 8):\n"
                           "        n = max(1, round(ms * 0.001 * 128 / i))\n"
                           "        for s in range(1, 8):\n"
                           "            x = p\n"
                           "            for _ in range(n):\n"
                           "                if x > 2047: break\n"
                           "                x = x + (x >> s) if semis > 0 else x - (x >> s)\n"
                           "            div = 1 if x > 2046 else 2048 - min(x, 2047)\n"
                           "            err = abs(12 * math.log2((2048 - p) / div) - semis)\n"
                           "            if best is None or err < best[0]: best = (err, i, s)\n"
                           "    print(best[1], best[2])\n";
    // Each case adds a call that prints one line, so a single Python run answers them all in
    // order.
    for (const auto& s : sweeps)
        program << "search(" << s.start << ", " << s.semitones << ", " << s.ms << ")\n";
    const auto expected = juce::StringArray::fromLines (python (program).trim());
    // The results are paired with the cases by index, so a missing line must stop the test here.
    ASSERT_EQ (expected.size(), (int) sweeps.size());
    for (size_t i = 0; i < sweeps.size(); ++i)
    {
        const auto got = GbSoundChip::searchSweep (sweeps[i].start, sweeps[i].semitones, sweeps[i].ms);
        EXPECT_EQ (juce::String (got.period) + " " + juce::String (got.shift), expected[(int) i].trim()) << "sweep " << i;
    }

    // Both ends, and a sweep fine enough to land between every pair of neighbouring rates.
    std::vector<double> targets { 0.2, 40.0, 180.0, 1000.0, 7777.0, 32400.0, 1.0e6 };
    // Adds 601 targets from 1 to 1,000,000, each 2.3% above the last. The rates run from about
    // 4.57 to 524288, so the list also reaches past both ends, and 0.2 lies below the floor of 1
    // that the search applies.
    for (int k = 0; k <= 600; ++k)
        targets.push_back (std::pow (10.0, k / 100.0));
    juce::String noise = "import math\n"
                         "rates = [524288 / (0.5 if r == 0 else r) / 2 ** s for s in range(1, 15) for r in range(8)]\n"
                         "for t in [";
    for (auto t : targets)
        noise << juce::String (t, 17) << ", ";
    noise << "]:\n    print(min(rates, key=lambda q: abs(math.log(q) - math.log(max(t, 1)))))\n";
    const auto rates = juce::StringArray::fromLines (python (noise).trim());
    ASSERT_EQ (rates.size(), (int) targets.size());
    // The chip gets its target from the same 17-decimal text that Python read, so both sides
    // search for the same number and a rounding difference cannot tip a close choice.
    for (size_t i = 0; i < targets.size(); ++i)
        EXPECT_DOUBLE_EQ (GbSoundChip::nearestNoiseRate (juce::String (targets[i], 17).getDoubleValue()), rates[(int) i].getDoubleValue())
            << targets[i];
}

//==============================================================================
double rms (const std::vector<float>& x, double rate, double from, double to)
{
    double sum = 0.0;
    // The end is clamped to the length of the render, and a range that holds no samples returns 0
    // below instead of dividing by zero.
    const auto a = (size_t) (from * rate), b = std::min (x.size(), (size_t) (to * rate));
    for (auto i = a; i < b; ++i)
        sum += (double) x[i] * x[i];
    return b > a ? std::sqrt (sum / (double) (b - a)) : 0.0;
}

TEST_F (ChirpelChip, AnOverflowingSweepMutesChannelOneUntilTheNextNote)
{
    // Note 96 starts at register 2048 - 63 = 1985. By the search rule in the Python program above,
    // 24 semitones in 5 ms picks period 1 and shift 6: the register goes to 2016, then 2047, and
    // the next sum, 2078, passes the 11-bit limit. The level is measured from 0.3 seconds on, long
    // after that.
    auto patch = soloPatch (1);
    patch.ch1SweepSemi = 24.0f;
    patch.ch1SweepMs = 5.0f;
    GbSoundChip chip;
    auto render = renderChip (chip, patch, 96, 0.5);
    EXPECT_LT (rms (render, 48000.0, 0.3, 0.5), 1.0e-4);

    // The other channels go on, and the next note sounds again.
    patch.ch2Level = 1.0f;
    render = renderChip (chip, patch, 96, 0.5);
    EXPECT_GT (rms (render, 48000.0, 0.3, 0.5), 0.05);
    chip.noteOn (60, 1.0f, patch);
    double energy = 0.0;
    for (int i = 0; i < 2400; ++i)
        energy += std::abs (chip.renderSample (patch).left);
    EXPECT_GT (energy / 2400.0, 0.05);
}

TEST_F (ChirpelChip, SweepsBelowTheSmallestStepDoNotRun)
{
    // The reference is a render with no sweep set. The chip gives the same samples for the same
    // input, so whole renders can be compared for equality, and a single differing sample shows
    // that the sweep ran.
    GbSoundChip plainChip;
    const auto plain = renderChip (plainChip, soloPatch (1), 64, 0.3);
    for (const float semitones : { 0.04f, -0.04f })
    {
        auto patch = soloPatch (1);
        patch.ch1SweepSemi = semitones;
        GbSoundChip chip;
        EXPECT_EQ (renderChip (chip, patch, 64, 0.3), plain) << semitones;
    }
    auto patch = soloPatch (1);
    // With 0.04 above, this pins the threshold: 0.05 semitones is enough to run. The short time
    // brings the first step early in the render.
    patch.ch1SweepSemi = 0.05f;
    patch.ch1SweepMs = 5.0f;
    GbSoundChip chip;
    EXPECT_NE (renderChip (chip, patch, 64, 0.3), plain);
}

TEST_F (ChirpelChip, AVoiceSoundsTheSameOnAnyVoiceBesideAnyOthers)
{
    // All four channels, vibrato and stereo spread, through an output so
    // quiet that it stays linear: voices then simply add.
    GbPatchParams patch;
    patch.ch1Level = patch.ch2Level = patch.ch3Level = patch.ch4Level = 0.9f;
    patch.noiseKeyTrack = true;
    patch.noiseDecay = 0.5f;
    patch.vibDepth = 0.4f;
    patch.dmgQuantize = true;
    patch.retroMode = false;
    patch.dmgOutputMode = 0;
    patch.stereoWidth = 0.8f;
    patch.masterGain = 0.002f;
    // Plays the notes together on a fresh chip, so voices are handed out from the same starting
    // state each time. Left and right are interleaved, so an error on either side counts.
    auto render = [&patch] (const std::vector<int>& notes)
    {
        GbSoundChip chip;
        chip.prepare (48000.0);
        for (const int note : notes)
            chip.noteOn (note, 0.9f, patch);
        std::vector<float> out;
        for (int i = 0; i < 9600; ++i)
        {
            const auto s = chip.renderSample (patch);
            out.push_back (s.left);
            out.push_back (s.right);
        }
        return out;
    };
    const auto alone = render ({ 67 });
    double power = 0.0;
    for (const float s : alone)
        power += (double) s * s;
    // The power of the lone note divides the error below, so it must not be zero.
    ASSERT_GT (power, 0.0);

    // With one, four and seven others first, the note takes voice 1 beside
    // voice 0, voice 4 beside none and voice 7 beside voice 6.
    const std::vector<int> everyOther { 48, 52, 55, 60, 62, 71, 74 };
    for (const int others : { 1, 4, 7 })
    {
        std::vector<int> notes (everyOther.begin(), everyOther.begin() + others);
        const auto without = render (notes);
        notes.push_back (67);
        const auto with = render (notes);
        double error = 0.0;
        for (size_t i = 0; i < alone.size(); ++i)
        {
            // Taking away the render of the others should leave the lone note, and whatever
            // remains is error. At -60 dB the error holds less than a millionth of the note's
            // energy; the tiny constant keeps the logarithm finite when the error is exactly 0.
            const double delta = (double) with[i] - without[i] - alone[i];
            error += delta * delta;
        }
        EXPECT_LT (10.0 * std::log10 (error / power + 1.0e-30), -60.0) << others << " others";
    }
}

TEST_F (ChirpelChip, MonoLinesFallBackToTheHeldNoteBelowAndStackSixteen)
{
    auto patch = soloPatch (1);
    patch.monoMode = true;
    GbSoundChip chip;
    chip.prepare (48000.0);
    for (int note = 40; note <= 57; ++note) // 56 and 57 are the 17th and 18th: not stacked
        chip.noteOn (note, 1.0f, patch);
    // The stack holds notes 40 to 55. Releasing 57, the last one played, must fall back to 55 and
    // not to 56, although 56 is still held.
    chip.noteOff (57, patch);
    std::vector<float> out (24000);
    for (auto& s : out)
        s = chip.renderSample (patch).left;
    const double note55 = 440.0 * std::exp2 ((55 - 69) / 12.0);
    // Note 55 is about 196 Hz. The 1% tolerance is much less than a semitone, which is about 6%,
    // so neither neighbour would pass.
    EXPECT_NEAR (crossingFrequency (out, 48000.0, 0.1, 0.5), note55, note55 * 0.01);
}

TEST_F (ChirpelChip, PolyphonicVoiceZeroDoesNotTakeOverAReleasedNote)
{
    auto patch = soloPatch (1);
    patch.releaseSec = 0.01f;
    GbSoundChip chip;
    chip.prepare (48000.0);
    // Renders for a time and returns the peak, so the same helper serves to let time pass and to
    // check for silence.
    auto run = [&chip, &patch] (double seconds)
    {
        double peak = 0.0;
        for (int i = 0; i < (int) (seconds * 48000.0); ++i)
            peak = std::max (peak, (double) std::abs (chip.renderSample (patch).left));
        return peak;
    };
    // Seven voices, then an eighth and ninth: the ninth steals voice 0 from note 50.
    for (int note = 50; note < 57; ++note)
        chip.noteOn (note, 1.0f, patch);
    chip.noteOn (40, 1.0f, patch);
    chip.noteOn (70, 1.0f, patch);
    for (int note = 51; note < 57; ++note)
        chip.noteOff (note, patch);
    chip.noteOff (40, patch);
    // The first run lets the seven released notes die away, at 10 ms of release each. Note 70 then
    // sounds alone on the voice that was taken from note 50.
    run (0.3);
    chip.noteOff (70, patch); // note 50 is still held, but on no voice
    run (0.3);
    // In mono mode a held note would come back at this point. Here it must not, so both the output
    // and the voice count have to reach zero.
    EXPECT_LT (run (0.2), 1.0e-3);
    EXPECT_EQ (chip.getActiveVoiceCount(), 0);
}

TEST_F (ChirpelChip, ThePedalHoldsReleasedNotesUntilItLifts)
{
    auto patch = soloPatch (1);
    patch.releaseSec = 0.01f;
    GbSoundChip chip;
    chip.prepare (48000.0);
    // Renders and then reports how many voices are still active. 14400 samples are 0.3 seconds,
    // thirty times the release set above, so a voice that is left is being held.
    auto runFor = [&chip, &patch] (int samples)
    {
        for (int i = 0; i < samples; ++i)
            chip.renderSample (patch);
        return chip.getActiveVoiceCount();
    };
    // The order matters: the pedal goes down while the notes are held, so their note-offs are put
    // off until it lifts.
    chip.noteOn (60, 1.0f, patch);
    chip.noteOn (64, 1.0f, patch);
    chip.setSustainPedal (true);
    chip.noteOff (60, patch);
    chip.noteOff (64, patch);
    EXPECT_EQ (runFor (14400), 2);
    chip.setSustainPedal (false);
    EXPECT_EQ (runFor (14400), 0);

    // All Notes Off lifts the pedal as well.
    chip.noteOn (60, 1.0f, patch);
    chip.setSustainPedal (true);
    chip.releaseAllNotes();
    EXPECT_EQ (runFor (14400), 0);
}

TEST_F (ChirpelChip, ZeroVelocityReleasesAndLowRatesRunAtEightKilohertz)
{
    auto patch = soloPatch (1);
    GbSoundChip chip;
    chip.prepare (48000.0);
    chip.noteOn (60, 1.0f, patch);
    for (int i = 0; i < 4800; ++i)
        chip.renderSample (patch);
    // A note-on with velocity 0 counts as a note-off. The patch keeps its default release, and the
    // half second that follows must be long enough for it.
    chip.noteOn (60, 0.0f, patch);
    for (int i = 0; i < 24000; ++i)
        chip.renderSample (patch);
    EXPECT_EQ (chip.getActiveVoiceCount(), 0);

    const auto render = renderChip (chip, patch, 57, 0.5, 4000.0);
    EXPECT_EQ (chip.getSampleRate(), 8000.0);
    // The chip was asked for 4000 Hz but runs at 8000, so the frequency has to be worked out with
    // 8000; with 4000 the result would read an octave low. 596 is the rounded divider for note 57,
    // giving 219.9 Hz.
    EXPECT_NEAR (crossingFrequency (render, 8000.0, 0.1, 0.5), 131072.0 / 596.0, 1.0);
}
} // namespace
} // namespace gameboy::test
