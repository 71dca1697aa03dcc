#pragma once

#include "engine/InsertNode.h"
#include "document/Project.h"

#include <array>
#include <vector>

namespace velmora
{
// What the render needs to know about routing, decided on the message thread
// after every change: the order to process tracks in, where each one goes,
// and how much to delay it so parallel paths arrive together. Immutable once
// published.
struct AudioGraphPlan
{
    static constexpr int kTracks = kMaxTracks;

    std::vector<int> order;
    std::array<int, kTracks> parentBus {};
    std::array<int, kTracks> insertLatency {};
    std::array<int, kTracks> pathLatency {};
    std::array<int, kTracks> compensationDelay {};
    std::array<bool, kTracks> isSidechainSource {};
};

// The chains the plan reads latencies from and writes sidechain sources into;
// null entries stand for channels without a runtime.
struct PlanChains
{
    std::vector<InsertChain*> tracks;
    InsertChain* master = nullptr;
};

// Builds a plan from the song and the live chains, writing each insert node's
// sidechain source on the way. The caller holds the exclusive side of the lock.
std::shared_ptr<AudioGraphPlan> buildAudioGraphPlan (const Project& project, const PlanChains& chains);
} // namespace velmora
