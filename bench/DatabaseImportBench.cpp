// The scan of 1,000 instrument files into a fresh sound database, against
// reading the same files' headers alone.

#include "BaselineReporter.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "formats/files/DatabaseFolders.h"
#include "formats/patch/PatchSaver.h"
#include "formats/patch/SamplePoolLoader.h"
#include "memory/BPoolString.h"
#include "memory/SampleMemory.h"
#include "tessaroui/database/DatabaseFileSearch.h"
#include "tessaroui/database/DatabaseFileTypeProxies.h"
#include "tslibs/attributedb/Database.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Compares reading the headers of many patch files with scanning them into an empty sound
// database. One patch is saved through the engine and copied to make the rest, and their folder is
// set as the one to search. Both benchmarks share this set, which is built on first use, and main
// removes it after the runs, once the database has been shut down.
constexpr int kFiles = 1000;

struct Patches {
    std::filesystem::path folder;
    std::vector<std::string> files;

    Patches()
    {
        // The process id keeps runs going on at the same time out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("tessaro-import-bench-" + std::to_string(::getpid()));
        // The patches get a subfolder of their own, so the database file, which is created in the
        // parent, stays outside the searched tree.
        std::filesystem::create_directories(folder / "sounds");
        InitSampleMemory();
        InstallSamplePoolLoader();
        const std::filesystem::path first = folder / "sounds" / "patch0.qzi";
        {
            BInstrument scratch(nullptr);
            BProgram* program = scratch.GetRack()->CreateProgram(0);
            program->name = "Bench";
            program->GetSoundInfo().author = "Bench";
            program->GetSoundInfo().attributes = {"Bass"};
            scratch.FinishLoad(-1, false, -1, false);
            PatchSaverSettings s;
            s.engine = &scratch;
            s.containerIndex = 0;
            s.programIndex = 0;
            s.target = BPath::FromFileSystemPath(first);
            std::string error;
            // A failed save is only printed here; if it left no file, copy_file below throws.
            if (SavePatch(s, &error) != PatchSaver::kSaved)
                std::fprintf(stderr, "the bench patch was not saved: %s\n", error.c_str());
        }
        files.push_back(first.string());
        for (int i = 1; i < kFiles; ++i) {
            const std::filesystem::path copy = folder / "sounds" / ("patch" + std::to_string(i) + ".qzi");
            std::filesystem::copy_file(first, copy);
            files.push_back(copy.string());
        }
        const BPoolString text = BPath::FromFileSystemPath(folder / "sounds", true).GetPersistentText();
        // Building a std::string from a null pointer is undefined, so null text becomes an empty
        // string.
        BAppSettings::Get().searchDbCustomFolders = {text.GetData() != nullptr ? text.GetData() : ""};
        ApplyDatabaseFolders();
    }
    // Before the statics go: the database's state is one of them.
    void cleanUp()
    {
        OV::DB::shutdown();
        std::error_code error;
        // The overload with an error code keeps a failed removal from throwing during cleanup.
        std::filesystem::remove_all(folder, error);
    }
};

// A plain pointer, so the files are made only when a benchmark asks for them, and main decides
// when they go instead of static destruction.
Patches* made = nullptr;

Patches& patches()
{
    if (made == nullptr)
        made = new Patches();
    return *made;
}

void headersAlone(benchmark::State& state)
{
    Patches& p = patches();
    for (auto _ : state) {
        uint64_t total = 0;
        for (const std::string& file : p.files) {
            uint64_t bytes = 0;
            ReadPatchSampleSize(file, bytes);
            // The added 1 makes every file count even when its size is 0: a thousand such files
            // give a total of 1000.
            total += bytes + 1;
        }
        benchmark::DoNotOptimize(total);
    }
}

void importIntoFreshDatabase(benchmark::State& state)
{
    Patches& p = patches();
    const std::string database = (p.folder / OV::DB::kDatabaseFileName).string();
    for (auto _ : state) {
        state.PauseTiming();
        // The order matters: the database of the previous pass is shut down before its file is
        // deleted, and only then is a new one created. On the first pass there may be no file,
        // which remove() accepts.
        OV::DB::shutdown();
        std::filesystem::remove(database);
        bool isNew = false;
        OV::DB::initialize("Tessaro", database, {}, {}, isNew);
        RegisterDatabaseFileTypeProxies();
        state.ResumeTiming();
        DatabaseFileSearch search(false);
        search.start();
        // The work is done in the condition, each call advancing the scan until step() returns
        // false.
        while (search.step()) {
        }
        benchmark::DoNotOptimize(search.total());
    }
}

// A fixed count stops the library from choosing its own, which keeps the number of costly database
// rebuilds at three per run of the import.
BENCHMARK(headersAlone)->Name("1000 patch files/baseline")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(importIntoFreshDatabase)->Name("1000 patch files/ours")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    const int result = bench::runWithRatios(argc, argv);
    // Still null when no benchmark that needs the files has run, for instance when a filter left
    // them out.
    if (made != nullptr) {
        made->cleanUp();
        delete made;
    }
    return result;
}
