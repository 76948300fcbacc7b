#include "engine/render/BGroupChannelLevels.h"

#include "engine/units/BRenderThreadArea.h"

#include <algorithm>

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

} // namespace

void BGroupChannelLevels::Peaks::TakeFrom(BRenderThreadArea& area)
{
    static_assert(BRenderThreadArea::kChannels == kChannels, "one level a working channel");
    for (int32_t c = 0; c < kChannels; ++c) {
        inputs[c] = std::max(inputs[c], area.groupInputPeaks[c]);
        outputs[c] = std::max(outputs[c], area.groupOutputPeaks[c]);
        area.groupInputPeaks[c] = 0.0f;
        area.groupOutputPeaks[c] = 0.0f;
    }
}

void BGroupChannelLevels::Release()
{
    // A release without its subscription never takes the count below 0.
    int32_t users = users_.load(std::memory_order_relaxed);
    while (users > 0 && !users_.compare_exchange_weak(users, users - 1, std::memory_order_relaxed))
        ;
}

void BGroupChannelLevels::Publish(const Peaks& block)
{
    for (int32_t c = 0; c < kChannels; ++c) {
        Raise(inputs_[c], block.inputs[c]);
        Raise(outputs_[c], block.outputs[c]);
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
