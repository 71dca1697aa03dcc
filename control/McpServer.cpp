#include "control/McpServer.h"

#include "control/McpHttp.h"
#include "control/McpRpc.h"

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace velmora::mcp
{
namespace
{
constexpr int kAcceptWaitMs = 200;
constexpr int kToolWaitMs = 20000;
const char* const kListenAddress = "127.0.0.1";

// Requests answered side by side, and connections open at all (still
// sending, waiting for a pool thread or being answered).
constexpr int kConnectionThreads = 8;
constexpr int kMaxOpenConnections = 64;
// How long a connection whose reply is sent goes on taking what its peer
// still sends, at most, before it closes.
constexpr int kLingerMs = 2000;

juce::uint32 millisecondsSince (juce::uint32 then, juce::uint32 now)
{
    return now - then; // the counter wraps; the difference does not care
}

// Whether a recv's result says the peer has closed its end or the
// connection failed, where nothing having arrived yet does not.
bool peerGone (ssize_t received)
{
    return received == 0 || (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}
} // namespace

// A connection from its arrival until its reply is sent.
struct McpServer::Connection
{
    explicit Connection (std::unique_ptr<juce::StreamingSocket> s)
        : socket (std::move (s)), arrived (juce::Time::getMillisecondCounter()), lastByte (arrived)
    {
    }

    std::unique_ptr<juce::StreamingSocket> socket;
    HttpRequestReader reader;
    juce::uint32 arrived, lastByte;
    bool gone = false; // the peer closed or failed before its request was whole
};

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

    // Accepting never blocks the thread that reads every connection.
    const auto handle = socket->getRawSocketHandle();
    ::fcntl (handle, F_SETFL, ::fcntl (handle, F_GETFL) | O_NONBLOCK);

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
    std::vector<std::unique_ptr<Connection>> reading;
    std::vector<pollfd> polled;

    while (! threadShouldExit() && listener != nullptr)
    {
        polled.clear();
        polled.push_back ({ listener->getRawSocketHandle(), POLLIN, 0 });
        for (const auto& connection : reading)
            polled.push_back ({ connection->socket->getRawSocketHandle(), POLLIN, 0 });

        if (::poll (polled.data(), (nfds_t) polled.size(), kAcceptWaitMs) < 0 && errno != EINTR)
        {
            wait (kAcceptWaitMs);
            continue;
        }

        for (size_t i = 0; i < reading.size(); ++i)
            readConnection (*reading[i], (polled[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) != 0);

        // Whole requests and refusals go to be answered; what the peer gave up on closes.
        for (auto it = reading.begin(); it != reading.end();)
        {
            auto& connection = **it;
            if (connection.gone)
            {
                connection.socket->close();
                --openConnections;
                it = reading.erase (it);
                continue;
            }
            if (connection.reader.step() == HttpRequestReader::Step::needMore)
            {
                ++it;
                continue;
            }
            std::shared_ptr<Connection> ready (std::move (*it));
            it = reading.erase (it);
            connections->addJob ([this, ready] {
                if (! stopping.load())
                    answer (*ready);
                endConnection (*ready->socket);
                --openConnections;
            });
        }

        if ((polled[0].revents & POLLIN) != 0)
            acceptConnections (reading);
    }

    // A request still arriving is dropped on stop.
    for (auto& connection : reading)
    {
        connection->socket->close();
        --openConnections;
    }
}

void McpServer::acceptConnections (std::vector<std::unique_ptr<Connection>>& reading)
{
    // The listener does not block, so this ends when no connection waits;
    // a flood of them waits for the next round, after the reads.
    for (int taken = 0; taken < kMaxOpenConnections; ++taken)
    {
        std::unique_ptr<juce::StreamingSocket> client (listener->waitForNextConnection());
        if (client == nullptr)
            return;
        if (openConnections.load() >= kMaxOpenConnections)
        {
            if (reading.empty())
            {
                client->close();
                continue;
            }
            // The one that has gone longest without sending makes room.
            const auto now = juce::Time::getMillisecondCounter();
            const auto idlest = std::max_element (reading.begin(), reading.end(), [now] (const auto& a, const auto& b) {
                return millisecondsSince (a->lastByte, now) < millisecondsSince (b->lastByte, now);
            });
            (*idlest)->socket->close();
            reading.erase (idlest);
            --openConnections;
        }
        ++openConnections;
        reading.push_back (std::make_unique<Connection> (std::move (client)));
    }
}

void McpServer::readConnection (Connection& connection, bool readable)
{
    if (readable)
    {
        char chunk[kMaxReadBytes];
        const auto count = ::recv (connection.socket->getRawSocketHandle(), chunk, sizeof (chunk), MSG_DONTWAIT);
        if (count > 0)
        {
            connection.lastByte = juce::Time::getMillisecondCounter();
            connection.reader.feed (chunk, (size_t) count);
        }
        else if (peerGone (count))
        {
            connection.gone = true; // no reply to a peer that has gone
            return;
        }
    }

    // The whole request has its deadline from the arrival, so sending a byte
    // now and then cannot hold a connection for ever; a pause between bytes
    // has a shorter one.
    const auto now = juce::Time::getMillisecondCounter();
    if (connection.reader.step() == HttpRequestReader::Step::needMore
        && (millisecondsSince (connection.arrived, now) >= (juce::uint32) kRequestDeadlineMs
            || millisecondsSince (connection.lastByte, now) >= (juce::uint32) kChunkWaitMs))
        connection.reader.timedOut();
}

int McpServer::waitForWritable (juce::StreamingSocket& socket, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += kAcceptWaitMs)
    {
        const auto ready = socket.waitUntilReady (false, juce::jmin (kAcceptWaitMs, timeoutMs - waited));
        if (ready != 0)
            return ready > 0 ? 1 : -1;
    }
    return 0;
}

void McpServer::answer (Connection& connection)
{
    auto& client = *connection.socket;
    const auto& reader = connection.reader;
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
        if (waitForWritable (client, kChunkWaitMs) <= 0)
            return;
        // A client that has gone must not end the program with SIGPIPE.
        const auto count = ::send (client.getRawSocketHandle(), data + written, bytes.getSize() - written, MSG_NOSIGNAL);
        if (count <= 0)
            return;
        written += (size_t) count;
    }
}

void McpServer::endConnection (juce::StreamingSocket& client)
{
    // Closing a socket that holds bytes it has not read resets the
    // connection, and the reset can overtake the reply on its way: a client
    // still sending the request its deadline cut off got a failed connection
    // instead of its 400. So the reply is ended first, and what the peer
    // still sends is read away until it closes too.
    const auto handle = client.getRawSocketHandle();
    if (handle >= 0 && ::shutdown (handle, SHUT_WR) == 0)
    {
        const auto start = juce::Time::getMillisecondCounter();
        for (;;)
        {
            const auto waited = (int) millisecondsSince (start, juce::Time::getMillisecondCounter());
            if (waited >= kLingerMs || stopping.load())
                break;
            pollfd polled { handle, POLLIN, 0 };
            const auto ready = ::poll (&polled, 1, juce::jmin (kAcceptWaitMs, kLingerMs - waited));
            if (ready < 0 && errno != EINTR)
                break;
            if (ready <= 0)
                continue;
            char discarded[kMaxReadBytes];
            if (peerGone (::recv (handle, discarded, sizeof (discarded), MSG_DONTWAIT)))
                break;
        }
    }
    client.close();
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
        auto result = tool->handler (arguments);
        if (tool->mutates && onChange)
            onChange();
        return result;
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
