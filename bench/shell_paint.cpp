// Painting the whole main window at its default size over the demo song;
// one frame should stay under 16 ms.
#include "app/MainComponent.h"
#include "document/DemoProject.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace velmora;

void BM_PaintMainWindow (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ui::MainComponent main (ui::MainComponent::AudioDevice::none, juce::File());
    main.getEngine().loadProject (createDemoProject());
    main.refreshAfterProjectChange();
    main.getTransportBar().tick();

    juce::Image frame (juce::Image::ARGB, main.getWidth(), main.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (frame);
        main.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (frame.getPixelAt (main.getWidth() / 2, main.getHeight() / 2));
    }
}
BENCHMARK (BM_PaintMainWindow)->Unit (benchmark::kMillisecond);
} // namespace
