// The tuning documentation page: numbers, structure, escaping, and one look in a browser.

#include "TuningTestHelpers.h"

#include "tuning/TuningDocument.h"

#include <gtest/gtest.h>

#include <string>

using namespace tessavine;

namespace
{
const std::vector<double> equalCents { 0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200 };
const std::vector<double> justCents { 0, 111.73, 203.91, 315.64, 386.31, 498.04, 582.51, 701.96, 813.69, 884.36, 996.09, 1088.27, 1200 };

// PageLayout expects the footer to show this moment as 2025-03-07 14:05, so every page built
// through page() carries the same stamp and can be matched as exact text.
const juce::Time fixedDate (2025, 2, 7, 14, 5); // 7 March 2025, 14:05 local time

// Builds page input where degreeCount is one less than the list size, because the last entry is
// the period rather than a table row: thirteen entries give 12 degrees. The reference stays at 440
// Hz, and the default stretch of 1.0 keeps the Octave Stretch item off the page.
TuningDocumentData makeData (juce::String name, std::vector<double> cents, float stretch = 1.0f)
{
    TuningDocumentData data;
    data.scaleName = std::move (name);
    // The cast comes before the subtraction, so an empty list gives -1 instead of a wrapped
    // unsigned value.
    data.degreeCount = (int) cents.size() - 1;
    data.cents = std::move (cents);
    data.referenceHz = 440.0;
    data.octaveStretch = stretch;
    return data;
}

// Renders with the fixed date and converts to std::string so tests can search the page with
// std::string::find; the product text appears in the footer.
std::string page (const TuningDocumentData& data, const juce::String& product = "Tessavine")
{
    return createTuningDocument (data, product, fixedDate).toStdString();
}

// Counts non-overlapping matches, because each search resumes just past the previous match: "aa"
// in "aaaa" counts 2, not 3.
int count (const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto pos = text.find (what); pos != std::string::npos; pos = text.find (what, pos + what.size()))
        ++n;
    return n;
}

// One interval-table row read back as text; state is the class word after "deviation" (pure, sharp
// or flat).
struct Row
{
    int degree;
    std::string cents, ratio, state, deviation;
};

/** The text between before and after, searching from pos; pos moves past after. */
std::string between (const std::string& text, size_t& pos, const std::string& before, const std::string& after)
{
    const auto start = text.find (before, pos);
    // On a miss pos becomes npos, which callers read as failure. Any later find from npos also
    // misses, so one missing cell leaves the rest of the row empty.
    if (start == std::string::npos)
        return pos = std::string::npos, std::string();
    // The closing marker is searched only after the opening one. With an empty 'before', as
    // tableRows uses for the deviation, the value starts right at pos.
    const auto end = text.find (after, start + before.size());
    if (end == std::string::npos)
        return pos = std::string::npos, std::string();
    pos = end + after.size();
    return text.substr (start + before.size(), end - start - before.size());
}

// Finds each row by its fixed prefix, six-space indent included, cuts out that one line and reads
// the cells in order with between. The state runs from "deviation " to the closing quote, and the
// deviation runs from there to the row end. Rows must be written on a single line in exactly this
// shape. A line that does not fit adds an EXPECT failure.
std::vector<Row> tableRows (const std::string& html)
{
    std::vector<Row> rows;
    const std::string rowStart = "      <tr><td class=\"degree\">";

    for (auto pos = html.find (rowStart); pos != std::string::npos; pos = html.find (rowStart, pos))
    {
        // The line keeps its newline, because the last between call looks for "</td></tr>\n".
        const auto line = html.substr (pos, html.find ('\n', pos) + 1 - pos);
        size_t p = 0;
        Row row;
        row.degree = std::stoi (between (line, p, rowStart, "</td>"));
        row.cents = between (line, p, "<td class=\"cents\">", "</td>");
        row.ratio = between (line, p, "<td class=\"ratio\">", "</td>");
        row.state = between (line, p, "<td class=\"deviation ", "\">");
        row.deviation = between (line, p, "", "</td></tr>\n");
        EXPECT_NE (p, std::string::npos) << line;
        rows.push_back (row);
        // Resumes after this row so the next search cannot find it again.
        pos += line.size();
    }

    return rows;
}

