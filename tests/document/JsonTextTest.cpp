/*
 * Drives the JSON writer and reader against each other: values go through json::toString, a strict
 * checker and json::parse, and what comes back is compared with what went in. The reading side
 * also gets text it has to refuse, numbers outside the integer and double ranges, and raw bytes
 * that json::textFromBytes turns into valid UTF-8 before they are parsed. Refusals are told apart
 * by a fragment of the error text, so rewording those messages breaks the tests. The tests share
 * no state and can run in any order.
 */
#include "document/JsonFields.h"
#include "document/JsonText.h"
#include "support/TestSupport.h"

#include <limits>

using namespace velmora;

TEST (JsonText, ControlCharactersAndUnicodeStayStrictJson)
{
    auto* obj = new juce::DynamicObject();
    // Code 7 has no short escape in JSON, while tab, newline, quote and backslash do, so this one
    // string needs both kinds of escape.
    obj->setProperty ("bell", juce::String::charToString (7) + "x\ty\n\"q\"\\");
    obj->setProperty ("umlaut", juce::String (juce::CharPointer_UTF8 ("D\xc3\xbcr \xe2\x99\xab")));
    // JSON has no token for NaN, so the strict check fails if the writer prints it as it stands.
    // What it reads back as is not compared.
    obj->setProperty ("nan", std::nan (""));
    obj->setProperty ("tenth", 0.1);
    // 2 to the power of 40 does not fit in 32 bits, so it would come back changed if either
    // direction went through an int.
    obj->setProperty ("big", (juce::int64) 1 << 40);
    // The var holds a counted reference to the raw object and frees it with the last reference;
    // before this line nothing owns it.
    const juce::var value (obj);

    for (const bool multiLine : { false, true })
    {
        json::WriteOptions options;
        options.multiLine = multiLine;
        const auto text = json::toString (value, options);
        juce::String reason;
        EXPECT_TRUE (test::isStrictJson (text, &reason)) << text << "\n" << reason;

        juce::var back;
        juce::String error;
        ASSERT_TRUE (json::parse (text, back, error)) << error;
        EXPECT_EQ (back["bell"].toString(), value["bell"].toString());
        EXPECT_EQ (back["umlaut"].toString(), value["umlaut"].toString());
        EXPECT_DOUBLE_EQ ((double) back["tenth"], 0.1);
        EXPECT_EQ ((juce::int64) back["big"], (juce::int64) 1 << 40);
    }
}

TEST (JsonText, MultiLineUsesTheRequestedLineEnds)
{
    auto* obj = new juce::DynamicObject();
    obj->setProperty ("a", 1);
    obj->setProperty ("b", juce::Array<juce::var> { 1, 2 });
    json::WriteOptions options;
    options.multiLine = true;
    // Pins the layout byte by byte: CR LF line ends, two blanks per level, one array element per
    // line and no line end after the last brace.
    EXPECT_EQ (json::toString (juce::var (obj), options), "{\r\n  \"a\": 1,\r\n  \"b\": [\r\n    1,\r\n    2\r\n  ]\r\n}");
}

TEST (JsonText, DeepNestingIsRefusedBeforeParsing)
{
    juce::var result;
    juce::String error;
    // The brackets are balanced, so depth is the only reason to refuse this text. A parser that
    // recurses per level could exhaust the stack on it.
    const auto deep = juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000);
    EXPECT_FALSE (json::parse (deep, result, error));
    EXPECT_TRUE (error.contains ("64"));

    // The limit is inclusive: exactly 64 levels still parse.
    const auto ok = juce::String::repeatedString ("[", 64) + juce::String::repeatedString ("]", 64);
    EXPECT_TRUE (json::parse (ok, result, error)) << error;

    // Brackets inside strings do not count.
    EXPECT_TRUE (json::parse ("{\"a\":\"" + juce::String::repeatedString ("[", 200) + "\"}", result, error));
    // Text that stops where a value is due is an error, not an object with an empty member.
    EXPECT_FALSE (json::parse ("{\"a\": ", result, error));
}

