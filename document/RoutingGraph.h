#pragma once

#include "document/Project.h"

#include <vector>

namespace velmora
{
// For each track index, the tracks that must be processed after it: the group
// it outputs to, and every track whose insert listens to it as a sidechain.
// Sends are not edges; they feed global effect slots, not tracks.
std::vector<std::vector<int>> buildRoutingGraph (const Project& project);

// Track indices in processing order: feeders before what they feed, ties to
// the lower index. Tracks caught in a cycle follow in index order.
std::vector<int> trackProcessingOrder (const Project& project);
} // namespace velmora

namespace velmora
{
// True when `to` can be reached from `from` along the routing graph's edges
// (a track always reaches itself).
bool routingReaches (const std::vector<std::vector<int>>& graph, int from, int to);

// True (not allowed) when feeding the track with sourceTrackId into a
// sidechain of the track at trackIndex would close a loop, when either does
// not exist, or when they are the same track.
bool sidechainWouldLoop (const Project& project, int trackIndex, int sourceTrackId);

// True (not allowed) when sending the track at trackIndex into the track with
// targetTrackId would close a loop through any mix of output and sidechain
// edges. Only the loop is judged here, not whether the target is a group.
bool outputWouldLoop (const Project& project, int trackIndex, int targetTrackId);
} // namespace velmora
