// Texts that grow with the tuning: the state's cents list, a whole state save, the Scala
// writers with many degrees and with a long scale name. Each is measured at two sizes ten
// times apart; a text built in linear time takes about ten times as long at the larger
// size, so the report ends with the large / small ratio of each (about 10; quadratic
// building gave 100 and more).

#include "processor/PluginProcessor.h"
#include "processor/PluginState.h"
#include "tuning/ScalaFiles.h"

#include <benchmark/benchmark.h>

#include "JuceBenchmarkMain.h"
#include "RecordingReporter.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace tessavine;

namespace
{
std::vector<double> cents (int64_t count)
{
    std::vector<double> list { 0.0 };

    for (int64_t i = 1; i <= count; ++i)
        list.push_back (1200.0 * (double) i / (double) count + 0.123456);

    return list;
}

// A name of the given length in bytes, with a line break now and then for the writers to replace.
juce::String longName (int64_t bytes)
{
    std::string text ((size_t) bytes, 'a');

    for (size_t i = 0; i < text.size(); i += 97)
        text[i] = '\n';

    return juce::String (text);
}

void centsListText (benchmark::State& state)
{
    const auto list = cents (state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (PluginState::formatCentsList (list));
}

void saveState (benchmark::State& state)
{
    TessavineAudioProcessor processor;
    processor.getTuning().applyScale (cents (state.range (0)), "Many degrees");
    juce::MemoryBlock block;

    for (auto _ : state)
    {
        processor.getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }

    state.counters["bytes"] = (double) block.getSize();
}

void sclText (benchmark::State& state)
{
    const auto list = cents (state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (scala::writeSclText ("Many degrees", (int) list.size() - 1, list));
}

void sclTextWithLongDescription (benchmark::State& state)
{
    const auto name = longName (state.range (0));
    const std::vector<double> list { 0.0, 701.955, 1200.0 };

    for (auto _ : state)
        benchmark::DoNotOptimize (scala::writeSclText (name, 2, list));
}

void kbmTextWithLongName (benchmark::State& state)
{
    const auto name = longName (state.range (0));
    scala::KeyboardMappingFileContents mapping;

    for (auto _ : state)
        benchmark::DoNotOptimize (scala::writeKbmText (name, mapping));
}
} // namespace

BENCHMARK (centsListText)->Name ("CentsList")->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (saveState)->Name ("SaveState")->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (sclText)->Name ("SclText")->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (sclTextWithLongDescription)->Name ("SclDescriptionBytes")->Arg (90000)->Arg (900000)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (kbmTextWithLongName)->Name ("KbmNameBytes")->Arg (90000)->Arg (900000)->Unit (benchmark::kMillisecond)->UseRealTime();

//==============================================================================
// Prints the console report, then the large / small time ratio of every benchmark above.
class RatioReporter : public bench::RecordingReporter
{
public:
    void printRatios() const
    {
        const struct { const char* name; const char* small; const char* large; } pairs[] {
            { "CentsList", "10000", "100000" },
            { "SaveState", "10000", "100000" },
            { "SclText", "10000", "100000" },
            { "SclDescriptionBytes", "90000", "900000" },
            { "KbmNameBytes", "90000", "900000" },
        };

        for (const auto& pair : pairs)
        {
            const auto small = secondsOf (std::string (pair.name) + "/" + pair.small);
            const auto large = secondsOf (std::string (pair.name) + "/" + pair.large);

            if (small > 0.0 && large > 0.0)
                std::printf ("%-20s %7s: %9.3f ms   %7s: %9.3f ms   ratio %6.1f (linear: about 10)\n",
                             pair.name, pair.small, small * 1.0e3, pair.large, large * 1.0e3, large / small);
        }
    }

};

int main (int argc, char** argv)
{
    RatioReporter reporter;
    const auto result = tessavine::bench::runBenchmarksWithJuce (argc, argv, {}, &reporter);

    if (result == 0)
        reporter.printRatios();

    return result;
}
