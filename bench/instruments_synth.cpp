#include "instruments/BuiltinSynth.h"

#include <benchmark/benchmark.h>

namespace
{
// `voices` sounding voices rendered into one 512-sample stereo block at
// 48 kHz. "realtime" is how many times faster than the block's duration.
void renderVoices (benchmark::State& state, int preset, int voices)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    velmora::BuiltinSynth synth;
    synth.setSampleRate (rate);
    synth.setPreset (preset);
    for (int tag = 0; tag < voices; ++tag)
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
} // namespace

static void BM_BuiltinSynthSixteenVoices (benchmark::State& state)
{
    renderVoices (state, (int) state.range (0), velmora::BuiltinSynth::kNumVoices);
}
BENCHMARK (BM_BuiltinSynthSixteenVoices)->DenseRange (0, 4)->ArgName ("preset");

// Songs mostly play a bass or a lead alone and chords of three or four, so
// groups of fewer than four voices are the common case.
static void BM_BuiltinSynthFewVoices (benchmark::State& state)
{
    renderVoices (state, (int) state.range (0), (int) state.range (1));
}
BENCHMARK (BM_BuiltinSynthFewVoices)->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 1, 3 } })->ArgNames ({ "preset", "voices" });
