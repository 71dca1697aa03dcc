#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>

namespace velmora
{
// The frames an audio file really holds. A damaged or cut WAV or AIFF file
// holds fewer than its header claims, and JUCE's reader would pad the rest
// with silence; those are counted from the bytes present. Other formats count
// as their reader says.
int64_t audioFramesHeld (const juce::AudioFormatReader& reader, const juce::File& file);
} // namespace velmora
