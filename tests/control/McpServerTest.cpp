#include "HoldingClients.h"
#include "TricklingClients.h"

#include "control/McpServer.h"
#include "engine/AudioEngine.h"
#include "support/Polling.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <future>
#include <memory>

namespace velmora::mcp
{
namespace
{
int freePort()
{
    juce::StreamingSocket probe;
    if (! probe.createListener (0, "127.0.0.1"))
        return 0;
    return probe.getBoundPort();
}

// Sends the bytes and reads until the server closes the connection; with
// `thenClose` the client ends its side right after sending. Gives up on a
// reply not whole within `waitMs`, returning what came.
std::string sendRequest (int port, const std::string& request, bool thenClose = false, int waitMs = 30000)
{
    juce::StreamingSocket socket;
    if (! socket.connect ("127.0.0.1", port, 5000))
        return "(no connection)";
    if (! request.empty())
        socket.write (request.data(), (int) request.size());
    if (thenClose)
        ::shutdown (socket.getRawSocketHandle(), SHUT_WR);

    std::string response;
    char buffer[4096];
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) waitMs;
    while (juce::Time::getMillisecondCounter() < deadline
           && socket.waitUntilReady (true, (int) (deadline - juce::Time::getMillisecondCounter())) == 1)
    {
        const auto count = socket.read (buffer, sizeof (buffer), false);
        if (count <= 0)
            break;
        response.append (buffer, (size_t) count);
    }
    return response;
}

std::string post (const std::string& body, const std::string& extraHeaders = {})
{
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + extraHeaders
           + "Content-Length: " + std::to_string (body.size()) + "\r\n\r\n" + body;
}

// A batch of `count` copies of the message, each with its own id.
std::string batchOf (int count, const std::string& method)
{
    std::string batch = "[";
    for (int i = 0; i < count; ++i)
        batch += (i > 0 ? ", " : "") + std::string ("{\"jsonrpc\": \"2.0\", \"id\": ") + std::to_string (i)
                 + ", \"method\": \"" + method + "\"}";
    return batch + "]";
}

std::string toolCall (const char* name)
{
    return post ("{\"jsonrpc\": \"2.0\", \"id\": 3, \"method\": \"tools/call\", \"params\": {\"name\": \"" + std::string (name)
                 + "\", \"arguments\": {}}}");
}

juce::var replyBody (const std::string& response)
{
    const auto at = response.find ("\r\n\r\n");
    return at == std::string::npos ? juce::var() : juce::JSON::parse (juce::String (response.substr (at + 4)));
}

// Runs the exchange on another thread while this one, the message thread,
// delivers the posted tool calls.
std::string sendRequestWhilePumping (int port, const std::string& request)
{
    auto pending = std::async (std::launch::async, [&] { return sendRequest (port, request); });
    while (pending.wait_for (std::chrono::milliseconds (0)) != std::future_status::ready)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return pending.get();
}

class McpServerSockets : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    AudioEngine engine { AudioEngine::Role::offline };
    int port = freePort();
};

TEST_F (McpServerSockets, AnswersOverLoopbackOneRequestPerConnection)
{
    McpServer server (engine);
    juce::String error;
    ASSERT_TRUE (server.start (port, error)) << error;
    EXPECT_TRUE (server.isRunning());
    EXPECT_TRUE (server.start (port, error));

    McpServer second (engine);
    EXPECT_FALSE (second.start (port, error));
    EXPECT_EQ (error, "Could not listen on 127.0.0.1:" + juce::String (port) + " (port in use?)");
    EXPECT_FALSE (second.isRunning());
    second.stop();

    const auto ping = sendRequest (port, post ("{\"jsonrpc\": \"2.0\", \"id\": 1, \"method\": \"ping\"}"));
    EXPECT_EQ (ping, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 41\r\nCache-Control: "
                     "no-store\r\nConnection: close\r\n\r\n{\"jsonrpc\": \"2.0\", \"id\": 1, \"result\": {}}");

    const auto notification = sendRequest (port, post ("{\"jsonrpc\": \"2.0\", \"method\": \"notifications/initialized\"}"));
    EXPECT_EQ (notification, "HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n");

    EXPECT_EQ (sendRequest (port, "GET /mcp HTTP/1.1\r\nHost: localhost\r\n\r\n"),
               "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nAllow: POST\r\nCache-Control: no-store\r\n"
               "Connection: close\r\n\r\n");
    EXPECT_EQ (sendRequest (port, post ("{}", "Origin: http://127.0.0.1:80@other.example\r\n")),
               "HTTP/1.1 403 Forbidden\r\nContent-Type: application/json\r\nContent-Length: 31\r\nCache-Control: "
               "no-store\r\nConnection: close\r\n\r\n{\"error\": \"origin not allowed\"}");
    // A client that closes before its request is whole gets no reply, and the next one is served.
    EXPECT_EQ (sendRequest (port, "POST /mcp HTTP/1.1\r\nHost: localhost\r\n", true), "");
    EXPECT_EQ (sendRequest (port, post ("{\"jsonrpc\": \"2.0\", \"id\": 1, \"method\": \"ping\"}").substr (0, 80), true), "");
    EXPECT_TRUE (sendRequest (port, post ("{\"jsonrpc\": \"2.0\", \"id\": 2, \"method\": \"ping\"}")).rfind ("HTTP/1.1 200 OK\r\n", 0) == 0);

    server.stop();
    EXPECT_FALSE (server.isRunning());
    EXPECT_EQ (sendRequest (port, post ("{}")), "(no connection)");
    server.stop();
}

