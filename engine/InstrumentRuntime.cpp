/*
 * Tracks held MIDI notes as one bit each, two 64-bit words per channel. Setting and clearing are
 * single atomic operations, so a flush on another thread cannot lose changes to neighbouring
 * notes.
 */
#include "engine/InstrumentRuntime.h"

namespace velmora
{
namespace
{
    struct NoteBit
    {
        size_t channel, word;
        uint64_t mask;
    };

    // Out-of-range values are clamped, not rejected. Channel 1, note 69 gives index 0, word 1, bit
    // 5.
    NoteBit locate (int channel, int note) noexcept
    {
        const auto c = (size_t) (juce::jlimit (1, 16, channel) - 1);
        const auto n = juce::jlimit (0, 127, note);
        return { c, (size_t) (n >> 6), uint64_t (1) << (n & 63) };
    }
} // namespace

void HeldNotes::set (int channel, int note) noexcept
{
    const auto b = locate (channel, note);
    bits[b.channel][b.word].fetch_or (b.mask);
}

void HeldNotes::clear (int channel, int note) noexcept
{
    const auto b = locate (channel, note);
    bits[b.channel][b.word].fetch_and (~b.mask);
}

bool HeldNotes::isSet (int channel, int note) const noexcept
{
    const auto b = locate (channel, note);
    return (bits[b.channel][b.word].load() & b.mask) != 0;
}

// Reads the words one by one, so the answer is no snapshot while another thread changes them.
bool HeldNotes::any() const noexcept
{
    for (const auto& channel : bits)
        if (channel[0].load() != 0 || channel[1].load() != 0)
            return true;
    return false;
}

void HeldNotes::flushInto (juce::MidiBuffer& buffer, int sampleOffset)
{
    flush ([&] (const juce::MidiMessage& m) { buffer.addEvent (m, sampleOffset); });
}
} // namespace velmora
