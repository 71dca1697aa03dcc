// A real OSC peer: liblo's oscsend and oscdump over loopback against
// `vtool osc serve`, the commands read back from the saved song.
#include "control/OscTestSupport.h"
#include "document/ProjectSerializer.h"
#include "support/EngineTestSupport.h"
#include "support/ProcessOracles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

using namespace velmora;
using test::onPath;
using test::Spawned;
using test::waitFor;

namespace
{
// Gives each test a saved two-track song and a way to send OSC from another process. Spawned
// programs write to files in the scratch folder, and the tests follow them by polling those files.
class OscPeer : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        // A skip or a fatal failure in SetUp keeps the test body from running. This applies to
        // every test of the fixture, including those that send from their own sockets.
        if (! onPath ("oscsend") || ! onPath ("oscdump"))
            GTEST_SKIP() << "liblo-tools (oscsend, oscdump) are not installed";
        scratch().createDirectory();
        song = scratch().getChildFile ("in.velmora");
        ASSERT_TRUE (ProjectSerializer::saveToFile (test::synthSong (2), song));
    }

    // oscsend exits once its one datagram is out.
    void send (int port, const juce::StringArray& addressAndArgs)
    {
        juce::StringArray args { "oscsend", "127.0.0.1", juce::String (port) };
        args.addArray (addressAndArgs);
        // Waiting here makes successive calls send one after another. The assertion below returns
        // from this helper only, so after a failed send the calling test still goes on.
        Spawned oscsend (args, scratch().getChildFile ("oscsend.out"), scratch().getChildFile ("oscsend.err"));
        ASSERT_EQ (oscsend.wait(), 0) << scratch().getChildFile ("oscsend.err").loadFileAsString();
    }

    // Input for the server. Tests that check the saved result write to a different file, so what
    // they load back cannot be this one.
    juce::File song;
};
} // namespace

// Follows commands both ways: out of oscdump's text while the server runs, then out of the song it
// saves when stopped.
TEST_F (OscPeer, CommandsReachTheSongAndFeedbackReachesThePeer)
{
    const auto port = test::freeUdpPort(), feedbackPort = test::freeUdpPort();
    const auto dump = scratch().getChildFile ("dump.txt"), served = scratch().getChildFile ("serve.out"),
               out = scratch().getChildFile ("out.velmora");

    // Started ahead of the server, because the loaded song is announced once and later passes send
    // only changes. With -L oscdump flushes after each line; otherwise its output could sit in a
    // buffer while the test polls the file.
    Spawned oscdump ({ "oscdump", "-L", juce::String (feedbackPort) }, dump, scratch().getChildFile ("dump.err"));
    Spawned serve ({ VELMORA_VTOOL_PATH, "osc", "serve", song.getFullPathName(), "--port", juce::String (port),
                     "--send-port", juce::String (feedbackPort), "--save", out.getFullPathName() },
                   served, scratch().getChildFile ("serve.err"));
    // The server's JSON with its port is the sign that it is up. A datagram sent before the port
    // is bound would simply be lost.
    ASSERT_TRUE (waitFor ([&] { return served.loadFileAsString().contains ("osc_port"); }))
        << scratch().getChildFile ("serve.err").loadFileAsString();
    EXPECT_EQ (juce::JSON::parse (served.loadFileAsString())["osc_port"], juce::var (port));
    EXPECT_EQ (juce::JSON::parse (served.loadFileAsString())["feedback"], juce::var (true));

    // The first feedback pass announces the song as it was loaded.
    ASSERT_TRUE (waitFor ([&] { return dump.loadFileAsString().contains ("/velmora/track/2/solo i 0"); }));

    send (port, { "/velmora/ping" });
    send (port, { "/velmora/transport/bpm", "f", "140" });
    // The beat goes out as a string, yet is expected back as the float 8.000000, so this also
    // covers numbers sent as text.
    send (port, { "/velmora/transport/beat", "s", "8" });
    send (port, { "/velmora/track/1/volume", "f", "0.5" });
    send (port, { "/velmora/track/2/mute", "i", "1" });
    send (port, { "/velmora/track/3/mute", "i", "1" }); // no third track
    // Asks for every value, changed or not. The beat needs this: the transport is not playing, and
    // ordinary ticks send the beat only during playback.
    send (port, { "/velmora/query" });

    // These are lines as oscdump prints them: address, type tags, then values, with six decimals
    // for floats. Volume 0.5 also implies a gain of 20 * log10 (0.5), about -6.0206 dB.
    const juce::StringArray expected { "/velmora/pong", "/velmora/transport/bpm f 140.000000",
                                       "/velmora/transport/beat f 8.000000", "/velmora/track/1/volume f 0.500000",
                                       "/velmora/track/1/gain_db f -6.020600", "/velmora/track/2/mute i 1" };
    // The lines may come in any order and mixed with other feedback, so each poll rereads the
    // whole file and looks for every one of them.
    EXPECT_TRUE (waitFor ([&] {
        const auto text = dump.loadFileAsString();
        for (const auto& line : expected)
            if (! text.contains (line))
                return false;
        return true;
    })) << dump.loadFileAsString();
    // Checked only after the replies above have arrived; looking earlier would prove little, as
    // the feedback might still be on its way.
    EXPECT_FALSE (dump.loadFileAsString().contains ("/velmora/track/3/"));

    // The song is loaded only after the server has exited, so the file is complete by then.
    EXPECT_EQ (serve.stop (SIGTERM), 0) << scratch().getChildFile ("serve.err").loadFileAsString();
    Project saved;
    juce::String error;
    ASSERT_TRUE (ProjectSerializer::loadFromFile (out, saved, &error)) << error;
    EXPECT_EQ (saved.bpm, 140.0);
    // Still two tracks, so the command for track 3 created none. The assertion is fatal because
    // the lines below index both. OSC counts tracks from 1 and the vector from 0.
    ASSERT_EQ (saved.tracks.size(), 2u);
    EXPECT_NEAR (saved.tracks[0].gainDb, -6.0206, 1e-3);
    EXPECT_FALSE (saved.tracks[0].muted);
    EXPECT_TRUE (saved.tracks[1].muted);
}

