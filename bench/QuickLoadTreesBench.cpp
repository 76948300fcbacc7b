// The three quick-load lists built from 5,000 links, 1,000 multis, 1,000
// banks and 3,000 instruments, spread over folders ten deep in one branch:
// each folder read, each link resolved to its file and kept when the file is
// of the list's kind. The baseline lists the same folders with readdir and
// fstatat without following links.

#include "BaselineReporter.h"
#include "formats/files/BPath.h"
#include "tessaroui/browser/QuickLoadTree.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// QuickLoadFolders builds three folder trees of symbolic links once, with the files they point to
// in a separate folder beside them. Both benchmarks walk the same trees: plainListing counts
// entries through listFolder, while quickLoadTrees loads a QL::Tree per list and checks the number
// of leaves. The three arrays are parallel, and their index is also the kind passed to QL::Tree,
// so their order must agree.
constexpr std::array<const char*, 3> kListFolders = {"Multi", "Bank", "Instr"};
constexpr std::array<const char*, 3> kExtensions = {".qzm", ".qzb", ".qzi"};
constexpr std::array<int32_t, 3> kLinks = {1000, 1000, 3000};
constexpr int32_t kLinksPerFolder = 50;

struct QuickLoadFolders {
    QuickLoadFolders()
    {
        root = fs::temp_directory_path() / ("tessaro-quickload-bench-" + std::to_string(getpid()));
        const fs::path files = root / "files";
        fs::create_directories(files);
        for (size_t kind = 0; kind < kListFolders.size(); ++kind) {
            fs::path folder = root / kListFolders[kind];
            for (int32_t i = 0; i < kLinks[kind]; ++i) {
                // A new folder inside the last every 50 links, ten deep, then beside.
                if (i % kLinksPerFolder == 0)
                    folder = (i / kLinksPerFolder) % 10 == 0 ? root / kListFolders[kind] / ("Set " + std::to_string(i))
                                                            : folder / ("Part " + std::to_string(i));
                fs::create_directories(folder);
                // Numbers restart for each list, so the extension alone keeps names apart in the
                // shared files folder.
                const std::string name = "Patch " + std::to_string(i) + kExtensions[kind];
                std::ofstream(files / name) << "patch";
                fs::create_symlink(files / name, folder / name);
            }
        }
    }
    ~QuickLoadFolders()
    {
        std::error_code error;
        fs::remove_all(root, error);
    }
    fs::path root;
};

QuickLoadFolders& Folders()
{
    static QuickLoadFolders folders;
    return folders;
}

int64_t listFolder(const std::string& path)
{
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return 0;
    int64_t entries = 0;
    const int fd = dirfd(dir);
    std::vector<std::string> folders;
    while (const dirent* entry = readdir(dir)) {
        // This also drops the . and .. entries, without which the recursion would never end.
        if (entry->d_name[0] == '.') continue;
        struct stat info {};
        // Links are examined themselves, not their targets, so a link is never taken for a folder.
        // An entry that cannot be examined is left out of the count.
        if (fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        ++entries;
        if (S_ISDIR(info.st_mode)) folders.emplace_back(path + "/" + entry->d_name);
    }
    // Subfolders are visited only after closing this one, so a single directory is open at a time
    // however deep the tree.
    closedir(dir);
    for (const std::string& folder : folders) entries += listFolder(folder);
    return entries;
}

void plainListing(benchmark::State& state)
{
    for (auto _ : state) {
        int64_t entries = 0;
        for (const char* list : kListFolders) entries += listFolder((Folders().root / list).string());
        benchmark::DoNotOptimize(entries);
    }
    // Items are the 5000 links; the entries counted above also include the 100 folders.
    state.SetItemsProcessed(state.iterations() * 5000);
}

void quickLoadTrees(benchmark::State& state)
{
    for (auto _ : state) {
        size_t leaves = 0;
        for (int32_t kind = 0; kind < 3; ++kind) {
            QL::Tree tree(kind);
            tree.loadFolder(BPath::FromFileSystemPath(Folders().root / kListFolders[size_t(kind)], true));
            leaves += tree.sortedLeaves().size();
        }
        // A link that was not resolved or kept would make the work smaller, so a wrong total ends
        // the benchmark with an error.
        if (leaves != 5000) {
            state.SkipWithError("the lists did not hold every link");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * 5000);
}

} // namespace

// Wall time takes in waits on the file system, which CPU time would leave out.
BENCHMARK(plainListing)->Name("three quick-load lists of 5000 links/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(quickLoadTrees)->Name("three quick-load lists of 5000 links/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv); }
