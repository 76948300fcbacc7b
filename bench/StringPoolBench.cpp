// Scoped-bus and fiber names are interned in the structure model's shared
// pool; this compares interning and releasing them with a std::set of the
// same names.

#include "BaselineReporter.h"
#include "dsp/structure/pool/SharedStringPool.h"

#include <benchmark/benchmark.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Interns 100000 distinct names and then releases them, once through a std::set and once through a
// SharedStringPool. Both sides walk the same list, which is built before their timed loops, so
// only the container work is compared.
const std::vector<std::string>& poolNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        // 7919 shares no factor with 100000, so each number occurs exactly once, in scattered
        // order: i = 1 gives 7919 and i = 13 gives 2947. The largest product, about 792 million,
        // still fits an int.
        for (int i = 0; i < 100000; ++i)
            out.push_back("Fiber " + std::to_string(i * 7919 % 100000));
        return out;
    }();
    return names;
}

void setOfStrings(benchmark::State& state)
{
    const auto& names = poolNames();
    for (auto _ : state) {
        std::set<std::string> set;
        for (const std::string& name : names)
            set.insert(name);
        for (const std::string& name : names)
            set.erase(name);
        benchmark::DoNotOptimize(set.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}

void sharedStringPool(benchmark::State& state)
{
    const auto& names = poolNames();
    // Declared before the holders, so it is destroyed after them.
    OV::SD::SharedStringPool pool;
    std::vector<OV::SD::SharedString> holders(names.size());
    for (auto _ : state) {
        for (size_t i = 0; i < names.size(); ++i)
            OV::SD::intern(pool, names[i].c_str(), holders[i]);
        // Each holder lets go of its name here, so the next iteration interns into empty holders
        // again.
        for (OV::SD::SharedString& holder : holders)
            holder.reset();
        benchmark::DoNotOptimize(pool.root);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}

BENCHMARK(setOfStrings)->Name("intern and release 100000 names/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(sharedStringPool)->Name("intern and release 100000 names/ours")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
