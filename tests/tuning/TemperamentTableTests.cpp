/*
 * Checks the ten temperament presets against a literal copy of their rows, then runs each row
 * through TuningEngine. setTemperament should install the row's twelve cents plus its period as
 * the interval list, set its name and set its note table. A later switch to customTemperamentIndex
 * should keep all three. The parameterised tests run once per expectedRows entry. Two further
 * tests pin the Bohlen-Pierce period and the single degree where Just Intonation and Zarlino
 * differ.
 */
#include <gtest/gtest.h>

#include "tuning/TemperamentTable.h"
#include "tuning/TuningEngine.h"
#include "TuningTestHelpers.h"

#include <cmath>

using namespace tessavine;

namespace
{
// One expected preset: index selects the entry in temperamentPresets, and cents holds the twelve
// degrees as comma-separated text for parseList, with the period kept apart.
struct Row
{
    int index;
    const char* name;
    double period;
    const char* cents;
};

// The rows as the temperament table reads.
const Row expectedRows[] {
    { 0, "Equal 12-TET", 1200, "0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100" },
    { 1, "Pythagorean", 1200, "0, 113.685, 203.91, 294.135, 407.82, 498.045, 611.73, 701.955, 815.64, 905.865, 996.09, 1109.775" },
    { 2, "Zarlino (Just Major)", 1200, "0, 111.73, 203.91, 315.64, 386.31, 498.04, 582.51, 701.96, 813.69, 884.36, 1017.6, 1088.27" },
    { 3, "Meantone (1/4 comma)", 1200, "0, 76.05, 193.16, 310.26, 386.31, 503.42, 579.47, 696.58, 772.63, 889.74, 1006.84, 1082.89" },
    { 4, "Werckmeister III", 1200, "0, 90.225, 192.18, 294.135, 390.225, 498.045, 588.27, 696.09, 792.18, 888.27, 996.09, 1092.18" },
    { 5, "Kirnberger III", 1200, "0, 90.18, 193.16, 294.13, 386.31, 498.04, 590.22, 696.58, 792.18, 889.74, 996.09, 1088.27" },
    { 6, "Vallotti", 1200, "0, 94.13, 196.09, 298.04, 392.18, 501.96, 592.18, 698.04, 796.09, 894.13, 1000, 1090.22" },
    { 7, "Well Tempered", 1200, "0, 94.135, 196.09, 298.045, 392.18, 500, 594.135, 698.045, 796.09, 894.135, 1000, 1092.18" },
    { 8, "Just Intonation", 1200, "0, 111.73, 203.91, 315.64, 386.31, 498.04, 582.51, 701.96, 813.69, 884.36, 996.09, 1088.27" },
    { 9, "Bohlen-Pierce", 1902, "0, 146.3, 292.6, 438.9, 585.2, 731.5, 877.8, 1024.1, 1170.4, 1316.7, 1463, 1609.3" },
};

// The engine's interval list is the twelve degrees followed by the period, so each row gives 13
// values; row 9 ends with 1609.3 and then 1902.
std::vector<double> expectedCentsList (const Row& row)
{
    auto list = tessavine::test::parseList (row.cents);
    list.push_back (row.period);
    return list;
}

class TemperamentRows : public ::testing::TestWithParam<Row> {};
} // namespace

// customTemperamentIndex equals the preset count, one past the last row.
TEST (TemperamentTable, HasTenRowsOfTwelveValues)
{
    ASSERT_EQ (temperamentPresets.size(), 10u);
    EXPECT_EQ (customTemperamentIndex, 10);

    for (const auto& row : temperamentPresets)
    {
        EXPECT_EQ (row.count, 12u) << row.name;
        EXPECT_EQ (row.cents[0], 0.0) << row.name;
    }
}

TEST_P (TemperamentRows, TableHoldsTheRowAsWritten)
{
    const auto& expected = GetParam();
    const auto& row = temperamentPresets[(size_t) expected.index];
    const auto cents = tessavine::test::parseList (expected.cents);

    EXPECT_STREQ (row.name, expected.name);
    EXPECT_EQ (row.period, expected.period);
    // EXPECT_EQ compares doubles exactly, so the parsed text must give the very same doubles as
    // the table's literals.
    EXPECT_EQ (std::vector<double> (row.cents, row.cents + row.count), cents);
}

