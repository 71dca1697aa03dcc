#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace velmora
{
struct LiveNoteEvent
{
    uint8_t kind = 1; // 0 note-off, 1 note-on
    int track = 0;
    int note = 60;
    int instrument = -1;
    float velocity = 0.85f;
    int voiceTag = 0;
    uint8_t flags = 0; // the arpeggiator this note starts records its notes
};

// Notes from the message thread and the MIDI thread into the audio thread.
// The FIFO itself allows one writer; producers serialise on a spin lock that
// the audio thread, the only reader, never touches.
class LiveNoteQueue
{
public:
    static constexpr int kCapacity = 128;

    // Drops the event when the queue is full.
    bool push (const LiveNoteEvent& event) noexcept
    {
        const juce::SpinLock::ScopedLockType producers (producerLock);
        const auto scope = fifo.write (1);
        if (scope.blockSize1 > 0)
        {
            events[(size_t) scope.startIndex1] = event;
            return true;
        }
        if (scope.blockSize2 > 0)
        {
            events[(size_t) scope.startIndex2] = event;
            return true;
        }
        return false;
    }

    // Audio thread: hands every ready event to fn in order.
    template <typename Fn>
    void drain (Fn&& fn) noexcept
    {
        const auto scope = fifo.read (fifo.getNumReady());
        for (int i = 0; i < scope.blockSize1; ++i)
            fn (events[(size_t) (scope.startIndex1 + i)]);
        for (int i = 0; i < scope.blockSize2; ++i)
            fn (events[(size_t) (scope.startIndex2 + i)]);
    }

    int numReady() const noexcept { return fifo.getNumReady(); }

private:
    // The FIFO keeps one slot free to tell a full queue from an empty one.
    juce::AbstractFifo fifo { kCapacity + 1 };
    std::array<LiveNoteEvent, kCapacity + 1> events {};
    juce::SpinLock producerLock;
};
} // namespace velmora
