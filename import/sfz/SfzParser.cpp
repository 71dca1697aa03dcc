#include "import/sfz/SfzParser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace velmora
{
namespace
{
// Longest leading decimal number (sign, digits, fraction, exponent); false when
// the text does not start like a number at all.
bool readLeadingNumber (const juce::String& rawValue, double& result)
{
    const auto value = rawValue.trim().toStdString();
    if (value.empty())
        return false;
    const char first = value[0];
    if (! (std::isdigit ((unsigned char) first) || first == '+' || first == '-' || first == '.'))
        return false;

    size_t pos = 0;
    if (value[pos] == '+' || value[pos] == '-')
        ++pos;
    const size_t mantissaStart = pos;
    while (pos < value.size() && std::isdigit ((unsigned char) value[pos]))
        ++pos;
    if (pos < value.size() && value[pos] == '.')
    {
        ++pos;
        while (pos < value.size() && std::isdigit ((unsigned char) value[pos]))
            ++pos;
    }
    const bool hasDigits = std::any_of (value.begin() + (long) mantissaStart, value.begin() + (long) pos,
                                        [] (char c) { return std::isdigit ((unsigned char) c) != 0; });
    if (! hasDigits)
    {
        result = 0.0; // a lone sign or point
        return true;
    }
    if (pos < value.size() && (value[pos] == 'e' || value[pos] == 'E'))
    {
        size_t e = pos + 1;
        if (e < value.size() && (value[e] == '+' || value[e] == '-'))
            ++e;
        if (e < value.size() && std::isdigit ((unsigned char) value[e]))
        {
            while (e < value.size() && std::isdigit ((unsigned char) value[e]))
                ++e;
            pos = e;
        }
    }
    result = std::strtod (value.substr (0, pos).c_str(), nullptr);
    if (! std::isfinite (result))
        result = result > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
    return true;
}

int roundHalfAway (double value)
{
    const double limited = juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), std::round (value));
    return (int) limited;
}

bool isIdentifierChar (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '$';
}

bool isBlank (juce::juce_wchar c) { return c == ' ' || c == '\t'; }

juce::String slashes (const juce::String& path) { return path.replaceCharacter ('\\', '/'); }

// Splits at CR LF, a lone LF or a lone CR.
juce::StringArray splitLines (const juce::String& text)
{
    juce::StringArray lines;
    auto p = text.getCharPointer();
    auto lineStart = p;
    while (! p.isEmpty())
    {
        const auto c = *p;
        if (c == '\r' || c == '\n')
        {
            lines.add (juce::String (lineStart, p));
            ++p;
            if (c == '\r' && *p == '\n')
                ++p;
            lineStart = p;
        }
        else
            ++p;
    }
    if (! lineStart.isEmpty())
        lines.add (juce::String (lineStart));
    return lines;
}

// JUCE takes UTF-8 bytes on trust, and a broken sequence later makes its
// conversions write past their buffers. Invalid bytes are read as Latin-1,
// which is what older instrument files hold.
juce::String validUtf8Text (const char* bytes, size_t size)
{
    std::string clean;
    clean.reserve (size + size / 8);
    const auto* b = reinterpret_cast<const unsigned char*> (bytes);
    for (size_t i = 0; i < size;)
    {
        const auto c = b[i];
        size_t length = c < 0x80 ? 1 : (c >= 0xc2 && c <= 0xdf) ? 2 : (c >= 0xe0 && c <= 0xef) ? 3 : (c >= 0xf0 && c <= 0xf4) ? 4 : 0;
        bool valid = length > 0 && i + length <= size && c != 0;
        for (size_t k = 1; valid && k < length; ++k)
            valid = (b[i + k] & 0xc0) == 0x80;
        if (valid && length == 3)
            valid = ! (c == 0xe0 && b[i + 1] < 0xa0) && ! (c == 0xed && b[i + 1] >= 0xa0);
        if (valid && length == 4)
            valid = ! (c == 0xf0 && b[i + 1] < 0x90) && ! (c == 0xf4 && b[i + 1] >= 0x90);
        if (valid)
        {
            clean.append (bytes + i, length);
            i += length;
            continue;
        }
        if (c != 0)
        {
            clean.push_back ((char) (0xc0 | (c >> 6)));
            clean.push_back ((char) (0x80 | (c & 0x3f)));
        }
        ++i;
    }
    return juce::String::fromUTF8 (clean.data(), (int) clean.size());
}