TEST_P (TemperamentRows, SelectingTheRowInstallsItsListAndName)
{
    const auto& row = GetParam();
    TuningEngine engine;
    engine.setTemperament (row.index);

    EXPECT_EQ (engine.getIntervals(), expectedCentsList (row));
    EXPECT_EQ (engine.getDegreeCount(), 12);
    EXPECT_EQ (engine.getTemperamentIndex(), row.index);
    // Every row except 0 counts as a custom scale; row 0 instead reports the name "12-TET
    // Standard" on the next line.
    EXPECT_EQ (engine.isCustomScaleEnabled(), row.index != 0);
    EXPECT_EQ (engine.getScaleName(), row.index == 0 ? juce::String ("12-TET Standard") : juce::String (row.name));
}

TEST_P (TemperamentRows, KeysAboveMiddleCSoundTheRowsDegrees)
{
    const auto& row = GetParam();
    const auto list = expectedCentsList (row);
    // About 261.626 Hz: A4 at 440 Hz brought down nine semitones, which relies on the engine's
    // default master tune and tonic because neither is set here.
    const auto middleC = 440.0 * std::pow (2.0, -9.0 / 12.0);

    TuningEngine engine;
    engine.setTemperament (row.index);

    // Keys 60..72 are degree 0, the eleven degrees above it and the period.
    for (int degree = 0; degree <= 12; ++degree)
    {
        // Degree 12 is the period, so key 72 lands a period above key 60; for Bohlen-Pierce that
        // is 2^(1902/1200), close to three times middle C (near 785 Hz) rather than an octave.
        const auto expected = middleC * std::pow (2.0, list[(size_t) degree] / 1200.0);
        // The tolerance is relative, one part in a billion of the expected frequency.
        EXPECT_NEAR (engine.getNoteFrequency (60 + degree), expected, 1e-9 * expected) << "degree " << degree;
    }
}

TEST_P (TemperamentRows, CustomAfterTheRowKeepsItsListAndName)
{
    const auto& row = GetParam();
    TuningEngine engine;
    engine.setTemperament (row.index);
    const auto table = engine.getNoteFrequencies();
    const auto name = engine.getScaleName();

    // Selecting the custom index after a row must leave the row's list, name and whole frequency
    // table in place.
    engine.setTemperament (customTemperamentIndex);

    EXPECT_EQ (engine.getTemperamentIndex(), customTemperamentIndex);
    EXPECT_EQ (engine.getIntervals(), expectedCentsList (row));
    EXPECT_EQ (engine.getScaleName(), name);
    EXPECT_EQ (engine.getNoteFrequencies(), table);
}

// Each instance is named "Row" plus its index, for example Row9.
INSTANTIATE_TEST_SUITE_P (TemperamentTable, TemperamentRows, ::testing::ValuesIn (expectedRows),
                          [] (const auto& info) { return "Row" + std::to_string (info.param.index); });

TEST (TemperamentTable, BohlenPierceRowEndsWithItsNonOctavePeriod)
{
    TuningEngine engine;
    engine.setTemperament (9);
    const auto list = engine.getIntervals();

    // Twelve degrees plus the period make 13 entries, yet the degree count stays 12 because the
    // period is not counted as a degree.
    ASSERT_EQ (list.size(), 13u);
    EXPECT_EQ (list[11], 1609.3);
    EXPECT_EQ (list[12], 1902.0);
    EXPECT_EQ (engine.getDegreeCount(), 12);
}

TEST (TemperamentTable, JustIntonationDiffersFromZarlinoOnlyInDegreeTen)
{
    const auto& zarlino = temperamentPresets[2];
    const auto& just = temperamentPresets[8];

    for (size_t i = 0; i < 12; ++i)
    {
        // Degree 10 is the only one that differs: Zarlino holds 1017.6 and Just Intonation holds
        // 996.09.
        if (i == 10)
        {
            EXPECT_EQ (zarlino.cents[i], 1017.6);
            EXPECT_EQ (just.cents[i], 996.09);
        }
        else
        {
            EXPECT_EQ (zarlino.cents[i], just.cents[i]) << i;
        }
    }
}
