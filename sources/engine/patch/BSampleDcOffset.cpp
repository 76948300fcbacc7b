// The sample editor's DC removal: a four-pole high-pass run over the range
// forward and then backward, so the offset goes and nothing moves in time.

#include "engine/patch/BSample.h"
#include "engine/patch/SampleFilterPass.h"
#include "engine/patch/SampleLevelCurve.h"
#include "engine/units/BFilterBase.h"
#include "engine/units/BUnitCreation.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace sample_dc_offset {

// Below anything audible, high enough that the ringing at the range's ends
// dies within a fifth of a second.
constexpr float kCornerHz = 10.0f;
constexpr int32_t kBlock = SampleFilterPass::kFrames;

struct SharedHighPass {
    std::mutex lock;
    std::unique_ptr<BFilterBase> filter;
    SampleFilterPass pass;
};

SharedHighPass& Shared()
{
    // Never destroyed: an edit may still run during the process's static clean-up.
    static auto* shared = new SharedHighPass;
    return *shared;
}

// Filters frames at .. at + frames - 1 in place; `backward` takes them from
// the last to the first.
void FilterFrames(BSample& sample, SharedHighPass& hp, std::vector<float>& values, int64_t at, int32_t frames,
                  bool backward)
{
    const int32_t channels = sample.info.channelCount;
    if (!sample.ReadInterleaved(at, frames, values.data()))
        return;
    for (int32_t c = 0; c < channels; ++c) {
        float* row = hp.pass.Row(c);
        for (int32_t j = 0; j < frames; ++j)
            row[j] = values[size_t(backward ? frames - 1 - j : j) * size_t(channels) + size_t(c)];
    }
    hp.pass.Run(*hp.filter, channels, frames);
    for (int32_t c = 0; c < channels; ++c) {
        const float* row = hp.pass.Row(c);
        for (int32_t j = 0; j < frames; ++j)
            values[size_t(backward ? frames - 1 - j : j) * size_t(channels) + size_t(c)] = row[j];
    }
    sample.WriteInterleaved(at, frames, values.data());
}

// The filter's ringing after the range, reversed, primes the backward pass,
// so that pass starts as if the forward output went on.
void PrimeBackwardPass(SharedHighPass& hp, int32_t channels)
{
    for (int32_t c = 0; c < channels; ++c)
        std::fill_n(hp.pass.Row(c), kBlock, 0.0f);
    hp.pass.Run(*hp.filter, channels, kBlock);
    for (int32_t c = 0; c < channels; ++c)
        std::reverse(hp.pass.Row(c), hp.pass.Row(c) + kBlock);
    hp.filter->Reset();
    hp.pass.Run(*hp.filter, channels, kBlock);
}

} // namespace sample_dc_offset

void BSample::RemoveDcOffset(int64_t first, int64_t count)
{
    using namespace sample_dc_offset;
    // Streamed, compressed and contained samples have no frames of their own to change.
    if (!HasFramesInMemory() || path.GetType() != BPath::kTypePlain ||
        info.channelCount > SampleFilterPass::kChannels)
        return;
    const int64_t frames = info.frameCount;
    first = std::clamp<int64_t>(first, 0, frames);
    const int64_t end = count < 1 ? frames : std::min(frames, first + count);
    if (end <= first)
        return;
    const int32_t channels = info.channelCount;
    const float rate = info.sampleRate > 0 ? float(info.sampleRate) : (sampleRate > 0.0f ? sampleRate : 44100.0f);

    SharedHighPass& hp = Shared();
    std::lock_guard<std::mutex> guard(hp.lock);
    std::vector<float> values(size_t(kBlock) * size_t(channels));
    // The filter's buffers come from the engine pool of this call: it goes with it.
    hp.filter = UnitCreation().makeDcBlocker(rate, kCornerHz);
    for (int64_t at = first; at < end; at += kBlock)
        FilterFrames(*this, hp, values, at, int32_t(std::min<int64_t>(kBlock, end - at)), false);
    PrimeBackwardPass(hp, channels);
    for (int64_t stop = end; stop > first; stop -= kBlock) {
        const int64_t at = std::max(first, stop - kBlock);
        FilterFrames(*this, hp, values, at, int32_t(stop - at), true);
    }
    hp.filter.reset();
    // Whatever was derived from the old frames is stale now.
    if (GetLastRead() == this)
        SetLastRead(nullptr);
    SampleLevelCurve::Forget(this);
}
