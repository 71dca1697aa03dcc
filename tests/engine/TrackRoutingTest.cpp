#include "engine/AudioEngine.h"
#include "document/RoutingGraph.h"
#include "effects/NativeFxProcessor.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace
{
// Tracks 0 and 1 are plain tracks (ids 1, 2); tracks 2 and 3 are groups (ids 3, 4).
Project routingSong()
{
    Project project;
    project.tracks.clear();
    for (int i = 0; i < 4; ++i)
    {
        Track track;
        track.id = 1 + i;
        track.name = "T" + juce::String (i);
        track.trackType = i >= 2 ? TrackType::GroupTrack : TrackType::TrackerTrack;
        project.tracks.push_back (track);
    }
    Instrument synth;
    synth.kind = InstrumentKind::Synth;
    project.instruments = { synth };
    return project;
}

struct RoutingFixture : ::testing::Test
{
    RoutingFixture() { engine.loadProject (routingSong()); }

    int addCompressor (int track)
    {
        juce::String error;
        const auto slot = engine.addInsert (track, "velmora.fx.compressor", error);
        EXPECT_GE (slot, 0) << error;
        return slot;
    }

    bool externalSidechainOn (int track, int slot)
    {
        bool on = false;
        engine.visitInsert (track, slot, [&] (const InsertNode& node) {
            auto& native = dynamic_cast<fx::NativeFxProcessor&> (*node.processor);
            on = native.apvts.getRawParameterValue ("useExternalSidechain")->load() >= 0.5f;
        });
        return on;
    }

    AudioEngine engine { AudioEngine::Role::offline };
};
} // namespace

TEST (RoutingGraph, LoopTestsFollowOutputAndSidechainEdges)
{
    auto song = routingSong();
    song.tracks[0].outputTargetId = 3; // T0 -> G2
    InsertSlotConfig listening;
    listening.pluginId = "velmora.fx.compressor";
    listening.sidechainTrackId = 4; // G3 feeds a sidechain on T1
    song.tracks[1].inserts = { listening };

    const auto graph = buildRoutingGraph (song);
    EXPECT_TRUE (routingReaches (graph, 0, 2));
    EXPECT_TRUE (routingReaches (graph, 3, 1));
    EXPECT_FALSE (routingReaches (graph, 2, 0));
    EXPECT_FALSE (routingReaches (graph, 0, 9));

    // The song's own test is the one the mixer's sidechain menu asks.
    EXPECT_TRUE (song.sidechainWouldLoop (0, 3));  // T0 reaches G2
    EXPECT_FALSE (song.sidechainWouldLoop (2, 1)); // G2 may listen to T0
    EXPECT_TRUE (song.sidechainWouldLoop (0, 1));  // itself
    EXPECT_TRUE (song.sidechainWouldLoop (0, 99)); // no such track
    EXPECT_TRUE (song.sidechainWouldLoop (7, 1));
    EXPECT_TRUE (song.sidechainWouldLoop (-1, 1)); // the master is not a track
    EXPECT_EQ (song.sidechainWouldLoop (1, 4), sidechainWouldLoop (song, 1, 4));

    EXPECT_TRUE (outputWouldLoop (song, 1, 4));  // G3 reaches T1 through the sidechain
    EXPECT_FALSE (outputWouldLoop (song, 0, 4)); // G3 does not reach T0
    EXPECT_TRUE (outputWouldLoop (song, 2, 1));  // T0 already outputs into G2
    EXPECT_TRUE (outputWouldLoop (song, 2, 3));  // itself
}

