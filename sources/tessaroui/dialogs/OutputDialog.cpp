#include "tessaroui/dialogs/OutputDialog.h"

#include "engine/core/BEngine.h"
#include "engine/editing/OutputChannelEdits.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "gp/MessageBox.h"
#include "uia/BMessage.h"

#include <algorithm>
#include <cstdio>

namespace {

BOutputConfiguration* dialogOutputs(BEngine& engine)
{
    BBank* rack = engine.GetRack();
    return rack != nullptr ? &rack->GetOutputConfiguration() : nullptr;
}

} // namespace

void OutputDialogForm::LoadOutput(int32_t index)
{
    BOutputConfiguration* outputs = dialogOutputs(engine_);
    if (outputs == nullptr || index == output || index < 0 || index > 127) return;
    const BOutputConfiguration::OutputPartition& partition = outputs->partitions[index];
    if (index >= outputs->GetUsedOutputCount() || partition.numChannels < 1) return;
    output = index;
    channelCount = partition.numChannels;
    name = partition.name;
    const int32_t first = outputs->FirstChannelOf(index);
    for (int32_t c = 0; c < 128; ++c)
        targets[c] = c < channelCount && first + c < 128 ? outputs->channelMap[first + c] : -1;
}

void OutputDialogForm::SetChannelCount(int32_t count)
{
    count = std::clamp(count, 1, 16);
    for (int32_t c = channelCount; c < count; ++c) targets[c] = kNotConnected;
    for (int32_t c = count; c < 128; ++c) targets[c] = -1;
    channelCount = count;
}

void OutputDialogForm::SetTarget(int32_t channel, int32_t target)
{
    if (channel >= 0 && channel < channelCount) targets[channel] = target;
}

bool OutputDialogForm::ApplyOutput()
{
    BOutputConfiguration* outputs = dialogOutputs(engine_);
    if (outputs == nullptr || output < 0 || output > 127) return false;
    if (outputs->partitions[output].numChannels < 1) return false;
    const int32_t old = outputs->partitions[output].numChannels;
    // Checked before anything changes: a refused count keeps the targets and
    // the name of this channel and of the ones after it.
    if (channelCount - old > outputs->GetFreeChannelCount()) {
        BMessage::ShowMessageBox("", kNotEnoughChannels, OV::GP::kIconError, OV::GP::kButtonsOK, OV::GP::kButtonOK);
        return false;
    }
    if (channelCount != old && !ResizeOutputChannel(engine_, output, channelCount)) {
        BMessage::ShowMessageBox("", kNotEnoughChannels, OV::GP::kIconError, OV::GP::kButtonsOK, OV::GP::kButtonOK);
        return false;
    }
    const int32_t first = outputs->FirstChannelOf(output);
    for (int32_t c = 0; c < channelCount && first + c < 128; ++c) SetDeviceMapping(engine_, first + c, targets[c]);
    if (name != outputs->partitions[output].name) SetOutputName(engine_, output, name);
    return true;
}

bool OutputDialogForm::Step(bool next)
{
    BOutputConfiguration* outputs = dialogOutputs(engine_);
    if (outputs == nullptr || output < 0) return false;
    const int32_t used = outputs->GetUsedOutputCount();
    const int32_t to = next ? output + 1 : output - 1;
    if (to < 0 || to >= used) return false;
    if (!ApplyOutput()) return false;
    LoadOutput(to);
    return true;
}

std::string OutputDialogForm::ChannelLine(int32_t channel, int32_t deviceOutputs) const
{
    char number[8];
    std::snprintf(number, sizeof number, "%02d", channel + 1);
    const int32_t target = channel >= 0 && channel < 128 ? targets[channel] : -1;
    std::string text = target == kNotConnected ? "-- not connected --"
                       : target >= 0 && target < deviceOutputs ? "Output " + std::to_string(target + 1)
                                                               : "<unavailable hardware output>";
    return std::string(number) + " " + text;
}
