#include "dsp/PartitionScheme.h"

#include <algorithm>

namespace OV::DSP {

namespace {

constexpr int32_t kSchemeMinPartition = 64;
constexpr int32_t kSchemeMaxPartition = 2097152;
constexpr int32_t kSchemeMaxCount = 69;
// Sizes grow by this factor from stage to stage.
constexpr int32_t kSchemeGrowth = 8;

// The shortest row covering `length` frames after a direct head of `head`
// frames, starting with partitions of `firstSize`: a stage grows into the next
// size once its count would pass the limit, and a stage starts three of its own
// partitions into the IR so that a whole period is left for its transforms.
PartitionScheme rowFor(int64_t length, int32_t head, int32_t firstSize) {
    PartitionScheme row;
    int64_t start = head;
    int32_t size = firstSize;
    const int64_t target = std::max<int64_t>(length, 384);
    for (int j = 0;; ++j) {
        const int64_t rest = target - start;
        int64_t count;
        if (rest <= int64_t{kSchemeMaxCount} * size || size == kSchemeMaxPartition) {
            count = (rest + size - 1) / size;
        } else {
            const int64_t next = std::min<int64_t>(int64_t{size} * kSchemeGrowth, kSchemeMaxPartition);
            const int64_t nextStart = std::max(3 * next, (start + next - 1) / next * next);
            count = (nextStart - start) / size;
        }
        row.stages[static_cast<size_t>(2 * j)] = size;
        row.stages[static_cast<size_t>(2 * j + 1)] = static_cast<int32_t>(count);
        row.stageCount = j + 1;
        start += count * size;
        if (start >= target) break;
        size = std::min(size * kSchemeGrowth, kSchemeMaxPartition);
    }
    row.maxLength = static_cast<int32_t>(start);
    return row;
}

std::vector<PartitionScheme> buildSchemes(int32_t head, int32_t firstSize) {
    std::vector<PartitionScheme> table;
    int64_t length = 0;
    while (table.empty() || table.back().maxLength < kConvolverMaxLength) {
        table.push_back(rowFor(length, head, firstSize));
        length = int64_t{table.back().maxLength} + 1;
    }
    return table;
}

}  // namespace

const std::vector<PartitionScheme>& zeroLatencySchemes() {
    static const std::vector<PartitionScheme> table = buildSchemes(kDirectHeadLength, kSchemeMinPartition);
    return table;
}

bool isConvolverLatency(int latency) {
    return latency >= 128 && latency <= 4096 && (latency & (latency - 1)) == 0;
}

const std::vector<PartitionScheme>& latencySchemes(int latency) {
    // The first stage's partitions are half the latency: its transforms then
    // have exactly one period before their first output is due.
    static const std::array<std::vector<PartitionScheme>, 6> tables = [] {
        std::array<std::vector<PartitionScheme>, 6> built;
        for (size_t i = 0; i < built.size(); ++i) built[i] = buildSchemes(0, kSchemeMinPartition << i);
        return built;
    }();
    size_t index = 0;
    while (index + 1 < tables.size() && (128 << index) < latency) ++index;
    return tables[index];
}

bool isConvolverBlockSize(int blockSize) {
    return blockSize == 0 || (blockSize >= 64 && blockSize <= 4096 && (blockSize & (blockSize - 1)) == 0);
}

const std::vector<PartitionScheme>& blockSchemes(int blockSize) {
    // Partitions of the block size; the output is due one period after the
    // window closes, so the first stage transforms in the sample that ends it.
    static const std::array<std::vector<PartitionScheme>, 7> tables = [] {
        std::array<std::vector<PartitionScheme>, 7> built;
        for (size_t i = 0; i < built.size(); ++i) built[i] = buildSchemes(0, kSchemeMinPartition << i);
        return built;
    }();
    size_t index = 0;
    while (index + 1 < tables.size() && (64 << index) < blockSize) ++index;
    return tables[index];
}

const PartitionScheme& selectScheme(const std::vector<PartitionScheme>& table, int64_t length) {
    const auto it = std::find_if(table.begin(), table.end(),
                                 [length](const PartitionScheme& row) { return row.maxLength >= length; });
    return it == table.end() ? table.back() : *it;
}

}  // namespace OV::DSP
