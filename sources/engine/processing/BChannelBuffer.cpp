/*
 * Adds the sample rows of one or several channel buffers into a destination buffer. A single
 * source goes through a plain row-by-row add that first zero-extends a shorter destination.
 * Several sources are first sorted into a list of usable ones. If they all hold the same number of
 * frames and fit what the destination already holds, one pass sums them with AVX, SSE or scalar
 * code, whichever applies. Otherwise the single-source add runs once per source. Float addition is
 * not associative, so both ways add the sources in list order.
 */
#include "engine/processing/BChannelBuffer.h"

#include "dsp/BufferKernels.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif
#if defined(__SSE2__)
#include <immintrin.h>
// Only says that the AVX function can be compiled. Whether it is called is decided at run time
// through WideKernelsOn().
#define TESSARO_LANE_SUM_AVX 1
#else
#define TESSARO_LANE_SUM_AVX 0
#endif

#include <algorithm>
#include <cstdint>

namespace {

#if defined(__SSE__)
// _mm_load_ps faults on an address that is not a multiple of 16, so Aligned may be true only after
// the caller has checked each row.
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
    // The three loops share i, each taking what the wider one left. With 39 frames, 32 go through
    // the first loop, 4 through the second and 3 through the scalar one.
    int32_t i = 0;
#if defined(__SSE__)
    for (; i + 32 <= frames; i += 32) {
        __m128 a[8];
        for (int32_t k = 0; k < 8; ++k)
            a[k] = loadRow<Aligned>(destination + i + 4 * k);
        // The destination's 32 floats stay in registers while every source is added, so they are
        // loaded and stored once per step, not once per source.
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

#if TESSARO_LANE_SUM_AVX
// The same adds in the same order, eight floats a step: a 256-bit add is
// eight single adds, so every sum keeps its bits. Rows need no alignment.
// Every row of the destination in one call, the sources' rows found inline.
__attribute__((target("avx"))) void addRowsInOrderAvx(BChannelBuffer& destination, const BChannelBuffer* const* sources,
                                                      int32_t count, int32_t frames)
{
    // The destination's row offset also indexes the sources, so each source must have the same
    // stride and at least as many channels.
    for (int32_t c = 0; c < destination.channels; ++c) {
        const int64_t row = static_cast<int64_t>(c) * destination.stride;
        float* to = destination.data + row;
        int32_t i = 0;
        // 100 frames split into one step of 64, four steps of 8 and 4 single frames.
        for (; i + 64 <= frames; i += 64) {
            __m256 a[8];
            for (int32_t k = 0; k < 8; ++k)
                a[k] = _mm256_loadu_ps(to + i + 8 * k);
            for (int32_t s = 0; s < count; ++s) {
                const float* from = sources[s]->data + row + i;
                for (int32_t k = 0; k < 8; ++k)
                    a[k] = _mm256_add_ps(a[k], _mm256_loadu_ps(from + 8 * k));
            }
            for (int32_t k = 0; k < 8; ++k)
                _mm256_storeu_ps(to + i + 8 * k, a[k]);
        }
        for (; i + 8 <= frames; i += 8) {
            __m256 a = _mm256_loadu_ps(to + i);
            for (int32_t s = 0; s < count; ++s)
                a = _mm256_add_ps(a, _mm256_loadu_ps(sources[s]->data + row + i));
            _mm256_storeu_ps(to + i, a);
        }
        for (; i < frames; ++i) {
            float a = to[i];
            for (int32_t s = 0; s < count; ++s)
                a += sources[s]->data[row + i];
            to[i] = a;
        }
    }
}

#endif

} // namespace

void BChannelBuffer::Accumulate(BChannelBuffer& destination, const BChannelBuffer& source)
{
    if (destination.channels != source.channels || destination.stride != source.stride)
        return;
    if (destination.data == nullptr || source.data == nullptr)
        return;
    // Limited to the stride, so that a row never runs into the next channel's row.
    const int32_t frames = std::min(source.usedFrames, source.stride);
    // Samples past usedFrames are leftovers and must not be added to. With 64 used frames and a
    // source of 256, samples 64 to 255 of each row become zero first. A destination that is
    // already longer keeps its tail unchanged.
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
    const int32_t channels = destination.channels;
    const int32_t stride = destination.stride;
    int32_t frames = 0;
    int32_t n = 0;
    bool onePass = destination.data != nullptr;
    for (int32_t k = 0; k < count && onePass; ++k) {
        const BChannelBuffer* source = sources[k];
        const int32_t used = std::min(source->usedFrames, stride);
        if (source->channels != channels || source->stride != stride || source->data == nullptr || used < 1)
            continue;
        // The first usable source sets the frame count the others must match.
        if (n == 0)
            frames = used;
        // A different length or a 17th usable source ends the attempt. Nothing has been written by
        // then, so the fallback below starts from an untouched destination.
        onePass = used == frames && n < kBatch;
        if (onePass)
            taken[n++] = source;
    }
    // A destination with fewer frames also goes this way, because only Accumulate zero-extends.
    if (!onePass || (n > 0 && destination.usedFrames < frames)) {
        for (int32_t k = 0; k < count; ++k)
            Accumulate(destination, *sources[k]);
        return;
    }
#if TESSARO_LANE_SUM_AVX
    if (WideKernelsOn()) {
        if (n > 0)
            addRowsInOrderAvx(destination, taken, n, frames);
        return;
    }
#endif
    for (int32_t c = 0; c < destination.channels && n > 0; ++c) {
        const int64_t row = static_cast<int64_t>(c) * destination.stride;
        // ORing the addresses lets one test cover them all: the low four bits are zero only if
        // every address is a multiple of 16. For example 0x1000 | 0x2008 leaves 8, so the
        // unaligned version runs.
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
