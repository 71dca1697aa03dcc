// How the channel mix treats silent tracks' sends, and what a stop request
// ends besides the song's own voices.
#include "engine/AudioEngine.h"
#include "tests/support/EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace
{
constexpr int kBlock = 512;
constexpr int kTail = 3 * 44100; // three seconds at the offline engine's rate

struct ChannelMixRequests : ::testing::Test
{
    ChannelMixRequests() { engine.loadProject (test::synthSong (1)); }

    float render (int blocks)
    {
        return test::renderPeak (engine, blocks, kBlock);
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
        engine.loadProject (test::synthSong (1));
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

namespace
{
// Renders a synth note on track 0 for a few blocks into a buffer of the given
// channel count; the song may be adjusted before it loads.
juce::AudioBuffer<float> renderNote (int channels, const std::function<void (Project&)>& edit,
                                     const char* globalEffect = nullptr)
{
    AudioEngine engine (AudioEngine::Role::offline);
    auto song = test::synthSong (1);
    edit (song);
    engine.loadProject (song);
    if (globalEffect != nullptr)
    {
        juce::String error;
        EXPECT_TRUE (engine.setGlobalFxSlot (0, globalEffect, error)) << error;
    }
    engine.noteOn (0, 48, 0, 0.3f);

    constexpr int blocks = 6;
    juce::AudioBuffer<float> all (channels, blocks * kBlock), out (channels, kBlock);
    for (int b = 0; b < blocks; ++b)
    {
        out.clear();
        engine.renderBlock (out);
        for (int c = 0; c < channels; ++c)
            all.copyFrom (c, b * kBlock, out, c, 0, kBlock);
    }
    return all;
}

float rmsRatio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel)
{
    const auto n = a.getNumSamples();
    return a.getRMSLevel (channel, 0, n) / juce::jmax (b.getRMSLevel (channel, 0, n), 1.0e-12f);
}
} // namespace

TEST (ChannelMix, FaderSettingsAreClampedToMinus60AndPlus12Decibels)
{
    const auto at = [] (float db) {
        return renderNote (2, [db] (Project& p) {
            p.tracks[0].gainDb = db;
            p.masterGainDb = -24.0f; // keeps +12 dB clear of the soft clip
        });
    };
    const auto reference = at (0.0f);
    ASSERT_GT (reference.getMagnitude (0, 0, reference.getNumSamples()), 0.0001f);

    struct Case
    {
        float db, gain;
    };
    for (const auto& c : { Case { -60.0f, 0.001f }, Case { -80.0f, 0.001f }, Case { 12.0f, 3.98107f }, Case { 20.0f, 3.98107f } })
        EXPECT_NEAR (rmsRatio (at (c.db), reference, 0) / c.gain, 1.0f, 0.002f) << "fader at " << c.db << " dB";
}

TEST (ChannelMix, AMonoOutputGetsTheLeftChannelAndNoEffectReturns)
{
    const auto song = [] (Project& p) {
        p.tracks[0].pan = -1.0f; // everything on channel 0
        p.tracks[0].gainDb = -12.0f;
        p.tracks[0].setSendLevel (0, 1.0f);
    };
    const auto stereo = renderNote (2, song, "velmora.fx.utility");
    const auto mono = renderNote (1, song, "velmora.fx.utility");
    ASSERT_GT (mono.getMagnitude (0, 0, mono.getNumSamples()), 0.001f);

    // In stereo the slot's return doubles channel 0; the mono output has the dry track alone.
    EXPECT_NEAR (rmsRatio (stereo, mono, 0), 2.0f, 0.01f);
    EXPECT_LT (stereo.getMagnitude (1, 0, stereo.getNumSamples()), 1.0e-6f);
}
