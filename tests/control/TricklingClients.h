#pragma once

// Clients that send one request a byte at a time, beside a server under test:
// each round every client sends one byte, and a client the server closed (with
// a reply or without) connects again and starts over. Header-only and free of
// test code, so the MCP benchmark, which links no test library, runs the same
// clients as the test.
#include <juce_core/juce_core.h>

#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test
{
class TricklingClients
{
public:
    TricklingClients (int port, int count, std::string request, int roundMs)
    {
        thread = std::thread ([this, port, count, request = std::move (request), roundMs] {
            std::vector<Client> clients ((size_t) count);
            while (! stopping.load())
            {
                for (auto& client : clients)
                    step (client, port, request);
                // The round's pause is the trickle itself; a stop ends it at once.
                std::unique_lock<std::mutex> lock (stopLock);
                stopped.wait_for (lock, std::chrono::milliseconds (roundMs), [this] { return stopping.load(); });
            }
        });
    }

    ~TricklingClients()
    {
        {
            const std::lock_guard<std::mutex> lock (stopLock);
            stopping = true;
        }
        stopped.notify_all();
        thread.join();
    }

    std::atomic<int> started { 0 };  // clients that have connected at least once
    std::atomic<int> connects { 0 }; // connections made, the first ones included

private:
    struct Client
    {
        std::unique_ptr<juce::StreamingSocket> socket;
        size_t sent = 0;
        bool counted = false;
    };

    static bool failed (ssize_t result)
    {
        return result == 0 || (result < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }

    // One client's turn in a round.
    void step (Client& client, int port, const std::string& request)
    {
        auto& socket = client.socket;
        char drain[512];
        if (socket != nullptr && failed (::recv (socket->getRawSocketHandle(), drain, sizeof (drain), MSG_DONTWAIT)))
            socket.reset();
        if (socket == nullptr)
        {
            socket = std::make_unique<juce::StreamingSocket>();
            client.sent = 0;
            if (! socket->connect ("127.0.0.1", port, 1000))
            {
                socket.reset();
                return;
            }
            ++connects;
        }
        if (client.sent < request.size())
        {
            const auto result = ::send (socket->getRawSocketHandle(), request.data() + client.sent, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (result == 1)
                ++client.sent;
            else if (failed (result))
                socket.reset();
        }
        if (! client.counted)
        {
            client.counted = true;
            ++started;
        }
    }

    std::atomic<bool> stopping { false };
    std::mutex stopLock;
    std::condition_variable stopped;
    std::thread thread;
};
} // namespace velmora::test
