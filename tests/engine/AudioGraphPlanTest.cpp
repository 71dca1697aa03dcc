/*
 * Checks how buildAudioGraphPlan turns a song's routing and insert chains into a processing order,
 * parent buses and delay compensation. The tests build a Project, name output or sidechain targets
 * by track id, and compare the plan, which speaks of tracks by index. Where latency or sidechains
 * matter, Chains supplies insert nodes whose processors merely report a latency. Building a plan
 * also writes to those nodes, as the sidechain test shows.
 */
#include "support/StubProcessor.h"
#include "engine/AudioGraphPlan.h"
#include "document/RoutingGraph.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace
{
// A processor that only reports a latency, so chain latencies can be set up.
class LatencyProcessor : public test::StubPluginInstance
{
public:
    explicit LatencyProcessor (int samples) { setLatencySamples (samples); }
    const juce::String getName() const override { return "Latency"; }
};

// Ids start at 10, so they never equal an index in these small songs: track 0 has id 10. Code that
// mixed up id and index would miss its target.
Project projectWithTracks (int count)
{
    Project project;
    project.tracks.clear();
    for (int i = 0; i < count; ++i)
    {
        Track track;
        track.id = 10 + i;
        track.name = "T" + juce::String (i);
        project.tracks.push_back (track);
    }
    return project;
}

std::shared_ptr<InsertNode> latencyNode (int samples, bool bypassed = false)
{
    auto node = std::make_shared<InsertNode>();
    node->processor = std::make_unique<LatencyProcessor> (samples);
    node->bypassed = bypassed;
    return node;
}

// Owns the insert chains that a plan is built from. view() hands out pointers into storage and
// master, so this object must outlive their use and storage must not be resized in between.
struct Chains
{
    explicit Chains (size_t count) : storage (count) {}
    PlanChains view()
    {
        PlanChains chains;
        for (auto& chain : storage)
            chains.tracks.push_back (&chain);
        chains.master = &master;
        return chains;
    }
    std::vector<InsertChain> storage;
    InsertChain master;
};
} // namespace

TEST (AudioGraphPlan, EmptySongHasNothingToOrder)
{
    auto project = projectWithTracks (0);
    auto plan = buildAudioGraphPlan (project, {});
    EXPECT_TRUE (plan->order.empty());
    // A parent of -1 stands for the master, which is also what unused entries hold.
    for (auto parent : plan->parentBus)
        EXPECT_EQ (parent, -1);
}

TEST (AudioGraphPlan, GroupsComeAfterTheirChildrenAndBadTargetsFeedTheMaster)
{
    auto project = projectWithTracks (4);
    project.tracks[1].outputTargetId = project.tracks[0].id;
    project.tracks[2].outputTargetId = project.tracks[2].id; // itself
    project.tracks[3].outputTargetId = 999;                  // no such track

    auto plan = buildAudioGraphPlan (project, {});
    // Track 0 has to wait for its child, track 1, and so moves to the end. The others keep their
    // index order.
    EXPECT_EQ (plan->order, (std::vector<int> { 1, 2, 3, 0 }));
    EXPECT_EQ (plan->parentBus[1], 0);
    EXPECT_EQ (plan->parentBus[0], -1);
    EXPECT_EQ (plan->parentBus[2], -1);
    EXPECT_EQ (plan->parentBus[3], -1);
}

TEST (AudioGraphPlan, CyclesKeepEveryTrackInIndexOrder)
{
    auto project = projectWithTracks (4);
    project.tracks[1].outputTargetId = project.tracks[2].id;
    project.tracks[2].outputTargetId = project.tracks[1].id;
    // Tracks 1 and 2 feed each other, so neither can go first. The free tracks 0 and 3 come out
    // first, then the cycle follows in index order and no track is lost.
    EXPECT_EQ (project.trackProcessingOrder(), (std::vector<int> { 0, 3, 1, 2 }));
}

TEST (AudioGraphPlan, DelayCompensationLinesUpPathsIntoOneGroup)
{
    auto project = projectWithTracks (3); // 0 = group, 1 = A, 2 = B
    project.tracks[1].outputTargetId = project.tracks[0].id;
    project.tracks[2].outputTargetId = project.tracks[0].id;

    Chains chains (3);
    chains.storage[1].push_back (latencyNode (64));
    chains.storage[2].push_back (latencyNode (512, true)); // bypassed adds nothing
    chains.storage[2].push_back (latencyNode (-20));       // negative counts 0
    chains.storage[0].push_back (latencyNode (10));

    auto plan = buildAudioGraphPlan (project, chains.view());
    EXPECT_EQ (plan->insertLatency[1], 64);
    EXPECT_EQ (plan->insertLatency[2], 0);
    // A takes 64 samples and B none, so B is delayed by 64 to reach the group together with A. The
    // group adds its own 10, which makes its path 64 + 10 = 74. Being the slowest path into the
    // master, it needs no delay itself.
    EXPECT_EQ (plan->compensationDelay[2], 64);
    EXPECT_EQ (plan->compensationDelay[1], 0);
    EXPECT_EQ (plan->pathLatency[0], 74);
    EXPECT_EQ (plan->compensationDelay[0], 0);
}

TEST (AudioGraphPlan, SidechainSourcesOrderTracksAndMarkNodes)
{
    auto project = projectWithTracks (6);
    InsertSlotConfig listening;
    listening.pluginId = "velmora.fx.compressor";
    // Track 2 listens to track 5, which plain index order would process too late. The second
    // insert names an id that no track has.
    listening.sidechainTrackId = project.tracks[5].id;
    InsertSlotConfig dangling = listening;
    dangling.sidechainTrackId = 4242;
    project.tracks[2].inserts = { listening, dangling };

    Chains chains (6);
    // Nodes and configs are matched by position, so the two configs need two nodes.
    chains.storage[2].push_back (latencyNode (0));
    chains.storage[2].push_back (latencyNode (0));

    auto plan = buildAudioGraphPlan (project, chains.view());
    const auto& order = plan->order;
    // A missing track would give the length of the order, so the comparison below also fails if
    // track 5 is absent.
    const auto position = [&] (int t) { return std::find (order.begin(), order.end(), t) - order.begin(); };
    EXPECT_LT (position (5), position (2));
    EXPECT_TRUE (plan->isSidechainSource[5]);
    EXPECT_EQ (chains.storage[2][0]->sidechainSourceIndex, 5);
    EXPECT_EQ (chains.storage[2][1]->sidechainSourceIndex, -1);
}

TEST (AudioGraphPlan, OnlyTheFirst32TracksArePlanned)
{
    auto project = projectWithTracks (33);
    project.tracks[32].outputTargetId = project.tracks[0].id;
    auto plan = buildAudioGraphPlan (project, {});
    // The order still lists all 33 tracks, and track 0 keeps feeding the master.
    EXPECT_EQ (plan->order.size(), 33u);
    EXPECT_EQ (plan->parentBus[0], -1);
}