TEST (JsonText, IntegersBeyondTheInt64RangeSaturateInsteadOfWrapping)
{
    juce::var v;
    juce::String error;
    // The first number is 2^64 + 4, so wrapping would turn it into a harmless looking 4. The same
    // digits also appear inside a string, where they must stay text.
    ASSERT_TRUE (json::parse (R"({"big": 18446744073709551620, "low": -99999999999999999999, "fits": 123456789012345678,
                                  "text": "18446744073709551620", "frac": [1.25, 18446744073709551620.5, 2e3, -7]})",
                              v, error))
        << error;
    EXPECT_EQ (jsonfields::toInt64 (v["big"]), std::numeric_limits<int64_t>::max());
    EXPECT_EQ (jsonfields::toInt64 (v["low"]), std::numeric_limits<int64_t>::min());
    EXPECT_EQ ((juce::int64) v["fits"], 123456789012345678LL);
    EXPECT_EQ (v["text"].toString(), "18446744073709551620");
    EXPECT_EQ ((double) v["frac"][0], 1.25);
    // 2^64 is about 1.845e19, so this bound fails if a number with a fraction is cut down to the
    // int64 maximum of about 9.2e18.
    EXPECT_GT ((double) v["frac"][1], 1.8e19);
    EXPECT_EQ ((double) v["frac"][2], 2000.0);
    EXPECT_EQ ((int) v["frac"][3], -7);
}

TEST (JsonText, ContainersInsideStringsAreNotCounted)
{
    // The four are the outer object, the array of "a", the object holding "b" and the array of
    // "c". The escaped quote must not end the string, or the brackets after it would be counted
    // too.
    EXPECT_EQ (json::countContainers (R"({"a": [1, {"b": "[{\"[{"}], "c": []})"), 4);
    EXPECT_EQ (json::countContainers ("42"), 0);
}

TEST (JsonText, ProjectFileLayoutOptions)
{
    auto* obj = new juce::DynamicObject();
    obj->setProperty ("whole", 128.0);
    obj->setProperty ("list", juce::Array<juce::var> { 1, 2.5 });
    const juce::var value (obj);
    json::WriteOptions options;
    options.blankAfterSeparators = true;
    options.wholeDoublesWithDecimal = true;
    // Only doubles get the added decimal: 128.0 keeps its ".0", while the integer 1 in the list
    // stays "1".
    EXPECT_EQ (json::toString (value, options), R"({"whole": 128.0, "list": [1, 2.5]})");
    EXPECT_EQ (json::toString (value), R"({"whole":128,"list":[1,2.5]})");
}

