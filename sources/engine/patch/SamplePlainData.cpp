/*
 * Loads a sample's raw frames from a file into its memory, either whole or as one block-aligned
 * window for streaming. The record's read-ahead size picks the way: 0 reads everything, any other
 * value goes through ComputeResidentWindow, a seek and a read of just that range. Both ways end in
 * ReadDataBytes, which replaces the sample's memory. The record's frame count is cut to what the
 * file holds before any size is worked out from it.
 */
#include "engine/patch/SamplePlainData.h"

#include "engine/patch/BSample.h"
#include "engine/patch/SampleFileReader.h"
#include "formats/files/BFileBase.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int64_t kResidentBlockFrames = 512;
// Frames kept before the start frame, so that a start moved a little back still
// finds its frames resident.
constexpr int64_t kResidentStartMargin = 128;

// Integer division truncates towards zero, so both helpers expect values of 0 or more.
int64_t RoundDownToBlock(int64_t v) { return v / kResidentBlockFrames * kResidentBlockFrames; }
int64_t RoundUpToBlock(int64_t v) { return (v + kResidentBlockFrames - 1) / kResidentBlockFrames * kResidentBlockFrames; }

// Reads `bytes` from the current position into freshly allocated sample memory.
int32_t ReadDataBytes(BSample& sample, BFileBase& file, int64_t bytes)
{
    const uint64_t position = file.Tell();
    const uint64_t size = file.GetSize();
    if (bytes <= 0 || position == BFileBase::kInvalidPosition || position > size ||
        static_cast<uint64_t>(bytes) > size - position)
        return kSampleDamaged;
    // Allocate takes a 32-bit size; without this test the cast would wrap and too little memory
    // would be requested.
    if (static_cast<uint64_t>(bytes) > UINT32_MAX) return kSampleNoMemory;
    sample.audioMemory.Free();
    if (sample.audioMemory.Allocate(static_cast<uint32_t>(bytes)) != 0) return kSampleNoMemory;
    if (file.Read(sample.audioMemory.GetData(), static_cast<uint64_t>(bytes)) != static_cast<uint64_t>(bytes)) {
        sample.audioMemory.Free();
        return kSampleDamaged;
    }
    return kSampleLoaded;
}

} // namespace

// bytesPerFrame is a divisor and must be positive; frameCount must not be negative. With 10000
// frames, start 1000, 4 bytes per frame and a size of 8192, the window is 2048 frames: first is
// 872 rounded down to 512, end is 3048 rounded up to 3072. A size of -8192 gives 6656 to 9216.
bool ComputeResidentWindow(const BSampleInfo& info, int64_t bytesPerFrame, int64_t& first, int64_t& end)
{
    const int64_t frames = info.frameCount;
    const int64_t readAhead = info.readAheadSize;
    const int64_t startFrame = std::clamp<int64_t>(info.readAheadStartFrame, 0, frames);
    // Negated as unsigned, since the lowest 64-bit value has no positive counterpart.
    const uint64_t windowBytes = readAhead > 0 ? uint64_t(readAhead) : uint64_t(0) - uint64_t(readAhead);
    const int64_t windowFrames =
        static_cast<int64_t>(std::min<uint64_t>(windowBytes / uint64_t(bytesPerFrame), uint64_t(frames)));
    if (readAhead > 0) {
        first = RoundDownToBlock(std::max<int64_t>(startFrame - kResidentStartMargin, 0));
        end = RoundUpToBlock(startFrame + windowFrames);
    } else {
        first = RoundDownToBlock(std::max<int64_t>(frames - startFrame - windowFrames, 0));
        end = RoundUpToBlock(frames - startFrame + kResidentStartMargin);
    }
    // Rounding up may pass the last frame, so the final block can be a partial one.
    end = std::min(end, frames);
    return end > first;
}

int32_t ReadSamplePlainData(BSample& sample, BFileBase& file)
{
    if ((sample.flags & BSample::kFlagDataResident) != 0 || (sample.flags & BSample::kFlagInfoPresent) == 0)
        return kSampleDataNotLoaded;

    BSampleInfo& info = sample.info;
    const int32_t bits = GetPlainSampleFormatBits(info.formatCode);
    if (bits == 0 || info.channelCount < 1 || info.frameCount < 0) return kSampleUnsupportedFeature;
    const int64_t bytesPerFrame = int64_t(bits / 8) * info.channelCount;

    // A file shorter than its header announces gives the frames that are there.
    const uint64_t position = file.Tell();
    const uint64_t size = file.GetSize();
    if (position == BFileBase::kInvalidPosition) return kSampleDamaged;
    const uint64_t available = size > position ? size - position : 0;
    // Dividing the available bytes, instead of multiplying the announced count, keeps a huge count
    // from overflowing.
    if (static_cast<uint64_t>(info.frameCount) > available / static_cast<uint64_t>(bytesPerFrame)) {
        info.frameCount = static_cast<int64_t>(available / static_cast<uint64_t>(bytesPerFrame));
        info.dataLength = info.frameCount * bytesPerFrame;
    }
    const int64_t frames = info.frameCount;

    const int64_t readAhead = info.readAheadSize;
    if (readAhead == 0) return ReadDataBytes(sample, file, frames * bytesPerFrame);

    // Only a window around the start frame stays resident; the rest streams.
    int64_t first = 0;
    int64_t end = 0;
    if (!ComputeResidentWindow(info, bytesPerFrame, first, end)) return kSampleDamaged;

    if (file.Seek(first * bytesPerFrame, kFileSeekCurrent) != 0) return kSampleDamaged;
    const int32_t status = ReadDataBytes(sample, file, (end - first) * bytesPerFrame);
    if (status != kSampleLoaded) return status;
    sample.residentStart = first / kResidentBlockFrames;
    // end is exclusive, hence end - 1: frames 512 to 3072 give start block 1 and 5 blocks.
    sample.residentBlocks = static_cast<int32_t>((end - 1) / kResidentBlockFrames - first / kResidentBlockFrames + 1);
    return kSampleLoaded;
}
