// The browser's lists at sizes a large collection reaches.
// - One folder of 10,000 WAV files as the files tab lists it: every entry
//   read, kept unless hidden, kind by extension and a look inside, sized,
//   dated and sorted. The baseline is the least such a listing costs:
//   readdir, fstatat without following links and a sort of the names.
// - A new search result of 100,000 items given to the result list while
//   10,000 of them are selected, which it keeps by item. The baseline sorts
//   the 100,000 item ids once.

#include "BaselineReporter.h"
#include "SilentWav.h"
#include "formats/files/BPath.h"
#include "tessaroui/frontend/BrowserFileListing.h"
#include "tessaroui/widgets/BrowserResultsList.h"
#include "tslibs/attributedb/Query.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int32_t kFiles = 10000;
constexpr int32_t kResultItems = 100000;
constexpr int32_t kSelectedItems = 10000;

struct WavFolder {
    WavFolder()
    {
        folder = fs::temp_directory_path() / ("tessaro-listing-bench-" + std::to_string(getpid()));
        fs::create_directories(folder);
        const std::string bytes = bench::SilentWavBytes(64, 1);
        for (int32_t i = 0; i < kFiles; ++i)
            std::ofstream(folder / ("take " + std::to_string(i) + ".wav"), std::ios::binary) << bytes;
    }
    ~WavFolder()
    {
        std::error_code error;
        fs::remove_all(folder, error);
    }
    fs::path folder;
};

WavFolder& Folder()
{
    static WavFolder folder;
    return folder;
}

void plainListing(benchmark::State& state)
{
    const std::string path = Folder().folder.string();
    for (auto _ : state) {
        std::vector<std::pair<std::string, uint64_t>> entries;
        DIR* dir = opendir(path.c_str());
        if (dir == nullptr) {
            state.SkipWithError("the folder cannot be read");
            return;
        }
        const int fd = dirfd(dir);
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            struct stat info {};
            if (fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            entries.emplace_back(entry->d_name, uint64_t(info.st_size));
        }
        closedir(dir);
        std::sort(entries.begin(), entries.end());
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void browserListing(benchmark::State& state)
{
    const BPath folder = BPath::FromFileSystemPath(Folder().folder, true);
    for (auto _ : state) {
        std::vector<FileListEntry> entries;
        bool withTempo = false;
        if (!ListFolderEntries(folder, true, entries, withTempo) || entries.size() != size_t(kFiles)) {
            state.SkipWithError("the folder did not list");
            return;
        }
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

// Item ids as a database hands them out: unique, in no order.
std::vector<int32_t> ResultItems()
{
    std::vector<int32_t> items(kResultItems);
    for (int32_t i = 0; i < kResultItems; ++i) items[size_t(i)] = 3 * i + 7;
    std::shuffle(items.begin(), items.end(), std::mt19937(42));
    return items;
}

void sortedIds(benchmark::State& state)
{
    const std::vector<int32_t> items = ResultItems();
    for (auto _ : state) {
        std::vector<int32_t> sorted = items;
        std::sort(sorted.begin(), sorted.end());
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * kResultItems);
}

void newResultKeepingTheSelection(benchmark::State& state)
{
    const auto result = std::make_shared<OV::DB::VectorWorker>(ResultItems(), false);
    BRWS::BrowserResultsList list;
    list.setRect({0, 0, 600, 400});
    list.SetResults(result);
    for (int32_t row = 0; row < kResultItems; row += kResultItems / kSelectedItems) list.storeRowSelected(row, true);
    for (auto _ : state) list.SetResults(result);
    std::vector<int32_t> selected;
    list.GetSelectedItems(selected);
    if (selected.size() != size_t(kSelectedItems)) state.SkipWithError("the selection was not kept");
    state.SetItemsProcessed(state.iterations() * kResultItems);
}

} // namespace

BENCHMARK(plainListing)->Name("listing 10000 WAVs/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(browserListing)->Name("listing 10000 WAVs/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(sortedIds)
    ->Name("new result of 100000 items, 10000 selected/baseline")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(newResultKeepingTheSelection)
    ->Name("new result of 100000 items, 10000 selected/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv); }
