#include "control/OscTestSupport.h"
#include "engine/AudioEngine.h"
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using sync::OscController;

namespace
{
// A running controller over a two-track song whose feedback is recorded;
// ticks are driven by hand, never by the real timer.
struct FeedbackRig
{
    explicit FeedbackRig (bool feedback = true)
    {
        engine.loadProject (test::synthSong (2));
        auto port = std::make_unique<test::RecordingFeedbackPort> (sent);
        osc = std::make_unique<OscController> (engine, std::move (port));
        sync::OscSettings settings;
        settings.receivePort = test::freeUdpPort();
        settings.feedback = feedback;
        juce::String error;
        started = osc->applySettings (settings, error);
        osc->stopTimer(); // the test is the clock
    }

    // What went out since the last call.
    juce::StringArray take()
    {
        juce::StringArray lines;
        for (const auto& m : *sent)
            lines.add (test::describe (m));
        sent->clear();
        return lines;
    }

    juce::StringArray tick()
    {
        osc->timerCallback();
        return take();
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    AudioEngine engine { AudioEngine::Role::offline };
    std::shared_ptr<test::RecordingFeedbackPort::Log> sent = std::make_shared<test::RecordingFeedbackPort::Log>();
    std::unique_ptr<OscController> osc;
    bool started = false;
};

juce::StringArray trackLines (int track, const char* gainDb, const char* volume, const char* pan, int mute, int solo)
{
    const auto base = "/velmora/track/" + juce::String (track);
    return { base + "/gain_db f" + gainDb, base + "/volume f" + volume, base + "/pan f" + pan,
             base + "/mute i" + juce::String (mute), base + "/solo i" + juce::String (solo) };
}

juce::StringArray concat (std::initializer_list<juce::StringArray> parts)
{
    juce::StringArray all;
    for (const auto& p : parts)
        all.addArray (p);
    return all;
}
} // namespace

TEST (OscFeedback, TransportEveryTickTracksEveryThirdOnlyWhatChanged)
{
    FeedbackRig rig;
    ASSERT_TRUE (rig.started);
    ASSERT_TRUE (rig.osc->isSenderConnected());

    const juce::StringArray transport { "/velmora/transport/playing i0", "/velmora/transport/bpm f128.0000" };
    const auto silentTracks = concat ({ trackLines (1, "0.0000", "1.0000", "0.0000", 0, 0),
                                        trackLines (2, "0.0000", "1.0000", "0.0000", 0, 0) });

    // The cache starts empty, so the first pass of each kind sends everything;
    // the beat only while playing.
    EXPECT_EQ (rig.tick(), transport);
    EXPECT_EQ (rig.tick(), juce::StringArray());
    EXPECT_EQ (rig.tick(), silentTracks);
    EXPECT_EQ (rig.tick(), juce::StringArray());

    // A change below the threshold stays unsent; one at it goes, with the
    // value it implies.
    rig.engine.mutateProject ([] (Project& p) { p.tracks[1].pan = 0.00005f; });
    rig.tick();
    EXPECT_EQ (rig.tick(), juce::StringArray());
    rig.engine.mutateProject ([] (Project& p) { p.tracks[1].pan = 0.5f; p.tracks[0].gainDb = -6.0206f; p.tracks[0].muted = true; });
    rig.tick();
    EXPECT_EQ (rig.tick(), juce::StringArray());
    EXPECT_EQ (rig.tick(), juce::StringArray ({ "/velmora/track/1/gain_db f-6.0206", "/velmora/track/1/volume f0.5000",
                                                 "/velmora/track/1/mute i1", "/velmora/track/2/pan f0.5000" }));

    // Transport values go at the next tick, and the beat streams while playing.
    rig.engine.setBpm (140.0);
    rig.engine.setPositionBeats (2.0);
    rig.engine.play();
    EXPECT_EQ (rig.tick(), juce::StringArray ({ "/velmora/transport/playing i1", "/velmora/transport/bpm f140.0000",
                                                 "/velmora/transport/beat f2.0000" }));
    rig.engine.setPositionBeats (2.00005);
    EXPECT_EQ (rig.tick(), juce::StringArray());
    rig.engine.setPositionBeats (3.0);
    EXPECT_EQ (rig.tick(), juce::StringArray ({ "/velmora/transport/beat f3.0000" }));

    // A query sends every value, changed or not, and is no tick: the track
    // values still come at the third tick after the last one.
    rig.osc->handleMessage (test::oscMessage ("/velmora/query"));
    EXPECT_EQ (rig.take(), concat ({ { "/velmora/transport/playing i1", "/velmora/transport/bpm f140.0000",
                                       "/velmora/transport/beat f3.0000" },
                                     trackLines (1, "-6.0206", "0.5000", "0.0000", 1, 0),
                                     trackLines (2, "0.0000", "1.0000", "0.5000", 0, 0) }));
    rig.engine.mutateProject ([] (Project& p) { p.tracks[1].solo = true; });
    EXPECT_EQ (rig.tick(), juce::StringArray());
    EXPECT_EQ (rig.tick(), juce::StringArray());
    EXPECT_EQ (rig.tick(), juce::StringArray ({ "/velmora/track/2/solo i1" }));

    // Silence reads as volume 0, not as the tiny gain -100 dB stands for.
    rig.engine.mutateProject ([] (Project& p) { p.tracks[1].gainDb = -100.0f; });
    rig.tick();
    rig.tick();
    EXPECT_EQ (rig.tick(), juce::StringArray ({ "/velmora/track/2/gain_db f-100.0000", "/velmora/track/2/volume f0.0000" }));
}

TEST (OscFeedback, ANaNAlwaysCountsAsChanged)
{
    FeedbackRig rig;
    rig.engine.mutateProject ([] (Project& p) { p.tracks.resize (1); p.tracks[0].pan = std::nanf (""); });
    rig.tick();
    rig.tick();
    EXPECT_TRUE (rig.tick().contains ("/velmora/track/1/pan fnan"));
    rig.tick();
    rig.tick();
    EXPECT_EQ (rig.tick(), juce::StringArray ({ "/velmora/track/1/pan fnan" }));
}

TEST (OscFeedback, PongAndLinkValues)
{
    FeedbackRig rig;
    rig.osc->handleMessage (test::oscMessage ("/velmora/ping"));
    EXPECT_EQ (rig.take(), juce::StringArray ({ "/velmora/pong" }));
    rig.osc->handleMessage (test::oscMessage ("/velmora//ping"));
    rig.osc->handleMessage (test::oscMessage ("/velmora/ping/x"));
    EXPECT_EQ (rig.take(), juce::StringArray());

    // The tempo-sync link is never available, so nothing about it goes out.
    rig.osc->handleMessage (test::oscMessage ("/velmora/query"));
    EXPECT_FALSE (rig.take().joinIntoString ("\n").contains ("/link/"));
}

TEST (OscFeedback, WithFeedbackOffCommandsWorkAndNothingGoesBack)
{
    FeedbackRig rig (false);
    ASSERT_TRUE (rig.started);
    EXPECT_FALSE (rig.osc->isSenderConnected());

    rig.osc->handleMessage (test::oscMessage ("/velmora/transport/bpm", { juce::OSCArgument (100.0f) }));
    rig.osc->handleMessage (test::oscMessage ("/velmora/ping"));
    rig.osc->handleMessage (test::oscMessage ("/velmora/query"));
    for (int t = 0; t < 6; ++t)
        rig.tick();
    EXPECT_TRUE (rig.sent->empty());
    rig.engine.readProject ([] (const Project& p) { EXPECT_EQ (p.bpm, 100.0); });
}

TEST (OscFeedback, TrackEditsRefreshTheViewsOncePerTick)
{
    FeedbackRig rig;
    int refreshes = 0;
    rig.osc->onProjectChanged = [&] { ++refreshes; };

    rig.osc->handleMessage (test::oscMessage ("/velmora/track/1/pan", { juce::OSCArgument (0.5f) }));
    rig.osc->handleMessage (test::oscMessage ("/velmora/track/2/mute", { juce::OSCArgument (1.0f) }));
    EXPECT_EQ (refreshes, 0); // only the timer refreshes
    rig.tick();
    EXPECT_EQ (refreshes, 1);
    rig.tick();
    EXPECT_EQ (refreshes, 1);

    // Commands that edit no track, and track commands that are ignored, ask for none.
    rig.osc->handleMessage (test::oscMessage ("/velmora/transport/bpm", { juce::OSCArgument (100.0f) }));
    rig.osc->handleMessage (test::oscMessage ("/velmora/track/3/pan", { juce::OSCArgument (0.5f) }));
    rig.tick();
    EXPECT_EQ (refreshes, 1);
}

// However many queries arrive, the feedback host gets at most 2,048 messages
// a second; the rest is counted and logged, and values held back go out on
// a later pass.
TEST (OscFeedback, FeedbackKeepsToItsBudgetPerSecond)
{
    FeedbackRig rig;
    ASSERT_TRUE (rig.started);
    constexpr int queries = 200, perPass = 3 + 5 * 2;
    test::CapturedLog log;

    const auto start = juce::Time::getMillisecondCounter();
    for (int i = 0; i < queries; ++i)
        rig.osc->handleMessage (test::oscMessage ("/velmora/query"));
    const bool withinOneSecond = juce::Time::getMillisecondCounter() - start < 1000;

    const auto sent = rig.sent->size();
    EXPECT_EQ (sent + rig.osc->getUnsentFeedback(), (uint64_t) (queries * perPass));
    if (withinOneSecond)
    {
        EXPECT_EQ (sent, 2048u);
        rig.osc->timerCallback();
        EXPECT_TRUE (log.lines.contains ("OSC: " + juce::String (queries * perPass - 2048) + " feedback messages not sent ("
                                         + juce::String (queries * perPass - 2048) + " in all): at most 2048 go out a second"))
            << log.lines.joinIntoString ("\n");
    }
    else
        EXPECT_LE (sent, 2u * 2048u);
}

