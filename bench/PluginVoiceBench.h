#pragma once

// What one sounding voice and a full set of voices of an instrument's program
// cost: 256-sample blocks at 48 kHz, reported as a multiple of real time. The
// notes are held, or, where `strikeEvery` blocks is set, struck again that
// often, so one-shot voices keep sounding; the "voices" counter tells how
// many were sounding at the end.
#include <juce_audio_processors/juce_audio_processors.h>

#include <benchmark/benchmark.h>

namespace velmora::bench
{
// Arguments: the program, the number of voices. `setUp` may change the
// program's parameters before the processor is prepared.
template <typename Processor, typename ActiveVoices, typename SetUp>
void voicesOfProgram (benchmark::State& state, ActiveVoices&& activeVoices, SetUp&& setUp, int firstNote = 40, int noteStep = 5,
                      int strikeEvery = 0)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    juce::ScopedJuceInitialiser_GUI juce;
    Processor processor;
    processor.setCurrentProgram ((int) state.range (0));
    const int voices = (int) state.range (1);
    state.SetLabel (processor.getProgramName ((int) state.range (0)).toStdString());
    setUp (processor);
    processor.prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer strike, none;
    for (int n = 0; n < voices; ++n)
        strike.addEvent (juce::MidiMessage::noteOn (1, firstNote + n * noteStep, (juce::uint8) 100), n);
    int blocks = 0;
    auto struck = [strikeEvery] (int b) { return b == 0 || (strikeEvery > 0 && b % strikeEvery == 0); };
    for (int warm = 0; warm < 20; ++warm)
        processor.processBlock (buffer, struck (blocks++) ? strike : none);

    for (auto _ : state)
    {
        // A host's MIDI buffer is its own to fill again; the processor may
        // leave anything in it.
        juce::MidiBuffer midi (struck (blocks++) ? strike : none);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["xRealtime"] = benchmark::Counter ((double) state.iterations() * block / rate, benchmark::Counter::kIsRate);
    state.counters["voices"] = (double) activeVoices (processor);
}
} // namespace velmora::bench
