#include "instruments/BuiltinSynth.h"

#include <benchmark/benchmark.h>

// Sixteen sounding voices rendered into one 512-sample stereo block at
// 48 kHz. "realtime" is how many times faster than the block's duration.
static void BM_BuiltinSynthSixteenVoices (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    velmora::BuiltinSynth synth;
    synth.setSampleRate (rate);
    synth.setPreset ((int) state.range (0));
    for (int tag = 0; tag < velmora::BuiltinSynth::kNumVoices; ++tag)
        synth.noteOn (0, tag, 40.0f + 2.0f * (float) tag, 0.8f, false);

    juce::AudioBuffer<float> buffer (2, blockSize);
    for (auto _ : state)
    {
        buffer.clear();
        synth.renderNextBlock (buffer, 0, blockSize, -1);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / rate,
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK (BM_BuiltinSynthSixteenVoices)->DenseRange (0, 4)->ArgName ("preset");
