// Painting the pad sampler editor's 8x8 matrix with every pad loaded, and the
// pad waveform of a one-minute sample. Both repaint 30 times a second, so a
// frame should take a small part of 33 ms.
#include "ui/SkinManager.h"
#include "engine/AudioEngine.h"
#include "views/sampler/PadSamplerComponent.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

namespace
{
using namespace velmora;

// Writes a 16-bit stereo file at 44.1 kHz, both channels alike. The slow second sine swells and
// fades the tone, so the waveform's height changes along its length. 60 seconds make 2646000
// frames.
juce::File writeSine (const juce::File& file, double seconds)
{
    file.getParentDirectory().createDirectory();
    juce::AudioBuffer<float> audio (2, (int) (seconds * 44100));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (c, i, 0.5f * std::sin (0.01f * (float) i) * std::sin (0.0001f * (float) i));
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100, 2, 16, {}, 0));
    // The writer now owns the stream and deletes it, so the unique_ptr must let go to avoid a
    // second deletion. The writer's own destruction completes the header.
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

// A pad sampler in 8x8 layout whose pads all hold a sample, pad 0 a minute long.
struct Fixture
{
    Fixture()
    {
        folder.getChildFile ("kit").createDirectory();
        writeSine (folder.getChildFile ("kit/Hit.wav"), 0.2);
        engine.mutateProject ([&] (Project& p) { p.filePath = folder.getChildFile ("bench.velmora").getFullPathName(); });
        instrument = engine.importKitIntoPadSampler (folder.getChildFile ("kit"), -1).instrumentIndex;
        engine.setSamplerPadLayout (instrument, 3);
        const auto hit = folder.getChildFile ("kit/Hit.wav");
        const auto minute = writeSine (folder.getChildFile ("Minute.wav"), 60.0);
        for (int pad = 1; pad < 64; ++pad)
            engine.loadPadSample (instrument, pad, hit);
        engine.loadPadSample (instrument, 0, minute);
        // Built last, once all 64 pads are loaded.
        editor = std::make_unique<SamplerPadComponent> (engine, skins, instrument);
    }

    // Members are built in this order and destroyed in reverse, so JUCE is up before the engine,
    // skins and editor and goes down after them.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::TemporaryFile temp;
    // Takes its path from temp, which must therefore be declared before it. The directory itself
    // is made in the constructor.
    juce::File folder { temp.getFile() };
    AudioEngine engine { AudioEngine::Role::offline };
    SkinManager skins { {} };
    int instrument = -1;
    std::unique_ptr<SamplerPadComponent> editor;

    // The editor refers to the engine and skins, and it goes before the folder with its samples is
    // deleted.
    ~Fixture() { editor.reset(); folder.deleteRecursively(); }
};

// The component must already have its size, since the image is made to match it once, before the
// loop.
void paintLoop (benchmark::State& state, juce::Component& component)
{
    juce::Image frame (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    for (auto _ : state)
    {
        juce::Graphics g (frame);
        component.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (frame.getPixelAt (frame.getWidth() / 2, frame.getHeight() / 2));
    }
}

void BM_PaintPadMatrix64 (benchmark::State& state)
{
    Fixture f;
    paintLoop (state, f.editor->getMatrix());
}
BENCHMARK (BM_PaintPadMatrix64)->Unit (benchmark::kMillisecond);

void BM_PaintPadWaveformMinute (benchmark::State& state)
{
    Fixture f;
    // Pad 0 holds the minute-long sample. The others hold the 0.2-second hit, so selecting one of
    // them would measure a far shorter waveform.
    f.editor->selectPad (0, false, 0.85f);
    paintLoop (state, f.editor->getWaveform());
}
BENCHMARK (BM_PaintPadWaveformMinute)->Unit (benchmark::kMillisecond);
} // namespace
