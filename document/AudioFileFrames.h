#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>

namespace velmora
{
// The frames an audio file really holds. A damaged or cut WAV or AIFF file
// holds fewer than its header claims, and JUCE's reader would pad the rest
// with silence; those are counted from the bytes present. A compressed file
// (FLAC, Ogg Vorbis, MP3) holds what its reader says, but never more than
// `kMostPointsPerCompressedByte` samples a byte of the file: a FLAC header or
// a last Ogg page may claim any length, and the reader pads it with silence.
int64_t audioFramesHeld (const juce::AudioFormatReader& reader, const juce::File& file);

// Samples (frames times channels) a byte of a compressed audio file may give.
// Real streams stay far below it: MP3 at its lowest bit rate gives about 12,
// Vorbis at its lowest quality about 20, FLAC of music under 2; only long
// stretches of digital silence come near it.
inline constexpr int64_t kMostPointsPerCompressedByte = 64;

// The most memory the decode of audio files of `fileBytes` (one file, or all
// a song names) may take: 256 MiB, and 24 bytes a byte of the files on top.
// Under 1 MB of files then take well under 512 MB, under 64 MB under 2 GB,
// while real audio fits (16-bit stereo takes 2 to 11 bytes a byte; even
// 16-bit mono at 8 kHz brought to 48 kHz, 28 bytes a byte, fits for over an
// hour). Only audio of few bytes a second (8-bit, a low rate) brought to a
// high rate asks for more, and then only when it is hostile or hours long.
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
