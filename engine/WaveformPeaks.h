#pragma once

#include "engine/AudioClipPool.h"

namespace velmora
{
// Reads the min/max outline of a decoded audio file from the peak levels the
// clip pool built, picking the coarsest level that still gives every pixel
// column at least one bucket.
class WaveformPeaks
{
public:
    static constexpr int kLevels = 8;

    explicit WaveformPeaks (const AudioAsset& asset) noexcept : asset (asset) {}

    // Samples one bucket of the level holds: 32 x 4^level.
    static double bucketSize (int level) noexcept { return 32.0 * (double) (1 << (2 * level)); }
    // The highest level whose bucket is at most `samplesPerColumn`; 0 below 128.
    static int levelFor (double samplesPerColumn) noexcept;

    // Fills `columns` minima (at most 0) and maxima (at least 0) for the file
    // samples firstSample .. endSample. False, with zeros where there are
    // columns, when the asset is not decoded yet or the range is empty.
    // Reads only the buckets the range covers; allocates nothing.
    bool readRange (double firstSample, double endSample, int columns, float* mins, float* maxs) const noexcept;

private:
    const AudioAsset& asset;
};
} // namespace velmora
