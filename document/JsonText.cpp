#include "document/JsonText.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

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
// Follows a scan of text we wrote ourselves through its string literals.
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
} // namespace

juce::int64 countContainers (const juce::String& text)
{
    juce::int64 count = 0;
    StringLiterals strings;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (! strings.consume (*p) && (*p == '[' || *p == '{'))
            ++count;
    return count;
}

namespace
{
bool isContinuation (uint8_t b) noexcept { return (b & 0xc0) == 0x80; }

// Length of the well-formed UTF-8 sequence at `p`, or 0 (overlong forms,
// surrogates and code points beyond U+10FFFF are not well-formed).
size_t wellFormedLength (const uint8_t* p, const uint8_t* end) noexcept
{
    const auto b = p[0];
    const auto left = (size_t) (end - p);
    if (b < 0x80)
        return 1;
    if (b >= 0xc2 && b <= 0xdf)
        return left >= 2 && isContinuation (p[1]) ? 2 : 0;
    if (b >= 0xe0 && b <= 0xef)
    {
        if (left < 3 || ! isContinuation (p[1]) || ! isContinuation (p[2]))
            return 0;
        if ((b == 0xe0 && p[1] < 0xa0) || (b == 0xed && p[1] >= 0xa0))
            return 0;
        return 3;
    }
    if (b >= 0xf0 && b <= 0xf4)
    {
        if (left < 4 || ! isContinuation (p[1]) || ! isContinuation (p[2]) || ! isContinuation (p[3]))
            return 0;
        if ((b == 0xf0 && p[1] < 0x90) || (b == 0xf4 && p[1] >= 0x90))
            return 0;
        return 4;
    }
    return 0;
}

int hexValue (char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The UTF-16 unit of a "\uXXXX" escape starting at `i`, or -1.
int escapedUnit (const std::string& s, size_t i) noexcept
{
    if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u')
        return -1;
    int unit = 0;
    for (size_t k = i + 2; k < i + 6; ++k)
    {
        const auto h = hexValue (s[k]);
        if (h < 0)
            return -1;
        unit = unit * 16 + h;
    }
    return unit;
}

constexpr int64_t kOrderOfZero = std::numeric_limits<int32_t>::min();

// Decimal order of the number token [p, end): the value lies below 10^order
// and at or above 10^(order - 1); a zero has kOrderOfZero.
int64_t orderOfMagnitude (const char* p, const char* end) noexcept
{
    if (p < end && *p == '-')
        ++p;
    const auto* mantissaEnd = std::find_if (p, end, [] (char c) { return c == 'e' || c == 'E'; });
    if (std::none_of (p, mantissaEnd, [] (char c) { return c >= '1' && c <= '9'; }))
        return kOrderOfZero;
    while (p < end && *p == '0')
        ++p;
    int64_t order = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        ++order;
    if (order == 0 && p < end && *p == '.')
        for (++p; p < end && *p == '0'; ++p)
            --order;
    const auto* e = std::find_if (p, end, [] (char c) { return c == 'e' || c == 'E'; });
    if (e == end)
        return order;
    ++e;
    const bool negative = e < end && *e == '-';
    if (e < end && (*e == '-' || *e == '+'))
        ++e;
    int64_t exponent = 0;
    for (; e < end && *e >= '0' && *e <= '9'; ++e)
        exponent = std::min<int64_t> (exponent * 10 + (*e - '0'), 1000000);
    return order + (negative ? -exponent : exponent);
}

// Two things the strict reader refuses although a song may hold them, mended
// in one pass that follows the text's double-quoted strings as that reader
// does (text it would refuse for other reasons it still refuses):
// - numbers beyond a double's range become the largest power of ten that
//   fits, with their sign, so the readers saturate them as they clamp;
// - an escaped surrogate half without its partner would read as text that
//   is not UTF-8; it becomes the replacement character, as invalid bytes do;
// - an escaped NUL becomes the replacement character too.
std::string mendForReader (const std::string& s)
{
    std::string out;
    out.reserve (s.size());
    bool inString = false;
    for (size_t i = 0; i < s.size();)
    {
        const auto c = s[i];
        if (inString)
        {
            if (c == '"')
                inString = false;
            if (c != '\\')
            {
                out += c;
                ++i;
                continue;
            }
            const auto unit = escapedUnit (s, i);
            if (unit == 0)
            {
                // Our strings end at a NUL, so "\u0000" would silently cut a
                // name there; it reads as the replacement character instead.
                out += "\\ufffd";
                i += 6;
                continue;
            }
            if (unit < 0xd800 || unit > 0xdfff)
            {
                out.append (s, i, std::min<size_t> (2, s.size() - i)); // the backslash and what it escapes
                i += 2;
                continue;
            }
            const auto next = escapedUnit (s, i + 6);
            if (unit <= 0xdbff && next >= 0xdc00 && next <= 0xdfff)
            {
                out.append (s, i, 12);
                i += 12;
                continue;
            }
            out += "\\ufffd";
            i += 6;
            continue;
        }

        if (c == '"')
            inString = true;
        if (c != '-' && (c < '0' || c > '9'))
        {
            out += c;
            ++i;
            continue;
        }

        auto j = i + 1;
        while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == '.' || s[j] == 'e' || s[j] == 'E' || s[j] == '+' || s[j] == '-'))
            ++j;
        const auto order = orderOfMagnitude (s.data() + i, s.data() + j);
        const bool hasExponent = std::any_of (s.begin() + (long) i, s.begin() + (long) j, [] (char x) { return x == 'e' || x == 'E'; });
        if (order > 308)
            out += c == '-' ? "-1e308" : "1e308";
        else if (order == kOrderOfZero && hasExponent)
            out += "0"; // the reader refuses 0e999 as too large
        else
            out.append (s, i, j - i);
        i = j;
    }
    return out;
}

