#include "tuning/Tuning.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tessavine;

/*
    What the audio thread does with automated tuning values while another thread holds the
    engine's scale lock or the degree tables' writer lock: it never waits, and what it could not
    install is installed once the lock is free.
*/

namespace
{
/** Holds a lock on a thread of its own from construction until release(). */
template <typename Acquire>
class LockHolder
{
public:
    explicit LockHolder (Acquire acquire)
        : thread ([this, acquire]
          {
              auto lock = acquire();
              held = true;

              while (! done)
                  std::this_thread::yield();
          })
    {
        while (! held)
            std::this_thread::yield();
    }

    ~LockHolder()   { release(); }

    void release()
    {
        done = true;

        if (thread.joinable())
            thread.join();
    }

private:
    std::atomic<bool> held { false }, done { false };
    std::thread thread;
};

template <typename Acquire>
LockHolder (Acquire) -> LockHolder<Acquire>;

struct TuningAutomationTest : public ::testing::Test
{
    Tuning tuning;
    TuningEngine& engine = tuning.getEngine();
    EnabledDegreeTables& tables = tuning.getEnabledDegrees();
    TuningAutomation& automation = tuning.getAutomation();
};

TEST_F (TuningAutomationTest, ChangesWaitingForTheScaleLockAreInstalledOnceItIsFree)
{
    TuningEngine reference;
    reference.setTemperament (9);
    reference.setMasterTune (432.0);
    reference.setOctaveStretch (1.02f);

    const auto before = engine.getNoteFrequencies();

    {
        LockHolder holder ([this] { return engine.holdScaleLock(); });

        automation.setTemperament (9);
        automation.setMasterTune (432.0);
        automation.setOctaveStretch (1.02f);
        automation.setPitchBendRange (12.0f);

        EXPECT_EQ (engine.getTemperamentIndex(), defaultTemperamentIndex) << "the row needs the lock";
        EXPECT_EQ (engine.getNoteFrequencies(), before) << "so does the table of a scale";
        EXPECT_EQ (engine.getPitchBendRange(), 12.0f) << "the bend range needs no lock";
        EXPECT_FALSE (automation.installPending());
    }

    EXPECT_TRUE (automation.installPending());
    EXPECT_EQ (engine.getTemperamentIndex(), 9);
    EXPECT_EQ (engine.getMasterTuneHz(), 432.0);
    EXPECT_EQ (engine.getNoteFrequencies(), reference.getNoteFrequencies());
}

TEST_F (TuningAutomationTest, TheLatestOfSeveralPendingTemperamentsWins)
{
    {
        LockHolder holder ([this] { return engine.holdScaleLock(); });
        automation.setTemperament (3);
        automation.setTemperament (1);
    }

    automation.installPending();
    EXPECT_EQ (engine.getTemperamentIndex(), 1);
    EXPECT_EQ (engine.getScaleName(), "Pythagorean");
}

TEST_F (TuningAutomationTest, DegreeTablesFollowTheRowOnceTheWriterLockIsFree)
{
    tuning.applyScale ({ 0.0, 240.0, 480.0, 720.0, 960.0, 1200.0 }, "Five");

    {
        LockHolder holder ([this] { return tables.holdWriterLock(); });
        automation.setTemperament (2);
        EXPECT_EQ (engine.getDegreeCount(), 12) << "the engine's lock was free";
        EXPECT_EQ (tables.getRebuiltDegreeCount(), 5);
        EXPECT_FALSE (automation.installPending());
    }

    EXPECT_TRUE (automation.installPending());
    EXPECT_EQ (tables.copyFlags(), std::vector<bool> (12, true));
}

TEST_F (TuningAutomationTest, WaitingInstallIsCompleteOnReturn)
{
    {
        LockHolder holder ([this] { return engine.holdScaleLock(); });
        automation.setTemperament (4);
        automation.setMasterTune (450.0);
    }

    automation.installPendingWaiting();
    EXPECT_EQ (engine.getTemperamentIndex(), 4);

    TuningEngine reference;
    reference.setTemperament (4);
    reference.setMasterTune (450.0);
    EXPECT_EQ (engine.getNoteFrequencies(), reference.getNoteFrequencies());
}

// A reader still holding the record a writer would fill next makes trySync() give up rather
// than wait; sync() on the message thread waits for it.
TEST (EnabledDegreeTablesTrySync, GivesUpWhileAReaderHoldsTheUnpublishedRecord)
{
    EnabledDegreeTables tables;
    tables.rebuild (12);

    {
        const auto reader = tables.read();
        tables.rebuild (12);    // the reader's record is now the unpublished one
        EXPECT_FALSE (tables.trySync (5));
        EXPECT_EQ (tables.getRebuiltDegreeCount(), 12);
    }

    EXPECT_TRUE (tables.trySync (5));
    EXPECT_EQ (tables.copyTable().degreeCount, 5);
    EXPECT_TRUE (tables.trySync (5)) << "nothing to do is done";
}
} // namespace
