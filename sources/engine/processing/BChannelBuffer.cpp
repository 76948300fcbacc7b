#include "engine/processing/BChannelBuffer.h"

#include "engine/processing/BufferKernels.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <cstdint>

namespace {

#if defined(__SSE__)
template <bool Aligned>
__m128 loadRow(const float* at)
{
    return Aligned ? _mm_load_ps(at) : _mm_loadu_ps(at);
}
#endif

// destination[i] + rows[0][i] + rows[1][i] + ..., added left to right: the
// order of one row after another, so that every sum keeps its bits. Aligned
// rows let the adds read memory directly.
template <bool Aligned>
void addRowsInOrder(float* destination, const float* const* rows, int32_t count, int32_t frames)
{
    int32_t i = 0;
#if defined(__SSE__)
    for (; i + 32 <= frames; i += 32) {
        __m128 a[8];
        for (int32_t k = 0; k < 8; ++k)
            a[k] = loadRow<Aligned>(destination + i + 4 * k);
        for (int32_t s = 0; s < count; ++s) {
            const float* row = rows[s] + i;
            for (int32_t k = 0; k < 8; ++k)
                a[k] = _mm_add_ps(a[k], loadRow<Aligned>(row + 4 * k));
        }
        for (int32_t k = 0; k < 8; ++k)
            _mm_storeu_ps(destination + i + 4 * k, a[k]);
    }
    for (; i + 4 <= frames; i += 4) {
        __m128 a = loadRow<Aligned>(destination + i);
        for (int32_t s = 0; s < count; ++s)
            a = _mm_add_ps(a, loadRow<Aligned>(rows[s] + i));
        _mm_storeu_ps(destination + i, a);
    }
#endif
    for (; i < frames; ++i) {
        float a = destination[i];
        for (int32_t s = 0; s < count; ++s)
            a += rows[s][i];
        destination[i] = a;
    }
}

} // namespace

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

void BChannelBuffer::AccumulateInOrder(BChannelBuffer& destination, BChannelBuffer* const* sources,
                                       int32_t count)
{
    // Sources that Accumulate would skip are left out; the one pass needs
    // them all to hold the same frames, all within what the destination holds.
    constexpr int32_t kBatch = 16;
    const float* rows[kBatch];
    const BChannelBuffer* taken[kBatch];
    int32_t frames = -1;
    bool onePass = destination.data != nullptr;
    int32_t n = 0;
    for (int32_t k = 0; k < count && onePass; ++k) {
        const BChannelBuffer& source = *sources[k];
        if (source.channels != destination.channels || source.stride != destination.stride || source.data == nullptr)
            continue;
        const int32_t used = std::min(source.usedFrames, source.stride);
        if (used < 1)
            continue;
        if (frames < 0)
            frames = used;
        onePass = used == frames && destination.usedFrames >= frames && n < kBatch;
        if (onePass)
            taken[n++] = &source;
    }
    if (!onePass) {
        for (int32_t k = 0; k < count; ++k)
            Accumulate(destination, *sources[k]);
        return;
    }
    for (int32_t c = 0; c < destination.channels && n > 0; ++c) {
        const int64_t row = static_cast<int64_t>(c) * destination.stride;
        uintptr_t misaligned = reinterpret_cast<uintptr_t>(destination.data + row);
        for (int32_t k = 0; k < n; ++k) {
            rows[k] = taken[k]->data + row;
            misaligned |= reinterpret_cast<uintptr_t>(rows[k]);
        }
        if ((misaligned & 15) == 0)
            addRowsInOrder<true>(destination.data + row, rows, n, frames);
        else
            addRowsInOrder<false>(destination.data + row, rows, n, frames);
    }
}
