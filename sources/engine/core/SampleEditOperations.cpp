/*
 * Edits the selected frames of a sample in place, after one range check that the later steps rely
 * on. Fades and reversal go channel by channel through single frame values, silence and
 * normalizing through interleaved blocks, and DC removal is left to the sample itself.
 */
#include "engine/core/SampleEditOperations.h"

#include "engine/core/BEngine.h"
#include "engine/patch/BSample.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Frames per pass of the block-wise operations.
constexpr int64_t kEditBlockFrames = 8192;

// Calls `work(values, frames)` on each block of the range and writes the
// block back when it returns true.
template <class Work>
void ForEachSampleBlock(BSample& copy, int64_t first, int64_t count, bool writeBack, Work work)
{
    std::vector<float> values(size_t(kEditBlockFrames) * size_t(copy.info.channelCount));
    for (int64_t at = first; at < first + count; at += kEditBlockFrames) {
        // The last block may be short: 20000 frames run as 8192, 8192 and 3616, and only that
        // front part of the buffer is used.
        const int64_t frames = std::min(kEditBlockFrames, first + count - at);
        if (!copy.ReadInterleaved(at, frames, values.data()))
            return;
        work(values.data(), size_t(frames) * size_t(copy.info.channelCount));
        // The writeBack argument decides this for the whole pass; the peak scan passes false and
        // leaves the sample untouched.
        if (writeBack)
            copy.WriteInterleaved(at, frames, values.data());
    }
}

} // namespace

void ApplySampleSelectionEdit(BSample& copy, int32_t operation, int64_t first, int64_t count)
{
    const int32_t channels = copy.info.channelCount;
    if (count <= 0 || first < 0 || first + count > copy.info.frameCount || channels < 1)
        return;
    switch (operation) {
    case BEngine::kSampleFadeIn:
    case BEngine::kSampleFadeOut: {
        // The ramp moves by 1/n after each frame; the gain is its cube.
        const double step = (operation == BEngine::kSampleFadeIn ? 1.0 : -1.0) / double(count);
        // The ramp restarts for each channel. A fade-in over 4 frames has ramps 0, 0.25, 0.5, 0.75
        // and gains 0, 1/64, 1/8, 27/64; full gain would fall on the frame after the selection. A
        // fade-out starts at gain 1 and ends at 1/64.
        for (int32_t c = 0; c < channels; ++c) {
            double ramp = operation == BEngine::kSampleFadeIn ? 0.0 : 1.0;
            for (int64_t j = 0; j < count; ++j, ramp += step) {
                const double value = double(copy.ReadFrameValue(first + j, c)) * ramp * ramp * ramp;
                copy.WriteFrameValue(first + j, c, float(value));
            }
        }
        break;
    }
    case BEngine::kSampleSilence:
        ForEachSampleBlock(copy, first, count, true, [](float* v, size_t n) { std::fill(v, v + n, 0.0f); });
        break;
    case BEngine::kSampleNormalize: {
        float peak = 0.0f;
        // One peak is taken over all channels, so the common gain keeps their balance.
        ForEachSampleBlock(copy, first, count, false, [&peak](float* v, size_t n) {
            for (size_t i = 0; i < n; ++i)
                peak = std::max(peak, std::fabs(v[i]));
        });
        // Only quieter material is raised: a peak of 0.5 gives gain 2, one at or above 1 is left
        // alone, and 0 would divide by zero.
        if (peak >= 1.0f || peak == 0.0f)
            break;
        const float gain = 1.0f / peak;
        ForEachSampleBlock(copy, first, count, true, [gain](float* v, size_t n) {
            for (size_t i = 0; i < n; ++i)
                v[i] *= gain;
        });
        break;
    }
    case BEngine::kSampleRemoveDC: copy.RemoveDcOffset(first, count); break;
    case BEngine::kSampleReverse:
        // Swaps pairs from the ends inwards, reading both before writing either. With 5 frames, 0
        // and 4 then 1 and 3 trade places and frame 2 stays.
        for (int32_t c = 0; c < channels; ++c)
            for (int64_t j = 0; j < count / 2; ++j) {
                const float a = copy.ReadFrameValue(first + j, c);
                const float b = copy.ReadFrameValue(first + count - 1 - j, c);
                copy.WriteFrameValue(first + j, c, b);
                copy.WriteFrameValue(first + count - 1 - j, c, a);
            }
        break;
    default: break;
    }
}
