// The strict JSON reader: what it refuses, what it reads past its bounds as void, and its
// outline and read-through checked against reading.

#include "common/JsonTextReader.h"
#include "common/JsonTextWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string_view>

namespace tessavine
{
namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();

BoundedJson readCutting (const juce::String& text, JsonBounds bounds = {})
{
    return parseJsonCuttingBounds (text.toStdString(), bounds);
}

/** How many values a read value holds, itself included. */
int countValues (const juce::var& value)
{
    int count = 1;
    if (auto* array = value.getArray())
        for (auto& item : *array)
            count += countValues (item);
    if (auto* object = value.getDynamicObject())
        for (auto& property : object->getProperties())
            count += countValues (property.value);
    return count;
}

TEST (JsonText, ParsingRefusesWhatJucesParserCannotReadSafely)
{
    const auto nested = [] (int depth) { return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth); };

    struct Case { juce::String text; bool accepted; };
    const Case cases[] = {
        { "[0, 100, 1200]", true },
        { nested (64), true },
        { nested (65), false },
        { nested (200000), false },
        { "[\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\"]", true },
        { "[\"\\\"[[\"]", true },
        { "[123456789012345678, -123456789012345678]", true },
        { "[1234567890123456789]", true },         // longer whole numbers are read as doubles, as browsers
        { "[-12345678901234567890.5]", true },     // write 1e20 with 21 digits
        { "[0.12345678901234567890123, 1.5e-123456789, 2E+000000001]", true },
        { "[1.5e-1234567890]", false },
        { "[1e12345678901]", false },
        { "{\"12345678901234567890\": \"12345678901234567890\"}", true },
        { "not json", false },
    };

    for (auto& c : cases)
        EXPECT_EQ (! parseJson (c.text).isVoid(), c.accepted) << c.text.substring (0, 60);

    EXPECT_EQ (parseJson ("[123456789012345678]")[0], juce::var ((juce::int64) 123456789012345678));
    EXPECT_EQ ((double) parseJson ("[100000000000000000000]")[0], 1.0e20);
    EXPECT_TRUE (parseJson ("[100000000000000000000]")[0].isDouble());
    EXPECT_TRUE (parseJson (nested (65), 100).isArray());
}

TEST (JsonText, ParsingAcceptsOnlyOneStrictJsonText)
{
    const juce::String refused[] = {
        "", " ", "[1]x", "[700,1200] [1]", "[1,]", "[100]garbage", "{\"a\":1,}", "[1,,2]", "[,1]", "{,}",
        "['a']", "{'a':1}", "{a:1}", "[01]", "[-]", "[- 1]", "[+1]", "[1.]", "[.5]", "[1e]", "[1e+]", "[0x10]",
        "[NaN]", "[Infinity]", "[undefined]", "[True]", "[nul]", "/* c */ [1]", "[1] // c", "\v[1]", "[1]\f",
        "[\"a\tb\"]", "[\"a\nb\"]", "[\"\\x\"]", "[\"\\u12\"]", "[\"\\u12g4\"]", "[\"a]", "{\"\":1}",
        "{\"a\" 1}", "{\"a\":}", "[1 2]", "[1]]", "[[1]",
        // Single quotes hid a bracket's string from a guard that skipped double-quoted strings only.
        "['\"'," + juce::String::repeatedString ("[", 100000),
        R"({"eventId":"__juce__invoke","payload":{"name":"getTonicNote","params":['"'],"resultId":[99999999999999999999999]}})",
    };

    for (auto& text : refused)
        EXPECT_TRUE (parseJson (text).isVoid()) << text.substring (0, 60);

    EXPECT_EQ (toJsonText (parseJson (" \t\r\n[1, -0.5e1, \"x\", true, false, null, {\"a\": {}}, []] \n")),
               "[1,-5,\"x\",true,false,null,{\"a\":{}},[]]");
    EXPECT_EQ (parseJson ("\"text\""), juce::var ("text"));
    EXPECT_EQ (parseJson ("-2147483648"), juce::var (std::numeric_limits<int>::min()));
    EXPECT_EQ (parseJson ("2147483648"), juce::var ((juce::int64) 2147483648));
    EXPECT_EQ ((int) parseJson ("{\"a\":1,\"a\":2}")["a"], 2);     // the last of a repeated name, as JUCE's parser does
}

