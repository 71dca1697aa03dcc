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
// per connection. Its thread accepts and reads every connection at once with
// poll(), gathering each request whole (McpHttp); only a whole request (or a
// refusal) goes to a pool thread to be answered, so a client that sends slowly
// or not at all holds no pool thread. A request must be whole within
// kRequestDeadlineMs of the connection's arrival, and when the connection
// limit is reached the connection idle the longest while sending its request
// is closed to make room. The pool thread checks the JSON-RPC envelope (McpRpc);
// every tool runs on the message thread, reached through callTool, the one
// place that hops threads, apart from the render of a long tool (the export),
// which runs on the pool thread.
class McpServer : private juce::Thread
{
public:
    explicit McpServer (AudioEngine& engine);
    ~McpServer() override;

    // Listens on 127.0.0.1:port and starts serving; true at once when already
    // running. On failure fills `error` and stays stopped.
    bool start (int port, juce::String& error);

    // Wakes every call waiting for the message thread (it ends "server
    // stopped"), cancels a running export (its partial file goes), waits for
    // the threads to finish and closes the listener. Message thread.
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
    // Takes the waiting connections; at the limit, the reading connection that
    // has gone longest without sending makes room, and with none the new one goes.
    void acceptConnections (std::vector<std::unique_ptr<Connection>>& reading);
    // Feeds what arrived, and ends requests past their deadline.
    void readConnection (Connection& connection, bool readable);
    void answer (Connection& connection);
    void writeResponse (juce::StreamingSocket& client, int status, const juce::String& reason,
                        const juce::String& body, const juce::String& extraHeaders);
    // Closes a connection whose reply is sent, once the peer has closed its
    // end too or after a short while.
    void endConnection (juce::StreamingSocket& client);
    // 1 ready to write, 0 timed out, -1 failed; waits in short steps.
    int waitForWritable (juce::StreamingSocket& socket, int timeoutMs);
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

    std::unique_ptr<juce::ThreadPool> connections;
    std::atomic<int> openConnections { 0 };
    std::atomic<bool> stopping { false };

    std::mutex callLock;
    std::vector<std::shared_ptr<CallState>> waitingCalls;

    std::atomic<bool> longToolBusy { false };
    std::atomic<bool> cancelLongTool { false };

    JUCE_DECLARE_NON_COPYABLE (McpServer)
};
} // namespace velmora::mcp
