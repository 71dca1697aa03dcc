// Ondrel's editor repaints 60 times a second: the whole front face (picture,
// halo, both scopes, title, gate dots and the hero knobs) and, on the reverse
// face, only its display panel. One frame of each should stay far under 16 ms.
#include "plugins/ondrel/OndrelAudioProcessor.h"
#include "plugins/ondrel/OndrelAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

namespace
{
struct SoundingEditor
{
    SoundingEditor()
    {
        auto* gate = processor.getValueTreeState().getParameter ("gatePattern");
        gate->setValueNotifyingHost (gate->convertTo0to1 (4.0f));
        processor.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int n = 0; n < 4; ++n)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + n * 7, (juce::uint8) 127), 0);
        processor.processBlock (buffer, midi);
        midi.clear();
        for (int i = 0; i < 40; ++i)
            processor.processBlock (buffer, midi);
        editor.reset (dynamic_cast<ondrel::OndrelAudioProcessorEditor*> (processor.createEditor()));
        editor->stopTimer();
        editor->timerCallback(); // takes the scopes and meters
    }

    juce::ScopedJuceInitialiser_GUI gui;
    ondrel::OndrelAudioProcessor processor;
    std::unique_ptr<ondrel::OndrelAudioProcessorEditor> editor;
};

void BM_OndrelFrontFace (benchmark::State& state)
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
BENCHMARK (BM_OndrelFrontFace)->Unit (benchmark::kMillisecond);

// The timer's repaint of the reverse face: the display panel's area only.
void BM_OndrelReverseDisplay (benchmark::State& state)
{
    SoundingEditor sounding;
    auto& face = sounding.editor->getReverseFace();
    face.setVisible (true);
    const auto display = sounding.editor->getDisplayBounds();
    juce::Image frame (juce::Image::ARGB, 960, 600, true);
    for (auto _ : state)
    {
        juce::Graphics g (frame);
        g.setOrigin (face.getPosition());
        g.reduceClipRegion (display);
        face.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (frame.getPixelAt (display.getCentreX(), display.getCentreY()));
    }
}
BENCHMARK (BM_OndrelReverseDisplay)->Unit (benchmark::kMillisecond);
} // namespace
