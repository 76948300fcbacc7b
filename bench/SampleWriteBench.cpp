// Writing an instrument's samples as plain copies through the sample writer
// against copying the same files, so the ratio shows what the writer adds
// (naming, the zones moved onto the copies). The data size in MB comes from
// TESSARO_BENCH_SAMPLE_MB (default 500).

#include "BaselineReporter.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "formats/patch/SamplePoolLoader.h"
#include "formats/patch/SampleWriting.h"
#include "memory/SampleMemory.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Both benchmarks read one set of generated WAV files, made on first use in a temporary folder and
// removed at exit. The baseline copies them with the filesystem library; the other loads them into
// the zones of an engine and writes them out through a sample list. Generating and loading happen
// before the timed loops. Each file is 8 MiB, header included.
constexpr size_t kFileBytes = 8u << 20;

size_t TotalBytes()
{
    const char* mb = std::getenv("TESSARO_BENCH_SAMPLE_MB");
    const long value = mb != nullptr ? std::atol(mb) : 500;
    // Unset, non-numeric, zero and negative values all give 500. The file count rounds down, so
    // 500 MB makes 62 files, and anything below 8 MB still makes one.
    return size_t(value > 0 ? value : 500) << 20;
}

std::string WavHeader(uint32_t dataBytes)
{
    // Little-endian whatever the host's byte order. The strings are built from character lists, so
    // zero bytes are kept.
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // The RIFF size leaves out its own first 8 bytes, hence 36 of the header's 44. The format is
    // 16-bit stereo PCM: 4 bytes a frame, 176400 a second.
    return "RIFF" + u32(36 + dataBytes) + "WAVEfmt " + u32(16) + u16(1) + u16(2) + u32(44100) + u32(44100 * 4) +
           u16(4) + u16(16) + "data" + u32(dataBytes);
}

struct Fixture {
    fs::path root = fs::temp_directory_path() / ("tessaro-sample-write-bench-" + std::to_string(::getpid()));
    std::vector<fs::path> sources;

    Fixture()
    {
        fs::create_directories(root / "src");
        const size_t count = std::max<size_t>(TotalBytes() / kFileBytes, 1);
        std::vector<char> data(kFileBytes - 44);
        // 131 is odd, so the low byte runs through all 256 values before it repeats.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = char(i * 131);
        for (size_t f = 0; f < count; ++f) {
            sources.push_back(root / "src" / ("s" + std::to_string(f) + ".wav"));
            std::ofstream out(sources.back(), std::ios::binary);
            out << WavHeader(uint32_t(data.size()));
            out.write(data.data(), std::streamsize(data.size()));
        }
    }
    ~Fixture()
    {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Fixture& Shared()
{
    // The library may call a benchmark function several times while it settles the iteration
    // count; the static keeps the files from being written again.
    static Fixture fixture;
    return fixture;
}

void plainCopy(benchmark::State& state)
{
    Fixture& f = Shared();
    int round = 0;
    for (auto _ : state) {
        // Two folders take turns, so disk use stays bounded. From the third iteration on the
        // targets exist, and copy_file would throw without overwrite_existing.
        const fs::path out = f.root / ("copy" + std::to_string(round++ % 2));
        fs::create_directories(out);
        for (const fs::path& source : f.sources)
            fs::copy_file(source, out / source.filename(), fs::copy_options::overwrite_existing);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.sources.size() * kFileBytes));
}

void writeSamples(benchmark::State& state)
{
    Fixture& f = Shared();
    // The sample memory must outlive the engine: the inner scope destroys the engine before
    // ReleaseSampleMemory runs.
    InitSampleMemory();
    InstallSamplePoolLoader();
    {
        BInstrument engine(nullptr);
        BProgram* program = engine.GetRack()->CreateProgram(0);
        std::vector<BZone*> zones;
        for (const fs::path& source : f.sources) {
            BZone* zone = program->GetZone(program->AddZone(program->AddGroup()));
            LoadZoneSample(nullptr, nullptr, *zone, BPath::FromFileSystemPath(source), true, true, nullptr, nullptr,
                           false);
            zone->purged = 1; // the copies are measured, not the loads
            zones.push_back(zone);
        }
        int round = 0;
        for (auto _ : state) {
            const fs::path out = f.root / ("write" + std::to_string(round++ % 2));
            fs::create_directories(out);
            // Filling a new list is part of the measured time. A zone without a sample is left out
            // before its path is read.
            BSampleWriteList list;
            for (BZone* zone : zones)
                if (zone->GetSample() != nullptr)
                    list.AddZone(zone, zone->GetSample()->path);
            std::vector<BSampleWriteList::IrReference*> irs;
            std::vector<BProgram*> wallpapers;
            BPath folder = BPath::FromFileSystemPath(out);
            folder.MakeFolder();
            if (WriteSampleFiles(folder, false, list, irs, wallpapers, nullptr, false, false) != 0)
                state.SkipWithError("the samples were not written");
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.sources.size() * kFileBytes));
    }
    ReleaseSampleMemory();
}

} // namespace

BENCHMARK(plainCopy)->Name("write instrument samples/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(writeSamples)->Name("write instrument samples/ours")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv); }
