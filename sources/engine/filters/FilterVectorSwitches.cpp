/*
 * Keeps the switch in an atomic flag that reads false until the first update.
 */
#include "engine/filters/FilterVectorSwitches.h"

#include "platform/CpuFeatures.h"

#include <atomic>

namespace {
std::atomic<bool> gFilterVectorSwitch{false};
} // namespace

void UpdateVectorSwitches()
{
    const bool sse = (platform::ProcessorFeatureWord() & platform::kCpuFeatureSse) != 0;
    // Relaxed order suffices: the flag publishes no other data.
    gFilterVectorSwitch.store(sse, std::memory_order_relaxed);
}

bool IsVectorSwitchOn()
{
    return gFilterVectorSwitch.load(std::memory_order_relaxed);
}
