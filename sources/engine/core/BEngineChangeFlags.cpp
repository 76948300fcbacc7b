/*
 * Reports to pollers what changed since they last looked, and carries the multi's name. Parameter
 * marks, controller flags and controller activity live in changeFlags_, host activity in
 * automation_, and the pending flag of an assignment in its own automation record. The Take
 * methods can consume what they report, so two pollers of the same flag would compete for it.
 */
#include "engine/core/BEngine.h"
#include "engine/processing/BChangeFlags.h"
#include "engine/core/BUndoRecorder.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/processing/BEventStage.h"

#include <atomic>
#include <memory>
#include <string>

void BEngine::MarkParameterChanged(int32_t index, int32_t id) { changeFlags_->MarkParameterChanged(index, id); }

bool BEngine::IsParameterChanged(int32_t programIndex, int32_t id) const
{
    return changeFlags_->IsParameterChanged(programIndex, id);
}

void BEngine::RollParameterFlags()
{
    // The flags roll before the open undo steps are recorded; keep that order.
    changeFlags_->RollParameterFlags();
    undo_->RecordOpenUndoSteps();
}

bool BEngine::IsParameterMarked(int32_t programIndex, int32_t id) const
{
    return changeFlags_->IsParameterMarked(programIndex, id);
}

void BEngine::ClearParameterMark(int32_t programIndex, int32_t id) { changeFlags_->ClearParameterMark(programIndex, id); }

bool BEngine::WasControllerReceived(int32_t controller) const { return changeFlags_->WasControllerReceived(controller); }

void BEngine::ClearControllerFlags() { changeFlags_->ClearControllerFlags(); }

bool BEngine::TakeAutomationActivity(int32_t kind, int32_t number)
{
    // Kind 1 is looked up among the controllers; every other kind counts as host activity.
    return kind == 1 ? changeFlags_->TakeControllerActivity(number) : automation_.TakeHostActivity(number);
}

void BEngine::ClearKeyboardDisplay(bool all)
{
    if (eventStage_)
        eventStage_->ClearKeyDisplay(all);
}

void BEngine::SetMultiName(const std::string& name)
{
    if (BBank* rack = GetRack())
        rack->GetSoundInfo().soundName = name;
    // Sent even without a rack, in which case the name is stored nowhere here.
    changeFlags_->NotifyMultiName(name);
}

std::string BEngine::GetMultiName() const
{
    const BBank* rack = GetRack();
    return rack ? rack->GetName() : std::string();
}

namespace {

// The audio thread raises the flag while it applies a source's value.
bool takeAssignmentChange(BHeapArray<BAutomationObject>& list, int32_t slotIndex, int32_t chain, bool checkChain,
                          int32_t parameterId, bool clear)
{
    // Any negative slotIndex matches every slot. Otherwise a record fits if its slot is equal or
    // -1: a query for slot 2 accepts records with slot 2 or -1 and skips slot 3.
    const bool anySlot = (static_cast<uint32_t>(slotIndex) & 0x80000000u) != 0;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        BAutomationObject& record = list[i];
        if (record.parameterId != parameterId || (checkChain && record.genericIndex != chain)) continue;
        if (!anySlot && record.slot != -1 && record.slot != slotIndex) continue;
        std::atomic_ref<uint8_t> pending(record.valuePending);
        // The exchange reads and clears in one step, so a flag raised in between is not lost.
        // Relaxed order covers the flag alone and publishes no other data.
        const bool changed = clear ? pending.exchange(0, std::memory_order_relaxed) != 0
                                   : pending.load(std::memory_order_relaxed) != 0;
        // Stops at the first raised flag; further matching records stay pending for the next call.
        if (changed) return true;
    }
    return false;
}

} // namespace

bool BEngine::TakeAssignmentChange(int32_t programIndex, int32_t groupIndex, int32_t slotIndex, int32_t chain,
                                   int32_t parameterId, bool clear)
{
    BBank* rack = GetRack();
    if (programIndex < 0 || rack == nullptr) return false;
    // These ids are searched in the container's list, where groupIndex and chain play no part.
    if (parameterId >= 422 && parameterId <= 428) {
        BProgramContainer* container = rack->GetSlot(BBank::SlotOfProgram(programIndex));
        return container != nullptr &&
               takeAssignmentChange(container->GetAutomation(), slotIndex, chain, false, parameterId, clear);
    }
    BProgram* program = GetProgram(programIndex);
    if (program == nullptr || groupIndex >= program->GetGroupCount()) return false;
    // Only the program's own list tells its records apart by chain.
    if (groupIndex < 0) return takeAssignmentChange(program->GetAutomation(), slotIndex, chain, true, parameterId, clear);
    BGroup* group = program->GetGroup(groupIndex);
    return group != nullptr && takeAssignmentChange(group->automation, slotIndex, chain, false, parameterId, clear);
}
