// The tuning's operations: each change of scale brings the enabled-degree tables along, the
// keyboard mapping and the saved state leave them alone, and a failed load changes nothing.

#include "tuning/Tuning.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tessavine;

namespace
{
// Resolves a fixture under data/scala inside the directory given by TESSAVINE_TESTS_DIR.
juce::File scalaFile (const char* name)
{
    return juce::File (TESSAVINE_TESTS_DIR).getChildFile ("data/scala").getChildFile (name);
}

TEST (Tuning, StartsOnTheDefaultTemperamentWithEveryDegreeEnabled)
{
    Tuning tuning;
    EXPECT_EQ (tuning.getEngine().getTemperamentIndex(), defaultTemperamentIndex);
    // A fresh tuning has twelve flags, all on, and its rebuilt count is twelve.
    EXPECT_EQ (tuning.getEnabledDegrees().copyFlags(), std::vector<bool> (12, true));
    EXPECT_EQ (tuning.getEnabledDegrees().getRebuiltDegreeCount(), 12);
}

// Each case starts from a fresh Tuning with degree 3 switched off, makes one change, then checks
// the degree count and flags. For example, a scale of five leaves five flags, all on, while a
// scale of twelve keeps degree 3 off.
TEST (Tuning, EveryChangeOfScaleBringsTheDegreeTablesAlong)
{
    struct Case
    {
        const char* what;
        // Returns true when the change went as the case intends; failing loads are negated, so a
        // refusal passes.
        std::function<bool (Tuning&)> change;
        int degreeCount;            // after the change
        bool flagsKept;             // the switched-off degree stays off
    };

    const Case cases[] = {
        { "a scale of five", [] (Tuning& t) { t.applyScale ({ 0, 240, 480, 720, 960, 1200 }, "Five"); return true; }, 5, false },
        { "a scale of twelve", [] (Tuning& t) { t.applyScale ({ 0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200 }, "Twelve"); return true; }, 12, true },
        { "a temperament of twelve", [] (Tuning& t) { t.applyTemperament (1); return true; }, 12, true },
        { "a temperament out of range", [] (Tuning& t) { t.applyTemperament (99); return true; }, 12, true },
        { "a Scala file of 22", [] (Tuning& t) { return t.loadScalaFile (scalaFile ("zeus22.scl")); }, 22, false },
        { "a Scala file of 12", [] (Tuning& t) { return t.loadScalaFile (scalaFile ("marvel12.scl")); }, 12, true },
        { "a Scala file that is not there", [] (Tuning& t) { return ! t.loadScalaFile (scalaFile ("no-such-scale.scl")); }, 12, true },
        { "a keyboard mapping", [] (Tuning& t) { return t.loadKeyboardMapping (scalaFile ("mapping-whitekeys-c261.kbm")); }, 12, true },
        { "a library tuning of 17", [] (Tuning& t) { return t.loadLibraryTuning ("edo/17"); }, 17, false },
        { "no such library tuning", [] (Tuning& t) { return ! t.loadLibraryTuning ("edo/none"); }, 12, true },
        { "a saved scale of five", [] (Tuning& t) { t.restoreScale ({ 0, 240, 480, 720, 960, 1200 }, "Five"); return true; }, 5, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Tuning tuning;
        tuning.getEnabledDegrees().write (3, false);

        ASSERT_TRUE (c.change (tuning));
        EXPECT_EQ (tuning.getEngine().getDegreeCount(), c.degreeCount);

        // When flags are kept, the old twelve-entry table is expected; otherwise there is one
        // enabled flag per new degree.
        auto expected = std::vector<bool> ((size_t) (c.flagsKept ? 12 : c.degreeCount), true);

        if (c.flagsKept)
            expected[3] = false;

        EXPECT_EQ (tuning.getEnabledDegrees().copyFlags(), expected);
    }
}

TEST (Tuning, ResetAndRestoreWriteForTheCurrentDegreeCount)
{
    Tuning tuning;
    tuning.applyScale ({ 0, 240, 480, 720, 960, 1200 }, "Five");
    // Only three flags are given for five degrees; the table keeps exactly those three, while its
    // degree count follows the scale.
    tuning.restoreEnabledDegrees ({ true, false, true });

    auto table = tuning.getEnabledDegrees().copyTable();
    EXPECT_EQ (table.enabled, (std::vector<bool> { true, false, true }));
    EXPECT_EQ (table.degreeCount, 5);

    tuning.resetEnabledDegrees();
    table = tuning.getEnabledDegrees().copyTable();
    EXPECT_EQ (table.enabled, std::vector<bool> (5, true));
    EXPECT_EQ (table.degreeCount, 5);
}
} // namespace
