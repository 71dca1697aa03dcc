#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora
{
// The reader-writer spin lock over the song and the engine's runtime state,
// held in one atomic integer: 0 free, n > 0 held by n readers, -1 held by the
// single writer. Writers and the message thread back off on a fixed schedule
// (pause, then yield, then 1 ms sleeps); the audio thread only ever tries the
// shared side with a deadline and never sleeps on it.
class ProjectLock
{
public:
    void lockExclusive() noexcept;
    bool tryLockExclusive() noexcept;
    void unlockExclusive() noexcept;

    void lockShared() noexcept;
    bool tryLockShared() noexcept;
    void unlockShared() noexcept;

    // The audio thread's bounded wait: gives up once waitSeconds have passed
    // (or at once when the wait is not positive) and never sleeps.
    bool tryLockSharedFor (double waitSeconds) noexcept;

    int value() const noexcept { return state.load (std::memory_order_acquire); }

    // Writer side only: keeps an object that readers may have reached through
    // a pointer the writer has just replaced. Readers hold no such pointer
    // past their shared section, so once this writer section is over nothing
    // can reach it; it is freed right after the lock is released, on the
    // writer's thread, so neither the section nor a waiting reader pays for it.
    void retire (std::shared_ptr<const void> object);

    // Objects retired in the writer section now running; 0 outside one.
    size_t retiredCount() const noexcept { return retired.size(); }

    // Pause below 128 tries, yield below 4096, then sleep 1 ms per try.
    static void backOff (int tryNumber) noexcept;

    class SharedGuard
    {
    public:
        explicit SharedGuard (ProjectLock& l) noexcept : lock (l) { lock.lockShared(); }
        ~SharedGuard() { lock.unlockShared(); }
        SharedGuard (const SharedGuard&) = delete;
        SharedGuard& operator= (const SharedGuard&) = delete;

    private:
        ProjectLock& lock;
    };

    class ExclusiveGuard
    {
    public:
        explicit ExclusiveGuard (ProjectLock& l) noexcept : lock (l) { lock.lockExclusive(); }
        ~ExclusiveGuard() { lock.unlockExclusive(); }
        ExclusiveGuard (const ExclusiveGuard&) = delete;
        ExclusiveGuard& operator= (const ExclusiveGuard&) = delete;

    private:
        ProjectLock& lock;
    };

private:
    std::atomic<int32_t> state { 0 };
    std::vector<std::shared_ptr<const void>> retired; // the writer's alone

};
} // namespace velmora
