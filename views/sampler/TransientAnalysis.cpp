/*
 * Turns a sample into slice markers in two stages. computeOnsetCurve measures how much the
 * spectrum grows from hop to hop and keeps the mono signal beside the curve; pickSlices reads both
 * and can run again with other settings without repeating the FFT work. In transient mode curve
 * peaks give rough positions, which refineOnset moves to the attack before the optional
 * zero-crossing snap; grid mode uses only the snap. The functions share no state: what one stage
 * needs from the other travels in TransientAnalysis.
 */
#include "views/sampler/TransientAnalysis.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace velmora
{
std::vector<float> mixToMono (const juce::AudioBuffer<float>& buffer)
{
    const auto n = buffer.getNumSamples();
    const auto channels = buffer.getNumChannels();
    std::vector<float> mono ((size_t) juce::jmax (0, n), 0.0f);
    // Without channels the result is still n zeros long, so its length matches the buffer.
    if (channels < 1)
        return mono;
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* x = buffer.getReadPointer (ch);
        for (int i = 0; i < n; ++i)
            mono[(size_t) i] += x[i];
    }
    if (channels > 1)
        for (auto& v : mono)
            v /= (float) channels;
    return mono;
}

TransientAnalysis computeOnsetCurve (std::shared_ptr<const std::vector<float>> samples, double sampleRate,
                                     uint64_t generation)
{
    TransientAnalysis result;
    result.sampleRate = sampleRate;
    result.generation = generation;
    result.samples = samples;
    // A null pointer reads as an empty signal. That still gives one frame, so the curve holds a
    // single 0 and valid is set; pickSlices checks the pointer itself.
    const auto& x = samples != nullptr ? *samples : std::vector<float> {};
    result.numSamples = (int64_t) x.size();

    constexpr int size = 1024, hop = 256, bins = size / 2;
    std::array<float, size> window;
    for (int i = 0; i < size; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / (float) size);

    // Order 10 means 2^10 = 1024 points, so it has to change together with size. The transform
    // works in place and needs room for twice that many floats.
    juce::dsp::FFT fft (10);
    std::vector<float> data (2 * size);
    std::vector<float> previous (bins + 1, 0.0f), current (bins + 1, 0.0f);
    const auto count = result.numSamples / hop + 1;
    result.onsetCurve.assign ((size_t) count, 0.0f);

    for (int64_t t = 0; t < count; ++t)
    {
        std::fill (data.begin(), data.end(), 0.0f);
        // Frame t is centred on sample t * hop, so frame 0 starts at -512 and the part outside the
        // signal stays zero. pickSlices relies on this when it turns curve index i back into i *
        // hop.
        const auto first = t * hop - size / 2;
        for (int i = 0; i < size; ++i)
        {
            const auto at = first + i;
            if (at >= 0 && at < result.numSamples)
                data[(size_t) i] = x[(size_t) at] * window[(size_t) i];
        }
        fft.performFrequencyOnlyForwardTransform (data.data(), true);

        float flux = 0.0f;
        // Only growth counts, so a decaying sound adds nothing. Bin 0, the constant offset, is
        // left out. Frame 0 is compared with zeros, which lets a sound that starts at once
        // register as an onset.
        for (int k = 1; k <= bins; ++k)
        {
            current[(size_t) k] = std::log1p (0.390625f * data[(size_t) k]);
            flux += juce::jmax (0.0f, current[(size_t) k] - previous[(size_t) k]);
        }
        std::swap (current, previous);
        result.onsetCurve[(size_t) t] = flux;
    }

    const auto peak = result.onsetCurve.empty() ? 0.0f : *std::max_element (result.onsetCurve.begin(), result.onsetCurve.end());
    // The strongest frame becomes 1, so the sensitivity works relative to this sample. A nearly
    // silent one gets all zeros instead of a division by a tiny peak.
    for (auto& v : result.onsetCurve)
        v = peak > 1.0e-6f ? v / peak : 0.0f;
    result.valid = true;
    return result;
}

int64_t snapToRisingZeroCrossing (const std::vector<float>& samples, int64_t position, int radius)
{
    const auto n = (int64_t) samples.size();
    const auto rising = [&] (int64_t d) { return d > 0 && d < n && samples[(size_t) d - 1] <= 0.0f && samples[(size_t) d] > 0.0f; };
    // Searches outwards and tries the earlier side first: with crossings at 98 and 102 around
    // position 100, the result is 98.
    for (int64_t i = 0; i <= radius; ++i)
    {
        if (rising (position - i))
            return position - i;
        if (rising (position + i))
            return position + i;
    }
    return position;
}