TEST (JsonText, ParsedStringsAreAlwaysWellFormedUtf8)
{
    const auto bytesOf = [] (const juce::var& value) { return std::string (value.toString().toRawUTF8()); };
    const auto fromBytes = [] (const char* bytes)
    {
        return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + std::strlen (bytes)));
    };

    struct Case { juce::String text; std::string bytes; };
    const Case cases[] = {
        { "[\"\\u00e9\\ud83c\\udfb9 \\\"\\\\\\/\\b\\f\\n\\r\\t\"]", "\xc3\xa9\xf0\x9f\x8e\xb9 \"\\/\b\f\n\r\t" },
        { "[\"\\ud800 pad\"]", "\xef\xbf\xbd pad" },
        { "[\"\\udc00\\ud800\"]", "\xef\xbf\xbd\xef\xbf\xbd" },
        { "[\"\\ud800\\u0041\"]", "\xef\xbf\xbd" "A" },
        { "[\"a\\u0000b\"]", "a\xef\xbf\xbd" "b" },
        { fromBytes ("[\"caf\xe9\"]"), "caf\xef\xbf\xbd" },
        { fromBytes ("[\"\xed\xa0\x80\"]"), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
    };

    for (auto& c : cases)
        EXPECT_EQ (bytesOf (parseJson (c.text)[0]), c.bytes) << c.text;

    EXPECT_TRUE (parseJson (fromBytes ("[1]\xe9")).isVoid());
    EXPECT_EQ (parseJson ("{\"\\ud83c\\udfb9\":1}").getDynamicObject()->getProperties().getName (0).toString(),
               juce::String::charToString (0x1f3b9));
}

TEST (JsonText, ObjectsHoldNoMoreMembersThanAnyPageMessage)
{
    // Filling a juce::DynamicObject takes time in the square of its members: 100,000 took seconds.
    const auto objectOf = [] (int members, bool repeated)
    {
        juce::StringArray items;
        for (int i = 0; i < members; ++i)
            items.add ("\"k" + juce::String (repeated ? 0 : i) + "\":" + juce::String (i));
        return "{" + items.joinIntoString (",") + "}";
    };

    EXPECT_EQ (parseJson (objectOf (maxJsonObjectMembers, false)).getDynamicObject()->getProperties().size(), maxJsonObjectMembers);
    EXPECT_TRUE (parseJson (objectOf (maxJsonObjectMembers + 1, false)).isVoid());
    EXPECT_TRUE (parseJson (objectOf (maxJsonObjectMembers + 1, true)).isVoid());
    EXPECT_TRUE (parseJson ("[" + objectOf (100000, false) + "]").isVoid());
    EXPECT_TRUE (parseJson (objectOf (100, false), 64, 100).isObject());
    EXPECT_GE (maxJsonObjectMembers, 3);    // "name", "params" and "resultId" of a call
}

