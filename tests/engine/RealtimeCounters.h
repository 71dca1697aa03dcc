#pragma once

// Per-thread counters of what the audio thread must never do: allocate, free
// or block. A test sets `countingAllocations` around the code it checks.
namespace velmora::test
{
extern thread_local bool countingAllocations;
extern thread_local int allocationsCounted;
extern thread_local int freesCounted;
extern thread_local int blockingCallsCounted;
} // namespace velmora::test
