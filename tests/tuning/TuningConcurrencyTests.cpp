#include <gtest/gtest.h>

#include "tuning/TuningEngine.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

using namespace tessavine;

/*
    Readers of the note table and of the cents list run against writers of the scale,
    tonic, temperament and master tune. Built in the ThreadSanitizer tree these tests
    show that every access is well defined; in every tree they check that readers only
    ever see whole lists and usable frequencies, and that the table ends at the state
    the last changes left.
*/

namespace
{
bool sameList (const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size()
        && (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (double)) == 0);
}

const std::vector<std::vector<double>>& scalesToInstall()
{
    static const std::vector<std::vector<double>> scales {
        { 0, 240, 480, 720, 960, 1200 },
        { 0, 111.7, 203.9, 315.6, 386.3, 498, 582.5, 702, 813.7, 884.4, 968.8, 1088.3, 1200 },
        { 0, 146.3, 292.6, 438.9, 585.2, 731.5, 877.8, 1024.1, 1170.4, 1316.7, 1463, 1609.3, 1755.6, 1901.955 },
        { 0, 50, std::numeric_limits<double>::quiet_NaN(), 150, 1200 },
        { 0, 100, 1e300 },
        { 0, 33, 66, 100, 133, 166, 200, 233, 266, 300, 333, 366, 400, 433, 466, 500, 533, 566, 600, 633,
          666, 700, 733, 766, 800, 833, 866, 900, 933, 966, 1000, 1033, 1066, 1100, 1133, 1166, 1200 },
    };

    return scales;
}

/** Every list a reader may legitimately see: the installed scales and the temperament rows. */
std::vector<std::vector<double>> publishableLists (const std::vector<double>& initial)
{
    auto lists = scalesToInstall();
    lists.push_back (initial);

    for (const auto& row : temperamentPresets)
    {
        std::vector<double> list (row.cents, row.cents + row.count);
        list.push_back (row.period);
        lists.push_back (list);
    }

    return lists;
}

struct Scenario
{
    const char* name;
    bool withMapping;
};

KeyboardMapping sparseMapping()
{
    KeyboardMapping mapping;
    mapping.mapSize = 12;
    mapping.keys = { 0, -1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    mapping.referenceNote = 69;
    mapping.firstNote = 12;
    mapping.lastNote = 115;
    return mapping;
}

void PrintTo (const Scenario& scenario, std::ostream* os) { *os << scenario.name; }

/** The table a fresh engine computes once brought, alone, to the state the given one reports. */
std::array<double, TuningEngine::numNotes> tableOfFreshEngineInTheSameState (const TuningEngine& engine)
{
    TuningEngine reference;
    const auto mapping = engine.getKeyboardMapping();

    if (mapping.mappingEnabled)
        reference.setKeyboardMapping (mapping);

    if (engine.isCustomScaleEnabled())
        reference.setScale (engine.getIntervals(), "Reference");
    else
        reference.setTemperament (0);

    reference.setTonic (engine.getTonic());
    reference.setMasterTune (engine.getMasterTuneHz());
    reference.setOctaveStretch (engine.getOctaveStretch());
    return reference.getNoteFrequencies();
}

class TuningConcurrency : public ::testing::TestWithParam<Scenario> {};
} // namespace

