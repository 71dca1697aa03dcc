/*
 * Reduces blocks of audio to meter levels and a mono scope trace, with a cheaper route for blocks
 * already known to be silent. Measured and silent blocks end in the same fall-back step. On the
 * scope side a writer stores samples first and then publishes the counter with release order, and
 * the reader loads that counter with acquire order before it copies. The ring's zero count links
 * the two writers: sound clears it, silence builds it up.
 */
#include "effects/MeterLevels.h"

#include <cmath>
#include <emmintrin.h>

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

// Four running peaks and sums side by side, so no sample waits on the one
// before it; the sum's order changes no meter reading.
ChannelMeasure measure (const float* x, int n) noexcept
{
    float peak[4] {};
    double sum[4] {};
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int j = 0; j < 4; ++j)
        {
            peak[j] = juce::jmax (peak[j], std::abs (x[i + j]));
            sum[j] += (double) x[i + j] * x[i + j];
        }
    for (; i < n; ++i)
    {
        peak[0] = juce::jmax (peak[0], std::abs (x[i]));
        sum[0] += (double) x[i] * x[i];
    }
    ChannelMeasure m;
    m.peak = juce::jmax (juce::jmax (peak[0], peak[1]), juce::jmax (peak[2], peak[3]));
    m.sumOfSquares = (sum[0] + sum[1]) + (sum[2] + sum[3]);
    return m;
}

// Needs n above zero, since the sum is divided by it. One call is one step whatever the block
// length, so the fall in time depends on the block size. A stored peak of 1.0 with a block peak of
// 0.5 goes to 0.86; a stored RMS of 0.5 with a block RMS of 1.0 goes to 0.4 + 0.3 = 0.7.
void fallBack (std::atomic<float>& peak, std::atomic<float>& rms, const ChannelMeasure& m, int n) noexcept
{
    peak.store (juce::jmax (peak.load (std::memory_order_relaxed) * kPeakFallback, m.peak), std::memory_order_relaxed);
    const auto blockRms = (float) std::sqrt (m.sumOfSquares / n);
    rms.store (kRmsNew * blockRms + kRmsOld * rms.load (std::memory_order_relaxed), std::memory_order_relaxed);
}

void raiseClipPeak (std::atomic<float>& clipPeak, float level) noexcept
{
    float current = clipPeak.load (std::memory_order_relaxed);
    // A failed exchange reloads current, so the loop ends if the stored level is now as high, and
    // tries again if a reset has put it back to 0.
    while (level > current && ! clipPeak.compare_exchange_weak (current, level, std::memory_order_relaxed))
    {
    }
}
} // namespace

// Each atomic is loaded and stored by itself, so a copy taken while a block is being measured can
// mix values from two blocks.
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
    // An empty block leaves the meters where they are, without a fall-back step, and extraPeak is
    // ignored too.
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
    // Cleared even when the block ends in zeros: a count that is too low only costs some
    // rewriting, while one too high would leave old sound in the ring.
    ring.zerosAtEnd = 0;
}

bool isBlockSilent (const juce::AudioBuffer<float>& block, int n) noexcept
{
    n = juce::jmin (n, block.getNumSamples());
    const auto channels = juce::jmin (block.getNumChannels(), 2);
    // Any bit but the sign's set anywhere means sound (a NaN counts as sound).
    const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    for (int c = 0; c < channels; ++c)
    {
        const float* x = block.getReadPointer (c);
        auto any = _mm_setzero_ps();
        int i = 0;
        for (; i + 4 <= n; i += 4)
            any = _mm_or_ps (any, _mm_loadu_ps (x + i));
        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (_mm_castps_si128 (_mm_and_ps (any, magnitude)), _mm_setzero_si128())) != 0xffff)
            return false;
        for (; i < n; ++i)
            if (x[i] != 0.0f)
                return false;
    }
    return true;
}

void measureSilentBlock (MeterLevels& levels) noexcept
{
    // The arithmetic of a measured block of zeros, so the meters fall exactly alike.
    const ChannelMeasure zeros;
    fallBack (levels.peakL, levels.rmsL, zeros, 1);
    fallBack (levels.peakR, levels.rmsR, zeros, 1);
}

void captureSilentScope (ScopeRing& ring, int n) noexcept
{
    if (n <= 0)
        return;
    std::uint32_t counter = ring.counter.load (std::memory_order_relaxed);
    // With blocks of 512, four silent calls bring the count to 2048; from the fifth on every slot
    // already holds zero and only the counter moves.
    if (ring.zerosAtEnd < ScopeRing::kSize)
    {
        for (int i = 0; i < n; ++i)
            ring.samples[(counter + (std::uint32_t) i) & ScopeRing::kMask].store (0.0f, std::memory_order_relaxed);
        ring.zerosAtEnd = juce::jmin (ring.zerosAtEnd + n, ScopeRing::kSize);
    }
    ring.counter.store (counter + (std::uint32_t) n, std::memory_order_release);
}

bool copyLatestScopeSamples (const ScopeRing& ring, float* dst, int count) noexcept
{
    if (dst == nullptr || count < 1 || count > ScopeRing::kSize)
        return false;

    // The subtraction may wrap below zero, which the mask absorbs because 2048 divides 2^32:
    // counter 3 and count 5 read slots 2046, 2047, 0, 1 and 2.
    const std::uint32_t start = ring.counter.load (std::memory_order_acquire) - (std::uint32_t) count;
    for (int i = 0; i < count; ++i)
        dst[i] = ring.samples[(start + (std::uint32_t) i) & ScopeRing::kMask].load (std::memory_order_relaxed);
    return true;
}
} // namespace velmora