// Matches a metadata item's whole line by its label. A missing item yields "(absent)", so a test
// can assert that an item is left out with an ordinary equality check.
std::string metadataValue (const std::string& html, const std::string& label)
{
    size_t pos = 0;
    const auto value = between (html, pos, "    <div class=\"metadata-item\"><span class=\"metadata-label\">" + label
                                               + "</span><span class=\"metadata-value\">", "</span></div>\n");
    return pos == std::string::npos ? std::string ("(absent)") : value;
}

//==============================================================================
TEST (TuningDocument, EqualScaleMatchesItsNumbers)
{
    const auto html = page (makeData ("12-TET Standard", equalCents));

    EXPECT_EQ (metadataValue (html, "Notes"), "12");
    EXPECT_EQ (metadataValue (html, "Period"), "1200.0 cents");
    EXPECT_EQ (metadataValue (html, "Reference (A4)"), "440.0 Hz");
    EXPECT_EQ (metadataValue (html, "Octave Stretch"), "(absent)");

    const auto rows = tableRows (html);
    // Twelve rows, not thirteen: the 1200-cent period closes the list and gets no row of its own.
    ASSERT_EQ (rows.size(), 12u);

    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (rows[(size_t) i].degree, i);
        // juce::String (double, 2) writes two decimals, for example 300.00, which is the page's
        // cents format.
        EXPECT_EQ (rows[(size_t) i].cents, juce::String (i * 100.0, 2).toStdString());
        // Degree 0 reads 1/1 and every other equal step reads 2^(k/12), even at 700 cents, which
        // is within 5 cents of 3/2.
        EXPECT_EQ (rows[(size_t) i].ratio, i == 0 ? "1/1" : "2^(" + std::to_string (i) + "/12)");
        EXPECT_EQ (rows[(size_t) i].state, "pure");
        EXPECT_EQ (rows[(size_t) i].deviation, "0.00");
    }

    // Twelve spokes and twelve markers, one per degree; the period entry draws neither.
    EXPECT_EQ (count (html, "stroke=\"#e5ddd0\" stroke-width=\"1\"/>"), 12);    // spokes
    EXPECT_EQ (count (html, " r=\"8\" fill=\"#8b7355\""), 12);                   // degree markers
    EXPECT_NE (html.find (">12 notes</text>"), std::string::npos);

    // Markers of degrees 0, 3, 6 and 9 sit at 12, 3, 6 and 9 o'clock.
    EXPECT_NE (html.find ("<circle cx=\"200\" cy=\"40\" r=\"8\""), std::string::npos);
    // On the 400-unit view box centred at (200, 200), markers sit 160 units from the centre and
    // labels 180. That puts degree 0's marker at y=40 and its label at y=20.
    EXPECT_NE (html.find ("<text x=\"200\" y=\"20\" text-anchor=\"middle\" dominant-baseline=\"middle\" font-family=\"Georgia\" font-size=\"12\" fill=\"#5c4d3a\">0</text>"), std::string::npos);
    // 3 o'clock is the centre moved right by the marker radius: 200 + 160 = 360.
    EXPECT_NE (html.find ("<circle cx=\"360\" cy=\"200\" r=\"8\""), std::string::npos);
    EXPECT_NE (html.find ("<circle cx=\"200\" cy=\"360\" r=\"8\""), std::string::npos);
    EXPECT_NE (html.find ("<circle cx=\"40\" cy=\"200\" r=\"8\""), std::string::npos);

    for (int i = 0; i < 12; ++i)
        EXPECT_NE (html.find ("fill=\"#5c4d3a\">" + std::to_string (i) + "</text>"), std::string::npos) << i;
}

