/*
 * Times modulation, delay, reverb and convolution effects by running one noise block through each
 * repeatedly. The thin wrappers below choose the effect type and, for two of them, pass a function
 * that changes a parameter first. Because one effect instance serves the whole loop, tails and
 * delay lines from earlier blocks are still sounding in later ones.
 */
#include "effects/BeatRepeaterFx.h"
#include "effects/ConvolutionIrFx.h"
#include "effects/PhaserFlangerFx.h"
#include "effects/RingModFx.h"
#include "effects/ShimmerReverbFx.h"
#include "effects/StereoTapeDelayFx.h"
#include "effects/TriChorusFx.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kBlock = 512;
constexpr double kRate = 48000.0;

// One 512-sample stereo block at 48 kHz per iteration, default parameters,
// a noise input refreshed each time so the effect never settles into silence.
template <typename Effect>
void processBlock (benchmark::State& state, void (*setUp) (Effect&) = nullptr)
{
    Effect fx;
    // Runs before prepareToPlay, so the effect is prepared with the changed parameter already in
    // place.
    if (setUp != nullptr)
        setUp (fx);
    fx.prepareToPlay (kRate, kBlock);

    juce::AudioBuffer<float> source (2, kBlock), buffer (2, kBlock);
    // The fixed seed gives the same noise on each run, which keeps results comparable. nextFloat
    // lies in 0 to 1, so samples span -0.25 to 0.25: a draw of 0.5 becomes 0.
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kBlock; ++i)
            source.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        fx.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    // Seconds of audio per second of processing: the multiple of real time.
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate, benchmark::Counter::kIsRate);
}

// setValueNotifyingHost takes a normalised value, so 1.0 is the top of the parameter's range,
// whatever its units.
void repeaterActive (velmora::fx::BeatRepeaterFx& fx)
{
    fx.apvts.getParameter ("active")->setValueNotifyingHost (1.0f);
}

void flangerMode (velmora::fx::PhaserFlangerFx& fx)
{
    fx.apvts.getParameter ("mode")->setValueNotifyingHost (1.0f);
}
} // namespace

static void BM_BeatRepeater (benchmark::State& s) { processBlock<velmora::fx::BeatRepeaterFx> (s, repeaterActive); }
static void BM_StereoTapeDelay (benchmark::State& s) { processBlock<velmora::fx::StereoTapeDelayFx> (s); }
static void BM_ShimmerReverb (benchmark::State& s) { processBlock<velmora::fx::ShimmerReverbFx> (s); }
static void BM_TriChorus (benchmark::State& s) { processBlock<velmora::fx::TriChorusFx> (s); }
static void BM_Phaser (benchmark::State& s) { processBlock<velmora::fx::PhaserFlangerFx> (s); }
// Same class as BM_Phaser, which keeps the default mode; only the mode parameter differs between
// the two.
static void BM_Flanger (benchmark::State& s) { processBlock<velmora::fx::PhaserFlangerFx> (s, flangerMode); }
static void BM_RingMod (benchmark::State& s) { processBlock<velmora::fx::RingModFx> (s); }
static void BM_ConvolutionIr (benchmark::State& s) { processBlock<velmora::fx::ConvolutionIrFx> (s); }

BENCHMARK (BM_BeatRepeater);
BENCHMARK (BM_StereoTapeDelay);
BENCHMARK (BM_ShimmerReverb);
BENCHMARK (BM_TriChorus);
BENCHMARK (BM_Phaser);
BENCHMARK (BM_Flanger);
BENCHMARK (BM_RingMod);
BENCHMARK (BM_ConvolutionIr);
