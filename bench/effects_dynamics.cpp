/*
 * Times seven dynamics effects through one template, which builds and prepares the effect, then
 * pushes the same sine block through it until the library has enough iterations. The effect lives
 * across iterations, so its internal state carries over from block to block and the timings
 * reflect running use rather than a cold start. Results come out as sample throughput and as a
 * multiple of real time.
 */
#include "effects/BrickwallLimiterFx.h"
#include "effects/ClipperFx.h"
#include "effects/GateFx.h"
#include "effects/MaximizerFx.h"
#include "effects/MultibandOttFx.h"
#include "effects/SidechainCompressorFx.h"
#include "effects/TransientShaperFx.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// One 512-sample stereo block of a loud tone at 48 kHz, processed repeatedly,
// with default parameters (which switch on oversampling where an effect has it).
template <typename Effect>
void processBlock (benchmark::State& state)
{
    Effect fx;
    fx.setRateAndBufferSizeDetails (kRate, kBlock);
    fx.prepareToPlay (kRate, kBlock);

    juce::AudioBuffer<float> source (2, kBlock);
    // 220 Hz fits about 2.35 cycles into 512 samples, so the repeated block steps from roughly
    // 0.75 back to 0 at each seam.
    for (int i = 0; i < kBlock; ++i)
        for (int c = 0; c < 2; ++c)
            source.setSample (c, i, 0.9f * (float) std::sin (2.0 * M_PI * 220.0 * i / kRate));

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // processBlock works in place; without a fresh copy each pass would process the previous
        // output. The copy is part of the timed work.
        buffer.makeCopyOf (source, true);
        fx.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // Counts sample frames: 512 per iteration, not 1024 for the two channels.
    state.SetItemsProcessed (state.iterations() * kBlock);
    // Seconds of audio per second of processing: the multiple of real time.
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK_TEMPLATE (processBlock, velmora::fx::SidechainCompressorFx)->Name ("SidechainCompressorFx/512");
BENCHMARK_TEMPLATE (processBlock, velmora::fx::BrickwallLimiterFx)->Name ("BrickwallLimiterFx/512");
BENCHMARK_TEMPLATE (processBlock, velmora::fx::ClipperFx)->Name ("ClipperFx/512");
BENCHMARK_TEMPLATE (processBlock, velmora::fx::MultibandOttFx)->Name ("MultibandOttFx/512");
BENCHMARK_TEMPLATE (processBlock, velmora::fx::TransientShaperFx)->Name ("TransientShaperFx/512");
BENCHMARK_TEMPLATE (processBlock, velmora::fx::GateFx)->Name ("GateFx/512");
BENCHMARK_TEMPLATE (processBlock, velmora::fx::MaximizerFx)->Name ("MaximizerFx/512");