TEST_P (TuningConcurrency, ReadersNeverSeeTornStateAndTheTableEndsAtTheLastChange)
{
    TuningEngine engine;
    engine.setTemperament (defaultTemperamentIndex);

    if (GetParam().withMapping)
        engine.setKeyboardMapping (sparseMapping());

    const auto lists = publishableLists (engine.getIntervals());

    std::atomic<int> writersRunning { 2 };
    std::atomic<int> badFrequencies { 0 };
    std::atomic<int> unknownLists { 0 };
    std::atomic<int> tableReads { 0 };
    std::atomic<int> listReads { 0 };

    // Writers start only once both readers run: on a loaded machine the readers could otherwise
    // be scheduled after the writers have finished, and read nothing.
    std::atomic<int> readersStarted { 0 };
    const auto waitForReaders = [&] { while (readersStarted.load() < 2) std::this_thread::yield(); };

    // Writer of whole scales and temperaments, as the page and the parameter listener do.
    std::thread scaleWriter ([&]
    {
        const auto& scales = scalesToInstall();
        waitForReaders();

        for (int i = 0; i < 600; ++i)
        {
            if (i % 3 == 0)
                engine.setTemperament ((i / 3) % 13 - 1);     // -1 and 11 are ignored
            else
                engine.setScale (scales[(size_t) i % scales.size()], "Scale " + juce::String (i));
        }

        writersRunning.fetch_sub (1);
    });

    // Writer of the scalars, as host automation and the tonic native do.
    std::thread scalarWriter ([&]
    {
        waitForReaders();

        for (int i = 0; i < 1500; ++i)
        {
            engine.setTonic (i % 12);
            engine.setMasterTune (i % 2 == 0 ? 432.0 : 445.0);

            if (i % 5 == 0)
                engine.setOctaveStretch (i % 10 == 0 ? 1.0f : 1.01f);
        }

        writersRunning.fetch_sub (1);
    });

    // A voice: table reads at note start, never waiting.
    std::thread tableReader ([&]
    {
        readersStarted.fetch_add (1);

        do
        {
            for (int note = 0; note < TuningEngine::numNotes; ++note)
            {
                const auto hz = engine.getNoteFrequency (note);

                if (! (std::isfinite (hz) && hz > 0.0))
                    badFrequencies.fetch_add (1);
            }

            tableReads.fetch_add (1);
        } while (writersRunning.load() > 0);
    });

    // State saving and the page: the cents list and the other shared fields.
    std::thread listReader ([&]
    {
        readersStarted.fetch_add (1);

        do
        {
            const auto list = engine.getIntervals();
            bool known = false;

            for (const auto& candidate : lists)
                known = known || sameList (list, candidate);

            if (! known)
                unknownLists.fetch_add (1);

            const auto size = engine.getDegreeCount();
            const auto tonic = engine.getTonic();
            const auto index = engine.getTemperamentIndex();

            if (size < 0 || tonic < 0 || tonic > 11 || index < 0 || index > 10)
                unknownLists.fetch_add (1);

            juce::ignoreUnused (engine.getScaleName(), engine.getMasterTuneHz(), engine.getOctaveStretch());
            listReads.fetch_add (1);
        } while (writersRunning.load() > 0);
    });

    scaleWriter.join();
    scalarWriter.join();
    tableReader.join();
    listReader.join();

    EXPECT_EQ (badFrequencies.load(), 0);
    EXPECT_EQ (unknownLists.load(), 0);
    EXPECT_GT (tableReads.load(), 0);
    EXPECT_GT (listReads.load(), 0);

    EXPECT_EQ (engine.getNoteFrequencies(), tableOfFreshEngineInTheSameState (engine));
}

