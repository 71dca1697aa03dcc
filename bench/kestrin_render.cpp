// Kestrin with eight voices sounding through the arpeggiator (chord slam),
// the trance gate, the destruction chain and the grime delay: 256-sample
// blocks at 48 kHz, reported as a multiple of real time.
#include "plugins/kestrin/KestrinAudioProcessor.h"

#include "PluginVoiceBench.h"

#include <benchmark/benchmark.h>

namespace
{
void setParameter (kestrin::KestrinAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.getValueTreeState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void BM_KestrinEightVoices (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    kestrin::KestrinAudioProcessor processor;
    processor.setCurrentProgram (89); // a polyphonic chord slam sequence with the gate
    setParameter (processor, "gatePattern", 6.0f);
    setParameter (processor, "arpGateLen", 0.98f);
    setParameter (processor, "ampRelease", 2.0f);
    setParameter (processor, "destMix", 1.0f);
    setParameter (processor, "foldAmt", 0.6f);
    setParameter (processor, "crushAmt", 0.3f);
    setParameter (processor, "slewAmt", 0.3f);
    setParameter (processor, "grimeMix", 0.5f);
    processor.prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int n = 0; n < 8; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + n * 5, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);
    midi.clear();
    for (int warm = 0; warm < 400; ++warm)
        processor.processBlock (buffer, midi);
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
    state.counters["xRealtime"] = benchmark::Counter ((double) state.iterations() * block / rate, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_KestrinEightVoices)->Unit (benchmark::kMicrosecond);
} // namespace

namespace
{
void BM_KestrinProgramVoices (benchmark::State& state)
{
    velmora::bench::voicesOfProgram<kestrin::KestrinAudioProcessor> (
        state, [] (auto& p) { return p.getActiveVoiceCount(); }, [] (auto&) {});
}
// Three pads of the three other waves; one voice and all eight.
BENCHMARK (BM_KestrinProgramVoices)->ArgsProduct ({ { 8, 61, 31 }, { 1, 8 } })->Unit (benchmark::kMicrosecond);
} // namespace
