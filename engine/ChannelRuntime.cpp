/*
 * Keeps a channel's working insert chain apart from the published copy the render walks, and
 * returns its delay lines and overrides to neutral.
 */
#include "engine/ChannelRuntime.h"

#include <utility>

namespace velmora
{
ChannelRuntime::ChannelRuntime()
{
    sendOverride.fill (-1.0f);
    clearDelayLines();
    publishedChainOwner = std::make_shared<InsertChain>();
    publishedChain = publishedChainOwner.get();
}

std::shared_ptr<InsertChain> ChannelRuntime::publishChain()
{
    auto published = std::make_shared<InsertChain> (chain);
    publishedChain = published.get();
    // Handing the old owner back keeps its vector alive after the raw pointer has moved on.
    return std::exchange (publishedChainOwner, std::move (published));
}

void ChannelRuntime::clearChain()
{
    // Must precede the clear below, while the nodes can still be reached through the chain.
    for (auto& node : chain)
    {
        if (node != nullptr && node->paramWatcher != nullptr)
            node->paramWatcher->detach();
        if (node != nullptr && node->processor != nullptr)
            node->processor->setPlayHead (nullptr);
    }

    chain.clear();
    publishedChainOwner = std::make_shared<InsertChain>();
    publishedChain = publishedChainOwner.get();
}

void ChannelRuntime::clearDelayLines()
{
    // Also sizes the lines: the constructor's call gives them their 16384 samples.
    delayLineL.assign ((size_t) kDelayLength, 0.0f);
    delayLineR.assign ((size_t) kDelayLength, 0.0f);
    delayWritePos = 0;
}

void ChannelRuntime::resetOverrides()
{
    sendOverride.fill (-1.0f);
    volumeScale = 1.0f;
    volumeScaleActive = false;
    panOverride = 0.5f;
    panOverrideActive = false;
    brightnessOverride = 0.5f;
    brightnessOverrideActive = false;
    // automationBases is left alone, as the parameters themselves no longer hold those unautomated
    // values.
    for (auto& smoother : smoothers)
    {
        smoother.laneId = -1;
        smoother.initialised = false;
    }
}
} // namespace velmora
