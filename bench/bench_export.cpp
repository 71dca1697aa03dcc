#include "document/DemoProject.h"
#include "engine/AudioEngine.h"
#include "engine/MixdownExport.h"
#include "import/module/ModuleImport.h"
#include "tests/import/XmFixture.h"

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

// An eight-channel module of looped samples, a note on every other row of
// every channel, as the import reads it.
juce::MemoryBlock loopedXm (int patterns)
{
    velmora::test::XmFixture fixture;
    fixture.channels = 8;
    fixture.songLength = patterns;
    fixture.orders.clear();
    fixture.patterns.assign ((size_t) patterns, {});
    for (int p = 0; p < patterns; ++p)
    {
        fixture.orders.push_back ((uint8_t) p);
        for (int r = 0; r < 64; r += 2)
            for (int c = 0; c < 8; ++c)
                fixture.patterns[(size_t) p].cells.push_back ({ r, c, 37 + (r + 5 * c) % 36, 1 + (r / 2 + c) % 8, 0x30 });
    }
    fixture.instruments.resize (8);
    for (size_t k = 0; k < fixture.instruments.size(); ++k)
    {
        velmora::test::XmFixture::Sample sample;
        sample.is16Bit = true;
        const auto period = 20 + 13 * (int) k;
        for (int i = 0; i < 6000; ++i)
            sample.values.push_back ((i % period) * 24000 / period - 12000);
        sample.loopType = 1;
        sample.loopStart = 2 * 4000;
        sample.loopLength = 2 * (uint32_t) (period * (1 + (int) k % 3));
        fixture.instruments[k].samples = { sample };
    }
    return fixture.build();
}

// A module imported and exported as 16-bit WAV, as the import and export
// commands run one after the other. The "realtime" counter is the song's
// duration over the wall time.
void exportImportedModule (benchmark::State& state)
{
    const auto module = loopedXm ((int) state.range (0));
    const auto folder = juce::File::createTempFile ("samples");
    folder.createDirectory();
    const auto target = juce::File::createTempFile (".wav");
    velmora::MixdownSettings settings;
    settings.format = 0;
    settings.wavBitDepth = 16;
    double exported = 0.0;
    for (auto _ : state)
    {
        velmora::Project song;
        const auto imported = velmora::importTrackerModuleData (module.getData(), module.getSize(), "bench.xm", song,
                                                                folder, velmora::ModuleImportMode::straight);
        if (! imported.ok)
        {
            state.SkipWithError (imported.error.toRawUTF8());
            break;
        }
        const auto result = velmora::runMixdownExport (song, settings, target, {}, nullptr);
        if (! result.ok)
            state.SkipWithError (result.error.toRawUTF8());
        exported += result.seconds;
    }
    target.deleteFile();
    folder.deleteRecursively();
    state.counters["realtime"] = benchmark::Counter (exported, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (exportImportedModule)->Arg (16)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (renderDemoSong)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (exportDemoSong)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->UseRealTime();
