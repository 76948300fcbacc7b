// The engine pools hand out memory from TLSF so that allocation takes bounded time;
// this compares a mixed allocate/free pattern against the system allocator.

#include "BaselineReporter.h"
#include "gp/tlsf.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

// Runs the same replace-one-block loop over malloc and over a TLSF pool of 64 MiB. Both go through
// churn, which keeps up to 4096 blocks live and takes its sizes from requestSizes, so only the two
// callables differ.
constexpr size_t kPoolBytes = 64u << 20;
constexpr size_t kLiveBlocks = 4096;

std::vector<size_t> requestSizes()
{
    // The fixed seed gives both allocators the same sequence of sizes.
    std::mt19937 rng(7);
    std::uniform_int_distribution<size_t> small(8, 512), large(512, 64 * 1024);
    std::vector<size_t> sizes(kLiveBlocks * 4);
    for (size_t i = 0; i < sizes.size(); ++i)
        sizes[i] = (i % 8 == 0) ? large(rng) : small(rng);
    return sizes;
}

template <class Alloc, class Free>
void churn(benchmark::State& state, Alloc allocate, Free release)
{
    const std::vector<size_t> sizes = requestSizes();
    std::vector<void*> live(kLiveBlocks, nullptr);
    size_t next = 0;
    for (auto _ : state) {
        // Slots and sizes advance together, and 4096 divides the 16384 sizes, so large requests
        // land only in slots divisible by 8. That makes at most 512 large blocks of 64 KiB, 32 MiB
        // in all, which leaves the pool room for the small ones.
        const size_t slot = next % kLiveBlocks;
        // On the first pass over the slots this releases null, which both release functions
        // accept.
        release(live[slot]);
        live[slot] = allocate(sizes[next % sizes.size()]);
        benchmark::DoNotOptimize(live[slot]);
        ++next;
    }
    for (void* block : live)
        release(block);
}

void systemAllocator(benchmark::State& state)
{
    churn(state, [](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}

void tlsfAllocator(benchmark::State& state)
{
    // 64-bit elements give the pool the alignment TLSF needs, and make_unique zeroes them before
    // timing starts.
    auto memory = std::make_unique<uint64_t[]>(kPoolBytes / sizeof(uint64_t));
    tlsf_t tlsf = tlsf_create_with_pool(memory.get(), kPoolBytes);
    churn(state, [tlsf](size_t n) { return tlsf_malloc(tlsf, n); }, [tlsf](void* p) { tlsf_free(tlsf, p); });
}

BENCHMARK(systemAllocator)->Name("allocate and free/baseline");
BENCHMARK(tlsfAllocator)->Name("allocate and free/ours");

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
