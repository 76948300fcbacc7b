#include "dsp/PartitionScheme.h"

#include <algorithm>

namespace OV::DSP {

namespace {

constexpr int32_t kSchemeMinPartition = 64;
constexpr int32_t kSchemeMaxPartition = 2097152;
constexpr int32_t kSchemeMaxCount = 69;
// Sizes grow by this factor from stage to stage.
constexpr int32_t kSchemeGrowth = 8;

// The shortest row of the zero-latency layout covering `length` frames: a
// stage grows into the next size once its count would pass the limit, and a
// stage starts three of its own partitions into the IR so that a whole period
// is left for its transforms.
PartitionScheme zeroLatencyRowFor(int64_t length) {
    PartitionScheme row;
    int64_t start = kDirectHeadLength;
    int32_t size = kSchemeMinPartition;
    const int64_t target = std::max<int64_t>(length, kDirectHeadLength + 4 * kSchemeMinPartition);
    for (int j = 0;; ++j) {
        const int64_t rest = target - start;
        int64_t count;
        if (rest <= int64_t{kSchemeMaxCount} * size || size == kSchemeMaxPartition) {
            count = (rest + size - 1) / size;
        } else {
            const int64_t next = int64_t{size} * kSchemeGrowth;
            const int64_t nextStart = std::max(3 * next, (start + next - 1) / next * next);
            count = (nextStart - start) / size;
        }
        row.stages[static_cast<size_t>(2 * j)] = size;
        row.stages[static_cast<size_t>(2 * j + 1)] = static_cast<int32_t>(count);
        row.stageCount = j + 1;
        start += count * size;
        if (start >= target) break;
        size *= kSchemeGrowth;
    }
    row.maxLength = static_cast<int32_t>(start);
    return row;
}

std::vector<PartitionScheme> buildZeroLatencySchemes() {
    std::vector<PartitionScheme> table;
    int64_t length = 0;
    while (table.empty() || table.back().maxLength < kConvolverMaxLength) {
        table.push_back(zeroLatencyRowFor(length));
        length = int64_t{table.back().maxLength} + 1;
    }
    return table;
}

}  // namespace

const std::vector<PartitionScheme>& zeroLatencySchemes() {
    static const std::vector<PartitionScheme> table = buildZeroLatencySchemes();
    return table;
}

const PartitionScheme& selectScheme(const std::vector<PartitionScheme>& table, int64_t length) {
    const auto it = std::find_if(table.begin(), table.end(),
                                 [length](const PartitionScheme& row) { return row.maxLength >= length; });
    return it == table.end() ? table.back() : *it;
}

}  // namespace OV::DSP
