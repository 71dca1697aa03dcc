// One 30 Hz tick of the drum machine's editor: the timer's work (selection,
// hits and flashes, pad details, meter) and the repaint of scope, meter and
// pads it asks for, while the pads keep being struck. A tick has 33 ms; it
// should take a small part of that.
#include "drums/VelmoraDrumsEditor.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_DrumEditorTick (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    VelmoraDrumsProcessor drums;
    drums.prepareToPlay (48000.0, 512);
    std::unique_ptr<juce::AudioProcessorEditor> created (drums.createEditor());
    auto& editor = dynamic_cast<VelmoraDrumsEditor&> (*created);

    juce::AudioBuffer<float> block (2, 512);
    juce::Image frame (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    int pad = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        drums.auditionPad (pad, 0.8f);
        pad = (pad + 5) % veldrum::numPads;
        block.clear();
        juce::MidiBuffer midi;
        drums.processBlock (block, midi);
        state.ResumeTiming();

        editor.tick();
        juce::Graphics g (frame);
        editor.getScope().paintEntireComponent (g, false);
        editor.getMeter().paintEntireComponent (g, false);
        for (int p = 0; p < veldrum::numPads; ++p)
            editor.getPad (p).paintEntireComponent (g, false);
        benchmark::DoNotOptimize (frame.getPixelAt (500, 100));
    }
}
BENCHMARK (BM_DrumEditorTick)->Unit (benchmark::kMillisecond);
} // namespace
