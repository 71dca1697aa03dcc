#include "control/McpServer.h"

#include "control/McpHttp.h"
#include "control/McpRpc.h"

#include <juce_events/juce_events.h>

#include <sys/socket.h>

namespace velmora::mcp
{
namespace
{
constexpr int kAcceptWaitMs = 200;
constexpr int kToolWaitMs = 20000;
const char* const kListenAddress = "127.0.0.1";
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
    running.store (true);
    startThread();
    return true;
}

bool McpServer::isWaitingForMessageThread()
{
    const std::lock_guard<std::mutex> guard (callLock);
    return waitingCall != nullptr;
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
        if (waitingCall != nullptr)
        {
            {
                const std::lock_guard<std::mutex> stateGuard (waitingCall->lock);
                waitingCall->withdrawn = true;
            }
            waitingCall->finish ({}, "server stopped");
        }
    }

    // The thread uses the listener and the members until it ends, so it is
    // joined before any of them goes. It notices the request within one
    // 200 ms step, unless it is still writing a reply (at most one 5 s wait).
    waitForThreadToExit (-1);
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

        std::unique_ptr<juce::StreamingSocket> client (listener->waitForNextConnection());
        if (client != nullptr)
        {
            handleConnection (*client);
            client->close();
        }
    }
}

int McpServer::waitForSocket (juce::StreamingSocket& socket, bool forReading, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += kAcceptWaitMs)
    {
        // A request still arriving is dropped on stop; a reply already made
        // (a woken call's "server stopped" among them) is still sent.
        if (forReading && threadShouldExit())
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

    while (reader.step() == HttpRequestReader::Step::needMore)
    {
        const auto ready = waitForSocket (client, true, kChunkWaitMs);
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

    auto state = std::make_shared<CallState>();
    {
        const std::lock_guard<std::mutex> guard (callLock);
        if (threadShouldExit())
            throw ToolError ("server stopped");
        waitingCall = state;
    }

    const auto posted = juce::MessageManager::callAsync (
        [state, flag = alive, server = this, toolCopy = *tool, args = arguments.clone()] {
            postedCall (state, flag, *server, toolCopy, args);
        });
    if (! posted)
        state->finish ({}, "server stopped");

    const bool finished = state->done.wait (kToolWaitMs);
    {
        const std::lock_guard<std::mutex> guard (callLock);
        waitingCall.reset();
    }

    if (! finished)
    {
        // Lets the message run the tool when it gets there, but its result is no longer wanted.
        state->finish ({}, "Timed out waiting for the Velmora UI thread");
    }

    const std::lock_guard<std::mutex> guard (state->lock);
    if (state->error.isNotEmpty())
        throw ToolError (state->error);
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
        auto result = tool.handler (arguments);
        if (tool.mutates && server.onChange)
            server.onChange();
        state->finish (result, {});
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
