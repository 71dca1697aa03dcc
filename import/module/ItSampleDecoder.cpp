/*
 * Unpacks delta-coded sample data whose codes vary in bit width. Both public functions run one
 * shared loop, handing it the figures for their sample size. The loop takes one length-prefixed
 * block at a time, moves the caller's position past it, then reads codes that either change the
 * width or add a delta to running sums, which become the output.
 */
#include "import/module/ItSampleDecoder.h"

namespace velmora
{
namespace
{
// The figures that set the 8- and 16-bit variants apart.
struct Variant
{
    int blockValues;
    int startWidth;
    int valueBits;
    int escapeBits; // the new width's field after an escape at widths 1..6
    int halfRange;  // escape values around the top of widths 7 and up
    float scale;
};

// Either way a full block unpacks to 32768 bytes: 0x4000 values of two bytes, or 0x8000 of one.
constexpr Variant kVariant16 { 0x4000, 17, 16, 4, 8, 1.0f / 32768.0f };
constexpr Variant kVariant8 { 0x8000, 9, 8, 3, 4, 1.0f / 128.0f };

// Bits of one block, least significant first; bits past its end read as 0.
class BlockBits
{
public:
    BlockBits (const ModuleBytes& b, uint64_t start, uint64_t length) : bytes (b), at (start), end (start + length) {}

    uint32_t read (int count) noexcept
    {
        while (held < count)
        {
            const uint32_t next = at < end ? bytes.u8 (at) : 0;
            ++at;
            buffer |= (uint64_t) next << held;
            held += 8;
        }
        const auto value = (uint32_t) (buffer & ((1ull << count) - 1));
        buffer >>= count;
        held -= count;
        return value;
    }

private:
    const ModuleBytes& bytes;
    uint64_t at, end;
    uint64_t buffer = 0;
    int held = 0;
};

bool decode (const Variant& variant, const ModuleBytes& bytes, uint64_t& position, float* out, int frames, bool secondOrderDelta)
{
    const uint32_t valueMask = (1u << variant.valueBits) - 1;
    const int32_t valueSign = 1 << (variant.valueBits - 1);
    int produced = 0;
    while (produced < frames)
    {
        if (! bytes.has (position, 2))
            break;
        const uint64_t length = bytes.u16le (position);
        const uint64_t start = position + 2;
        if (! bytes.has (start, length))
            break;
        // Moved before decoding, so the next block is found from the stored length, however many
        // bits this one uses.
        position = start + length;

        const int count = std::min (frames - produced, variant.blockValues);
        BlockBits bits (bytes, start, length);
        // Width and both sums start afresh in each block; nothing carries over from the one
        // before.
        int width = variant.startWidth;
        uint32_t first = 0, second = 0;
        // Only a stored value advances n, not a width change. Exhausted data still ends the loop,
        // since a zero code is a delta of 0 at any width.
        for (int n = 0; n < count;)
        {
            const uint32_t v = bits.read (width);
            if (width <= 6)
            {
                if (v == 1u << (width - 1))
                {
                    const int next = (int) bits.read (variant.escapeBits) + 1;
                    // A change to the current width would be pointless, so the field skips it: at
                    // width 5, a field giving 5 means 6.
                    width = next < width ? next : next + 1;
                    continue;
                }
            }
            else if (width < variant.startWidth)
            {
                // For 16-bit data at width 7, top is 63 and low 55, so codes 56 to 71 are escapes
                // numbered 1 to 16.
                const uint32_t top = valueMask >> (variant.startWidth - width);
                const uint32_t low = top - (uint32_t) variant.halfRange;
                if (v > low && v <= top + (uint32_t) variant.halfRange)
                {
                    const int next = (int) (v - low);
                    width = next < width ? next : next + 1;
                    continue;
                }
            }
            else if ((v & (1u << (variant.startWidth - 1))) != 0)
            {
                // At the start width the top bit marks a change and the low byte holds the new
                // width less one: 0x10008 selects 9.
                const int next = (int) ((v + 1) & 0xFF);
                if (next < 1 || next > variant.startWidth)
                    return false;
                width = next;
                continue;
            }

            int32_t value = 0;
            // Narrow codes are sign-extended, so 100 at width 7 is -28. Wider ones need only the
            // mask, as the sums wrap at the sample's size.
            if (width < variant.valueBits)
                value = (v & (1u << (width - 1))) != 0 ? (int32_t) v - (1 << width) : (int32_t) v;
            else
                value = (int32_t) (v & valueMask);
            first = (first + (uint32_t) value) & valueMask;
            second = (second + first) & valueMask;
            const uint32_t stored = secondOrderDelta ? second : first;
            const int32_t signedValue = (stored & (uint32_t) valueSign) != 0 ? (int32_t) stored - (1 << variant.valueBits) : (int32_t) stored;
            out[produced + n] = (float) signedValue * variant.scale;
            ++n;
        }
        produced += count;
    }
    return produced >= 2;
}
} // namespace

bool decodeItSample16 (const ModuleBytes& bytes, uint64_t& position, float* out, int frames, bool secondOrderDelta)
{
    return decode (kVariant16, bytes, position, out, frames, secondOrderDelta);
}

bool decodeItSample8 (const ModuleBytes& bytes, uint64_t& position, float* out, int frames, bool secondOrderDelta)
{
    return decode (kVariant8, bytes, position, out, frames, secondOrderDelta);
}
} // namespace velmora
