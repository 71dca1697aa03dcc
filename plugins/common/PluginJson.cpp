/*
 * Turns JSON text into juce::var trees and writes such trees back as one line of text. Parsing
 * hands the text to a strict, non-recursive reader whose events build the tree on a stack of open
 * containers, numbers arriving as raw text so that their type is chosen here. If the reader stops
 * at a number that is too big, the text is copied with such numbers replaced and read once more
 * from the start by a fresh builder. Writing walks the tree recursively into a memory stream.
 */
#include "plugins/common/PluginJson.h"

#include <rapidjson/error/error.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace plugincommon::json
{
namespace
{
// A number too large for a double is rewritten as a string holding this
// character and its sign ("\u0001+inf"), which the builder turns back into an
// infinity, so readers can tell it from null.
constexpr char kHugeMarker = '\x01';
// The marker character, the sign and the three letters of "inf": 1 + 1 + 3 = 5.
constexpr rapidjson::SizeType kHugeMarkerLength = 5;

juce::var numberFromText (const char* text, size_t length)
{
    // The C conversions need a terminated string, which a pointer with a length does not promise.
    const std::string digits (text, length);
    const bool whole = digits.find_first_of (".eE") == std::string::npos;
    if (whole)
    {
        // strtoll reports overflow through errno but does not clear it on success, so an old error
        // would look like a new one. On overflow, as with 9223372036854775808, the literal falls
        // through and becomes a double.
        errno = 0;
        char* end = nullptr;
        const long long n = std::strtoll (digits.c_str(), &end, 10);
        if (errno == 0 && end != nullptr && *end == 0)
        {
            if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
                return (int) n;
            return (juce::int64) n;
        }
    }
    return std::strtod (digits.c_str(), nullptr);
}

// Builds the juce::var tree on an explicit stack as the reader walks the text.
class VarBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, VarBuilder>
{
public:
    explicit VarBuilder (HugeNumbers huge) : hugeNumbers (huge) {}

    juce::var result;

    bool Null() { return add (juce::var()); }
    bool Bool (bool b) { return add (b); }
    bool RawNumber (const char* text, rapidjson::SizeType length, bool) { return add (numberFromText (text, length)); }
    bool String (const char* text, rapidjson::SizeType length, bool)
    {
        if (hugeNumbers == HugeNumbers::asInfinity && length == kHugeMarkerLength && text[0] == kHugeMarker)
            return add (text[1] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
        return add (juce::String::fromUTF8 (text, (int) length));
    }
    bool Key (const char* text, rapidjson::SizeType length, bool)
    {
        // The key waits here until its value is complete. In {"a":{"b":1}} the stack grows to a,
        // b; the 1 takes b, and closing the inner object takes a.
        pendingKeys.push_back (juce::Identifier (juce::String::fromUTF8 (text, (int) length)));
        return true;
    }
    bool StartObject() { return open (juce::var (new juce::DynamicObject())); }
    bool EndObject (rapidjson::SizeType) { return close(); }
    bool StartArray() { return open (juce::var (juce::Array<juce::var>())); }
    bool EndArray (rapidjson::SizeType) { return close(); }

private:
    HugeNumbers hugeNumbers;
    std::vector<juce::var> open_;
    std::vector<juce::Identifier> pendingKeys;

    // Every finished value comes through here, scalar or closed container, and goes into the
    // innermost open container, or becomes the result when none is open. In an object it uses up
    // the last pending key, and a repeated key keeps its last value.
    bool add (const juce::var& value)
    {
        if (open_.empty())
        {
            result = value;
            return true;
        }
        auto& parent = open_.back();
        if (auto* array = parent.getArray())
        {
            array->add (value);
            return true;
        }
        if (pendingKeys.empty())
            return false;
        // A key that is not a valid identifier (the empty one) cannot be a member we read.
        if (pendingKeys.back().isValid())
            parent.getDynamicObject()->setProperty (pendingKeys.back(), value);
        pendingKeys.pop_back();
        return true;
    }

    bool open (const juce::var& container)
    {
        // The 64th nested container is still accepted and the 65th refused. Returning false makes
        // the reader stop with an error.
        if ((int) open_.size() >= kMaxDepth)
            return false;
        open_.push_back (container);
        return true;
    }

    bool close()
    {
        // The container must leave the stack before it is added, or it would be taken for its own
        // parent.
        auto done = open_.back();
        open_.pop_back();
        return add (done);
    }
};

void writeString (juce::MemoryOutputStream& out, const juce::String& text)
{
    out << '"';
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '"' || c == '\\')
            out << '\\' << (char) c;
        else if (c < 0x20)
        {
            char escaped[8];
            std::snprintf (escaped, sizeof (escaped), "\\u%04x", (unsigned) c);
            out << escaped;
        }
        else
            out << juce::String::charToString (c);
    }
    out << '"';
}

void writeDouble (juce::MemoryOutputStream& out, double d)
{
    if (! std::isfinite (d))
    {
        out << "null";
        return;
    }
    char text[64];
    std::snprintf (text, sizeof (text), "%.15f", d);
    juce::String s (text);
    // 2.5 is printed as 2.500000000000000 and trimmed to 2.5. 3.0 is trimmed to "3.", which is not
    // valid JSON, so a zero goes back on; that also makes it read back as a double rather than an
    // int.
    s = s.trimCharactersAtEnd ("0");
    if (s.endsWithChar ('.'))
        s << '0';
    // Drops the sign of negative zero, and of tiny negatives such as -1e-20 that round to zero at
    // 15 decimals.
    if (s == "-0.0")
        s = "0.0";
    out << s;
}

// Recurses once per container level, so stack use follows the depth of the tree; one that came
// from parse has at most kMaxDepth levels.
void writeValue (juce::MemoryOutputStream& out, const juce::var& v)
{
    if (v.isVoid() || v.isUndefined())
        out << "null";
    else if (v.isBool())
        out << (static_cast<bool> (v) ? "true" : "false");
    else if (v.isInt() || v.isInt64())
        out << juce::String (static_cast<juce::int64> (v));
    else if (v.isDouble())
        writeDouble (out, static_cast<double> (v));
    else if (v.isString())
        writeString (out, v.toString());
    else if (auto* array = v.getArray())
    {
        out << '[';
        for (int i = 0; i < array->size(); ++i)
        {
            if (i > 0)
                out << ", ";
            writeValue (out, array->getReference (i));
        }
        out << ']';
    }
    else if (auto* object = v.getDynamicObject())
    {
        out << '{';
        const auto& props = object->getProperties();
        for (int i = 0; i < props.size(); ++i)
        {
            if (i > 0)
                out << ", ";
            writeString (out, props.getName (i).toString());
            out << ": ";
            writeValue (out, props.getValueAt (i));
        }
        out << '}';
    }
    else
        out << "null";
}
// The reader refuses a number too large for a double, which is valid JSON
// (Python reads 1e999 as infinity). Such numbers become null or the infinity
// marker, as the caller asked.
std::string withHugeNumbersRewritten (const char* text, size_t size, HugeNumbers huge)
{
    // Copies the text unchanged except for number literals outside strings that overflow a double.
    std::string out;
    out.reserve (size);
    bool inString = false;
    for (size_t i = 0; i < size;)
    {
        const char c = text[i];
        if (inString)
        {
            out += c;
            // Copies an escaped character along with its backslash, so that \" does not end the
            // string and digits after it are not taken for a number.
            if (c == '\\' && i + 1 < size)
                out += text[++i];
            else if (c == '"')
                inString = false;
            ++i;
            continue;
        }
        if (c == '"')
            inString = true;
        if (c == '-' || (c >= '0' && c <= '9'))
        {
            size_t end = i + 1;
            // strchr also matches the terminator of its search string, so a NUL in the text has to
            // be ruled out separately.
            while (end < size && std::strchr ("0123456789+-.eE", text[end]) != nullptr && text[end] != 0)
                ++end;
            const std::string number (text + i, end - i);
            if (! std::isinf (std::strtod (number.c_str(), nullptr)))
                out += number;
            else if (huge == HugeNumbers::asNull)
                out += "null";
            else
                out += number[0] == '-' ? "\"\\u0001-inf\"" : "\"\\u0001+inf\"";
            i = end;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

bool parseStrict (const char* data, size_t size, HugeNumbers huge, juce::var& result, rapidjson::ParseErrorCode& code)
{
    rapidjson::MemoryStream stream (data, size);
    rapidjson::Reader reader;
    VarBuilder builder (huge);
    // Iterative parsing keeps nesting off the call stack, encoding validation refuses malformed
    // UTF-8, and numbers as strings routes each literal to RawNumber.
    constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag
                               | rapidjson::kParseNumbersAsStringsFlag;
    const auto outcome = reader.Parse<flags> (stream, builder);
    code = outcome.Code();
    // The reader takes a NUL for the end of the text; anything after one is not JSON.
    if (outcome.IsError() || stream.Tell() != size)
        return false;
    result = builder.result;
    return true;
}
} // namespace

bool parse (const void* data, size_t size, juce::var& result, HugeNumbers huge)
{
    // Cleared up front, and parseStrict assigns it only on success, so a false return leaves it
    // void.
    result = juce::var();
    const auto* text = static_cast<const char*> (data);
    rapidjson::ParseErrorCode code = rapidjson::kParseErrorNone;
    if (parseStrict (text, size, huge, result, code))
        return true;
    // Any other failure is final, including text after a NUL, where the reader itself reports no
    // error.
    if (code != rapidjson::kParseErrorNumberTooBig)
        return false;
    const auto rewritten = withHugeNumbersRewritten (text, size, huge);
    return parseStrict (rewritten.data(), rewritten.size(), huge, result, code);
}

bool parse (const juce::String& text, juce::var& result, HugeNumbers huge)
{
    // The pointer refers to the string's own storage, and strlen gives the size in bytes, which
    // exceeds the character count for non-ASCII text.
    const auto utf8 = text.toRawUTF8();
    return parse (utf8, std::strlen (utf8), result, huge);
}

juce::String toOneLine (const juce::var& value)
{
    juce::MemoryOutputStream out;
    writeValue (out, value);
    return out.toUTF8();
}
} // namespace plugincommon::json
