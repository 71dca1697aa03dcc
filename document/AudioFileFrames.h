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

// The lowest sample rate audio is read at. A header below it is damaged or
// hostile: brought to the song's rate, each of its frames would become tens
// of thousands, so a file of a few kilobytes would take gigabytes.
inline constexpr double kMinAudioSampleRate = 1000.0;

// Empty when the rate is one audio is read at; otherwise why it is not.
juce::String sampleRateRefusal (double sampleRate);
} // namespace velmora
