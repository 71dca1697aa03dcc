// The MCP server beside clients that hold on: how long an ordinary ping takes
// (the goal is under a second, every time) while
// - a hundred clients each send one byte a second and connect again whenever
//   they are closed (the pings are spread over several whole-request
//   deadlines, so the clients' reconnecting is in it);
// - eight clients never read a reply of megabytes and forty have their whole
//   reply and neither read on nor close;
// - eight clients send batch after batch of N calls.
// "slowest_ms" is the slowest ping of the run.
#include "control/McpServer.h"
#include "engine/AudioEngine.h"

#include <juce_events/juce_events.h>
#include "tests/control/HoldingClients.h"
#include "tests/control/TricklingClients.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>
#include <string>
#include <thread>

namespace
{
std::string post (const std::string& body)
{
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
           + std::to_string (body.size()) + "\r\n\r\n" + body;
}

// The whole response to the request, read until the server closes.
std::string exchange (int port, const std::string& request)
{
    juce::StreamingSocket socket;
    if (! socket.connect ("127.0.0.1", port, 5000))
        return {};
    socket.write (request.data(), (int) request.size());
    std::string response;
    char buffer[65536];
    while (socket.waitUntilReady (true, 30000) == 1)
    {
        const auto count = socket.read (buffer, sizeof (buffer), false);
        if (count <= 0)
            break;
        response.append (buffer, (size_t) count);
    }
    return response;
}

bool ping (int port)
{
    static const auto request = post (R"({"jsonrpc": "2.0", "id": 1, "method": "ping"})");
    return exchange (port, request).rfind ("HTTP/1.1 200 OK\r\n", 0) == 0;
}

std::string batchOf (int count, const std::string& message)
{
    std::string batch = "[";
    for (int i = 0; i < count; ++i)
        batch += (i > 0 ? ", " : "") + message;
    return batch + "]";
}

// A server on a free port, stopped at the end.
struct ServedEngine
{
    velmora::AudioEngine engine { velmora::AudioEngine::Role::offline };
    velmora::mcp::McpServer server { engine };
    int port = 0;

    bool start (benchmark::State& state)
    {
        juce::StreamingSocket probe;
        probe.createListener (0, "127.0.0.1");
        port = probe.getBoundPort();
        probe.close();
        juce::String error;
        if (server.start (port, error))
            return true;
        state.SkipWithError (error.toRawUTF8());
        return false;
    }
};

// Pings one after another, a short pause apart, and counts the slowest.
void pingRepeatedly (benchmark::State& state, int port)
{
    double slowest = 0.0;
    int unanswered = 0;
    for (auto _ : state)
    {
        const auto begun = juce::Time::getMillisecondCounterHiRes();
        if (! ping (port))
            ++unanswered;
        slowest = std::max (slowest, juce::Time::getMillisecondCounterHiRes() - begun);
        state.PauseTiming();
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        state.ResumeTiming();
    }
    state.counters["slowest_ms"] = slowest;
    state.counters["unanswered"] = unanswered;
}

void BM_PingBesideTricklingClients (benchmark::State& state)
{
    const auto tricklers = (int) state.range (0);
    ServedEngine served;
    if (! served.start (state))
        return;

    velmora::test::TricklingClients clients (
        served.port, tricklers,
        post (R"({"jsonrpc": "2.0", "id": 3, "method": "tools/call", "params": {"name": "get_project", "arguments": {}}})"), 1000);
    // Past the first whole-request deadline, so closing and reconnecting run.
    std::this_thread::sleep_for (std::chrono::seconds (12));

    pingRepeatedly (state, served.port);
    state.counters["reconnects"] = clients.connects.load() - tricklers;
    served.server.stop();
}

void BM_PingBesideClientsThatNeverRead (benchmark::State& state)
{
    ServedEngine served;
    if (! served.start (state))
        return;

    velmora::test::HoldingClients large (served.port, 8, post (batchOf (300, R"({"jsonrpc": "2.0", "id": 1, "method": "tools/list"})")));
    velmora::test::HoldingClients answered (served.port, 40, post (R"({"jsonrpc": "2.0", "id": 1, "method": "ping"})"));
    pingRepeatedly (state, served.port);
    state.counters["replies_waiting"] = large.withReplyWaiting();

    const auto begun = juce::Time::getMillisecondCounterHiRes();
    served.server.stop();
    state.counters["stop_ms"] = juce::Time::getMillisecondCounterHiRes() - begun;
}

// A thread of its own delivers the tool calls, as the program's message thread does.
struct MessageThread
{
    MessageThread()
    {
        thread = std::thread ([this] {
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            started = true;
            while (! stopping.load())
                juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        });
        while (! started.load())
            std::this_thread::yield();
    }

    ~MessageThread()
    {
        stopping = true;
        thread.join();
    }

    std::atomic<bool> started { false }, stopping { false };
    std::thread thread;
};

void BM_PingBesideBatchingClients (benchmark::State& state)
{
    const auto calls = (int) state.range (0);
    MessageThread messages;
    ServedEngine served;
    if (! served.start (state))
        return;

    const auto batch = post (batchOf (calls, R"({"jsonrpc": "2.0", "id": 2, "method": "tools/call", "params": {"name": "get_project", "arguments": {}}})"));
    std::atomic<bool> stopping { false };
    std::atomic<int> batches { 0 };
    std::vector<std::thread> clients;
    for (int i = 0; i < 8; ++i)
        clients.emplace_back ([&] {
            while (! stopping.load())
                if (! exchange (served.port, batch).empty())
                    ++batches;
        });

    pingRepeatedly (state, served.port);
    stopping = true;
    for (auto& client : clients)
        client.join();
    state.counters["batches"] = batches.load();
    served.server.stop();
}
} // namespace

BENCHMARK (BM_PingBesideTricklingClients)->Arg (100)->Iterations (60)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PingBesideClientsThatNeverRead)->Iterations (60)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PingBesideBatchingClients)->Arg (3000)->Arg (1000)->Iterations (60)->UseRealTime()->Unit (benchmark::kMillisecond);
