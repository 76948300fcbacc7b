/*
 * Changes the rack's table of outputs and keeps the instruments pointing at the right entries. An
 * edit that reshapes the table checks its arguments, takes the processing guard and then the edit
 * lock, both with -1 for the whole engine, changes the table, moves the affected containers and
 * refreshes the output effects last. CreateOutputChannels is built from the single edits and from
 * DeleteOutput, and calls them while it holds the same guard and lock itself, so both have to
 * allow nesting on one thread.
 */
#include "engine/editing/OutputChannelEdits.h"

#include "engine/core/BEngine.h"
#include "engine/editing/OutputDeletion.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgramContainer.h"

#include <algorithm>
#include <cstdio>

namespace {

// Null without a rack, so a caller that has checked this result may also use the rack pointer it
// fetched.
BOutputConfiguration* outputsOf(BEngine& engine)
{
    BBank* rack = engine.GetRack();
    return rack != nullptr ? &rack->GetOutputConfiguration() : nullptr;
}

bool isRegular(const BOutputConfiguration::OutputPartition& output)
{
    return output.IsConfigured() && !output.IsAux();
}

} // namespace

// Scans from the top, so the first hit is the highest index: with regular outputs on 0 and 1 and
// an aux on 2 the result is 1.
int32_t FindLastRegularOutput(BEngine& engine)
{
    BOutputConfiguration* outputs = outputsOf(engine);
    if (outputs == nullptr)
        return -1;
    for (int32_t o = BOutputConfiguration::kOutputCount - 1; o >= 0; --o)
        if (isRegular(outputs->partitions[o]))
            return o;
    return -1;
}

int32_t InsertOutputChannel(BEngine& engine, int32_t index, int32_t channels)
{
    BBank* rack = engine.GetRack();
    BOutputConfiguration* outputs = outputsOf(engine);
    if (outputs == nullptr || channels < 1 || channels > 16)
        return -1;
    BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), -1);
    BEngine::EditLock lock(engine, -1);
    // The table decides first. When it refuses, no container has been touched yet and the rack is
    // as it was.
    if (!outputs->InsertOutput(index, channels))
        return -1;
    // Inserting at 1 moves an instrument from output 1 to 2 and one from 2 to 3, while one on
    // output 0 stays. This has to follow the insertion, since the higher index exists only then.
    for (int32_t s = 0; s < BBank::kSlotCount; ++s)
        if (BProgramContainer* container = rack->GetSlot(s); container != nullptr && container->outputIndex >= index)
            container->SetOutputChannel(container->outputIndex + 1, true);
    rack->UpdateOutputEffects(true, false, true, -1, -1, true);
    return index;
}

bool ResizeOutputChannel(BEngine& engine, int32_t output, int32_t channels)
{
    BBank* rack = engine.GetRack();
    BOutputConfiguration* outputs = outputsOf(engine);
    if (outputs == nullptr || channels < 1 || channels > 16)
        return false;
    BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), -1);
    BEngine::EditLock lock(engine, -1);
    if (!outputs->ResizeOutput(output, channels))
        return false;
    // The instruments on it take its new width.
    for (int32_t s = 0; s < BBank::kSlotCount; ++s)
        if (BProgramContainer* container = rack->GetSlot(s); container != nullptr && container->outputIndex == output)
            container->SetOutputChannel(output, true);
    rack->UpdateOutputEffects(true, false, true, -1, -1, true);
    return true;
}

bool SetDeviceMapping(BEngine& engine, int32_t audioChannel, int32_t device)
{
    BOutputConfiguration* outputs = outputsOf(engine);
    if (outputs == nullptr || audioChannel < 0 || audioChannel >= BOutputConfiguration::kOutputCount)
        return false;
    // The block render reads the map.
    BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), -1);
    BEngine::EditLock lock(engine, -1);
    // Devices 0 to 127 are stored as given; -1, 128 or 500 are all stored as 128, so the map holds
    // one single value for an unmapped channel.
    outputs->channelMap[audioChannel] = device >= 0 && device < kNoDeviceOutput ? device : kNoDeviceOutput;
    return true;
}

