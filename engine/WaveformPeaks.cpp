/*
 * Reduces a range of file samples to one min/max pair per pixel column. The samples per column
 * pick a peak level, then each column merges the buckets it touches.
 */
#include "engine/WaveformPeaks.h"

#include <cmath>

namespace velmora
{
int WaveformPeaks::levelFor (double samplesPerColumn) noexcept
{
    int level = 0;
    for (int k = kLevels - 1; k > 0; --k)
        if (bucketSize (k) <= samplesPerColumn)
        {
            level = k;
            break;
        }
    return level;
}

bool WaveformPeaks::readRange (double firstSample, double endSample, int columns, float* mins, float* maxs) const noexcept
{
    if (columns <= 0)
        return false;
    // The acquire load of ready comes before any other read of the asset. The negated comparison
    // also turns away NaN bounds.
    if (! asset.ready.load (std::memory_order_acquire) || ! asset.peaksReady || ! (firstSample < endSample))
    {
        std::fill (mins, mins + columns, 0.0f);
        std::fill (maxs, maxs + columns, 0.0f);
        return false;
    }

    const auto spp = (endSample - firstSample) / columns;
    const auto level = levelFor (spp);
    const auto& peaks = asset.peaks[(size_t) level];
    const auto bucket = bucketSize (level);
    const auto count = (int64_t) juce::jmin (peaks.mins.size(), peaks.maxs.size());

    for (int i = 0; i < columns; ++i)
    {
        // At 600 samples per column level 2 (512) is used: column 0 reads buckets 0 and 1, column
        // 1 reads 1 and 2, so no peak is lost between them.
        const auto from = juce::jmax ((int64_t) 0, (int64_t) std::floor ((firstSample + i * spp) / bucket));
        auto to = (int64_t) std::ceil ((firstSample + (i + 1) * spp) / bucket);
        // Past the last bucket the cap leaves nothing to loop over, and the column stays zero.
        to = juce::jmin (juce::jmax (to, from + 1), count);
        float lo = 0.0f, hi = 0.0f;
        for (auto b = from; b < to; ++b)
        {
            lo = juce::jmin (lo, peaks.mins[(size_t) b]);
            hi = juce::jmax (hi, peaks.maxs[(size_t) b]);
        }
        mins[i] = lo;
        maxs[i] = hi;
    }
    return true;
}
} // namespace velmora
