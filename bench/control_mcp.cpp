// The MCP server beside clients that trickle their requests: how long an
// ordinary ping takes while a hundred clients each send one byte a second and
// connect again whenever they are closed (the goal is under a second, every
// time). "slowest_ms" is the slowest ping of the run; the pings are spread
// over several whole-request deadlines, so the clients' reconnecting is in it.
#include "control/McpServer.h"
#include "engine/AudioEngine.h"
#include "tests/control/TricklingClients.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <thread>

namespace
{
std::string post (const std::string& body)
{
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
           + std::to_string (body.size()) + "\r\n\r\n" + body;
}

bool ping (int port)
{
    static const auto request = post (R"({"jsonrpc": "2.0", "id": 1, "method": "ping"})");
    juce::StreamingSocket socket;
    if (! socket.connect ("127.0.0.1", port, 5000))
        return false;
    socket.write (request.data(), (int) request.size());
    std::string response;
    char buffer[1024];
    while (socket.waitUntilReady (true, 30000) == 1)
    {
        const auto count = socket.read (buffer, sizeof (buffer), false);
        if (count <= 0)
            break;
        response.append (buffer, (size_t) count);
    }
    return response.rfind ("HTTP/1.1 200 OK\r\n", 0) == 0;
}

void BM_PingBesideTricklingClients (benchmark::State& state)
{
    const auto tricklers = (int) state.range (0);
    velmora::AudioEngine engine (velmora::AudioEngine::Role::offline);
    velmora::mcp::McpServer server (engine);
    juce::StreamingSocket probe;
    probe.createListener (0, "127.0.0.1");
    const auto port = probe.getBoundPort();
    probe.close();
    juce::String error;
    if (! server.start (port, error))
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    velmora::test::TricklingClients clients (
        port, tricklers, post (R"({"jsonrpc": "2.0", "id": 3, "method": "tools/call", "params": {"name": "get_project", "arguments": {}}})"),
        1000);
    // Past the first whole-request deadline, so closing and reconnecting run.
    std::this_thread::sleep_for (std::chrono::seconds (12));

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
    state.counters["reconnects"] = clients.connects.load() - tricklers;
    server.stop();
}
} // namespace

BENCHMARK (BM_PingBesideTricklingClients)->Arg (100)->Iterations (60)->UseRealTime()->Unit (benchmark::kMillisecond);
