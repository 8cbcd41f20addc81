#pragma once

#include <vector>

namespace tessavine
{
/*
    Scale generators: each makes a cents list (0 first, the period last) from a few
    numbers. They clamp their arguments instead of rejecting them, so every call
    returns a usable list, and they change nothing else.
*/

/** Divides a period into equal steps.

    The count is limited to 2..72 and the period to 100..2400 cents (NaN gives 2400).
    Returns count + 1 values k * (period / count), k = 0..count, not normalised.
*/
std::vector<double> generateEdoScale (int divisionCount, double period);

/** A segment of the harmonic series folded into one octave.

    The start harmonic is limited to 1..32 and the end to start + 1..64. Returns the
    normalised list of 1200 * log2 (h / start) for h = start..end, with period 1200:
    harmonics that land on an existing degree disappear.
*/
std::vector<double> generateHarmonicScale (int startHarmonic, int endHarmonic);

/** A stack of one generator interval taken alternately up and down within a period.

    The period is limited to 100..2400 (NaN gives 2400), the generator to 1..period - 1
    (NaN gives period - 1) and the note count to 3..31. Returns the normalised list of
    0, +1, -1, +2, -2, ... times the generator; coinciding pitches disappear, so the
    result can have fewer degrees than the count.
*/
std::vector<double> generateRank2Scale (double generator, double period, int noteCount);

/** Wraps every value into [0, period), sorts them, drops every value closer than 0.1 cent
    to the last value kept, and appends the period.

    The period must be above 0 and finite (the generators ensure it); with any other
    period the values are sorted and thinned but not wrapped. Values that are not
    finite are dropped.
*/
std::vector<double> normaliseScale (std::vector<double> values, double period);

/** True when a and b differ by less than 0.1 cent: the near-duplicate test of normaliseScale. */
bool isWithinTenthCent (double a, double b) noexcept;
} // namespace tessavine
