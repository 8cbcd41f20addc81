/*
 * Times the tuning engine's hot operations: per-note frequency lookup, master-tune changes, a
 * rebuild under a keyboard mapping, temperament switches, loading embedded library tunings and
 * reading the intervals. Each benchmark sets up its own engine once and then repeats just the
 * operation being measured.
 */
#include <benchmark/benchmark.h>

#include "tuning/TuningEngine.h"
#include "tuning/TuningLibrary.h"

using namespace tessavine;

// What a voice pays per chord note at note start.
static void BM_NoteLookup (benchmark::State& state)
{
    TuningEngine engine;
    engine.setTemperament (defaultTemperamentIndex);
    int note = 0;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (engine.getNoteFrequency (note));
        // Stepping by 7 and masking with 127 keeps the note in 0–127 and, since 7 and 128 share no
        // factor, visits all 128 notes (0, 7, …, 126, 5, …).
        note = (note + 7) & 127;
    }
}
BENCHMARK (BM_NoteLookup);

// A host automating master tune: one plain or scale-based rebuild per change.
static void BM_MasterTuneChange (benchmark::State& state)
{
    TuningEngine engine;
    engine.setTemperament ((int) state.range (0));
    bool up = false;

    for (auto _ : state)
    {
        // Alternating between 439 and 441 Hz makes every call a real change.
        engine.setMasterTune (up ? 441.0 : 439.0);
        up = ! up;
    }
}
// The two temperament indices are measured separately, 0 and 8.
BENCHMARK (BM_MasterTuneChange)->Arg (0)->Arg (8)->ArgName ("temperament");

static void BM_MappedRebuild (benchmark::State& state)
{
    TuningEngine engine;
    engine.setTemperament (defaultTemperamentIndex);
    engine.setTonic (2);

    KeyboardMapping mapping;
    mapping.keys = { 0, -1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    engine.setKeyboardMapping (mapping);

    // The mapping and tonic are fixed, so each iteration repeats the same full rebuild.
    for (auto _ : state)
        engine.rebuildFrequencyTable();
}
BENCHMARK (BM_MappedRebuild);

// Host automation of the temperament choice: no allocation on this path.
static void BM_TemperamentChange (benchmark::State& state)
{
    TuningEngine engine;
    int row = 1;

    for (auto _ : state)
    {
        engine.setTemperament (row);
        // The row cycles through 1 to 9 and wraps: 9 % 9 + 1 = 1.
        row = row % 9 + 1;
    }
}
BENCHMARK (BM_TemperamentChange);

static void BM_LoadLibraryTuning (benchmark::State& state)
{
    TuningEngine engine;
    bool flip = false;

    for (auto _ : state)
    {
        // Alternating between two different tunings makes every iteration a real load.
        loadEmbeddedTuning (engine, flip ? "just/partch43" : "edo/31");
        flip = ! flip;
    }
}
BENCHMARK (BM_LoadLibraryTuning);

static void BM_GetIntervals (benchmark::State& state)
{
    TuningEngine engine;
    engine.setTemperament (defaultTemperamentIndex);

    for (auto _ : state)
        benchmark::DoNotOptimize (engine.getIntervals());
}
BENCHMARK (BM_GetIntervals);

BENCHMARK_MAIN();
