#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace tessavine
{
class TuningEngine;

/**
    The tuning documentation page: a self-contained HTML page (inline style sheet and SVG,
    no scripts) with a summary of the scale, a pitch circle and a table of the degrees with
    their cents, nearest named interval and deviation from an equal division of the period.
*/

/** One row of the fixed table of named just and equal-tempered intervals. */
struct NamedInterval
{
    double cents;       ///< stored as written (rounded), not computed from the ratio
    const char* ratio;  ///< the text the page prints, e.g. "3/2" or "2^(7/12)"
    const char* name;   ///< e.g. "Perfect fifth"
};

/** The 54 named intervals in ascending order of cents. */
const std::array<NamedInterval, 54>& getNamedIntervals();

/** What the page shows of a tuning; createTuningDocument (const TuningEngine&, ...) reads
    these once from the engine. */
struct TuningDocumentData
{
    juce::String scaleName;
    std::vector<double> cents;      ///< the cents list: 0 first, the period last
    int degreeCount = 0;            ///< the engine's degree count
    double referenceHz = 440.0;     ///< frequency of MIDI note 69 in plain equal temperament
    float octaveStretch = 1.0f;
};

/** Builds the whole page for the engine's current tuning, dated now.
    The names are escaped for HTML; the text uses LF line ends and has no final line break. */
juce::String createTuningDocument (const TuningEngine& engine, const juce::String& productName);

/** Builds the whole page from plain values, dated with the given time. */
juce::String createTuningDocument (const TuningDocumentData& data, const juce::String& productName,
                                   juce::Time date);

/** The period the page documents for a cents list: its last entry when that is above 0
    (and finite), otherwise 1200 cents. */
double getDocumentPeriod (const std::vector<double>& cents);

/** The pitch circle as one svg element (no trailing line break).
    @param cents   the cents list, its last entry being the period (not drawn as a degree)
    @param period  the period in cents that a full turn stands for */
juce::String createPitchCircleSvg (const std::vector<double>& cents, double period);

/** One row of the interval table, ending with a line feed. */
juce::String createIntervalTableRow (int degree, double cents, int degreeCount, double period);

/** The ratio text of the nearest named interval closer than 5 cents (the earlier row wins
    a tie), otherwise "~" + the cents rounded half away from zero + "c". */
juce::String describeRatio (double cents);

/** The deviation of a degree from the equal division of the period into degreeCount steps;
    0 for degree 0 (and for a degree count below 1). */
double etDeviation (double cents, int degree, int degreeCount, double period);

/** The page's style sheet. */
juce::String getDocumentStyleSheet();

/** Escapes &, <, >, " and ' for HTML text and attribute values. */
juce::String escapeHtml (const juce::String& text);
} // namespace tessavine
