#pragma once

#include "document/Project.h"
#include "engine/InsertNode.h"

#include <array>

namespace velmora
{
// The buffers a chain needs besides the block itself, sized once for the
// largest chunk so the render never allocates: a stereo copy of the dry
// signal for partially wet inserts, the four-channel main-plus-sidechain
// buffer, an empty MIDI buffer, and one stereo buffer per track holding that
// track's signal after its EQ and inserts for the sidechains that follow it.
struct InsertChainScratch
{
    juce::AudioBuffer<float> dry;
    juce::AudioBuffer<float> sidechain;
    juce::MidiBuffer midi;
    std::array<juce::AudioBuffer<float>, kMaxTracks> sources;

    void prepare (int maxSamples);
};

// Runs a published chain over the first numSamples of the buffer in place
// (audio thread). Bypassed nodes, nodes without a processor and nodes whose
// wet share is below 0.001 are skipped; a partially wet node is mixed
// linearly with the signal that entered it.
void processInsertChain (const InsertChain* chain, juce::AudioBuffer<float>& buffer, int numSamples,
                         InsertChainScratch& scratch) noexcept;
} // namespace velmora