// The server refuses a body too large from its headers alone, while the
// client is still sending it; closing on those unread bytes reset the
// connection, and the client lost the refusal.
TEST_F (McpServerSockets, AClientStillSendingWhenRefusedReadsItsRefusal)
{
    McpServer server (engine);
    juce::String error;
    ASSERT_TRUE (server.start (port, error)) << error;

    const std::string head = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 99999999\r\n\r\n";
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        const auto reply = sendRequest (port, head + std::string (64 * 1024, 'x'));
        EXPECT_EQ (reply.rfind ("HTTP/1.1 413 Payload Too Large\r\n", 0), 0u) << "attempt " << attempt << ": " << reply;
    }
    EXPECT_TRUE (sendRequest (port, post ("{\"jsonrpc\": \"2.0\", \"id\": 2, \"method\": \"ping\"}")).rfind ("HTTP/1.1 200 OK\r\n", 0) == 0);
}

TEST_F (McpServerSockets, ToolsRunOnTheMessageThreadAndOnlySuccessfulEditsRefresh)
{
    McpServer server (engine);
    int changes = 0;
    server.onChange = [&] {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        ++changes;
    };
    bool ranOnMessageThread = false;
    server.addTool ("touch", "A mutating tool", {}, true, [&] (const juce::var&) {
        ranOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        return juce::var ("touched");
    });
    server.addTool ("get_project", "A second tool of a taken name", {}, true, [] (const juce::var&) { return juce::var(); });
    juce::String error;
    ASSERT_TRUE (server.start (port, error)) << error;

    const auto touched = replyBody (sendRequestWhilePumping (port, toolCall ("touch")));
    EXPECT_EQ (touched["result"]["content"][0]["text"].toString(), "\"touched\"");
    EXPECT_TRUE (ranOnMessageThread);
    EXPECT_EQ (changes, 1);

    // Reading and failing tools refresh nothing; the catalogue's get_project answers, not the later one.
    const auto project = replyBody (sendRequestWhilePumping (port, toolCall ("get_project")));
    EXPECT_FALSE ((bool) project["result"]["isError"]);
    EXPECT_TRUE (juce::JSON::parse (project["result"]["content"][0]["text"].toString())["tracks"].isArray());
    const auto failing = replyBody (sendRequestWhilePumping (port, toolCall ("set_notes")));
    EXPECT_TRUE ((bool) failing["result"]["isError"]);
    EXPECT_EQ (changes, 1);
}

