/*
 * Works out where a stream starts and how much to preload, storing both in the stream or sample
 * info. A negative length stands for reverse play.
 */
#include "engine/processing/DFDStream.h"

#include "engine/patch/BSampleInfo.h"

#include <algorithm>

int64_t DFDStream::ComputeStartPosition(DFDStream& stream, int32_t bits, int32_t channels, int64_t frames)
{
    frames = std::max<int64_t>(frames, 0);
    int64_t base = 0;
    if (stream.fromDisk) {
        stream.sampleStart = std::clamp<int64_t>(stream.sampleStart, 0, frames);
        stream.sampleEndOffset = std::clamp<int64_t>(stream.sampleEndOffset, 0, frames);
        base = int64_t(channels) * std::max<int64_t>(stream.preloadSize, 0);
    }
    // Backwards playback starts the end offset's frames before the end.
    int64_t p = stream.reverse ? stream.sampleEndOffset : stream.sampleStart;
    stream.channelCount = channels;
    // startModRange wins when it is not negative, then heldSampleFrames; with both negative the
    // plain start and unrounded base are used.
    const int64_t s = stream.startModRange >= 0 ? stream.startModRange : stream.heldSampleFrames;
    if (s < 0) {
        stream.startPosition = p;
        stream.preloadLength = stream.reverse ? -base : base;
        stream.valid = 1;
        return stream.preloadLength;
    }
    int64_t preload = base;
    if (base > 0) {
        const int64_t q = p - s;
        const int64_t f = int64_t(channels) * (bits / 8);
        // With 2 channels, 16 bits, base 2000 and s = 100, f is 4. From p = 300, q is 200 and m is
        // 800 + 2000 = 2800; from p = 50, q is -50, so m is 2600 and the start becomes 0.
        const int64_t m = f * s * 2 + (q < 0 ? base + f * q : base);
        preload = RoundUp(std::max<int64_t>(m, 0));
        p = std::max<int64_t>(q, 0);
    }
    stream.startPosition = p;
    stream.preloadLength = stream.reverse ? -preload : preload;
    stream.valid = 1;
    return stream.preloadLength;
}

int64_t DFDStream::ComputeStartPosition(BSampleInfo& info, int32_t bits, int32_t channels, int64_t frames)
{
    (void)bits;
    (void)channels;
    (void)frames;
    const int64_t size = info.readAheadSize;
    // The magnitude is rounded and the sign put back, so the direction survives.
    const int64_t rounded = RoundUp(size < 0 ? -size : size);
    info.readAheadSize = size < 0 ? -rounded : rounded;
    info.readAheadStartFrame = 0;
    return info.readAheadSize;
}
