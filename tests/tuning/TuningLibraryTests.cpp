/*
 * Checks the embedded tuning library against a hand-written table of 24 expected rows, matched by
 * position: id, name, category, cents and period must be equal, and lookup by id must return that
 * same entry. Loading an entry into a TuningEngine must install its cents followed by its period
 * as the intervals, along with its name and degree count, and leave the temperament index set
 * beforehand in place. Other tests cover unknown ids leaving the engine untouched, the five
 * category names, the shape of every entry's cents, and concurrent first callers receiving one
 * shared list.
 */
#include <gtest/gtest.h>

#include "tuning/TuningEngine.h"
#include "tuning/TuningLibrary.h"
#include "TuningTestHelpers.h"

#include <set>
#include <thread>

using namespace tessavine;

using tessavine::test::multiples;
using tessavine::test::parseList;

namespace
{
// One expected row; cents run from 0 upward and never include the period, which is held
// separately.
struct Entry
{
    const char* id;
    const char* name;
    const char* category;
    std::vector<double> cents;
    double period;
};

// The step 1200 / divisions is divided once and then multiplied by k, so 17 gives 0, 70.588…, up
// to 16 steps; the exact vector comparisons below depend on these doubles matching bit for bit.
std::vector<double> equalDivision (int divisions)
{
    return multiples (1200.0 / divisions, divisions);
}

// The 24 entries in library order, as the library's table reads.
const std::vector<Entry>& expectedEntries()
{
    // Built once on the first call and shared by every parameterised test; its order must match
    // the library's, because both tables are indexed by the same position.
    static const std::vector<Entry> entries {
        { "historical/young1799", "Young 1799", "Historical", parseList ("0, 93.9, 195.8, 297.8, 391.7, 499.6, 591.7, 697.6, 795.8, 893.7, 999.6, 1091.7"), 1200 },
        { "historical/neidhardt", "Neidhardt III", "Historical", parseList ("0, 94.1, 196.1, 296.1, 392.2, 498, 592.2, 698, 796.1, 894.1, 996.1, 1092.2"), 1200 },
        { "historical/kellner", "Kellner Bach", "Historical", parseList ("0, 90.2, 194.5, 294.1, 386.3, 498, 588.3, 696.1, 792.2, 890.2, 996.1, 1088.3"), 1200 },
        { "historical/lehman", "Bach/Lehman", "Historical", parseList ("0, 98, 196.1, 298, 392.2, 502, 596.1, 698, 796.1, 894.1, 1000, 1094.1"), 1200 },
        { "historical/valotti", "Valotti", "Historical", parseList ("0, 94.1, 196.1, 298, 392.2, 502, 592.2, 698, 796.1, 894.1, 1000, 1090.2"), 1200 },
        { "just/ptolemy", "Ptolemy Intense Diatonic", "Just Intonation", parseList ("0, 111.7, 203.9, 315.6, 386.3, 498, 609.8, 702, 813.7, 884.4, 1017.6, 1088.3"), 1200 },
        { "just/5limit", "5-Limit JI", "Just Intonation", parseList ("0, 111.7, 203.9, 315.6, 386.3, 498, 582.5, 702, 813.7, 884.4, 1017.6, 1088.3"), 1200 },
        { "just/7limit", "7-Limit JI", "Just Intonation", parseList ("0, 111.7, 203.9, 315.6, 386.3, 498, 582.5, 702, 813.7, 884.4, 968.8, 1088.3"), 1200 },
        { "just/partch43", "Partch 43-Tone", "Just Intonation",
          parseList ("0, 21.5, 53.3, 84.5, 111.7, 150.6, 182.4, 203.9, 231.2, 266.9, 294.1, 315.6, 347.4, 386.3, 417.5, 435.1, 470.8, "
                     "498, 519.5, 551.3, 582.5, 617.5, 648.7, 680.5, 702, 729.2, 764.9, 782.5, 813.7, 852.6, 884.4, 905.9, 933.1, "
                     "968.8, 996.1, 1017.6, 1049.4, 1088.3, 1115.5, 1146.7, 1178.5"), 1200 },
        { "edo/17", "17-EDO", "Equal Divisions", equalDivision (17), 1200 },
        { "edo/19", "19-EDO", "Equal Divisions", equalDivision (19), 1200 },
        { "edo/22", "22-EDO", "Equal Divisions", equalDivision (22), 1200 },
        { "edo/31", "31-EDO", "Equal Divisions", equalDivision (31), 1200 },
        { "edo/41", "41-EDO", "Equal Divisions", equalDivision (41), 1200 },
        { "edo/53", "53-EDO", "Equal Divisions", equalDivision (53), 1200 },
        { "nonoctave/bohlenpierceET", "Bohlen-Pierce (Equal)", "Non-Octave", multiples (146.30423076923077, 13), 1901.955 },
        { "nonoctave/alpha", "Carlos Alpha", "Non-Octave", multiples (78.0, 16), 1248 },
        { "nonoctave/beta", "Carlos Beta", "Non-Octave",
          parseList ("0, 63.8, 127.6, 191.4, 255.2, 319, 382.8, 446.6, 510.4, 574.2, 638, 701.8, 765.6, 829.4, 893.2, 957, 1020.8, 1084.6, 1148.4"), 1212.2 },
        { "nonoctave/gamma", "Carlos Gamma", "Non-Octave",
          parseList ("0, 35.1, 70.2, 105.3, 140.4, 175.5, 210.6, 245.7, 280.8, 315.9, 351, 386.1, 421.2, 456.3, 491.4, 526.5, 561.6, "
                     "596.7, 631.8, 666.9, 702"), 737.1 },
        { "world/arabic24", "Arabic 24-TET", "World", multiples (50.0, 24), 1200 },
        { "world/turkish", "Turkish Makam", "World", parseList ("0, 90.2, 180.5, 203.9, 294.1, 384.4, 407.8, 498, 588.3, 678.5, 701.9, 792.2, 882.4, 905.9, 996.1, 1086.3, 1109.8"), 1200 },
        { "world/shruti22", "Indian 22-Shruti", "World",
          parseList ("0, 90.2, 111.7, 182.4, 203.9, 294.1, 315.6, 386.3, 407.8, 498, 519.6, 590.2, 609.8, 701.9, 792.2, 813.7, 884.4, "
                     "905.9, 996.1, 1017.6, 1088.3, 1109.8"), 1200 },
        { "world/slendro", "Gamelan Slendro", "World", parseList ("0, 240, 480, 720, 960"), 1200 },
        { "world/pelog", "Gamelan Pelog", "World", parseList ("0, 120, 270, 540, 670, 780, 950"), 1200 },
    };

    return entries;
}

// The parameter is an index into both the expected table and the library list.
class LibraryEntries : public ::testing::TestWithParam<size_t> {};
} // namespace

