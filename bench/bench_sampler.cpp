#include "instruments/BuiltinSampler.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// A 4 s stereo sine slot that loops, so every voice keeps sounding.
velmora::SampleSlot loopingSineSlot (float level)
{
    velmora::SampleSlot slot;
    slot.buffer.setSize (2, 44100 * 4);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < slot.buffer.getNumSamples(); ++i)
            slot.buffer.setSample (c, i, level * std::sin (0.01f * (float) i * (float) (c + 1)));
    slot.oneShot = false;
    slot.loopMode = 1;
    return slot;
}

// Lo-fi mode 1, both filters with modulation, compressor, drive, width and envelopes.
void turnEveryStageOn (velmora::SampleSlot& slot)
{
    auto& p = slot.params;
    p.engineMode = 1;
    p.filterEnabled = true;
    p.lowCutHz = 80.0f;
    p.highCutHz = 6000.0f;
    p.filterReso = 0.3f;
    p.fltEnvAmountOct = 1.5f;
    p.lfo1.toCutoffOct = 0.5f;
    p.lfo2.toPan = 0.3f;
    p.compEnabled = true;
    p.compAmount = 0.5f;
    p.drive = 0.3f;
    p.stereoWidth = 1.4f;
    p.volEnvEnabled = true;
    p.volSustain = 0.7f;
    p.pitchEnvEnabled = true;
    p.pitchEnvAmount = 2.0f;
}
} // namespace

// 48 sounding sampler voices rendered into one 512-sample stereo block at
// 48 kHz. Argument 0 takes the plain interpolating path; 1 runs every stage
// (lo-fi mode, both filters with modulation, compressor, drive, width and
// envelopes). "realtime" is how many times faster than the block's duration.
static void BM_BuiltinSamplerFortyEightVoices (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    velmora::BuiltinSampler sampler;
    sampler.setSampleRate (rate);

    auto slot = loopingSineSlot (0.3f);
    if (state.range (0) == 1)
        turnEveryStageOn (slot);
    sampler.setSlot (slot, 0);

    for (int v = 0; v < velmora::BuiltinSampler::kNumVoices; ++v)
        sampler.noteOn (v % 32, 48.0f + (float) (v % 24), 0, 0.8f, 0.0f, 0.0f, v / 32);

    juce::AudioBuffer<float> buffer (2, blockSize);
    for (auto _ : state)
    {
        buffer.clear();
        sampler.renderNextBlock (buffer, 0, blockSize, -1);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    if (sampler.getActiveVoiceCount() != velmora::BuiltinSampler::kNumVoices)
        state.SkipWithError ("voices ended during the run");

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / rate,
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK (BM_BuiltinSamplerFortyEightVoices)->Arg (0)->Arg (1)->ArgName ("allStages");

// The same 48 voices with every stage on, struck again every 16 blocks from a
// louder sample: the envelopes keep moving and the compressor works above
// its threshold, where the steady voices above have settled. The argument is
// the lo-fi mode.
static void BM_BuiltinSamplerFortyEightVoicesStruckAgain (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    velmora::BuiltinSampler sampler;
    sampler.setSampleRate (rate);

    auto slot = loopingSineSlot (0.9f);
    turnEveryStageOn (slot);
    auto& p = slot.params;
    p.engineMode = (int) state.range (0);
    p.volDecaySec = 0.5f;
    p.pitchEnvDecaySec = 0.3f;
    sampler.setSlot (slot, 0);

    juce::AudioBuffer<float> buffer (2, blockSize);
    int block = 0;
    for (auto _ : state)
    {
        if (block++ % 16 == 0)
            for (int v = 0; v < velmora::BuiltinSampler::kNumVoices; ++v)
                sampler.noteOn (v % 32, 48.0f + (float) (v % 24), 0, 0.8f, 0.0f, 0.0f, v / 32);
        buffer.clear();
        sampler.renderNextBlock (buffer, 0, blockSize, -1);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / rate,
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK (BM_BuiltinSamplerFortyEightVoicesStruckAgain)->Arg (1)->Arg (2)->Arg (3)->ArgName ("mode");
