#pragma once
// Partition layouts of the convolvers: which stages of uniform partitions cover
// an impulse response of a given length.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace OV::DSP {

// One row: maximum IR length, stage count, then (partition size, count) pairs;
// pairs beyond the stage count are zero.
struct PartitionScheme {
    int32_t maxLength = 0;
    int32_t stageCount = 0;
    std::array<int32_t, 14> stages{};

    int32_t partitionSize(int j) const { return stages[static_cast<size_t>(2 * j)]; }
    int32_t partitionCount(int j) const { return stages[static_cast<size_t>(2 * j + 1)]; }
};

inline constexpr int32_t kConvolverMaxLength = 67108864;
// Taps the zero-latency convolver runs directly in the time domain.
inline constexpr int32_t kDirectHeadLength = 128;

// The rows of the zero-latency convolver, by non-decreasing maximum length,
// the last covering kConvolverMaxLength.
const std::vector<PartitionScheme>& zeroLatencySchemes();
// Latencies of the convolver with latency: powers of two from 128 to 4096.
bool isConvolverLatency(int latency);
// The rows of the convolver with latency (no direct head); latency must pass
// isConvolverLatency.
const std::vector<PartitionScheme>& latencySchemes(int latency);
// Block sizes of the block-size convolver: 0 or a power of two from 64 to 4096.
bool isConvolverBlockSize(int blockSize);
// The rows of the block-size convolver (block size 0 takes those of 64).
const std::vector<PartitionScheme>& blockSchemes(int blockSize);
// The first row of `table` long enough for `length` frames (capped at the
// table's longest row).
const PartitionScheme& selectScheme(const std::vector<PartitionScheme>& table, int64_t length);

}  // namespace OV::DSP