TEST (TuningLibrary, HoldsTwentyFourEntriesWithUniqueIdentifiers)
{
    const auto& tunings = getEmbeddedTunings();
    // Stops this test when the count differs, before checking uniqueness.
    ASSERT_EQ (tunings.size(), 24u);

    std::set<std::string> ids;

    for (const auto& entry : tunings)
        EXPECT_TRUE (ids.insert (entry.id).second) << entry.id;
}

TEST_P (LibraryEntries, EntryMatchesItsRow)
{
    const auto index = GetParam();
    const auto& expected = expectedEntries()[index];
    const auto& entry = getEmbeddedTunings()[index];

    EXPECT_STREQ (entry.id, expected.id);
    EXPECT_STREQ (entry.name, expected.name);
    EXPECT_STREQ (entry.category, expected.category);
    // Vector equality compares each double with ==, so no tolerance is allowed.
    EXPECT_EQ (entry.cents, expected.cents) << expected.id;
    EXPECT_EQ (entry.period, expected.period);
    // Compares addresses, so lookup must hand back the element inside the list itself.
    EXPECT_EQ (findEmbeddedTuning (expected.id), &entry);
}

TEST_P (LibraryEntries, LoadingInstallsDegreesAndPeriodUnderTheName)
{
    const auto& expected = expectedEntries()[GetParam()];
    auto list = expected.cents;
    // For Slendro this gives 0, 240, 480, 720, 960, 1200: six intervals for a degree count of
    // five.
    list.push_back (expected.period);

    TuningEngine engine;
    // A non-default temperament is set first, so the check below shows that loading keeps it.
    engine.setTemperament (3);
    ASSERT_TRUE (loadEmbeddedTuning (engine, expected.id));

    EXPECT_EQ (engine.getIntervals(), list);
    EXPECT_EQ (engine.getDegreeCount(), (int) expected.cents.size());
    EXPECT_EQ (engine.getScaleName(), expected.name);
    EXPECT_TRUE (engine.isCustomScaleEnabled());
    EXPECT_EQ (engine.getTemperamentIndex(), 3);
}

