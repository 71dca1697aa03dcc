#include "document/JsonText.h"

#include <charconv>
#include <cmath>

namespace velmora::json
{
namespace
{
void writeCodePoint (juce::juce_wchar c, juce::MemoryOutputStream& out)
{
    char utf8[8] = {};
    const auto bytes = juce::CharPointer_UTF8::getBytesRequiredFor (c);
    juce::CharPointer_UTF8 dest (utf8);
    dest.write (c);
    out.write (utf8, bytes);
}

void writeString (juce::String::CharPointerType text, juce::MemoryOutputStream& out)
{
    out << '"';
    for (;;)
    {
        const auto c = text.getAndAdvance();
        if (c == 0)
            break;

        switch (c)
        {
            case '"':  out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\n': out << "\\n"; break;
            case '\r': out << "\\r"; break;
            case '\t': out << "\\t"; break;
            case '\b': out << "\\b"; break;
            case '\f': out << "\\f"; break;
            default:
                if (c < 0x20)
                {
                    out << "\\u00" << juce::String::toHexString ((int) c).paddedLeft ('0', 2);
                }
                else if (c >= 0xd800 && c <= 0xdfff)
                {
                    // JUCE's parser reads an escaped surrogate pair as two code points.
                    // Written as UTF-8 they would not be UTF-8, so a pair becomes the
                    // character it stands for and a lone half stays an escape.
                    auto next = text;
                    const auto low = next.getAndAdvance();
                    if (c <= 0xdbff && low >= 0xdc00 && low <= 0xdfff)
                    {
                        text = next;
                        writeCodePoint (0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00), out);
                    }
                    else
                    {
                        out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                    }
                }
                else if (c > 0x10ffff)
                {
                    out << "\\ufffd";
                }
                else
                {
                    writeCodePoint (c, out);
                }
                break;
        }
    }
    out << '"';
}

void writeDouble (double value, juce::MemoryOutputStream& out, const WriteOptions& options)
{
    if (! std::isfinite (value))
    {
        // JSON has no NaN or infinity; writing one would make the file unreadable.
        out << "0";
        return;
    }

    if (value == std::floor (value) && std::abs (value) < 1.0e15)
    {
        out << juce::String ((juce::int64) value);
        if (options.wholeDoublesWithDecimal)
            out << ".0";
        return;
    }

    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value);
    out.write (buffer, (size_t) (result.ptr - buffer));
}

void writeValue (const juce::var& v, juce::MemoryOutputStream& out, const WriteOptions& options, int depth)
{
    const auto newLineAndIndent = [&] (int level)
    {
        if (options.multiLine)
        {
            out << options.newLine;
            out << juce::String::repeatedString (" ", level * options.indentSpaces);
        }
    };

    const char* const comma = (! options.multiLine && options.blankAfterSeparators) ? ", " : ",";

    if (v.isVoid() || v.isUndefined())
    {
        out << "null";
    }
    else if (v.isBool())
    {
        out << ((bool) v ? "true" : "false");
    }
    else if (v.isInt() || v.isInt64())
    {
        out << juce::String ((juce::int64) v);
    }
    else if (v.isDouble())
    {
        writeDouble ((double) v, out, options);
    }
    else if (v.isString())
    {
        writeString (v.toString().getCharPointer(), out);
    }
    else if (auto* array = v.getArray())
    {
        out << '[';
        for (int i = 0; i < array->size(); ++i)
        {
            if (i > 0)
                out << comma;
            newLineAndIndent (depth + 1);
            writeValue (array->getReference (i), out, options, depth + 1);
        }
        if (! array->isEmpty())
            newLineAndIndent (depth);
        out << ']';
    }
    else if (auto* object = v.getDynamicObject())
    {
        const auto& props = object->getProperties();
        out << '{';
        for (int i = 0; i < props.size(); ++i)
        {
            if (i > 0)
                out << comma;
            newLineAndIndent (depth + 1);
            writeString (props.getName (i).toString().getCharPointer(), out);
            out << ((options.multiLine || options.blankAfterSeparators) ? ": " : ":");
            writeValue (props.getValueAt (i), out, options, depth + 1);
        }
        if (props.size() > 0)
            newLineAndIndent (depth);
        out << '}';
    }
    else
    {
        // Methods and binary blocks have no JSON form.
        out << "null";
    }
}
} // namespace

juce::String toString (const juce::var& value, const WriteOptions& options)
{
    juce::MemoryOutputStream out;
    writeValue (value, out, options, 0);
    return out.toUTF8();
}

namespace
{
// Follows a scan of JSON text through its string literals.
struct StringLiterals
{
    bool inString = false;
    bool escaped = false;

    // True when `c` belongs to a string literal, its quotes included.
    bool consume (juce::juce_wchar c) noexcept
    {
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            return true;
        }
        inString = c == '"';
        return inString;
    }
};

// Calls `onOpen` with the new depth for every opening bracket or brace outside
// strings; stops early when it returns false.
template <typename OnOpen>
void scanContainers (const juce::String& text, OnOpen&& onOpen)
{
    int depth = 0;
    StringLiterals strings;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (strings.consume (c))
            continue;
        if (c == '[' || c == '{')
        {
            if (! onOpen (++depth))
                return;
        }
        else if (c == ']' || c == '}')
            --depth;
    }
}
} // namespace

bool nestingWithin (const juce::String& text, int maxDepth)
{
    bool within = true;
    scanContainers (text, [&] (int depth) { return within = depth <= maxDepth; });
    return within;
}

juce::int64 countContainers (const juce::String& text)
{
    juce::int64 count = 0;
    scanContainers (text, [&] (int) { ++count; return true; });
    return count;
}

namespace
{
// JUCE's parser builds integers in an int64 and wraps (or worse) past its
// range, so a huge count would come back small or negative and slip past the
// readers' clamps. Integer literals too long to be safe get a ".0", which
// makes JUCE read them as doubles that the readers then saturate.
juce::String widenOverlongIntegers (const juce::String& text)
{
    constexpr int kSafeDigits = 18; // below 10^18, far from the int64 limit
    juce::String out;
    bool changed = false;
    StringLiterals strings;
    auto copiedUpTo = text.getCharPointer();

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = *p;
        if (strings.consume (c) || ! (c == '-' || (c >= '0' && c <= '9')))
        {
            ++p;
            continue;
        }

        if (c == '-')
            ++p;
        int digits = 0;
        while (*p >= '0' && *p <= '9')
        {
            ++digits;
            ++p;
        }
        if (*p == '.' || *p == 'e' || *p == 'E')
        {
            // Already read as a double; skip the rest of the number.
            while ((*p >= '0' && *p <= '9') || *p == '.' || *p == 'e' || *p == 'E' || *p == '+' || *p == '-')
                ++p;
            continue;
        }
        if (digits > kSafeDigits)
        {
            out += juce::String (copiedUpTo, p) + ".0";
            copiedUpTo = p;
            changed = true;
        }
    }

    if (! changed)
        return text;
    return out + juce::String (copiedUpTo);
}
} // namespace

bool parse (const juce::String& text, juce::var& result, juce::String& error)
{
    result = juce::var();
    if (! nestingWithin (text, kMaxNestingDepth))
    {
        error = "The file nests its data more than " + juce::String (kMaxNestingDepth) + " levels deep.";
        return false;
    }

    const auto parsed = juce::JSON::parse (widenOverlongIntegers (text), result);
    if (parsed.failed())
    {
        error = "The file is not valid JSON: " + parsed.getErrorMessage();
        result = juce::var();
        return false;
    }
    return true;
}
} // namespace velmora::json
