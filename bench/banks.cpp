// Bank generation speed: the fast generator next to the literal one-sine-per-sample generator on
// the same bank, one bank and all twenty, on one thread and as the background task builds them.

#include "synth/WavetableBanks.h"

#include "../tests/synth/LiteralBankGenerator.h"

#include <benchmark/benchmark.h>

#include "RecordingReporter.h"

#if defined (__GLIBC__)
 #include <malloc.h>
#endif

#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace tessavine;

namespace
{
// Gives freed blocks back to the system, so that the next store faults in fresh pages as the
// first store of a process does, instead of reusing the allocator's cached memory.
void releaseFreedMemory()
{
   #if defined (__GLIBC__)
    malloc_trim (0);
   #endif
}

std::unique_ptr<float[]> makeBankBuffer()
{
    return std::unique_ptr<float[]> (new float[WavetableBanks::samplesPerBank]);
}

// The literal generator, for the ratio.
void literalBank (benchmark::State& state)
{
    const auto table = WavetableBanks::getPartialTable ((int) state.range (0));
    auto bank = makeBankBuffer();

    for (auto _ : state)
    {
        tessavine::test::literal::buildPartialBank (bank.get(), table.partials, table.size);
        benchmark::DoNotOptimize (bank.get());
        benchmark::ClobberMemory();
    }

    state.SetLabel (WavetableBanks::getBankName ((int) state.range (0)));
}

// The generator alone, into a block that is already in memory.
void fastBank (benchmark::State& state)
{
    const auto index = (int) state.range (0);
    auto bank = makeBankBuffer();
    WavetableBanks::buildBank (bank.get(), index);

    for (auto _ : state)
    {
        WavetableBanks::buildBank (bank.get(), index);
        benchmark::DoNotOptimize (bank.get());
        benchmark::ClobberMemory();
    }

    state.SetLabel (WavetableBanks::getBankName (index));
}

// What a first getBank costs: a fresh block (page faults included), generated and published.
// Freeing the store is not timed.
void storeGetBank (benchmark::State& state)
{
    releaseFreedMemory();

    for (auto _ : state)
    {
        auto store = std::make_unique<WavetableBankStore>();
        benchmark::DoNotOptimize (store->getBank ((int) state.range (0)));

        state.PauseTiming();
        store.reset();
        releaseFreedMemory();
        state.ResumeTiming();
    }
}

// All twenty banks into a fresh store with the given number of threads (0: the background
// task's default). Freeing the store is not timed.
void storeAllBanks (benchmark::State& state)
{
    const auto threads = state.range (0) > 0 ? (int) state.range (0) : WavetableBankStore::getDefaultBuildThreadCount();

    releaseFreedMemory();

    for (auto _ : state)
    {
        auto store = std::make_unique<WavetableBankStore>();
        store->prewarmAllBanks (threads);
        benchmark::DoNotOptimize (store->getBankIfReady (19));

        state.PauseTiming();
        store.reset();
        releaseFreedMemory();
        state.ResumeTiming();
    }

    state.SetLabel (std::to_string (threads) + " threads");
}

// All twenty banks generated one after the other into blocks already in memory.
void fastAllBanks (benchmark::State& state)
{
    auto bank = makeBankBuffer();

    for (auto _ : state)
    {
        for (int i = 0; i < WavetableBanks::numBanks; ++i)
        {
            WavetableBanks::buildBank (bank.get(), i);
            benchmark::DoNotOptimize (bank.get());
            benchmark::ClobberMemory();
        }
    }
}

BENCHMARK (literalBank)->Name ("Bank/Literal")->Arg (0)->Arg (2)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (fastBank)->Name ("Bank/Fast")->DenseRange (0, 19)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (storeGetBank)->Name ("Bank/FirstGetBank")->Arg (0)->Arg (2)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (fastAllBanks)->Name ("AllBanks/Generator")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (storeAllBanks)->Name ("AllBanks/Store")->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond)->UseRealTime();

//==============================================================================
// Prints the console report, then the literal / fast ratio of every bank measured both ways.
class RatioReporter : public bench::RecordingReporter
{
public:
    void printRatios() const
    {
        for (int i = 0; i < WavetableBanks::numBanks; ++i)
        {
            const auto literal = secondsOf ("Bank/Literal/" + std::to_string (i));

            if (literal <= 0.0)
                continue;

            if (const auto fast = secondsOf ("Bank/Fast/" + std::to_string (i)); fast > 0.0)
                std::printf ("%-20s literal %8.1f ms   generator alone %7.2f ms   ratio %6.1f\n",
                             WavetableBanks::getBankName (i), literal * 1.0e3, fast * 1.0e3, literal / fast);

            if (const auto first = secondsOf ("Bank/FirstGetBank/" + std::to_string (i)); first > 0.0)
                std::printf ("%-20s literal %8.1f ms   first getBank   %7.2f ms   ratio %6.1f\n",
                             WavetableBanks::getBankName (i), literal * 1.0e3, first * 1.0e3, literal / first);
        }
    }

};
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