TEST (TuningDocument, JustScaleMatchesItsNumbers)
{
    const auto rows = tableRows (page (makeData ("Just Intonation", justCents)));

    // Each deviation is the degree's cents minus its equal step k*100, printed to two decimals. A
    // positive value is sharp and carries a plus sign, and a negative value is flat. For example,
    // 582.51 - 600 = -17.49 is flat, and 111.73 - 100 = +11.73 is sharp.
    const struct { const char* ratio; const char* state; const char* deviation; } expected[] {
        { "1/1", "pure", "0.00" },    { "16/15", "sharp", "+11.73" }, { "9/8", "sharp", "+3.91" },
        { "6/5", "sharp", "+15.64" }, { "5/4", "flat", "-13.69" },    { "4/3", "flat", "-1.96" },
        { "7/5", "flat", "-17.49" },  { "3/2", "sharp", "+1.96" },    { "8/5", "sharp", "+13.69" },
        { "5/3", "flat", "-15.64" },  { "16/9", "flat", "-3.91" },    { "15/8", "flat", "-11.73" },
    };

    ASSERT_EQ (rows.size(), 12u);

    for (size_t i = 0; i < 12; ++i)
    {
        SCOPED_TRACE (i);
        // The cents cell repeats the list value to two decimals.
        EXPECT_EQ (rows[i].cents, juce::String (justCents[i], 2).toStdString());
        EXPECT_EQ (rows[i].ratio, expected[i].ratio);
        EXPECT_EQ (rows[i].state, expected[i].state);
        EXPECT_EQ (rows[i].deviation, expected[i].deviation);
    }
}

TEST (TuningDocument, NumbersKeepTheirPointWhateverTheProcessLocale)
{
    // This object stays alive for the whole test, so every call below runs under it; each expected
    // value still uses a point.
    const tessavine::test::CommaDecimalLocale commaLocale;
    const auto html = page (makeData ("Just Intonation", justCents, 1.01f));

    EXPECT_EQ (metadataValue (html, "Period"), "1200.0 cents");
    EXPECT_EQ (metadataValue (html, "Reference (A4)"), "440.0 Hz");
    EXPECT_EQ (metadataValue (html, "Octave Stretch"), "1.010");

    const auto rows = tableRows (html);
    ASSERT_EQ (rows.size(), 12u);
    EXPECT_EQ (rows[11].cents, "1088.27");
    EXPECT_EQ (rows[1].deviation, "+11.73");
    // 1e20 cents matches no named interval. Its rounded value is written in full digits, with no
    // exponent and no digit grouping.
    EXPECT_EQ (describeRatio (1.0e20), "~100000000000000000000c");
}

TEST (TuningDocument, RatioTextsPickTheNearestNamedIntervalWithinFiveCents)
{
    // The 5-cent window is open at its edge on both sides: 4.99 gives 1/1 but 5.0 and -5.0 fall
    // back, and likewise 1204.99 gives 2/1 but 1205 does not. The fallback "~Nc" rounds halves
    // away from zero: 1149.5 gives 1150, 1150.5 gives 1151 and -30.5 gives -31.
    const struct { double cents; const char* text; } cases[] {
        { 0.0, "1/1" },       { 4.99, "1/1" },        { 5.0, "~5c" },         { 55.0, "~55c" },
        { 499.0, "4/3" },     { 701.0, "2^(7/12)" },  { 702.0, "3/2" },       { 1901.96, "3/1" },
        { 1149.5, "~1150c" }, { 1150.5, "~1151c" },   { 2.5e3, "~2500c" },    { -30.5, "~-31c" },
        { -5.0, "~-5c" },     { 1204.99, "2/1" },     { 1205.0, "~1205c" },
    };

    for (auto& c : cases)
        EXPECT_EQ (describeRatio (c.cents), juce::String (c.text)) << c.cents;
}

TEST (TuningDocument, DeviationStateHasAStrictHalfCentLimit)
{
    // A deviation of exactly 0.50 either way is still pure; only 0.51 and beyond is sharp or flat.
    // Pure values carry no plus sign but keep a minus. 99.999 prints 0.00, not -0.00.
    const struct { double cents; const char* cell; } cases[] {
        { 100.5,  "<td class=\"deviation pure\">0.50</td>" },
        { 100.51, "<td class=\"deviation sharp\">+0.51</td>" },
        { 99.5,   "<td class=\"deviation pure\">-0.50</td>" },
        { 99.49,  "<td class=\"deviation flat\">-0.51</td>" },
        { 100.0,  "<td class=\"deviation pure\">0.00</td>" },
        { 99.999, "<td class=\"deviation pure\">0.00</td>" },
    };

    // Degree 1 of 12 in a 1200-cent period, so the equal step it is measured against is 100 cents.
    for (auto& c : cases)
        EXPECT_TRUE (createIntervalTableRow (1, c.cents, 12, 1200.0).contains (c.cell))
            << c.cents << ": " << createIntervalTableRow (1, c.cents, 12, 1200.0);

    // Degree 0 and a degree count of 0 both yield 0 rather than dividing by zero. 710 cents at
    // degree 7 gives 710 - 7*1200/12 = 10.
    EXPECT_EQ (etDeviation (50.0, 0, 12, 1200.0), 0.0);
    EXPECT_EQ (etDeviation (50.0, 3, 0, 1200.0), 0.0);
    EXPECT_DOUBLE_EQ (etDeviation (710.0, 7, 12, 1200.0), 10.0);
}

