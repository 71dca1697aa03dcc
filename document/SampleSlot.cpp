#include "document/SampleSlot.h"

#include "document/AtomicFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace velmora
{
namespace
{
// A WAV header holds any whole rate, so a sample keeps its own: writing
// another rate over the same frames would change its pitch. A rate that is
// not a number, or below 1 Hz, has no meaning and is written as 8000 Hz.
double wavRateFor (double rate)
{
    constexpr double kHighestWavRate = 100000000.0; // keeps the header's byte rate within 32 bits
    if (std::isnan (rate) || rate < 1.0)
        return 8000.0;
    return std::round (std::min (rate, kHighestWavRate));
}

// 24-bit integers would clip what lies beyond full scale (an edited or an
// imported float file); such audio is written as 32-bit float.
int wavBitsFor (const juce::AudioBuffer<float>& audio)
{
    return audio.getMagnitude (0, audio.getNumSamples()) > 1.0f ? 32 : 24;
}

} // namespace

bool SampleSlot::saveAsWav (const juce::File& target, juce::String* error) const
{
    const int channels = buffer.getNumChannels();
    const int frames = buffer.getNumSamples();
    const auto fail = [&] (const juce::String& reason) {
        if (error != nullptr)
            *error = writeFailureText (target, reason);
        return false;
    };
    if (channels <= 0 || frames <= 0)
        return fail ("the sample holds no audio");

    // The folders made for the file go again when it cannot be written, so a
    // failed copy leaves no empty "Samples" behind.
    MadeFolders madeFolders (target.getParentDirectory());
    target.getParentDirectory().createDirectory();

    AtomicFileWriter file (target, 32768);
    {
        auto stream = file.openStream();
        if (stream == nullptr)
            return file.commit (error);

        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), wavRateFor (sampleRate), (unsigned int) channels, wavBitsFor (buffer), {},
                                    0));
        if (writer == nullptr)
        {
            stream.reset();
            file.abandon();
            return fail ("a WAV file cannot hold " + juce::String (channels) + " channels at this rate");
        }
        stream.release(); // the writer owns and closes it now

        // A failed write shows in the commit, which names the reason.
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    }

    // The old target stays unless every byte of the new one reached the disk.
    if (! file.commit (error))
        return false;
    madeFolders.keep();
    return true;
}
} // namespace velmora