INSTANTIATE_TEST_SUITE_P (TuningEngine, TuningConcurrency,
                          ::testing::Values (Scenario { "GeneralPath", false }, Scenario { "MappedPath", true }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
namespace
{
/** Runs two actions at the same moment, round after round, on two persistent threads. */
class SimultaneousPair
{
public:
    SimultaneousPair (std::function<void (int)> first, std::function<void (int)> second)
        : actions { std::move (first), std::move (second) }
    {
        for (int i = 0; i < 2; ++i)
            threads[i] = std::thread ([this, i] { run (i); });
    }

    ~SimultaneousPair()
    {
        quit.store (true);
        round.fetch_add (1);

        for (auto& t : threads)
            t.join();
    }

    /** Lets both actions run once with the given round number and returns when both are done. */
    void runRound()
    {
        finished.store (0);
        ready.store (0);
        round.fetch_add (1);

        while (finished.load() < 2)
            std::this_thread::yield();
    }

private:
    void run (int index)
    {
        int seen = 0;

        for (;;)
        {
            while (round.load() == seen)
                std::this_thread::yield();

            seen = round.load();

            if (quit.load())
                return;

            // Both arrive here before either goes on, so the two actions overlap.
            ready.fetch_add (1);

            while (ready.load() < 2)
                {}

            actions[index] (seen);
            finished.fetch_add (1);
        }
    }

    std::function<void (int)> actions[2];
    std::thread threads[2];
    std::atomic<int> round { 0 }, ready { 0 }, finished { 0 };
    std::atomic<bool> quit { false };
};

struct RacingCase
{
    const char* name;
    std::function<void (TuningEngine&, int)> first;
    std::function<void (TuningEngine&, int)> second;
};

void PrintTo (const RacingCase& racing, std::ostream* os) { *os << racing.name; }

class RacingChanges : public ::testing::TestWithParam<RacingCase> {};
} // namespace

TEST_P (RacingChanges, TableEndsAtTheFinalStateAfterEveryRound)
{
    const auto& c = GetParam();
    TuningEngine engine;
    engine.setTemperament (defaultTemperamentIndex);

    SimultaneousPair pair ([&] (int round) { c.first (engine, round); },
                           [&] (int round) { c.second (engine, round); });

    int mismatches = 0;

    for (int round = 0; round < 300; ++round)
    {
        pair.runRound();

        if (engine.getNoteFrequencies() != tableOfFreshEngineInTheSameState (engine))
            ++mismatches;
    }

    EXPECT_EQ (mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P (TuningEngine, RacingChanges, ::testing::Values (
    RacingCase { "MasterTuneAgainstStretch",
                 [] (TuningEngine& e, int r) { e.setMasterTune (r % 2 == 0 ? 432.0 : 446.0); },
                 [] (TuningEngine& e, int r) { e.setOctaveStretch (r % 2 == 0 ? 1.02f : 0.98f); } },
    RacingCase { "TemperamentAgainstMasterTune",
                 [] (TuningEngine& e, int r) { e.setTemperament (r % 2 == 0 ? 0 : 8); },
                 [] (TuningEngine& e, int r) { e.setMasterTune (r % 2 == 0 ? 432.0 : 446.0); } },
    RacingCase { "ScaleAgainstTonic",
                 [] (TuningEngine& e, int r) { e.setScale (r % 2 == 0 ? std::vector<double> { 0, 240, 480, 720, 960, 1200 }
                                                                      : std::vector<double> { 0, 100, 300, 1200 }, "Race"); },
                 [] (TuningEngine& e, int r) { e.setTonic (r % 12); } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (TuningConcurrency, ScaleTextAnnouncesAsManyPitchesAsItHolds)
{
    // Scales of different sizes, installed while the scale text is written: the announced
    // count must always be the number of pitch lines, or the file reads back cut short.
    TuningEngine engine;
    std::atomic<bool> writing { true };

    std::thread installer ([&]
    {
        const std::vector<double> small { 0, 700, 1200 };
        std::vector<double> large;

        for (int i = 0; i <= 24; ++i)
            large.push_back (50.0 * i);

        for (int i = 0; writing.load(); ++i)
        {
            if (i % 3 == 2)
                engine.setTemperament (9);
            else
                engine.setScale (i % 3 == 0 ? small : large, "Racing");
        }
    });

    int mismatches = 0;

    for (int i = 0; i < 5000; ++i)
    {
        juce::StringArray lines;
        lines.addLines (engine.createSclText());
        lines.removeEmptyStrings();

        // Two comment lines and the description precede the count.
        if (lines.size() < 4 || lines[3].getIntValue() != lines.size() - 4)
            ++mismatches;
    }

    writing.store (false);
    installer.join();

    EXPECT_EQ (mismatches, 0);
}
