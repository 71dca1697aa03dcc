/*
 * Sorts lost chunks into writer faults and preemptions by comparing two snapshots around one
 * render call. beforeRender stores both threads' scheduler counters and the start time;
 * afterRender reads them again and works only on the differences, so the two calls must come in
 * pairs. The constructor takes the calling thread as the render thread.
 */
#include "support/SilentChunkJudge.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace velmora::test
{
namespace
{
    int64_t nowNs() noexcept
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }
} // namespace

pid_t currentThreadId() noexcept
{
    return gettid();
}

ThreadScheduleReader::ThreadScheduleReader (pid_t thread)
{
    const auto path = "/proc/self/task/" + std::to_string (thread) + "/schedstat";
    file = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
}

ThreadScheduleReader::~ThreadScheduleReader()
{
    if (file >= 0)
        ::close (file);
}

ThreadSchedule ThreadScheduleReader::read() const noexcept
{
    ThreadSchedule schedule;
    if (file < 0)
        return schedule;

    // The kernel writes the file afresh for every read from its start.
    char text[128] {};
    // Reading at offset 0 leaves no file position to rewind, and the spare byte keeps the text
    // terminated for sscanf.
    const auto length = ::pread (file, text, sizeof (text) - 1, 0);
    if (length <= 0)
        return schedule;
    long long run = 0, queued = 0;
    if (std::sscanf (text, "%lld %lld", &run, &queued) == 2)
        schedule = { (int64_t) run, (int64_t) queued, true };
    return schedule;
}

SilentChunkJudge::SilentChunkJudge (pid_t writerThread, double renderWaitSeconds)
    : writer (writerThread), render (currentThreadId()), halfWaitNs ((int64_t) (renderWaitSeconds * 0.5e9))
{
}

void SilentChunkJudge::beforeRender() noexcept
{
    writerBefore = writer.read();
    renderBefore = render.read();
    // Taken last, so that reading the counters does not lengthen the window.
    startNs = nowNs();
}

void SilentChunkJudge::afterRender (int64_t silentChunks) noexcept
{
    const auto lost = silentChunks - silentSeen;
    silentSeen = silentChunks;
    if (lost <= 0)
        return;

    const auto windowNs = nowNs() - startNs;
    const auto writerNow = writer.read();
    const auto renderNow = render.read();
    if (! (writerBefore.known && writerNow.known && renderBefore.known && renderNow.known))
    {
        faults += lost;
        return;
    }
    // With a 10 ms wait the limit is 5 ms: an 11 ms window in which the writer queued for 7 ms
    // leaves 4 ms, which is excused.
    const bool renderKeptItsCore = renderNow.queuedNs - renderBefore.queuedNs < halfWaitNs;
    const auto sectionOwnNs = windowNs - (writerNow.queuedNs - writerBefore.queuedNs);
    (renderKeptItsCore && sectionOwnNs >= halfWaitNs ? faults : preempted) += lost;
}
} // namespace velmora::test
