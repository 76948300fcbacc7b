// A complete scan of 200 product information files, against parsing the same
// files alone; and a query of every installed product's name, against a walk
// of the same names held in memory.

#include "BaselineReporter.h"
#include "gp/FilePath.h"
#include "gp/FileType.h"
#include "gp/Registry.h"
#include "ovxml/Node.h"
#include "productregistry/StaticCommunicator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A temporary installation, built once and removed at exit, feeds all four benchmarks. The scan
// pair works on its XML files: one side only parses them, the other opens, initialises, scans and
// closes a new StaticCommunicator per iteration. The name pair compares copying the strings in
// memory with asking a registry that was scanned once before timing began.
constexpr int kProducts = 200;

struct Installation {
    std::filesystem::path home;
    std::vector<std::filesystem::path> files;
    std::vector<std::string> names;

    Installation()
    {
        // The process id keeps the folders of simultaneous runs apart.
        home = std::filesystem::temp_directory_path() / ("tessaro-registry-bench-" + std::to_string(::getpid()));
        const std::filesystem::path shared = home / "system" / "Orvelle" / "Vantree";
        std::filesystem::create_directories(shared);
        // The variables are redirected before the first library call, so that paths taken from
        // them fall inside the temporary folder and not in the user's own data. The last argument,
        // 1, replaces values already set.
        for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "TESSARO_CONFIG_HOME"})
            ::setenv(variable, home.c_str(), 1);
        ::setenv("TESSARO_MACHINE_CONFIG", (home / "machine").c_str(), 1);
        ::setenv("TESSARO_SYSTEM_DATA", (home / "system").c_str(), 1);
        OV::GP::initFileTypeTable();
        for (int i = 0; i < kProducts; ++i) {
            char upid[40];
            // Each product needs its own identifier. Counting from 1, i = 0 gives
            // 00000001-0000-4000-8000-000000000001, whose 36 characters and terminator fit in the
            // 40 bytes.
            std::snprintf(upid, sizeof upid, "%08x-0000-4000-8000-%012x", i + 1, i + 1);
            const std::string name = "Library " + std::to_string(i);
            files.push_back(shared / (name + ".xml"));
            names.push_back(name);
            // The temporary stream is closed at the end of this statement, so each file is
            // complete before the next is begun.
            std::ofstream(files.back())
                << "<ProductHints version=\"1\"><Product version=\"1\"><Name>" << name << "</Name><UPID>" << upid
                << "</UPID><Type>Content</Type><RegKey>" << name << "</RegKey><Company>Orvelle</Company>"
                << "<Relevance><Application nativeContent=\"true\">tessaro</Application></Relevance>"
                << "<ProductSpecific><Code type=\"Number\">" << i << "</Code></ProductSpecific></Product></ProductHints>";
            OV::GP::Registry key;
            // The key ends in the same name that the file gives as its RegKey, which ties the two
            // together. The ContentDir folder written below is only named, not created.
            key.open("Software\\Orvelle\\" + name,
                     OV::GP::Registry::KeyWrite | OV::GP::Registry::KeyCreate | OV::GP::Registry::KeyLocalMachine);
            key.writeString("ContentDir", (home / "content" / name).string());
        }
    }
    ~Installation()
    {
        std::error_code error;
        // The overload taking an error code reports a failed removal without throwing, which a
        // destructor must not do.
        std::filesystem::remove_all(home, error);
    }
};

Installation& installation()
{
    static Installation products;
    return products;
}

// The products are fetched before the loop, so building the installation is not timed.
void parseFilesAlone(benchmark::State& state)
{
    Installation& products = installation();
    for (auto _ : state) {
        for (const std::filesystem::path& file : products.files) {
            OV::XML::Document document;
            benchmark::DoNotOptimize(document.read(OV::GP::FilePath(file.string())));
        }
    }
}

void completeScan(benchmark::State& state)
{
    // Called only for its effect: the files and the environment must exist before a registry is
    // opened.
    installation();
    for (auto _ : state) {
        // A fresh start reads every file again.
        OV::VT3::StaticCommunicator registry;
        registry.open();
        registry.init();
        int32_t operation = 0;
        benchmark::DoNotOptimize(registry.startCompleteScan(operation, true));
        registry.close();
    }
}

void walkNames(benchmark::State& state)
{
    const std::vector<std::string>& names = installation().names;
    for (auto _ : state) {
        size_t length = 0;
        for (const std::string& name : names) {
            // The copy stands against the string that queryNames fills for each product. The
            // lengths add up to 2090: ten names of 9 characters, ninety of 10 and a hundred of 11.
            std::string copy = name;
            length += copy.size();
        }
        benchmark::DoNotOptimize(length);
    }
}

// Opening and scanning stay outside the loop. Each iteration first collects the product handles,
// then looks up every display name by the handle's upid, so its cost is one list query plus one
// lookup per product.
void queryNames(benchmark::State& state)
{
    installation();
    OV::VT3::StaticCommunicator registry;
    registry.open();
    registry.init();
    int32_t operation = 0;
    registry.startCompleteScan(operation, true);
    for (auto _ : state) {
        std::vector<OV::VT3::ProductHandle> products;
        registry.getRelevantProducts(2, OV::VT3::Version(), products, false);
        size_t length = 0;
        for (const OV::VT3::ProductHandle& product : products) {
            std::string name;
            registry.productGetDisplayName(product.upid, name);
            length += name.size();
        }
        benchmark::DoNotOptimize(length);
    }
    registry.close();
}

// Wall time: the scan runs on a thread of its own.
BENCHMARK(parseFilesAlone)->Name("complete scan of 200 product files/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(completeScan)->Name("complete scan of 200 product files/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(walkNames)->Name("names of all 200 products/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(queryNames)->Name("names of all 200 products/ours")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
