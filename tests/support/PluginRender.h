#pragma once

// Playing an instrument plug-in's processor directly, without a host: the
// plug-in suites render notes through this and let posted updates arrive.
#include "support/Polling.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <vector>

namespace velmora::test
{
struct TimedNote
{
    int note;
    int onSample, offSample;
    int velocity = 100;
};

// Renders `total` samples in blocks of `block`, with the notes at their samples.
inline juce::AudioBuffer<float> renderNotes (juce::AudioProcessor& processor, const std::vector<TimedNote>& notes, int total,
                                             int block, double rate = 48000.0, bool prepare = true)
{
    if (prepare)
    {
        processor.prepareToPlay (rate, block);
        processor.reset();
    }
    juce::AudioBuffer<float> result (2, total);
    juce::AudioBuffer<float> chunk (2, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += block)
    {
        const int length = std::min (block, total - start);
        midi.clear();
        for (const auto& n : notes)
        {
            if (n.onSample >= start && n.onSample < start + length)
                midi.addEvent (juce::MidiMessage::noteOn (1, n.note, (juce::uint8) n.velocity), n.onSample - start);
            if (n.offSample >= start && n.offSample < start + length)
                midi.addEvent (juce::MidiMessage::noteOff (1, n.note), n.offSample - start);
        }
        chunk.setSize (2, length, false, false, true);
        processor.processBlock (chunk, midi);
        for (int c = 0; c < 2; ++c)
            result.copyFrom (c, start, chunk, c, 0, length);
    }
    return result;
}

// Runs the message loop until the updates posted so far have arrived.
inline void pumpMessages()
{
    pumpPostedMessages();
}
} // namespace velmora::test