TEST (JsonText, SurrogateCodePointsAreWrittenAsStrictJson)
{
    // Other tools escape characters outside the first plane as surrogate pairs;
    // JUCE's parser keeps each half as a code point of its own.
    const auto chars = [] (std::initializer_list<juce::juce_wchar> codePoints)
    {
        juce::String s;
        for (const auto c : codePoints)
            s += juce::String::charToString (c);
        return s;
    };

    struct Case
    {
        const char* json;
        juce::String expected;
    };
    // A full pair combines as 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. When two high halves come
    // in a row, the first is replaced alone and the second still pairs with the low half after it.
    const Case cases[] = {
        { R"(["\ud83d\ude00"])", chars ({ 0x1F600 }) },
        // A half without its partner is no character: it reads as U+FFFD,
        // as invalid bytes do, so no string holds text that is not UTF-8.
        { R"(["a\ud83d"])", chars ({ 'a', 0xFFFD }) },
        { R"(["\ude00b"])", chars ({ 0xFFFD, 'b' }) },
        { R"(["\ude00\ud83d"])", chars ({ 0xFFFD, 0xFFFD }) },
        { R"(["\ud83d\ud83d\ude00"])", chars ({ 0xFFFD, 0x1F600 }) },
        { R"(["\\ud83d"])", "\\ud83d" }, // an escaped backslash, then plain text
        // Text ends at a NUL here, so an escaped one would cut the rest away.
        { R"(["a\u0000b"])", chars ({ 'a', 0xFFFD, 'b' }) },
        { R"(["\u0000\u0000"])", chars ({ 0xFFFD, 0xFFFD }) },
        { R"(["\\u0000"])", "\\u0000" },
    };

    for (const auto& c : cases)
    {
        juce::var parsed;
        juce::String error;
        ASSERT_TRUE (json::parse (c.json, parsed, error)) << error;

        for (const bool multiLine : { false, true })
        {
            json::WriteOptions options;
            options.multiLine = multiLine;
            const auto text = json::toString (parsed, options);
            juce::String reason;
            EXPECT_TRUE (test::isStrictJson (text, &reason)) << c.json << " -> " << text << "\n" << reason;

            juce::var back;
            ASSERT_TRUE (json::parse (text, back, error)) << error;
            // The comparison uses the second reading, so the string has been parsed, written and
            // parsed again before it has to match.
            EXPECT_EQ (back[0].toString(), c.expected) << c.json;
            // Written once, the text no longer changes.
            EXPECT_EQ (json::toString (back, options), text) << c.json;
        }
    }
}

TEST (JsonText, OutsideBytesBecomeValidUtf8)
{
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // One U+FFFD stands for each bad byte, not for each bad sequence: E0 80 80 gives three.
        // Some literals are split before "b" because b is a hex digit and would be taken into the
        // escape in front of it.
        const char* expected; // UTF-8
    } cases[] = {
        { "plain and multi-byte text stays", { 'a', 0xc3, 0xbc, 0xe2, 0x99, 0xab, 0xf0, 0x9f, 0x98, 0x80 }, "a\xc3\xbc\xe2\x99\xab\xf0\x9f\x98\x80" },
        { "a byte-order mark is dropped", { 0xef, 0xbb, 0xbf, '{', '}' }, "{}" },
        { "overlong NUL", { 'a', 0xc0, 0x80, 'b' }, "a\xef\xbf\xbd\xef\xbf\xbd" "b" },
        { "overlong three-byte form", { 0xe0, 0x80, 0x80 }, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
        { "encoded surrogate", { 0xed, 0xa0, 0x80 }, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
        { "beyond U+10FFFF", { 0xf4, 0x90, 0x80, 0x80 }, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
        { "sequence cut by the end", { 'x', 0xf0, 0x9f, 0x98 }, "x\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
        { "lone continuation byte", { 0x80, 'z' }, "\xef\xbf\xbdz" },
        { "NUL byte", { 'a', 0x00, 'b' }, "a\xef\xbf\xbd" "b" },
    };
    for (const auto& c : cases)
    {
        // The length is passed along because a NUL may sit in the middle of the bytes and must not
        // end them.
        const auto text = json::textFromBytes (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (text, juce::String::fromUTF8 (c.expected)) << c.what;
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int) text.getNumBytesAsUTF8())) << c.what;
    }

    // An integer too long for JUCE's reader followed by invalid bytes once
    // overran a heap buffer.
    std::string manifest = R"({"format": "velmora-patterns", "version": 1234567890123456789012, "name": ")";
    // E0 and F0 announce two and three more bytes, but a plain A follows each. The last F0 would
    // swallow the A, the closing quote and the brace if its announced length were believed.
    manifest += "\xc0\x80\xe0\x41\xf0\x41\"}";
    const auto text = json::textFromBytes (manifest.data(), manifest.size());
    juce::var parsed;
    juce::String error;
    ASSERT_TRUE (json::parse (text, parsed, error)) << error;
    // The version has 22 digits, about 1.23e21, so this fails if it was clamped to the int64
    // range.
    EXPECT_GT ((double) parsed["version"], 1.0e21);
    EXPECT_TRUE (parsed["name"].toString().startsWithChar (0xFFFD));
}

