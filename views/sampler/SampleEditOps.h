#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace velmora::sampleedit
{
// The sample editor's audio operations on a whole buffer, every channel at
// once. Ranges are [start, end) in frames and are clamped to the buffer.

// A frame range, start <= end.
struct FrameRange
{
    int start = 0, end = 0;
    int length() const noexcept { return end - start; }
};

// Fewer frames than this can be neither kept by a crop nor left by a cut.
inline constexpr int kMinEditFrames = 16;

// The range an operation works on: the selection when one exists (start + 1
// < end and the sample has at least 2 frames), else the whole sample.
FrameRange operationRange (int frames, int selStart, int selEnd);

// True when the crop of [start, end) would succeed: it keeps at least 16
// frames and not all of them.
bool canCrop (int frames, int start, int end);
// Keeps only [start, end); false (buffer unchanged) when `canCrop` is false.
bool cropBuffer (juce::AudioBuffer<float>& buffer, int start, int end);

// True when removing [start, end) changes something and leaves at least 16 frames.
bool canCut (int frames, int start, int end);
// Removes [start, end) and softens the join with a short ramp on both sides;
// false (buffer unchanged) when `canCut` is false.
bool cutRange (juce::AudioBuffer<float>& buffer, int start, int end);

void silence (juce::AudioBuffer<float>& buffer, FrameRange range);
// Scales the range so its peak over all channels reads 0.966 (-0.3 dBFS);
// silence (peak below 1e-6) stays as it is.
void normalize (juce::AudioBuffer<float>& buffer, FrameRange range);
// Raised-cosine fades; ranges under 2 frames stay as they are.
void fadeIn (juce::AudioBuffer<float>& buffer, FrameRange range);
void fadeOut (juce::AudioBuffer<float>& buffer, FrameRange range);
// The fade ranges without a selection: the first and last n / 7 frames, at least 16.
FrameRange defaultFadeInRange (int frames);
FrameRange defaultFadeOutRange (int frames);
// Gain in dB (-100 and below mutes), clamped to full scale.
void applyGainDb (juce::AudioBuffer<float>& buffer, int start, int end, float dB);
void reverse (juce::AudioBuffer<float>& buffer, FrameRange range);
void invert (juce::AudioBuffer<float>& buffer, FrameRange range);
// Subtracts each channel's mean over the range, clamped to full scale.
void removeDcOffset (juce::AudioBuffer<float>& buffer, FrameRange range);

// The range AutoTrim would keep (32 frames of margin before the first and
// 64 after the last frame at or above 0.002), or an empty range when there
// is nothing to trim or the crop would be refused.
FrameRange autoTrimRange (const juce::AudioBuffer<float>& buffer);

// The zero crossing of channel 0 nearest to `pos` within `radius`, either
// direction of crossing, the lower frame on ties; `pos` (held inside) when none.
int nearestZeroCrossing (const juce::AudioBuffer<float>& buffer, int pos, int radius);
} // namespace velmora::sampleedit
