#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "tuning/TuningEngine.h"

#include <functional>

/*
    The parameter listener runs the scalar setters and setTemperament on the audio
    thread when a host automates them. These tests count the heap calls of the calling
    thread around those setters.
*/

using namespace tessavine;

namespace
{
template <typename Action>
long countHeapCalls (Action&& action)
{
    const ScopedAllocationCount count;
    action();
    return count.getAllocations() + count.getDeallocations();
}
} // namespace

TEST (TuningEngineAllocation, AutomatedSettersNeitherAllocateNorFree)
{
    if (! allocationCountingAvailable)
        GTEST_SKIP() << "heap calls are not counted in sanitizer trees";

    TuningEngine engine;

    // A user scale with its own name, installed from elsewhere first: replacing it must not free it here.
    engine.setScale ({ 0, 90, 190, 310, 390, 500, 590, 700, 790, 890, 1000, 1090, 1200 }, juce::String ("User ") + juce::String (42));
    engine.setTonic (3);

    struct Case { const char* what; std::function<void()> action; };

    const Case cases[] {
        { "temperament 8",        [&] { engine.setTemperament (defaultTemperamentIndex); } },
        { "temperament 9",        [&] { engine.setTemperament (9); } },
        { "temperament 0",        [&] { engine.setTemperament (0); } },
        { "temperament 10",       [&] { engine.setTemperament (10); } },
        { "temperament 1",        [&] { engine.setTemperament (1); } },
        { "temperament 42",       [&] { engine.setTemperament (42); } },
        { "master tune",          [&] { engine.setMasterTune (445.0); } },
        { "octave stretch",       [&] { engine.setOctaveStretch (1.02f); } },
        { "pitch-bend range",     [&] { engine.setPitchBendRange (12.0f); } },
        { "tonic",                [&] { engine.setTonic (5); } },
        { "note lookup",          [&] { juce::ignoreUnused (engine.getNoteFrequency (60)); } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (countHeapCalls (c.action), 0) << c.what;

    // The count works: installing a new scale does allocate.
    EXPECT_GT (countHeapCalls ([&] { engine.setScale ({ 0, 1200 }, "Octave"); }), 0);
}

TEST (TuningEngineAllocation, TemperamentAfterALargeScaleReusesItsStorage)
{
    if (! allocationCountingAvailable)
        GTEST_SKIP() << "heap calls are not counted in sanitizer trees";

    TuningEngine engine;
    std::vector<double> large;

    for (int i = 0; i <= 200; ++i)
        large.push_back (6.0 * i);

    engine.setScale (large, "Large");
    engine.setTonic (7);

    EXPECT_EQ (countHeapCalls ([&] { engine.setTemperament (4); }), 0);
    EXPECT_EQ (engine.getDegreeCount(), 12);
}
