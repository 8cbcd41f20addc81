// The JSON text builders: exact texts for the editor's cents lists and records, escaping of
// every control character, non-finite and huge numbers, locale independence, and a check
// that node's strict JSON.parse reads every kind of text back to the same values.

#include "common/JsonTextWriter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <limits>
#include <locale>

namespace tessavine
{
namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST (JsonText, CentsListsHaveSixDecimals)
{
    EXPECT_EQ (toJsonArray ({}), "[]");
    EXPECT_EQ (toJsonArray ({ 0.0, 100.0, 1200.0 }), "[0.000000,100.000000,1200.000000]");
    EXPECT_EQ (toJsonArray ({ 701.955, -3.5 }), "[701.955000,-3.500000]");
    EXPECT_EQ (toJsonArray ({ 1.0, nan, inf, -inf, 2.0 }), "[1.000000,null,null,null,2.000000]");
}

// formatJsonNumber writes fixed notation with exactly the given number of decimals. A result that
// rounds to zero keeps the sign of its input, so -0.00001 at 4 decimals gives "-0.0000". Values of
// 1e21 and above are written as whole digits rather than an exponent, and 123456789.5 keeps all
// nine integer digits.
TEST (JsonText, NumbersAreFixedCorrectlyRoundedAndWhole)
{
    struct Case { double value; int decimals; const char* text; };
    const Case cases[] = {
        { -0.00001, 4, "-0.0000" },
        { 0.00005, 4, "0.0001" },       // 0.00005 is stored just above the midpoint
        { 0.125, 2, "0.12" },           // exact ties round to even
        { 1.0e21, 0, "1000000000000000000000" },
        { -1.0e21, 1, "-1000000000000000000000.0" },
        { 123456789.5, 1, "123456789.5" },
        { nan, 6, "null" },
        { -inf, 4, "null" },
    };

    // The value is streamed into a failure message so that a failing row can be identified.
    for (auto& c : cases)
        EXPECT_EQ (formatJsonNumber (c.value, c.decimals), c.text) << c.value;

    // The largest double keeps all its 309 integer digits: juce::String (double, n) cuts it.
    const auto largest = formatJsonNumber (std::numeric_limits<double>::max(), 6);
    // The largest double is about 1.797e308, so its integer part has 309 digits. Only the digits
    // before the point are measured, and the leading digits are then checked separately.
    EXPECT_EQ (largest.upToFirstOccurrenceOf (".", false, false).length(), 309);
    EXPECT_TRUE (largest.startsWith ("17976931348623157"));
    EXPECT_TRUE (largest.endsWith (".000000"));
}

/** A locale that writes "1.234,5": what a German host process may have set. */
struct CommaPunctuation : std::numpunct<char>
{
    // With this global locale, a stream-based formatter would write 1234567.25 as "1.234.567,25".
    // The expected texts below rule that out.
    char do_decimal_point() const override  { return ','; }
    char do_thousands_sep() const override  { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST (JsonText, TextsDoNotFollowTheProcessLocale)
{
    // std::locale::global returns the locale it replaces, which is kept so it can be restored
    // below.
    const auto previous = std::locale::global (std::locale (std::locale::classic(), new CommaPunctuation()));
    // Passing nullptr only queries the current C numeric locale. Its name is copied before it is
    // changed.
    const auto previousC = juce::String (std::setlocale (LC_NUMERIC, nullptr));
    // When the named locale is missing, setlocale returns null and changes nothing. The test then
    // exercises only the C++ locale.
    std::setlocale (LC_NUMERIC, "de_DE.UTF-8");    // present on some machines only

    // All three texts are built while both locales are changed. They cover the array writer and
    // the double and int member writers.
    const auto cents = toJsonArray ({ 1234567.25 });
    juce::String members;
    appendJsonDouble (members, "hz", 4400.5, 1);
    appendJsonInt (members, "n", 1234567);

    // Both locales are restored before any check. A failing check therefore cannot leave the comma
    // locale in place for later tests.
    std::locale::global (previous);
    std::setlocale (LC_NUMERIC, previousC.toRawUTF8());

    EXPECT_EQ (cents, "[1234567.250000]");
    EXPECT_EQ (members, "\"hz\":4400.5,\"n\":1234567");
}

TEST (JsonText, MemberListsAndRecords)
{
    juce::String members;
    // The address comparison shows that the append functions return the string they were given.
    // Each member after the first is preceded by a comma, and 261.6255653 at 1 decimal becomes
    // 261.6.
    EXPECT_EQ (&appendJsonString (members, "name", "Init"), &members);
    appendJsonString (members, "category", "Classic Pads");
    appendJsonInt (members, "isFactory", 1);
    appendJsonDouble (members, "hz", 261.6255653, 1);
    EXPECT_EQ (members, "\"name\":\"Init\",\"category\":\"Classic Pads\",\"isFactory\":1,\"hz\":261.6");

    juce::String negative;
    // The int minimum keeps every digit, and a NaN member is written as null rather than a number.
    appendJsonInt (negative, "min", std::numeric_limits<int>::min());
    appendJsonDouble (negative, "x", nan, 2);
    EXPECT_EQ (negative, "\"min\":-2147483648,\"x\":null");

    // The wrappers only add the braces or brackets around the given text. Separators between
    // records must be supplied by the caller, as the "," below is.
    EXPECT_EQ (wrapJsonObject ({}), "{}");
    EXPECT_EQ (wrapJsonArray ({}), "[]");
    EXPECT_EQ (wrapJsonArray (wrapJsonObject (members) + "," + wrapJsonObject ({})),
               "[{\"name\":\"Init\",\"category\":\"Classic Pads\",\"isFactory\":1,\"hz\":261.6},{}]");
}

TEST (JsonText, StringsEscapeQuotesBackslashesAndEveryControlCharacter)
{
    EXPECT_EQ (escapeJsonString ("a\"b"), "a\\\"b");
    EXPECT_EQ (escapeJsonString ("\\\""), "\\\\\\\"");
    // Forward slashes are left alone, since JSON allows them unescaped.
    EXPECT_EQ (escapeJsonString ("a/b"), "a/b");
    EXPECT_EQ (escapeJsonString ("\b\f\n\r\t"), "\\b\\f\\n\\r\\t");
    EXPECT_EQ (escapeJsonString (juce::String::charToString (7)), "\\u0007");
    EXPECT_EQ (escapeJsonString (juce::String::charToString (0x1f)), "\\u001f");
    // 0x7f is not a JSON control character and is passed through raw.
    EXPECT_EQ (escapeJsonString (juce::String::charToString (0x7f)), juce::String::charToString (0x7f));

    const auto letters = juce::String (juce::CharPointer_UTF8 ("G\xc3\xa4mel\xc4\x81n \xe2\x80\xa8 \xf0\x9f\x8e\xb9"));
    // The letters are compared both as juce strings and as raw UTF-8 bytes. A change either in
    // code points or in encoding would fail one of these checks.
    EXPECT_EQ (escapeJsonString (letters), letters);
    EXPECT_EQ (std::string (escapeJsonString (letters).toRawUTF8()), std::string (letters.toRawUTF8()));

    // The loop covers each of the 31 control characters from 1 to 0x1f. Each one must come out
    // behind a backslash, and the raw character must no longer appear.
    for (juce::juce_wchar c = 1; c < 0x20; ++c)
    {
        const auto escaped = escapeJsonString (juce::String::charToString (c));
        EXPECT_TRUE (escaped.startsWithChar ('\\')) << (int) c;
        EXPECT_FALSE (escaped.containsAnyOf (juce::String::charToString (c))) << (int) c;
    }

    EXPECT_EQ (toJsonStringArray ({}), "[]");
    // Each entry is escaped and quoted on its own, and the entries are joined by commas with no
    // spaces.
    EXPECT_EQ (toJsonStringArray ({ "Historical", "Just \"Intonation\"", "a\nb" }),
               "[\"Historical\",\"Just \\\"Intonation\\\"\",\"a\\nb\"]");
}

TEST (JsonText, TextsForThePageAreAlwaysUtf8)
{
    // Bytes that are not UTF-8 made the browser close the page's channel: each becomes U+FFFD.
    const char bytes[] = "a\xed\xa0\x80" "b\xe9 \xf0\x9f\x8e \xc3\xa9\xf0\x9f\x8e\xb9";
    // The end pointer is given explicitly, so reading stops at the last byte of the literal. The
    // "- 1" leaves out the literal's terminating zero.
    const juce::String text (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + sizeof (bytes) - 1));
    const std::string expected = "a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" "b\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd \xc3\xa9\xf0\x9f\x8e\xb9";

    juce::String members;
    appendJsonString (members, "name", text);

    // All four writers are held to the same output: escapeJsonString, the member writer,
    // toJsonText on a var array, and toJsonStringArray fed the raw bytes.
    EXPECT_EQ (std::string (escapeJsonString (text).toRawUTF8()), expected);
    EXPECT_EQ (std::string (members.toRawUTF8()), "\"name\":\"" + expected + "\"");
    EXPECT_EQ (std::string (toJsonText (juce::Array<juce::var> { text }).toRawUTF8()), "[\"" + expected + "\"]");
    EXPECT_EQ (std::string (toJsonStringArray ({ bytes }).toRawUTF8()), "[\"" + expected + "\"]");
}

TEST (JsonText, VarsAreWrittenAsStrictJson)
{
    // The record holds a string that needs escaping and a list mixing int, double, bool and void.
    // Its properties appear in the order they were set.
    auto* object = new juce::DynamicObject();
    object->setProperty ("name", "Deep \"Space\"");
    object->setProperty ("list", juce::Array<juce::var> { 1, 2.5, true, juce::var() });
    const juce::var record (object);

    struct Case { juce::var value; const char* text; };
    // Expected outputs include: undefined is written like void, as null. The 64-bit 2^40 keeps its
    // exact digits. Doubles use their shortest form, so -2.0 is "-2" and 1e300 is "1e+300".
    // Non-finite values and binary data become null.
    const Case cases[] = {
        { juce::var(), "null" },
        { juce::var::undefined(), "null" },
        { true, "true" },
        { false, "false" },
        { 42, "42" },
        { (juce::int64) 1 << 40, "1099511627776" },
        { 0.1, "0.1" },
        { -2.0, "-2" },
        { 1.0e300, "1e+300" },
        { nan, "null" },
        { inf, "null" },
        { "tab\there", "\"tab\\there\"" },
        { juce::Array<juce::var>(), "[]" },
        { juce::var (new juce::DynamicObject()), "{}" },
        { record, "{\"name\":\"Deep \\\"Space\\\"\",\"list\":[1,2.5,true,null]}" },
        { juce::var (juce::MemoryBlock (4)), "null" },
    };

    // The expected text doubles as the trace, naming the failing row.
    for (auto& c : cases)
        EXPECT_EQ (toJsonText (c.value), c.text) << c.text;
}

TEST (JsonText, AStructureThatContainsItselfEnds)
{
    // The Ptr keeps its own reference, so the object stays alive after the var below is gone.
    juce::DynamicObject::Ptr object = new juce::DynamicObject();
    // The property holds a var that refers back to the same object, which creates a reference
    // cycle.
    object->setProperty ("self", juce::var (object.get()));

    const auto text = toJsonText (juce::var (object.get()));
    // The writer must stop where the structure returns to itself, writing null there. The whole
    // text must still parse as an object.
    EXPECT_TRUE (text.contains ("null"));
    EXPECT_TRUE (juce::JSON::parse (text).isObject());

    object->removeProperty ("self");    // break the cycle so the object is freed
}

//==============================================================================
juce::File findNode()
{
    // "node" is searched for in every PATH directory before "nodejs" is tried. "/usr/bin" is used
    // when PATH is unset. Only absolute directories are accepted, so empty or relative entries
    // never resolve against the working directory.
    for (auto* name : { "node", "nodejs" })
        for (auto& dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin"), ":", {}))
            if (auto candidate = juce::File::createFileWithoutCheckingPath (dir).getChildFile (name);
                dir.startsWithChar ('/') && candidate.existsAsFile())
                return candidate;

    // An empty File means node was not found; the test compares against File() to skip.
    return {};
}

/** Runs node's JSON.parse on each text (one per line) and returns, per text, node's own
    JSON.stringify of the value, or "FAIL" when node refused it. */
juce::StringArray parseWithNode (const juce::File& node, const juce::StringArray& texts)
{
    // The temporary file is deleted when it goes out of scope, after node has run.
    const juce::TemporaryFile input (".jsonl");
    // The text is written as plain UTF-8 with line endings left unchanged. Every writer escapes
    // control characters, so each text fits on exactly one line.
    input.getFile().replaceWithText (texts.joinIntoString ("\n"), false, false, nullptr);

    // Node receives the file path as process.argv[1]. It prints one line per input line, either a
    // re-serialised value or FAIL. A parse error on one line does not stop the lines after it.
    const juce::String script =
        "const lines = require('fs').readFileSync(process.argv[1], 'utf8').split('\\n');"
        "for (const line of lines) {"
        "  try { process.stdout.write(JSON.stringify(JSON.parse(line)) + '\\n'); }"
        "  catch (e) { process.stdout.write('FAIL\\n'); }"
        "}";

    juce::ChildProcess process;
    // If node cannot be started, the empty result fails the size check in the test.
    if (! process.start (juce::StringArray { node.getFullPathName(), "-e", script, input.getFile().getFullPathName() }))
        return {};

    const auto output = process.readAllProcessOutput();
    // The trailing newline is trimmed first, so splitting into lines yields no extra empty entry.
    return juce::StringArray::fromLines (output.trimEnd());
}

TEST (JsonText, NodeReadsEveryTextBackToTheSameValues)
{
    const auto node = findNode();
    if (node == juce::File())
        GTEST_SKIP() << "node is not installed";

    // Strings with every control character, quotes, backslashes, separators U+2028/U+2029
    // and letters from every UTF-8 length, plus random ones.
    std::vector<juce::String> strings;
    juce::String allControls;
    for (juce::juce_wchar c = 1; c < 0x20; ++c)
        allControls += juce::String::charToString (c);
    strings.push_back (allControls);
    strings.push_back ("\\\"\\\\\"/");
    strings.push_back (juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa8\xe2\x80\xa9 \xc3\xa4 \xe0\xa4\x85 \xf0\x9f\x8e\xb9 \x7f")));

    // A fixed seed makes every run generate the same strings.
    juce::Random random (1234);
    // The five ranges leave out zero, the surrogates 0xd800 to 0xdfff, and 0xfffe to 0xffff. Every
    // generated character is therefore a valid code point that should survive the round trip.
    const juce::juce_wchar ranges[][2] = { { 1, 0x7f }, { 0x80, 0x7ff }, { 0x800, 0xd7ff }, { 0xe000, 0xfffd }, { 0x10000, 0x10ffff } };
    for (int i = 0; i < 200; ++i)
    {
        juce::String s;
        // Each random string has 0 to 19 characters and may be empty.
        for (int n = random.nextInt (20); --n >= 0;)
        {
            auto& range = ranges[random.nextInt (5)];
            // For the range {0x80, 0x7ff}, nextInt(0x780) adds 0 to 0x77f, giving 0x80 to 0x7ff
            // inclusive.
            s += juce::String::charToString (range[0] + (juce::juce_wchar) random.nextInt ((int) (range[1] - range[0] + 1)));
        }
        strings.push_back (s);
    }

    juce::StringArray texts;
    for (auto& s : strings)
    {
        juce::String members;
        appendJsonString (members, "s", s);
        texts.add (wrapJsonObject (members));
    }

    // The four texts added after the strings sit at numberBase through numberBase + 3. The checks
    // below rely on that order.
    const std::vector<double> numbers { 0.0, -0.0, 1.0e21, -1.0e300, 5.0e-324, 701.955, nan, inf };
    texts.add (toJsonArray (numbers));
    texts.add (toJsonStringArray ({ "Historical", "a\x01z", "\xc3\xa4" }));
    juce::String members;
    appendJsonDouble (members, "big", std::numeric_limits<double>::max(), 4);
    appendJsonInt (members, "n", -7);
    texts.add (wrapJsonObject (members));
    texts.add (toJsonText (juce::Array<juce::var> { 1.0e300, 5.0e-324, allControls, juce::var(), nan }));

    const auto parsed = parseWithNode (node, texts);
    // ASSERT is used here because the index-based checks below would read past the results if the
    // counts differed.
    ASSERT_EQ (parsed.size(), texts.size());

    for (int i = 0; i < texts.size(); ++i)
        ASSERT_NE (parsed[i], "FAIL") << texts[i];

    // Each string goes through node's JSON.stringify and is read back with juce's parser. It must
    // equal the original exactly.
    for (size_t i = 0; i < strings.size(); ++i)
        EXPECT_EQ (juce::JSON::parse (parsed[(int) i])["s"].toString(), strings[i]) << texts[(int) i];

    const auto numberBase = (int) strings.size();
    const auto readNumbers = juce::JSON::parse (parsed[numberBase]);
    ASSERT_EQ (readNumbers.size(), (int) numbers.size());
    // Only the six finite numbers are compared. EXPECT_DOUBLE_EQ treats -0.0 as equal to 0.0, so
    // the sign of zero is not checked.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ ((double) readNumbers[(int) i], numbers[i]);
    // NaN and infinity were written as null, so they read back as void.
    EXPECT_TRUE (readNumbers[6].isVoid());
    EXPECT_TRUE (readNumbers[7].isVoid());

    EXPECT_EQ (juce::JSON::parse (parsed[numberBase + 1])[1].toString(), "a\x01z");
    // The largest double, written with 4 decimals, must read back exactly.
    EXPECT_EQ ((double) juce::JSON::parse (parsed[numberBase + 2])["big"], std::numeric_limits<double>::max());
    EXPECT_EQ (juce::JSON::parse (parsed[numberBase + 3])[2].toString(), allControls);
}
} // namespace
} // namespace tessavine