// A JSON number as JUCE holds one: an int, or an int64 when it needs one,
// for an integer that fits; else the nearest double, with magnitudes beyond
// a double's range saturated and those below it read as 0.
juce::var numberFromText (const char* text, const char* end)
{
    if (std::none_of (text, end, [] (char c) { return c == '.' || c == 'e' || c == 'E'; }))
    {
        int64_t i = 0;
        if (const auto r = std::from_chars (text, end, i); r.ec == std::errc() && r.ptr == end)
        {
            if (i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max())
                return (int) i;
            return (juce::int64) i;
        }
    }

    double d = 0.0;
    if (const auto r = std::from_chars (text, end, d); r.ec != std::errc::result_out_of_range)
        return d;
    const bool negative = *text == '-';
    if (orderOfMagnitude (text, end) <= 0)
        return negative ? -0.0 : 0.0;
    return negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
}

// Builds the value as the reader reports it, without recursion, refusing
// documents deeper or larger than the limits as soon as they pass them.
class VarBuilder
{
public:
    using Ch = char;

    explicit VarBuilder (juce::int64 maxContainersToUse) : maxContainers (maxContainersToUse) {}

    bool tooDeep = false;
    bool tooMany = false;
    juce::var root;

    bool Null() { return add (juce::var()); }
    bool Bool (bool b) { return add (b); }
    // Numbers arrive as their text (see parse), so these never run.
    bool Int (int i) { return add (i); }
    bool Uint (unsigned u) { return add ((juce::int64) u); }
    bool Int64 (int64_t i) { return add ((juce::int64) i); }
    bool Uint64 (uint64_t u) { return add ((double) u); }
    bool Double (double d) { return add (d); }
    bool RawNumber (const Ch* text, rapidjson::SizeType length, bool) { return add (numberFromText (text, text + length)); }
    bool String (const Ch* text, rapidjson::SizeType length, bool)
    {
        return add (juce::String::fromUTF8 (text, (int) length));
    }

    bool StartObject() { return open (juce::var (new juce::DynamicObject())); }
    bool Key (const Ch* text, rapidjson::SizeType length, bool)
    {
        stack.back().key = juce::Identifier (juce::String::fromUTF8 (text, (int) length));
        return true;
    }
    bool EndObject (rapidjson::SizeType) { return close(); }
    bool StartArray() { return open (juce::var (juce::Array<juce::var>())); }
    bool EndArray (rapidjson::SizeType) { return close(); }

private:
    struct Open
    {
        juce::var container;
        juce::Identifier key;
    };

    bool add (juce::var value)
    {
        if (stack.empty())
            root = std::move (value);
        else if (auto* array = stack.back().container.getArray())
            array->add (std::move (value));
        else
            stack.back().container.getDynamicObject()->setProperty (stack.back().key, std::move (value));
        return true;
    }

    bool open (juce::var container)
    {
        if ((int) stack.size() >= kMaxNestingDepth)
            return ! (tooDeep = true);
        if (++containers > maxContainers)
            return ! (tooMany = true);
        stack.push_back ({ std::move (container), {} });
        return true;
    }

    bool close()
    {
        auto done = std::move (stack.back().container);
        stack.pop_back();
        return add (std::move (done));
    }

    juce::int64 maxContainers;
    juce::int64 containers = 0;
    std::vector<Open> stack;
};
} // namespace

juce::String textFromBytes (const void* data, size_t size)
{
    auto* p = static_cast<const uint8_t*> (data);
    const auto* end = p + size;
    if (size >= 3 && p[0] == 0xef && p[1] == 0xbb && p[2] == 0xbf)
        p += 3;

    juce::MemoryOutputStream out (size + 16);
    while (p < end)
    {
        // A NUL byte would end the text there, cutting what follows.
        if (const auto n = wellFormedLength (p, end); n > 0 && *p != 0)
        {
            out.write (p, n);
            p += n;
        }
        else
        {
            // One replacement character per byte that starts no sequence.
            out.write ("\xef\xbf\xbd", 3);
            ++p;
        }
    }
    return out.toUTF8();
}

juce::String readTextFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};
    return textFromBytes (bytes.getData(), bytes.getSize());
}

bool parse (const juce::String& text, juce::var& result, juce::String& error, juce::int64 maxContainers)
{
    result = juce::var();
    try
    {
        const auto utf8 = mendForReader (std::string (text.toRawUTF8(), text.getNumBytesAsUTF8()));

        // Numbers come as their text and are converted here, correctly
        // rounded: RapidJSON 1.1's own full-precision conversion overflows
        // its integers on extreme exponents.
        constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag
                                   | rapidjson::kParseFullPrecisionFlag | rapidjson::kParseNumbersAsStringsFlag;
        rapidjson::Reader reader;
        rapidjson::StringStream in (utf8.c_str());
        VarBuilder builder (maxContainers);
        const auto parsed = reader.Parse<flags> (in, builder);
        if (builder.tooDeep)
        {
            error = "The file nests its data more than " + juce::String (kMaxNestingDepth) + " levels deep.";
            return false;
        }
        if (builder.tooMany)
        {
            error = kTooManyEntriesText;
            return false;
        }
        if (parsed.IsError())
        {
            error = "The file is not valid JSON (at byte " + juce::String ((juce::int64) parsed.Offset())
                    + "): " + juce::String (rapidjson::GetParseError_En (parsed.Code()));
            return false;
        }
        result = std::move (builder.root);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        result = juce::var();
        error = "The file is too large to load.";
        return false;
    }
}
} // namespace velmora::json