// The range is half-open, covering 0 to 23; ids contain '/' and '-', which test names cannot hold,
// so each non-alphanumeric byte becomes '_', turning "edo/17" into "edo_17".
INSTANTIATE_TEST_SUITE_P (TuningLibrary, LibraryEntries, ::testing::Range<size_t> (0, 24),
                          [] (const auto& info)
                          {
                              auto name = std::string (expectedEntries()[info.param].id);

                              for (auto& c : name)
                                  if (! std::isalnum ((unsigned char) c))
                                      c = '_';

                              return name;
                          });

TEST (TuningLibrary, StatedEntries)
{
    const auto* edo17 = findEmbeddedTuning ("edo/17");
    ASSERT_NE (edo17, nullptr);
    EXPECT_STREQ (edo17->name, "17-EDO");
    EXPECT_EQ (edo17->cents.size(), 17u);
    // 1200 / 17; DOUBLE_EQ allows a few units in the last place.
    EXPECT_DOUBLE_EQ (edo17->cents[1], 70.58823529411765);

    TuningEngine engine;

    ASSERT_TRUE (loadEmbeddedTuning (engine, "nonoctave/bohlenpierceET"));
    // 13 degrees plus the 1901.955 period gives 14 intervals.
    EXPECT_EQ (engine.getIntervals().size(), 14u);
    EXPECT_EQ (engine.getIntervals().back(), 1901.955);

    ASSERT_TRUE (loadEmbeddedTuning (engine, "just/partch43"));
    // 41 degrees plus the 1200 period gives 42.
    EXPECT_EQ (engine.getIntervals().size(), 42u);
    EXPECT_EQ (findEmbeddedTuning ("just/partch43")->cents.size(), 41u);

    ASSERT_TRUE (loadEmbeddedTuning (engine, "world/slendro"));
    EXPECT_EQ (engine.getIntervals(), (std::vector<double> { 0, 240, 480, 720, 960, 1200 }));
    EXPECT_EQ (engine.getDegreeCount(), 5);
}

TEST (TuningLibrary, UnknownIdentifiersFindNothingAndLoadNothing)
{
    TuningEngine engine;
    engine.setTemperament (defaultTemperamentIndex);
    const auto version = engine.getTableVersion();

    // Wrong case, stray spaces, a prefix, a longer number, empty, no number, and a display name
    // instead of an id: each must miss.
    for (const char* id : { "EDO/17", "edo/17 ", " edo/17", "edo/1", "edo/170", "", "edo", "Gamelan Slendro" })
    {
        EXPECT_EQ (findEmbeddedTuning (id), nullptr) << id;
        EXPECT_FALSE (loadEmbeddedTuning (engine, id)) << id;
    }

    // The unchanged name and table version show that each failed load left the engine as it was.
    EXPECT_EQ (engine.getScaleName(), "Just Intonation");
    EXPECT_EQ (engine.getTableVersion(), version);
}

TEST (TuningLibrary, CategoriesAreTheFiveNamesInOrder)
{
    const auto categories = getTuningCategories();

    ASSERT_EQ (categories.size(), 5);
    EXPECT_EQ (categories[0], "Historical");
    EXPECT_EQ (categories[1], "Just Intonation");
    EXPECT_EQ (categories[2], "Equal Divisions");
    EXPECT_EQ (categories[3], "Non-Octave");
    EXPECT_EQ (categories[4], "World");

    for (const auto& entry : getEmbeddedTunings())
        EXPECT_TRUE (categories.contains (entry.category)) << entry.id;
}

TEST (TuningLibrary, EveryEntryAscendsFromZeroBelowItsPeriod)
{
    for (const auto& entry : getEmbeddedTunings())
    {
        ASSERT_FALSE (entry.cents.empty()) << entry.id;
        EXPECT_EQ (entry.cents.front(), 0.0) << entry.id;
        // The period lies strictly above the last degree, so it is never doubled into the cents.
        EXPECT_LT (entry.cents.back(), entry.period) << entry.id;
        EXPECT_TRUE (std::is_sorted (entry.cents.begin(), entry.cents.end())) << entry.id;
    }
}

TEST (TuningLibrary, ConcurrentFirstCallersShareOneList)
{
    // CTest runs every test in its own process, so there this is the first use.
    std::vector<const std::vector<EmbeddedTuning>*> seen (4, nullptr);
    std::vector<std::thread> threads;

    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &getEmbeddedTunings(); });

    for (auto& t : threads)
        t.join();

    for (const auto* list : seen)
    {
        // Every thread must have received the same address, so the list was built only once.
        EXPECT_EQ (list, &getEmbeddedTunings());
        EXPECT_EQ (list->size(), 24u);
    }
}
