#include "control/McpServer.h"

#include "control/McpHttp.h"
#include "control/McpRpc.h"

#include <juce_events/juce_events.h>

#include <sys/socket.h>

#include <algorithm>

namespace velmora::mcp
{
namespace
{
constexpr int kAcceptWaitMs = 200;
constexpr int kToolWaitMs = 20000;
const char* const kListenAddress = "127.0.0.1";

// Connections served side by side, and those accepted at all (served or
// waiting for a pool thread); beyond that a new one is closed at once.
constexpr int kConnectionThreads = 8;
constexpr int kMaxOpenConnections = 64;
} // namespace

// Shared by the waiting server thread and the posted message; whichever
// finishes first decides the outcome, so a late tool result is dropped.
struct McpServer::CallState
{
    juce::WaitableEvent done;
    std::mutex lock;
    bool finished = false;
    bool withdrawn = false; // the server stopped before the message ran
    juce::var result;
    juce::String error;
    ToolWork work; // what a long tool's preparation handed back

    void finish (const juce::var& value, const juce::String& errorText)
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (finished)
            return;
        result = value;
        error = errorText;
        finished = true;
        done.signal();
    }
};

McpServer::McpServer (AudioEngine& e)
    : juce::Thread ("Velmora MCP"), engine (e), alive (std::make_shared<std::atomic<bool>> (true))
{
    registerTools();
}

McpServer::~McpServer()
{
    alive->store (false);
    shutDown();
}

bool McpServer::isLoopbackHost (const juce::String& host)
{
    return mcp::isLoopbackHost (host);
}

bool McpServer::start (int newPort, juce::String& error)
{
    if (running.load())
        return true;

    auto socket = std::make_unique<juce::StreamingSocket>();
    if (! socket->createListener (newPort, kListenAddress))
    {
        error = "Could not listen on 127.0.0.1:" + juce::String (newPort) + " (port in use?)";
        return false;
    }

    listener = std::move (socket);
    port = newPort;
    stopping.store (false);
    cancelLongTool.store (false);
    openConnections.store (0);
    connections = std::make_unique<juce::ThreadPool> (kConnectionThreads);
    running.store (true);
    startThread();
    return true;
}

bool McpServer::isWaitingForMessageThread()
{
    const std::lock_guard<std::mutex> guard (callLock);
    return ! waitingCalls.empty();
}

void McpServer::stop()
{
    shutDown();
}

void McpServer::shutDown()
{
    const bool wasRunning = running.exchange (false);
    if (! wasRunning && ! isThreadRunning())
        return;

    signalThreadShouldExit();
    {
        const std::lock_guard<std::mutex> guard (callLock);
        stopping.store (true);
        cancelLongTool.store (true);
        for (auto& call : waitingCalls)
        {
            {
                const std::lock_guard<std::mutex> stateGuard (call->lock);
                call->withdrawn = true;
            }
            call->finish ({}, "server stopped");
        }
    }

    // The threads use the listener and the members until they end, so they
    // are joined before any of them goes. Each notices the request within one
    // 200 ms step (an export within one render block), unless it is still
    // writing a reply (at most one 5 s wait).
    waitForThreadToExit (-1);
    if (connections != nullptr)
    {
        connections->removeAllJobs (false, -1);
        connections.reset();
    }
    listener.reset();
}

void McpServer::run()
{
    while (! threadShouldExit())
    {
        if (listener == nullptr)
            return;

        const auto ready = listener->waitUntilReady (true, kAcceptWaitMs);
        if (ready < 0)
            wait (kAcceptWaitMs);
        if (ready <= 0)
            continue;

        std::shared_ptr<juce::StreamingSocket> client (listener->waitForNextConnection());
        if (client == nullptr)
            continue;
        if (openConnections.load() >= kMaxOpenConnections)
        {
            client->close();
            continue;
        }
        ++openConnections;
        connections->addJob ([this, client] {
            if (! stopping.load())
                handleConnection (*client);
            client->close();
            --openConnections;
        });
    }
}

int McpServer::waitForSocket (juce::StreamingSocket& socket, bool forReading, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += kAcceptWaitMs)
    {
        // A request still arriving is dropped on stop; a reply already made
        // (a woken call's "server stopped" among them) is still sent.
        if (forReading && stopping.load())
            return -1;
        const auto ready = socket.waitUntilReady (forReading, juce::jmin (kAcceptWaitMs, timeoutMs - waited));
        if (ready != 0)
            return ready > 0 ? 1 : -1;
    }
    return 0;
}

void McpServer::handleConnection (juce::StreamingSocket& client)
{
    HttpRequestReader reader;
    char chunk[kMaxReadBytes];
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) kRequestDeadlineMs;

    while (reader.step() == HttpRequestReader::Step::needMore)
    {
        const auto now = juce::Time::getMillisecondCounter();
        const auto left = now < deadline ? (int) (deadline - now) : 0;
        const auto ready = left > 0 ? waitForSocket (client, true, juce::jmin (kChunkWaitMs, left)) : 0;
        if (ready < 0)
            return;
        if (ready == 0)
        {
            reader.timedOut();
            break;
        }
        const auto count = client.read (chunk, kMaxReadBytes, false);
        if (count <= 0)
            return; // the peer closed or failed: no reply
        reader.feed (chunk, (size_t) count);
    }

    if (reader.step() == HttpRequestReader::Step::refuse)
    {
        const auto& reply = reader.reply();
        writeResponse (client, reply.status, reply.reason, reply.body, reply.extraHeaders);
        return;
    }

    const auto replyBody = handleBody (reader.body());
    if (replyBody.isEmpty())
        writeResponse (client, 202, "Accepted", {}, {});
    else
        writeResponse (client, 200, "OK", replyBody, {});
}

