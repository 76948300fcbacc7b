// Building a structure of 10,000 connected modules, as a host's editor does:
// with a subscriber on the structure and every module and an undo
// transaction recording, against the same edits with neither.

#include "BaselineReporter.h"

#include "../libs/ovlibs/dsp/structure/tests/TestStructures.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace structure_testing;

uint32_t ignore(void*, const Sender&, uint32_t, uint32_t, const EventRecord*) { return 0; }

void build(benchmark::State& state, bool observed)
{
    constexpr int kModules = 10000;
    for (auto _ : state) {
        TestRoot root;
        int heard = 0;
        if (observed) {
            subscribe(root, ignore, &heard);
            root.begin();
        }
        Module* previous = nullptr;
        for (int i = 0; i < kModules; ++i) {
            auto* module = new TestModule(&root);
            if (observed)
                subscribe(*module, ignore, &heard);
            module->insert(observed, false, nullptr);
            if (previous != nullptr)
                module->connect(1, previous, 1, observed, false, 0);
            previous = module;
        }
        if (observed)
            root.end();
        benchmark::DoNotOptimize(root.normalModules().last());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kModules);
}

void plainEdits(benchmark::State& state) { build(state, false); }
void observedEdits(benchmark::State& state) { build(state, true); }

BENCHMARK(plainEdits)->Name("insert and connect 10000 modules/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(observedEdits)->Name("insert and connect 10000 modules/ours")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
