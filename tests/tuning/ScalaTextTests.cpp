// The Scala text readers and writers on their own, without an engine.

#include "tuning/ScalaFiles.h"

#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <iterator>
#include <cstring>
#include <cmath>
#include <optional>

using namespace tessavine;

namespace
{
// Expected results in cents, each being 1200 * log2 of the ratio named on the right; for example,
// 1200 * log2 (1.5) gives 701.955.
constexpr double fifth = 701.95500086538743;     // 3/2
constexpr double wholeTone = 203.91000173077484; // 9/8
// Marks rows where readLeadingNumber must return NaN; these rows are checked with isnan because
// NaN never compares equal to itself.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

//==============================================================================
struct PitchCase
{
    const char* line;
    double cents;
};

// Each row pairs a line with its cents, and -1.0 is what parsePitchLine returns for a refused
// line. A first word containing '/' is a ratio, a first word containing '.' is cents, and a bare
// whole number is a ratio over 1. So "2" gives 1200, "1" gives 0, and "3 / 2" reads only "3",
// giving 1200 * log2 3 = 1901.955. "1e308/1e-308" is refused because the quotient overflows to
// infinity, and "1e-308/1e308" because it underflows to 0.
const PitchCase pitchCases[] {
    { "3/2",               fifth },
    { "2",                 1200.0 },
    { "100.0",             100.0 },
    { "  9/8  ",           wholeTone },
    { "\t3/2\t",           fifth },
    { "2/1 ! octave",      1200.0 },
    { "5/4.",              386.31371386483481 },   // the "/" decides, "4." is the denominator
    { "81/80",             21.506289596141 },
    { "1",                 0.0 },
    { "100.",              100.0 },
    { ".5",                0.5 },
    { "+100.0",            100.0 },
    { "1.2e3",             1200.0 },
    { "-50.0",             -50.0 },                // negative cents are returned as they are
    // Only the first word decides the kind of a pitch; the rest of the line is a comment.
    { "203.910 ! 9/8",     203.91 },
    { "701.955 ! 3/2",     701.955 },
    { "100.0 some 3/2",    100.0 },
    { "100.0!3/2",         100.0 },
    { "3 / 2",             1901.9550008653874 },   // a whole number 3, not a ratio
    { "2 ! 1.5",           1200.0 },
    // Invalid lines.
    { "",                  -1.0 },
    { "   ",               -1.0 },
    { "0/1",               -1.0 },
    { "1/0",               -1.0 },
    { "-3/2",              -1.0 },
    { "3/-2",              -1.0 },
    { "/2",                -1.0 },
    { "0",                 -1.0 },
    { "-2",                -1.0 },
    { "abc",               -1.0 },
    { "x",                 -1.0 },
    { "! 3/2",             -1.0 },
    // Values that are not finite are invalid.
    { "nan",               -1.0 },
    { "nan.",              -1.0 },
    { "inf",               -1.0 },
    { "inf.0",             -1.0 },
    { "-inf.0",            -1.0 },
    { "1e400",             -1.0 },
    { "1e400.",            -1.0 },
    { "1e400/1",           -1.0 },
    { "1e308/1e-308",      -1.0 },
    { "1e-308/1e308",      -1.0 },
    { "1e99999999999999999999.", -1.0 },
};

TEST (ScalaPitchLine, ReadsTheFirstWordOfEveryLine)
{
    // The 1e-9 tolerance also covers the -1.0 refusals, and the message names the line that
    // failed.
    for (auto& c : pitchCases)
        EXPECT_NEAR (scala::parsePitchLine (c.line), c.cents, 1.0e-9) << "line \"" << c.line << "\"";
}

//==============================================================================
TEST (ScalaNumbers, LeadingIntegersSaturateInsteadOfOverflowing)
{
    // Leading spaces are skipped, one sign is allowed, and digits are read until a non-digit. Text
    // without digits gives 0, so "--3" and "x1" give 0. Values beyond the int range clamp rather
    // than wrap, so "2147483648" gives INT_MAX and "-2147483649" gives INT_MIN.
    const struct { const char* text; int value; } cases[] {
        { "12", 12 }, { " 12 notes", 12 }, { "-5", -5 }, { "+7", 7 }, { "12.7", 12 },
        { "abc", 0 }, { "", 0 }, { "--3", 0 }, { "-", 0 }, { "x1", 0 },
        { "2147483647", INT_MAX }, { "2147483648", INT_MAX }, { "99999999999999999999", INT_MAX },
        { "-2147483648", INT_MIN }, { "-2147483649", INT_MIN }, { "-99999999999999999999", INT_MIN },
    };

    for (auto& c : cases)
        EXPECT_EQ (scala::readLeadingInt (c.text), c.value) << "text \"" << c.text << "\"";
}

TEST (ScalaNumbers, LeadingNumbersReadLikeAPlainDecimal)
{
    // Text with no number gives 0, and "0x10" gives 0 because reading stops at the x. Values that
    // overflow or underflow the double range ("1e400", "1e-400") give NaN, and so does the word
    // "nan".
    const struct { const char* text; double value; } cases[] {
        { "440.0", 440.0 }, { "261.63 Hz", 261.63 }, { "  -0.5", -0.5 }, { "+2", 2.0 },
        { "1e3", 1000.0 }, { "5.e1", 50.0 }, { "abc", 0.0 }, { "", 0.0 }, { ".", 0.0 },
        { "+-1", 0.0 }, { "0x10", 0.0 },
        { "1e400", nan }, { "-1e400", nan }, { "1e-400", nan }, { "nan", nan },
    };

    for (auto& c : cases)
    {
        const auto v = scala::readLeadingNumber (c.text);

        // NaN never equals itself, so rows that expect NaN are checked with isnan instead of
        // EXPECT_DOUBLE_EQ.
        if (std::isnan (c.value))
            EXPECT_TRUE (std::isnan (v)) << "text \"" << c.text << "\" gave " << v;
        else
            EXPECT_DOUBLE_EQ (v, c.value) << "text \"" << c.text << "\"";
    }

    // Unlike an overflowing literal such as "1e400", which gives NaN, the word "inf" reads as
    // infinity.
    EXPECT_EQ (scala::readLeadingNumber ("inf"), std::numeric_limits<double>::infinity());
}

//==============================================================================
struct SclCase
{
    const char* what;
    const char* text;
    std::optional<const char*> description; // nothing: the text is refused
    std::vector<double> pitches;
};

// The layout is a description line, then a count line, then pitch lines. Reading stops once count
// pitches have been taken, or at the end of the text, so fewer pitches than announced are still
// accepted. Refused, negative and non-finite lines are skipped without being counted; in the
// fourth row, -50.0, 0/1 and abc are skipped, then 100, 200 and 2/1 fill the count of 3. A count
// of 0, or a count that is not a number, still takes one pitch. Text with no valid pitch is
// refused.
const SclCase sclCases[] {
    { "unsorted pitches as read", "! comment\nMy scale\n3\n9/8\n100.0\n2/1\n", "My scale", { wholeTone, 100.0, 1200.0 } },
    { "fewer pitches than announced", "S\n5\n100.0\n200.0\n2/1\n", "S", { 100.0, 200.0, 1200.0 } },
    { "more pitches than announced", "S\n2\n100.0\n200.0\n300.0\n2/1\n", "S", { 100.0, 200.0 } },
    { "invalid and negative lines are not counted", "S\n3\n-50.0\n0/1\nabc\n100.0\n200.0\n2/1\n", "S", { 100.0, 200.0, 1200.0 } },
    { "no valid pitch", "S\n2\nabc\n-1.0\n", std::nullopt, {} },
    { "description only", "S\n", std::nullopt, {} },
    { "empty text", "", std::nullopt, {} },
    { "comments only", "! a\n! b\n", std::nullopt, {} },
    { "blank description", "! c\n\n2\n100.0\n2/1\n", "fallback", { 100.0, 1200.0 } },
    { "blank description of spaces", "! c\n   \n2\n100.0\n2/1\n", "fallback", { 100.0, 1200.0 } },
    { "blank lines after the description", "S\n\n2\n\n100.0\n\n2/1\n\n", "S", { 100.0, 1200.0 } },
    { "CR LF line ends", "S\r\n2\r\n100.0\r\n2/1\r\n", "S", { 100.0, 1200.0 } },
    { "CR line ends", "S\r2\r100.0\r2/1\r", "S", { 100.0, 1200.0 } },
    { "trimmed description", "  My scale \t\n2\n100.0\n2/1\n", "My scale", { 100.0, 1200.0 } },
    { "indented comments", "  ! comment\nS\n  ! comment\n2\n ! c\n100.0\n2/1\n", "S", { 100.0, 1200.0 } },
    { "zero notes stop after one pitch", "S\n0\n100.0\n200.0\n", "S", { 100.0 } },
    { "count that is not a number", "S\nabc\n100.0\n200.0\n", "S", { 100.0 } },
    { "comments after pitches", "S\n2\n203.910 ! 9/8\n2/1 octave\n", "S", { 203.91, 1200.0 } },
    { "count with text", "S\n 2 notes\n100.0\n2/1\n", "S", { 100.0, 1200.0 } },
    { "not finite values skipped", "S\n2\n1e400.\nnan.\n100.0\n2/1\n", "S", { 100.0, 1200.0 } },
    { "unison pitch kept", "S\n2\n0.0\n2/1\n", "S", { 0.0, 1200.0 } },
};

TEST (ScalaSclText, ReadsDescriptionCountAndPitches)
{
    for (auto& c : sclCases)
    {
        SCOPED_TRACE (c.what);
        // The second argument replaces a description line that is blank or only spaces, as the
        // "blank description" rows expect.
        const auto contents = scala::parseSclText (c.text, "fallback");

        // An accept or refuse mismatch ends the whole test, not just this row, because ASSERT
        // returns from the test body.
        ASSERT_EQ (contents.has_value(), c.description.has_value());

        if (! contents)
            continue;

        EXPECT_EQ (contents->description, juce::String (*c.description));
        // The sizes are asserted first, so the loop below never indexes past the parsed pitches.
        ASSERT_EQ (contents->pitches.size(), c.pitches.size());

        for (size_t i = 0; i < c.pitches.size(); ++i)
            EXPECT_NEAR (contents->pitches[i], c.pitches[i], 1.0e-9) << "pitch " << i;
    }
}

//==============================================================================
struct KbmCase
{
    const char* what;
    const char* text;
    bool accepted;
    // The fields default to zero and an empty key list, so refused rows need only what, text and
    // accepted.
    int mapSize = 0, firstNote = 0, lastNote = 0, middleNote = 0, referenceNote = 0;
    double referenceFrequency = 0;
    int formalOctave = 0;
    std::vector<int> keys {};
};

// The seven header lines are map size, first note, last note, middle note, reference note,
// reference frequency and formal octave; with only six lines the text is refused. Notes clamp into
// 0..127, so 200 and 300 become 127 and -4 becomes 0. A key line of x or X, alone or followed by
// spaces or a comment, and any negative number, give -1, while other words give 0. Keys that are
// not given take their own index, as in the "blank and comment lines" row: 3, 2, 2, 3. A map size
// of 0 or below reads no keys.
const KbmCase kbmCases[] {
    { "six value lines", "12\n0\n127\n60\n69\n440.0\n", false },
    { "seven value lines fill the keys", "12\n0\n127\n60\n69\n440.0\n12\n", true, 12, 0, 127, 60, 69, 440.0, 12, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
    { "notes clamped", "3\n200\n-4\n-5\n300\n440\n3\n0\n1\n2\n", true, 3, 127, 0, 0, 127, 440.0, 3, { 0, 1, 2 } },
    { "unmapped keys in any case, also with comments",
      "8\n0\n127\n60\n69\n440\n12\nx\nX\nx ! unmapped\nX!\n  x  \nxylophone\ngarbage\n-1\n",
      true, 8, 0, 127, 60, 69, 440.0, 12, { -1, -1, -1, -1, -1, 0, 0, -1 } },
    { "blank and comment lines between values", "! head\n\n4\n! c\n0\n\n127\n60\n69\n\n261.63\n4\n\n3\n! c\n2\n",
      true, 4, 0, 127, 60, 69, 261.63, 4, { 3, 2, 2, 3 } },
    { "keys beyond the map size ignored", "2\n0\n127\n60\n60\n250\n12\n0\n7\n5\n9\n", true, 2, 0, 127, 60, 60, 250.0, 12, { 0, 7 } },
    { "map size 0 is linear and reads no keys", "0\n0\n127\n60\n60\n250.0\n0\n3\n4\n", true, 0, 0, 127, 60, 60, 250.0, 0, {} },
    { "negative map size is linear", "-3\n0\n127\n60\n60\n250.0\n0\n", true, -3, 0, 127, 60, 60, 250.0, 0, {} },
    { "frequency that is not a number", "1\n0\n127\n60\n69\nabc\n1\n0\n", true, 1, 0, 127, 60, 69, 0.0, 1, { 0 } },
    { "map size above the limit", "2049\n0\n127\n60\n69\n440\n12\n", false },
    { "huge map size", "99999999999\n0\n127\n60\n69\n440\n12\n", false },
    { "CR LF line ends", "2\r\n0\r\n127\r\n60\r\n60\r\n300.5\r\n2\r\n1\r\nx\r\n", true, 2, 0, 127, 60, 60, 300.5, 2, { 1, -1 } },
};

TEST (ScalaKbmText, ReadsHeaderAndKeys)
{
    for (auto& c : kbmCases)
    {
        SCOPED_TRACE (c.what);
        const auto mapping = scala::parseKbmText (c.text);

        ASSERT_EQ (mapping.has_value(), c.accepted);

        if (! mapping)
            continue;

        EXPECT_EQ (mapping->mapSize, c.mapSize);
        EXPECT_EQ (mapping->firstNote, c.firstNote);
        EXPECT_EQ (mapping->lastNote, c.lastNote);
        EXPECT_EQ (mapping->middleNote, c.middleNote);
        EXPECT_EQ (mapping->referenceNote, c.referenceNote);
        EXPECT_DOUBLE_EQ (mapping->referenceFrequency, c.referenceFrequency);
        EXPECT_EQ (mapping->formalOctave, c.formalOctave);
        EXPECT_EQ (mapping->keys, c.keys);
    }
}

TEST (ScalaKbmText, MapSizeLimitIsInclusive)
{
    // A map size of exactly 2048 is accepted. The one key that is given is 5, and the other 2047
    // keys take their own index, so the last key is 2047.
    const auto mapping = scala::parseKbmText ("2048\n0\n127\n60\n69\n440\n12\n5\n");
    ASSERT_TRUE (mapping.has_value());
    ASSERT_EQ (mapping->keys.size(), 2048u);
    EXPECT_EQ (mapping->keys.front(), 5);
    EXPECT_EQ (mapping->keys.back(), 2047);
}

//==============================================================================
TEST (ScalaDecoding, HonoursByteOrderMarksAndFallsBackToLatin1)
{
    // Plain ASCII comes back unchanged and a UTF-8 BOM is dropped. Valid UTF-8 is kept, while
    // bytes that are not valid UTF-8 are read as Latin-1, so both spellings of the name give the
    // same string. A NUL byte ends the text. FF FE and FE FF are the UTF-16 little- and big-endian
    // BOMs. A lone C3 is not valid UTF-8, so it becomes the single Latin-1 character 0xC3.
    const auto decode = [] (const std::string& bytes) { return scala::decodeFileText (bytes.data(), bytes.size()); };

    EXPECT_EQ (decode ("S\n1\n2/1\n"), "S\n1\n2/1\n");
    EXPECT_EQ (decode ("\xef\xbb\xbfS\n"), "S\n");
    EXPECT_EQ (decode ("Zarlino \xc3\xa9t\xc3\xa9"), juce::String (juce::CharPointer_UTF8 ("Zarlino \xc3\xa9t\xc3\xa9")));
    EXPECT_EQ (decode ("Zarlino \xe9t\xe9"), juce::String (juce::CharPointer_UTF8 ("Zarlino \xc3\xa9t\xc3\xa9")));
    EXPECT_EQ (decode (std::string ("S\n1\0\n2/1", 8)), "S\n1");
    EXPECT_EQ (decode (std::string ("\xff\xfeS\0\n\0", 6)), "S\n");
    EXPECT_EQ (decode (std::string ("\xfe\xff\0S\0\n", 6)), "S\n");
    EXPECT_EQ (decode (""), "");
    EXPECT_EQ (decode ("\xc3"), juce::String (juce::CharPointer_UTF8 ("\xc3\x83")));
}

// juce's UTF-8 check accepts overlong forms and decodes them as U+0000, which cut the text.
TEST (ScalaDecoding, OverlongFormsAreNotUtf8)
{
    const struct { const char* what; std::string bytes; } cases[] {
        { "C0 80", "Scale\xc0\x80" "end" },
        { "E0 80 80", "Scale\xe0\x80\x80" "end" },
        { "F0 80 80 80", "Scale\xf0\x80\x80\x80" "end" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Latin-1: one character per byte, each of the byte's own code.
        juce::String expected;
        for (auto byte : c.bytes)
            expected += (juce::juce_wchar) (unsigned char) byte;

        // The expected text keeps every byte, the lead bytes included, so the case fails if any
        // overlong form is decoded as UTF-8 and cuts the text.
        EXPECT_EQ (scala::decodeFileText (c.bytes.data(), c.bytes.size()), expected);
    }
}

class ScalaFileReading : public ::testing::Test
{
protected:
    // Each fixture gets its own path, but the file is not created until a test writes it;
    // juce::TemporaryFile deletes the file when the fixture is destroyed.
    juce::TemporaryFile temp { ".scl" };
};

TEST_F (ScalaFileReading, RefusesMissingPathsDirectoriesAndLargeFiles)
{
    // An empty File, a path that does not exist yet, and a directory each give no value.
    EXPECT_FALSE (scala::readFileText (juce::File()).has_value());
    EXPECT_FALSE (scala::readFileText (temp.getFile()).has_value()); // not created yet
    EXPECT_FALSE (scala::readFileText (juce::File::getSpecialLocation (juce::File::tempDirectory)).has_value());

    // A file of exactly maxFileBytes spaces is accepted and decodes to one character per byte,
    // while one more byte is refused, so the size limit is inclusive.
    juce::MemoryBlock block ((size_t) scala::maxFileBytes, true);
    std::memset (block.getData(), ' ', block.getSize());
    ASSERT_TRUE (temp.getFile().replaceWithData (block.getData(), block.getSize()));
    const auto atLimit = scala::readFileText (temp.getFile());
    ASSERT_TRUE (atLimit.has_value());
    EXPECT_EQ (atLimit->length(), (int) scala::maxFileBytes);

    block.append (" ", 1);
    ASSERT_TRUE (temp.getFile().replaceWithData (block.getData(), block.getSize()));
    EXPECT_FALSE (scala::readFileText (temp.getFile()).has_value());
}

//==============================================================================
// The writers as they were, one juce::String append at a time: the linear builders must
// give the same bytes.
namespace reference
{
// Fixed notation with six decimals, so 111.73 gives "111.730000". The 400-character buffer fits
// 1e300, whose fixed form is 301 digits plus ".000000".
juce::String decimal (double value)
{
    char digits[400];
    const auto result = std::to_chars (std::begin (digits), std::end (digits), value, std::chars_format::fixed, 6);
    return juce::String (digits, (size_t) (result.ptr - digits));
}

// Each character below 0x20, and DEL, becomes one space, so "a\r\nb" gives "a  b" and the length
// does not change.
juce::String singleLine (const juce::String& name)
{
    juce::String result;

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        result += (c < 0x20 || c == 0x7f) ? (juce::juce_wchar) ' ' : c;
    }

    return result;
}

// The header line carries the raw single-line name plus ".scl". For the description, leading '!'
// characters are stripped one at a time, with a trim after each, so that it is not read back as a
// comment; for example, "  ! bang !" becomes "bang !".
juce::String scl (const juce::String& name, int noteCount, const std::vector<double>& intervals)
{
    const auto line = singleLine (name);
    auto description = line.trim();

    while (description.startsWithChar ('!'))
        description = description.substring (1).trimStart();

    juce::String text;
    text << "! " << line << ".scl\n" << "!\n" << description << "\n" << noteCount << "\n";

    // Starts at index 1 because intervals[0] is the unison and is not written; noteCount is
    // written as given, even when it differs from the number of pitch lines.
    for (size_t i = 1; i < intervals.size(); ++i)
        text << decimal (intervals[i]) << "\n";

    return text;
}

// When no keys are stored, identity keys 0 .. min (mapSize, maxMapSize) - 1 are written, and none
// at all when mapSize is 0 or below; negative keys are written as x.
juce::String kbm (const juce::String& scaleName, const scala::KeyboardMappingFileContents& mapping)
{
    juce::String text;
    text << "! Keyboard mapping for " << singleLine (scaleName) << "\n"
         << "! Generated by scala-tuning-engine module\n"
         << mapping.mapSize << "\n" << mapping.firstNote << "\n" << mapping.lastNote << "\n"
         << mapping.middleNote << "\n" << mapping.referenceNote << "\n"
         << decimal (mapping.referenceFrequency) << "\n" << mapping.formalOctave << "\n";

    if (mapping.keys.empty())
        for (int i = 0; i < juce::jmin (mapping.mapSize, scala::maxMapSize); ++i)
            text << i << "\n";

    for (auto key : mapping.keys)
        text << (key < 0 ? juce::String ("x") : juce::String (key)) << "\n";

    return text;
}
} // namespace reference

TEST (ScalaWriting, TextsAreTheSameBytesAsAppendedOneByOne)
{
    const juce::String names[] {
        "Just", "", " ", "two\nlines", "CR\rname", "!bang", "  ! bang !", "!!! ! \t!x", "!", "! !",
        "tab\there", "del\x7f", "\x01\x1f", juce::String (juce::CharPointer_UTF8 ("Zarlino \xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xb5 \xe2\x80\xa8")),
        juce::String::repeatedString ("!", 500) + "x", juce::String::repeatedString ("ab\n", 3000),
    };

    // The list includes huge, NaN, negative zero and negative values, plus 2000 random ones, so
    // both writers' number formatting and buffer growth are compared on extremes; seed 3 gives the
    // same sequence on every run.
    std::vector<double> intervals { 0.0, 111.73, -5.5, 1e300, std::numeric_limits<double>::quiet_NaN(), -0.0, 1200.0 };
    juce::Random random (3);

    for (int i = 0; i < 2000; ++i)
        intervals.push_back (random.nextDouble() * 2400.0);

    scala::KeyboardMappingFileContents mapping;
    mapping.mapSize = 12;
    mapping.referenceFrequency = 432.1234567;
    // The INT_MAX and INT_MIN keys check the widest integers, and INT_MIN also takes the x path.
    mapping.keys = { 0, -1, 2, INT_MAX, INT_MIN, 5 };

    scala::KeyboardMappingFileContents identity;
    identity.mapSize = 3000;   // above maxMapSize: the identity keys stop there
    identity.firstNote = -7;

    for (const auto& name : names)
    {
        // Only the first 40 characters are traced, because some names are thousands of characters
        // long.
        SCOPED_TRACE (name.substring (0, 40));
        EXPECT_EQ (scala::toSingleLine (name), reference::singleLine (name));

        // Negative counts and INT_MIN check that the count line is written verbatim, not clamped.
        for (const auto noteCount : { 0, 3, -1, INT_MIN })
            EXPECT_EQ (scala::writeSclText (name, noteCount, intervals), reference::scl (name, noteCount, intervals));

        EXPECT_EQ (scala::writeSclText (name, 0, {}), reference::scl (name, 0, {}));
        EXPECT_EQ (scala::writeKbmText (name, mapping), reference::kbm (name, mapping));
        EXPECT_EQ (scala::writeKbmText (name, identity), reference::kbm (name, identity));
    }
}

TEST (ScalaWriting, NamesStayOnTheirLineAndPitchesReadBack)
{
    // intervals[0] is the unison, which the writer skips, so a count of 3 matches the three
    // pitches written after it.
    const std::vector<double> intervals { 0.0, 111.73, 203.91, 1200.0 };

    const char* names[] { "Just", "", "two\nlines", "CR\rname", "!bang", "  ! bang !", "tab\there", "!" };

    for (auto* name : names)
    {
        SCOPED_TRACE (name);
        const auto text = scala::writeSclText (name, 3, intervals);
        const auto contents = scala::parseSclText (text, "fallback");
        ASSERT_TRUE (contents.has_value());
        ASSERT_EQ (contents->pitches.size(), 3u);

        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR (contents->pitches[i], intervals[i + 1], 1.0e-6);
    }

    // A newline in the name becomes a space, a leading '!' is stripped, and an empty name gives a
    // blank description, which the reader replaces with the fallback "f".
    EXPECT_EQ (scala::parseSclText (scala::writeSclText ("two\nlines", 3, intervals), "f")->description, "two lines");
    EXPECT_EQ (scala::parseSclText (scala::writeSclText ("!bang", 3, intervals), "f")->description, "bang");
    EXPECT_EQ (scala::parseSclText (scala::writeSclText ("", 3, intervals), "f")->description, "f");
}

TEST (ScalaWriting, MappingsReadBackUnchanged)
{
    // Every field that is not set here keeps its default; each mapping is written and then parsed
    // back.
    scala::KeyboardMappingFileContents mappings[4];
    mappings[0].keys = { 0, -1, 2, -7, 4 };
    mappings[0].mapSize = 5;
    mappings[0].referenceFrequency = 261.625565;
    mappings[1].mapSize = 0;                     // linear
    mappings[1].formalOctave = 0;
    mappings[1].referenceFrequency = 100.0;
    mappings[2].mapSize = 3;                     // no keys stored: identity keys are written
    mappings[2].firstNote = 21;
    mappings[2].lastNote = 108;
    mappings[3].mapSize = -2;

    for (auto& m : mappings)
    {
        const auto read = scala::parseKbmText (scala::writeKbmText ("name\nwith break", m));
        ASSERT_TRUE (read.has_value());
        EXPECT_EQ (read->mapSize, m.mapSize);
        EXPECT_EQ (read->firstNote, m.firstNote);
        EXPECT_EQ (read->lastNote, m.lastNote);
        EXPECT_EQ (read->middleNote, m.middleNote);
        EXPECT_EQ (read->referenceNote, m.referenceNote);
        EXPECT_NEAR (read->referenceFrequency, m.referenceFrequency, 1.0e-6);
        EXPECT_EQ (read->formalOctave, m.formalOctave);

        // The parser reads any negative key as -1, so the -7 written as x comes back as -1. An
        // empty key list with a positive map size reads back as the identity keys, which is 0, 1,
        // 2 for mappings[2].
        auto expectedKeys = m.keys;
        for (auto& k : expectedKeys)
            k = juce::jmax (k, -1);
        if (expectedKeys.empty() && m.mapSize > 0)
            for (int i = 0; i < m.mapSize; ++i)
                expectedKeys.push_back (i);

        EXPECT_EQ (read->keys, expectedKeys);
    }
}

TEST (ScalaWriting, SingleLineReplacesControlCharacters)
{
    // "\r\n" gives two spaces, one per character, and non-ASCII letters pass through unchanged.
    EXPECT_EQ (scala::toSingleLine ("a\r\nb\tc\x7f" "d"), "a  b c d");
    EXPECT_EQ (scala::toSingleLine (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9"))),
               juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9")));
}
} // namespace
