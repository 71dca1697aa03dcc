// How the channel mix treats silent tracks' sends, and what a stop request
// ends besides the song's own voices.
#include "engine/AudioEngine.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace
{
constexpr int kBlock = 512;
constexpr int kTail = 3 * 44100; // three seconds at the offline engine's rate

Project songWithOneSynthTrack()
{
    Project project;
    project.tracks.clear();
    Track track;
    track.id = 1;
    track.name = "Track 1";
    project.tracks.push_back (track);
    Instrument synth;
    synth.kind = InstrumentKind::Synth;
    project.instruments = { synth };
    project.masterGainDb = 0.0f;
    project.globalFx.assign ((size_t) kNumGlobalFxSlots, InsertSlotConfig {});
    return project;
}

struct ChannelMixRequests : ::testing::Test
{
    ChannelMixRequests() { engine.loadProject (songWithOneSynthTrack()); }

    float render (int blocks)
    {
        float peak = 0.0f;
        juce::AudioBuffer<float> out (2, kBlock);
        for (int b = 0; b < blocks; ++b)
        {
            out.clear();
            engine.renderBlock (out);
            peak = juce::jmax (peak, out.getMagnitude (0, kBlock));
        }
        return peak;
    }

    int tailOfSlot0()
    {
        int tail = -1;
        engine.visitGlobalFxSlot (0, [&] (const GlobalFxSlotRuntime& slot) { tail = slot.tailSamplesLeft; });
        return tail;
    }

    void setMuted (bool muted)
    {
        engine.mutateProject ([muted] (Project& p) { p.tracks[0].muted = muted; });
    }

    AudioEngine engine { AudioEngine::Role::offline };
};
} // namespace

TEST_F (ChannelMixRequests, AMutedTrackFeedsItsSendsOnlyWhileItFadesOut)
{
    juce::String error;
    ASSERT_TRUE (engine.setGlobalFxSlot (0, "velmora.fx.utility", error)) << error;
    engine.mutateProject ([] (Project& p) {
        p.tracks[0].setSendLevel (0, 1.0f);
        p.tracks[0].muted = true;
    });
    engine.noteOn (0, 48, 0, 0.9f);

    // Muted from the first block on: nothing reaches the slot, so it never starts.
    EXPECT_LT (render (4), 0.000001f);
    EXPECT_EQ (tailOfSlot0(), 0);

    setMuted (false);
    EXPECT_GT (render (2), 0.01f);
    EXPECT_EQ (tailOfSlot0(), kTail - kBlock);

    // The block that fades the track out still feeds the slot; after it the
    // slot only runs out its tail.
    setMuted (true);
    render (1);
    EXPECT_EQ (tailOfSlot0(), kTail - kBlock);
    render (5);
    EXPECT_EQ (tailOfSlot0(), kTail - 6 * kBlock);
}

TEST_F (ChannelMixRequests, AnAllNotesOffRequestEndsTheBrowserPreview)
{
    juce::AudioBuffer<float> sound (2, 44100);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (sound.getWritePointer (c), 0.5f, sound.getNumSamples());
    ASSERT_TRUE (engine.previewAudioBuffer (sound, 44100.0, 0, sound.getNumSamples()));

    EXPECT_NEAR (render (1), 0.36f, 0.001f); // the preview plays at 0.72
    EXPECT_TRUE (engine.isPreviewPlaying());

    engine.requestAllNotesOff (false);
    EXPECT_LT (render (1), 0.000001f);
    EXPECT_FALSE (engine.isPreviewPlaying());
    EXPECT_EQ (engine.getPreviewDisplayPosition(), -1.0);
}

TEST_F (ChannelMixRequests, AStopEndsTheSendEffectsEchoesAPauseLetsThemRing)
{
    struct Case
    {
        const char* what;
        bool stop;
        bool echoes;
    };
    const Case cases[] = { { "a pause", false, true }, { "a stop", true, false } };
    for (const auto& c : cases)
    {
        engine.loadProject (songWithOneSynthTrack());
        juce::String error;
        ASSERT_TRUE (engine.setGlobalFxSlot (0, "velmora.fx.delay", error)) << error;
        engine.mutateProject ([] (Project& p) { p.tracks[0].setSendLevel (0, 1.0f); });
        engine.noteOn (0, 48, 0, 0.9f);
        ASSERT_GT (render (10), 0.01f) << c.what;

        engine.setPlaying (true);
        if (c.stop)
            engine.stop();
        else
            engine.setPlaying (false);

        const auto after = render (3 * 44100 / kBlock); // longer than the longest delay time
        if (c.echoes)
            EXPECT_GT (after, 0.001f) << c.what;
        else
            EXPECT_LT (after, 0.000001f) << c.what;
    }
}
