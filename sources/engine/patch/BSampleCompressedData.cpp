// The resident part of a compressed sample: its stored blocks read whole, or,
// for a sample streamed from disk, the run of blocks around its start frame
// that the read-ahead size (in stored bytes) asks for.

#include "engine/patch/BSample.h"
#include "engine/patch/BSamplePool.h"
#include "formats/codec/CompressedSampleFormat.h"
#include "formats/files/BFileBase.h"

#include <algorithm>
#include <cstdint>

namespace sample_compressed_data {

constexpr int64_t kBlockFrames = kCompressedBlockFrames;
// Frames kept before the start frame, so that a start moved a little back
// still finds its frames resident.
constexpr int64_t kStartMargin = 128;

struct BlockRun {
    int32_t first = 0;
    int32_t count = 0;
};

uint64_t Magnitude(int64_t v) { return v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v); }

// From the start frame's block (less the margin) on, the blocks whose stored
// sizes add up to the read-ahead; one at least.
BlockRun ForwardRun(const BSample& sample, int64_t start, uint64_t bytes, int32_t total)
{
    BlockRun run;
    run.first = int32_t(std::min<int64_t>(std::max<int64_t>(start - kStartMargin, 0) / kBlockFrames, total - 1));
    uint64_t sum = 0;
    while (run.first + run.count < total && sum < bytes)
        sum += uint64_t(sample.GetBlocksByteSize(run.first + run.count++, 1));
    run.count = std::max(run.count, 1);
    return run;
}

// Played backwards the sample starts `start` frames before its end: the run
// ends at the block that holds that frame (plus the margin) and reaches back
// until its stored sizes add up to the read-ahead.
BlockRun ReverseRun(const BSample& sample, int64_t start, uint64_t bytes, int32_t total)
{
    int64_t length = sample.info.frameCount;
    if (IsCompressedFormatCode(sample.info.formatCode))
        length = (length + kBlockFrames - 1) / kBlockFrames * kBlockFrames;
    const int64_t reach = length - start + kStartMargin;
    const int64_t end = std::min<int64_t>(reach > 0 ? (reach + kBlockFrames - 1) / kBlockFrames : 0, total);
    int32_t first = int32_t(std::max<int64_t>(end, 1));
    uint64_t sum = 0;
    while (first > 0 && sum < bytes)
        sum += uint64_t(sample.GetBlocksByteSize(--first, 1));
    const int32_t last = int32_t(std::max<int64_t>(end - 1, first));
    return {first, last - first + 1};
}

} // namespace sample_compressed_data

int32_t BSample::ReadCompressedData(BFileBase& file)
{
    using namespace sample_compressed_data;
    if ((flags & kFlagDataResident) != 0 || (flags & kFlagInfoPresent) == 0)
        return BSamplePool::kStatusDataNotLoaded;
    const int32_t* table = info.GetBlockOffsets();
    if (!IsCompressedFormatCode(info.formatCode) || table == nullptr || info.channelCount < 1 ||
        info.channelCount > kCompressedMaxChannels || info.frameCount < 0)
        return BSamplePool::kStatusUnsupported;
    audioMemory.Free();
    residentStart = 0;
    residentBlocks = 0;
    const int32_t total = GetBlockCount();
    if (total == 0)
        return BSamplePool::kStatusOK;
    // The table comes from the file: it must cover every block before it is read.
    if (info.GetBlockOffsetCount() < int64_t(total) + 1)
        return BSamplePool::kStatusDamaged;

    BlockRun run{0, total};
    const int64_t readAhead = info.readAheadSize;
    const int64_t start = std::clamp<int64_t>(info.readAheadStartFrame, 0, info.frameCount);
    if (readAhead > 0)
        run = ForwardRun(*this, start, Magnitude(readAhead), total);
    else if (readAhead < 0)
        run = ReverseRun(*this, start, Magnitude(readAhead), total);

    const uint64_t begin = uint32_t(table[run.first]);
    const uint64_t stop = uint32_t(table[run.first + run.count]);
    if (stop <= begin)
        return BSamplePool::kStatusDamaged;
    const uint64_t bytes = stop - begin;
    const uint64_t size = file.GetSize();
    if (info.dataOffset < 0 || info.blockDataOffset < 0)
        return BSamplePool::kStatusDamaged;
    const uint64_t position = uint64_t(info.dataOffset) + uint64_t(info.blockDataOffset) + begin;
    if (position > size || bytes > size - position || bytes > uint64_t(UINT32_MAX))
        return BSamplePool::kStatusDamaged;
    if (file.Seek(int64_t(position), kFileSeekBegin) != 0)
        return BSamplePool::kStatusDamaged;
    if (audioMemory.Allocate(uint32_t(bytes)) != 0)
        return BSamplePool::kStatusNoMemory;
    if (file.Read(audioMemory.GetData(), bytes) != bytes) {
        audioMemory.Free();
        return BSamplePool::kStatusDamaged;
    }
    residentStart = run.first;
    residentBlocks = run.count;
    return BSamplePool::kStatusOK;
}
