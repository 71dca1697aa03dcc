// Kestrin's editor repaints 60 times a second: the front face (picture, glow,
// scope, title, gate dots and the hero knobs) over a full scope, and on the
// reverse face only its monitor. One frame of each should stay far under 16 ms.
#include "plugins/kestrin/KestrinAudioProcessor.h"
#include "plugins/kestrin/KestrinAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

namespace
{
struct SoundingEditor
{
    SoundingEditor()
    {
        auto* gate = processor.getValueTreeState().getParameter ("gatePattern");
        gate->setValueNotifyingHost (gate->convertTo0to1 (5.0f));
        processor.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int n = 0; n < 4; ++n)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + n * 7, (juce::uint8) 127), 0);
        processor.processBlock (buffer, midi);
        midi.clear();
        for (int i = 0; i < 40; ++i)
            processor.processBlock (buffer, midi);
        editor.reset (dynamic_cast<kestrin::KestrinAudioProcessorEditor*> (processor.createEditor()));
        editor->stopTimer();
        editor->timerCallback(); // takes the scope and meters
    }

    juce::ScopedJuceInitialiser_GUI gui;
    kestrin::KestrinAudioProcessor processor;
    std::unique_ptr<kestrin::KestrinAudioProcessorEditor> editor;
};

void BM_KestrinFrontFace (benchmark::State& state)
{
    SoundingEditor sounding;
    auto& face = sounding.editor->getFrontFace();
    juce::Image frame (juce::Image::ARGB, 960, 600, true);
    for (auto _ : state)
    {
        juce::Graphics g (frame);
        g.setOrigin (face.getPosition());
        face.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (frame.getPixelAt (480, 300));
    }
}
BENCHMARK (BM_KestrinFrontFace)->Unit (benchmark::kMillisecond);

void BM_KestrinReverseMonitor (benchmark::State& state)
{
    SoundingEditor sounding;
    const auto monitor = sounding.editor->getPanelBounds (1) - sounding.editor->getFaceArea().getPosition();
    juce::Image frame (juce::Image::ARGB, 960, 600, true);
    for (auto _ : state)
    {
        juce::Graphics g (frame);
        sounding.editor->paintMonitor (g, monitor);
        benchmark::DoNotOptimize (frame.getPixelAt (monitor.getCentreX(), monitor.getCentreY()));
    }
}
BENCHMARK (BM_KestrinReverseMonitor)->Unit (benchmark::kMillisecond);
} // namespace