int64_t refineOnset (const std::vector<float>& samples, int64_t position, int frameSize, int hop)
{
    const auto n = (int64_t) samples.size();
    const auto held = [n] (int64_t p) { return juce::jlimit ((int64_t) 0, juce::jmax ((int64_t) 0, n - 1), p); };
    const auto lo = juce::jmax ((int64_t) 0, position - hop / 2);
    const auto hi = juce::jmin (position + frameSize / 2, n - 1);
    if (hi <= lo)
        return held (position);

    // A 16-frame moving average of |x|, starting far enough back that the
    // 32-frame rise below sees real signal before the window.
    constexpr int average = 16, riseSpan = 32, walkBack = 192;
    const auto base = juce::jmax ((int64_t) 0, lo - 240);
    std::vector<double> env ((size_t) (hi - base + 1));
    double sum = 0.0;
    // A running sum: each step adds one value and drops the one 16 frames back. The first 15
    // entries are divided by 16 as well, so the envelope ramps up from the base.
    for (int64_t i = base; i <= hi; ++i)
    {
        sum += std::abs (samples[(size_t) i]);
        if (i - base >= average)
            sum -= std::abs (samples[(size_t) (i - average)]);
        env[(size_t) (i - base)] = sum / average;
    }
    const auto envAt = [&] (int64_t index) { return env[(size_t) juce::jlimit ((int64_t) 0, (int64_t) env.size() - 1, index)]; };

    int64_t winner = -1;
    // The small starting value keeps silence or a flat level from producing a winner; the position
    // then stays where it was, clamped to the signal.
    double bestRise = 1.0e-7;
    for (auto q = lo; q <= hi; ++q)
    {
        const auto rise = envAt (q - base) - envAt (q - base - riseSpan);
        if (rise > bestRise)
        {
            bestRise = rise;
            winner = q;
        }
    }
    if (winner < 0)
        return held (position);

    // Looks at up to 192 frames before the steepest rise for the lowest envelope. The strict
    // comparison keeps the frame nearest to the attack when several are equally low.
    auto foot = winner;
    for (auto q = winner - 1; q >= juce::jmax ((int64_t) 0, winner - walkBack); --q)
        if (envAt (q - base) < envAt (foot - base))
            foot = q;
    return held (foot);
}

std::vector<SliceMarker> pickSlices (const TransientAnalysis& analysis, const SliceSettings& settings)
{
    std::vector<SliceMarker> result;
    // User markers go in first and are returned even when the analysis can't be used.
    for (const auto& m : settings.markers)
        if (m.userEdited)
            result.push_back (m);

    const auto n = analysis.numSamples;
    if (! analysis.valid || analysis.samples == nullptr || n < 2)
        return result;
    const auto& x = *analysis.samples;

    const auto minGap = juce::jmax ((int64_t) 1, (int64_t) std::llround (settings.minGapMs * 0.001 * analysis.sampleRate));
    int nextId = 1;
    // Counts the automatic markers that are about to be replaced too, so a new id never repeats
    // one from the old list: ids 1, 4 and 7 make 8 the next.
    for (const auto& m : settings.markers)
        nextId = juce::jmax (nextId, m.id + 1);
    const auto held = [n] (int64_t p) { return juce::jlimit ((int64_t) 0, n - 1, p); };

    std::vector<SliceMarker> candidates;
    if (settings.mode == 1)
    {
        const auto count = (int64_t) juce::jmax (1, settings.gridDivisions);
        for (int64_t i = 0; i < count; ++i)
        {
            auto position = n * i / count;
            // The first grid slice isn't snapped, so it stays at frame 0.
            if (i > 0 && settings.zeroCross)
                position = snapToRisingZeroCrossing (x, position, 128);
            candidates.push_back ({ 0, held (position), 0.0f, false });
        }
    }
    else
    {
        const auto& curve = analysis.onsetCurve;
        const auto size = (int64_t) curve.size();
        const auto value = [&] (int64_t i) { return i >= 0 && i < size ? curve[(size_t) i] : 0.0f; };
        const auto u = juce::jlimit (0.0f, 1.0f, settings.sensitivity);
        // Sensitivity 0.65 gives 0.35 * 0.35 = 0.1225 above the local median; from about 0.91
        // upwards the floor of 0.03 applies.
        const auto threshold = juce::jmax ((1.0f - u) * 0.35f, 0.03f);
        std::array<float, 15> around;
        for (int64_t i = 0; i < size; ++i)
        {
            const auto k = curve[(size_t) i];
            // The uneven comparison makes a plateau of equal values yield one peak, its last
            // frame.
            if (! (k > 0.0f && k >= value (i - 1) && k > value (i + 1)))
                continue;
            for (int j = 0; j < 15; ++j)
                around[(size_t) j] = value (i - 7 + j);
            std::nth_element (around.begin(), around.begin() + 7, around.end());
            if (! (k > around[7] + threshold))
                continue;
            auto position = refineOnset (x, i * analysis.hop, analysis.frameSize, analysis.hop);
            if (settings.zeroCross)
                position = snapToRisingZeroCrossing (x, position, 128);
            candidates.push_back ({ 0, held (position), k, false });
        }
        // Refining and snapping can change the order, and thinning needs sorted positions. The
        // earlier of two close onsets stays even if the later is stronger: with a gap of 2205,
        // positions 1000, 2000 and 3300 leave 1000 and 3300.
        std::stable_sort (candidates.begin(), candidates.end(),
                          [] (const SliceMarker& a, const SliceMarker& b) { return a.samplePosition < b.samplePosition; });
        std::vector<SliceMarker> thinned;
        for (const auto& c : candidates)
            if (thinned.empty() || c.samplePosition - thinned.back().samplePosition >= minGap)
                thinned.push_back (c);
        candidates = std::move (thinned);
    }

    // Fixed before anything is appended, so new markers are measured against the user's markers
    // and not against each other.
    const auto userCount = result.size();
    for (auto c : candidates)
    {
        bool nearUser = false;
        for (size_t u = 0; u < userCount && ! nearUser; ++u)
            nearUser = std::abs (result[u].samplePosition - c.samplePosition) < minGap;
        if (nearUser)
            continue;
        c.id = nextId++;
        result.push_back (c);
    }

    // User markers first among equals, so the duplicate pass keeps them.
    std::stable_sort (result.begin(), result.end(), [] (const SliceMarker& a, const SliceMarker& b) {
        if (a.samplePosition != b.samplePosition)
            return a.samplePosition < b.samplePosition;
        return a.userEdited && ! b.userEdited;
    });
    result.erase (std::unique (result.begin(), result.end(),
                               [] (const SliceMarker& a, const SliceMarker& b) { return a.samplePosition == b.samplePosition; }),
                  result.end());
    return result;
}
} // namespace velmora
