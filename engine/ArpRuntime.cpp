/*
 * Turns held notes into timed note-on and note-off events for an arpeggiator and step gate.
 * holdNote and releaseNote keep the held list and decide when the pattern starts, and runBlock
 * walks a beat clock across the block, asking stepArpGate for the notes of a step when one falls
 * due. Notes that were started wait in the sounding list with the beat at which they end. Releases
 * and settings changes emit nothing themselves: they set flags that the next runBlock acts on.
 */
#include "engine/ArpRuntime.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace velmora
{
// Indexes outside 0 to 5 fall back to a quarter of a beat. The result must stay above zero, since
// holdNote takes a remainder by it and runBlock advances by it.
double arpGridBeats (int rate) noexcept
{
    switch (rate)
    {
        case 0: return 1.0;
        case 1: return 1.0 / 2.0;
        case 2: return 1.0 / 4.0;
        case 3: return 1.0 / 3.0;
        case 4: return 1.0 / 6.0;
        case 5: return 1.0 / 8.0;
        default: return 1.0 / 4.0;
    }
}

namespace
{
    enum Mode
    {
        up = 0,
        down = 1,
        upDown = 2,
        downUp = 3,
        random = 4,
        asPlayed = 5,
        chord = 6
    };

    // The floor of 1 matters because velocity 0 stands for a note-off in the output: velocity 1 at
    // level 0.3 rounds to 0 and is raised to 1.
    int stepVelocity (int velocity, float level) noexcept
    {
        return juce::jlimit (1, 127, (int) std::lround (velocity * level));
    }

    // Walks up and back without repeating either end. With e = 4 the period is 6 and the indexes
    // run 0, 1, 2, 3, 2, 1. The counter must not be negative.
    int upDownIndex (int a, int e) noexcept
    {
        if (e <= 1)
            return 0;
        const auto f = 2 * e - 2;
        const auto p = a % f;
        return p < e ? p : f - p;
    }

    // Depends on nothing but the step number, so the random mode gives the same choice whenever
    // the same step is computed again. The arithmetic is unsigned, where overflow wraps by
    // definition.
    uint32_t stepHash (int a) noexcept
    {
        uint32_t h = (uint32_t) a + 0x9E3779B9u;
        h = (h ^ (h >> 16)) * 0x7FEB352Du;
        h = h ^ (h >> 15);
        h = h * 0x846CA68Bu;
        h = h ^ (h >> 16);
        return h;
    }

    int nonNegativeMod (int a, int m) noexcept
    {
        return ((a % m) + m) % m;
    }
} // namespace

ArpStep stepArpGate (const ArpNote* held, int heldCount, const arpgate::Settings& s, int a) noexcept
{
    ArpStep step;
    step.length = s.legato ? 1.0f : juce::jlimit (0.1f, 1.0f, s.length);
    if (s.gateOn)
    {
        const auto steps = juce::jlimit (1, arpgate::kGateStepCount, s.gateSteps);
        // Adding steps before the second remainder maps negative indexes into range: with 16
        // steps, -1 reads entry 15.
        step.level = juce::jlimit (0.0f, 1.0f, s.gate[(size_t) ((steps + a % steps) % steps)]);
    }
    else
    {
        step.level = 1.0f;
    }

    heldCount = juce::jlimit (0, kArpMaxHeld, heldCount);
    // The negated comparison also turns a NaN level into a rest. Length and level are already
    // filled in for the caller, while hasNotes stays false.
    if (heldCount == 0 || held == nullptr || ! (step.level > 0.001f))
        return step;

    const auto octaves = juce::jlimit (1, 4, s.octaves);

    if (s.arpOn && s.mode != chord)
    {
        std::array<ArpNote, kArpMaxHeld> sorted {};
        std::copy (held, held + heldCount, sorted.begin());
        // By pitch, equal notes in the order played. An insertion sort, since
        // std::stable_sort takes a temporary buffer from the heap.
        if (s.mode != asPlayed)
            for (int i = 1; i < heldCount; ++i)
            {
                const auto moving = sorted[(size_t) i];
                auto j = i;
                for (; j > 0 && moving.note < sorted[(size_t) j - 1].note; --j)
                    sorted[(size_t) j] = sorted[(size_t) j - 1];
                sorted[(size_t) j] = moving;
            }

        // 16 held notes over 4 octaves give exactly 64 entries. The whole held set is repeated per
        // octave, so 60 and 64 over two octaves become 60, 64, 72, 76; notes above 127 are left
        // out rather than folded down.
        std::array<ArpNote, 64> sequence {};
        int e = 0;
        for (int i = 0; i < octaves; ++i)
            for (int k = 0; k < heldCount && e < 64; ++k)
            {
                const auto note = sorted[(size_t) k].note + 12 * i;
                if (note <= 127)
                    sequence[(size_t) e++] = { note, sorted[(size_t) k].velocity };
            }
        if (e == 0)
            return step;

        int index = 0;
        switch (s.mode)
        {
            case down: index = e - 1 - nonNegativeMod (a, e); break;
            // With a single note 2 * e - 2 is 0, so the period becomes 1 to avoid a remainder by
            // zero.
            case upDown: index = upDownIndex (nonNegativeMod (a, 2 * e - 2 > 0 ? 2 * e - 2 : 1), e); break;
            case downUp: index = e - 1 - upDownIndex (nonNegativeMod (a, 2 * e - 2 > 0 ? 2 * e - 2 : 1), e); break;
            case random: index = (int) (stepHash (a) % (uint32_t) e); break;
            // Up and as-played share this case; they differ only in whether the notes were sorted
            // above.
            default: index = nonNegativeMod (a, e); break;
        }

        step.hasNotes = true;
        step.count = 1;
        step.notes[0] = { sequence[(size_t) index].note, stepVelocity (sequence[(size_t) index].velocity, step.level) };
        return step;
    }

    // Chord mode and gate-only playing sound the whole held set. With the arpeggiator on, the
    // chord climbs an octave per step and wraps: two octaves give shifts of 0, 12, 0, 12.
    const auto shift = s.arpOn ? 12 * nonNegativeMod (a, octaves) : 0;
    for (int k = 0; k < heldCount && step.count < kArpMaxHeld; ++k)
    {
        const auto note = held[k].note + shift;
        if (note > 127)
            continue;
        step.notes[(size_t) step.count++] = { note, stepVelocity (held[k].velocity, step.level) };
    }
    step.hasNotes = step.count > 0;
    return step;
}

// ---------------------------------------------------------------------------
void ArpRuntime::applySettings (const arpgate::Settings& next) noexcept
{
    settings = next;
    settings.sanitise();
    if (! settings.arpOn && ! settings.gateOn && (running || soundingCount > 0))
    {
        heldCount = 0;
        flushRequested = true;
        finalStepPending = false;
        running = false;
    }
}

void ArpRuntime::holdNote (int note, int velocity, double songPosition) noexcept
{
    // A newly held note cancels the leftover step of an earlier quick tap.
    finalStepPending = false;

    bool found = false;
    for (int i = 0; i < heldCount; ++i)
        if (heldNotes[(size_t) i].note == note)
        {
            heldNotes[(size_t) i].velocity = velocity;
            found = true;
        }
    if (! found && heldCount < kArpMaxHeld)
        heldNotes[(size_t) heldCount++] = { note, velocity };

    // Notes that join others leave the step timing alone; a first note, or the sole held note
    // struck again, restarts the pattern from step 0.
    if (running && heldCount > 1)
        return;

    running = true;
    stepped = false;
    stepCounter = 0;

    double wait = 0.0;
    if (songPosition >= 0.0)
    {
        // Waits for the next grid line while the song plays. At position 1.10 with a grid of 0.25,
        // within is 0.10 and the first step comes 0.15 beats later. A position within a millionth
        // of a beat of a line starts at once.
        const auto grid = arpGridBeats (settings.rate);
        const auto within = std::fmod (songPosition, grid);
        const auto distance = grid - within;
        if (distance >= 0.000001 && within >= 0.000001)
            wait = distance;
    }
    nextStepBeat = clock + wait;
}

void ArpRuntime::releaseNote (int note) noexcept
{
    int index = -1;
    for (int i = 0; i < heldCount; ++i)
        if (heldNotes[(size_t) i].note == note)
        {
            index = i;
            break;
        }
    if (index < 0)
        return;

    // The last key came up before its first step was played. The step is computed now, while the
    // note is still in the list, and the next runBlock plays it, so a short tap is still heard.
    if (running && ! stepped && heldCount == 1)
    {
        lastStep = stepArpGate (heldNotes.data(), heldCount, settings, 0);
        finalStepPending = lastStep.hasNotes;
    }

    // Closing the gap by shifting keeps the playing order that as-played mode relies on.
    for (int i = index; i + 1 < heldCount; ++i)
        heldNotes[(size_t) i] = heldNotes[(size_t) i + 1];
    --heldCount;

    if (heldCount == 0)
    {
        running = false;
        if (! finalStepPending)
            flushRequested = true;
    }
}

void ArpRuntime::addSounding (int note, double offBeat, int column) noexcept
{
    if (soundingCount < kArpMaxHeld)
        soundingNotes[(size_t) soundingCount++] = { note, offBeat, column };
}

void ArpRuntime::runBlock (int n, double beatsPerSample, ArpOutput& out) noexcept
{
    out.count = 0;
    out.dropped = 0;
    // Returning here leaves the clock and the pending flags as they are, so a requested flush
    // waits for the next usable block.
    if (n < 1 || ! (beatsPerSample > 0.0))
        return;

    const auto start = clock;
    const auto grid = arpGridBeats (settings.rate);
    const auto end = start + n * beatsPerSample;

    if (flushRequested)
    {
        for (int i = 0; i < soundingCount && out.count < kArpMaxEventsPerBlock; ++i)
            out.add ({ 0, false, soundingNotes[(size_t) i].note, 0, soundingNotes[(size_t) i].column });
        soundingCount = 0;
        flushRequested = false;
        if (! running)
            displayStep = -1;
    }

    if (finalStepPending)
    {
        finalStepPending = false;
        if (lastStep.hasNotes)
            for (int k = 0; k < lastStep.count; ++k)
            {
                out.add ({ 0, true, lastStep.notes[(size_t) k].note, lastStep.notes[(size_t) k].velocity, k });
                // The end is measured in beats from the block start: grid 0.25 and length 0.5 end
                // the note 0.125 beats later, possibly in a later block.
                addSounding (lastStep.notes[(size_t) k].note, start + juce::jmax (lastStep.length, 0.05f) * grid, k);
            }
    }

    // Each pass handles the earliest due moment, either note-offs or one step. The fixed limit
    // bounds the work done in one block.
    for (int guard = 0; guard < 512; ++guard)
    {
        double b = 1.0e300;
        for (int i = 0; i < soundingCount; ++i)
            b = juce::jmin (b, soundingNotes[(size_t) i].offBeat);
        const auto c = running ? nextStepBeat : 1.0e300;
        const auto m = juce::jmin (b, c);
        // Something due exactly at the block end belongs to the next block.
        if (end <= m)
            break;

        // At 120 beats per minute and 48000 Hz, 0.01 beats is sample 240. Rounding can reach n,
        // and a moment before the block start gives a negative offset, hence the limits.
        const auto d = juce::jlimit (0, n - 1, (int) std::lround ((m - start) / beatsPerSample));

        // On a tie the note-offs go first, so a repeated pitch is ended before it starts again.
        if (c >= b)
        {
            int kept = 0;
            for (int i = 0; i < soundingCount; ++i)
            {
                const auto& s = soundingNotes[(size_t) i];
                if (s.offBeat <= m)
                    out.add ({ d, false, s.note, 0, s.column });
                else
                    soundingNotes[(size_t) kept++] = s;
            }
            soundingCount = kept;
            continue;
        }

        // Whatever still sounds is cut before the new step, which also empties the table for up to
        // 16 new notes.
        for (int i = 0; i < soundingCount; ++i)
            out.add ({ d, false, soundingNotes[(size_t) i].note, 0, soundingNotes[(size_t) i].column });
        soundingCount = 0;

        const auto step = stepArpGate (heldNotes.data(), heldCount, settings, stepCounter);
        displayStep = settings.gateOn ? stepCounter % juce::jmax (settings.gateSteps, 1) : stepCounter % 16;
        ++stepCounter;
        stepped = true;
        if (step.hasNotes)
            for (int k = 0; k < step.count; ++k)
            {
                out.add ({ d, true, step.notes[(size_t) k].note, step.notes[(size_t) k].velocity, k });
                addSounding (step.notes[(size_t) k].note, m + juce::jmax (step.length, 0.05f) * grid, k);
            }
        // Counting from the due beat rather than the block edge keeps steps on the grid whatever
        // the block size.
        nextStepBeat = m + grid;
    }

    clock = end;
    if (! running && soundingCount == 0)
        displayStep = -1;
}
} // namespace velmora
