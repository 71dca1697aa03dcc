// Chirpel with eight voices sounding on all four channels through the output
// model and the speaker stage: 256-sample blocks at 48 kHz, reported as a
// multiple of real time.
#include "plugins/chirpel/GbAudioProcessor.h"

#include "PluginVoiceBench.h"

#include <benchmark/benchmark.h>

namespace
{
// Normalises the value first, because setValueNotifyingHost expects 0 to 1; the id must name an
// existing parameter, as the pointer is used directly.
void setParameter (gameboy::GbAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.getValueTreeState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void BM_ChirpelEightVoices (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    gameboy::GbAudioProcessor processor;
    for (const auto* id : { "ch1Level", "ch2Level", "ch3Level", "ch4Level", "sustainLvl" })
        setParameter (processor, id, 0.8f);
    setParameter (processor, "noiseDecay", 1.5f);
    setParameter (processor, "noiseKeyTrack", 1.0f);
    setParameter (processor, "arpMode", 7.0f);
    setParameter (processor, "vibDepth", 0.3f);
    setParameter (processor, "dmgOutputMode", 2.0f);
    setParameter (processor, "spkModel", 6.0f);
    setParameter (processor, "spkHiss", 0.2f);
    setParameter (processor, "spkWow", 0.3f);
    setParameter (processor, "spkRoom", 0.4f);
    processor.prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int n = 0; n < 8; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + n * 5, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);
    // Left in the buffer, the note-ons would strike all eight notes again in each later block.
    midi.clear();
    // 100 blocks are 25600 samples, about 0.53 s, which keeps the note starts out of the timing.
    for (int warm = 0; warm < 100; ++warm)
        processor.processBlock (buffer, midi);
    // Fewer voices would make the figure look better than it is, so the run ends with an error.
    if (processor.getActiveVoiceCount() != 8)
    {
        state.SkipWithError ("eight voices are not sounding");
        return;
    }

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    // An iteration renders 256 / 48000 s, about 5.33 ms; kIsRate divides the total by elapsed
    // time, so 0.1 ms a block reads as about 53.
    state.counters["xRealtime"] = benchmark::Counter ((double) state.iterations() * block / rate, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_ChirpelEightVoices)->Unit (benchmark::kMicrosecond);
} // namespace

namespace
{
void BM_ChirpelProgramVoices (benchmark::State& state)
{
    velmora::bench::voicesOfProgram<gameboy::GbAudioProcessor> (
        state, [] (auto& p) { return p.getActiveVoiceCount(); }, [] (auto&) {});
}
// Nine runs: programs 0, 13 and 24, each with 0, 1 and 8 voices; zero shows the cost with no note
// struck.
BENCHMARK (BM_ChirpelProgramVoices)->ArgsProduct ({ { 0, 13, 24 }, { 0, 1, 8 } })->Unit (benchmark::kMicrosecond);
} // namespace
