#include "document/JsonFields.h"
#include "document/JsonText.h"
#include "support/TestSupport.h"

#include <limits>

using namespace velmora;

TEST (JsonText, ControlCharactersAndUnicodeStayStrictJson)
{
    auto* obj = new juce::DynamicObject();
    obj->setProperty ("bell", juce::String::charToString (7) + "x\ty\n\"q\"\\");
    obj->setProperty ("umlaut", juce::String (juce::CharPointer_UTF8 ("D\xc3\xbcr \xe2\x99\xab")));
    obj->setProperty ("nan", std::nan (""));
    obj->setProperty ("tenth", 0.1);
    obj->setProperty ("big", (juce::int64) 1 << 40);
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
    EXPECT_EQ (json::toString (juce::var (obj), options), "{\r\n  \"a\": 1,\r\n  \"b\": [\r\n    1,\r\n    2\r\n  ]\r\n}");
}

TEST (JsonText, DeepNestingIsRefusedBeforeParsing)
{
    juce::var result;
    juce::String error;
    const auto deep = juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000);
    EXPECT_FALSE (json::parse (deep, result, error));
    EXPECT_TRUE (error.contains ("64"));

    const auto ok = juce::String::repeatedString ("[", 64) + juce::String::repeatedString ("]", 64);
    EXPECT_TRUE (json::parse (ok, result, error)) << error;

    // Brackets inside strings do not count.
    EXPECT_TRUE (json::parse ("{\"a\":\"" + juce::String::repeatedString ("[", 200) + "\"}", result, error));
    EXPECT_FALSE (json::parse ("{\"a\": ", result, error));
}

TEST (JsonText, IntegersBeyondTheInt64RangeSaturateInsteadOfWrapping)
{
    juce::var v;
    juce::String error;
    ASSERT_TRUE (json::parse (R"({"big": 18446744073709551620, "low": -99999999999999999999, "fits": 123456789012345678,
                                  "text": "18446744073709551620", "frac": [1.25, 18446744073709551620.5, 2e3, -7]})",
                              v, error))
        << error;
    EXPECT_EQ (jsonfields::toInt64 (v["big"]), std::numeric_limits<int64_t>::max());
    EXPECT_EQ (jsonfields::toInt64 (v["low"]), std::numeric_limits<int64_t>::min());
    EXPECT_EQ ((juce::int64) v["fits"], 123456789012345678LL);
    EXPECT_EQ (v["text"].toString(), "18446744073709551620");
    EXPECT_EQ ((double) v["frac"][0], 1.25);
    EXPECT_GT ((double) v["frac"][1], 1.8e19);
    EXPECT_EQ ((double) v["frac"][2], 2000.0);
    EXPECT_EQ ((int) v["frac"][3], -7);
}

TEST (JsonText, ContainersInsideStringsAreNotCounted)
{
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
    const Case cases[] = {
        { R"(["\ud83d\ude00"])", chars ({ 0x1F600 }) },
        { R"(["a\ud83d"])", chars ({ 'a', 0xD83D }) },
        { R"(["\ude00b"])", chars ({ 0xDE00, 'b' }) },
        { R"(["\ude00\ud83d"])", chars ({ 0xDE00, 0xD83D }) },
        { R"(["\ud83d\ud83d\ude00"])", chars ({ 0xD83D, 0x1F600 }) },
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
            EXPECT_EQ (back[0].toString(), c.expected) << c.json;
            // Written once, the text no longer changes.
            EXPECT_EQ (json::toString (back, options), text) << c.json;
        }
    }
}
