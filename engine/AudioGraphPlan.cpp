/*
 * Turns the project's routing and the live insert chains into one plan for the renderer. A first
 * pass resolves each track's parent bus and sums its insert latency, then the sidechain sources
 * are written into the nodes and flagged in the plan. Latency is then carried along the processing
 * order towards the master, and a last pass turns the differences into delays. Tracks are referred
 * to by index throughout, with -1 for none.
 */
#include "engine/AudioGraphPlan.h"
#include "document/RoutingGraph.h"

namespace velmora
{
int insertChainLatency (const InsertChain& chain)
{
    int total = 0;
    // Bypassed nodes add nothing, and a negative report counts as zero so it cannot cancel another
    // node's latency.
    for (const auto& node : chain)
        if (node != nullptr && node->processor != nullptr && ! node->bypassed)
            total += juce::jmax (0, node->processor->getLatencySamples());
    return total;
}

namespace
{
    int firstTrackWithId (const Project& project, int trackId)
    {
        for (size_t j = 0; j < project.tracks.size(); ++j)
            if (project.tracks[j].id == trackId)
                return (int) j;
        return -1;
    }

    void assignSidechainSources (const Project& project, InsertChain& chain,
                                 const std::vector<InsertSlotConfig>& configs, int len, AudioGraphPlan& plan)
    {
        for (size_t k = 0; k < chain.size(); ++k)
        {
            auto& node = chain[k];
            if (node == nullptr)
                continue;

            int source = -1;
            if (k < configs.size() && configs[k].sidechainTrackId >= 0)
            {
                const auto g = firstTrackWithId (project, configs[k].sidechainTrackId);
                // An index at or past len would overrun the plan's fixed arrays, so such a source
                // counts as none.
                source = g < len ? g : -1;
            }

            // Written even when it is -1, which clears a source left from an earlier plan.
            node->sidechainSourceIndex = source;
            if (source >= 0)
                plan.isSidechainSource[(size_t) source] = true;
        }
    }
} // namespace

std::shared_ptr<AudioGraphPlan> buildAudioGraphPlan (const Project& project, const PlanChains& chains)
{
    auto plan = std::make_shared<AudioGraphPlan>();
    plan->order = project.trackProcessingOrder();
    // Zero is a valid track index, so the arrays' default cannot mean "no parent".
    plan->parentBus.fill (-1);

    const auto len = juce::jmin ((int) project.tracks.size(), AudioGraphPlan::kTracks);
    const auto channelCount = (int) chains.tracks.size();

    for (int i = 0; i < len; ++i)
    {
        const auto& track = project.tracks[(size_t) i];
        // An unknown id, a track routed to itself or a target beyond len keeps -1 and so feeds the
        // master.
        if (track.outputTargetId != -1)
            if (auto j = firstTrackWithId (project, track.outputTargetId); j >= 0 && j < len && j != i)
                plan->parentBus[(size_t) i] = j;

        if (i < channelCount && chains.tracks[(size_t) i] != nullptr)
            plan->insertLatency[(size_t) i] = insertChainLatency (*chains.tracks[(size_t) i]);
    }

    for (int i = 0; i < len && i < channelCount; ++i)
        if (auto* chain = chains.tracks[(size_t) i])
            assignSidechainSources (project, *chain, project.tracks[(size_t) i].inserts, len, *plan);

    if (chains.master != nullptr)
        assignSidechainSources (project, *chains.master, project.masterInserts, len, *plan);

    std::array<int, AudioGraphPlan::kTracks> arrive {};
    int masterArrive = 0;
    // A bus's arrival time is final only after its inputs are visited, so the order must list them
    // before the bus.
    for (auto x : plan->order)
    {
        if (x < 0 || x >= len)
            continue;

        const auto c = plan->insertLatency[(size_t) x] + arrive[(size_t) x];
        plan->pathLatency[(size_t) x] = c;
        const auto parent = plan->parentBus[(size_t) x];
        if (parent < 0 || parent >= len)
            masterArrive = juce::jmax (masterArrive, c);
        else
            arrive[(size_t) parent] = juce::jmax (arrive[(size_t) parent], c);
    }

    for (int i = 0; i < len; ++i)
    {
        const auto parent = plan->parentBus[(size_t) i];
        // With tracks of latency 100 and 30 both feeding the master, the target is 100 and the
        // delays are 0 and 70.
        const auto target = parent < 0 ? masterArrive : arrive[(size_t) parent];
        plan->compensationDelay[(size_t) i] = juce::jmax (0, target - plan->pathLatency[(size_t) i]);
    }

    return plan;
}
} // namespace velmora
