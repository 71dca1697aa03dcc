#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace velmora
{
// A channel's meter values. The audio thread writes them once a block and
// views copy them at display rate, so each is an atomic read and written
// relaxed; clipPeak alone is written from both sides (raised by the audio
// thread, cleared by a view) and only ever through atomic operations.
struct MeterLevels
{
    std::atomic<float> peakL { 0.0f }; // peak with fall-back, linear
    std::atomic<float> peakR { 0.0f };
    std::atomic<float> rmsL { 0.0f };  // smoothed RMS, linear
    std::atomic<float> rmsR { 0.0f };
    std::atomic<float> clipPeak { 0.0f }; // highest level above 1.0 since the last reset

    MeterLevels() = default;
    MeterLevels (const MeterLevels& other) noexcept { *this = other; }
    MeterLevels& operator= (const MeterLevels& other) noexcept;

    void resetClipPeak() noexcept { clipPeak.store (0.0f); }
};

// The last 2048 mono samples of a channel. The counter is the number of
// samples ever written and wraps modulo 2^32; sample n sits at n & 0x7ff.
struct ScopeRing
{
    static constexpr int kSize = 2048;
    static constexpr std::uint32_t kMask = kSize - 1;

    std::array<std::atomic<float>, kSize> samples {};
    std::atomic<std::uint32_t> counter { 0 };

    // Zeros written last, in a row; the audio thread's own count, which
    // lets a silent channel skip rewriting a ring that holds nothing else.
    int zerosAtEnd = 0;
};

// Audio thread: peaks fall back by 0.86 a block, RMS is smoothed 0.4/0.6,
// and any level above 1.0 (the block's or extraPeak) raises clipPeak.
void measureBlockLevels (const juce::AudioBuffer<float>& block, MeterLevels& levels, float extraPeak) noexcept;

// Audio thread: appends (L + R) / 2 of every sample of the block.
void captureMonoScope (ScopeRing& ring, const juce::AudioBuffer<float>& block) noexcept;

// True when the first n samples of channels 0 and 1 are all zero (either sign).
bool isBlockSilent (const juce::AudioBuffer<float>& block, int n) noexcept;

// What measureBlockLevels and captureMonoScope do with a block of n zeros,
// without reading one.
void measureSilentBlock (MeterLevels& levels) noexcept;
void captureSilentScope (ScopeRing& ring, int n) noexcept;

// Copies the newest `count` samples, oldest first. False for a null
// destination or a count outside 1..2048.
bool copyLatestScopeSamples (const ScopeRing& ring, float* dst, int count) noexcept;
} // namespace velmora