juce::String readTextCapped (const juce::File& file, size_t maxBytes, bool& truncated)
{
    juce::FileInputStream in (file);
    truncated = false;
    if (! in.openedOk())
        return {};
    juce::MemoryBlock block;
    const auto length = in.getTotalLength();
    truncated = length > (juce::int64) maxBytes;
    in.readIntoMemoryBlock (block, (ssize_t) std::min<juce::int64> (length, (juce::int64) maxBytes));
    const auto* data = static_cast<const unsigned char*> (block.getData());
    const bool utf16 = block.getSize() >= 2 && ((data[0] == 0xff && data[1] == 0xfe) || (data[0] == 0xfe && data[1] == 0xff));
    const bool bom8 = block.getSize() >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf;
    auto text = utf16 ? juce::String::createStringFromData (block.getData(), (int) block.getSize())
                      : validUtf8Text (static_cast<const char*> (block.getData()) + (bom8 ? 3 : 0), block.getSize() - (bom8 ? 3 : 0));
    if (truncated)
        text = text.upToLastOccurrenceOf ("\n", true, false); // never keep half a line
    return text;
}

struct Preprocessor
{
    juce::File baseFolder;
    SfzDefines& defines;
    juce::StringArray& messages;
    size_t budget = kMaxSfzTextBytes;     // text passed on
    size_t readBudget = kMaxSfzTextBytes; // bytes of included files read
    bool limitReported = false;

    void reportLimit()
    {
        if (! limitReported)
            messages.add ("The SFZ text is larger than the " + juce::String ((int) (kMaxSfzTextBytes >> 20))
                          + " MB limit: the rest was left out");
        limitReported = true;
    }

    // Takes `bytes` from the budget; false (and one message) when it would run out.
    bool spend (size_t bytes)
    {
        if (bytes > budget)
        {
            budget = 0;
            reportLimit();
            return false;
        }
        budget -= bytes;
        return true;
    }

    void applyDefines (juce::String& line) const
    {
        std::vector<std::pair<juce::String, juce::String>> ordered (defines.begin(), defines.end());
        std::stable_sort (ordered.begin(), ordered.end(),
                          [] (const auto& a, const auto& b) { return a.first.length() > b.first.length(); });
        for (const auto& [name, value] : ordered)
            line = line.replace (name, value);
    }

    void include (const juce::String& rest, int depth, std::string& out)
    {
        auto path = rest.trim();
        if (path.startsWithChar ('"') || path.startsWithChar ('\''))
        {
            const auto quote = path[0];
            path = path.substring (1);
            if (path.endsWithChar (quote))
                path = path.dropLastCharacters (1);
        }
        path = slashes (path);

        if (depth >= kMaxSfzIncludeDepth)
        {
            messages.add ("#include nested too deeply: " + path);
            return;
        }
        const auto target = baseFolder.getChildFile (path);
        if (! target.existsAsFile())
        {
            messages.add ("Missing #include file: " + path);
            return;
        }
        // Included files are charged as read, too: text that leaves nothing
        // behind (comments, defines) would otherwise let a file include
        // itself without limit.
        if ((juce::int64) budget < target.getSize() || (juce::int64) readBudget < target.getSize())
        {
            reportLimit();
            return;
        }
        readBudget -= (size_t) target.getSize();
        bool truncated = false;
        const auto text = readTextCapped (target, budget, truncated);
        run (text, depth + 1, out);
        out += '\n';
    }

    // Appends to one growing byte string: juce::String appends measure and
    // copy the whole text each time, which made large files load in seconds.
    void run (const juce::String& text, int depth, std::string& out)
    {
        for (auto line : splitLines (normaliseSfzText (text)))
        {
            if (limitReported)
                break;
            auto trimmed = line.trimStart();
            if (trimmed.startsWith ("#define"))
            {
                const auto rest = trimmed.substring (7).trim();
                const auto name = rest.upToFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("\t", false, false).trim();
                if (name.startsWithChar ('$') && name.length() > 1)
                    defines[name] = rest.substring (name.length()).trim();
                continue;
            }
            if (! defines.empty() && line.containsChar ('$'))
            {
                applyDefines (line);
                trimmed = line.trimStart();
            }
            if (trimmed.startsWith ("#include"))
            {
                include (trimmed.substring (8), depth, out);
                continue;
            }
            const auto bytes = line.getNumBytesAsUTF8();
            if (! spend (bytes + 1))
                break;
            out.append (line.toRawUTF8(), bytes);
            out += '\n';
        }
    }
};

