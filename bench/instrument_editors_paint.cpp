// Painting the instrument editors' busiest views: the arpeggiator preview
// (80 step evaluations a frame) and the SoundFont editor's waveform of a
// ten-million-sample zone, which reads at most about 128 samples a column.
#include "ui/SkinManager.h"
#include "engine/AudioEngine.h"
#include "views/instruments/ArpGatePanel.h"
#include "views/instruments/Sf2Editor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
using namespace velmora;

void BM_PaintArpPreview (benchmark::State& state)
{
    // Comes first so that JUCE's message manager exists before the component is made and outlives
    // it.
    juce::ScopedJuceInitialiser_GUI gui;
    ArpDisplay display;
    display.settings = arpGateFactoryPresets()[15].settings;
    display.setBounds (0, 0, 456, 218);
    juce::Image frame (juce::Image::ARGB, 456, 218, true);
    for (auto _ : state)
    {
        juce::Graphics g (frame);
        // Paints straight into the image, so no window or screen is involved. Reading a pixel
        // afterwards keeps the result in use.
        display.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (frame.getPixelAt (200, 100));
    }
}
BENCHMARK (BM_PaintArpPreview)->Unit (benchmark::kMillisecond);

void BM_PaintLongZoneWaveform (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto folder = juce::File::createTempFile ("velmora-bench-zone");
    folder.createDirectory();
    const auto wav = folder.getChildFile ("long.wav");
    {
        // The file is written in blocks of 65536 samples, so the ten million never sit in memory
        // at once.
        juce::AudioBuffer<float> block (1, 1 << 16);
        juce::WavAudioFormat format;
        // The writer finishes the WAV header when it is destroyed. The enclosing braces make that
        // happen before the instrument is loaded.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::FileOutputStream (wav), 44100.0, 1, 16, {}, 0));
        // This takes 153 blocks. The last is cut to the 38528 samples still missing, so the file
        // has exactly ten million.
        for (int written = 0; written < 10'000'000; written += block.getNumSamples())
        {
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (0, i, 0.8f * std::sin ((float) (written + i) * 0.01f));
            writer->writeFromAudioSampleBuffer (block, 0, juce::jmin (block.getNumSamples(), 10'000'000 - written));
        }
    }
    const auto sfz = folder.getChildFile ("long.sfz");
    // The sample path is relative to the SFZ file, so both must lie in the same folder.
    sfz.replaceWithText ("<region> sample=long.wav\n");

    AudioEngine engine;
    const int index = engine.addSoundFontInstrument (sfz);
    SkinManager skins ({});
    Sf2EditorComponent editor (engine, skins, index);
    editor.setSize (1060, 656);
    auto& canvas = editor.waveformCanvas();
    // The canvas gets its size from the editor's layout, so setSize has to come first. The lower
    // limit of 1 keeps the image valid if a side is 0.
    juce::Image frame (juce::Image::ARGB, juce::jmax (canvas.getWidth(), 1), juce::jmax (canvas.getHeight(), 1), true);
    for (auto _ : state)
    {
        juce::Graphics g (frame);
        canvas.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (frame.getPixelAt (10, 10));
    }
    folder.deleteRecursively();
}
BENCHMARK (BM_PaintLongZoneWaveform)->Unit (benchmark::kMillisecond);
} // namespace
