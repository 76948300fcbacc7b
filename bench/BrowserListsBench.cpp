// The browser's lists at sizes a large collection reaches.
// - One folder of 10,000 WAV files as the files tab lists it: every entry
//   read, kept unless hidden, kind by extension and a look inside, sized,
//   dated and sorted. The baseline is the least such a listing costs:
//   readdir, fstatat without following links and a sort of the names.
// - A new search result of 100,000 items given to the result list while
//   10,000 of them are selected, which it keeps by item. The baseline sorts
//   the 100,000 item ids once.
// - The files tab's refresh button on that folder: tree and list read
//   again and the 10,000 rows filled. The baseline is the plain listing.
// - A full refresh of the files tab's tree over a deep folder tree, every
//   folder open and one deep folder selected: the tree read again with what
//   was open and selected kept. The baseline reads every folder's entries
//   with readdir and fstatat and sorts the sub-folders' names.

#include "BaselineReporter.h"
#include "SilentWav.h"
#include "formats/files/BPath.h"
#include "tessaroui/browser/BrowserFileListing.h"
#include "tessaroui/browser/BrowserViewFiles.h"
#include "tessaroui/widgets/FileList.h"
#include "tessaroui/widgets/FileTree.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/lists/TreeControl.h"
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
// 3 + 9 + ... + 3^7 = 3,279 folders, each with a few files.
constexpr int32_t kTreeDepth = 7;
constexpr int32_t kTreeBranches = 3;
constexpr int32_t kFilesPerFolder = 4;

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


struct DeepTree {
    DeepTree()
    {
        root = fs::temp_directory_path() / ("tessaro-tree-bench-" + std::to_string(getpid()));
        const std::string bytes = bench::SilentWavBytes(16, 1);
        std::vector<fs::path> level{root};
        for (int32_t depth = 0; depth < kTreeDepth; ++depth) {
            std::vector<fs::path> next;
            for (const fs::path& folder : level)
                for (int32_t b = 0; b < kTreeBranches; ++b) next.push_back(folder / ("Folder " + std::to_string(b)));
            for (const fs::path& folder : next) {
                fs::create_directories(folder);
                for (int32_t f = 0; f < kFilesPerFolder; ++f)
                    std::ofstream(folder / ("take " + std::to_string(f) + ".wav"), std::ios::binary) << bytes;
            }
            folders.insert(folders.end(), next.begin(), next.end());
            level = std::move(next);
        }
        deepest = level.back();
    }
    ~DeepTree()
    {
        std::error_code error;
        fs::remove_all(root, error);
    }
    fs::path root;
    fs::path deepest;
    std::vector<fs::path> folders;
};

DeepTree& Tree()
{
    static DeepTree tree;
    return tree;
}

// The files tab's view with its tree and list, rooted at one folder alone.
class DeepTreeView : public BrowserViewFileBase {
public:
    explicit DeepTreeView(fs::path rootFolder = Tree().root) : root(std::move(rootFolder))
    {
        setSize({323, 536});
        auto* tree = new FileTree();
        tree->setId(kTreeId);
        tree->setRect({8, 30, 318, 250});
        addControl(tree);
        auto* list = new FileList();
        list->setId(kListId);
        list->setRect({8, 260, 318, 500});
        addControl(list);
        initialize();
    }
    std::vector<FileListEntry> ScanRoots() const override
    {
        FileListEntry entry;
        entry.path = BPath::FromFileSystemPath(root, true);
        entry.name = "Deep";
        entry.kind = BrowserKind::kFolder;
        return {entry};
    }
    // Every folder read and open, the deepest selected.
    size_t OpenEverything()
    {
        CreateRoot(ScanRoots());
        size_t count = 0;
        std::vector<OV::VUX::TreeNode*> pending(GetTree()->getRoot()->children);
        while (!pending.empty()) {
            OV::VUX::TreeNode* node = pending.back();
            pending.pop_back();
            ++count;
            PopulateNode(node);
            node->expanded = 1;
            pending.insert(pending.end(), node->children.begin(), node->children.end());
        }
        if (OV::VUX::TreeNode* deepest = FindTreeNode(BPath::FromFileSystemPath(Tree().deepest, true)))
            deepest->selected = 1;
        RefreshList();
        return count;
    }
    // The root folder selected and its files listed; the rows below "..".
    int32_t ListRoot()
    {
        CreateRoot(ScanRoots());
        if (GetTree()->getRoot()->children.empty()) return 0;
        GetTree()->getRoot()->children.front()->selected = 1;
        RefreshList();
        return GetList()->getRowCount() - 1;
    }
    size_t NodeCount() const
    {
        size_t count = 0;
        std::vector<const OV::VUX::TreeNode*> pending(GetTree()->getRoot()->children.begin(),
                                                      GetTree()->getRoot()->children.end());
        while (!pending.empty()) {
            const OV::VUX::TreeNode* node = pending.back();
            pending.pop_back();
            count += node->expanded != 0 ? 1 : 0;
            pending.insert(pending.end(), node->children.begin(), node->children.end());
        }
        return count;
    }

private:
    fs::path root;
};

