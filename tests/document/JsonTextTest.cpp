#include "document/JsonText.h"
#include "support/TestSupport.h"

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
