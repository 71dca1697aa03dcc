// Counters of allocations, frees and blocking calls for real-time tests. They
// replace operator new, the C allocator's entry points (JUCE's buffers grow
// through malloc and realloc; the last owner of anything frees it) and the
// blocking pthread calls for the whole test program; they are plain
// pass-throughs that count only while a thread has armed them. To find where
// a counted call comes from, break on `allocationWhileArmed`,
// `freeWhileArmed` or `blockingCallWhileArmed` in gdb and take a backtrace.
#include "tests/engine/RealtimeCounters.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <pthread.h>

extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void __libc_free (void*);

namespace velmora::test
{
thread_local bool countingAllocations = false;
thread_local int allocationsCounted = 0;

[[gnu::noinline]] void allocationWhileArmed() noexcept
{
    ++allocationsCounted;
    asm volatile ("" ::: "memory");
}

thread_local int freesCounted = 0;

[[gnu::noinline]] void freeWhileArmed() noexcept
{
    ++freesCounted;
    asm volatile ("" ::: "memory");
}

inline void noteAllocation() noexcept
{
    if (countingAllocations)
        allocationWhileArmed();
}

void* countedNew (std::size_t size)
{
    noteAllocation();
    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace velmora::test

using namespace velmora::test;

extern "C" void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

extern "C" void free (void* p)
{
    if (p != nullptr && countingAllocations)
        freeWhileArmed();
    __libc_free (p);
}

extern "C" void* realloc (void* p, std::size_t size)
{
    if (size != 0)
        noteAllocation();
    return __libc_realloc (p, size);
}

// Pass-throughs to malloc, which the default operator delete pairs with.
void* operator new (std::size_t size) { return countedNew (size); }
void* operator new[] (std::size_t size) { return countedNew (size); }

// Blocking locks, waits and sleeps (std::mutex, juce::CriticalSection,
// condition variables, juce::WaitableEvent, Thread::sleep) pass through
// these; try-locks do not. Break on `blockingCallWhileArmed` to find one.
namespace velmora::test
{
thread_local int blockingCallsCounted = 0;

[[gnu::noinline]] void blockingCallWhileArmed() noexcept
{
    ++blockingCallsCounted;
    asm volatile ("" ::: "memory");
}

inline void noteBlockingCall() noexcept
{
    if (countingAllocations)
        blockingCallWhileArmed();
}

// The C library's own function behind one of ours, looked up once.
template <typename Fn>
Fn realFunction (std::atomic<Fn>& cached, const char* name, const char* version = nullptr) noexcept
{
    auto fn = cached.load (std::memory_order_acquire);
    if (fn == nullptr)
    {
        fn = reinterpret_cast<Fn> (version != nullptr ? dlvsym (RTLD_NEXT, name, version) : dlsym (RTLD_NEXT, name));
        cached.store (fn, std::memory_order_release);
    }
    return fn;
}

using MutexLockFn = int (*) (pthread_mutex_t*);
using CondWaitFn = int (*) (pthread_cond_t*, pthread_mutex_t*);
using CondTimedWaitFn = int (*) (pthread_cond_t*, pthread_mutex_t*, const timespec*);
using CondClockWaitFn = int (*) (pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*);
using NanosleepFn = int (*) (const timespec*, timespec*);
using ClockNanosleepFn = int (*) (clockid_t, int, const timespec*, timespec*);
std::atomic<MutexLockFn> realMutexLock { nullptr };
std::atomic<CondWaitFn> realCondWait { nullptr };
std::atomic<CondTimedWaitFn> realCondTimedWait { nullptr };
std::atomic<CondClockWaitFn> realCondClockWait { nullptr };
std::atomic<NanosleepFn> realNanosleep { nullptr };
std::atomic<ClockNanosleepFn> realClockNanosleep { nullptr };
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    noteBlockingCall();
    return realFunction (realMutexLock, "pthread_mutex_lock") (mutex);
}

extern "C" int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
{
    noteBlockingCall();
    return realFunction (realCondWait, "pthread_cond_wait", "GLIBC_2.3.2") (condition, mutex);
}

extern "C" int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* until)
{
    noteBlockingCall();
    return realFunction (realCondTimedWait, "pthread_cond_timedwait", "GLIBC_2.3.2") (condition, mutex, until);
}

extern "C" int pthread_cond_clockwait (pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock,
                                       const timespec* until)
{
    noteBlockingCall();
    return realFunction (realCondClockWait, "pthread_cond_clockwait") (condition, mutex, clock, until);
}

extern "C" int nanosleep (const timespec* duration, timespec* remaining)
{
    noteBlockingCall();
    return realFunction (realNanosleep, "nanosleep") (duration, remaining);
}

extern "C" int clock_nanosleep (clockid_t clock, int flags, const timespec* duration, timespec* remaining)
{
    noteBlockingCall();
    return realFunction (realClockNanosleep, "clock_nanosleep") (clock, flags, duration, remaining);
}
