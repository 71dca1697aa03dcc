#include "control/McpServer.h"

#include "control/McpHttp.h"
#include "control/McpRpc.h"

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace velmora::mcp
{
namespace
{
constexpr int kAcceptWaitMs = 200;
constexpr int kToolWaitMs = 20000;
const char* const kListenAddress = "127.0.0.1";

// Requests answered side by side (lone messages, and batches apart from
// them), and connections open at all (sending, being answered, taking their
// reply or lingering).
constexpr int kConnectionThreads = 8;
constexpr int kBatchThreads = 4;
constexpr int kMaxOpenConnections = 64;
// How long a connection whose reply is sent goes on taking what its peer
// still sends, at most, before it closes.
constexpr int kLingerMs = 2000;
// A reply the client has not taken this long after it was ready is dropped
// with its connection.
constexpr int kReplyDeadlineMs = 10000;
// How long a stop lets the replies being answered go out.
constexpr int kStopDrainMs = 500;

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

// A connection from its arrival until it closes. The poll thread owns it,
// except that while it is being answered a pool thread fills `response` and
// then sets `answered`.
struct McpServer::Connection
{
    enum class Stage
    {
        reading,   // gathering the request
        answering, // with a pool thread
        writing,   // the reply goes out as the client takes it
        lingering  // the reply is sent; what the peer still sends is read away
    };

    explicit Connection (std::unique_ptr<juce::StreamingSocket> s)
        : socket (std::move (s)), arrived (juce::Time::getMillisecondCounter()), lastByte (arrived)
    {
    }

    int handle() const { return socket->getRawSocketHandle(); }

    std::unique_ptr<juce::StreamingSocket> socket;
    HttpRequestReader reader;
    Stage stage = Stage::reading;
    juce::uint32 arrived, lastByte, stageBegan = 0;
    bool gone = false;       // the peer closed or failed, or its time ran out: close now
    bool peerDone = false;   // the peer has closed its sending side
    juce::MemoryBlock response;
    size_t written = 0;
    std::atomic<bool> answered { false };

    void enter (Stage next)
    {
        stage = next;
        stageBegan = juce::Time::getMillisecondCounter();
    }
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
    const auto wake = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0)
    {
        error = "Could not start the MCP server";
        return false;
    }

    // Accepting never blocks the thread that serves every connection.
    const auto handle = socket->getRawSocketHandle();
    ::fcntl (handle, F_SETFL, ::fcntl (handle, F_GETFL) | O_NONBLOCK);

    listener = std::move (socket);
    wakeHandle = wake;
    port = newPort;
    stopping.store (false);
    cancelLongTool.store (false);
    handlers = std::make_unique<juce::ThreadPool> (kConnectionThreads);
    batchHandlers = std::make_unique<juce::ThreadPool> (kBatchThreads);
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
    wakePollLoop();

    // The threads use the listener and the members until they end, so they
    // are joined before any of them goes. The poll thread ends within
    // kStopDrainMs; a pool thread no longer waits for the message thread, and
    // an export ends within one render block.
    waitForThreadToExit (-1);
    for (auto* pool : { handlers.get(), batchHandlers.get() })
        if (pool != nullptr)
            pool->removeAllJobs (false, -1);
    handlers.reset();
    batchHandlers.reset();
    listener.reset();
    if (wakeHandle >= 0)
        ::close (wakeHandle);
    wakeHandle = -1;
}

void McpServer::wakePollLoop()
{
    const std::uint64_t one = 1;
    if (wakeHandle >= 0)
        [[maybe_unused]] const auto ignored = ::write (wakeHandle, &one, sizeof (one));
}

void McpServer::run()
{
    std::vector<std::shared_ptr<Connection>> open;
    while (! threadShouldExit() && listener != nullptr)
        pollConnections (open, true);

    // A request still arriving is dropped on stop; replies being answered or
    // written have a moment to go out.
    const auto stopped = juce::Time::getMillisecondCounter();
    const auto outgoing = [&open] {
        return std::any_of (open.begin(), open.end(), [] (const auto& c) {
            return c->stage == Connection::Stage::answering || c->stage == Connection::Stage::writing;
        });
    };
    while (outgoing() && millisecondsSince (stopped, juce::Time::getMillisecondCounter()) < (juce::uint32) kStopDrainMs)
        pollConnections (open, false);

    for (auto& connection : open)
        connection->socket->close();
}

void McpServer::pollConnections (std::vector<std::shared_ptr<Connection>>& open, bool accepting)
{
    using Stage = Connection::Stage;
    std::vector<pollfd> polled;
    polled.push_back ({ wakeHandle, POLLIN, 0 });
    polled.push_back ({ accepting ? listener->getRawSocketHandle() : -1, POLLIN, 0 });
    for (const auto& connection : open)
    {
        short events = 0;
        if (connection->stage == Stage::writing)
            events = (short) (POLLOUT | (connection->peerDone ? 0 : POLLIN));
        else if (connection->stage != Stage::answering)
            events = POLLIN;
        polled.push_back ({ events != 0 ? connection->handle() : -1, events, 0 });
    }

    if (::poll (polled.data(), (nfds_t) polled.size(), kAcceptWaitMs) < 0 && errno != EINTR)
    {
        wait (kAcceptWaitMs);
        return;
    }
    if ((polled[0].revents & POLLIN) != 0)
    {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto ignored = ::read (wakeHandle, &count, sizeof (count));
    }

    for (size_t i = 0; i < open.size(); ++i)
    {
        auto& connection = *open[i];
        const auto revents = polled[i + 2].revents;
        const bool readable = (revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        switch (connection.stage)
        {
            case Stage::reading:
                if (accepting)
                    readConnection (connection, readable);
                else
                    connection.gone = true;
                break;
            case Stage::answering:
                if (connection.answered.load (std::memory_order_acquire))
                    connection.enter (Stage::writing);
                break;
            case Stage::writing:
                writeConnection (connection, (revents & (POLLOUT | POLLHUP | POLLERR)) != 0);
                break;
            case Stage::lingering:
                lingerConnection (connection, readable);
                break;
        }
    }

    // Whole requests and refusals go to be answered; what is over closes.
    for (auto it = open.begin(); it != open.end();)
    {
        auto& connection = **it;
        if (connection.gone)
        {
            connection.socket->close();
            it = open.erase (it);
            continue;
        }
        if (connection.stage == Stage::reading && connection.reader.step() != HttpRequestReader::Step::needMore)
            startAnswer (*it);
        // A reply that has just come may go at once.
        if (connection.stage == Stage::writing && connection.written == 0)
            writeConnection (connection, true);
        ++it;
    }

    if (accepting && (polled[1].revents & POLLIN) != 0)
        acceptConnections (open);
}

void McpServer::acceptConnections (std::vector<std::shared_ptr<Connection>>& open)
{
    // The listener does not block, so this ends when no connection waits;
    // a flood of them waits for the next round, after the reads.
    for (int taken = 0; taken < kMaxOpenConnections; ++taken)
    {
        std::unique_ptr<juce::StreamingSocket> client (listener->waitForNextConnection());
        if (client == nullptr)
            return;
        if ((int) open.size() >= kMaxOpenConnections)
        {
            // The one that has gone longest without sending makes room; one
            // being answered or taking its reply is never it.
            const auto now = juce::Time::getMillisecondCounter();
            const auto idle = [now] (const std::shared_ptr<Connection>& c) -> juce::int64 {
                return c->stage == Connection::Stage::reading || c->stage == Connection::Stage::lingering
                           ? (juce::int64) millisecondsSince (c->lastByte, now)
                           : -1;
            };
            const auto idlest = std::max_element (open.begin(), open.end(),
                                                  [&idle] (const auto& a, const auto& b) { return idle (a) < idle (b); });
            if (idlest == open.end() || idle (*idlest) < 0)
            {
                client->close();
                continue;
            }
            (*idlest)->socket->close();
            open.erase (idlest);
        }
        open.push_back (std::make_shared<Connection> (std::move (client)));
    }
}

void McpServer::readConnection (Connection& connection, bool readable)
{
    if (readable)
    {
        char chunk[kMaxReadBytes];
        const auto count = ::recv (connection.handle(), chunk, sizeof (chunk), MSG_DONTWAIT);
        if (count > 0)
        {
            connection.lastByte = juce::Time::getMillisecondCounter();
            connection.reader.feed (chunk, (size_t) count);
            // So short it always fits a send buffer nothing else is in yet.
            if (connection.reader.takeContinue())
                ::send (connection.handle(), kContinueResponse, std::strlen (kContinueResponse), MSG_NOSIGNAL | MSG_DONTWAIT);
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

void McpServer::startAnswer (const std::shared_ptr<Connection>& connection)
{
    const auto& reader = connection->reader;
    if (reader.step() == HttpRequestReader::Step::refuse)
    {
        connection->response = formatResponse (reader.reply());
        connection->enter (Connection::Stage::writing);
        return;
    }

    connection->enter (Connection::Stage::answering);
    auto& pool = reader.bodyIsArray() ? *batchHandlers : *handlers;
    pool.addJob ([this, connection] {
        if (! stopping.load())
        {
            const auto replyBody = handleBody (connection->reader.body());
            connection->response = formatResponse (replyBody.isEmpty() ? makeReply (202) : makeReply (200, replyBody));
        }
        connection->answered.store (true, std::memory_order_release);
        wakePollLoop();
    });
}

void McpServer::writeConnection (Connection& connection, bool writable)
{
    const auto now = juce::Time::getMillisecondCounter();
    if (millisecondsSince (connection.stageBegan, now) >= (juce::uint32) kReplyDeadlineMs)
    {
        connection.gone = true; // a client that does not take its reply loses it
        return;
    }
    if (! connection.peerDone)
    {
        // What the peer still sends (a refused request's rest) is read away,
        // so a client blocked sending it can go on to read its reply.
        char discarded[kMaxReadBytes];
        const auto count = ::recv (connection.handle(), discarded, sizeof (discarded), MSG_DONTWAIT);
        if (count == 0)
            connection.peerDone = true;
        else if (peerGone (count))
        {
            connection.gone = true;
            return;
        }
    }
    if (! writable)
        return;

    const auto* data = static_cast<const char*> (connection.response.getData());
    const auto size = connection.response.getSize();
    while (connection.written < size)
    {
        // A client that has gone must not end the program with SIGPIPE.
        const auto count = ::send (connection.handle(), data + connection.written, size - connection.written,
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        if (count <= 0)
        {
            connection.gone = true;
            return;
        }
        connection.written += (size_t) count;
    }

    // Closing a socket that holds bytes it has not read resets the
    // connection, and the reset can overtake the reply on its way: a client
    // still sending the request its deadline cut off got a failed connection
    // instead of its 400. So the reply is ended first, and what the peer
    // still sends is read away until it closes too.
    connection.response.reset();
    if (connection.peerDone || ::shutdown (connection.handle(), SHUT_WR) != 0)
    {
        connection.gone = true;
        return;
    }
    connection.lastByte = now;
    connection.enter (Connection::Stage::lingering);
}

void McpServer::lingerConnection (Connection& connection, bool readable)
{
    if (readable)
    {
        char discarded[kMaxReadBytes];
        if (peerGone (::recv (connection.handle(), discarded, sizeof (discarded), MSG_DONTWAIT)))
            connection.gone = true;
    }
    if (millisecondsSince (connection.stageBegan, juce::Time::getMillisecondCounter()) >= (juce::uint32) kLingerMs)
        connection.gone = true;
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
