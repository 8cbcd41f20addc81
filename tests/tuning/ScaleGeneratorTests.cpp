/*
 * Tests for the scale generators: equal divisions of a period, a run of harmonics, a stack of one
 * generator within a period, normalising any list into one period, and a tenth-of-a-cent closeness
 * test. Each generator returns cents that start at 0 and end with the period. The cases pin how
 * counts, periods and generators out of range are clamped, and how non-finite values are handled.
 * Two local helpers build expected lists, and expectNear compares them within a tolerance.
 */
#include <gtest/gtest.h>

#include "tuning/ScaleGenerators.h"

#include <cmath>
#include <limits>

using namespace tessavine;

namespace
{
constexpr double nanValue = std::numeric_limits<double>::quiet_NaN();
constexpr double infValue = std::numeric_limits<double>::infinity();

// When the sizes differ, the ASSERT returns from this helper only, so the calling test goes on to
// its next case.
void expectNear (const std::vector<double>& actual, const std::vector<double>& expected, double tolerance)
{
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], tolerance) << "entry " << i;
}

// Returns count + 1 values 0, step, ..., count * step; for example, steps (100, 12) gives 0 to
// 1200.
std::vector<double> steps (double step, int count)
{
    std::vector<double> values;

    for (int k = 0; k <= count; ++k)
        values.push_back (k * step);

    return values;
}
/** 0, then 1200 * log2 (h / start) for h = start + 1 .. last, then 1200. */
std::vector<double> harmonicsOver (int start, int last)
{
    std::vector<double> values { 0.0 };

    for (int h = start + 1; h <= last; ++h)
        values.push_back (1200.0 * std::log2 ((double) h / start));

    values.push_back (1200.0);
    return values;
}
} // namespace

//==============================================================================
TEST (ScaleGenerators, EqualDivisions)
{
    struct Case { int count; double period; std::vector<double> expected; };

    // The count is clamped to 2..72 and the period to 100..2400. NaN and +inf take 2400 and -inf
    // takes 100. For example, { 5, 50 } raises the period to 100, giving a step of 20 and the
    // values 0 to 100.
    const Case cases[] {
        { 12, 1200,     steps (100, 12) },
        { 1, 1200,      { 0, 600, 1200 } },                 // at least 2
        { 0, 1200,      { 0, 600, 1200 } },
        { -5, 1200,     { 0, 600, 1200 } },
        { 100, 1200,    steps (1200.0 / 72, 72) },          // at most 72
        { 72, 1200,     steps (1200.0 / 72, 72) },
        { 5, 50,        { 0, 20, 40, 60, 80, 100 } },       // period at least 100
        { 3, 3000,      { 0, 800, 1600, 2400 } },           // period at most 2400
        { 2, nanValue,  { 0, 1200, 2400 } },                // NaN takes the upper limit
        { 2, infValue,  { 0, 1200, 2400 } },
        { 2, -infValue, { 0, 50, 100 } },
        { 13, 1901.955, steps (1901.955 / 13, 13) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (generateEdoScale (c.count, c.period), c.expected) << c.count << " of " << c.period;
}

TEST (ScaleGenerators, EqualDivisionStepIsDividedOnce)
{
    // Exact equality requires each entry to be k times one precomputed step; summing the step
    // repeatedly would let rounding errors build up, and the later entries would no longer match
    // exactly.
    const auto list = generateEdoScale (17, 1200);

    ASSERT_EQ (list.size(), 18u);

    for (size_t k = 0; k < list.size(); ++k)
        EXPECT_EQ (list[k], (double) k * (1200.0 / 17.0)) << k;
}

//==============================================================================
TEST (ScaleGenerators, HarmonicSeries)
{
    struct Case { int start; int end; std::vector<double> expected; };

    // { 4, 4 } raises the end to 5, giving 5/4 = 386.31. { 1, 4 } gives 3/1 = 1901.955 cents,
    // which lands on 701.955 once an octave is removed, while 2 and 4 fall on 0. { 100, 10 }
    // becomes 32..33, giving 1200 * log2 (33/32) = 53.27.
    const Case cases[] {
        { 8, 16,    { 0, 203.91, 386.3137, 551.3179, 701.955, 840.5277, 968.8259, 1088.2687, 1200 } },
        { 1, 4,     { 0, 701.955, 1200 } },
        { 0, 1,     { 0, 1200 } },                          // start 1, end 2: the unison only
        { -3, -9,   { 0, 1200 } },
        { 4, 4,     { 0, 386.3137, 1200 } },                // end at least start + 1
        { 100, 10,  { 0, 53.2729, 1200 } },                 // start 32, end 33
        { 32, 100,  harmonicsOver (32, 63) },               // 32..64, the 64th folding onto 0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.start) + ".." + std::to_string (c.end));
        expectNear (generateHarmonicScale (c.start, c.end), c.expected, 1e-4);
    }
}

TEST (ScaleGenerators, HarmonicDegreesAreExactLogRatios)
{
    // Each degree must equal 1200 * log2 (h / 8) exactly, so it is computed directly rather than
    // accumulated.
    const auto list = generateHarmonicScale (8, 16);

    ASSERT_EQ (list.size(), 9u);

    for (int h = 9; h < 16; ++h)
        EXPECT_EQ (list[(size_t) (h - 8)], 1200.0 * std::log2 ((double) h / 8.0)) << h;
}

//==============================================================================
TEST (ScaleGenerators, GeneratorStacks)
{
    struct Case { double generator; double period; int count; std::vector<double> expected; };

    // Generators are stacked alternately up and down, each folded into the period, and duplicates
    // are dropped. For example, { 700, 1200, 4 } gives 0, 700, -700 → 500, 1400 → 200. A NaN or
    // oversized generator becomes period - 1, giving 1 and 1199. With { 50, 10, 3 }, the period
    // rises to 100, and -50 lands on 50 and is dropped.
    const Case cases[] {
        { 700, 1200, 12,      steps (100, 12) },
        { 600, 1200, 5,       { 0, 600, 1200 } },
        { 0, 1200, 2,         { 0, 1, 1199, 1200 } },                   // generator 1, count 3
        { nanValue, 1200, 3,  { 0, 1, 1199, 1200 } },                   // NaN gives period - 1
        { 5000, 1200, 3,      { 0, 1, 1199, 1200 } },
        { 500, nanValue, 3,   { 0, 500, 1900, 2400 } },                 // NaN period gives 2400
        { 50, 10, 3,          { 0, 50, 100 } },                         // period 100: -50 lands on 50
        { 150, 10, 3,         { 0, 1, 99, 100 } },                      // generator at most period - 1
        { 700, 1200, 4,       { 0, 200, 500, 700, 1200 } },             // 0, 700, -700 -> 500, 1400 -> 200
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.generator) + " in " + std::to_string (c.period) + " x" + std::to_string (c.count));
        expectNear (generateRank2Scale (c.generator, c.period, c.count), c.expected, 1e-9);
    }
}

