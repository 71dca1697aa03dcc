// Ondrel with twelve voices of five unison oscillators sounding through the
// gate, chorus, delay, shimmer reverb and width: 256-sample blocks at 48 kHz,
// reported as a multiple of real time.
#include "plugins/ondrel/OndrelAudioProcessor.h"

#include "PluginVoiceBench.h"

#include <benchmark/benchmark.h>

namespace
{
void setParameter (ondrel::OndrelAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.getValueTreeState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void BM_OndrelTwelveVoices (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    ondrel::OndrelAudioProcessor processor;
    for (const auto& [id, value] : { std::pair { "unisonCount", 5.0f }, { "airLevel", 0.5f }, { "bellFm", 0.3f },
                                     { "filterMode", 3.0f }, { "ampAttack", 0.01f }, { "ampSustain", 1.0f },
                                     { "gatePattern", 4.0f }, { "chorusMix", 0.6f }, { "delayMix", 0.4f },
                                     { "reverbMix", 0.7f }, { "shimmerAmt", 0.7f }, { "stereoWidth", 0.9f } })
        setParameter (processor, id, value);
    processor.prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int n = 0; n < 12; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + n * 3, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);
    midi.clear();
    for (int warm = 0; warm < 100; ++warm)
        processor.processBlock (buffer, midi);
    if (processor.getActiveVoiceCount() != 12)
    {
        state.SkipWithError ("twelve voices are not sounding");
        return;
    }

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["xRealtime"] = benchmark::Counter ((double) state.iterations() * block / rate, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_OndrelTwelveVoices)->Unit (benchmark::kMicrosecond);
} // namespace

namespace
{
void BM_OndrelProgramVoices (benchmark::State& state)
{
    velmora::bench::voicesOfProgram<ondrel::OndrelAudioProcessor> (
        state, [] (auto& p) { return p.getActiveVoiceCount(); }, [] (auto&) {}, 40, 3);
}
// With no voice sounding the figure is the effect chain alone, the base the
// voices' own cost stands on.
BENCHMARK (BM_OndrelProgramVoices)->ArgsProduct ({ { 0, 30, 60 }, { 0, 1, 12 } })->Unit (benchmark::kMicrosecond);
} // namespace