TEST (JsonText, ValuesPastTheBoundsCanBeReadAsVoidWhileTheRestIsKept)
{
    const auto nested = [] (int depth) { return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth); };
    juce::StringArray members;
    for (int i = 0; i <= maxJsonObjectMembers; ++i)
        members.add ("\"k" + juce::String (i) + "\":[" + juce::String (i) + "]");
    const auto overfull = "{" + members.joinIntoString (",") + "}";

    // Each value sits between two that stay: [1, value, 2]. Where the value itself is past
    // the bounds it becomes void; where something inside it is, that part does.
    struct Case { const char* what; juce::String value; bool isJson, cut, voidItself; };
    const Case cases[] = {
        { "within the bounds",       "{\"a\":[1,{\"b\":null}]}", true, false, false },
        { "too many members",        overfull, true, true, true },
        { "empty member name",       "{\"a\":1,\"\":2,\"b\":3}", true, true, true },
        { "nested too deep",         nested (70), true, true, false },
        { "nested 200,000 deep",     nested (200000), true, true, false },
        { "objects nested deep",     juce::String::repeatedString ("{\"a\":", 100) + "1" + juce::String::repeatedString ("}", 100), true, true, false },
        { "long exponent",           "1e1234567890", true, true, true },
        { "long exponent, deeper",   "{\"a\":[-2.5E+00000000001234567890]}", true, true, false },
        // What is read through is still checked to be JSON.
        { "bad JSON past a bound",   overfull.dropLastCharacters (1) + ",}", false, false, false },
        { "unclosed past a bound",   nested (70).dropLastCharacters (1), false, false, false },
        { "bad string past a bound", "{" + members.joinIntoString (",") + ",\"x\":\"a\tb\"}", false, false, false },
        { "single quotes deep",      juce::String::repeatedString ("[", 70) + "'a'" + juce::String::repeatedString ("]", 70), false, false, false },
        { "long exponent, bad end",  "1e1234567890x", false, false, false },
    };

    for (const auto& c : cases)
    {
        const auto text = "[1," + c.value + ",2]";
        const auto read = readCutting (text);
        EXPECT_EQ (read.isJson, c.isJson) << c.what;
        EXPECT_EQ (read.anyCut, c.cut) << c.what;

        if (read.isJson)
        {
            ASSERT_EQ (read.value.size(), 3) << c.what;
            EXPECT_EQ ((int) read.value[0], 1) << c.what;
            EXPECT_EQ ((int) read.value[2], 2) << c.what;
            EXPECT_EQ (read.value[1].isVoid(), c.voidItself) << c.what;
        }

        // The strict reader refuses every one of them that has a cut.
        EXPECT_EQ (parseJson (text).isVoid(), ! (c.isJson && ! c.cut)) << c.what;
    }

    EXPECT_FALSE (readCutting ("not json").isJson);
    EXPECT_TRUE (readCutting (overfull).value.isVoid());
}

TEST (JsonText, ARawNulIsNeverJson)
{
    // A juce::String ends at a NUL: text after it was never seen, so a message with garbage
    // after a NUL read as the message before it.
    using namespace std::string_view_literals;
    const std::string_view refused[] = {
        "[7]\0"sv, "[7]\0garbage"sv, "[\"a\0b\"]"sv, "[1,\0 2]"sv, "\0[7]"sv,
    };

    for (const auto text : refused)
        EXPECT_FALSE (parseJsonCuttingBounds (text).isJson) << text.size();

    EXPECT_EQ (parseJsonCuttingBounds (R"(["a\u0000b"])").value[0].toString(),
               "a" + juce::String::charToString (0xfffd) + "b");
}

TEST (JsonText, AResultHoldsNoMoreValuesThanItsBound)
{
    // Each shape fills the arguments of a call whose id comes after them, as the page writes
    // it. Whatever the shape, the result holds at most maxValues values; here, where none ends
    // on the bound, what is let go leaves room for the name and the id.
    const auto repeated = [] (const juce::String& unit, int count)
    {
        juce::StringArray items;
        for (int i = 0; i < count; ++i)
            items.add (unit);
        return "[" + items.joinIntoString (",") + "]";
    };
    const auto nested = [] (int depth) { return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth); };

    constexpr int maxValues = 100;
    struct Case { const char* what; juce::String params; bool cut; int paramsSize; };
    const Case cases[] = {
        { "a few values",           "[1,\"x\",[2,3],{\"a\":4}]", false, 4 },
        { "a long string",          "[\"" + juce::String::repeatedString ("a", 100000) + "\"]", false, 1 },
        { "many numbers",           repeated ("0", 100000), true, -1 },
        { "many empty arrays",      repeated ("[]", 100000), true, -1 },
        { "many nested pairs",      repeated ("[[]]", 100000), true, -1 },
        { "many deep arrays",       repeated (nested (65), 2000), true, -1 },
        { "many small objects",     repeated ("{\"a\":0,\"b\":[1]}", 20000), true, -1 },
        { "arrays each too long",   "[7," + repeated (repeated ("0", 150), 300) + "]", true, 2 },
        { "arrays that fit by turn", "[" + repeated ("0", 60) + "," + repeated ("0", 60) + "]", true, 2 },
    };

    for (const auto& c : cases)
    {
        const auto text = "{\"name\":\"f\",\"params\":" + c.params + ",\"resultId\":[\"mark\",12]}";
        const auto read = readCutting (text, { 64, 16, maxValues });

        ASSERT_TRUE (read.isJson) << c.what;
        EXPECT_EQ (read.anyCut, c.cut) << c.what;
        EXPECT_LE (countValues (read.value), maxValues) << c.what;
        EXPECT_EQ (read.value["name"].toString(), "f") << c.what;
        EXPECT_EQ ((int) read.value["resultId"][1], 12) << c.what;
        EXPECT_EQ (read.value["params"].size(), std::max (c.paramsSize, 0)) << c.what;

        if (! c.cut)
        {
            EXPECT_EQ (toJsonText (read.value), toJsonText (parseJson (text, 64, 16))) << c.what;
        }
    }

    // Cut where the values run out, the rest stands: [7, void], with the first array of 60
    // kept when the second does not fit.
    EXPECT_EQ (toJsonText (readCutting ("[7," + repeated ("0", 150) + "]", { 64, 16, maxValues }).value), "[7,null]");
    const auto byTurn = readCutting ("[" + repeated ("0", 60) + "," + repeated ("0", 60) + "]", { 64, 16, maxValues }).value;
    EXPECT_EQ (byTurn[0].size(), 60);
    EXPECT_TRUE (byTurn[1].isVoid());
}