TEST_F (OscPeer, WithoutFeedbackNothingComesBack)
{
    const auto port = test::freeUdpPort(), feedbackPort = test::freeUdpPort();
    const auto dump = scratch().getChildFile ("dump.txt"), served = scratch().getChildFile ("serve.out"),
               out = scratch().getChildFile ("out.velmora");

    // The listener runs although nothing should reach it; without one, silence would say nothing.
    Spawned oscdump ({ "oscdump", "-L", juce::String (feedbackPort) }, dump, scratch().getChildFile ("dump.err"));
    Spawned serve ({ VELMORA_VTOOL_PATH, "osc", "serve", song.getFullPathName(), "--port", juce::String (port),
                     "--send-port", juce::String (feedbackPort), "--no-feedback", "--save", out.getFullPathName() },
                   served, scratch().getChildFile ("serve.err"));
    ASSERT_TRUE (waitFor ([&] { return served.loadFileAsString().contains ("osc_port"); }));
    EXPECT_EQ (juce::JSON::parse (served.loadFileAsString())["feedback"], juce::var (false));

    // The first two would each draw a reply if feedback were on, and the third changes a value
    // that a feedback pass would report.
    send (port, { "/velmora/ping" });
    send (port, { "/velmora/query" });
    send (port, { "/velmora/track/2/pan", "f", "-0.5" });
    // oscsend has exited, so the datagrams are in the server's socket; once
    // the server has read them all, what they ask is queued on its message
    // thread, and the stop is queued behind it.
    ASSERT_TRUE (waitFor ([&] { return test::udpBytesWaitingOn (port) == 0; }));
    // Stopped with SIGINT here and SIGTERM in the other tests, so both signals must end the server
    // with exit code 0.
    EXPECT_EQ (serve.stop (SIGINT), 0);
    Project saved;
    ASSERT_TRUE (ProjectSerializer::loadFromFile (out, saved));
    // Shows that the commands were carried out, so the quiet peer is not explained by a server
    // that received nothing.
    EXPECT_FLOAT_EQ (saved.tracks[1].pan, -0.5f);
    // The peer was listening all along: its own probe is all it got.
    send (feedbackPort, { "/probe" });
    // Once the probe is in the dump, the listener is known to work, and the line count below can
    // be trusted to include what came before.
    ASSERT_TRUE (waitFor ([&] { return dump.loadFileAsString().contains ("/probe"); }));
    juce::StringArray lines;
    lines.addLines (dump.loadFileAsString().trim());
    EXPECT_EQ (lines.size(), 1) << dump.loadFileAsString();
}

