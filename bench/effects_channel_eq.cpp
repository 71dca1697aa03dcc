#include "effects/ChannelEq.h"

#include <benchmark/benchmark.h>

// A channel EQ with all four bands active on one 512-sample stereo block at
// 48 kHz; "realtime" is how many times faster than the block's duration.
static void BM_ChannelEqFourBands (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    velmora::ChannelEqSettings settings;
    for (auto& band : settings.bands)
        band.gainDb = 4.0f;

    velmora::ChannelEq eq;
    eq.setSampleRate (rate);
    eq.update (settings, true);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

    for (auto _ : state)
    {
        eq.update (settings, false); // the per-block check of an unchanged EQ
        eq.process (buffer, 0, blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / rate,
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK (BM_ChannelEqFourBands);
