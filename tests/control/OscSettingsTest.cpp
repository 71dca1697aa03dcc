#include "control/OscTestSupport.h"
#include "engine/AudioEngine.h"
#include "support/Polling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace velmora;
using sync::OscController;
using sync::OscSettings;

namespace
{
// The local address (hex, as the kernel lists it) of every UDP socket bound
// to `port`: "0100007F" is 127.0.0.1, "00000000" every interface.
juce::StringArray boundAddressesOf (int port)
{
    juce::StringArray lines, found;
    lines.addLines (juce::File ("/proc/net/udp").loadFileAsString());
    const auto suffix = ":" + juce::String::toHexString (port).toUpperCase().paddedLeft ('0', 4);
    for (const auto& line : lines)
    {
        const auto local = juce::StringArray::fromTokens (line.trim(), " ", {})[1];
        if (local.endsWith (suffix))
            found.add (local.upToFirstOccurrenceOf (":", false, false));
    }
    return found;
}

OscSettings settingsOn (int port, const juce::String& sendHost = "127.0.0.1")
{
    OscSettings s;
    s.receivePort = port;
    s.sendHost = sendHost;
    s.sendPort = 9001;
    return s;
}

struct Rig
{
    const juce::ScopedJuceInitialiser_GUI juce;
    AudioEngine engine { AudioEngine::Role::offline };
    std::shared_ptr<test::RecordingFeedbackPort::Log> sent = std::make_shared<test::RecordingFeedbackPort::Log>();
    OscController osc { engine, std::make_unique<test::RecordingFeedbackPort> (sent) };
};
} // namespace

TEST (OscSettings, BadPortsFailWithTheirMessageAndLeaveOscStopped)
{
    Rig rig;
    const auto port = test::freeUdpPort();

    struct Case
    {
        int receivePort, sendPort;
        bool feedback;
        const char* message;
    };
    const Case cases[] {
        { 0, 9001, true, "The receive port must be 1-65535." },
        { 65536, 9001, true, "The receive port must be 1-65535." },
        { -1, 0, true, "The receive port must be 1-65535." },
        { port, 0, true, "The send port must be 1-65535." },
        { port, 70000, false, "The send port must be 1-65535." }, // tested with feedback off too
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        juce::String error;
        ASSERT_TRUE (rig.osc.applySettings (settingsOn (port), error)) << error;
        ASSERT_TRUE (rig.osc.isReceiverConnected());

        auto bad = settingsOn (c.receivePort);
        bad.sendPort = c.sendPort;
        bad.feedback = c.feedback;
        EXPECT_FALSE (rig.osc.applySettings (bad, error));
        EXPECT_EQ (error, c.message);
        EXPECT_FALSE (rig.osc.isReceiverConnected());
        EXPECT_FALSE (rig.osc.isSenderConnected());
        EXPECT_FALSE (rig.osc.isTimerRunning());
        EXPECT_TRUE (boundAddressesOf (port).isEmpty()); // the running socket was closed
    }
}

