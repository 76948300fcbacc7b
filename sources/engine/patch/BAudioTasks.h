#pragma once
// The audio-thread tasks that put effect and module slots into and out of
// service. Each call prepares nothing itself: it posts one task through the
// engine's queue and returns once the task has run, so that the caller may
// then free what the task took out of service. Without a queue (the object is
// not live in the engine yet) the same body runs at once in the caller.

#include "engine/sync/BAudioTaskQueue.h"
#include "engine/patch/BModuleSlot.h"

#include <cstdint>
#include <utility>

class BOutputConfiguration;
class BAutomationObject;
template <typename T>
class BHeapArray;

template <class Body>
void RunAudioTask(BAudioTaskQueue* queue, Body&& body)
{
    if (queue == nullptr) {
        body();
        return;
    }
    BAudioTaskQueue::Task task(std::forward<Body>(body));
    queue->RunSync(task);
}

// The prepared automation-assignment array takes the live one's place on the
// audio thread (blocks, counts and element size exchanged); the caller then
// frees what `prepared` holds.
void InstallAutomationList(BAudioTaskQueue* queue, BHeapArray<BAutomationObject>& live,
                           BHeapArray<BAutomationObject>& prepared);

// Clears both active flags and lowers the created count (when given, not below
// 0) on the audio thread; then destroys both instances here and empties both
// slots. A pair without instances posts nothing.
void TakeEffectPairOutOfService(BAudioTaskQueue* queue, BModuleSlot& main, BModuleSlot& second,
                                int32_t* createdCount);

// Sets the main slot's active flag, and the second's when it holds an instance.
void PutEffectPairIntoService(BAudioTaskQueue* queue, BModuleSlot& main, BModuleSlot& second);

// For every slot whose main and second slots are both active with instances,
// the second instance takes over the main instance's state.
void CopyStateIntoSecondInstances(BAudioTaskQueue* queue, BModuleSlot* mains, BModuleSlot* seconds, int32_t count);

// For each slot: when main and second instances exist, the second takes the
// main's state and the bus counts as active; then every slot holding an
// instance is marked active.
void PutBusIntoService(BAudioTaskQueue* queue, BModuleSlot* mains, BModuleSlot* seconds, int32_t count,
                       uint8_t& busActive);

// Clears the active flags of every output's effect pairs in one task, then
// destroys the instances here and empties the slots (a rack clear).
void TakeAllOutputEffectsOutOfService(BAudioTaskQueue* queue, BOutputConfiguration& outputs);

// Sets or clears the flag on the audio thread: while it is set the render
// leaves the output delay rings alone, which the caller may then resize.
void SetLatencyUpdateFlag(BAudioTaskQueue* queue, uint8_t& flag, bool raised);

// Slot k receives what slot order[k] held, for the main and the second slots
// alike. An order that is not a permutation of 0..count-1 changes nothing
// (applying it would leave one instance in two slots); returns whether it was
// applied.
bool ApplyPendingEffectOrder(BAudioTaskQueue* queue, BModuleSlot* mains, BModuleSlot* seconds, const int16_t* order,
                             int32_t count);

// Clears the slot's active flag on the audio thread and, in the same task,
// lets the owner re-sync what used the slot (the modulation order and the
// copies of every playing voice).
template <class Resync>
void DetachModuleSlot(BAudioTaskQueue* queue, BModuleSlot& slot, Resync&& resync)
{
    RunAudioTask(queue, [&slot, &resync] {
        slot.keep = 0;
        resync();
    });
}
