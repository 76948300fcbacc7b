#include "engine/processing/BChannelBuffer.h"

#include "engine/processing/BufferKernels.h"

#include <algorithm>

void BChannelBuffer::Accumulate(BChannelBuffer& destination, const BChannelBuffer& source)
{
    if (destination.channels != source.channels || destination.stride != source.stride)
        return;
    if (destination.data == nullptr || source.data == nullptr)
        return;
    const int32_t frames = std::min(source.usedFrames, source.stride);
    if (destination.usedFrames < frames) {
        for (int32_t c = 0; c < destination.channels; ++c) {
            float* row = destination.data + static_cast<int64_t>(c) * destination.stride;
            std::fill(row + std::max(destination.usedFrames, 0), row + frames, 0.0f);
        }
        destination.usedFrames = frames;
    }
    for (int32_t c = 0; c < source.channels; ++c)
        MixBufferAdd(destination.data + static_cast<int64_t>(c) * destination.stride,
                     source.data + static_cast<int64_t>(c) * source.stride, frames);
}
