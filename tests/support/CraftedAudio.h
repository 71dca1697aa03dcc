#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace velmora::test
{
// A PCM WAV (16-bit, or 8-bit) written byte by byte, so its header may say
// what JUCE's writer never would: any sample rate, and a data chunk that
// claims more frames than follow it (`claimedFrames` above `frames`).
inline void writeRawWav (const juce::File& file, uint32_t rate, int channels, int frames, uint32_t claimedFrames = 0,
                         int bits = 16)
{
    const auto bytesPerSample = (uint32_t) (bits == 8 ? 1 : 2);
    const auto blockAlign = (uint32_t) channels * bytesPerSample;
    const auto claimedBytes = (claimedFrames > (uint32_t) frames ? claimedFrames : (uint32_t) frames) * blockAlign;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (uint32_t) std::min<uint64_t> (36 + (uint64_t) claimedBytes, 0xffffffffu));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt ((int) rate);
    out.writeInt ((int) (rate * blockAlign));
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt ((int) claimedBytes);
    for (int i = 0; i < frames * channels; ++i)
        if (bits == 8)
            out.writeByte ((char) (uint8_t) (28 + (i % 200)));
        else
            out.writeShort ((short) ((i % 200) * 100 - 10000));
    file.getParentDirectory().createDirectory();
    file.replaceWithData (out.getData(), out.getDataSize());
}

// A FLAC file of `frames` frames of a tone whose stream header claims
// `claimedFrames`: FLAC keeps the total in its header, and JUCE's reader pads
// whatever the stream lacks with silence.
inline void writeFlacClaiming (const juce::File& file, int channels, int frames, uint64_t claimedFrames)
{
    juce::AudioBuffer<float> audio (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample (c, i, 0.5f * std::sin ((float) i * 0.05f));
    file.deleteFile();
    {
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            flac.createWriterFor (new juce::FileOutputStream (file), 44100.0, (unsigned int) channels, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, frames));
    }
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // "fLaC", the block header, then STREAMINFO: the 36-bit total starts in
    // the low nibble of its 14th byte.
    auto* info = static_cast<uint8_t*> (bytes.getData()) + 8;
    ASSERT_EQ (std::memcmp (bytes.getData(), "fLaC", 4), 0);
    info[13] = (uint8_t) ((info[13] & 0xf0) | ((claimedFrames >> 32) & 0x0f));
    for (int i = 0; i < 4; ++i)
        info[14 + i] = (uint8_t) (claimedFrames >> (24 - 8 * i));
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}
} // namespace velmora::test
