// The entries the instrument interface reports to the audio host: one per
// output of up to 8 channels, one per channel of a larger output, within a
// budget of 128 host channels; and the outputs the host's device has.

#include "engine/core/BEngine.h"

#include "ab/InterfaceBase.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"

#include <algorithm>
#include <string>

namespace {

constexpr int32_t kHostChannelBudget = 128;
constexpr int32_t kChannelsPerWholeEntry = 8;

} // namespace

BEngine::OutputBusInfo BEngine::GetOutputBusInfo(int32_t entry) const
{
    OutputBusInfo info;
    info.name = "<error>";
    if (entry < 0 || rack_ == nullptr)
        return info;
    const BOutputConfiguration& outputs = rack_->GetOutputConfiguration();
    int32_t counted = 0;
    int32_t used = 0;
    for (int32_t index = 0; index < BOutputConfiguration::kOutputCount; ++index) {
        const BOutputConfiguration::OutputPartition& output = *outputs.GetPartition(index);
        if (output.numChannels <= 0) {
            // From the first free output on, every entry is an unassigned one.
            info.channels = 1;
            info.name = " unassigned [" + std::to_string(entry - counted + 1) + "]";
            return info;
        }
        used += output.numChannels;
        const int32_t channels = output.numChannels - std::max(used - kHostChannelBudget, 0);
        if (channels < 1)
            return info;
        const int32_t entries = channels <= kChannelsPerWholeEntry ? 1 : channels;
        if (counted + entries <= entry) {
            counted += entries;
            continue;
        }
        info.active = true;
        if (entries > 1 || (channels == 1 && output.numChannels > 2)) {
            info.channels = 1;
            info.name = output.name + " [" + std::to_string(entry - counted + 1) + "]";
        } else {
            info.channels = channels;
            info.name = output.name;
        }
        return info;
    }
    return info;
}

int32_t BEngine::GetDeviceOutputCount() const
{
    const OV::AB::InterfaceBase* host = GetHostInterface();
    return host != nullptr ? std::clamp(host->getDeviceOutputCount(), 0, kHostChannelBudget) : 0;
}