TEST (JsonText, AnOutlineFindsValuesWithoutBuildingThem)
{
    using namespace std::string_view_literals;
    const auto deep = std::string (100000, '[') + std::string (100000, ']');

    // Each part as name=text, and what a part opened holds, if anything, in braces.
    const auto describe = [] (auto&& self, const JsonOutline& value) -> std::string
    {
        std::string out = value.name.empty() ? std::string (value.text) : value.name + "=" + std::string (value.text);
        if (value.count > 0)
        {
            out += " {" + std::to_string (value.count) + ":";
            for (const auto& part : value.parts)
                out += " " + self (self, part);
            out += "}";
        }
        return out;
    };

    struct Case { std::string_view text; size_t maxParts; int levels; std::string outline; };
    const Case cases[] = {
        { R"({"a":1, "b" : [2,{"c":3}] ,"a":"x"})", 16, 1, R"({"a":1, "b" : [2,{"c":3}] ,"a":"x"} {3: a=1 b=[2,{"c":3}] a="x"})" },
        { R"( {"b":[2,{"c":3}]} )", 16, 3, R"({"b":[2,{"c":3}]} {1: b=[2,{"c":3}] {2: 2 {"c":3} {1: c=3}}})" },
        { R"({"b":[2,{"c":3}]})", 16, 2, R"({"b":[2,{"c":3}]} {1: b=[2,{"c":3}] {2: 2 {"c":3}}})" },
        { " [ 1 , \"s\" , [] ] ", 16, 1, R"([ 1 , "s" , [] ] {3: 1 "s" []})" },
        { R"({"\u0041":1e1234567890,"":{}})", 16, 1, R"({"\u0041":1e1234567890,"":{}} {2: A=1e1234567890 {}})" },
        { "[1,[2,3,4],3,4]", 2, 2, "[1,[2,3,4],3,4] {4: 1 [2,3,4] {3: 2 3}}" },
        { "[]", 16, 1, "[]" },
        { " 7 ", 16, 1, "7" },
        { deep, 16, 1, deep + " {1: " + deep.substr (1, deep.size() - 2) + "}" },
    };

    for (const auto& c : cases)
    {
        const auto outline = outlineJson (c.text, c.maxParts, c.levels);
        EXPECT_TRUE (outline.isJson) << c.text.substr (0, 40);
        EXPECT_EQ (describe (describe, outline), c.outline) << c.text.substr (0, 40);
    }

    for (const auto text : { "[1,]"sv, "{\"a\":1}x"sv, "[1"sv, "[7]\0"sv, "[[7\0]]"sv, "{\"a\"}"sv, "{1:2}"sv, "['x']"sv, "[01]"sv, ""sv })
        EXPECT_FALSE (outlineJson (text, 16, 3).isJson) << text;
}

