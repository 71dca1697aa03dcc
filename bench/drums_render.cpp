#include "drums/VelmoraDrumsProcessor.h"
#include "shared/speaker/SpeakerSimulator.h"

#include "PluginVoiceBench.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

// Counters report how many times faster than real time a block renders.
void reportRealTime (benchmark::State& state)
{
    state.counters["xRealTime"] = benchmark::Counter ((double) block / rate, benchmark::Counter::kIsIterationInvariantRate);
}

void DrumsSixteenPads (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VelmoraDrumsProcessor processor;
    processor.setCurrentProgram ((int) state.range (0));
    processor.getTree().getParameter ("spkModel")->setValueNotifyingHost (0.0f);
    processor.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    int blocks = 0;
    for (auto _ : state)
    {
        juce::MidiBuffer midi;
        // Retrigger every pad each half second so all sixteen keep sounding.
        if (blocks++ % 47 == 0)
            for (int pad = 0; pad < 16; ++pad)
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + pad, (juce::uint8) 120), pad);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealTime (state);
}
BENCHMARK (DrumsSixteenPads)->Arg (0)->Arg (14)->Arg (30);

// No pad (the bus alone, what a voice's cost is reckoned from), one pad (the
// kick) and all sixteen of a kit through the bus, the speaker off, struck
// every half second.
void DrumsKitVoices (benchmark::State& state)
{
    velmora::bench::voicesOfProgram<VelmoraDrumsProcessor> (
        state, [] (auto& p) { return p.getActiveVoiceCount(); },
        [] (auto& p) { p.getTree().getParameter ("spkModel")->setValueNotifyingHost (0.0f); }, 36, 1, 94);
}
BENCHMARK (DrumsKitVoices)->ArgsProduct ({ { 0, 14, 30 }, { 0, 1, 16 } })->Unit (benchmark::kMicrosecond);

// The same with the bus's glue, drive and limiter off: above the bus alone,
// what is left is the voices' own cost.
void DrumsKitVoicesDryBus (benchmark::State& state)
{
    velmora::bench::voicesOfProgram<VelmoraDrumsProcessor> (
        state, [] (auto& p) { return p.getActiveVoiceCount(); },
        [] (auto& p)
        {
            for (const char* id : { "spkModel", "glue", "mdrive", "limiter" })
                p.getTree().getParameter (id)->setValueNotifyingHost (0.0f);
        },
        36, 1, 94);
}
BENCHMARK (DrumsKitVoicesDryBus)->ArgsProduct ({ { 0, 14, 30 }, { 0, 1, 16 } })->Unit (benchmark::kMicrosecond);

void SpeakerModel (benchmark::State& state)
{
    retrospeaker::SpeakerSimulator sim;
    sim.prepare (rate);
    retrospeaker::SpeakerParams params;
    params.model = (int) state.range (0);
    params.room = state.range (1) != 0 ? 0.5f : 0.0f;
    params.wow = params.hiss = params.cable = params.hum = params.room;
    std::vector<float> left (block), right (block);
    for (int i = 0; i < block; ++i)
        left[(size_t) i] = right[(size_t) i] = 0.3f * (float) std::sin (i * 0.05);
    for (auto _ : state)
    {
        sim.process (left.data(), right.data(), block, params);
        benchmark::DoNotOptimize (left.data());
    }
    reportRealTime (state);
}
BENCHMARK (SpeakerModel)->ArgsProduct ({ benchmark::CreateDenseRange (0, 9, 1), { 0, 1 } });
} // namespace
