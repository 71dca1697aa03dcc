#include "document/DemoProject.h"
#include "engine/AudioEngine.h"
#include "engine/OfflineRender.h"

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
void BM_DemoSong (benchmark::State& state) { renderChunk (state, velmora::createDemoProject()); }

// What silent tracks cost: "chunkPercent" is the render time as a share of
// the 512-sample chunk's duration at 48 kHz.
void BM_ThirtyTwoSilentTracks (benchmark::State& state)
{
    renderChunk (state, silentSong (32));
    state.counters["chunkPercent"] = benchmark::Counter ((double) state.iterations() * 512.0 / 48000.0 / 100.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The demo song's first 32 beats through the offline render a mixdown uses,
// once started: "realtime" is the song time rendered over the time taken.
void BM_DemoSongOfflineRender (benchmark::State& state)
{
    const auto song = velmora::createDemoProject();
    velmora::OfflineRenderSettings settings;
    settings.sampleRate = 48000.0;
    settings.endBeat = 32.0;
    settings.includeTail = false;

    double renderedSeconds = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        juce::String error;
        auto job = velmora::OfflineRenderJob::createForArrangement (song, settings, error);
        if (job == nullptr)
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }
        state.ResumeTiming();
        int64_t samples = 0;
        job->render ([&] (const juce::AudioBuffer<float>& block, int n) {
                         benchmark::DoNotOptimize (block.getReadPointer (0));
                         samples += n;
                         return true;
                     },
                     {}, nullptr);
        renderedSeconds += (double) samples / settings.sampleRate;
    }
    state.counters["realtime"] = benchmark::Counter (renderedSeconds, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (BM_EmptySong);
BENCHMARK (BM_ThirtyTwoSilentTracks);
BENCHMARK (BM_DemoSong);
BENCHMARK (BM_DemoSongOfflineRender)->Unit (benchmark::kMillisecond);