TEST (ScaleGenerators, MeantoneStackHasTwelveDistinctDegrees)
{
    // After sorting, the generator 696.6 itself is index 7 of the 13 entries, and neighbouring
    // degrees must be at least 0.1 cent apart.
    const auto list = generateRank2Scale (696.6, 1200, 12);

    ASSERT_EQ (list.size(), 13u);
    EXPECT_NEAR (list[7], 696.6, 1e-9);
    EXPECT_EQ (list.back(), 1200.0);

    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_GE (list[i] - list[i - 1], 0.1) << i;
}

TEST (ScaleGenerators, StackCountIsLimitedToThirtyOne)
{
    // A generator that never meets itself again within 31 notes.
    EXPECT_EQ (generateRank2Scale (701.955, 1200, 100).size(), 32u);
    // 31 degrees plus the closing period gives 32 entries, so a count of 100 is capped at 31.
    EXPECT_EQ (generateRank2Scale (701.955, 1200, 31).size(), 32u);
}

//==============================================================================
TEST (ScaleGenerators, Normalise)
{
    struct Case { std::vector<double> values; double period; std::vector<double> expected; };

    // Values wrap into 0..period, are sorted, and any value within 0.1 of the last kept one is
    // dropped. For example, 3700 wraps to 100 and -3700 to 1100; in { 0, 0.06, 0.12 }, 0.06 is
    // dropped and 0.12 is compared with 0, so it is kept.
    const Case cases[] {
        { { -100, 1300, 0.05 },         1200, { 0.05, 100, 1100, 1200 } },
        { { 0, 0.05 },                  1200, { 0, 1200 } },
        { { 0, 0.1 },                   1200, { 0, 0.1, 1200 } },          // 0.1 apart is kept
        { { 0, 0.06, 0.12 },            1200, { 0, 0.12, 1200 } },         // compared with the last kept value
        { { 1200, 2400, -1200 },        1200, { 0, 1200 } },
        { { 3700, -3700 },              1200, { 100, 1100, 1200 } },
        { {},                           1200, { 1200 } },
        { { 1199.95, 0 },               1200, { 0, 1199.95, 1200 } },      // no wrap-around comparison
    };

    for (const auto& c : cases)
        expectNear (normaliseScale (c.values, c.period), c.expected, 1e-9);
}

TEST (ScaleGenerators, NormaliseStaysBoundedForExtremeInput)
{
    // Far-away and non-finite values must neither hang the wrap nor break the sort.
    const auto list = normaliseScale ({ 1e300, -1e300, nanValue, infValue, -infValue, 5.0 }, 1200);

    // Every entry but the last must lie in 0..1200 with gaps of at least 0.1; the last must be
    // exactly the period.
    ASSERT_FALSE (list.empty());
    EXPECT_EQ (list.back(), 1200.0);

    for (size_t i = 0; i + 1 < list.size(); ++i)
    {
        EXPECT_TRUE (list[i] >= 0.0 && list[i] < 1200.0) << list[i];

        if (i > 0)
        {
            EXPECT_GE (list[i] - list[i - 1], 0.1);
        }
    }

    // A period that cannot wrap leaves the values sorted and thinned.
    expectNear (normaliseScale ({ 300, -5, 300.01 }, 0.0), { -5, 300, 0 }, 0.0);
}

TEST (ScaleGenerators, TenthCentTest)
{
    // The test is symmetric and strict at 0.1, so 0 and 0.1 are not within a tenth of a cent, and
    // NaN is never within.
    EXPECT_TRUE (isWithinTenthCent (100.0, 100.05));
    EXPECT_TRUE (isWithinTenthCent (100.05, 100.0));
    EXPECT_FALSE (isWithinTenthCent (0.0, 0.1));
    EXPECT_FALSE (isWithinTenthCent (100.0, 100.2));
    EXPECT_FALSE (isWithinTenthCent (100.0, 99.8));
    EXPECT_FALSE (isWithinTenthCent (0.0, nanValue));
}
