/*
 * Tests EnabledDegreeTables, which keeps two records of EnabledDegreeTable and a published index
 * that flips between 0 and 1 on every publish. The writers are rebuild, which enables every
 * degree; write, which publishes only for a degree inside the table; sync, which rebuilds only
 * when the count changes; and restore, which installs given flags. Readers either copy the
 * published table or hold it through read(); a held record must not be refilled until the holder
 * lets go. Each table lists its enabled degrees in enabledIndices, falling back to degree 0 when
 * none is enabled but the table is not empty.
 */
#include "tuning/EnabledDegreeTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <random>
#include <thread>

using namespace tessavine;

namespace
{
// Gives 0 through count - 1.
std::vector<int> range (int count)
{
    std::vector<int> result ((size_t) count);
    std::iota (result.begin(), result.end(), 0);
    return result;
}

// A freshly built processor publishes twelve degrees; most cases start there.
struct TwelveDegrees : public ::testing::Test
{
    // The first rebuild publishes record 1, because record 0 starts out published and empty.
    TwelveDegrees()   { tables.rebuild (12); }

    EnabledDegreeTable published()   { return tables.copyTable(); }

    EnabledDegreeTables tables;
};

TEST (EnabledDegreeTables, StartEmptyWithRecordZeroPublished)
{
    EnabledDegreeTables tables;
    const auto table = tables.copyTable();

    EXPECT_TRUE (table.enabled.empty());
    EXPECT_TRUE (table.enabledIndices.empty());
    EXPECT_EQ (table.degreeCount, 0);
    EXPECT_EQ (tables.getPublishedIndex(), 0);
    EXPECT_EQ (tables.getRebuiltDegreeCount(), 0);
}

TEST_F (TwelveDegrees, FirstRebuildPublishesRecordOneWithEveryDegree)
{
    const auto table = published();

    EXPECT_EQ (tables.getPublishedIndex(), 1);
    EXPECT_EQ (table.enabled, std::vector<bool> (12, true));
    EXPECT_EQ (table.enabledIndices, range (12));
    EXPECT_EQ (table.degreeCount, 12);
    EXPECT_EQ (tables.getRebuiltDegreeCount(), 12);
    EXPECT_EQ (tables.copyFlags(), std::vector<bool> (12, true));
}

struct WriteCase
{
    const char* name;
    std::vector<std::pair<int, bool>> writes;
    std::vector<int> expectedIndices;
    int expectedPublishes;
};

TEST_F (TwelveDegrees, Writes)
{
    // Each accepted write publishes, even when it restores an earlier state: off and then on again
    // counts as two. Writes outside 0 to 11 return false and publish nothing.
    const std::vector<WriteCase> cases {
        { "off and on again", { { 3, false }, { 3, true } }, range (12), 2 },
        { "one degree off", { { 3, false } }, { 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11 }, 1 },
        { "degree 0 may go", { { 0, false } }, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, 1 },
        { "beyond the table", { { 12, false } }, range (12), 0 },
        { "negative degree", { { -1, true } }, range (12), 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Rebuilding before each case re-enables every degree, and the index is read after that
        // rebuild.
        tables.rebuild (12);
        const auto indexBefore = tables.getPublishedIndex();
        int publishes = 0;

        for (auto [degree, enabled] : c.writes)
            publishes += tables.write (degree, enabled) ? 1 : 0;

        EXPECT_EQ (publishes, c.expectedPublishes);
        // Every publish flips the index, so an even number of publishes returns it to where it
        // was.
        EXPECT_EQ (tables.getPublishedIndex(), (indexBefore + c.expectedPublishes) % 2);
        EXPECT_EQ (published().enabledIndices, c.expectedIndices);
        EXPECT_EQ (published().degreeCount, 12);
        EXPECT_EQ (tables.getRebuiltDegreeCount(), 12) << "writes leave the rebuild count alone";
    }
}

TEST_F (TwelveDegrees, ClearingEveryFlagStillOffersDegreeZero)
{
    for (int degree = 0; degree < 12; ++degree)
        EXPECT_TRUE (tables.write (degree, false));

    const auto table = published();
    EXPECT_EQ (table.enabled, std::vector<bool> (12, false));
    // With every flag cleared, the indices still offer degree 0, so a reader always has a degree
    // to choose.
    EXPECT_EQ (table.enabledIndices, std::vector<int> ({ 0 }));
}

TEST_F (TwelveDegrees, SyncRebuildsOnlyWhenTheDegreeCountChanged)
{
    tables.write (5, false);
    const auto indexBefore = tables.getPublishedIndex();

    // The same count does not rebuild, so the degree cleared above stays off.
    EXPECT_FALSE (tables.sync (12));
    EXPECT_EQ (tables.getPublishedIndex(), indexBefore);
    EXPECT_FALSE (published().enabled[5]) << "another twelve-degree scale keeps the choice";

    EXPECT_TRUE (tables.sync (13));
    EXPECT_EQ (published().enabled, std::vector<bool> (13, true));
    EXPECT_EQ (published().enabledIndices, range (13));
    EXPECT_EQ (tables.getRebuiltDegreeCount(), 13);
}

TEST_F (TwelveDegrees, RebuildWithoutDegreesLeavesNothingToWrite)
{
    tables.rebuild (0);
    const auto indexBefore = tables.getPublishedIndex();

    EXPECT_TRUE (published().enabled.empty());
    EXPECT_TRUE (published().enabledIndices.empty());
    // With no degrees, even degree 0 lies outside the table.
    EXPECT_FALSE (tables.write (0, true));
    EXPECT_EQ (tables.getPublishedIndex(), indexBefore);
    EXPECT_EQ (tables.getRebuiltDegreeCount(), 0);
}

struct RestoreCase
{
    const char* name;
    std::vector<bool> flags;
    int degreeCount;
    std::vector<int> expectedIndices;
};

TEST_F (TwelveDegrees, Restores)
{
    std::vector<bool> thirteen (13, true);
    thirteen[12] = false;

    const std::vector<RestoreCase> cases {
        { "set, cleared, set", { true, false, true }, 3, { 0, 2 } },
        { "all cleared", { false, false, false }, 3, { 0 } },
        { "more flags than degrees", thirteen, 12, range (12) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        tables.restore (c.flags, c.degreeCount);
        const auto table = published();

        EXPECT_EQ (table.enabled, c.flags);
        EXPECT_EQ (table.enabledIndices, c.expectedIndices);
        EXPECT_EQ (table.degreeCount, c.degreeCount);
        EXPECT_EQ (tables.getRebuiltDegreeCount(), c.degreeCount);
    }
}

// A reader keeps its table for as long as it holds it: the first publish goes to the other
// record, and a second one may not refill the held record until it is released.
TEST_F (TwelveDegrees, AHeldTableIsNeverRefilled)
{
    std::atomic<int> writesDone { 0 };
    std::thread writer;

    {
        // Holds the published record until the end of this block.
        const auto reader = tables.read();
        const auto heldIndex = reader.getIndex();
        const auto before = *reader;

        writer = std::thread ([this, &writesDone]
        {
            tables.rebuild (5);
            ++writesDone;
            tables.rebuild (7);
            ++writesDone;
        });

        while (writesDone.load() == 0)
            std::this_thread::yield();

        // The first rebuild had to go to the other record.
        EXPECT_NE (tables.getPublishedIndex(), heldIndex);

        // Gives the writer time to finish a second rebuild if it wrongly could.
        for (int i = 0; i < 1000; ++i)
            std::this_thread::yield();

        EXPECT_EQ (writesDone.load(), 1) << "the second writer must wait for the reader";
        EXPECT_EQ (reader->enabled, before.enabled);
        EXPECT_EQ (reader->enabledIndices, before.enabledIndices);
    }

    // The reader was released at the end of the block, so the second rebuild can now complete.
    writer.join();
    EXPECT_EQ (writesDone.load(), 2);
    EXPECT_EQ (published().degreeCount, 7);
}

// Every table a writer publishes in this test has degreeCount == number of flags and indices
// derived from the flags, so a reader that saw a half-written record would notice. Built with
// ThreadSanitizer, the same loop proves the accesses race-free.
TEST (EnabledDegreeTables, ReaderNeverSeesATableBeingWritten)
{
    EnabledDegreeTables tables;
    tables.rebuild (12);

    std::atomic<int> writersRunning { 2 };
    std::atomic<long> inconsistentReads { 0 }, reads { 0 };
    constexpr int operationsPerWriter = 300000;

    // Checks that a table is whole: the count matches its flags, and its indices are exactly those
    // derived from the flags, including the degree-0 fallback.
    auto consistent = [] (const EnabledDegreeTable& table)
    {
        if (table.degreeCount != (int) table.enabled.size())
            return false;

        std::vector<int> expected;

        for (size_t i = 0; i < table.enabled.size(); ++i)
            if (table.enabled[i])
                expected.push_back ((int) i);

        if (expected.empty() && ! table.enabled.empty())
            expected.push_back (0);

        return expected == table.enabledIndices;
    };

    std::thread audio ([&]
    {
        std::vector<int> copy;
        copy.reserve (128);

        while (writersRunning.load() > 0)
        {
            const auto reader = tables.read();
            // Copying and then comparing would expose indices that changed while they were being
            // read.
            copy.assign (reader->enabledIndices.begin(), reader->enabledIndices.end());

            if (! consistent (*reader) || copy != reader->enabledIndices)
                ++inconsistentReads;

            ++reads;
        }
    });

    std::thread rebuilder ([&]
    {
        for (int i = 0; i < operationsPerWriter; ++i)
        {
            if (i % 3 == 0)
                tables.sync (5 + i % 17);
            else
                tables.rebuild (1 + i % 40);
        }

        --writersRunning;
    });

    std::thread editor ([&]
    {
        std::mt19937 random (7);

        for (int i = 0; i < operationsPerWriter; ++i)
        {
            if (i % 4 == 0)
            {
                // Restores use 1 to 30 flags.
                std::vector<bool> flags ((size_t) (1 + random() % 30));

                for (size_t f = 0; f < flags.size(); ++f)
                    flags[f] = (random() & 1) != 0;

                tables.restore (flags, (int) flags.size());
            }
            else if (i % 4 == 1)
            {
                const auto flags = tables.copyFlags();

                // No writer here makes more than 40 degrees, so a longer flag copy could only come
                // from a torn read.
                if (! flags.empty() && flags.size() > 40)
                    ++inconsistentReads;
            }
            else
            {
                // Degrees run from -2 to 42, so some writes fall outside any table and must be
                // refused.
                tables.write ((int) (random() % 45) - 2, (random() & 1) != 0);
            }
        }

        --writersRunning;
    });

    rebuilder.join();
    editor.join();
    audio.join();

    EXPECT_EQ (inconsistentReads.load(), 0);
    EXPECT_GT (reads.load(), 0);
    // The table left at the end must be consistent as well.
    EXPECT_TRUE (consistent (tables.copyTable()));
}
} // namespace