TEST_F (OscPeer, TheMcpServerBesideItReadsWhatOscChanged)
{
    if (! onPath ("curl"))
        GTEST_SKIP() << "curl is not installed";
    const auto port = test::freeUdpPort();
    // MCP is reached over HTTP, so this needs a free TCP port. Listening on port 0 lets the system
    // choose one, and the socket is closed again so that the server can bind it.
    juce::StreamingSocket probe;
    ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
    const auto mcpPort = probe.getBoundPort();
    probe.close();

    const auto served = scratch().getChildFile ("serve.out");
    Spawned serve ({ VELMORA_VTOOL_PATH, "osc", "serve", song.getFullPathName(), "--port", juce::String (port),
                     "--no-feedback", "--mcp-port", juce::String (mcpPort) },
                   served, scratch().getChildFile ("serve.err"));
    ASSERT_TRUE (waitFor ([&] { return served.loadFileAsString().contains ("osc_port"); }))
        << scratch().getChildFile ("serve.err").loadFileAsString();
    EXPECT_EQ (juce::JSON::parse (served.loadFileAsString())["mcp_port"], juce::var (mcpPort));

    send (port, { "/velmora/transport/bpm", "f", "141" });
    send (port, { "/velmora/track/2/pan", "f", "-0.5" });

    // Polled: the datagrams may still be on their way to the message thread.
    const auto reply = scratch().getChildFile ("reply.json");
    // Hides the fixture's file of the same name from here on; the server has already been given
    // that path.
    juce::var song;
    EXPECT_TRUE (waitFor ([&] {
        Spawned curl ({ "curl", "-s", "-X", "POST", "http://127.0.0.1:" + juce::String (mcpPort) + "/mcp", "-H",
                        "Content-Type: application/json", "-d",
                        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_project","arguments":{}}})" },
                      reply, scratch().getChildFile ("curl.err"));
        // Without this wait the reply file could be parsed while curl is still writing it.
        curl.wait();
        // Parsed twice: the outer JSON is the JSON-RPC reply, and its text field holds the project
        // as another JSON document inside a string.
        song = juce::JSON::parse (juce::JSON::parse (reply.loadFileAsString())["result"]["content"][0]["text"].toString());
        // Both edits must show in the same reply. 141 and -0.5 are exact in binary floating point,
        // so comparing with == is sound even after the trip through a 32-bit float.
        return (double) song["bpm"] == 141.0 && (double) song["tracks"][1]["pan"] == -0.5;
    })) << reply.loadFileAsString();
    EXPECT_EQ (serve.stop (SIGTERM), 0);
}

// Raw datagrams from a socket of our own, with feedback to another; a ping's
// pong comes back only once everything sent before it has been carried out.
TEST_F (OscPeer, NoDatagramEndsTheServerAndNoneIsCarriedOutInPart)
{
    using namespace test::osc;
    // Stays bound for the whole test, since the server sends its feedback to this port and not
    // back to the socket that sent the command.
    juce::DatagramSocket feedback (false);
    ASSERT_TRUE (feedback.bindToPort (0, "127.0.0.1"));
    const auto port = test::freeUdpPort();
    const auto served = scratch().getChildFile ("serve.out"), out = scratch().getChildFile ("out.velmora");
    Spawned serve ({ VELMORA_VTOOL_PATH, "osc", "serve", song.getFullPathName(), "--port", juce::String (port),
                     "--send-port", juce::String (feedback.getBoundPort()), "--save", out.getFullPathName() },
                   served, scratch().getChildFile ("serve.err"));
    ASSERT_TRUE (waitFor ([&] { return served.loadFileAsString().contains ("osc_port"); }))
        << scratch().getChildFile ("serve.err").loadFileAsString();

    juce::DatagramSocket peer (false);
    const auto sendBytes = [&] (const Bytes& bytes) {
        // Confirms only that the whole datagram was handed to the network stack, not that the
        // server received it.
        EXPECT_EQ (peer.write ("127.0.0.1", port, bytes.data(), (int) bytes.size()), (int) bytes.size());
    };
    const auto pong = str ("/velmora/pong");
    // UDP may drop a datagram when a burst fills the server's socket, so the
    // ping goes again now and then until its pong comes.
    const auto pingAnswered = [&] {
        std::vector<uint8_t> buffer (65536);
        int polls = 0;
        return waitFor ([&] {
            // The ping goes out on polls 0, 25, 50 and so on, not on each one, which would add
            // needless traffic.
            if (polls++ % 25 == 0)
                sendBytes (message ("/velmora/ping", ""));
            // Empties the socket on each poll, because track and transport feedback arrives on it
            // too and must be read past to get to a pong.
            while (feedback.waitUntilReady (true, 0) == 1)
            {
                const auto n = feedback.read (buffer.data(), (int) buffer.size(), false);
                // The length is checked first, so a shorter datagram is not compared against bytes
                // left in the buffer by an earlier one.
                if (n >= (int) pong.size() && std::equal (pong.begin(), pong.end(), buffer.begin()))
                    return true;
            }
            return false;
        }, 30000);
    };

    // "/" followed by the lone byte 0xAF used to abort the process with heap corruption.
    sendBytes ({ 0x2f, 0xaf, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00 });
    ASSERT_TRUE (pingAnswered()) << "the server died: " << scratch().getChildFile ("serve.err").loadFileAsString();

    // Each would mute track 1 if any part of it were carried out.
    const auto mute = message ("/velmora/track/1/mute", "i", i32 (1));
    // Each row holds a readable mute command or its address, with the fault placed where a reader
    // acting too early would miss it. In the ",ib" row, for instance, the int 1 is complete and
    // only the blob after it promises bytes that are not there.
    const std::vector<Bytes> malformed {
        bundle ({ mute, message ("/velmora/x", "s", str ("\xff")) }),
        bundle ({ mute, { 0x2f, 0xaf, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00 } }),
        join ({ mute, i32 (0) }),
        join ({ str ("/velmora/track/1/mute"), str (",ib"), i32 (1), i32 (0x7fffffff) }),
        join ({ bundle ({ mute }), i32 (1024) }),
        join ({ str ("/velmora/track/1/mute"), str (",i") }),
        join ({ str ("/velmora/track/1/mute"), str ("i"), i32 (1) }),
        join ({ str ("/velmora/track/1/mute\xc3"), str (",i"), i32 (1) }),
    };
    for (const auto& bytes : malformed)
        sendBytes (bytes);
    // Random datagrams under the prefix found the old fault within about 170 tries.
    juce::Random random (61);
    const std::string prefix ("/velmora/");
    for (int i = 0; i < 500; ++i)
    {
        Bytes bytes (prefix.begin(), prefix.end());
        // The prefix has 9 bytes, so adding 3 plus a multiple of 4 gives totals from 12 to 72 that
        // always divide by four. Other lengths would be refused for their size alone and never get
        // to the address and type tag checks.
        const auto length = 3 + 4 * random.nextInt (16);
        for (int k = 0; k < length; ++k)
            bytes.push_back ((uint8_t) random.nextInt (256));
        sendBytes (bytes);
    }
    ASSERT_TRUE (pingAnswered()) << "the server died: " << scratch().getChildFile ("serve.err").loadFileAsString();

    // The address as sent decides: a trailing slash matches nothing.
    sendBytes (message ("/velmora/track/1/volume/", "f", f32 (0.25f)));
    // The counterpart to the line above: without the trailing slash the command must work, so an
    // unchanged track 1 is down to its address.
    sendBytes (message ("/velmora/track/2/volume", "f", f32 (0.5f)));
    ASSERT_TRUE (pingAnswered());

    EXPECT_EQ (serve.stop (SIGTERM), 0) << scratch().getChildFile ("serve.err").loadFileAsString();
    Project saved;
    juce::String error;
    ASSERT_TRUE (ProjectSerializer::loadFromFile (out, saved, &error)) << error;
    ASSERT_EQ (saved.tracks.size(), 2u);
    // One check for all the malformed datagrams, since none of them may have muted the track.
    EXPECT_FALSE (saved.tracks[0].muted);
    // Volume 0.25 would have left about -12.04 dB here.
    EXPECT_FLOAT_EQ (saved.tracks[0].gainDb, 0.0f);
    EXPECT_NEAR (saved.tracks[1].gainDb, -6.0206, 1e-3);
}

