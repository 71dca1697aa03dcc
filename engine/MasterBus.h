#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace velmora
{
// The last stage of every block: the master gain ramp, invalid samples to 0
// and the soft clip above 0.92. Returns the peak of channel c before the
// clip (the meter's clip candidate) through peaks.
void finishMasterBus (juce::AudioBuffer<float>& out, int numSamples, float& gainPrevious, float targetGain,
                      bool softClipDisabled, float peaks[2]) noexcept;

float masterSoftClip (float x) noexcept;
} // namespace velmora
