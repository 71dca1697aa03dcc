// Painting the built-in effects' displays at 600 x 270 (spectrum update
// included) and one whole editor, after a second of test tone. The editor
// refreshes every 33 ms; a frame should take a small part of that.
#include "effects/NativeFxRegistry.h"
#include "views/mixer/FxDisplays.h"
#include "views/mixer/NativeFxEditor.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace velmora::fx;

void BM_PaintFxDisplay (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto list = getNativeFxList();
    const auto& [id, name] = list[(size_t) state.range (0)];
    state.SetLabel (id.toStdString());
    auto fx = createNativeFx (id);
    playPreviewTone (*fx, 1.0);
    auto display = ui::createFxDisplay (*fx);
    display->setBounds (0, 0, 600, 270);

    juce::Image frame (juce::Image::ARGB, 600, 270, true);
    for (auto _ : state)
    {
        juce::Graphics g (frame);
        display->paintEntireComponent (g, false);
        benchmark::DoNotOptimize (frame.getPixelAt (300, 135));
    }
}
BENCHMARK (BM_PaintFxDisplay)->DenseRange (0, 20)->Unit (benchmark::kMillisecond);

void BM_PaintFxEditor (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto fx = createNativeFx ("velmora.fx.compressor");
    playPreviewTone (*fx, 1.0);
    std::unique_ptr<juce::AudioProcessorEditor> editor (fx->createEditor());

    juce::Image frame (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (frame);
        editor->paintEntireComponent (g, false);
        benchmark::DoNotOptimize (frame.getPixelAt (editor->getWidth() / 2, editor->getHeight() / 2));
    }
}
BENCHMARK (BM_PaintFxEditor)->Unit (benchmark::kMillisecond);
} // namespace
