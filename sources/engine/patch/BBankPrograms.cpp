// The programs of the rack's slots: creating, resetting, removing and
// clearing them, and the slots' solo and mute. Editing or loading thread.

#include "engine/patch/BBank.h"

#include "engine/sync/BAudioTaskQueue.h"
#include "engine/patch/BModelServices.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "memory/SampleMemory.h"

#include <functional>
#include <new>
#include <vector>

namespace bank_programs {

// The engine whose locks and task queue guard this rack; null for a rack
// outside an engine, whose slots no audio thread reads.
BModelServices* GuardingEngine(const BBank& rack)
{
    BModelServices* engine = rack.GetServices();
    return engine != nullptr && engine->GetRack() == &rack ? engine : nullptr;
}

// Runs the edit under the slot's lock where an engine guards the rack.
void EditSlot(BModelServices* engine, int32_t slot, const std::function<void()>& edit)
{
    if (engine != nullptr)
        engine->RunSlotEdit(slot, edit);
    else
        edit();
}

// Every instrument's latency moves the alignment of all the others.
void FollowLatency(BModelServices* engine)
{
    if (engine == nullptr)
        return;
    engine->UpdateLatency();
    engine->UpdateAllSendLatencies();
}

} // namespace bank_programs

BProgram* BBank::CreateProgram(int32_t programIndex)
{
    if (programIndex < 0 || programIndex >= kProgramIndexCount)
        return nullptr;
    const int32_t slotIndex = SlotOfProgram(programIndex);
    const int32_t entry = programIndex % kProgramsPerSlot;
    BProgramContainer* slot = slots_[slotIndex];
    BModelServices* engine = bank_programs::GuardingEngine(*this);

    if (BProgram* existing = slot->GetProgram(entry)) {
        programsChanged = 1;
        if (engine != nullptr)
            engine->DropUndoHistory(programIndex);
        // The reset frees zones, groups and scripts: the slot stops first
        // so that no voice or block still reads them, and the freeing
        // stays off the audio thread.
        bank_programs::EditSlot(engine, slotIndex, [existing] { existing->Reset(); });
        bank_programs::FollowLatency(engine);
        return existing;
    }

    BModelServices* owner = GetServices();
    BProgram* program = nullptr;
    try {
        program = BProgram::CreateInPool(GetGlobalEnginePool(), owner, owner != nullptr ? owner->GetHandOver() : nullptr);
    } catch (const std::bad_alloc&) {
        program = nullptr;
    }
    if (program == nullptr)
        return nullptr;
    program->SetInstrumentSlot(programIndex);
    slot->InstallProgram(entry, program);
    programsChanged = 1;
    bank_programs::FollowLatency(engine);
    return program;
}

bool BBank::RemoveProgram(int32_t programIndex)
{
    if (GetProgram(programIndex) == nullptr)
        return false;
    const int32_t slotIndex = SlotOfProgram(programIndex);
    BModelServices* engine = bank_programs::GuardingEngine(*this);
    programsChanged = 1;
    if (engine != nullptr)
        engine->DropUndoHistory(programIndex);
    bank_programs::EditSlot(engine, slotIndex, [&] {
        slots_[slotIndex]->RemoveProgram(programIndex % kProgramsPerSlot);
        if (engine != nullptr)
            engine->UpdateLatency();
    });
    if (engine != nullptr)
        engine->UpdateAllSendLatencies();
    return true;
}

void BBank::ClearSlot(int32_t slotIndex)
{
    BProgramContainer* slot = GetSlot(slotIndex);
    if (slot == nullptr || (slot->slotKind == BProgramContainer::kKindEmpty && slot->GetProgramCount() == 0))
        return;
    BModelServices* engine = bank_programs::GuardingEngine(*this);
    programsChanged = 1;
    const std::vector<uint16_t> installed = slot->GetBankEntries();
    if (engine != nullptr)
        for (auto entry = installed.rbegin(); entry != installed.rend(); ++entry)
            engine->DropUndoHistory(slotIndex * kProgramsPerSlot + *entry);
    bank_programs::EditSlot(engine, slotIndex, [&] {
        BAudioTaskQueue::Task emptyKind([slot] { slot->slotKind = BProgramContainer::kKindEmpty; });
        if (engine != nullptr)
            engine->GetAudioTaskQueue().RunSync(emptyKind);
        else
            emptyKind.work();
        for (auto entry = installed.rbegin(); entry != installed.rend(); ++entry)
            slot->RemoveProgram(*entry);
        // A program the list does not name still belongs to the slot.
        for (int32_t entry = kProgramsPerSlot - 1; entry >= 0; --entry) {
            if (slot->RemoveProgram(entry) && engine != nullptr)
                engine->DropUndoHistory(slotIndex * kProgramsPerSlot + entry);
        }
        slot->UpdateInUseSummary();
        // After the removal: the latency of programs that are gone counts no more.
        if (engine != nullptr)
            engine->UpdateLatency();
    });
    if (engine != nullptr)
        engine->UpdateAllSendLatencies();
}

void BBank::UpdateSlotSoloState()
{
    bool anySolo = false;
    for (int32_t s = 0; s < kSlotCount; ++s)
        anySolo = anySolo || (slotFlags[s][kSlotSolo] != 0 && slots_[s]->IsInUse());
    for (int32_t s = 0; s < kSlotCount; ++s) {
        if (!slots_[s]->IsInUse())
            continue;
        const bool soloed = slotFlags[s][kSlotSolo] != 0;
        const bool muted = slotFlags[s][kSlotMute] != 0;
        slotFlags[s][kSlotEffectiveMute] = !soloed && (muted || anySolo) ? 1 : 0;
    }
}
