#pragma once

#include "engine/VstParamTouchWatcher.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace velmora
{
// One effect instance of an insert chain or a global slot. The processor is
// a built-in effect or a hosted plug-in; a node without a processor stands in
// for a stored insert that could not be created, so slot i of a chain always
// matches config i. The render reads nodes only through a published chain.
struct InsertNode
{
    InsertNode() = default;
    ~InsertNode();

    int id = 0;
    std::unique_ptr<juce::AudioPluginInstance> processor;
    // Reports the user's moves of the processor's parameters; goes before it.
    std::unique_ptr<VstParamTouchWatcher> paramWatcher;
    bool bypassed = false;
    float wet = 1.0f;                // wet proportion 0..1
    bool hasSidechainInput = false;  // the processor took the main plus stereo sidechain layout
    int sidechainSourceIndex = -1;   // track index, written by the plan rebuild

    JUCE_DECLARE_NON_COPYABLE (InsertNode)
};

using InsertChain = std::vector<std::shared_ptr<InsertNode>>;

// Latency in samples of the active (present, unbypassed) processors of a chain.
int insertChainLatency (const InsertChain& chain);
} // namespace velmora
