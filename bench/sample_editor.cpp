// The sample editor's heavy paths over ten minutes of 48 kHz stereo: the
// onset curve (once per sample version, on the worker) and one 1200 px paint
// of the whole waveform (every repaint while zoomed out).
#include "ui/SkinManager.h"
#include "engine/AudioEngine.h"
#include "views/sampler/SampleWaveformPainter.h"
#include "views/sampler/TransientAnalysis.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
using namespace velmora;

constexpr int kFrames = 48000 * 600;

juce::AudioBuffer<float> tenMinutes()
{
    juce::AudioBuffer<float> audio (2, kFrames);
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
    {
        auto* x = audio.getWritePointer (ch);
        for (int i = 0; i < kFrames; ++i)
            x[i] = 0.6f * std::exp (-(float) (i % 24000) / 4000.0f) * (random.nextFloat() * 2.0f - 1.0f);
    }
    return audio;
}

void BM_OnsetCurveTenMinutes (benchmark::State& state)
{
    const auto mono = std::make_shared<const std::vector<float>> (mixToMono (tenMinutes()));
    for (auto _ : state)
    {
        auto analysis = computeOnsetCurve (mono, 48000.0, 1);
        benchmark::DoNotOptimize (analysis.onsetCurve.data());
    }
}
BENCHMARK (BM_OnsetCurveTenMinutes)->Unit (benchmark::kMillisecond)->Iterations (1);

void BM_PaintWholeWaveform (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    AudioEngine engine (AudioEngine::Role::offline);
    SampleEditModel model (engine);
    model.working.buffer = tenMinutes();
    model.working.sampleRate = 48000.0;
    model.viewStart = 0.0;
    model.viewLength = kFrames;
    const auto skin = makeFallbackSkin();

    juce::Image frame (juce::Image::ARGB, 1200, 360, true);
    for (auto _ : state)
    {
        juce::Graphics g (frame);
        paintWaveform (g, frame.getBounds(), model, {}, skin);
        benchmark::DoNotOptimize (frame.getPixelAt (600, 180));
    }
}
BENCHMARK (BM_PaintWholeWaveform)->Unit (benchmark::kMillisecond);
} // namespace
