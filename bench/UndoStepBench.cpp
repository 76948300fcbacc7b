// An undo step of a large instrument: 5000 zones over 50 groups, each zone
// playing a real WAV file, edited once per step as a mapping editor would at
// its 60 Hz refresh. Each step saves the whole instrument and appends it to
// the instrument's history. The baseline writes the same number of bytes to
// a file and copies them into a second one, the least a step's files cost.
// "steps_per_60Hz_frame" above 1 means a step fits into one refresh.

#include "BaselineReporter.h"
#include "SilentWav.h"
#include "StereoSampleVoice.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "formats/files/BUndoBufferStore.h"
#include "formats/files/UserFolders.h"
#include "formats/patch/HostStateIO.h"
#include "formats/patch/SamplePoolLoader.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int32_t kZones = 5000;
constexpr int32_t kGroups = 50;
// The history is started afresh this often, so that the buffer file stays
// the size a working session sees.
constexpr int64_t kStepsPerHistory = 16;

struct LargeInstrument {
    LargeInstrument()
    {
        bench::EnsureSampleMemory();
        folder = fs::temp_directory_path() / ("tessaro-undo-bench-" + std::to_string(getpid()));
        fs::create_directories(folder);
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        ForgetUserFolders();
        PrepareUndoBufferFolder();
        BAppSettings::Get().disableUndo = false;
        InstallHostStateIO();
        InstallSamplePoolLoader();

        engine = std::make_unique<BInstrument>(nullptr);
        BProgram* program = engine->GetRack()->CreateProgram(0);
        for (int32_t g = 0; g < kGroups; ++g)
            program->AddGroup();
        const std::string sampleBytes = bench::SilentWavBytes(1000, 2);
        for (int32_t s = 0; s < kGroups; ++s)
            std::ofstream(folder / ("sample" + std::to_string(s) + ".wav"), std::ios::binary) << sampleBytes;
        for (int32_t z = 0; z < kZones; ++z) {
            const int32_t group = z % kGroups;
            BZone* zone = program->GetZone(program->AddZone(group));
            zone->lowKey = zone->highKey = zone->rootKey = static_cast<int16_t>(z % 128);
            zone->lowVelocity = static_cast<int16_t>(1 + z / 128 % 127);
            zone->highVelocity = zone->lowVelocity;
            const BPath sample = BPath::FromFileSystemPath(folder / ("sample" + std::to_string(group) + ".wav"));
            LoadZoneSample(nullptr, nullptr, *zone, sample, false, true, nullptr, nullptr, false);
        }
        engine->FinishLoad(-1, false, -1, false);
        engine->ResetUndoHistory(0);
        stateBytes = static_cast<size_t>(fs::file_size(GetUndoBufferPath(0).ToFileSystemPath()));
    }
    ~LargeInstrument()
    {
        BUndoBufferStore::Instance().Clear();
        engine.reset();
        std::error_code error;
        fs::remove_all(folder, error);
    }

    fs::path folder;
    std::unique_ptr<BInstrument> engine;
    size_t stateBytes = 0;
};

LargeInstrument& Instrument()
{
    static LargeInstrument instrument;
    return instrument;
}

void ReportRate(benchmark::State& state)
{
    state.counters["steps_per_60Hz_frame"] =
        benchmark::Counter(double(state.iterations()) / 60.0, benchmark::Counter::kIsRate);
}

void undoStep(benchmark::State& state)
{
    LargeInstrument& instrument = Instrument();
    BEngine& engine = *instrument.engine;
    int64_t steps = 0;
    for (auto _ : state) {
        if (++steps % kStepsPerHistory == 0) {
            state.PauseTiming();
            engine.ResetUndoHistory(0);
            state.ResumeTiming();
        }
        // A new key every step: a zone edit never merges with the one before.
        engine.SetZoneRangeValue(0, static_cast<int32_t>(steps % kZones), BEngine::kZoneRootKey,
                                 static_cast<int32_t>(steps % 128), false, &BEngine::NormalizeZoneRange);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(instrument.stateBytes));
    ReportRate(state);
}

void fileBaseline(benchmark::State& state)
{
    LargeInstrument& instrument = Instrument();
    const std::vector<char> bytes(instrument.stateBytes, '\x5A');
    const fs::path first = instrument.folder / "baseline.bin";
    const fs::path second = instrument.folder / "baseline-copy.bin";
    int64_t steps = 0;
    for (auto _ : state) {
        {
            std::ofstream out(first, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), std::streamsize(bytes.size()));
        }
        if (++steps % kStepsPerHistory == 0) {
            state.PauseTiming();
            fs::remove(second);
            state.ResumeTiming();
        }
        std::ofstream(second, std::ios::binary | std::ios::app) << std::ifstream(first, std::ios::binary).rdbuf();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(instrument.stateBytes));
    ReportRate(state);
}

} // namespace

BENCHMARK(fileBaseline)->Name("undo step of a 5000-zone instrument/baseline")->UseRealTime();
BENCHMARK(undoStep)->Name("undo step of a 5000-zone instrument/ours")->UseRealTime();

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv); }
