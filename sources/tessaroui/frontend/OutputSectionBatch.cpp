// The output section's batch functions: a channel per instrument, channels
// named after their instruments, the first channel split, and the routing
// repaired after a preset.

#include "tessaroui/frontend/OutputSection.h"

#include "engine/face/BEngineOperations.h"
#include "engine/editing/OutputChannelEdits.h"
#include "engine/editing/OutputDeletion.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "gp/MessageBox.h"
#include "uia/BMessage.h"

#include <algorithm>

namespace {

// Upper bound of the slot loops below; a slot number is also the index into the `slots` flags of a
// plan entry.
constexpr int32_t kBatchSlots = 64;
// Engine parameter number under which MergeGroupOutputs writes a group's output, one group per
// call.
constexpr int32_t kGroupOutputParameter = 484;

// Planning, pruning and renaming pass over a channel that fails this test, so they never rename or
// delete an aux channel.
bool batchIsRegular(const BOutputConfiguration::OutputPartition& output)
{
    return output.IsConfigured() && !output.IsAux();
}

// A slot counts as used only with a program at position 0, because RenameChannelsAfterInstruments
// reads that program's name with no further null check.
bool batchSlotUsed(const BBank& rack, int32_t slot)
{
    const BProgramContainer* container = rack.GetSlot(slot);
    return container != nullptr && container->GetProgramCount() > 0 && container->GetProgram(0) != nullptr;
}

// The slots planned onto `entry`.
int32_t batchInstrumentsOn(const OutputModule::PlanEntry& entry)
{
    return int32_t(std::count(std::begin(entry.slots), std::end(entry.slots), true));
}

} // namespace

// With `merge` false this is a pure query: it returns true at the first group whose output is 0 or
// higher and changes nothing, which lets PlanReroute ask before acting. With `merge` true it goes
// on through the rack and sets each such group to -1. The result tells whether one was found;
// without a rack it is false.
bool OutputModule::MergeGroupOutputs(bool merge)
{
    BEngineOperations* engine = GetEngine();
    BBank* rack = engine != nullptr ? engine->GetRack() : nullptr;
    if (rack == nullptr) return false;
    bool found = false;
    for (int32_t s = 0; s < kBatchSlots; ++s) {
        BProgramContainer* container = rack->GetSlot(s);
        if (container == nullptr) continue;
        for (int32_t e = 0; e < container->GetProgramCount(); ++e) {
            BProgram* program = container->GetProgram(e);
            if (program == nullptr) continue;
            for (int32_t g = 0; g < program->GetGroupCount(); ++g) {
                const BGroup* group = program->GetGroup(g);
                if (group == nullptr || group->output < 0) continue;
                if (!merge) return true;
                found = true;
                const BParameterCell none = BParameterCell::Int(-1);
                // Programs are numbered straight through the slots: program 1 of slot 3 is 3 *
                // kProgramsPerSlot + 1.
                engine->SetEngineParameter(s * BBank::kProgramsPerSlot + e, kGroupOutputParameter, kValuePlain, &none,
                                           -1, g, -1, true, false, true, false);
            }
        }
    }
    return found;
}

