/*
 * Moves one shared integer between free, read-held and write-held by compare-and-swap, with the
 * pause between tries growing as a wait drags on. The blocking calls loop over their try versions,
 * so the state becomes held in tryLockExclusive and tryLockShared alone. Acquire on entry pairs
 * with release on exit, so a new holder sees what the last writer wrote. Nothing queues: whichever
 * swap lands first gets in.
 */
#include "engine/ProjectLock.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
 #include <immintrin.h>
#endif

namespace velmora
{
namespace
{
    inline void cpuPause() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#else
        std::this_thread::yield();
#endif
    }

    // A thread that already holds the writer side would wait for itself
    // forever; catch that in debug builds instead of hanging.
    thread_local int exclusiveDepth = 0;
} // namespace

void ProjectLock::backOff (int tryNumber) noexcept
{
    if (tryNumber < 128)
        cpuPause();
    else if (tryNumber < 4096)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

bool ProjectLock::tryLockExclusive() noexcept
{
    // The swap succeeds only from 0, so one reader is enough to keep a writer out.
    int32_t expected = 0;
    return state.compare_exchange_strong (expected, -1, std::memory_order_acquire, std::memory_order_relaxed);
}

void ProjectLock::lockExclusive() noexcept
{
    jassert (exclusiveDepth == 0);

    for (int tryNumber = 0; ! tryLockExclusive(); ++tryNumber)
        backOff (tryNumber);

    ++exclusiveDepth;
}

void ProjectLock::unlockExclusive() noexcept
{
    --exclusiveDepth;
    // The list must be emptied before the store below: once the state is 0, another writer may
    // already be pushing into it.
    std::vector<std::shared_ptr<const void>> unreachable;
    unreachable.swap (retired);
    state.store (0, std::memory_order_release);
    // What the section retired goes here, with the lock already free.
}

void ProjectLock::retire (std::shared_ptr<const void> object)
{
    jassert (state.load (std::memory_order_relaxed) == -1);
    if (object != nullptr)
        retired.push_back (std::move (object));
}

bool ProjectLock::tryLockShared() noexcept
{
    auto current = state.load (std::memory_order_relaxed);

    // A failed swap reloads current, so the loop retries when the reader count merely moved and
    // ends once a writer shows as -1.
    while (current >= 0)
        if (state.compare_exchange_weak (current, current + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return true;

    return false;
}

void ProjectLock::lockShared() noexcept
{
    jassert (exclusiveDepth == 0);

    for (int tryNumber = 0; ! tryLockShared(); ++tryNumber)
        backOff (tryNumber);
}

void ProjectLock::unlockShared() noexcept
{
    state.fetch_sub (1, std::memory_order_release);
}

bool ProjectLock::tryLockSharedFor (double waitSeconds) noexcept
{
    if (tryLockShared())
        return true;

    const auto waitTicks = juce::Time::secondsToHighResolutionTicks (waitSeconds);
    if (waitTicks <= 0)
        return false;

    const auto deadline = juce::Time::getHighResolutionTicks() + waitTicks;

    for (int tryNumber = 0;; ++tryNumber)
    {
        if (tryLockShared())
            return true;

        // The clock is read on every 16th try only, so the wait can run a few spins past the
        // deadline.
        if ((tryNumber & 15) == 15 && juce::Time::getHighResolutionTicks() >= deadline)
            return false;

        if (tryNumber < 256)
            cpuPause();
        else
            std::this_thread::yield();
    }
}
} // namespace velmora
