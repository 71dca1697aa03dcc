#pragma once

// Whether a chunk the render gave up on says that a writer section is long.
// On a loaded machine either thread can lose its core at any moment: a writer
// preempted inside a short section, or a render that is itself away past its
// deadline, costs a chunk without saying anything about the section. The
// kernel's scheduler statistics tell them apart. When the render kept its
// core through its wait, the writer held the lock for all of it; take away
// the time the writer waited for a core, and what is left is the section's
// own time, computing or sleeping. A chunk counts against the writer when
// that is at least half the wait.
#include <sys/types.h>

#include <cstdint>

namespace velmora::test
{
// The calling thread's kernel id.
pid_t currentThreadId() noexcept;

// Nanoseconds a thread has run and waited for a core since it started;
// `known` is false where the kernel keeps no scheduler statistics.
struct ThreadSchedule
{
    int64_t runNs = 0;
    int64_t queuedNs = 0;
    bool known = false;
};

class ThreadScheduleReader
{
public:
    explicit ThreadScheduleReader (pid_t thread);
    ~ThreadScheduleReader();
    ThreadScheduleReader (const ThreadScheduleReader&) = delete;
    ThreadScheduleReader& operator= (const ThreadScheduleReader&) = delete;

    ThreadSchedule read() const noexcept;

private:
    int file = -1;
};

// Made and used on the render thread, around every render call.
class SilentChunkJudge
{
public:
    SilentChunkJudge (pid_t writerThread, double renderWaitSeconds);

    void beforeRender() noexcept;
    // `silentChunks` is the engine's running count of chunks given up on.
    void afterRender (int64_t silentChunks) noexcept;

    // Chunks lost to a long section, and chunks lost to a thread that was
    // waiting for a core.
    int64_t writerFaults() const noexcept { return faults; }
    int64_t excused() const noexcept { return preempted; }

private:
    ThreadScheduleReader writer, render;
    int64_t halfWaitNs;
    ThreadSchedule writerBefore, renderBefore;
    int64_t startNs = 0;
    int64_t silentSeen = 0, faults = 0, preempted = 0;
};
} // namespace velmora::test
