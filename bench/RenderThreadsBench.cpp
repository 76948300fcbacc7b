// The block render of the rack as the application hosts it, with the example
// piano loaded, on 64-frame host buffers:
// - an idle block (the piano loaded, no voice) against a block with one held
//   note, and against one sampler voice rendered alone: the fixed cost of a
//   block should stay below a voice's;
// - the host's buffer entry around an instrument that writes only silence,
//   against the same voice: the part of an idle block that is not the
//   engine's;
// - 256 voices over the 64 rack slots (the piano in every slot, four notes
//   held) on 2 and 4 processing threads against the same rack on one thread,
//   in wall time; every case also shows the CPU time of all the process's
//   threads per block, and the threaded cases each processing thread's: a
//   helper far below the audio thread's is late, asleep or kept off its core.
// The timed buffers run on a thread marked as an audio thread, as the
// program's device threads are; one case renders the idle block on an
// unmarked thread, which sets and restores the floating-point mode in every
// buffer, against the marked one.

#include "BesideProgram.h"
#include "BaselineReporter.h"
#include "StereoSampleVoice.h"
#include "TempFolder.h"
#include "ab/IInstrument.h"
#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "app/BApp.h"
#include "app/BAppModule.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "formats/files/BAppSettings.h"
#include "formats/files/BPath.h"
#include "formats/patch/LoadPatch.h"
#include "platform/FloatingPointMode.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <tuple>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr uint32_t kBlock = 64;
constexpr uint32_t kRate = 48000;
constexpr uint8_t kKeys[] = {48, 55, 60, 67};
// Blocks between two restarts of the held notes, well inside the samples'
// length, so that the voice count stays what the case names.
constexpr int64_t kRestartBlocks = 600;

std::filesystem::path Piano() { return testing_support::besideProgram(TESSARO_EXAMPLES) / "piano" / "Piano.qzi"; }

class HostedRack {
public:
    HostedRack(int32_t threads, int32_t slots, int32_t notes) : notes_(notes)
    {
        BAppSettings& settings = BAppSettings::Get();
        settings.loadSamplesInBackground = false;
        settings.SetProcessingThreadCount(threads);
        // Every slot listens on every channel: one note sounds in each.
        settings.midiChannelAssignment = 1;
        host_ = std::make_unique<OV::AB::InterfaceBase>(0, BApp::kOutputChannels);
        rack_ = new BInstrument(host_.get());
        host_->setInstrument(rack_);
        rack_->SetVoiceCapacity(1024);
        rack_->GetRack()->GetOutputConfiguration().partitions[0].numChannels = BApp::kOutputChannels;
        if (rack_->Prepare() != 0 || rack_->PrepareRender() != 0 || !host_->open())
            Fail("the rack could not be prepared");
        host_->setDeviceSampleRate(kRate);
        const BPath path = BPath::FromFileSystemPath(Piano());
        for (int32_t s = 0; s < slots; ++s)
            if (LoadPatch(rack_, -1, -1, path, true, false, false, false, false, nullptr) != kLoadOk)
                Fail("cannot load " + Piano().string());
        Restart();
    }

    int32_t Voices() const { return rack_->GetRenderState().voicesInLastBlock.load(); }

    // CPU seconds of processing thread `t` (0 the calling thread), 0 for
    // one that does not run.
    double ThreadCpuSeconds(int32_t t)
    {
        clockid_t clock = CLOCK_THREAD_CPUTIME_ID;
        if (t > 0) {
            std::thread& thread = BEngineTestAccess::RenderPipeline(*rack_).GetAuxThread(t).thread;
            if (!thread.joinable() || pthread_getcpuclockid(thread.native_handle(), &clock) != 0)
                return 0.0;
        }
        timespec now{};
        clock_gettime(clock, &now);
        return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
    }

    // Every kRestartBlocks blocks the notes start again, outside the timing.
    void Block(benchmark::State& state)
    {
        if (++blocks_ % kRestartBlocks == 0) {
            state.PauseTiming();
            Restart();
            state.ResumeTiming();
        }
        TimedBuffer();
    }

