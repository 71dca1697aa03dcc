#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>

namespace velmora
{
// The frames an audio file really holds. A damaged or cut WAV or AIFF file
// holds fewer than its header claims, and JUCE's reader would pad the rest
// with silence; those are counted from the bytes present. A FLAC file holds
// what its stream decodes to, whatever its header claims. Another compressed
// file (Ogg Vorbis, MP3) holds what its reader says, but never more than
// `kMostPointsPerCompressedByte` samples a byte of the file: a last Ogg page
// may claim any length, and the reader pads it with silence.
int64_t audioFramesHeld (const juce::AudioFormatReader& reader, const juce::File& file);

// Samples (frames times channels) a byte of a compressed audio file may give.
// Real streams stay far below it: MP3 at its lowest bit rate gives about 12,
// Vorbis at its lowest quality about 20, FLAC of music under 2; only long
// stretches of digital silence come near it.
inline constexpr int64_t kMostPointsPerCompressedByte = 64;

// The most memory the decode of audio files of `fileBytes` (one file, or all
// a song names) may take: what decoded audio of a real file takes, up to 1
// GiB (a quarter of the machine's memory where that is less), or 256 MiB and
// 24 bytes a byte of the files on top where that is more. A long low-rate
// recording (8-bit mono at 8 or 11 kHz, half an hour of it brought to 48 kHz
// takes 560 to 850 MB) is then taken, while a hostile file of a few hundred
// kilobytes asks for no more than the first, and one of a few megabytes
// whose every byte becomes hundreds (8-bit audio at 1 kHz brought to
// 192 kHz) is still refused.
int64_t audioDecodeAllowance (int64_t fileBytes);

// Empty when a decode taking `decodedBytes` of memory fits the allowance of a
// file of `fileBytes`; otherwise why it is refused.
juce::String decodedSizeRefusal (int64_t decodedBytes, int64_t fileBytes);

// The lowest sample rate audio is read at. A header below it is damaged or
// hostile: brought to the song's rate, each of its frames would become tens
// of thousands, so a file of a few kilobytes would take gigabytes.
inline constexpr double kMinAudioSampleRate = 1000.0;

// Empty when the rate is one audio is read at; otherwise why it is not.
juce::String sampleRateRefusal (double sampleRate);
} // namespace velmora
