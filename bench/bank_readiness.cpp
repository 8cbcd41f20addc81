// How soon the wavetable bank that the sound uses is ready in real time, where the voices keep
// playing the bank they have until the background build has made the selected one.
//
// "Processor": from prepareToPlay of the first instance in the process, with "Wavetable A" on
// "Deep Haze" (bank 19, the last in index order), until that bank is ready, and until all are.
// It runs once per process, first, while only bank 0 exists.
//
// "Store": the same build in a fresh store each time, with bank 19 requested first or not at
// all (plain index order), and with bank 17 chosen 20 ms into a build that has already begun.

#include "common/Parameters.h"
#include "processor/PluginProcessor.h"
#include "synth/WavetableBanks.h"

#include <benchmark/benchmark.h>

#if defined (__GLIBC__)
 #include <malloc.h>
#endif

#include <chrono>
#include <memory>
#include <thread>

using namespace tessavine;

namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

template <typename Ready>
double secondsUntil (Clock::time_point start, Ready&& isReady)
{
    while (! isReady())
        std::this_thread::sleep_for (std::chrono::microseconds (200));

    return secondsSince (start);
}

void releaseFreedMemory()
{
   #if defined (__GLIBC__)
    malloc_trim (0);
   #endif
}

void processorSelectedBank (benchmark::State& state)
{
    constexpr int selected = 19;

    for (auto _ : state)
    {
        if (WavetableBanks::isBankReady (selected))
        {
            state.SkipWithError ("the banks exist already: run this benchmark first, in a process of its own");
            break;
        }

        TessavineAudioProcessor processor;
        auto* bank = processor.getParameterTree().getParameter (tessavine::parameterId (tessavine::Parameter::wavetableBank));
        bank->setValueNotifyingHost (bank->convertTo0to1 ((float) selected));
        processor.setRateAndBufferSizeDetails (48000.0, 512);

        const auto start = Clock::now();
        processor.prepareToPlay (48000.0, 512);
        const auto selectedReady = secondsUntil (start, [] { return WavetableBanks::isBankReady (selected); });

        const auto allReady = secondsUntil (start, []
        {
            for (int i = 0; i < WavetableBanks::numBanks; ++i)
                if (! WavetableBanks::isBankReady (i))
                    return false;
            return true;
        });

        state.SetIterationTime (selectedReady);
        state.counters["allBanksMs"] = allReady * 1.0e3;
    }
}

// A background build into a fresh store, as the processor starts it; `choose` runs on this
// thread while the build goes on and returns the moment from which the wait is measured.
template <typename Choose>
void storeBuild (benchmark::State& state, int awaited, Choose&& choose)
{
    releaseFreedMemory();

    for (auto _ : state)
    {
        auto store = std::make_unique<WavetableBankStore>();
        const auto buildStart = Clock::now();
        const auto from = choose (*store, [&] { return std::thread ([&] { store->prewarmAllBanks (WavetableBankStore::getDefaultBuildThreadCount()); }); });
        state.SetIterationTime (secondsUntil (from.first, [&] { return store->isBankReady (awaited); }));

        from.second->join();
        state.counters["allBanksMs"] = secondsSince (buildStart) * 1.0e3;

        store.reset();
        releaseFreedMemory();
    }
}

void storeSelectedFirst (benchmark::State& state)
{
    storeBuild (state, 19, [] (WavetableBankStore& store, auto startBuild)
    {
        const auto from = Clock::now();
        store.requestBank (19);
        return std::pair { from, std::make_unique<std::thread> (startBuild()) };
    });
}

void storeIndexOrder (benchmark::State& state)
{
    storeBuild (state, 19, [] (WavetableBankStore&, auto startBuild)
    {
        const auto from = Clock::now();
        return std::pair { from, std::make_unique<std::thread> (startBuild()) };
    });
}

void storeChosenDuringTheBuild (benchmark::State& state)
{
    storeBuild (state, 17, [] (WavetableBankStore& store, auto startBuild)
    {
        auto thread = std::make_unique<std::thread> (startBuild());
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        const auto from = Clock::now();
        store.requestBank (17);
        return std::pair { from, std::move (thread) };
    });
}
} // namespace

BENCHMARK (processorSelectedBank)->Name ("SelectedBankReady/Processor/FromPrepareToPlay")
    ->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (storeSelectedFirst)->Name ("SelectedBankReady/Store/RequestedFirst")
    ->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (storeIndexOrder)->Name ("SelectedBankReady/Store/IndexOrder")
    ->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (storeChosenDuringTheBuild)->Name ("SelectedBankReady/Store/ChosenAfter20ms")
    ->UseManualTime()->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
