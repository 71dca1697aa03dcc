#pragma once

// The pitch an independent player gives a note: a module holding one looped
// wave of known period, rendered by libopenmpt, its frequency counted from
// the rising zero crossings. It settles what note numbers alone cannot:
// where a format's notes sit against its samples' playback rates.
#include "RenderedLoudness.h"

#include <cmath>

namespace velmora::test
{
// A looping square wave of this period, as signed values of the given peak.
inline std::vector<int> squareWave (int periods, int period, int peak)
{
    std::vector<int> values;
    for (int i = 0; i < periods * period; ++i)
        values.push_back ((i % period) < period / 2 ? peak : -peak);
    return values;
}

// A tone's frequency in Hz, counted from its rising zero crossings; 0 for fewer than three.
inline double crossingFrequency (const std::vector<float>& audio, int rate)
{
    int first = -1, last = -1, crossings = 0;
    for (size_t i = 1; i < audio.size(); ++i)
        if (audio[i - 1] <= 0.0f && audio[i] > 0.0f)
        {
            if (first < 0)
                first = (int) i;
            last = (int) i;
            ++crossings;
        }
    return crossings >= 3 ? (double) rate * (crossings - 1) / (double) (last - first) : 0.0;
}

// The frequency libopenmpt plays the module at, in Hz, over its first
// `seconds`; 0 when it cannot read or render it.
inline double renderedFrequency (const juce::MemoryBlock& module, double seconds = 0.4)
{
    const auto* api = Openmpt::load();
    if (api == nullptr)
        return 0.0;
    using ReadMono = size_t (*) (void*, int32_t, size_t, float*);
    static const auto readMono = reinterpret_cast<ReadMono> (dlsym (dlopen ("libopenmpt.so.0", RTLD_NOW | RTLD_LOCAL),
                                                                    "openmpt_module_read_float_mono"));
    OracleModule oracle (*api, module);
    if (oracle.module == nullptr || readMono == nullptr)
        return 0.0;
    constexpr int rate = 48000;
    std::vector<float> audio ((size_t) (seconds * rate));
    audio.resize (readMono (oracle.module, rate, audio.size(), audio.data()));
    return crossingFrequency (audio, rate);
}

// The frequency the imported song plays at over its first `seconds`, as a
// mixdown renders it; 0 when it cannot be rendered.
inline double importedRenderedFrequency (const Project& song, double seconds = 0.4)
{
    constexpr int rate = 48000;
    std::vector<float> audio;
    const auto wanted = (size_t) (seconds * rate);
    renderArrangement (song, rate, [&] (const juce::AudioBuffer<float>& block, int count) {
        for (int i = 0; i < count && audio.size() < wanted; ++i)
            audio.push_back (block.getSample (0, i));
        return audio.size() < wanted;
    });
    return crossingFrequency (audio, rate);
}

// The frequency the imported sample plays this note at, for a wave of this period.
inline double importedFrequency (const ImportedSample& sample, int note, int period)
{
    return sample.c5Speed * std::pow (2.0, (note - sample.rootNote) / 12.0 + sample.fineTuneCents / 1200.0) / period;
}
} // namespace velmora::test