    // Apart, so that a profiler can count the timed buffers alone.
    [[gnu::noinline]] void TimedBuffer() { host_->renderBuffer(kBlock); }

private:
    [[noreturn]] static void Fail(const std::string& why)
    {
        std::fprintf(stderr, "%s\n", why.c_str());
        std::exit(1);
    }

    // All sound off until no voice is left, then the notes again.
    void Restart()
    {
        for (int32_t n = 0; n < notes_; ++n)
            host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, kKeys[n], 0));
        host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0xB0, 120, 0));
        for (int32_t i = 0; i < 4000 && (i < 2 || Voices() > 0); ++i)
            host_->renderBuffer(kBlock);
        for (int32_t n = 0; n < notes_; ++n)
            host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, kKeys[n], 100));
        host_->renderBuffer(kBlock);
        blocks_ = 0;
    }

    std::unique_ptr<OV::AB::InterfaceBase> host_;
    BInstrument* rack_ = nullptr;
    int32_t notes_;
    int64_t blocks_ = 0;
};

// The host's buffer entry around an instrument that only writes silence and
// says so, as an engine at rest would: what is left of an idle block when
// the engine does nothing in it.
class SilentInstrument : public OV::AB::IInstrument {
public:
    explicit SilentInstrument(OV::AB::InterfaceBase* host) : IInstrument(host, 0) {}

    void process() override
    {
        OV::AB::AudioBlockList& buses = getOutputBuses();
        for (size_t b = 0; b < buses.size(); ++b) {
            OV::AB::AudioBlock& bus = *buses.at(b);
            for (uint32_t c = 0; c < bus.getChannelCount(); ++c)
                if (float* row = bus.getChannel(c); row != nullptr && bus.isChannelEnabled(c))
                    std::fill(row, row + buses.frames, 0.0f);
        }
        getInterface()->markOutputsSilent(buses, buses.frames);
    }
    void channelConfigurationChanged() override {}
    void channelMaskChanged() override {}
    void setSampleRate(uint32_t) override {}
    void reset() override {}
};

struct SilentHost {
    SilentHost() : host(0, BApp::kOutputChannels), instrument(new SilentInstrument(&host))
    {
        host.setInstrument(instrument);
        if (!host.open()) {
            std::fprintf(stderr, "the host could not be opened\n");
            std::exit(1);
        }
        host.setDeviceSampleRate(kRate);
    }
    OV::AB::InterfaceBase host;
    SilentInstrument* instrument;
};

void hostPathAlone(benchmark::State& state)
{
    static SilentHost silent;
    const platform::AudioThreadScope audioThread;
    for (auto _ : state)
        if (!silent.host.renderBuffer(kBlock)) {
            state.SkipWithError("the host rendered no buffer");
            break;
        }
}

// Racks by (threads, filled slots, held notes), made on first use.
std::map<std::tuple<int32_t, int32_t, int32_t>, std::unique_ptr<HostedRack>>& Racks()
{
    static std::map<std::tuple<int32_t, int32_t, int32_t>, std::unique_ptr<HostedRack>> racks;
    return racks;
}

HostedRack& GetRack(int32_t threads, int32_t slots, int32_t notes)
{
    auto& rack = Racks()[{threads, slots, notes}];
    if (!rack)
        rack = std::make_unique<HostedRack>(threads, slots, notes);
    return *rack;
}

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// Besides the time, the CPU time of every thread of the process per block:
// what the processing threads cost on top of the wall-time gain.
void hostBlock(benchmark::State& state, int32_t threads, int32_t slots, int32_t notes, bool audioThread)
{
    HostedRack& rack = GetRack(threads, slots, notes);
    std::optional<platform::AudioThreadScope> mark;
    if (audioThread)
        mark.emplace();
    double threadBefore[4] = {};
    for (int32_t t = 0; t < threads && t < 4; ++t)
        threadBefore[t] = rack.ThreadCpuSeconds(t);
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state)
        rack.Block(state);
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const double blocks = std::max(double(state.iterations()), 1.0);
    state.counters["voices"] = rack.Voices();
    state.counters["all threads us/block"] = 1e6 * cpu / blocks;
    for (int32_t t = 0; t < threads && threads > 1 && t < 4; ++t)
        state.counters["thread " + std::to_string(t) + " us/block"] =
            1e6 * (rack.ThreadCpuSeconds(t) - threadBefore[t]) / blocks;
}

