#pragma once

// Clients that send a whole request and then hold on: they never read their
// reply and never close, beside a server under test. Their receive buffer is
// made small, so a large reply cannot vanish into the kernel's buffers.
// Header-only and free of test code, so the MCP benchmark, which links no test
// library, runs the same clients as the test.
#include <juce_core/juce_core.h>

#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace velmora::test
{
class HoldingClients
{
public:
    HoldingClients (int port, int count, const std::string& request)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto handle = ::socket (AF_INET, SOCK_STREAM, 0);
            if (handle < 0)
                continue;
            const int small = 4096;
            ::setsockopt (handle, SOL_SOCKET, SO_RCVBUF, &small, sizeof (small));
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_port = htons ((uint16_t) port);
            address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
            if (::connect (handle, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
            {
                ::close (handle);
                continue;
            }
            for (size_t sent = 0; sent < request.size();)
            {
                const auto count = ::send (handle, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
                if (count <= 0)
                    break;
                sent += (size_t) count;
            }
            handles.push_back (handle);
        }
    }

    ~HoldingClients() { closeAll(); }

    int connected() const { return (int) handles.size(); }

    // How many have bytes of their reply waiting, unread.
    int withReplyWaiting() const
    {
        int waiting = 0;
        for (const auto handle : handles)
        {
            int bytes = 0;
            if (::ioctl (handle, FIONREAD, &bytes) == 0 && bytes > 0)
                ++waiting;
        }
        return waiting;
    }

    void closeAll()
    {
        for (const auto handle : handles)
            ::close (handle);
        handles.clear();
    }

private:
    std::vector<int> handles;
};
} // namespace velmora::test
