/*
 * Turns the tracks' outputs and sidechains into a directed graph over track indices and answers
 * two questions with it: in which order to process the tracks, and whether a new connection would
 * close a loop. buildRoutingGraph is the one place where ids become edges. The ordering and both
 * loop checks build the graph anew on each call, so they reflect the project as it stands.
 */
#include "document/RoutingGraph.h"

#include <deque>

namespace velmora
{
std::vector<std::vector<int>> buildRoutingGraph (const Project& project)
{
    const auto n = project.tracks.size();
    std::vector<std::vector<int>> graph (n);

    for (size_t i = 0; i < n; ++i)
    {
        const auto& track = project.tracks[i];

        // The value -1 stands for the master, which is not a track. Ids that match no track and
        // tracks routed to themselves add no edge.
        if (track.outputTargetId != -1)
            if (auto j = project.trackIndexById (track.outputTargetId); j >= 0 && j != (int) i)
                graph[i].push_back (j);

        // The edge runs from the source to the listener, as the source's audio must be ready
        // first. Two inserts listening to the same source add two equal edges, which the ordering
        // below counts up and down alike.
        for (const auto& insert : track.inserts)
            if (insert.sidechainTrackId >= 0)
                if (auto j = project.trackIndexById (insert.sidechainTrackId); j >= 0 && j != (int) i)
                    graph[(size_t) j].push_back ((int) i);
    }

    return graph;
}

std::vector<int> trackProcessingOrder (const Project& project)
{
    const auto n = project.tracks.size();
    std::vector<int> order;
    if (n == 0)
        return order;

    const auto graph = buildRoutingGraph (project);
    std::vector<int> inDegree (n, 0);
    for (const auto& edges : graph)
        for (auto target : edges)
            ++inDegree[(size_t) target];

    // Takes tracks with no unprocessed feeders and releases what they feed. With 0 and 1 both
    // feeding 2, the counts start as 0, 0, 2, so track 2 is queued only after 1 is taken, giving
    // 0, 1, 2.
    std::deque<int> ready;
    for (size_t i = 0; i < n; ++i)
        if (inDegree[i] == 0)
            ready.push_back ((int) i);

    order.reserve (n);
    while (! ready.empty())
    {
        const auto track = ready.front();
        ready.pop_front();
        order.push_back (track);

        for (auto target : graph[(size_t) track])
            if (--inDegree[(size_t) target] == 0)
                ready.push_back (target);
    }

    // Tracks in a cycle, and those fed by one, never reach a count of zero. They are appended so
    // that each track appears exactly once: with 0 and 1 feeding each other and 2 free, the order
    // is 2, 0, 1.
    if (order.size() < n)
    {
        std::vector<bool> placed (n, false);
        for (auto track : order)
            placed[(size_t) track] = true;
        for (size_t i = 0; i < n; ++i)
            if (! placed[i])
                order.push_back ((int) i);
    }

    return order;
}
} // namespace velmora

namespace velmora
{
bool routingReaches (const std::vector<std::vector<int>>& graph, int from, int to)
{
    const auto n = (int) graph.size();
    if (from < 0 || from >= n || to < 0 || to >= n)
        return false;

    std::vector<bool> visited ((size_t) n, false);
    std::vector<int> pending { from };
    visited[(size_t) from] = true;

    while (! pending.empty())
    {
        const auto track = pending.back();
        pending.pop_back();
        if (track == to)
            return true;

        for (auto next : graph[(size_t) track])
            if (next >= 0 && next < n && ! visited[(size_t) next])
            {
                // Marking on entry rather than on removal queues each track at most once, which
                // also ends the search when the graph has cycles.
                visited[(size_t) next] = true;
                pending.push_back (next);
            }
    }

    return false;
}

bool sidechainWouldLoop (const Project& project, int trackIndex, int sourceTrackId)
{
    const auto source = project.trackIndexById (sourceTrackId);
    if (trackIndex < 0 || trackIndex >= (int) project.tracks.size() || source < 0 || source == trackIndex)
        return true;

    // The sidechain adds the edge source -> track, which closes a loop exactly
    // when the track already reaches the source.
    return routingReaches (buildRoutingGraph (project), trackIndex, source);
}

std::vector<int> Project::trackProcessingOrder() const
{
    // The qualifier is needed: the plain name would find this member again instead of the free
    // function.
    return velmora::trackProcessingOrder (*this);
}

bool Project::sidechainWouldLoop (int trackIndex, int sourceTrackId) const
{
    return velmora::sidechainWouldLoop (*this, trackIndex, sourceTrackId);
}

// With A already feeding G, sending G into A is refused because A reaches G. The track's present
// output is still in the graph but cannot affect the answer, as a path that ends at the track
// never has to leave it.
bool outputWouldLoop (const Project& project, int trackIndex, int targetTrackId)
{
    const auto target = project.trackIndexById (targetTrackId);
    if (trackIndex < 0 || trackIndex >= (int) project.tracks.size() || target < 0 || target == trackIndex)
        return true;

    // The output adds the edge track -> target; a loop closes when the target
    // already reaches the track, whether through group outputs or through
    // the sidechains that listen to them.
    return routingReaches (buildRoutingGraph (project), target, trackIndex);
}
} // namespace velmora
