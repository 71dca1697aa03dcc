#pragma once

// Counts every allocation of the thread that sets `countingAllocations`, for
// the plug-ins' real-time tests. It replaces the C allocator's entry points and
// operator new for the whole test program, so exactly one file of a program
// includes it.

#include <cstdlib>
#include <new>

// JUCE's buffers grow through malloc and realloc, so the C allocator's entry
// points are counted as well as operator new.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void __libc_free (void*);

namespace
{
thread_local bool countingAllocations = false;
thread_local int allocationsCounted = 0;

void count()
{
    if (countingAllocations)
        ++allocationsCounted;
}
} // namespace

extern "C" void* malloc (std::size_t size)
{
    count();
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t n, std::size_t size)
{
    count();
    return __libc_calloc (n, size);
}

extern "C" void* realloc (void* p, std::size_t size)
{
    count();
    return __libc_realloc (p, size);
}

extern "C" void free (void* p)
{
    __libc_free (p);
}

void* operator new (std::size_t size)
{
    if (void* p = malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete (void* p) noexcept
{
    free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    free (p);
}
#pragma GCC diagnostic pop
