#pragma once

#include "document/ArpGateSettings.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace velmora
{
inline constexpr int kArpSlots = 256;
inline constexpr int kArpMaxHeld = 16;
inline constexpr int kArpMaxEventsPerBlock = 160;

struct ArpNote
{
    int note = 60;
    int velocity = 100;
};

// One step of the arpeggiator and gate.
struct ArpStep
{
    bool hasNotes = false;
    int count = 0;
    std::array<ArpNote, kArpMaxHeld> notes {};
    float length = 1.0f; // fraction of a step
    float level = 1.0f;  // gate level
};

struct ArpOutputEvent
{
    int sampleOffset = 0;
    bool noteOn = true;
    int note = 60;
    int velocity = 0; // 0 for a note-off
    int column = 0;
};

// A block's worth of arpeggiator events for one instrument, capped.
struct ArpOutput
{
    std::array<ArpOutputEvent, kArpMaxEventsPerBlock> events {};
    int count = 0;
    int dropped = 0;

    void add (const ArpOutputEvent& e) noexcept
    {
        if (count < kArpMaxEventsPerBlock)
            events[(size_t) count++] = e;
        else
            ++dropped;
    }
};

// Beats per step of an arpeggiator rate index.
double arpGridBeats (int rate) noexcept;

// One step of the held notes; pure, shared with the editors' preview.
ArpStep stepArpGate (const ArpNote* held, int heldCount, const arpgate::Settings& settings, int stepIndex) noexcept;

// The arpeggiator and gate of one instrument slot, on the audio thread.
struct ArpRuntime
{
    struct Sounding
    {
        int note = 60;
        double offBeat = 0.0;
        int column = 0;
    };

    arpgate::Settings settings;
    std::array<ArpNote, kArpMaxHeld> heldNotes {};
    int heldCount = 0;
    std::array<Sounding, kArpMaxHeld> soundingNotes {};
    int soundingCount = 0;
    ArpStep lastStep;
    double clock = 0.0;
    double nextStepBeat = 0.0;
    int stepCounter = 0;
    int track = 0;
    bool running = false;
    bool stepped = false;
    bool flushRequested = false;
    bool finalStepPending = false;
    bool record = false;
    std::atomic<int> displayStep { -1 }; // read by the editor's timer

    bool isIdle() const noexcept
    {
        return ! running && soundingCount == 0 && ! flushRequested && ! finalStepPending;
    }

    // Held-note bookkeeping for the live notes that go to this arpeggiator.
    // `songPosition` is negative while the transport is stopped.
    void holdNote (int note, int velocity, double songPosition) noexcept;
    void releaseNote (int note) noexcept;
    // Switching both parts off while notes are held drops them and flushes.
    void applySettings (const arpgate::Settings& next) noexcept;

    void runBlock (int numSamples, double beatsPerSample, ArpOutput& out) noexcept;

private:
    void addSounding (int note, double offBeat, int column) noexcept;
};
} // namespace velmora