TEST_F (McpServerSockets, StopAndDestructionWakeACallWaitingOnABlockedMessageThread)
{
    const auto waitUntilBlocked = [] (McpServer& server) {
        return test::waitUntil ([&] { return server.isWaitingForMessageThread(); }, test::kPatientMs, 10);
    };
    const auto expectStopped = [] (const std::string& response) {
        const auto reply = replyBody (response);
        EXPECT_TRUE ((bool) reply["result"]["isError"]) << response;
        EXPECT_EQ (reply["result"]["content"][0]["text"].toString(), "server stopped") << response;
    };

    auto server = std::make_unique<McpServer> (engine);
    int changes = 0;
    server->onChange = [&] { ++changes; };
    juce::String error;
    ASSERT_TRUE (server->start (port, error)) << error;

    // This thread is the message thread and delivers nothing while the call waits.
    auto first = std::async (std::launch::async, [&] { return sendRequest (port, toolCall ("get_project")); });
    ASSERT_TRUE (waitUntilBlocked (*server));
    server->stop();
    expectStopped (first.get());
    EXPECT_FALSE (server->isRunning());

    // A later start serves again, tools included.
    ASSERT_TRUE (server->start (port, error)) << error;
    EXPECT_FALSE ((bool) replyBody (sendRequestWhilePumping (port, toolCall ("get_project")))["result"]["isError"]);

    auto second = std::async (std::launch::async, [&] { return sendRequest (port, toolCall ("create_pattern")); });
    ASSERT_TRUE (waitUntilBlocked (*server));
    server.reset();
    expectStopped (second.get());

    // The queued calls arrive after the server has gone and must touch nothing of it.
    ASSERT_TRUE (test::pumpPostedMessages());
    EXPECT_EQ (changes, 0);
}
// Many clients that send their requests a byte at a time, each connecting
// again as soon as it is closed, beside an ordinary client. Waiting clients
// hold no thread that answers requests, the whole-request deadline runs from
// each one's arrival, and at the connection limit the idlest of them makes
// room, so every ordinary ping is answered at once however many trickle.
TEST_F (McpServerSockets, TricklingClientsNeverKeepAPingWaiting)
{
    McpServer server (engine);
    juce::String error;
    ASSERT_TRUE (server.start (port, error)) << error;

    // One byte from each client every 250 ms.
    constexpr int tricklers = 100;
    test::TricklingClients clients (port, tricklers, toolCall ("get_project"), 250);

    ASSERT_TRUE (test::waitUntil ([&] { return clients.started.load() == tricklers; }));

    const auto ping = post ("{\"jsonrpc\": \"2.0\", \"id\": 1, \"method\": \"ping\"}");
    // Pings go on until every trickler, on average, has been closed and has
    // come back twice, so the pings meet the clients' churn.
    double slowest = 0.0;
    const auto churnDeadline = juce::Time::getMillisecondCounterHiRes() + test::kPatientMs;
    for (int i = 0; i < 10 || (clients.connects.load() < 3 * tricklers && juce::Time::getMillisecondCounterHiRes() < churnDeadline); ++i)
    {
        const auto begun = juce::Time::getMillisecondCounterHiRes();
        const auto response = sendRequest (port, ping, false, 8000);
        const auto took = juce::Time::getMillisecondCounterHiRes() - begun;
        slowest = std::max (slowest, took);
        EXPECT_EQ (response.rfind ("HTTP/1.1 200 OK\r\n", 0), 0u) << "ping " << i << " after " << took << " ms";
        // Far above what it takes; a loaded machine may be slow, but never a deadline slow.
        EXPECT_LT (took, 5000.0) << "ping " << i;
    }
    EXPECT_GE (clients.connects.load(), 3 * tricklers);
    RecordProperty ("slowest_ping_ms", juce::String (slowest, 1).toStdString());
}

// Clients that never read a reply of megabytes, and clients that have their
// whole reply and neither read on nor close, beside pings and a stop. No
// thread may wait on any of them: every ping is answered while they hold, and
// a stop ends at once rather than when they go.
TEST_F (McpServerSockets, ClientsThatNeverReadHoldNothingAndAStopEndsAtOnce)
{
    McpServer server (engine);
    juce::String error;
    ASSERT_TRUE (server.start (port, error)) << error;

    // Some megabytes of tool lists each, far past what the buffers between take.
    constexpr int nonReaders = 8;
    test::HoldingClients large (port, nonReaders, post (batchOf (500, "tools/list")));
    test::HoldingClients answered (port, 40, post (R"({"jsonrpc": "2.0", "id": 1, "method": "ping"})"));
    ASSERT_EQ (large.connected(), nonReaders);
    ASSERT_TRUE (test::waitUntil ([&] { return large.withReplyWaiting() == nonReaders && answered.withReplyWaiting() == 40; }));

    const auto ping = post (R"({"jsonrpc": "2.0", "id": 1, "method": "ping"})");
    for (int i = 0; i < 10; ++i)
    {
        // Far above what a ping takes; before, the ping waited for as long as the clients held.
        const auto response = sendRequest (port, ping, false, 8000);
        EXPECT_EQ (response.rfind ("HTTP/1.1 200 OK\r\n", 0), 0u) << "ping " << i << ": " << response;
    }

    auto stopped = std::async (std::launch::async, [&] { server.stop(); });
    const bool stoppedWhileTheyHold = stopped.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
    EXPECT_TRUE (stoppedWhileTheyHold) << "the stop waited for clients that never read";
    large.closeAll();
    stopped.wait();
    EXPECT_FALSE (server.isRunning());
}

} // namespace
} // namespace velmora::mcp
