/*
 * Renders a scale as a standalone HTML page: a metadata block, an SVG pitch circle, and an
 * interval table giving each degree's cents, the nearest named ratio and the deviation from an
 * equal division of the period. createTuningDocument streams everything into one TextBuilder,
 * while createPitchCircleSvg and createIntervalTableRow produce the same pieces on their own.
 * getDocumentPeriod takes the period from the last cents entry, and both circle angles and
 * deviations are measured against it. The scale name, product name and ratio text go through
 * escapeHtml, and numbers are written with formatFixed so the decimal point is a dot.
 */
#include "tuning/TuningDocument.h"

#include "common/DecimalText.h"
#include "common/TextBuilder.h"
#include "tuning/TuningEngine.h"

#include <cmath>

namespace tessavine
{
namespace
{
// Each row holds cents, ratio text and a name, in ascending cents. describeRatio takes the nearest
// row within 5 cents, and on a tie the earlier row wins: 701 cents, 1.0 from both 700 and 702,
// reads "2^(7/12)".
constexpr std::array<NamedInterval, 54> namedIntervals { {
    { 0.0,     "1/1",       "Unison" },
    { 21.5,    "81/80",     "Syntonic comma" },
    { 70.7,    "25/24",     "Small semitone" },
    { 84.5,    "21/20",     "Minor semitone" },
    { 90.2,    "256/243",   "Pythagorean limma" },
    { 100.0,   "2^(1/12)",  "ET semitone" },
    { 111.7,   "16/15",     "Just semitone" },
    { 119.4,   "15/14",     "Major diatonic semitone" },
    { 133.2,   "27/25",     "Large limma" },
    { 150.6,   "12/11",     "Undecimal neutral second" },
    { 165.0,   "11/10",     "Greater undecimal neutral second" },
    { 182.4,   "10/9",      "Minor whole tone" },
    { 200.0,   "2^(2/12)",  "ET whole tone" },
    { 203.9,   "9/8",       "Major whole tone" },
    { 231.2,   "8/7",       "Septimal whole tone" },
    { 266.9,   "7/6",       "Septimal minor third" },
    { 294.1,   "32/27",     "Pythagorean minor third" },
    { 300.0,   "2^(3/12)",  "ET minor third" },
    { 315.6,   "6/5",       "Just minor third" },
    { 347.4,   "11/9",      "Undecimal neutral third" },
    { 386.3,   "5/4",       "Just major third" },
    { 400.0,   "2^(4/12)",  "ET major third" },
    { 407.8,   "81/64",     "Pythagorean major third" },
    { 435.1,   "9/7",       "Septimal major third" },
    { 470.8,   "21/16",     "Narrow fourth" },
    { 498.0,   "4/3",       "Perfect fourth" },
    { 500.0,   "2^(5/12)",  "ET fourth" },
    { 551.3,   "11/8",      "Undecimal tritone" },
    { 582.5,   "7/5",       "Septimal tritone" },
    { 600.0,   "2^(6/12)",  "ET tritone" },
    { 617.5,   "10/7",      "Euler's tritone" },
    { 648.7,   "16/11",     "Undecimal diminished fifth" },
    { 700.0,   "2^(7/12)",  "ET fifth" },
    { 702.0,   "3/2",       "Perfect fifth" },
    { 729.2,   "32/21",     "Wide fifth" },
    { 764.9,   "14/9",      "Septimal minor sixth" },
    { 782.5,   "11/7",      "Undecimal minor sixth" },
    { 800.0,   "2^(8/12)",  "ET minor sixth" },
    { 813.7,   "8/5",       "Just minor sixth" },
    { 852.6,   "18/11",     "Undecimal neutral sixth" },
    { 884.4,   "5/3",       "Just major sixth" },
    { 900.0,   "2^(9/12)",  "ET major sixth" },
    { 905.9,   "27/16",     "Pythagorean major sixth" },
    { 933.1,   "12/7",      "Septimal major sixth" },
    { 968.8,   "7/4",       "Harmonic seventh" },
    { 996.1,   "16/9",      "Pythagorean minor seventh" },
    { 1000.0,  "2^(10/12)", "ET minor seventh" },
    { 1017.6,  "9/5",       "Just minor seventh" },
    { 1049.4,  "11/6",      "Undecimal neutral seventh" },
    { 1088.3,  "15/8",      "Just major seventh" },
    { 1100.0,  "2^(11/12)", "ET major seventh" },
    { 1109.8,  "243/128",   "Pythagorean major seventh" },
    { 1200.0,  "2/1",       "Octave" },
    { 1901.96, "3/1",       "Tritave (BP)" },
} };

// One CSS rule; getDocumentStyleSheet writes it as "selector { declarations }" on its own line.
struct StyleRule
{
    const char* selector;
    const char* declarations;
};

// Rules are written out in this order, so for equal specificity a later rule overrides an earlier
// one.
constexpr StyleRule styleRules[] {
    { "*", "box-sizing: border-box; margin: 0; padding: 0" },
    { "body", "font-family: 'Georgia', 'Times New Roman', serif; background: linear-gradient(135deg, #f5f0e8 0%, #e8dfd3 100%); color: #3d3325; padding: 40px; max-width: 900px; margin: 0 auto" },
    { ".container", "background: #fffcf5; border: 1px solid #c4b89a; border-radius: 8px; padding: 40px; box-shadow: 0 4px 20px rgba(61, 51, 37, 0.1)" },
    { "h1", "font-size: 2.2em; color: #5c4d3a; border-bottom: 2px solid #8b7355; padding-bottom: 15px; margin-bottom: 10px" },
    { ".subtitle", "color: #7a6a52; font-style: italic; margin-bottom: 30px" },
    { ".metadata", "display: grid; grid-template-columns: repeat(auto-fit, minmax(200px, 1fr)); gap: 20px; margin-bottom: 30px; padding: 20px; background: #f9f6f0; border-radius: 6px; border-left: 4px solid #8b7355" },
    { ".metadata-item", "display: flex; flex-direction: column" },
    { ".metadata-label", "font-size: 0.75em; text-transform: uppercase; letter-spacing: 0.1em; color: #7a6a52; margin-bottom: 4px" },
    { ".metadata-value", "font-size: 1.1em; font-weight: 600; color: #5c4d3a" },
    { "h2", "font-size: 1.4em; color: #5c4d3a; margin: 30px 0 15px 0; border-bottom: 1px solid #d4c9b5; padding-bottom: 8px" },
    { ".interval-table", "width: 100%; border-collapse: collapse; margin: 20px 0; font-size: 0.95em" },
    { ".interval-table th", "background: #8b7355; color: #fff; padding: 12px 15px; text-align: left; font-weight: 600" },
    { ".interval-table td", "padding: 10px 15px; border-bottom: 1px solid #e5ddd0" },
    { ".interval-table tr:nth-child(even)", "background: #faf7f2" },
    { ".interval-table tr:hover", "background: #f0ebe0" },
    { ".degree", "font-weight: 600; color: #5c4d3a" },
    { ".cents", "font-family: 'Courier New', monospace" },
    { ".ratio", "color: #6b5a42" },
    { ".deviation", "font-family: 'Courier New', monospace; font-size: 0.9em" },
    { ".deviation.pure", "color: #4a7c59" },
    { ".deviation.sharp", "color: #c67b38" },
    { ".deviation.flat", "color: #4a6fa5" },
    { ".pitch-circle", "display: flex; justify-content: center; margin: 30px 0" },
    { ".pitch-circle svg", "max-width: 400px; height: auto" },
    { ".footer", "margin-top: 40px; padding-top: 20px; border-top: 1px solid #d4c9b5; font-size: 0.85em; color: #7a6a52; text-align: center" },
    { ".footer a", "color: #8b7355; text-decoration: none" },
};

// Wrapped in an @media print block that is appended after the screen rules, so it takes precedence
// when printing.
constexpr const char* printRules = "body { background: white; padding: 20px } .container { box-shadow: none; border: none }";

constexpr const char* makerWebSite = "https://vaskerel.audio";

// Must match the hard-coded 200 centre, 400 viewBox and r="160" circle in appendPitchCircleSvg, or
// the markers drift off the drawn circle.
constexpr int circleCentre = 200;
constexpr double outerRadius = 160.0;
// Labels sit 20 units outside the outer circle so they do not cover the degree markers.
constexpr double labelRadius = 180.0;

/** Fixed-point text with the given decimals and "." whatever the locale; a value that
    rounds to zero is written without a minus sign. */
juce::String formatFixed (double value, int decimals)
{
    auto text = formatDecimal (value, decimals);

    // A text such as "-0.00" has only '0' and '.' after the sign, so "0.00" is returned; "-0.01"
    // keeps its sign.
    if (text.startsWithChar ('-') && text.substring (1).containsOnly ("0."))
        return text.substring (1);

    return text;
}

/** The integer part, toward zero, of a coordinate offset (0 for a value that is not finite). */
int truncateOffset (double offset)
{
    // The cast truncates, so 159.9 gives 159 and -159.9 gives -159; NaN and infinity are kept out
    // because converting them to int is undefined.
    return std::isfinite (offset) ? (int) offset : 0;
}

void appendPoint (TextBuilder& out, const char* xName, const char* yName, double angle, double radius)
{
    // SVG y grows downward, so a positive sine places the point below the centre.
    out << xName << "=\"" << circleCentre + truncateOffset (radius * std::cos (angle)) << "\" "
        << yName << "=\"" << circleCentre + truncateOffset (radius * std::sin (angle)) << '"';
}

// The circle goes straight into the document's buffer: a juce::String copied on every append
// made a circle of 10,000 degrees take seconds.
void appendPitchCircleSvg (TextBuilder& svg, const std::vector<double>& cents, double period)
{
    using Pi = juce::MathConstants<double>;

    // The last entry is the period, so 13 entries give 12 degrees; an empty list draws only the
    // frame and "0 notes".
    const auto degreeCount = cents.empty() ? 0 : (int) cents.size() - 1;

    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 400 400\">\n"
        << "  <rect width=\"100%\" height=\"100%\" fill=\"#fffcf5\"/>\n"
        << "  <circle cx=\"200\" cy=\"200\" r=\"160\" fill=\"none\" stroke=\"#d4c9b5\" stroke-width=\"2\"/>\n"
        << "  <circle cx=\"200\" cy=\"200\" r=\"100\" fill=\"none\" stroke=\"#e5ddd0\" stroke-width=\"1\" stroke-dasharray=\"4,4\"/>\n"
        << "  <circle cx=\"200\" cy=\"200\" r=\"4\" fill=\"#8b7355\"/>\n";

    for (int i = 0; i < degreeCount; ++i)
    {
        // These are evenly spaced guide spokes; subtracting halfPi puts index 0 at the top, and
        // index 3 of 12 gets angle 0, pointing right.
        const auto angle = (double) i / (double) degreeCount * Pi::twoPi - Pi::halfPi;
        svg << "  <line x1=\"200\" y1=\"200\" ";
        appendPoint (svg, "x2", "y2", angle, outerRadius);
        svg << " stroke=\"#e5ddd0\" stroke-width=\"1\"/>\n";
    }

    for (int k = 0; k < degreeCount; ++k)
    {
        // Degree markers sit at their real pitch: 300 cents in a 1200 period gives angle 0 and a
        // marker at x 360, y 200.
        const auto angle = cents[(size_t) k] / period * Pi::twoPi - Pi::halfPi;
        svg << "  <line x1=\"200\" y1=\"200\" ";
        appendPoint (svg, "x2", "y2", angle, outerRadius);
        svg << " stroke=\"#8b7355\" stroke-width=\"2\"/>\n"
            << "  <circle ";
        appendPoint (svg, "cx", "cy", angle, outerRadius);
        svg << " r=\"8\" fill=\"#8b7355\" stroke=\"#5c4d3a\" stroke-width=\"1\"/>\n"
            << "  <text ";
        appendPoint (svg, "x", "y", angle, labelRadius);
        svg << " text-anchor=\"middle\" dominant-baseline=\"middle\" font-family=\"Georgia\" font-size=\"12\" fill=\"#5c4d3a\">"
            << k << "</text>\n";
    }

    // The degree count is printed 50 units below the centre.
    svg << "  <text x=\"200\" y=\"250\" text-anchor=\"middle\" font-family=\"Georgia\" font-size=\"11\" fill=\"#7a6a52\">"
        << degreeCount << " notes</text>\n"
        << "</svg>";
}

juce::String formatRounded (double value)
{
    return formatDecimal (std::round (value), 0); // halves away from zero
}

juce::String metadataItem (const juce::String& label, const juce::String& value)
{
    // Label and value go in as given; the callers here pass fixed labels and formatted numbers.
    return "    <div class=\"metadata-item\"><span class=\"metadata-label\">" + label
           + "</span><span class=\"metadata-value\">" + value + "</span></div>\n";
}
} // namespace

//==============================================================================
const std::array<NamedInterval, 54>& getNamedIntervals()
{
    return namedIntervals;
}

juce::String escapeHtml (const juce::String& text)
{
    // The & is replaced first; otherwise the & of entities made by the later replacements would be
    // escaped again, turning < into &amp;lt;.
    return text.replace ("&", "&amp;")
               .replace ("<", "&lt;")
               .replace (">", "&gt;")
               .replace ("\"", "&quot;")
               .replace ("'", "&#39;");
}

double getDocumentPeriod (const std::vector<double>& cents)
{
    // The last entry is taken as the period; an empty list, or a last entry that is not finite or
    // not above 0, gives 1200.
    if (! cents.empty() && std::isfinite (cents.back()) && cents.back() > 0.0)
        return cents.back();

    return 1200.0;
}

double etDeviation (double cents, int degree, int degreeCount, double period)
{
    // Degree 0 is the unison and always gives 0; a degree count below 1 would divide by zero or by
    // a negative count.
    if (degree == 0 || degreeCount < 1)
        return 0.0;

    // For example, degree 4 at 386.3 cents, with 12 degrees in 1200, gives 386.3 - 400 = -13.7.
    return cents - (double) degree * period / (double) degreeCount;
}

juce::String describeRatio (double cents)
{
    const NamedInterval* best = nullptr;
    // Starting at 5 with a strict comparison means a row must lie closer than 5 cents to count.
    double bestDistance = 5.0;

    for (auto& row : namedIntervals)
    {
        const auto distance = std::abs (cents - row.cents);

        if (distance < bestDistance)
        {
            best = &row;
            bestDistance = distance;
        }
    }

    if (best != nullptr)
        return best->ratio;

    // With no row that close, 1550 cents gives "~1550c".
    return "~" + formatRounded (cents) + "c";
}

juce::String getDocumentStyleSheet()
{
    juce::String css;

    // The four-space indent lines the rules up inside the page's style element.
    for (auto& rule : styleRules)
        css << "    " << rule.selector << " { " << rule.declarations << " }\n";

    css << "    @media print { " << printRules << " }\n";
    return css;
}

juce::String createPitchCircleSvg (const std::vector<double>& cents, double period)
{
    // Draws the same circle that createTuningDocument embeds, returned on its own.
    TextBuilder svg;
    appendPitchCircleSvg (svg, cents, period);
    return svg.toString();
}

juce::String createIntervalTableRow (int degree, double cents, int degreeCount, double period)
{
    const auto deviation = etDeviation (cents, degree, degreeCount, period);

    const char* state = "pure";
    const char* prefix = "";

    // Within 0.5 cent either way the class is "pure" and no plus is added. +3.2 gives "sharp" and
    // "+3.20", -13.7 gives "flat" and "-13.70" (the minus comes from formatFixed), and 0.3 gives
    // "pure" and "0.30".
    if (std::abs (deviation) > 0.5)
    {
        state = deviation > 0.0 ? "sharp" : "flat";
        prefix = deviation > 0.0 ? "+" : "";
    }

    juce::String row;
    row << "      <tr><td class=\"degree\">" << degree << "</td>"
        << "<td class=\"cents\">" << formatFixed (cents, 2) << "</td>"
        << "<td class=\"ratio\">" << escapeHtml (describeRatio (cents)) << "</td>"
        << "<td class=\"deviation " << state << "\">" << prefix << formatFixed (deviation, 2) << "</td></tr>\n";

    return row;
}

juce::String createTuningDocument (const TuningDocumentData& data, const juce::String& productName,
                                   juce::Time date)
{
    const auto period = getDocumentPeriod (data.cents);
    // Escaped once and used in both the title and the heading.
    const auto scaleName = escapeHtml (data.scaleName);

    TextBuilder page;
    // jmax keeps a negative degree count from wrapping the size_t product.
    page.reserve (16384 + (size_t) juce::jmax (0, data.degreeCount) * 540);   // a degree takes about 520 bytes
    page << "<!DOCTYPE html>\n"
         << "<html lang=\"en\">\n"
         << "<head>\n"
         << "  <meta charset=\"UTF-8\">\n"
         << "  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
         << "  <title>" << scaleName << " - Tuning Documentation</title>\n"
         << "  <style>\n"
         << getDocumentStyleSheet()
         << "  </style>\n"
         << "</head>\n"
         << "<body>\n"
         << "<div class=\"container\">\n"
         << "  <h1>" << scaleName << "</h1>\n"
         << "  <p class=\"subtitle\">Microtonal Scale Documentation</p>\n"
         << "  <div class=\"metadata\">\n"
         << metadataItem ("Notes", juce::String (data.degreeCount))
         << metadataItem ("Period", formatFixed (period, 1) + " cents")
         << metadataItem ("Reference (A4)", formatFixed (data.referenceHz, 1) + " Hz");

    // A stretch within 0.001 of 1 is treated as none and not listed.
    if (std::abs (data.octaveStretch - 1.0f) > 0.001f)
        page << metadataItem ("Octave Stretch", formatFixed ((double) data.octaveStretch, 3));

    page << "  </div>\n"
         << "  <h2>Pitch Circle</h2>\n"
         << "  <div class=\"pitch-circle\">\n";

    // The circle counts degrees from data.cents, while the table below counts data.degreeCount, so
    // the two differ when those disagree.
    appendPitchCircleSvg (page, data.cents, period);

    page << "</div>\n"
         << "  <h2>Interval Table</h2>\n"
         << "  <table class=\"interval-table\">\n"
         << "    <thead><tr><th>Degree</th><th>Cents</th><th>Ratio</th><th>ET Deviation</th></tr></thead>\n"
         << "    <tbody>\n";

    for (int degree = 0; degree < data.degreeCount; ++degree)
    {
        // A degree beyond the cents list is shown at 0 cents rather than read out of range.
        const auto cents = (size_t) degree < data.cents.size() ? data.cents[(size_t) degree] : 0.0;
        page << createIntervalTableRow (degree, cents, data.degreeCount, period);
    }

    page << "    </tbody>\n"
         << "  </table>\n"
         << "  <div class=\"footer\">\n"
         << "    <p>Generated by <strong>" << escapeHtml (productName) << "</strong> on "
         << date.formatted ("%Y-%m-%d %H:%M") << "</p>\n"
         << "    <p><a href=\"" << makerWebSite << "\">Vaskerel Audio</a></p>\n"
         << "  </div>\n"
         << "</div>\n"
         << "</body>\n"
         << "</html>";

    return page.toString();
}

juce::String createTuningDocument (const TuningEngine& engine, const juce::String& productName)
{
    // Gathers a snapshot of the engine's scale name, intervals, degree count, master tune and
    // stretch, then stamps the page with the current time.
    TuningDocumentData data;
    data.scaleName = engine.getScaleName();
    // The page treats the last of these intervals as the period, through getDocumentPeriod.
    data.cents = engine.getIntervals();
    data.degreeCount = engine.getDegreeCount();
    data.referenceHz = engine.getMasterTuneHz();
    data.octaveStretch = engine.getOctaveStretch();

    return createTuningDocument (data, productName, juce::Time::getCurrentTime());
}
} // namespace tessavine
