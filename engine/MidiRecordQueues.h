#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace velmora::midirec
{
// The tracker's MIDI-record settings as it hands them to the engine.
struct Settings
{
    int mode = 0;     // 0 off, 1 real time, 2 step
    int slowdown = 1; // 1, 2 or 4
    bool metronome = false;
    juce::String deviceId;
    juce::String deviceName;
    int channel = 0;  // 0 any, else 1..16
    int skipKind = 0; // 0 none, 1 note-on, 2 controller >= 64, 3 program change
    int skipNumber = 0;
    int skipChannel = 0;
    int spread = 0;
    bool quantizeRows = true;
};

struct Event
{
    int kind = 0; // 0 note-on, 1 note-off, 2 step advance
    int note = 60;
    int velocity = 100;
    int channel = 0; // -1 for an arpeggiator's notes
    double beat = 0.0;
    bool playing = false;
    bool previewMode = false;
};

struct Trigger
{
    int kind = 0;
    int number = 0;
    int channel = 0;
};

// Packs a step-advance trigger: bits 0-3 kind, 4-11 number, 12-16 channel; 0 for none.
inline int packTrigger (int kind, int number, int channel) noexcept
{
    return kind == 0 ? 0 : kind + number * 16 + channel * 4096;
}

inline Trigger unpackTrigger (int packed) noexcept
{
    return { packed & 0x0f, (packed >> 4) & 0xff, (packed >> 12) & 0x1f };
}

// A fixed-size single-writer, single-reader queue of Capacity events; a full
// queue drops the new event.
template <int Capacity>
class EventQueue
{
public:
    static constexpr int kCapacity = Capacity;

    bool push (const Event& event) noexcept
    {
        const auto scope = fifo.write (1);
        if (scope.blockSize1 > 0)
            events[(size_t) scope.startIndex1] = event;
        else if (scope.blockSize2 > 0)
            events[(size_t) scope.startIndex2] = event;
        else
            return false;
        return true;
    }

    int drainInto (std::vector<Event>& out)
    {
        const auto scope = fifo.read (fifo.getNumReady());
        for (int i = 0; i < scope.blockSize1; ++i)
            out.push_back (events[(size_t) (scope.startIndex1 + i)]);
        for (int i = 0; i < scope.blockSize2; ++i)
            out.push_back (events[(size_t) (scope.startIndex2 + i)]);
        return scope.blockSize1 + scope.blockSize2;
    }

    int numReady() const noexcept { return fifo.getNumReady(); }

private:
    // The FIFO keeps one slot free to tell a full queue from an empty one.
    juce::AbstractFifo fifo { Capacity + 1 };
    std::array<Event, (size_t) Capacity + 1> events {};
};
} // namespace velmora::midirec