bool SetOutputName(BEngine& engine, int32_t output, const std::string& name)
{
    BOutputConfiguration* outputs = outputsOf(engine);
    BOutputConfiguration::OutputPartition* partition = outputs != nullptr ? outputs->GetPartition(output) : nullptr;
    if (partition == nullptr || !partition->IsConfigured())
        return false;
    BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), -1);
    BEngine::EditLock lock(engine, -1);
    partition->name = name.substr(0, kOutputNameLength);
    // displayName points into the characters of name. The assignment above may have moved them, so
    // the pointer has to be taken again after each change of name.
    partition->displayName = partition->name.c_str();
    return true;
}

bool SetOutputLevel(BEngine& engine, int32_t output, float level)
{
    BOutputConfiguration* outputs = outputsOf(engine);
    BOutputConfiguration::OutputPartition* partition = outputs != nullptr ? outputs->GetPartition(output) : nullptr;
    // Written as a negated comparison so that a NaN level is refused as well as a negative one.
    // There is no upper limit.
    if (partition == nullptr || !partition->IsConfigured() || !(level >= 0.0f))
        return false;
    // The render glides from the level it last used to this one.
    partition->volume = level;
    return true;
}

bool SetOutputInsert(BEngine& engine, int32_t output, int32_t slot, int32_t type, int32_t filterType)
{
    BOutputConfiguration* outputs = outputsOf(engine);
    BOutputConfiguration::OutputPartition* partition = outputs != nullptr ? outputs->GetPartition(output) : nullptr;
    if (partition == nullptr || !partition->IsConfigured() || slot < 0 || slot >= BOutputConfiguration::kEffectSlots)
        return false;
    return engine.SetOutputEffectType(output, slot, type, filterType) >= 0;
}

int32_t CreateOutputChannels(BEngine& engine, const OutputChannelRequest& request, int32_t deviceOutputs)
{
    BOutputConfiguration* outputs = outputsOf(engine);
    if (outputs == nullptr || request.count <= 0 || request.channels <= 0)
        return 0;
    BProcessingLocks::SlotGuard guard(engine.GetProcessingLocks(), -1);
    BEngine::EditLock lock(engine, -1);
    bool replaceFirst = false;
    if (request.replace) {
        // Runs downwards because a deletion moves the later outputs down one place, which would
        // make an upward loop skip some. Output 0 is left out, as DeleteOutput refuses once there
        // is no second regular output.
        for (int32_t o = BOutputConfiguration::kOutputCount - 1; o >= 1; --o)
            if (isRegular(outputs->partitions[o]))
                DeleteOutput(engine, o, false);
        if (isRegular(outputs->partitions[0])) {
            // The old first output can't go yet, so it is cut to one audio channel to leave as
            // many as possible for the new ones.
            ResizeOutputChannel(engine, 0, 1);
            replaceFirst = true;
        }
    }
    const int32_t n = std::clamp(deviceOutputs, 0, BOutputConfiguration::kOutputCount);
    int32_t d = request.firstDevice;
    int32_t created = 0;
    for (int32_t k = 0; k < request.count; ++k) {
        if (!request.continueMapping)
            d = request.firstDevice;
        // Looked up afresh in each round, so that new outputs line up behind the last regular one
        // and ahead of the aux outputs.
        const int32_t at = FindLastRegularOutput(engine) + 1;
        const int32_t index = InsertOutputChannel(engine, at, request.channels);
        if (index < 0)
            break;
        int32_t placed = index;
        if (replaceFirst) {
            // The shrunk first channel makes room only now, so the limit
            // counted it as one audio channel.
            DeleteOutput(engine, 0, false);
            replaceFirst = false;
            // The deletion moved the new output down: inserted at 1, it now sits at 0 and is named
            // with number 1.
            placed = index - 1;
        }
        const int32_t first = outputs->FirstChannelOf(placed);
        for (int32_t i = 0; i < request.channels; ++i) {
            if (d != kNoDeviceOutput) {
                // With no device outputs there is nothing to map to.
                d = n > 0 ? std::min(d, n - 1) : kNoDeviceOutput;
                if (request.channels == 2 && i == 0 && n > 1 && d == n - 1)
                    d = std::max(d - 1, 0);
            }
            SetDeviceMapping(engine, first + i, d);
            if (d < kNoDeviceOutput && d + 1 < n)
                ++d;
        }
        const char* prefix = request.channels == 1 ? "mo." : request.channels == 2 ? "st." : "surr.";
        char name[32];
        std::snprintf(name, sizeof name, "%s%d", prefix, placed + 1);
        SetOutputName(engine, placed, name);
        ++created;
    }
    return created;
}
