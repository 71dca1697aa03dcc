/*
 * Provides the audio tools for tests that work with clips and takes: making sine buffers, writing
 * and reading WAV files, building a song with one audio track, rendering it into one buffer and
 * measuring a frequency. A test can feed a generated sine through an engine or a file and compare
 * length, rate or pitch with what went in.
 */
#pragma once

#include "engine/AudioEngine.h"
#include "tests/support/CraftedAudio.h"
#include "tests/support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace velmora::test
{
// The channel number is added to the phase in radians, so channels share a pitch but differ in
// content: at level 0.5, channel 0 starts at 0 and channel 1 near 0.42. Swapped channels can thus
// be noticed.
inline juce::AudioBuffer<float> sineBuffer (int channels, int frames, double rate, double hz, float level = 0.5f)
{
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate + c));
    return buffer;
}

inline void writeTestWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits = 32,
                          const juce::StringPairArray& metadata = {})
{
    file.getParentDirectory().createDirectory();
    // A FileOutputStream continues at the end of an existing file, so an old one has to go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned) audio.getNumChannels(), bits, metadata, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream only once it was created successfully. Releasing it after the
    // check avoids both a leak and a double delete. The writer's destructor completes the file
    // when the function returns.
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

inline juce::AudioBuffer<float> readTestWav (const juce::File& file, double* rate = nullptr)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // An unreadable file gives an empty buffer and leaves *rate untouched, so a length check in
    // the caller fails.
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    if (rate != nullptr)
        *rate = reader->sampleRate;
    return audio;
}

// A song with one audio track and nothing else that makes sound; unity
// master gain, no song loop.
inline Project audioSong (double bpm = 120.0)
{
    Project p;
    p.bpm = bpm;
    p.loopEnabled = false;
    p.masterGainDb = 0.0f;
    Track track;
    track.id = p.takeNextId();
    track.name = "Vox";
    track.isAudio = true;
    track.trackType = TrackType::AudioTrack;
    p.tracks.push_back (track);
    return p;
}

// The length is given in frames, not seconds. The last block may be shorter: 1000 frames in blocks
// of 512 are rendered as 512 and 488.
inline juce::AudioBuffer<float> renderSeconds (AudioEngine& engine, int frames, int block = 512)
{
    juce::AudioBuffer<float> out (2, frames);
    out.clear();
    juce::AudioBuffer<float> chunk (2, block);
    for (int done = 0; done < frames; done += block)
    {
        const auto n = juce::jmin (block, frames - done);
        // The view uses the memory of chunk without copying, so it still holds the previous block
        // until it is cleared.
        juce::AudioBuffer<float> view (chunk.getArrayOfWritePointers(), 2, n);
        view.clear();
        engine.renderBlock (view);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, done, view, c, 0, n);
    }
    return out;
}

// Frequency from rising zero crossings between two sample positions.
inline double measuredHz (const float* data, int from, int to, double rate)
{
    int first = -1, last = -1, crossings = 0;
    for (int i = from + 1; i < to; ++i)
        if (data[i - 1] < 0.0f && data[i] >= 0.0f)
        {
            if (first < 0)
                first = i;
            last = i;
            ++crossings;
        }
    // Between the first and last crossing lie crossings - 1 periods. Crossings at 100, 200 and 300
    // at 44100 Hz give 2 * 44100 / 200 = 441 Hz. Fewer than two crossings span no period and give
    // 0.
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}
} // namespace velmora::test
