// Painting the live grid at 1920x1080 over 32 tracks and 64 scenes while a
// whole scene plays and another is cued: a frame over the grid image, and a
// frame drawn whole as the image is (both well under 16 ms).
#include "ui/SkinManager.h"
#include "engine/AudioEngine.h"
#include "views/arrangement/LiveView.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace velmora;

Project fullGrid()
{
    Project p;
    p.tracks.clear();
    p.patterns.clear();
    p.clips.clear();
    Instrument synth;
    synth.kind = InstrumentKind::Synth;
    p.instruments = { synth };
    for (int t = 0; t < 32; ++t)
    {
        Track track;
        track.id = p.takeNextId();
        track.name = "Track " + juce::String (t + 1);
        track.colorIndex = t;
        p.tracks.push_back (track);
    }
    for (int i = 0; i < 48; ++i)
    {
        auto* pattern = p.addPattern ("Pattern " + juce::String (i + 1), 4 + 4 * (i % 4), 4, 4, 0);
        pattern->colorIndex = i;
        for (int r = 0; r < pattern->rowCount(); r += 2)
            pattern->rowAt (r).notes[(size_t) (r % 4)].note = (int16_t) (36 + (r * 7 + i) % 48);
    }
    p.ensureLiveScenes (64);
    for (int s = 0; s < 64; ++s)
        for (int t = 0; t < 32; ++t)
            if ((s + t) % 5 != 0)
                p.liveSceneSlots[(size_t) s][(size_t) t] = p.patterns[(size_t) ((s * 7 + t) % 48)].id;
    return p;
}

void BM_LiveViewPaint (benchmark::State& state)
{
    const auto whole = state.range (0) != 0;
    juce::ScopedJuceInitialiser_GUI gui;
    SkinManager skins { juce::File() };
    AudioEngine engine (AudioEngine::Role::offline);
    engine.loadProject (fullGrid());
    engine.prepare (48000.0, 512);
    engine.launchScene (0);
    juce::AudioBuffer<float> block (2, 512);
    for (int i = 0; i < 50; ++i)
        engine.renderOfflineBlock (block);
    engine.launchScene (1);

    ui::LiveView view (engine, skins);
    view.setSize (1920, 1080);
    view.setLayerImageEnabled (! whole);
    juce::Image image (juce::Image::ARGB, 1920, 1080, true);
    for (auto _ : state)
    {
        // The clips move on between frames; only the frame itself is timed.
        state.PauseTiming();
        engine.renderOfflineBlock (block);
        view.runTimerStep (false);
        state.ResumeTiming();
        juce::Graphics g (image);
        view.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (500, 500));
    }
}
BENCHMARK (BM_LiveViewPaint)->ArgName ("whole")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
} // namespace
