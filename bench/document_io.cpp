// Loading and saving the demo song; both should stay well under 5 ms.
#include "document/DemoProject.h"
#include "document/ProjectSerializer.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace velmora;

// Both file benchmarks take their paths from here. The function-local static runs its initialiser
// on the first call only, so the folder is looked up and created once, before any timed loop
// starts.
juce::File benchFolder()
{
    static const juce::File folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("velmora_bench_document_io");
        f.createDirectory();
        return f;
    }();
    return folder;
}

void BM_SaveDemoSong (benchmark::State& state)
{
    // Built before the loop, so an iteration times the save alone; each one writes to the same
    // path.
    const auto song = createDemoProject();
    const auto target = benchFolder().getChildFile ("save.velmora");
    for (auto _ : state)
        if (! ProjectSerializer::saveToFile (song, target))
            state.SkipWithError ("save failed");
}
BENCHMARK (BM_SaveDemoSong)->Unit (benchmark::kMillisecond);

void BM_LoadDemoSong (benchmark::State& state)
{
    // Writes its own input under another name, so it runs even when BM_SaveDemoSong is filtered
    // out.
    const auto source = benchFolder().getChildFile ("load.velmora");
    if (! ProjectSerializer::saveToFile (createDemoProject(), source))
    {
        state.SkipWithError ("could not write the demo song");
        return;
    }
    for (auto _ : state)
    {
        // A fresh Project per pass, so constructing and destroying it count towards the load time.
        Project song;
        if (! ProjectSerializer::loadFromFile (source, song))
            state.SkipWithError ("load failed");
        benchmark::DoNotOptimize (song);
    }
}
BENCHMARK (BM_LoadDemoSong)->Unit (benchmark::kMillisecond);

void BM_DemoSongToJson (benchmark::State& state)
{
    const auto song = createDemoProject();
    for (auto _ : state)
        benchmark::DoNotOptimize (ProjectSerializer::projectToJson (song));
}
BENCHMARK (BM_DemoSongToJson)->Unit (benchmark::kMillisecond);
} // namespace