// Made before the racks and gone after them: an engine's start and end
// touch what every engine of the process shares.
std::unique_ptr<bench::StereoSampleVoice>& VoiceAlone()
{
    static std::unique_ptr<bench::StereoSampleVoice> voice;
    return voice;
}

void oneVoiceAlone(benchmark::State& state)
{
    bench::StereoSampleVoice& s = *VoiceAlone();
    s.Restart();
    for (auto _ : state) {
        s.RenderBlock(kBlock);
        benchmark::DoNotOptimize(s.destination[0].data());
        benchmark::ClobberMemory();
    }
}

// The run's settings and data stay in a folder of its own, under TEST_TMPDIR
// when one is named. A static, so that the exits of a failed start and of
// --help remove it too; a run killed or stopped with Ctrl-C leaves it to the
// next, which removes the folders of ended processes.
const testing_support::TempFolder& WorkFolder()
{
    static const testing_support::TempFolder folder;
    return folder;
}

} // namespace

int main(int argc, char** argv)
{
    // A home of its own: the start-up makes its folders (crash logs, the
    // registry's database) under the documents and caches too.
    setenv("HOME", WorkFolder().file("home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", WorkFolder().file("config").c_str(), 1);
    setenv("XDG_DATA_HOME", WorkFolder().file("data").c_str(), 1);
    setenv("XDG_CACHE_HOME", WorkFolder().file("cache").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", WorkFolder().file("Documents").c_str(), 1);
    unsetenv("TESSARO_CONFIG_HOME");
    BAppModule module;
    module.InitLibraries(false);

    VoiceAlone() = std::make_unique<bench::StereoSampleVoice>(96000);
    // Baselines come first: the pairs are read by name.
    benchmark::RegisterBenchmark("idle block, piano loaded, against a held note/baseline", hostBlock, 1, 1, 1, true);
    benchmark::RegisterBenchmark("idle block, piano loaded, against a held note/ours", hostBlock, 1, 1, 0, true);
    benchmark::RegisterBenchmark("idle block, piano loaded, against one voice alone/baseline", oneVoiceAlone);
    benchmark::RegisterBenchmark("idle block, piano loaded, against one voice alone/ours", hostBlock, 1, 1, 0, true);
    benchmark::RegisterBenchmark("idle block on an audio thread, against an unmarked thread/baseline", hostBlock, 1,
                                 1, 0, false);
    benchmark::RegisterBenchmark("idle block on an audio thread, against an unmarked thread/ours", hostBlock, 1, 1,
                                 0, true);
    benchmark::RegisterBenchmark("host path alone, silent instrument, against one voice alone/baseline", oneVoiceAlone);
    benchmark::RegisterBenchmark("host path alone, silent instrument, against one voice alone/ours", hostPathAlone);
    for (const int32_t threads : {2, 4}) {
        const std::string name = "256 voices over 64 slots, " + std::to_string(threads) + " threads against 1/";
        benchmark::RegisterBenchmark((name + "baseline").c_str(), hostBlock, 1, 64, 4, true)->UseRealTime();
        benchmark::RegisterBenchmark((name + "ours").c_str(), hostBlock, threads, 64, 4, true)->UseRealTime();
    }
    const int result = bench::runWithRatios(argc, argv);
    // The racks go before the libraries they use.
    Racks().clear();
    VoiceAlone().reset();
    module.ExitLibraries();
    return result;
}
