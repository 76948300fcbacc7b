#include "dsp/PartitionScheme.h"

#include <algorithm>
#include <initializer_list>

namespace OV::DSP {

namespace {

constexpr int32_t kSchemeMaxPartition = 2097152;
constexpr int32_t kSchemeMaxCount = 69;
// Sizes grow by this factor from stage to stage.
constexpr int32_t kSchemeGrowth = 8;

// The shortest row covering `length` frames, starting with partitions of
// `firstSize`: a stage grows into the next size once its count would pass the
// limit, and a stage starts three of its own partitions into the IR so that a
// whole period is left for its transforms.
PartitionScheme rowFor(int64_t length, int32_t firstSize) {
    PartitionScheme row;
    int64_t start = 0;
    int32_t size = firstSize;
    const int64_t target = length;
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

// A row as the layout gives it: (count, size) per stage.
PartitionScheme quotedRow(int32_t maxLength, std::initializer_list<std::array<int32_t, 2>> stages) {
    PartitionScheme row;
    row.maxLength = maxLength;
    for (const auto& [count, size] : stages) {
        row.stages[static_cast<size_t>(2 * row.stageCount)] = size;
        row.stages[static_cast<size_t>(2 * row.stageCount + 1)] = count;
        ++row.stageCount;
    }
    return row;
}

// The rows of the block-size tables that the layout fixes: the first, the
// last, and those it quotes in between (block size 64 carries the zero-latency
// table's rows, two partitions longer in front).
std::vector<PartitionScheme> fixedBlockRows(int32_t blockSize) {
    switch (blockSize) {
    case 64:
        return {quotedRow(384, {{6, 64}}),
                quotedRow(1024, {{16, 64}}),
                quotedRow(5120, {{12, 64}, {17, 256}}),
                quotedRow(45056, {{12, 64}, {21, 256}, {19, 2048}}),
                quotedRow(90112, {{24, 64}, {21, 512}, {19, 4096}}),
                quotedRow(180224, {{12, 64}, {9, 256}, {21, 1024}, {19, 8192}}),
                quotedRow(442368, {{12, 64}, {21, 256}, {21, 2048}, {24, 16384}}),
                quotedRow(2031616, {{12, 64}, {9, 256}, {21, 1024}, {21, 8192}, {28, 65536}}),
                quotedRow(kConvolverMaxLength,
                          {{12, 64}, {9, 256}, {21, 1024}, {21, 8192}, {13, 65536}, {28, 262144}, {56, 1048576}})};
    case 128:
        return {quotedRow(1024, {{8, 128}}),
                quotedRow(kConvolverMaxLength,
                          {{24, 128}, {21, 1024}, {21, 8192}, {29, 65536}, {28, 524288}, {24, 2097152}})};
    case 256:
        return {quotedRow(1024, {{4, 256}}),
                quotedRow(kConvolverMaxLength, {{24, 256}, {21, 2048}, {21, 16384}, {29, 131072}, {60, 1048576}})};
    case 512:
        return {quotedRow(1024, {{2, 512}}),
                quotedRow(45056, {{12, 512}, {19, 2048}}),
                quotedRow(180224, {{12, 512}, {21, 2048}, {8, 16384}}),
                quotedRow(2097152, {{12, 512}, {21, 2048}, {21, 16384}, {13, 131072}}),
                quotedRow(kConvolverMaxLength, {{24, 512}, {21, 4096}, {21, 32768}, {29, 262144}, {28, 2097152}})};
    case 1024:
        return {quotedRow(2048, {{2, 1024}}),
                quotedRow(kConvolverMaxLength, {{12, 1024}, {21, 4096}, {21, 32768}, {21, 262144}, {29, 2097152}})};
    case 2048:
        return {quotedRow(4096, {{2, 2048}}),
                quotedRow(kConvolverMaxLength, {{12, 2048}, {9, 8192}, {21, 32768}, {21, 262144}, {29, 2097152}})};
    default:
        return {quotedRow(8192, {{2, 4096}}),
                quotedRow(kConvolverMaxLength, {{24, 4096}, {21, 32768}, {21, 262144}, {29, 2097152}})};
    }
}

// The fixed rows, with generated rows in the gaps between them.
std::vector<PartitionScheme> buildBlockSchemes(int32_t blockSize) {
    std::vector<PartitionScheme> table = fixedBlockRows(blockSize);
    const int32_t shortest = table.front().maxLength;
    for (int64_t length = int64_t{shortest} + 1;;) {
        const PartitionScheme row = rowFor(length, blockSize);
        if (row.maxLength >= kConvolverMaxLength) break;
        if (std::none_of(table.begin(), table.end(),
                         [&](const PartitionScheme& fixed) { return fixed.maxLength == row.maxLength; }))
            table.push_back(row);
        length = int64_t{row.maxLength} + 1;
    }
    std::stable_sort(table.begin(), table.end(),
                     [](const PartitionScheme& a, const PartitionScheme& b) { return a.maxLength < b.maxLength; });
    return table;
}

size_t blockTableIndex(int blockSize) {
    size_t index = 0;
    while (index + 1 < 7 && (64 << index) < blockSize) ++index;
    return index;
}

const std::array<std::vector<PartitionScheme>, 7>& blockTables() {
    static const std::array<std::vector<PartitionScheme>, 7> tables = [] {
        std::array<std::vector<PartitionScheme>, 7> built;
        for (size_t i = 0; i < built.size(); ++i) built[i] = buildBlockSchemes(64 << i);
        return built;
    }();
    return tables;
}

}  // namespace

const std::vector<PartitionScheme>& zeroLatencySchemes() {
    // The 128-tap head takes the place of two 64-frame partitions.
    static const std::vector<PartitionScheme> table = [] {
        std::vector<PartitionScheme> rows = blockSchemes(64);
        for (PartitionScheme& row : rows) row.stages[1] -= kDirectHeadLength / 64;
        return rows;
    }();
    return table;
}

bool isConvolverLatency(int latency) {
    return latency >= 128 && latency <= 4096 && (latency & (latency - 1)) == 0;
}

const std::vector<PartitionScheme>& latencySchemes(int latency) {
    // The rows of half the latency as block size: the first stage's transforms
    // then have exactly one period before their first output is due. The two
    // largest latencies also take a single partition for the shortest IRs.
    static const std::array<std::vector<PartitionScheme>, 6> tables = [] {
        std::array<std::vector<PartitionScheme>, 6> built;
        for (size_t i = 0; i < built.size(); ++i) {
            const int32_t half = 64 << i;
            if (half >= 1024) built[i].push_back(quotedRow(half, {{1, half}}));
            const auto& rows = blockSchemes(half);
            built[i].insert(built[i].end(), rows.begin(), rows.end());
        }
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
    return blockTables()[blockTableIndex(blockSize)];
}

const PartitionScheme& selectScheme(const std::vector<PartitionScheme>& table, int64_t length) {
    const auto it = std::find_if(table.begin(), table.end(),
                                 [length](const PartitionScheme& row) { return row.maxLength >= length; });
    return it == table.end() ? table.back() : *it;
}

}  // namespace OV::DSP
