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
