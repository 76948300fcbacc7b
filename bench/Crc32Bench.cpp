// The checksums of patch bodies and chunked objects go through Crc32; this
// compares it with zlib's crc32 over the same buffers.

#include "BaselineReporter.h"
#include "gp/Crc32.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

// Times zlib's crc32 and OV::GP::Crc32 over the front of one shared buffer of pseudo-random bytes.
// The buffer is filled once from a fixed seed, so both sides read the same data, and the template
// argument sets how many bytes are hashed and must not exceed the buffer's size.
const std::vector<unsigned char>& crcInput()
{
    static const std::vector<unsigned char> data = [] {
        std::vector<unsigned char> out(4u << 20);
        std::mt19937 random(3);
        for (auto& byte : out)
            byte = static_cast<unsigned char>(random());
        return out;
    }();
    return data;
}

template <size_t bytes>
void zlibCrc(benchmark::State& state)
{
    // Fetched before the loop so that the first call's filling is not timed.
    const auto& data = crcInput();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0L, data.data(), uInt(bytes)));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

template <size_t bytes>
void ourCrc(benchmark::State& state)
{
    const auto& data = crcInput();
    for (auto _ : state)
        benchmark::DoNotOptimize(OV::GP::Crc32(data.data(), bytes, 0));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

BENCHMARK_TEMPLATE(zlibCrc, 4u << 20)->Name("crc32 of 4 MB/baseline");
BENCHMARK_TEMPLATE(ourCrc, 4u << 20)->Name("crc32 of 4 MB/ours");
// At 1000 bytes the fixed cost of a call weighs more than it does at 4 MB.
BENCHMARK_TEMPLATE(zlibCrc, 1000)->Name("crc32 of 1000 bytes/baseline");
BENCHMARK_TEMPLATE(ourCrc, 1000)->Name("crc32 of 1000 bytes/ours");

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