void McpServer::writeResponse (juce::StreamingSocket& client, int status, const juce::String& reason,
                               const juce::String& body, const juce::String& extraHeaders)
{
    HttpReply reply;
    reply.status = status;
    reply.reason = reason;
    reply.body = body;
    reply.extraHeaders = extraHeaders;
    const auto bytes = formatResponse (reply);

    const auto* data = static_cast<const char*> (bytes.getData());
    size_t written = 0;
    while (written < bytes.getSize())
    {
        if (waitForSocket (client, false, kChunkWaitMs) <= 0)
            return;
        // A client that has gone must not end the program with SIGPIPE.
        const auto count = ::send (client.getRawSocketHandle(), data + written, bytes.getSize() - written, MSG_NOSIGNAL);
        if (count <= 0)
            return;
        written += (size_t) count;
    }
}

juce::String McpServer::handleBody (const juce::String& body)
{
    return mcp::handleBody (body, tools, [this] (const juce::String& name, const juce::var& arguments) {
        return callTool (name, arguments);
    });
}

void McpServer::addTool (const juce::String& name, const juce::String& description, const juce::var& schema,
                         bool mutates, std::function<juce::var (const juce::var&)> handler)
{
    tools.push_back (Tool { name, description, schema, mutates, std::move (handler) });
}

juce::var McpServer::callTool (const juce::String& name, const juce::var& arguments)
{
    const auto* tool = findTool (tools, name);
    if (tool == nullptr)
        throw ToolError ("Unknown tool: " + name);
    // The export holds its pool thread for as long as it renders; the rest
    // hear so at once rather than waiting behind it.
    if (longToolBusy.load())
        throw ToolError (kLongToolRunning);

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        try
        {
            auto result = tool->handler (arguments);
            if (tool->mutates && onChange)
                onChange();
            return result;
        }
        catch (const ToolErrorAfterEdit&)
        {
            // The views must still learn about the edits made before the failure.
            if (tool->mutates && onChange)
                onChange();
            throw;
        }
    }

    if (tool->prepare)
        return callLongTool (*tool, arguments);
    return callOnMessageThread (*tool, arguments, nullptr);
}

juce::var McpServer::callLongTool (const Tool& tool, const juce::var& arguments)
{
    bool expected = false;
    if (! longToolBusy.compare_exchange_strong (expected, true))
        throw ToolError (kLongToolRunning);
    struct Release
    {
        std::atomic<bool>& flag;
        ~Release() { flag.store (false); }
    } release { longToolBusy };

    ToolWork work;
    callOnMessageThread (tool, arguments, &work);
    if (! work)
        throw ToolError ("Internal error");

    auto result = work (cancelLongTool);
    if (tool.mutates)
        juce::MessageManager::callAsync ([this, flag = alive] {
            if (flag->load() && onChange)
                onChange();
        });
    return result;
}

juce::var McpServer::callOnMessageThread (const Tool& tool, const juce::var& arguments, ToolWork* work)
{
    auto state = std::make_shared<CallState>();
    {
        const std::lock_guard<std::mutex> guard (callLock);
        if (stopping.load())
            throw ToolError ("server stopped");
        waitingCalls.push_back (state);
    }

    const auto posted = juce::MessageManager::callAsync (
        [state, flag = alive, server = this, toolCopy = tool, args = arguments.clone()] {
            postedCall (state, flag, *server, toolCopy, args);
        });
    if (! posted)
        state->finish ({}, "server stopped");

    const bool finished = state->done.wait (kToolWaitMs);
    {
        const std::lock_guard<std::mutex> guard (callLock);
        waitingCalls.erase (std::remove (waitingCalls.begin(), waitingCalls.end(), state), waitingCalls.end());
    }

    if (! finished)
    {
        // Lets the message run the tool when it gets there, but its result is no longer wanted.
        state->finish ({}, "Timed out waiting for the Velmora UI thread");
    }

    const std::lock_guard<std::mutex> guard (state->lock);
    if (state->error.isNotEmpty())
        throw ToolError (state->error);
    if (work != nullptr)
        *work = std::move (state->work);
    return state->result;
}

void McpServer::postedCall (const std::shared_ptr<CallState>& state, const std::shared_ptr<std::atomic<bool>>& alive,
                            McpServer& server, const Tool& tool, const juce::var& arguments)
{
    {
        const std::lock_guard<std::mutex> guard (state->lock);
        if (state->withdrawn)
            return;
    }

    if (! alive->load())
    {
        state->finish ({}, "server stopped");
        return;
    }

    try
    {
        if (tool.prepare)
        {
            // The change callback waits for the work's end.
            auto work = tool.prepare (arguments);
            const std::lock_guard<std::mutex> guard (state->lock);
            if (! state->finished)
                state->work = std::move (work);
        }
        else
        {
            auto result = tool.handler (arguments);
            if (tool.mutates && server.onChange)
                server.onChange();
            state->finish (result, {});
            return;
        }
        state->finish ({}, {});
    }
    catch (const ToolErrorAfterEdit& e)
    {
        // The views must still learn about the edits made before the failure.
        juce::String text = juce::String::fromUTF8 (e.what());
        try
        {
            if (tool.mutates && server.onChange)
                server.onChange();
        }
        catch (const std::exception& refreshFailure)
        {
            text = juce::String::fromUTF8 (refreshFailure.what());
        }
        state->finish ({}, text.isNotEmpty() ? text : juce::String ("Internal error"));
    }
    catch (const std::exception& e)
    {
        const auto text = juce::String::fromUTF8 (e.what());
        state->finish ({}, text.isNotEmpty() ? text : juce::String ("Internal error"));
    }
    catch (...)
    {
        state->finish ({}, "Internal error");
    }
}
} // namespace velmora::mcp
