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

// The module's first `seconds` as libopenmpt renders it, in mono at 48 kHz;
// empty when it cannot read or render it.
inline std::vector<float> renderedAudio (const juce::MemoryBlock& module, double seconds)
{
    const auto* api = Openmpt::load();
    if (api == nullptr)
        return {};
    using ReadMono = size_t (*) (void*, int32_t, size_t, float*);
    static const auto readMono = reinterpret_cast<ReadMono> (dlsym (dlopen ("libopenmpt.so.0", RTLD_NOW | RTLD_LOCAL),
                                                                    "openmpt_module_read_float_mono"));
    OracleModule oracle (*api, module);
    if (oracle.module == nullptr || readMono == nullptr)
        return {};
    std::vector<float> audio ((size_t) (seconds * 48000));
    audio.resize (readMono (oracle.module, 48000, audio.size(), audio.data()));
    return audio;
}

// The imported song's first `seconds`, as a mixdown renders it (its left
// channel) at 48 kHz; empty when it cannot be rendered.
inline std::vector<float> importedRenderedAudio (const Project& song, double seconds)
{
    std::vector<float> audio;
    const auto wanted = (size_t) (seconds * 48000);
    renderArrangement (song, 48000, [&] (const juce::AudioBuffer<float>& block, int count) {
        for (int i = 0; i < count && audio.size() < wanted; ++i)
            audio.push_back (block.getSample (0, i));
        return audio.size() < wanted;
    });
    return audio;
}

// The frequency libopenmpt plays the module at, in Hz, over its first
// `seconds`; 0 when it cannot read or render it.
inline double renderedFrequency (const juce::MemoryBlock& module, double seconds = 0.4)
{
    return crossingFrequency (renderedAudio (module, seconds), 48000);
}

// The frequency the imported song plays at over its first `seconds`, as a
// mixdown renders it; 0 when it cannot be rendered.
inline double importedRenderedFrequency (const Project& song, double seconds = 0.4)
{
    return crossingFrequency (importedRenderedAudio (song, seconds), 48000);
}

// The frequency in each whole window of 48 kHz audio, as above; 0 where a
// window holds fewer than three rising crossings.
inline std::vector<double> windowFrequencies (const std::vector<float>& audio, double windowSeconds)
{
    std::vector<double> frequencies;
    const auto frames = (size_t) (windowSeconds * 48000);
    for (size_t from = 0; frames > 0 && from + frames <= audio.size(); from += frames)
        frequencies.push_back (crossingFrequency ({ audio.begin() + (long) from, audio.begin() + (long) (from + frames) }, 48000));
    return frequencies;
}

// The frequency the imported sample plays this note at, for a wave of this period.
inline double importedFrequency (const ImportedSample& sample, int note, int period)
{
    return sample.c5Speed * std::pow (2.0, (note - sample.rootNote) / 12.0 + sample.fineTuneCents / 1200.0) / period;
}
} // namespace velmora::test
