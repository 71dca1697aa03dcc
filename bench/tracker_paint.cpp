// Painting the tracker over a 64-beat, 16-LPB, 16-column pattern: a frame
// that builds the row image again (after an edit) and one that reuses it;
// each should stay well under 16 ms.
#include "ui/SkinManager.h"
#include "document/DemoProject.h"
#include "engine/AudioEngine.h"
#include "views/tracker/TrackerView.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace velmora;

struct TrackerBench
{
    juce::ScopedJuceInitialiser_GUI gui;
    AudioEngine engine { AudioEngine::Role::offline };
    SkinManager skins { juce::File() };
    std::unique_ptr<ui::TrackerView> view;
    juce::Image frame { juce::Image::ARGB, 1400, 600, true };

    TrackerBench()
    {
        auto song = createUntitledProject();
        auto* p = song.addPattern ("Big", 64, 16, 16, 4);
        for (int r = 0; r < p->rowCount(); r += 3)
            for (int c = 0; c < 16; c += 2)
                p->rows[(size_t) r].notes[(size_t) c] = { (int16_t) (36 + (r + c) % 48), 0, 100, 64, 0 };
        song.clips.push_back ({ song.takeNextId(), 0, p->id, 0.0, 64.0, {} });
        engine.loadProject (std::move (song));
        view = std::make_unique<ui::TrackerView> (engine, skins);
        view->setSize (frame.getWidth(), frame.getHeight());
        // Somewhere in the middle of the pattern.
        for (int i = 0; i < 500; ++i)
            view->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    }

    void paint()
    {
        juce::Graphics g (frame);
        view->paintEntireComponent (g, false);
        benchmark::DoNotOptimize (frame.getPixelAt (700, 300));
    }
};

void BM_TrackerFrameRebuildingTheRowImage (benchmark::State& state)
{
    TrackerBench bench;
    for (auto _ : state)
    {
        bench.view->invalidateCache();
        bench.paint();
    }
}
BENCHMARK (BM_TrackerFrameRebuildingTheRowImage)->Unit (benchmark::kMillisecond);

void BM_TrackerFrameFromTheCachedRowImage (benchmark::State& state)
{
    TrackerBench bench;
    bench.paint();
    for (auto _ : state)
        bench.paint();
}
BENCHMARK (BM_TrackerFrameFromTheCachedRowImage)->Unit (benchmark::kMillisecond);
} // namespace
