// The instrument browser's heaviest rebuilds: a Browse folder of 5000 audio
// files listed and painted, and a rack of 256 instruments painted.
#include "ui/SkinManager.h"
#include "engine/AudioEngine.h"
#include "views/instruments/BrowserPanel.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace velmora;

// Folder and panel are made once, outside the timed loop; an iteration is one navigation to the
// folder plus one full paint.
void BM_BrowseFolderOf5000Files (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // createTempFile only picks an unused name; the directory itself must still be created.
    const auto folder = juce::File::createTempFile ("velmora-bench-browse");
    folder.createDirectory();
    // Padding to four digits gives take_0000.wav to take_4999.wav, so text order equals number
    // order; the one-byte contents are not decodable audio.
    for (int i = 0; i < 5000; ++i)
        folder.getChildFile ("take_" + juce::String (i).paddedLeft ('0', 4) + ".wav").replaceWithText ("x");

    AudioEngine engine;
    SkinManager skins ({});
    ui::BrowserPanel panel (engine, skins);
    panel.setSize (320, 760);
    panel.switchTab (2);
    juce::Image frame (juce::Image::ARGB, 320, 760, true);
    for (auto _ : state)
    {
        panel.navigateToFolder (folder);
        juce::Graphics g (frame);
        panel.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (frame.getPixelAt (100, 600));
    }
    folder.deleteRecursively();
}
BENCHMARK (BM_BrowseFolderOf5000Files)->Unit (benchmark::kMillisecond);

void BM_PaintRackOf256Instruments (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    AudioEngine engine;
    // Counting from 1 adds 255 instruments, Synth 1 to Synth 255, with the first argument cycling
    // 1, 2, 3, 4, 0.
    for (int i = 1; i < 256; ++i)
        engine.addBuiltinSynthInstrument (i % 5, "Synth " + juce::String (i));
    SkinManager skins ({});
    ui::BrowserPanel panel (engine, skins);
    panel.setSize (320, 1400);
    juce::Image frame (juce::Image::ARGB, 320, 1400, true);
    for (auto _ : state)
    {
        // The refresh sits inside the loop so that its cost is timed together with the paint.
        panel.refreshInstrumentRack();
        juce::Graphics g (frame);
        panel.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (frame.getPixelAt (100, 200));
    }
}
BENCHMARK (BM_PaintRackOf256Instruments)->Unit (benchmark::kMillisecond);
} // namespace
