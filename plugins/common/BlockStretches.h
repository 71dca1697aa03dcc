#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace plugincommon
{
// Hosts hand over blocks of anything from one sample to several thousand.
// What a processor works out once per call (its LFO value, the note that
// stops a mono line's leftovers) would then step at the host's block size,
// so the processors work through each block in stretches of at most this
// many samples, counted from the last reset rather than from the block's
// start, and sound the same at every block size. A block edge inside a
// stretch splits it in two; modulation is worked out only for the piece that
// opens a stretch, for the whole stretch, and the piece that closes it keeps
// it, so it steps on the same grid whatever the blocks.
inline constexpr int kStretchSamples = 32;

class BlockStretches
{
public:
    void reset() { position = 0; }

    // Calls `render (start, length, events, opensStretch)` for each piece of
    // a stretch in a block of `numSamples`, with the block's events of that
    // piece moved to start at 0 (into `scratch`, which must have room for
    // them). Events before the block go to its first piece and events after
    // it to its last, as they would have gone had the block been rendered
    // whole. `opensStretch` is true for the piece a stretch begins with.
    template <typename Render>
    void forEach (int numSamples, const juce::MidiBuffer& midi, juce::MidiBuffer& scratch, Render&& render)
    {
        for (int start = 0; start < numSamples;)
        {
            const int length = std::min (kStretchSamples - position, numSamples - start);
            const bool first = start == 0, last = start + length >= numSamples;
            scratch.clear();
            for (auto it = first ? midi.cbegin() : midi.findNextSamplePosition (start); it != midi.cend(); ++it)
            {
                const auto event = *it;
                if (! last && event.samplePosition >= start + length)
                    break;
                scratch.addEvent (event.data, event.numBytes, event.samplePosition - start);
            }
            render (start, length, static_cast<const juce::MidiBuffer&> (scratch), position == 0);
            start += length;
            position = (position + length) % kStretchSamples;
        }
    }

private:
    int position = 0;
};
} // namespace plugincommon
