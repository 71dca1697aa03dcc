#pragma once

// What JUCE's VST3 client takes from a host without checking, checked here:
// the trailer it appends to every saved state, the private tree inside it
// and the values and texts a host sets. The bundles' client compiles from a
// copy of JUCE's wrapper that calls these (see plugins/common/CMakeLists.txt),
// so everything here is inline and needs nothing but JUCE.
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

namespace plugincommon
{
// The parts of a saved state: the plug-in's own data first, then the
// client's private tree. A trailer whose size does not fit the data marks
// the whole state as damaged, and nothing of it is loaded.
struct StateParts
{
    size_t stateSize = 0;
    size_t privateStart = 0, privateSize = 0;
};

inline constexpr const char* kClientTrailerMark = "JUCEPrivateData";

// Splits data laid out as the client writes it: the state, eight zero
// bytes, the private tree, its size as a little-endian 64-bit number and the
// mark. Data without the mark is all state.
inline StateParts splitStateTrailer (const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    const size_t markSize = std::strlen (kClientTrailerMark);
    StateParts parts;
    if (data == nullptr || size < markSize + sizeof (std::uint64_t)
        || std::memcmp (bytes + size - markSize, kClientTrailerMark, markSize) != 0)
    {
        parts.stateSize = data == nullptr ? 0 : size;
        return parts;
    }

    std::uint64_t privateSize = 0;
    std::memcpy (&privateSize, bytes + size - markSize - sizeof (std::uint64_t), sizeof (privateSize));
    privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);
    const size_t room = size - markSize - sizeof (std::uint64_t);
    if (room < sizeof (std::uint64_t) || privateSize > room - sizeof (std::uint64_t))
        return {};

    parts.privateSize = (size_t) privateSize;
    parts.privateStart = room - parts.privateSize;
    parts.stateSize = parts.privateStart - sizeof (std::uint64_t);
    return parts;
}

// Reads JUCE's binary value-tree format, refusing (an invalid tree) any
// count larger than the bytes left to hold it and any nesting deeper than
// `kMaxDepth`, where JUCE's own reader trusts each count it meets.
class BoundedTreeReader
{
public:
    static constexpr int kMaxDepth = 16;

    BoundedTreeReader (const void* data, size_t size)
        : at (static_cast<const std::uint8_t*> (data)), end (at + (data == nullptr ? 0 : size))
    {
    }

    juce::ValueTree readTree (int depth = 0)
    {
        juce::String type;
        int numProperties = 0, numChildren = 0;
        if (depth > kMaxDepth || ! readString (type) || type.isEmpty() || ! readCount (numProperties))
            return {};
        juce::ValueTree tree (type);
        for (int i = 0; i < numProperties; ++i)
        {
            juce::String name;
            juce::var value;
            if (! readString (name) || name.isEmpty() || ! readValue (value, depth))
                return {};
            tree.setProperty (name, value, nullptr);
        }
        if (! readCount (numChildren))
            return {};
        for (int i = 0; i < numChildren; ++i)
        {
            auto child = readTree (depth + 1);
            if (! child.isValid())
                return {};
            tree.appendChild (child, nullptr);
        }
        return tree;
    }

private:
    size_t left() const { return (size_t) (end - at); }

