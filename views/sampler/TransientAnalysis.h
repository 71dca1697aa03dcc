#pragma once

#include "engine/SamplerTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace velmora
{
// The onset-strength curve of one version of a sample: spectral flux of
// log-compressed magnitudes, one value (0..1) per hop.
struct TransientAnalysis
{
    int frameSize = 1024;
    int hop = 256;
    double sampleRate = 44100.0;
    int64_t numSamples = 0;
    uint64_t generation = 0; // the editor's counter when the job started
    std::vector<float> onsetCurve;
    std::shared_ptr<const std::vector<float>> samples; // the mono signal the curve came from
    bool valid = false;
};

struct SliceSettings
{
    int mode = 0; // 0 transient, 1 grid
    float sensitivity = 0.65f;
    float minGapMs = 50.0f;
    int gridDivisions = 16;
    bool zeroCross = true;
    std::vector<SliceMarker> markers;
};

// The channel average of a buffer, the signal the analysis reads.
std::vector<float> mixToMono (const juce::AudioBuffer<float>& buffer);

TransientAnalysis computeOnsetCurve (std::shared_ptr<const std::vector<float>> samples, double sampleRate,
                                     uint64_t generation);

// The new marker list for the settings; user-edited markers of the current
// list stay and push automatic ones away.
std::vector<SliceMarker> pickSlices (const TransientAnalysis& analysis, const SliceSettings& settings);

// Moves an onset found at frame resolution to the start of the attack inside
// the frame: the steepest rise of a short envelope, then back to its foot.
int64_t refineOnset (const std::vector<float>& samples, int64_t position, int frameSize, int hop);

// The nearest frame d within `radius` where x[d-1] <= 0 < x[d]; `position` when none.
int64_t snapToRisingZeroCrossing (const std::vector<float>& samples, int64_t position, int radius);
} // namespace velmora