TEST_F (RoutingFixture, SidechainSourcesAreSetReadAndRefused)
{
    juce::String error;
    ASSERT_EQ (engine.addInsert (0, "velmora.fx.gate", error), 0);
    EXPECT_FALSE (engine.insertHasSidechainInput (0, 0));
    EXPECT_FALSE (engine.setInsertSidechainSource (0, 0, 1)); // no sidechain bus

    const auto slot = addCompressor (0);
    EXPECT_TRUE (engine.insertHasSidechainInput (0, slot));
    EXPECT_FALSE (engine.setInsertSidechainSource (0, slot, 0)); // itself
    EXPECT_FALSE (engine.setInsertSidechainSource (0, slot, 9)); // no such track
    EXPECT_FALSE (engine.setInsertSidechainSource (0, 7, 1));    // no such slot

    EXPECT_TRUE (engine.setInsertSidechainSource (0, slot, 1));
    EXPECT_EQ (engine.getInsertSidechainSource (0, slot), 1);
    EXPECT_TRUE (externalSidechainOn (0, slot));
    EXPECT_TRUE (engine.copyPlan().isSidechainSource[1]);
    engine.visitInsert (0, slot, [] (const InsertNode& node) { EXPECT_EQ (node.sidechainSourceIndex, 1); });

    EXPECT_TRUE (engine.setInsertSidechainSource (0, slot, -1));
    EXPECT_EQ (engine.getInsertSidechainSource (0, slot), -1);
    EXPECT_FALSE (externalSidechainOn (0, slot));

    // Master inserts may listen to any track.
    const auto master = addCompressor (-1);
    EXPECT_TRUE (engine.setInsertSidechainSource (-1, master, 3));
    EXPECT_EQ (engine.getInsertSidechainSource (-1, master), 3);

    // A source that is deleted later reads back as none.
    EXPECT_TRUE (engine.setInsertSidechainSource (0, slot, 1));
    engine.mutateProject ([] (Project& p) { p.tracks[1].id = 500; });
    EXPECT_EQ (engine.getInsertSidechainSource (0, slot), -1);
}

TEST_F (RoutingFixture, GroupOutputsAndSidechainsNeverCloseALoop)
{
    const auto compressorOnGroup = addCompressor (2);
    const auto compressorOnTrack = addCompressor (0);

    // T0 outputs into G2: T0 may not listen to G2, but G2 may listen to T0.
    ASSERT_TRUE (engine.setTrackOutput (0, 3));
    EXPECT_FALSE (engine.setInsertSidechainSource (0, compressorOnTrack, 2));
    EXPECT_TRUE (engine.setInsertSidechainSource (2, compressorOnGroup, 0));
    EXPECT_TRUE (engine.setInsertSidechainSource (2, compressorOnGroup, -1));

    // G2 into G3 while G3 outputs into G2 is refused; so are non-groups and itself.
    ASSERT_TRUE (engine.setTrackOutput (3, 3)); // G3 -> G2
    EXPECT_FALSE (engine.setTrackOutput (2, 4));
    EXPECT_FALSE (engine.setTrackOutput (0, 2));  // T1 is not a group
    EXPECT_FALSE (engine.setTrackOutput (2, 3));  // itself
    EXPECT_FALSE (engine.setTrackOutput (0, 77)); // no such track
    EXPECT_FALSE (engine.setTrackOutput (9, -1));

    // A loop that closes through a sidechain: T1's compressor hears G3, so
    // T1 may not output into G3 even though G3's own output chain (into G2,
    // then the master) never comes back to T1.
    const auto compressorOnT1 = addCompressor (1);
    ASSERT_TRUE (engine.setInsertSidechainSource (1, compressorOnT1, 3));
    EXPECT_FALSE (engine.setTrackOutput (1, 4));
    EXPECT_TRUE (engine.setTrackOutput (1, 3)); // G2 does not reach T1
    int target = 0;
    engine.readProject ([&] (const Project& p) { target = p.tracks[1].outputTargetId; });
    EXPECT_EQ (target, 3);

    const auto before = engine.getEditGeneration();
    EXPECT_TRUE (engine.setTrackOutput (1, -1));
    EXPECT_EQ (engine.getEditGeneration(), before + 1);
    EXPECT_EQ (engine.copyPlan().parentBus[1], -1);
}

TEST_F (RoutingFixture, ACompressorHearsItsSidechainSourceInTheRender)
{
    const auto slot = addCompressor (1);
    ASSERT_TRUE (engine.setInsertSidechainSource (1, slot, 0));

    // Only track 0 plays; the compressor on the silent track 1 reacts to it.
    engine.noteOn (0, 48, 0, 1.0f);
    juce::AudioBuffer<float> out (2, 512);
    for (int b = 0; b < 8; ++b)
    {
        out.clear();
        engine.renderBlock (out);
    }

    float reduction = 0.0f;
    engine.visitInsert (1, slot, [&] (const InsertNode& node) {
        reduction = dynamic_cast<fx::NativeFxProcessor&> (*node.processor).gainReductionDb.load();
    });
    EXPECT_LT (reduction, -1.0f);
}
