#pragma once

#include "control/McpTool.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora
{
class AudioEngine;
}

namespace velmora::mcp
{
// The tool server for AI assistants: HTTP/1.1 on 127.0.0.1 only, one request
// per connection. Its thread does every socket's work at once with poll():
// it accepts, gathers each request whole (McpHttp), writes each reply as the
// client takes it and lingers after it, so a client that sends slowly, reads
// slowly or not at all holds no thread. Only a whole request goes to a pool
// thread to be answered (batches to a pool of their own, so batches cannot
// keep a lone request waiting). A request must be whole within
// kRequestDeadlineMs of the connection's arrival and its reply taken within
// kReplyDeadlineMs, and when the connection limit is reached the connection
// idle the longest while sending its request or lingering is closed to make
// room. The pool thread checks the JSON-RPC envelope (McpRpc); every tool runs
// on the message thread, reached through callTool, the one place that hops
// threads, apart from the render of a long tool (the export), which runs on
// the pool thread.
class McpServer : private juce::Thread
{
public:
    explicit McpServer (AudioEngine& engine);
    ~McpServer() override;

    // Listens on 127.0.0.1:port and starts serving; true at once when already
    // running. On failure fills `error` and stays stopped.
    bool start (int port, juce::String& error);

    // Wakes every call waiting for the message thread (it ends "server
    // stopped"), cancels a running export (its partial file goes), gives the
    // replies being answered a moment to go out, waits for the threads to
    // finish and closes the listener. Ends within a second whatever the
    // clients do. Message thread.
    void stop();

    bool isRunning() const noexcept { return running.load(); }
    // True while a server thread waits for the message thread to run a tool.
    bool isWaitingForMessageThread();
    int getPort() const noexcept { return port; }

    // The reply body for a request body; empty when nothing is to be sent.
    juce::String handleBody (const juce::String& body);

    // Runs one tool on the message thread (directly when already there or
    // when there is no message thread); throws ToolError.
    juce::var callTool (const juce::String& name, const juce::var& arguments);

    const std::vector<Tool>& getTools() const noexcept { return tools; }

    // Appends a tool; a second tool of a name already taken is never reached.
    void addTool (const juce::String& name, const juce::String& description, const juce::var& schema, bool mutates,
                  std::function<juce::var (const juce::var&)> handler);

    static bool isLoopbackHost (const juce::String& host);

    // Called on the message thread after every successful tool that mutates.
    std::function<void()> onChange;

private:
    struct CallState;
    struct Connection;

    void run() override;
    // One turn of the poll loop over the listener (when accepting) and every
    // open connection; without accepting, requests still arriving are dropped.
    void pollConnections (std::vector<std::shared_ptr<Connection>>& open, bool accepting);
    // Takes the waiting connections; at the limit, the reading or lingering
    // connection that has gone longest without sending makes room, and with
    // none the new one goes.
    void acceptConnections (std::vector<std::shared_ptr<Connection>>& open);
    // Feeds what arrived, and ends requests past their deadline.
    void readConnection (Connection& connection, bool readable);
    // Refusals are answered here; whole requests go to a pool thread.
    void startAnswer (const std::shared_ptr<Connection>& connection);
    // Sends what the socket takes now; ends the reply once all is sent.
    void writeConnection (Connection& connection, bool writable);
    // Reads away what the peer still sends after its reply.
    void lingerConnection (Connection& connection, bool readable);
    void wakePollLoop();
    juce::var callOnMessageThread (const Tool& tool, const juce::var& arguments, ToolWork* work);
    juce::var callLongTool (const Tool& tool, const juce::var& arguments);

    void registerTools();
    static void postedCall (const std::shared_ptr<CallState>& state, const std::shared_ptr<std::atomic<bool>>& alive,
                            McpServer& server, const Tool& tool, const juce::var& arguments);
    void shutDown();

    AudioEngine& engine;
    std::vector<Tool> tools;
    std::unique_ptr<juce::StreamingSocket> listener;
    std::atomic<bool> running { false };
    std::shared_ptr<std::atomic<bool>> alive;
    int port = 0;

    std::unique_ptr<juce::ThreadPool> handlers, batchHandlers;
    int wakeHandle = -1; // an eventfd that ends the poll loop's wait
    std::atomic<bool> stopping { false };

    std::mutex callLock;
    std::vector<std::shared_ptr<CallState>> waitingCalls;

    std::atomic<bool> longToolBusy { false };
    std::atomic<bool> cancelLongTool { false };

    JUCE_DECLARE_NON_COPYABLE (McpServer)
};
} // namespace velmora::mcp
