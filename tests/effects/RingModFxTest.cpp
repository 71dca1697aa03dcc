#include "effects/RingModFx.h"
#include "tests/effects/TimeFxTestSupport.h"

using namespace velmora::fx;
using namespace velmora::fx::fxtest;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kLength = 48000; // one second: every test frequency is a whole number of cycles

struct SidebandCase
{
    const char* what;
    float rectify;
    float spreadHz;
    int channel;
    double carrier;
    double inputLevel;    // what is left of the 1 kHz input
    double sidebandLevel; // each of input ± carrier
};
} // namespace

TEST (RingMod, SidebandsOfASineCarrier)
{
    const SidebandCase cases[] = {
        { "plain product", 0.0f, 0.0f, 0, 440.0, 0.0, 0.25 },
        { "detuned right", 0.0f, 50.0f, 1, 490.0, 0.0, 0.25 },
        { "detune leaves left", 0.0f, 50.0f, 0, 440.0, 0.0, 0.25 },
        // A half-wave rectified sine: mean 1/pi, fundamental 1/2.
        { "rectified", 1.0f, 0.0f, 0, 440.0, 0.5 / juce::MathConstants<double>::pi, 0.125 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RingModFx fx;
        setParameter (fx, "mix", 1.0f);
        setParameter (fx, "rectify", c.rectify);
        setParameter (fx, "stereoSpreadHz", c.spreadHz);
        fx.prepareToPlay (kRate, 512);

        auto signal = sine (kLength, 1000.0, kRate, 0.5f);
        processInBlocks (fx, signal, 512);

        EXPECT_NEAR (toneAmplitude (signal, c.channel, 0, kLength, 1000.0 - c.carrier, kRate), c.sidebandLevel, 2e-3);
        EXPECT_NEAR (toneAmplitude (signal, c.channel, 0, kLength, 1000.0 + c.carrier, kRate), c.sidebandLevel, 2e-3);
        EXPECT_NEAR (toneAmplitude (signal, c.channel, 0, kLength, 1000.0, kRate), c.inputLevel, 2e-3);
    }
}

TEST (RingMod, SquareCarrierHasOddHarmonicSidebandsOnly)
{
    RingModFx fx;
    setParameter (fx, "mix", 1.0f);
    setParameter (fx, "waveform", 2.0f);
    setParameter (fx, "carrierFreqHz", 300.0f);
    fx.prepareToPlay (kRate, 512);
    auto signal = sine (kLength, 1000.0, kRate, 0.5f);
    processInBlocks (fx, signal, 512);

    // Square harmonics k * 4/(k pi) for odd k; with a 300 Hz carrier these
    // sidebands of the 1 kHz input come from one harmonic each.
    const auto pi = juce::MathConstants<double>::pi;
    EXPECT_NEAR (toneAmplitude (signal, 0, 0, kLength, 1300.0, kRate), 1.0 / pi, 3e-3);
    EXPECT_NEAR (toneAmplitude (signal, 0, 0, kLength, 1900.0, kRate), 1.0 / (3.0 * pi), 3e-3);
    EXPECT_LT (toneAmplitude (signal, 0, 0, kLength, 1600.0, kRate), 2e-3);
}

TEST (RingMod, MixZeroIsDryAndLfoSweepsWithinAnOctave)
{
    RingModFx fx;
    setParameter (fx, "mix", 0.0f);
    fx.prepareToPlay (kRate, 512);
    auto signal = sine (4096, 1000.0, kRate);
    const auto dry = signal;
    processInBlocks (fx, signal, 512);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (signal.getSample (1, i), dry.getSample (1, i));

    // On a constant input the output is the carrier itself; count its cycles
    // through the sweep: half to double the frequency, averaging above 440.
    RingModFx swept;
    setParameter (swept, "mix", 1.0f);
    setParameter (swept, "lfoDepth", 1.0f);
    setParameter (swept, "lfoRateHz", 1.0f);
    swept.prepareToPlay (kRate, 512);
    juce::AudioBuffer<float> dc (2, kLength);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (dc.getWritePointer (ch), 1.0f, kLength);
    processInBlocks (swept, dc, 512);

    int shortest = kLength, longest = 0, last = -1, cycles = 0;
    for (int i = 1; i < kLength; ++i)
        if (dc.getSample (0, i - 1) < 0.0f && dc.getSample (0, i) >= 0.0f)
        {
            if (last >= 0)
            {
                shortest = juce::jmin (shortest, i - last);
                longest = juce::jmax (longest, i - last);
            }
            last = i;
            ++cycles;
        }

    EXPECT_NEAR (shortest, 48000.0 / 880.0, 2.0);
    EXPECT_NEAR (longest, 48000.0 / 220.0, 3.0);
    EXPECT_GT (cycles, 440);
}
