// Chirpel's face is painted whole when it opens or a panel changes, and its
// screen 30 times a second over a playing scope. One screen frame should stay
// far under the 33 ms between them.
#include "plugins/chirpel/GbAudioProcessor.h"
#include "plugins/chirpel/GbAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

namespace
{
struct SoundingEditor
{
    SoundingEditor()
    {
        processor.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int n = 0; n < 3; ++n)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + n * 4, (juce::uint8) 110), 0);
        processor.processBlock (buffer, midi);
        midi.clear();
        for (int i = 0; i < 20; ++i)
            processor.processBlock (buffer, midi);
        editor.reset (dynamic_cast<gameboy::GbAudioProcessorEditor*> (processor.createEditor()));
        editor->stopTimer();
        editor->timerCallback(); // takes the scope
    }

    juce::ScopedJuceInitialiser_GUI gui;
    gameboy::GbAudioProcessor processor;
    std::unique_ptr<gameboy::GbAudioProcessorEditor> editor;
};

void BM_ChirpelWholeFace (benchmark::State& state)
{
    SoundingEditor sounding;
    juce::Image frame (juce::Image::ARGB, 960, 540, true);
    for (auto _ : state)
    {
        juce::Graphics g (frame);
        sounding.editor->paintEntireComponent (g, false);
        benchmark::DoNotOptimize (frame.getPixelAt (480, 270));
    }
}
BENCHMARK (BM_ChirpelWholeFace)->Unit (benchmark::kMillisecond);

void BM_ChirpelScreen (benchmark::State& state)
{
    SoundingEditor sounding;
    const auto screen = sounding.editor->getArea (1);
    juce::Image frame (juce::Image::ARGB, 960, 540, true);
    for (auto _ : state)
    {
        juce::Graphics g (frame);
        sounding.editor->paintScreen (g, screen);
        benchmark::DoNotOptimize (frame.getPixelAt (screen.getCentreX(), screen.getCentreY()));
    }
}
BENCHMARK (BM_ChirpelScreen)->Unit (benchmark::kMillisecond);
} // namespace
