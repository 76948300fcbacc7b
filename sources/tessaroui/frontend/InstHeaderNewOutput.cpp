// The output menu's "Create separate Master Output Channel": a channel of its
// own for the slot, as wide as the one it plays into now, on device outputs
// of its own.

#include "tessaroui/frontend/InstHeaderBase.h"

#include "engine/face/BEngineOperations.h"
#include "engine/editing/OutputChannelEdits.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "gp/MessageBox.h"
#include "tessaroui/panels/ModuleHost.h"
#include "tessaroui/frontend/OutputSection.h"

#include <algorithm>

namespace {

// The device output after the highest one any channel plays on: a channel
// of its own is heard apart from the others where the device has room.
int32_t DeviceOutputAfterChannels(const BOutputConfiguration& outputs)
{
    // Stays 0 when no channel plays on a device. Channels on devices 0, 1 and 4 give 5: the gap at
    // 2 and 3 is not filled.
    int32_t after = 0;
    // Turns a number of outputs into a number of channels, as one output can be several channels
    // wide.
    const int32_t used = outputs.FirstChannelOf(outputs.GetUsedOutputCount());
    for (int32_t channel = 0; channel < std::min(used, BOutputConfiguration::kOutputCount); ++channel)
        if (const int32_t device = outputs.channelMap[channel]; device >= 0 && device < kNoDeviceOutput)
            after = std::max(after, device + 1);
    return after;
}

} // namespace

void InstHeaderBase::CreateOwnOutputChannel(int32_t slot)
{
    BEngineOperations* engine = GetEngine();
    BBank* rack = engine != nullptr ? engine->GetRack() : nullptr;
    const BProgramContainer* container = rack != nullptr ? rack->GetSlot(slot) : nullptr;
    if (container == nullptr || !container->IsInUse()) return;
    BOutputConfiguration& outputs = rack->GetOutputConfiguration();
    const int32_t current = engine->GetSlotOutput(slot);
    const BOutputConfiguration::OutputPartition* partition = outputs.GetPartition(current);
    // An output without a partition gets width 0, which the check before the request turns away.
    const int32_t width = partition != nullptr ? std::max<int32_t>(partition->numChannels, 0) : 0;
    int32_t total = 0;
    // Aux outputs are added in as well, since nothing here tells them apart: the limit is on all
    // channels together.
    for (const BOutputConfiguration::OutputPartition& output : outputs.partitions)
        total += std::max<int32_t>(output.numChannels, 0);
    if (width + total > BOutputConfiguration::kOutputCount) {
        static constexpr char kNoRoom[] = "Sorry: the requested amount of channels is not available";
        OV::GP::showMessageBox(kNoRoom, sizeof kNoRoom - 1, OV::GP::kButtonsOKCancel, OV::GP::kButtonOK,
                               OV::GP::kIconError, nullptr);
        return;
    }
    // The width test comes first because it also covers a null partition, on which IsAux must not
    // be called.
    if (width == 0 || partition->IsAux()) return;
    const int32_t devices = engine->GetDeviceOutputCount();
    OutputChannelRequest request;
    request.count = 1;
    request.channels = width;
    // When the channels reach the device's end, this is one past its last output: with 8 outputs,
    // all taken, it is 8.
    request.firstDevice = devices > 0 ? std::clamp(DeviceOutputAfterChannels(outputs), 0, devices)
                                      : kNoDeviceOutput;
    request.replace = false;
    request.continueMapping = true;
    {
        // Both holds end with this block, the engine's first, before the form manager is notified.
        const ModuleHost::BusyScope held(GetHost());
        const WholeEngineSuspension hold(engine);
        // Copied before CreateOutputChannels, which may change the partitions this pointer leads
        // into.
        const float level = partition->volume;
        BEngine& owner = *engine->GetOwnerEngine();
        if (CreateOutputChannels(owner, request, devices) > 0) {
            // The new channel is taken to be the last regular output, so this lookup has to follow
            // the creation directly.
            const int32_t created = FindLastRegularOutput(owner);
            SetOutputLevel(owner, created, level);
            engine->SetProgramOutputChannel(slot, created);
            // A negative bank entry falls back to program 0.
            if (const BProgram* program = container->GetProgram(std::max(engine->GetBankEntry(slot), 0)))
                SetOutputName(owner, created, program->name);
        }
    }
    // Sent even when no channel was made.
    const ModuleNotification everyone{-1, 1};
    NotifyFormManager(&everyone, true);
}
