/*
 * Moves effect instances into and out of the render by changing slot flags, slot order and shared
 * lists inside tasks run through RunAudioTask. Since that call returns only after its body has
 * run, the bodies can capture the caller's variables by reference. Taking out of service has two
 * steps: the task clears the flags, then the caller releases the instances, so destruction stays
 * off the audio thread when there is a queue.
 */
#include "engine/patch/BAudioTasks.h"

#include "engine/units/BSoundObj.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/units/BSoundObj.h"
#include "memory/BHeapArray.h"

#include <algorithm>

namespace {

// Looks at the pointer alone, so an instance whose keep flag is still 0 counts too.
bool HoldsInstance(const BModuleSlot& slot)
{
    return slot.object != nullptr;
}

} // namespace

void TakeEffectPairOutOfService(BAudioTaskQueue* queue, BModuleSlot& main, BModuleSlot& second,
                                int32_t* createdCount)
{
    if (!HoldsInstance(main) && !HoldsInstance(second))
        return; // nothing in service, nothing counted
    RunAudioTask(queue, [&main, &second, createdCount] {
        main.keep = 0;
        second.keep = 0;
        // A pair counts once, even with two instances: 3 becomes 2, and 0 stays 0.
        if (createdCount != nullptr)
            *createdCount = std::max(*createdCount - 1, 0);
    });
    // Must follow the task: until the flags are cleared, the render may still be using these
    // instances.
    main.Release();
    second.Release();
}

void PutEffectPairIntoService(BAudioTaskQueue* queue, BModuleSlot& main, BModuleSlot& second)
{
    RunAudioTask(queue, [&main, &second] {
        main.keep = 1;
        if (HoldsInstance(second))
            second.keep = 1;
    });
}

void CopyStateIntoSecondInstances(BAudioTaskQueue* queue, BModuleSlot* mains, BModuleSlot* seconds, int32_t count)
{
    RunAudioTask(queue, [mains, seconds, count] {
        for (int32_t k = 0; k < count; ++k) {
            if (mains[k].IsLive() && seconds[k].IsLive())
                seconds[k].object->CopyState(*mains[k].object);
        }
    });
}

void PutBusIntoService(BAudioTaskQueue* queue, BModuleSlot* mains, BModuleSlot* seconds, int32_t count,
                       uint8_t& busActive)
{
    RunAudioTask(queue, [mains, seconds, count, &busActive] {
        for (int32_t k = 0; k < count; ++k) {
            // Tests for instances rather than IsLive, because the flags are raised only in the
            // second loop, after every copy is done. One complete pair is enough to set busActive;
            // without one it keeps its value.
            if (HoldsInstance(mains[k]) && HoldsInstance(seconds[k])) {
                seconds[k].object->CopyState(*mains[k].object);
                busActive = 1;
            }
        }
        for (int32_t k = 0; k < count; ++k) {
            if (HoldsInstance(mains[k]))
                mains[k].keep = 1;
            if (HoldsInstance(seconds[k]))
                seconds[k].keep = 1;
        }
    });
}

bool ApplyPendingEffectOrder(BAudioTaskQueue* queue, BModuleSlot* mains, BModuleSlot* seconds, const int16_t* order,
                             int32_t count)
{
    // Checked before anything is posted, so a refused order leaves both arrays untouched.
    if (!BModuleSlot::IsPermutation(order, count))
        return false;
    RunAudioTask(queue, [mains, seconds, order, count] {
        // Both arrays take the same order, so each main keeps its second: with {2, 0, 1}, slot 0
        // receives the pair from slot 2.
        BModuleSlot::Permute(mains, order, count);
        BModuleSlot::Permute(seconds, order, count);
    });
    return true;
}

void TakeAllOutputEffectsOutOfService(BAudioTaskQueue* queue, BOutputConfiguration& outputs)
{
    RunAudioTask(queue, [&outputs] {
        for (BOutputConfiguration::OutputPartition& output : outputs.partitions) {
            for (int32_t s = 0; s < BOutputConfiguration::kEffectSlots; ++s) {
                output.mainSlots[s].keep = 0;
                output.secondSlots[s].keep = 0;
            }
            // Drops copies still pending for slots that are about to be emptied.
            output.pendingCopies.store(0, std::memory_order_relaxed);
        }
    });
    for (BOutputConfiguration::OutputPartition& output : outputs.partitions) {
        for (int32_t s = 0; s < BOutputConfiguration::kEffectSlots; ++s) {
            output.mainSlots[s].Release();
            output.secondSlots[s].Release();
        }
        output.latency = 0;
    }
}

void SetLatencyUpdateFlag(BAudioTaskQueue* queue, uint8_t& flag, bool raised)
{
    RunAudioTask(queue, [&flag, raised] { flag = raised ? 1 : 0; });
}

void InstallAutomationList(BAudioTaskQueue* queue, BHeapArray<BAutomationObject>& live,
                           BHeapArray<BAutomationObject>& prepared)
{
    // Afterwards `prepared` holds the former live list.
    RunAudioTask(queue, [&live, &prepared] { live.Swap(prepared); });
}
