// `vtool mcp serve` against clients that hold on: one that trickles its request
// and an export that renders for a long time. Neither may keep the others
// waiting, and a stop request ends the export and removes its partial file.
#include "HoldingClients.h"
#include "document/ProjectSerializer.h"
#include "support/EngineTestSupport.h"
#include "support/ProcessOracles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <csignal>
#include <future>
#include <thread>

using namespace velmora;
using test::Spawned;
using test::waitFor;

namespace
{
std::string post (const std::string& body)
{
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
           + std::to_string (body.size()) + "\r\n\r\n" + body;
}

std::string toolCall (const std::string& name, const std::string& arguments)
{
    return post (R"({"jsonrpc": "2.0", "id": 7, "method": "tools/call", "params": {"name": ")" + name
                 + R"(", "arguments": )" + arguments + "}}");
}

// The whole response, read until the server closes; empty when none came
// within `waitMs`.
std::string exchange (int port, const std::string& request, int waitMs)
{
    juce::StreamingSocket socket;
    if (! socket.connect ("127.0.0.1", port, 5000))
        return {};
    socket.write (request.data(), (int) request.size());
    std::string response;
    char buffer[4096];
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) waitMs;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        if (socket.waitUntilReady (true, 100) != 1)
            continue;
        const auto count = socket.read (buffer, sizeof (buffer), false);
        if (count <= 0)
            return response;
        response.append (buffer, (size_t) count);
    }
    return {};
}

// The tool's text, or empty when the reply is no tool result.
juce::String toolText (const std::string& response)
{
    const auto at = response.find ("\r\n\r\n");
    if (at == std::string::npos)
        return {};
    return juce::JSON::parse (juce::String (response.substr (at + 4)))["result"]["content"][0]["text"].toString();
}

class McpServeHold : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        scratch().createDirectory();
        song = scratch().getChildFile ("song.velmora");
        saved = scratch().getChildFile ("saved.velmora");
    }

    void serve (const Project& project)
    {
        ASSERT_TRUE (ProjectSerializer::saveToFile (project, song));
        juce::StreamingSocket probe;
        ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
        port = probe.getBoundPort();
        probe.close();
        server = std::make_unique<Spawned> (
            juce::StringArray { VELMORA_VTOOL_PATH, "mcp", "serve", song.getFullPathName(), "--port", juce::String (port),
                                "--save", saved.getFullPathName() },
            scratch().getChildFile ("serve.out"), scratch().getChildFile ("serve.err"));
        ASSERT_TRUE (waitFor ([&] { return scratch().getChildFile ("serve.out").loadFileAsString().contains ("listening"); }))
            << scratch().getChildFile ("serve.err").loadFileAsString();
    }

    // Sends the signal and waits for the exit, at most `waitMs`; -2 when the
    // process is still running then.
    int stopServer (int signal, int waitMs)
    {
        auto stopped = std::async (std::launch::async, [&] { return server->stop (signal); });
        if (stopped.wait_for (std::chrono::milliseconds (waitMs)) != std::future_status::ready)
        {
            ::kill (server->pid, SIGKILL);
            stopped.wait();
            return -2;
        }
        return stopped.get();
    }

    juce::File song, saved;
    int port = 0;
    std::unique_ptr<Spawned> server;
};
} // namespace