enum class Scope
{
    none,
    control,
    global,
    master,
    group,
    region,
    ignored
};

class Tokenizer
{
public:
    Tokenizer (const juce::String& textIn, const juce::File& fileIn, SfzFile& outIn)
        : text (reinterpret_cast<const char32_t*> (textIn.toUTF32().getAddress())), file (fileIn), out (outIn)
    {
    }

    void run()
    {
        size_t pos = 0;
        while (pos < text.size() && ! regionLimitReached)
        {
            const auto c = (juce::juce_wchar) text[pos];
            if (juce::CharacterFunctions::isWhitespace (c))
                ++pos;
            else if (c == '<')
            {
                const auto close = text.find (U'>', pos + 1);
                if (close == std::u32string::npos)
                    break;
                openHeader (juce::String (toString (pos + 1, close)).trim().toLowerCase());
                pos = close + 1;
            }
            else if (isIdentifierChar (c) && opcodeNameEnd (pos) != std::u32string::npos)
                pos = readOpcode (pos);
            else
                pos = skipWord (pos);
        }
        closePendingRegion();
        if (oscillatorRegions > 0)
            out.messages.add (juce::String (oscillatorRegions) + " region(s) use built-in oscillators (*sine, *noise...) and were skipped");
    }

private:
    std::u32string text;
    juce::File file;
    SfzFile& out;
    SfzOpcodeMap control, global, master, group, region;
    Scope scope = Scope::none;
    bool regionPending = false;
    int oscillatorRegions = 0;
    size_t mergedOpcodes = 0;
    bool regionLimitReached = false;

    juce::String toString (size_t from, size_t to) const
    {
        const auto piece = text.substr (from, to - from);
        return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (piece.c_str())));
    }

    bool isIdentifierAt (size_t pos) const { return pos < text.size() && isIdentifierChar ((juce::juce_wchar) text[pos]); }

    // The end of the opcode name starting at `pos` when "=" follows it directly.
    size_t opcodeNameEnd (size_t pos) const
    {
        size_t end = pos;
        while (isIdentifierAt (end))
            ++end;
        return (end > pos && end < text.size() && text[end] == U'=') ? end : std::u32string::npos;
    }

    size_t skipWord (size_t pos) const
    {
        ++pos;
        while (pos < text.size() && text[pos] != U'<' && ! juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) text[pos]))
            ++pos;
        return pos;
    }

    size_t valueEnd (size_t pos) const
    {
        while (pos < text.size())
        {
            const auto c = text[pos];
            if (c == U'\n' || c == U'\r' || c == U'<')
                return pos;
            if (isBlank ((juce::juce_wchar) c))
            {
                size_t next = pos;
                while (next < text.size() && isBlank ((juce::juce_wchar) text[next]))
                    ++next;
                if (next >= text.size() || text[next] == U'<' || opcodeNameEnd (next) != std::u32string::npos)
                    return pos;
                pos = next;
                continue;
            }
            ++pos;
        }
        return pos;
    }

    size_t readOpcode (size_t pos)
    {
        const size_t nameEnd = opcodeNameEnd (pos);
        const auto name = toString (pos, nameEnd).toLowerCase();
        const size_t end = valueEnd (nameEnd + 1);
        auto value = toString (nameEnd + 1, end).trim();
        if (name != "sample" && name != "default_path")
            value = value.upToFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("\t", false, false);
        if (auto* map = currentMap())
            (*map)[name] = value;
        return end;
    }

    SfzOpcodeMap* currentMap()
    {
        switch (scope)
        {
            case Scope::control: return &control;
            case Scope::global: return &global;
            case Scope::master: return &master;
            case Scope::group: return &group;
            case Scope::region: return &region;
            case Scope::none:
            case Scope::ignored: break;
        }
        return nullptr;
    }

    void openHeader (const juce::String& name)
    {
        closePendingRegion();
        if (name == "control")
        {
            control.clear();
            scope = Scope::control;
        }
        else if (name == "global")
        {
            global.clear();
            master.clear();
            group.clear();
            scope = Scope::global;
        }
        else if (name == "master")
        {
            master.clear();
            group.clear();
            scope = Scope::master;
        }
        else if (name == "group")
        {
            group.clear();
            scope = Scope::group;
        }
        else if (name == "region")
        {
            region.clear();
            regionPending = true;
            scope = Scope::region;
        }
        else
            scope = Scope::ignored;
    }

    void applyKeyOffset (SfzOpcodeMap& merged) const
    {
        const int noteOffset = roundHalfAway (getSfzFloat (control, "note_offset", 0.0f));
        const int octaveOffset = roundHalfAway (getSfzFloat (control, "octave_offset", 0.0f));
        const juce::int64 offset = (juce::int64) noteOffset + 12 * (juce::int64) octaveOffset;
        if (offset == 0)
            return;
        for (const char* key : { "lokey", "hikey", "key", "pitch_keycenter", "sw_lokey", "sw_hikey", "sw_last", "sw_down", "sw_up" })
        {
            auto it = merged.find (key);
            if (it == merged.end())
                continue;
            const int note = parseSfzNoteName (it->second);
            if (note >= 0)
                it->second = juce::String (juce::jlimit<juce::int64> (0, 127, note + offset));
        }
    }

    void closePendingRegion()
    {
        if (! regionPending || regionLimitReached)
            return;
        regionPending = false;
        // Counted before the merge, and for regions dropped below too: the
        // merge is the work a long repeated group multiplies.
        mergedOpcodes += global.size() + master.size() + group.size() + region.size();
        if (mergedOpcodes > kMaxSfzRegionOpcodes)
        {
            regionLimitReached = true;
            out.messages.add ("The SFZ instrument has more regions than can be loaded: the rest was left out");
            return;
        }
        SfzOpcodeMap merged;
        for (const auto* scopeMap : { &global, &master, &group, &region })
            mergeSfzOpcodes (merged, *scopeMap);
        region.clear();
        applyKeyOffset (merged);

        const auto sample = getSfzString (merged, "sample").trim();
        if (sample.isEmpty())
            return;
        if (sample.startsWithChar ('*'))
        {
            ++oscillatorRegions;
            return;
        }
        const auto samplePath = slashes (sample);
        juce::File resolved;
        if (juce::File::isAbsolutePath (samplePath))
            resolved = juce::File (samplePath);
        else
            resolved = file.getParentDirectory().getChildFile (slashes (getSfzString (control, "default_path").trim()) + samplePath);
        out.regions.push_back ({ std::move (merged), resolved.getFullPathName() });
    }
};
} // namespace

