#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace velmora::test
{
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