// Runs the program to its end for each bad option and checks exit code, error text and output
// together.
TEST_F (OscPeer, AFailedStartSaysWhyAndExitsNonZero)
{
    // Holds its port until the test ends, so the last row asks for one that is already in use.
    juce::DatagramSocket taken (false);
    ASSERT_TRUE (taken.bindToPort (0, "127.0.0.1"));
    const auto busy = taken.getBoundPort();

    struct Case
    {
        juce::StringArray options;
        juce::String message;
    };
    // Covers both ends of the range, 0 and 65536, and text that is no number, which gets the same
    // message as a number out of range. Where 9000 appears it is valid, so the other option must
    // be the one reported.
    const std::vector<Case> cases {
        { { "--port", "0" }, "The receive port must be 1-65535." },
        { { "--port", "9000", "--send-port", "65536" }, "The send port must be 1-65535." },
        { { "--port", "nine" }, "The receive port must be 1-65535." },
        { { "--port", "9000", "--mcp-port", "0" }, "--mcp-port must be a port number from 1 to 65535" },
        { { "--port", juce::String (busy) },
          "Could not listen for OSC on UDP port " + juce::String (busy) + ". Is another app using it?" },
    };
    for (const auto& c : cases)
    {
        juce::StringArray args { "osc", "serve", song.getFullPathName() };
        args.addArray (c.options);
        juce::String stdOut, stdErr;
        EXPECT_EQ (test::runVtool (args, &stdOut, &stdErr), 1) << c.message;
        // Only the end is compared, so the reason has to be the last line on stderr, whatever was
        // logged before it.
        EXPECT_TRUE (stdErr.endsWith (c.message + "\n")) << stdErr;
        // A failed start must print nothing here, because callers such as the tests above take
        // "osc_port" on this stream to mean that the server is listening.
        EXPECT_TRUE (stdOut.isEmpty());
    }
}
