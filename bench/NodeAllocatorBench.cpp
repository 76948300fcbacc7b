// Event and rack nodes come from Atomic::RegularAllocator. A pool that grows
// pays for its blocks on the way up and for the segment table on every take;
// this compares it with a pool that holds every node from the start.

#include "BaselineReporter.h"
#include "gp/RegularAllocator.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr uint32_t kNodes = 4096;
constexpr size_t kObjectBytes = 64;

// Takes every node the run needs and gives them all back.
template <class Take>
void takeAndGiveBack(OV::GP::Atomic::RegularAllocator& pool, std::vector<void*>& held, Take take)
{
    for (uint32_t i = 0; i < kNodes; ++i)
        held[i] = take(pool);
    benchmark::DoNotOptimize(held.data());
    for (void* object : held)
        pool.release(object);
}

void fixedPoolFromScratch(benchmark::State& state)
{
    std::vector<void*> held(kNodes);
    for (auto _ : state) {
        OV::GP::Atomic::RegularAllocator pool(kObjectBytes, kNodes);
        takeAndGiveBack(pool, held, [](auto& p) { return p.tryAllocate(); });
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}

void growingPoolFromScratch(benchmark::State& state)
{
    std::vector<void*> held(kNodes);
    for (auto _ : state) {
        OV::GP::Atomic::RegularAllocator pool(kObjectBytes, 64, 64);
        takeAndGiveBack(pool, held, [](auto& p) { return p.allocate(); });
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}

void fixedPoolSteady(benchmark::State& state)
{
    std::vector<void*> held(kNodes);
    OV::GP::Atomic::RegularAllocator pool(kObjectBytes, kNodes);
    for (auto _ : state)
        takeAndGiveBack(pool, held, [](auto& p) { return p.tryAllocate(); });
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}

// Grown to the same count in 64 blocks before the run.
void grownPoolSteady(benchmark::State& state)
{
    std::vector<void*> held(kNodes);
    OV::GP::Atomic::RegularAllocator pool(kObjectBytes, 64, 64);
    takeAndGiveBack(pool, held, [](auto& p) { return p.allocate(); });
    for (auto _ : state)
        takeAndGiveBack(pool, held, [](auto& p) { return p.allocate(); });
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}

BENCHMARK(fixedPoolFromScratch)->Name("4096 nodes from a new pool/baseline");
BENCHMARK(growingPoolFromScratch)->Name("4096 nodes from a new pool/ours");
BENCHMARK(fixedPoolSteady)->Name("4096 nodes taken and given back/baseline");
BENCHMARK(grownPoolSteady)->Name("4096 nodes taken and given back/ours");

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
