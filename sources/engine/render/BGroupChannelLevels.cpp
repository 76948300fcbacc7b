#include "engine/render/BGroupChannelLevels.h"

#include "dsp/BufferKernels.h"
#include "engine/processing/BEngineRenderState.h"
#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <cmath>

namespace {

// The panel only lowers a peak to 0, the audio thread only raises it; a
// reading between the load and the exchange makes the exchange fail and the
// peak is raised from 0.
void Raise(std::atomic<float>& published, float peak)
{
    float seen = published.load(std::memory_order_relaxed);
    while (peak > seen && !published.compare_exchange_weak(seen, peak, std::memory_order_relaxed))
        ;
}

// The peak of one row summed over the threads that added to it.
float SummedPeak(BRenderThreadArea* const* areas, int32_t count, BGroupMeterRows BRenderThreadArea::*side, int32_t row,
                 int32_t frames)
{
    const float* first = nullptr;
    int32_t more = 0;
    const float* others[BEngineRenderState::kMaxThreads];
    for (int32_t t = 0; t < count; ++t) {
        const BGroupMeterRows& rows = areas[t]->*side;
        if (!rows.IsUsed(row))
            continue;
        if (first == nullptr)
            first = rows.rows[row];
        else if (more < BEngineRenderState::kMaxThreads)
            others[more++] = rows.rows[row];
    }
    if (first == nullptr)
        return 0.0f;
    if (more == 0)
        return PeakMagnitude(first, frames);
    float peak = 0.0f;
    for (int32_t k = 0; k < frames; ++k) {
        float sum = first[k];
        for (int32_t o = 0; o < more; ++o)
            sum += others[o][k];
        peak = std::max(peak, std::fabs(sum));
    }
    return peak;
}

} // namespace

void BGroupChannelLevels::Release()
{
    // A release without its subscription never takes the count below 0.
    int32_t users = users_.load(std::memory_order_relaxed);
    while (users > 0 && !users_.compare_exchange_weak(users, users - 1, std::memory_order_relaxed))
        ;
}

void BGroupChannelLevels::Publish(BRenderThreadArea* const* areas, int32_t count, int32_t frames)
{
    static_assert(BGroupMeterRows::kRows == kChannels, "one level a meter row");
    const bool shown = IsShown();
    frames = std::clamp(frames, 0, BGroupMeterRows::kFrames);
    for (int32_t c = 0; c < kChannels && shown; ++c) {
        Raise(inputs_[c], SummedPeak(areas, count, &BRenderThreadArea::groupInputs, c, frames));
        Raise(outputs_[c], SummedPeak(areas, count, &BRenderThreadArea::groupOutputs, c, frames));
    }
    for (int32_t t = 0; t < count; ++t) {
        areas[t]->groupInputs.used = 0;
        areas[t]->groupOutputs.used = 0;
    }
}

BGroupChannelLevels::Peaks BGroupChannelLevels::Take()
{
    Peaks peaks;
    for (int32_t c = 0; c < kChannels; ++c) {
        peaks.inputs[c] = inputs_[c].exchange(0.0f, std::memory_order_relaxed);
        peaks.outputs[c] = outputs_[c].exchange(0.0f, std::memory_order_relaxed);
    }
    return peaks;
}
