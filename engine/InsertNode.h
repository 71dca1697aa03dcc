#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace velmora
{
// One insert of a chain. The processor is a built-in effect or a hosted
// plug-in; the render reads the node through a published chain only.
struct InsertNode
{
    int id = 0;
    std::unique_ptr<juce::AudioProcessor> processor;
    bool bypassed = false;
    float wetMix = 1.0f;
    bool sidechainBus = false; // the processor took the main plus sidechain layout
    int sidechainSource = -1;  // track index, written by the plan rebuild
};

using InsertChain = std::vector<std::shared_ptr<InsertNode>>;

// Latency in samples of the active (present, unbypassed) processors of a chain.
int insertChainLatency (const InsertChain& chain);
} // namespace velmora
