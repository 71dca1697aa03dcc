#include "effects/MeterLevels.h"

#include <cmath>

namespace velmora
{
namespace
{
constexpr float kPeakFallback = 0.86f;
constexpr float kRmsNew = 0.4f;
constexpr float kRmsOld = 0.6f;
constexpr float kClipThreshold = 1.0f;

struct ChannelMeasure
{
    float peak = 0.0f;
    double sumOfSquares = 0.0;
};

ChannelMeasure measure (const float* x, int n) noexcept
{
    ChannelMeasure m;
    for (int i = 0; i < n; ++i)
    {
        const float magnitude = std::abs (x[i]);
        m.peak = juce::jmax (m.peak, magnitude);
        m.sumOfSquares += (double) x[i] * x[i];
    }
    return m;
}

void fallBack (std::atomic<float>& peak, std::atomic<float>& rms, const ChannelMeasure& m, int n) noexcept
{
    peak.store (juce::jmax (peak.load (std::memory_order_relaxed) * kPeakFallback, m.peak), std::memory_order_relaxed);
    const auto blockRms = (float) std::sqrt (m.sumOfSquares / n);
    rms.store (kRmsNew * blockRms + kRmsOld * rms.load (std::memory_order_relaxed), std::memory_order_relaxed);
}

void raiseClipPeak (std::atomic<float>& clipPeak, float level) noexcept
{
    float current = clipPeak.load (std::memory_order_relaxed);
    while (level > current && ! clipPeak.compare_exchange_weak (current, level, std::memory_order_relaxed))
    {
    }
}
} // namespace

MeterLevels& MeterLevels::operator= (const MeterLevels& other) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    peakL.store (other.peakL.load (relaxed), relaxed);
    peakR.store (other.peakR.load (relaxed), relaxed);
    rmsL.store (other.rmsL.load (relaxed), relaxed);
    rmsR.store (other.rmsR.load (relaxed), relaxed);
    clipPeak.store (other.clipPeak.load (relaxed), relaxed);
    return *this;
}

void measureBlockLevels (const juce::AudioBuffer<float>& block, MeterLevels& levels, float extraPeak) noexcept
{
    const int n = block.getNumSamples();
    if (n <= 0 || block.getNumChannels() <= 0)
        return;

    const float* left = block.getReadPointer (0);
    const float* right = block.getNumChannels() > 1 ? block.getReadPointer (1) : left;
    const auto l = measure (left, n);
    const auto r = right == left ? l : measure (right, n);

    fallBack (levels.peakL, levels.rmsL, l, n);
    fallBack (levels.peakR, levels.rmsR, r, n);

    const float top = juce::jmax (l.peak, r.peak, extraPeak);
    if (top > kClipThreshold)
        raiseClipPeak (levels.clipPeak, top);
}

void captureMonoScope (ScopeRing& ring, const juce::AudioBuffer<float>& block) noexcept
{
    const int n = block.getNumSamples();
    if (n <= 0 || block.getNumChannels() <= 0)
        return;

    const float* left = block.getReadPointer (0);
    const float* right = block.getNumChannels() > 1 ? block.getReadPointer (1) : left;

    // Only the audio thread writes, so the counter is read once and published
    // after the samples it covers.
    std::uint32_t counter = ring.counter.load (std::memory_order_relaxed);
    for (int i = 0; i < n; ++i, ++counter)
        ring.samples[counter & ScopeRing::kMask].store ((left[i] + right[i]) * 0.5f, std::memory_order_relaxed);
    ring.counter.store (counter, std::memory_order_release);
}

bool copyLatestScopeSamples (const ScopeRing& ring, float* dst, int count) noexcept
{
    if (dst == nullptr || count < 1 || count > ScopeRing::kSize)
        return false;

    const std::uint32_t start = ring.counter.load (std::memory_order_acquire) - (std::uint32_t) count;
    for (int i = 0; i < count; ++i)
        dst[i] = ring.samples[(start + (std::uint32_t) i) & ScopeRing::kMask].load (std::memory_order_relaxed);
    return true;
}
} // namespace velmora
