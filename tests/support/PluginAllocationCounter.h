#pragma once

// Counts every allocation of the thread that sets `countingAllocations`, for
// the plug-ins' real-time tests. It replaces the C allocator's entry points and
// operator new for the whole test program, so exactly one file of a program
// includes it.

#include <juce_audio_processors/juce_audio_processors.h>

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

namespace
{
// What the counter saw of one operator new and one block from the C
// allocator: 2 when it sees both kinds.
[[maybe_unused]] int allocationsOfANewAndAHeapBlock()
{
    countingAllocations = true;
    allocationsCounted = 0;
    delete new int (1);
    juce::HeapBlock<char> heap (100);
    countingAllocations = false;
    return allocationsCounted;
}

// Sixty blocks through a processor prepared for 256 samples, one in five of
// them 4096 samples long, each with 24 notes turning on or off and all notes
// off in block 30; `addMidi (midi, block)` adds the plug-in's own events and
// `afterBlock (block)` runs after each. The allocations made inside
// processBlock.
template <typename AddMidi, typename AfterBlock>
int allocationsWhileProcessing (juce::AudioProcessor& processor, AddMidi&& addMidi, AfterBlock&& afterBlock)
{
    juce::AudioBuffer<float> buffer (2, 8192);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    int allocations = 0;
    for (int block = 0; block < 60; ++block)
    {
        const int length = block % 5 == 4 ? 4096 : 256;
        midi.clear();
        for (int n = 0; n < 24; ++n)
            midi.addEvent (block % 2 == 0 ? juce::MidiMessage::noteOn (1, 36 + n + block % 12, (juce::uint8) 100)
                                          : juce::MidiMessage::noteOff (1, 36 + n + (block - 1) % 12),
                           n * 7);
        if (block == 30)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 100);
        addMidi (midi, block);
        buffer.setSize (2, length, false, false, true);
        countingAllocations = true;
        allocationsCounted = 0;
        processor.processBlock (buffer, midi);
        countingAllocations = false;
        allocations += allocationsCounted;
        afterBlock (block);
    }
    return allocations;
}
} // namespace
