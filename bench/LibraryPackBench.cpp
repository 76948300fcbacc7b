// Packing a library's samples: 500 small samples gathered into a sample
// monolith, against copying the same files one by one with the file layer's
// copy.

#include "BaselineReporter.h"
#include "formats/files/BFilePathOps.h"
#include "formats/files/BPath.h"
#include "formats/files/SampleMonoliths.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Times two ways of gathering the same 500 files: a copy of each one, and a pack into monolith
// parts. Both benchmarks take their sources from one Library, which is built on first use and
// deletes its folder at exit. They write to separate subfolders, Copy and Packed, so neither
// disturbs the sources or the other's output.
constexpr int kSamples = 500;

// A folder of 500 small WAV-named files (8 KiB each), made once.
struct Library {
    Library()
    {
        // An unset or empty TMPDIR falls back to /tmp; an empty one would otherwise give a path
        // relative to the working directory.
        const char* temp = std::getenv("TMPDIR");
        root = fs::path(temp != nullptr && *temp != '\0' ? temp : "/tmp") /
               ("tessaro-pack-bench-" + std::to_string(::getpid()));
        fs::create_directories(root / "Samples");
        fs::create_directories(root / "Copy");
        fs::create_directories(root / "Packed" / "Samples");
        const std::string bytes(8192, 'x');
        for (int i = 0; i < kSamples; ++i) {
            samples.push_back(root / "Samples" / ("sample" + std::to_string(i) + ".wav"));
            std::ofstream(samples.back(), std::ios::binary) << bytes;
        }
    }
    ~Library()
    {
        std::error_code error;
        fs::remove_all(root, error);
    }
    fs::path root;
    std::vector<fs::path> samples;
};

Library& library()
{
    static Library made;
    return made;
}

void CopyEachFile(benchmark::State& state)
{
    // Taken before the loop, so making the files isn't timed. The destination names repeat, so
    // passes after the first meet files that already exist.
    Library& lib = library();
    for (auto _ : state)
        for (const fs::path& sample : lib.samples)
            benchmark::DoNotOptimize(CopyFileFrom(BPath::FromFileSystemPath(lib.root / "Copy" / sample.filename()),
                                                  BPath::FromFileSystemPath(sample)));
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
}

void PackIntoMonolith(benchmark::State& state)
{
    Library& lib = library();
    const fs::path destination = lib.root / "Packed";
    for (auto _ : state) {
        // Planning is timed along with writing, as part of what a pack costs. The input is 500 x
        // 8192 = 4,096,000 bytes, and each part of the plan gets its own file, numbered from 0.
        const packaging::SamplePartPlan plan = packaging::PlanSampleParts(lib.samples, packaging::kSampleMonolithLimit);
        for (size_t n = 0; n < plan.parts.size(); ++n)
            benchmark::DoNotOptimize(
                packaging::WriteSampleMonolith(plan.parts[n], packaging::SampleMonolithPath(destination, "Lib", int(n))));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
}

BENCHMARK(CopyEachFile)->Name("packing 500 small samples/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(PackIntoMonolith)->Name("packing 500 small samples/ours")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
