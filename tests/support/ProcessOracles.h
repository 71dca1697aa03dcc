#pragma once

// Outside programs the tests check against: a spawned process with its
// output in files, the kernel's list of UDP sockets as `ss` prints it, and a
// Python socket that holds a port.
#include "support/Polling.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace velmora::test
{
struct Spawned
{
    Spawned (const juce::StringArray& args, const juce::File& out, const juce::File& err)
    {
        std::vector<std::string> storage;
        for (const auto& a : args)
            storage.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& s : storage)
            argv.push_back (s.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, out.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, 2, err.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Sockets of this process left open in the child would still hold their ports.
        posix_spawn_file_actions_addclosefrom_np (&actions, 3);
        if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~Spawned()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    // Sends `signal` and waits; returns the exit code, or -1.
    int stop (int signal)
    {
        if (pid <= 0)
            return -1;
        ::kill (pid, signal);
        return wait();
    }

    int wait()
    {
        int status = 0;
        waitpid (pid, &status, 0);
        pid = -1;
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    pid_t pid = -1;
};

// Kept under its old name for the callers here; see Polling.h.
inline bool waitFor (const std::function<bool()>& done, int milliseconds = kPatientMs)
{
    return waitUntil (done, milliseconds);
}

inline juce::String runAndRead (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};
    const auto out = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    return out;
}

inline bool onPath (const char* program)
{
    juce::StringArray dirs;
    dirs.addTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin"), ":", {});
    for (const auto& d : dirs)
        if (juce::File (d).getChildFile (program).existsAsFile())
            return true;
    return false;
}

// Local addresses ("127.0.0.1:9000") of the UDP sockets bound to `port`, as `ss -lun` lists them.
inline juce::StringArray udpListenersOn (int port)
{
    juce::StringArray lines, found;
    lines.addLines (runAndRead ({ "ss", "-lunH" }));
    for (const auto& line : lines)
    {
        auto columns = juce::StringArray::fromTokens (line.trim(), " \t", {});
        columns.removeEmptyStrings();
        const auto local = columns[3];
        if (local.endsWith (":" + juce::String (port)))
            found.add (local);
    }
    return found;
}

// The bytes waiting in the receive queue of the UDP socket bound to `port`
// (what `ss` lists as Recv-Q), or -1 when no socket is bound there: 0 once
// the program behind it has read every datagram sent to it.
inline int udpBytesWaitingOn (int port)
{
    juce::StringArray lines;
    lines.addLines (runAndRead ({ "ss", "-lunH" }));
    for (const auto& line : lines)
    {
        auto columns = juce::StringArray::fromTokens (line.trim(), " \t", {});
        columns.removeEmptyStrings();
        if (columns[3].endsWith (":" + juce::String (port)))
            return columns[1].getIntValue();
    }
    return -1;
}

// A Python UDP socket bound to a free loopback port until the object goes.
struct PortHolder
{
    explicit PortHolder (const juce::File& folder)
        : portFile (folder.getChildFile ("held-port")),
          python ({ "python3", "-c",
                    "import socket,sys,time\n"
                    "s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM)\n"
                    "s.bind(('127.0.0.1',0))\n"
                    "open(sys.argv[1]+'.tmp','w').write(str(s.getsockname()[1]))\n"
                    "import os; os.rename(sys.argv[1]+'.tmp',sys.argv[1])\n"
                    "time.sleep(120)\n",
                    portFile.getFullPathName() },
                  folder.getChildFile ("holder.out"), folder.getChildFile ("holder.err"))
    {
        if (waitFor ([this] { return portFile.existsAsFile(); }))
            port = portFile.loadFileAsString().getIntValue();
    }

    juce::File portFile;
    Spawned python;
    int port = 0;
};
} // namespace velmora::test