    bool readCompressedInt (int& out)
    {
        if (left() < 1)
            return false;
        const std::uint8_t sizeByte = *at++;
        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4 || left() < (size_t) numBytes)
            return false;
        std::uint32_t magnitude = 0;
        for (int i = 0; i < numBytes; ++i)
            magnitude |= (std::uint32_t) at[i] << (8 * i);
        at += numBytes;
        if (magnitude > (std::uint32_t) std::numeric_limits<int>::max())
            return false;
        out = (sizeByte & 0x80) != 0 ? -(int) magnitude : (int) magnitude;
        return true;
    }

    // A count of things each taking at least a byte.
    bool readCount (int& out) { return readCompressedInt (out) && out >= 0 && (size_t) out <= left(); }

    bool readString (juce::String& out)
    {
        const auto* nul = static_cast<const std::uint8_t*> (std::memchr (at, 0, left()));
        if (nul == nullptr)
            return false;
        out = juce::String::fromUTF8 (reinterpret_cast<const char*> (at), (int) (nul - at));
        at = nul + 1;
        return true;
    }

    template <typename Int>
    static Int littleEndian (const std::uint8_t* bytes)
    {
        std::uint64_t bits = 0;
        for (size_t i = 0; i < sizeof (Int); ++i)
            bits |= (std::uint64_t) bytes[i] << (8 * i);
        return (Int) bits;
    }

    bool readValue (juce::var& out, int depth)
    {
        int numBytes = 0;
        if (! readCompressedInt (numBytes))
            return false;
        if (numBytes <= 0)
        {
            out = juce::var();
            return true;
        }
        if ((size_t) numBytes > left())
            return false;
        const auto* payload = at + 1;
        const auto length = (size_t) numBytes - 1;
        at += numBytes;
        switch (payload[-1])
        {
            case 1: if (length < 4) return false; out = littleEndian<std::int32_t> (payload); return true;
            case 2: out = true; return true;
            case 3: out = false; return true;
            case 4:
            {
                if (length < 8) return false;
                const auto bits = littleEndian<std::uint64_t> (payload);
                double d = 0.0;
                std::memcpy (&d, &bits, sizeof (d));
                out = d;
                return true;
            }
            case 5:
            {
                const auto* nul = static_cast<const std::uint8_t*> (std::memchr (payload, 0, length));
                out = juce::String::fromUTF8 (reinterpret_cast<const char*> (payload),
                                              (int) (nul != nullptr ? nul - payload : (std::ptrdiff_t) length));
                return true;
            }
            case 6: if (length < 8) return false; out = (juce::int64) littleEndian<std::int64_t> (payload); return true;
            case 7:
            {
                if (depth >= kMaxDepth)
                    return false;
                BoundedTreeReader items (payload, length);
                int count = 0;
                if (! items.readCount (count))
                    return false;
                juce::Array<juce::var> array;
                for (int i = 0; i < count; ++i)
                {
                    juce::var item;
                    if (! items.readValue (item, depth + 1))
                        return false;
                    array.add (item);
                }
                out = array;
                return true;
            }
            case 8: out = juce::MemoryBlock (payload, length); return true;
            case 9: out = juce::var::undefined(); return true;
            default: out = juce::var(); return true;
        }
    }

    const std::uint8_t* at;
    const std::uint8_t* end;
};

inline juce::ValueTree readBoundedTree (const void* data, size_t size)
{
    return BoundedTreeReader (data, size).readTree();
}

// The finite number the text starts with (spaces aside), where it starts
// with one. With `wholeText` nothing but spaces may follow it; otherwise a
// unit may. "nan", "inf" and numbers beyond a double's range are refused.
inline std::optional<double> numberInText (const juce::String& text, bool wholeText)
{
    const auto trimmed = text.trimStart();
    auto p = trimmed.getCharPointer();
    auto digits = p;
    if (*digits == '+' || *digits == '-')
        ++digits;
    if (*digits == '.')
        ++digits;
    if (! juce::CharacterFunctions::isDigit (*digits))
        return std::nullopt;
    const double value = juce::CharacterFunctions::readDoubleValue (p);
    if (! std::isfinite (value) || (wholeText && ! juce::String (p).trim().isEmpty()))
        return std::nullopt;
    return value;
}

// The normalised value a host's text stands for, or nothing where the text
// is not one the parameter can show: a choice's items exactly; for any other
// parameter a number, a switch's words, or a text the parameter itself
// shows for the value it reads it as (a tone's "Dark 50").
inline std::optional<float> valueForHostText (const juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    const float value = parameter.getValueForText (text);
    if (! std::isfinite (value))
        return std::nullopt;
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return choice->choices.contains (text) ? std::optional<float> (value) : std::nullopt;

    const auto trimmed = text.trim();
    const bool readable = numberInText (text, parameter.isBoolean()).has_value()
                          || (parameter.isBoolean()
                              && juce::StringArray { "on", "off", "yes", "no", "true", "false" }.contains (trimmed, true))
                          || parameter.getText (value, 1024).trim() == trimmed;
    return readable ? std::optional<float> (value) : std::nullopt;
}
} // namespace plugincommon
