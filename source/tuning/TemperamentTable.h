#pragma once

#include <array>
#include <cstddef>
#include <iterator>

namespace tessavine
{
/**
    One row of the fixed temperament table: the degrees of one period in cents
    (ascending, starting at 0, without the period), the name the scale receives when
    the row is chosen, and the period in cents.

    TuningEngine::setTemperament turns a row into the current scale by appending the
    period to the degrees.
*/
struct TemperamentPreset
{
    const double* cents;    /**< The degrees of one period; the period is not included. */
    std::size_t count;      /**< Number of values in cents. */
    const char* name;       /**< The scale name the row installs. */
    double period;          /**< The period in cents (1200 for an octave). */
};

namespace temperament_rows
{
    inline constexpr double equal12Cents[] { 0.0, 100.0, 200.0, 300.0, 400.0, 500.0, 600.0, 700.0, 800.0, 900.0, 1000.0, 1100.0 };
    inline constexpr double pythagoreanCents[] { 0.0, 113.685, 203.91, 294.135, 407.82, 498.045, 611.73, 701.955, 815.64, 905.865, 996.09, 1109.775 };
    inline constexpr double zarlinoCents[] { 0.0, 111.73, 203.91, 315.64, 386.31, 498.04, 582.51, 701.96, 813.69, 884.36, 1017.6, 1088.27 };
    inline constexpr double meantoneCents[] { 0.0, 76.05, 193.16, 310.26, 386.31, 503.42, 579.47, 696.58, 772.63, 889.74, 1006.84, 1082.89 };
    inline constexpr double werckmeister3Cents[] { 0.0, 90.225, 192.18, 294.135, 390.225, 498.045, 588.27, 696.09, 792.18, 888.27, 996.09, 1092.18 };
    inline constexpr double kirnberger3Cents[] { 0.0, 90.18, 193.16, 294.13, 386.31, 498.04, 590.22, 696.58, 792.18, 889.74, 996.09, 1088.27 };
    inline constexpr double vallottiCents[] { 0.0, 94.13, 196.09, 298.04, 392.18, 501.96, 592.18, 698.04, 796.09, 894.13, 1000.0, 1090.22 };
    inline constexpr double wellTemperedCents[] { 0.0, 94.135, 196.09, 298.045, 392.18, 500.0, 594.135, 698.045, 796.09, 894.135, 1000.0, 1092.18 };
    inline constexpr double justIntonationCents[] { 0.0, 111.73, 203.91, 315.64, 386.31, 498.04, 582.51, 701.96, 813.69, 884.36, 996.09, 1088.27 };
    inline constexpr double bohlenPierceCents[] { 0.0, 146.3, 292.6, 438.9, 585.2, 731.5, 877.8, 1024.1, 1170.4, 1316.7, 1463.0, 1609.3 };
} // namespace temperament_rows

/** The ten temperament rows, indexed as the first ten choices of "tuning_temperamentPreset". */
inline constexpr std::array<TemperamentPreset, 10> temperamentPresets
{ {
    { temperament_rows::equal12Cents, std::size (temperament_rows::equal12Cents), "Equal 12-TET", 1200.0 },
    { temperament_rows::pythagoreanCents, std::size (temperament_rows::pythagoreanCents), "Pythagorean", 1200.0 },
    { temperament_rows::zarlinoCents, std::size (temperament_rows::zarlinoCents), "Zarlino (Just Major)", 1200.0 },
    { temperament_rows::meantoneCents, std::size (temperament_rows::meantoneCents), "Meantone (1/4 comma)", 1200.0 },
    { temperament_rows::werckmeister3Cents, std::size (temperament_rows::werckmeister3Cents), "Werckmeister III", 1200.0 },
    { temperament_rows::kirnberger3Cents, std::size (temperament_rows::kirnberger3Cents), "Kirnberger III", 1200.0 },
    { temperament_rows::vallottiCents, std::size (temperament_rows::vallottiCents), "Vallotti", 1200.0 },
    { temperament_rows::wellTemperedCents, std::size (temperament_rows::wellTemperedCents), "Well Tempered", 1200.0 },
    { temperament_rows::justIntonationCents, std::size (temperament_rows::justIntonationCents), "Just Intonation", 1200.0 },
    { temperament_rows::bohlenPierceCents, std::size (temperament_rows::bohlenPierceCents), "Bohlen-Pierce", 1902.0 }
} };

/** Number of rows in temperamentPresets. */
inline constexpr int numTemperamentPresets = (int) temperamentPresets.size();

/** The degree count of plain 12-TET, which stands in wherever a scale offers none. */
inline constexpr int twelveToneDegreeCount = 12;

/** The row a new instance starts with: "Just Intonation". */
inline constexpr int defaultTemperamentIndex = 8;

/** The temperament choice that has no row: it keeps the current scale. */
inline constexpr int customTemperamentIndex = numTemperamentPresets;
} // namespace tessavine
