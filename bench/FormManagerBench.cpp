// The front end's heartbeat: a tick of the form manager while 64 slots are
// loaded and every slot's panel hears the refresh, against an idle tick; and
// what delivering one notification costs per listener, against calling the
// same listeners directly.

#include "BaselineReporter.h"

#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "memory/SampleMemory.h"
#include "tessaroui/panels/Module.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/frontend/TessaroFormManager.h"
#include "vux/core/src/controls/ControlEvents.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// A panel that only counts what it hears, as cheap as a listener can be.
class CountingPanel : public Module {
public:
    explicit CountingPanel(int32_t program = -1) : program_(program) {}
    bool onControlEvent(int32_t, int32_t, void*) override { return false; }
    // An entry with id -1 counts for every panel, any other id only for the panel whose program it
    // names. A panel made with the default program of -1 therefore counts nothing but entries with
    // id -1, the kind the dispatch benchmarks send.
    void OnNotification(const ModuleNotification& entry, int32_t) override
    {
        if (entry.id == -1 || entry.id == program_) ++heard;
    }
    int64_t heard = 0;

private:
    int32_t program_;
};

// Puts one program at the first program number of each of the first loadedSlots slots. Returns
// null if preparing the engine or creating a program fails, and the half-built engine is freed on
// the way out, so callers must test the result.
std::unique_ptr<BInstrument> makeEngine(int32_t loadedSlots)
{
    auto engine = std::make_unique<BInstrument>(nullptr);
    if (engine->Prepare() != 0) return nullptr;
    for (int32_t slot = 0; slot < loadedSlots; ++slot)
        if (engine->GetRack()->CreateProgram(slot * BBank::kProgramsPerSlot) == nullptr) return nullptr;
    return engine;
}

// The shared body of both tick benchmarks. With loadedSlots at 0 no program or panel is made and
// RefreshAll is not called, which leaves OnTimer alone in the timed loop.
void Tick(benchmark::State& state, int32_t loadedSlots)
{
    std::unique_ptr<BInstrument> engine = makeEngine(loadedSlots);
    if (!engine) {
        state.SkipWithError("the engine could not be built");
        return;
    }
    // Declared after the engine and so destroyed before it, since it is given only a plain pointer
    // to it.
    TessaroFormManager manager;
    manager.SetEngine(engine.get());
    std::vector<std::unique_ptr<CountingPanel>> panels;
    for (int32_t slot = 0; slot < loadedSlots; ++slot) {
        // The panels are held by pointer because the vector may reallocate as it grows; the
        // addresses given to the module host stay valid.
        panels.push_back(std::make_unique<CountingPanel>(slot * BBank::kProgramsPerSlot));
        manager.GetModuleHost().AddListener(panels.back().get(), 1);
    }
    for (auto _ : state) {
        // What an engine change brings: a refresh of everything, served by the tick.
        if (loadedSlots > 0) manager.RefreshAll();
        manager.OnTimer(nullptr);
    }
    manager.SetEngine(nullptr);
    // The counts are added up and handed to DoNotOptimize so that the panels' work has a visible
    // result.
    int64_t heard = 0;
    for (const auto& panel : panels) heard += panel->heard;
    benchmark::DoNotOptimize(heard);
}

void IdleTick(benchmark::State& state)
{
    Tick(state, 0);
}

// Each iteration pays for the RefreshAll as well as for the tick that serves it, so the ratio to
// IdleTick contains both.
void LoadedTick(benchmark::State& state)
{
    Tick(state, 64);
}

// The same set of listeners for both dispatch benchmarks, dealt out over the passes in turn: panel
// i joins pass i % kPassCount. With a single panel, only pass 0 has a listener.
struct Listeners {
    explicit Listeners(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) {
            panels.push_back(std::make_unique<CountingPanel>());
            host.AddListener(panels.back().get(), i % ModuleHost::kPassCount);
        }
    }
    ModuleHost host;
    std::vector<std::unique_ptr<CountingPanel>> panels;
};

void CallListenersDirectly(benchmark::State& state, int32_t count)
{
    Listeners listeners(count);
    const ModuleNotification entry{-1, 0};
    for (auto _ : state) {
        // Calls each panel once per iteration, pass by pass and from the last added to the first.
        // Every pass walks all the panels and skips those of other passes, so the baseline
        // includes that scan. Testing i-- > 0 lets the unsigned index stop after 0 without
        // wrapping.
        for (int32_t pass = 0; pass < ModuleHost::kPassCount; ++pass)
            for (size_t i = listeners.panels.size(); i-- > 0;)
                if (int32_t(i) % ModuleHost::kPassCount == pass) listeners.panels[i]->OnNotification(entry, pass);
        benchmark::ClobberMemory();
    }
}

void DispatchToListeners(benchmark::State& state, int32_t count)
{
    Listeners listeners(count);
    const ModuleNotification entry{-1, 0};
    for (auto _ : state) {
        listeners.host.DispatchNotification(entry);
        benchmark::ClobberMemory();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (InitSampleMemory() != 0) {
        std::fprintf(stderr, "the engine's memory pools could not be set up\n");
        return EXIT_FAILURE;
    }
    benchmark::RegisterBenchmark("form manager tick, 64 loaded slots against idle/baseline", IdleTick);
    benchmark::RegisterBenchmark("form manager tick, 64 loaded slots against idle/ours", LoadedTick);
    for (const int32_t count : {1, 10, 100, 1000}) {
        const std::string name = "dispatch to " + std::to_string(count) + " listeners";
        benchmark::RegisterBenchmark((name + "/baseline").c_str(), CallListenersDirectly, count);
        benchmark::RegisterBenchmark((name + "/ours").c_str(), DispatchToListeners, count);
    }
    // The result is kept so that the pools can be released after the last benchmark. Each engine
    // lives inside one call of Tick, so none is left by then.
    const int result = bench::runWithRatios(argc, argv);
    ReleaseSampleMemory();
    return result;
}
