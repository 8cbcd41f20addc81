#pragma once

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <functional>

namespace tessavine::bench
{

/** The main of a benchmark program that needs JUCE running: reads the benchmark options,
    calls beforeRuns (to build what every run shares or register benchmarks), runs them and
    reports through the given reporter (the console's when null). Returns the exit code.
*/
inline int runBenchmarksWithJuce (int argc, char** argv, const std::function<void()>& beforeRuns = {},
                                  benchmark::BenchmarkReporter* reporter = nullptr)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    if (beforeRuns)
        beforeRuns();

    benchmark::RunSpecifiedBenchmarks (reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace tessavine::bench