TEST (JsonText, OnlyStrictJsonIsReadAndItsLimitsHoldAsItGrows)
{
    const auto deep = [] (int levels) { return juce::String::repeatedString ("[", levels) + juce::String::repeatedString ("]", levels); };
    const struct
    {
        const char* what;
        juce::String text;
        const char* errorPart; // null: reads
    } cases[] = {
        // A single-quoted string used to hide a quote from the nesting guard.
        { "single quotes before deep nesting", "{\"a\": '\"', \"b\": " + deep (20000) + "}", "not valid JSON" },
        { "single-quoted string", "{'a': 1}", "not valid JSON" },
        { "comment", "{\"a\": 1 /* c */}", "not valid JSON" },
        { "trailing comma", "[1, 2,]", "not valid JSON" },
        { "raw invalid UTF-8 in a string", juce::String (juce::CharPointer_UTF8 ("[\"\xc0\x80\"]")), "not valid JSON" },
        { "deep nesting inside an object", "{\"a\": " + deep (65) + "}", "64 levels" },
        { "64 levels", deep (64), nullptr },
        { "brackets inside strings do not nest", "[\"" + juce::String::repeatedString ("[{", 500) + "\\\"]\"]", nullptr },
        { "empty text", "", "not valid JSON" },
    };
    for (const auto& c : cases)
    {
        juce::var parsed;
        juce::String error;
        const auto ok = json::parse (c.text, parsed, error);
        EXPECT_EQ (ok, c.errorPart == nullptr) << c.what << ": " << error;
        // A refused text must also fail for the expected reason, so a depth error cannot pass for
        // a syntax error.
        if (c.errorPart != nullptr)
        {
            EXPECT_TRUE (error.contains (c.errorPart)) << c.what << ": " << error;
        }
    }

    // The container limit stops the build as soon as it is passed, however
    // the text hides its size.
    juce::var parsed;
    juce::String error;
    // The outer array counts as well: 1 + 9 + 1 = 11 containers just fit the limit of 11, while
    // one more object makes 12 and is refused.
    EXPECT_TRUE (json::parse ("[" + juce::String::repeatedString ("{},", 9) + "{}]", parsed, error, 11)) << error;
    EXPECT_FALSE (json::parse ("[" + juce::String::repeatedString ("{},", 10) + "{}]", parsed, error, 11));
    EXPECT_TRUE (error.contains ("more entries")) << error;
}

TEST (JsonText, NumbersBeyondADoubleSaturate)
{
    juce::var v;
    juce::String error;
    // The exponent alone does not decide: 0.5e309 is 5e308 and too large for a double, 0.05e309 is
    // 5e307 and fits, and 0e999 is plain zero.
    ASSERT_TRUE (json::parse ("[1e999, -1e999, 1e-999, " + juce::String::repeatedString ("9", 400) + ", 0.5e309, 0.05e309, 123e-5, \"1e999\", 0e999, -0.0e400]", v, error))
        << error;
    // Overflow ends at 1e308, a finite value just below the double maximum of about 1.8e308, since
    // infinity could not be written back as JSON.
    EXPECT_EQ ((double) v[0], 1e308);
    EXPECT_EQ ((double) v[1], -1e308);
    EXPECT_EQ ((double) v[2], 0.0);
    EXPECT_EQ ((double) v[3], 1e308);
    EXPECT_EQ ((double) v[4], 1e308);
    EXPECT_DOUBLE_EQ ((double) v[5], 5e307);
    EXPECT_DOUBLE_EQ ((double) v[6], 123e-5);
    EXPECT_EQ (v[7].toString(), "1e999");
    EXPECT_EQ ((double) v[8], 0.0);
    // Negative zero compares equal to zero, so the sign is not tested here.
    EXPECT_EQ ((double) v[9], 0.0);
}
