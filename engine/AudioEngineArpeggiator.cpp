/*
 * Takes one arpeggiator slot per instrument, up to kArpSlots, through an audio block. The refresh
 * step passes project settings to the slots and sets arpActive, which note routing reads to decide
 * whether a slot takes a live note. The run step renders the slots that aren't idle, merges their
 * notes into blockEvents and can queue them for recording. A slot's track and record flag come
 * from the last note it took and apply to its whole output.
 */
#include "engine/AudioEngine.h"

#include <algorithm>
#include <cmath>

// Live notes into the per-instrument arpeggiators, and their output into the
// block's event list (audio thread).
namespace velmora
{
void AudioEngine::refreshArpeggiators (int instrumentCount) noexcept
{
    // Slots beyond the current instruments are visited while still in use: with 3 instruments and
    // arpSlotsInUse at 5, slots 3 and 4 get null settings and count as inactive.
    const auto n = juce::jmin (instrumentCount, kArpSlots);
    const auto visited = juce::jmax (n, arpSlotsInUse);
    int inUse = n;
    for (int i = 0; i < visited; ++i)
    {
        auto& arp = (*arps)[(size_t) i];
        const auto* settings = i < n ? &project.instruments[(size_t) i].arpGate : nullptr;
        const auto active = settings != nullptr && (settings->arpOn || settings->gateOn);
        arpActive[(size_t) i] = active;

        if (active)
            arp.applySettings (*settings);
        else if (! arp.isIdle())
            arp.applySettings (arpgate::Settings {});
        if (! arp.isIdle())
            inUse = i + 1;
    }
    arpSlotsInUse = inUse;
}

bool AudioEngine::routeLiveNoteToArpeggiator (const LiveNoteEvent& live, int trackCount) noexcept
{
    const auto i = live.instrument < 0 ? selectedInstrument.load() : live.instrument;
    if (i < 0 || i >= kArpSlots)
        return false;

    auto& arp = (*arps)[(size_t) i];
    const auto active = arpActive[(size_t) i].load();

    // A release is passed on even when the slot is inactive, so a key held before the switch-off
    // is still let go.
    if (live.kind == 0)
    {
        arp.releaseNote (live.note);
        return active;
    }

    if (! active)
        return false;

    // Held notes get at least velocity 1: 0.0 becomes 1, and 0.5 gives 63.5, which rounds to 64.
    const auto velocity = juce::jlimit (1, 127, (int) std::lround (juce::jlimit (0.0f, 1.0f, live.velocity) * 127.0f));
    arp.track = juce::jlimit (0, juce::jmax (trackCount - 1, 0), live.track);
    arp.record = live.flags != 0;
    arp.holdNote (live.note, velocity, playing.load() != 0 ? renderPositionBeats : -1.0);
    return true;
}

void AudioEngine::runArpeggiators (int n, int instrumentCount) noexcept
{
    const auto rate = juce::jmax (sampleRate.load(), 8000.0);
    const auto beatsPerSample = tempoBpm * tempoScale.load() / 60.0 / rate;
    const auto count = juce::jmin (instrumentCount, kArpSlots);

    for (int i = 0; i < count; ++i)
    {
        auto& arp = (*arps)[(size_t) i];
        if (arp.isIdle())
            continue;

        arp.runBlock (n, beatsPerSample, arpOutput);
        int64_t dropped = arpOutput.dropped;

        for (int k = 0; k < arpOutput.count; ++k)
        {
            const auto& out = arpOutput.events[(size_t) k];
            SequencerEvent event;
            event.kind = out.noteOn ? SequencerEvent::NoteOn : SequencerEvent::NoteOff;
            event.sampleOffset = out.sampleOffset;
            event.track = arp.track;
            event.patternId = -1;
            event.column = juce::jlimit (0, 31, out.column);
            event.note = out.note;
            event.instrument = i;
            event.value = out.velocity / 127.0f;

            // Inserting only within the reserved capacity keeps the vector from allocating on the
            // audio thread. upper_bound needs the list sorted by offset and places a new event
            // after those with an equal offset, so note order is kept.
            if (blockEvents.size() < blockEvents.capacity())
            {
                const auto at = std::upper_bound (blockEvents.begin(), blockEvents.end(), event.sampleOffset,
                                                  [] (int offset, const SequencerEvent& e) { return offset < e.sampleOffset; });
                blockEvents.insert (at, event);
            }
            else
            {
                ++dropped;
            }

            // Recording doesn't depend on room in blockEvents: an event counted as dropped is
            // still queued here.
            if (arp.record)
            {
                midirec::Event rec;
                rec.kind = out.noteOn ? 0 : 1;
                rec.note = out.note;
                rec.velocity = juce::jmax (out.velocity, 1);
                rec.channel = -1;
                rec.beat = blockStartBeats + out.sampleOffset * beatsPerSample;
                rec.playing = blockRolled;
                rec.previewMode = playMode.load() == 2;
                renderRecordQueue.push (rec);
            }
        }

        if (dropped > 0)
            droppedEvents.fetch_add (dropped, std::memory_order_relaxed);
    }
}

int AudioEngine::arpDisplayStep (int instrument) const noexcept
{
    if (instrument < 0 || instrument >= kArpSlots)
        return -1;
    return (*arps)[(size_t) instrument].displayStep.load (std::memory_order_relaxed);
}
} // namespace velmora