TEST_F (McpServeHold, ATricklingClientIsClosedAndOthersAreServedMeanwhile)
{
    serve (test::synthSong (1));

    // One byte a second is the behaviour under test: the client keeps making
    // just enough progress that no single wait for a byte ever runs out.
    const auto slowRequest = toolCall ("add_track", R"({"type": "tracker"})");
    std::atomic<int> sent { 0 };
    std::atomic<bool> closedByServer { false };
    std::string slowReply;
    std::thread slow ([&] {
        juce::StreamingSocket socket;
        if (! socket.connect ("127.0.0.1", port, 5000))
            return;
        for (const auto byte : slowRequest)
        {
            if (::send (socket.getRawSocketHandle(), &byte, 1, MSG_NOSIGNAL) != 1)
                break;
            ++sent;
            // The trickle interval, which also notices the server closing.
            if (socket.waitUntilReady (true, 1000) == 1)
            {
                char buffer[1024];
                int count;
                while ((count = socket.read (buffer, sizeof (buffer), false)) > 0)
                    slowReply.append (buffer, (size_t) count);
                break;
            }
        }
        closedByServer = sent < (int) slowRequest.size();
    });

    ASSERT_TRUE (waitFor ([&] { return sent >= 2; }));
    const auto ping = exchange (port, post (R"({"jsonrpc": "2.0", "id": 1, "method": "ping"})"), 30000);
    const bool slowStillOpen = ! closedByServer && sent < (int) slowRequest.size();
    EXPECT_EQ (ping.rfind ("HTTP/1.1 200 OK\r\n", 0), 0u) << ping;
    EXPECT_TRUE (slowStillOpen) << "the ping was answered only after the trickling client had gone";

    slow.join();
    EXPECT_TRUE (closedByServer) << "the server kept reading a request that never ends";
    EXPECT_EQ (slowReply.rfind ("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << slowReply;

    EXPECT_EQ (stopServer (SIGTERM, 30000), 0) << scratch().getChildFile ("serve.err").loadFileAsString();
    Project after;
    ASSERT_TRUE (ProjectSerializer::loadFromFile (saved, after));
    EXPECT_EQ (after.tracks.size(), 1u);
}

TEST_F (McpServeHold, ALongExportAnswersOthersAndAStopCancelsItWithoutLeavingAFile)
{
    // A clip 100,000 beats long: about fourteen hours of audio to render.
    auto project = test::synthSong (1);
    auto* pattern = project.addPattern ("Long", 4, 4, 1, 0);
    pattern->rows[0].notes[0].note = 60;
    pattern->rows[0].notes[0].instrument = 0;
    Clip clip;
    clip.id = 900;
    clip.patternId = pattern->id;
    clip.lengthBeats = 100000.0;
    project.clips = { clip };
    serve (project);

    const auto target = scratch().getChildFile ("long.wav");
    auto exporting = std::async (std::launch::async, [&] {
        return exchange (port, toolCall ("export_mixdown", "{\"path\": " + juce::JSON::toString (target.getFullPathName()).toStdString() + "}"),
                         120000);
    });

    // Every call meanwhile is answered within its wait, and says why it was not run.
    juce::String busy;
    EXPECT_TRUE (waitFor ([&] {
        busy = toolText (exchange (port, toolCall ("get_project", "{}"), 10000));
        return busy.startsWith ("An export is running");
    }, 30000)) << busy;

    const auto partialFiles = [&] {
        juce::StringArray names;
        for (const auto& f : scratch().findChildFiles (juce::File::findFiles, false))
            if (f != song && f != saved && f.getFileName() != "serve.out" && f.getFileName() != "serve.err")
                names.add (f.getFileName());
        return names;
    };
    ASSERT_TRUE (waitFor ([&] { return ! partialFiles().isEmpty(); }, 30000));
    EXPECT_EQ (exporting.wait_for (std::chrono::milliseconds (0)), std::future_status::timeout);

    EXPECT_EQ (stopServer (SIGINT, 30000), 0) << scratch().getChildFile ("serve.err").loadFileAsString();
    EXPECT_TRUE (partialFiles().isEmpty()) << partialFiles().joinIntoString (", ");
    EXPECT_FALSE (target.exists());

    // The client hears why, unless the server had closed before the reply went out.
    const auto reply = exporting.get();
    if (! reply.empty())
    {
        EXPECT_EQ (toolText (reply), "Cancelled.") << reply;
    }
    EXPECT_TRUE (saved.existsAsFile());
}

// A client that asks for a reply of megabytes and never reads it held the
// thread writing it, and the stop waited for that thread: SIGTERM neither
// saved nor ended until the client went.
TEST_F (McpServeHold, SigtermSavesAndEndsBesideAClientThatNeverReads)
{
    serve (test::synthSong (1));
    EXPECT_FALSE (toolText (exchange (port, toolCall ("add_track", R"({"type": "tracker"})"), 30000)).isEmpty());

    std::string batch = "[";
    for (int i = 0; i < 500; ++i)
        batch += (i > 0 ? ", " : "") + std::string (R"({"jsonrpc": "2.0", "id": )") + std::to_string (i) + R"(, "method": "tools/list"})";
    test::HoldingClients holding (port, 1, post (batch + "]"));
    ASSERT_TRUE (waitFor ([&] { return holding.withReplyWaiting() == 1; }));

    // Far above the few hundred milliseconds a stop takes; before, it took until the client went.
    EXPECT_EQ (stopServer (SIGTERM, 20000), 0) << scratch().getChildFile ("serve.err").loadFileAsString();
    Project after;
    ASSERT_TRUE (ProjectSerializer::loadFromFile (saved, after));
    EXPECT_EQ (after.tracks.size(), 2u);
}
