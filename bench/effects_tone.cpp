/*
 * Times tone and utility effects, each with a list of parameter settings chosen by its wrapper.
 * The shared template applies the list, prepares the effect and then processes copies of one
 * stereo block in a loop. Settings are written as parameter IDs with plain values, and setPlain
 * translates them into the normalised form the parameters expect.
 */
#include "effects/BitcrusherFx.h"
#include "effects/CabinetFx.h"
#include "effects/ExciterFx.h"
#include "effects/MultimodeFilterFx.h"
#include "effects/NotchFx.h"
#include "effects/StereoExpanderFx.h"
#include "effects/UtilityBassMonoFx.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Takes the value in the parameter's own units, such as 8000 for a cutoff in Hz, and maps it to 0
// to 1 through the parameter's range. An ID that is unknown or not a ranged parameter is skipped
// silently, leaving the default in force.
void setPlain (velmora::fx::NativeFxProcessor& fx, const char* id, float value)
{
    if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (fx.apvts.getParameter (id)))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// One 512-sample stereo block at 48 kHz per iteration, with the settings that
// make the effect do its most work (modulation, every filter stage engaged).
template <typename Effect>
void processBlocks (benchmark::State& state, std::initializer_list<std::pair<const char*, float>> settings)
{
    Effect fx;
    // Applied before preparing, so prepareToPlay already sees the final values.
    for (const auto& [id, value] : settings)
        setPlain (fx, id, value);

    fx.setRateAndBufferSizeDetails (kRate, kBlock);
    fx.prepareToPlay (kRate, kBlock);

    juce::AudioBuffer<float> source (2, kBlock);
    // The channels carry different tones, about 438 Hz at 0.5 and 569 Hz at 0.4, so there is a
    // real difference between left and right for stereo processing to act on.
    for (int i = 0; i < kBlock; ++i)
    {
        source.setSample (0, i, 0.5f * (float) std::sin (0.0573 * i));
        source.setSample (1, i, 0.4f * (float) std::sin (0.0745 * i));
    }

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // Restores the input, since processBlock overwrites the buffer.
        buffer.makeCopyOf (source, true);
        fx.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * kBlock);
    // Seconds of audio per second of processing: the multiple of real time.
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate, benchmark::Counter::kIsRate);
}

void BM_Utility (benchmark::State& state)
{
    processBlocks<velmora::fx::UtilityBassMonoFx> (state, { { "bassMonoEnabled", 1.0f }, { "dcFilter", 1.0f }, { "pan", 0.3f } });
}

void BM_Bitcrusher (benchmark::State& state)
{
    processBlocks<velmora::fx::BitcrusherFx> (state, { { "preFilterHz", 8000.0f }, { "jitter", 0.5f }, { "dither", 1.0f } });
}

void BM_MultimodeFilter (benchmark::State& state)
{
    // The mode here is the plain value 1, converted by setPlain, not the normalised top of the
    // range.
    processBlocks<velmora::fx::MultimodeFilterFx> (state, { { "mode", 1.0f }, { "cutoffHz", 1200.0f }, { "driveDb", 6.0f },
                                                            { "lfoDepth", 0.5f }, { "envAmount", 0.3f } });
}

void BM_Exciter (benchmark::State& state)
{
    // The empty list leaves all parameters at their defaults.
    processBlocks<velmora::fx::ExciterFx> (state, {});
}

void BM_Notch (benchmark::State& state)
{
    // An lfoRateHz of 0.5 makes a cycle of two seconds, or 187.5 blocks, so the timing averages
    // over a moving filter.
    processBlocks<velmora::fx::NotchFx> (state, { { "freqHz", 60.0f }, { "harmonics", 5.0f }, { "lfoRateHz", 0.5f },
                                                  { "lfoDepthOct", 1.0f } });
}

void BM_StereoExpander (benchmark::State& state)
{
    processBlocks<velmora::fx::StereoExpanderFx> (state, { { "monoBelowHz", 150.0f } });
}

void BM_Cabinet (benchmark::State& state)
{
    processBlocks<velmora::fx::CabinetFx> (state, { { "highCutHz", 9000.0f }, { "room", 0.5f } });
}
} // namespace

BENCHMARK (BM_Utility);
BENCHMARK (BM_Bitcrusher);
BENCHMARK (BM_MultimodeFilter);
BENCHMARK (BM_Exciter);
BENCHMARK (BM_Notch);
BENCHMARK (BM_StereoExpander);
BENCHMARK (BM_Cabinet);