TEST (TuningDocument, ScalesAreDocumentedWithTheirOwnPeriod)
{
    // The period is the last entry only when it is finite and above zero. Zero, negative, NaN and
    // infinite last entries, a lone 0 and an empty list all give 1200; periods below an octave are
    // kept.
    const struct { const char* what; std::vector<double> cents; double period; } cases[] {
        { "tritave", { 0, 146.3, 1901.955 }, 1901.955 },
        { "octave", equalCents, 1200.0 },
        { "below an octave", { 0, 35.1, 70.2, 737.1 }, 737.1 },
        { "period 0", { 0, 100, 0 }, 1200.0 },
        { "negative period", { 0, 100, -50 }, 1200.0 },
        { "single entry", { 0 }, 1200.0 },
        { "empty", {}, 1200.0 },
        { "not a number", { 0, 100, std::numeric_limits<double>::quiet_NaN() }, 1200.0 },
        { "infinite", { 0, 100, std::numeric_limits<double>::infinity() }, 1200.0 },
    };

    for (auto& c : cases)
        EXPECT_EQ (getDocumentPeriod (c.cents), c.period) << c.what;

    // The period prints to one decimal, so 1901.955 shows as 1902.0.
    EXPECT_EQ (metadataValue (page (makeData ("BP", { 0, 146.3, 1901.955 })), "Period"), "1902.0 cents");

    // 21 equal steps of 35.1 cents in a period of 737.1: every degree is on its equal step.
    std::vector<double> cents;
    // 22 entries for k = 0..21, i.e. 21 degrees; the last is set to the literal so the period
    // reads exactly 737.1.
    for (int k = 0; k <= 21; ++k)
        cents.push_back (k * 35.1);
    cents.back() = 737.1;

    const auto html = page (makeData ("Steps", cents));
    EXPECT_EQ (metadataValue (html, "Period"), "737.1 cents");

    const auto rows = tableRows (html);
    ASSERT_EQ (rows.size(), 21u);
    // The equal step is 737.1 / 21 = 35.1, so each k*35.1 lands on its own step and prints as pure
    // 0.00.
    for (auto& row : rows)
        EXPECT_EQ (row.state + " " + row.deviation, "pure 0.00") << "degree " << row.degree;

    // The last degree, 702 cents, is 20/21 of the turn: about 17 degrees left of the top.
    EXPECT_NE (html.find ("<circle cx=\"153\" cy=\"48\" r=\"8\""), std::string::npos);
}

TEST (TuningDocument, StretchItemOnlyWhenTheStretchIsNotOne)
{
    // The stretch prints to three decimals when present.
    EXPECT_EQ (metadataValue (page (makeData ("S", equalCents, 1.01f)), "Octave Stretch"), "1.010");
    EXPECT_EQ (metadataValue (page (makeData ("S", equalCents, 0.95f)), "Octave Stretch"), "0.950");
    EXPECT_EQ (metadataValue (page (makeData ("S", equalCents, 1.0f)), "Octave Stretch"), "(absent)");
    // A stretch of 1.0005 counts as one and is left out, while 1.01 and 0.95 are shown.
    EXPECT_EQ (metadataValue (page (makeData ("S", equalCents, 1.0005f)), "Octave Stretch"), "(absent)");
}

