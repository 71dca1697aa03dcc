#pragma once

// How loud a module plays, second by second: as libopenmpt renders it (the
// independent oracle) and as the imported song renders through the mixer.
// Both are measured on the fly, so a long song never sits in memory whole.
#include "TrackerOracle.h"

#include "engine/MixdownExport.h"
#include "engine/OfflineRender.h"

#include <cmath>

namespace velmora::test
{
struct Loudness
{
    std::vector<double> windows; // RMS of both channels over each window
    double sumSquares = 0.0;
    int64_t values = 0;
    float peak = 0.0f;
    int64_t clipped = 0; // values at or past full scale
    int64_t frames = 0;
    double rate = 48000.0;
    int windowFrames = 48000;
    double windowSum = 0.0;
    int windowFill = 0;
    bool lastWindowPartial = false; // the song ended inside it

    explicit Loudness (double sampleRate = 48000.0, double windowSeconds = 1.0)
        : rate (sampleRate), windowFrames (std::max (1, (int) std::lround (sampleRate * windowSeconds)))
    {
    }

    void add (float left, float right)
    {
        for (const float v : { left, right })
        {
            const double d = v;
            sumSquares += d * d;
            windowSum += d * d;
            peak = std::max (peak, std::abs (v));
            clipped += std::abs (v) >= 1.0f ? 1 : 0;
        }
        values += 2;
        ++frames;
        if (++windowFill == windowFrames)
            closeWindow();
    }

    void closeWindow()
    {
        if (windowFill > 0)
            windows.push_back (std::sqrt (windowSum / (2.0 * windowFill)));
        lastWindowPartial = windowFill > 0 && windowFill < windowFrames;
        windowSum = 0.0;
        windowFill = 0;
    }

    double seconds() const { return (double) frames / rate; }
    double rmsDb() const { return values > 0 && sumSquares > 0.0 ? 10.0 * std::log10 (sumSquares / (double) values) : -200.0; }
    // The RMS of window i in dB; -200 for silence or past the end.
    double windowDb (size_t i) const
    {
        return i < windows.size() && windows[i] > 0.0 ? 20.0 * std::log10 (windows[i]) : -200.0;
    }
};

// The module as libopenmpt renders it at `rate`, at most `maxSeconds`; empty
// (no frames) when libopenmpt is missing or cannot read it.
inline Loudness referenceLoudness (const juce::MemoryBlock& module, double rate = 48000.0, double windowSeconds = 1.0,
                                   double maxSeconds = 1200.0)
{
    Loudness loudness (rate, windowSeconds);
    const auto* api = Openmpt::load();
    if (api == nullptr)
        return loudness;
    using ReadStereo = size_t (*) (void*, int32_t, size_t, float*, float*);
    static const auto readStereo = reinterpret_cast<ReadStereo> (
        dlsym (dlopen ("libopenmpt.so.0", RTLD_NOW | RTLD_LOCAL), "openmpt_module_read_float_stereo"));
    OracleModule oracle (*api, module);
    if (oracle.module == nullptr || readStereo == nullptr)
        return loudness;
    std::vector<float> left (4096), right (4096);
    while (loudness.seconds() < maxSeconds)
    {
        const auto frames = readStereo (oracle.module, (int32_t) rate, left.size(), left.data(), right.data());
        if (frames == 0)
            break;
        for (size_t i = 0; i < frames; ++i)
            loudness.add (left[i], right[i]);
    }
    loudness.closeWindow();
    return loudness;
}

// Renders the song's whole arrangement, without the tail, as a mixdown
// does, block by block into `take` until it returns false; false when the
// song cannot be rendered.
template <typename Take>
bool renderArrangement (const Project& song, double rate, Take&& take)
{
    OfflineRenderSettings settings;
    settings.sampleRate = rate;
    settings.startBeat = 0.0;
    settings.endBeat = arrangementEndBeat (song);
    settings.includeTail = false;
    juce::String error;
    auto job = OfflineRenderJob::createForArrangement (song, settings, error);
    if (job == nullptr)
        return false;
    job->render (take, {}, nullptr);
    return true;
}

// The song as a mixdown renders it: the whole arrangement (at most
// `maxSeconds` of it), without the tail.
inline Loudness importedLoudness (const Project& song, double rate = 48000.0, double windowSeconds = 1.0,
                                  double maxSeconds = 1200.0)
{
    Loudness loudness (rate, windowSeconds);
    renderArrangement (song, rate, [&] (const juce::AudioBuffer<float>& block, int count) {
        const auto* l = block.getReadPointer (0);
        const auto* r = block.getReadPointer (block.getNumChannels() > 1 ? 1 : 0);
        for (int i = 0; i < count; ++i)
            loudness.add (l[i], r[i]);
        return loudness.seconds() < maxSeconds;
    });
    loudness.closeWindow();
    return loudness;
}

// The windows two envelopes are compared over: those both have whole. A
// window the song ends inside holds a different stretch of each (the
// reference player renders a little past the song's end), so it is left out.
inline size_t comparedWindows (const Loudness& a, const Loudness& b)
{
    size_t n = std::min (a.windows.size(), b.windows.size());
    if (n > 0 && ((a.lastWindowPartial && n == a.windows.size()) || (b.lastWindowPartial && n == b.windows.size())))
        --n;
    return n;
}

// Pearson's correlation of two envelopes over the windows both have whole.
inline double envelopeCorrelation (const Loudness& a, const Loudness& b)
{
    const size_t n = comparedWindows (a, b);
    if (n < 2)
        return 1.0;
    double ma = 0.0, mb = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        ma += a.windows[i];
        mb += b.windows[i];
    }
    ma /= (double) n;
    mb /= (double) n;
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        ab += (a.windows[i] - ma) * (b.windows[i] - mb);
        aa += (a.windows[i] - ma) * (a.windows[i] - ma);
        bb += (b.windows[i] - mb) * (b.windows[i] - mb);
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 1.0;
}

// Whether two envelopes follow each other: correlated at `minR`, or, where
// one of them hardly moves (so correlation measures only noise), every
// window within 3 dB of the other's, past their level difference.
inline bool envelopesMatch (const Loudness& reference, const Loudness& imported, double minR = 0.9)
{
    if (envelopeCorrelation (reference, imported) >= minR)
        return true;
    const size_t n = comparedWindows (reference, imported);
    const double offset = imported.rmsDb() - reference.rmsDb();
    double spread = 0.0;
    for (size_t i = 0; i < n; ++i)
        spread = std::max (spread, std::abs (reference.windowDb (i) - reference.rmsDb()));
    if (spread > 1.5)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::abs (imported.windowDb (i) - reference.windowDb (i) - offset) > 3.0)
            return false;
    return true;
}
} // namespace velmora::test
