// Voices decode a compressed block for every 512 frames they play; this puts
// the decode of a realistic mix of records against a plain copy of the same
// stored bytes, the least any reader of them costs.

#include "BaselineReporter.h"
#include "formats/codec/BCompressedSampleWriter.h"
#include "formats/codec/CompressedBlockDecoder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kBlocks = 256;

struct EncodedBlocks {
    std::vector<uint8_t> bytes;
    std::vector<size_t> offsets;
};

// 16-bit material: a sine with a little noise, at levels from quiet to loud,
// so the widths spread as they do in real samples.
const EncodedBlocks& Blocks()
{
    static const EncodedBlocks blocks = [] {
        EncodedBlocks b;
        std::mt19937 rng(11);
        std::normal_distribution<double> noise(0.0, 1.0);
        std::vector<int32_t> x(512);
        uint8_t record[kCompressedRecordMax];
        for (int block = 0; block < kBlocks; ++block) {
            const double level = std::pow(2.0, 4 + block % 11);
            for (int k = 0; k < 512; ++k)
                x[size_t(k)] = int32_t(std::clamp(level * std::sin(0.02 * (block * 512 + k)) + noise(rng) * level / 64,
                                                  -32768.0, 32767.0));
            const size_t size = BCompressedSampleWriter::EncodeRecord(x.data(), 16, false, record);
            b.offsets.push_back(b.bytes.size());
            b.bytes.insert(b.bytes.end(), record, record + size);
        }
        return b;
    }();
    return blocks;
}

void copyBlocks(benchmark::State& state)
{
    const EncodedBlocks& b = Blocks();
    std::vector<uint8_t> out(b.bytes.size());
    for (auto _ : state) {
        std::memcpy(out.data(), b.bytes.data(), b.bytes.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.bytes.size()));
}

void decodeBlocks(benchmark::State& state)
{
    const EncodedBlocks& b = Blocks();
    std::vector<float> out(512);
    for (auto _ : state) {
        for (size_t offset : b.offsets) {
            const uint8_t* record = b.bytes.data() + offset;
            DecodeCompressedBlock(BCompressedBlockHeader::Load(record), record + kCompressedRecordHeaderSize,
                                  out.data(), 0x1p-15f);
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.bytes.size()));
}

BENCHMARK(copyBlocks)->Name("compressed blocks/baseline");
BENCHMARK(decodeBlocks)->Name("compressed blocks/ours");

} // namespace

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv); }