TEST (OscSettings, ListensOnLoopbackUnlessThePeerIsElsewhere)
{
    struct Case
    {
        const char* sendHost;
        const char* bind;
    };
    const Case cases[] {
        { "127.0.0.1", "127.0.0.1" }, { "localhost", "127.0.0.1" }, { " LocalHost ", "127.0.0.1" },
        { "127.4.5.6", "127.0.0.1" }, { "::1", "127.0.0.1" },       { "", "127.0.0.1" },
        { "192.168.1.20", "" },       { "studio-tablet.local", "" }, { "127.0.0.1.example.net", "" },
        { "127.0.0.256", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sync::receiveBindAddress (c.sendHost), juce::String (c.bind)) << c.sendHost;

    // And the socket is bound where that says.
    Rig rig;
    const auto port = test::freeUdpPort();
    juce::String error;
    ASSERT_TRUE (rig.osc.applySettings (settingsOn (port), error)) << error;
    EXPECT_EQ (boundAddressesOf (port), juce::StringArray ({ "0100007F" }));
    ASSERT_TRUE (rig.osc.applySettings (settingsOn (port, "192.168.1.20"), error)) << error;
    EXPECT_EQ (boundAddressesOf (port), juce::StringArray ({ "00000000" }));
    rig.osc.stop();
    EXPECT_TRUE (boundAddressesOf (port).isEmpty());
}

TEST (OscSettings, APortInUseIsReportedAndNeverShared)
{
    Rig rig;
    const auto port = test::freeUdpPort();
    juce::String error;

    {
        // Another program's socket, with address reuse on as JUCE sets it.
        juce::DatagramSocket other (false);
        ASSERT_TRUE (other.bindToPort (port, "127.0.0.1"));
        EXPECT_FALSE (rig.osc.applySettings (settingsOn (port), error));
        EXPECT_EQ (error, "Could not listen for OSC on UDP port " + juce::String (port) + ". Is another app using it?");
        EXPECT_FALSE (rig.osc.isReceiverConnected());
        EXPECT_FALSE (rig.osc.isTimerRunning());
    }

    // Once we hold it, nobody binds beside us either.
    ASSERT_TRUE (rig.osc.applySettings (settingsOn (port), error)) << error;
    juce::DatagramSocket late (false);
    EXPECT_FALSE (late.bindToPort (port, "127.0.0.1"));
    EXPECT_FALSE (late.bindToPort (port));
}

TEST (OscSettings, ApplyingWhileRunningRestartsWithAnEmptyCache)
{
    Rig rig;
    const auto port = test::freeUdpPort();
    juce::String error;
    ASSERT_TRUE (rig.osc.applySettings (settingsOn (port), error)) << error;
    EXPECT_TRUE (rig.osc.isTimerRunning());
    for (int t = 0; t < 3; ++t)
        rig.osc.timerCallback();
    const auto firstPass = rig.sent->size();
    ASSERT_GT (firstPass, 2u);
    rig.osc.timerCallback();
    ASSERT_EQ (rig.sent->size(), firstPass); // nothing changed

    // The same port again: the old socket is gone before the new bind.
    auto moved = settingsOn (port);
    moved.sendPort = 9100;
    ASSERT_TRUE (rig.osc.applySettings (moved, error)) << error;
    EXPECT_EQ (rig.osc.getSettings().sendPort, 9100);
    rig.sent->clear();
    for (int t = 0; t < 3; ++t)
        rig.osc.timerCallback();
    EXPECT_EQ (rig.sent->size(), firstPass);
}

// JUCE parses a datagram's nested bundles before the controller sees them;
// the deepest nesting one datagram can carry must neither crash the receiver
// nor the walk, and the message at the bottom still counts.
TEST (OscSettings, ADatagramOfBundlesNestedAsDeepAsItCanHoldIsHandled)
{
    Rig rig;
    const auto port = test::freeUdpPort();
    juce::String error;
    ASSERT_TRUE (rig.osc.applySettings (settingsOn (port), error)) << error;

    // "#bundle\0", a time tag and one element's size per level, then the query.
    juce::MemoryOutputStream message;
    message.write ("/velmora/query\0\0", 16);
    message.write (",\0\0\0", 4);

    const size_t perLevel = 8 + 8 + 4;
    const size_t limit = 65507; // the largest UDP payload over IPv4
    const auto levels = (limit - message.getDataSize()) / perLevel;
    juce::MemoryBlock datagram;
    {
        std::vector<char> bytes (levels * perLevel + message.getDataSize());
        auto writeBigEndian = [&] (size_t at, uint32_t v) {
            bytes[at] = (char) (v >> 24);
            bytes[at + 1] = (char) (v >> 16);
            bytes[at + 2] = (char) (v >> 8);
            bytes[at + 3] = (char) v;
        };
        for (size_t level = 0; level < levels; ++level)
        {
            const auto at = level * perLevel;
            std::memcpy (&bytes[at], "#bundle\0", 8);
            writeBigEndian (at + 8, 0);
            writeBigEndian (at + 12, 1); // "immediately"
            writeBigEndian (at + 16, (uint32_t) (bytes.size() - at - perLevel));
        }
        std::memcpy (&bytes[levels * perLevel], message.getData(), message.getDataSize());
        datagram.append (bytes.data(), bytes.size());
    }
    ASSERT_LE (datagram.getSize(), limit);

    juce::DatagramSocket peer (false);
    ASSERT_EQ (peer.write ("127.0.0.1", port, datagram.getData(), (int) datagram.getSize()), (int) datagram.getSize());

    rig.osc.stopTimer(); // only the query may send
    // JUCE copies each level's rest while it parses, so this one datagram takes
    // seconds; a sanitizer build beside the fuzzers takes far longer.
    const auto deadline = juce::Time::getMillisecondCounter() + 90000;
    while (rig.sent->empty() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_FALSE (rig.sent->empty()) << levels << " levels never arrived";
    EXPECT_EQ (rig.sent->front().getAddressPattern().toString(), "/velmora/transport/playing");
}

// Every query sends back the whole transport and every track, so one bundle
// of thousands must not become thousands of feedback passes towards the
// feedback host: a datagram gets one pass and one pong at most, the rest is
// counted as dropped, and its other commands are carried out as ever.
TEST (OscSettings, ADatagramIsAnsweredWithOneFeedbackPassAndOnePongAtMost)
{
    Rig rig;
    const auto port = test::freeUdpPort();
    juce::String error;
    ASSERT_TRUE (rig.osc.applySettings (settingsOn (port), error)) << error;
    rig.osc.stopTimer(); // only what the datagram asks for may send

    int tracks = 0;
    rig.engine.readProject ([&] (const Project& p) { tracks = (int) p.tracks.size(); });
    ASSERT_GT (tracks, 0);

    constexpr int queries = 2000, pings = 400;
    auto datagram = test::osc::join ({ test::osc::str ("#bundle"), test::osc::i32 (0), test::osc::i32 (1) });
    const auto add = [&] (const test::osc::Bytes& element) {
        const auto size = test::osc::i32 ((uint32_t) element.size());
        datagram.insert (datagram.end(), size.begin(), size.end());
        datagram.insert (datagram.end(), element.begin(), element.end());
    };
    for (int i = 0; i < queries; ++i)
        add (test::osc::message ("/velmora/query", ""));
    for (int i = 0; i < pings; ++i)
        add (test::osc::message ("/velmora/ping", ""));
    add (test::osc::message ("/velmora/track/1/gain_db", "f", test::osc::f32 (-7.5f)));
    ASSERT_LE (datagram.size(), (size_t) 65507);

    juce::DatagramSocket peer (false);
    ASSERT_EQ (peer.write ("127.0.0.1", port, datagram.data(), (int) datagram.size()), (int) datagram.size());

    // The fader command comes last, so once it has landed the whole datagram has been handled.
    const auto landed = [&] {
        float gain = 0.0f;
        rig.engine.readProject ([&] (const Project& p) { gain = p.tracks[0].gainDb; });
        return gain == -7.5f;
    };
    ASSERT_TRUE (test::pumpUntil (landed));

    const auto count = [&] (const juce::String& address) {
        return std::count_if (rig.sent->begin(), rig.sent->end(), [&] (const juce::OSCMessage& m) {
            return m.getAddressPattern().toString() == address;
        });
    };
    EXPECT_EQ (count ("/velmora/pong"), 1);
    EXPECT_EQ (count ("/velmora/transport/playing"), 1);
    EXPECT_EQ (count ("/velmora/track/1/gain_db"), 1);
    // One forced pass: three transport values and five per track, and the pong.
    EXPECT_EQ (rig.sent->size(), (size_t) (3 + 5 * tracks + 1));
    EXPECT_EQ (rig.osc.getDroppedFeedbackRequests(), (uint64_t) (queries - 1 + pings - 1));
}

// Datagrams that arrive faster than the message thread carries them out fill
// its queue: what fits is carried out in order, the rest is counted and
// logged, and messages outside the command table take no room at all.
TEST (OscSettings, AFullQueueCarriesOutWhatFitsAndCountsTheRest)
{
    Rig rig;
    const auto port = test::freeUdpPort();
    juce::String error;
    ASSERT_TRUE (rig.osc.applySettings (settingsOn (port), error)) << error;
    rig.osc.stopTimer();

    juce::DatagramSocket peer (false);
    const auto send = [&] (const test::osc::Bytes& datagram) {
        ASSERT_LE (datagram.size(), (size_t) 65507);
        ASSERT_EQ (peer.write ("127.0.0.1", port, datagram.data(), (int) datagram.size()), (int) datagram.size());
    };
    const auto bundleOf = [] (int count, const std::function<test::osc::Bytes (int)>& element) {
        auto datagram = test::osc::join ({ test::osc::str ("#bundle"), test::osc::i32 (0), test::osc::i32 (1) });
        for (int i = 0; i < count; ++i)
        {
            const auto bytes = element (i);
            const auto size = test::osc::i32 ((uint32_t) bytes.size());
            datagram.insert (datagram.end(), size.begin(), size.end());
            datagram.insert (datagram.end(), bytes.begin(), bytes.end());
        }
        return datagram;
    };
    const auto gain = [] (int i) {
        return test::osc::message ("/velmora/track/1/gain_db", "f", test::osc::f32 ((float) -(i % 100)));
    };
    const auto gainNow = [&] {
        float db = 0.0f;
        rig.engine.readProject ([&] (const Project& p) { db = p.tracks[0].gainDb; });
        return db;
    };

    // 4,097 messages of no command, then a fader move: the move is made.
    send (bundleOf (4098, [] (int i) { return i < 4097 ? test::osc::message ("/x", "") : test::osc::message ("/velmora/track/1/gain_db", "f", test::osc::f32 (-7.5f)); }));
    ASSERT_TRUE (test::pumpUntil ([&] { return gainNow() == -7.5f; }));
    EXPECT_EQ (rig.osc.getDroppedMessages(), 0u);

    // Three datagrams of two queries and 1,500 fader moves while the message
    // thread is busy: one query of each is dropped as it arrives, which shows
    // the datagram was taken before the next is sent; of the 4,503 commands
    // left, the first 4,096 are carried out and the other 407 dropped.
    test::CapturedLog log;
    for (int d = 0; d < 3; ++d)
    {
        send (bundleOf (1502, [&] (int i) { return i < 2 ? test::osc::message ("/velmora/query", "") : gain (d * 1500 + i - 2); }));
        ASSERT_TRUE (test::waitUntil ([&] { return rig.osc.getDroppedFeedbackRequests() == (uint64_t) d + 1; }));
    }
    EXPECT_EQ (rig.osc.getDroppedMessages(), 407u);
    ASSERT_TRUE (test::pumpUntil ([&] { return gainNow() == (float) -(4092 % 100); })) << gainNow();

    rig.osc.timerCallback();
    EXPECT_TRUE (log.lines.contains ("OSC: 407 messages dropped (407 in all): at most 4096 wait to be carried out"))
        << log.lines.joinIntoString ("\n");
}

