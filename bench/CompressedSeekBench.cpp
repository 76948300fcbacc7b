// A backward seek in a compressed document rewinds to the first chunk and skips
// whole payloads up to the one holding the target; one zlib stream over the same
// bytes has to inflate everything from the start again.

#include "BaselineReporter.h"
#include "gp/CompressedStorage.h"
#include "gp/MemoryStorage.h"
#include "gp/ZLibStorage.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace OV::GP;

// Measures one backward seek plus a one-byte read through two storages holding the same plain
// bytes. The encoder builds each form in memory, and each benchmark then opens its form for
// reading. With the clock paused they move to the far position, and with it running they seek back
// and read. The last byte read is compared with the plain data after the loop, so a seek that
// lands wrong is reported as an error.
constexpr uint64_t kDocumentBytes = 10'000'000;
constexpr uint64_t kChunkBytes = 1'000'000;
constexpr int64_t kFrom = 9'900'000;
// With chunks of 1,000,000 bytes, 9,900,000 lies in the tenth and 8,500,000 halfway through the
// ninth, so the timed seek has to leave its chunk, and the target is not at a chunk's start.
constexpr int64_t kTo = 8'500'000;

// Sample-like data: compresses, but not to nothing.
std::vector<uint8_t> plainBytes()
{
    std::vector<uint8_t> bytes(kDocumentBytes);
    uint32_t x = 1;
    for (uint64_t i = 0; i < kDocumentBytes; ++i) {
        x = x * 1664525u + 1013904223u;
        // The ramp gives 0 to 63 and the top three bits of x give 0 to 7, so the sum is at most 70
        // and fits a byte.
        bytes[i] = static_cast<uint8_t>((i / 8) % 64 + (x >> 29));
    }
    return bytes;
}

const std::vector<uint8_t>& plain()
{
    static const std::vector<uint8_t> bytes = plainBytes();
    return bytes;
}

std::vector<uint8_t> written(bool chunked)
{
    MemoryStorage memory;
    memory.open(kModeWrite, kDocumentBytes, 1.5f);
    if (chunked) {
        CompressedStorage document;
        document.attachDocument("bench", 1, &memory);
        // The document length is a multiple of the chunk length, which gives ten full writes; with
        // a remainder the last write would read past the end of plain().
        for (uint64_t at = 0; at < kDocumentBytes; at += kChunkBytes) {
            document.write(plain().data() + at, kChunkBytes);
            document.seekImpl(0, kSeekCurrent); // closes the chunk
        }
        document.close();
    } else {
        ZLibStorage zlib;
        zlib.open(&memory, kModeWrite, 9);
        zlib.write(plain().data(), kDocumentBytes);
        zlib.release();
    }
    // The position after writing is taken as the encoded length, so the writer must be finished
    // first. The bytes are copied out because memory ends with this function.
    const auto size = static_cast<size_t>(memory.tell());
    return std::vector<uint8_t>(memory.data(), memory.data() + size);
}

void check(bool ok, benchmark::State& state)
{
    if (!ok) state.SkipWithError("the seek did not land on the right bytes");
}

void reinflateFromStart(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = written(false);
    MemoryStorage memory;
    memory.openConstBuffer(bytes.data(), bytes.size());
    ZLibStorage zlib;
    zlib.open(&memory, kModeRead, 9, kDocumentBytes);
    uint8_t byte = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // After the first pass the position is just behind kTo, so every pass has to move forward
        // again, and that must not count.
        zlib.seekImpl(kFrom, kSeekBegin);
        state.ResumeTiming();
        zlib.seekImpl(kTo, kSeekBegin);
        zlib.read(&byte, 1);
    }
    check(byte == plain()[kTo], state);
}

void backwardSeekByChunks(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = written(true);
    MemoryStorage memory;
    memory.openConstBuffer(bytes.data(), bytes.size());
    CompressedStorage document;
    document.attachDocument("bench", 1, &memory);
    uint8_t byte = 0;
    for (auto _ : state) {
        state.PauseTiming();
        document.seekImpl(kFrom, kSeekBegin);
        state.ResumeTiming();
        document.seekImpl(kTo, kSeekBegin);
        document.read(&byte, 1);
    }
    check(byte == plain()[kTo], state);
}

BENCHMARK(reinflateFromStart)->Name("backward seek in a 10 MB document/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(backwardSeekByChunks)->Name("backward seek in a 10 MB document/ours")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
