#include "BaselineReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace bench {

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            std::string name = run.benchmark_name();
            // Hand-overs between threads compare by wall-clock time.
            const std::string realTime = "/real_time";
            const bool byRealTime = name.size() > realTime.size() && name.ends_with(realTime);
            if (byRealTime)
                name.resize(name.size() - realTime.size());
            const auto slash = name.rfind('/');
            if (slash == std::string::npos)
                continue;
            times_[name.substr(0, slash)][name.substr(slash + 1)] =
                byRealTime ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
        }
    }

    void printRatios() const
    {
        for (const auto& [name, sides] : times_) {
            const auto baseline = sides.find("baseline");
            const auto ours = sides.find("ours");
            if (baseline == sides.end() || ours == sides.end() || ours->second <= 0)
                continue;
            std::printf("%s: ours takes %.2fx the baseline's time\n", name.c_str(), ours->second / baseline->second);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> times_;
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
