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
    bits[b.channel][b.word] |= b.mask;
}

void HeldNotes::clear (int channel, int note) noexcept
{
    const auto b = locate (channel, note);
    bits[b.channel][b.word] &= ~b.mask;
}

bool HeldNotes::isSet (int channel, int note) const noexcept
{
    const auto b = locate (channel, note);
    return (bits[b.channel][b.word] & b.mask) != 0;
}

bool HeldNotes::any() const noexcept
{
    for (const auto& channel : bits)
        if (channel[0] != 0 || channel[1] != 0)
            return true;
    return false;
}

void HeldNotes::flushInto (juce::MidiBuffer& buffer, int sampleOffset)
{
    for (int c = 0; c < 16; ++c)
        for (int n = 0; n < 128; ++n)
            if (isSet (c + 1, n))
                buffer.addEvent (juce::MidiMessage::noteOff (c + 1, n), sampleOffset);

    bits = {};
}
} // namespace velmora
