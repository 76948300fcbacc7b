// Pins claim the lowest free index when they are inserted; this compares
// inserting 500 and 2,000 pins with inserting as many normal modules.

#include "BaselineReporter.h"

#include "../libs/ovlibs/dsp/structure/tests/TestStructures.h"

#include "dsp/structure/factories/ModuleClasses.h"

#include <benchmark/benchmark.h>

namespace {

using namespace structure_testing;

void insertModules(benchmark::State& state, int32_t typeId, int count)
{
    ModuleFactory* factory = findModuleFactory(typeId);
    factory->initialize();
    for (auto _ : state) {
        TestRoot root;
        for (int i = 0; i < count; ++i)
            factory->createModule(nullptr, typeId, &root)->insert(false, false, nullptr);
        benchmark::DoNotOptimize(root.nextModule(nullptr));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

// A "Bit NOT" module against an instrument input pin.
template <int Count>
void normalModules(benchmark::State& state)
{
    insertModules(state, 26, Count);
}
template <int Count>
void automaticPins(benchmark::State& state)
{
    insertModules(state, 12000, Count);
}

BENCHMARK_TEMPLATE(normalModules, 500)->Name("insert 500 modules/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(automaticPins, 500)->Name("insert 500 modules/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(normalModules, 2000)->Name("insert 2000 modules/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(automaticPins, 2000)->Name("insert 2000 modules/ours")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
