#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace tessavine::bench
{

/** The console report, remembering each benchmark's real time per iteration so that a program
    can print ratios of its runs afterwards.
*/
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (auto& run : runs)
            if (run.run_type == Run::RT_Iteration && ! run.error_occurred && run.iterations > 0)
                seconds[run.benchmark_name()] = run.real_accumulated_time / (double) run.iterations;
    }

    /** Seconds per iteration of the named run (such as "Bank/Fast/3"), or 0 if it did not run. */
    double secondsOf (const std::string& name) const
    {
        const auto found = seconds.find (name + "/real_time");
        return found != seconds.end() ? found->second : 0.0;
    }

private:
    std::map<std::string, double> seconds;
};

} // namespace tessavine::bench
