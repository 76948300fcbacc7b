// A full-text query of the sound database over 50,000 items, against a plain
// scan of the same texts held in memory; and all items sorted by name (again,
// and first after an edit), against sorting the names in memory.

#include "BaselineReporter.h"
#include "tslibs/attributedb/Database.h"
#include "tslibs/attributedb/Query.h"
#include "tslibs/attributedb/TextFold.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kItems = 50'000;
const char* const kWords[] = {"Piano", "Organ", "Pad", "Bass", "Lead", "Strings", "Choir", "Bell", "Pluck", "Drone"};
// Both are folded to upper case before the plain scan: "string" finds the word Strings, and "drone
// 4" finds names such as "Drone 4711".
const char* const kSearches[] = {"string", "drone 4"};

// The same 50,000 items twice, once in the database and once as folded texts in memory, so that
// both sides of each pair work on equal content. Built once and shared by all the benchmarks here.
struct Corpus {
    // Three entries per item, for path, name and tag: 150,000 in all.
    std::vector<std::pair<std::string, int32_t>> folded; // upper-cased text, item
    std::vector<std::pair<std::string, int32_t>> names;  // upper-cased name, item
    std::string folder;

    Corpus()
    {
        folder = (std::filesystem::temp_directory_path() / ("tessaro-db-bench-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(folder);
        bool isNew = false;
        OV::DB::initialize("Tessaro", folder + "/" + OV::DB::kDatabaseFileName, {}, {}, isNew);
        OV::DB::Database& db = OV::DB::Database::instance();
        std::mt19937 random(11);
        for (int i = 0; i < kItems; ++i) {
            // Spreads the files over 97 folders: item 100 lies in bank3.
            const std::string path = "/sounds/bank" + std::to_string(i % 97) + "/patch" + std::to_string(i) + ".qzi";
            const std::string name = std::string(kWords[random() % 10]) + " " + std::to_string(i);
            const std::string tag = kWords[random() % 10];
            // plainScan uses this id as an index below kItems, and databaseSortAfterEdit edits
            // item 0. Both count on a new database numbering its items from 0 without gaps.
            const int32_t item = db.updateFileItem(path, nullptr);
            db.setItemString(item, OV::DB::kKeyName, name);
            db.addAttributeToItem(item, tag);
            // Folded here once, so the scan's time holds only the folding of the pattern.
            for (const std::string& text : {path, name, tag})
                folded.emplace_back(OV::DB::foldUpper(text), item);
            names.emplace_back(OV::DB::foldUpper(name), item);
        }
        db.commit();
    }
    // The database is shut down before its folder is deleted.
    ~Corpus()
    {
        OV::DB::shutdown();
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
};

Corpus& corpus()
{
    static Corpus c;
    return c;
}

void plainScan(benchmark::State& state)
{
    Corpus& c = corpus();
    size_t turn = 0;
    for (auto _ : state) {
        const std::string pattern = OV::DB::foldUpper(kSearches[turn++ % 2]);
        // A flag per item, because path, name and tag of one item can all match and it must be
        // listed once. Collecting the flags afterwards gives the ids in rising order.
        std::vector<bool> hits(kItems, false);
        for (const auto& [text, item] : c.folded)
            if (text.find(pattern) != std::string::npos)
                hits[static_cast<size_t>(item)] = true;
        std::vector<int32_t> items;
        for (int32_t i = 0; i < kItems; ++i)
            if (hits[static_cast<size_t>(i)])
                items.push_back(i);
        benchmark::DoNotOptimize(items.data());
    }
}

void databaseQuery(benchmark::State& state)
{
    // Called only so that the database exists before the loop starts.
    corpus();
    size_t turn = 0;
    for (auto _ : state) {
        // Two texts in turn: the query's cache keeps only the last one.
        OV::DB::Query::SimpleCallback callback;
        OV::DB::runQuery({OV::DB::Query::fullText(kSearches[turn++ % 2]), {}}, callback);
        benchmark::DoNotOptimize(callback.result->size());
    }
}

void plainSort(benchmark::State& state)
{
    Corpus& c = corpus();
    for (auto _ : state) {
        // A new copy each time, as sorting the previous one again would time already sorted input.
        // The copying is part of the baseline.
        auto names = c.names;
        std::stable_sort(names.begin(), names.end());
        benchmark::DoNotOptimize(names.data());
    }
}

void databaseSort(benchmark::State& state)
{
    corpus();
    const int32_t nameKey = OV::DB::Database::instance().findPropertyKey(OV::DB::kKeyName);
    for (auto _ : state) {
        OV::DB::Query::SimpleCallback callback;
        // The empty query selects all items, so this times the ordering by name. The same request
        // is repeated without an edit in between, which lets the database reuse the order it kept.
        OV::DB::runQuery({OV::DB::Query(), {{nameKey, {}, false}}}, callback);
        benchmark::DoNotOptimize(callback.result->size());
    }
}

// The first sort after an edit: the kept order of the key is gone.
void databaseSortAfterEdit(benchmark::State& state)
{
    corpus();
    OV::DB::Database& db = OV::DB::Database::instance();
    const int32_t nameKey = db.findPropertyKey(OV::DB::kKeyName);
    int32_t turn = 0;
    for (auto _ : state) {
        // Two names in turn, so each write really changes the value. Item 0 keeps the last of them
        // after this benchmark, while the names in memory stay as they were.
        db.setItemString(0, OV::DB::kKeyName, turn++ % 2 == 0 ? "Edited A" : "Edited B");
        OV::DB::Query::SimpleCallback callback;
        OV::DB::runQuery({OV::DB::Query(), {{nameKey, {}, false}}}, callback);
        benchmark::DoNotOptimize(callback.result->size());
    }
}

// Registered twice because the reporter finds a baseline by its case name, and both sorting cases
// need one.
BENCHMARK(plainSort)->Name("all items sorted by name/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(plainSort)->Name("all items sorted by name after an edit/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(databaseSortAfterEdit)->Name("all items sorted by name after an edit/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(databaseSort)->Name("all items sorted by name/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(plainScan)->Name("full-text query over 50000 items/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(databaseQuery)->Name("full-text query over 50000 items/ours")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
