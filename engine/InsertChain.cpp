/*
 * Runs audio through a series of effects in place, each node hearing the output of the one before.
 * Scratch buffers sized beforehand by `prepare` hold the dry copy and the sidechain layout, so the
 * render itself needs no buffer growth. They are shared by the nodes in turn, which is why their
 * contents are rewritten or cleared for each node that uses them.
 */
#include "engine/InsertChain.h"

namespace velmora
{
InsertNode::~InsertNode()
{
    // The watcher goes while the processor it observes still exists, and the play head is detached
    // before the processor is destroyed.
    paramWatcher.reset();
    if (processor != nullptr)
        processor->setPlayHead (nullptr);
    processor.reset();
}

// May allocate, so it belongs outside the render. A buffer that is already long enough keeps its
// size.
void InsertChainScratch::prepare (int maxSamples)
{
    const auto size = [maxSamples] (juce::AudioBuffer<float>& buffer, int channels) {
        if (buffer.getNumChannels() != channels || buffer.getNumSamples() < maxSamples)
            buffer.setSize (channels, maxSamples);
        buffer.clear();
    };

    size (dry, 2);
    size (sidechain, 4);
    for (auto& source : sources)
        size (source, 2);
    midi.ensureSize (256);
    midi.clear();
}

void processInsertChain (const InsertChain* chain, juce::AudioBuffer<float>& buffer, int n,
                         InsertChainScratch& scratch) noexcept
{
    if (chain == nullptr || chain->empty() || n < 1 || n > buffer.getNumSamples())
        return;

    const auto k = juce::jmin (buffer.getNumChannels(), 2);
    if (k < 1)
        return;

    // A view of the first two channels and n samples: processors see exactly
    // the block, never a master bus's extra outputs. (The view's channel
    // pointers live inside the buffer object, so this does not allocate.)
    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), k, n);

    for (const auto& node : *chain)
    {
        if (node == nullptr || node->processor == nullptr || node->bypassed)
            continue;

        const auto w = juce::jlimit (0.0f, 1.0f, node->wet);
        if (w < 0.001f)
            continue;

        // The dry copy must be taken before processing overwrites the block. If the scratch is too
        // short, the node plays fully wet.
        const auto mixing = w < 0.999f && scratch.dry.getNumSamples() >= n;
        if (mixing)
            for (int c = 0; c < k; ++c)
                scratch.dry.copyFrom (c, 0, block, c, 0, n);

        // A processor may leave events in the buffer, which the next node must not receive.
        scratch.midi.clear();

        if (node->hasSidechainInput && scratch.sidechain.getNumChannels() >= 4 && scratch.sidechain.getNumSamples() >= n)
        {
            juce::AudioBuffer<float> withSidechain (scratch.sidechain.getArrayOfWritePointers(), 4, n);
            // Channels 0 and 1 carry the main signal, 2 and 3 the sidechain. A mono block fills
            // both main channels.
            for (int c = 0; c < 2; ++c)
                withSidechain.copyFrom (c, 0, block, juce::jmin (c, k - 1), 0, n);

            const auto source = node->sidechainSourceIndex;
            if (source >= 0 && source < kMaxTracks && scratch.sources[(size_t) source].getNumSamples() >= n)
            {
                withSidechain.copyFrom (2, 0, scratch.sources[(size_t) source], 0, 0, n);
                withSidechain.copyFrom (3, 0, scratch.sources[(size_t) source], 1, 0, n);
            }
            else
            {
                // The scratch may still hold an earlier node's sidechain, so a missing source must
                // be silenced explicitly.
                withSidechain.clear (2, 0, n);
                withSidechain.clear (3, 0, n);
            }

            node->processor->processBlock (withSidechain, scratch.midi);
            for (int c = 0; c < k; ++c)
                block.copyFrom (c, 0, withSidechain, c, 0, n);
        }
        else
        {
            node->processor->processBlock (block, scratch.midi);
        }

        if (mixing)
        {
            // A wet share of 0.25 gives 0.25 of the processed signal plus 0.75 of the dry one.
            for (int c = 0; c < k; ++c)
            {
                block.applyGain (c, 0, n, w);
                block.addFrom (c, 0, scratch.dry, c, 0, n, 1.0f - w);
            }
        }
    }
}
} // namespace velmora
