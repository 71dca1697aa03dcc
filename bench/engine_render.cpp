#include "document/DemoProject.h"
#include "engine/AudioEngine.h"

#include <benchmark/benchmark.h>

namespace
{
velmora::Project silentSong (int tracks)
{
    velmora::Project song;
    song.tracks.clear();
    for (int i = 0; i < tracks; ++i)
    {
        velmora::Track track;
        track.id = i + 1;
        song.tracks.push_back (track);
    }
    return song;
}

// One 512-sample chunk at 48 kHz; the "realtime" counter is the chunk's
// duration over its render time, so 100 means a hundred times real time.
void renderChunk (benchmark::State& state, velmora::Project song)
{
    velmora::AudioEngine engine (velmora::AudioEngine::Role::offline);
    engine.prepare (48000.0, 512);
    engine.loadProject (std::move (song));
    engine.setPlaying (true);

    juce::AudioBuffer<float> out (2, 512);
    for (auto _ : state)
    {
        out.clear();
        engine.renderBlock (out);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }

    const auto chunkSeconds = 512.0 / 48000.0;
    state.counters["realtime"] = benchmark::Counter (chunkSeconds * (double) state.iterations(),
                                                     benchmark::Counter::kIsRate);
}

void BM_EmptySong (benchmark::State& state) { renderChunk (state, silentSong (0)); }
void BM_ThirtyTwoSilentTracks (benchmark::State& state) { renderChunk (state, silentSong (32)); }
void BM_DemoSong (benchmark::State& state) { renderChunk (state, velmora::createDemoProject()); }
} // namespace

BENCHMARK (BM_EmptySong);
BENCHMARK (BM_ThirtyTwoSilentTracks);
BENCHMARK (BM_DemoSong);
