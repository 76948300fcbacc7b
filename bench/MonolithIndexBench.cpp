// Looking items up in a large library container: 10,000 look-ups in a container
// of 50,000 items through the index against scanning its directories for each,
// and opening the index from its side-car file against scanning the container.

#include "BaselineReporter.h"
#include "formats/files/BFile.h"
#include "formats/files/BMonolith.h"
#include "formats/files/BMonolithWriter.h"
#include "formats/files/MonolithIndex.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Builds a temporary container of 100 folders with 500 items each and times two pairs of
// benchmarks on it. The first pair runs the same 10,000 prepared paths through a plain scanning
// reader and through one that knows the container's path. The second pair times a scan of the
// whole tree against opening the index with a current side-car. All four share one container,
// which is built on first use, before any timed loop starts, and deleted when the process exits.
constexpr int kFolders = 100;
constexpr int kItemsPerFolder = 500;
constexpr int kLookups = 10000;

struct Library {
    std::filesystem::path folder;
    BPath container;
    std::vector<BPath> inner;

    Library()
    {
        // The process id in the name keeps two runs at the same time out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("tessaro-index-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        // The temporary stream closes at the end of this statement, so the 16 bytes are on file
        // before the writer is given the path. Every item uses this one small file, which keeps
        // the container mostly directory data.
        std::ofstream(folder / "data", std::ios::binary) << std::string(16, 'd');
        BMonolithWriter writer;
        for (int f = 0; f < kFolders; ++f) {
            BMonolithFolder* sub = writer.Root().AddFolder("Folder " + std::to_string(f));
            for (int i = 0; i < kItemsPerFolder; ++i)
                sub->AddItem(BMonolith::kKindSample, "Sample " + std::to_string(i) + ".wav", folder / "data",
                             BMonolith::kRecordWav);
        }
        writer.Write(folder / "library.qzx", nullptr, 0);
        container = BPath::FromFileSystemPath(folder / "library.qzx");
        // Spread over the folders and items, some asked in other letter case.
        for (int n = 0; n < kLookups; ++n) {
            BPath path;
            const int f = (n * 37) % kFolders;
            // For n = 3 this gives folder 111 % 100 = 11 and item 23757 % 500 = 257, asked as
            // "SAMPLE 257.wav". The pairs repeat after 500 look-ups, so each of 500 items is asked
            // for 20 times.
            const int i = (n * 7919) % kItemsPerFolder;
            path.AddElement("Folder " + std::to_string(f), kPathFolder);
            path.AddElement((n % 3 == 0 ? "SAMPLE " : "Sample ") + std::to_string(i) + ".wav", kPathFile);
            inner.push_back(path);
        }
    }
    ~Library()
    {
        // The overload with an error code does not throw, which matters in a destructor that runs
        // during static teardown.
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
};

Library& library()
{
    static Library instance;
    return instance;
}

void lookups(benchmark::State& state, BMonolith::MonolithBase& reader)
{
    Library& lib = library();
    BFile file;
    file.Open(lib.container, false, false, BFileBase::kAnyType, nullptr, nullptr);
    for (auto _ : state) {
        int found = 0;
        for (const BPath& inner : lib.inner) {
            uint32_t offset = 0;
            found += reader.Locate(file, inner, offset) ? 1 : 0;
        }
        // Every path names an item that was written, so a lower count means that the time measured
        // was not that of 10,000 successful look-ups.
        if (found != kLookups)
            state.SkipWithError("an item was not found");
        benchmark::DoNotOptimize(found);
    }
}

void scannedLookups(benchmark::State& state)
{
    BMonolith::MonolithBase scanner;
    lookups(state, scanner);
}

void indexedLookups(benchmark::State& state)
{
    BMonolith::Monolith reader;
    reader.SetContainerPath(library().container);
    lookups(state, reader);
}

void scannedOpen(benchmark::State& state)
{
    BFile file;
    file.Open(library().container, false, false, BFileBase::kAnyType, nullptr, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(MonolithIndex::ScanTree(file, 0));
}

void sideCarOpen(benchmark::State& state)
{
    BFile file;
    file.Open(library().container, false, false, BFileBase::kAnyType, nullptr, nullptr);
    // An error set before the loop keeps the loop from running, so no time is reported without a
    // current side-car.
    if (!IsMonolithIndexCacheCurrent(library().container))
        state.SkipWithError("no current side-car");
    for (auto _ : state) {
        // Clearing first makes each iteration open the index anew instead of meeting the one left
        // by the iteration before. The clearing is part of the measured time.
        MonolithIndex::Clear();
        MonolithIndex::EnsureBuilt(file, library().container);
    }
}

} // namespace

BENCHMARK(scannedLookups)->Name("10000 look-ups in a 50000-item container/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(indexedLookups)->Name("10000 look-ups in a 50000-item container/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(scannedOpen)->Name("indexing a 50000-item container/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(sideCarOpen)->Name("indexing a 50000-item container/ours")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