TEST (TuningDocument, NamesAreEscaped)
{
    // Both the scale name and the product text carry markup characters, so escaping is checked on
    // every place they appear.
    const juce::String hostile ("<script>alert('x')</script> & \"Co\" <img src=x onerror=alert(1)>");
    const auto html = page (makeData (hostile, equalCents), "<b>Tess</b>");

    EXPECT_EQ (html.find ("<script"), std::string::npos);
    EXPECT_EQ (html.find ("<img"), std::string::npos);
    EXPECT_EQ (html.find ("<b>"), std::string::npos);

    // Each of < > & " and ' becomes an entity, with the apostrophe written as &#39;.
    const std::string escaped = "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;Co&quot; &lt;img src=x onerror=alert(1)&gt;";
    EXPECT_NE (html.find ("  <title>" + escaped + " - Tuning Documentation</title>\n"), std::string::npos);
    EXPECT_NE (html.find ("  <h1>" + escaped + "</h1>\n"), std::string::npos);
    EXPECT_NE (html.find ("<strong>&lt;b&gt;Tess&lt;/b&gt;</strong>"), std::string::npos);
}

TEST (TuningDocument, PageLayout)
{
    const auto html = page (makeData ("12-TET Standard", equalCents));

    // rfind with a start of 0 can only match at the very beginning, so this checks the page's
    // prefix.
    EXPECT_EQ (html.rfind ("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n", 0), 0u);
    // The page ends without a trailing newline; the closing text is exactly 15 characters.
    EXPECT_EQ (html.substr (html.size() - 15), "</body>\n</html>");
    // Lines end in \n alone, whatever the platform.
    EXPECT_EQ (html.find ('\r'), std::string::npos);
    // The stylesheet text is embedded verbatim between the style tags.
    EXPECT_NE (html.find ("  <style>\n" + getDocumentStyleSheet().toStdString() + "  </style>\n</head>\n<body>\n<div class=\"container\">\n"), std::string::npos);
    EXPECT_NE (html.find ("  <h1>12-TET Standard</h1>\n  <p class=\"subtitle\">Microtonal Scale Documentation</p>\n  <div class=\"metadata\">\n"), std::string::npos);
    EXPECT_NE (html.find ("  <h2>Pitch Circle</h2>\n  <div class=\"pitch-circle\">\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 400 400\">\n"), std::string::npos);
    EXPECT_NE (html.find ("</svg></div>\n  <h2>Interval Table</h2>\n  <table class=\"interval-table\">\n"
                          "    <thead><tr><th>Degree</th><th>Cents</th><th>Ratio</th><th>ET Deviation</th></tr></thead>\n    <tbody>\n"), std::string::npos);
    EXPECT_NE (html.find ("    </tbody>\n  </table>\n  <div class=\"footer\">\n"
                          "    <p>Generated by <strong>Tessavine</strong> on 2025-03-07 14:05</p>\n"
                          "    <p><a href=\""), std::string::npos);
    EXPECT_NE (html.find ("\">Vaskerel Audio</a></p>\n  </div>\n</div>\n</body>\n</html>"), std::string::npos);

    const auto css = getDocumentStyleSheet();
    EXPECT_TRUE (css.contains ("    * { box-sizing: border-box; margin: 0; padding: 0 }\n"));
    EXPECT_TRUE (css.contains ("    .deviation.flat { color: #4a6fa5 }\n"));
    EXPECT_TRUE (css.endsWith ("    @media print { body { background: white; padding: 20px } .container { box-shadow: none; border: none } }\n"));
}

TEST (TuningDocument, DegreesMissingFromTheListReadZero)
{
    auto data = makeData ("Short", { 0, 100, 1200 });
    // Four degrees over a three-entry list: the list's 1200 is shown as degree 2, and degree 3,
    // which lies past the end, reads 0. Its deviation is 0 - 3 * (1200 / 4) = -900.
    data.degreeCount = 4;
    const auto rows = tableRows (page (data));
    ASSERT_EQ (rows.size(), 4u);
    EXPECT_EQ (rows[2].cents, "1200.00");
    EXPECT_EQ (rows[3].cents, "0.00");
    EXPECT_EQ (rows[3].deviation, "-900.00");
}

TEST (TuningDocument, NamedIntervalTableIsAscending)
{
    const auto& table = getNamedIntervals();
    EXPECT_STREQ (table.front().name, "Unison");
    // Index 33 holds 3/2, and the table ends at 1901.96, the 3/1 that describeRatio reports.
    EXPECT_STREQ (table[33].ratio, "3/2");
    EXPECT_EQ (table.back().cents, 1901.96);

    // The cents must rise strictly, so no two entries share a value.
    for (size_t i = 1; i < table.size(); ++i)
        EXPECT_LT (table[i - 1].cents, table[i].cents) << table[i].name;
}
} // namespace
