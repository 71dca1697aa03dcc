#include "engine/ClipPlayer.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kChunk = 512;

// Eight seconds of a stereo chord, looped, at 48 kHz.
velmora::DecodedAudio sourceAudio()
{
    velmora::DecodedAudio audio;
    audio.sampleRate = kRate;
    audio.buffer.setSize (2, (int) kRate * 8);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.buffer.getNumSamples(); ++i)
        {
            const auto t = i / kRate;
            audio.buffer.setSample (c, i, (float) (0.2 * std::sin (2 * M_PI * 220 * t) + 0.2 * std::sin (2 * M_PI * 277 * t + c)
                                                   + 0.1 * std::sin (2 * M_PI * 330 * t)));
        }
    return audio;
}

velmora::AudioClip loopClip (int mode)
{
    velmora::AudioClip clip;
    clip.id = 1;
    clip.sourceSampleRate = kRate;
    clip.sourceTotalSamples = (int64_t) kRate * 8;
    clip.sourceEndSample = clip.sourceTotalSamples;
    clip.sourceBPM = 120.0;
    clip.syncToProjectBPM = true;
    clip.stretchMode = mode;
    clip.loopEnabled = true;
    clip.lengthBeats = 1.0e6;
    return clip;
}

// `players` clip players, each rendering one 512-sample chunk of a clip at
// 130 BPM (a source of 120 BPM, so the non-repitch modes stretch). The
// "realtime" counter is the chunk's duration over its render time: with 64
// players it must stay above 1 for 64 stretched clips to fit on one core.
void playClips (benchmark::State& state, int mode)
{
    const auto players = (int) state.range (0);
    const auto audio = sourceAudio();
    const auto clip = loopClip (mode);
    std::vector<std::unique_ptr<velmora::ClipPlayer>> pool;
    for (int p = 0; p < players; ++p)
    {
        pool.push_back (std::make_unique<velmora::ClipPlayer>());
        pool.back()->prepare (kRate);
    }

    juce::AudioBuffer<float> out (2, kChunk);
    const auto tempo = 130.0;
    const auto b = tempo / 60.0 / kRate;
    double beat = 0.0;
    // The first chunk seeks and primes each stretcher; time the steady state.
    for (auto& player : pool)
        player->render (clip, audio, beat, b, kChunk, out.getWritePointer (0), out.getWritePointer (1), tempo, false);
    beat += kChunk * b;

    for (auto _ : state)
    {
        out.clear();
        for (auto& player : pool)
            player->render (clip, audio, beat, b, kChunk, out.getWritePointer (0), out.getWritePointer (1), tempo, false);
        beat += kChunk * b;
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }

    state.counters["realtime"] = benchmark::Counter (kChunk / kRate * (double) state.iterations(),
                                                     benchmark::Counter::kIsRate);
}

void BM_ClipRepitch (benchmark::State& state) { playClips (state, 0); }
void BM_ClipTonal (benchmark::State& state) { playClips (state, 1); }
void BM_ClipBeats (benchmark::State& state) { playClips (state, 2); }

BENCHMARK (BM_ClipRepitch)->Arg (1)->Arg (64)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ClipTonal)->Arg (1)->Arg (64)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ClipBeats)->Arg (1)->Arg (64)->Unit (benchmark::kMicrosecond);
} // namespace
