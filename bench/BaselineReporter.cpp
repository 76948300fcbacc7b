/*
 * Runs the registered benchmarks through a console reporter that also keeps their times, then
 * prints how the two sides of each pair compare. The library hands finished runs to ReportRuns,
 * which splits each name at its last slash into case and side and files the time in a map.
 * printRatios reads that map afterwards and divides the medians, so it must follow the run.
 */
#include "BaselineReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

namespace {

// The times of one side: each repetition's, and the library's own median
// where only aggregates are reported.
struct SideTimes {
    std::vector<double> repetitions;
    double reportedMedian = 0.0;

    double median() const
    {
        // Without any times this is 0, which printRatios skips.
        if (repetitions.empty())
            return reportedMedian;
        std::vector<double> sorted = repetitions;
        std::sort(sorted.begin(), sorted.end());
        const size_t middle = sorted.size() / 2;
        // An even count takes the mean of the middle two: 1, 2, 3, 4 gives 2.5.
        return sorted.size() % 2 != 0 ? sorted[middle] : 0.5 * (sorted[middle - 1] + sorted[middle]);
    }
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            // Mean and deviation would otherwise be filed as if they were times of the case.
            if (run.error_occurred || (aggregate && run.aggregate_name != "median"))
                continue;
            // Without the aggregate's suffix: every repetition of a case has one name.
            std::string name = run.run_name.str();
            // Hand-overs between threads compare by wall-clock time.
            const std::string realTime = "/real_time";
            const bool byRealTime = name.size() > realTime.size() && name.ends_with(realTime);
            if (byRealTime)
                name.resize(name.size() - realTime.size());
            // The last slash, so a case name may hold slashes itself. "listing/ours/real_time" has
            // lost its ending by now and splits into "listing" and "ours".
            const auto slash = name.rfind('/');
            if (slash == std::string::npos)
                continue;
            // The time is per iteration in the benchmark's own unit, so both sides of a pair must
            // be registered with the same one.
            const double time = byRealTime ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
            SideTimes& side = times_[name.substr(0, slash)][name.substr(slash + 1)];
            if (aggregate)
                side.reportedMedian = time;
            else
                side.repetitions.push_back(time);
        }
    }

    void printRatios() const
    {
        for (const auto& [name, sides] : times_) {
            const auto baseline = sides.find("baseline");
            const auto ours = sides.find("ours");
            if (baseline == sides.end() || ours == sides.end())
                continue;
            const double base = baseline->second.median();
            const double own = ours->second.median();
            if (base <= 0 || own <= 0)
                continue;
            // The smaller count, as one side may have failed repetitions. It is 0 when only
            // aggregates were reported.
            const size_t count = std::min(baseline->second.repetitions.size(), ours->second.repetitions.size());
            if (count > 1)
                std::printf("%s: ours takes %.2fx the baseline's time (medians of %zu repetitions)\n", name.c_str(),
                            own / base, count);
            else
                std::printf("%s: ours takes %.2fx the baseline's time\n", name.c_str(), own / base);
        }
    }

private:
    std::map<std::string, std::map<std::string, SideTimes>> times_;
};

} // namespace

int runWithRatios(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
