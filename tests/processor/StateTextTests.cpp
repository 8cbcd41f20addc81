/*
 * Tests PluginState's text helpers and its block reader. Cents lists must be written with six
 * decimals and a point in any locale, and flags as ones and zeros. Lists split at every comma, and
 * numbers that are not finite count as zero. Non-finite parameter values in a ValueTree are
 * replaced, and readStateXml accepts a block only when its frame and text are well formed.
 * Reference builders that append one piece at a time define the exact bytes the formatters must
 * produce.
 */
#include "processor/PluginState.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <iterator>
#include <cmath>
#include <limits>

using namespace tessavine;

namespace
{
// The texts as they were built before, one juce::String append at a time: the linear
// builders must give the same bytes.
juce::String referenceCentsList (const std::vector<double>& cents)
{
    juce::String text;

    for (size_t i = 0; i < cents.size(); ++i)
    {
        if (i > 0)
            text << ',';

        // The largest double takes 309 integer digits, plus a sign, a point and six decimals,
        // which fits in 400 characters.
        char digits[400];
        // Non-finite values become 0 before formatting. std::to_chars ignores the C locale, so the
        // point never turns into a comma.
        const auto value = std::isfinite (cents[i]) ? cents[i] : 0.0;
        const auto result = std::to_chars (std::begin (digits), std::end (digits), value, std::chars_format::fixed, 6);
        text << juce::String (digits, (size_t) (result.ptr - digits));
    }

    return text;
}

juce::String referenceFlags (const std::vector<bool>& flags)
{
    juce::String text;

    for (size_t i = 0; i < flags.size(); ++i)
        text << (i > 0 ? "," : "") << (flags[i] ? "1" : "0");

    return text;
}

TEST (StateText, LongListsAreTheSameBytesAsAppendedOneByOne)
{
    juce::Random random (11);
    // Signed zero, values that round to zero at six decimals, extremes, the smallest denormal, NaN
    // and infinity.
    const double specials[] = { 0.0, -0.0, 1200.0, -1e-7, 5e-7, 1e300, -1e300, std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() };

    for (const size_t size : { (size_t) 0, (size_t) 1, (size_t) 2, (size_t) 100, (size_t) 3000 })
    {
        SCOPED_TRACE (size);
        std::vector<double> cents;
        std::vector<bool> flags;

        for (size_t i = 0; i < size; ++i)
        {
            // Each value is a special, a value within one octave, a large value up to about ±5e8,
            // or a scaled value with a binary exponent between -1000 and 1000.
            const auto pick = random.nextInt (4);
            cents.push_back (pick == 0 ? specials[(size_t) random.nextInt ((int) std::size (specials))]
                           : pick == 1 ? random.nextDouble() * 1200.0
                           : pick == 2 ? (random.nextDouble() - 0.5) * 1e9
                                       : std::ldexp (random.nextDouble(), random.nextInt (2000) - 1000));
            flags.push_back (random.nextBool());
        }

        const auto text = PluginState::formatCentsList (cents);
        // The byte counts are compared first, so a failure shows a difference in length before the
        // texts themselves.
        EXPECT_EQ (text.getNumBytesAsUTF8(), referenceCentsList (cents).getNumBytesAsUTF8());
        EXPECT_EQ (text, referenceCentsList (cents));
        EXPECT_EQ (PluginState::formatEnabledFlags (flags), referenceFlags (flags));
    }
}

TEST (StateText, CentsListsHaveSixDecimalsAndAPointWhateverTheLocale)
{
    struct Case { std::vector<double> cents; const char* text; };
    const Case cases[] = {
        { { 0.0, 111.73, 203.91, 1200.0 }, "0.000000,111.730000,203.910000,1200.000000" },
        { { 701.9550008 }, "701.955001" },
        { { 0.0000004, -0.0000006, 1e-7 }, "0.000000,-0.000001,0.000000" },
        { { -17.25 }, "-17.250000" },
        { { 1.0e20 }, "100000000000000000000.000000" },
        { { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 5.0 },
          "0.000000,0.000000,0.000000,5.000000" },
        { {}, "" },
    };

    // A host may run with a locale whose decimal mark is a comma.
    const juce::String previous (std::setlocale (LC_NUMERIC, nullptr));

    for (const char* locale : { "C", "de_DE.UTF-8", "fr_FR.UTF-8" })
    {
        if (std::setlocale (LC_NUMERIC, locale) == nullptr)
            continue;   // not installed here

        for (const auto& c : cases)
            EXPECT_EQ (PluginState::formatCentsList (c.cents), c.text) << locale;
    }

    std::setlocale (LC_NUMERIC, previous.toRawUTF8());

    // The largest double has 309 integer digits; with a point and six decimals the text is 316
    // characters long.
    std::vector<double> huge { std::numeric_limits<double>::max() };
    EXPECT_TRUE (PluginState::formatCentsList (huge).endsWith ("368.000000"));
    EXPECT_EQ (PluginState::formatCentsList (huge).length(), 309 + 7);
}

TEST (StateText, ListsSplitAtEveryComma)
{
    struct Case { const char* text; juce::StringArray tokens; };
    // Splitting ignores quotes and keeps empty pieces: "," gives two empty tokens, and a quoted
    // "1,2" still splits in two.
    const Case cases[] = {
        { "", {} },
        { "1", { "1" } },
        { "1,,2", { "1", "", "2" } },
        { ",", { "", "" } },
        { "1,0,true", { "1", "0", "true" } },
        { "\"1,2\"", { "\"1", "2\"" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PluginState::splitList (c.text), c.tokens) << c.text;
}

TEST (StateText, NumbersThatAreNotFiniteCountAsZero)
{
    struct Case { const char* text; double value; };
    // Leading spaces and trailing junk are tolerated (" 12abc" gives 12). 1e400 overflows to
    // infinity and counts as 0, while 1e300 is finite and kept.
    const Case cases[] = {
        { "701.955", 701.955 }, { "-3", -3.0 }, { " 12abc", 12.0 }, { "abc", 0.0 }, { "", 0.0 },
        { "nan", 0.0 }, { "NaN", 0.0 }, { "inf", 0.0 }, { "-inf", 0.0 }, { "1e400", 0.0 }, { "-1e400", 0.0 },
        { "1e300", 1e300 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PluginState::parseNumber (c.text), c.value) << c.text;

    // Empty and NaN pieces become 0, but each piece still yields a value, so four pieces give four
    // values.
    EXPECT_EQ (PluginState::parseCentsList ("100,nan,,1200"), (std::vector<double> { 100.0, 0.0, 0.0, 1200.0 }));
    EXPECT_TRUE (PluginState::parseCentsList ("").empty());
}

TEST (StateText, EnabledFlagsAreOnesAndZerosJoinedByCommas)
{
    EXPECT_EQ (PluginState::formatEnabledFlags ({ true, false, true }), "1,0,1");
    EXPECT_EQ (PluginState::formatEnabledFlags ({}), "");
}

TEST (StateText, NonFiniteParameterValuesBecomeZero)
{
    // Child d holds text that is not a number and is left for the tree to read. Child e has no
    // value. The last child has no id, is not a PARAM, and keeps its "nan".
    auto state = juce::ValueTree::fromXml ("<Parameters><PARAM id=\"a\" value=\"nan\"/><PARAM id=\"b\" value=\"1e400\"/>"
                                           "<PARAM id=\"c\" value=\"0.25\"/><PARAM id=\"d\" value=\"abc\"/><PARAM id=\"e\"/>"
                                           "<other value=\"nan\"/></Parameters>");
    PluginState::replaceNonFiniteParameterValues (state);

    EXPECT_EQ ((double) state.getChild (0).getProperty ("value"), 0.0);
    EXPECT_EQ ((double) state.getChild (1).getProperty ("value"), 0.0);
    EXPECT_EQ (state.getChild (2).getProperty ("value").toString(), "0.25");
    EXPECT_EQ (state.getChild (3).getProperty ("value").toString(), "abc") << "the tree reads it as 0 itself";
    EXPECT_FALSE (state.getChild (4).hasProperty ("value")) << "a missing value keeps meaning the default";
    EXPECT_EQ (state.getChild (5).getProperty ("value").toString(), "nan");
}

//==============================================================================
juce::MemoryBlock blockOf (const char* magic, juce::uint32 declaredLength, const juce::String& text, bool zeroByte = true)
{
    juce::MemoryOutputStream out;
    out.write (magic, 4);
    out.writeInt ((int) declaredLength);
    out << text;

    if (zeroByte)
        out.writeByte (0);

    return out.getMemoryBlock();
}

TEST (StateText, StateBlocksAreReadOnlyWhenWellFormed)
{
    const juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Parameters><PARAM id=\"a\" value=\"1\"/></Parameters>";
    const auto length = (juce::uint32) xml.getNumBytesAsUTF8();

    struct Case { const char* label; juce::MemoryBlock block; bool readable; };
    // A declared length beyond the block, or a missing zero byte, is still readable. A length of
    // 0, one above 2^31, or one that cuts the text short is refused. A DTD and deep nesting are
    // refused as well.
    const Case cases[] = {
        { "as written", blockOf ("VC2!", length, xml), true },
        { "without the zero byte", blockOf ("VC2!", length, xml, false), true },
        { "length beyond the block", blockOf ("VC2!", length + 1000, xml), true },
        { "other magic", blockOf ("VC2?", length, xml), false },
        { "lower-case magic", blockOf ("vc2!", length, xml), false },
        { "length 0", blockOf ("VC2!", 0, xml), false },
        { "length above 2^31", blockOf ("VC2!", 0x80000000u, xml), false },
        { "length cutting the text", blockOf ("VC2!", length - 5, xml), false },
        { "header only", blockOf ("VC2!", length, "", false), false },
        { "text with a DTD", blockOf ("VC2!", 200, "<!DOCTYPE P [<!ENTITY a \"&a;\">]><Parameters a=\"&a;\"/>"), false },
        { "deep nesting", blockOf ("VC2!", 300000, "<Parameters>" + juce::String::repeatedString ("<a>", 100000)), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto element = PluginState::readStateXml (c.block.getData(), (int) c.block.getSize());
        EXPECT_EQ (element != nullptr, c.readable);

        if (element != nullptr)
        {
            EXPECT_EQ (element->getTagName(), "Parameters");
        }
    }

    const auto good = blockOf ("VC2!", length, xml);

    // Sizes 0 to 8 hold at most the header, with no text to read.
    for (int size = 0; size <= 8; ++size)
        EXPECT_EQ (PluginState::readStateXml (good.getData(), size), nullptr) << size;

    // A null pointer, or a negative size, yields no document.
    EXPECT_EQ (PluginState::readStateXml (nullptr, 100), nullptr);
    EXPECT_EQ (PluginState::readStateXml (good.getData(), -5), nullptr);
}
} // namespace