juce::String normaliseSfzText (const juce::String& text)
{
    // Works on the UTF-8 bytes: "/", "*" and line feeds never occur inside a
    // multi-byte sequence, and one output string avoids copying per comment.
    const char* p = text.toRawUTF8();
    const char* const end = p + text.getNumBytesAsUTF8();
    std::string out;
    out.reserve ((size_t) (end - p));
    const char* copyStart = p;
    while (p < end)
    {
        if (*p == '/' && p + 1 < end && p[1] == '/')
        {
            out.append (copyStart, (size_t) (p - copyStart));
            while (p < end && *p != '\n')
                ++p;
            copyStart = p;
        }
        else if (*p == '/' && p + 1 < end && p[1] == '*')
        {
            out.append (copyStart, (size_t) (p - copyStart));
            out += ' ';
            p += 2;
            while (p < end && ! (*p == '*' && p + 1 < end && p[1] == '/'))
                ++p;
            if (p < end)
                p += 2;
            copyStart = p;
        }
        else
            ++p;
    }
    out.append (copyStart, (size_t) (p - copyStart));
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

juce::String preprocessSfz (const juce::String& text, const juce::File& baseFolder, SfzDefines& defines,
                            juce::StringArray& messages, int depth)
{
    Preprocessor pre { baseFolder, defines, messages };
    std::string out;
    pre.run (text, depth, out);
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

void mergeSfzOpcodes (SfzOpcodeMap& destination, const SfzOpcodeMap& source)
{
    for (const auto& [name, value] : source)
        destination[name] = value;
}

bool parseSfzText (const juce::String& text, const juce::File& file, SfzFile& out)
{
    out = SfzFile {};
    out.file = file;
    SfzDefines defines;
    const auto preprocessed = preprocessSfz (validUtf8Text (text.toRawUTF8(), std::strlen (text.toRawUTF8())),
                                             file.getParentDirectory(), defines, out.messages, 0);
    Tokenizer (preprocessed, file, out).run();
    return ! out.regions.empty();
}

bool loadSfzFile (const juce::File& file, SfzFile& out)
{
    if (! file.existsAsFile())
        return false;
    bool truncated = false;
    const auto text = readTextCapped (file, kMaxSfzTextBytes, truncated);
    if (text.isEmpty())
        return false;
    const bool parsed = parseSfzText (text, file, out);
    const auto limitMessage = "The SFZ text is larger than the " + juce::String ((int) (kMaxSfzTextBytes >> 20))
                              + " MB limit: the rest was left out";
    if (truncated && ! out.messages.contains (limitMessage))
        out.messages.add (limitMessage);
    return parsed;
}

int parseSfzNoteName (const juce::String& rawText)
{
    const auto text = rawText.trim().toLowerCase();
    if (text.isEmpty())
        return -1;

    auto digitsValue = [] (const juce::String& digits) {
        juce::int64 value = 0;
        for (auto c : digits)
            if (c >= '0' && c <= '9')
                value = std::min<juce::int64> (value * 10 + (c - '0'), 1000000);
        return value;
    };

    const auto first = text[0];
    if ((first >= '0' && first <= '9') || first == '-')
    {
        if (! text.substring (1).containsOnly ("0123456789."))
            return -1;
        const auto whole = text.upToFirstOccurrenceOf (".", false, false);
        const auto magnitude = digitsValue (whole);
        return (int) (first == '-' ? -magnitude : magnitude);
    }

    static const int semitones[] = { 9, 11, 0, 2, 4, 5, 7 }; // a..g
    if (first < 'a' || first > 'g')
        return -1;
    int note = semitones[first - 'a'];
    int consumed = 1;
    const auto second = text[1];
    if (second == '#' || second == 's')
    {
        ++note;
        consumed = 2;
    }
    else if (second == 'b' && text.length() > 2)
    {
        --note;
        consumed = 2;
    }
    const auto octaveText = text.substring (consumed);
    if (octaveText.isEmpty() || ! octaveText.containsOnly ("-0123456789"))
        return -1;
    const bool negative = octaveText.startsWithChar ('-');
    const auto octave = digitsValue (octaveText) * (negative ? -1 : 1);
    return (int) juce::jlimit<juce::int64> (-1000000, 1000000, note + 12 * octave + 12);
}

SfzOpcodeMap::const_iterator findSfzOpcode (const SfzOpcodeMap& map, const juce::String& name)
{
    return map.find (name);
}

bool hasSfzOpcode (const SfzOpcodeMap& map, const juce::String& name)
{
    return map.find (name) != map.end();
}

int getSfzInt (const SfzOpcodeMap& map, const juce::String& name, int defaultValue)
{
    const auto it = map.find (name);
    double value = 0;
    return (it != map.end() && readLeadingNumber (it->second, value)) ? roundHalfAway (value) : defaultValue;
}

float getSfzFloat (const SfzOpcodeMap& map, const juce::String& name, float defaultValue)
{
    const auto it = map.find (name);
    double value = 0;
    if (it == map.end() || ! readLeadingNumber (it->second, value))
        return defaultValue;
    return (float) juce::jlimit ((double) -std::numeric_limits<float>::max(), (double) std::numeric_limits<float>::max(), value);
}

juce::String getSfzString (const SfzOpcodeMap& map, const juce::String& name, const juce::String& defaultValue)
{
    const auto it = map.find (name);
    return it != map.end() ? it->second : defaultValue;
}

namespace
{
// The note of an opcode: `fallback` when it does not parse, 127 above 127.
int keyOpcode (const juce::String& value, int fallback)
{
    const int note = parseSfzNoteName (value);
    if (note < 0)
        return fallback;
    return std::min (note, 127);
}

int keyFrom (const SfzOpcodeMap& map, const char* primary, int fallback)
{
    auto it = map.find (primary);
    if (it == map.end())
        it = map.find ("key");
    return it != map.end() ? keyOpcode (it->second, fallback) : fallback;
}
} // namespace

int getSfzRootKey (const SfzOpcodeMap& map)
{
    const auto centre = map.find ("pitch_keycenter");
    if (centre != map.end() && centre->second.trim().equalsIgnoreCase ("sample"))
        return -1;
    return keyFrom (map, "pitch_keycenter", 60);
}

int getSfzHiKey (const SfzOpcodeMap& map) { return keyFrom (map, "hikey", 127); }
int getSfzLoKey (const SfzOpcodeMap& map) { return keyFrom (map, "lokey", 0); }
} // namespace velmora
