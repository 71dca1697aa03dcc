#pragma once

// Runs a piece of work in a forked child whose address space is limited, and
// reports how far its resident memory grew. A reader that asks for gigabytes
// then fails inside the child (or is seen to grow), never taking the test
// program or the machine down. Under AddressSanitizer, whose shadow memory
// needs terabytes of address space, only the growth is measured.
#include "support/Polling.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace velmora::test
{
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSpaceCanBeLimited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSpaceCanBeLimited = false;
#else
inline constexpr bool kAddressSpaceCanBeLimited = true;
#endif
#else
inline constexpr bool kAddressSpaceCanBeLimited = true;
#endif

struct BoundedRun
{
    bool finished = false;   // the child ended by itself, within the deadline
    int exitCode = -1;       // what the work returned, or -1 when the child died
    int64_t peakGrowth = -1; // bytes its resident memory rose above the start
};

namespace detail
{
inline int64_t statusKilobytes (const char* field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    const auto length = std::strlen (field);
    while (std::getline (status, line))
        if (line.compare (0, length, field) == 0)
            return std::stoll (line.substr (length + 1));
    return -1;
}
} // namespace detail

// `work` runs in the child and returns a small exit code (0..250) the test
// then checks. The child may grow by at most `budgetBytes` of address space.
inline BoundedRun runWithinMemory (int64_t budgetBytes, const std::function<int()>& work, int deadlineMs = 120000)
{
    int channel[2];
    if (::pipe (channel) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid < 0)
        return {};
    if (pid == 0)
    {
        ::close (channel[0]);
        if (kAddressSpaceCanBeLimited)
        {
            const auto used = detail::statusKilobytes ("VmSize:") * 1024;
            const rlimit limit { (rlim_t) (used + budgetBytes), (rlim_t) (used + budgetBytes) };
            ::setrlimit (RLIMIT_AS, &limit);
        }
        // Resets the peak resident size to the present one.
        if (auto* refs = std::fopen ("/proc/self/clear_refs", "w"))
        {
            std::fputs ("5", refs);
            std::fclose (refs);
        }
        const auto start = detail::statusKilobytes ("VmRSS:");
        int code = 251;
        try
        {
            code = work();
        }
        catch (...)
        {
            code = 252;
        }
        const int64_t growth = (detail::statusKilobytes ("VmHWM:") - start) * 1024;
        [[maybe_unused]] const auto written = ::write (channel[1], &growth, sizeof (growth));
        ::_exit (code);
    }

    ::close (channel[1]);
    BoundedRun run;
    int status = 0;
    if (! waitUntil ([&] { return ::waitpid (pid, &status, WNOHANG) != 0; }, deadlineMs, 10))
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
        ::close (channel[0]);
        return run;
    }
    run.finished = true;
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    int64_t growth = -1;
    if (::read (channel[0], &growth, sizeof (growth)) == (ssize_t) sizeof (growth))
        run.peakGrowth = growth;
    ::close (channel[0]);
    return run;
}
} // namespace velmora::test