// Records which slots are to move, checks that the result fits, and gets consent for merging group
// outputs. On false the caller must stop, and the engine is still unchanged, because each refusal
// comes before the first edit. On true the merge and the pruning have already happened.
bool OutputModule::PlanReroute(Plan& plan, bool allInstruments)
{
    plan.assign(BOutputConfiguration::kOutputCount, PlanEntry{});
    BEngineOperations* engine = GetEngine();
    BBank* rack = engine != nullptr ? engine->GetRack() : nullptr;
    if (rack == nullptr) return false;
    BOutputConfiguration& outputs = rack->GetOutputConfiguration();
    bool taken = false;
    for (int32_t s = 0; s < kBatchSlots; ++s) {
        if (!batchSlotUsed(*rack, s)) continue;
        const int32_t channel = rack->GetSlot(s)->outputIndex;
        if (!allInstruments && channel != 0) continue;
        const BOutputConfiguration::OutputPartition* output = outputs.GetPartition(channel);
        if (output == nullptr || !batchIsRegular(*output)) continue;
        // Width and level are copied because ChannelPerInstrument replaces the old channels with
        // its first request and still needs these values for the later ones.
        plan[channel].channels = output->numChannels;
        plan[channel].level = output->volume;
        plan[channel].slots[s] = true;
        taken = true;
    }
    // Which channels any instrument plays into.
    std::vector<bool> routedAny(BOutputConfiguration::kOutputCount, false);
    for (int32_t s = 0; s < kBatchSlots; ++s)
        if (batchSlotUsed(*rack, s)) routedAny[size_t(std::clamp(rack->GetSlot(s)->outputIndex, 0, 127))] = true;
    // The sum the result needs, counted as if the empty channels were gone
    // already: nothing is deleted before the limit and the question.
    const bool pruning = !allInstruments && taken;
    // For a channel per instrument, a stereo channel playing three instruments counts 2 * 3 = 6
    // and a regular channel playing none counts 0. For a split that product applies to channel 0
    // alone; the others count their own width, or nothing if pruning will remove them.
    int32_t total = 0;
    for (int32_t o = 0; o < outputs.GetUsedOutputCount(); ++o) {
        const BOutputConfiguration::OutputPartition& output = outputs.partitions[o];
        if (!batchIsRegular(output)) {
            total += output.numChannels;
            continue;
        }
        if (allInstruments || o == 0)
            total += output.numChannels * batchInstrumentsOn(plan[size_t(o)]);
        else if (!(pruning && !routedAny[size_t(o)]))
            total += output.numChannels;
    }
    // A sum equal to kOutputCount is refused as well, so kOutputCount - 1 is the most that passes.
    if (total >= BOutputConfiguration::kOutputCount) {
        BMessage::ShowMessageBox("", kTooManyChannels, OV::GP::kIconError, OV::GP::kButtonsOK, OV::GP::kButtonOK);
        return false;
    }
    if (MergeGroupOutputs(false)) {
        const int32_t answer = BMessage::ShowMessageBox("", kMergeQuestion, OV::GP::kIconInformation,
                                                        OV::GP::kButtonsYesNo, OV::GP::kButtonYes);
        if (answer != OV::GP::kButtonYes) return false;
        MergeGroupOutputs(true);
    }
    if (pruning) {
        // Only now, on Yes: the channels no instrument plays into go.
        for (int32_t o = BOutputConfiguration::kOutputCount - 1; o >= 1; --o)
            if (batchIsRegular(outputs.partitions[o]) && !routedAny[size_t(o)]) {
                // Going from the highest number down keeps the numbers still to be visited
                // unshifted, so `routedAny` can be used as it was filled.
                DeleteOutput(*engine->GetOwnerEngine(), o, false);
                // The plan entry leaves with its channel and a blank one is appended, so `plan`
                // keeps kOutputCount entries and its indexes still match the channels.
                plan.erase(plan.begin() + o);
                plan.push_back(PlanEntry{});
            }
    }
    return true;
}

// Takes the planned slots in slot order and gives each a new channel with the width and level of
// its old one. With nothing planned no request is made, so the existing channels stay and are
// merely renamed.
void OutputModule::ChannelPerInstrument()
{
    BEngineOperations* engine = GetEngine();
    BBank* rack = engine != nullptr ? engine->GetRack() : nullptr;
    if (rack == nullptr) return;
    Plan plan;
    // Questions and refusals come before the engine is held.
    if (!PlanReroute(plan, true)) return;
    {
        WholeEngineSuspension hold(engine);
        const int32_t n = DeviceOutputCount();
        int32_t device = 0;
        int32_t channel = 0;
        bool first = true;
        for (int32_t s = 0; s < kBatchSlots; ++s) {
            int32_t planned = -1;
            // A slot is planned on at most one channel, so at most one entry matches; -1 means the
            // slot is empty or plays into no regular channel.
            for (int32_t o = 0; o < BOutputConfiguration::kOutputCount; ++o)
                if (plan[size_t(o)].slots[s]) planned = o;
            if (planned < 0) continue;
            OutputChannelRequest request;
            request.count = 1;
            request.channels = plan[size_t(planned)].channels;
            request.firstDevice = n > 0 ? device : kNoDeviceOutput;
            // Only the first request replaces the old channels; a later one doing so would wipe
            // out those just made.
            request.replace = first;
            request.continueMapping = true;
            ModuleHost* host = GetHost();
            if (host != nullptr) host->HoldNotifications(true);
            CreateOutputChannels(*engine->GetOwnerEngine(), request, n);
            if (host != nullptr) host->HoldNotifications(false);
            // `channel` counts along with the requests, so the n-th planned slot plays into the
            // n-th new channel, counted from 0.
            engine->SetProgramOutputChannel(s, channel);
            SetOutputLevel(*engine->GetOwnerEngine(), channel, plan[size_t(planned)].level);
            // Stereo, mono and stereo instruments start at device outputs 0, 2 and 3; the start is
            // capped at the device's output count.
            device = std::min(n, device + request.channels);
            ++channel;
            first = false;
        }
        RenameChannelsAfterInstruments(0, -1);
    }
    RefreshAll();
}

