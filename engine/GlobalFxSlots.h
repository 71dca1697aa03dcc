#pragma once

#include "engine/ChannelRuntime.h"
#include "engine/InsertChain.h"

#include <array>

namespace velmora
{
// One send/return slot. The audio thread reads the published chain (at most
// one node), the node's bypass flag and the return level, under the shared
// lock; everything else is the message thread's, changed under the
// exclusive lock.
struct GlobalFxSlotRuntime
{
    std::shared_ptr<InsertNode> node;
    InsertChain* publishedChain = nullptr;
    std::shared_ptr<InsertChain> publishedChainOwner;
    float returnLevel = 1.0f;
    juce::AudioBuffer<float> input; // the sum of this chunk's sends, stereo
    int tailSamplesLeft = 0;
    bool fedThisBlock = false;
};

using GlobalFxSlots = std::array<GlobalFxSlotRuntime, kNumGlobalFxSlots>;

// Audio thread, at the start of a chunk.
void beginGlobalFxBlock (GlobalFxSlots& slots) noexcept;

// Audio thread: adds one track's post-fader signal into every slot it sends
// to. A send level comes from automation when it supplies one (the channel's
// override), else from the track's stored send. A bus known to be silent
// adds nothing but still counts as fed, as a block of zeros would.
void feedGlobalFxSends (GlobalFxSlots& slots, const Track& track, const ChannelRuntime& channel,
                        const juce::AudioBuffer<float>& bus, int numSamples, bool busSilent = false) noexcept;

// Audio thread, after all tracks: runs every slot that was fed or is still in
// its three-second tail and adds its return into the master.
void returnGlobalFx (GlobalFxSlots& slots, juce::AudioBuffer<float>& master, int numSamples, double sampleRate,
                     InsertChainScratch& scratch) noexcept;
} // namespace velmora
