#include "document/DemoProject.h"
#include "engine/AudioEngine.h"
#include "engine/MixdownExport.h"

#include <benchmark/benchmark.h>

namespace
{
// The demo song's whole arrangement, rendered offline on the calling thread.
// The "realtime" counter is the song's duration over the wall time, so 100
// means a hundred times faster than playing it.
void renderDemoSong (benchmark::State& state)
{
    const auto song = velmora::createDemoProject();
    const auto [start, end] = velmora::MixdownJob::rangeFor (song, 0);
    double rendered = 0.0;
    for (auto _ : state)
    {
        velmora::OfflineRenderSettings settings;
        settings.sampleRate = 44100.0;
        settings.startBeat = start;
        settings.endBeat = end;
        settings.includeTail = false;
        juce::String error;
        auto job = velmora::OfflineRenderJob::createForArrangement (song, settings, error);
        const auto ok = job->render ([] (const juce::AudioBuffer<float>& block, int) {
            benchmark::DoNotOptimize (block.getReadPointer (0));
            return true;
        }, {}, nullptr);
        if (! ok)
            state.SkipWithError (job->error.toRawUTF8());
        rendered += (double) job->totalSamples / settings.sampleRate;
    }
    state.counters["realtime"] = benchmark::Counter (rendered, benchmark::Counter::kIsRate);
}

// The same render encoded into a file of the format given by the argument.
void exportDemoSong (benchmark::State& state)
{
    const auto song = velmora::createDemoProject();
    const auto target = juce::File::createTempFile (velmora::audioexport::fileExtension ((int) state.range (0)));
    velmora::MixdownSettings settings;
    settings.format = (int) state.range (0);
    settings.includeTail = false;
    double exported = 0.0;
    for (auto _ : state)
    {
        const auto result = velmora::runMixdownExport (song, settings, target, {}, nullptr);
        if (! result.ok)
            state.SkipWithError (result.error.toRawUTF8());
        exported += result.seconds;
    }
    target.deleteFile();
    state.counters["realtime"] = benchmark::Counter (exported, benchmark::Counter::kIsRate);
    state.SetLabel (velmora::audioexport::formatName (settings.format).toStdString());
}
} // namespace

BENCHMARK (renderDemoSong)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (exportDemoSong)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->UseRealTime();