void plainTreeWalk(benchmark::State& state)
{
    DeepTree& tree = Tree();
    for (auto _ : state) {
        size_t count = 0;
        std::vector<std::string> pending{tree.root.string()};
        while (!pending.empty()) {
            const std::string folder = std::move(pending.back());
            pending.pop_back();
            DIR* dir = opendir(folder.c_str());
            if (dir == nullptr) continue;
            const int fd = dirfd(dir);
            std::vector<std::string> subfolders;
            while (const dirent* entry = readdir(dir)) {
                if (entry->d_name[0] == '.') continue;
                struct stat info {};
                if (fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
                if (S_ISDIR(info.st_mode)) subfolders.emplace_back(entry->d_name);
            }
            closedir(dir);
            std::sort(subfolders.begin(), subfolders.end());
            count += subfolders.size();
            for (const std::string& name : subfolders) pending.push_back(folder + "/" + name);
        }
        if (count != tree.folders.size()) {
            state.SkipWithError("the tree did not read whole");
            return;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(tree.folders.size()));
}

void deepTreeRefresh(benchmark::State& state)
{
    if (!OV::VUX::isToolkitInitialised()) OV::VUX::initToolkit();
    DeepTreeView view;
    const size_t folders = view.OpenEverything() - 1;
    if (folders != Tree().folders.size()) {
        state.SkipWithError("the tree did not open whole");
        return;
    }
    for (auto _ : state) view.FullRefresh();
    if (view.NodeCount() != folders + 1 || view.GetTree()->getFirstSelected() == nullptr ||
        view.GetTree()->getFirstSelected()->name != Tree().deepest.filename().string())
        state.SkipWithError("the refresh did not keep the tree open and selected");
    state.SetItemsProcessed(state.iterations() * int64_t(folders));
}

// The refresh button of a files tab showing the 10,000 files: the tree read
// again and the list filled anew, rows, sizes, dates and icons.
void filesTabRefresh(benchmark::State& state)
{
    if (!OV::VUX::isToolkitInitialised()) OV::VUX::initToolkit();
    DeepTreeView view(Folder().folder);
    if (view.ListRoot() != kFiles) {
        state.SkipWithError("the folder did not list");
        return;
    }
    for (auto _ : state) view.FullRefresh();
    if (view.GetList()->getRowCount() != kFiles + 1) state.SkipWithError("the refresh lost rows");
    state.SetItemsProcessed(state.iterations() * kFiles);
}

} // namespace

BENCHMARK(plainListing)
    ->Name("files-tab refresh of 10000 WAVs/baseline")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(filesTabRefresh)
    ->Name("files-tab refresh of 10000 WAVs/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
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

BENCHMARK(plainTreeWalk)
    ->Name("full refresh of a tree of 3279 open folders/baseline")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(deepTreeRefresh)
    ->Name("full refresh of a tree of 3279 open folders/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv); }