// Covers channels from `first` up to but not including `end`; a negative `end` means up to the
// last. The lowest used slot on a channel gives the name, and a channel without instruments keeps
// its own.
void OutputModule::RenameChannelsAfterInstruments(int32_t first, int32_t end)
{
    BEngineOperations* engine = GetEngine();
    BBank* rack = engine != nullptr ? engine->GetRack() : nullptr;
    if (rack == nullptr) return;
    WholeEngineSuspension hold(engine);
    BOutputConfiguration& outputs = rack->GetOutputConfiguration();
    const int32_t last = end < 0 ? BOutputConfiguration::kOutputCount : std::min(end, BOutputConfiguration::kOutputCount);
    for (int32_t o = std::max(first, 0); o < last; ++o) {
        if (!batchIsRegular(outputs.partitions[o])) continue;
        for (int32_t s = 0; s < kBatchSlots; ++s) {
            if (!batchSlotUsed(*rack, s) || rack->GetSlot(s)->outputIndex != o) continue;
            SetOutputName(*engine->GetOwnerEngine(), o, rack->GetSlot(s)->GetProgram(0)->name);
            break;
        }
    }
}

// The first instrument on channel 0 stays there and each further one gets a channel of the same
// width and level. The plan's entries are not read here: PlanReroute is called for its limit
// check, its question and its pruning.
void OutputModule::SplitFirstChannel()
{
    BEngineOperations* engine = GetEngine();
    BBank* rack = engine != nullptr ? engine->GetRack() : nullptr;
    if (rack == nullptr) return;
    Plan plan;
    if (!PlanReroute(plan, false)) return;
    {
        WholeEngineSuspension hold(engine);
        BOutputConfiguration& outputs = rack->GetOutputConfiguration();
        std::vector<int32_t> onFirst;
        for (int32_t s = 0; s < kBatchSlots; ++s)
            if (batchSlotUsed(*rack, s) && rack->GetSlot(s)->outputIndex == 0) onFirst.push_back(s);
        // With fewer than two instruments there is nothing to split, but the channels are still
        // renamed.
        if (onFirst.size() < 2) {
            RenameChannelsAfterInstruments(0, -1);
        } else {
            const int32_t others = int32_t(onFirst.size()) - 1;
            const int32_t n = DeviceOutputCount();
            const int32_t width = outputs.partitions[0].numChannels;
            // New channels continue after the device output of channel 0's last audio channel: a
            // stereo channel on outputs 0 and 1 gives 1 + 1 = 2.
            const int32_t after = outputs.channelMap[std::max(width - 1, 0)] + 1;
            // Must be read before the channels are created, as it is the number the first of them
            // will get.
            const int32_t firstNew = outputs.FindFreeOutput();
            OutputChannelRequest request;
            request.count = others;
            request.channels = width;
            request.firstDevice = std::clamp(after, 0, n);
            request.replace = false;
            request.continueMapping = true;
            ModuleHost* host = GetHost();
            if (host != nullptr) host->HoldNotifications(true);
            const int32_t created = CreateOutputChannels(*engine->GetOwnerEngine(), request, n);
            if (host != nullptr) host->HoldNotifications(false);
            const float level = outputs.partitions[0].volume;
            for (int32_t k = 0; k < created; ++k) {
                // With slots 0, 3 and 5 on channel 0 and `firstNew` 4, slot 3 goes to channel 4
                // and slot 5 to channel 5. If fewer channels were created than requested, the
                // remaining slots stay on channel 0.
                engine->SetProgramOutputChannel(onFirst[size_t(k + 1)], firstNew + k);
                SetOutputLevel(*engine->GetOwnerEngine(), firstNew + k, level);
            }
            RenameChannelsAfterInstruments(firstNew, -1);
            RenameChannelsAfterInstruments(0, 1);
        }
    }
    RefreshAll();
}

// Sends instruments whose channel number is at or above the first free output back to channel 0.
// LoadPreset and ResetSection call it after a new configuration is in place, while they hold the
// engine.
void OutputModule::RelocateInstruments()
{
    BEngineOperations* engine = GetEngine();
    BBank* rack = engine != nullptr ? engine->GetRack() : nullptr;
    if (rack == nullptr) return;
    const int32_t free = rack->GetOutputConfiguration().FindFreeOutput();
    for (int32_t s = 0; s < kBatchSlots; ++s)
        if (batchSlotUsed(*rack, s) && rack->GetSlot(s)->outputIndex >= free) engine->SetProgramOutputChannel(s, 0);
}
