#pragma once

// Helpers shared by the engine's instrument files; not part of the engine's interface.
#include "engine/AudioEngine.h"

#include <thread>

namespace velmora
{
namespace detail
{
    // The spin lock of the parameter-touch record; its sections copy a few values.
    struct SpinGuard
    {
        explicit SpinGuard (std::atomic_flag& f) noexcept : flag (f)
        {
            while (flag.test_and_set (std::memory_order_acquire))
                std::this_thread::yield();
        }
        ~SpinGuard() { flag.clear (std::memory_order_release); }
        std::atomic_flag& flag;
    };

    // After the instrument at `removed` left the pool: note cells, track MIDI
    // instruments and instrument automation lanes that named it lose the
    // reference; those that named a later one follow it down.
    inline void renumberAfterRemoval (Project& project, int removed)
    {
        for (auto& pattern : project.patterns)
            for (auto& row : pattern.rows)
                for (auto& cell : row.notes)
                {
                    if (cell.instrument == removed)
                        cell.instrument = NoteCell::kEmpty;
                    else if (cell.instrument > removed)
                        --cell.instrument;
                }

        for (auto& track : project.tracks)
        {
            if (track.midiInstrument == removed)
                track.midiInstrument = -1;
            else if (track.midiInstrument > removed)
                --track.midiInstrument;

            // Plug-in parameter (2) and MIDI message (3) lanes name an instrument.
            for (auto& lane : track.automationLanes)
            {
                if (lane.targetKind != 2 && lane.targetKind != 3)
                    continue;
                if (lane.slotOrInstIdx == removed)
                {
                    lane.slotOrInstIdx = -1;
                    lane.muted = true; // keeps its points but acts on nothing else
                }
                else if (lane.slotOrInstIdx > removed)
                {
                    --lane.slotOrInstIdx;
                }
            }
        }
    }
} // namespace detail

template <typename Fn>
auto AudioEngine::holdingInstance (InstrumentRuntime& runtime, Fn&& work)
{
    struct Release
    {
        InstrumentRuntime& r;
        ~Release() { r.suspended.exchange (0); }
    };

    runtime.suspended.exchange (1);
    // The audio thread sets its flag and then reads the hold flag again, so
    // once the flag is seen clear it stays out until the hold is released.
    // Waiting on is safe: it renders one chunk at most.
    while (runtime.processing.load() != 0)
        std::this_thread::yield();
    const Release release { runtime };
    return work();
}
} // namespace velmora