TEST (JsonText, ReadingThroughChecksJsonExactlyAsReadingDoes)
{
    // Random texts near JSON, read with tight bounds (where much is read through without being
    // built, or let go when the values run out) and with bounds nothing reaches: both must agree on what is JSON, and where
    // nothing was cut they must give the same value.
    juce::Random random (20261213);
    const char* const pieces[] = { "[", "]", "{", "}", ",", ":", "\"a\"", "\"\"", "\"b\\\"\"", "1", "-0.5", "2e3",
                                   "1e1234567890", "true", "null", " ", "'", "\"", "01", "\\", "\"\\u00e9\\ud800\"", "\"\\q\"", "\"\\u12\"" };

    const auto generate = [&] (auto&& self, int depth) -> juce::String
    {
        switch (random.nextInt (depth > 6 ? 3 : 6))
        {
            case 0:  return "1";
            case 1:  return "\"t\"";
            case 2:  return random.nextBool() ? "1e1234567890" : "null";
            case 3:
            {
                juce::StringArray items;
                for (int i = random.nextInt (5); --i >= 0;)
                    items.add (self (self, depth + 1));
                return "[" + items.joinIntoString (",") + "]";
            }
            default:
            {
                juce::StringArray items;
                for (int i = random.nextInt (5); --i >= 0;)
                    items.add ("\"" + juce::String (random.nextInt (3) == 0 ? "" : "k" + juce::String (i)) + "\":" + self (self, depth + 1));
                return "{" + items.joinIntoString (",") + "}";
            }
        }
    };

    int refused = 0, cut = 0;

    for (int n = 0; n < 20000; ++n)
    {
        auto text = generate (generate, 0);

        for (int m = random.nextInt (3); --m >= 0;)
        {
            const auto at = random.nextInt (text.length() + 1);
            text = random.nextBool() ? text.substring (0, at) + pieces[random.nextInt ((int) std::size (pieces))] + text.substring (at)
                                     : text.substring (0, at) + text.substring (at + 1);
        }

        const auto tight = readCutting (text, { 2, 2, 6 });
        const auto wide = readCutting (text, { 1000, 1000 });
        const auto bytes = text.toStdString();
        const auto outline = outlineJson (bytes, 3, 2);
        ASSERT_EQ (tight.isJson, wide.isJson) << text;
        ASSERT_EQ (outline.isJson, wide.isJson) << text;

        // Each element an outline finds reads as what the whole text holds in its place.
        if (outline.isArray && ! wide.anyCut)
        {
            EXPECT_EQ ((int) outline.count, wide.value.size()) << text;
            for (size_t i = 0; i < outline.parts.size(); ++i)
                EXPECT_EQ (toJsonText (parseJsonCuttingBounds (outline.parts[i].text, { 1000, 1000 }).value),
                           toJsonText (wide.value[(int) i])) << text;
        }

        // An object outlined is marked within the member bounds exactly when reading keeps it.
        if (const auto members = outlineJson (bytes, 3, 1, { 1000, 2 }); members.isObject)
        {
            EXPECT_EQ (members.membersWithinBounds, readCutting (text, { 1000, 2 }).value.isObject()) << text;
        }

        refused += tight.isJson ? 0 : 1;
        cut += tight.anyCut ? 1 : 0;
        ASSERT_LE (countValues (tight.value), 6) << text;

        if (wide.isJson && ! wide.anyCut)
        {
            EXPECT_EQ (toJsonText (wide.value), toJsonText (parseJson (text, 1000, 1000))) << text;
        }

        if (tight.isJson && ! tight.anyCut)
        {
            EXPECT_EQ (toJsonText (tight.value), toJsonText (wide.value)) << text;
        }
    }

    // The texts reach every path: refused, cut, and read whole.
    EXPECT_GT (refused, 2000);
    EXPECT_GT (cut, 2000);
    EXPECT_LT (refused + cut, 18000);
}

TEST (JsonText, NumbersBeyondADoublesRangeReadAsBrowsersReadThem)
{
    const auto zeros = juce::String::repeatedString ("0", 400);
    struct Case { juce::String text; double value; };
    const Case cases[] = {
        { "1e400", inf }, { "-1e400", -inf }, { "1.5e-400", 0.0 }, { "-2e-999999999", 0.0 },
        { "0." + zeros + "1", 0.0 }, { "0." + zeros + "1e500", 1.0e99 }, { "1." + zeros + "1", 1.0 }, { "5e-324", 5e-324 },
    };

    for (auto& c : cases)
        EXPECT_EQ ((double) parseJson (c.text), c.value) << c.text.substring (0, 40);
}
} // namespace
} // namespace tessavine
